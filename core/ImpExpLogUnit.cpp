#include "core/ImpExpLogUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/TextLines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>

namespace ImpExpLog {

namespace {

constexpr int WriteInterval = 1000; // ms between two writings of the file
// A file line: "DD:MM:YYYY " and a log line.
constexpr int FileLineLength = 11 + MaxLineLength;

std::function<void(const QString &)> &ViewerRef()
{
    static std::function<void(const QString &)> viewer;
    return viewer;
}

// A file failure has been shown to the current viewer.
bool FileErrorShown = false;

// The file's lines as last written and the lines waiting for it.
struct TLogFile {
    QString Name;
    QStringList Lines;   // the last MaxLines lines of the file, valid when Known
    bool Known = false;
    qint64 WrittenSize = -1;
    QDateTime WrittenTime;
    QStringList Pending;
    QElapsedTimer SinceWrite; // invalid until the first writing
    bool WriteQueued = false; // a timer will write the pending lines
};

TLogFile &Log()
{
    static TLogFile log;
    return log;
}

bool Write(QString *ErrorText);

void KeepLast(QStringList &Lines)
{
    if (Lines.size() > MaxLines)
        Lines.erase(Lines.begin(), Lines.begin() + (Lines.size() - MaxLines));
}

// Lines queued for Name; the lines of another file are written first.
void Queue(const QString &Name, const QStringList &Lines)
{
    TLogFile &log = Log();
    if (log.Name != Name) {
        // Lines the other file cannot take are not carried over to this one.
        Write(nullptr);
        log.Pending.clear();
        log.Name = Name;
        log.Known = false;
    }
    log.Pending << Lines;
    // More than the file keeps is never written.
    KeepLast(log.Pending);
}

// Writes the pending lines when a second has passed, or asks the event loop to do it then.
void WriteSoon()
{
    TLogFile &log = Log();
    if (!log.SinceWrite.isValid() || log.SinceWrite.elapsed() >= WriteInterval) {
        Flush();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (log.WriteQueued || !app || QThread::currentThread() != app->thread())
        return;
    log.WriteQueued = true;
    static const bool atExit = [] {
        // Lines of the last second are written when the application ends.
        qAddPostRoutine([] { Flush(); });
        return true;
    }();
    Q_UNUSED(atExit);
    QTimer::singleShot(qMax<qint64>(0, WriteInterval - log.SinceWrite.elapsed()), app, [] {
        Log().WriteQueued = false;
        Flush();
    });
}

} // namespace

QString FileName()
{
    const QString folder = GlobalVars ? GlobalVars->AppPath : ProgramFolder();
    return folder + QStringLiteral("ImpExpLog.txt");
}

QString CutLine(const QString &Line)
{
    if (Line.size() <= MaxLineLength)
        return Line;
    return Line.left(MaxLineLength - 1) + QChar(0x2026);
}

QString FormatLine(const QString &Msg, bool Header, bool Error, const QTime &Time)
{
    // A message of megabytes is not copied whole: the time in front makes the cut line end in "…".
    QString text = Msg.left(MaxLineLength);
    // One event, one line: the lines of a text of several (an engine's error) joined.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        QStringList parts = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        for (QString &part : parts)
            part = part.trimmed();
        parts.removeAll(QString());
        text = parts.join(QLatin1Char(' '));
    }
    if (Error)
        text.prepend(QStringLiteral("###"));
    if (Header)
        text.prepend(QStringLiteral("!!!"));
    return CutLine(Time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + text);
}

namespace {

bool Write(QString *ErrorText)
{
    TLogFile &log = Log();
    if (log.Pending.isEmpty())
        return true;
    log.SinceWrite.start();
    // The log never stops the work that writes it: an unreadable or unwritable file is left alone.
    try {
        const QFileInfo file(log.Name);
        // Read again only when the file is new to us or was changed by something else.
        if (!log.Known || !file.exists() || file.size() != log.WrittenSize ||
            file.lastModified() != log.WrittenTime) {
            log.Known = false;
            log.Lines = LoadTextLines(log.Name);
            KeepLast(log.Lines);
            // Lines of older versions were kept whole, however long.
            for (QString &line : log.Lines)
                if (line.size() > FileLineLength)
                    line = line.left(FileLineLength - 1) + QChar(0x2026);
            log.Known = true;
        }
        QStringList lines = log.Lines + log.Pending;
        KeepLast(lines);
        SaveTextLines(log.Name, lines);
        log.Lines = std::move(lines);
        log.Pending.clear();
        const QFileInfo written(log.Name);
        log.WrittenSize = written.size();
        log.WrittenTime = written.lastModified();
        return true;
    } catch (const std::exception &e) {
        log.Known = false;
        if (ErrorText)
            *ErrorText = QString::fromUtf8(e.what());
        return false;
    }
}

void Show(const QString &Text)
{
    // Best effort, like the file: a failing viewer does not stop the work being logged.
    try {
        if (ViewerRef())
            ViewerRef()(Text);
    } catch (const std::exception &) {
    }
}

} // namespace

bool Flush(QString *ErrorText)
{
    QString error;
    if (Write(&error))
        return true;
    if (ViewerRef() && !FileErrorShown) {
        FileErrorShown = true;
        Show(FormatLine(QStringLiteral("Журнал обмена не записан (") + error + QStringLiteral(")"), false, true,
                        QTime::currentTime()));
    }
    if (ErrorText)
        *ErrorText = error;
    return false;
}

bool AppendToFile(const QString &Line, const QDate &Date, QString *ErrorText)
{
    // A message with line breaks (engine errors) continues on lines of its own, as in a string list.
    Queue(FileName(), SplitTextLines(Date.toString(QStringLiteral("dd:MM:yyyy")) + QLatin1Char(' ') + Line));
    return Write(ErrorText);
}

QString AddLog(const QString &Msg, bool Header, bool Error)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = FormatLine(Msg, Header, Error, now.time());
    Show(line);
    Queue(FileName(), SplitTextLines(now.date().toString(QStringLiteral("dd:MM:yyyy")) + QLatin1Char(' ') + line));
    WriteSoon();
    return line;
}

void SetViewer(std::function<void(const QString &Line)> Viewer)
{
    ViewerRef() = std::move(Viewer);
    FileErrorShown = false;
}

} // namespace ImpExpLog
