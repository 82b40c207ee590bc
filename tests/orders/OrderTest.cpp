// The order part: loading, letter, mail order files, text export and import.
#include "OrderFixture.h"
#include "orders/OrderDataModuleUnit.h"
#include "core/FileWriter.h"
#include "core/TakenFiles.h"
#include "support/EndedRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

namespace {

// Eight columns of 10, 30, 10, 20, 10, 10, 4 and 10 characters make 104, and the seven " | "
// between them add 21, which gives 125. This holds only while no value is wider than its column;
// the test of widened columns builds a rule of its own.
const QString Dashes(125, QLatin1Char('-')); // as wide as a line of the table

} // namespace

// ---------------------------------------------------------------- loading

TEST_F(OrderFixture, LoadOrderReadsHeaderLinesAndTotal)
{
    // Set before loading, because LoadOrder builds OrderNumber from it: document 57, supplier 07
    // and program 03 give "570703".
    Vars->ProgramID = 3;
    const int id = AddSampleOrder();
    // Both values differ from what is expected after loading ('*' and "txt"), so the checks below
    // can tell a reset from a value left alone. A caller that wants its own mark or extension has
    // to set it after LoadOrder, as the order file tests do.
    Order->DecimalSep = QLatin1Char(',');
    Order->FileExt = QStringLiteral("zak");
    Order->LoadOrder(id, 7);

    EXPECT_EQ(Order->ID, id);
    EXPECT_EQ(Order->SupplierID, 7);
    EXPECT_EQ(Order->SupplierName, QStringLiteral("Поставщик 7"));
    EXPECT_EQ(Order->PointID, Point);
    EXPECT_EQ(Order->PointName, QStringLiteral("Аптека 1"));
    EXPECT_EQ(Order->Code1, QStringLiteral("123"));
    EXPECT_EQ(Order->Code2, QStringLiteral("45"));
    EXPECT_EQ(Order->StatusID, 2);
    EXPECT_EQ(Order->DocNom, 57);
    EXPECT_EQ(Order->DocDate, QDate(2026, 3, 15));
    EXPECT_EQ(Order->DocTime, QTime(9, 5, 7));
    EXPECT_EQ(Order->PriceDate, QDate(2026, 3, 14));
    EXPECT_EQ(Order->PriceTime, QTime(18, 30));
    EXPECT_FALSE(Order->SentDate.isValid());
    EXPECT_EQ(Order->OrderNumber, QStringLiteral("570703"));
    EXPECT_EQ(Order->Comment, QStringLiteral("Срочно tolvaro v1.101"));
    // Loading clears what the caller set before.
    EXPECT_EQ(Order->DecimalSep, QLatin1Char('*'));
    EXPECT_EQ(Order->FileExt, QStringLiteral("txt"));

    ASSERT_EQ(Order->Lines.size(), 2u);
    const TOrderStr &a = *Order->Lines[0];
    // GoodsID reads 0 on a loaded line here. The letter and the order files name the goods by
    // GoodsCode, so that is the field that has to be right.
    EXPECT_EQ(a.GoodsID, 0);
    EXPECT_EQ(a.GoodsCode, QStringLiteral("A-1"));
    EXPECT_EQ(a.GoodsName, QStringLiteral("Анальгин таб. 500мг №10"));
    EXPECT_EQ(a.ManufName, QStringLiteral("Фармстандарт"));
    EXPECT_EQ(a.ManufCode, 55);
    EXPECT_EQ(a.WLife, QDate(2027, 6, 1));
    EXPECT_DOUBLE_EQ(a.Price, 12.5);
    EXPECT_EQ(a.Quantity, 2);
    EXPECT_DOUBLE_EQ(a.Sum, 25.0);
    // A line without a shelf life loads as an invalid date. The letter prints that as a blank
    // column, while WriteOrderFile1 writes it as 30.12.1899.
    EXPECT_FALSE(Order->Lines[1]->WLife.isValid());
    EXPECT_DOUBLE_EQ(Order->TotalSum, 25.0 + 3 * 10.1);
}

// The order number is the document number as it stands, then the last two digits of the supplier,
// then the last two of the program ID, each pair padded with a zero.
TEST_F(OrderFixture, OrderNumberTakesTwoDigitsOfSupplierAndProgramID)
{
    struct Case {
        int Supplier, DocNom, ProgramID;
        const char *Number;
    };
    // Supplier 14 and program 1201 turn document 57 into 57+14+01. Supplier 114 also ends in 14,
    // so the number alone does not tell suppliers 14 and 114 apart. A document number of 0 still
    // contributes its digit: 0+14+01 is "01401".
    const Case cases[] = {
        {7, 57, 0, "570700"},   {7, 57, 3, "570703"},    {14, 57, 1201, "571401"},
        {114, 8, 42, "81442"},  {114, 0, 1, "01401"},
    };
    for (const Case &c : cases) {
        const int id = AddOrder(c.Supplier, c.DocNom);
        Commit();
        // The program ID is changed after the order is stored and before it is loaded, which shows
        // that the number is worked out at loading and is not read from the order's row.
        Vars->ProgramID = c.ProgramID;
        Order->LoadOrder(id, c.Supplier);
        EXPECT_EQ(Order->OrderNumber, QString::fromLatin1(c.Number)) << c.Supplier << " " << c.ProgramID;
    }
}

TEST_F(OrderFixture, CommentJoinsPartAndDocumentComments)
{
    struct Case {
        const char *Header, *Summary, *Comment;
    };
    // The part's comment comes first and the document's follows in brackets, but the brackets
    // appear only when both are there. With neither, the text still begins with the space that
    // precedes the program's name; the letter and the order files below expect that leading space.
    const Case cases[] = {
        {"Часть", "Документ", "Часть (Документ) tolvaro v1.101"},
        {"", "Документ", "Документ tolvaro v1.101"},
        {"Часть", "", "Часть tolvaro v1.101"},
        {"", "", " tolvaro v1.101"},
    };
    for (const Case &c : cases) {
        const int id = AddOrder(9, 1, QString::fromUtf8(c.Header), QString::fromUtf8(c.Summary));
        Commit();
        Order->LoadOrder(id, 9);
        EXPECT_EQ(Order->Comment, QString::fromUtf8(c.Comment));
    }
}

TEST_F(OrderFixture, LoadingAMissingPartLeavesTheOrderClearedAndReloadingReplacesLines)
{
    const int id = AddSampleOrder();
    // The second order has one line against the sample's two, so a loader that appended instead of
    // replacing would show three lines and a total other than 5.
    const int other = AddOrder(9, 3);
    AddLine(other, 9, QStringLiteral("C-3"), QStringLiteral("Бинт"), QStringLiteral("Завод"), 0, QVariant(), 5, 1);
    Commit();

    Order->LoadOrder(id, 7);
    ASSERT_EQ(Order->Lines.size(), 2u);
    Order->LoadOrder(other, 9);
    ASSERT_EQ(Order->Lines.size(), 1u);
    EXPECT_EQ(Order->Lines[0]->GoodsCode, QStringLiteral("C-3"));
    EXPECT_DOUBLE_EQ(Order->TotalSum, 5.0);

    // The first pair is a stored order with a supplier that has no part in it, the second an order
    // ID that is not stored. The first load runs while the order of supplier 9 is still in memory,
    // so the empty fields prove that a failed load drops the previous contents.
    for (auto [order, supplier] : {std::pair{id, 9}, std::pair{id + 100, 7}}) {
        Order->LoadOrder(order, supplier);
        EXPECT_EQ(Order->ID, 0);
        EXPECT_TRUE(Order->Lines.empty());
        EXPECT_TRUE(Order->Comment.isEmpty());
        EXPECT_TRUE(Order->OrderNumber.isEmpty());
        EXPECT_EQ(Order->TotalSum, 0.0);
    }
    EXPECT_EQ(Script->Unanswered, 0);
}

