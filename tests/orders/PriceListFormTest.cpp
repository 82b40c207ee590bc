// The price-list window bound to an order: set-up calls, query and limit warning, picking into
// the order with the quantity rules, group words and suggestions, extended filter.
#include "PriceListFormFixture.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBStoredProc.h"
#include "core/UpdateModuleUnit.h"
#include "core/grid/SupplierSelectFormUnit.h"
#include "orders/ExtFilterFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "orders/PriceSearchWordsUnit.h"
#include "support/TickGaps.h"
#include "support/TypedInputs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QElapsedTimer>

using Dialogs::Button;
using Dialogs::Kind;

namespace {
// What the check left undone is kept for the whole program: the next test of this program opens a
// database of its own, however this one ends.
struct TUnmadeForgotten {
    ~TUnmadeForgotten() { TUpdateModule::ForgetUnmade(); }
};
} // namespace

TEST_F(PriceListForm, SetUpCallsPointSuppliersAndQuery)
{
    const int point = AddPoint(QStringLiteral("Аптека 1"));
    const int empty = AddPoint(QStringLiteral("Аптека 2"));
    Exec("update POINTSCODE set SACTIVE = 0");
    Exec("update POINTSCODE set SACTIVE = 1 where POINTID = :P and SUPPLIERID = 9", {{"P", point}});
    Commit();

    Form = std::make_unique<TPriceListForOrderForm>(nullptr, nullptr);
    EXPECT_EQ(PriceListForOrderForm, Form.get());
    Form->SetTransaction(OrderTr.get());
    Form->SetOrder(OrderID);
    Form->SetPoint(point);
    Form->SetOnClosed([this] { ++Closed; });
    EXPECT_EQ(Form->SupplierIDs, QStringList{"9"});
    Form->Edit1->setText(QStringLiteral("аспирин"));
    Form->OnQuery(); // not shown yet: nothing happens
    EXPECT_FALSE(Form->IBDataSetPrice->Active());

    Form->show();
    Search(QStringLiteral("аспирин"));
    EXPECT_EQ(Ids(), QList<int>{3});
    Form->SetPoint(empty); // no active codes: every active supplier
    EXPECT_TRUE(Form->SupplierIDs.isEmpty());
    Search(QStringLiteral("аспирин"));
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(Form->IBDataSetPrice->Transaction(), OrderTr.get());

    // A change of the options alone does not re-read the rows.
    Form->CheckBox1->click();
    EXPECT_TRUE(Vars->FirstWord);
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3}));
    Form->OnQuery();
    EXPECT_EQ(Ids(), (QList<int>{1, 3}));

    // A failing query is logged and told, and leaves the rows closed.
    Form->SupplierIDs = {QStringLiteral("x")};
    Form->OnQuery();
    EXPECT_FALSE(Form->IBDataSetPrice->Active());
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("OnQuery")));
    ASSERT_EQ(Script->Shown.size(), 1);
    EXPECT_TRUE(Script->Shown[0].text.contains(QStringLiteral("Не удалось прочитать прайс-лист (")))
        << Script->Shown[0].text.toStdString();
    Script->Shown.clear();

    // Sort markers re-run the query.
    Form->SupplierIDs.clear();
    Form->DBGridEh1->TitleClick(Form->DBGridEh1->ColumnIndex("PRICE"));
    ASSERT_TRUE(Form->IBDataSetPrice->Active());
    EXPECT_EQ(Form->IBDataSetPrice->Value(0, Form->IBDataSetPrice->FieldIndex("ID")).toInt(), 3);

    Form->GoToOrderExecute();
    EXPECT_EQ(Closed, 1);
    Form.reset();
    EXPECT_EQ(PriceListForOrderForm, nullptr);
    // The layout went to forms.ini: the sort marker with the columns, the panel sizes.
    const TFormsStorage &forms = Vars->IniPropStorageManEh;
    const QString section = QStringLiteral("PriceListForOrderForm01");
    EXPECT_FALSE(forms.LoadValue(section, QStringLiteral("SplitterWords")).isEmpty());
    EXPECT_FALSE(forms.LoadValue(section, QStringLiteral("SplitterBottom")).isEmpty());
    const auto columns = forms.LoadColumns(section, QStringLiteral("DBGridEh1"));
    const auto price = std::find_if(columns.begin(), columns.end(), [](const auto &c) { return c.FieldName == "PRICE"; });
    ASSERT_NE(price, columns.end());
    EXPECT_EQ(price->SortMarker, TFormsStorage::TSortMarker::Ascending);
}

// A search table the start could not bring up to date (an older build's, which a view of the user's
// keeps from being made anew): the window says why it cannot show the price list, naming the view,
// instead of showing it empty.
TEST_F(PriceListForm, ASearchTableTheStartCouldNotMakeIsTold)
{
    Exec("DROP TRIGGER PRICELIST_AIUD_SEARCH");
    Commit();
    Exec("ALTER TABLE PRICELIST_SEARCH DROP JVLS");
    Commit();
    Exec("CREATE VIEW V_MY_PRICES AS SELECT ID, GOODSNAME, PRICE FROM PRICELIST_SEARCH");
    Commit();
    const TUnmadeForgotten forgotten;
    {
        TUpdateModule check;
        check.ShowFailures = false;
        EXPECT_FALSE(check.UpDateExecute());
    }
    Open();
    Form->Edit1->setText(QStringLiteral("аспирин"));
    Form->OnQuery();
    EXPECT_FALSE(Form->IBDataSetPrice->Active());
    ASSERT_EQ(Script->Shown.size(), 1);
    const QString told = Script->Shown[0].text;
    EXPECT_TRUE(told.contains(QStringLiteral("Прайс-лист не может быть показан: структура базы данных не обновлена.")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("представление V_MY_PRICES"))) << told.toStdString();
}

// A search table the start could not bring up to date though it reads (one never marked as filled, which a
// view of the user's keeps from being made anew): the window says why, once, whether the search finds its
// rows or the table is empty.
TEST_F(PriceListForm, ASearchTableTheStartCouldNotFillIsToldWhetherEmptyOrNot)
{
    Exec("COMMENT ON TABLE PRICELIST_SEARCH IS NULL");
    Commit();
    Exec("CREATE VIEW V_MY_PRICES AS SELECT ID, GOODSNAME, PRICE FROM PRICELIST_SEARCH");
    Commit();
    const TUnmadeForgotten forgotten;
    {
        TUpdateModule check;
        check.ShowFailures = false;
        EXPECT_FALSE(check.UpDateExecute());
    }
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "with its rows");
        if (empty) {
            Exec("DELETE FROM PRICELIST_SEARCH");
            Commit();
        }
        Script->Shown.clear();
        Form.reset();
        Open();
        Search(QStringLiteral("аспирин"));
        EXPECT_EQ(Ids().isEmpty(), empty);
        const QStringList told = Script->Texts(Kind::Warning);
        ASSERT_EQ(told.size(), 1) << Script->AllTexts().join('\n').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("структура базы данных не обновлена"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("представление V_MY_PRICES"))) << told[0].toStdString();
        // Once for the window: its next search says it no more.
        Search(QStringLiteral("анальгин"));
        EXPECT_EQ(Script->Shown.size(), 1);
    }
}

