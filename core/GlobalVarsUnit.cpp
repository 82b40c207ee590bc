#include "core/GlobalVarsUnit.h"

#include "core/CodePage.h"
#include "core/Dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <stdexcept>

TGlobalVars *GlobalVars = nullptr;

namespace {
QString &ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

QString WithSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

QString ProgramFolder()
{
    if (!ProgramFolderOverride().isEmpty())
        return ProgramFolderOverride();
    return WithSlash(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString &folder) { ProgramFolderOverride() = WithSlash(folder); }

TGlobalVars::TGlobalVars(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("GlobalVars"));
    DataModuleCreate();
}

TGlobalVars::~TGlobalVars()
{
    if (GlobalVars == this)
        GlobalVars = nullptr;
}

void TGlobalVars::DataModuleCreate()
{
    Version = 101;
    AppPath = ProgramFolder();
    TempPath = AppPath + QStringLiteral("temp/");
}

void TGlobalVars::WriteErrorLog(const QString &Module, const QString &Function, const QString &Message,
                                bool ShowDialog)
{
    const QString dialogText = QStringLiteral("Module: ") + Module.trimmed() + QStringLiteral("\r\n") +
                               QStringLiteral("Function: ") + Function.trimmed() + QStringLiteral("\r\n") +
                               Message.trimmed();
    const QString path = AppPath + QStringLiteral("ErrorLog.txt");

    QStringList lines;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(("Cannot read " + path).toStdString());
        QString text = CodePage::FromCp1251(in.readAll());
        in.close();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (!text.isEmpty())
            lines = text.split(QLatin1Char('\n'));
    }
    while (lines.size() > 5000)
        lines.removeFirst();

    const QDateTime now = QDateTime::currentDateTime();
    lines << QStringLiteral("********************* ") + now.toString(QStringLiteral("dd:MM:yyyy HH:mm:ss")) +
                 QStringLiteral(" *********************");
    lines << QStringLiteral("Module:   ") + Module.trimmed();
    lines << QStringLiteral("Function: ") + Function.trimmed();
    QString message = Message.trimmed();
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines << QStringLiteral("Message:  ") + message;

    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("Cannot write " + path).toStdString());
    out.write(CodePage::ToCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    out.close();

    if (ShowDialog)
        Dialogs::ShowError(dialogText);
}
