// Retail prices from markup scales held in memory: a regular scale and a scale for vital drugs.
#pragma once
#include <vector>

// One band of a scale: prices from DLimit to ULimit (both inclusive) take Percent of markup; a band
// without a percent (NaN) is a missing markup.
struct TScalesItem {
    double DLimit = 0;
    double ULimit = 0;
    double Percent = 0;
};

class TPriceCalk {
public:
    // Bands in load order: ascending DLIMIT, then ULIMIT.
    std::vector<TScalesItem> Scale;
    std::vector<TScalesItem> ScaleJV;

    // Replace the regular (vital-drug) scale by the bands of SCALE_HEADER.ID = ScaleID;
    // left empty when the bands cannot be read.
    void LoadScale(int ScaleID);
    void LoadScaleJV(int ScaleID);
    void ClearScale() { Scale.clear(); }
    void ClearScaleJV() { ScaleJV.clear(); }

    // Price with the first band that encloses it in kopecks (unchanged when none), rounded by
    // [Scale] ProceRound. NaN when that band has no percent: no retail price, never one at cost.
    double Calc(double Price) const { return CalcWith(Scale, Price); }
    double CalcJV(double Price) const { return CalcWith(ScaleJV, Price); }

    // The calculation with an explicit rounding mode (0, 1 or 2 decimals; anything else: unrounded).
    static double CalcWith(const std::vector<TScalesItem> &Bands, double Price, int ProceRound);

private:
    static double CalcWith(const std::vector<TScalesItem> &Bands, double Price);
    static void LoadBands(std::vector<TScalesItem> &Bands, int ScaleID);
};
