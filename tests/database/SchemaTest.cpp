// The database that create-db.sh builds: its objects, types, keys and start data.
#include "DatabaseFixture.h"

#include "core/ib/IBError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

namespace {

// Collects the first column of the rows into a set, so neither row order nor duplicates matter
// when a catalogue query is compared with an expected list.
QSet<QString> Names(const QList<QVariantList> &rows)
{
    // Firebird pads its catalogue names with blanks to a fixed width, so each name is trimmed on
    // insertion. Without that no literal such as "PRICES" would compare equal.
    QSet<QString> names;
    for (const auto &row : rows)
        names.insert(row.first().toString().trimmed());
    return names;
}

} // namespace

using SchemaTest = DatabaseFixture;

// In server mode every test database is opened through the server, never by the embedded engine.
TEST_F(SchemaTest, OpenedThroughTheServerInServerMode)
{
    // The attachment's own row in the monitoring table tells how the connection was made. An
    // embedded attachment has no remote protocol, so the column is null there.
    const QVariant protocol = Scalar("select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS "
                                     "where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    if (TestDatabase::ServerHost().isEmpty()) {
        EXPECT_TRUE(protocol.isNull()) << protocol.toString().toStdString();
    } else {
        // A prefix is enough because the engine may add the IP version, as in TCPv4 or TCPv6.
        EXPECT_TRUE(protocol.toString().startsWith("TCP")) << protocol.toString().toStdString();
        EXPECT_TRUE(Path.startsWith(TestDatabase::ServerHost() + ":")) << Path.toStdString();
    }
}

TEST_F(SchemaTest, HasExactlyTheTablesAndGenerators)
{
    // The sets are compared for equality, so a table added to the scripts but not listed here
    // fails the test just as a dropped one does.
    const QSet<QString> tables{"SUPPLIER", "PRICELIST", "PRICES", "ORDER_SUMMARY", "ORDER_HEADER",
                               "ORDER_BODY", "ORDER_STATUS", "NAKL_HEADER", "NAKL_BODY", "POINTS",
                               "POINTSCODE", "SCALE_HEADER", "SCALE_BODY", "REFUSALS_HEADER",
                               "REFUSALS_BODY", "DEFFECT", "SPROS", "WORDS", "DOPINFO", "DOPINFOFORMATS",
                               "EXPORTNAKLFORMATS", "ACTIONS", "SYSINFO", "MAILIDS",
                               "PRICELIST_SEARCH",  // the current price rows as searches read them
                               "PRICELIST_SEARCH_NAMES", "PRICELIST_SEARCH_UNUSED", "PRICELIST_SEARCH_ENDINGS", // its words
                               "PRICELIST_SEARCH_PENDING", // lists whose words are to be written
                               "PRICELIST_SEARCH_COUNTS",  // names per word, read to choose how to search
                               "ORDER_BODY_SEARCH", // the order's lines a search's snapshot reads
                               "NAKL_FILES",        // the files of the stored invoices
                               "NAKL_EXPORTS",      // the files the invoice export wrote
                               "ORDER_SENDING",     // the parts whose letter is on its way
                               "CURRENT_PRICES",    // the current retail prices a report looks up once
                               "TICKED_DOCUMENTS",  // the documents ticked for a report
                               "ORDER_FILES",       // the order files the text import stored
                               "NAKL_GOODS",        // the goods of the invoice lines
                               "ORDER_GOODS_RENAMED"}; // price rows renamed after their order lines got the name
    // A relation with RDB$VIEW_BLR filled in is a view, so the null condition leaves tables. The
    // system flag keeps the engine's own relations out.
    EXPECT_EQ(tables, Names(Rows("select RDB$RELATION_NAME from RDB$RELATIONS "
                                 "where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null")));

    // GEN_WODRS_ID is spelled this way in the database, and the full clean restarts it under the
    // same spelling. Renaming it means changing both places.
    const QSet<QString> generators{
        "GEN_SUPPLIER_ID", "GEN_PRICELIST_ID", "GEN_PRICES_ID", "GEN_ORDER_SUMMARY_ID",
        "GEN_ORDER_HEADER_ID", "GEN_ORDER_BODY_ID", "GEN_NAKL_HEADER_ID", "GEN_NAKL_BODY_ID",
        "GEN_POINTS_ID", "GEN_SCALE_HEADER_ID", "GEN_SCALE_BODY_ID", "GEN_REFUSALS_HEADER_ID",
        "GEN_REFUSALS_BODY_ID", "GEN_DEFFECT_ID", "GEN_SPROS_ID", "GEN_WODRS_ID", "GEN_PRICELOAD_ID",
        "GEN_ORDER_DOCNOM", "GEN_NAKL_DOCNOM"}; // document numbers
    EXPECT_EQ(generators, Names(Rows("select RDB$GENERATOR_NAME from RDB$GENERATORS where RDB$SYSTEM_FLAG = 0")));
}

