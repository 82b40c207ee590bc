/*
 * Tests the goods directory window on a database that SetUp fills with a few goods, prices and
 * invoices. A test sets the filter boxes, calls Find and reads the grid back through Names and
 * PriceOf; other tests go on from the selected row to set a price, pick goods or open the windows
 * for history, series and invoices. Scripted dialogs stand in for the user, so an answer has to be
 * queued before the action that asks for it. Two SELECT statements act as oracles for the rows and
 * their order, and the engine's record counts limit how much a search may read.
 */
#include "receiving/GoodgDirectoryFormUnit.h"

#include "NaklFixture.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBLinksUnit.h"
#include "core/ib/IBDataSet.h"
#include "receiving/CurrentPriceSql.h"
#include "receiving/DocsShowFormUnit.h"
#include "receiving/SeryShowFormUnit.h"
#include "support/EngineReads.h"
#include "support/TypedInputs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// Form and the global GoodgDirectoryForm point at the same window, so a test that builds the
// window again has to set both. The helpers read whatever the grid holds at that moment; they do
// not search by themselves.
class GoodgDirectoryTest : public NaklFixture {
protected:
    // The base fixture runs first because the rows added here need its database. The data is
    // chosen so that each filter splits it: two points, two suppliers, two invoice dates, and
    // goods with equal, different and missing makers.
    void SetUp() override
    {
        NaklFixture::SetUp();
        AddPoint(2, "Аптека 2");
        AddGoods(10, 1, "A1", "Аспирин", "Байер");
        AddGoods(11, 1, "A2", "АСКОРБИНКА", "Марбиофарм");
        AddGoods(12, 2, "B1", "Бинт", "Навтекс");
        AddGoods(13, 2, "B2", "Супер аспирин", "Байер");
        AddGoods(14, 2, "B3", "Без производителя");
        // A NULL maker does not satisfy any LIKE, not even '%', so this item stays out of the list
        // although it is on invoice 1.
        Exec("update PRICELIST set MANUFNAME = null where ID = 14");
        const QDateTime t(QDate(2026, 3, 1), QTime(10, 0));
        // Goods item 10 has two prices a day apart, so 12.5 is current and 10 is history. Goods
        // item 11 gets no price here, and the tests of an empty price and an empty history rely on
        // that.
        AddRetailPrice(901, 10, t.addDays(-1), 10);
        AddRetailPrice(902, 10, t, 12.5);
        AddRetailPrice(903, 12, t, 3);
        AddRetailPrice(904, 12, t, 4); // same time: the higher ID is current
        AddNakl(1, 1, QDate(2026, 3, 1), 1, 1);
        AddLine(1, 1, 10, 1, 1, 1, "S1");
        AddLine(2, 1, 10, 2, 1, 2, "S2");
        AddLine(3, 1, 11, 1, 1, 1);
        AddLine(4, 1, 14, 1, 1, 1);
        AddNakl(2, 2, QDate(2026, 3, 10), 2, 2);
        AddLine(5, 2, 12, 1, 1, 1);
        AddLine(6, 2, 13, 1, 1, 1);
        AddLine(7, 2, 10, 1, 1, 1, "S1");
        // The window is built after the data is in place, so whatever it reads on opening already
        // includes the second point.
        Form = GoodgDirectoryForm = new TGoodgDirectoryForm(nullptr);
        Form->show();
    }
    // The window goes before the base fixture is torn down, as it works on that fixture's
    // database. Form is a QPointer, so if a test has already closed the window this deletes a null
    // pointer, which does nothing.
    void TearDown() override
    {
        delete Form.data();
        NaklFixture::TearDown();
    }
    // Gives the names in grid order, so a comparison with a list checks sorting and duplicates as
    // well as content.
    QStringList Names()
    {
        QStringList names;
        for (int row = 0; row < Form->DBGridEh1->RowCount(); ++row)
            names << Form->DBGridEh1->FieldValue(row, "GOODSNAME").toString();
        return names;
    }
    // Takes the first row with that name. A missing row and a row with a NULL price both give a
    // null QVariant, so check Names when the difference matters.
    QVariant PriceOf(const QString &name)
    {
        for (int row = 0; row < Form->DBGridEh1->RowCount(); ++row)
            if (Form->DBGridEh1->FieldValue(row, "GOODSNAME").toString() == name)
                return Form->DBGridEh1->FieldValue(row, "PRICE");
        return {};
    }
    // Moves the dataset and not the grid, which is enough for the actions that work on the current
    // goods item. ASSERT_TRUE leaves just this helper on failure; the calling test goes on with
    // the old row.
    void Select(const QString &name)
    {
        ASSERT_TRUE(Form->IBQueryGoods->Locate("GOODSNAME", name));
    }
    // Counts the whole price history of a goods item, which tells a newly recorded price from one
    // changed in place.
    int PriceRows(int goods) { return Value("select count(*) from PRICES where GOODSID = :G", {goods}).toInt(); }
    // A maker chosen as the user does: the box opened (which reads the makers), the entry picked.
    void ChooseMaker(const QString &maker)
    {
        QTest::mouseClick(Form->DBLookupComboBoxManuf, Qt::LeftButton);
        Form->DBLookupComboBoxManuf->hidePopup();
        Form->DBLookupComboBoxManuf->setCurrentIndex(Form->DBLookupComboBoxManuf->findData(maker));
    }
    // Becomes null when the window is destroyed, which PickerMode uses to see that the window has
    // closed itself.
    QPointer<TGoodgDirectoryForm> Form;
};

