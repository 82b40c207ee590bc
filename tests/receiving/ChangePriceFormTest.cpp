// The repricing window against a real database.
#include "RepricingFixture.h"
#include "support/Workstation.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "receiving/ChangePriceFormUnit.h"
#include "receiving/PriceSelectFormUnit.h"
#include "receiving/ScaleEditFormUnit.h"
#include "support/DrawnTexts.h"
#include "support/GridTitles.h"
#include "support/TypedInputs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using Dialogs::Kind;

// What "Расчет" says of Инсулин: its 5000 lies above the only band of its scale.
const QString InsulinOutOfBands = QStringLiteral("Шкала наценки «А: НДС 18» не дала наценки (цена 5000,00 не входит ни в "
                                                 "один диапазон шкалы), новая цена не назначена:\nИнсулин");

class ChangePriceFormTest : public RepricingFixture {
protected:
    void SetUp() override
    {
        RepricingFixture::SetUp();
        AddScale(1, QStringLiteral("А: НДС 18"), 2, 2, 0, {{0, 1000, 25}});
        AddScale(2, QStringLiteral("Б: ЖВЛС"), 2, 2, 0, {{0, 1000, 10}});
        AddScale(3, QStringLiteral("В: НДС 10"), 2, 2, 1, {{0, 1000, 20}});
        AddNakl(7);
        const QDateTime before = QDateTime::currentDateTime().addDays(-3);
        struct {
            int id;
            const char *name;
            double ps;
            int pnds, jvls;
        } goods[] = {
            {10, "Аспирин", 100, 18, 0},  {11, "Анальгин", 50, 10, 1}, {12, "Вода", 20, 0, 0},
            {13, "Инсулин", 5000, 18, 0}, {14, "Бинт", 30, 10, 0},
        };
        for (const auto &g : goods) {
            AddGoods(g.id, QString::fromUtf8(g.name));
            AddLine(100 + g.id, 7, g.id, g.ps, g.ps * 0.8, g.ps / 1.1, g.ps * 0.7, g.pnds, g.jvls);
        }
        AddPrice(10, 90, before);
        AddPrice(11, 55, before);
        AddPrice(12, 22, before);
        AddPrice(13, 6000, before);
        // 14 has no retail price yet
        GlobalVars->Scale18 = 1;
        GlobalVars->Scale10 = 3;
        GlobalVars->Scale0 = 999; // gone
        GlobalVars->ScaleJV = 2;
        GlobalVars->ScaleRoundFactor18 = 0;
        GlobalVars->ScaleRoundFactor10 = 2;
        GlobalVars->ScaleRoundUp18 = false;
        Form = new TChangePriceForm(nullptr, nullptr);
        Form->NaklID = 7;
    }
    void TearDown() override
    {
        delete Form.data();
        RepricingFixture::TearDown();
    }
    // The window's price of a goods item (its line's PRICE), invalid when empty.
    QVariant ShownPrice(int GoodsID)
    {
        TIBDataSet &ds = *Form->IBQueryGoods;
        for (int row = 0; row < ds.RecordCount(); ++row)
            if (ds.Value(row, ds.FieldIndex(QStringLiteral("GOODSID"))).toInt() == GoodsID)
                return ds.Value(row, ds.FieldIndex(QStringLiteral("PRICE")));
        return {};
    }
    int RowOf(int GoodsID)
    {
        for (int row = 0; row < Form->DBGridEh1->RowCount(); ++row)
            if (Form->DBGridEh1->FieldValue(row, QStringLiteral("GOODSID")).toInt() == GoodsID)
                return row;
        return -1;
    }
    int PriceRows() { return Count(QStringLiteral("select count(*) from PRICES")); }
    QPointer<TChangePriceForm> Form;
};

TEST_F(ChangePriceFormTest, OpensTheLinesAndTheStoredChoices)
{
    ASSERT_TRUE(Form->init());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Переоценка"));
    EXPECT_EQ(Form->DBGridEh1->RowCount(), 5);
    EXPECT_EQ(Form->ScaleKey(rgNds18), 1);
    EXPECT_EQ(Form->ScaleKey(rgNds10), 3);
    EXPECT_EQ(Form->ScaleKey(rgNds0), 0); // the stored scale no longer exists
    EXPECT_EQ(Form->ScaleKey(rgJvls), 2);
    EXPECT_EQ(Form->Scales[rgNds18].Combo->currentText(), QStringLiteral("А: НДС 18"));
    EXPECT_EQ(Form->Scales[rgNds10].Decimals->value(), 2);
    EXPECT_FALSE(Form->Scales[rgNds18].RoundUp->isChecked());
    EXPECT_TRUE(Form->Scales[rgNds10].RoundUp->isChecked());
    EXPECT_EQ(Form->Scales[rgNds18].Combo->count(), 4); // none and three scales by name

    // Markup of the current price over the supplier price, a negative one in red; a line without a
    // price has no markup either: both blank, never -100 %.
    const int aspirin = RowOf(10), bandage = RowOf(14);
    EXPECT_DOUBLE_EQ(Form->DBGridEh1->FieldValue(aspirin, QStringLiteral("SCALE")).toDouble(), -10);
    EXPECT_DOUBLE_EQ(Form->DBGridEh1->FieldValue(aspirin, QStringLiteral("MARJA")).toDouble(), -10);
    EXPECT_TRUE(Form->DBGridEh1->FieldValue(bandage, QStringLiteral("SCALE")).isNull());
    EXPECT_TRUE(Form->DBGridEh1->FieldValue(bandage, QStringLiteral("MARJA")).isNull());
    const int scale = Form->DBGridEh1->ColumnIndex(QStringLiteral("SCALE"));
    EXPECT_EQ(Form->DBGridEh1->CellParams(aspirin, scale, false).TextColor, QColor(Qt::red));
    EXPECT_NE(Form->DBGridEh1->CellParams(bandage, scale, false).TextColor, QColor(Qt::red));
    EXPECT_EQ(Form->DBGridEh1->CellText(bandage, scale), QString());
    EXPECT_EQ(Form->DBGridEh1->CellText(bandage, Form->DBGridEh1->ColumnIndex(QStringLiteral("MARJA"))), QString());
    // A vital drug's row is silver.
    EXPECT_EQ(Form->DBGridEh1->CellParams(RowOf(11), 0, false).Background, ColorFromBGR(0xC0C0C0));
}

