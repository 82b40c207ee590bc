// A statement with :name parameters: prepare once, execute many; forward-only cursor for selects.
#pragma once
#include "core/ib/IBDatabase.h"
#include "core/ib/IBField.h"
#include "core/ib/IBError.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <memory>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}

// The SQL with every ":name" replaced by "?" and the names in order of occurrence (upper-cased).
// String literals, quoted identifiers and comments are left alone.
struct TIBParsedSQL {
    QString SQL;
    QStringList Names;
};
TIBParsedSQL IBParseParams(const QString &sql);
// CREATE/ALTER/RECREATE/DROP...: statements whose ":name" belong to PSQL, not to us.
bool IBIsDDL(const QString &sql);

// Holds the stored row of Table whose Key columns have the given values for Transaction until it ends
// (SELECT ... WITH LOCK), where each column of Expected still holds its value (a null value: is null).
// False when the row is gone or holds something else; another transaction holding the row raises the
// engine's lock conflict (EIBError::IsLockConflict). Table and columns are the program's identifiers.
bool IBHoldRow(TIBDatabase *Database, TIBTransaction *Transaction, const QString &Table, const QVariantMap &Key,
               const QVariantMap &Expected = {});

class TIBQuery : public TIBClient, public TIBFieldOwner {
public:
    explicit TIBQuery(TIBDatabase *database = nullptr, TIBTransaction *transaction = nullptr);
    ~TIBQuery() override;
    TIBQuery(const TIBQuery &) = delete;
    TIBQuery &operator=(const TIBQuery &) = delete;

    TIBDatabase *Database() const { return FDatabase; }
    void SetDatabase(TIBDatabase *database);
    // The transaction (default: the database's DefaultTransaction); started on use when idle.
    TIBTransaction *Transaction() const;
    void SetTransaction(TIBTransaction *transaction);

    QString SQL() const { return FSQL; }
    void SetSQL(const QString &sql); // closes and unprepares
    // When false, ":name" is not looked for (EXECUTE BLOCK bodies); DDL statements are never scanned.
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool value);

    void Prepare(); // also done by Open/ExecSQL
    void Unprepare();
    bool Prepared() const { return FStatement != nullptr; }

    // Parameters by name, case-insensitive; the list comes from the SQL text (no engine call).
    TIBParam &ParamByName(const QString &name); // raises EIBError when absent
    TIBParam *FindParam(const QString &name);
    int ParamCount() const { return static_cast<int>(FParams.size()); }
    TIBParam &Params(int index) { return FParams[index]; }

    // Select (or EXECUTE PROCEDURE / ... RETURNING with one row of outputs).
    void Open();
    void Close();
    bool Active() const { return FActive; }
    bool Eof() const { return FEof; }
    bool Bof() const { return FRecNo <= 1; }
    bool IsEmpty() const { return FActive && FEof && FRecNo == 0; }
    void Next();
    int RecNo() const { return FRecNo; } // rows fetched so far
    // Any other statement. For EXECUTE PROCEDURE the outputs can be read as fields afterwards.
    void ExecSQL();
    // Rows changed by the last ExecSQL, asked of the engine on the first call after it (a round
    // trip to a server, so only where the count is used); 0 once the statement is unprepared.
    int RowsAffected() const;

    // Fields of the statement's output (available after Prepare).
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TIBField &Fields(int index) { return *FFields[index]; }
    TIBField &FieldByName(const QString &name); // raises EIBError when absent
    TIBField *FindField(const QString &name);
    QStringList FieldNames() const;

    // The engine's statement type (isc_info_sql_stmt_...), after Prepare.
    unsigned StatementType() const { return FStatementType; }

    // How many rows a server computes and sends at a time for a cursor (0: as many as the client library
    // asks for, up to 1,000; at least about 17). The client asks for as many rows as 1 MB of output messages
    // holds, so the message is made longer by widening its text columns (the values read stay the same).
    // Taken at the next Open; no effect on an embedded database or on a statement without text columns.
    int RowsAhead() const { return FRowsAhead; }
    void SetRowsAhead(int rows) { FRowsAhead = std::max(rows, 0); }

    // TIBFieldOwner
    QVariant GetFieldValue(int index) const override;
    struct TOutSlot {
        unsigned Type, SubType, Length, CharSet, Offset, NullOffset;
        int Scale;
    };
    // The current row in few bytes (a text at its own length), for a reader that keeps many rows and
    // reads few of them: appended to Out. False, and nothing appended, when a field is a blob.
    bool PackRow(QByteArray &Out) const;
    // The columns' layout PackRow writes by; kept with the rows, it reads them whatever the statement becomes.
    std::vector<TOutSlot> PackLayout() const;
    // A field of a row PackRow gave, as GetFieldValue gave it then.
    static QVariant PackedValue(const std::vector<TOutSlot> &Layout, const char *Packed, int Index);
    void SetFieldValue(int index, const QVariant &value) override;
    // TIBClient
    void TransactionEnding(TIBTransaction *t) override;
    void DatabaseClosing(TIBDatabase *db) override;
    void ObjectDestroyed(void *object) override;