TEST_F(GoodgDirectoryTest, Filters)
{
    // Opening the window runs no search; the dataset stays closed until Find.
    EXPECT_FALSE(Form->IBQueryGoods->Active());
    Form->Find();
    // Once per goods item, without the one whose manufacturer is NULL, by name.
    EXPECT_EQ(Names(), QStringList({"АСКОРБИНКА", "Аспирин", "Бинт", "Супер аспирин"}));
    EXPECT_EQ(PriceOf("Аспирин").toDouble(), 12.5);
    EXPECT_EQ(PriceOf("Бинт").toDouble(), 4);
    EXPECT_TRUE(PriceOf("АСКОРБИНКА").isNull());

    // One set of filters and the names it must give. Zero, an empty string and an invalid date
    // each mean that the filter is off.
    struct TCase {
        int point, supplier;
        QString manuf;
        QDate cut;
        QString name;
        QStringList names;
    };
    const QList<TCase> cases = {
        {0, 0, "", {}, "ас", {"АСКОРБИНКА", "Аспирин"}},           // a prefix in any case
        {0, 0, "", {}, "  аспирин ", {"Аспирин"}},
        {2, 0, "", {}, "", {"Аспирин", "Бинт", "Супер аспирин"}},  // point
        {0, 1, "", {}, "", {"АСКОРБИНКА", "Аспирин"}},             // supplier of the invoice
        {0, 0, "Байер", {}, "", {"Аспирин", "Супер аспирин"}},      // manufacturer
        {0, 0, "", QDate(2026, 3, 5), "", {"Аспирин", "Бинт", "Супер аспирин"}}, // one invoice after the cut-off
        {0, 0, "", QDate(2026, 3, 11), "", {}},
        {1, 2, "", {}, "", {}},
    };
    // Every filter is set again in each round, since the window is shared and a value left from
    // the previous case would narrow the next one.
    for (const TCase &c : cases) {
        SelectLookupID(Form->DBLookupComboBoxPoints, c.point);
        SelectLookupID(Form->DBLookupComboBoxSuppliers, c.supplier);
        ChooseMaker(c.manuf);
        // The date box cannot be empty, so its minimum date stands for no cut-off; Filter then
        // gives an invalid date, as is checked after the clear buttons.
        Form->DateTimePickerCut->setDate(c.cut.isValid() ? c.cut : Form->DateTimePickerCut->minimumDate());
        Form->EditName->setText(c.name);
        Form->Find();
        EXPECT_EQ(Names(), c.names) << c.point << " " << c.supplier << " " << c.manuf.toStdString() << " "
                                    << c.name.toStdString();
    }
    // The clear buttons empty the filters; the search stays where it is until "Найти".
    for (QToolButton *b : {Form->ClearPoint, Form->ClearSupplier, Form->ClearManuf, Form->ClearDate, Form->ClearName})
        b->click();
    // The last case found nothing, so a list that is still empty shows that the clear buttons did
    // not start a search.
    EXPECT_TRUE(Names().isEmpty());
    const TGoodsFilter f = Form->Filter();
    EXPECT_EQ(f.PointID, 0);
    EXPECT_EQ(f.SupplierID, 0);
    EXPECT_TRUE(f.ManufName.isEmpty());
    EXPECT_FALSE(f.CutOff.isValid());
    EXPECT_TRUE(f.Name.isEmpty());
    Form->Find();
    EXPECT_EQ(Names().size(), 4);
}

