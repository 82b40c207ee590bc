/*
 * Runs a stored procedure by name, learning its parameters from the system tables. Prepare fills
 * the name lists and builds two statements with the same markers, EXECUTE PROCEDURE in FQuery and
 * SELECT in FSelect. Input values live in FQuery: ExecProc runs it and copies its fields to
 * FOutputs, while Open copies the inputs over to FSelect and opens that as a cursor.
 */
#include "core/ib/IBStoredProc.h"
#include "core/ib/IBInternal.h"

TIBStoredProc::TIBStoredProc(TIBDatabase *database, TIBTransaction *transaction, const QString &procName)
    : FQuery(database, transaction), FSelect(database, transaction), FProcName(procName)
{
}

void TIBStoredProc::SetStoredProcName(const QString &name)
{
    Unprepare();
    FProcName = name;
}

void TIBStoredProc::Unprepare()
{
    FSelect.SetSQL(QString());
    FQuery.SetSQL(QString());
    FInputs.clear();
    FOutputNames.clear();
    FOutputs.clear();
    FPrepared = false;
}

void TIBStoredProc::Prepare()
{
    if (FPrepared)
        return;
    QString name = FProcName.trimmed();
    // A name in double quotes keeps its case, any other is upper-cased: my_proc is looked up as
    // MY_PROC, "my_proc" as my_proc.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    else
        name = name.toUpper();
    if (name.isEmpty())
        IBInternal::Raise(QStringLiteral("Stored procedure name not set"));

    TIBQuery meta(FQuery.Database(), FQuery.Transaction());
    // The left join gives a procedure without parameters one row with a null parameter name, which
    // tells it from a missing procedure. Sorting by type and number lists inputs and outputs by
    // their position, on which the matching below relies.
    meta.SetSQL(QStringLiteral("select p.RDB$PROCEDURE_NAME, pp.RDB$PARAMETER_NAME, pp.RDB$PARAMETER_TYPE "
                               "from RDB$PROCEDURES p left join RDB$PROCEDURE_PARAMETERS pp "
                               "on pp.RDB$PROCEDURE_NAME = p.RDB$PROCEDURE_NAME and pp.RDB$PACKAGE_NAME is null "
                               "where p.RDB$PROCEDURE_NAME = :NAME and p.RDB$PACKAGE_NAME is null "
                               "order by pp.RDB$PARAMETER_TYPE, pp.RDB$PARAMETER_NUMBER"));
    meta.ParamByName(QStringLiteral("NAME")).SetAsString(name);
    bool found = false;
    for (meta.Open(); !meta.Eof(); meta.Next()) {
        found = true;
        if (meta.Fields(1).IsNull())
            continue;
        QString param = meta.Fields(1).AsString().trimmed();
        if (meta.Fields(2).AsInteger() == 0)
            FInputs << param;
        else
            FOutputNames << param;
    }
    meta.Close();
    if (!found)
        IBInternal::Raise(QStringLiteral("Stored procedure %1 not found").arg(name));

    QStringList markers;
    for (int i = 0; i < FInputs.size(); ++i)
        markers << QStringLiteral(":P%1").arg(i);
    // Two inputs of MY_PROC give EXECUTE PROCEDURE "MY_PROC"(:P0, :P1); with no inputs the
    // brackets are left out.
    QString quoted = QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    QString args = markers.isEmpty() ? QString() : QLatin1Char('(') + markers.join(QLatin1String(", ")) + QLatin1Char(')');
    FQuery.SetSQL(QStringLiteral("EXECUTE PROCEDURE ") + quoted + args);
    FSelect.SetSQL(QStringLiteral("SELECT * FROM ") + quoted + args);
    for (const QString &out : FOutputNames)
        FOutputs.emplace_back(out);
    FPrepared = true;
}

TIBParam *TIBStoredProc::FindParam(const QString &name)
{
    Prepare();
    // Input i is parameter i of FQuery. Inputs are searched first, so an input hides an output of
    // the same name.
    for (int i = 0; i < FInputs.size(); ++i)
        if (FInputs[i].compare(name, Qt::CaseInsensitive) == 0)
            return &FQuery.Params(i);
    for (TIBParam &p : FOutputs)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TIBParam &TIBStoredProc::ParamByName(const QString &name)
{
    if (TIBParam *p = FindParam(name))
        return *p;
    IBInternal::Raise(QStringLiteral("Parameter %1 of %2 not found").arg(name, FProcName));
}

void TIBStoredProc::ExecProc()
{
    Prepare();
    FQuery.ExecSQL();
    // Outputs take the result fields by position, not by name.
    for (size_t i = 0; i < FOutputs.size() && static_cast<int>(i) < FQuery.FieldCount(); ++i)
        FOutputs[i].SetValue(FQuery.Fields(static_cast<int>(i)).Value());
}

QVariantMap TIBStoredProc::ExecProc(const QVariantMap &Inputs)
{
    Prepare();
    // An unknown name raises here, before the procedure runs.
    for (auto it = Inputs.cbegin(); it != Inputs.cend(); ++it)
        ParamByName(it.key()).SetValue(it.value());
    ExecProc();
    QVariantMap out;
    for (size_t i = 0; i < FOutputs.size(); ++i)
        out.insert(FOutputNames[int(i)].toUpper(), FOutputs[i].Value());
    return out;
}

void TIBStoredProc::Open()
{
    Prepare();
    // ParamByName sets inputs on FQuery, so the cursor's statement needs its own copy of them.
    for (int i = 0; i < FInputs.size(); ++i)
        FSelect.Params(i).SetValue(FQuery.Params(i).Value());
    FSelect.Open();
}
