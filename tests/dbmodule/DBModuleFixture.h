// A program folder in a temporary dir, settings over it, a fresh database built from database/
// and the database module (not yet connected). A second connection checks what was committed.
#pragma once
#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class DBModuleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
        Vars = std::make_unique<TGlobalVars>();
        GlobalVars = Vars.get();
        DbPath = TestDatabase::Create(Dir.path());
        TestDatabase::UseDatabase(*Vars, DbPath);
        Vars->DBFilesPath = Dir.path() + QStringLiteral("/data/");
        Script = std::make_unique<Dialogs::TScriptedDialogs>();
        Module = std::make_unique<TDBModule>();
        DBModule = Module.get();
    }

    void TearDown() override
    {
        CloseCheck();
        Module.reset();
        Script.reset();
        GlobalVars = nullptr;
        Vars.reset();
        SetProgramFolder(QString());
    }

    // The second connection, opened on first use; every statement commits.
    TIBTransaction &Check()
    {
        if (!CheckDb) {
            CheckDb = std::make_unique<TIBDatabase>();
            TestDatabase::Connect(*CheckDb, DbPath);
            CheckTr = std::make_unique<TIBTransaction>(CheckDb.get(), QStringList{"read_committed", "rec_version"});
        }
        return *CheckTr;
    }

    void CloseCheck()
    {
        CheckTr.reset();
        CheckDb.reset();
    }

    void Exec(const QString &sql, const QVariantMap &params = {}, bool paramCheck = true)
    {
        Check();
        TIBQuery q(CheckDb.get(), CheckTr.get());
        q.SetParamCheck(paramCheck);
        q.SetSQL(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.ExecSQL();
        CheckTr->Commit();
    }
    // DDL with procedure bodies: ":name" stays as written.
    void ExecDDL(const QString &sql) { Exec(sql, {}, false); }

    // The first column of the first row; an invalid QVariant when there is none.
    QVariant Value(const QString &sql, const QVariantMap &params = {})
    {
        Check();
        TIBQuery q(CheckDb.get(), CheckTr.get());
        q.SetSQL(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.Open();
        QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
        q.Close();
        CheckTr->Commit();
        return v;
    }

    QString SysInfo(const QString &key)
    {
        return Value(QStringLiteral("SELECT AVALUE FROM SYSINFO WHERE AKEY = :K"), {{QStringLiteral("K"), key}})
            .toString();
    }
    void PutSysInfo(const QString &key, const QString &value)
    {
        Exec(QStringLiteral("UPDATE OR INSERT INTO SYSINFO (AKEY, AVALUE) VALUES (:K, :V) MATCHING (AKEY)"),
             {{QStringLiteral("K"), key}, {QStringLiteral("V"), value}});
    }

    QString ErrorLog() const
    {
        QFile f(Dir.filePath(QStringLiteral("ErrorLog.txt")));
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    }
    // Entries of ErrorLog.txt: each starts with a line of stars.
    int ErrorLogEntries() const
    {
        int n = 0;
        for (const QString &line : ErrorLog().split(QStringLiteral("\r\n")))
            n += line.startsWith(QStringLiteral("*********************")) ? 1 : 0;
        return n;
    }

    QTemporaryDir Dir;
    QString DbPath;
    std::unique_ptr<TGlobalVars> Vars;
    std::unique_ptr<Dialogs::TScriptedDialogs> Script;
    std::unique_ptr<TDBModule> Module;
    std::unique_ptr<TIBDatabase> CheckDb;
    std::unique_ptr<TIBTransaction> CheckTr;
};