// The limit warning comes with the first screen when more rows than the limit pass the search, once
// for the search: sorting it again does not repeat it, another search decides anew.
TEST_F(PriceListForm, LimitWarningAndEmptySearchQuestion)
{
    Open();
    const QString warning = QStringLiteral("Размер выборки слишком велик.\nОтображены первые 5 записей.\n"
                                           "Реккомендуется изменить условия фильтра.");
    Form->IBDataSetPrice->FetchBatch = 2; // the rest is read after the first screen
    for (int limit : {5, 6, 7}) { // six rows pass
        SCOPED_TRACE(limit);
        Script->Shown.clear();
        Vars->MaxRecordCount = limit;
        Search(QString());
        EXPECT_LT(Form->IBDataSetPrice->RecordCount(), limit);
        EXPECT_EQ(Script->Texts(Kind::Warning), limit == 5 ? QStringList{warning} : QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(!Form->ReadingRest(), 10000);
        EXPECT_EQ(Form->IBDataSetPrice->RecordCount(), std::min(limit, 6));
        EXPECT_EQ(Script->Texts(Kind::Warning).size(), limit == 5 ? 1 : 0);
        EXPECT_FALSE(Form->SearchTransaction()->InTransaction()); // every row read: the snapshot let go
    }
    Script->Shown.clear();
    Vars->MaxRecordCount = 5;
    for (const char *column : {"PRICE", "PRICE", "QUANTITY", "GOODSNAME"})
        Form->DBGridEh1->TitleClick(Form->DBGridEh1->ColumnIndex(QString::fromLatin1(column)));
    QTRY_VERIFY_WITH_TIMEOUT(!Form->ReadingRest(), 10000);
    EXPECT_EQ(Form->IBDataSetPrice->RecordCount(), 5);
    EXPECT_EQ(Script->Texts(Kind::Warning), QStringList{warning}); // the first search since the limit changed
    Search(QStringLiteral("а"));
    EXPECT_EQ(Script->Texts(Kind::Warning), (QStringList{warning, warning}));
    Search(QStringLiteral("аспирин")); // three rows
    EXPECT_EQ(Script->Texts(Kind::Warning).size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!Form->ReadingRest(), 10000);

    // An empty search asks first; No keeps the rows as they were.
    Form->IBDataSetPrice->Close();
    Script->Shown.clear();
    Form->Edit1->setText(QStringLiteral("  "));
    Script->AnswerButton(Button::No);
    Form->FilterExecute();
    EXPECT_EQ(Script->Texts(Kind::Question),
              QStringList{QStringLiteral("Не заданы параметры фильтра.\nОтображение прайс-листа займет длительное "
                                         "время.\nПродолжить?")});
    EXPECT_FALSE(Form->IBDataSetPrice->Active());
    Vars->MaxRecordCount = 0; // no limit: no question, every row
    Form->FilterExecute();
    EXPECT_EQ(Script->Texts(Kind::Question).size(), 1);
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3, 4, 7, 8}));
}

// The limit warning is shown once for a search's conditions, whichever way a sort has its rows read
// (through the word index sorted by the name, as without it by price): a run of sort changes shows no
// other; new conditions decide anew.
TEST_F(PriceListForm, TheLimitWarningIsShownOnceOverARunOfSortChanges)
{
    for (int i = 100; i < 160; ++i)
        AddRow({i, i % 2 ? 7 : 9, QStringLiteral("КИСЛОТА %1 ТАБ.").arg(i), QStringLiteral("ЗАВОД"), 1.0 + i % 7});
    for (int i = 200; i < 240; ++i)
        AddRow({i, i % 2 ? 7 : 9, QStringLiteral("ДРУГОЕ %1 ТАБ.").arg(i), QStringLiteral("ЗАВОД"), 1.0 + i % 7});
    Commit();
    ASSERT_TRUE(TPriceSearchWords(Db).Recount());
    Vars->MaxRecordCount = 5;
    Open();
    Form->IBDataSetPrice->FetchBatch = 2;
    Form->Edit1->setText(QStringLiteral("кислота"));
    // Most names hold the word: by name the names are walked through the word index, by price the rows read.
    TPriceQueryOptions o = Form->QueryOptions();
    o.Sort = {{QStringLiteral("GOODSNAME"), false}};
    Form->ChoosePath(o);
    EXPECT_EQ(o.IndexWord, QStringLiteral("КИСЛОТА"));
    o.Sort = {{QStringLiteral("PRICE"), false}};
    Form->ChoosePath(o);
    EXPECT_EQ(o.IndexWord, QString());

    Search(QStringLiteral("кислота"));
    EXPECT_EQ(Script->Texts(Kind::Warning).size(), 1);
    for (const char *column : {"GOODSNAME", "PRICE", "GOODSNAME", "GOODSCODE", "REST", "QUANTITY", "PRICE", "WLIFE"}) {
        SCOPED_TRACE(column);
        Form->DBGridEh1->TitleClick(Form->DBGridEh1->ColumnIndex(QString::fromLatin1(column)));
        QTRY_VERIFY_WITH_TIMEOUT(!Form->ReadingRest(), 10000);
        EXPECT_EQ(Form->IBDataSetPrice->RecordCount(), 5);
        EXPECT_EQ(Script->Texts(Kind::Warning).size(), 1);
    }
    Search(QStringLiteral("таб."));
    EXPECT_EQ(Script->Texts(Kind::Warning).size(), 2);
}

