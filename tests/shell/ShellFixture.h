// A program folder and a data folder in a temporary directory, setup.ini, scripted dialogs and a
// fresh embedded database.
#pragma once
#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "shell/MainFormUnit.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Gives each test its own program and data folders and removes them afterwards. A test usually
// creates a database, writes setup.ini pointing to it, adjusts rows through a separate connection
// and then opens the main window, which must come last because it reads what was prepared.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Both paths end in a slash, since file names are appended to them directly.
        ProgDir = Dir.path() + QStringLiteral("/prog/");
        DataDir = Dir.path() + QStringLiteral("/data/");
        QDir().mkpath(ProgDir);
        QDir().mkpath(DataDir);
        SetProgramFolder(ProgDir);
    }

    void TearDown() override
    {
        // The window is destroyed while the program folder is still set, so its closing code can
        // still find its files.
        Form.reset();
        SetProgramFolder(QString());
    }

    // A fresh database in the data folder.
    QString CreateDatabase() { return TestDatabase::Create(DataDir); }

    // setup.ini with the connection and data folder, plus extra "[section]\r\nkey=value" text.
    void WriteSetup(const QString &Connection, const QString &Extra = QString())
    {
        // WriteOnly empties an existing file, so each call replaces the whole setup. Lines in
        // Extra that precede a new section header fall into [DB].
        QFile f(ProgDir + QStringLiteral("setup.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(QStringLiteral("[DB]\r\nDBConnectionString=") + Connection +
                                   QStringLiteral("\r\nDBFilesPath=") + DataDir + QStringLiteral("\r\n") + Extra));
    }

    // One statement on the database at DbPath, committed.
    void ExecOn(const QString &DbPath, const QString &Sql, const QVariantMap &Params = {})
    {
        TIBDatabase db;
        TestDatabase::Connect(db, DbPath);
        // With nowait a lock conflict fails at once instead of hanging the test.
        TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        TIBQuery q(&db, &tr);
        q.SetSQL(Sql);
        for (auto it = Params.cbegin(); it != Params.cend(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.ExecSQL();
        tr.Commit();
        db.Close();
    }

    void SetDBVersion(const QString &DbPath, const QString &Value)
    {
        TIBDatabase db;
        TestDatabase::Connect(db, DbPath);
        TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        TIBQuery q(&db, &tr);
        // An update alone: if the DBVERSION row is missing, nothing is stored.
        q.SetSQL(QStringLiteral("UPDATE SYSINFO SET AVALUE = :V WHERE AKEY = 'DBVERSION'"));
        q.ParamByName(QStringLiteral("V")).SetAsString(Value);
        q.ExecSQL();
        tr.Commit();
        db.Close();
    }

    // Creates the main window and runs its first show.
    TMainForm &Open(const QStringList &Arguments = QStringList())
    {
        Form = std::make_unique<TMainForm>(Arguments);
        Form->show();
        // Handles events queued by show() before the test looks at the window.
        QCoreApplication::processEvents();
        return *Form;
    }

    QString ReadFile(const QString &Path)
    {
        QFile f(Path);
        // A file that cannot be opened reads as empty text.
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    }
    QString ErrorLog() { return ReadFile(ProgDir + QStringLiteral("ErrorLog.txt")); }

    // Declared first and so destroyed last, after the window and the dialog script.
    QTemporaryDir Dir;
    QString ProgDir, DataDir;
    Dialogs::TScriptedDialogs Scripted;
    std::unique_ptr<TMainForm> Form;
};
