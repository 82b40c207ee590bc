// СИА: a semicolon order file loaded by the distributor's program "client.exe", which is started
// and waited for; the price list is the program's dBase table.
#pragma once
#include "exchange/distributors/DbfPriceModule.h"

class TExpSIA : public TDbfPriceModule {
    Q_OBJECT
public:
    explicit TExpSIA(QObject *Parent = nullptr);

    QString OutOrderFile;

    bool ExportOrder(TOrder &Order) override;

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void ConvertPrice(TConvertedPriceFile &File) override;
};
