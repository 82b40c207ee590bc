// Search in orders: order lines of a period by a part of the goods name, one row per distinct line
// of the supplier part it belongs to; word suggestions under the search field; the stored search text.
#include "OrderFixture.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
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
