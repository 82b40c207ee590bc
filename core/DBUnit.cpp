/*
 * Holds the database connection with one transaction for reading and one for writing, and runs
 * queries and stored procedures on them. SetConnected opens the database, registers the export
 * templates and clears old records; the destructor closes it. Writes open a TIBTransactionScope,
 * do their work and commit as the last step, so an exception on the way skips the commit. Settings
 * go through GetSysInfo and SetSysInfo. Many methods turn an exception into a log entry and a
 * plain result such as 0 or false, while ReadRows and CallStoredProc let it out to the caller.
 */
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"
#include "core/IniFile.h"
#include "core/NumberReader.h"
#include "core/OwnerOnly.h"
#include "core/ib/IBTransactionScope.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

TDBModule *DBModule = nullptr;

namespace {

const QString Module = QStringLiteral("DBUnit");

// The keys of Params are the parameter names in the SQL text, so both callers set the text first.
void BindParams(TIBQuery &Query, const QVariantMap &Params)
{
    for (auto it = Params.cbegin(); it != Params.cend(); ++it)
        Query.ParamByName(it.key()).SetValue(it.value());
}

// Prepares the procedure once, and for each input set sets the inputs by name, executes it and
// takes the named output; the procedure is unprepared afterwards in every case.
QVariantList CallProcEach(TIBStoredProc &Proc, const QList<QVariantMap> &Inputs, const QString &Output = QString())
{
    // Declared before Prepare, so a Prepare that throws is followed by Unprepare too. The
    // destructor swallows exceptions because one that left it while another was under way would
    // end the program.
    struct TUnprepare {
        TIBStoredProc &P;
        ~TUnprepare()
        {
            try {
                P.Unprepare();
            } catch (...) {
            }
        }
    } guard{Proc};
    Proc.Prepare();
    QVariantList results;
    for (const QVariantMap &inputs : Inputs) {
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
            Proc.ParamByName(it.key()).SetValue(it.value());
        Proc.ExecProc();
        // One result for each input set, in the same order; MailIdsExist matches them to its
        // identifiers by position. Without an output name the entry is an invalid QVariant. An
        // exception in any call loses the results gathered so far.
        results << (Output.isEmpty() ? QVariant() : Proc.ParamByName(Output).Value());
    }
    return results;
}

// The inputs of the Message-ID procedures: the first 250 characters of each identifier.
QList<QVariantMap> MailIdInputs(const QStringList &MessageIDs)
{
    QList<QVariantMap> inputs;
    for (const QString &id : MessageIDs)
        inputs.append({{QStringLiteral("IN_MESSAGEID"), id.left(250)}});
    return inputs;
}

QVariant CallProc(TIBStoredProc &Proc, const QVariantMap &Inputs, const QString &Output = QString())
{
    // One input set gives one result. An empty Inputs map is still one set, so a procedure without
    // inputs runs once.
    return CallProcEach(Proc, {Inputs}, Output).value(0);
}

// Calls a procedure on the write transaction as one unit of work and commits it. Refused while
// other work is pending there; whatever fails is rolled back.
void CallWriteProc(TIBStoredProc &Proc, const QVariantMap &Inputs)
{
    TIBTransactionScope scope(*Proc.Transaction());
    CallProc(Proc, Inputs);
    scope.Commit();
}

} // namespace

// Opens no scope and commits nothing: for a procedure on the write transaction the caller does
// both around the call, as CallWriteProc does. Exceptions go to the caller as well.
QVariant CallStoredProc(TIBStoredProc &Proc, const QVariantMap &Inputs, const QString &Output)
{
    return CallProc(Proc, Inputs, Output);
}

QString DBErrorText(const std::exception &e)
{
    // The database error brings its text as a QString; any other exception has only the bytes of
    // what(), read here in the local encoding.
    if (auto ib = dynamic_cast<const EIBError *>(&e))
        return ib->Message();
    return QString::fromLocal8Bit(e.what());
}