TEST_F(SchemaTest, HasEveryExecutedProcedure)
{
    // GET_APTPRICE and NAKL_NEW are declared by the program but never executed.
    const QSet<QString> procedures{
        "CLEAR_DB", "DEFFECT_ADD_STRING", "DOPINFO_ADD_STRING", "GOODS_GET_ID", "MAILID_ADD",
        "MAILID_CLEAR", "MAILID_GET", "NAKL_ADD_HEADER", "NAKL_ADD_STRING", "NAKL_DEL",
        "NAKL_GET_DOCNOM", "ORDER_ADD_STRING", "ORDER_CHECK_STATUS", "ORDER_DEL", "ORDER_DEL_STRING",
        "ORDER_GET_DOCNOM", "ORDER_GET_STATUS", "ORDER_NEW", "ORDER_NEW_COPY", "ORDER_NEW1",
        "ORDER_SET_STATUS", "ORDER_UNITE", "POINTSCODE_GET_POINT", "POINTS_GET_DEFAULT",
        "POINTS_SET_DEFAULT", "PRICE_ADD_STRING", "PRICE_CLEAR", "PRICE_GET", "PRICE_SET",
        "PRICELIST_SEARCH_WALK", "PRICELIST_SEARCH_BOUND", "PRICELIST_SEARCH_NULLS", "PRICELIST_NAME_WALK", // selected from by the sorted price-list searches
        "PRICELIST_NAME_WORDS", "PRICELIST_WORD_ENDINGS", // the words of the names as the word index keeps them
        "ORDER_PART_SUM", // an order part's amount as its kept sum holds it
        "REFUSALS_ADD_STRING", "REFUSALS_DEL", "REFUSALS_NEW", "SCALE_DEL", "SCALE_GET_PERCENT",
        "SUPPLIER_SET_PRICEDATE", "SYSINFO_GET", "SYSINFO_SET", "WORDS_ADD"};
    // Helper procedures count too: one that is called just from SQL must still be listed above, or
    // the sets differ.
    EXPECT_EQ(procedures, Names(Rows("select RDB$PROCEDURE_NAME from RDB$PROCEDURES where RDB$SYSTEM_FLAG = 0")));

    // Parameter names the program sets and reads, including the misspelt one.
    const QSet<QString> copyInputs{"IN_ID", "IN_SUPPIERID", "OUT_ID"};
    // The query doesn't filter by parameter direction, so the output OUT_ID comes back with the
    // two inputs and belongs in the expected set.
    EXPECT_EQ(copyInputs, Names(Rows("select RDB$PARAMETER_NAME from RDB$PROCEDURE_PARAMETERS "
                                     "where RDB$PROCEDURE_NAME = 'ORDER_NEW_COPY'")));
}

TEST_F(SchemaTest, StartsAtVersion101WithStatusNames)
{
    EXPECT_EQ("101", Scalar("select AVALUE from SYSINFO where AKEY = 'DBVERSION'").toString());
    EXPECT_EQ("", Scalar("select AVALUE from SYSINFO where AKEY = 'DEFCOMMENT'").toString());
    const auto statuses = Rows("select ID, STATUSNAME from ORDER_STATUS order by ID");
    // Stops the test when the count differs, because the lines below index into the list. With the
    // rows ordered by ID, statuses[0] is the lowest ID.
    ASSERT_EQ(4, statuses.size());
    EXPECT_EQ(QString::fromUtf8("Редактируется"), statuses[0][1].toString());
    EXPECT_EQ(QString::fromUtf8("Подготовлен"), statuses[1][1].toString());
    EXPECT_EQ(QString::fromUtf8("Отправлен"), statuses[2][1].toString());
    // The Cyrillic texts are stored one byte per letter in WIN1251.
    EXPECT_EQ(13, Scalar("select octet_length(trim(STATUSNAME)) from ORDER_STATUS where ID = 1").toInt());
    EXPECT_EQ(5, Count("DOPINFOFORMATS"));
    // The test fixture starts with no suppliers, although a plain run of the create script leaves
    // 13 seeded ones, as the tests at the end show. The tests on this fixture can therefore add
    // suppliers 1, 2 or 7 without meeting an existing row.
    EXPECT_EQ(0, Count("SUPPLIER"));
}

