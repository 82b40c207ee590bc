// Saving price rows: the rows as stored after a load and a reload, several suppliers, failures.
#include "PriceFixture.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <optional>
#include <stdexcept>

class PriceSave : public PriceFixture {
protected:
    // Supplier 7's list of two rows stored in one batch; the loads after it go two rows a batch.
    void StoreListThenLoadInBatchesOfTwo()
    {
        Exec("delete from PRICELIST");
        Commit();
        Module->LoadBatchRows = 1000;
        Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"});
        ASSERT_EQ(CurrentRows(7).size(), 2);
        Module->LoadBatchRows = 2;
    }
};

namespace {

std::unique_ptr<TPrString> MakeRow(int supplier, const QString &code, double price, const QDate &date = {2024, 3, 1},
                                   const QTime &time = {8, 0, 0})
{
    auto row = std::make_unique<TPrString>();
    row->SupplierID = supplier;
    row->SetCode(code);
    row->SetName(QStringLiteral("Товар ") + code);
    row->Price = price;
    row->PrDate = date;
    row->PrTime = time;
    return row;
}

} // namespace

TEST_F(PriceSave, LoadAndReloadKeepCodesAndPrices)
{
    Load({Header, "A1;Аспирин таб.;Байер;уп;15;12,5;;0;01.06.2026;77;;5;10;3",
          "A2;Цитрамон;Фармстандарт;уп;3;7,25;1;30;;8", "A3;Но-шпа;Хиноин;уп;1;100;;;;9"});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    auto first = CurrentRows(7);
    ASSERT_EQ(first.size(), 3);

    auto stored = Rows("select GOODSNAME, MANUFNAME, MANUFCODE, PACKING, REST, PRICE, RPRICE, WLIFE, MINPACK, "
                       "SALEBYAMOUNT, JVLS, ACTIONID, OLD_PRICE, FIRSTINPRICE from PRICELIST "
                       "where SUPPLIERID = 7 order by GOODSCODE");
    EXPECT_EQ(stored[0], (QVariantList{"Аспирин таб.", "Байер", 77, "уп", 15, 12.5, 0.0, QDate(2026, 6, 1), 5, 10, 0,
                                       3, QVariant(), QDate::currentDate()}));
    EXPECT_EQ(stored[1][6], 30.0);
    EXPECT_EQ(stored[1][10], 1);
    EXPECT_FALSE(stored[1][7].isValid()); // no shelf-life date: NULL
    EXPECT_EQ(Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = 7").first(),
              (QVariantList{QDate(2024, 3, 15), QTime(9, 30, 45), 3}));
    EXPECT_EQ(Count("WORDS", "WORD in ('АСПИРИН', 'ЦИТРАМОН', 'НО')"), 3);

    // Reload: A1 with a new price, A2 gone, A4 new.
    Load({"SprPrice.Comment=16.03.2024 10:00:00", "A1;Аспирин таб.;Байер;уп;10;13;;0;01.06.2026;77",
          "A3;Но-шпа;Хиноин;уп;1;100;;;;9", "A4;Аспирин кардио;Байер;уп;1;50;;;;77"});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    auto second = CurrentRows(7);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0][0], "A1");
    EXPECT_EQ(second[0][1], 13.0);
    EXPECT_EQ(second[0][2], 12.5);        // OLD_PRICE
    EXPECT_EQ(second[0][3], first[0][3]); // the code keeps its ID
    EXPECT_EQ(second[1][0], "A3");
    EXPECT_EQ(second[1][2], 100.0);
    EXPECT_EQ(second[1][3], first[2][3]);
    EXPECT_EQ(second[2][0], "A4");
    EXPECT_FALSE(second[2][2].isValid());
    EXPECT_EQ(second[2][4], QDate::currentDate());
    EXPECT_EQ(Scalar("select INLASTPRICE from PRICELIST where ID = :ID", {{"ID", first[1][3]}}), 0);
    EXPECT_EQ(Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = 7").first(),
              (QVariantList{QDate(2024, 3, 16), QTime(10, 0), 3}));
    // Words are recorded once.
    EXPECT_EQ(Count("WORDS", "WORD = 'АСПИРИН'"), 1);
}

TEST_F(PriceSave, HeaderOnlyKeepsThePreviousList)
{
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1"});
    Load({"SprPrice.Comment=20.03.2024 10:00:00"});
    EXPECT_EQ(Messages(), QStringList({Messages().first(), "Загружено 0 строк", "Запись прайс-листа в БД",
                                       "Прайс-листа записан в БД (0)"}));
    EXPECT_EQ(CurrentRows(7).size(), 1);
    EXPECT_EQ(Scalar("select LASTPRICEDATE from SUPPLIER where ID = 7"), QDate(2024, 3, 15));
}