private:
    void CheckDatabase() const;
    void BindInput(TIBTransaction *t);
    void ConvertInputValues();
    void BuildInputMessage();
    void CopyInputValues(TIBTransaction *t);
    TIBTransaction *StartedTransaction();
    void ReleaseMeta();
    void BuildFields();
    void BuildOutputMessage();
    bool FetchRow();
    QVariant ReadBlob(const unsigned char *id, bool text) const;

    TIBDatabase *FDatabase = nullptr;
    TIBTransaction *FTransaction = nullptr;
    QString FSQL;
    bool FParamCheck = true;
    TIBParsedSQL FParsed;
    std::vector<TIBParam> FParams;
    std::vector<int> FParamSlots; // position -> index in FParams

    Firebird::IStatement *FStatement = nullptr;
    Firebird::IResultSet *FCursor = nullptr;
    Firebird::IMessageMetadata *FInMeta = nullptr;  // declared by the statement
    Firebird::IMessageMetadata *FWireMeta = nullptr; // what we send (rebuilt when value types change)
    Firebird::IMessageMetadata *FOutMeta = nullptr;     // declared by the statement
    Firebird::IMessageMetadata *FOutWireMeta = nullptr; // what we ask for (text columns widened for RowsAhead)
    int FRowsAhead = 0;
    int FOutWireAhead = 0; // the RowsAhead FOutWireMeta was built for
    std::vector<int> FWireSignature;
    std::vector<int> FScratchSignature;
    std::vector<QVariant> FScratchValues;
    struct TInSlot {
        unsigned Type, Length, Offset, NullOffset;
    };
    std::vector<TInSlot> FInSlots;
    std::vector<unsigned char> FInBuffer;
    std::vector<unsigned char> FOutBuffer;
    std::vector<TOutSlot> FOutSlots;
    // p: the value's bytes; a blob is read in the cursor's transaction
    QVariant SlotValue(const TOutSlot &s, const unsigned char *p) const;
    static QVariant ScalarValue(const TOutSlot &s, const unsigned char *p); // none for a blob
    std::vector<std::unique_ptr<TIBField>> FFields;
    QHash<QString, int> FFieldIndex; // upper-cased name -> index
    unsigned FStatementType = 0;
    bool FActive = false;
    bool FEof = true;
    bool FHasRow = false;
    bool FSingleton = false; // EXECUTE PROCEDURE opened as a one-row cursor
    int FRecNo = 0;
    mutable int FRowsAffected = 0;
    mutable bool FRowsAffectedAsked = true;
    TIBTransaction *FCursorTransaction = nullptr;

    friend class TIBDataSet;
    friend class TIBStoredProc;
};