TEST_F(SchemaTest, MoneyIsDoubleAndPriceDatesAreTimestamps)
{
    // No single-precision column anywhere (type 10 = FLOAT).
    EXPECT_EQ(0, Scalar("select count(*) from RDB$RELATION_FIELDS RF join RDB$FIELDS F "
                        "on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                        "where RF.RDB$SYSTEM_FLAG = 0 and F.RDB$FIELD_TYPE = 10")
                     .toInt());
    // A column's type is not in its RDB$RELATION_FIELDS row but in the RDB$FIELDS row which
    // RDB$FIELD_SOURCE names, hence the join. Firebird ignores trailing blanks when it compares,
    // so the plain names match the padded catalogue ones.
    auto type = [&](const char *table, const char *column) {
        return Scalar("select F.RDB$FIELD_TYPE from RDB$RELATION_FIELDS RF join RDB$FIELDS F "
                      "on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                      "where RF.RDB$RELATION_NAME = :T and RF.RDB$FIELD_NAME = :C",
                      {{"T", table}, {"C", column}})
            .toInt();
    };
    EXPECT_EQ(35, type("PRICES", "SETDATE")); // TIMESTAMP
    // The first pair is written out to give the list its element type; the bare braces after it
    // have none to deduce from. Words like ORDER need no quoting here because they are bound as
    // values and do not appear in the SQL as identifiers.
    for (auto [t, c] : {std::pair{"PRICELIST", "PRICE"}, {"SUPPLIER", "SPRIORITY"}, {"NAKL_BODY", "SUMSNDS"},
                        {"NAKL_HEADER", "NSUM"}, {"SCALE_BODY", "PERCENT"}, {"DEFFECT", "ORDER"}})
        EXPECT_EQ(27, type(t, c)) << t << "." << c; // DOUBLE PRECISION
}

TEST_F(SchemaTest, IndexesForPriceLoadingAndThePriceWindow)
{
    // Tells whether some index of the table begins with the given columns in the given order. The
    // columns of an index are joined with commas and compared as a prefix, so an index on
    // SUPPLIERID, GOODSCODE and a third column also satisfies "SUPPLIERID,GOODSCODE", while one on
    // GOODSCODE, SUPPLIERID does not. With unique set, the index found must be a unique one as
    // well.
    auto indexed = [&](const char *table, const QString &segments, bool unique) {
        // One row comes back per index column. Sorting by RDB$FIELD_POSITION makes the appends
        // below build each list in key order, and coalesce turns a missing unique flag into 0.
        const auto rows = Rows("select I.RDB$INDEX_NAME, coalesce(I.RDB$UNIQUE_FLAG, 0), S.RDB$FIELD_NAME "
                               "from RDB$INDICES I join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                               "where I.RDB$RELATION_NAME = :T order by I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION",
                               {{"T", table}});
        QMap<QString, QStringList> byIndex;
        QMap<QString, bool> uniq;
        for (const auto &r : rows) {
            // Untrimmed column names would put padding before the commas and break the prefix
            // comparison. The index name serves just as a map key, equal in all rows of one index,
            // so its padding does no harm.
            byIndex[r[0].toString()] << r[2].toString().trimmed();
            uniq[r[0].toString()] = r[1].toInt() == 1;
        }
        for (auto it = byIndex.cbegin(); it != byIndex.cend(); ++it)
            if (it.value().join(',').startsWith(segments) && (!unique || uniq[it.key()]))
                return true;
        return false;
    };
    // False means that uniqueness is not required; a unique index would pass too.
    EXPECT_TRUE(indexed("PRICELIST", "SUPPLIERID,GOODSCODE", false));
    EXPECT_TRUE(indexed("PRICELIST", "INLASTPRICE", false));
    EXPECT_TRUE(indexed("WORDS", "WORD", true));
    EXPECT_TRUE(indexed("ORDER_BODY", "ORDERID,GOODSID", true));
    EXPECT_TRUE(indexed("DOPINFO", "GOODSID", true));
    EXPECT_TRUE(indexed("PRICES", "GOODSID,SETDATE", false));
    EXPECT_TRUE(indexed("POINTSCODE", "SUPPLIERID,CODE1", false));
}

TEST_F(SchemaTest, TextColumnsHoldTheirLengthAndNoMore)
{
    AddSupplier(1, QString(150, QChar(0x0416))); // "Ж" x 150
    Commit();
    // All 150 letters must come back, so a column that is too short or a lossy character
    // conversion shows up here.
    EXPECT_EQ(QString(150, QChar(0x0416)), Scalar("select NAME from SUPPLIER where ID = 1").toString());
    // A code of 51 characters has to raise an error. Cutting it silently could make two different
    // goods codes equal.
    EXPECT_THROW(Call("GOODS_GET_ID", {{"IN_SUPPLIERID", 1}, {"IN_GOODSCODE", QString(51, 'A')}, {"IN_MANUFCODE", 0}}),
                 EIBError);
}

TEST_F(SchemaTest, GeneratorsAssignIdsWhenAnInsertGivesNone)
{
    AddSupplier(7, "A");
    // No ID is given, so the database has to supply it. The same holds for the WORDS and
    // ORDER_HEADER rows below.
    Exec("insert into SCALE_HEADER (NAME) values ('Шкала')");
    const int scale = Scalar("select ID from SCALE_HEADER").toInt();
    EXPECT_GT(scale, 0);
    Exec("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (:S, 0, 10, 5)", {{"S", scale}});
    Exec("insert into WORDS (WORD) values ('АНАЛЬГИН')");
    EXPECT_GT(Scalar("select ID from WORDS").toInt(), 0);
    const int order = Call("ORDER_NEW").value("OUT_ID").toInt();
    Exec("insert into ORDER_HEADER (ORDERID, SUPPLIERID, STATUSID) values (:O, 7, 1)", {{"O", order}});
    // The last three digits of a generated order part ID are the supplier's ID: for supplier 7 an
    // ID such as 1007 fits, since 1007 mod 1000 is 7.
    EXPECT_EQ(7, Scalar("select mod(ID, 1000) from ORDER_HEADER").toInt());
    // Deleting a scale takes its bands along.
    Exec("delete from SCALE_HEADER where ID = :S", {{"S", scale}});
    EXPECT_EQ(0, Count("SCALE_BODY"));
}

TEST_F(SchemaTest, EveryPointHasOneCodeRowPerSupplier)
{
    // Suppliers and points are added alternately to cover both directions: a new point gets a row
    // for each existing supplier, and a new supplier gets one for each existing point.
    AddSupplier(1, "A");
    const int p1 = AddPoint(QString::fromUtf8("Аптека"));
    AddSupplier(2, "B");
    const int p2 = AddPoint("Branch");
    // Supplier 1 alone gives no row, the first point adds one, supplier 2 adds one for that point,
    // and the second point adds two: four in all.
    EXPECT_EQ(4, Count("POINTSCODE"));
    EXPECT_EQ(1, Count("POINTSCODE", "POINTID = :P and SUPPLIERID = 2", {{"P", p1}}));
    EXPECT_EQ(1, Count("POINTSCODE", "POINTID = :P and SUPPLIERID = 1", {{"P", p2}}));
    EXPECT_EQ(0, Count("POINTSCODE", "CODE1 <> 0 or SACTIVE <> 0"));
    Exec("delete from POINTS where ID = :P", {{"P", p1}});
    // The deleted point takes its two rows along, and the two of the other point stay.
    EXPECT_EQ(2, Count("POINTSCODE"));
}

TEST_F(SchemaTest, InvoiceSumFollowsItsLines)
{
    AddSupplier(1, "A");
    const int goods = AddGoods(1, "G1", "Goods", 10);
    Exec("insert into NAKL_HEADER (ID, DOCNOM) values (5, 1)");
    // Reads the stored total afresh on each call. Nothing in the test writes NSUM, so a changed
    // value comes from the database reacting to the line statements.
    auto nsum = [&] { return Scalar("select NSUM from NAKL_HEADER where ID = 5").toDouble(); };
    EXPECT_DOUBLE_EQ(0, nsum());
    Exec("insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, SUMSNDS) values (1, 5, :G, 2, 20.5)", {{"G", goods}});
    Exec("insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, SUMSNDS) values (2, 5, :G, 1, 9.25)", {{"G", goods}});
    // 20.5 + 9.25 = 29.75. Changing the first line to 1 then gives 10.25, and deleting the second
    // leaves 1, so insert, update and delete are each covered.
    EXPECT_DOUBLE_EQ(29.75, nsum());
    Exec("update NAKL_BODY set SUMSNDS = 1 where ID = 1");
    EXPECT_DOUBLE_EQ(10.25, nsum());
    Exec("delete from NAKL_BODY where ID = 2");
    EXPECT_DOUBLE_EQ(1, nsum());
    // One line is still on the invoice at this point, so the procedure has to remove lines and
    // header together.
    Call("NAKL_DEL", {{"IN_ID", 5}});
    EXPECT_EQ(0, Count("NAKL_BODY"));
    EXPECT_EQ(0, Count("NAKL_HEADER"));
}

TEST_F(SchemaTest, SavingAnInvoiceReadsNoLineBack)
{
    // The engine's own count of NAKL_BODY rows read by this connection.
    auto linesRead = [&] {
        Commit(); // monitoring tables are a snapshot per transaction
        // Adds indexed and sequential reads, so a re-read counts whichever plan the engine picks.
        // The join to this attachment's statistics keeps other connections out of the figure.
        return Scalar("select R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS from MON$TABLE_STATS T "
                      "join MON$RECORD_STATS R on R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                      "join MON$ATTACHMENTS A on A.MON$STAT_ID = T.MON$STAT_ID "
                      "where A.MON$ATTACHMENT_ID = CURRENT_CONNECTION and T.MON$TABLE_NAME = 'NAKL_BODY'")
            .toLongLong();
    };
    AddSupplier(1, "A");
    const int id = Call("NAKL_ADD_HEADER", {{"IN_DOCNOM", 1}, {"IN_SUPPLIERID", 1}, {"IN_INNOM", "N-1"}})
                       .value("OUT_ID")
                       .toInt();
    // The counter covers the life of the connection, so the test uses the difference between two
    // readings.
    const qint64 before = linesRead();
    // Large enough to separate the two behaviours clearly: re-summing would read 300 * 301 / 2 =
    // 45150 rows, while the test allows fewer than 300.
    const int lines = 300;
    // The codes repeat after seven lines, so the same goods occur many times on the invoice. Every
    // tenth line, starting with the first, has a null sum, which must add nothing and must not
    // turn the total into null.
    for (int i = 0; i < lines; ++i)
        Call("NAKL_ADD_STRING", {{"IN_SUPPLIERID", 1}, {"IN_NAKLID", id}, {"IN_CODE", QString::number(i % 7)},
                                 {"IN_NAME", "Goods"}, {"IN_QUANTITY", 1}, {"IN_PRICEPSSNDS", 1.0},
                                 {"IN_SUMSNDS", i % 10 == 0 ? QVariant() : QVariant(i / 3.0 + 0.1)}});
    // Re-summing the invoice at every line read lines * (lines + 1) / 2 rows.
    EXPECT_LT(linesRead() - before, lines);
    // The sum of the lines' sums each rounded half up to the kopeck, exactly: the oracle adds whole
    // kopecks of i / 3 + 0.1 = (1000 i + 300) / 30 kopecks.
    qint64 kopecks = 0;
    // Adding 15, half the divisor, before the integer division rounds half up. For i = 1 that is
    // 1315 / 30 = 43 kopecks, for the line sum 0.4333; for i = 2 it is 2315 / 30 = 77, for 0.7667.
    // The lines with a null sum are skipped.
    for (int i = 0; i < lines; ++i)
        if (i % 10 != 0)
            kopecks += (1000LL * i + 300 + 15) / 30;
    // Compared without tolerance on purpose: a total that gathers floating-point error over the
    // lines would differ from the whole kopecks divided by 100.
    EXPECT_EQ(Scalar("select NSUM from NAKL_HEADER where ID = :I", {{"I", id}}).toDouble(), kopecks / 100.0);
}

TEST_F(SchemaTest, FullCleanRunsInItsOrder)
{
    // The settings window's full clean deletes table by table in this order, each committed.
    AddSupplier(1, "A");
    // Goods, a retail price and an order with one line give the deletes rows that refer to each
    // other, so a wrong order has something to fail on.
    const int goods = AddGoods(1, "G1", "Goods", 10);
    Call("PRICE_SET", {{"IN_GOODSID", goods}, {"IN_PRICE", 12.0}});
    const int order = Call("ORDER_NEW").value("OUT_ID").toInt();
    Call("ORDER_ADD_STRING", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", 1}, {"IN_GOODSID", goods},
                              {"IN_QUANTITY", 1}, {"IN_PRICE", 10.0}});
    Commit();
    // Lines go before their headers, and order parts before the order summary. The sequences are
    // restarted after the tables they number are empty, so that new IDs cannot meet old ones.
    for (const char *sql : {"DELETE FROM DOPINFO", "DELETE FROM NAKL_BODY", "DELETE FROM NAKL_HEADER",
                            "DELETE FROM ORDER_BODY", "DELETE FROM ORDER_HEADER", "DELETE FROM ORDER_SUMMARY",
                            "DELETE FROM PRICELIST", "DELETE FROM PRICES", "DELETE FROM REFUSALS_BODY",
                            "DELETE FROM REFUSALS_HEADER", "DELETE FROM WORDS",
                            "ALTER SEQUENCE GEN_PRICELIST_ID RESTART WITH 1",
                            "ALTER SEQUENCE GEN_WODRS_ID RESTART WITH 1"}) {
        EXPECT_NO_THROW(Exec(sql)) << sql;
        Commit();
    }
    EXPECT_EQ(0, Count("PRICELIST"));
    EXPECT_EQ(0, Count("PRICES"));
    // The clean does not list SUPPLIER, so the supplier has to survive the removal of the goods
    // and orders that referred to it.
    EXPECT_EQ(1, Count("SUPPLIER"));
}

