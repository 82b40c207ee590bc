// Retail prices of invoice lines from markup scales: the scale of the line's VAT group (standard
// 18, 20, 22 %; reduced 10 %; 0 %) or the vital-drug scale, the band percent asked from the
// database, rounding per group.
#pragma once
#include <QString>
#include <array>
#include <functional>
#include <optional>

// Purchase prices of one invoice line and what picks its group.
struct TRepriceLine {
    double PricePrSNds = 0;   // manufacturer, with VAT
    double PricePrNoNds = 0;  // manufacturer, without VAT
    double PricePsSNds = 0;   // supplier, with VAT
    double PricePsNoNds = 0;  // supplier, without VAT
    std::optional<int> Pnds = 0; // VAT percent; none: the line has no rate
    int Jvls = 0;             // 1: vital drug
};

// A scale header: ID 0 means no scale; bases are 0-3 (empty counts as 0).
struct TRepriceScale {
    int ID = 0;
    int BasePrc = 0;   // price by which the band is found and the percent applied
    int BasePrice = 0; // price to which the markup is added
    int AddNds = 0;    // 1: the line's VAT is added to the result
};

struct TRepriceGroup {
    TRepriceScale Scale;
    int Decimals = 0;     // 0-2
    bool RoundUp = true;  // "0,5 до 1"
};

// rgNds18 is the standard-rate group: 18, 20 and 22 %.
enum TRepriceGroupIndex { rgNds18, rgNds10, rgNds0, rgJvls, rgCount };
using TRepriceGroups = std::array<TRepriceGroup, rgCount>;

// The band percent of a scale for a price; empty when it cannot be had (no band, an error).
using TScalePercentLookup = std::function<std::optional<double>(int ScaleID, double Price)>;

struct TRepriceResult {
    enum TKind {
        NoScale,   // no group with a chosen scale applies to the line
        OtherVat,  // the line's VAT rate belongs to no group (and no vital-drug scale applies)
        NoVat,     // the line has no VAT rate a price pair can mean: no scale prices it
        NoBase,    // the markup base or the price it is added to is zero or missing
        NoPercent, // the applying scale gave no percent for the line's price
        Priced,
    } Kind = NoScale;
    double Price = 0;
    int Group = -1; // the group whose scale applied (NoBase, NoPercent, Priced)
};

// The price of Code (0 PRICEPRSNDS, 1 PRICEPRNONDS, 2 PRICEPSSNDS, 3 PRICEPSNONDS; other codes as 0).
double RepriceBase(int Code, const TRepriceLine &Line);
// The name of that price: "Цена производителя с НДС" and so on.
QString RepriceBaseName(int Code);
// B1 / 100 * Percent + B2, plus VAT when the scale says so, rounded by the group.
double ScalePrice(const TRepriceGroup &Group, const TRepriceLine &Line, double Percent);
// The group of a VAT rate; -1 for a rate of no group (5, 7, ...).
int RepriceVatGroup(int Pnds);
// The new price of a line: the VAT group's scale, replaced by the vital-drug scale for a vital drug;
// none for a line without a possible VAT rate.
TRepriceResult RepriceLine(const TRepriceGroups &Groups, const TRepriceLine &Line, const TScalePercentLookup &Percent);

// Markup of a retail price over the supplier price with VAT, in percent and in roubles, rounded to
// 0.01 as money is. The percent is empty when the supplier price is 0.
std::optional<double> MarkupPercent(double Price, double SupplierPrice);
double MarkupSum(double Price, double SupplierPrice);
