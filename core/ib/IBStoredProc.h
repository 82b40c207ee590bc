// A stored procedure called by name with parameters by name (case-insensitive).
#pragma once
#include "core/ib/IBQuery.h"

class TIBStoredProc {
public:
    explicit TIBStoredProc(TIBDatabase *database = nullptr, TIBTransaction *transaction = nullptr,
                           const QString &procName = {});

    TIBDatabase *Database() const { return FQuery.Database(); }
    void SetDatabase(TIBDatabase *database)
    {
        Unprepare();
        FQuery.SetDatabase(database);
        FSelect.SetDatabase(database);
    }
    TIBTransaction *Transaction() const { return FQuery.Transaction(); }
    void SetTransaction(TIBTransaction *transaction)
    {
        FQuery.SetTransaction(transaction);
        FSelect.SetTransaction(transaction);
    }

    QString StoredProcName() const { return FProcName; }
    void SetStoredProcName(const QString &name); // unprepares

    // Reads the parameter lists from RDB$PROCEDURE_PARAMETERS and prepares EXECUTE PROCEDURE.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return FPrepared; }

    // Input and output parameters by name; outputs hold the values of the last ExecProc.
    TIBParam &ParamByName(const QString &name); // prepares when needed; raises EIBError when absent
    TIBParam *FindParam(const QString &name);
    QStringList InputNames() const { return FInputs; }
    QStringList OutputNames() const { return FOutputNames; }

    // EXECUTE PROCEDURE with the inputs; fills the outputs.
    void ExecProc();
    // Sets Inputs by name, executes, and returns the outputs by upper-case name.
    QVariantMap ExecProc(const QVariantMap &Inputs);

    // Selectable procedures: SELECT * FROM NAME(inputs) as a cursor, read with FieldByName.
    void Open();
    void Close() { FSelect.Close(); }
    bool Active() const { return FSelect.Active(); }
    bool Eof() const { return FSelect.Eof(); }
    void Next() { FSelect.Next(); }
    TIBField &FieldByName(const QString &name) { return FSelect.FieldByName(name); }

private:
    TIBQuery FQuery;
    TIBQuery FSelect;
    QString FProcName;
    bool FPrepared = false;
    QStringList FInputs;
    QStringList FOutputNames;
    std::vector<TIBParam> FOutputs;
};
