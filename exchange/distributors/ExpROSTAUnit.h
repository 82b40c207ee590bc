// Роста: RSFOrder.exe, ten fixed-width columns with a registry price; the order file is fixed
// when the settings are read.
#pragma once
#include "exchange/distributors/FixedWidthModule.h"

class TExpROSTA : public TExpFixedWidthModule {
    Q_OBJECT
public:
    explicit TExpROSTA(QObject *Parent = nullptr);

    // ProgramPath + "tolvaro_zakaz.txt"; empty until convert.ini was read.
    QString OrderFileName() const override { return FOrderFile; }

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out) override;

private:
    QString FOrderFile;
};
