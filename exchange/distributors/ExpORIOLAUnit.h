// Ориола: time-stamped text order files in the order folder of the distributor's program; the price
// list is its dBase table. Both folders may come from the program's own settings file.
#pragma once
#include "exchange/distributors/DbfPriceModule.h"

class TExpOriola : public TDbfPriceModule {
    Q_OBJECT
public:
    explicit TExpOriola(QObject *Parent = nullptr);

    QString ParamsINIFile;
    int LoadParamsFromINI = 0;
    QString OutOrderPath; // folder of the order files

    // OutOrderPath + "yymmddhhmmss.txt" of Time.
    QString OrderFileName(const QDateTime &Time) const;
    bool ExportOrder(TOrder &Order) override;
    bool FixedOrderFile() const override { return false; }

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void ConvertPrice(TConvertedPriceFile &File) override;
};
