// A temporary program folder with convert.ini, the settings object, recorded log lines and
// progress of a distributor module, and a stand-in for a distributor's program.
#pragma once
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/distributors/DistributorModule.h"
#include "orders/OrderDataModuleUnit.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A text as a DOS program of a distributor writes it.
inline QByteArray Oem(const QString &s) { return CodePage::ToCp866(s); }

struct TModuleLog {
    QString Message;
    bool Header;
    bool Error;
};

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lines of a CP1251 file split at CR LF (the last, empty piece dropped).
inline QStringList FileLines(const QString &path)
{
    QString text = CodePage::FromCp1251(ReadBytes(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A stand-in for the distributor's program in folder: records its arguments (args.txt) and the
// order file it was given as argument orderArg (appended to calls.txt) and exits with the code in
// the file exitcode.
inline void SetExitCode(const QString &folder, int code)
{
    WriteBytes(QDir(folder).filePath(QStringLiteral("exitcode")), QByteArray::number(code));
}
inline void MakeProgram(const QString &folder, const QString &name, int exitCode = 0, int orderArg = 2)
{
    QDir().mkpath(folder);
    const QString script = QDir(folder).filePath(name);
    WriteBytes(script, "#!/bin/sh\n"
                       "d=$(dirname \"$0\")\n"
                       "printf '%s\\n' \"$@\" > \"$d/args.txt\"\n"
                       "cat \"$" + QByteArray::number(orderArg) + "\" >> \"$d/calls.txt\"\n"
                       "exit $(cat \"$d/exitcode\")\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetExitCode(folder, exitCode);
}

// An order line of the values the order files carry.
inline void AddOrderLine(TOrder &order, const QString &code, const QString &name, const QString &manuf, int qty,
                         double price)
{
    auto s = std::make_unique<TOrderStr>();
    s->GoodsCode = code;
    s->GoodsName = name;
    s->ManufName = manuf;
    s->Quantity = qty;
    s->Price = price;
    order.Lines.push_back(std::move(s));
}

class DistributorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
        Vars = std::make_unique<TGlobalVars>();
        GlobalVars = Vars.get();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        ASSERT_TRUE(QDir().mkpath(In()));
    }
    void TearDown() override
    {
        GlobalVars = nullptr;
        Vars.reset();
        SetProgramFolder(QString());
        FormatSettings().DecimalSeparator = QLatin1Char(',');
    }

    QString Path(const QString &name) const { return Dir.filePath(name); }
    // The incoming folder the modules write into.
    QString In() const { return Dir.filePath(QStringLiteral("imp/box/in/")); }
    QString Converted() const { return In() + QStringLiteral("tolvaro_convert.txt"); }

    void WriteConvertIni(const QStringList &lines) { WriteBytes(Path(QStringLiteral("convert.ini")), Cp1251Lines(lines)); }

    // A module after LoadSettings, named and logging into Log.
    template <class T>
    std::unique_ptr<T> Make(const QString &name = QStringLiteral("Модуль"))
    {
        auto m = std::make_unique<T>();
        m->LoadSettings();
        Attach(*m, name);
        return m;
    }
    void Attach(TDistributorModule &m, const QString &name)
    {
        m.ModuleName = name;
        m.ImportDir = In();
        m.OnLog = [this](const QString &msg, bool header, bool error) { Log << TModuleLog{msg, header, error}; };
        m.OnProgress = [this](int max, int pos) { Progress << qMakePair(max, pos); };
    }

    QStringList Messages() const
    {
        QStringList out;
        for (const TModuleLog &l : Log)
            out << l.Message;
        return out;
    }
    QStringList Errors() const
    {
        QStringList out;
        for (const TModuleLog &l : Log)
            if (l.Error)
                out << l.Message;
        return out;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TGlobalVars> Vars;
    QList<TModuleLog> Log;
    QList<QPair<int, int>> Progress;
};
