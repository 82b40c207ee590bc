// Keeping an invoice line's quantity, prices and sum consistent: when one of them or the VAT
// percent changes, the dependent values are computed again and rounded to kopecks.
#pragma once
#include <QList>
#include <QString>
#include <QVariant>

// The line values that take part; empty fields count as 0.
struct TNaklLineValues {
    int QUANTITY = 0;
    int PNDS = 0;
    double PRICEPSSNDS = 0;
    double PRICEPSNONDS = 0;
    double SUMSNDS = 0;
    double PRICEPRSNDS = 0;
    double PRICEPRNONDS = 0;

    // Sets one of the fields above by its name (upper case); any other name is ignored.
    void Set(const QString &Field, double Value);
};

struct TNaklAssignment {
    QString Field;
    double Value;
    bool operator==(const TNaklAssignment &) const = default;
};

// The fields whose change starts a recalculation.
bool IsNaklRecalcField(const QString &Field);

// The assignments, in order, that follow a change of Changed (one of the fields above; others
// give none). Values holds the line with the changed field already set and receives every assignment.
QList<TNaklAssignment> NaklLineRecalc(const QString &Changed, TNaklLineValues &Values);
