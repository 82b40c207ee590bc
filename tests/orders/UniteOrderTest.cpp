/*
 * Checks the dialog that offers orders for merging: which order and supplier pairs it lists, when
 * it refuses to open, and which orders it hands back. The fixture inserts four orders, and each
 * test sets the point and, if wanted, the supplier on the form before calling Fill or Init. Modal
 * runs are answered by scripted callbacks that tick entries and call the button handlers directly.
 */
#include "orders/UniteOrderFormUnit.h"

#include "OrderDocFixture.h"

#include <QLabel>
#include <QListWidget>

using Dialogs::Kind;

class UniteOrderTest : public OrderDocFixture {
protected:
    void SetUp() override
    {
        OrderDocFixture::SetUp();
        AddSupplier(3, "Аптечный склад");
        AddGoods(30, 3, "E5", "Йод", "", 1);
        // Order 1: three suppliers being edited. Order 2: Протек prepared, Катрен being edited.
        // Order 3: prepared only. Order 4: another point.
        AddOrder(1, 1, QDate(2026, 3, 1), 1);
        // The last argument is the part's state: 1 is being edited, 2 is prepared. The third is
        // the supplier, which the order lines below repeat to belong to that part.
        AddPart(1, 1, 1, 1);
        AddPart(2, 1, 2, 1);
        AddPart(3, 1, 3, 1);
        // Quantity and price come last, so supplier 1 in order 1 totals 2 × 10 + 2 × 2.5 = 25, the
        // sum expected in its entry.
        AddOrderLine(1, 1, 1, 10, 2, 10);
        AddOrderLine(2, 1, 1, 11, 2, 2.5);
        AddOrderLine(3, 1, 2, 20, 1, 7);
        AddOrderLine(4, 1, 3, 30, 3, 1);
        AddOrder(2, 2, QDate(2026, 3, 2), 1);
        AddPart(4, 2, 1, 2);
        AddPart(5, 2, 2, 1);
        AddOrderLine(5, 2, 1, 10, 1, 10);
        AddOrderLine(6, 2, 2, 21, 4, 3);
        AddOrder(3, 3, QDate(2026, 3, 3), 1);
        AddPart(6, 3, 1, 2);
        AddOrderLine(7, 3, 1, 10, 1, 10);
        AddOrder(4, 4, QDate(2026, 3, 3), 2);
        AddPart(7, 4, 1, 1);
        AddOrderLine(8, 4, 1, 10, 1, 10);
    }
    // Sorted as text, so the expectations don't depend on list order; "25,00" therefore comes
    // before "3,00".
    QStringList Entries() const
    {
        QStringList texts;
        for (int i = 0; i < Form->CheckListBox1->count(); ++i)
            texts << Form->CheckListBox1->item(i)->text();
        texts.sort();
        return texts;
    }
    // Declared before the form, so it is built first and outlives it.
    Dialogs::TScriptedDialogs Script;
    std::unique_ptr<TUniteOrderForm> Form = std::make_unique<TUniteOrderForm>();
};

TEST_F(UniteOrderTest, EntriesPerOrderAndSupplierOfOrdersBeingEdited)
{
    Form->PointID = 1;
    // Order 2's prepared part is listed too, because another part of that order is still being
    // edited.
    ASSERT_EQ(Form->Fill(), 5);
    // Each entry sums its own lines once; order 3 (prepared only) and order 4 (other point) are not offered.
    EXPECT_EQ(Entries(), QStringList({"Зказ №:1 от: 01.03.2026 на сумму: 25,00 поставщик: Протек",
                                      "Зказ №:1 от: 01.03.2026 на сумму: 3,00 поставщик: Аптечный склад",
                                      "Зказ №:1 от: 01.03.2026 на сумму: 7,00 поставщик: Катрен",
                                      "Зказ №:2 от: 02.03.2026 на сумму: 10,00 поставщик: Протек",
                                      "Зказ №:2 от: 02.03.2026 на сумму: 12,00 поставщик: Катрен"}));
    EXPECT_EQ(Form->Label1->text(), "по получателю: Аптека 1");

    // With a supplier: only orders whose part of that supplier is being edited.
    Form->SupplierID = 1;
    ASSERT_EQ(Form->Fill(), 1);
    EXPECT_EQ(Entries(), QStringList{"Зказ №:1 от: 01.03.2026 на сумму: 25,00 поставщик: Протек"});
    // Supplier 2 is being edited in both order 1 and order 2.
    Form->SupplierID = 2;
    EXPECT_EQ(Form->Fill(), 2);
}

TEST_F(UniteOrderTest, NothingToMergeWarnsWithoutTheDialog)
{
    Form->PointID = 1;
    Form->SupplierID = 1;
    // This pair leaves a single entry, and a merge needs two.
    EXPECT_EQ(Form->Init(), TUniteOrderForm::mrCancel);
    EXPECT_EQ(Script.Texts(Kind::Warning), QStringList{"Этот заказ объеденить не с чем"});
    EXPECT_EQ(Script.Texts(Kind::Modal).size(), 0);
}

TEST_F(UniteOrderTest, UniteNeedsTwoTickedEntries)
{
    Form->PointID = 1;
    Form->SupplierID = 2;
    // Captured by reference, so the callback reads the count current when the dialog runs.
    int ticked = 1;
    Script.AnswerDialog([this, &ticked](QDialog &) {
        for (int i = 0; i < ticked; ++i)
            Form->CheckListBox1->item(i)->setCheckState(Qt::Checked);
        Form->BitBtnUniteClick();
        return Form->result();
    });
    // One ticked entry does not accept the dialog, so Init reports a cancel.
    EXPECT_EQ(Form->Init(), TUniteOrderForm::mrCancel);

    ticked = 2;
    Script.AnswerDialog([this, &ticked](QDialog &) {
        for (int i = 0; i < ticked; ++i)
            Form->CheckListBox1->item(i)->setCheckState(Qt::Checked);
        Form->BitBtnUniteClick();
        return Form->result();
    });
    EXPECT_EQ(Form->Init(), TUniteOrderForm::mrOk);
    QList<int> orders = Form->Orders;
    // Sorted because the sequence of the chosen orders is not part of the check.
    std::sort(orders.begin(), orders.end());
    EXPECT_EQ(orders, QList<int>({1, 2}));

    Script.AnswerDialog([this](QDialog &) {
        Form->BitBtnCancelClick();
        return Form->result();
    });
    EXPECT_EQ(Form->Init(), TUniteOrderForm::mrCancel);
    // The previous run left two orders here; cancelling must not leave them behind.
    EXPECT_TRUE(Form->Orders.isEmpty());
}