// A goods name and a maker's name as long as their columns hold: searched for as far as the search can take
// them, found, no engine error.
// The directory as it read its goods before: the current price joined to every invoice line, then the rows
// made distinct. The oracle of the rows the directory shows now.
static const QString DirectoryByLinesSQL = QStringList{
    "select distinct nakl_body.goodsid, pricelist.goodsname, pricelist.manufname, pricelist.packing, prices.price",
    "from nakl_body",
    "left outer join pricelist on (pricelist.id = nakl_body.goodsid)",
    "left outer join nakl_header on (nakl_body.naklid = nakl_header.id)",
    CurrentPriceJoin(QStringLiteral("nakl_body.goodsid")),
    "where ((nakl_header.supplierid = :ins) or (:ins = 0))",
    "and ((nakl_header.pointid = :inp) or (:inp = 0))",
    "and (pricelist.manufname LIKE  :inm)",
    "and (nakl_header.docdate >= :ind)",
    "and (UPPER(pricelist.goodsname) LIKE :ing)"}.join('\n');

// The directory as it read its goods next: the distinct goods of the invoices joined to the price list, the
// current price looked up for each, all of it sorted by name. The oracle of the rows' order.
static const QString DirectoryByGoodsSQL = QStringList{
    "select pricelist.id goodsid, pricelist.goodsname, pricelist.manufname, pricelist.packing,",
    CurrentPriceSql(QStringLiteral("pricelist.id")) + " price",
    "from (select distinct nakl_body.goodsid from nakl_header",
    "      left outer join nakl_body on (nakl_body.naklid = nakl_header.id)",
    "      where ((nakl_header.supplierid = :ins) or (:ins = 0))",
    "      and ((nakl_header.pointid = :inp) or (:inp = 0))",
    "      and (nakl_header.docdate >= :ind)) goods",
    "join pricelist on (pricelist.id = goods.goodsid)",
    "where (pricelist.manufname LIKE :inm)",
    "and (UPPER(pricelist.goodsname) LIKE :ing)",
    "order by pricelist.goodsname"}.join('\n');

