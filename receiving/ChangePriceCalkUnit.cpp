/*
 * Prices one invoice line by pure calculation. RepriceLine picks the scale group, checks that both
 * base prices exist, asks the caller's lookup for the percent and lets ScalePrice do the sum; each
 * early return carries the reason why there is no price. Because the percent comes through a
 * callback, the same rules can be run without a database.
 */
#include "receiving/ChangePriceCalkUnit.h"

#include "core/Vat.h"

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

QString RepriceBaseName(int Code)
{
    switch (Code) {
    case 1: return QStringLiteral("Цена производителя без НДС");
    case 2: return QStringLiteral("Цена поставщика с НДС");
    case 3: return QStringLiteral("Цена поставщика без НДС");
    default: return QStringLiteral("Цена производителя с НДС");
    }
}

double ScalePrice(const TRepriceGroup &Group, const TRepriceLine &Line, double Percent)
{
    const double b1 = RepriceBase(Group.Scale.BasePrc, Line);
    const double b2 = RepriceBase(Group.Scale.BasePrice, Line);
    // With both bases 200, 25 percent and 10 % VAT to add: 200 / 100 * 25 + 200 = 250, then 250 /
    // 100 * 10 + 250 = 275, before rounding.
    double p = b1 / 100 * Percent + b2;
    if (Group.Scale.AddNds == 1)
        p = p / 100 * Line.Pnds.value_or(0) + p;
    return RoundPrice(-Group.Decimals, Group.RoundUp, p);
}

int RepriceVatGroup(int Pnds)
{
    switch (Pnds) {
    case 18: case 20: case 22: return rgNds18;
    case 10: return rgNds10;
    case 0: return rgNds0;
    default: return -1;
    }
}

TRepriceResult RepriceLine(const TRepriceGroups &Groups, const TRepriceLine &Line, const TScalePercentLookup &Percent)
{
    if (!Line.Pnds || !IsPossibleVatRate(*Line.Pnds))
        return {TRepriceResult::NoVat, 0};
    const TRepriceGroup *group = nullptr;
    // With a vital-drug scale chosen, the rate needs no group of its own; without one, a vital
    // drug is treated like other goods of its VAT rate.
    if (Line.Jvls == 1 && Groups[rgJvls].Scale.ID != 0) {
        group = &Groups[rgJvls];
    } else {
        const int vat = RepriceVatGroup(*Line.Pnds);
        if (vat < 0)
            return {TRepriceResult::OtherVat, 0};
        if (Groups[vat].Scale.ID != 0)
            group = &Groups[vat];
    }
    if (!group)
        return {};
    // Without its markup base (or the price the markup is added to) a line would sell at cost.
    const int index = int(group - Groups.data());
    const double base = RepriceBase(group->Scale.BasePrc, Line);
    // Written as a negated comparison so that NaN is refused along with zero and negative prices.
    if (!(base > 0) || !(RepriceBase(group->Scale.BasePrice, Line) > 0))
        return {TRepriceResult::NoBase, 0, index};
    // The band is found by the base in kopecks, as in the price-list window.
    const std::optional<double> pct = Percent(group->Scale.ID, RoundFrac(100, base));
    if (!pct)
        return {TRepriceResult::NoPercent, 0, index};
    return {TRepriceResult::Priced, ScalePrice(*group, Line, *pct), index};
}

std::optional<double> MarkupPercent(double Price, double SupplierPrice)
{
    if (SupplierPrice == 0)
        return std::nullopt;
    // 125 over a supplier price of 100 gives 25; 90 gives -10.
    return RoundFrac(100, Price / (SupplierPrice / 100) - 100);
}

double MarkupSum(double Price, double SupplierPrice) { return RoundFrac(100, Price - SupplierPrice); }