TEST_F(ChangePriceFormTest, CalculationPricesEachLineByItsGroup)
{
    ASSERT_TRUE(Form->init());
    const int before = PriceRows();
    Form->CALK->click();
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 125);  // 18 %: 100 + 25 %
    EXPECT_DOUBLE_EQ(ShownPrice(11).toDouble(), 55);   // vital drug: 50 + 10 %, over its VAT group's 66
    EXPECT_DOUBLE_EQ(ShownPrice(12).toDouble(), 22);   // 0 %: no scale chosen, kept
    EXPECT_DOUBLE_EQ(ShownPrice(13).toDouble(), 6000); // no band for 5000: kept
    EXPECT_DOUBLE_EQ(ShownPrice(14).toDouble(), 39.6); // 10 %: (30 + 20 %) + 10 % VAT, kopecks
    EXPECT_DOUBLE_EQ(Form->DBGridEh1->FieldValue(RowOf(10), QStringLiteral("SCALE")).toDouble(), 25);
    // Only the lines whose price changed got a history row: 10 and 14 (11 kept its 55).
    EXPECT_EQ(PriceRows(), before); // not committed yet
    EXPECT_EQ(Form->Unpriced, QStringList{QStringLiteral("Инсулин")});
    ASSERT_EQ(Script.Texts(Kind::Warning).size(), 1);
    EXPECT_EQ(Script.Texts(Kind::Warning)[0], InsulinOutOfBands);
    EXPECT_NE(CurrentPrice(13).toDouble(), 5000); // never the base price

    // Once more: nothing changes, no further history rows.
    Form->CALK->click();
    Form->FSAVE->click();
    EXPECT_TRUE(Form.isNull() || Form->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form.isNull());
    EXPECT_EQ(PriceRows(), before + 2);
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 125);
    EXPECT_DOUBLE_EQ(CurrentPrice(14).toDouble(), 39.6);
    EXPECT_DOUBLE_EQ(CurrentPrice(11).toDouble(), 55);
}

TEST_F(ChangePriceFormTest, RoundingAndChoicesAreKeptForTheNextRepricing)
{
    ASSERT_TRUE(Form->init());
    Form->ScaleClearClick(rgJvls);
    Form->Scales[rgNds10].Decimals->setValue(0);
    Form->Scales[rgNds10].RoundUp->setChecked(false);
    Form->CALK->click();
    EXPECT_DOUBLE_EQ(ShownPrice(11).toDouble(), 66); // 50 + 20 % + 10 % VAT
    EXPECT_DOUBLE_EQ(ShownPrice(14).toDouble(), 40); // 39.6 without "0,5 до 1": from .55 up
    Script.AnswerButton(Dialogs::Button::Yes); // "Новые цены не записаны. Закрыть без записи?"
    Form->FCLOSE->click();
    EXPECT_EQ(GlobalVars->ScaleJV, 0);
    EXPECT_EQ(GlobalVars->ScaleRoundFactor10, 0);
    EXPECT_FALSE(GlobalVars->ScaleRoundUp10);
    EXPECT_EQ(GlobalVars->Scale0, 0);
}

// "Закрыть" after "Расчет" asks first: "Нет" keeps the window with its prices, "Да" drops every price
// of the window and closes it; without new prices it closes without a question.
TEST_F(ChangePriceFormTest, CloseDropsEveryPriceOfTheWindow)
{
    const QString question = QStringLiteral("Новые цены не записаны. Закрыть без записи?");
    ASSERT_TRUE(Form->init());
    const int before = PriceRows();
    Form->CALK->click();
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 125);
    Script.Shown.clear();
    Script.AnswerButton(Dialogs::Button::No);
    Form->FCLOSE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{question});
    ASSERT_FALSE(Form.isNull());
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 125);
    Script.AnswerButton(Dialogs::Button::Yes);
    Form->FCLOSE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Script.Texts(Kind::Question), (QStringList{question, question}));
    EXPECT_TRUE(Form.isNull());
    EXPECT_EQ(PriceRows(), before);
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 90);
    EXPECT_EQ(GlobalVars->Scale18, 1);
    EXPECT_EQ(GlobalVars->Scale0, 0);

    Form = new TChangePriceForm(nullptr, nullptr);
    Form->NaklID = 7;
    ASSERT_TRUE(Form->init());
    Script.Shown.clear();
    Form->FCLOSE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form.isNull());
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(ChangePriceFormTest, DestroyedWithoutSaveRollsBack)
{
    ASSERT_TRUE(Form->init());
    Form->CALK->click();
    delete Form.data();
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 90);
}

