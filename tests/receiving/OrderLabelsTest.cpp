// The order document's shown lines handed to the price-label list.
#include "tests/orders/OrderDocFixture.h"

#include "orders/OrderDocFormUnit.h"
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklDocPrintUnit.h"

#include <QAction>
#include <QScopeGuard>

// Triggers the order document's label action and looks at the list window it opens: two lines in
// order, with the order's number, date and receiving point in the list's own fields.
TEST_F(OrderDocFixture, OrderLinesGoToTheLabelListWithTheOrdersPointNumberAndDate)
{
    Dialogs::TScriptedDialogs script;
    AddOrder(1, 5, QDate(2026, 3, 2), 2);
    AddPart(1, 1, 1, 1);
    AddOrderLine(1, 1, 1, 10, 2, 10);
    AddOrderLine(2, 1, 1, 11, 4, 2.5);
    // The hand-overs are static members shared by all tests in the program. The guard puts them
    // back on leaving the test, including when a failed ASSERT returns early.
    const auto restore = qScopeGuard([order = TOrderDocForm::HandOvers, nakl = TNaklDocForm::HandOvers] {
        TOrderDocForm::HandOvers = order;
        TNaklDocForm::HandOvers = nakl;
    });
    // Connects the documents to the label list; it must come before the document's action is
    // triggered.
    InstallNaklDocPrintHandOvers();

    QPointer<TOrderDocForm> doc = new TOrderDocForm(nullptr, &Panel);
    ASSERT_TRUE(doc->OpenDoc(1, 1));
    ASSERT_TRUE(doc->LabelsPrint->isEnabled());
    doc->LabelsPrint->trigger();
    ASSERT_NE(GoodsListForLabelsForm, nullptr);
    const QList<TGoodsForLabels> &entries = GoodsListForLabelsForm->Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].GoodsID, 10);
    EXPECT_EQ(entries[1].GoodsName, QStringLiteral("Бинт"));
    // These lines come from an order, so they carry no invoice ID.
    EXPECT_EQ(entries[1].NaklID, 0);
    EXPECT_EQ(GoodsListForLabelsForm->PointID(), 2);
    EXPECT_EQ(GoodsListForLabelsForm->OrderNom, 5);
    EXPECT_EQ(GoodsListForLabelsForm->OrderDate, QDate(2026, 3, 2));
    EXPECT_TRUE(GoodsListForLabelsForm->FromOrder);

    // The list belongs to the document that opened it.
    delete doc.data();
    EXPECT_EQ(GoodsListForLabelsForm, nullptr);
}
