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

// A file failure has been shown to the current viewer.
bool FileErrorShown = false;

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

bool AppendToFile(const QString &Line, const QDate &Date, QString *ErrorText)
{
    // The log never stops the work that writes it: an unreadable or unwritable file is left alone.
    try {
        // A message with line breaks (engine errors) continues on lines of its own, as in a string list.
        AppendTextLines(FileName(), Date.toString(QStringLiteral("dd:MM:yyyy")) + QLatin1Char(' ') + Line, MaxLines);
        return true;
    } catch (const std::exception &e) {
        if (ErrorText)
            *ErrorText = QString::fromUtf8(e.what());
        return false;
    }
}

QString AddLog(const QString &Msg, bool Header, bool Error)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = FormatLine(Msg, Header, Error, now.time());
    // Best effort, like the file: a failing viewer does not stop the work being logged.
    auto show = [](const QString &Text) {
        try {
            if (ViewerRef())
                ViewerRef()(Text);
        } catch (const std::exception &) {
        }
    };
    show(line);
    QString error;
    if (!AppendToFile(line, now.date(), &error) && ViewerRef() && !FileErrorShown) {
        FileErrorShown = true;
        show(FormatLine(QStringLiteral("Журнал обмена не записан (") + error + QStringLiteral(")"), false, true,
                        QTime::currentTime()));
    }
    return line;
}

void SetViewer(std::function<void(const QString &Line)> Viewer)
{
    ViewerRef() = std::move(Viewer);
    FileErrorShown = false;
}

} // namespace ImpExpLog
