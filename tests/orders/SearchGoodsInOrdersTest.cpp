// Search in orders: order lines of a period by a part of the goods name, one row per distinct line
// of the supplier part it belongs to; word suggestions under the search field; the stored search text.
#include "OrderFixture.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "orders/SearchGoodsInOrdersFormUnit.h"
#include "orders/WordSuggestUnit.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

class SearchInOrders : public OrderFixture {
protected:
    void SetUp() override
    {
        OrderFixture::SetUp();
        // Order 57 of 15.03.2026: two parts; supplier 7's part holds Анальгин under two codes with
        // the same quantity and price, and under a third code with another quantity.
        First = AddOrder(7, 57);
        AddPart(First, 114);
        AddLine(First, 7, "A-1", "Анальгин таб. 500мг №10", "Фармстандарт", 0, QVariant(), 12.5, 2);
        AddLine(First, 7, "A-2", "Анальгин таб. 500мг №10", "Фармстандарт", 0, QVariant(), 12.5, 2);
        AddLine(First, 7, "A-3", "Анальгин таб. 500мг №10", "Фармстандарт", 0, QVariant(), 12.5, 5);
        AddLine(First, 114, "C-3", "Цитрамон П таб.", "Фармстандарт", 0, QVariant(), 7.25, 4);
        // Order 60 of 20.04.2026, supplier 114.
        Second = AddOrder(114, 60);
        Exec("update ORDER_SUMMARY set DOCDATE = '2026-04-20' where ID = :ID", {{"ID", Second}});
        AddLine(Second, 114, "A-9", "АНАЛЬГИН-УЛЬТРА", "Завод", 0, QVariant(), 20, 1);
        Commit();
        Form = new TSearchGoodsInOrders(nullptr);
    }
    void TearDown() override
    {
        delete Form.data();
        OrderFixture::TearDown();
    }
    // "DOCNOM SUPPLIERNAME GOODSNAME QUANTITY PRICE OSUM" of every result row.
    QStringList Search(const QString &text, QDate from, QDate to)
    {
        Form->Edit1->setText(text);
        Form->DateTimePicker1->setDate(from);
        Form->DateTimePicker2->setDate(to);
        Form->SearchExecute();
        QStringList out;
        for (int r = 0; r < Form->DBGridEh1->RowCount(); ++r) {
            QStringList cells;
            for (const char *f : {"DOCNOM", "SUPPLIERNAME", "GOODSNAME", "QUANTITY", "PRICE", "OSUM"})
                cells << Form->DBGridEh1->FieldValue(r, QString::fromLatin1(f)).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    int First = 0, Second = 0;
    QPointer<TSearchGoodsInOrders> Form;
};

TEST_F(SearchInOrders, LinesOfThePeriodByAPartOfTheName)
{
    const QDate march(2026, 3, 1), may(2026, 5, 31);
    struct Case {
        const char *Name;
        QString Text;
        QDate From, To;
        QStringList Rows;
    } cases[] = {
        {"lower case finds upper case", "  анальгин ", march, may,
         {"57|Поставщик 7|Анальгин таб. 500мг №10|2|12.5|25", "57|Поставщик 7|Анальгин таб. 500мг №10|5|12.5|62.5",
          "60|Поставщик 114|АНАЛЬГИН-УЛЬТРА|1|20|20"}},
        {"part of a word", "ТРАМ", march, may, {"57|Поставщик 114|Цитрамон П таб.|4|7.25|29"}},
        {"empty text: every line", "", march, may,
         {"57|Поставщик 7|Анальгин таб. 500мг №10|2|12.5|25", "57|Поставщик 7|Анальгин таб. 500мг №10|5|12.5|62.5",
          "57|Поставщик 114|Цитрамон П таб.|4|7.25|29", "60|Поставщик 114|АНАЛЬГИН-УЛЬТРА|1|20|20"}},
        {"bounds are days of the period", "анальгин", QDate(2026, 3, 15), QDate(2026, 3, 15),
         {"57|Поставщик 7|Анальгин таб. 500мг №10|2|12.5|25", "57|Поставщик 7|Анальгин таб. 500мг №10|5|12.5|62.5"}},
        {"outside the period", "анальгин", QDate(2026, 3, 16), QDate(2026, 4, 19), {}},
        {"end before start", "", may, march, {}},
        {"a quote is only text", "' or '1'='1", march, may, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList rows = Search(c.Text, c.From, c.To);
        // Ordered by date and number; lines of one order in any order.
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_LE(rows[i - 1].section('|', 0, 0).toInt(), rows[i].section('|', 0, 0).toInt());
        rows.sort();
        QStringList expected = c.Rows;
        expected.sort();
        EXPECT_EQ(rows, expected);
    }
    // Columns of the grid, in order.
    QStringList titles;
    for (int i = 0; i < Form->DBGridEh1->ColumnCount(); ++i)
        titles << Form->DBGridEh1->Column(i).Title;
    EXPECT_EQ(titles.join(QLatin1Char(',')),
              QStringLiteral("Номер,Дата,Статус,Получатель,Поставщик,Товар,Производитель,Цена,Кол-во,Сумма"));
    Search("цитрамон", march, may);
    EXPECT_EQ(Form->DBGridEh1->FieldValue(0, "STATUSNAME").toString(), QStringLiteral("Подготовлен"));
    EXPECT_EQ(Form->DBGridEh1->FieldValue(0, "POINTSNAME").toString(), QStringLiteral("Аптека 1"));
    EXPECT_EQ(Form->DBGridEh1->FieldValue(0, "DOCDATE").toDate(), QDate(2026, 3, 15));
}

TEST_F(SearchInOrders, SuggestedWordFillsTheFieldAndSearches)
{
    for (const char *w : {"АНАЛЬГИН", "АМОКСИЦИЛЛИН", "ЦИТРАМОН"})
        Exec("insert into WORDS (WORD) values (:W)", {{"W", QString::fromUtf8(w)}});
    Commit();
    delete Form.data();
    Form = new TSearchGoodsInOrders(nullptr);
    Form->show();
    Form->activateWindow();
    Form->Edit1->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(Form->Edit1->hasFocus(), 10000);
    Form->DateTimePicker1->setDate(QDate(2026, 1, 1));
    Form->Edit1->clear();
    QListWidget *list = Form->Suggest->ListBox;
    EXPECT_FALSE(list->isVisible());
    Form->Edit1->insert(QStringLiteral("а"));
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 2);
    Form->Edit1->insert(QStringLiteral("н"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("АНАЛЬГИН"));
    QTest::keyClick(Form->Edit1, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("АНАЛЬГИН"));
    EXPECT_TRUE(Form->Edit1->hasFocus());
    EXPECT_EQ(Form->Edit1->cursorPosition(), Form->Edit1->text().size());
    // The search ran: order 60 lies in the period (today is later than April 2026).
    EXPECT_TRUE(Form->IBQuery1->Active());
    EXPECT_GE(Form->DBGridEh1->RowCount(), 1);

    // Escape in the list returns to the field; Escape in the field hides the list.
    Form->Edit1->setText(QStringLiteral("ц"));
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(Form->Edit1, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(Form->Edit1->hasFocus());
    Form->Edit1->setText(QStringLiteral("ц "));
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(Form->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    // Enter runs the search.
    Form->IBQuery1->Close();
    Form->Edit1->setText(QStringLiteral("цитрамон"));
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    EXPECT_TRUE(Form->IBQuery1->Active());
}

TEST_F(SearchInOrders, ReopenedWindowKeepsTheTextWithAFreshPeriod)
{
    Form->show();
    EXPECT_EQ(Form->DateTimePicker1->date(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(Form->DateTimePicker2->date(), QDate::currentDate());
    Search(QStringLiteral("анальгин"), QDate(2026, 1, 1), QDate(2026, 12, 31));
    ASSERT_GT(Form->DBGridEh1->RowCount(), 0);
    Form->close(); // frees the window
    QTRY_VERIFY_WITH_TIMEOUT(Form.isNull(), 10000);

    Form = new TSearchGoodsInOrders(nullptr);
    Form->show();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("анальгин"));
    EXPECT_EQ(Form->DateTimePicker1->date(), QDate::currentDate().addDays(-30));
    EXPECT_FALSE(Form->IBQuery1->Active());
}

// A goods name pasted whole (150 characters, the column's width) is searched for as far as the search
// can take it: the field stops there and the line is found, no engine error.
TEST_F(SearchInOrders, AWholeGoodsNamePastedIsFound)
{
    const QString name = QString(QStringLiteral("Амоксициллин+Клавулановая кислота табл. п/о 875мг+125мг №14 ")).repeated(3).left(150);
    ASSERT_EQ(name.size(), 150);
    AddLine(First, 7, "L-1", name, "Завод", 0, QVariant(), 100, 1);
    Commit();
    const QStringList rows = Search(name, QDate(2026, 3, 1), QDate(2026, 5, 31));
    EXPECT_TRUE(Script->Texts(Dialogs::Kind::Error).isEmpty()) << Script->AllTexts().join('\n').toStdString();
    EXPECT_EQ(Form->Edit1->text(), name.left(Form->Edit1->maxLength()));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].section('|', 2, 2), name.trimmed());
}

// The search finds the rows the plain statement finds (every line of the period joined with its price row and
// tested by its name): goods ordered also outside the period, the same goods in several orders and parts, a
// goods item of one supplier on another's part, texts with the pattern's own signs.
TEST_F(SearchInOrders, FindsTheRowsOfThePlainStatement)
{
    const QString plain = QStringList{
        "select distinct",
        "  order_summary.docnom, order_summary.docdate, order_status.statusname, points.name pointsname,",
        "  supplier.name suppliername, pricelist.goodsname, pricelist.manufname, order_body.quantity,",
        "  order_body.price, (order_body.price * order_body.quantity) OSum",
        "from order_summary",
        "  inner join order_body on (order_body.orderid = order_summary.id)",
        "  inner join pricelist on (pricelist.id = order_body.goodsid)",
        "  left outer join points on (order_summary.pointid = points.id)",
        "  left outer join order_header on (order_header.orderid = order_body.orderid)",
        "    and (order_header.supplierid = pricelist.supplierid)",
        "  left outer join order_status on (order_header.statusid = order_status.id)",
        "  left outer join supplier on (order_header.supplierid = supplier.id)",
        "where",
        "  (order_summary.docdate >= :d1)",
        "  and (order_summary.docdate <= :d2)",
        "  and (points.id is not null)",
        "  and (UPPER(pricelist.goodsname) like :str)",
        "  and (pricelist.supplierid = order_header.supplierid)",
        "order by  order_summary.docdate, order_summary.docnom"}
                              .join(QLatin1Char('\n'));
    // The goods of order 57 ordered again in May and in January, a third order in March with a part of its own.
    const int analgin = Scalar("select min(ID) from PRICELIST where GOODSCODE = 'A-1'").toInt();
    const int citramon = Scalar("select min(ID) from PRICELIST where GOODSCODE = 'C-3'").toInt();
    for (const auto &[date, nom] : {std::pair{"2026-05-02", 61}, std::pair{"2026-01-10", 40}, std::pair{"2026-03-20", 58}}) {
        const int id = AddOrder(7, nom);
        Exec("update ORDER_SUMMARY set DOCDATE = :D where ID = :ID", {{"D", QDate::fromString(date, Qt::ISODate)}, {"ID", id}});
        AddPart(id, 114);
        Exec("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (:O, 7, :G, :Q, 12.5)",
             {{"O", id}, {"G", analgin}, {"Q", nom}});
        Exec("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (:O, 114, :G, 3, 7.25)",
             {{"O", id}, {"G", citramon}});
        AddLine(id, 114, QStringLiteral("P-%1").arg(nom), QStringLiteral("Бинт 5%_10 стер. №%1").arg(nom), "Завод", 0,
                QVariant(), 30, 1);
    }
    // A line of supplier 7's part whose price row is supplier 114's: no part of its supplier, not shown.
    AddPart(Second, 7);
    Exec("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (:O, 7, :G, 9, 7.25)",
         {{"O", Second}, {"G", citramon}});
    // An order on the last day of March and one without a date, each with a line without a price.
    for (const auto &[date, nom] : {std::pair{QVariant(QDate(2026, 3, 31)), 62}, std::pair{QVariant(), 63}}) {
        const int id = AddOrder(7, nom);
        Exec("update ORDER_SUMMARY set DOCDATE = :D where ID = :ID", {{"D", date}, {"ID", id}});
        AddLine(id, 7, QStringLiteral("N-%1").arg(nom), "Анальгин без цены", "Завод", 0, QVariant(), 1, 2);
        Exec("update ORDER_BODY set PRICE = null where ORDERID = :ID", {{"ID", id}});
    }
    // Lines changed after they got their goods' names: one given another goods item, one deleted.
    const int changed = AddOrder(7, 64);
    AddLine(changed, 7, "M-1", "Пластырь", "Завод", 0, QVariant(), 5, 1);
    Exec("update ORDER_BODY set GOODSID = :G where ORDERID = :O", {{"G", analgin}, {"O", changed}});
    AddLine(changed, 7, "M-2", "Анальгин удалённый", "Завод", 0, QVariant(), 5, 1);
    Exec("delete from ORDER_BODY where GOODSID = (select ID from PRICELIST where GOODSCODE = 'M-2')");
    // Price rows renamed after their lines got the names: into the search and out of it, and only in case.
    Exec("update PRICELIST set GOODSNAME = 'Цитрамон форте' where GOODSCODE = 'A-3'");
    Exec("update PRICELIST set GOODSNAME = 'Анальгин в ампулах' where GOODSCODE = 'M-1'");
    Exec("update PRICELIST set GOODSNAME = 'анальгин-ультра' where GOODSCODE = 'A-9'");
    Commit();

    const auto rows = [this](const QString &Sql, const QString &Text, QDate From, QDate To) {
        Form->IBQuery1->Close();
        Form->IBQuery1->SelectSQL = Sql;
        Search(Text, From, To);
        QStringList out;
        for (int r = 0; r < Form->DBGridEh1->RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < Form->DBGridEh1->ColumnCount(); ++c)
                cells << Form->DBGridEh1->FieldValue(r, Form->DBGridEh1->Column(c).FieldName).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    const QDate year(2026, 1, 1), march(2026, 3, 1), end(2026, 3, 31), may(2026, 5, 31);
    const struct {
        QString Text;
        QDate From, To;
    } cases[] = {
        {"анальгин", year, may}, {"анальгин", march, end}, {"ЦИТРАМОН", year, may}, {"", march, may},
        {"%", march, end},       {"5%_1", year, may},      {"5_", march, end},    {"бинт", QDate(2026, 3, 20), QDate(2026, 3, 20)},
        {"нет такого", year, may}, {"анальгин", may, march}, {"цитрамон", march, end}, {"без цены", year, may},
        {"ампул", year, may},      {"удал", year, may},      {"пластырь", year, may}, {"-УЛЬТРА", march, may},
    };
    int found = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE((c.Text + ' ' + c.From.toString(Qt::ISODate) + ' ' + c.To.toString(Qt::ISODate)).toStdString());
        QStringList expected = rows(plain, c.Text, c.From, c.To);
        QStringList got = rows(TSearchGoodsInOrders::SearchSQL(), c.Text, c.From, c.To);
        // Both in the order of date and number.
        EXPECT_EQ(got.size(), expected.size());
        for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i)
            EXPECT_EQ(got[i].section('|', 0, 1), expected[i].section('|', 0, 1));
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected);
        found += int(got.size());
    }
    EXPECT_GT(found, 20);
    EXPECT_TRUE(Script->Texts(Dialogs::Kind::Error).isEmpty()) << Script->AllTexts().join('\n').toStdString();
}

// A price row renamed (as a price list's load does) while another workstation holds a change of one of its order
// lines not yet saved: the rename neither waits for the line nor fails, and the search finds the line by the new
// name once both are saved, and no longer by the old one.
TEST_F(SearchInOrders, APriceRowRenamedWhileItsLineIsBeingChanged)
{
    Exec("update ORDER_BODY set QUANTITY = 7 where GOODSID = (select ID from PRICELIST where GOODSCODE = 'C-3')");
    {
        TIBTransaction load(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
        load.StartTransaction();
        TIBQuery rename(&DBModule->IBDatabase, &load);
        rename.SetSQL("update PRICELIST set GOODSNAME = 'Пенталгин таб.' where GOODSCODE = 'C-3'");
        EXPECT_NO_THROW(rename.ExecSQL());
        load.Commit();
    }
    Commit();
    const QDate march(2026, 3, 1), may(2026, 5, 31);
    EXPECT_EQ(Search("пенталгин", march, may), QStringList{"57|Поставщик 114|Пенталгин таб.|7|7.25|50.75"});
    EXPECT_TRUE(Search("цитрамон", march, may).isEmpty());
}