TEST_F(PriceSave, SeveralSuppliersInOneSave)
{
    Module->Rows.push_back(MakeRow(7, "A1", 10, {2024, 3, 1}, {8, 0, 0}));
    Module->Rows.push_back(MakeRow(9, "B1", 20, {2024, 3, 2}, {9, 15, 30}));
    Module->Rows.push_back(MakeRow(7, "A2", 30, {2024, 3, 5}, {23, 0, 0}));
    Module->SavePriceToDB(0);
    EXPECT_EQ(Messages(), QStringList({"Запись прайс-листа в БД", "Прайс-листа записан в БД (3)"}));
    EXPECT_EQ(CurrentRows(7).size(), 2);
    EXPECT_EQ(CurrentRows(9).size(), 1);
    // Each supplier is stamped with its own first row's date and time.
    EXPECT_EQ(Rows("select ID, LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER order by ID"),
              (QList<QVariantList>{{7, QDate(2024, 3, 1), QTime(8, 0), 2}, {9, QDate(2024, 3, 2), QTime(9, 15, 30), 1}}));
    EXPECT_EQ(Progress, (QList<QPair<int, int>>{{3, 0}, {3, 0}, {3, 1}, {3, 2}}));

    // Only the named supplier's rows, with progress for them only.
    Log.clear();
    Progress.clear();
    Module->Rows.clear();
    Module->Rows.push_back(MakeRow(9, "B2", 1));
    Module->Rows.push_back(MakeRow(7, "A3", 2));
    Module->Rows.push_back(MakeRow(9, "B3", 3));
    Module->SavePriceToDB(7);
    EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (1)");
    EXPECT_EQ(Progress, (QList<QPair<int, int>>{{3, 0}, {3, 1}}));
    auto seven = CurrentRows(7);
    ASSERT_EQ(seven.size(), 1);
    EXPECT_EQ(seven[0][0], "A3");
    auto nine = CurrentRows(9);
    ASSERT_EQ(nine.size(), 1);
    EXPECT_EQ(nine[0][0], "B1");
}

TEST_F(PriceSave, FailurePartWayKeepsThePreviousList)
{
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"});
    const auto before = CurrentRows(7);
    ASSERT_EQ(before.size(), 2);

    // The receiver of the progress events fails at the third of the four rows being saved.
    Module->OnProgress = [](int max, int pos) {
        if (max == 4 && pos == 2)
            throw std::runtime_error("сбой");
    };
    Load({"SprPrice.Comment=20.03.2024 10:00:00", "A1;Аспирин;Байер;уп;1;11;;;;1", "A3;Но-шпа;Хиноин;уп;1;5;;;;3",
          "A4;Корвалол;Фармстандарт;уп;1;6;;;;4", "A5;Валидол;Фармстандарт;уп;1;7;;;;4"});
    EXPECT_EQ(Errors(), QStringList({"Прайс-листа не записан в БД (сбой)"}));
    EXPECT_TRUE(ErrorLogText().contains("Function: SavePriceToDB"));
    EXPECT_EQ(CurrentRows(7), before);
    EXPECT_EQ(Count("PRICELIST"), 2);
    EXPECT_EQ(Count("WORDS", "WORD = 'КОРВАЛОЛ'"), 0);
    EXPECT_EQ(Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = 7").first(),
              (QVariantList{QDate(2024, 3, 15), QTime(9, 30, 45), 2}));
    EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());
}

TEST_F(PriceSave, LostConnectionKeepsThePreviousList)
{
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1"});
    // The connection goes after the first of the two rows was saved.
    int saveEvents = 0;
    Module->OnProgress = [&](int max, int) {
        if (max == 2 && ++saveEvents == 2)
            DB->IBDatabase.Close();
    };
    Load({"SprPrice.Comment=20.03.2024 10:00:00", "A1;Аспирин;Байер;уп;1;11;;;;1", "A2;Но-шпа;Хиноин;уп;1;5;;;;3"});
    ASSERT_FALSE(Errors().isEmpty());
    EXPECT_TRUE(Errors().last().startsWith("Прайс-листа не записан в БД (")) << Errors().last().toStdString();
    auto rows = CurrentRows(7);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1], 10.0);
    EXPECT_EQ(Scalar("select LASTPRICEDATE from SUPPLIER where ID = 7"), QDate(2024, 3, 15));
}

