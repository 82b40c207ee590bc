// A fresh database in a temporary folder (through the test server in server mode), connected,
// with a read/write transaction.
#pragma once
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class IBFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Path = TestDatabase::Location(Dir.filePath(QStringLiteral("test.fdb")));
        TIBDatabase::CreateDatabase(Path, QStringLiteral("SYSDBA"), TestDatabase::Password());
        TestDatabase::Connect(Db, Path);
        Tr = std::make_unique<TIBTransaction>(&Db, QStringList{"read_committed", "rec_version", "nowait"});
        Db.DefaultTransaction = Tr.get();
    }

    void TearDown() override
    {
        Tr.reset();
        Db.Close();
    }

    // DDL and statements without results, committed at once.
    void Exec(const QString &sql)
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(sql);
        q.ExecSQL();
        Tr->Commit();
    }

    QTemporaryDir Dir;
    QString Path;
    TIBDatabase Db;
    std::unique_ptr<TIBTransaction> Tr;
};
