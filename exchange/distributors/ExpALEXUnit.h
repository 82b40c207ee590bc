// Алексфарм: orders as a dBase table for the distributor's program, the price list as its dBase
// table; no program is started.
#pragma once
#include "exchange/distributors/DbfPriceModule.h"

class TExpALEX : public TDbfPriceModule {
    Q_OBJECT
public:
    explicit TExpALEX(QObject *Parent = nullptr);

    QString OutOrderFile; // the order table, replaced by every export

    bool ExportOrder(TOrder &Order) override;

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void ConvertPrice(TConvertedPriceFile &File) override;
};