// A word whose first screen is walked in a column's order has the rows after that screen read sorted at once:
// every row, in the order the plain scan gives them, ties by ID, each once. Under a limit the walk reaches
// reading fewer rows than the word holds, the plain scan answers.
TEST_F(PriceListForm, AWalkedWordsRowsAfterTheFirstScreenComeInThePlainScansOrder)
{
    for (int i = 100; i < 170; ++i)
        AddRow({i, i % 2 ? 7 : 9, QStringLiteral("КИСЛОТА %1 ТАБ.").arg(i % 20), QStringLiteral("ЗАВОД"), 1.0 + i % 5, i % 3,
                i % 4 ? QVariant(QDate(2027, 1 + i % 6, 1)) : QVariant()});
    for (int i = 200; i < 260; ++i)
        AddRow({i, i % 2 ? 7 : 9, QStringLiteral("ДРУГОЕ %1 ТАБ.").arg(i), QStringLiteral("ЗАВОД"), 1.0 + i % 5});
    Commit();
    ASSERT_TRUE(TPriceSearchWords(Db).Recount());
    // Counts as of a pharmacy's dozen lists: the word's first screen is walked.
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 400000 where WORD = ''");
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 100000 where WORD <> ''");
    Commit();
    Open();
    Form->IBDataSetPrice->FetchBatch = 4;
    Form->Edit1->setText(QStringLiteral("кислота"));
    auto shown = [this] {
        TIBDataSet &ds = *Form->IBDataSetPrice;
        ds.FetchAll();
        QList<int> ids;
        for (int i = 0; i < ds.RecordCount(); ++i)
            ids << ds.Value(i, ds.FieldIndex("ID")).toInt();
        return ids;
    };
    const struct {
        const char *Column;
        TSortMarker Marker;
    } sorts[] = {{"", TSortMarker::Ascending},
                 {"PRICE", TSortMarker::Ascending},
                 {"PRICE", TSortMarker::Descending},
                 {"WLIFE", TSortMarker::Ascending},
                 {"SUPPLIERNAME", TSortMarker::Descending},
                 {"QUANTITY", TSortMarker::Ascending},
                 {"PRIORITY", TSortMarker::Descending}};
    for (int limit : {45, 0})
        for (const auto &sort : sorts) {
            SCOPED_TRACE(QStringLiteral("%1 %2, limit %3").arg(sort.Column).arg(int(sort.Marker)).arg(limit).toStdString());
            Vars->MaxRecordCount = limit;
            Form->DBGridEh1->ClearSortMarkers();
            if (*sort.Column)
                Form->DBGridEh1->SetSortMarker(Form->DBGridEh1->ColumnIndex(QString::fromLatin1(sort.Column)), sort.Marker);
            TPriceQueryOptions o = Form->QueryOptions();
            Form->ChoosePath(o);
            // Under the limit the walk finds its rows reading fewer than the word index gives: the scan answers.
            const bool scan = limit != 0;
            if (scan)
                EXPECT_TRUE(o.IndexWord.isEmpty());
            else
                ASSERT_TRUE(PriceListQuery::WalksInSteps(o));
            Form->UseWordIndex = false;
            Form->OnQuery();
            QTRY_VERIFY_WITH_TIMEOUT(!Form->ReadingRest(), 10000);
            const QList<int> plain = shown();
            Form->UseWordIndex = true;
            Form->OnQuery();
            if (!scan) {
                EXPECT_EQ(Form->IBDataSetPrice->RecordCount(), 4);
                EXPECT_FALSE(Form->IBDataSetPrice->FirstBatchApart.RestSQL.isEmpty());
            }
            QTRY_VERIFY_WITH_TIMEOUT(!Form->ReadingRest(), 10000);
            EXPECT_EQ(plain.size(), limit ? limit : 70);
            EXPECT_EQ(shown(), plain);
        }
}

// A search word of three letters or more is answered from the rows that hold it: a rare word, a word
// that nothing holds and a mistyped one read no search row in the table's order, and only as many through
// its key as hold the word, sorted by any column or not, with the limit's count too. Shorter words may
// read every row.
TEST_F(PriceListForm, ARareWordReadsOnlyTheRowsThatHoldIt)
{
    for (int i = 100; i < 400; ++i)
        AddRow({i, i % 2 ? 7 : 9, QStringLiteral("ЦИТРАМОН П ТАБ. N%1").arg(i % 30), QStringLiteral("ФАРМСТАНДАРТ"),
                1.0 + i % 40});
    AddRow({400, 9, QStringLiteral("ТРОКСЕРУТИН ГЕЛЬ 2%")});
    AddRow({401, 7, QStringLiteral("ВЕНОРУТОН ТРОКСЕРУТИН КАПС.")});
    Commit();
    ASSERT_TRUE(TPriceSearchWords(Db).Recount()); // as the idle program counts them
    Vars->MaxRecordCount = 2; // three rows hold the rare word: the limit's count runs
    Open();
    Form->IBDataSetPrice->FetchBatch = 1;
    // Records of the search table the window's connection has read: in the table's order, through a key.
    auto reads = [this] {
        TIBTransaction tr(&DB->IBDatabase, {QStringLiteral("read_committed"), QStringLiteral("rec_version")});
        tr.StartTransaction();
        TIBQuery q(&DB->IBDatabase, &tr);
        q.SetSQL(QStringLiteral("select r.MON$RECORD_SEQ_READS, r.MON$RECORD_IDX_READS from MON$TABLE_STATS t "
                                "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                                "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
                                "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = 'PRICELIST_SEARCH'"));
        q.Open();
        const QPair<qint64, qint64> r = q.Eof() ? qMakePair(0LL, 0LL) : qMakePair(q.Fields(0).AsInt64(), q.Fields(1).AsInt64());
        tr.Commit();
        return r;
    };
    const struct {
        const char *Text;
        QList<int> Found;
        int Holding; // rows that hold its rarest word
    } cases[] = {
        {"троксерутин", {400, 401}, 2},
        {"ксерут", {400, 401}, 2},
        {"!троксерутин капс", {401}, 2},
        {"троксерутинум", {}, 0},
        {"зззз таб", {}, 0},
    };
    for (const auto &c : cases)
        for (const char *column : {"", "GOODSNAME", "PRICE", "QUANTITY", "SUPPLIERNAME", "REST"}) {
            SCOPED_TRACE(std::string(c.Text) + " sorted by " + column);
            Form->DBGridEh1->ClearSortMarkers();
            if (*column)
                Form->DBGridEh1->SetSortMarker(Form->DBGridEh1->ColumnIndex(QString::fromLatin1(column)),
                                               TSortMarker::Descending);
            Vars->FirstWord = false;
            const auto before = reads();
            Search(QString::fromUtf8(c.Text));
            QTRY_VERIFY_WITH_TIMEOUT(!Form->ReadingRest(), 10000);
            const auto after = reads();
            EXPECT_EQ(Ids(), c.Found);
            EXPECT_EQ(after.first - before.first, 0);
            EXPECT_LE(after.second - before.second, 4 * c.Holding);
        }
    // A word of two letters is found in most names.
    Vars->MaxRecordCount = 0;
    Form->DBGridEh1->ClearSortMarkers();
    Search(QStringLiteral("ит"));
    EXPECT_EQ(Ids().size(), 300);
}