TEST_F(ChangePriceFormTest, APostWritesOnlyWhatTheUserChanged)
{
    ASSERT_TRUE(Form->init());
    // Meanwhile another window sets Вода's price: the repricing still shows 22.
    Exec(QStringLiteral("execute procedure PRICE_SET(12, 25)"));
    TDBGrid &grid = *Form->DBGridEh1;
    QAbstractItemModel &model = *grid.model();
    const int water = RowOf(12), aspirin = RowOf(10);
    // Typed as Russians write money: digit groups, a no-break space, a third decimal.
    EXPECT_TRUE(model.setData(model.index(water, grid.ColumnIndex(QStringLiteral("RPRICE"))),
                              QStringLiteral("1\u00A0019,505"), Qt::EditRole));
    EXPECT_TRUE(model.setData(model.index(water, grid.ColumnIndex(QStringLiteral("JVLS"))), Qt::Checked,
                              Qt::CheckStateRole));
    Form->IBQueryGoods->Post();
    EXPECT_TRUE(model.setData(model.index(aspirin, grid.ColumnIndex(QStringLiteral("PRICE"))),
                              QStringLiteral("135,795"), Qt::EditRole));
    Form->IBQueryGoods->Post();
    EXPECT_DOUBLE_EQ(Form->DBGridEh1->FieldValue(RowOf(10), QStringLiteral("MARJA")).toDouble(), 35.8);
    // A text that is no number is refused aloud and changes nothing.
    EXPECT_FALSE(model.setData(model.index(aspirin, grid.ColumnIndex(QStringLiteral("PRICE"))),
                               QStringLiteral("12,50 шт"), Qt::EditRole));
    EXPECT_EQ(Script.Texts(Kind::Error).value(0), QStringLiteral("'12,50 шт' - неправильное число"));
    EXPECT_EQ(ShownPrice(10).toDouble(), 135.8);
    Form->IBQueryGoods->Post();
    const int before = PriceRows();
    Form->FSAVE->click();
    // Only Аспирин's price was changed: one new price, to the kopeck; Вода keeps the price set meanwhile.
    EXPECT_EQ(PriceRows(), before + 1);
    EXPECT_EQ(CurrentPrice(10).toDouble(), 135.8);
    EXPECT_EQ(CurrentPrice(12).toDouble(), 25);
    EXPECT_EQ(Value(QStringLiteral("select RPRICE from NAKL_BODY where ID = 112")).toDouble(), 1019.51);
    EXPECT_EQ(Value(QStringLiteral("select JVLS from NAKL_BODY where ID = 112")).toInt(), 1);
}

// The table of typed numbers in the retail price and register price cells: a negative, larger or
// unreadable price is refused aloud and the cell keeps what is stored; nothing of it reaches the
// price history.
TEST_F(ChangePriceFormTest, TypedPricesTakeOnlyMoney)
{
    ASSERT_TRUE(Form->init());
    TDBGrid &grid = *Form->DBGridEh1;
    QAbstractItemModel &model = *grid.model();
    const int row = RowOf(10);
    const int before = PriceRows();
    int taken = 0;
    for (const char *column : {"PRICE", "RPRICE"}) {
        const QModelIndex cell = model.index(row, grid.ColumnIndex(QLatin1String(column)));
        for (const QString &typed : TypedInputs) {
            SCOPED_TRACE((QString::fromLatin1(column) + " <- '" + typed + "'").toStdString());
            const QVariant shown = grid.FieldValue(row, QLatin1String(column));
            const int errors = Script.Texts(Kind::Error).size();
            const TTypedOutcome o = TypedOutcome(typed, TColumnKind::Money);
            EXPECT_EQ(model.setData(cell, typed, Qt::EditRole), o.Taken);
            Form->IBQueryGoods->CheckBrowseMode();
            const QVariant now = grid.FieldValue(row, QLatin1String(column));
            if (!o.Taken) {
                ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
                EXPECT_EQ(Script.Texts(Kind::Error).last(), o.Told);
                EXPECT_EQ(now, shown);
            } else if (typed.isEmpty()) {
                // No retail price is set by an empty cell: the row shows the current one again.
                EXPECT_EQ(now, QLatin1String(column) == QLatin1String("PRICE") ? shown : QVariant());
            } else {
                EXPECT_EQ(Script.Texts(Kind::Error).size(), errors);
                EXPECT_EQ(now.toDouble(), o.Value());
                taken += QLatin1String(column) == QLatin1String("PRICE");
            }
        }
    }
    Form->FSAVE->click();
    EXPECT_EQ(PriceRows(), before + taken);
    // The last text taken ("+5") stands in both columns.
    EXPECT_EQ(CurrentPrice(10).toDouble(), 5);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PRICES where PRICE < 0 or PRICE > 99999999.99")), 0);
    EXPECT_EQ(Value(QStringLiteral("select RPRICE from NAKL_BODY where ID = 110")).toDouble(), 5);
}

TEST_F(ChangePriceFormTest, TheSameGoodsOnTwoLinesTakesTheLastChangedPrice)
{
    // Аспирин on a second line; Вода with two prices of one moment, the later row current.
    AddLine(120, 7, 10, 100, 80, 100 / 1.18, 70, 18);
    Exec(QStringLiteral("insert into PRICES (ID, GOODSID, SETDATE, PRICE) select gen_id(GEN_PRICES_ID, 1), GOODSID, "
                        "SETDATE, 23 from PRICES where GOODSID = 12"));
    ASSERT_TRUE(Form->init());
    EXPECT_EQ(Form->DBGridEh1->RowCount(), 6);
    EXPECT_DOUBLE_EQ(ShownPrice(12).toDouble(), 23);

    TIBDataSet &ds = *Form->IBQueryGoods;
    const struct {
        int LineID;
        double Price;
    } posts[] = {{110, 100}, {120, 95}, {110, 100}}; // the last post changes nothing
    for (const auto &post : posts) {
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), post.LineID));
        ds.Edit();
        ds.FieldByName(QStringLiteral("PRICE")).SetAsFloat(post.Price);
        ds.Post();
    }
    Form->FSAVE->click();
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 95);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PRICES where GOODSID = 10")), 3);
}

