/*
 * Works out which other fields of an invoice line follow when one field changes. NaklLineRecalc
 * picks the branch of the changed field, computes through the VAT and sum helpers, rounds to
 * kopecks and puts each result both into the caller's values and into the returned list. The
 * changed field must already be stored in those values, since the branches read it from there.
 */
#include "receiving/NaklRecalcUnit.h"

#include "core/Vat.h"

namespace {
const QString FQUANTITY = QStringLiteral("QUANTITY");
const QString FPNDS = QStringLiteral("PNDS");
const QString FPRICEPSSNDS = QStringLiteral("PRICEPSSNDS");
const QString FPRICEPSNONDS = QStringLiteral("PRICEPSNONDS");
const QString FSUMSNDS = QStringLiteral("SUMSNDS");
const QString FPRICEPRSNDS = QStringLiteral("PRICEPRSNDS");
const QString FPRICEPRNONDS = QStringLiteral("PRICEPRNONDS");

double R(long double x) { return RoundFrac(100, static_cast<double>(x)); }

// Price with VAT from the price without it, and back.
long double WithVat(int vat, double noVat) { return (static_cast<long double>(vat) + 100) * (static_cast<long double>(noVat) / 100); }
long double WithoutVat(int vat, double withVat) { return static_cast<long double>(withVat) / (static_cast<long double>(vat) + 100) * 100; }
long double Sum(int quantity, double price) { return static_cast<long double>(quantity) * price; }
} // namespace

void TNaklLineValues::Set(const QString &Field, double Value)
{
    // The two integer fields drop any fraction of Value: 2.9 is stored as 2.
    if (Field == FQUANTITY) QUANTITY = static_cast<int>(Value);
    else if (Field == FPNDS) PNDS = static_cast<int>(Value);
    else if (Field == FPRICEPSSNDS) PRICEPSSNDS = Value;
    else if (Field == FPRICEPSNONDS) PRICEPSNONDS = Value;
    else if (Field == FSUMSNDS) SUMSNDS = Value;
    else if (Field == FPRICEPRSNDS) PRICEPRSNDS = Value;
    else if (Field == FPRICEPRNONDS) PRICEPRNONDS = Value;
}

bool IsNaklRecalcField(const QString &Field)
{
    return Field == FQUANTITY || Field == FPNDS || Field == FPRICEPSSNDS || Field == FPRICEPSNONDS ||
           Field == FSUMSNDS || Field == FPRICEPRSNDS || Field == FPRICEPRNONDS;
}

QList<TNaklAssignment> NaklLineRecalc(const QString &Changed, TNaklLineValues &v)
{
    QList<TNaklAssignment> out;
    // Storing at once lets the later steps of a branch compute from the rounded value, so the
    // order of the assign calls matters.
    auto assign = [&](const QString &field, double value) {
        v.Set(field, value);
        out.append({field, value});
    };
    if (Changed == FQUANTITY) {
        assign(FSUMSNDS, R(Sum(v.QUANTITY, v.PRICEPSSNDS)));
    } else if (Changed == FPRICEPSSNDS) {
        assign(FSUMSNDS, R(Sum(v.QUANTITY, v.PRICEPSSNDS)));
        assign(FPRICEPSNONDS, R(WithoutVat(v.PNDS, v.PRICEPSSNDS)));
    } else if (Changed == FPRICEPSNONDS) {
        // The sum follows the rounded price: 10.99 at 10 percent gives 12.089, stored as 12.09, so
        // a quantity of 10 sums to 120.90 and not 120.89.
        assign(FPRICEPSSNDS, R(WithVat(v.PNDS, v.PRICEPSNONDS)));
        assign(FSUMSNDS, R(Sum(v.QUANTITY, v.PRICEPSSNDS)));
    } else if (Changed == FSUMSNDS) {
        // Without a positive quantity there is no price to derive and nothing is assigned. The
        // entered sum itself is kept: 100 for 3 pieces gives a price of 33.33.
        if (v.QUANTITY > 0) {
            assign(FPRICEPSSNDS, R(static_cast<long double>(v.SUMSNDS) / v.QUANTITY));
            assign(FPRICEPSNONDS, R(WithoutVat(v.PNDS, v.PRICEPSSNDS)));
        }
    } else if (Changed == FPRICEPRSNDS) {
        assign(FPRICEPRNONDS, R(WithoutVat(v.PNDS, v.PRICEPRSNDS)));
    } else if (Changed == FPRICEPRNONDS) {
        assign(FPRICEPRSNDS, R(WithVat(v.PNDS, v.PRICEPRNONDS)));
    } else if (Changed == FPNDS) {
        // The prices without VAT are the fixed side here: 100 at a new 20 percent gives 120,
        // whatever the percent was before.
        assign(FPRICEPSSNDS, R(WithVat(v.PNDS, v.PRICEPSNONDS)));
        assign(FPRICEPRSNDS, R(WithVat(v.PNDS, v.PRICEPRNONDS)));
        assign(FSUMSNDS, R(Sum(v.QUANTITY, v.PRICEPSSNDS)));
    }
    return out;
}