// Base for the tests that run the create script themselves. It does not derive from
// DatabaseFixture, because these tests need to choose the target path and see the script's exit
// code and output.
class CreateScriptTest : public ::testing::Test {
protected:
    // Each test gets a new directory, which is removed with its contents when the test object is
    // destroyed. Databases opened in it should be closed before that.
    QTemporaryDir Dir;
};

TEST_F(CreateScriptTest, RefusesAnExistingFile)
{
    const QString path = Dir.filePath("exists.fdb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    // Closing writes the buffered text to disk, so the script meets a file with content and the
    // comparison at the end is meaningful.
    f.close();
    QString output;
    EXPECT_NE(0, TestDatabase::RunCreateScript(path, &output));
    EXPECT_TRUE(output.contains("exists")) << output.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A nonzero exit code alone would not show that the file was left as it was, so its content is
    // checked too.
    EXPECT_EQ("keep", f.readAll());
}

TEST_F(CreateScriptTest, FailsAndLeavesNoFileWhenAStatementFails)
{
    // A copy of the scripts with one broken statement at the end.
    const QString scripts = Dir.filePath("database");
    ASSERT_TRUE(QDir().mkpath(scripts));
    // The copy keeps the broken statement out of the source tree. TOLVARO_SOURCE_DIR is a string
    // macro, joined to the literal at compile time.
    const QDir source(QStringLiteral(TOLVARO_SOURCE_DIR "/database"));
    for (const QString &name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), scripts + "/" + name));
    // The script is started directly as a program, so its owner needs the execute bit whatever the
    // copy carried over.
    QFile::setPermissions(scripts + "/create-db.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The create script has to pick this file up from its own directory; the test relies on that
    // and passes no list of scripts.
    QFile broken(scripts + "/99-broken.sql");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
    broken.close();

    QProcess p;
    // Merges standard error into standard output, so the check for the table name works whichever
    // stream the message is written to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = Dir.filePath("broken.fdb");
    p.start(scripts + "/create-db.sh", {path});
    // Waits up to two minutes. The exit code means something only once the process has finished,
    // so a timeout ends the test here.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_NE(0, p.exitCode());
    EXPECT_TRUE(QString::fromUtf8(p.readAll()).contains("NO_SUCH_TABLE"));
    // By the time the last script fails the database has been created, so the script must delete
    // the half-built file and not just report the error.
    EXPECT_FALSE(QFile::exists(path));
}