// The goods and prices the line-by-line statement gave, each goods item's current price looked up once: for
// every filter the same rows, and no more retail prices read than goods listed.
TEST_F(GoodgDirectoryTest, TodaysRowsWithOnePriceLookUpPerGoods)
{
    // Goods bought many times, over several invoices, their prices changed since.
    AddNakl(3, 3, QDate(2026, 3, 12), 1, 2);
    // Odd lines take goods item 12 and even ones 13, six lines each, so a price looked up per line
    // would read far more records than one per goods item.
    for (int line = 0; line < 12; ++line)
        AddLine(20 + line, 3, line % 2 ? 12 : 13, 1 + line, 1, 1 + line);
    AddNakl(4, 4, QDate(2026, 3, 14), 2, 1);
    for (int line = 0; line < 8; ++line)
        AddLine(40 + line, 4, line % 2 ? 10 : 11, 1, 1, 1);
    // Of the two prices at 8:00 on 13 March the one with ID 906 counts, so goods item 13 must show
    // 88.88 and not 99.99.
    AddRetailPrice(905, 13, QDateTime(QDate(2026, 3, 13), QTime(8, 0)), 99.99);
    AddRetailPrice(906, 13, QDateTime(QDate(2026, 3, 13), QTime(8, 0)), 88.88); // the same moment: the higher ID
    AddRetailPrice(907, 11, QDateTime(QDate(2026, 2, 1), QTime(8, 0)), 5.5);
    // Goods only on an invoice without a date, on a line deleted and on a line given another goods item since; a
    // goods item kept twice (two workstations kept it at once).
    AddGoods(15, 1, "D1", "Без даты", "Байер");
    AddGoods(16, 1, "D2", "Удалённая строка", "Байер");
    AddGoods(17, 2, "D3", "Замененный товар", "Навтекс");
    // DOCDATE is left NULL, and a comparison with NULL is not true, so this invoice fails the date
    // condition even with the cut-off off. Goods item 15 must therefore stay hidden.
    Exec("insert into NAKL_HEADER (ID, DOCNOM, POINTID, SUPPLIERID) values (5, 5, 1, 1)");
    AddLine(50, 5, 15, 1, 1, 1);
    AddLine(51, 1, 16, 1, 1, 1);
    Exec("delete from NAKL_BODY where ID = 51");
    AddLine(52, 2, 17, 1, 1, 1);
    Exec("update NAKL_BODY set GOODSID = 11 where ID = 52");
    // A second row for goods item 13 must not make the directory list it twice; the oracles read
    // the invoice lines and give it once.
    Exec("insert into NAKL_GOODS (GOODSID) values (13)");
    struct TCase {
        int point, supplier;
        QString manuf;
        QDate cut;
        QString name;
    };
    // The cut-offs of 12 and 14 March fall on invoice dates, which checks that the day itself is
    // included; 1 April is later than all invoices and gives an empty list.
    const QList<TCase> cases = {{0, 0, "", {}, ""},     {0, 0, "", {}, "ас"},      {2, 0, "", {}, ""},
                                {0, 1, "", {}, ""},     {0, 0, "Байер", {}, ""}, {0, 0, "", QDate(2026, 3, 12), ""},
                                {1, 2, "", {}, "Су"},   {0, 0, "", QDate(2026, 4, 1), ""},
                                {0, 0, "", QDate(2026, 3, 14), ""}, {1, 0, "Навтекс", {}, ""}, {0, 0, "", {}, "з"},
                                {2, 0, "", {}, "АС"},   {0, 2, "", {}, ""}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3/%4/%5").arg(c.point).arg(c.supplier).arg(c.manuf, c.cut.toString(), c.name).toStdString());
        SelectLookupID(Form->DBLookupComboBoxPoints, c.point);
        SelectLookupID(Form->DBLookupComboBoxSuppliers, c.supplier);
        ChooseMaker(c.manuf);
        Form->DateTimePickerCut->setDate(c.cut.isValid() ? c.cut : Form->DateTimePickerCut->minimumDate());
        Form->EditName->setText(c.name);
        // The count is taken after the filters are set and just before the search, so the
        // difference covers the search alone.
        const qint64 before = EngineReads::Records(DBModule->IBDatabase, "PRICES");
        Form->Find();
        // Fetches the remaining rows before the second count, so that price look-ups made while
        // rows are fetched are counted too.
        Form->IBQueryGoods->FetchAll();
        const qint64 pricesRead = EngineReads::Records(DBModule->IBDatabase, "PRICES") - before;
        QStringList shown, oracle;
        // Counts the rows that show a price. Goods without one add nothing, so the limit at the
        // end allows one price record per priced row and none for the others.
        int priced = 0;
        for (int row = 0; row < Form->DBGridEh1->RowCount(); ++row) {
            QStringList fields;
            for (const char *f : {"GOODSID", "GOODSNAME", "MANUFNAME", "PACKING", "PRICE"})
                fields << Form->DBGridEh1->FieldValue(row, f).toString();
            shown << fields.join('|');
            priced += Form->DBGridEh1->FieldValue(row, "PRICE").isNull() ? 0 : 1;
        }
        // The oracles run in a transaction of their own, started after the second count, so their
        // reads of PRICES do not enter pricesRead.
        TIBTransaction t(&DBModule->IBDatabase, {"read", "read_committed", "rec_version"});
        // Runs one oracle with the filter the window reports, and joins its five columns in the
        // order used for the grid rows above. Both statements take the same five parameters, which
        // is why one function serves them.
        const auto rows = [&](const QString &sql) {
            TIBQuery q(&DBModule->IBDatabase, &t);
            q.SetSQL(sql);
            const TGoodsFilter f = Form->Filter();
            q.ParamByName("ins").SetAsInteger(f.SupplierID);
            q.ParamByName("inp").SetAsInteger(f.PointID);
            // With no maker chosen this becomes '%%', which matches any maker except NULL.
            q.ParamByName("inm").SetAsString('%' + f.ManufName.trimmed() + '%');
            // Without a cut-off a date far before the test invoices is bound, so the condition
            // lets through every dated invoice but still drops one whose date is NULL.
            q.ParamByName("ind").SetAsDate(f.CutOff.isValid() ? f.CutOff : QDate(1899, 12, 30));
            // The statement compares with UPPER of the name, so the typed text must be upper-cased
            // as well. The single trailing '%' makes it a prefix search: "ас" finds "Аспирин" but
            // not "Супер аспирин".
            q.ParamByName("ing").SetAsString(f.Name.trimmed().toUpper() + '%');
            QStringList found;
            for (q.Open(); !q.Eof(); q.Next()) {
                QStringList fields;
                for (int i = 0; i < 5; ++i)
                    fields << q.Fields(i).Value().toString();
                found << fields.join('|');
            }
            return found;
        };
        EXPECT_EQ(shown, rows(DirectoryByGoodsSQL)); // in the same order
        // The line-by-line statement has no ORDER BY, so both lists are sorted before they are
        // compared. The order has to be checked before this, while shown is still as the grid gave
        // it.
        oracle = rows(DirectoryByLinesSQL);
        shown.sort();
        oracle.sort();
        EXPECT_EQ(shown, oracle);
        EXPECT_LE(pricesRead, priced);
    }
    EXPECT_TRUE(Script.AllTexts().isEmpty()) << Script.AllTexts().join('\n').toStdString();
}