TEST_F(PriceSave, RefusedRowIsReportedAndTheOthersLoad)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE = 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "bad;Плохой товар;Байер;уп;1;10;;;;1",
          "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"});
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().startsWith("Ошибка при добавлении строки прайс-листа в БД ("));
    EXPECT_TRUE(Errors().first().contains("строка отвергнута"));
    EXPECT_TRUE(ErrorLogText().contains("Function: SavePriceToDB (PRICE_ADD_STRING)"));
    EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (2)");
    EXPECT_EQ(CurrentRows(7).size(), 2);
    // The refused row's word is not recorded.
    EXPECT_EQ(Count("WORDS", "WORD = 'ПЛОХОЙ'"), 0);
}

// A row the database refuses for its own values (a conversion, a constraint, an overflow, a rule of a
// trigger) costs that row only; any other refusal ends the save and changes nothing: the previous list
// stays current and the line says why.
TEST_F(PriceSave, ARefusalNotAboutTheRowEndsTheSave)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    // The row of each case's code is refused its own way.
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE = 'CONVERSION') THEN NEW.REST = CAST(NEW.GOODSNAME AS INTEGER); "
         "IF (NEW.GOODSCODE = 'CONSTRAINT') THEN INSERT INTO WORDS (ID, WORD) VALUES (1, NULL); "
         "IF (NEW.GOODSCODE = 'OVERFLOW') THEN NEW.REST = NEW.REST * 100000000000; "
         "IF (NEW.GOODSCODE = 'RULE') THEN EXCEPTION TEST_REFUSED; "
         "IF (NEW.GOODSCODE = 'MISSING') THEN EXECUTE STATEMENT 'INSERT INTO NO_SUCH_TABLE VALUES (1)'; END");
    Commit();
    const struct {
        const char *Code;
        bool RowOnly;
        const char *Why;
    } cases[] = {
        {"CONVERSION", true, "conversion error"},
        {"CONSTRAINT", true, "validation error"},
        {"OVERFLOW", true, "numeric value is out of range"},
        {"RULE", true, "строка отвергнута"},
        {"MISSING", false, "NO_SUCH_TABLE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1"});
        ASSERT_EQ(CurrentRows(7).size(), 1);
        Load({"SprPrice.Comment=20.03.2024 10:00:00", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2",
              QString::fromLatin1(c.Code) + ";Плохой товар;Байер;уп;1;10;;;;1", "A3;Но-шпа;Хиноин;уп;1;5;;;;3"});
        ASSERT_EQ(Errors().size(), 1) << Errors().join("\n").toStdString();
        EXPECT_TRUE(Errors().first().contains(QString::fromUtf8(c.Why))) << Errors().first().toStdString();
        QStringList codes;
        for (const QVariantList &row : CurrentRows(7))
            codes << row[0].toString();
        if (c.RowOnly) {
            EXPECT_TRUE(Errors().first().startsWith("Ошибка при добавлении строки прайс-листа в БД ("));
            EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (2)");
            EXPECT_EQ(codes, QStringList({"A2", "A3"}));
        } else {
            EXPECT_TRUE(Errors().first().startsWith("Прайс-листа не записан в БД (")) << Errors().first().toStdString();
            EXPECT_EQ(codes, QStringList({"A1"}));
            EXPECT_EQ(Scalar("select LASTPRICEDATE from SUPPLIER where ID = 7"), QDate(2024, 3, 15));
        }
    }
}

