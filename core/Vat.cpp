#include "core/Vat.h"

#include <QtGlobal>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

// The decimal a double stands for: its first 15 significant digits, which every number typed or
// read with up to 15 digits gives back exactly, and which a few operations on such numbers keep.
// Value = Digits * 10^Exponent, Digits below 10^15.
struct TDecimalValue {
    bool Negative = false;
    qint64 Digits = 0;
    int Exponent = 0;
};

TDecimalValue DecimalValue(double Value)
{
    TDecimalValue d;
    d.Negative = std::signbit(Value);
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(Value), std::chars_format::scientific, 14);
    if (ec != std::errc())
        return d;
    // "d.dddddddddddddde±xx"
    const char *p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.Digits = d.Digits * 10 + (*p - '0');
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    d.Exponent = exponent - 14;
    return d;
}

qint64 PowerOfTen(int N)
{
    qint64 p = 1;
    while (N-- > 0)
        p *= 10;
    return p;
}

// RoundDecimal; with TiesToEven an exact half goes to the even neighbour instead.
double RoundDecimalValue(double Value, int Decimals, int Threshold, bool TiesToEven)
{
    if (Value == 0)
        return 0;
    if (!std::isfinite(Value) || Decimals > 15 || Decimals < -15)
        return Value;
    const TDecimalValue d = DecimalValue(Value);
    // Number of digits below the place kept.
    const int shift = -(d.Exponent + Decimals);
    if (shift <= 0)
        return Value; // no digit below the place kept
    if (shift > 17)
        return 0; // far below half of the last place
    const qint64 unit = PowerOfTen(shift);
    qint64 kept = d.Digits / unit;
    const qint64 rest = d.Digits % unit;
    // rest / unit against Threshold / 100, in integers (both products stay below 2^63).
    const qint64 rest100 = rest * 100, threshold = qint64(Threshold) * unit;
    if (rest100 > threshold || (rest100 == threshold && !(TiesToEven && kept % 2 == 0)))
        ++kept;
    if (kept == 0)
        return 0;
    // One operation on exact integers gives the double nearest to the decimal result.
    const double magnitude = Decimals >= 0 ? double(kept) / double(PowerOfTen(Decimals))
                                           : double(kept) * double(PowerOfTen(-Decimals));
    return d.Negative ? -magnitude : magnitude;
}

} // namespace

double RoundDecimal(double Value, int Decimals, int Threshold)
{
    return RoundDecimalValue(Value, Decimals, Threshold, false);
}

double RoundFrac(int M, double X)
{
    int decimals = 0;
    for (int m = M; m >= 10 && m % 10 == 0; m /= 10)
        ++decimals;
    if (M <= 0 || PowerOfTen(decimals) != M)
        return X;
    return RoundDecimal(X, decimals);
}

double RoundPrice(int Exponent, bool RoundUp, double Value)
{
    // Without "0,5 до 1" a fraction rounds up only from 0.55 of the last place.
    return RoundDecimal(Value, -Exponent, RoundUp ? 50 : 55);
}

bool IsVatRate(int Percent)
{
    return std::find(std::begin(VatRates), std::end(VatRates), Percent) != std::end(VatRates);
}

bool IsPossibleVatRate(int Percent) { return Percent >= 0 && Percent < 100; }

int VatRate(double PriceWithVat, double PriceWithoutVat)
{
    if (PriceWithoutVat == 0)
        return 0;
    const double v = (PriceWithVat - PriceWithoutVat) * 100 / PriceWithoutVat;
    // Far beyond any rate: a rate that no pair can mean, never 0.
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        return v < 0 ? -1000000000 : 1000000000;
    // On the decimal value, halves to the even neighbour: 117.5 / 100 gives 18, 110.5 / 100 gives 10.
    return int(RoundDecimalValue(v, 0, 50, true));
}

int PairVatRate(double PriceWithVat, double PriceWithoutVat, bool *Recognised)
{
    const int whole = VatRate(PriceWithVat, PriceWithoutVat);
    if (Recognised)
        *Recognised = true;
    if (PriceWithoutVat == 0)
        return whole;
    // Below a rouble or so the rounded pair's ratio misses every rate: the rate that gives the
    // price with VAT to the kopeck decides.
    const double with = RoundFrac(100, PriceWithVat);
    const double ratio = (PriceWithVat - PriceWithoutVat) * 100 / PriceWithoutVat;
    int best = -1;
    for (const int r : VatRates) {
        if (RoundFrac(100, PriceWithoutVat * (100 + r) / 100) != with)
            continue;
        if (best < 0 || std::fabs(r - ratio) <= std::fabs(best - ratio))
            best = r;
    }
    if (best >= 0)
        return best;
    if (IsVatRate(whole))
        return whole;
    if (Recognised)
        *Recognised = false;
    return whole;
}

int VatPercent(double PriceWithVat, double PriceWithoutVat)
{
    bool recognised = false;
    const int rate = PairVatRate(PriceWithVat, PriceWithoutVat, &recognised);
    return recognised ? rate : 0;
}