bool ReportRefusal(const QString &Module, const QString &Function, const std::exception &e, QWidget *Parent,
                   const TRefusalTexts &Texts)
{
    using TRefusal = EIBError::TRefusal;
    const auto *ib = dynamic_cast<const EIBError *>(&e);
    const TRefusal kind = ib ? ib->Refusal() : TRefusal::None;
    // False means that nothing was logged or shown, so the caller still has to report the error.
    // This holds for exceptions that are not an EIBError as well as for database errors that are
    // no refusal.
    if (kind == TRefusal::None)
        return false;
    // The technical text goes to the log without a box, since the box with plain words follows
    // below. Without GlobalVars only that box remains.
    if (GlobalVars)
        GlobalVars->WriteErrorLog(Module, Function, DBErrorText(e), false);
    const QString own = kind == TRefusal::Held        ? Texts.Held
                        : kind == TRefusal::Changed   ? Texts.Changed
                        : kind == TRefusal::Duplicate ? Texts.Duplicate
                        : kind == TRefusal::Gone      ? Texts.Gone
                        : kind == TRefusal::InUse     ? Texts.InUse
                                                      : QString();
    // A caller may fill in just the texts it cares about: an empty one, or a kind of refusal not
    // listed above, falls back on RefusalText. Here ib cannot be null, as a null one gave None and
    // returned earlier.
    Dialogs::ShowError(own.isEmpty() ? ib->RefusalText() : own, Parent);
    return true;
}

EIBError::TRefusal ReportDBError(const QString &Module, const QString &Function, const std::exception &e,
                                 QWidget *Parent, const TRefusalTexts &Texts)
{
    // ReportRefusal returns true only for an EIBError, which is what makes the unchecked cast
    // below valid.
    if (ReportRefusal(Module, Function, e, Parent, Texts))
        return static_cast<const EIBError &>(e).Refusal();
    // Not a refusal: the log call is asked to show the box itself. Without GlobalVars there is no
    // log, and the box is shown directly so that the user still learns of the error.
    if (GlobalVars)
        GlobalVars->WriteErrorLog(Module, Function, DBErrorText(e), true);
    else
        Dialogs::ShowError(DBErrorText(e), Parent);
    return EIBError::TRefusal::None;
}

// Procedures that change data are bound to the write transaction, as the other one is opened
// read-only. With nowait, a record locked by someone else makes a write fail at once instead of
// holding up the program until the lock goes.
TDBModule::TDBModule(QObject *parent)
    : QObject(parent),
      IBTransactionRead(&IBDatabase, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                      QStringLiteral("rec_version")}),
      IBTransactionWrite(&IBDatabase, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                       QStringLiteral("nowait")}),
      PRICE_GET(&IBDatabase, &IBTransactionRead, QStringLiteral("PRICE_GET")),
      PRICE_SET(&IBDatabase, &IBTransactionWrite, QStringLiteral("PRICE_SET")),
      IBQuerySuppliers(&IBDatabase, &IBTransactionRead),
      POINTS_GET_DEFAULT(&IBDatabase, &IBTransactionRead, QStringLiteral("POINTS_GET_DEFAULT")),
      IBQueryRead(&IBDatabase, &IBTransactionRead),
      IBQueryWrite(&IBDatabase, &IBTransactionWrite),
      NAKL_GET_DOCNOM(&IBDatabase, &IBTransactionRead, QStringLiteral("NAKL_GET_DOCNOM")),
      ORDER_SET_STATUS(&IBDatabase, &IBTransactionWrite, QStringLiteral("ORDER_SET_STATUS")),
      GET_SYSINFO(&IBDatabase, &IBTransactionRead, QStringLiteral("SYSINFO_GET")),
      SET_SYSINFO(&IBDatabase, &IBTransactionWrite, QStringLiteral("SYSINFO_SET")),
      CLEAR_DB(&IBDatabase, &IBTransactionWrite, QStringLiteral("CLEAR_DB")),
      MAILID_CLEAR(&IBDatabase, &IBTransactionWrite, QStringLiteral("MAILID_CLEAR")),
      MAILID_ADD(&IBDatabase, &IBTransactionWrite, QStringLiteral("MAILID_ADD")),
      MAILID_GET(&IBDatabase, &IBTransactionRead, QStringLiteral("MAILID_GET")),
      GOODS_GET_ID(&IBDatabase, &IBTransactionRead, QStringLiteral("GOODS_GET_ID"))
{
    setObjectName(QStringLiteral("DBModule"));
    IBDatabase.SQLDialect = 3;
    IBDatabase.DefaultTransaction = &IBTransactionRead;
    // Active suppliers with at least one price line marked INLASTPRICE. The exists test yields a
    // supplier once however many such lines it has, where a join would repeat it for each line.
    IBQuerySuppliers.SelectSQL = QStringLiteral(
        "select s.ID, s.NAME, s.LASTPRICEDATE, s.LASTPRICETIME, s.COLOR, s.LASTPRICECOUNT "
        "from SUPPLIER s "
        "where (s.SACTIVE = 1) and exists (select 1 from PRICELIST p "
        "where (p.SUPPLIERID = s.ID) and (p.INLASTPRICE = 1)) "
        "order by s.NAME");
    IBQuerySuppliers.AddCalcField(QStringLiteral("Checked"), TFieldType::Integer);
    DataModuleCreate();
}