// A load that stores no row of a file that holds rows fails: the previous list stays current and the
// log says why. A clash of the rows' generated keys (a sequence left behind by a restore) is no fault
// of a row: the first ends the save.
TEST_F(PriceSave, ALoadThatStoresNoRowFails)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE STARTING WITH 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    const QStringList list{Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"};
    struct Case {
        const char *Name;
        QStringList Lines;
        const char *Why; // the start of the last error line
        int Refused;     // rows told "Ошибка при добавлении строки…"
    };
    const Case cases[] = {
        {"every row refused",
         {"SprPrice.Comment=20.03.2024 10:00:00", "BAD1;Плохой;Байер;уп;1;10;;;;1", "BAD2;Плохой;Байер;уп;1;10;;;;1"},
         "Прайс-листа не записан в БД (база данных не приняла ни одной строки прайс-листа)", 2},
        {"generated keys clash",
         {"SprPrice.Comment=20.03.2024 10:00:00", "N1;Новый;Байер;уп;1;10;;;;1", "N2;Новый;Байер;уп;1;10;;;;1"},
         "Прайс-листа не записан в БД (", 0},
        {"no readable row", {"SprPrice.Comment=20.03.2024 10:00:00", "N1;Новый;Байер"},
         "Прайс-лист не загружен: в файле нет ни одной читаемой строки прайс-листа", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from PRICELIST");
        Commit();
        Load(list);
        ASSERT_EQ(CurrentRows(7).size(), 2);
        if (QByteArray(c.Name) == "generated keys clash") {
            // The next key generated is that of a stored row.
            const int first = Scalar("select min(ID) from PRICELIST").toInt();
            Exec(QStringLiteral("ALTER SEQUENCE GEN_PRICELIST_ID RESTART WITH %1").arg(first - 1));
            Commit();
        }
        Log.clear();
        const QString path = WriteFile(QStringLiteral("price.txt"), c.Lines);
        EXPECT_FALSE(Module->ImportSprPrice(path, 7));
        const QStringList errors = Errors();
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.last().startsWith(QString::fromUtf8(c.Why))) << errors.join("\n").toStdString();
        EXPECT_EQ(errors.filter("Ошибка при добавлении строки").size(), c.Refused) << errors.join("\n").toStdString();
        EXPECT_TRUE(Messages().filter(QRegularExpression("^Прайс-листа записан")).isEmpty());
        EXPECT_EQ(Module->RejectReason.isEmpty(), QByteArray(c.Name) != "no readable row");
        QStringList codes;
        for (const QVariantList &row : CurrentRows(7))
            codes << row[0].toString().trimmed();
        EXPECT_EQ(codes, QStringList({"A1", "A2"}));
        EXPECT_EQ(Scalar("select LASTPRICEDATE from SUPPLIER where ID = 7"), QDate(2024, 3, 15));
        Exec("ALTER SEQUENCE GEN_PRICELIST_ID RESTART WITH 1000000");
        Commit();
    }
}

TEST_F(PriceSave, LongFirstWordIsCutForTheWordList)
{
    const QString word = QString(60, QChar(0x0416));
    Load({Header, "A1;" + word + " таб.;Байер;уп;1;10;;;;1"});
    EXPECT_EQ(Scalar("select WORD from WORDS where WORD starting with :W", {{"W", word.left(10)}}),
              word.left(50));
}

// A reload replaces its rows' versions in the search table: the loading workstation clears the old ones, each
// with its keys in the table's indexes, so the next search on another workstation does not.
TEST_F(PriceSave, AReloadLeavesNoOldVersionsForTheNextReader)
{
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2", "A3;Но-шпа;Хиноин;уп;1;5;;;;3"});
    if (Tr->Active())
        Tr->Commit();
    Load({"SprPrice.Comment=20.03.2024 10:00:00", "A1;Аспирин;Байер;уп;1;11;;;;1", "A2;Анальгин;Фармстандарт;уп;1;21;;;;2",
          "A3;Но-шпа;Хиноин;уп;1;6;;;;3"});
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    auto cleared = [this] {
        const QVariant n = Scalar("select coalesce(sum(r.MON$RECORD_PURGES + r.MON$RECORD_EXPUNGES), 0) from MON$TABLE_STATS t "
                                  "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                                  "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
                                  "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = 'PRICELIST_SEARCH'");
        Tr->Commit(); // the next look sees the statistics anew
        return n.toLongLong();
    };
    const qint64 before = cleared();
    EXPECT_EQ(Scalar("select sum(PRICE) from PRICELIST_SEARCH where SUPPLIERID = 7").toDouble(), 38.0);
    Tr->Commit();
    EXPECT_EQ(cleared(), before);
}

TEST_F(PriceSave, BusyWriteTransactionIsNotTouched)
{
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1"});
    DB->IBTransactionWrite.StartTransaction();
    Load({Header, "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"});
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().startsWith("Прайс-листа не записан в БД ("));
    EXPECT_TRUE(DB->IBTransactionWrite.InTransaction()); // someone else's pending work is left alone
    DB->IBTransactionWrite.Rollback();
    auto rows = CurrentRows(7);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "A1");
}

TEST_F(PriceSave, ProgressIsThrottledButEndsAtTheLastRow)
{
    Module->ProgressInterval = 200;
    QStringList lines{Header};
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("K%1;Товар %1;Завод;уп;1;10;;;;1").arg(i);
    Load(lines);
    EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (3000)");
    // Reading: the first and last lines; saving: the first and last rows; a few in between.
    EXPECT_LT(Progress.size(), 100);
    EXPECT_TRUE(Progress.contains(qMakePair(3001, 0)));
    EXPECT_TRUE(Progress.contains(qMakePair(3001, 3000)));
    EXPECT_EQ(Progress.last(), qMakePair(3000, 2999));
}