TEST_F(ChangePriceFormTest, OneGoodsItemOneHighestPriceAndWarningsForWhatKeepsItsPrice)
{
    // Кеторол on two lines (series A at 100, series B at 80) of VAT 20 %, the standard-rate group.
    AddGoods(15, QStringLiteral("Кеторол"));
    AddLine(115, 7, 15, 100, 80, 100 / 1.2, 70, 20);
    AddLine(116, 7, 15, 80, 64, 80 / 1.2, 56, 20);
    // A scale for VAT 0 % with the markup on the manufacturer price: a line without it has no base.
    AddScale(4, QStringLiteral("Г: от производителя"), 0, 2, 0, {{0, 1000, 10}});
    AddGoods(16, QStringLiteral("Марля"));
    AddLine(117, 7, 16, 110, 0, 110, 0, 0);
    AddPrice(16, 115, QDateTime::currentDateTime().addDays(-3));
    // VAT 5 %: a rate of no group.
    AddGoods(17, QStringLiteral("Хлеб"));
    AddLine(118, 7, 17, 105, 0, 100, 0, 5);
    AddPrice(17, 120, QDateTime::currentDateTime().addDays(-3));
    ASSERT_TRUE(Form->init());
    EXPECT_EQ(Form->Scales[rgNds18].Label->text(), QStringLiteral("Шкала нацени (ндс 18/20/22):"));
    Form->SetScaleKey(rgNds0, 4);
    Form->Scales[rgNds0].Decimals->setValue(2);

    Form->CALK->click();
    // Both lines of Кеторол show the one new price: the higher, 125 (80 gives 100).
    TIBDataSet &ds = *Form->IBQueryGoods;
    for (int line : {115, 116}) {
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), line));
        EXPECT_DOUBLE_EQ(ds.FieldByName(QStringLiteral("PRICE")).AsFloat(), 125) << line;
    }
    EXPECT_DOUBLE_EQ(ShownPrice(12).toDouble(), 21.6); // Вода: 10 % of 16 added to 20
    EXPECT_DOUBLE_EQ(ShownPrice(16).toDouble(), 115);  // no manufacturer price: kept
    EXPECT_DOUBLE_EQ(ShownPrice(17).toDouble(), 120);  // VAT 5 %: kept
    EXPECT_EQ(Form->Unpriced, QStringList({QStringLiteral("Инсулин"), QStringLiteral("Марля")}));
    EXPECT_EQ(Form->OtherVat, QStringList{QStringLiteral("Хлеб (НДС 5 %)")});
    EXPECT_EQ(Form->SeveralPrices, QStringList{QStringLiteral("Кеторол")});
    ASSERT_EQ(Script.Texts(Kind::Warning).size(), 1);
    EXPECT_EQ(Script.Texts(Kind::Warning)[0],
              InsulinOutOfBands +
                  QStringLiteral("\n\nШкала наценки «Г: от производителя» не дала наценки (у товара нет цены «Цена "
                                 "производителя с НДС», базы расчета наценки), новая цена не назначена:\nМарля\n\n"
                                 "Ставка НДС товара не входит ни в одну шкалу, цена не изменена:\nХлеб (НДС 5 %)\n\n"
                                 "Товар в нескольких строках накладной по разным ценам, назначена наибольшая цена:\n"
                                 "Кеторол"));

    const int before = Count(QStringLiteral("select count(*) from PRICES where GOODSID = 15"));
    Form->FSAVE->click();
    EXPECT_DOUBLE_EQ(CurrentPrice(15).toDouble(), 125);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PRICES where GOODSID = 15")), before + 1);
    EXPECT_DOUBLE_EQ(CurrentPrice(16).toDouble(), 115);
    EXPECT_DOUBLE_EQ(CurrentPrice(17).toDouble(), 120);
}

// Sixty goods on two lines each at two prices: the warning names the first of them and counts the
// rest, the whole list in the error log.
TEST_F(ChangePriceFormTest, ALongWarningListIsCutAndLoggedWhole)
{
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        const int goods = 200 + i;
        names << QStringLiteral("Кеторол таблетки покрытые оболочкой 10 мг №%1").arg(i + 1);
        AddGoods(goods, names.last());
        AddLine(1000 + 2 * i, 7, goods, 100, 80, 100 / 1.2, 70, 20);
        AddLine(1001 + 2 * i, 7, goods, 80, 64, 80 / 1.2, 56, 20);
    }
    ASSERT_TRUE(Form->init());
    Form->CALK->click();
    EXPECT_EQ(Form->SeveralPrices, names);
    ASSERT_EQ(Script.Texts(Kind::Warning).size(), 1);
    const QString shown = Script.Texts(Kind::Warning)[0];
    EXPECT_LE(shown.split(QLatin1Char('\n')).size(), Dialogs::BoxMaxLines + 2) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Товар в нескольких строках накладной по разным ценам, назначена "
                                              "наибольшая цена:\n") + names[0] + QLatin1Char('\n') + names[1]))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("… и ещё "))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(names.last() + QLatin1Char('\n')));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Весь текст записан в журнал ошибок (ErrorLog.txt).")));
    const QString log = ErrorLog();
    for (const QString &name : names)
        EXPECT_TRUE(log.contains(name)) << name.toStdString();
}

TEST_F(ChangePriceFormTest, ABandWithoutAPercentIsAMissingMarkupAndKeepsThePrice)
{
    // The scale for VAT 18/20/22 %: 0 to 200 without a percent, above it 25 %.
    Exec(QStringLiteral("delete from SCALE_BODY where SCALEID = 1"));
    Exec(QStringLiteral("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (1, 0, 200, null)"));
    Exec(QStringLiteral("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (1, 200.01, 10000, 25)"));
    ASSERT_TRUE(Form->init());
    Form->CALK->click();
    // Аспирин (100 with VAT, 18 %) falls into the band without a percent: warned, its 90 kept.
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 90);
    EXPECT_TRUE(Form->Unpriced.contains(QStringLiteral("Аспирин")));
    // Инсулин (5000) takes 25 % as before.
    EXPECT_DOUBLE_EQ(ShownPrice(13).toDouble(), 6250);
    ASSERT_EQ(Script.Texts(Kind::Warning).size(), 1);
    EXPECT_TRUE(Script.Texts(Kind::Warning)[0].startsWith(
        QStringLiteral("Шкала наценки «А: НДС 18» не дала наценки (у диапазона цены не указан процент наценки), новая "
                       "цена не назначена:\nАспирин")));
    Form->FSAVE->click();
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 90);
}