TDBModule::~TDBModule()
{
    // Disconnects while the database, transactions and procedures are still alive; as members they
    // are destroyed only after this body.
    DataModuleDestroy();
    // Clears the global pointer only if it names this object, so that destroying a second module
    // does not cut off the one in use.
    if (DBModule == this)
        DBModule = nullptr;
}

void TDBModule::DataModuleDestroy()
{
    if (IsConnected())
        SetConnected(false);
}

void TDBModule::LogError(const QString &Function, const QString &Message, bool ShowDialog)
{
    // Without GlobalVars the message is dropped, and ShowDialog has no effect.
    if (!GlobalVars)
        return;
    try {
        GlobalVars->WriteErrorLog(Module, Function, Message, ShowDialog);
    } catch (const std::exception &) {
        // An unwritable error log must not break the caller.
    }
}

// Meant for a catch block: it does nothing when no work is pending, and a rollback that fails is
// logged instead of throwing a second exception over the first.
void TDBModule::RollbackWrite(const QString &Function)
{
    if (!IBTransactionWrite.InTransaction())
        return;
    try {
        IBTransactionWrite.Rollback();
    } catch (const std::exception &e) {
        LogError(Function, DBErrorText(e), false);
    }
}

// ---------------------------------------------------------------- connection

void TDBModule::SetConnected(bool Value)
{
    // Asking for the state already held does nothing and leaves ConnectError from the last attempt
    // as it was.
    if (IBDatabase.Connected() == Value)
        return;
    ConnectError.clear();
    try {
        if (Value) {
            IBDatabase.DatabaseName = GlobalVars ? GlobalVars->DBConnectionString.trimmed() : QString();
            // A database file opened here (no server between) holds the mailbox passwords: the user's alone.
            if (QFileInfo(IBDatabase.DatabaseName).isFile())
                MakeOwnerOnly(IBDatabase.DatabaseName);
            IBDatabase.Params.clear();
            IBDatabase.Params << QStringLiteral("password=") + (GlobalVars ? GlobalVars->DBPassword : QString())
                              << QStringLiteral("user_name=sysdba") << QStringLiteral("lc_ctype=WIN1251");
            IBDatabase.Open();
            // These three need the open connection. ClearDB, for one, reads its number of days
            // through GetSysInfo, which gives an empty text while disconnected; the count would
            // then be 0 and nothing would be cleared.
            TempletesRegisters();
            ClearDB();
            ClearMailIds();
        } else {
            IBDatabase.Close();
        }
    } catch (const std::exception &e) {
        // The exception stops here, so a caller learns of the failure from ConnectError or
        // IsConnected.
        ConnectError = DBErrorText(e);
        LogError(QStringLiteral("SetConnected"), ConnectError, false);
    }
}

bool TDBModule::IsConnected() const { return IBDatabase.Connected(); }

// ---------------------------------------------------------------- statements

