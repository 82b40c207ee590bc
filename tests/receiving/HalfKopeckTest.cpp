// One purchase price and one scale give one retail price in the price-list window, the repricing
// and the invoice line editor, also where the exact price ends in half a kopeck.
#include "NaklFixture.h"

#include "core/ib/IBDataSet.h"
#include "orders/PriceCalkUnit.h"
#include "receiving/ChangePriceFormUnit.h"
#include "receiving/NaklDocFormUnit.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace {

// Purchase prices whose 10 % markup (or 10 % VAT) ends in half a kopeck, and the kopeck price, half up.
struct THalfKopeck {
    double Purchase;
    const char *Typed; // the purchase price as the pharmacist types it
    double Retail;
};
const THalfKopeck Cases[] = {
    {123.45, "123,45", 135.80}, {135.15, "135,15", 148.67}, {0.45, "0,45", 0.50},     {12.35, "12,35", 13.59},
    {1.05, "1,05", 1.16},       {100.05, "100,05", 110.06}, {5.45, "5,45", 6.00},     {0.05, "0,05", 0.06},
    {14.15, "14,15", 15.57},    {2.25, "2,25", 2.48},       {999.95, "999,95", 1099.95},
};

} // namespace

class HalfKopeckTest : public NaklFixture {};

TEST_F(HalfKopeckTest, EveryPathGivesTheSameRetailPrice)
{
    // A scale of 10 % on the supplier price with VAT, added to it, no VAT on top.
    Exec("insert into SCALE_HEADER (ID, NAME, BASEPRC, BASEPRICE, ADDNDS) values (1, 'Десять', 2, 2, 0)");
    Exec("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (1, 0, 100000, 10)");
    AddNakl(5, 5, QDate(2026, 3, 2), 1, 1);
    const int count = int(std::size(Cases));
    for (int i = 0; i < count; ++i) {
        AddGoods(100 + i, 1, QString::number(100 + i), QStringLiteral("Товар %1").arg(i));
        AddLine(100 + i, 5, 100 + i, 1, Cases[i].Purchase, Cases[i].Purchase); // VAT 10
    }

    // The price-list window's calculator, to kopecks.
    GlobalVars->ProceRound = 2;
    TPriceCalk calk;
    calk.LoadScale(1);

    // The repricing with the scale for VAT 10 %, kopecks, halves up.
    GlobalVars->Scale18 = GlobalVars->Scale0 = GlobalVars->ScaleJV = 0;
    GlobalVars->Scale10 = 1;
    GlobalVars->ScaleRoundFactor10 = 2;
    GlobalVars->ScaleRoundUp10 = true;
    auto repricing = std::make_unique<TChangePriceForm>(nullptr, nullptr);
    repricing->NaklID = 5;
    ASSERT_TRUE(repricing->init());
    repricing->CALK->click();
    TIBDataSet &priced = *repricing->IBQueryGoods;
    auto repriced = [&priced](int goods) {
        EXPECT_TRUE(priced.Locate(QStringLiteral("GOODSID"), goods));
        return priced.FieldByName(QStringLiteral("PRICE")).AsFloat();
    };

    // The line editor: the supplier price without VAT typed on a line of VAT 10 %.
    auto doc = std::make_unique<TNaklDocForm>(nullptr, &Panel);
    ASSERT_TRUE(doc->EditNakl(5));
    doc->show();
    doc->EDITString->trigger();
    ASSERT_EQ(doc->ActivePage(), TNaklDocForm::LinePage);

    for (int i = 0; i < count; ++i) {
        const THalfKopeck &c = Cases[i];
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(calk.Calc(c.Purchase), c.Retail);
        EXPECT_EQ(repriced(100 + i), c.Retail);
        doc->DBEditPRICEPSNONDS->selectAll();
        Type(doc->DBEditPRICEPSNONDS, QString::fromLatin1(c.Typed));
        EXPECT_EQ(doc->IBQueryBODY->FieldByName(QStringLiteral("PRICEPSSNDS")).AsFloat(), c.Retail);
    }
    Script.AnswerButton(Dialogs::Button::Yes);
    doc->CLOSEString->trigger();
}
