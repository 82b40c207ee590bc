/*
 * Turns a base price into a selling price by a scale of price bands, each with its own percentage.
 * The loaders fill one of two scales from the database, and CalcWith works on whichever band list
 * it is given. With an empty scale the price is only rounded.
 */
#include "orders/PriceCalkUnit.h"

#include "core/GlobalVarsUnit.h"
#include "core/DBUnit.h"
#include "core/Vat.h"

#include <cmath>
#include <limits>

double TPriceCalk::CalcWith(const std::vector<TScalesItem> &Bands, double Price, int ProceRound)
{
    double result = Price;
    // Bands are compared on the price in kopecks, so no price falls between two bands.
    const double kopecks = RoundFrac(100, Price);
    for (const TScalesItem &band : Bands) {
        // Both limits are inclusive and the first match wins: with bands 0–100 and 100–200, a
        // price of 100 takes the first.
        if (band.DLimit <= kopecks && kopecks <= band.ULimit) {
            // A band without a percentage yields NaN, which callers must test for.
            if (std::isnan(band.Percent))
                return band.Percent;
            // A price of 200 at 25 percent gives 200 / 100 * 125 = 250.
            result = Price / 100 * (band.Percent + 100);
            break;
        }
    }
    switch (ProceRound) {
    case 0:
        return RoundFrac(1, result);
    case 1:
        return RoundFrac(10, result);
    case 2:
        return RoundFrac(100, result);
    default:
        return result;
    }
}

double TPriceCalk::CalcWith(const std::vector<TScalesItem> &Bands, double Price)
{
    return CalcWith(Bands, Price, GlobalVars ? GlobalVars->ProceRound : 2);
}

void TPriceCalk::LoadScale(int ScaleID)
{
    LoadBands(Scale, ScaleID);
}

void TPriceCalk::LoadScaleJV(int ScaleID)
{
    LoadBands(ScaleJV, ScaleID);
}

void TPriceCalk::LoadBands(std::vector<TScalesItem> &Bands, int ScaleID)
{
    Bands.clear();
    if (!DBModule)
        return;
    // The read-query routine logs its own failures; the scale then stays empty.
    auto q = DBModule->ReadQuery(QStringLiteral("SELECT DLIMIT, ULIMIT, \"PERCENT\" FROM SCALE_BODY "
                                                "WHERE SCALEID = :SCALEID order by DLIMIT, ULIMIT"),
                                 {{QStringLiteral("SCALEID"), ScaleID}});
    if (!q)
        return;
    try {
        for (; !q->Eof(); q->Next())
            Bands.push_back({q->Fields(0).AsFloat(), q->Fields(1).AsFloat(),
                             q->Fields(2).IsNull() ? std::numeric_limits<double>::quiet_NaN() : q->Fields(2).AsFloat()});
    } catch (const std::exception &e) {
        // Drops the bands already read, so a broken read cannot leave half a scale in use.
        Bands.clear();
        if (GlobalVars)
            GlobalVars->WriteErrorLog(QStringLiteral("DBUnit"), QStringLiteral("ReadQuery"), DBErrorText(e), false);
    }
}
