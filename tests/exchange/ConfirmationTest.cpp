// Order confirmations: the receipt notice and the detailed file, read and stored for the order
// part of the folder's own supplier.
#include "ImportFixture.h"

#include "exchange/ConfirmationDataModuleUnit.h"

namespace {

class Confirmation : public ImportFixture {
protected:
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

    bool Load(const QStringList &Lines, int Folder = 5, const QByteArray &Eol = "\r\n")
    {
        Log.Clear();
        const QString path = WriteBytes(FilePath("confirmation.txt"), Cp1251Lines(Lines, Eol));
        EXPECT_TRUE(TConfirmationDataModule::IsConfirmation(path));
        return Module.LoadConfirmation(path, Folder);
    }
    int Stored() { return Count("REFUSALS_HEADER"); }

    TConfirmationDataModule Module;
    int Point = 0, Goods = 0, Order = 0;
};

} // namespace

TEST_F(Confirmation, ReceiptNoticeIsStoredWithoutLines)
{
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        Exec("delete from REFUSALS_HEADER");
        Commit();
        ASSERT_TRUE(Load({"CONFIRMATION 12340501.txt", "05.03.2010", "14:20:00"}, 5, eol));
        EXPECT_EQ(1234, Module.OrderDocNom);
        EXPECT_EQ(5, Module.SupplierID);
        EXPECT_EQ(QDate(2010, 3, 5), Module.AcceptDate);
        EXPECT_EQ(QTime(14, 20), Module.AcceptTime);
        EXPECT_TRUE(Log.Has(QStringLiteral("Загружено подтверждение получения заказа №1234")));
        EXPECT_TRUE(Log.Has(QStringLiteral("Подтверждение записано в БД")));
        EXPECT_EQ(1, Stored());
        EXPECT_EQ(0, Count("REFUSALS_BODY"));
        const auto part = Rows("select ACCEPTDATE, ACCEPTTIME, STATUSID from ORDER_HEADER where ORDERID = :O",
                               {{"O", Order}}).first();
        EXPECT_EQ(QDate(2010, 3, 5), part[0].toDate());
        EXPECT_EQ(QTime(14, 20), part[1].toTime());
        EXPECT_EQ(4, part[2].toInt());
    }
}

TEST_F(Confirmation, NoDateOrTimeStoresNoAcceptanceTime)
{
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
        Exec("update ORDER_HEADER set ACCEPTDATE = null, ACCEPTTIME = null");
        Commit();
        ASSERT_TRUE(Load(c.Lines));
        EXPECT_EQ(c.Date, Module.AcceptDate);
        EXPECT_EQ(c.Time, Module.AcceptTime);
        const auto part = Rows("select ACCEPTDATE, ACCEPTTIME, STATUSID from ORDER_HEADER where ORDERID = :O",
                               {{"O", Order}}).first();
        EXPECT_EQ(c.Date, part[0].toDate());
        EXPECT_TRUE(part[1].isNull()) << part[1].toString().toStdString();
        EXPECT_EQ(4, part[2].toInt());
        // The document itself is dated: the journal lists it by its date.
        EXPECT_EQ(c.Date.isValid() ? c.Date : QDate::currentDate(),
                  Scalar("select DOCDATE from REFUSALS_HEADER").toDate());
    }
}

