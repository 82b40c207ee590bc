// A fresh database with the program around it: the settings object in a temporary program folder,
// the scripted dialogs, "," as decimal mark and DBModule connected to the database.
#pragma once
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "database/DatabaseFixture.h"

#include <memory>

class ConnectedFixture : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        SetProgramFolder(Dir.path());
        Vars = std::make_unique<TGlobalVars>();
        GlobalVars = Vars.get();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        Script = std::make_unique<Dialogs::TScriptedDialogs>();
        TestDatabase::UseDatabase(*Vars, Path);
        DB = std::make_unique<TDBModule>();
        DBModule = DB.get();
        DB->SetConnected(true);
        ASSERT_TRUE(DB->IsConnected());
    }

    void TearDown() override
    {
        DBModule = nullptr;
        DB.reset();
        Script.reset();
        DatabaseFixture::TearDown();
        GlobalVars = nullptr;
        Vars.reset();
        SetProgramFolder(QString());
    }

    std::unique_ptr<TGlobalVars> Vars;
    std::unique_ptr<Dialogs::TScriptedDialogs> Script;
    std::unique_ptr<TDBModule> DB;
};
