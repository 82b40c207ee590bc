/*
 * Routes message boxes, questions, input lines, file dialogs and modal windows to one replaceable
 * provider. Message boxes first pass through BoxText, which shortens long texts, and the full text
 * of a shortened one is offered to the error log. File dialogs pass through AskFiles, which picks
 * the starting folder and remembers where the user ended. The provider is looked up again on each
 * call, so installing another one affects the next dialog.
 */
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cstdio>

namespace Dialogs {

namespace {
// Without a window system (console programs, nothing installed): texts go to stderr, every box gets its
// default answer, inputs and file dialogs are cancelled, modal windows are rejected.
class TConsoleDialogs : public TDialogProvider {
public:
    Button Message(Kind, const QString &caption, const QString &text, Buttons, Button defaultButton,
                   QWidget *) override
    {
        fprintf(stderr, "%s\n", qUtf8Printable(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text));
        return defaultButton;
    }
    bool Input(const QString &, const QString &, QString &, bool, QWidget *) override { return false; }
    QStringList File(Kind, const QString &, const QString &, const QString &, QWidget *) override { return {}; }
    int Exec(QDialog &) override { return 0; }
};

// Neither pointer is owned: a provider must be uninstalled here before it is destroyed, or the
// next dialog would call a dead object.
TDialogProvider *Current = nullptr;
TDialogProvider *Default = nullptr;

TDialogProvider &Console()
{
    static TConsoleDialogs console;
    return console;
}

QString CaptionOr(const QString &caption)
{
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}

// Lines of the box a line of text takes.
int Rows(const QString &line) { return std::max<int>(1, int((line.size() + BoxLineChars - 1) / BoxLineChars)); }

QString MoreLine(qsizetype count) { return QStringLiteral("… и ещё ") + QString::number(count); }

// A box of the seam: its text cut for the screen, the whole of a cut one kept in the error log.
Button Message(Kind kind, const QString &caption, const QString &text, Buttons buttons, Button defaultButton,
               QWidget *parent, bool logged = false)
{
    const QString shownCaption = CaptionOr(caption);
    bool cut = false;
    QString shown = BoxText(text, &cut);
    // With logged set, the write is skipped, since the log already holds the text and a second
    // entry would repeat it. Otherwise the note is added only when WriteErrorLog returns true;
    // without GlobalVars the text is cut with no note.
    if (cut && GlobalVars && (logged || GlobalVars->WriteErrorLog(QStringLiteral("Dialogs"), shownCaption, text)))
        shown += QStringLiteral("\n\nВесь текст записан в журнал ошибок (ErrorLog.txt).");
    return Provider().Message(kind, shownCaption, shown, buttons, defaultButton, parent);
}
} // namespace

QString BoxText(const QString &text, bool *cut)
{
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    bool shortened = false;
    int rows = 0;
    for (QString &line : lines) {
        // A line of 400 characters keeps 319 and gains the ellipsis, making 320, which count as 4
        // rows.
        if (line.size() > BoxMaxLineChars) {
            line = line.left(BoxMaxLineChars - 1) + QChar(0x2026);
            shortened = true;
        }
        rows += Rows(line);
    }
    // Set before the early return, so both outcomes report it.
    if (cut)
        *cut = shortened || rows > BoxMaxLines;
    // The untouched original is returned when nothing was cut, so its own line endings survive.
    if (rows <= BoxMaxLines)
        return shortened ? lines.join(QLatin1Char('\n')) : text;

    // Paragraphs of a heading and its items; each keeps its first Keep items.
    struct TParagraph {
        QString Heading;
        QStringList Items;
    };
    QList<TParagraph> paragraphs;
    bool open = false;
    for (const QString &line : std::as_const(lines)) {
        // Blank lines only end a paragraph and are not stored; a run of them comes out as one
        // separator.
        if (line.trimmed().isEmpty()) {
            open = false;
        } else if (!open) {
            paragraphs.append({line, {}});
            open = true;
        } else {
            paragraphs.last().Items << line;
        }
    }
    // Rows needed when each paragraph keeps at most keep items: separators, headings, kept items
    // and one row for each "more" line. Two paragraphs with 20 one-row items each need 1 + 2 * 21
    // = 43 rows whole; with keep = 12 they need 1 + 2 * (1 + 12 + 1) = 29, while 13 would need 31.
    // So 12 is chosen and each list ends by counting 8 more.
    const auto cost = [&paragraphs](qsizetype keep) {
        int total = int(paragraphs.size()) - 1; // blank lines between them
        for (const TParagraph &p : paragraphs) {
            total += Rows(p.Heading) + (p.Items.size() > keep ? 1 : 0);
            for (qsizetype i = 0; i < std::min(keep, p.Items.size()); ++i)
                total += Rows(p.Items[i]);
        }
        return total;
    };
    // The search starts at the longest list, where nothing is left out, and goes down to the first
    // value that fits.
    qsizetype keep = 0;
    for (const TParagraph &p : std::as_const(paragraphs))
        keep = std::max(keep, p.Items.size());
    while (keep > 0 && cost(keep) > BoxMaxLines)
        --keep;
    QStringList out;
    // Tested again because the loop also stops at keep = 0, where the headings alone may still be
    // too many.
    if (cost(keep) <= BoxMaxLines) {
        for (const TParagraph &p : std::as_const(paragraphs)) {
            if (!out.isEmpty())
                out << QString();
            out << p.Heading << p.Items.mid(0, keep);
            if (p.Items.size() > keep)
                out << MoreLine(p.Items.size() - keep);
        }
        return out.join(QLatin1Char('\n'));
    }
    // Too many paragraphs even for their headings: the first lines, the rest counted.
    int used = 1;
    // One row is already reserved for the closing count, so at most 29 rows of text are taken.
    // Forty one-row paragraphs with blank lines between make 79 lines: the first 29 hold 15 of
    // them.
    qsizetype i = 0;
    for (; i < lines.size() && used + Rows(lines[i]) <= BoxMaxLines; ++i) {
        used += Rows(lines[i]);
        out << lines[i];
    }
    // Blank lines are not counted as left out: in that example the count is 25, not 50.
    const qsizetype rest =
        std::count_if(lines.cbegin() + i, lines.cend(), [](const QString &l) { return !l.trimmed().isEmpty(); });
    out << MoreLine(rest);
    return out.join(QLatin1Char('\n'));
}

TDialogProvider &Provider() { return Current ? *Current : Default ? *Default : Console(); }

void SetDefaultProvider(TDialogProvider *provider) { Default = provider; }

// The returned pointer lets a caller put the earlier provider back, so installations can nest; it
// is null when none was installed.
TDialogProvider *SetProvider(TDialogProvider *provider)
{
    TDialogProvider *previous = Current;
    Current = provider;
    return previous;
}

void ShowError(const QString &text, QWidget *parent, const QString &caption)
{
    Message(Kind::Error, caption, text, Buttons::Ok, Button::Ok, parent);
}

void ShowLoggedError(const QString &text, QWidget *parent, const QString &caption)
{
    Message(Kind::Error, caption, text, Buttons::Ok, Button::Ok, parent, true);
}

void ShowWarning(const QString &text, QWidget *parent, const QString &caption)
{
    Message(Kind::Warning, caption, text, Buttons::Ok, Button::Ok, parent);
}

void ShowInfo(const QString &text, QWidget *parent, const QString &caption)
{
    Message(Kind::Information, caption, text, Buttons::Ok, Button::Ok, parent);
}

bool AskYesNo(const QString &text, QWidget *parent, const QString &caption, Button defaultButton)
{
    // Any answer other than Yes, such as None or Cancel, counts as a refusal.
    return Message(Kind::Question, caption, text, Buttons::YesNo, defaultButton, parent) == Button::Yes;
}

Button AskYesNoCancel(const QString &text, QWidget *parent, const QString &caption)
{
    // Yes is the default here, so the console provider answers Yes, not Cancel.
    return Message(Kind::Question, caption, text, Buttons::YesNoCancel, Button::Yes, parent);
}

bool AskOkCancel(const QString &text, QWidget *parent, const QString &caption)
{
    return Message(Kind::Question, caption, text, Buttons::OkCancel, Button::Ok, parent) == Button::Ok;
}

bool Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd, QWidget *parent)
{
    // Goes straight to the provider: an empty caption is not replaced and the prompt is not
    // shortened.
    return Provider().Input(caption, prompt, value, caretAtEnd, parent);
}

