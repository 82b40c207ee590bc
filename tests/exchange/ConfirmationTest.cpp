// Order confirmations: the receipt notice and the detailed file, read and stored for the order
// part of the folder's own supplier.
#include "ImportFixture.h"

#include "exchange/ConfirmationDataModuleUnit.h"

namespace {

// Tests of loading order confirmations into the database, from short receipt notices to detailed
// files with goods lines. Load() writes a file, checks that it is recognised and passes it to the
// module with the number of the supplier's folder. The tests then look at three places: the
// module's fields, the log, and the tables for the confirmation and the order. One module and one
// database serve a whole test, so loops over cases delete the stored confirmations before the next
// load.
class Confirmation : public ImportFixture {
protected:
    // Both suppliers get a sent order numbered 1234 and goods coded A100. A match by number or
    // code alone could therefore hit the wrong supplier, and the tests would notice.
    void SetUp() override
    {
        ImportFixture::SetUp();
        AddSupplierBox(5, QStringLiteral("СИА"), QStringLiteral("sia"));
        AddSupplierBox(7, QStringLiteral("Протек"), QStringLiteral("protek"));
        Point = AddPoint(QStringLiteral("Аптека"));
        Goods = AddGoods(5, "A100", QStringLiteral("АСПИРИН"), 12.5, 17);
        Order = SentOrder(Point, 5, 1234, Goods);
        SentOrder(Point, 7, 1234, AddGoods(7, "A100", QStringLiteral("АСПИРИН"), 12.5, 17));
        Commit();
        Module.OnLog = Log.Event();
    }

    // Writes the lines in code page 1251 with the given line ending, always under the same file
    // name. The log is cleared first, so later checks see this load alone. Use it just for files
    // that should be recognised: the check inside fails the test otherwise, though loading still
    // goes on.
    bool Load(const QStringList &Lines, int Folder = 5, const QByteArray &Eol = "\r\n")
    {
        Log.Clear();
        const QString path = WriteBytes(FilePath("confirmation.txt"), Cp1251Lines(Lines, Eol));
        EXPECT_TRUE(TConfirmationDataModule::IsConfirmation(path));
        return Module.LoadConfirmation(path, Folder);
    }
    int Stored() { return Count("REFUSALS_HEADER"); }

    TConfirmationDataModule Module;
    // These are database ids. Order is the id of supplier 5's order, not its document number 1234,
    // which is what the files quote.
    int Point = 0, Goods = 0, Order = 0;
};

} // namespace

TEST_F(Confirmation, ReceiptNoticeIsStoredWithoutLines)
{
    // The three line endings must give the same result. The earlier confirmation is deleted in
    // each pass so that the count of one below holds.
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        Exec("delete from REFUSALS_HEADER");
        Commit();
        ASSERT_TRUE(Load({"CONFIRMATION 12340501.txt", "05.03.2010", "14:20:00"}, 5, eol));
        // The name 12340501 is read from its end: the last two digits are set aside, the two
        // before them are supplier 05, and the rest is order 1234.
        EXPECT_EQ(1234, Module.OrderDocNom);
        EXPECT_EQ(5, Module.SupplierID);
        EXPECT_EQ(QDate(2010, 3, 5), Module.AcceptDate);
        EXPECT_EQ(QTime(14, 20), Module.AcceptTime);
        EXPECT_TRUE(Log.Has(QStringLiteral("Загружено подтверждение получения заказа №1234")));
        EXPECT_TRUE(Log.Has(QStringLiteral("Подтверждение записано в БД")));
        EXPECT_EQ(1, Stored());
        EXPECT_EQ(0, Count("REFUSALS_BODY"));
        // Besides storing the confirmation, the load writes the acceptance date and time into the
        // order's part and sets its status to 4.
        const auto part = Rows("select ACCEPTDATE, ACCEPTTIME, STATUSID from ORDER_HEADER where ORDERID = :O",
                               {{"O", Order}}).first();
        EXPECT_EQ(QDate(2010, 3, 5), part[0].toDate());
        EXPECT_EQ(QTime(14, 20), part[1].toTime());
        EXPECT_EQ(4, part[2].toInt());
    }
}