// A search reads every row from one view of the database: prices another workstation commits between
// two fetches move no row past the reading point or back before it, and add no row. The order's lines
// not yet committed show in it, and sort it by "Кол-во".
TEST_F(PriceListForm, ASearchReadsOneViewWhileOthersCommit)
{
    for (int i = 1; i <= 12; ++i)
        AddRow({100 + i, 9, QStringLiteral("ТОВАР %1").arg(i), QStringLiteral("ЗАВОД"), double(i)});
    Commit();
    Open();
    Form->IBDataSetPrice->FetchBatch = 4;
    for (const char *column : {"PRICE", "PRIORITY", "QUANTITY"}) {
        SCOPED_TRACE(column);
        Form->DBGridEh1->ClearSortMarkers();
        Form->DBGridEh1->SetSortMarker(Form->DBGridEh1->ColumnIndex(QString::fromLatin1(column)), TSortMarker::Ascending);
        Exec("update PRICELIST set PRICE = ID - 100 where ID > 100");
        Commit();
        Search(QStringLiteral("товар"));
        TIBDataSet &ds = *Form->IBDataSetPrice;
        ASSERT_EQ(ds.RecordCount(), 4);
        // Meanwhile: a row read goes to the end, a row not read yet to the front, a new row comes.
        Exec("update PRICELIST set PRICE = 99 where ID = 102");
        Exec("update PRICELIST set PRICE = 0.5 where ID = 111");
        AddRow({200, 9, QStringLiteral("ТОВАР НОВЫЙ"), QStringLiteral("ЗАВОД"), 3.5});
        Commit();
        ds.FetchAll();
        QList<int> ids;
        for (int i = 0; i < ds.RecordCount(); ++i) {
            ids << ds.Value(i, ds.FieldIndex("ID")).toInt();
            EXPECT_DOUBLE_EQ(ds.Value(i, ds.FieldIndex("PRICE")).toDouble(), ids.last() - 100.0) << ids.last();
        }
        EXPECT_EQ(ids, (QList<int>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}));
        Exec("delete from PRICELIST where ID = 200");
        Commit();
    }

    // Lines the order's transaction has not committed are seen through their copy.
    auto addLine = [&](TIBTransaction &Tr, int Goods, int Quantity) {
        TIBStoredProc add(&DB->IBDatabase, &Tr, QStringLiteral("ORDER_ADD_STRING"));
        add.ParamByName(QStringLiteral("IN_ORDERID")).SetValue(OrderID);
        add.ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(9);
        add.ParamByName(QStringLiteral("IN_GOODSID")).SetValue(Goods);
        add.ParamByName(QStringLiteral("IN_QUANTITY")).SetValue(Quantity);
        add.ParamByName(QStringLiteral("IN_PRICE")).SetValue(1.0);
        add.ExecProc();
    };
    for (const auto &[goods, quantity] : {std::pair{105, 2}, std::pair{103, 7}, std::pair{110, 2}})
        addLine(*OrderTr, goods, quantity);
    Form->DBGridEh1->ClearSortMarkers();
    Form->DBGridEh1->SetSortMarker(Form->DBGridEh1->ColumnIndex("QUANTITY"), TSortMarker::Descending);
    Search(QStringLiteral("товар"));
    TIBDataSet &ds = *Form->IBDataSetPrice;
    ds.FetchAll();
    ASSERT_EQ(ds.RecordCount(), 12);
    QList<QPair<int, QVariant>> first;
    for (int i = 0; i < 4; ++i)
        first << qMakePair(ds.Value(i, ds.FieldIndex("ID")).toInt(), ds.Value(i, ds.FieldIndex("QUANTITY")));
    EXPECT_EQ(first, (QList<QPair<int, QVariant>>{{103, 7}, {110, 2}, {105, 2}, {112, QVariant()}}));

    // Lines copied a block at a time: more than one block, the last one part full; each line once.
    QMap<int, int> quantities{{105, 2}, {103, 7}, {110, 2}};
    for (int i = 1; i <= 66; ++i)
        AddRow({300 + i, 9, QStringLiteral("ТОВАР ДОП %1").arg(i), QStringLiteral("ЗАВОД"), double(i)});
    Commit();
    for (int i = 1; i <= 66; ++i) {
        addLine(*OrderTr, 300 + i, i);
        quantities.insert(300 + i, i);
    }
    Search(QStringLiteral("товар"));
    ds.FetchAll();
    ASSERT_EQ(ds.RecordCount(), 12 + 66);
    auto shownQuantities = [&] {
        QMap<int, int> shown;
        for (int i = 0; i < ds.RecordCount(); ++i)
            if (!ds.Value(i, ds.FieldIndex("QUANTITY")).isNull())
                shown.insert(ds.Value(i, ds.FieldIndex("ID")).toInt(), ds.Value(i, ds.FieldIndex("QUANTITY")).toInt());
        return shown;
    };
    EXPECT_EQ(shownQuantities(), quantities);

    // Given another transaction of the order, the window reads the lines as that one sees them.
    OrderTr->Rollback();
    TIBTransaction other(&DB->IBDatabase, {"read_committed", "rec_version", "nowait"});
    addLine(other, 101, 5);
    Form->SetTransaction(&other);
    Search(QStringLiteral("товар"));
    ds.FetchAll();
    EXPECT_EQ(shownQuantities(), (QMap<int, int>{{101, 5}}));

    // A name given by hand brings its words to the word index, not to the counts of names per word: the rows
    // of a word no count holds still show the order's lines.
    ASSERT_TRUE(TPriceSearchWords(Db).Recount());
    AddRow({400, 9, QStringLiteral("НОВИНКА КАПС."), QStringLiteral("ЗАВОД"), 4.0});
    Commit();
    addLine(other, 400, 3);
    Search(QStringLiteral("новинка"));
    ds.FetchAll();
    EXPECT_EQ(shownQuantities(), (QMap<int, int>{{400, 3}}));
    // A search that found nothing, read again (a scale changed) once such a name is there.
    Search(QStringLiteral("диковинка"));
    EXPECT_EQ(ds.RecordCount(), 0);
    AddRow({401, 9, QStringLiteral("ДИКОВИНКА КАПС."), QStringLiteral("ЗАВОД"), 4.0});
    Commit();
    addLine(other, 401, 4);
    Form->DBLookupComboboxEh1Change();
    ds.FetchAll();
    EXPECT_EQ(shownQuantities(), (QMap<int, int>{{401, 4}}));
    Form.reset();
}

