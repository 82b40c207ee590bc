#include "exchange/distributors/ExpACKUnit.h"

#include "core/HelperRoutines.h"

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
    static const int id = 0, name = 1, producer = 2, quantity = 3, price1 = 4;
    Out.Code = Cut(Line, id);
    Out.Name = Cut(Line, name);
    Out.Manufacturer = Cut(Line, producer);
    Out.Stock = LeadingDigits(Cut(Line, quantity));
    Out.Price = ApplyMargin(Trim(Cut(Line, price1)));
}