// A scale without bands gives no markup: "Расчет" names it and says so.
TEST_F(ChangePriceFormTest, AScaleWithoutBandsIsNamedWithTheReason)
{
    AddScale(6, QStringLiteral("Е: пустая"), 2, 2, 0);
    GlobalVars->Scale18 = 6;
    ASSERT_TRUE(Form->init());
    Form->CALK->click();
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 90); // kept
    ASSERT_EQ(Script.Texts(Kind::Warning).size(), 1);
    EXPECT_TRUE(Script.Texts(Kind::Warning)[0].startsWith(
        QStringLiteral("Шкала наценки «Е: пустая» не дала наценки (в шкале нет ни одного диапазона), новая цена не "
                       "назначена:\n")))
        << Script.Texts(Kind::Warning)[0].toStdString();
    EXPECT_EQ(Form->Unpriced.size(), 2); // Аспирин and Инсулин, both of VAT 18 %
}

TEST_F(ChangePriceFormTest, ALineOfAnUnrecognisedRateIsOnTheWarningList)
{
    // A line whose pair gave no rate keeps the pair's own rate (12 %): named, price kept.
    AddGoods(19, QStringLiteral("Сироп"));
    AddLine(121, 7, 19, 112, 0, 100, 0, 12);
    AddPrice(19, 130, QDateTime::currentDateTime().addDays(-3));
    ASSERT_TRUE(Form->init());
    Form->CALK->click();
    EXPECT_EQ(Form->OtherVat, QStringList{QStringLiteral("Сироп (НДС 12 %)")});
    EXPECT_DOUBLE_EQ(ShownPrice(19).toDouble(), 130);
}

// A line stored without a VAT rate (its invoice's price columns swapped) is priced by no scale, the
// vital-drug scale neither: its price is kept and it is named on the warning list; the window does not
// count it among the lines a missing scale leaves unpriced.
TEST_F(ChangePriceFormTest, ALineWithoutARateIsPricedByNoScale)
{
    AddGoods(19, QStringLiteral("Сироп"));
    AddGoods(20, QStringLiteral("Капли"));
    AddLine(121, 7, 19, 100, 0, 110, 0, 0);
    AddLine(122, 7, 20, 12, 0, 100, 0, 0, 1);
    Exec(QStringLiteral("update NAKL_BODY set PNDS = null where ID in (121, 122)"));
    AddPrice(19, 130, QDateTime::currentDateTime().addDays(-3));
    // A rate outside every scale's group: no scale prices it either.
    AddGoods(21, QStringLiteral("Мазь"));
    AddLine(123, 7, 21, 112, 0, 100, 0, 12);
    ASSERT_TRUE(Form->init());
    // Before "Расчет" the hint counts every line that will get no price (Бинт will).
    EXPECT_EQ(Form->LabelMissingScale->text(),
              QStringLiteral("Нет цены отпуска у строк: 2. Ставка НДС не даёт шкалы наценки (строк: 2)."));
    Form->CALK->click();
    EXPECT_EQ(Form->OtherVat, QStringList{QStringLiteral("Мазь (НДС 12 %)")});
    EXPECT_FALSE(ShownPrice(21).isValid());
    // No price, no markup: blank, never -100 %.
    for (const char *field : {"SCALE", "MARJA"}) {
        EXPECT_TRUE(Form->DBGridEh1->FieldValue(RowOf(21), QLatin1String(field)).isNull()) << field;
        EXPECT_EQ(Form->DBGridEh1->CellText(RowOf(21), Form->DBGridEh1->ColumnIndex(QLatin1String(field))), QString());
    }
    QStringList noVat = Form->NoVat;
    noVat.sort();
    EXPECT_EQ(noVat, (QStringList{QStringLiteral("Капли"), QStringLiteral("Сироп")}));
    EXPECT_DOUBLE_EQ(ShownPrice(19).toDouble(), 130);
    EXPECT_FALSE(ShownPrice(20).isValid());
    ASSERT_FALSE(Script.Texts(Kind::Warning).isEmpty());
    const QString warning = Script.Texts(Kind::Warning).last();
    EXPECT_TRUE(warning.contains(QStringLiteral("Ставка НДС товара неизвестна (цены поставщика с НДС и без НДС не "
                                                "дают ставки), цена не изменена:\n")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("\nКапли")) && warning.contains(QStringLiteral("\nСироп")));
    Form->FSAVE->click();
    EXPECT_DOUBLE_EQ(CurrentPrice(19).toDouble(), 130);
    EXPECT_FALSE(CurrentPrice(20).isValid());
}

