// Databases of this program as earlier builds, cut-short starts and administrators left them, each
// started once: afterwards the same columns (types, defaults, nullity), objects, bodies and active
// indexes as a database made from database/ now, and a search table holding exactly the current price
// rows. What cannot be made is told once, after every object was tried; nothing the program did not
// make is dropped, and a rebuild that fails midway gives back what was there.
#include "DBModuleFixture.h"
#include "core/UpdateModuleUnit.h"
#include "orders/PriceSearchWordsUnit.h"
#include "support/OlderBuilds.h"
#include "support/TestText.h"

#include <optional>

namespace {

struct TOlderDatabase {
    const char *Name;
    // Procedures and triggers the state has with a body of its own.
    QStringList OlderBodies;
    // Its script in tests/support/older-builds, run after the older bodies; empty: none.
    QString Script;
};
void PrintTo(const TOlderDatabase &State, std::ostream *Out) { *Out << State.Name; }

const TOlderDatabase OlderDatabases[] = {
    {"FirstBuild", OlderBuilds::FirstBuildBodies(), "first-build"},
    {"MidHistoryBuild", OlderBuilds::MidHistoryBodies(), "mid-history"},
    {"KilledAfterTheTriggerBeforeTheFill", {}, "killed-before-fill"},
    {"BeforeTheWordIndex", {"CLEAR_DB"}, "before-word-index"},
    {"BeforeTheOrderSums", {}, "before-order-sums"},
    {"SearchTableOfAnotherShape", {"CLEAR_DB"}, "other-search-shape"},
    {"ProcedureAndTriggersOfAnOlderBody", {"SCALE_GET_PERCENT", "NAKL_BODY_AIUD_SUM", "SUPPLIER_AU_SEARCH"}, {}},
    {"ColumnsOfALaterBuild", {"POINTS_AI_CODES", "SUPPLIER_AI_CODES", "NAKL_BODY_AIUD_SUM", "NAKL_ADD_HEADER"},
     "later-columns"},
    {"TouchedByAnAdministrator", {}, "administrator-touched"},
    {"OrderFilesKeyedToTheirOrders", {}, "order-files-key"},
};

// A database made from database/ now, with the same price rows: what every state must become.
struct TFresh {
    QTemporaryDir Dir;
    QStringList Catalogue, SearchRows, WordRows;
    TFresh()
    {
        const QString location = TestDatabase::Create(Dir.path());
        const OlderBuilds::TKeepOpen open(location);
        OlderBuilds::AddPriceRows(location);
        Catalogue = OlderBuilds::Catalogue(location);
        SearchRows = OlderBuilds::SearchRows(location);
        WordRows = OlderBuilds::WordRows(location);
    }
};
const TFresh &Fresh()
{
    static const TFresh fresh;
    return fresh;
}

class OlderDatabaseTest : public DBModuleFixture {
protected:
    // The fixture's database taken back to the state.
    void MakeOlder(const TOlderDatabase &State)
    {
        {
            const OlderBuilds::TKeepOpen open(DbPath);
            OlderBuilds::AddPriceRows(DbPath);
            OlderBuilds::GiveOlderBodies(DbPath, State.OlderBodies);
        }
        if (!State.Script.isEmpty())
            OlderBuilds::RunScript(DbPath, State.Script);
    }
    // One start's schema check, with the progress it showed.
    bool Start(QList<QPair<int, int>> *Progress = nullptr)
    {
        TUpdateModule module;
        module.OnProgress = [Progress](int Max, int Position) {
            if (Progress)
                *Progress << qMakePair(Max, Position);
        };
        return module.UpDateExecute();
    }
};

class EveryOlderDatabase : public OlderDatabaseTest, public ::testing::WithParamInterface<TOlderDatabase> {};

} // namespace

TEST_P(EveryOlderDatabase, IsMadeWholeByOneStart)
{
    const TFresh &fresh = Fresh();
    ASSERT_EQ(fresh.SearchRows.size(), 4) << fresh.SearchRows.join('\n').toStdString(); // rows 1, 2, 4 and 5
    ASSERT_FALSE(fresh.WordRows.isEmpty());
    MakeOlder(GetParam());
    Module->SetConnected(true);
    ASSERT_NE(OlderBuilds::Catalogue(DbPath), fresh.Catalogue);

    QList<QPair<int, int>> progress;
    EXPECT_TRUE(Start(&progress)) << ErrorLog().toStdString();
    EXPECT_EQ(OlderBuilds::Catalogue(DbPath), fresh.Catalogue);
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), fresh.SearchRows);
    // A word index made anew is left to the words' writer, as the lists of every supplier after a load.
    TPriceSearchWords(Module->IBDatabase).WriteAll();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PRICELIST_SEARCH_PENDING")).toInt(), 0);
    EXPECT_EQ(OlderBuilds::WordRows(DbPath), fresh.WordRows);
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("101"));
    EXPECT_TRUE(Script->Shown.isEmpty()) << Script->Shown.value(0).text.toStdString();
    EXPECT_EQ(ErrorLogEntries(), 0);
    // Every step shown, the last one too.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first, progress.last().second);

    // The next start finds nothing to do.
    progress.clear();
    EXPECT_TRUE(Start(&progress));
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(OlderBuilds::Catalogue(DbPath), fresh.Catalogue);
    EXPECT_EQ(ErrorLogEntries(), 0);
}