// Opening the directory reads no row of the price list: its makers are read when their box is first used.
TEST_F(GoodgDirectoryTest, TheMakersAreReadWhenTheirBoxIsUsed)
{
    // SetUp has already opened a window, so it is replaced by one whose opening falls entirely
    // between the two counts.
    delete Form.data();
    const qint64 before = EngineReads::Records(DBModule->IBDatabase, "PRICELIST");
    Form = GoodgDirectoryForm = new TGoodgDirectoryForm(nullptr);
    Form->show();
    EXPECT_EQ(EngineReads::Records(DBModule->IBDatabase, "PRICELIST"), before);
    EXPECT_EQ(Form->DBLookupComboBoxPoints->count(), 2);
    EXPECT_EQ(Form->DBLookupComboBoxManuf->count(), 0);
    // The keyboard must trigger the reading just as a mouse click does; ChooseMaker covers the
    // mouse.
    QTest::keyClick(Form->DBLookupComboBoxManuf, Qt::Key_Down);
    QStringList makers;
    for (int i = 0; i < Form->DBLookupComboBoxManuf->count(); ++i)
        makers << Form->DBLookupComboBoxManuf->itemText(i);
    // "Байер" is the maker of two goods and is listed once, and the goods item with a NULL maker
    // adds no blank entry.
    EXPECT_EQ(makers, QStringList({"Байер", "Марбиофарм", "Навтекс"}));
    // Read once.
    const qint64 read = EngineReads::Records(DBModule->IBDatabase, "PRICELIST");
    QTest::mouseClick(Form->DBLookupComboBoxManuf, Qt::LeftButton);
    // The click opens the list, so it is closed again before the test goes on.
    Form->DBLookupComboBoxManuf->hidePopup();
    EXPECT_EQ(EngineReads::Records(DBModule->IBDatabase, "PRICELIST"), read);
    EXPECT_EQ(Form->DBLookupComboBoxManuf->count(), 3);
}

