// Databases of this program as earlier builds and cut-short starts left them, each started once:
// afterwards the same columns, objects and bodies as a database made from database/ now, and a search
// table holding exactly the current price rows. What cannot be made is told once, after every object
// was tried.
#include "DBModuleFixture.h"
#include "core/UpdateModuleUnit.h"
#include "support/OlderBuilds.h"
#include "support/TestText.h"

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
    {"SearchTableOfAnotherShape", {"CLEAR_DB"}, "other-search-shape"},
    {"ProcedureAndTriggersOfAnOlderBody", {"SCALE_GET_PERCENT", "NAKL_BODY_AIUD_SUM", "SUPPLIER_AU_SEARCH"}, {}},
    {"ColumnsOfALaterBuild", {"POINTS_AI_CODES", "SUPPLIER_AI_CODES", "NAKL_BODY_AIUD_SUM", "NAKL_ADD_HEADER"},
     "later-columns"},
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
    const QString told = Script->Shown[0].text;
    // The column, the procedures that use it and the procedure changed meanwhile; each reason told.
    EXPECT_TRUE(told.contains(U("Не удалось обновить структуру базы данных (PRICELIST.LOADID, PRICE_ADD_STRING, "
                                "SUPPLIER_SET_PRICEDATE, REFUSALS_DEL).\r\n")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("ALTER TABLE PRICELIST ADD LOADID BIGINT...\r\n"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("CREATE OR ALTER PROCEDURE REFUSALS_DEL (...\r\n"))) << told.toStdString();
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

// A fill cut short (here by another connection writing a row of the new search table meanwhile) leaves
// the table without its mark: the next start makes it anew and fills it.
TEST_F(OlderDatabaseTest, AFillCutShortIsDoneAgainAtTheNextStart)
{
    MakeOlder(OlderDatabases[2]);
    Module->SetConnected(true);
    int interfered = -1; // the step after which the other connection wrote its row, until it took it back
    {
        TUpdateModule module;
        module.OnProgress = [&](int, int Position) {
            if (interfered < 0 && Value(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                                                       "'PRICELIST_AIUD_SEARCH'")).toInt() == 1) {
                // The trigger is made; the fill begins with the first supplier's rows.
                interfered = Position;
                Check();
                TIBQuery q(CheckDb.get(), CheckTr.get());
                q.SetSQL(QStringLiteral("INSERT INTO PRICELIST_SEARCH (ID, SUPPLIERID) VALUES (1, 12)"));
                q.ExecSQL();
            } else if (interfered >= 0 && Position > interfered && CheckTr && CheckTr->InTransaction()) {
                CheckTr->Rollback();
            }
        };
        EXPECT_FALSE(module.UpDateExecute());
    }
    ASSERT_GE(interfered, 0);
    CloseCheck();
    ASSERT_EQ(Script->Shown.size(), 1);
    EXPECT_TRUE(Script->Shown[0].text.contains(U("Не удалось обновить структуру базы данных (PRICELIST_SEARCH).\r\n")))
        << Script->Shown[0].text.toStdString();
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), QStringList());

    Script->Shown.clear();
    QList<QPair<int, int>> progress;
    EXPECT_TRUE(Start(&progress)) << ErrorLog().toStdString();
    EXPECT_TRUE(Script->Shown.isEmpty());
    EXPECT_EQ(OlderBuilds::Catalogue(DbPath), Fresh().Catalogue);
    EXPECT_EQ(OlderBuilds::SearchRows(DbPath), Fresh().SearchRows);
    EXPECT_EQ(OlderBuilds::WordRows(DbPath), Fresh().WordRows);
    // The fill is shown supplier by supplier: the table and its trigger, the three suppliers' parts, the 11
    // indexes, the supplier trigger, the word index's trigger (which went with the table) and its three
    // suppliers' parts, CLEAR_DB and the two walks (which read the table).
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), qMakePair(24, 0));
    for (int step = 1; step <= 24; ++step)
        EXPECT_TRUE(progress.contains(qMakePair(24, step))) << step;
}
