/*
 * Checks the search of received invoice lines by a part of their series, narrowed by supplier,
 * point, vital-drug flag and goods item. The fixture stores two invoices whose series overlap;
 * Find puts a text into the form, runs the search and turns the grid's rows into sorted strings.
 * Filters set on the form stay in force from one Find to the next, so the order of statements
 * within a test matters. A refused search leaves the grid as it was, and Find then returns the
 * earlier rows.
 */
#include "receiving/SeryFindFormUnit.h"

#include "NaklFixture.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBLinksUnit.h"
#include "core/ib/IBDataSet.h"
#include "receiving/GoodgDirectoryFormUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QToolButton>

class SeryFindTest : public NaklFixture {
protected:
    void SetUp() override
    {
        NaklFixture::SetUp();
        // The lowest byte of the colour is red, so 255 must come out as QColor(255, 0, 0) in the
        // colour test.
        Exec("update SUPPLIER set COLOR = 255 where ID = 2");
        AddPoint(2, "Аптека 2");
        AddGoods(10, 1, "A1", "Аспирин", "Байер");
        AddGoods(11, 1, "A2", "Бинт", "Навтекс");
        // Goods 10 alone gets the flag, so the vital-drug filter has lines to keep and lines to
        // drop.
        Exec("update PRICELIST set JVLS = 1 where ID = 10");
        AddNakl(1, 11, QDate(2026, 3, 2), 1, 1);
        AddLine(1, 1, 10, 1, 1, 1, "AB123");
        AddLine(2, 1, 11, 1, 1, 1, "xab9");
        AddLine(3, 1, 10, 1, 1, 1);
        Exec("update NAKL_BODY set SERY = null where ID = 3"); // no series
        AddNakl(2, 12, QDate(2026, 3, 5), 2, 2);
        AddLine(4, 2, 10, 1, 1, 1, "AB123");
        AddGoods(12, 2, "B1", "Йод", "Тула");
        AddLine(5, 2, 12, 1, 1, 1, "AB777");
        // The global pointer is set as well, to the same form.
        Form = SeryFindForm = new TSeryFindForm(nullptr);
    }
    void TearDown() override
    {
        // Both pointers turn null once their form has been destroyed, and deleting null does
        // nothing, so it does not matter whether a test opened or closed the directory.
        delete GoodgDirectoryForm.data();
        delete Form.data();
        NaklFixture::TearDown();
    }
    // Rows as "series/invoice number".
    QStringList Find(const QString &sery)
    {
        Form->EditSery->setText(sery);
        Form->FindSeryExecute();
        QStringList rows;
        for (int row = 0; row < Form->DBGridEh1->RowCount(); ++row)
            rows << Form->DBGridEh1->FieldValue(row, "SERY").toString() + "/" +
                        Form->DBGridEh1->FieldValue(row, "DOCNOM").toString();
        // Sorted, so the expectations do not depend on the order in which the query returns rows.
        rows.sort();
        return rows;
    }
    QPointer<TSeryFindForm> Form;
};

TEST_F(SeryFindTest, Filters)
{
    ASSERT_TRUE(Form->Init());
    EXPECT_EQ(Form->DBLookupComboBoxSuppliers->count(), 2);
    EXPECT_EQ(Form->DBLookupComboBoxPoints->currentIndex(), -1);
    // The database's LIKE: case matters, "_" is a wildcard; the same series in two invoices twice.
    EXPECT_EQ(Find(" AB1 "), QStringList({"AB123/11", "AB123/12"}));
    EXPECT_EQ(Find("ab9"), QStringList({"xab9/11"}));
    // The stored series is "xab9", so the capitals match nothing.
    EXPECT_TRUE(Find("AB9").isEmpty());
    EXPECT_EQ(Find("_B12"), QStringList({"AB123/11", "AB123/12"}));
    // The "_" stands for one character: "B_77" fits the "B777" inside "AB777".
    EXPECT_EQ(Find("B_77"), QStringList({"AB777/12"}));
    // Supplier and point of the invoice.
    SelectLookupID(Form->DBLookupComboBoxSuppliers, 2);
    EXPECT_EQ(Find("123"), QStringList({"AB123/12"}));
    // ID 0 takes the filter off again.
    SelectLookupID(Form->DBLookupComboBoxSuppliers, 0);
    SelectLookupID(Form->DBLookupComboBoxPoints, 1);
    EXPECT_EQ(Find("123"), QStringList({"AB123/11"}));
    SelectLookupID(Form->DBLookupComboBoxPoints, 0);
    // Vital drugs only.
    Form->CheckBoxJVLS->setChecked(true);
    // "AB777" belongs to goods 12, which has no flag.
    EXPECT_EQ(Find("AB7"), QStringList());
    EXPECT_EQ(Find("123"), QStringList({"AB123/11", "AB123/12"}));
    const int jvls = Form->DBGridEh1->ColumnIndex("JVLS");
    EXPECT_EQ(Form->DBGridEh1->CellText(0, jvls), "Да");
    Form->CheckBoxJVLS->setChecked(false);
    // A goods item: an empty text or any part finds its series; "Очистить" widens again.
    Form->GoodsSelected(11, "  Бинт ");
    EXPECT_EQ(Form->EditGoods->text(), "Бинт");
    EXPECT_EQ(Find("%"), QStringList({"xab9/11"}));
    EXPECT_EQ(Find(""), QStringList({"xab9/11"}));
    EXPECT_EQ(Form->DBGridEh1->CellText(0, jvls), "Да"); // NULL flag
    Form->GoodsSelected(10, "Аспирин");
    EXPECT_EQ(Find("  "), QStringList({"AB123/11", "AB123/12"})); // its line without a series is none
    // With a goods item chosen a single character is enough to search; goods 10 simply has no
    // series with a 7.
    EXPECT_EQ(Find("7"), QStringList());
    Form->ButtonClearGoods->click();
    EXPECT_EQ(Form->GoodsID, 0);
    EXPECT_TRUE(Form->EditGoods->text().isEmpty());
    // Three characters remain without the "%", enough to search with no goods item. "AB123" fits
    // with nothing between "AB" and "1", "AB777" has no 1.
    EXPECT_EQ(Find("AB%1").size(), 2);
}

