// Loads that must never mix lists: repeated codes, a list held by another load, failing clears and logs,
// and a database that does not grow when the same list comes again.
#include "PriceFixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

using PriceLoadSafety = PriceFixture;

namespace {

const QString Second = QStringLiteral("SprPrice.Comment=20.03.2024 10:00:00");

// Nodes of an index as the engine's statistics tool counts them; -1 when it cannot tell.
int IndexNodes(const QString &DbPath, const QString &Table, const QString &Index)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("fbstat"), {QStringLiteral("-i"), QStringLiteral("-t"), Table, DbPath});
    if (!p.waitForFinished(120000))
        return -1;
    const QString out = QString::fromUtf8(p.readAll());
    const QRegularExpression re(QStringLiteral("Index %1 \\(\\d+\\)\\s*\\n\\s*Root page: \\d+, depth: \\d+, "
                                               "leaf buckets: \\d+, nodes: (\\d+)")
                                    .arg(Index));
    const auto m = re.match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST_F(PriceLoadSafety, RepeatedCodesAllReachTheList)
{
    // The same goods with another shelf life and price, twice with the same manufacturer code.
    const QStringList list{Header, "A1;Аспирин;Байер;уп;5;10;;;01.06.2026;77", "A1;Аспирин;Байер;уп;2;8;;;01.01.2026;77",
                           "A1;Аспирин;Байер;уп;1;6;;;01.09.2025;77", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"};
    Load(list);
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (4)");
    EXPECT_EQ(Rows("select PRICE from PRICELIST where SUPPLIERID = 7 and INLASTPRICE = 1 and GOODSCODE = 'A1' "
                   "order by PRICE"),
              (QList<QVariantList>{{6.0}, {8.0}, {10.0}}));
    EXPECT_EQ(Scalar("select LASTPRICECOUNT from SUPPLIER where ID = 7"), 4);

    // The same list again takes the same rows; a shorter one ends the repeat it no longer brings.
    Load(list);
    EXPECT_EQ(Count("PRICELIST"), 4);
    EXPECT_EQ(Count("PRICELIST", "INLASTPRICE = 1"), 4);
    Load({Second, "A1;Аспирин;Байер;уп;5;11;;;01.06.2026;77", "A1;Аспирин;Байер;уп;2;9;;;01.01.2026;77"});
    EXPECT_EQ(Count("PRICELIST"), 4);
    EXPECT_EQ(Rows("select PRICE from PRICELIST where SUPPLIERID = 7 and INLASTPRICE = 1 order by PRICE"),
              (QList<QVariantList>{{9.0}, {11.0}}));
    EXPECT_EQ(Scalar("select LASTPRICECOUNT from SUPPLIER where ID = 7"), 2);
}

TEST_F(PriceLoadSafety, FailedClearFailsTheWholeLoad)
{
    Exec("CREATE EXCEPTION TEST_NO_CLEAR 'очистка запрещена'");
    Commit();
    Exec("CREATE TRIGGER TEST_NO_CLEAR FOR SUPPLIER BEFORE UPDATE AS BEGIN "
         "IF (OLD.COMMENT = 'stop') THEN EXCEPTION TEST_NO_CLEAR; END");
    Commit();
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"});
    const auto before = CurrentRows(7);
    Exec("update SUPPLIER set COMMENT = 'stop' where ID = 7");
    Commit();

    Load({Second, "A1;Аспирин;Байер;уп;1;11;;;;1", "A3;Но-шпа;Хиноин;уп;1;5;;;;3"});
    ASSERT_EQ(Errors().size(), 2) << Errors().join("\n").toStdString();
    EXPECT_TRUE(Errors()[0].startsWith("Ошибка при очистки прайс-листа в БД (")) << Errors()[0].toStdString();
    EXPECT_TRUE(Errors()[1].startsWith("Прайс-листа не записан в БД (")) << Errors()[1].toStdString();
    EXPECT_TRUE(ErrorLogText().contains("Function: SavePriceToDB (PRICE_CLEAR)"));
    EXPECT_EQ(CurrentRows(7), before);
    EXPECT_EQ(Count("PRICELIST"), 2);
    EXPECT_EQ(Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = 7").first(),
              (QVariantList{QDate(2024, 3, 15), QTime(9, 30, 45), 2}));
    EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());
}

