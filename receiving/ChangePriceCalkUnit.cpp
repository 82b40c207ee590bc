#include "receiving/ChangePriceCalkUnit.h"

#include "core/HelperRoutines.h"

#include <cmath>

namespace {

// To 0.01, halves to the even neighbour.
double RoundCents(double X) { return std::nearbyint(X * 100.0) / 100.0; }

} // namespace

double RepriceBase(int Code, const TRepriceLine &Line)
{
    switch (Code) {
    case 0: return Line.PricePrSNds;
    case 1: return Line.PricePrNoNds;
    case 2: return Line.PricePsSNds;
    case 3: return Line.PricePsNoNds;
    default: return 0;
    }
}

double ScalePrice(const TRepriceGroup &Group, const TRepriceLine &Line, double Percent)
{
    const double b1 = RepriceBase(Group.Scale.BasePrc, Line);
    const double b2 = RepriceBase(Group.Scale.BasePrice, Line);
    double p = b1 / 100 * Percent + b2;
    if (Group.Scale.AddNds == 1)
        p = p / 100 * Line.Pnds + p;
    // Binary noise must not decide a half: 147.49999999999997 is 147.5.
    p = std::nearbyint(p * 1e6) / 1e6;
    return RoundPrice(-Group.Decimals, Group.RoundUp, p);
}

TRepriceResult RepriceLine(const TRepriceGroups &Groups, const TRepriceLine &Line, const TScalePercentLookup &Percent)
{
    const TRepriceGroup *group = nullptr;
    if (Line.Jvls == 1 && Groups[rgJvls].Scale.ID != 0)
        group = &Groups[rgJvls];
    else if (Line.Pnds == 18 && Groups[rgNds18].Scale.ID != 0)
        group = &Groups[rgNds18];
    else if (Line.Pnds == 10 && Groups[rgNds10].Scale.ID != 0)
        group = &Groups[rgNds10];
    else if (Line.Pnds == 0 && Groups[rgNds0].Scale.ID != 0)
        group = &Groups[rgNds0];
    if (!group)
        return {};
    const std::optional<double> pct =
        Percent(group->Scale.ID, RepriceBase(group->Scale.BasePrc, Line));
    if (!pct)
        return {TRepriceResult::NoPercent, 0};
    return {TRepriceResult::Priced, ScalePrice(*group, Line, *pct)};
}

std::optional<double> MarkupPercent(double Price, double SupplierPrice)
{
    if (SupplierPrice == 0)
        return std::nullopt;
    return RoundCents(Price / (SupplierPrice / 100) - 100);
}

double MarkupSum(double Price, double SupplierPrice) { return RoundCents(Price - SupplierPrice); }
