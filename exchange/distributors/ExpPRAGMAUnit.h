// Прагмафарм: numbered order documents in the program's Docs folder, numbered by the counter in
// the program's eFarm.ini; its eFarm.dat price file with a price factor of its own.
#pragma once
#include "exchange/distributors/DistributorModule.h"

class TExpPRAGMA : public TDistributorModule {
    Q_OBJECT
public:
    explicit TExpPRAGMA(QObject *Parent = nullptr);

    int ProgCode = 0;
    double ProgMargin = 0;
    QString ParamsINIFile;
    QString DocsPath;

    // DocsPath + "Z0-" + five digits of ProgCode + "." + three digits of Number.
    QString OrderFileName(int Number) const;
    bool ExportOrder(TOrder &Order) override;
    // Date and time from the price file's fourth line; the parts not in their form count 0.
    QDateTime GetPriceDate() override;
    bool FixedOrderFile() const override { return false; }

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void LogPriceDetails() override;
    void ConvertPrice(TConvertedPriceFile &File) override;

private:
    // Takes the next number of the program's counter and stores it advanced; 1 without eFarm.ini.
    int TakeOrderNumber(QString &Customer) const;
    // Number, or the next one whose order file is not in DocsPath.
    int FreeOrderNumber(int Number) const;
    void LogProgramIni() const;
};
