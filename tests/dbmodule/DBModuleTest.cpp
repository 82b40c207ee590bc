/*
 * Exercises the database module against a real database: connecting, SYSINFO settings, bound
 * queries, procedure wrappers and the write transaction they share. The tests drive Module over
 * its own connection and read results back through the fixture's second connection, so only
 * committed data counts. Failures are judged by the returned value, the number of entries in
 * ErrorLog.txt and the dialogs recorded in Script. SetUp leaves the module unconnected; whatever
 * the connect itself uses, such as settings in Vars, SYSINFO rows and template files, must be in
 * place before SetConnected(true).
 */
#include "DBModuleFixture.h"
#include "core/CodePage.h"
#include "core/ImpExpLogUnit.h"
#include "support/TestText.h"

#include <QDir>
#include <QFileInfo>

namespace {

using DBModuleTest = DBModuleFixture;

} // namespace

TEST_F(DBModuleTest, ConnectsWithTrimmedNameAndTogglesOnlyOnChange)
{
    // DatabaseName must come out equal to DbPath, without the two blanks in front and the one
    // behind.
    Vars->DBConnectionString = QStringLiteral("  ") + DbPath + QStringLiteral(" ");
    Module->SetConnected(true);
    ASSERT_TRUE(Module->IsConnected());
    EXPECT_EQ(Module->IBDatabase.DatabaseName, DbPath);
    // Asking for the state already reached must leave the open connection usable; the DBVERSION
    // read below goes through it.
    Module->SetConnected(true);
    EXPECT_TRUE(Module->IsConnected());
    EXPECT_EQ(Module->GetDBVersion(), 101);
    // The password comes from the settings object.
    EXPECT_TRUE(Module->IBDatabase.Params.contains(QStringLiteral("password=") + Vars->DBPassword));
    Module->SetConnected(false);
    EXPECT_FALSE(Module->IsConnected());
    // Disconnecting twice is no error either: the log stays empty and no dialog appears.
    Module->SetConnected(false);
    EXPECT_FALSE(Module->IsConnected());
    EXPECT_EQ(ErrorLogEntries(), 0);
    EXPECT_TRUE(Script->Shown.isEmpty());
}

