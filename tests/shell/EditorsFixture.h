// A program folder in a temporary dir with GlobalVars and DBModule connected to a fresh database.
#pragma once
#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The question of the settings window and the editors before unsaved changes are dropped.
const QString ChangedQuestion = QStringLiteral("Данные были изменены, закрыть без сохранения?");

// Typing over the selection or at the end of a field (QTest's key clicks know only ASCII keys).
inline void Type(QLineEdit *edit, const QString &text)
{
    if (!edit->hasSelectedText())
        edit->end(false);
    edit->insert(text);
}

class EditorsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
        GlobalVars = new TGlobalVars;
        GlobalVars->DataModuleCreate();
        GlobalVars->LoadSettings();
        if (WithDatabase) {
            DBPath = TestDatabase::Create(Dir.path());
            TestDatabase::UseDatabase(*GlobalVars, DBPath);
        } else {
            GlobalVars->DBConnectionString = Dir.filePath(QStringLiteral("missing.fdb"));
        }
        DBModule = new TDBModule;
        DBModule->SetConnected(true);
        ASSERT_EQ(DBModule->IsConnected(), WithDatabase);
    }

    void TearDown() override
    {
        delete DBModule;
        DBModule = nullptr;
        delete GlobalVars;
        GlobalVars = nullptr;
    }

    // A statement in a transaction of its own, committed at once.
    void Exec(const QString &sql, const QVariantList &params = {})
    {
        TIBTransaction t(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
        TIBQuery q(&DBModule->IBDatabase, &t);
        q.SetSQL(sql);
        for (int i = 0; i < params.size(); ++i)
            q.Params(i).SetValue(params[i]);
        q.ExecSQL();
        t.Commit();
    }

    // The first column of the first row as committed now; invalid when there is no row.
    QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        TIBTransaction t(&DBModule->IBDatabase, {"read", "read_committed", "rec_version"});
        TIBQuery q(&DBModule->IBDatabase, &t);
        q.SetSQL(sql);
        for (int i = 0; i < params.size(); ++i)
            q.Params(i).SetValue(params[i]);
        q.Open();
        QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
        q.Close();
        t.Commit();
        return v;
    }

    void AddSupplier(int id, const QString &name, int active = 1, int color = 0)
    {
        Exec(QStringLiteral("insert into SUPPLIER (ID, NAME, SACTIVE, COLOR, RECEIVE_MAIL_MODE, SEND_MAIL_MODE) "
                            "values (:ID, :NAME, :A, :C, 0, 0)"),
             {id, name, active, color});
    }

    int AddPoint(int id, const QString &name, int isDefault = 0)
    {
        Exec(QStringLiteral("insert into POINTS (ID, NAME, COMMENT, DEFAULTPOINT) values (:ID, :NAME, '', :D)"),
             {id, name, isDefault});
        return id;
    }

    QString ErrorLog() const
    {
        QFile f(GlobalVars->AppPath + QStringLiteral("ErrorLog.txt"));
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    }

    bool WithDatabase = true;
    QTemporaryDir Dir;
    QString DBPath;
    Dialogs::TScriptedDialogs Script;
};