namespace {

// The folder each file action (kind, caption and filter) last ended in, for the session.
QHash<QString, QString> &LastFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

// The line breaks keep the parts apart, so a caption's end cannot run into the filter. Windows
// using the same kind, caption and filter share one remembered folder.
QString ActionKey(Kind kind, const QString &caption, const QString &filter)
{
    return QString::number(int(kind)) + QLatin1Char('\n') + caption + QLatin1Char('\n') + filter;
}

// A file dialog asked and its folder remembered. It starts in the folder or file the caller names
// (a bare name: in the folder below), else in the folder last used for the action, the data folder or
// the home folder: never in the working folder.
QStringList AskFiles(Kind kind, const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    const QString key = ActionKey(kind, caption, filter);
    QString start = LastFolders().value(key);
    // A remembered folder may have been removed since, so it is checked before reuse.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = GlobalVars && !GlobalVars->DBFilesPath.isEmpty() && QFileInfo(GlobalVars->DBFilesPath).isDir()
                    ? QDir::cleanPath(GlobalVars->DBFilesPath)
                    : QDir::homePath();
    // An absolute dir replaces the start outright, without a check that it exists; "a.txt" becomes
    // that name inside the start folder.
    if (!dir.isEmpty())
        start = QDir::isAbsolutePath(dir) ? dir : QDir(start).filePath(dir);
    const QStringList files = Provider().File(kind, caption, start, filter, parent);
    // value(0) of an empty list is an empty string, so a cancelled dialog leaves the remembered
    // folder alone.
    if (!files.value(0).isEmpty()) {
        const QFileInfo chosen(files.value(0));
        // A chosen folder is remembered itself; for a file it is the folder holding it, and for
        // several files that of the first.
        LastFolders()[key] = kind == Kind::Folder ? chosen.absoluteFilePath() : chosen.absolutePath();
    }
    return files;
}

} // namespace

QString OpenFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return AskFiles(Kind::OpenFile, caption, dir, filter, parent).value(0);
}

QStringList OpenFileNames(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return AskFiles(Kind::OpenFiles, caption, dir, filter, parent);
}

QString SaveFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    QString name = AskFiles(Kind::SaveFile, caption, dir, filter, parent).value(0);
    // Letters, digits and underscores must follow "*.", so "*.*" matches nothing and adds no
    // extension.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch ext = pattern.match(filter);
    // "report" gains the extension, but "report.v2" already has the suffix "v2" and stays as
    // typed. A cancelled dialog keeps its empty result.
    if (!name.isEmpty() && ext.hasMatch() && QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('.') + ext.captured(1);
    return name;
}

QString FolderName(const QString &caption, const QString &dir, QWidget *parent)
{
    return AskFiles(Kind::Folder, caption, dir, QString(), parent).value(0);
}

int Exec(QDialog &dialog) { return Provider().Exec(dialog); }

void CloseOpen() { Provider().CloseOpen(); }

} // namespace Dialogs
