// АСК-Антошка: RClient.exe in a folder of its own, eight fixed-width columns.
#pragma once
#include "exchange/distributors/FixedWidthModule.h"

class TExpACK : public TExpFixedWidthModule {
    Q_OBJECT
public:
    // The program's folder when convert.ini names none.
    static inline const QString DefaultProgramPath = QStringLiteral("/opt/ACK/");

    explicit TExpACK(QObject *Parent = nullptr);

protected:
    void FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out) override;
};