TEST_F(PriceListForm, PickingWritesTheLineAndRereadsOnlyThatRow)
{
    Open();
    Search(QStringLiteral("аспирин"));
    Go(1);
    // A row added meanwhile must not appear: only the picked row is re-read.
    AddRow({9, 9, QStringLiteral("АСПИРИН НОВЫЙ")});
    Commit();

    Script->AnswerInput(QStringLiteral("5"));
    Form->PickGoods(0);
    EXPECT_EQ(Script->Shown.last().caption, QStringLiteral("АСПИРИН ТАБ 500МГ"));
    EXPECT_EQ(Script->Shown.last().text, QStringLiteral("Количество:"));
    EXPECT_EQ(Script->Shown.last().proposal, QString()); // not ordered: opens empty
    EXPECT_EQ(LineQuantity(1), QVariant(5));
    EXPECT_EQ(Field("QUANTITY"), QVariant(5));
    EXPECT_DOUBLE_EQ(Field("ORDERSUM").toDouble(), 50.0);
    EXPECT_FALSE(Field("BODYID").isNull());
    EXPECT_EQ(Form->IBDataSetPrice->RecordCount(), 3);
    ASSERT_EQ(Form->IBQuerySupplierList->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(Form->IBQuerySupplierList->FieldByName("SUMZ").AsFloat(), 50.0);

    struct Step {
        const char *Name;
        int Digit;
        QString Answer;
        bool Accepted;
        QVariant Expected;
        QStringList Errors;
    } steps[] = {
        {"cancel changes nothing", 0, {}, false, 5, {}},
        {"a fraction refused aloud", 0, QStringLiteral("1,5"), true, 5, {QStringLiteral("'1,5' - не целое число")}},
        {"negative refused", 0, QStringLiteral("-3"), true, 5, {QStringLiteral("'-3' - отрицательное значение")}},
        {"replaced", 7, QStringLiteral("72"), true, 72, {}},
        {"empty answer deletes", 0, QStringLiteral(""), true, QVariant(), {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Name);
        Script->Shown.clear();
        Script->AnswerInput(s.Answer, s.Accepted);
        Form->PickGoods(s.Digit);
        EXPECT_EQ(LineQuantity(1), s.Expected);
        EXPECT_EQ(Field("QUANTITY"), s.Expected);
        EXPECT_EQ(Script->Texts(Kind::Error), s.Errors);
    }
    // The digit proposes itself with the caret after it; Enter proposes the ordered quantity.
    Script->Shown.clear();
    Script->AnswerInput(QStringLiteral("10"));
    Form->PickGoods(7);
    EXPECT_EQ(Script->Shown.first().proposal, QStringLiteral("7"));
    EXPECT_TRUE(Script->Shown.first().caretAtEnd);
    Script->AnswerInput(QStringLiteral("10"), false);
    Form->PickGoods(0);
    EXPECT_EQ(Script->Shown.last().proposal, QStringLiteral("10"));
    EXPECT_FALSE(Script->Shown.last().caretAtEnd);

    // Delete removes the line; on a row not ordered it writes nothing.
    Form->PickGoods(-1);
    EXPECT_FALSE(LineQuantity(1).isValid());
    EXPECT_TRUE(Field("QUANTITY").isNull());
    Go(2);
    Form->PickGoods(-1);
    EXPECT_FALSE(LineQuantity(2).isValid());
    EXPECT_EQ(Form->IBDataSetPrice->RecordCount(), 3);
}

// The table of typed numbers in the quantity box: only a whole quantity up to 999 999 is ordered,
// anything else is refused aloud and the order keeps its line; an empty answer deletes it.
TEST_F(PriceListForm, TypedQuantitiesTakeOnlyWholeUnits)
{
    Open();
    Search(QStringLiteral("аспирин"));
    Go(1);
    for (const QString &typed : TypedInputs + QStringList{"999 999", "1 000 000"}) {
        SCOPED_TRACE(typed.toStdString());
        Script->AnswerInput(QStringLiteral("5"));
        Form->PickGoods(0);
        ASSERT_EQ(LineQuantity(1), QVariant(5));
        Script->Shown.clear();
        Script->AnswerInput(typed);
        Form->PickGoods(0);
        const TTypedOutcome o = typed == "999 999"     ? TTypedOutcome{true, 999999000, {}}
                                : typed == "1 000 000" ? TTypedOutcome{false, 0, "'1 000 000' - больше 999 999"}
                                                       : TypedOutcome(typed, TColumnKind::Quantity);
        EXPECT_EQ(Script->Texts(Kind::Error), o.Taken ? QStringList() : QStringList{o.Told});
        const QVariant stored = !o.Taken ? QVariant(5) : o.Value() == 0 ? QVariant() : QVariant(int(o.Value()));
        EXPECT_EQ(LineQuantity(1), stored);
        EXPECT_EQ(Field("QUANTITY"), stored);
    }
}

TEST_F(PriceListForm, QuantityRulesAndSentOrder)
{
    AddRow({70, 7, QStringLiteral("ЛОТ ДЕСЯТЬ"), {}, 2, 4, {}, {}, 1, 0, 10, 5});
    Commit();
    Vars->CheckMinPack = true;
    Vars->CheckSaleByAmount = true;
    Vars->CheckRest = true;
    Open();
    Search(QStringLiteral("лот"));
    Go(70);
    Script->AnswerInput(QStringLiteral("3"));
    Form->PickGoods(0); // 3 -> lot 10 -> multiple 10 -> stock 4
    EXPECT_EQ(Script->Texts(Kind::Information),
              (QStringList{QStringLiteral("Желаемое колличество меньше минимально разрешонной паритии."),
                           QStringLiteral("Желаемое колличество больше имеющегося в наличии.")}));
    EXPECT_EQ(LineQuantity(70), QVariant(4));

    // The order document's own AddLine/DeleteLine take over when set.
    QList<QVariantList> calls;
    Form->OnAddLine = [&](int s, int g, int q, double p) { calls << QVariantList{s, g, q, p}; };
    Form->OnDeleteLine = [&](int id) { calls << QVariantList{id}; };
    Vars->CheckRest = false;
    Script->AnswerInput(QStringLiteral("20"));
    Form->PickGoods(0);
    Form->PickGoods(-1);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], (QVariantList{7, 70, 20, 2.0}));
    EXPECT_EQ(calls[1], QVariantList{Field("BODYID")});

    // A sent part refuses every pick, Delete included.
    Form->OnAddLine = nullptr;
    Form->OnDeleteLine = nullptr;
    TIBQuery q(&DB->IBDatabase, OrderTr.get());
    q.SetSQL("update ORDER_HEADER set STATUSID = 3 where ORDERID = :O and SUPPLIERID = 7");
    q.ParamByName("O").SetValue(OrderID);
    q.ExecSQL();
    Script->Shown.clear();
    Form->PickGoods(-1);
    Form->PickGoods(0);
    EXPECT_EQ(Script->Texts(Kind::Error), QStringList(2, QStringLiteral("Заказ по этому поставщику уже отправлен.")));
    EXPECT_EQ(Script->Texts(Kind::Input), QStringList());
    EXPECT_EQ(LineQuantity(70), QVariant(4));
}