// A repricing without the scale a line needs says which scale is missing: in the window while lines
// have no retail price, and in the box of "Расчет" when it priced nothing or left such a line without
// a price; "..." beside an empty scale makes a new scale and chooses it.
TEST_F(ChangePriceFormTest, RepricingWithoutAScaleSaysWhichIsMissing)
{
    const QString noScales = QStringLiteral("В базе нет ни одной шкалы наценки: создайте шкалу кнопкой «...» рядом с "
                                            "полем шкалы (или «Настройки», «Шкалы наценок», «Новая»).");
    struct Case {
        const char *Name;
        std::function<void()> Setup;
        QString Shown;   // the window's line once opened
        QString Warning; // the box of "Расчет"
    };
    const QList<Case> cases = {
        {"no scale for VAT 10 %, a line without a price",
         [this] { GlobalVars->Scale10 = 0; },
         QStringLiteral("Нет цены отпуска у строк: 1. Не выбрана шкала наценки: «Шкала нацени (ндс 10):» (строк: 1)."),
         QStringLiteral("Не выбрана шкала наценки «Шкала нацени (ндс 10):», товар остался без цены отпуска:\nБинт\n\n") +
             InsulinOutOfBands},
        {"no scale chosen at all",
         [this] { GlobalVars->Scale18 = GlobalVars->Scale10 = GlobalVars->ScaleJV = 0; },
         QStringLiteral("Нет цены отпуска у строк: 1. Не выбрана шкала наценки: «Шкала нацени (ндс 10):» (строк: 1)."),
         QStringLiteral("Цены не изменены: не выбрана шкала наценки «Шкала нацени (ндс 18/20/22):» (строк: 2), "
                        "«Шкала нацени (ндс 10):» (строк: 2), «Шкала нацени (ндс 0):» (строк: 1).\n\n"
                        "Не выбрана шкала наценки «Шкала нацени (ндс 10):», товар остался без цены отпуска:\nБинт")},
        // Last: the scales are gone for good.
        {"a new database without scales",
         [this] {
             Exec(QStringLiteral("delete from SCALE_HEADER"));
             GlobalVars->Scale18 = GlobalVars->Scale10 = GlobalVars->ScaleJV = 0;
         },
         noScales, QStringLiteral("Цены не изменены. ") + noScales},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Setup();
        delete Form.data();
        Form = new TChangePriceForm(nullptr, nullptr);
        Form->NaklID = 7;
        Script.Shown.clear();
        ASSERT_TRUE(Form->init());
        EXPECT_EQ(Form->LabelMissingScale->text().toStdString(), c.Shown.toStdString());
        Form->CALK->click();
        EXPECT_EQ(Script.Texts(Kind::Warning).join(QStringLiteral("\n--\n")).toStdString(), c.Warning.toStdString());
        if (Form->IsChanged())
            Script.AnswerButton(Dialogs::Button::Yes);
        Form->FCLOSE->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One click from the empty scale to a new one, chosen for its group.
    Form = new TChangePriceForm(nullptr, nullptr);
    Form->NaklID = 7;
    ASSERT_TRUE(Form->init());
    // A price typed into the line without one: nothing lacks a scale any more.
    EXPECT_FALSE(Form->LabelMissingScale->isHidden());
    TIBDataSet &ds = *Form->IBQueryGoods;
    ASSERT_TRUE(ds.Locate(QStringLiteral("GOODSID"), 14));
    ds.Edit();
    ds.FieldByName(QStringLiteral("PRICE")).SetAsFloat(40);
    ds.Post();
    EXPECT_TRUE(Form->LabelMissingScale->isHidden()) << Form->LabelMissingScale->text().toStdString();
    // The new scale given its bases and a band, or the editor would not store it.
    Script.AnswerDialog([](QDialog &d) {
        auto &editor = dynamic_cast<TScaleEditForm &>(d);
        editor.DBRadioGroupBasePrc->button(2)->click();
        editor.DBRadioGroupBasePrice->button(2)->click();
        TIBDataSet &band = *editor.IBQueryScaleBody;
        band.Append();
        band.FieldByName(QStringLiteral("DLIMIT")).SetAsFloat(0);
        band.FieldByName(QStringLiteral("ULIMIT")).SetAsFloat(1000);
        band.FieldByName(QStringLiteral("PERCENT")).SetAsFloat(20);
        editor.BitBtnSave->click();
        return editor.result();
    });
    Form->ScaleShowClick(rgNds10);
    const int made = Count(QStringLiteral("select max(ID) from SCALE_HEADER"));
    EXPECT_GT(made, 0);
    EXPECT_EQ(Form->ScaleKey(rgNds10), made);
    EXPECT_EQ(Form->Scales[rgNds10].Combo->currentText(), QStringLiteral("Новая шкала наценки"));
}

TEST_F(ChangePriceFormTest, TheLineRateIsAddedByTheStandardRateGroup)
{
    // Bought at 120 with VAT, 100 without, VAT 20 %; the scale: price without VAT + 25 %, VAT added.
    AddScale(5, QStringLiteral("Д: без НДС"), 3, 3, 1, {{0, 1000, 25}});
    AddGoods(18, QStringLiteral("Нурофен"));
    AddLine(119, 7, 18, 120, 108, 100, 90, 20);
    ASSERT_TRUE(Form->init());
    Form->SetScaleKey(rgNds18, 5);
    Form->Scales[rgNds18].Decimals->setValue(2);
    Form->CALK->click();
    EXPECT_DOUBLE_EQ(ShownPrice(18).toDouble(), 150);
}

TEST_F(ChangePriceFormTest, PriceFromTheHistory)
{
    AddPrice(10, 70, QDateTime::currentDateTime().addDays(-10));
    ASSERT_TRUE(Form->init());
    Script.AnswerDialog([](QDialog &d) {
        auto &history = dynamic_cast<TPriceSelectForm &>(d);
        EXPECT_EQ(history.GoodsID, 10);
        EXPECT_EQ(PriceSelectForm, &history);
        history.DBGridEh1->setCurrentIndex(history.DBGridEh1->model()->index(0, 0)); // the oldest: 70
        history.Choose();
        return d.result();
    });
    const int row = RowOf(10);
    const int column = Form->DBGridEh1->ColumnIndex(QStringLiteral("PRICE"));
    Form->DBGridEh1->OnEditButtonClick(row, column);
    EXPECT_EQ(PriceSelectForm, nullptr);
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 70);
    // Cancelled: the price stays.
    Script.AnswerDialog([](QDialog &d) { d.reject(); return d.result(); });
    Form->DBGridEh1->OnEditButtonClick(row, column);
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 70);
    // No history: nothing is shown.
    const int shown = Script.Shown.size();
    Form->DBGridEh1->OnEditButtonClick(RowOf(14), column);
    EXPECT_EQ(Script.Shown.size(), shown);
    Form->FSAVE->click();
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 70);
}

