// Северная звезда: a delimited price file whose delimiters come from convert.ini or from a
// Schema.ini beside it; orders as time-stamped .zak files.
#pragma once
#include "exchange/distributors/DistributorModule.h"

class TExpNStar : public TDistributorModule {
    Q_OBJECT
public:
    explicit TExpNStar(QObject *Parent = nullptr);

    QString ParamsINIFile;
    int LoadParamsFromINI = 0;
    QString Format;     // every character separates fields of the price file
    QChar DecimalSymbol; // decimal mark of the order file
    QString OutOrderPath; // folder of the order files

    // OutOrderPath + "yymmddhhmmss.zak" of Time.
    QString OrderFileName(const QDateTime &Time) const;
    bool ExportOrder(TOrder &Order) override;
    bool FixedOrderFile() const override { return false; }

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void LogPriceDetails() override;
    void ConvertPrice(TConvertedPriceFile &File) override;

private:
    void ReadDescription();
};