TEST_F(PriceListForm, KeysPickWithDigitsAndDelete)
{
    Vars->NoEnterPress = true;
    Open();
    Search(QStringLiteral("аспирин"));
    Go(3);
    Script->AnswerInput(QStringLiteral("5"), false); // cancelled: nothing stored
    QTest::keyClick(Form->DBGridEh1, Qt::Key_5);
    ASSERT_EQ(Script->Texts(Kind::Input).size(), 1);
    EXPECT_EQ(Script->Shown.last().proposal, QStringLiteral("5"));
    EXPECT_FALSE(LineQuantity(3).isValid());
    Script->AnswerInput(QStringLiteral("4"));
    QTest::keyClick(Form->DBGridEh1, Qt::Key_Return);
    EXPECT_EQ(LineQuantity(3), QVariant(4));
    QTest::keyClick(Form->DBGridEh1, Qt::Key_Delete);
    EXPECT_FALSE(LineQuantity(3).isValid());
}

TEST_F(PriceListForm, GroupWordsSuggestionsAndFindText)
{
    for (const char *w : {"АСПИРИН", "МАЗЬ", "ЦИТРАМОН"})
        Exec("insert into WORDS (WORD) values (:W)", {{"W", QString::fromUtf8(w)}});
    Commit();
    Vars->ExactGroup = true;
    Open();
    EXPECT_EQ(Form->WordList, (QStringList{"АСПИРИН", "МАЗЬ", "ЦИТРАМОН"}));
    // The first word stands in the search field; the first query follows half a second later.
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("!АСПИРИН"));
    QTRY_VERIFY_WITH_TIMEOUT(Form->IBDataSetPrice->Active(), 10000);
    EXPECT_EQ(Ids(), (QList<int>{1, 2}));

    // A chosen suggestion fills the field and searches; the separator is ignored.
    Form->SuffListBox->addItems({PriceListQuery::SuggestionSeparator, QStringLiteral("МАЗЬ")});
    Form->SuffListBox->setCurrentRow(0);
    Form->TakeSuggestion();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("!АСПИРИН"));
    Form->SuffListBox->setCurrentRow(1);
    Form->TakeSuggestion();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("МАЗЬ"));
    EXPECT_EQ(Ids(), QList<int>{4});

    Form->FindText(QStringLiteral("доктор"), false);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("МАЗЬ доктор"));
    EXPECT_EQ(Ids(), QList<int>{4});
    Form->FindText(QStringLiteral("сироп"), true);
    EXPECT_EQ(Ids(), QList<int>{3});
}

// The groups panel closed while hidden (its width stored as 0) comes back usable at its next "Группы".
TEST_F(PriceListForm, GroupsClosedHiddenComeBackUsable)
{
    for (const char *stored : {"0,1024", "1024,0"}) {
        SCOPED_TRACE(stored);
        Vars->IniPropStorageManEh.SaveValues(QStringLiteral("PriceListForOrderForm01"),
                                             {{QStringLiteral("SplitterWords"), QString::fromLatin1(stored)}});
        Vars->WordListShow = false;
        Open();
        Form->resize(1000, 700);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Form->PanelWords->isVisible());
        Form->Words->trigger();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Form->PanelWords->isVisible());
        EXPECT_GE(Form->PanelWords->width(), 100);
        EXPECT_GE(Form->DBGridEh1->width(), 300);
        Form.reset();
    }
}

TEST_F(PriceListForm, ExtendedFilterAppliesAndCloses)
{
    Open();
    Form->Edit1->setText(QStringLiteral("ношпа"));
    Form->ExtFilterExecute();
    ASSERT_NE(ExtFilterForm, nullptr);
    EXPECT_TRUE(Form->Edit1->text().isEmpty());
    ExtFilterForm->Edit2->setText(QStringLiteral("сироп таблетки"));
    ExtFilterForm->SpeedButton1Click();
    EXPECT_EQ(Ids(), (QList<int>{2, 3}));
    ExtFilterForm->Edit3->setText(QStringLiteral("озон"));
    QTest::keyClick(ExtFilterForm->Edit3, Qt::Key_Return);
    EXPECT_EQ(Ids(), QList<int>{3});
    TExtFilterForm *first = ExtFilterForm;
    Form->ExtFilterExecute(); // shown again with its words
    EXPECT_EQ(ExtFilterForm, first);
    EXPECT_EQ(ExtFilterForm->Edit3->text(), QStringLiteral("озон"));
    ExtFilterForm->SpeedButton2Click();
    QTRY_VERIFY_WITH_TIMEOUT(ExtFilterForm == nullptr, 10000);

    // Applying while the price window is hidden closes the dialog.
    Form->ExtFilterExecute();
    Form->hide();
    ExtFilterForm->SpeedButton1Click();
    QTRY_VERIFY_WITH_TIMEOUT(ExtFilterForm == nullptr, 10000);
}

