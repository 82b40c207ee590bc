// Another workstation on the test database: its own connection, a read transaction for browsing and
// a write transaction for its edits, as the program keeps them.
#pragma once
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "support/TestDatabase.h"

#include <QVariantMap>
#include <memory>

struct TWorkstation {
    TIBDatabase Db;
    std::unique_ptr<TIBTransaction> Read, Write;

    explicit TWorkstation(const QString &Location)
    {
        TestDatabase::Connect(Db, Location);
        Read = std::make_unique<TIBTransaction>(&Db, QStringList{"read", "read_committed", "rec_version"});
        Write = std::make_unique<TIBTransaction>(&Db, QStringList{"read_committed", "rec_version", "nowait"});
    }

    // A statement with :name parameters on the write transaction, left uncommitted: this workstation holds
    // what it touched until Write commits or rolls back.
    void Hold(const QString &sql, const QVariantMap &params = {})
    {
        if (!Write->InTransaction())
            Write->StartTransaction();
        TIBQuery q(&Db, Write.get());
        q.SetSQL(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.ExecSQL();
    }

    // The same, committed.
    void Exec(const QString &sql, const QVariantMap &params = {})
    {
        Hold(sql, params);
        Write->Commit();
    }

    // The first row of a select, as committed now.
    QVariantList Row(const QString &sql, const QVariantMap &params = {})
    {
        TIBQuery q(&Db, Read.get());
        q.SetSQL(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.Open();
        QVariantList row;
        for (int i = 0; !q.Eof() && i < q.FieldCount(); ++i)
            row << q.Fields(i).Value();
        q.Close();
        Read->Commit();
        return row;
    }

    // A procedure on the write transaction, left uncommitted; its outputs by upper-case name.
    QVariantMap Call(const QString &proc, const QVariantMap &inputs = {})
    {
        TIBStoredProc sp(&Db, Write.get(), proc);
        return sp.ExecProc(inputs);
    }
};