// SetConnected swallows the engine's exception, so a caller learns of the failure only from
// IsConnected and the log.
TEST_F(DBModuleTest, FailedConnectWritesOneEntryWithoutDialogOrPassword)
{
    Vars->DBConnectionString = Dir.filePath(QStringLiteral("missing/none.fdb"));
    // The password must not be empty here: every string contains the empty string, and the check
    // that the log leaves it out would fail.
    Vars->DBPassword = QStringLiteral("Pw-7f3k");
    EXPECT_NO_THROW(Module->SetConnected(true));
    EXPECT_FALSE(Module->IsConnected());
    EXPECT_EQ(ErrorLogEntries(), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Module:   DBUnit\r\nFunction: SetConnected\r\n")));
    EXPECT_FALSE(ErrorLog().contains(Vars->DBPassword));
    EXPECT_TRUE(Script->Shown.isEmpty());
    // Not connected: getters give nothing, setters do nothing.
    EXPECT_EQ(Module->GetSysInfo(QStringLiteral("DBVERSION")), QString());
    EXPECT_EQ(Module->GetDBVersion(), 0);
    Module->SetDefComment(QStringLiteral("x"));
    // Still the one entry of the failed connect: calls made without a connection add none of their
    // own.
    EXPECT_EQ(ErrorLogEntries(), 1);
}

// On a server a wrong password is refused; the log says why without the password.
TEST_F(DBModuleTest, ServerRefusesAWrongPasswordAndTheLogKeepsItOut)
{
    if (TestDatabase::ServerHost().isEmpty())
        GTEST_SKIP() << "needs the test server";
    Vars->DBPassword = QStringLiteral("Wrong-9q2x");
    Module->SetConnected(true);
    EXPECT_FALSE(Module->IsConnected());
    EXPECT_EQ(ErrorLogEntries(), 1);
    EXPECT_FALSE(ErrorLog().contains(Vars->DBPassword));
    EXPECT_TRUE(Script->Shown.isEmpty());
    // UseDatabase puts working settings back. The same module object must then connect, so a
    // refused attempt may leave nothing behind that blocks the next one.
    TestDatabase::UseDatabase(*Vars, DbPath);
    Module->SetConnected(true);
    EXPECT_TRUE(Module->IsConnected());
}

// CLEAR_DB runs at connect with today minus CLEARDBDEYSCOUNT days; orders dated before that go.
TEST_F(DBModuleTest, ClearDBAtConnectUsesTheDaysCount)
{
    struct Case {
        const char *value; // nullptr: key missing
        bool cleared;
    };
    // Only a positive number clears. A wrongly accepted 0 would put the limit at today and remove
    // both older orders; -5 would put it five days ahead, and all three orders would go.
    const Case cases[] = {{"30", true}, {"0", false}, {"", false}, {"abc", false}, {"-5", false}, {nullptr, false}};
    const QDate today = QDate::currentDate();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        // The clean-up is set off by connecting, so each case disconnects, prepares its rows over
        // the second connection and connects again. In the first round this call changes nothing.
        Module->SetConnected(false);
        Exec(QStringLiteral("DELETE FROM ORDER_SUMMARY"));
        // The IDs are days + 1, so 32, 31 and 1. With 30 days the limit is today - 30: the order
        // 31 days old lies before it and goes, the one exactly 30 days old stays, and 2 of 3 rows
        // are left.
        for (int days : {31, 30, 0})
            Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE) VALUES (:ID, :ID, :D)"),
                 {{QStringLiteral("ID"), days + 1}, {QStringLiteral("D"), today.addDays(-days)}});
        if (c.value)
            PutSysInfo(QStringLiteral("CLEARDBDEYSCOUNT"), QString::fromUtf8(c.value));
        else
            Exec(QStringLiteral("DELETE FROM SYSINFO WHERE AKEY = 'CLEARDBDEYSCOUNT'"));
        Module->SetConnected(true);
        ASSERT_TRUE(Module->IsConnected());
        const int left = Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_SUMMARY")).toInt();
        EXPECT_EQ(left, c.cleared ? 2 : 3);
        // The count alone would not tell which row went; ID 32 is the order 31 days old.
        if (c.cleared) {
            EXPECT_FALSE(Value(QStringLiteral("SELECT ID FROM ORDER_SUMMARY WHERE ID = 32")).isValid());
        }
    }
    EXPECT_EQ(ErrorLogEntries(), 0);
    // Cleared or not, the connect must leave the write transaction closed, since later writes are
    // refused while it is open.
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
}

