#include "exchange/distributors/ExpROSTAUnit.h"

#include "core/HelperRoutines.h"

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
    FOrderFile = ProgramPath + QStringLiteral("tolvaro_zakaz.txt");
}

QString TExpROSTA::StartLabel(const QString &Column) const
{
    return Column == QLatin1String("ReestrPrice") ? QStringLiteral("inReestrPriceStart:")
                                                  : TExpFixedWidthModule::StartLabel(Column);
}

QString TExpROSTA::SizeLabel(const QString &Column) const
{
    return Column == QLatin1String("ReestrPrice") ? QStringLiteral("inReestrPriceSize: ")
                                                  : TExpFixedWidthModule::SizeLabel(Column);
}

void TExpROSTA::FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out)
{
    static const int id = 0, name = 1, producer = 2, quantity = 3, price1 = 4, packStock = 8, reestrPrice = 9;
    Out.Code = Cut(Line, id);
    Out.Name = Cut(Line, name);
    Out.Manufacturer = Cut(Line, producer);
    Out.Packing = Cut(Line, packStock);
    Out.Stock = LeadingDigits(Cut(Line, quantity));
    Out.Price = ApplyMargin(Trim(Cut(Line, price1)));
    Out.RegistryPrice = File.Number(Cut(Line, reestrPrice));
}
