// The one rounding of money and prices, and the VAT rate of a price pair.
#pragma once

// The one rounding of money: Value to Decimals places (a negative count rounds to tens, hundreds) on
// its decimal value, the value as typed or read (its first 15 significant digits), never the binary
// neighbour it is stored as: 2.345 gives 2.35, 123.45 * 1.1 gives 135.8. A rest of at least Threshold
// hundredths of the last place rounds away from zero (50: halves up). The result is the double
// nearest to the rounded decimal.
double RoundDecimal(double Value, int Decimals, int Threshold = 50);
// X rounded to 1/M (M = 1, 10, 100) with halves away from zero, by RoundDecimal.
double RoundFrac(int M, double X);
// Retail price rounding to 10^Exponent by RoundDecimal: halves up with RoundUp, else from 0.55 of the
// last place up.
double RoundPrice(int Exponent, bool RoundUp, double Value);
// VAT rates a price pair may carry, and the ones a line's rate is chosen from.
inline constexpr int VatRates[] = {0, 5, 7, 10, 18, 20, 22};
// One of VatRates.
bool IsVatRate(int Percent);
// A rate some price pair can mean, in the set or not: 0 to 99 %. A negative rate or one of 100 % and
// more (a price with VAT below the price without it, or twice it) is none.
bool IsPossibleVatRate(int Percent);
// The whole-number rate of a price pair, (with - without) * 100 / without on its decimal value with
// halves to the even neighbour, whatever it is; 0 for a zero price without VAT.
int VatRate(double PriceWithVat, double PriceWithoutVat);
// The VAT rate of a price pair: of the rates above, the one that gives the price with VAT from the
// price without it to the kopeck (of several, the one nearest the pair's ratio, the higher on a tie);
// when none does, VatRate when that is one of them. Otherwise Recognised is set false and the
// result is VatRate, whatever it is.
int PairVatRate(double PriceWithVat, double PriceWithoutVat, bool *Recognised = nullptr);
// PairVatRate when recognised, otherwise 0.
int VatPercent(double PriceWithVat, double PriceWithoutVat);
