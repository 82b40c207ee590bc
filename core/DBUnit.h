// The database module: the program's one connection, the shared read and write transactions,
// statements run through them, the SYSINFO settings and the shared stored-procedure calls.
#pragma once
#include "core/ib/IBDataSet.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <vector>

class TDBModule : public QObject {
    Q_OBJECT
public:
    explicit TDBModule(QObject *parent = nullptr);
    ~TDBModule() override; // disconnects

    // Components; other windows bind their queries to these.
    TIBDatabase IBDatabase;
    TIBTransaction IBTransactionRead;  // "read", "read_committed", "rec_version"
    TIBTransaction IBTransactionWrite; // "read_committed", "rec_version", "nowait"
    TIBStoredProc PRICE_GET;           // read; declared, not executed
    TIBStoredProc PRICE_SET;           // write
    TIBDataSet IBQuerySuppliers;       // read; active suppliers of the latest price lists, calc field Checked
    TIBStoredProc POINTS_GET_DEFAULT;  // read
    TIBQuery IBQueryRead;              // read; no SQL
    TIBQuery IBQueryWrite;             // write; no SQL
    TIBStoredProc NAKL_GET_DOCNOM;     // read
    TIBStoredProc ORDER_SET_STATUS;    // write
    TIBStoredProc GET_SYSINFO;         // read, SYSINFO_GET; declared, not executed
    TIBStoredProc SET_SYSINFO;         // write, SYSINFO_SET
    TIBStoredProc CLEAR_DB;            // write
    TIBStoredProc MAILID_CLEAR;        // write
    TIBStoredProc MAILID_ADD;          // write
    TIBStoredProc MAILID_GET;          // read
    TIBStoredProc GOODS_GET_ID;        // read

    void DataModuleCreate() {}
    void DataModuleDestroy();

    // Connects with setup.ini [DB] DBConnectionString (trimmed) and the DBPassword setting, then
    // registers the export templates, clears old history and old Message-IDs. Never raises: a failure
    // is written to the error log and shows in IsConnected().
    void SetConnected(bool Value);
    // Why the last SetConnected failed, as the error log has it; empty after a success.
    QString ConnectError;
    bool IsConnected() const;

    // An open query on the read transaction, on its first row; nullptr (and an error-log entry) on
    // failure. Values travel as :NAME parameters.
    std::unique_ptr<TIBQuery> ReadQuery(const QString &SQL, const QVariantMap &Params = {});
    // Every row of ReadQuery as field name -> value; throws std::runtime_error (ErrorText) when the
    // statement cannot be read (the failure is logged by ReadQuery).
    std::vector<QVariantMap> ReadRows(const QString &SQL, const QVariantMap &Params, const char *ErrorText);
    // Executes on the write transaction and commits it. On failure: an error-log entry, false, and
    // the transaction rolled back when this call started it.
    bool WriteQuery(const QString &SQL, const QVariantMap &Params = {});

    // SYSINFO: "" / 0 when not connected or missing.
    QString GetSysInfo(const QString &Key);
    void SetSysInfo(const QString &Key, const QString &Value);
    // Characters a SYSINFO value holds (the column's size); 0 when not connected.
    int SysInfoValueSize();

    int GetDBVersion();
    QString GetDefComment();
    void SetDefComment(const QString &Value);
    int GetClearDBDaysCount();
    void SetClearDBDaysCount(int Value);
    QString GetMailFromAddr();
    void SetMailFromAddr(const QString &Value);
    QString GetMailPassword();
    void SetMailPassword(const QString &Value);
    QString GetMailPop3Host();
    void SetMailPop3Host(const QString &Value);
    QString GetMailSmtpHost();
    void SetMailSmtpHost(const QString &Value);
    QString GetMailUserName();
    void SetMailUserName(const QString &Value);
    int GetMailPop3Port();
    void SetMailPop3Port(int Value);
    int GetMailSmtpPort();
    void SetMailSmtpPort(int Value);

    // Stored procedures.
    bool SP_PRICE_SET(int GoodsID, double Price);
    // The default receiving point; 0 on failure (logged, shown unless ShowError is false).
    int SP_POINT_GET_DEFAULT(bool ShowError = true);
    int SP_NAKL_GET_DOCNOM();
    bool SetOrderStatus(int OrderID, int SupplierID, int StatusID);
    // PRICELIST.ID of the supplier's goods code (first 50 characters); -1 when not found,
    // 0 after a database error (written to the exchange log).
    int GetGoodsID(const QString &GoodsCode, int SupplierID);
    // CLEAR_DB with today minus SYSINFO CLEARDBDEYSCOUNT days; nothing when that is not positive.
    void ClearDB();
    void ClearMailIds();
    void AddMailId(const QString &MessageID);
    // Registers every identifier in one transaction; false (and an error-log entry) when nothing was.
    bool AddMailIds(const QStringList &MessageIDs);
    int MailIdExists(const QString &MessageID);
    // MailIdExists of each identifier, in one go; 0 for all after a failure (logged).
    QList<int> MailIdsExist(const QStringList &MessageIDs, bool *Ok = nullptr);
    // Registers DBFilesPath + "templates/*.tmp" of TYPE "NAKL" in EXPORTNAKLFORMATS.
    void TempletesRegisters();

private:
    void LogError(const QString &Function, const QString &Message, bool ShowDialog);
    void RollbackWrite(const QString &Function); // when active; a failure is logged under Function
    int SysInfoInteger(const QString &Key);
    int SysInfoDigits(const QString &Key);
};

// The one instance; created by the main window (and by test fixtures) after GlobalVars.
extern TDBModule *DBModule;

// Prepares the procedure, sets the inputs by name, executes it and gives the named output (an
// invalid value without one); the procedure is unprepared afterwards. Raises on failure.
QVariant CallStoredProc(TIBStoredProc &Proc, const QVariantMap &Inputs, const QString &Output = QString());

// The text of an error: the engine's message for database errors.
QString DBErrorText(const std::exception &e);

class QWidget;

// A window's own words for refusals between workstations; an empty one takes the shared words
// (EIBError::RefusalText).
struct TRefusalTexts {
    QString Held, Changed, Duplicate, Gone, InUse;
};

// Tells a failed database action of a window. A refusal between workstations (EIBError::Refusal) is
// shown in plain words, the window's own for its kind or else the shared ones, and the engine's text
// goes to the error log alone; any other failure goes to the error log and is shown with its Module
// and Function lines. Gives the refusal's kind, None for any other failure.
EIBError::TRefusal ReportDBError(const QString &Module, const QString &Function, const std::exception &e,
                                 QWidget *Parent = nullptr, const TRefusalTexts &Texts = {});
// The refusal part of ReportDBError alone: true when e was a refusal between workstations, told so;
// false (nothing done) for any other failure, which the window tells in its own way.
bool ReportRefusal(const QString &Module, const QString &Function, const std::exception &e, QWidget *Parent = nullptr,
                   const TRefusalTexts &Texts = {});