TEST_F(Confirmation, NoDateOrTimeStoresNoAcceptanceTime)
{
    // A time counts only together with a date, so "14:20" after an empty date is dropped. None of
    // these gaps stops the load: a notice with no date at all is still stored.
    struct Case {
        QStringList Lines;
        QDate Date;
        QTime Time;
    } cases[] = {
        {{"CONFIRMATION 12340501.txt", "05.03.2010", ""}, QDate(2010, 3, 5), QTime()},
        {{"CONFIRMATION 12340501.txt", "", ""}, QDate(), QTime()},
        {{"CONFIRMATION 12340501.txt", "", "14:20"}, QDate(), QTime()},
        // What the mail client writes for a message without a Date header.
        {{"CONFIRMATION 12340501.txt", "30.12.1899", "00:00:00"}, QDate(), QTime()},
        {{"[dheader]", "12340501;05.03.2010;", "[dbody]"}, QDate(2010, 3, 5), QTime()},
        {{"[dheader]", "12340501;;10:00", "[dbody]"}, QDate(), QTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Lines.join("|").toStdString());
        Exec("delete from REFUSALS_HEADER");
        // Acceptance values left by the previous case would hide a load that writes none, so they
        // are emptied first.
        Exec("update ORDER_HEADER set ACCEPTDATE = null, ACCEPTTIME = null");
        Commit();
        ASSERT_TRUE(Load(c.Lines));
        EXPECT_EQ(c.Date, Module.AcceptDate);
        EXPECT_EQ(c.Time, Module.AcceptTime);
        const auto part = Rows("select ACCEPTDATE, ACCEPTTIME, STATUSID from ORDER_HEADER where ORDERID = :O",
                               {{"O", Order}}).first();
        EXPECT_EQ(c.Date, part[0].toDate());
        // A missing time must be stored as null. Midnight would look like a real time of
        // acceptance.
        EXPECT_TRUE(part[1].isNull()) << part[1].toString().toStdString();
        EXPECT_EQ(4, part[2].toInt());
        // The document itself is dated: the journal lists it by its date.
        EXPECT_EQ(c.Date.isValid() ? c.Date : QDate::currentDate(),
                  Scalar("select DOCDATE from REFUSALS_HEADER").toDate());
    }
}

