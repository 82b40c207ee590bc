// The price history of a goods item.
#include "RepricingFixture.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "receiving/PriceSelectFormUnit.h"

#include <QPushButton>
#include <QTest>

// Checks the price history window on two goods, one with four prices and one with none. Each test
// sets GoodsID and then calls init, which fills the grid or returns false when there is nothing to
// list; a choice ends up in SelectedPrice and the dialog result.
class PriceSelectTest : public RepricingFixture {
protected:
    void SetUp() override
    {
        RepricingFixture::SetUp();
        AddGoods(10, QStringLiteral("Аспирин"));
        AddGoods(11, QStringLiteral("Анальгин"));
        const QDateTime day(QDate(2026, 3, 1), QTime(10, 0));
        // Stored out of order, so a list in order of insertion would fail.
        AddPrice(10, 30, day.addDays(2));
        AddPrice(10, 25, day);
        AddPrice(10, 27, day.addDays(1));
        AddPrice(10, 26, day.addDays(1)); // the same moment: the lower price first
        Form = std::make_unique<TPriceSelectForm>();
    }
    void TearDown() override
    {
        // Destroyed here because the member itself would live on until after the base TearDown.
        Form.reset();
        RepricingFixture::TearDown();
    }
    std::unique_ptr<TPriceSelectForm> Form;
};

TEST_F(PriceSelectTest, ListsOldestFirstThenByPrice)
{
    Form->GoodsID = 10;
    ASSERT_TRUE(Form->init());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("История продажных цен"));
    QList<double> prices;
    for (int row = 0; row < Form->DBGridEh1->RowCount(); ++row)
        prices << Form->DBGridEh1->FieldValue(row, QStringLiteral("PRICE")).toDouble();
    // The outer parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(prices, (QList<double>{25, 26, 27, 30}));
}

TEST_F(PriceSelectTest, GoodsWithoutHistoryIsNotShown)
{
    // Goods 11 exists but was given no price.
    Form->GoodsID = 11;
    EXPECT_FALSE(Form->init());
    EXPECT_TRUE(Script.AllTexts().isEmpty());
}

TEST_F(PriceSelectTest, ChoosingTakesTheCurrentRow)
{
    Form->GoodsID = 10;
    ASSERT_TRUE(Form->init());
    // Enter on the second row.
    Form->DBGridEh1->setCurrentIndex(Form->DBGridEh1->model()->index(1, 0));
    QTest::keyClick(Form->DBGridEh1, Qt::Key_Return);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    // Row 1 is the second oldest: 25, then 26.
    EXPECT_DOUBLE_EQ(Form->SelectedPrice, 26);
    // A double click on the last row.
    Form->setResult(0);
    // The result was reset to 0, which is Rejected, so Accepted below can only come from the
    // double click.
    const QModelIndex last = Form->DBGridEh1->model()->index(3, 1);
    // Emitting the signal does not move the current row as a real click would, so it is set first.
    Form->DBGridEh1->setCurrentIndex(last);
    emit Form->DBGridEh1->doubleClicked(last);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(Form->SelectedPrice, 30);
    // "Закрыть" ends with Cancel.
    Form->BitBtnClose->click();
    // The result was Accepted until now, so the button must have changed it.
    EXPECT_EQ(Form->result(), QDialog::Rejected);
}