TEST_F(GoodgDirectoryTest, NamesAsLongAsTheColumnsAreFound)
{
    // Three copies of 60 characters are cut to 150, which is more than the search can be sure to
    // take in one piece. The later checks therefore compare with what the edit box kept.
    const QString name = QStringLiteral("Амоксициллин+Клавулановая кислота табл. п/о 875мг+125мг №14 ").repeated(3).left(150);
    const QString maker = QStringLiteral("Очень длинное название завода-изготовителя ").repeated(3).left(100);
    AddGoods(15, 1, "A9", name, maker);
    AddLine(8, 1, 15, 1, 1, 1);
    delete Form.data();
    Form = GoodgDirectoryForm = new TGoodgDirectoryForm(nullptr);
    Form->show();
    Form->EditName->setText(name);
    // QLineEdit cuts the text to its maxLength. The search goes by prefix, so the shortened name
    // still finds the goods item.
    EXPECT_EQ(Form->EditName->text(), name.left(Form->EditName->maxLength()));
    // Cut at 100 characters, the maker's name ends in a blank, and the box holds it without that
    // blank; findData would miss the untrimmed text.
    ChooseMaker(maker.trimmed());
    // findData gives -1 for an unknown maker. Stopping here keeps the test from passing on a
    // search with no maker set.
    ASSERT_GE(Form->DBLookupComboBoxManuf->currentIndex(), 0);
    Form->Find();
    EXPECT_TRUE(Script.Texts(Dialogs::Kind::Error).isEmpty()) << Script.AllTexts().join('\n').toStdString();
    EXPECT_EQ(Names(), QStringList{name.trimmed()});
}

TEST_F(GoodgDirectoryTest, PrintedHeader)
{
    Dialogs::TScriptedDialogs dialogs;
    // Lines for filters that are off are left out, but the cut-off line is printed even when it
    // has no date.
    EXPECT_EQ(Form->PrintLeftHeader(), QStringList({"", "Дата среза:    "}));
    SelectLookupID(Form->DBLookupComboBoxSuppliers, 2);
    SelectLookupID(Form->DBLookupComboBoxPoints, 1);
    ChooseMaker("Байер");
    Form->DateTimePickerCut->setDate(QDate(2026, 3, 5));
    // The order of the lines is fixed: the supplier comes first, then the recipient, the maker and
    // the date.
    EXPECT_EQ(Form->PrintLeftHeader(), QStringList({"", "Поставщик:     Катрен", "Получатель:    Аптека 1",
                                                    "Производитель: Байер", "Дата среза:    05.03.2026"}));
    Form->Find();
    Form->PrintExecute();
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].kind, Dialogs::Kind::Modal);
}

TEST_F(GoodgDirectoryTest, SearchKeepsTheCurrentGoodsItem)
{
    Form->Find();
    // "Бинт" is third in the list, so a search that went back to the first row would give
    // "АСКОРБИНКА" instead.
    Select("Бинт");
    Form->Find();
    EXPECT_EQ(Form->CurrentGoodsName(), "Бинт");
}