// Rows go to the database in blocks: a refused row anywhere (first or last of a block, in the
// last short block) costs that row only, and its word comes with the next row of that word.
TEST_F(PriceSave, RefusedRowsInBlocks)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT OR UPDATE AS BEGIN "
         "IF (NEW.GOODSCODE STARTING WITH 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    const int block = TPriceDataModule::SaveBlockRows, n = 2 * block + 30;
    // Row 40 * k is the first of its word.
    const QList<QList<int>> cases{{}, {0}, {block - 1, block}, {n - 1}, {5, 3 * 40, n - 2}};
    for (int c = 0; c < cases.size(); ++c) {
        const QList<int> &refused = cases[c];
        SCOPED_TRACE(c);
        // Two suppliers mixed; a word per 40 rows, new in every case.
        Module->Rows.clear();
        for (int i = 0; i < n; ++i) {
            const QString code = (refused.contains(i) ? QStringLiteral("BAD%1") : QStringLiteral("K%1")).arg(i);
            auto row = MakeRow(i % 3 == 0 ? 9 : 7, code, 10 + i);
            row->SetName(QStringLiteral("Слово%1x%2 таб.").arg(c).arg(i / 40));
            Module->Rows.push_back(std::move(row));
        }
        Log.clear();
        Module->SavePriceToDB(0);
        EXPECT_EQ(Errors().size(), refused.size()) << Errors().join("\n").toStdString();
        EXPECT_EQ(Messages().last(), QStringLiteral("Прайс-листа записан в БД (%1)").arg(n - refused.size()));
        EXPECT_EQ(CurrentRows(7).size() + CurrentRows(9).size(), n - refused.size());
        EXPECT_EQ(Scalar("select sum(PRICE) from PRICELIST where INLASTPRICE = 1").toDouble(),
                  [&] {
                      double sum = 0;
                      for (int i = 0; i < n; ++i)
                          sum += refused.contains(i) ? 0 : 10 + i;
                      return sum;
                  }());
        EXPECT_EQ(Count("WORDS", "WORD starting with :W", {{"W", QStringLiteral("СЛОВО%1X").arg(c)}}),
                  (n + 39) / 40);
    }
}

// A list whose rows are refused by the hundred: both logs keep the first hundred and sum up the rest.
TEST_F(PriceSave, AFloodOfRefusedRowsIsSummedUp)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE STARTING WITH 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    QStringList lines{Header};
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("%1%2;Товар %2;Байер;уп;1;10;;;;1").arg(i % 2 ? "BAD" : "A").arg(i);
    Load(lines);
    const QStringList errors = Errors();
    ASSERT_EQ(errors.size(), 101) << errors.mid(95).join("\n").toStdString();
    EXPECT_EQ(errors.filter("Ошибка при добавлении строки прайс-листа в БД (").size(), 100);
    EXPECT_EQ(errors.last(), "… ещё 50 строк с той же ошибкой");
    EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (150)");
    EXPECT_EQ(CurrentRows(7).size(), 150);
    const QString errorLog = ErrorLogText();
    EXPECT_EQ(errorLog.count("Function: SavePriceToDB (PRICE_ADD_STRING)"), 101);
    EXPECT_TRUE(errorLog.contains("Message:  … ещё 50 строк с той же ошибкой"));
}

namespace {

// A file of Lines goods lines of every kind a load meets: rows stored, lines too short, lines without a
// price, rows the database refuses (code "BAD…"), a blank line; three rows a first word, the words new
// to each Tag.
QStringList MixedPriceFile(const QString &Tag, int Lines)
{
    QStringList lines{Header};
    for (int i = 0; i < Lines; ++i) {
        const QString name = QStringLiteral("Т%1слово%2 таб. №%3").arg(Tag).arg(i / 3).arg(i);
        if (i == Lines / 2)
            lines << QString();
        else if (i % 7 == 3)
            lines << QStringLiteral("S%1;%2;Байер").arg(i).arg(name);
        else if (i % 5 == 4)
            lines << QStringLiteral("P%1;%2;Байер;уп;1;;;;;1").arg(i).arg(name);
        else
            lines << QStringLiteral("%1%2;%3;Байер;уп;%2;%2,5;%4;;01.06.2026;77;;2;3;%5")
                         .arg(i % 6 == 5 ? "BAD" : "K")
                         .arg(i)
                         .arg(name)
                         .arg(i % 2)
                         .arg(i % 4);
    }
    return lines;
}

} // namespace