std::unique_ptr<TIBQuery> TDBModule::ReadQuery(const QString &SQL, const QVariantMap &Params)
{
    // The caller owns the query and gets it open, ready for Eof and FieldByName. A null result
    // means that it failed and that the error is already in the log, without a box; a query that
    // finds no rows is not null.
    auto query = std::make_unique<TIBQuery>(&IBDatabase, &IBTransactionRead);
    try {
        query->SetSQL(SQL);
        BindParams(*query, Params);
        query->Open();
        return query;
    } catch (const std::exception &e) {
        LogError(QStringLiteral("ReadQuery"), DBErrorText(e), false);
        return nullptr;
    }
}

std::vector<QVariantMap> TDBModule::ReadRows(const QString &SQL, const QVariantMap &Params, const char *ErrorText)
{
    auto query = ReadQuery(SQL, Params);
    // Throwing keeps a failure apart from an empty table, which returns an empty vector. The
    // database's own message is in the log; the exception carries ErrorText, which must not be
    // null.
    if (!query)
        throw std::runtime_error(ErrorText);
    std::vector<QVariantMap> rows;
    for (; !query->Eof(); query->Next()) {
        QVariantMap row;
        // The values are keyed by field name, so two columns of the same name would leave only the
        // later one. A select that joins tables needs aliases for them.
        for (int i = 0; i < query->FieldCount(); ++i)
            row.insert(query->Fields(i).FieldName(), query->Fields(i).Value());
        rows.push_back(row);
    }
    return rows;
}

bool TDBModule::WriteQuery(const QString &SQL, const QVariantMap &Params)
{
    try {
        // Its own unit of work: pending work of another user is neither committed nor lost.
        TIBTransactionScope scope(IBTransactionWrite);
        TIBQuery query(&IBDatabase, &IBTransactionWrite);
        query.SetSQL(SQL);
        BindParams(query, Params);
        query.ExecSQL();
        // The result is true only once the commit has gone through; an exception from the commit
        // itself also ends in the log and false.
        scope.Commit();
        return true;
    } catch (const std::exception &e) {
        LogError(QStringLiteral("WriteQuery"), DBErrorText(e), false);
        return false;
    }
}

// ---------------------------------------------------------------- SYSINFO

QString TDBModule::GetSysInfo(const QString &Key)
{
    // An empty text stands alike for no connection, a failed query, a missing key and an empty
    // value. Callers cannot tell these apart.
    if (!IsConnected())
        return QString();
    auto query = ReadQuery(QStringLiteral("SELECT FIRST 1 AVALUE FROM sysinfo WHERE (AKEY = :AKEY)"),
                           {{QStringLiteral("AKEY"), Key.trimmed()}});
    if (!query)
        return QString();
    try {
        if (query->Eof())
            return QString();
        return query->FieldByName(QStringLiteral("AVALUE")).AsString().trimmed();
    } catch (const std::exception &e) {
        LogError(QStringLiteral("ReadQuery"), DBErrorText(e), false);
        return QString();
    }
}

void TDBModule::SetSysInfo(const QString &Key, const QString &Value)
{
    if (!IsConnected())
        return;
    try {
        CallWriteProc(SET_SYSINFO, {{QStringLiteral("IN_KEY"), Key}, {QStringLiteral("IN_VALUE"), Value}});
    } catch (const std::exception &e) {
        // Passwords never reach the log or the screen.
        const QString shown = Key.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive)
                                  ? QStringLiteral("***")
                                  : Value.trimmed();
        // Refused because of another workstation: plain words on the screen, the engine's in the log.
        const auto *ib = dynamic_cast<const EIBError *>(&e);
        const bool refused = ib && ib->Refusal() != EIBError::TRefusal::None;
        LogError(QStringLiteral("SetSysInfo"),
                 QStringLiteral("(") + Key.trimmed() + QLatin1Char('=') + shown + QLatin1Char(')') + DBErrorText(e),
                 !refused);
        if (refused)
            Dialogs::ShowError(ib->RefusalText());
    }
}

int TDBModule::SysInfoValueSize()
{
    if (!IsConnected())
        return 0;
    try {
        TIBQuery query(&IBDatabase, &IBTransactionRead);
        query.SetSQL(QStringLiteral("SELECT AVALUE FROM SYSINFO"));
        // Preparing is enough to learn the column's declared size; the statement is not executed
        // and no row is fetched.
        query.Prepare();
        return query.Fields(0).Size();
    } catch (const std::exception &e) {
        LogError(QStringLiteral("ReadQuery"), DBErrorText(e), false);
        return 0;
    }
}