INSTANTIATE_TEST_SUITE_P(, EveryOlderDatabase, ::testing::ValuesIn(OlderDatabases),
                         [](const ::testing::TestParamInfo<TOlderDatabase> &Info) { return std::string(Info.param.Name); });

// A database of the build before the word index keeps its search table and rows: the word index and its
// trigger are made beside them, and the words left to the words' writer, every supplier with rows noted.
TEST_F(OlderDatabaseTest, TheWordIndexComesWithoutTheSearchTableMadeAnew)
{
    MakeOlder(OlderDatabases[3]);
    ASSERT_STREQ(OlderDatabases[3].Name, "BeforeTheWordIndex");
    Module->SetConnected(true);
    const QString relation = QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PRICELIST_SEARCH'");
    const int before = Value(relation).toInt();
    ASSERT_GT(before, 0);
    EXPECT_TRUE(Start()) << ErrorLog().toStdString();
    EXPECT_EQ(Value(relation).toInt(), before) << "the search table was made anew";
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PRICELIST_SEARCH_NAMES")).toInt(), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT LIST(SUPPLIERID, ',') FROM (SELECT DISTINCT SUPPLIERID FROM PRICELIST_SEARCH_PENDING "
                                   "ORDER BY 1)")),
              Value(QStringLiteral("SELECT LIST(SUPPLIERID, ',') FROM (SELECT DISTINCT SUPPLIERID FROM PRICELIST_SEARCH ORDER BY 1)")));
    TPriceSearchWords(Module->IBDatabase).WriteAll();
    EXPECT_EQ(OlderBuilds::WordRows(DbPath), Fresh().WordRows);
    EXPECT_EQ(OlderBuilds::Catalogue(DbPath), Fresh().Catalogue);
}

// A first build's database where another connection is changing a procedure and the price rows' table
// at the same time: everything else is made, the objects left undone are named in one box, the next
// start finishes.
TEST_F(OlderDatabaseTest, EveryObjectIsTriedAndWhatIsLeftUndoneToldOnce)
{
    MakeOlder(OlderDatabases[0]);
    Module->SetConnected(true);
    Check();
    TIBQuery other(CheckDb.get(), CheckTr.get());
    other.SetParamCheck(false);
    other.SetSQL(QStringLiteral("CREATE OR ALTER PROCEDURE REFUSALS_DEL (IN_ID INTEGER) AS BEGIN END"));
    other.ExecSQL();
    other.SetSQL(QStringLiteral("ALTER TABLE PRICELIST ADD LOADID BIGINT"));
    other.ExecSQL();
    EXPECT_FALSE(Start());
    CheckTr->Rollback();
    CloseCheck();
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    ASSERT_EQ(Script->Shown.size(), 1);
    EXPECT_EQ(Script->Shown[0].kind, Dialogs::Kind::Error);
    // The box shows the first lines, the error log the whole text.
    const QString told = QString(Script->Shown[0].text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString whole = QString(ErrorLog()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The column, the procedures that use it and the procedure changed meanwhile; each reason told.
    EXPECT_TRUE(told.contains(U("Не удалось обновить структуру базы данных (PRICELIST.LOADID, PRICE_ADD_STRING, "
                                "SUPPLIER_SET_PRICEDATE, REFUSALS_DEL).\n")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("ALTER TABLE PRICELIST ADD LOADID BIGINT...\n"))) << told.toStdString();
    EXPECT_TRUE(whole.contains(QStringLiteral("CREATE OR ALTER PROCEDURE REFUSALS_DEL (...\n"))) << whole.toStdString();
    EXPECT_EQ(ErrorLogEntries(), 1);
    // Everything else was made: the search table is filled, the objects after the failed ones are there.
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), Fresh().SearchRows);
    auto lines = [](const QStringList &Catalogue, const char *Object) {
        QStringList of;
        for (const QString &line : Catalogue)
            if (line.startsWith(QLatin1String(Object)))
                of << line;
        return of;
    };
    const QStringList made = OlderBuilds::Catalogue(DbPath);
    for (const char *object : {"PRICELIST_SEARCH_WALK|", "NAKL_HEADER_AD_FILES|", "ORDER_GET_DOCNOM|", "GEN_NAKL_DOCNOM"}) {
        EXPECT_FALSE(lines(made, object).isEmpty()) << object;
        EXPECT_EQ(lines(made, object), lines(Fresh().Catalogue, object)) << object;
    }

    Script->Shown.clear();
    EXPECT_TRUE(Start()) << ErrorLog().toStdString();
    EXPECT_TRUE(Script->Shown.isEmpty());
    EXPECT_EQ(OlderBuilds::Catalogue(DbPath), Fresh().Catalogue);
}