TEST_F(DBModuleTest, SysInfoGettersConvert)
{
    Module->SetConnected(true);
    struct Case {
        const char *key, *stored;
        int expected;
    };
    // Two conversions are at work. DBVERSION must be a whole number once the blanks are off, so
    // "101.0" gives 0. The mail ports take the leading digits, so "110abc" gives 110 and "25.5"
    // gives 25. Text with no digits in front gives 0 in both.
    const Case cases[] = {
        {"DBVERSION", "101 ", 101},       {"DBVERSION", "101.0", 0},        {"DBVERSION", "", 0},
        {"DBVERSION", "x1", 0},           {"CLEARDBDEYSCOUNT", " 30", 30},  {"MLPOP3PORT", "110abc", 110},
        {"MLPOP3PORT", "", 0},            {"MLPOP3PORT", "  995", 995},     {"MLSMTPPORT", "25.5", 25},
        {"MLSMTPPORT", "smtp", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // The value changes while the module stays connected, and the same key comes back with
        // other values. A getter that remembered what it read at connect would fail here.
        PutSysInfo(QString::fromLatin1(c.key), QString::fromUtf8(c.stored));
        const QString key = QString::fromLatin1(c.key);
        // The last branch takes any key not named before it, so a new key in the table needs a
        // branch of its own or it is read as the SMTP port.
        const int got = key == "DBVERSION"          ? Module->GetDBVersion()
                        : key == "CLEARDBDEYSCOUNT" ? Module->GetClearDBDaysCount()
                        : key == "MLPOP3PORT"       ? Module->GetMailPop3Port()
                                                    : Module->GetMailSmtpPort();
        EXPECT_EQ(got, c.expected);
    }
    // An unknown key gives an empty string, just as a key with an empty value would.
    EXPECT_EQ(Module->GetSysInfo(QStringLiteral("NOSUCHKEY")), QString());
}

TEST_F(DBModuleTest, SysInfoSettersWriteAndCommit)
{
    Module->SetConnected(true);
    // The apostrophe would end a quoted literal if the value were pasted into the SQL text. The
    // outer blanks show which side trims.
    Module->SetDefComment(U("  Заказ от аптеки O'Key "));
    // The brackets make the outer blanks visible: the setter stores them as given, and the getter
    // below takes them off.
    EXPECT_EQ(Value(QStringLiteral("SELECT '[' || AVALUE || ']' FROM SYSINFO WHERE AKEY = 'DEFCOMMENT'")).toString(),
              U("[  Заказ от аптеки O'Key ]"));
    EXPECT_EQ(Module->GetDefComment(), U("Заказ от аптеки O'Key"));
    Module->SetMailPop3Port(110);
    Module->SetClearDBDaysCount(45);
    Module->SetMailSmtpHost(QStringLiteral("smtp.example.org"));
    // Numbers are kept as plain decimal text in AVALUE. Reading it over the second connection also
    // shows that the setter committed.
    EXPECT_EQ(SysInfo(QStringLiteral("MLPOP3PORT")), QStringLiteral("110"));
    EXPECT_EQ(Module->GetClearDBDaysCount(), 45);
    EXPECT_EQ(Module->GetMailSmtpHost(), QStringLiteral("smtp.example.org"));
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    EXPECT_EQ(ErrorLogEntries(), 0);
}

TEST_F(DBModuleTest, SetSysInfoFailureRollsBackAndHidesPasswords)
{
    Module->SetConnected(true);
    // 300 characters do not fit the 250 of the AVALUE column, so the engine refuses the write.
    const QString tooLong(300, QLatin1Char('p'));
    Module->SetMailPassword(tooLong);
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    // A failed settings write shows one error box, unlike a failed connect, which only writes to
    // the log.
    ASSERT_EQ(Script->Shown.size(), 1);
    EXPECT_EQ(Script->Shown[0].kind, Dialogs::Kind::Error);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: SetSysInfo")));
    // The key stays readable while the value is masked. The checks below make sure that the
    // password appears neither elsewhere in the log nor in the dialog.
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Message:  (MLPASSWORD=***)")));
    EXPECT_FALSE(ErrorLog().contains(tooLong));
    EXPECT_FALSE(Script->Shown[0].text.contains(tooLong));
    // Other keys show their value.
    Module->SetMailUserName(tooLong);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Message:  (MLUSERNAME=") + tooLong + QLatin1Char(')')));
    // The write transaction is free again.
    Module->SetMailUserName(QStringLiteral("shop"));
    // Had the two failures left the transaction open, this write would be refused and the old
    // value would remain.
    EXPECT_EQ(SysInfo(QStringLiteral("MLUSERNAME")), QStringLiteral("shop"));
}

TEST_F(DBModuleTest, SysInfoValueSizeComesFromTheColumn)
{
    // Without a connection there is no column to ask, so the size is 0. A caller that limits input
    // by it has to ask after connecting.
    EXPECT_EQ(Module->SysInfoValueSize(), 0);
    Module->SetConnected(true);
    EXPECT_EQ(Module->SysInfoValueSize(), 250);
    // A value of that size is stored whole, Cyrillic included.
    const QString value = QString(249, QChar(0x0416)) + QLatin1Char('z');
    // 249 Cyrillic letters and a closing "z" make 250. The limit counts characters, not bytes, and
    // the "z" would be missing if the tail were cut.
    Module->SetMailFromAddr(value);
    EXPECT_EQ(Module->GetMailFromAddr(), value);
    EXPECT_EQ(ErrorLogEntries(), 0);
}

TEST_F(DBModuleTest, ReadAndWriteQueriesBindValues)
{
    Module->SetConnected(true);
    // The apostrophe gets through both statements only if the name travels as a bound parameter.
    const QString name = U("Аптека O'Key");
    EXPECT_TRUE(Module->WriteQuery(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (:ID, :NAME)"),
                                   {{QStringLiteral("ID"), 5}, {QStringLiteral("NAME"), name}}));
    // The second connection sees the row at once, so WriteQuery has committed before it returns
    // true.
    EXPECT_EQ(Value(QStringLiteral("SELECT NAME FROM POINTS WHERE ID = 5")).toString().trimmed(), name);
    auto q = Module->ReadQuery(QStringLiteral("SELECT ID, NAME FROM POINTS WHERE NAME = :NAME"),
                               {{QStringLiteral("NAME"), name}});
    // ReadQuery hands back a query already open on its first row, or null when the statement
    // failed, so the pointer is checked before use.
    ASSERT_TRUE(q);
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID")).AsInteger(), 5);
    EXPECT_EQ(ErrorLogEntries(), 0);
}

TEST_F(DBModuleTest, FailedStatementsAreLoggedAndFreeTheWriteTransaction)
{
    Module->SetConnected(true);
    // An unknown column makes the statement fail: the result is null and no exception reaches the
    // caller.
    EXPECT_EQ(Module->ReadQuery(QStringLiteral("SELECT NOSUCH FROM POINTS")), nullptr);
    EXPECT_EQ(ErrorLogEntries(), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: ReadQuery")));

    // Primary key violation: logged, false, and the transaction this call started is ended.
    EXPECT_TRUE(Module->WriteQuery(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (1, 'a')")));
    EXPECT_FALSE(Module->WriteQuery(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (1, 'b')")));
    // Two entries in all, the failed read and the duplicate key; the successful insert between
    // them added none.
    EXPECT_EQ(ErrorLogEntries(), 2);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: WriteQuery")));
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    // Neither helper opens a dialog, so a caller that ignores the null or false result leaves the
    // user without any notice.
    EXPECT_TRUE(Script->Shown.isEmpty());
    // The next user that starts the write transaction is not refused.
    EXPECT_TRUE(Module->SetOrderStatus(0, 0, 3));
    // This test inserts no order, so the call above finds nothing to change; that counts as
    // success and is not logged.
    EXPECT_EQ(ErrorLogEntries(), 2);

}

TEST_F(DBModuleTest, WritesNeitherCommitNorDropWorkPendingOnTheWriteTransaction)
{
    Module->SetConnected(true);
    // Committed beforehand, so that the refused write further down has a known value to be
    // compared with.
    Module->SetMailSmtpHost(QStringLiteral("before"));
    // Another user's unfinished work on the shared write transaction.
    Module->IBTransactionWrite.StartTransaction();
    // The query runs on the module's own connection and write transaction. Until the commit below,
    // its row is invisible to the second connection.
    TIBQuery pending(&Module->IBDatabase, &Module->IBTransactionWrite);
    pending.SetSQL(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (2, 'c')"));
    pending.ExecSQL();

    // Each write is refused and logged; none commits the pending row or rolls it back.
    EXPECT_FALSE(Module->WriteQuery(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (3, 'e')")));
    EXPECT_FALSE(Module->SetOrderStatus(1, 7, 3));
    EXPECT_FALSE(Module->SP_PRICE_SET(1, 1.0));
    Module->AddMailId(QStringLiteral("id@host"));
    Module->SetMailSmtpHost(QStringLiteral("after"));
    // The log names the routine that did the work, not always the method called: AddMailId appears
    // as MAILID_ADD and SetMailSmtpHost as SetSysInfo.
    for (const char *function : {"WriteQuery", "SetOrderStatus", "SP_PRICE_SET", "MAILID_ADD", "SetSysInfo"})
        EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: ") + QLatin1String(function))) << function;
    EXPECT_TRUE(Module->IBTransactionWrite.InTransaction());
    // Zero rows seen from outside means that none of the refused calls committed the pending
    // insert.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM POINTS")).toInt(), 0);
    EXPECT_EQ(SysInfo(QStringLiteral("MLSMTPHOST")), QStringLiteral("before"));

    // The owner finishes its work; the module writes again.
    Module->IBTransactionWrite.Commit();
    // Exactly one row: the pending one survived the refused calls, and the refused insert of ID 3
    // did not slip in with it.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM POINTS")).toInt(), 1);
    EXPECT_TRUE(Module->WriteQuery(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (3, 'e')")));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM POINTS")).toInt(), 2);
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
}

TEST_F(DBModuleTest, TemplatesAreRegisteredAtConnect)
{
    // The folder has to be filled before the connect, because that is when the templates are read.
    QDir().mkpath(Vars->DBFilesPath + QStringLiteral("templates"));
    // A failed ASSERT_TRUE returns from the enclosing function, so the lambda must return void,
    // and it ends only the lambda, not the test.
    auto write = [&](const QString &file, const QString &text) {
        QFile f(Vars->DBFilesPath + QStringLiteral("templates/") + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(text));
    };
    // This file and nakl_2 are the acceptable ones. This one adds a row, with the blanks around
    // the name removed; nakl_2 renames the row that already has ID 2.
    write(QStringLiteral("nakl_1.tmp"), U("[TITLE]\r\nNAME= Аптека O'Key \r\nTYPE=NAKL\r\nID=1\r\n"));
    write(QStringLiteral("nakl_2.tmp"), U("[TITLE]\r\nNAME=Новое имя\r\nTYPE=NAKL\r\nID=2\r\n"));
    // From here on each file has a reason to be passed over: ID 0, an empty name, the type in
    // lower case, another type, and a file name unlike the others. None of them may add a row.
    write(QStringLiteral("nakl_3.tmp"), U("[TITLE]\r\nNAME=Без номера\r\nTYPE=NAKL\r\nID=0\r\n"));
    write(QStringLiteral("nakl_4.tmp"), U("[TITLE]\r\nNAME=\r\nTYPE=NAKL\r\nID=4\r\n"));
    write(QStringLiteral("nakl_5.tmp"), U("[TITLE]\r\nNAME=Строчные\r\nTYPE=nakl\r\nID=5\r\n"));
    write(QStringLiteral("nakl_6.tmp"), U("[TITLE]\r\nNAME=Другой тип\r\nTYPE=ORDER\r\nID=6\r\n"));
    write(QStringLiteral("readme.txt"), U("[TITLE]\r\nNAME=Не шаблон\r\nTYPE=NAKL\r\nID=7\r\n"));
    Exec(QStringLiteral("INSERT INTO EXPORTNAKLFORMATS (ID, NAME) VALUES (2, 'old')"));
    Exec(QStringLiteral("INSERT INTO EXPORTNAKLFORMATS (ID, NAME) VALUES (9, 'gone')"));

    Module->SetConnected(true);
    ASSERT_TRUE(Module->IsConnected());
    auto name = [&](int id) {
        return Value(QStringLiteral("SELECT NAME FROM EXPORTNAKLFORMATS WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
    };
    EXPECT_EQ(name(1).toString(), U("Аптека O'Key"));
    EXPECT_EQ(name(2).toString(), U("Новое имя"));
    EXPECT_EQ(name(9).toString(), QStringLiteral("gone"));
    // The rows are 1, 2 and 9. Row 9 has no template and stays, so registering adds and renames
    // but does not delete.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM EXPORTNAKLFORMATS")).toInt(), 3);
    EXPECT_EQ(ErrorLogEntries(), 0);
    EXPECT_TRUE(Script->Shown.isEmpty());

    // A second start with the same templates writes nothing (any write would now fail and be logged).
    Module->SetConnected(false);
    // The exception must exist before the trigger that names it; Exec commits each statement
    // separately.
    Exec(QStringLiteral("CREATE EXCEPTION E_NO_WRITE 'no write'"));
    ExecDDL(QStringLiteral("CREATE TRIGGER EXPORTNAKLFORMATS_NO_WRITE FOR EXPORTNAKLFORMATS BEFORE INSERT OR UPDATE "
                           "AS BEGIN EXCEPTION E_NO_WRITE; END"));
    CloseCheck();
    Module->SetConnected(true);
    ASSERT_TRUE(Module->IsConnected());
    // The trigger would fire even for an update to the same name, so an empty log means that
    // unchanged templates lead to no statement at all.
    EXPECT_EQ(ErrorLogEntries(), 0) << ErrorLog().toStdString();
}

TEST_F(DBModuleTest, ProcedureWrappers)
{
    Module->SetConnected(true);
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME) VALUES (7, 'S')"));
    // Exactly 50 characters. The lookup below adds ten digits and must still find item 70, since
    // only the first 50 are compared.
    const QString code50 = QString(50, QLatin1Char('C'));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, INLASTPRICE) VALUES (70, 7, :C, 1)"),
         {{QStringLiteral("C"), code50}});
    Exec(QStringLiteral("INSERT INTO POINTS (ID, NAME, DEFAULTPOINT) VALUES (4, 'P', 1)"));

    // Goods codes: the first 50 characters count; unknown is -1.
    EXPECT_EQ(Module->GetGoodsID(code50 + QStringLiteral("0123456789"), 7), 70);
    EXPECT_EQ(Module->GetGoodsID(QStringLiteral("nope"), 7), -1);
    // The same code under another supplier is unknown: code and supplier are matched together.
    EXPECT_EQ(Module->GetGoodsID(code50, 8), -1);

    // The point is found by its DEFAULTPOINT flag, set to 1 on insert.
    EXPECT_EQ(Module->SP_POINT_GET_DEFAULT(), 4);
    EXPECT_EQ(Module->SP_NAKL_GET_DOCNOM(), 1);

    EXPECT_TRUE(Module->SP_PRICE_SET(70, 12.34));
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("SELECT PRICE FROM PRICES WHERE GOODSID = 70")).toDouble(), 12.34);

    Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM) VALUES (1, 1)"));
    // SetOrderStatus(1, 7, 3) finds this row by order 1 and supplier 7, not by its ID 1007, and
    // moves the status from 2 to 3.
    Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (1007, 1, 7, 2)"));
    EXPECT_TRUE(Module->SetOrderStatus(1, 7, 3));
    EXPECT_EQ(Value(QStringLiteral("SELECT STATUSID FROM ORDER_HEADER WHERE ID = 1007")).toInt(), 3);

    // Message-IDs: stored and found by their first 250 characters.
    const QString id300 = QString(250, QLatin1Char('m')) + QString(50, QLatin1Char('x'));
    EXPECT_EQ(Module->MailIdExists(id300), 0);
    Module->AddMailId(id300);
    EXPECT_NE(Module->MailIdExists(id300), 0);
    // The 50 trailing characters were cut when the id was stored, so the 250 alone find the same
    // entry.
    EXPECT_NE(Module->MailIdExists(QString(250, QLatin1Char('m'))), 0);
    EXPECT_EQ(Module->MailIdExists(QStringLiteral("other@host")), 0);
    Module->ClearMailIds();
    EXPECT_NE(Module->MailIdExists(id300), 0); // a fresh id is kept by the clean-up
    // Several at once, in one transaction.
    EXPECT_TRUE(Module->AddMailIds({QStringLiteral("a@h"), QStringLiteral("b@h")}));
    const QList<int> found = Module->MailIdsExist({QStringLiteral("b@h"), QStringLiteral("c@h"), QStringLiteral("a@h")});
    // One answer for each id asked, in the order of the question and not of storing: b found, c
    // unknown, a found.
    ASSERT_EQ(found.size(), 3);
    EXPECT_NE(found[0], 0);
    EXPECT_EQ(found[1], 0);
    EXPECT_NE(found[2], 0);
    // An empty list counts as success and, as the next check shows, leaves no transaction open.
    EXPECT_TRUE(Module->AddMailIds({}));

    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    EXPECT_EQ(ErrorLogEntries(), 0);
    EXPECT_TRUE(Script->Shown.isEmpty());
}

TEST_F(DBModuleTest, ProcedureFailuresGiveTheirFailureResults)
{
    Module->SetConnected(true);
    // A price for a goods item that does not exist violates the foreign key.
    EXPECT_FALSE(Module->SP_PRICE_SET(12345, 1.0));
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: SP_PRICE_SET")));
    // SP_PRICE_SET shows an error box besides logging, which WriteQuery does not do.
    EXPECT_EQ(Script->Texts(Dialogs::Kind::Error).size(), 1);

    // Pending work on the write transaction makes SetOrderStatus fail and stays pending.
    Module->IBTransactionWrite.StartTransaction();
    EXPECT_FALSE(Module->SetOrderStatus(1, 7, 3));
    EXPECT_TRUE(Module->IBTransactionWrite.InTransaction());
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: SetOrderStatus")));
    // The refused call left the transaction open, so the test that started it also has to end it.
    Module->IBTransactionWrite.Rollback();

    // GetGoodsID reports to the exchange log, window or not, and gives 0.
    Module->SetConnected(false);
    // 0 means that the lookup itself failed, while -1 means that the code is unknown; callers have
    // to tell the two apart.
    EXPECT_EQ(Module->GetGoodsID(QStringLiteral("A1"), 7), 0);
    // Written within a second, by the event loop.
    auto exchangeLog = [] {
        // The file is read directly, without ImpExpLog::Flush, so each poll sees only what has
        // been written by itself.
        QFile f(ImpExpLog::FileName());
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    };
    // The routine's name after a Russian reading.
    QTRY_VERIFY_WITH_TIMEOUT(
        exchangeLog().contains(QStringLiteral(": ###Ошибка поиска товара по коду поставщика: GetGoodsID ")), 10000);
    // Without a connection these give 0. For MailIdExists that is also the answer for an unknown
    // id, so 0 alone does not prove that a message is new.
    EXPECT_EQ(Module->MailIdExists(QStringLiteral("a")), 0);
    EXPECT_EQ(Module->SP_NAKL_GET_DOCNOM(), 0);
    EXPECT_EQ(Module->SP_POINT_GET_DEFAULT(), 0);
}

// The database file holds the mailbox passwords: opened without a server between, it is made the user's alone.
TEST_F(DBModuleTest, DatabaseFileIsTheUsersAloneOnceOpened)
{
    // Behind a server, DbPath is not a file of this machine, so there are no permissions to look
    // at.
    if (!QFileInfo(DbPath).isFile())
        GTEST_SKIP() << "the database is reached through a server";
    // Group access is granted on purpose; otherwise the check below could pass without the connect
    // having changed anything.
    ASSERT_TRUE(QFile::setPermissions(DbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::WriteGroup));
    Module->SetConnected(true);
    ASSERT_TRUE(Module->IsConnected());
    EXPECT_TRUE(QFile::permissions(DbPath).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The mask keeps only the read and write bits of group and others; the empty set means that
    // all four are off.
    EXPECT_EQ(QFile::permissions(DbPath) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther),
              QFileDevice::Permissions());
}