TEST_F(ChangePriceFormTest, ScaleShownFromItsRowIsReread)
{
    ASSERT_TRUE(Form->init());
    Script.AnswerDialog([](QDialog &d) {
        auto &editor = dynamic_cast<TScaleEditForm &>(d);
        EXPECT_EQ(editor.ScaleID, 1);
        editor.DBEditName->setText(QStringLiteral("Я: НДС 18"));
        emit editor.DBEditName->textEdited(editor.DBEditName->text());
        editor.BitBtnSaveClick();
        return d.result();
    });
    Form->ScaleShowClick(rgNds18);
    EXPECT_EQ(ScaleEditForm, nullptr);
    EXPECT_EQ(Form->ScaleKey(rgNds18), 1);
    EXPECT_EQ(Form->Scales[rgNds18].Combo->currentText(), QStringLiteral("Я: НДС 18"));
    EXPECT_EQ(Form->ScaleKey(rgNds10), 3);
}

TEST_F(ChangePriceFormTest, OpenedOverTheInvoiceUntilItCloses)
{
    delete Form.data();
    QWidget panel;
    QWidget invoice(&panel);
    panel.show();
    ASSERT_TRUE(OpenChangePrice(nullptr, &panel, 7, &invoice));
    ASSERT_NE(ChangePriceForm, nullptr);
    Form = ChangePriceForm;
    EXPECT_FALSE(invoice.isVisible());
    EXPECT_TRUE(Form->isVisible());
    ASSERT_TRUE(OpenChangePrice(nullptr, &panel, 7, &invoice)); // brought forward only
    EXPECT_EQ(ChangePriceForm, Form.data());
    Form->FCLOSE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ChangePriceForm, nullptr);
    EXPECT_TRUE(invoice.isVisible());

    // The invoice closing: unsaved prices are dropped only when the user agrees.
    EXPECT_TRUE(CloseChangePrice()); // none open
    ASSERT_TRUE(OpenChangePrice(nullptr, &panel, 7, &invoice));
    Form = ChangePriceForm;
    Form->CALK->click();
    Script.AnswerButton(Dialogs::Button::No);
    EXPECT_FALSE(CloseChangePrice());
    EXPECT_EQ(ChangePriceForm, Form.data());
    Script.AnswerButton(Dialogs::Button::Yes);
    EXPECT_TRUE(CloseChangePrice());
    EXPECT_TRUE(Form.isNull());
    EXPECT_TRUE(invoice.isVisible());
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 90);
}

TEST_F(ChangePriceFormTest, NewPricesAreNotDroppedWithoutAQuestion)
{
    ASSERT_TRUE(Form->init());
    EXPECT_TRUE(Form->FormCloseQuery()); // nothing changed yet
    Form->CALK->click();
    Script.AnswerButton(Dialogs::Button::No);
    EXPECT_FALSE(Form->FormCloseQuery());
    EXPECT_EQ(Script.Texts(Kind::Question).size(), 1);
    Script.AnswerButton(Dialogs::Button::Yes);
    EXPECT_TRUE(Form->FormCloseQuery());
}

TEST_F(ChangePriceFormTest, CoversADockedWindowWithoutClosingIt)
{
    delete Form.data();
    QWidget panel;
    panel.show();
    TDockedForm invoice(nullptr, &panel);
    int closed = 0, shown = 0;
    invoice.OnClosed = [&] { ++closed; };
    invoice.OnShown = [&] { ++shown; };
    invoice.show();
    ASSERT_EQ(shown, 1);
    ASSERT_TRUE(OpenChangePrice(nullptr, &panel, 7, &invoice));
    Form = ChangePriceForm;
    EXPECT_TRUE(invoice.isHidden());
    EXPECT_TRUE(invoice.IsShownDocked());
    Form->FSAVE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(invoice.isHidden());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(shown, 1);
}

TEST_F(ChangePriceFormTest, TitlesAndRetailPricesAreReadable)
{
    ASSERT_TRUE(Form->init());
    Form->resize(1200, 500);
    Form->show();
    ExpectTitlesReadable(*Form->DBGridEh1, "repricing");
    Form->CALK->click();
    QCoreApplication::processEvents();
    // "Цена отпуска" as drawn: two decimals, left of the cell's "..." button.
    TDBGrid &grid = *Form->DBGridEh1;
    const int price = grid.ColumnIndex(QStringLiteral("PRICE"));
    const QList<TDrawnText> drawn = DrawnTexts(*grid.viewport());
    const QList<std::pair<int, QString>> cases = {{10, "125,00"}, {11, "55,00"}, {14, "39,60"}, {13, "6000,00"}};
    for (const auto &[goods, text] : cases) {
        const int row = RowOf(goods);
        const QRect button = TDBGrid::EditButtonRect(grid.visualRect(grid.model()->index(row, price)));
        QString shown;
        for (const TDrawnText &t : CellTexts(drawn, grid, row, price)) {
            if (t.Text == QLatin1String("..."))
                continue;
            shown += t.Text;
            EXPECT_LE(t.Rect.right(), button.left() + 0.5) << goods << ": under the button";
        }
        EXPECT_EQ(shown, text) << goods;
        EXPECT_EQ(grid.model()->data(grid.model()->index(row, price), Qt::EditRole).toString(), text) << goods;
    }
}