// A new database knows the suppliers the distributor modules are bound to; new ones follow them.
TEST_F(CreateScriptTest, SeedsTheDistributorSuppliersInactive)
{
    const QString path = Dir.filePath("seeded.fdb");
    QString output;
    ASSERT_EQ(0, TestDatabase::RunCreateScript(path, &output)) << output.toStdString();
    TIBDatabase db;
    TestDatabase::Connect(db, path);
    // The query is declared after the transaction and the transaction after the database, so they
    // are destroyed in the reverse order, dependants first.
    TIBTransaction tr(&db, {"read_committed", "rec_version", "nowait"});
    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    q.SetSQL("select ID, NAME, INMAILBOX, SACTIVE from SUPPLIER order by ID");
    q.Open();
    QStringList rows;
    // The two texts are passed in one arg call, which fills both places at once; a percent sign
    // and digit inside a name would not be taken for a placeholder.
    for (; !q.Eof(); q.Next())
        rows << QStringLiteral("%1 %2 %3 %4").arg(q.Fields(0).AsInteger()).arg(q.Fields(1).AsString(),
                                                                               q.Fields(2).AsString())
                    .arg(q.Fields(3).AsInteger());
    q.Close();
    // The IDs have gaps at 6, 13 and 15, so they must be stored as given and not numbered in
    // sequence. The final 0 in each row is SACTIVE.
    EXPECT_EQ(rows, QStringList({"1 Алексфарм ALEX 0", "2 Аптекахолдинг AHOLDING 0", "3 Катрен KATREN 0",
                                 "4 Медком-Алтай MEDCOM 0", "5 Прагмафарм PRAGMA 0", "7 Протек PROTEK 0",
                                 "8 СИА SIA 0", "9 Агроресурсы AGRO 0", "10 Роста ROSTA 0",
                                 "11 Северная звезда NSTAR 0", "12 Искра-мед ISKRA 0", "14 АСК-Антошка ACK 0",
                                 "16 Ориола ORIOLA 0"}));
    // Every supplier of a new database has the priority 0 stored, also one added later.
    q.SetSQL("select count(*) from SUPPLIER where SPRIORITY is distinct from 0");
    q.Open();
    EXPECT_EQ(0, q.Fields(0).AsInteger());
    q.Close();
    // The returning clause makes the insert deliver a row, so it is opened like a select.
    q.SetSQL("insert into SUPPLIER (NAME) values ('Новый') returning ID, SPRIORITY");
    q.Open();
    // The highest seeded ID is 16, so the generator has to stand past the seeds for the first new
    // supplier to get 17.
    EXPECT_EQ(17, q.Fields(0).AsInteger());
    // Null is checked separately from the value, because the rule is that a zero is stored and not
    // merely read.
    EXPECT_FALSE(q.Fields(1).IsNull());
    EXPECT_EQ(0.0, q.Fields(1).AsFloat());
    q.Close();
    // Drops the supplier added above, and ends the transaction before the database is closed.
    tr.Rollback();
    db.Close();
}

