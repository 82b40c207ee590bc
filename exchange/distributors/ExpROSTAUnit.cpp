/*
 * Sets up the shared fixed-width module with ten columns and an order file name of its own; most
 * of the work stays in the base class.
 */
#include "exchange/distributors/ExpROSTAUnit.h"


TExpROSTA::TExpROSTA(QObject *Parent)
    : TExpFixedWidthModule(
          TProfile{QStringLiteral("ROSTA"),
                   {QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Producer"), QStringLiteral("Quantity"),
                    QStringLiteral("Price1"), QStringLiteral("Price2"), QStringLiteral("Group"), QStringLiteral("Docs"),
                    QStringLiteral("PackStock"), QStringLiteral("ReestrPrice")},
                   QStringLiteral("RSFOrder.exe"),
                   QStringLiteral("RSFOrder.ini"),
                   QStringLiteral("GENERAL"),
                   QString(),
                   QStringLiteral("программу РОСТА"),
                   true},
          Parent)
{
}

void TExpROSTA::ReadSettings(const TIniFile &Ini)
{
    TExpFixedWidthModule::ReadSettings(Ini);
    // The base class reads first because the name is built from ProgramPath. A later change of
    // that path has no effect on it until the settings are read again.
    FOrderFile = ProgramPath + QStringLiteral("tolvaro_zakaz.txt");
}

void TExpROSTA::FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out)
{
    // The indices count from 0 in the column list of the constructor: 2 is Producer, 8 PackStock
    // and 9 ReestrPrice. Reordering that list means changing them here.
    static const int producer = 2, packStock = 8, reestrPrice = 9;
    FillCommon(Line, Out);
    Out.Manufacturer = Cut(Line, producer);
    Out.Packing = Cut(Line, packStock);
    Out.RegistryPrice = File.Number(Cut(Line, reestrPrice));
}
