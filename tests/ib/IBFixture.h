// A fresh embedded database in a temporary folder, connected, with a read/write transaction.
#pragma once
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class IBFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Path = Dir.filePath(QStringLiteral("test.fdb"));
        TIBDatabase::CreateDatabase(Path, QStringLiteral("SYSDBA"), QStringLiteral("test"));
        Db.DatabaseName = Path;
        Db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=test"),
                     QStringLiteral("lc_ctype=WIN1251")};
        Db.Open();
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