int TDBModule::SysInfoInteger(const QString &Key)
{
    bool ok = false;
    const int value = GetSysInfo(Key).toInt(&ok);
    // The whole text must be a number: "30" gives 30, while "30 days" and an empty text give 0.
    return ok ? value : 0;
}

int TDBModule::SysInfoDigits(const QString &Key) { return StringToInteger(GetSysInfo(Key)); }

int TDBModule::GetDBVersion() { return SysInfoInteger(QStringLiteral("DBVERSION")); }
QString TDBModule::GetDefComment() { return GetSysInfo(QStringLiteral("DEFCOMMENT")); }
void TDBModule::SetDefComment(const QString &Value) { SetSysInfo(QStringLiteral("DEFCOMMENT"), Value); }
// A missing or unreadable setting gives 0, which ClearDB takes as an order to remove nothing.
int TDBModule::GetClearDBDaysCount() { return SysInfoInteger(QStringLiteral("CLEARDBDEYSCOUNT")); }
void TDBModule::SetClearDBDaysCount(int Value)
{
    SetSysInfo(QStringLiteral("CLEARDBDEYSCOUNT"), QString::number(Value));
}
QString TDBModule::GetMailFromAddr() { return GetSysInfo(QStringLiteral("MLFROMADDR")); }
void TDBModule::SetMailFromAddr(const QString &Value) { SetSysInfo(QStringLiteral("MLFROMADDR"), Value); }
QString TDBModule::GetMailPassword() { return GetSysInfo(QStringLiteral("MLPASSWORD")); }
void TDBModule::SetMailPassword(const QString &Value) { SetSysInfo(QStringLiteral("MLPASSWORD"), Value); }
QString TDBModule::GetMailPop3Host() { return GetSysInfo(QStringLiteral("MLPOP3HOST")); }
void TDBModule::SetMailPop3Host(const QString &Value) { SetSysInfo(QStringLiteral("MLPOP3HOST"), Value); }
QString TDBModule::GetMailSmtpHost() { return GetSysInfo(QStringLiteral("MLSMTPHOST")); }
void TDBModule::SetMailSmtpHost(const QString &Value) { SetSysInfo(QStringLiteral("MLSMTPHOST"), Value); }
QString TDBModule::GetMailUserName() { return GetSysInfo(QStringLiteral("MLUSERNAME")); }
void TDBModule::SetMailUserName(const QString &Value) { SetSysInfo(QStringLiteral("MLUSERNAME"), Value); }
int TDBModule::GetMailPop3Port() { return SysInfoDigits(QStringLiteral("MLPOP3PORT")); }
void TDBModule::SetMailPop3Port(int Value) { SetSysInfo(QStringLiteral("MLPOP3PORT"), QString::number(Value)); }
int TDBModule::GetMailSmtpPort() { return SysInfoDigits(QStringLiteral("MLSMTPPORT")); }
void TDBModule::SetMailSmtpPort(int Value) { SetSysInfo(QStringLiteral("MLSMTPPORT"), QString::number(Value)); }

// ---------------------------------------------------------------- stored procedures

bool TDBModule::SP_PRICE_SET(int GoodsID, double Price)
{
    try {
        CallWriteProc(PRICE_SET, {{QStringLiteral("IN_GOODSID"), GoodsID}, {QStringLiteral("IN_PRICE"), Price}});
        return true;
    } catch (const std::exception &e) {
        // The user has been told by the time false is returned, so a caller needs no second box.
        ReportDBError(Module, QStringLiteral("SP_PRICE_SET"), e);
        return false;
    }
}

int TDBModule::SP_POINT_GET_DEFAULT(bool ShowError)
{
    try {
        return IBConvert::ToInteger(CallProc(POINTS_GET_DEFAULT, {}, QStringLiteral("OUT_POINTID")));
    } catch (const std::exception &e) {
        RollbackWrite(QStringLiteral("SP_POINT_GET_DEFAULT"));
        LogError(QStringLiteral("SP_POINT_GET_DEFAULT"), DBErrorText(e), ShowError);
        return 0;
    }
}

