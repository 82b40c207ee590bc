// Протек: sectioned semicolon files in a folder of the distributor's program; no program is started.
#pragma once
#include "exchange/distributors/DistributorModule.h"

class TExpPROTEK : public TDistributorModule {
    Q_OBJECT
public:
    explicit TExpPROTEK(QObject *Parent = nullptr);

    QString OutOrderFile;

    bool ExportOrder(TOrder &Order) override;

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void ConvertPrice(TConvertedPriceFile &File) override;
};
