#include "core/Dialogs.h"

#include <QFileInfo>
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
} // namespace

TDialogProvider &Provider() { return Current ? *Current : Default ? *Default : Console(); }

void SetDefaultProvider(TDialogProvider *provider) { Default = provider; }

TDialogProvider *SetProvider(TDialogProvider *provider)
{
    TDialogProvider *previous = Current;
    Current = provider;
    return previous;
}

void ShowError(const QString &text, QWidget *parent, const QString &caption)
{
    Provider().Message(Kind::Error, CaptionOr(caption), text, Buttons::Ok, Button::Ok, parent);
}

void ShowWarning(const QString &text, QWidget *parent, const QString &caption)
{
    Provider().Message(Kind::Warning, CaptionOr(caption), text, Buttons::Ok, Button::Ok, parent);
}

void ShowInfo(const QString &text, QWidget *parent, const QString &caption)
{
    Provider().Message(Kind::Information, CaptionOr(caption), text, Buttons::Ok, Button::Ok, parent);
}

bool AskYesNo(const QString &text, QWidget *parent, const QString &caption, Button defaultButton)
{
    return Provider().Message(Kind::Question, CaptionOr(caption), text, Buttons::YesNo, defaultButton, parent) ==
           Button::Yes;
}

Button AskYesNoCancel(const QString &text, QWidget *parent, const QString &caption)
{
    return Provider().Message(Kind::Question, CaptionOr(caption), text, Buttons::YesNoCancel, Button::Yes, parent);
}

bool AskOkCancel(const QString &text, QWidget *parent, const QString &caption)
{
    return Provider().Message(Kind::Question, CaptionOr(caption), text, Buttons::OkCancel, Button::Ok, parent) ==
           Button::Ok;
}

bool Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd, QWidget *parent)
{
    return Provider().Input(caption, prompt, value, caretAtEnd, parent);
}

QString OpenFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return Provider().File(Kind::OpenFile, caption, dir, filter, parent).value(0);
}

QStringList OpenFileNames(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return Provider().File(Kind::OpenFiles, caption, dir, filter, parent);
}

QString SaveFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    QString name = Provider().File(Kind::SaveFile, caption, dir, filter, parent).value(0);
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch ext = pattern.match(filter);
    if (!name.isEmpty() && ext.hasMatch() && QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('.') + ext.captured(1);
    return name;
}

QString FolderName(const QString &caption, const QString &dir, QWidget *parent)
{
    return Provider().File(Kind::Folder, caption, dir, QString(), parent).value(0);
}

int Exec(QDialog &dialog) { return Provider().Exec(dialog); }

void CloseOpen() { Provider().CloseOpen(); }

} // namespace Dialogs