// A part whose lines cannot be read whole is not loaded: nothing of it stays, the reason is given
// and logged, and no box is shown (the exchange sends unattended).
TEST_F(OrderFixture, LoadOrderThatFailsMidwayKeepsNothingAndShowsNoBox)
{
    const int id = AddSampleOrder();
    // A good load comes first so that the object is full. The zeros and empty texts after the
    // failure then show that the old order was dropped too, not just the half-read new one.
    ASSERT_TRUE(Order->LoadOrder(id, 7));
    EXPECT_TRUE(Order->LastError.isEmpty());
    // The second line's manufacturer code is no number.
    Exec("alter table PRICELIST alter column MANUFCODE type varchar(20)");
    // Firebird applies a change of a column's type at commit, so the column takes text only after
    // this. The update that follows would otherwise meet the old numeric type.
    Commit();
    Exec("update PRICELIST set MANUFCODE = 'не число' where GOODSCODE = 'B-2'");
    Commit();
    // The first line can still be read and the second cannot, so the failure comes when part of
    // the order is already in memory. The caller gets false and finds the cause in LastError, with
    // the detail in the error log.
    EXPECT_FALSE(Order->LoadOrder(id, 7));
    EXPECT_EQ(Order->ID, 0);
    EXPECT_TRUE(Order->Lines.empty());
    EXPECT_EQ(Order->TotalSum, 0.0);
    EXPECT_TRUE(Order->OrderNumber.isEmpty());
    EXPECT_TRUE(Order->LastError.startsWith(QStringLiteral("заказ не прочитан ("))) << Order->LastError.toStdString();
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("LoadOrder")));
    EXPECT_TRUE(Script->Shown.isEmpty());

    // A part that does not exist also gives false, but with a reason of its own, which replaces
    // the one left by the failed read. Callers can tell "not found" from "not read" by LastError
    // alone.
    EXPECT_FALSE(Order->LoadOrder(id, 9));
    EXPECT_EQ(Order->LastError, QStringLiteral("заказ не найден"));
}

// ---------------------------------------------------------------- letter, subject, status

TEST_F(OrderFixture, LetterListsLinesInFixedColumns)
{
    // The sample's second name is longer than its column: "Амоксициллин капсулы 250 мг №16
    // блистер" is cut to its first 30 characters and ends in "№1". The same name goes out whole in
    // the text export.
    const int id = AddSampleOrder();
    Order->LoadOrder(id, 7);
    const QStringList expected{
        QStringLiteral("Заявка на поставку товар"),
        QStringLiteral("для:  Поставщик 7"),
        QStringLiteral("от:   Аптека 1"),
        QStringLiteral("Срочно tolvaro v1.101"),
        QStringLiteral(" tolvaro v1.101"),
        Dashes,
        QStringLiteral("Код Т      | Наименование                   | Код П      | Производитель        | Срок       "
                       "| Цена       | Кол. | Сумма     "),
        Dashes,
        QStringLiteral("A-1        | Анальгин таб. 500мг №10        | 55         | Фармстандарт         | 01.06.2027 "
                       "| 12,50      | 2    | 25,00     "),
        QStringLiteral("B-2        | Амоксициллин капсулы 250 мг №1 | 0          | Завод                |            "
                       "| 10,10      | 3    | 30,30     "),
        Dashes,
        QStringLiteral("Итого на сумму: 55,30 руб."),
    };
    // The join puts a line end between the lines and the last one is added by hand, because the
    // letter ends with CRLF after the total. Splitting a letter on CRLF therefore gives an empty
    // last element.
    EXPECT_EQ(Order->GetOrderText(), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_EQ(Order->GetOrderSubject(), QStringLiteral("Заказ от Аптека 1 (Поставщик 7) 55,30"));
}

// A code, price, quantity or sum is never cut: its column, heading and rules widen to the widest
// value (the heading and the rules as wide as the widest line); a name and a maker keep their widths;
// a whole-rouble sum keeps its kopecks.
TEST_F(OrderFixture, LetterColumnsWidenToTheirWidestValues)
{
    const int id = AddOrder(7, 58);
    // The values are picked by width. The code has 14 characters for a column of 10 and the
    // quantity 5 for a column of 4, while the maker's code fills its 10 exactly and must not widen
    // anything. The name and the maker are too long as well, but are cut to 30 and 20.
    AddLine(id, 7, QStringLiteral("4607001234567X"), QStringLiteral("Бинт марлевый медицинский стерильный 7 м х 14 см"),
            QStringLiteral("Навтекс Нижний Новгород ООО"), 1234567890, QDate(2027, 6, 1), 0.01, 10000);
    // 963800 × 12 is 11565600,00, which takes 11 characters and widens the sum column by one. With
    // the 100,00 of the first line (0,01 × 10000) the total is 11565700,00. The price, 963800,00,
    // still fits its column of 10.
    AddLine(id, 7, QStringLiteral("K-2"), QStringLiteral("Аппарат"), QStringLiteral("Омрон"), 7, QVariant(), 963800, 12);
    Commit();
    ASSERT_TRUE(Order->LoadOrder(id, 7));
    // The usual 125 plus 4 for the code, 1 for the quantity and 1 for the sum.
    const QString rule(131, QLatin1Char('-'));
    const QStringList expected{
        QStringLiteral("Заявка на поставку товар"),
        QStringLiteral("для:  Поставщик 7"),
        QStringLiteral("от:   Аптека 1"),
        QStringLiteral(" tolvaro v1.101"),
        QStringLiteral(" tolvaro v1.101"),
        rule,
        QStringLiteral("Код Т          | Наименование                   | Код П      | Производитель        | Срок       "
                       "| Цена       | Кол.  | Сумма      "),
        rule,
        QStringLiteral("4607001234567X | Бинт марлевый медицинский стер | 1234567890 | Навтекс Нижний Новго | 01.06.2027 "
                       "| 0,01       | 10000 | 100,00     "),
        QStringLiteral("K-2            | Аппарат                        | 7          | Омрон                |            "
                       "| 963800,00  | 12    | 11565600,00"),
        rule,
        QStringLiteral("Итого на сумму: 11565700,00 руб."),
    };
    const QStringList lines = Order->GetOrderText().split(QStringLiteral("\r\n"));
    // The last element is the empty text after the closing CRLF, so it is left out of the
    // comparison.
    EXPECT_EQ(lines.mid(0, lines.size() - 1), expected);
    for (int i : {5, 6, 7, 8, 9, 10})
        EXPECT_EQ(lines.value(i).size(), 131) << i;
}

// The distributors write "no date" as 30.12.1899: a price file's shelf life of that date is stored as
// no date, and the order letter leaves its column blank.
TEST_F(OrderFixture, ZeroShelfLifeOfAPriceFileIsNoDateInTheLetter)
{
    // The rows go through the price file loader, because that is where 30.12.1899 is turned into
    // no date. Z-2 carries a real date, so a loader that dropped every shelf life would be
    // noticed.
    Load({Header, QStringLiteral("Z-1;Анальгин;Фармстандарт;уп;5;12,5;;0;30.12.1899;55"),
          QStringLiteral("Z-2;Аспирин;Байер;уп;5;10;;0;01.06.2027;7")});
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
    // The date is stored as null and without an error for the row, so whatever reads the price
    // list later needs no special case for 1899.
    EXPECT_EQ(Scalar("select count(*) from PRICELIST where SUPPLIERID = 7 and GOODSCODE = 'Z-1' and WLIFE is null").toInt(), 1);
    const int id = AddOrder(7, 58);
    Exec("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) "
         "select :O, 7, ID, 1, PRICE from PRICELIST where SUPPLIERID = 7 and GOODSCODE in ('Z-1', 'Z-2')",
         {{"O", id}});
    Commit();
    ASSERT_TRUE(Order->LoadOrder(id, 7));
    const QStringList lines = Order->GetOrderText().split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Z-1        | Анальгин                       | 55         | Фармстандарт         |            "
                                              "| 12,50      | 1    | 12,50     ")))
        << lines.join('\n').toStdString();
    // Just one line, that of Z-2, may show this date; the one for Z-1 has blanks in the same
    // column.
    EXPECT_EQ(lines.filter(QStringLiteral("| 01.06.2027 |")).size(), 1);
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("1899")));
}

