// Аптекахолдинг: orders as a quoted "order.csv" with heading and total lines or as tab-separated
// "oahold.txt"; the program's CSV price export in one of two column layouts. Folders and
// separators come from convert.ini or from the program's Bin/Connect.ini.
#pragma once
#include "exchange/distributors/DistributorModule.h"

#include <QChar>

class TExpAHOLDING : public TDistributorModule {
    Q_OBJECT
public:
    explicit TExpAHOLDING(QObject *Parent = nullptr);

    QString ParamsINIFile;
    int LoadParamsFromINI = 0;
    int FormatPrice = 0; // 0: layout 0, else layout 1
    int FormatOrder = 0; // 0: "order.csv", else "oahold.txt"
    QString OutOrderPath;
    QChar impSeparator;
    QChar impCostSeparator;
    QChar impXXXSeparator;

    bool ExportOrder(TOrder &Order) override;

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void LogPriceDetails() override;
    void ConvertPrice(TConvertedPriceFile &File) override;

private:
    void ReadSeparators(const TIniFile &Ini, const QString &Section, const QString &Separator,
                        const QString &CostSeparator, const QString &QuoteChar);
    QStringList OrderCsv(const TOrder &Order) const;
    QStringList OrderText(const TOrder &Order) const;
};