int TDBModule::SP_NAKL_GET_DOCNOM()
{
    try {
        const int result = IBConvert::ToInteger(CallProc(NAKL_GET_DOCNOM, {}, QStringLiteral("OUT_DOCNOM")));
        // A 0 from the procedure becomes document number 1, which leaves 0 as the sign of failure.
        return result == 0 ? 1 : result;
    } catch (const std::exception &e) {
        LogError(QStringLiteral("SP_NAKL_GET_DOCNOM"), DBErrorText(e), true);
        return 0;
    }
}

bool TDBModule::SetOrderStatus(int OrderID, int SupplierID, int StatusID)
{
    try {
        CallWriteProc(ORDER_SET_STATUS, {{QStringLiteral("IN_ORDERID"), OrderID},
                                         {QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                         {QStringLiteral("IN_STATUSID"), StatusID}});
        return true;
    } catch (const std::exception &e) {
        ReportDBError(Module, QStringLiteral("SetOrderStatus"), e);
        return false;
    }
}

int TDBModule::GetGoodsID(const QString &GoodsCode, int SupplierID)
{
    try {
        // The code is cut to 50 characters, so longer codes that agree in those are looked up as
        // the same one.
        return IBConvert::ToInteger(CallProc(GOODS_GET_ID,
                                             {{QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                              {QStringLiteral("IN_GOODSCODE"), GoodsCode.left(50)},
                                              {QStringLiteral("IN_MANUFCODE"), 0}},
                                             QStringLiteral("OUT_GOODSID")));
    } catch (const std::exception &e) {
        // The failure goes to the import and export log instead of the error log, and the search
        // ends with 0.
        ImpExpLog::AddLog(QStringLiteral("Ошибка поиска товара по коду поставщика: GetGoodsID ") + DBErrorText(e), false,
                          true);
        return 0;
    }
}

void TDBModule::ClearDB()
{
    const int days = GetClearDBDaysCount();
    // A negative count would put the limit in the future and remove every document.
    if (days <= 0)
        return;
    // With 30 days on 31 March the limit is 1 March.
    const QDate lastDate = QDate::currentDate().addDays(-days);
    // Standing outside the try, a scope that cannot be opened throws past the handler below and
    // reaches SetConnected, which keeps the text in ConnectError. A failure of the procedure
    // itself is only logged.
    TIBTransactionScope scope(IBTransactionWrite); // a refusal goes to the caller
    try {
        CallProc(CLEAR_DB, {{QStringLiteral("LASTDATE"), lastDate}});
        scope.Commit();
    } catch (const std::exception &e) {
        LogError(QStringLiteral("CLEAR_DB"), DBErrorText(e), false);
    }
}

void TDBModule::ClearMailIds()
{
    // Opened outside the try for the same effect as in ClearDB: a refused scope reaches
    // SetConnected, while an error from the clearing does not.
    TIBTransactionScope scope(IBTransactionWrite); // a refusal goes to the caller
    try {
        CallProc(MAILID_CLEAR, {});
        scope.Commit();
    } catch (const std::exception &e) {
        LogError(QStringLiteral("MAILID_CLEAR"), DBErrorText(e), false);
    }
}

void TDBModule::AddMailId(const QString &MessageID)
{
    try {
        // Cut to 250 characters just as in the lookups, so an identifier of 300 characters is
        // stored and later found by the same first 250.
        CallWriteProc(MAILID_ADD, {{QStringLiteral("IN_MESSAGEID"), MessageID.left(250)}});
    } catch (const std::exception &e) {
        LogError(QStringLiteral("MAILID_ADD"), DBErrorText(e), false);
    }
}

bool TDBModule::AddMailIds(const QStringList &MessageIDs)
{
    if (MessageIDs.isEmpty())
        return true;
    try {
        // One scope around the whole list: if the third of five identifiers fails, the first two
        // are not committed either, and false means that none was added.
        TIBTransactionScope scope(*MAILID_ADD.Transaction());
        CallProcEach(MAILID_ADD, MailIdInputs(MessageIDs));
        scope.Commit();
        return true;
    } catch (const std::exception &e) {
        // The receive that calls it tells the failure in its log: no box in the middle of the run.
        LogError(QStringLiteral("MAILID_ADD"), DBErrorText(e), false);
        return false;
    }
}

int TDBModule::MailIdExists(const QString &MessageID)
{
    try {
        return IBConvert::ToInteger(
            CallProc(MAILID_GET, {{QStringLiteral("IN_MESSAGEID"), MessageID.left(250)}}, QStringLiteral("OUT_ID")));
    } catch (const std::exception &e) {
        LogError(QStringLiteral("MAILID_GET"), DBErrorText(e), true);
        // The same 0 that the list version starts from, so after a failure the message looks like
        // one not met before.
        return 0;
    }
}

QList<int> TDBModule::MailIdsExist(const QStringList &MessageIDs, bool *Ok)
{
    QList<int> result(MessageIDs.size(), 0);
    if (Ok)
        *Ok = true;
    if (MessageIDs.isEmpty())
        return result;
    try {
        // All the calls finish before the first result is written, so a call that throws leaves
        // the list at its full length with zeros only. Ok is what tells this from a list of
        // unknown identifiers.
        const QVariantList found = CallProcEach(MAILID_GET, MailIdInputs(MessageIDs), QStringLiteral("OUT_ID"));
        for (qsizetype i = 0; i < found.size(); ++i)
            result[i] = IBConvert::ToInteger(found[i]);
    } catch (const std::exception &e) {
        // A caller that learns of the failure tells it itself (no box in the middle of its work).
        LogError(QStringLiteral("MAILID_GET"), DBErrorText(e), !Ok);
        if (Ok)
            *Ok = false;
    }
    return result;
}

// ---------------------------------------------------------------- export templates

void TDBModule::TempletesRegisters()
{
    if (!GlobalVars || GlobalVars->DBFilesPath.isEmpty())
        return;
    // The folder name is joined on directly, so DBFilesPath has to end with a separator: "/data/"
    // gives "/data/templates".
    QDir dir(GlobalVars->DBFilesPath + QStringLiteral("templates"));
    if (!dir.exists())
        return;
    // Sorted by name, which settles what happens when two files carry the same ID: they are taken
    // in turn, and the NAME of the last one stays in the table.
    const QStringList files =
        dir.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &file : files) {
        // Inside the loop, so a template that throws is reported and the ones after it are still
        // registered.
        try {
            TIniFile ini(dir.filePath(file));
            const QString title = QStringLiteral("TITLE");
            const QString name = ini.ReadString(title, QStringLiteral("NAME"), QString()).trimmed();
            const QString type = ini.ReadString(title, QStringLiteral("TYPE"), QString()).trimmed();
            const int id = ini.ReadInteger(title, QStringLiteral("ID"), 0);
            // 0 is also the default for a missing ID, so a file without one is passed over, as is
            // one without a name or with another type.
            if (id == 0 || name.isEmpty() || type != QStringLiteral("NAKL"))
                continue;
            const QVariantMap params{{QStringLiteral("ID"), id}, {QStringLiteral("NAME"), name}};
            auto query = ReadQuery(QStringLiteral("SELECT ID,NAME FROM EXPORTNAKLFORMATS WHERE ID = :ID"),
                                   {{QStringLiteral("ID"), id}});
            if (!query)
                continue;
            if (query->Eof()) {
                // The read query is released before the write starts.
                query.reset();
                WriteQuery(QStringLiteral("INSERT INTO EXPORTNAKLFORMATS (ID,NAME) VALUES (:ID, :NAME)"), params);
            } else if (query->FieldByName(QStringLiteral("NAME")).AsString().trimmed() != name) {
                // Released only now, because the comparison above still reads NAME from it. When
                // the name is unchanged neither branch runs and nothing is written.
                query.reset();
                WriteQuery(QStringLiteral("UPDATE EXPORTNAKLFORMATS SET NAME = :NAME WHERE (ID = :ID)"), params);
            }
        } catch (const std::exception &e) {
            LogError(QStringLiteral("TempletesRegisters"), DBErrorText(e), true);
        }
    }
}