// Two workstations load the same supplier's list at once: each through its own connection.
TEST_F(PriceLoadSafety, TwoLoadsOfOneListNeverMix)
{
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "A2;Анальгин;Фармстандарт;уп;1;20;;;;2"});
    const auto before = CurrentRows(7);

    TDBModule other;
    TPriceDataModule otherModule;
    otherModule.ProgressInterval = 0;
    QList<TLogLine> otherLog;
    otherModule.OnLog = [&](const QString &m, bool, bool error) { otherLog << TLogLine{m, error}; };
    // The other load starts while this one is half-way through its rows.
    bool started = false;
    Module->OnProgress = [&](int max, int pos) {
        if (max != 3 || pos != 1 || started)
            return;
        started = true;
        TDBModule *mine = DBModule;
        DBModule = &other;
        other.SetConnected(true);
        otherModule.Rows.push_back(std::make_unique<TPrString>());
        TPrString &row = *otherModule.Rows.back();
        row.SupplierID = 7;
        row.SetCode(QStringLiteral("B1"));
        row.SetName(QStringLiteral("Чужой товар"));
        row.PrDate = QDate(2024, 4, 1);
        otherModule.SavePriceToDB(7);
        DBModule = mine;
    };
    Load({Second, "A1;Аспирин;Байер;уп;1;11;;;;1", "A3;Но-шпа;Хиноин;уп;1;5;;;;3", "A4;Корвалол;Завод;уп;1;6;;;;4"});
    ASSERT_TRUE(started);
    ASSERT_TRUE(other.IsConnected());
    ASSERT_FALSE(otherLog.isEmpty());
    EXPECT_TRUE(otherLog.last().Error);
    EXPECT_EQ(otherLog.last().Message,
              "Прайс-листа не записан в БД (" + TPriceDataModule::LoadedElsewhereText(7) + ")");
    EXPECT_FALSE(other.IBTransactionWrite.InTransaction());
    // This load went on alone.
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    auto rows = CurrentRows(7);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0], "A1");
    EXPECT_EQ(rows[2][0], "A4");
    EXPECT_EQ(Count("PRICELIST", "GOODSCODE = 'B1'"), 0);

    // The other way round: a list another connection is loading is not touched at all.
    const auto held = CurrentRows(7);
    if (!Tr->Active())
        Tr->StartTransaction();
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 7}});
    Load({Second, "A9;Валидол;Завод;уп;1;1;;;;4"});
    ASSERT_EQ(Errors().size(), 2) << Errors().join("\n").toStdString();
    EXPECT_TRUE(Errors()[0].startsWith("Ошибка при очистки прайс-листа в БД (")) << Errors()[0].toStdString();
    EXPECT_EQ(Errors()[1], "Прайс-листа не записан в БД (" + TPriceDataModule::LoadedElsewhereText(7) + ")");
    Tr->Rollback();
    EXPECT_EQ(CurrentRows(7), held);
    EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());
    other.SetConnected(false);
}

TEST_F(PriceLoadSafety, UnwritableErrorLogNeitherStopsNorBreaksTheLoad)
{
    // ErrorLog.txt cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("ErrorLog.txt")));
    Exec("CREATE EXCEPTION TEST_REFUSED 'строка отвергнута'");
    Commit();
    Exec("CREATE TRIGGER TEST_REFUSE FOR PRICELIST BEFORE INSERT AS BEGIN "
         "IF (NEW.GOODSCODE = 'BAD') THEN EXCEPTION TEST_REFUSED; END");
    Commit();
    Load({Header, "A1;Аспирин;Байер;уп;1;10;;;;1", "bad;Плохой товар;Байер;уп;1;10;;;;1"});
    EXPECT_EQ(Messages().last(), "Прайс-листа записан в БД (1)");
    EXPECT_EQ(CurrentRows(7).size(), 1);
    EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());
}

// Reloading the same list keeps the list's flag index the size of one list: each row's flag
// changes at most once per load, so no load leaves dead index entries behind.
TEST_F(PriceLoadSafety, ReloadsDoNotGrowTheDatabase)
{
    const int rows = 500, reloads = 12;
    QStringList list{Header};
    for (int i = 0; i < rows; ++i)
        list << QStringLiteral("K%1;Товар %1;Завод;уп;1;%2;;;;%3").arg(i).arg(10 + i % 7).arg(i % 5);
    for (int n = 0; n < reloads; ++n) {
        Load(list);
        ASSERT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    }
    EXPECT_EQ(Count("PRICELIST"), rows);
    EXPECT_EQ(Scalar("select LASTPRICECOUNT from SUPPLIER where ID = 7"), rows);

    // The statistics tool reads the file alone.
    DB->SetConnected(false);
    if (Tr->Active())
        Tr->Commit();
    Db.Close();
    const int nodes = IndexNodes(Path, QStringLiteral("PRICELIST"), QStringLiteral("IDX_PRICELIST_INLAST"));
    TestDatabase::Connect(Db, Path);
    ASSERT_GE(nodes, rows) << "fbstat gave no node count";
    EXPECT_LE(nodes, 2 * rows);
}