// An order without lines still makes a complete letter: the columns keep their least widths, the
// heading's lower rule is followed directly by the closing one, and the total is written as 0,00.
// The order has no comment either, so the comment line and the program's line read the same.
TEST_F(OrderFixture, LetterWithoutLinesKeepsHeaderAndZeroTotal)
{
    const int id = AddOrder(9, 4);
    Commit();
    Order->LoadOrder(id, 9);
    const QStringList expected{
        QStringLiteral("Заявка на поставку товар"),
        QStringLiteral("для:  Поставщик 9"),
        QStringLiteral("от:   Аптека 1"),
        QStringLiteral(" tolvaro v1.101"),
        QStringLiteral(" tolvaro v1.101"),
        Dashes,
        QStringLiteral("Код Т      | Наименование                   | Код П      | Производитель        | Срок       "
                       "| Цена       | Кол. | Сумма     "),
        Dashes,
        Dashes,
        QStringLiteral("Итого на сумму: 0,00 руб."),
    };
    EXPECT_EQ(Order->GetOrderText(), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_EQ(Order->GetOrderSubject(), QStringLiteral("Заказ от Аптека 1 (Поставщик 9) 0,00"));
}

TEST_F(OrderFixture, SetSentStatusMarksThePartSent)
{
    const int id = AddSampleOrder();
    // A second supplier's part of the same order is there to show that sending concerns one part:
    // only the loaded part of supplier 7 may change.
    AddPart(id, 9);
    Commit();
    Order->LoadOrder(id, 7);
    ASSERT_TRUE(Order->SetSentStatus());
    // The stored status becomes 3 while the object keeps the 2 it was loaded with. Code that needs
    // the new status from the object has to load the order again.
    EXPECT_EQ(Order->StatusID, 2);
    const auto rows = Rows("select SUPPLIERID, STATUSID, SENTDATE from ORDER_HEADER where ORDERID = :O "
                           "order by SUPPLIERID",
                           {{"O", id}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toInt(), 3);
    EXPECT_EQ(rows[0][2].toDate(), QDate::currentDate());
    EXPECT_EQ(rows[1][1].toInt(), 2);

    // With the connection closed the failure comes back as false, not as an exception, so the
    // caller must look at the result.
    DB->SetConnected(false);
    EXPECT_FALSE(Order->SetSentStatus());
}

// ---------------------------------------------------------------- mail order files

TEST_F(OrderFixture, OrderFileLayoutsAreByteExactWithEitherDecimalMark)
{
    Vars->ProgramID = 3;
    const int id = AddSampleOrder();
    Order->LoadOrder(id, 7);
    // The head line starts with the comment and the pharmacy's name in one field, and the client
    // code follows. Both come from the loaded order, which is why the text ends in a semicolon
    // ready for the code.
    const QString head = QStringLiteral("Срочно tolvaro v1.101, Аптека 1;");
    // The 2 is the number of goods lines (the order without lines in the next test has 0 there),
    // then come the order number, the document's date and time, and those of the price list. Times
    // are written with seconds even when they were stored without, as 18:30:00 shows.
    const QString dates = QStringLiteral(";2;570703;15.03.2026 09:05:07;14.03.2026 18:30:00");
    struct Case {
        int Layout;
        QChar Mark;
        QStringList Lines;
    };
    // Layout 0 is the base. Layout 1 adds the maker's code and the shelf life to each goods line.
    // Layout 2 adds the second client code as a last field of the head. Layout 3 joins both codes
    // with a dot, "123.45", and closes the head with a semicolon. Prices carry no padding zeros:
    // 12,5 and not 12,50.
    const QList<Case> cases{
        {0, QLatin1Char(','), {head + "123" + dates, "A-1;2;12,5", "B-2;3;10,1"}},
        {0, QLatin1Char('.'), {head + "123" + dates, "A-1;2;12.5", "B-2;3;10.1"}},
        {1, QLatin1Char(','), {head + "123" + dates, "A-1;2;12,5;55;01.06.2027", "B-2;3;10,1;0;30.12.1899"}},
        {1, QLatin1Char('.'), {head + "123" + dates, "A-1;2;12.5;55;01.06.2027", "B-2;3;10.1;0;30.12.1899"}},
        {2, QLatin1Char(','), {head + "123" + dates + ";45", "A-1;2;12,5", "B-2;3;10,1"}},
        {2, QLatin1Char('.'), {head + "123" + dates + ";45", "A-1;2;12.5", "B-2;3;10.1"}},
        {3, QLatin1Char(','), {head + "123.45" + dates + ";", "A-1;2;12,5", "B-2;3;10,1"}},
        {3, QLatin1Char('.'), {head + "123.45" + dates + ";", "A-1;2;12.5", "B-2;3;10.1"}},
    };
    for (const Case &c : cases) {
        // The workstation's mark is set to the opposite of the one asked for, so a price with the
        // right mark can only come from DecimalSep. If the two were equal, a writer that ignored
        // the order's setting would pass unnoticed.
        FormatSettings().DecimalSeparator = c.Mark == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        Order->DecimalSep = c.Mark;
        QString name;
        switch (c.Layout) {
        case 0: name = Order->WriteOrderFile0(); break;
        case 1: name = Order->WriteOrderFile1(); break;
        case 2: name = Order->WriteOrderFile2(); break;
        default: name = Order->WriteOrderFile3(); break;
        }
        // All four layouts share one name, the order number with the extension, so each call
        // replaces the file of the call before it. The bytes have to be checked before the next
        // layout is written.
        EXPECT_EQ(name, QDir(Vars->TempPath).absoluteFilePath(QStringLiteral("570703.txt")));
        EXPECT_EQ(FileBytes(name), Cp1251Lines(c.Lines)) << c.Layout << " " << c.Mark.toLatin1();
        // The workstation's mark is left alone.
        EXPECT_NE(FormatSettings().DecimalSeparator, c.Mark);
    }
    EXPECT_TRUE(OrderLog.isEmpty());
}

TEST_F(OrderFixture, OrderFileUsesWorkstationMarkForStarAndWritesEmptyParts)
{
    const int id = AddOrder(9, 12);
    Commit();
    Order->LoadOrder(id, 9);
    const QString name = Order->WriteOrderFile0();
    // A part without lines gives a file of the head alone, with 0 as its line count. Document 12,
    // supplier 9 and program 0 make the number 120900.
    EXPECT_EQ(FileBytes(name),
              Cp1251Lines({" tolvaro v1.101, Аптека 1;123;0;120900;15.03.2026 09:05:07;14.03.2026 18:30:00"}));

    const int sample = AddSampleOrder();
    Order->LoadOrder(sample, 7);
    // DecimalSep is '*' after loading, which stands for the workstation's mark, so a point set
    // here after the load still reaches the file.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    EXPECT_TRUE(FileBytes(Order->WriteOrderFile0()).endsWith("B-2;3;10.1\r\n"));
}

// No extension: the bare number, without a trailing dot.
TEST_F(OrderFixture, OrderFileNameStaysInTheTempFolder)
{
    const int id = AddSampleOrder();
    Order->LoadOrder(id, 7);
    const QDir temp(Vars->TempPath);
    // Spaces around the extension are dropped, its case is kept, and of a path only what follows
    // the last dot or slash remains: "../../evil" becomes "evil" and "a/b/../c" becomes "c". When
    // nothing remains, as with ".." or " . ", the name has no extension at all.
    const std::pair<const char *, const char *> cases[] = {
        {" TXT ", "570700.TXT"},   {"zak", "570700.zak"},          {"../../evil", "570700.evil"},
        {"..\\x", "570700.x"},     {"a/b/../c", "570700.c"},       {"..", "570700"},
        {"", "570700"},            {" . ", "570700"},
    };
    for (const auto &[ext, file] : cases) {
        // Set inside the loop and after LoadOrder, which would put "txt" back.
        Order->FileExt = QString::fromLatin1(ext);
        EXPECT_EQ(Order->WriteOrderFile2(), temp.absoluteFilePath(QString::fromLatin1(file))) << ext;
    }
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("evil"))));
}

TEST_F(OrderFixture, OrderFileFailureIsLoggedAndGivesNoName)
{
    const int id = AddSampleOrder();
    Order->LoadOrder(id, 7);
    // Removing the folder is what makes the write fail. The writer does not create it again; it
    // gives an empty name, and the caller must not go on with that as a file.
    ASSERT_TRUE(QDir(Vars->TempPath).removeRecursively());
    EXPECT_TRUE(Order->WriteOrderFile1().isEmpty());
    ASSERT_EQ(OrderLog.size(), 1);
    EXPECT_TRUE(OrderLog[0].Message.startsWith(QStringLiteral("Файл заказа не создан (Не удалось записать файл ")))
        << OrderLog[0].Message.toStdString();
    EXPECT_TRUE(OrderLog[0].Error);
    EXPECT_FALSE(OrderLog[0].Header);
}