TEST_F(GoodgDirectoryTest, SettingThePrice)
{
    Dialogs::TScriptedDialogs dialogs;
    Form->Find();
    Select("АСКОРБИНКА");
    // A blank-grouped number with a comma; the row shows the new price.
    dialogs.AnswerInput("1 234,5");
    Form->ChangePriceExecute();
    EXPECT_EQ(dialogs.Shown[0].caption, "АСКОРБИНКА");
    EXPECT_EQ(dialogs.Shown[0].text, "Цена отпуска:");
    EXPECT_EQ(PriceOf("АСКОРБИНКА").toDouble(), 1234.5);
    EXPECT_EQ(Form->CurrentGoodsName(), "АСКОРБИНКА");
    // A point works too.
    dialogs.AnswerInput("7.25");
    Form->ChangePriceExecute();
    EXPECT_EQ(PriceOf("АСКОРБИНКА").toDouble(), 7.25);
    // Each accepted price adds a row, so 1234.5 stays in the history beside 7.25.
    EXPECT_EQ(PriceRows(11), 2);
    // Two decimal marks: an error box and nothing recorded.
    dialogs.AnswerInput("1.2.3");
    Form->ChangePriceExecute();
    EXPECT_EQ(dialogs.Texts(Dialogs::Kind::Error), QStringList({"'1.2.3' - неправильное число"}));
    // Cancelled: nothing recorded.
    dialogs.AnswerInput("99", false);
    // The second argument, false, makes the answer a cancel, so the 99 that was typed must be
    // ignored.
    Form->ChangePriceExecute();
    EXPECT_EQ(PriceRows(11), 2);
    EXPECT_EQ(PriceOf("АСКОРБИНКА").toDouble(), 7.25);
}

// The table of typed numbers as a retail price: what is recorded and what is told.
TEST_F(GoodgDirectoryTest, TypedPricesTakeOnlyMoney)
{
    Dialogs::TScriptedDialogs dialogs;
    Form->Find();
    Select("Аспирин");
    for (const QString &typed : TypedInputs) {
        SCOPED_TRACE(typed.toStdString());
        const QVariant before = PriceOf("Аспирин");
        const int rows = PriceRows(10);
        // The dialogs object keeps the texts of all rounds, so errors are checked by how much
        // their number grows and not by the total.
        const int errors = dialogs.Texts(Dialogs::Kind::Error).size();
        // The expected result comes from the shared table of typed numbers: Taken says whether the
        // price is recorded, Value gives the amount and Told the error text.
        const TTypedOutcome o = TypedOutcome(typed, TColumnKind::Money);
        dialogs.AnswerInput(typed);
        Form->ChangePriceExecute();
        if (o.Taken) {
            EXPECT_EQ(PriceOf("Аспирин").toDouble(), o.Value());
            EXPECT_EQ(PriceRows(10), rows + 1);
            EXPECT_EQ(dialogs.Texts(Dialogs::Kind::Error).size(), errors);
        } else {
            EXPECT_EQ(PriceOf("Аспирин"), before);
            EXPECT_EQ(PriceRows(10), rows);
            // ASSERT is needed here because last() must not be called on an empty list.
            ASSERT_EQ(dialogs.Texts(Dialogs::Kind::Error).size(), errors + 1);
            EXPECT_EQ(dialogs.Texts(Dialogs::Kind::Error).last(), o.Told);
        }
    }
    EXPECT_EQ(Value("select count(*) from PRICES where PRICE < 0 or PRICE > 99999999.99").toInt(), 0);
}

TEST_F(GoodgDirectoryTest, PriceFromTheHistory)
{
    Dialogs::TScriptedDialogs dialogs;
    Form->Find();
    Select("Аспирин");
    // The oldest price (10) chosen in the history window.
    dialogs.AnswerDialog([](QDialog &d) {
        // The index sent is empty and names no row, so the price taken depends on the grid's own
        // position.
        emit static_cast<TDBGrid *>(d.findChild<TDBGrid *>())->doubleClicked({});
        return d.result();
    });
    Form->PriceHistoryExecute();
    EXPECT_EQ(PriceOf("Аспирин").toDouble(), 10);
    // Choosing an old price records it again as a new row: two rows from SetUp and this one make
    // three.
    EXPECT_EQ(PriceRows(10), 3);
    // No history: nothing shown.
    Select("АСКОРБИНКА");
    Form->PriceHistoryExecute();
    EXPECT_EQ(PriceRows(11), 0);
    // The one window counted is the history of "Аспирин"; the second call opened none.
    EXPECT_EQ(dialogs.Shown.size(), 1);
}

