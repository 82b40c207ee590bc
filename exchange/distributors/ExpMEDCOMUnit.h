// Медком-Алтай: a quoted semicolon order file for the distributor's program and its semicolon
// price file, both in the program's folder.
#pragma once
#include "exchange/distributors/DistributorModule.h"

class TExpMEDCOM : public TDistributorModule {
    Q_OBJECT
public:
    explicit TExpMEDCOM(QObject *Parent = nullptr);

    QString OutOrderPath; // the order file itself

    bool ExportOrder(TOrder &Order) override;

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void ConvertPrice(TConvertedPriceFile &File) override;
};