// A whole goods name pasted into a search field (150 characters, the column's width) is searched for as far
// as the search can take it: the search field, the extended filter's words; found, no engine error.
TEST_F(PriceListForm, AWholeGoodsNamePastedIsFound)
{
    // One word each, so that each is one pattern.
    const QString name = QStringLiteral("АМОКСИЦИЛЛИН-КЛАВУЛАНОВАЯ-КИСЛОТА-ТАБЛ.П/О-875МГ/125МГ-№14-").repeated(3).left(150);
    const QString maker = QStringLiteral("ОЧЕНЬ-ДЛИННОЕ-НАЗВАНИЕ-ЗАВОДА-ИЗГОТОВИТЕЛЯ-").repeated(3).left(100);
    ASSERT_EQ(name.size(), 150);
    AddRow({30, 7, name, maker});
    Commit();
    Open();
    Search(name);
    EXPECT_EQ(Form->Edit1->text(), name.left(Form->Edit1->maxLength()));
    EXPECT_EQ(Ids(), QList<int>{30});

    Form->ExtFilterExecute();
    ASSERT_NE(ExtFilterForm, nullptr);
    ExtFilterForm->Edit1->setText(name);
    ExtFilterForm->Edit3->setText(maker);
    ExtFilterForm->SpeedButton1Click();
    EXPECT_EQ(Ids(), QList<int>{30});
    EXPECT_TRUE(Script->Texts(Kind::Error).isEmpty()) << Script->AllTexts().join('\n').toStdString();
    ExtFilterForm->SpeedButton2Click();
}

