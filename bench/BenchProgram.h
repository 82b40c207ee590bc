// A benchmark's program: a program folder of its own, the process-wide settings, the decimal comma; the
// process-wide objects point at nothing again when it goes.
#pragma once
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"

#include <QTemporaryDir>

class TBenchProgram {
    struct TFolder {
        QTemporaryDir Dir;
        TFolder() { SetProgramFolder(Dir.path()); }
    };
    TFolder Folder; // set before the settings take their paths from it

public:
    TGlobalVars Vars;

    TBenchProgram()
    {
        GlobalVars = &Vars;
        FormatSettings().DecimalSeparator = QLatin1Char(',');
    }
    ~TBenchProgram()
    {
        DBModule = nullptr;
        GlobalVars = nullptr;
    }
    TBenchProgram(const TBenchProgram &) = delete;
    TBenchProgram &operator=(const TBenchProgram &) = delete;
};
