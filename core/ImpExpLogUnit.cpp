#include "core/ImpExpLogUnit.h"
#include "core/CodePage.h"
#include "core/GlobalVarsUnit.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace ImpExpLog {

namespace {

constexpr int MaxLines = 2000;

std::function<void(const QString &)> &ViewerRef()
{
    static std::function<void(const QString &)> viewer;
    return viewer;
}

} // namespace

QString FileName()
{
    const QString folder = GlobalVars ? GlobalVars->AppPath : ProgramFolder();
    return folder + QStringLiteral("ImpExpLog.txt");
}

QString FormatLine(const QString &Msg, bool Header, bool Error, const QTime &Time)
{
    QString text = Msg;
    if (Error)
        text.prepend(QStringLiteral("###"));
    if (Header)
        text.prepend(QStringLiteral("!!!"));
    return Time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + text;
}

void AppendToFile(const QString &Line, const QDate &Date)
{
    const QString path = FileName();
    QStringList lines;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return;
        QString text = CodePage::FromCp1251(in.readAll());
        in.close();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (!text.isEmpty())
            lines = text.split(QLatin1Char('\n'));
    }
    // A message with line breaks (engine errors) continues on lines of its own, as in a string list.
    QString entry = Date.toString(QStringLiteral("dd:MM:yyyy")) + QLatin1Char(' ') + Line;
    entry.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    entry.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines << entry.split(QLatin1Char('\n'));
    if (lines.size() > MaxLines)
        lines.erase(lines.begin(), lines.begin() + (lines.size() - MaxLines));

    const QByteArray bytes = CodePage::ToCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
        out.commit();
}

QString AddLog(const QString &Msg, bool Header, bool Error)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = FormatLine(Msg, Header, Error, now.time());
    if (ViewerRef())
        ViewerRef()(line);
    AppendToFile(line, now.date());
    return line;
}

void SetViewer(std::function<void(const QString &Line)> Viewer) { ViewerRef() = std::move(Viewer); }

} // namespace ImpExpLog