// A file loaded a few rows at a time stores what it stores in one batch: the same rows, stamp, words,
// refused lines, log lines and progress; the refusals of every batch are counted.
TEST_F(PriceSave, BatchesStoreWhatOneBatchStores)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE STARTING WITH 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    const int lines = 40;
    // Short lines, lines without a price, the blank line; then rows the database refuses.
    int unread = 1, refusedByDatabase = 0;
    QSet<int> words; // first words of the rows stored
    for (int i = 0; i < lines; ++i) {
        if (i == lines / 2)
            continue;
        if (i % 7 == 3 || i % 5 == 4)
            ++unread;
        else if (i % 6 == 5)
            ++refusedByDatabase;
        else
            words.insert(i / 3);
    }
    struct TOutcome {
        QList<QVariantList> Rows, Stamp;
        int Words = 0, Refused = 0, RowsRead = 0;
        QStringList Messages;
        QList<QPair<int, int>> Progress;
        QString ErrorLog;
    };
    std::optional<TOutcome> whole;
    for (const int batch : {1000, 1, 3, 4}) {
        SCOPED_TRACE(batch);
        const int supplier = 20 + batch;
        AddSupplier(supplier, QStringLiteral("Поставщик %1").arg(supplier));
        Commit();
        const QString tag = QString::number(batch);
        Module->LoadBatchRows = batch;
        QFile::remove(Dir.filePath(QStringLiteral("ErrorLog.txt")));
        const QString path = WriteFile(QStringLiteral("price.txt"), MixedPriceFile(tag, lines));
        Log.clear();
        Progress.clear();
        EXPECT_TRUE(Module->ImportSprPrice(path, supplier));
        TOutcome got;
        got.Rows = Rows("select GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, RPRICE, JVLS, WLIFE, MANUFCODE, "
                        "MINPACK, SALEBYAMOUNT, ACTIONID, OLD_PRICE, FIRSTINPRICE, INLASTPRICE from PRICELIST "
                        "where SUPPLIERID = :S order by ID",
                        {{"S", supplier}});
        for (QVariantList &row : got.Rows)
            row[1] = row[1].toString().replace(QStringLiteral("Т") + tag + QStringLiteral("слово"), QStringLiteral("Т#слово"));
        got.Stamp = Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = :S",
                         {{"S", supplier}});
        got.Words = Count("WORDS", "WORD starting with :W", {{"W", QStringLiteral("Т%1СЛОВО").arg(tag)}});
        got.Refused = Module->Refused;
        got.RowsRead = Module->RowsRead;
        got.Messages = Messages().replaceInStrings(QStringLiteral("Т") + tag + QStringLiteral("слово"), QStringLiteral("Т#слово"));
        got.Progress = Progress;
        got.ErrorLog = ErrorLogText().replace(QRegularExpression(QStringLiteral("\\*{21} [^\r\n]*")), QString());
        if (!whole) {
            EXPECT_EQ(got.Rows.size(), lines - unread - refusedByDatabase);
            EXPECT_EQ(got.Refused, unread + refusedByDatabase);
            EXPECT_EQ(got.RowsRead, lines - unread);
            EXPECT_EQ(got.Messages.last(), QStringLiteral("Прайс-листа записан в БД (%1)").arg(got.Rows.size()));
            EXPECT_EQ(got.Messages.filter("Ошибка при добавлении строки").size(), refusedByDatabase);
            // A word whose every row was refused is not recorded.
            EXPECT_EQ(got.Words, words.size());
            EXPECT_LT(words.size(), (lines + 2) / 3);
            whole = got;
            continue;
        }
        EXPECT_EQ(got.Rows, whole->Rows);
        EXPECT_EQ(got.Stamp, whole->Stamp);
        EXPECT_EQ(got.Words, whole->Words);
        EXPECT_EQ(got.Refused, whole->Refused);
        EXPECT_EQ(got.RowsRead, whole->RowsRead);
        EXPECT_EQ(got.Messages, whole->Messages);
        EXPECT_EQ(got.Progress, whole->Progress);
        EXPECT_EQ(got.ErrorLog, whole->ErrorLog);
        EXPECT_LE(int(Module->Rows.size()), batch); // only the last batch is held
    }
}