// ---------------------------------------------------------------- text export

TEST_F(OrderFixture, ExportWritesLinesOfOnePartOrOfAllParts)
{
    const int id = AddSampleOrder();
    AddPart(id, 9);
    // A separator or a line break inside a name would split the record.
    AddLine(id, 9, QStringLiteral("C-3"), QStringLiteral("Бинт;\r\nстерильный"), QStringLiteral("Завод\nДва"), 0,
            QVariant(), 4.25, 7);
    Commit();
    const QString file = Dir.filePath(QStringLiteral("export.txt"));

    // Supplier 9 has one line. In its name the semicolon and the CRLF each become a space, hence
    // the two spaces in "Бинт  стерильный", and the line feed in the maker's name becomes one. The
    // record keeps its four fields and its closing semicolon.
    ASSERT_TRUE(TOrder::ExportOrderTXT(file, id, 9));
    EXPECT_EQ(FileBytes(file), Cp1251Lines({"Бинт  стерильный;Завод Два;7;4,25;"}));

    // Supplier 0 stands for all parts of the order. The lines are looked up with contains, so the
    // order in which the parts are written is left open.
    ASSERT_TRUE(TOrder::ExportOrderTXT(file, id, 0));
    const QStringList all = CodePage::FromCp1251(FileBytes(file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(all.size(), 3);
    EXPECT_TRUE(all.contains(QStringLiteral("Анальгин таб. 500мг №10;Фармстандарт;2;12,5;")));
    EXPECT_TRUE(all.contains(QStringLiteral("Амоксициллин капсулы 250 мг №16 блистер;Завод;3;10,1;")));

    // The file of the export above has to go first, otherwise its mere presence would hide whether
    // the failed calls create one. An export that finds no lines gives false and leaves no empty
    // file behind.
    QFile::remove(file);
    EXPECT_FALSE(TOrder::ExportOrderTXT(file, id, 14));
    EXPECT_FALSE(TOrder::ExportOrderTXT(file, id + 100, 0));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// ---------------------------------------------------------------- text import

class OrderImportFixture : public OrderFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the goods below are added to the database it
        // prepares.
        OrderFixture::SetUp();
        // Tests compare stored lines sorted by goods ID and expect GoodsA before GoodsB, so A-1
        // has to be added first.
        GoodsA = AddGoods(7, QStringLiteral("A-1"), QStringLiteral("Анальгин"), 12.5);
        GoodsB = AddGoods(7, QStringLiteral("b-2"), QStringLiteral("Бинт"), 3.4);
        // This item belongs to supplier 9. An order file for supplier 7 that names C-3 must get
        // "not found", which proves that codes are looked up within the supplier and not in the
        // whole price list.
        AddGoods(9, QStringLiteral("C-3"), QStringLiteral("Чужой"), 1.0);
        Commit();
    }
    QString WriteImport(const QString &name, const QStringList &lines)
    {
        return WriteFile(name, lines);
    }
    // The imported order lines: goods ID, quantity, price.
    QList<QVariantList> ImportedLines()
    {
        // An open transaction is ended before the query, so the rows are read as they stand after
        // the import and not as an earlier transaction saw them.
        if (Tr->Active())
            Commit();
        return Rows("select GOODSID, QUANTITY, PRICE from ORDER_BODY order by GOODSID");
    }
    int GoodsA = 0, GoodsB = 0;
};

// The first line holds the receiving point and the supplier, the others a goods code and a
// quantity. Spaces around a field are dropped and further fields are ignored. Prices are not in
// the file: the 12.5 and 3.4 stored with the lines come from the price list.
TEST_F(OrderImportFixture, GoodFileCreatesNumberedPreparedPartAndIsDeleted)
{
    const QString file = WriteImport(QStringLiteral("order.txt"),
                                     {QString::number(Point) + "; 7; ignored", "A-1;5", " b-2 ; 2 ;x"});
    ASSERT_TRUE(Order->ImportOrderTXT(file)) << OrderMessages().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(OrderLog.isEmpty());

    const auto header = Rows("select s.POINTID, s.DOCNOM, h.SUPPLIERID, h.STATUSID from ORDER_SUMMARY s "
                             "join ORDER_HEADER h on h.ORDERID = s.ID");
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toInt(), Point);
    // The file has no document number; the import gives the order one, through the
    // ORDER_GET_DOCNOM procedure that a later test makes fail.
    EXPECT_GT(header[0][1].toInt(), 0);
    EXPECT_EQ(header[0][2].toInt(), 7);
    EXPECT_EQ(header[0][3].toInt(), 2);
    const auto lines = ImportedLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (QVariantList{GoodsA, 5, 12.5}));
    EXPECT_EQ(lines[1], (QVariantList{GoodsB, 2, 3.4}));
}

TEST_F(OrderImportFixture, BadAndUnknownLinesAreLoggedAndSkipped)
{
    const QString file = WriteImport(QStringLiteral("order.txt"),
                                     {QString::number(Point) + ";7", "  no separator  ", "ZZZ;4", "C-3;1", "A-1;",
                                      "b-2;-3", ";9", "A-1;4"});
    // One usable line is enough for true. The result says that an order was stored, not that the
    // whole file was taken; the log and the rejected folder tell the rest.
    ASSERT_TRUE(Order->ImportOrderTXT(file));
    const QStringList messages = OrderMessages();
    // Six refused lines leave two messages each, the line itself without its outer spaces and then
    // the reason, and the closing message makes 13. The last line, "A-1;4", is not reported as a
    // repeat, because the earlier "A-1;" was refused and put nothing in the order.
    ASSERT_EQ(messages.size(), 13) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.mid(0, 12), (QStringList{"no separator", "Строка не распознана", "ZZZ;4",
                                                "Товар с кодом ZZZ не найден", "C-3;1", "Товар с кодом C-3 не найден",
                                                "A-1;", "Количество '' - пустое значение", "b-2;-3",
                                                "Количество '-3' - отрицательное значение", ";9",
                                                "Товар с кодом  не найден"}));
    // The lines not taken stay readable: the file moves to rejected/ beside it.
    const QString kept = Dir.filePath(QStringLiteral("rejected/order.txt"));
    EXPECT_EQ(messages.last(),
              "Заказ загружен не полностью (не принято строк: 6), файл перемещён в " + kept);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(kept));
    for (const TOrderLog &l : OrderLog) {
        EXPECT_TRUE(l.Header);
        EXPECT_TRUE(l.Error);
    }
    // The lines of an empty or a negative quantity are refused, not taken as 0.
    const auto lines = ImportedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], (QVariantList{GoodsA, 4, 12.5}));
}

