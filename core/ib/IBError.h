// Errors of the Firebird layer: the engine's message with its SQL and GDS codes.
#pragma once
#include <QString>
#include <stdexcept>
#include <vector>

class EIBError : public std::runtime_error {
public:
    explicit EIBError(const QString &message, int sqlCode = 0, long gdsCode = 0,
                      std::vector<long> gdsCodes = {});

    QString Message() const { return FMessage; }
    int SQLCode() const { return FSQLCode; }
    // First GDS code of the status vector (isc_...), 0 for errors of this layer.
    long IBErrorCode() const { return FGDSCode; }
    // Every GDS code of the status vector, in order.
    const std::vector<long> &GDSCodes() const { return FGDSCodes; }
    bool HasGDSCode(long code) const;
    // Lock conflict, update conflict or deadlock: another transaction holds the row.
    bool IsLockConflict() const;
    // The words a lock conflict's message starts with.
    static QString LockConflictText();
    // A row found changed or gone since it was read (LockConflictText, counts as a lock conflict);
    // IsRowChanged tells it from a row another transaction holds now.
    static EIBError RowChanged();
    bool IsRowChanged() const { return FRowChanged; }

    // A write refused because of another transaction (another window or workstation), by its kind:
    // Held - the row is being changed there now (lock or update conflict, deadlock);
    // Changed - the row was changed or deleted there since it was read (RowChanged);
    // Duplicate - a unique key is taken (the same record added there meanwhile);
    // Gone - a row the record refers to is deleted; InUse - other records refer to the row;
    // Stated - a procedure refused in its own words (ProcedureWords), e.g. its document is gone.
    enum class TRefusal { None, Held, Changed, Duplicate, Gone, InUse, Stated };
    TRefusal Refusal() const;
    // What the pharmacist reads of a refusal: what happened and what to do (empty for None).
    QString RefusalText() const;
    static QString RefusalText(TRefusal Kind);
    // The words of a procedure's own exception, empty for any other error.
    QString ProcedureWords() const;
    // What the user reads of an engine failure: Russian words for its codes (GDS codes of the status
    // vector; OsError: the system's error number the engine reported, 0 for none), then the engine's
    // own text in parentheses.
    static QString UserText(const std::vector<long> &Codes, int OsError, const QString &EngineText);

private:
    QString FMessage;
    int FSQLCode;
    long FGDSCode;
    std::vector<long> FGDSCodes;
    bool FRowChanged = false;
};