// A save that fails in a later batch, or meets a file changed since it was read through, keeps the
// previous list, its stamp and the words as they were.
TEST_F(PriceSave, FailureInALaterBatchKeepsThePreviousList)
{
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE = 'MISSING') THEN EXECUTE STATEMENT 'INSERT INTO NO_SUCH_TABLE VALUES (1)'; END");
    Commit();
    QStringList next{"SprPrice.Comment=20.03.2024 10:00:00"};
    for (int i = 0; i < 7; ++i)
        next << QStringLiteral("%1;Новслово%2 таб.;Байер;уп;1;%2;;;;1").arg(i == 5 ? QStringLiteral("MISSING") : QStringLiteral("N%1").arg(i)).arg(i + 1);
    const struct {
        const char *Name;
        QStringList Lines;
        std::function<void(const QString &Path)> AfterReading; // once the file was read through
        const char *Why;
    } cases[] = {
        {"a refusal not about a row in the third batch", next, nullptr, "NO_SUCH_TABLE"},
        {"the file grown", next.mid(0, 5),
         [](const QString &Path) {
             QFile f(Path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(CodePage::ToCp1251(QStringLiteral("N9;Новслово9 таб.;Байер;уп;1;9;;;;1\r\n").repeated(3)));
         },
         "файл изменился во время загрузки"},
        {"the file cut short", next.mid(0, 5),
         [](const QString &Path) {
             QFile f(Path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() - 10));
         },
         "файл изменился во время загрузки"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(StoreListThenLoadInBatchesOfTwo());
        const auto before = CurrentRows(7);
        const QString path = WriteFile(QStringLiteral("price.txt"), c.Lines);
        Log.clear();
        const auto log = Module->OnLog;
        Module->OnLog = [&](const QString &m, bool header, bool error) {
            log(m, header, error);
            if (c.AfterReading && m.startsWith(QStringLiteral("Загружено ")))
                c.AfterReading(path);
        };
        EXPECT_FALSE(Module->ImportSprPrice(path, 7));
        Module->OnLog = log;
        ASSERT_FALSE(Errors().isEmpty());
        EXPECT_TRUE(Errors().last().startsWith("Прайс-листа не записан в БД (")) << Errors().last().toStdString();
        EXPECT_TRUE(Errors().last().contains(QString::fromUtf8(c.Why))) << Errors().last().toStdString();
        EXPECT_EQ(CurrentRows(7), before);
        EXPECT_EQ(Count("PRICELIST"), 2);
        EXPECT_EQ(Count("WORDS", "WORD starting with 'НОВСЛОВО'"), 0);
        EXPECT_EQ(Scalar("select LASTPRICEDATE from SUPPLIER where ID = 7"), QDate(2024, 3, 15));
        EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());
    }
}