// Order files as other programs and hands write them, against the stored order and the files left:
// a repeated code adds up, quantities are read by their column's rule, the receiving point must be a
// stored one (none or 0: the default point), a byte-order mark is read past.
TEST_F(OrderImportFixture, OrderFilesAgainstTheStoredOrderAndTheFilesLeft)
{
    const int other = AddPoint(QStringLiteral("Аптека 2"));
    const int goodsC = AddGoods(7, QStringLiteral("Ц-1"), QStringLiteral("Цитрамон"), 2.5);
    Commit();
    const QString point = QString::number(Point);
    // Where the file ends up: Deleted when nothing was refused, Rejected when an order was stored
    // without some of its lines, Kept in its place when no order was stored and it can be tried
    // again.
    enum TLeft { Deleted, Kept, Rejected };
    struct Case {
        const char *Name;
        QByteArray Bytes;
        int Default;                // the default point, 0: none
        int StoredPoint;            // 0: nothing stored
        QList<QVariantList> Lines;  // goods, quantity
        TLeft Left;
        QStringList Log;            // what the exchange log says, in order
    };
    const auto cp1251 = [](const QStringList &Lines) { return Cp1251Lines(Lines); };
    const QString file = Dir.filePath(QStringLiteral("order.txt"));
    const QString rejected = Dir.filePath(QStringLiteral("rejected/order.txt"));
    // The text counts one refused line, so every case that ends in Rejected has just one bad line.
    const QString partly = QStringLiteral("Заказ загружен не полностью (не принято строк: 1), файл перемещён в ") + rejected;
    // The limit of 999 999 applies to the sum as well: after 999999 a further 1 is refused and the
    // first quantity stays, not cut or replaced. 2147483648 is one more than an int holds and must
    // be refused, not wrapped. "+5" is a number here and "1e3" is not. The default point serves an
    // empty point or 0; an unknown, negative or unreadable one is refused even when a default
    // exists.
    const QList<Case> cases{
        {"repeated code", cp1251({point + ";7", "A-1;5", "b-2;1", " A-1 ;3"}), 0, Point, {{GoodsA, 8}, {GoodsB, 1}},
         Deleted, {"A-1 ;3", "Товар с кодом A-1 указан повторно: количества сложены (5 + 3 = 8)"}},
        {"huge quantity", cp1251({point + ";7", "A-1;99999999999", "b-2;2"}), 0, Point, {{GoodsB, 2}}, Rejected,
         {"A-1;99999999999", "Количество '99999999999' - больше 999 999", partly}},
        {"beyond int", cp1251({point + ";7", "A-1;2147483648", "b-2;2"}), 0, Point, {{GoodsB, 2}}, Rejected,
         {"A-1;2147483648", "Количество '2147483648' - больше 999 999", partly}},
        {"fraction", cp1251({point + ";7", "A-1;5,5", "b-2;2"}), 0, Point, {{GoodsB, 2}}, Rejected,
         {"A-1;5,5", "Количество '5,5' - не целое число", partly}},
        {"digits and text", cp1251({point + ";7", "A-1;5шт", "b-2;2"}), 0, Point, {{GoodsB, 2}}, Rejected,
         {"A-1;5шт", "Количество '5шт' - неправильное число", partly}},
        {"sum beyond the rule", cp1251({point + ";7", "A-1;999999", "A-1;1", "b-2;2"}), 0, Point,
         {{GoodsA, 999999}, {GoodsB, 2}}, Rejected,
         {"A-1;1", "Товар с кодом A-1 указан повторно: сумма количеств больше 999 999", partly}},
        {"numbers as programs write them", cp1251({point + ";7", "A-1;+5", "b-2;1e3"}), 0, Point, {{GoodsA, 5}},
         Rejected, {"b-2;1e3", "Количество '1e3' - неправильное число", partly}},
        {"empty quantity", cp1251({point + ";7", "A-1;2", "b-2;"}), 0, Point, {{GoodsA, 2}}, Rejected,
         {"b-2;", "Количество '' - пустое значение", partly}},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + (point + ";7\r\nЦ-1;4\r\n").toUtf8(), 0, Point, {{goodsC, 4}}, Deleted, {}},
        {"no point takes the default", cp1251({";7", "A-1;1"}), other, other, {{GoodsA, 1}}, Deleted, {}},
        {"point 0 takes the default", cp1251({"0;7", "A-1;1"}), other, other, {{GoodsA, 1}}, Deleted, {}},
        {"no point and no default", cp1251({"0;7", "A-1;1"}), 0, 0, {}, Kept,
         {"Получатель не указан, а получатель по умолчанию не задан: заказ не загружен (" + file + ")"}},
        {"point not stored", cp1251({"999;7", "A-1;1"}), other, 0, {}, Kept,
         {"Получатель 999 не найден в справочнике: заказ не загружен (" + file + ")"}},
        {"negative point", cp1251({"-1;7", "A-1;1"}), other, 0, {}, Kept,
         {"Получатель '-1' - отрицательное значение: заказ не загружен (" + file + ")"}},
        {"unreadable point", cp1251({"abc;7", "A-1;1"}), other, 0, {}, Kept,
         {"Получатель 'abc' - неправильное число: заказ не загружен (" + file + ")"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // ORDER_BODY is read below without a filter by order, so each case relies on this delete
        // taking the earlier order's lines along with it.
        Exec("delete from ORDER_SUMMARY");
        // One statement sets the flag for the case's point and clears it for the others. With 0 no
        // point matches, which leaves the directory without a default.
        Exec("update POINTS set DEFAULTPOINT = iif(ID = :P, 1, 0)", {{"P", c.Default}});
        Commit();
        // A rejected/order.txt left by an earlier case would satisfy the check of this one, since
        // all cases use the same file name.
        QDir(Dir.filePath(QStringLiteral("rejected"))).removeRecursively();
        OrderLog.clear();
        {
            // The inner block closes the file, so its bytes are on disk before the import opens
            // it. They are written raw because one case is UTF-8 with a byte-order mark.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.Bytes);
        }
        EXPECT_EQ(Order->ImportOrderTXT(file), c.StoredPoint != 0);
        EXPECT_EQ(OrderMessages(), c.Log);
        EXPECT_EQ(QFileInfo::exists(file), c.Left == Kept);
        EXPECT_EQ(QFileInfo::exists(rejected), c.Left == Rejected);
        const auto parts = Rows("select s.POINTID, h.STATUSID from ORDER_SUMMARY s join ORDER_HEADER h on h.ORDERID = s.ID");
        ASSERT_EQ(parts.size(), c.StoredPoint != 0 ? 1 : 0);
        // No order means no row to look at, and parts[0] would be out of range.
        if (c.StoredPoint == 0)
            continue;
        EXPECT_EQ(parts[0][0].toInt(), c.StoredPoint);
        EXPECT_EQ(parts[0][1].toInt(), 2);
        QList<QVariantList> lines;
        for (const QVariantList &l : Rows("select GOODSID, QUANTITY from ORDER_BODY order by GOODSID"))
            lines << QVariantList{l[0].toInt(), l[1].toInt()};
        EXPECT_EQ(lines, c.Lines);
    }
}

// The log spells out the first 100 lines of one kind of error and sums up the rest, so a file for
// the wrong supplier does not flood it.
TEST_F(OrderImportFixture, AFloodOfUnknownGoodsIsSummedUp)
{
    QStringList lines{QString::number(Point) + ";7", "A-1;1"};
    for (int i = 0; i < 140; ++i)
        lines << QStringLiteral("Z%1;1").arg(i);
    const QString file = WriteImport(QStringLiteral("order.txt"), lines);
    ASSERT_TRUE(Order->ImportOrderTXT(file));
    const QStringList messages = OrderMessages();
    // 100 unknown codes at two messages each make 200, then come the summary of the other 40 and
    // the closing message. Z99 is the hundredth code, so its line stands at index 198. The closing
    // message still counts all 140 refused lines.
    ASSERT_EQ(messages.size(), 202);
    EXPECT_EQ(messages[198], "Z99;1");
    EXPECT_EQ(messages[200], "… ещё 40 строк с той же ошибкой");
    EXPECT_TRUE(messages.last().startsWith("Заказ загружен не полностью (не принято строк: 140)"));
    EXPECT_EQ(ImportedLines().size(), 1);
}

// When every line is refused, no empty order is left in the database. The file stays where it was
// and does not go to the rejected folder, which is for files whose order was stored in part.
TEST_F(OrderImportFixture, FileWithoutUsableLineStoresNothingAndIsKept)
{
    const QString file = WriteImport(QStringLiteral("order.txt"), {QString::number(Point) + ";7", "bad", "ZZZ;1"});
    EXPECT_FALSE(Order->ImportOrderTXT(file));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(OrderMessages().last(), QStringLiteral("Заказ не записан: нет ни одной строки с товаром (") + file + ")");
    EXPECT_EQ(Count("ORDER_SUMMARY"), 0);
    EXPECT_EQ(Count("ORDER_HEADER"), 0);
}

TEST_F(OrderImportFixture, RejectedFilesAreKept)
{
    struct Case {
        QStringList Lines;
        const char *Message;
    };
    // These files fail before any goods line is looked at: one has no line after the head, one has
    // a head without a separator, and one has an empty head. Each leaves a single message that
    // names the file.
    const QList<Case> cases{
        {{QString::number(Point) + ";7"}, "В Файл меньше двух строк ("},
        {{"17", "A-1;1"}, "В Файл не корректна первая строка ("},
        {{"", "A-1;1"}, "В Файл не корректна первая строка ("},
    };
    for (const Case &c : cases) {
        OrderLog.clear();
        const QString file = WriteImport(QStringLiteral("order.txt"), c.Lines);
        EXPECT_FALSE(Order->ImportOrderTXT(file));
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(OrderMessages(), QStringList{QString::fromUtf8(c.Message) + file + ")"});
    }
    OrderLog.clear();
    const QString missing = Dir.filePath(QStringLiteral("none.txt"));
    EXPECT_FALSE(Order->ImportOrderTXT(missing));
    EXPECT_EQ(OrderMessages(), QStringList{"Файл не найден (" + missing + ")"});
    EXPECT_EQ(Count("ORDER_SUMMARY"), 0);
}

TEST_F(OrderImportFixture, FailureAfterTheNewOrderRollsBackAndKeepsTheFile)
{
    // The procedure that numbers the order is replaced by one that divides by zero. It keeps its
    // name and parameter, so the import calls it as usual and fails at a point where the order's
    // row has already been added.
    Exec("alter procedure ORDER_GET_DOCNOM (IN_ORDERID integer) as declare variable X integer; "
         "begin X = 1 / 0; end");
    Commit();
    const QString file = WriteImport(QStringLiteral("order.txt"), {QString::number(Point) + ";7", "A-1;5"});
    EXPECT_FALSE(Order->ImportOrderTXT(file));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(OrderMessages().last(), QStringLiteral("Ошибка при записи заказа в БД (") + file + ")");
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("SP_ORDER_GET_DOCNOM")));
    // The row added before the failure must be gone, so the order and its number have to be
    // written in one transaction.
    EXPECT_EQ(Count("ORDER_SUMMARY"), 0);
    EXPECT_EQ(Count("ORDER_BODY"), 0);
    // The write transaction is shared by the whole data module. Left open here, it would still
    // hold the failed work when the next import starts.
    EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());
}

