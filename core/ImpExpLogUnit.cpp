#include "core/ImpExpLogUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/HelperRoutines.h"

#include <QDateTime>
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
    // The log never stops the work that writes it: an unreadable or unwritable file is left alone.
    try {
        // A message with line breaks (engine errors) continues on lines of its own, as in a string list.
        AppendTextLines(FileName(), Date.toString(QStringLiteral("dd:MM:yyyy")) + QLatin1Char(' ') + Line, MaxLines);
    } catch (const std::exception &) {
    }
}

QString AddLog(const QString &Msg, bool Header, bool Error)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = FormatLine(Msg, Header, Error, now.time());
    // Best effort, like the file: a failing viewer does not stop the work being logged.
    try {
        if (ViewerRef())
            ViewerRef()(line);
    } catch (const std::exception &) {
    }
    AppendToFile(line, now.date());
    return line;
}

void SetViewer(std::function<void(const QString &Line)> Viewer) { ViewerRef() = std::move(Viewer); }

} // namespace ImpExpLog