// Whether a load stores no row is told by the whole file, not by a batch: rows refused in every batch
// fail the load, one row taken in the last batch stores the list, and lines none of which can be read
// are refused before the database is touched.
TEST_F(PriceSave, NoRowStoredIsToldOverEveryBatch)
{
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE STARTING WITH 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    const QString header = QStringLiteral("SprPrice.Comment=20.03.2024 10:00:00");
    QStringList refused{header}, lastTaken{header}, unreadable{header};
    for (int i = 0; i < 5; ++i) {
        refused << QStringLiteral("BAD%1;Плохой;Байер;уп;1;10;;;;1").arg(i);
        lastTaken << QStringLiteral("BAD%1;Плохой;Байер;уп;1;10;;;;1").arg(i);
        unreadable << QStringLiteral("N%1;Новый;Байер").arg(i);
    }
    lastTaken << QStringLiteral("A9;Аскорутин;Байер;уп;1;10;;;;1");
    const struct {
        const char *Name;
        QStringList Lines;
        bool Stored;
        const char *Last; // the last log line
        int Refused;
        QStringList Codes; // the current list after
    } cases[] = {
        {"every row refused", refused, false,
         "Прайс-листа не записан в БД (база данных не приняла ни одной строки прайс-листа)", 5, {"A1", "A2"}},
        {"a row taken in the last batch", lastTaken, true, "Прайс-листа записан в БД (1)", 5, {"A9"}},
        {"no readable row", unreadable, false,
         "Прайс-лист не загружен: в файле нет ни одной читаемой строки прайс-листа", 5, {"A1", "A2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(StoreListThenLoadInBatchesOfTwo());
        Log.clear();
        EXPECT_EQ(Module->ImportSprPrice(WriteFile(QStringLiteral("price.txt"), c.Lines), 7), c.Stored);
        EXPECT_EQ(Messages().last(), QString::fromUtf8(c.Last));
        EXPECT_EQ(Module->Refused, c.Refused);
        QStringList codes;
        for (const QVariantList &row : CurrentRows(7))
            codes << row[0].toString().trimmed();
        EXPECT_EQ(codes, c.Codes);
        EXPECT_EQ(Scalar("select LASTPRICEDATE from SUPPLIER where ID = 7"),
                  c.Stored ? QDate(2024, 3, 20) : QDate(2024, 3, 15));
    }
}

// The own CSV file of several suppliers, loaded two rows at a time: a supplier met first in a later
// batch has its old list replaced all the same, and the lines left out are counted over every batch.
TEST_F(PriceSave, CsvFileOfSeveralSuppliersInBatches)
{
    Load({Header, "Z1;Старый товар;Байер;уп;1;10;;;;1"}, 9);
    Load({Header, "Z2;Старый товар;Байер;уп;1;10;;;;1"}, 7);
    const auto csv = [](const char *Supplier, const char *Code, const char *Price) {
        return QStringLiteral("\"%1\",\"Поставщик\",\"20.03.2024\",\"10:00:00\",\"%2\",\"Товар %2\",\"Байер\",\"уп\","
                              "\"1\",\"%3\",\"0\",\"\",\"1\",\"0\",\"0\",\"0\",\"0\",\"\"")
            .arg(QString::fromLatin1(Supplier), QString::fromLatin1(Code), QString::fromLatin1(Price));
    };
    const QString path = WriteFile(QStringLiteral("price.csv"),
                                   {QStringLiteral("header"), csv("7", "A1", "10"), csv("7", "A2", "11"),
                                    QStringLiteral("\"7\",\"short\""), csv("9", "B1", "12"), csv("7", "A3", "-1"),
                                    csv("7", "A4", "13"), csv("9", "B2", "14")});
    Module->LoadBatchRows = 2;
    Log.clear();
    Module->ImpotPriceCSV(path);
    EXPECT_EQ(Errors().size(), 4) << Errors().join("\n").toStdString(); // two lines, each with its reason
    EXPECT_TRUE(Messages().contains("Загружено 5 строк"));
    EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (5)");
    EXPECT_EQ(Module->Refused, 2);
    const auto codes = [&](int Supplier) {
        QStringList out;
        for (const QVariantList &row : CurrentRows(Supplier))
            out << row[0].toString().trimmed();
        return out;
    };
    EXPECT_EQ(codes(7), QStringList({"A1", "A2", "A4"}));
    EXPECT_EQ(codes(9), QStringList({"B1", "B2"}));
    EXPECT_EQ(Rows("select ID, LASTPRICEDATE from SUPPLIER where ID in (7, 9) order by ID"),
              (QList<QVariantList>{{7, QDate(2024, 3, 20)}, {9, QDate(2024, 3, 20)}}));
}

// The own CSV file keeps an unknown stock, minimum pack, action and the like unknown on its way out and
// back; known values come back as they were.
TEST_F(PriceSave, CsvRoundTripKeepsUnknownValuesUnknown)
{
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"});
    Exec("update PRICELIST set REST = null, MINPACK = null, ACTIONID = null, MANUFCODE = null, SALEBYAMOUNT = null "
         "where SUPPLIERID = 7 and GOODSCODE = 'A1'");
    Exec("update PRICELIST set REST = 5, MINPACK = 2, ACTIONID = 3, MANUFCODE = 4, SALEBYAMOUNT = 1 "
         "where SUPPLIERID = 7 and GOODSCODE = 'A2'");
    Commit();
    const char *columns = "REST, MINPACK, ACTIONID, MANUFCODE, SALEBYAMOUNT";
    const QString select = QStringLiteral("select GOODSCODE, %1 from PRICELIST where SUPPLIERID = 7 and INLASTPRICE = 1 "
                                          "order by GOODSCODE")
                               .arg(QLatin1String(columns));
    const auto before = Rows(select);
    ASSERT_EQ(before.size(), 2);
    ASSERT_TRUE(before[0][1].isNull());
    const QString path = Dir.filePath(QStringLiteral("own.csv"));
    ASSERT_TRUE(Module->ExportPriceCSV(path, {QStringLiteral("7")}));
    Exec("delete from PRICELIST");
    Commit();
    Module->ImpotPriceCSV(path);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    EXPECT_EQ(Rows(select), before);
}