TEST_F(OrderImportFixture, ALineTheDatabaseRefusesLeavesTheWholeOrderUnstored)
{
    // Lines of quantity 13 fail in the database.
    Exec("alter procedure ORDER_ADD_STRING (IN_ORDERID integer, IN_SUPPLIERID integer, IN_GOODSID integer, "
         "IN_QUANTITY integer, IN_PRICE double precision) returns (OUT_ID integer) as declare variable X integer; "
         "begin if (IN_QUANTITY = 13) then X = 1 / 0; "
         "insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) "
         "values (:IN_ORDERID, :IN_SUPPLIERID, :IN_GOODSID, :IN_QUANTITY, :IN_PRICE) returning ID into :OUT_ID; end");
    // The new procedure takes effect with this commit. It behaves like a plain insert except at
    // quantity 13, a number the import's own checks accept, so the refusal can come only from the
    // database.
    Commit();
    const QString point = QString::number(Point) + ";7";
    // The failing line first or last: nothing of the file is stored, the file stays for a later run, and
    // no box interrupts the run.
    for (const QStringList &lines : {QStringList{point, "A-1;13", "b-2;4"}, QStringList{point, "b-2;4", "A-1;13"}}) {
        SCOPED_TRACE(lines.join('|').toStdString());
        OrderLog.clear();
        const QString file = WriteImport(QStringLiteral("some.txt"), lines);
        EXPECT_FALSE(Order->ImportOrderTXT(file));
        EXPECT_TRUE(QFileInfo::exists(file));
        // The number of messages is asserted before two of them are read by index.
        ASSERT_EQ(OrderLog.size(), 2); // the engine's message, then the order not stored
        EXPECT_TRUE(OrderLog[0].Error);
        EXPECT_EQ(OrderLog[1].Message, QStringLiteral("Ошибка при записи заказа в БД (") + file + ")");
        EXPECT_TRUE(OrderLog[1].Error);
        EXPECT_TRUE(Script->Shown.isEmpty()) << Script->AllTexts().join('\n').toStdString();
        EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("SP_ORDER_ADD_STRING")));
        EXPECT_EQ(Count("ORDER_SUMMARY"), 0);
        EXPECT_EQ(Count("ORDER_BODY"), 0);
        EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());
    }
}

// The folder import takes files by their extension in either case and goes on after a file that
// fails: bad.txt has a head but no goods lines and stays, and c.csv is not looked at. An empty
// folder leaves nothing in the log.
TEST_F(OrderImportFixture, FolderImportTakesTxtFilesOfAnyCase)
{
    const QString folder = Dir.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString point = QString::number(Point) + ";7";
    const QString a = WriteImport(QStringLiteral("in/a.txt"), {point, "A-1;1"});
    const QString b = WriteImport(QStringLiteral("in/B.TXT"), {point, "b-2;2"});
    const QString bad = WriteImport(QStringLiteral("in/bad.txt"), {point});
    const QString other = WriteImport(QStringLiteral("in/c.csv"), {point, "A-1;3"});
    Order->OrderImportTXTDir(folder + "/");
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(bad));
    EXPECT_TRUE(QFileInfo::exists(other));
    // One order each for a.txt and B.TXT.
    EXPECT_EQ(Count("ORDER_SUMMARY"), 2);

    const QString empty = Dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    OrderLog.clear();
    Order->OrderImportTXTDir(empty + "/");
    EXPECT_TRUE(OrderLog.isEmpty());
}

// A file another run has taken (another workstation reading the same folder) is left alone: the folder
// import passes it by without counting it, with one line, the menu's import of it says so and changes nothing.
TEST_F(OrderImportFixture, AFileAnotherRunHasTakenIsLeftAlone)
{
    const QString folder = Dir.filePath(QStringLiteral("in")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString point = QString::number(Point) + ";7";
    const QString free = WriteImport(QStringLiteral("in/a.txt"), {point, "A-1;1"});
    // A taken file bears its old name, then "~", the run's own name, "-" and a number. The import
    // knows from the name alone that the file is in another run's hands.
    const QString held = WriteImport(QStringLiteral("in/b.txt~abcdefghijklmnop-1"), {point, "b-2;2"});
    // The result counts the files the run was left with, such as those it could not store with the
    // database away or those still being written. A file held by another run is not one of them,
    // hence 0 although b.txt is still in the folder.
    EXPECT_EQ(Order->OrderImportTXTDir(folder), 0);
    EXPECT_FALSE(QFileInfo::exists(free));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("b.txt~abcdefghijklmnop-1")});
    EXPECT_EQ(Count("ORDER_SUMMARY"), 1);
    // Passed over with one line of the run, not in silence.
    EXPECT_EQ(OrderMessages(), QStringList{"Файлы загружает другое рабочее место или другой запуск программы, "
                                           "пропущено: 1 (b.txt~abcdefghijklmnop-1)"});

    OrderLog.clear();
    EXPECT_FALSE(Order->ImportOrderTXT(held));
    EXPECT_EQ(OrderMessages(), QStringList{"Файл загружает другое рабочее место или другой запуск программы (" +
                                           held + ")"});
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_EQ(Count("ORDER_SUMMARY"), 1);
}