TEST_F(Confirmation, OrderNumbersThatAreNotStored)
{
    // In order: a name without its extension, a name with no digits left for the order number, a
    // supplier other than the folder's, a number no sent order has, and a header line with two
    // values instead of three. The third is refused although supplier 7 does have an order 1234,
    // because the file came through the folder of supplier 5.
    struct Case {
        QStringList Lines;
        int DocNom, Supplier;
        QString Error;
    } cases[] = {
        {{"CONFIRMATION 12340501", "05.03.2010", "14:20"}, 0, 0, "Номер заказа в подтверждении не распознан"},
        {{"CONFIRMATION 0501.txt", "05.03.2010", "14:20"}, 0, 5, "Номер заказа в подтверждении не распознан"},
        {{"CONFIRMATION 12340701.txt", "05.03.2010", "14:20"}, 1234, 7,
         "Подтверждение заказа №1234 относится к другому поставщику (7)"},
        {{"CONFIRMATION 99990501.txt", "", ""}, 9999, 5, "Отправленный заказ №9999 поставщика 5 не найден"},
        {{"[dheader]", "12340501;05.03.2010"}, 0, 0,
         "Строка не распознана: количество значенией меньше 3 (12340501;05.03.2010)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Lines.join("|").toStdString());
        EXPECT_FALSE(Load(c.Lines));
        // The fields hold what was read before the refusal, and zero where reading failed. The
        // last case expects zeros right after one that left 9999 and 5, so each load must reset
        // them.
        EXPECT_EQ(c.DocNom, Module.OrderDocNom);
        EXPECT_EQ(c.Supplier, Module.SupplierID);
        ASSERT_FALSE(Log.Errors().isEmpty());
        EXPECT_TRUE(Log.Errors().first().startsWith(c.Error)) << Log.Errors().join("\n").toStdString();
        EXPECT_EQ(0, Stored());
    }
    // A notice of fewer than three lines can never be read: it is refused with its reason.
    Log.Clear();
    // Called without Load() because the expected message needs the file's path. RejectReason is
    // the bare reason, while the log entry also names the file.
    const QString path = WriteBytes(FilePath("short.txt"), Cp1251Lines({"CONFIRMATION 12340501.txt", "05.03.2010"}));
    EXPECT_FALSE(Module.LoadConfirmation(path, 5));
    EXPECT_EQ(QStringLiteral("в подтверждении получения заказа меньше трёх строк"), Module.RejectReason);
    EXPECT_EQ(QStringList{QStringLiteral("В подтверждении получения заказа меньше трёх строк (") + path + ")"},
              Log.Errors());
    EXPECT_EQ(0, Stored());
}

TEST_F(Confirmation, DetailedFileWithLines)
{
    // Gives the database a second known goods code, so that the refused line further down is
    // refused for its own unknown code.
    AddGoods(5, "B200", QStringLiteral("ЦИТРАМОН"), 7.5, 3);
    Commit();
    // The order number is taken from the digits of "No 1234-05-01". Blank lines are skipped, the
    // line between the header values and the body tag has no effect, and tags may have spaces
    // around them and any letter case.
    ASSERT_TRUE(Load({"[DHeader]", "", "No 1234-05-01;05.03.2010;14:20", "игнорируется",
                      " [dbody] ", "a100;17;10;8;12,50;12.60", "", "b200;3;5;5", "b200;3;5;5;7,5;1.2.3;лишнее;",
                      "b200;3;5;5;7,5;7,5", "nope;0;1;0;1;1"}));
    EXPECT_EQ(1234, Module.OrderDocNom);
    EXPECT_EQ(5, Module.SupplierID);
    EXPECT_EQ(QTime(14, 20), Module.AcceptTime);
    // Lines holds what was read, including the goods "nope": that line is well formed and fails
    // later, when it is stored. The assertion stops the test before a missing element could be
    // accessed.
    ASSERT_EQ(3u, Module.Lines.size());
    // The values of a body line are goods code, maker's code, ordered quantity, shipped quantity,
    // ordered price and shipped price. The code is put in upper case, and prices may use a comma
    // or a point.
    const TConfirmString &a = *Module.Lines[0];
    EXPECT_EQ(QStringLiteral("A100"), a.GoodsCode.Str());
    EXPECT_EQ(17, a.ManufCode);
    EXPECT_EQ(10, a.OrdQuantity);
    EXPECT_DOUBLE_EQ(12.5, a.OrdPrice);
    EXPECT_EQ(8, a.RefQuantity);
    EXPECT_DOUBLE_EQ(12.6, a.RefPrice);
    EXPECT_DOUBLE_EQ(7.5, Module.Lines[1]->RefPrice);
    EXPECT_TRUE(Log.Has(QStringLiteral("Строка не распознана: количество значенией меньше 6 (b200;3;5;5)")));
    // A line with a price that cannot be read is left out, not stored at 0.
    EXPECT_TRUE(Log.Has(QStringLiteral("b200;3;5;5;7,5;1.2.3;лишнее;")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Заказ отгрузки не распознана ('1.2.3' - неправильное число)")))
        << Log.Messages().join("\n").toStdString();
    EXPECT_TRUE(Log.Has(QStringLiteral("Дефектура загружена, 3 строк")));
    // The unknown goods code is refused by the database and skipped; the rest is stored.
    EXPECT_TRUE(Log.HasStart(QStringLiteral("Ошибка при добавлении строки дефектуры в БД (")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Подтверждение записано в БД")));
    EXPECT_EQ(3, Module.Refused); // two lines not read, one the database refused
    EXPECT_EQ(1, Stored());
    EXPECT_EQ(2, Count("REFUSALS_BODY"));
    EXPECT_EQ(0, Count("REFUSALS_BODY", "REFPRICE = 0"));
    // The order has a line for A100 alone, so the confirmation's B200 line is stored without
    // changing the order. A100 gets 8 shipped at 12.60.
    const auto line = Rows("select SQUANTITY, SPRICE from ORDER_BODY where ORDERID = :O", {{"O", Order}}).first();
    EXPECT_EQ(8, line[0].toInt());
    EXPECT_DOUBLE_EQ(12.6, line[1].toDouble());
}

TEST_F(Confirmation, DetailedHeaderVariants)
{
    // The second case has an extra line before the real header tag, and the third has no body tag
    // at all. Both are stored, with no goods lines. Seconds in the time are kept.
    struct Case {
        QStringList Lines;
        int DocNom;
        QTime Time;
        size_t Lines_;
    } cases[] = {
        {{"[dheader]", "12340501;05.03.2010;", "[dbody]", "a100;17;10;8;12,5;12,6"}, 1234, QTime(), 1},
        {{"CONFIRMATION [DHEADER]", "[dheader]", "12340501;05.03.2010;10:00:30", "[dbody]"}, 1234, QTime(10, 0, 30), 0},
        {{"[dheader]", "12340501;05.03.2010;10:00"}, 1234, QTime(10, 0), 0},
    };
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        for (const Case &c : cases) {
            Exec("delete from REFUSALS_HEADER");
            Commit();
            SCOPED_TRACE(c.Lines.join("|").toStdString() + " " + eol.toHex().toStdString());
            EXPECT_TRUE(Load(c.Lines, 5, eol));
            EXPECT_EQ(c.DocNom, Module.OrderDocNom);
            EXPECT_EQ(c.Time, Module.AcceptTime);
            EXPECT_EQ(c.Lines_, Module.Lines.size());
            EXPECT_TRUE(Log.Has(QStringLiteral("Подтверждение записано в БД")));
        }
    }
    // No line after the header tag.
    EXPECT_FALSE(Load({"[dheader]", "", ""}));
    // The file is recognised by its first line, but the blank lines after the tag carry no header
    // values, so loading fails.
    EXPECT_TRUE(Log.Has(QStringLiteral("Заголовок подтверждения [DHEADER] - не обнаружен")));
}

TEST_F(Confirmation, RecognisedByTheFirstNonEmptyLine)
{
    // Just the first non-empty line decides, with spaces and letter case ignored. "CONFIRMATION"
    // in the second line does not help a file that starts with "[header]", and an empty file is no
    // confirmation.
    struct Case {
        QStringList Lines;
        bool Is;
    } cases[] = {
        {{"", "  confirmation 1.txt"}, true}, {{"[DHEADER]"}, true}, {{" [dheader] "}, true},
        {{"[header]", "CONFIRMATION"}, false}, {{"sprprice"}, false}, {{}, false},
    };
    for (const Case &c : cases) {
        const QString path = WriteBytes(FilePath("c.txt"), Cp1251Lines(c.Lines));
        EXPECT_EQ(c.Is, TConfirmationDataModule::IsConfirmation(path)) << c.Lines.join("|").toStdString();
    }
    // A missing file is simply not recognised, without an exception, while loading one fails and
    // logs its path.
    EXPECT_FALSE(TConfirmationDataModule::IsConfirmation(FilePath("none.txt")));
    Log.Clear();
    EXPECT_FALSE(Module.LoadConfirmation(FilePath("none.txt"), 5));
    EXPECT_EQ(QStringList{QStringLiteral("Файл не найден (") + FilePath("none.txt") + ")"}, Log.Errors());
}

TEST_F(Confirmation, AFloodOfFaultyLinesIsSummedUpAndTheWorkShowsItsProgress)
{
    // 120 lines short of values, 150 of goods the database refuses, one that is stored.
    QStringList lines{"[dheader]", "12340501;05.03.2010;14:20", "[dbody]"};
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("b%1;3;5;5").arg(i);
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("nope%1;0;1;0;1;1").arg(i);
    lines << "a100;17;10;8;12,50;12.60";
    QList<QPair<int, int>> progress;
    // The callback refers to a local list while the module belongs to the fixture and lives
    // longer, so no load may run once this test's body has ended.
    Module.OnProgress = [&](int Max, int Position) { progress << qMakePair(Max, Position); };
    ASSERT_TRUE(Load(lines));
    // The 150 unknown goods and the good line are well formed and are read. The 120 short lines
    // never reach the list.
    EXPECT_EQ(151u, Module.Lines.size());
    EXPECT_EQ(1, Count("REFUSALS_BODY"));

    const QStringList errors = Log.Errors();
    EXPECT_EQ(errors.filter(QStringLiteral("количество значенией меньше 6 (b")).size(), 100);
    EXPECT_EQ(errors.filter(QStringLiteral("Ошибка при добавлении строки дефектуры в БД (")).size(), 100);
    // Each kind of error is logged 100 times and then summed up in one entry: 100 + 1 for the
    // short lines and 100 + 1 for the refused goods. Entry 100 is the first summary because
    // reading ends before storing begins.
    EXPECT_EQ(errors.size(), 100 + 1 + 100 + 1) << errors.mid(95).join("\n").toStdString();
    EXPECT_EQ(errors[100], QStringLiteral("… ещё 20 строк с той же ошибкой"));
    EXPECT_EQ(errors.last(), QStringLiteral("… ещё 50 строк с той же ошибкой"));
    // The error log keeps its first entries the same way.
    const QString errorLog = CodePage::FromCp1251(ReadFileBytes(Vars->AppPath + "ErrorLog.txt"));
    // The 100 single errors and their summary, all from the storing step.
    EXPECT_EQ(errorLog.count(QStringLiteral("Function: SaveConfirmationToDB")), 101);
    EXPECT_TRUE(errorLog.contains(QStringLiteral("Message:  … ещё 50 строк с той же ошибкой")));

    // The lines read, from the first to the last, then the lines stored.
    ASSERT_GE(progress.size(), 4);
    // Progress runs through two phases with different totals. Reading counts the file's 274 lines,
    // which are 3 + 120 + 150 + 1, and storing counts the 151 lines that were read.
    EXPECT_EQ(progress.first(), qMakePair(int(lines.size()), 0));
    EXPECT_TRUE(progress.contains(qMakePair(int(lines.size()), int(lines.size()))));
    EXPECT_TRUE(progress.contains(qMakePair(151, 0)));
    EXPECT_EQ(progress.last(), qMakePair(151, 151));
}

// What the confirmation's lines of the ordered goods give the order line (10 ordered at 20): shipped
// quantities added, prices weighted by quantity; a line with a number outside its column's rule is
// logged with its line, counted and left out, never stored as 0 or as written.
TEST_F(Confirmation, LinesReachTheOrderLineAddedUpAndWithinTheRules)
{
    // Follows each faulty line in the cases below. Without it no line would be accepted and the
    // whole file would be refused, as the end of this test shows.
    const QString good = "a100;17;10;8;12,50;12.60";
    // The price is the sum of quantity times price divided by the total quantity: (6 × 12.60 + 4 ×
    // 12.70) / 10 = 12.64. A line with quantity 0 has no weight, so 7 at 12.60 stays 12.60. If the
    // total is 0 there is nothing to divide by, and the price 12.70 is kept. The result is rounded
    // to two decimals: (0.01 + 2 × 0.02) / 3 gives 0.02. Among the refused quantities, 2147483648
    // is one more than a 32-bit int can hold.
    struct Case {
        QStringList Body;
        int Stored;            // confirmation lines stored
        int Refused;           // lines of the file left out
        QVariant Quantity;     // the order line's shipped quantity (null: none)
        double Price;          // and price
        QString Error;         // the reason logged after a refused line
    } cases[] = {
        // One goods in two lines (two series).
        {{"A100;17;10;6;12,50;12.60", "A100;17;10;4;12,50;12.70"}, 2, 0, 10, 12.64, ""},
        {{"a100;17;10;7;12,50;12.60", "a100;17;10;0;12,50;12.70"}, 2, 0, 7, 12.6, ""},
        {{"a100;17;10;0;12,50;12.70"}, 1, 0, 0, 12.7, ""},
        {{"a100;17;10;1;0,01;0,01", "a100;17;10;2;0,01;0,02"}, 2, 0, 3, 0.02, ""},
        // Numbers outside the rules of their columns.
        {{"a100;17;10;99999999999;12,50;12.60", good}, 1, 1, 8, 12.6, "Отгружено ('99999999999' - больше 999 999)"},
        {{"a100;17;10;2147483648;12,50;12.60", good}, 1, 1, 8, 12.6, "Отгружено ('2147483648' - больше 999 999)"},
        {{"a100;17;10;-8;12,50;12.60", good}, 1, 1, 8, 12.6, "Отгружено ('-8' - отрицательное значение)"},
        {{"a100;17;10;8шт;12,50;12.60", good}, 1, 1, 8, 12.6, "Отгружено ('8шт' - неправильное число)"},
        {{"a100;17;10;2,5;12,50;12.60", good}, 1, 1, 8, 12.6, "Отгружено ('2,5' - не целое число)"},
        {{"a100;17;-10;8;12,50;12.60", good}, 1, 1, 8, 12.6, "Заказано ('-10' - отрицательное значение)"},
        {{"a100;17;10;8;12,50;99999999999999", good}, 1, 1, 8, 12.6,
         "Заказ отгрузки не распознана ('99999999999999' - больше 99 999 999,99)"},
        {{"a100;17;10;8;12,50;1e300", good}, 1, 1, 8, 12.6,
         "Заказ отгрузки не распознана ('1E300' - неправильное число)"},
        {{"a100;17;10;8;12,50;-1", good}, 1, 1, 8, 12.6, "Заказ отгрузки не распознана ('-1' - отрицательное значение)"},
        {{"a100;17;10;8;1e15;12.60", good}, 1, 1, 8, 12.6, "Заказ цена не распознана ('1E15' - неправильное число)"},
        {{"a100;17;10;8;12,50;цена", good}, 1, 1, 8, 12.6, "Заказ отгрузки не распознана ('цена' - неправильное число)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Body.join("|").toStdString());
        // Deleting the header must take its lines along, since the count of stored lines below
        // starts from nothing in each case.
        Exec("delete from REFUSALS_HEADER");
        // Emptied so that the figures of the previous case cannot pass for those of this one, as
        // many cases expect the same 8 at 12.60.
        Exec("update ORDER_BODY set SQUANTITY = null, SPRICE = null");
        Commit();
        ASSERT_TRUE(Load(QStringList{"[dheader]", "12340501;05.03.2010;14:20", "[dbody]"} + c.Body))
            << Log.Messages().join("\n").toStdString();
        EXPECT_EQ(c.Stored, Count("REFUSALS_BODY"));
        EXPECT_EQ(c.Refused, Module.Refused);
        const auto line = Rows("select SQUANTITY, SPRICE from ORDER_BODY where ORDERID = :O", {{"O", Order}}).first();
        // Null and zero are kept apart: a confirmation that ships nothing must store 0, not leave
        // the quantity empty.
        EXPECT_EQ(c.Quantity, line[0].isNull() ? QVariant() : QVariant(line[0].toInt()));
        EXPECT_DOUBLE_EQ(c.Price, line[1].toDouble());
        if (c.Error.isEmpty()) {
            EXPECT_TRUE(Log.Errors().isEmpty()) << Log.Errors().join("\n").toStdString();
            continue;
        }
        // The line, then why; the count closes the log.
        const QStringList errors = Log.Errors();
        ASSERT_EQ(errors.size(), 2) << errors.join("\n").toStdString();
        // The line is logged exactly as it stands in the file. The reason quotes the value after
        // Latin letters were put in upper case, so 1e300 appears there as 1E300.
        EXPECT_EQ(errors[0], c.Body[0]);
        EXPECT_EQ(errors[1], c.Error);
        EXPECT_TRUE(Log.Messages().last().endsWith(QStringLiteral(", не принято строк файла: 1")))
            << Log.Messages().last().toStdString();
    }
    // Nothing of the file could be read: nothing is stored and the file is refused with its reason.
    Exec("delete from REFUSALS_HEADER");
    // Puts the order back to not accepted, so the checks below can show that a refused file leaves
    // its status at 3.
    Exec("update ORDER_HEADER set ACCEPTDATE = null, STATUSID = 3");
    Commit();
    // A body whose lines all fail is refused. That differs from a file with no body lines, which
    // is stored as a plain receipt.
    EXPECT_FALSE(Load({"[dheader]", "12340501;05.03.2010;14:20", "[dbody]", "a100;17;10;-8;12,50;12.60"}));
    EXPECT_EQ(QStringLiteral("ни одна строка подтверждения не принята"), Module.RejectReason);
    EXPECT_EQ(0, Stored());
    EXPECT_EQ(3, Scalar("select STATUSID from ORDER_HEADER where ORDERID = :O", {{"O", Order}}).toInt());
}

// Deleting the later of two confirmations gives the order line back what the earlier one shipped,
// its lines added up.
TEST_F(Confirmation, DeletingAConfirmationRestoresTheEarlierOneAddedUp)
{
    ASSERT_TRUE(Load({"[dheader]", "12340501;05.03.2010;14:20", "[dbody]", "a100;17;10;6;12,50;12.60",
                      "a100;17;10;4;12,50;12.70"}));
    // A later confirmation replaces the shipped figures and is not added to the earlier one, so 3
    // is expected below and not 13.
    ASSERT_TRUE(Load({"[dheader]", "12340501;06.03.2010;10:00", "[dbody]", "a100;17;10;3;12,50;13"}));
    // Queries the database at each call, so it shows the order line both before and after the
    // deletion.
    auto line = [this] { return Rows("select SQUANTITY, SPRICE from ORDER_BODY where ORDERID = :O", {{"O", Order}}).first(); };
    EXPECT_EQ(3, line()[0].toInt());
    // The highest id belongs to the confirmation stored last. Removing it has to recompute the
    // order line from the lines of the earlier one: 6 + 4 = 10, at 12.64.
    Call("REFUSALS_DEL", {{"IN_ID", Scalar("select max(ID) from REFUSALS_HEADER")}});
    Commit();
    EXPECT_EQ(10, line()[0].toInt());
    EXPECT_DOUBLE_EQ(12.64, line()[1].toDouble());
}

// A confirmation is matched only to a part that was sent: a newer part of the same number that is
// still being prepared is passed by; with no sent part the file is refused with its reason.
TEST_F(Confirmation, OnlyASentPartIsConfirmed)
{
    const int unsent = Call("ORDER_NEW1", {{"IN_POINTID", Point}, {"IN_SUPPLIERID", 5}}).value("OUT_ID").toInt();
    // Gives the new order the number of the sent one, so the number alone cannot tell them apart.
    Exec("update ORDER_SUMMARY set DOCNOM = 1234 where ID = :O", {{"O", unsent}});
    Call("ORDER_ADD_STRING", {{"IN_ORDERID", unsent}, {"IN_SUPPLIERID", 5}, {"IN_GOODSID", Goods},
                              {"IN_QUANTITY", 3}, {"IN_PRICE", 20.0}});
    Commit();
    // The check needs the unsent order to be the newer one, or else a search that simply takes the
    // latest order of that number would pass.
    ASSERT_GT(unsent, Order);
    auto part = [this](int order) {
        return Rows("select ACCEPTDATE, STATUSID from ORDER_HEADER where ORDERID = :O and SUPPLIERID = 5",
                    {{"O", order}}).first();
    };
    auto shipped = [this](int order) {
        return Scalar("select SQUANTITY from ORDER_BODY where ORDERID = :O", {{"O", order}});
    };
    ASSERT_TRUE(Load({"[dheader]", "12340501;05.03.2010;14:20", "[dbody]", "a100;17;10;8;12,50;12.60"}));
    EXPECT_EQ(QDate(2010, 3, 5), part(Order)[0].toDate());
    EXPECT_EQ(4, part(Order)[1].toInt());
    EXPECT_EQ(8, shipped(Order).toInt());
    EXPECT_TRUE(part(unsent)[0].isNull());
    // The unsent order keeps status 2, no acceptance date and no shipped quantity.
    EXPECT_EQ(2, part(unsent)[1].toInt());
    EXPECT_TRUE(shipped(unsent).isNull());

    // Only the unsent part is left with that number.
    Exec("delete from REFUSALS_HEADER");
    // Supplier 7 still has its sent order 1234, and the file must be refused all the same: the
    // match needs the supplier as well as the number and the sent state.
    Exec("delete from ORDER_SUMMARY where ID = :O", {{"O", Order}});
    Commit();
    EXPECT_FALSE(Load({"CONFIRMATION 12340501.txt", "05.03.2010", "14:20"}));
    // The reason kept in the module is the short form, while the log entry also names the supplier
    // and says that nothing was stored.
    EXPECT_EQ(QStringLiteral("отправленный заказ №1234 не найден"), Module.RejectReason);
    EXPECT_TRUE(Log.Errors().contains(QStringLiteral("Отправленный заказ №1234 поставщика 5 не найден, подтверждение не записано")))
        << Log.Errors().join("\n").toStdString();
    EXPECT_EQ(0, Stored());
    EXPECT_TRUE(part(unsent)[0].isNull());
    EXPECT_EQ(2, part(unsent)[1].toInt());
}
