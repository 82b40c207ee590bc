/*
 * Sets up TExpFixedWidthModule for a twelve-column price list and takes three more fields from
 * each line after FillCommon. Its profile gives no default program folder.
 */
#include "exchange/distributors/ExpAGROUnit.h"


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
    // Indexes from 0 into the constructor's column list. The manufacturer comes from Produser at
    // 8, not from Producer at 2, and Sert at 10 is passed over here.
    static const int produser = 8, upak = 9, srok = 11;
    FillCommon(Line, Out);
    Out.Manufacturer = Cut(Line, produser);
    Out.Packing = Cut(Line, upak);
    Out.ShelfLife = Cut(Line, srok);
}
