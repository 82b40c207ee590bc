#include "exchange/distributors/ExpAGROUnit.h"

#include "core/HelperRoutines.h"

TExpAGRO::TExpAGRO(QObject *Parent)
    : TExpFixedWidthModule(
          TProfile{QStringLiteral("AGRO"),
                   {QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Producer"), QStringLiteral("Quantity"),
                    QStringLiteral("Price1"), QStringLiteral("Price2"), QStringLiteral("Group"), QStringLiteral("Docs"),
                    QStringLiteral("Produser"), QStringLiteral("Upak"), QStringLiteral("Sert"), QStringLiteral("Srok")},
                   QStringLiteral("RClient.exe"),
                   QStringLiteral("rclient.Ini"),
                   QStringLiteral("TXT-CONVERTOR"),
                   QString(),
                   QStringLiteral("программу"),
                   false},
          Parent)
{
}

void TExpAGRO::FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out)
{
    static const int id = 0, name = 1, quantity = 3, price1 = 4, produser = 8, upak = 9, srok = 11;
    Out.Code = Cut(Line, id);
    Out.Name = Cut(Line, name);
    Out.Manufacturer = Cut(Line, produser);
    Out.Packing = Cut(Line, upak);
    Out.Stock = LeadingDigits(Cut(Line, quantity));
    Out.Price = ApplyMargin(Trim(Cut(Line, price1)));
    Out.ShelfLife = Cut(Line, srok);
}
