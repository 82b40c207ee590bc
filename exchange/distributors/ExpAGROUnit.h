// Агроресурсы: RClient.exe, twelve fixed-width columns.
#pragma once
#include "exchange/distributors/FixedWidthModule.h"

class TExpAGRO : public TExpFixedWidthModule {
    Q_OBJECT
public:
    explicit TExpAGRO(QObject *Parent = nullptr);

protected:
    // Adds manufacturer, packing and shelf life to what FillCommon takes from the line.
    void FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out) override;
};