TEST_F(GoodgDirectoryTest, PickerMode)
{
    Form->Find();
    QList<std::pair<int, QString>> picked;
    // The callback gets the ID and name of the current row on each GridSelect. Without
    // SingleSelect the window stays open, so several goods can be picked in turn.
    Form->OnSelectGoods = [&picked](int id, const QString &name) { picked.append({id, name}); };
    Select("Бинт");
    Form->GridSelect();
    Select("Аспирин");
    Form->GridSelect();
    EXPECT_EQ(picked, (QList<std::pair<int, QString>>{{12, "Бинт"}, {10, "Аспирин"}}));
    EXPECT_TRUE(Form->isVisible());
    Form->SingleSelect = true;
    Form->GridSelect();
    EXPECT_EQ(picked.size(), 3);
    // The window is removed by a deferred delete, and no event loop runs in the test, so the event
    // has to be delivered by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form);
    EXPECT_FALSE(GoodgDirectoryForm);
}

TEST_F(GoodgDirectoryTest, SeriesAndInvoiceLines)
{
    Dialogs::TScriptedDialogs dialogs;
    QStringList series;
    QStringList docs;
    // The answers are used in the order they are queued: this one for the series window, the next
    // for the invoice lines. Each reads the grid while its window exists.
    dialogs.AnswerDialog([&series](QDialog &d) {
        auto *grid = d.findChild<TDBGrid *>();
        for (int row = 0; row < grid->RowCount(); ++row)
            series << grid->FieldValue(row, "SERY").toString() + "/" + grid->FieldValue(row, "DOCNOM").toString() +
                          "/" + grid->CellText(row, grid->ColumnIndex("JVLS"));
        return int(QDialog::Rejected);
    });
    dialogs.AnswerDialog([&docs, &dialogs](QDialog &d) {
        auto *grid = d.findChild<TDBGrid *>();
        docs << d.windowTitle();
        for (int row = 0; row < grid->RowCount(); ++row)
            docs << grid->FieldValue(row, "DOCNOM").toString() + "/" + grid->FieldValue(row, "SUPPLIERNAME").toString();
        // No picker: a double click does nothing, Escape asks first.
        emit grid->doubleClicked({});
        // The answer must be queued before Escape is sent, because the key raises the question at
        // once.
        dialogs.AnswerButton(Dialogs::Button::No);
        QTest::keyClick(&d, Qt::Key_Escape);
        return int(QDialog::Rejected);
    });
    Form->Find();
    Select("Аспирин");
    Form->ShowSeriesExecute();
    Form->ShowDocsExecute();
    // The same series in two invoices twice; NULL vital flag shows "Да".
    EXPECT_EQ(series, QStringList({"S1/1/Да", "S2/1/Да", "S1/2/Да"}));
    // The first text is the window title. Invoice 1 comes twice because the goods item is on two
    // of its lines.
    EXPECT_EQ(docs, QStringList({"Аспирин", "1/Протек", "1/Протек", "2/Катрен"}));
    EXPECT_TRUE(dialogs.AllTexts().contains("Закрыть?"));
}

// Only 0 gives "Нет"; any other number checked here, and NULL, counts as "Да".
TEST(JvlsTextTest, Values)
{
    EXPECT_EQ(JvlsText(1), "Да");
    EXPECT_EQ(JvlsText(0), "Нет");
    EXPECT_EQ(JvlsText(2), "Да");
    EXPECT_EQ(JvlsText(QVariant()), "Да");
}