// The catalogue lines of the search table and what goes with it: its columns, keys and indexes, the
// objects that name it, and a view of the user's on it.
QStringList SearchObjects(const QStringList &Catalogue)
{
    // The table, what is made on it or reads it, and the view; not the word index's own tables.
    static const QRegularExpression table(QStringLiteral("\\bPRICELIST_SEARCH\\b|V_MY_PRICES"));
    QStringList lines;
    for (const QString &line : Catalogue)
        if (line.contains(table))
            lines << line;
    return lines;
}

// A view a pharmacy's administrator made on the search table of an older build blocks its rebuild: the
// start looks first, changes nothing of the table and what goes with it, and names the view in Russian,
// asking for it to be removed; everything else is made. Once the view is gone the next start makes it all.
TEST_F(OlderDatabaseTest, AnObjectTheProgramDidNotMakeBlocksTheRebuild)
{
    MakeOlder(OlderDatabases[1]);
    ExecDDL(QStringLiteral("CREATE VIEW V_MY_PRICES AS SELECT ID, GOODSNAME, PRICE FROM PRICELIST_SEARCH"));
    CloseCheck();
    const QStringList before = OlderBuilds::Catalogue(DbPath);
    const QStringList rows = OlderBuilds::SearchRows(DbPath);
    Module->SetConnected(true);
    EXPECT_FALSE(Start());
    ASSERT_EQ(Script->Shown.size(), 1);
    const QString told = Script->Shown[0].text;
    EXPECT_TRUE(told.contains(U("Не удалось обновить структуру базы данных (PRICELIST_SEARCH"))) << told.toStdString();
    EXPECT_TRUE(told.contains(U("от неё зависят объекты, созданные не программой: представление V_MY_PRICES. "
                                "Удалите их, и при следующем запуске программа обновит таблицу.")))
        << told.toStdString();
    EXPECT_EQ(SearchObjects(OlderBuilds::Catalogue(DbPath)), SearchObjects(before));
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), rows);
    // The rest of the schema was made.
    EXPECT_FALSE(OlderBuilds::Catalogue(DbPath).filter(QStringLiteral("NAKL_FILES|")).isEmpty());
    EXPECT_FALSE(TUpdateModule::Unmade(QStringLiteral("PRICELIST_SEARCH")).isEmpty());

    ExecDDL(QStringLiteral("DROP VIEW V_MY_PRICES"));
    CloseCheck();
    Script->Shown.clear();
    EXPECT_TRUE(Start()) << ErrorLog().toStdString();
    EXPECT_TRUE(Script->Shown.isEmpty());
    EXPECT_EQ(OlderBuilds::Catalogue(DbPath), Fresh().Catalogue);
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), Fresh().SearchRows);
    EXPECT_TRUE(TUpdateModule::Unmade(QStringLiteral("PRICELIST_SEARCH")).isEmpty());
}