// Files a run took and left when it ended (killed, crashed) are taken by the next run: one whose order
// that run had stored is not stored again (removed, or moved to rejected/ when lines of it were not
// taken); one it had not stored is stored now, once.
TEST_F(OrderImportFixture, FilesARunLeftTakenAreStoredOnce)
{
    const QString folder = Dir.filePath(QStringLiteral("in")) + QLatin1Char('/');
    // The test body also runs in a second process, started by EndedRun::Run below. That process
    // goes into this branch, takes the files and ends while it holds them, so the parent finds
    // what a killed run leaves behind. The branch has to stand before the parent's preparations,
    // which would write the files anew.
    if (EndedRun::InChild()) {
        // The child registers its run in the folder the parent passed on. With different
        // registries the parent could not find out that the run which holds the files has ended.
        SetRunRegistry(EndedRun::Registry());
        TTakenFile taken;
        for (const char *name : {"fresh.txt", "partly.txt", "stored.txt"})
            if (TakeFile(EndedRun::Folder() + QString::fromLatin1(name), taken) != TTakeResult::Taken)
                std::_Exit(1);
        EndedRun::End();
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString point = QString::number(Point) + ";7";
    WriteImport(QStringLiteral("in/fresh.txt"), {point, "A-1;1"});
    WriteImport(QStringLiteral("in/partly.txt"), {point, "A-1;2", "ZZZ;1"});
    WriteImport(QStringLiteral("in/stored.txt"), {point, "A-1;3"});
    SetRunRegistry(Dir.filePath(QStringLiteral("runs/")));
    // The registry's path outlives the test, so the guard resets it on every way out, an early
    // return from an ASSERT included.
    const auto reset = qScopeGuard([] { SetRunRegistry(QString()); });
    EndedRun::Run(RunRegistry(), folder);
    // Sorted by name, the files come as fresh, partly, stored. The loop below counts on that when
    // it marks numbers 1 and 2 as already stored.
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(left.size(), 3);
    // The run had stored two of them (with the lines of partly.txt not all taken) when it ended.
    for (int i : {1, 2}) {
        Exec("insert into ORDER_SUMMARY (ID, DOCNOM) values (:I, :N)", {{"I", 900 + i}, {"N", 900 + i}});
        // The record's key is the SHA-256, in hex, of the file's name as it was taken, with the
        // run's suffix and without the folder. LINESLEFT is 1 for partly.txt because of its
        // unknown ZZZ, and 0 for stored.txt; it decides whether the file is moved or removed.
        Exec("insert into ORDER_FILES (TAKEN, ORDERID, LINESLEFT) values (:T, :I, :L)",
             {{"T", QString::fromLatin1(QCryptographicHash::hash(left[i].toUtf8(), QCryptographicHash::Sha256).toHex())},
              {"I", 900 + i},
              {"L", i == 1 ? 1 : 0}});
    }
    Commit();

    // Without the database it is not known whether they were stored: nothing is stored, and each keeps
    // the name of its first taking.
    DB->SetConnected(false);
    EXPECT_EQ(Order->OrderImportTXTDir(folder), 3);
    DB->SetConnected(true);
    ASSERT_TRUE(DB->IsConnected());
    // The names must stay the same to the letter, since the key of ORDER_FILES is made from them.
    // Under a new name the record would not be found and the order would be stored a second time.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), left);
    OrderLog.clear();

    EXPECT_EQ(Order->OrderImportTXTDir(folder), 0) << OrderMessages().join('\n').toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << OrderMessages().join('\n').toStdString();
    EXPECT_EQ(QDir(folder + "rejected").entryList(QDir::Files), QStringList{QStringLiteral("partly.txt")});
    // The two orders inserted above and the one from fresh.txt.
    EXPECT_EQ(Count("ORDER_SUMMARY"), 3);
    // The inserted orders have no lines, so this one line of fresh.txt shows that nothing of the
    // other two files was written again.
    EXPECT_EQ(ImportedLines(), (QList<QVariantList>{{GoodsA, 1, 12.5}}));
    EXPECT_TRUE(OrderMessages().contains("Заказ из файла " + folder + "stored.txt уже записан, файл удалён"))
        << OrderMessages().join('\n').toStdString();
    EXPECT_TRUE(OrderMessages().contains("Заказ из файла " + folder + "partly.txt уже записан, файл перемещён в " +
                                         folder + "rejected/partly.txt"))
        << OrderMessages().join('\n').toStdString();
    // Its files finished, the ended run is forgotten.
    const QString ended = left[0].section(QLatin1Char('~'), 1).section(QLatin1Char('-'), 0, 0);
    // The run's name is what stands between "~" and "-": from "b.txt~abcdefghijklmnop-1" it would
    // be "abcdefghijklmnop". Its entry in the registry may go only when no file waits for it any
    // more.
    EXPECT_FALSE(QFileInfo::exists(RunRegistry() + ended)) << ended.toStdString();
}

// An order file of a name as long as a folder holds is stored, and a run that was killed with it taken
// leaves it to the next run; its lines not taken go to rejected/ under the name it had.
TEST_F(OrderImportFixture, FilesOfLongNamesAreStored)
{
    const QString folder = Dir.filePath(QStringLiteral("in")) + QLatin1Char('/');
    // Builds a name of exactly the given size in bytes, not in characters, because that is what
    // the file system limits. The Cyrillic letter takes two bytes in UTF-8 and a Latin one makes
    // up an odd size: for 217 there are 4 bytes of ".txt", 212 of 106 letters, and one "a". Parent
    // and child both need the same names, so it stands before the branch.
    const auto nameOf = [](int Bytes) {
        QString name = QStringLiteral(".txt");
        while (QFile::encodeName(name).size() + 2 <= Bytes)
            name.prepend(QChar(0x0437)); // "з"
        if (QFile::encodeName(name).size() < Bytes)
            name.prepend(QLatin1Char('a'));
        return name;
    };
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        TTakenFile taken;
        // A suffix such as "~abcdefghijklmnop-1" has 19 bytes, so a name of 236 reaches 255 with
        // it, the usual limit for one file name. 217 stays well below that.
        for (int bytes : {217, 236})
            if (TakeFile(EndedRun::Folder() + nameOf(bytes), taken) != TTakeResult::Taken)
                std::_Exit(1);
        EndedRun::End();
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString point = QString::number(Point) + ";7";
    for (int bytes : {217, 236})
        WriteImport("in/" + nameOf(bytes), {point, "A-1;1"});
    SetRunRegistry(Dir.filePath(QStringLiteral("runs/")));
    const auto reset = qScopeGuard([] { SetRunRegistry(QString()); });
    EndedRun::Run(RunRegistry(), folder);
    // With a suffix of 19 bytes, names of 238 and 255 would pass the limit, so such files cannot
    // simply be taken by lengthening their name. The unknown ZZZ sends each of them to the
    // rejected folder, where the full original name must be back.
    for (int bytes : {200, 238, 255})
        WriteImport("in/" + nameOf(bytes), {point, "b-2;2", "ZZZ;1"});

    EXPECT_EQ(Order->OrderImportTXTDir(folder), 0) << OrderMessages().join('\n').toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << OrderMessages().join('\n').toStdString();
    // Two files the ended run had taken and three new ones.
    EXPECT_EQ(Count("ORDER_SUMMARY"), 5);
    QStringList rejected{nameOf(200), nameOf(238), nameOf(255)};
    // Both lists are sorted the same way, since a directory listing may order such names
    // differently.
    rejected.sort();
    QStringList moved = QDir(folder + "rejected").entryList(QDir::Files);
    moved.sort();
    EXPECT_EQ(moved, rejected);
    EXPECT_TRUE(OrderMessages().contains("Заказ загружен не полностью (не принято строк: 1), файл перемещён в " +
                                         folder + "rejected/" + nameOf(255)))
        << OrderMessages().join('\n').toStdString();
}

// The record that a taken file was stored outlives its order: a file left by a run that ended between
// its order's commit and the file's removal is finished, not stored again, after that order was merged
// into another or deleted.
TEST_F(OrderImportFixture, AFileLeftTakenIsNotStoredAgainAfterItsOrderWentAway)
{
    const QString folder = Dir.filePath(QStringLiteral("in")) + QLatin1Char('/');
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        TTakenFile taken;
        for (const char *name : {"deleted.txt", "merged.txt"})
            if (TakeFile(EndedRun::Folder() + QString::fromLatin1(name), taken) != TTakeResult::Taken)
                std::_Exit(1);
        EndedRun::End();
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString point = QString::number(Point) + ";7";
    WriteImport(QStringLiteral("in/deleted.txt"), {point, "A-1;1"});
    WriteImport(QStringLiteral("in/merged.txt"), {point, "b-2;2"});
    SetRunRegistry(Dir.filePath(QStringLiteral("runs/")));
    const auto reset = qScopeGuard([] { SetRunRegistry(QString()); });
    EndedRun::Run(RunRegistry(), folder);
    // Sorted, the file of the order to be deleted comes first and that of the order to be merged
    // second; orders below keeps the same sequence.
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(left.size(), 2);

    // The run had stored both orders; then one was deleted and the other merged into a new order.
    QList<int> orders;
    for (const QString &name : left) {
        const int id = AddOrder(7, 0);
        Exec("insert into ORDER_FILES (TAKEN, ORDERID, LINESLEFT) values (:T, :I, 0)",
             {{"T", QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex())},
              {"I", id}});
        orders << id;
    }
    Commit();
    // Supplier 0 takes the whole order, not one part of it.
    Call("ORDER_DEL", {{"IN_ID", orders[0]}, {"IN_SUPPLIERID", 0}});
    const int target = AddOrder(7, 0);
    Call("ORDER_UNITE", {{"IN_ORDER1", target}, {"IN_ORDER2", orders[1]}, {"IN_SUPPLIERID", 0}});
    Commit();
    // Only the target of the merge remains. Neither order named in ORDER_FILES exists now, so an
    // import that looked for the order itself instead of the record would store both files again.
    ASSERT_EQ(Count("ORDER_SUMMARY"), 1);

    OrderLog.clear();
    EXPECT_EQ(Order->OrderImportTXTDir(folder), 0) << OrderMessages().join('\n').toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << OrderMessages().join('\n').toStdString();
    EXPECT_EQ(Count("ORDER_SUMMARY"), 1);
    EXPECT_EQ(OrderMessages(), (QStringList{"Заказ из файла " + folder + "deleted.txt уже записан, файл удалён",
                                            "Заказ из файла " + folder + "merged.txt уже записан, файл удалён"}));
    // Finishing a file whose order is already stored is information, not an error, even though
    // that order can no longer be found.
    for (const TOrderLog &line : OrderLog)
        EXPECT_FALSE(line.Error) << line.Message.toStdString();
}