TEST_F(Confirmation, OrderNumbersThatAreNotStored)
{
    struct Case {
        QStringList Lines;
        int DocNom, Supplier;
        QString Error;
    } cases[] = {
        {{"CONFIRMATION 12340501", "05.03.2010", "14:20"}, 0, 0, "Номер заказа в подтверждении не распознан"},
        {{"CONFIRMATION 0501.txt", "05.03.2010", "14:20"}, 0, 5, "Номер заказа в подтверждении не распознан"},
        {{"CONFIRMATION 12340701.txt", "05.03.2010", "14:20"}, 1234, 7,
         "Подтверждение заказа №1234 относится к другому поставщику (7)"},
        {{"CONFIRMATION 99990501.txt", "", ""}, 9999, 5, "Заказ №9999 поставщика 5 не найден"},
        {{"[dheader]", "12340501;05.03.2010"}, 0, 0,
         "Строка не распознана: количество значенией меньше 3 (12340501;05.03.2010)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Lines.join("|").toStdString());
        EXPECT_FALSE(Load(c.Lines));
        EXPECT_EQ(c.DocNom, Module.OrderDocNom);
        EXPECT_EQ(c.Supplier, Module.SupplierID);
        ASSERT_FALSE(Log.Errors().isEmpty());
        EXPECT_TRUE(Log.Errors().first().startsWith(c.Error)) << Log.Errors().join("\n").toStdString();
        EXPECT_EQ(0, Stored());
    }
    // A notice of fewer than three lines can never be read: it is refused with its reason.
    Log.Clear();
    const QString path = WriteBytes(FilePath("short.txt"), Cp1251Lines({"CONFIRMATION 12340501.txt", "05.03.2010"}));
    EXPECT_FALSE(Module.LoadConfirmation(path, 5));
    EXPECT_EQ(QStringLiteral("в подтверждении получения заказа меньше трёх строк"), Module.RejectReason);
    EXPECT_EQ(QStringList{QStringLiteral("В подтверждении получения заказа меньше трёх строк (") + path + ")"},
              Log.Errors());
    EXPECT_EQ(0, Stored());
}

TEST_F(Confirmation, DetailedFileWithLines)
{
    AddGoods(5, "B200", QStringLiteral("ЦИТРАМОН"), 7.5, 3);
    Commit();
    ASSERT_TRUE(Load({"[DHeader]", "", "No 1234-05-01;05.03.2010;14:20", "игнорируется",
                      " [dbody] ", "a100;17;10;8;12,50;12.60", "", "b200;3;5;5", "b200;3;5;5;7,5;1.2.3;лишнее;",
                      "nope;0;1;0;1;1"}));
    EXPECT_EQ(1234, Module.OrderDocNom);
    EXPECT_EQ(5, Module.SupplierID);
    EXPECT_EQ(QTime(14, 20), Module.AcceptTime);
    ASSERT_EQ(3u, Module.Lines.size());
    const TConfirmString &a = *Module.Lines[0];
    EXPECT_EQ(QStringLiteral("A100"), a.GoodsCode.Str());
    EXPECT_EQ(17, a.ManufCode);
    EXPECT_EQ(10, a.OrdQuantity);
    EXPECT_DOUBLE_EQ(12.5, a.OrdPrice);
    EXPECT_EQ(8, a.RefQuantity);
    EXPECT_DOUBLE_EQ(12.6, a.RefPrice);
    EXPECT_DOUBLE_EQ(0, Module.Lines[1]->RefPrice);
    EXPECT_TRUE(Log.Has(QStringLiteral("Строка не распознана: количество значенией меньше 6 (b200;3;5;5)")));
    EXPECT_TRUE(Log.Has(QStringLiteral("b200;3;5;5;7,5;1.2.3;лишнее;")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Заказ отгрузки не распознана ('1.2.3' - неправильное число)")))
        << Log.Messages().join("\n").toStdString();
    EXPECT_TRUE(Log.Has(QStringLiteral("Дефектура загружена, 3 строк")));
    // The unknown goods code is refused by the database and skipped; the rest is stored.
    EXPECT_TRUE(Log.HasStart(QStringLiteral("Ошибка при добавлении строки дефектуры в БД (")));
    EXPECT_TRUE(Log.Has(QStringLiteral("Подтверждение записано в БД")));
    EXPECT_EQ(1, Stored());
    EXPECT_EQ(2, Count("REFUSALS_BODY"));
    const auto line = Rows("select SQUANTITY, SPRICE from ORDER_BODY where ORDERID = :O", {{"O", Order}}).first();
    EXPECT_EQ(8, line[0].toInt());
    EXPECT_DOUBLE_EQ(12.6, line[1].toDouble());
}

TEST_F(Confirmation, DetailedHeaderVariants)
{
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
    EXPECT_TRUE(Log.Has(QStringLiteral("Заголовок подтверждения [DHEADER] - не обнаружен")));
}

TEST_F(Confirmation, RecognisedByTheFirstNonEmptyLine)
{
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
    Module.OnProgress = [&](int Max, int Position) { progress << qMakePair(Max, Position); };
    ASSERT_TRUE(Load(lines));
    EXPECT_EQ(151u, Module.Lines.size());
    EXPECT_EQ(1, Count("REFUSALS_BODY"));

    const QStringList errors = Log.Errors();
    EXPECT_EQ(errors.filter(QStringLiteral("количество значенией меньше 6 (b")).size(), 100);
    EXPECT_EQ(errors.filter(QStringLiteral("Ошибка при добавлении строки дефектуры в БД (")).size(), 100);
    EXPECT_EQ(errors.size(), 100 + 1 + 100 + 1) << errors.mid(95).join("\n").toStdString();
    EXPECT_EQ(errors[100], QStringLiteral("… ещё 20 строк с той же ошибкой"));
    EXPECT_EQ(errors.last(), QStringLiteral("… ещё 50 строк с той же ошибкой"));
    // The error log keeps its first entries the same way.
    const QString errorLog = CodePage::FromCp1251(ReadFileBytes(Vars->AppPath + "ErrorLog.txt"));
    EXPECT_EQ(errorLog.count(QStringLiteral("Function: SaveConfirmationToDB")), 101);
    EXPECT_TRUE(errorLog.contains(QStringLiteral("Message:  … ещё 50 строк с той же ошибкой")));

    // The lines read, from the first to the last, then the lines stored.
    ASSERT_GE(progress.size(), 4);
    EXPECT_EQ(progress.first(), qMakePair(int(lines.size()), 0));
    EXPECT_TRUE(progress.contains(qMakePair(int(lines.size()), int(lines.size()))));
    EXPECT_TRUE(progress.contains(qMakePair(151, 0)));
    EXPECT_EQ(progress.last(), qMakePair(151, 151));
}