// The largest legal retail price typed into a line, and the markup it makes: every number column
// widens to show its values whole, as the journals' columns do.
TEST_F(ChangePriceFormTest, NumberColumnsWidenToTheirValues)
{
    ASSERT_TRUE(Form->init());
    Form->resize(1000, 500);
    Form->show();
    QCoreApplication::processEvents();
    TDBGrid &grid = *Form->DBGridEh1;
    const int row = RowOf(14); // Бинт at 30,00
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(row, grid.ColumnIndex(QStringLiteral("PRICE"))),
                                      QStringLiteral("99 999 999,99"), Qt::EditRole));
    Form->IBQueryGoods->CheckBrowseMode();
    QCoreApplication::processEvents();
    for (const char *field : {"PRICE", "SCALE", "MARJA", "RPRICE", "PRICEPSSNDS"}) {
        SCOPED_TRACE(field);
        const int column = grid.ColumnIndex(QLatin1String(field));
        grid.scrollTo(grid.model()->index(row, column));
        QCoreApplication::processEvents();
        const QList<TDrawnText> drawn = DrawnTexts(*grid.viewport());
        QString shown;
        for (const TDrawnText &t : CellTexts(drawn, grid, row, column))
            if (t.Text != QLatin1String("..."))
                shown += t.Text;
        EXPECT_EQ(shown, grid.CellText(row, column));
    }
    EXPECT_EQ(grid.CellText(row, grid.ColumnIndex(QStringLiteral("PRICE"))), QStringLiteral("99999999,99"));
}

// A computed price past the money bound is not assigned: the warning names the line and the limit.
TEST_F(ChangePriceFormTest, ACalculatedPricePastTheBoundIsRefused)
{
    Exec("update SCALE_BODY set ULIMIT = 999999999.99, \"PERCENT\" = 30 where SCALEID = 1");
    Exec("update NAKL_BODY set PRICEPSSNDS = 99999999.99, PRICEPRSNDS = 99999999.99, PRICEPSNONDS = 84745762.70, "
         "PRICEPRNONDS = 84745762.70 where ID = 110");
    ASSERT_TRUE(Form->init());
    Form->CALK->click();
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 90);
    ASSERT_FALSE(Script.Texts(Kind::Warning).isEmpty());
    const QString warning = Script.Texts(Kind::Warning).last();
    EXPECT_TRUE(warning.contains(QStringLiteral("Новая цена больше предела, цена не изменена:\nСтрока ")) &&
                warning.contains(QStringLiteral(" («Аспирин»): цена ")) &&
                warning.contains(QStringLiteral(" больше 99 999 999,99")))
        << warning.toStdString();
    Form->FSAVE->click();
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 90);
}

// Two workstations reprice one invoice: A calculates, B calculates with another markup and saves, then A
// saves. The price in force is A's, the one saved last, and a window opened afterwards shows it.
TEST_F(ChangePriceFormTest, ThePriceSavedLastIsInForce)
{
    ASSERT_TRUE(Form->init());
    Form->CALK->click();
    ASSERT_DOUBLE_EQ(ShownPrice(10).toDouble(), 125);

    Exec("update SCALE_BODY set \"PERCENT\" = 40 where SCALEID = 1");
    QPointer<TChangePriceForm> other = new TChangePriceForm(nullptr, nullptr);
    other->NaklID = 7;
    ASSERT_TRUE(other->init());
    other->CALK->click();
    ASSERT_DOUBLE_EQ(other->IBQueryGoods->Locate(QStringLiteral("GOODSID"), 10)
                         ? other->IBQueryGoods->FieldByName(QStringLiteral("PRICE")).AsFloat()
                         : 0,
                     140);
    other->FSAVE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join("\n").toStdString();
    ASSERT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 140);

    Form->FSAVE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join("\n").toStdString();
    EXPECT_DOUBLE_EQ(CurrentPrice(10).toDouble(), 125);
    EXPECT_DOUBLE_EQ(CurrentPrice(14).toDouble(), 39.6);

    Form = new TChangePriceForm(nullptr, nullptr);
    Form->NaklID = 7;
    ASSERT_TRUE(Form->init());
    EXPECT_DOUBLE_EQ(ShownPrice(10).toDouble(), 125);
}

// Another workstation holds an invoice line (its invoice being saved there): "Записать" is refused in plain
// words, the window stays with the typed value, and once the other is done the same "Записать" stores it.
TEST_F(ChangePriceFormTest, ASaveRefusedWhileAnotherWorkstationHoldsALineKeepsWhatWasTyped)
{
    ASSERT_TRUE(Form->init());
    TWorkstation other(DBPath);
    other.Hold("update NAKL_BODY set RPRICE = RPRICE where ID = 112");
    TDBGrid &grid = *Form->DBGridEh1;
    QAbstractItemModel &model = *grid.model();
    grid.setCurrentIndex(model.index(RowOf(12), grid.ColumnIndex(QStringLiteral("RPRICE"))));
    ASSERT_TRUE(model.setData(model.index(RowOf(12), grid.ColumnIndex(QStringLiteral("RPRICE"))),
                              QStringLiteral("31,50"), Qt::EditRole));
    Script.Shown.clear();
    // Leaving the row posts it: refused the same way, the row keeps what was typed.
    grid.setCurrentIndex(model.index(RowOf(10), grid.ColumnIndex(QStringLiteral("RPRICE"))));
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{EIBError::RefusalText(EIBError::TRefusal::Held)});
    EXPECT_EQ(Form->DBGridEh1->FieldValue(RowOf(12), QStringLiteral("RPRICE")).toDouble(), 31.5);
    Script.Shown.clear();
    Form->FSAVE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Form);
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{EIBError::RefusalText(EIBError::TRefusal::Held)});
    EXPECT_EQ(Form->DBGridEh1->FieldValue(RowOf(12), QStringLiteral("RPRICE")).toDouble(), 31.5);
    EXPECT_TRUE(ErrorLog().contains("lock conflict") || ErrorLog().contains("deadlock")) << ErrorLog().toStdString();
    other.Write->Rollback();
    Script.Shown.clear();
    Form->FSAVE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.AllTexts().join("\n").toStdString();
    EXPECT_EQ(Value(QStringLiteral("select RPRICE from NAKL_BODY where ID = 112")).toDouble(), 31.5);
}
