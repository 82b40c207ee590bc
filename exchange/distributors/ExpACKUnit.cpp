/*
 * Gives TExpFixedWidthModule the keys, file names and default folder of one distributor, and adds
 * the manufacturer to the fields that FillCommon reads.
 */
#include "exchange/distributors/ExpACKUnit.h"


TExpACK::TExpACK(QObject *Parent)
    : TExpFixedWidthModule(
          TProfile{QStringLiteral("ACK"),
                   {QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Producer"), QStringLiteral("Quantity"),
                    QStringLiteral("Price1"), QStringLiteral("Price2"), QStringLiteral("Group"), QStringLiteral("Docs")},
                   QStringLiteral("RClient.exe"),
                   QStringLiteral("RClient.Ini"),
                   QStringLiteral("TXT-CONVERTOR"),
                   DefaultProgramPath,
                   QStringLiteral("программу"),
                   false},
          Parent)
{
}

void TExpACK::FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out)
{
    // An index from 0 into the constructor's column list: Id is 0, Name 1, Producer 2. Reordering
    // that list means changing this number too.
    static const int producer = 2;
    FillCommon(Line, Out);
    Out.Manufacturer = Cut(Line, producer);
}
