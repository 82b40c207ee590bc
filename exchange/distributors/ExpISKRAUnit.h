// Искра-мед: line-per-value files of the distributor's program; an order is three lines per
// goods item, a price item four lines (older layout) or seven (2010 layout).
#pragma once
#include "exchange/distributors/DistributorModule.h"

class TExpISKRA : public TDistributorModule {
    Q_OBJECT
public:
    explicit TExpISKRA(QObject *Parent = nullptr);

    QString OutOrderFile;
    bool Version2010 = false;

    bool ExportOrder(TOrder &Order) override;
    // The date on the price file's first line (no time part); else the file's modification time.
    QDateTime GetPriceDate() override;

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void ConvertPrice(TConvertedPriceFile &File) override;
};