// An order file is read only when its writer is done with it: one written in two halves with an
// import between is left whole for a later run, by the folder import and by the menu's alike; one
// that grows while it is read stores nothing and stays whole under its name.
TEST_F(OrderImportFixture, AnOrderFileStillBeingWrittenIsLeftForALaterRun)
{
    const QString folder = Dir.filePath(QStringLiteral("in")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(folder));
    // With 30 seconds set, a file changed more recently than that counts as still being written.
    // The guard below puts back 0 so that other tests can import files they have just written.
    SetFileSettleSeconds(30);
    const auto reset = qScopeGuard([] { SetFileSettleSeconds(0); });
    // Moves the time of the last change 60 seconds back, past the 30 that are waited for, so the
    // test need not sleep. The file is opened for appending because its time can be set only while
    // it is open and its contents must stay.
    const auto settled = [](const QString &File) {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    };
    // Gives back the file's path, and therefore uses EXPECT_TRUE: the ASSERT macros return without
    // a value and compile only in functions that return void.
    const auto put = [&](const QString &Name, const QByteArray &Bytes) {
        QFile f(folder + Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return f.fileName();
    };
    const QByteArray first = Cp1251Lines({QString::number(Point) + ";7", "A-1;1"});
    const QByteArray second = Cp1251Lines({"b-2;2"});
    const QString file = put(QStringLiteral("order.txt"), first);
    EXPECT_EQ(Order->OrderImportTXTDir(folder), 1);
    EXPECT_FALSE(Order->ImportOrderTXT(file));
    // Two messages, one from the folder import and one from the direct import of the same file.
    EXPECT_EQ(OrderMessages().filter(QStringLiteral("Файл ещё записывается… (") + file + ")").size(), 2)
        << OrderMessages().join('\n').toStdString();
    EXPECT_EQ(FileBytes(file), first);
    EXPECT_EQ(Count("ORDER_SUMMARY"), 0);

    {
        // The block closes the file before its time is set back, since writing the second half
        // would make it recent again.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(second);
    }
    settled(file);
    OrderLog.clear();
    EXPECT_EQ(Order->OrderImportTXTDir(folder), 0) << OrderMessages().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(ImportedLines(), (QList<QVariantList>{{GoodsA, 1, 12.5}, {GoodsB, 2, 3.4}}));

    // The writer, its file open, adds a line while the import reads it.
    const QString growing = put(QStringLiteral("growing.txt"), Cp1251Lines({QString::number(Point) + ";7", "A-1;4", "ZZZ;1"}));
    settled(growing);
    // Opened before the import begins, so the writer goes on with the same file even after the
    // import has taken it. The time was set back first; otherwise the file would be passed over at
    // once and the growth during reading would not be tried.
    QFile writer(growing);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    const auto log = Order->OnLog;
    // The unknown ZZZ makes the import log a message while it is busy with the file, and the first
    // message triggers the write. isOpen() lets that happen once. The message is then passed on to
    // the usual handler, so OrderMessages still sees it.
    Order->OnLog = [&](const QString &m, bool header, bool error) {
        if (writer.isOpen()) {
            writer.write(second);
            writer.close();
        }
        log(m, header, error);
    };
    OrderLog.clear();
    EXPECT_EQ(Order->OrderImportTXTDir(folder), 1);
    // The handler refers to local variables of this test and must not outlive them.
    Order->OnLog = log;
    EXPECT_TRUE(OrderMessages().contains(QStringLiteral("Файл ещё записывается… (") + growing + ")"))
        << OrderMessages().join('\n').toStdString();
    // The file is back under its plain name, without the suffix of a taken one, so a later run
    // finds it as a new file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("growing.txt")});
    EXPECT_EQ(FileBytes(growing), Cp1251Lines({QString::number(Point) + ";7", "A-1;4", "ZZZ;1", "b-2;2"}));
    // The one order is from order.txt above; nothing of growing.txt was stored, not even the line
    // that was good when it was read.
    EXPECT_EQ(Count("ORDER_SUMMARY"), 1);
}

// Random damage to a valid file must end in one of two states: an order is stored and the file has
// left its place, or nothing is stored and the file is still there. The fixed seed repeats the
// same 60 files on every run, so a failure can be found again by its round number.
TEST_F(OrderImportFixture, MutatedFilesNeverCrashAndKeepFilesThatFailed)
{
    const QByteArray good = Cp1251Lines({QString::number(Point) + ";7;x", "A-1;5", "b-2;2;y", "ZZZ;1"});
    QRandomGenerator rng(1212);
    // Separators and line ends stand in it several times, which makes damage to the structure of
    // the file more frequent than a mere change of a digit.
    const QByteArray alphabet("0123456789;;;\r\n\r\n -A1b2\xC0\xFF\x00", 24);
    const QString file = Dir.filePath(QStringLiteral("fuzz.txt"));
    int imported = 0;
    for (int round = 0; round < 60; ++round) {
        QByteArray data = good;
        const int edits = 1 + rng.bounded(6);
        for (int i = 0; i < edits; ++i) {
            // Earlier edits may have removed everything, and a random position needs a range that
            // is not empty. Inserting at 0 still works then.
            const int pos = data.isEmpty() ? 0 : rng.bounded(data.size());
            const char ch = alphabet.at(rng.bounded(alphabet.size()));
            switch (rng.bounded(3)) {
            case 0: if (!data.isEmpty()) data[pos] = ch; break;
            case 1: data.insert(pos, ch); break;
            default: data.remove(pos, 1 + rng.bounded(4)); break;
            }
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        const int before = Count("ORDER_SUMMARY");
        const bool ok = Order->ImportOrderTXT(file);
        imported += ok ? 1 : 0;
        // Ends what the count before the import may have left open, so the next count sees the
        // order just stored.
        Commit();
        // Success always takes the file from its place, whether it was removed or went to the
        // rejected folder for its refused lines; a failure leaves it there.
        EXPECT_EQ(QFileInfo::exists(file), !ok) << round;
        EXPECT_EQ(Count("ORDER_SUMMARY"), before + (ok ? 1 : 0)) << round;
        EXPECT_FALSE(DB->IBTransactionWrite.InTransaction()) << round;
    }
    // The mutations reach both outcomes.
    EXPECT_GT(imported, 0);
    // If all the files were imported or none, the loop would have tried only one of the two
    // outcomes.
    EXPECT_LT(imported, 60);
}

// A goods item named 150 times: its quantities are added and all of it is stored; what is said is
// information only, its summary too, never an error.
TEST_F(OrderImportFixture, RepeatedCodesAreInformationNotErrors)
{
    QStringList lines{QString::number(Point) + ";7"};
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("A-1;1");
    const QString file = WriteImport(QStringLiteral("order.txt"), lines);
    ASSERT_TRUE(Order->ImportOrderTXT(file));
    const auto stored = ImportedLines();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][1].toInt(), 150);
    const QStringList messages = OrderMessages();
    ASSERT_FALSE(messages.isEmpty());
    // The first of the 150 lines is no repeat, which leaves 149. The log tells of 100 of them one
    // by one and sums up the other 49.
    EXPECT_EQ(messages.last(), "… ещё 49 строк с повторным кодом товара, количества сложены");
    for (const TOrderLog &l : OrderLog)
        EXPECT_FALSE(l.Error) << l.Message.toStdString();
    // Adding up quantities refuses no line, so the file is deleted as fully taken and not moved to
    // the rejected folder.
    EXPECT_FALSE(QFileInfo::exists(file));
}