// A rebuild of an older build's search table that fails midway (the old table in use by another
// connection when it is to go; the new table's fill cut short by another connection's row) makes the
// previous objects again, filled, and tells it once; the next start makes the new ones.
class ARebuildThatFailsMidway : public OlderDatabaseTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ARebuildThatFailsMidway, MakesThePreviousObjectsAgain)
{
    const bool inUse = GetParam();
    MakeOlder(OlderDatabases[1]);
    // The older trigger fills its table.
    Exec(QStringLiteral("UPDATE PRICELIST SET PRICE = PRICE"));
    CloseCheck();
    const QStringList before = OlderBuilds::Catalogue(DbPath);
    const QStringList rows = OlderBuilds::SearchRows(DbPath);
    ASSERT_EQ(rows.size(), 4);
    Module->SetConnected(true);
    Check();
    std::optional<TIBQuery> reading;
    if (inUse) {
        reading.emplace(CheckDb.get(), CheckTr.get());
        reading->SetSQL(QStringLiteral("SELECT ID FROM PRICELIST_SEARCH"));
        reading->Open();
    }
    // The step after which the other connection wrote its row, until it took it back: it goes (a
    // connection that wrote into a table holds it until it goes, and the rebuild's drop waits for that).
    int interfered = -1;
    {
        TUpdateModule module;
        module.OnProgress = [&](int, int Position) {
            if (inUse || !CheckTr)
                return;
            if (interfered < 0 && Value(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS T JOIN RDB$RELATION_FIELDS F "
                                                       "ON F.RDB$RELATION_NAME = 'PRICELIST_SEARCH' AND F.RDB$FIELD_NAME "
                                                       "= 'JVLS' WHERE T.RDB$TRIGGER_NAME = 'PRICELIST_AIUD_SEARCH'"))
                                          .toInt() == 1) {
                // The new table and its trigger are made; the fill begins with the first supplier's rows.
                interfered = Position;
                TIBQuery q(CheckDb.get(), CheckTr.get());
                q.SetSQL(QStringLiteral("INSERT INTO PRICELIST_SEARCH (ID, SUPPLIERID) VALUES (1, 12)"));
                q.ExecSQL();
            } else if (interfered >= 0 && Position > interfered) {
                CloseCheck(); // its row taken back
            }
        };
        EXPECT_FALSE(module.UpDateExecute());
    }
    reading.reset();
    CloseCheck();
    EXPECT_TRUE(inUse || interfered >= 0);
    ASSERT_EQ(Script->Shown.size(), 1);
    const QString told = Script->Shown[0].text;
    EXPECT_TRUE(told.contains(U("Не удалось обновить структуру базы данных (PRICELIST_SEARCH"))) << told.toStdString();
    EXPECT_TRUE(told.contains(U("Прежние объекты восстановлены."))) << told.toStdString();
    EXPECT_EQ(SearchObjects(OlderBuilds::Catalogue(DbPath)), SearchObjects(before));
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), rows);

    Script->Shown.clear();
    QList<QPair<int, int>> progress;
    EXPECT_TRUE(Start(&progress)) << ErrorLog().toStdString();
    EXPECT_TRUE(Script->Shown.isEmpty());
    EXPECT_EQ(OlderBuilds::Catalogue(DbPath), Fresh().Catalogue);
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), Fresh().SearchRows);
    TPriceSearchWords(Module->IBDatabase).WriteAll(); // the words are left to the words' writer
    EXPECT_EQ(OlderBuilds::WordRows(DbPath), Fresh().WordRows);
    // The fill is shown step by step, supplier by supplier.
    ASSERT_FALSE(progress.isEmpty());
    const int steps = progress.first().first;
    EXPECT_EQ(progress.first(), qMakePair(steps, 0));
    for (int step = 1; step <= steps; ++step)
        EXPECT_TRUE(progress.contains(qMakePair(steps, step))) << step;
}

INSTANTIATE_TEST_SUITE_P(, ARebuildThatFailsMidway, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return std::string(Info.param ? "TheOldTableInUse" : "TheFillCutShort");
                         });

// A column change the engine refuses (NOT NULL over a NULL row) is told once and the rest is made; a
// column the database holds wider than database/ stays as it is.
TEST_F(OlderDatabaseTest, WhatTheEngineRefusesIsToldOnceAndNothingIsNarrowed)
{
    ExecDDL(QStringLiteral("ALTER TABLE WORDS ALTER WORD DROP NOT NULL"));
    ExecDDL(QStringLiteral("ALTER TABLE SPROS ALTER FIO TYPE VARCHAR(500)"));
    ExecDDL(QStringLiteral("ALTER TABLE SUPPLIER ALTER SPRIORITY DROP DEFAULT"));
    Exec(QStringLiteral("INSERT INTO WORDS (ID, WORD) VALUES (1, NULL)"));
    CloseCheck();
    Module->SetConnected(true);
    EXPECT_FALSE(Start());
    ASSERT_EQ(Script->Shown.size(), 1);
    const QString told = Script->Shown[0].text;
    EXPECT_TRUE(told.contains(U("Не удалось обновить структуру базы данных (WORDS.WORD).\r\n"
                                "ALTER TABLE WORDS ALTER COLUMN WORD SET NOT NULL...\r\n")))
        << told.toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT RDB$DEFAULT_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                   "'SUPPLIER' AND RDB$FIELD_NAME = 'SPRIORITY'")).toString(),
              QStringLiteral("DEFAULT 0"));
    EXPECT_EQ(Value(QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                                   "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = 'SPROS' AND "
                                   "R.RDB$FIELD_NAME = 'FIO'")).toInt(),
              500);
    EXPECT_EQ(ErrorLogEntries(), 1);
}