TEST_F(PriceListForm, ScalePickersRecomputeRetailPrice)
{
    Exec("insert into SCALE_HEADER (ID, NAME) values (1, 'Обычная')");
    Exec("insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (1, 1, 0, 1000, 50)");
    Commit();
    Vars->PriceScale = 1;
    Open();
    EXPECT_EQ(Form->DBLookupComboboxEh1->currentText(), QStringLiteral("Обычная"));
    Search(QStringLiteral("сироп"));
    EXPECT_DOUBLE_EQ(Field("APTPRICE").toDouble(), 12.0);
    Form->SpeedButton1Click();
    EXPECT_EQ(Vars->PriceScale, 0);
    EXPECT_DOUBLE_EQ(Field("APTPRICE").toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(Field("PRIORITY").toDouble(), 8.0);
}

TEST_F(PriceListForm, SupplierChoiceColoursAndEscape)
{
    Vars->MinRest = 10;
    Open();
    Search(QStringLiteral("аспирин"));
    // Ticking supplier 9 alone re-runs the query with that supplier.
    Script->AnswerDialog([](QDialog &d) {
        auto &picker = dynamic_cast<TSupplierSelectForm &>(d);
        picker.show();
        for (int i = 0; i < picker.CheckListBox1->count(); ++i)
            picker.CheckListBox1->item(i)->setCheckState(picker.ItemID(i) == 9 ? Qt::Checked : Qt::Unchecked);
        picker.SpeedButton1Click();
        return picker.result();
    });
    Form->SuppliersSelectExecute();
    EXPECT_EQ(Form->SupplierIDs, QStringList{"9"});
    EXPECT_EQ(Ids(), QList<int>{3});
    EXPECT_EQ(SupplierSelectForm, nullptr);

    // Ordered rows are yellow, the stock cell orange at the threshold, the supplier's colour as text.
    Form->SupplierIDs.clear();
    Search(QStringLiteral("аспирин"));
    Go(1);
    Script->AnswerInput(QStringLiteral("2"));
    Form->PickGoods(0);
    TDBGrid &g = *Form->DBGridEh1;
    const int row = Form->IBDataSetPrice->RecNo() - 1;
    const int other = row == 0 ? 1 : 0;
    EXPECT_EQ(g.CellParams(row, g.ColumnIndex("GOODSNAME"), false).Background, QColor(255, 255, 0));
    EXPECT_EQ(g.CellParams(row, g.ColumnIndex("GOODSNAME"), false).TextColor, QColor(255, 0, 0)); // COLOR 255
    EXPECT_EQ(g.CellParams(row, g.ColumnIndex("REST"), false).Background, QColor(255, 153, 0));
    EXPECT_EQ(g.CellParams(other, g.ColumnIndex("PRICE"), false).Background, QColor(255, 255, 204));
    EXPECT_EQ(g.CellParams(other, g.ColumnIndex("GOODSNAME"), true).Background, QColor(171, 196, 255));
    EXPECT_EQ(g.CellText(row, g.ColumnIndex("MINPACK")), QString());
    ASSERT_EQ(Form->IBQuerySupplierList->RecordCount(), 1);
    EXPECT_EQ(Form->DBGridEh2->FooterSum(Form->DBGridEh2->ColumnIndex("SUMZ")), 20.0);

    // Escape on the window goes back to the order.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Closed, 1);
}

TEST_F(PriceListForm, TypedTextOpensSuggestions)
{
    for (const char *w : {"АСПИРИН", "АСПЕРИН", "ЦИТРАМОН"})
        Exec("insert into WORDS (WORD) values (:W)", {{"W", QString::fromUtf8(w)}});
    Commit();
    Open();
    Form->activateWindow();
    Form->Edit1->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(Form->Edit1->hasFocus(), 10000);
    Form->Edit1->clear();
    Form->Edit1->insert(QStringLiteral("асп")); // typed
    ASSERT_TRUE(Form->SuffListBox->isVisible());
    EXPECT_EQ(Form->SuffListBox->count(), 2);
    QTest::keyClick(Form->Edit1, Qt::Key_Down);
    EXPECT_EQ(Form->SuffListBox->currentRow(), 0);
    QTest::keyClick(Form->SuffListBox, Qt::Key_Return);
    EXPECT_FALSE(Form->SuffListBox->isVisible());
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("АСПЕРИН"));
    EXPECT_TRUE(Form->IBDataSetPrice->Active());
    EXPECT_TRUE(Form->DBGridEh1->hasFocus());
    Form->CheckBox1->setFocus(Qt::MouseFocusReason); // leaving the grid returns to the search field
    QTRY_VERIFY_WITH_TIMEOUT(Form->Edit1->hasFocus(), 10000);
    QTest::keyClick(Form->Edit1, Qt::Key_Backspace);
    EXPECT_TRUE(Form->SuffListBox->isVisible()); // "АСПЕРИ": near "АСПИРИН" and starts "АСПЕРИН"
    // Tab leaves the search field for the next control, the suggestions with it.
    QTest::keyClick(Form->Edit1, Qt::Key_Tab);
    EXPECT_FALSE(Form->SuffListBox->isVisible());
    EXPECT_FALSE(Form->Edit1->hasFocus());
    EXPECT_FALSE(Form->SuffListBox->hasFocus());
    Form->Edit1->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(Form->Edit1->hasFocus(), 10000);
    QTest::keyClick(Form->Edit1, Qt::Key_Backspace);
    EXPECT_TRUE(Form->SuffListBox->isVisible()); // "АСПЕР"
    QTest::keyClick(Form->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(Form->SuffListBox->isVisible());
}

TEST_F(PriceListForm, MoneyColumnsShowTwoDecimals)
{
    AddRow({9, 9, QStringLiteral("ЗЕЛЕНКА"), QStringLiteral("ОЗОН"), 2252.6});
    Exec("update PRICELIST set OLD_PRICE = 2252.6 where ID = 9");
    Commit();
    Open();
    Search(QStringLiteral("зеленка"));
    Go(9);
    Script->AnswerInput(QStringLiteral("1"));
    Form->PickGoods(0);
    TDBGrid &g = *Form->DBGridEh1;
    const int row = Form->IBDataSetPrice->RecNo() - 1;
    for (const char *field : {"PRICE", "APTPRICE", "PRIORITY", "ORDERSUM", "OLD_PRICE"})
        EXPECT_EQ(g.CellText(row, g.ColumnIndex(field)), QStringLiteral("2252,60")) << field;
    TDBGrid &sums = *Form->DBGridEh2;
    ASSERT_EQ(sums.RowCount(), 1);
    EXPECT_EQ(sums.CellText(0, sums.ColumnIndex("SUMZ")), QStringLiteral("2252,60"));
}

// While the words of a list of new names are written, the window's thread is never held for long: a tick
// of its own timer comes on time while keys are typed and searches run, the writer's steps as large as a
// whole list.
TEST_F(PriceListForm, TheWindowIsNotHeldWhileAListsWordsAreWritten)
{
    {
        TIBQuery fill(&Db, Tr.get());
        fill.SetParamCheck(false);
        fill.SetSQL("execute block as declare i integer = 1000; begin while (i < 13000) do begin "
                    "insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, RPRICE, "
                    "MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, ACTIONID) values (:i, 9, 'C' || :i, "
                    "'КИСЛОТА НОВАЯ' || :i || ' ТАБ. П/О ' || mod(:i, 50) || 'МГ №' || mod(:i, 30), 'ЗАВОД ' || mod(:i, 40), "
                    "'уп', 5, 10 + mod(:i, 90), 0, 1, 1, 0, 1, 0); i = i + 1; end end");
        fill.ExecSQL();
    }
    Commit();
    // The list's names lose their words and wait for them, as after a load.
    Exec("delete from PRICELIST_SEARCH_NAMES n where exists (select 1 from PRICELIST_SEARCH p where p.SUPPLIERID = 9 "
         "and p.GOODSNAME = n.GOODSNAME)");
    Exec("insert into PRICELIST_SEARCH_PENDING (LOADID, SUPPLIERID) values (gen_id(GEN_PRICELOAD_ID, 1), 9)");
    Commit();
    Open();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    TTickGaps gaps(5);
    TPriceSearchWordsThread writer(DB->IBDatabase.DatabaseName, DB->IBDatabase.Params, 12000);
    QString failure = QStringLiteral("not ended");
    QObject::connect(&writer, &TPriceSearchWordsThread::Finished, [&](const QString &Failure) { failure = Failure; });
    ASSERT_TRUE(writer.Start());
    gaps.Start();
    int searches = 0;
    for (int i = 0; writer.Running() && clock.elapsed() < 120000; ++i) {
        QTest::keyClick(Form->Edit1, i % 2 ? Qt::Key_Backspace : Qt::Key_A);
        if (i % 10 == 0) {
            Form->Edit1->setText(QStringLiteral("кислота"));
            QElapsedTimer search;
            search.start();
            Form->OnQuery();
            ++searches;
            gaps.Excuse(search.nsecsElapsed()); // the search's own time is not the writer's
        }
        QTest::qWait(10);
    }
    gaps.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(failure.isEmpty(), 60000);
    EXPECT_GE(searches, 1);
    EXPECT_LT(gaps.LongestMs(), 500) << "the window's thread was held " << gaps.LongestMs() << " ms during the words' pass";
    Search(QStringLiteral("новая"));
    EXPECT_EQ(Ids().size(), 12000);
}

TEST_F(PriceListForm, AfterAPickTheWayBackToTheGridIsThePickedRow)
{
    Open();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // Opened with the search field's text selected: typing replaces it.
    QTRY_VERIFY_WITH_TIMEOUT(Form->Edit1->hasFocus(), 10000);
    Form->Edit1->setText(QStringLiteral("аспирин"));
    Form->Edit1->selectAll();
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    ASSERT_TRUE(Form->IBDataSetPrice->Active());
    ASSERT_TRUE(Form->DBGridEh1->hasFocus());
    ASSERT_GE(Ids().size(), 3);
    const int last = Form->IBDataSetPrice->RecordCount() - 1;
    Form->IBDataSetPrice->SetRecNo(last + 1);
    const QVariant picked = Field("ID");
    int resets = 0;
    QObject::connect(Form->IBDataSetPrice, &TIBDataSet::aboutToReset, Form.get(), [&resets] { ++resets; });

    struct TCase {
        const char *Name;
        Qt::Key Back;
        QString Typed; // typed into the search field after the pick
        bool ToPickedRow;
    };
    const std::vector<TCase> cases = {
        {"Down", Qt::Key_Down, {}, true},
        {"Enter on the same text", Qt::Key_Return, {}, true},
        {"Enter on a changed text searches again", Qt::Key_Return, QStringLiteral(" "), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        resets = 0;
        ASSERT_TRUE(Form->IBDataSetPrice->Locate("ID", picked));
        Form->DBGridEh1->setFocus();
        Script->AnswerInput(QStringLiteral("2"));
        QTest::keyClick(Form->DBGridEh1, Qt::Key_Return);
        ASSERT_EQ(LineQuantity(picked.toInt()), QVariant(2));
        // The pick leaves the focus in the search field.
        QTRY_VERIFY_WITH_TIMEOUT(Form->Edit1->hasFocus(), 10000);
        if (!c.Typed.isEmpty()) {
            Form->Edit1->end(false);
            QTest::keyClicks(Form->Edit1, c.Typed);
        }
        QTest::keyClick(Form->Edit1, c.Back);
        QTRY_VERIFY_WITH_TIMEOUT(Form->DBGridEh1->hasFocus(), 10000);
        if (c.ToPickedRow) {
            EXPECT_EQ(resets, 0); // no search again
            EXPECT_EQ(Field("ID"), picked);
            EXPECT_EQ(Form->DBGridEh1->currentIndex().row(), Form->IBDataSetPrice->CurrentRow());
        } else {
            EXPECT_GT(resets, 0);
        }
        Form->Edit1->setText(QStringLiteral("аспирин"));
    }
}