// Through a server the script takes "host:path", and it never drops a database that exists.
TEST_F(CreateScriptTest, CreatesThroughAServer)
{
    // Without a server there is nothing to connect through, so the test is reported as skipped and
    // not as passed.
    if (TestDatabase::ServerHost().isEmpty())
        GTEST_SKIP() << "needs the test server";
    const QString path = TestDatabase::Location(Dir.filePath("server.fdb"));
    QString output;
    ASSERT_EQ(0, TestDatabase::RunCreateScript(path, &output)) << output.toStdString();
    // The second run targets the database that the first one made, so it must fail.
    EXPECT_NE(0, TestDatabase::RunCreateScript(path, &output));
    TIBDatabase db;
    TestDatabase::Connect(db, path);
    TIBTransaction tr(&db, {"read_committed", "rec_version", "nowait"});
    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    // The subselect puts the protocol beside the count, so one row answers both questions about
    // the same connection.
    q.SetSQL("select count(*), (select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS "
             "where MON$ATTACHMENT_ID = CURRENT_CONNECTION) from SUPPLIER");
    q.Open();
    // This is read after the refused second run, so finding all 13 suppliers also shows that the
    // run left the existing database in place.
    EXPECT_EQ(q.Fields(0).AsInteger(), 13); // the seeded suppliers
    EXPECT_TRUE(q.Fields(1).AsString().startsWith("TCP"));
    q.Close();
    tr.Commit();
}