// Without a goods item a search needs a part of a series long enough to narrow years of lines: with less it
// would read every line of every invoice ever received.
TEST_F(SeryFindTest, AnEmptyOrShortSeriesIsAskedFor)
{
    Dialogs::TScriptedDialogs script;
    ASSERT_TRUE(Form->Init());
    Form->show();
    for (const QString &empty : {QString(), QStringLiteral("   ")}) {
        EXPECT_TRUE(Find(empty).isEmpty());
        // The query was not opened at all, so the refusal costs no reading of the table.
        EXPECT_FALSE(Form->IBQuerySery->Active());
    }
    const QString more = QStringLiteral("Введите не меньше 3 знаков серии или выберите товар.");
    // Outer spaces and wildcards do not count towards the three characters: these texts have 1, 2,
    // 0 and 2.
    for (const QString &shortText : {QStringLiteral("A"), QStringLiteral(" AB "), QStringLiteral("%%%"),
                                     QStringLiteral("A_%B")}) {
        EXPECT_TRUE(Find(shortText).isEmpty()) << shortText.toStdString();
        EXPECT_FALSE(Form->IBQuerySery->Active());
    }
    // What was found before stays shown.
    EXPECT_EQ(Find("AB7"), QStringList({"AB777/12"}));
    EXPECT_EQ(Find(""), QStringList({"AB777/12"}));
    EXPECT_EQ(Find("7"), QStringList({"AB777/12"}));
    // In the order of the calls: two empty texts, four short ones, then the empty one and the "7"
    // tried after a successful search.
    QStringList expected(2, QStringLiteral("Введите серию или её часть."));
    expected << QStringList(4, more) << QStringLiteral("Введите серию или её часть.") << more;
    EXPECT_EQ(script.Texts(Dialogs::Kind::Warning), expected);
    EXPECT_TRUE(script.Texts(Dialogs::Kind::Error).isEmpty());
}

TEST_F(SeryFindTest, RowsInTheSuppliersColour)
{
    ASSERT_TRUE(Form->Init());
    // "AB1" is found in both invoices; supplier 2 leaves the one row whose colour was set.
    SelectLookupID(Form->DBLookupComboBoxSuppliers, 2);
    Find("AB1");
    ASSERT_EQ(Form->DBGridEh1->RowCount(), 1);
    EXPECT_EQ(Form->DBGridEh1->CellParams(0, 0, false).TextColor, QColor(255, 0, 0));
}

TEST_F(SeryFindTest, GoodsPickedInTheDirectory)
{
    ASSERT_TRUE(Form->Init());
    Form->show();
    Form->SelectGoodsExecute();
    ASSERT_TRUE(GoodgDirectoryForm);
    EXPECT_TRUE(GoodgDirectoryForm->SingleSelect);
    GoodgDirectoryForm->Find();
    ASSERT_TRUE(GoodgDirectoryForm->IBQueryGoods->Locate("GOODSNAME", "Бинт"));
    // Choosing the row hands its ID and name back to the search form and closes the directory.
    GoodgDirectoryForm->GridSelect();
    EXPECT_EQ(Form->GoodsID, 11);
    EXPECT_EQ(Form->EditGoods->text(), "Бинт");
    // The directory is destroyed by a deferred delete, which needs this push as no event loop runs
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(GoodgDirectoryForm);
}

// A series as long as the column holds is searched for as far as the search can take it, no engine error.
TEST_F(SeryFindTest, AWholeLongSeriesIsFound)
{
    // 12 characters and 38 sevens make the 50 checked below.
    const QString sery = QStringLiteral("SER-2026-03-") + QString(38, QLatin1Char('7'));
    ASSERT_EQ(sery.size(), 50);
    AddLine(6, 2, 12, 1, 1, 1, sery);
    ASSERT_TRUE(Form->Init());
    EXPECT_EQ(Find(sery), QStringList{sery + "/12"});
    EXPECT_TRUE(Script.Texts(Dialogs::Kind::Error).isEmpty()) << Script.AllTexts().join('\n').toStdString();
    // QLineEdit cuts a text set from code to its maxLength. The search may therefore run on the
    // beginning of the series, which still matches the whole one as a part of it.
    EXPECT_EQ(Form->EditSery->text(), sery.left(Form->EditSery->maxLength()));
}
