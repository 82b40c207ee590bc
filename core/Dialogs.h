// One seam for every message box, question, input line, file dialog and modal window.
// Windows call these functions; tests install TScriptedDialogs, which records each text and
// returns prepared answers, so nothing ever waits on a modal window.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QDialog;
class QWidget;

namespace Dialogs {

enum class Kind { Error, Warning, Information, Question, Input, OpenFile, OpenFiles, SaveFile, Folder, Modal };
enum class Button { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// Buttons offered by a message box.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

class TDialogProvider {
public:
    virtual ~TDialogProvider() = default;
    virtual Button Message(Kind kind, const QString &caption, const QString &text, Buttons buttons,
                           Button defaultButton, QWidget *parent) = 0;
    // false when cancelled; value holds the default on entry.
    virtual bool Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd,
                       QWidget *parent) = 0;
    // Empty list when cancelled. kind: OpenFile, OpenFiles, SaveFile or Folder.
    virtual QStringList File(Kind kind, const QString &caption, const QString &dir, const QString &filter,
                             QWidget *parent) = 0;
    // Runs a prepared modal window; returns its result code (QDialog::Accepted / Rejected).
    virtual int Exec(QDialog &dialog) = 0;
    // Closes the boxes and modal windows open now as their Cancel or close button would.
    virtual void CloseOpen() {}
};

// The provider in use: the one installed by SetProvider, else the default one; without either
// (a console program), texts go to stderr and every question gets its default answer.
TDialogProvider &Provider();
// Installs a provider (not owned); nullptr restores the default one. Returns the previous one.
TDialogProvider *SetProvider(TDialogProvider *provider);
// The provider used when none is installed (not owned).
void SetDefaultProvider(TDialogProvider *provider);
// Makes the real Qt dialogs the default (the application object does this; needs Qt Widgets).
void InstallQtDialogs();

// A box never grows past the screen: it shows at most BoxMaxLines lines of BoxLineChars characters
// (a longer line counts as the lines it wraps into, and one longer than BoxMaxLineChars is cut with
// "…"). A longer text keeps the heading of each paragraph (lines between blank lines) and as many of
// its first items as all paragraphs can equally keep, each cut list ending with "… и ещё N"; the whole
// text goes to the error log (when the program has one), which the box then says. Every box of the
// functions below is cut so.
inline constexpr int BoxMaxLines = 30;
inline constexpr int BoxLineChars = 80;
inline constexpr int BoxMaxLineChars = 4 * BoxLineChars;
// The text as a box shows it; *cut tells whether anything was left out.
QString BoxText(const QString &text, bool *cut = nullptr);

// Error box with one OK button.
void ShowError(const QString &text, QWidget *parent = nullptr, const QString &caption = QString());
// An error box whose whole text is in the error log already (the log's writer shows its entries so).
void ShowLoggedError(const QString &text, QWidget *parent = nullptr, const QString &caption = QString());
void ShowWarning(const QString &text, QWidget *parent = nullptr, const QString &caption = QString());
void ShowInfo(const QString &text, QWidget *parent = nullptr, const QString &caption = QString());
// Yes/No question; true for Yes.
bool AskYesNo(const QString &text, QWidget *parent = nullptr, const QString &caption = QString(),
              Button defaultButton = Button::Yes);
// Yes/No/Cancel question.
Button AskYesNoCancel(const QString &text, QWidget *parent = nullptr, const QString &caption = QString());
// OK/Cancel question; true for OK.
bool AskOkCancel(const QString &text, QWidget *parent = nullptr, const QString &caption = QString());
// One-line input; false when cancelled.
bool Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd = false,
           QWidget *parent = nullptr);
// File dialogs; an empty result means cancelled.
QString OpenFileName(const QString &caption, const QString &dir = QString(), const QString &filter = QString(),
                     QWidget *parent = nullptr);
QStringList OpenFileNames(const QString &caption, const QString &dir = QString(), const QString &filter = QString(),
                          QWidget *parent = nullptr);
// A name typed without an extension gets the first one of the filter ("Файл TXT (*.txt)": ".txt").
QString SaveFileName(const QString &caption, const QString &dir = QString(), const QString &filter = QString(),
                     QWidget *parent = nullptr);
QString FolderName(const QString &caption, const QString &dir = QString(), QWidget *parent = nullptr);
// Shows a window modally (QDialog::exec) through the provider.
int Exec(QDialog &dialog);
// Closes every box and modal window that is open now, as their Cancel or close button would (a
// termination request does not wait for the user).
void CloseOpen();

// Real dialogs over Qt (Qt Widgets); the input line is overridable so that the program's own input box can be used.
class TQtDialogs : public TDialogProvider {
public:
    Button Message(Kind kind, const QString &caption, const QString &text, Buttons buttons, Button defaultButton,
                   QWidget *parent) override;
    bool Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd,
               QWidget *parent) override;
    QStringList File(Kind kind, const QString &caption, const QString &dir, const QString &filter,
                     QWidget *parent) override;
    int Exec(QDialog &dialog) override;
    void CloseOpen() override;

    // Set by the input-box module: shows the program's own input window.
    static std::function<bool(const QString &, const QString &, QString &, bool, QWidget *)> InputHandler;
};

// Scripted answers for tests (Qt Widgets). Every call is recorded in Shown; answers are taken in order from the queue.
// With an empty queue: messages answer their default button (Ok for one-button boxes), inputs and file
// dialogs are cancelled, modal windows are rejected; each such call is counted in Unanswered.
class TScriptedDialogs : public TDialogProvider {
public:
    struct TShown {
        Kind kind;
        QString caption;
        QString text;
        QString proposal;        // inputs: the text the line opened with; file dialogs: the folder or file
        bool caretAtEnd = false; // inputs: caret after the proposal instead of it selected
    };
    struct TAnswer {
        Button button = Button::None;           // for messages
        bool accepted = true;                   // for inputs
        QString value;                          // input text
        QStringList files;                      // file dialogs
        std::function<int(QDialog &)> dialog;   // modal windows
    };

    TScriptedDialogs();  // installs itself
    ~TScriptedDialogs() override; // restores the previous provider

    TScriptedDialogs &AnswerButton(Button b);
    TScriptedDialogs &AnswerInput(const QString &value, bool accepted = true);
    TScriptedDialogs &AnswerFile(const QString &path);
    TScriptedDialogs &AnswerFiles(const QStringList &paths);
    TScriptedDialogs &AnswerDialog(std::function<int(QDialog &)> handler);

    QList<TShown> Shown;
    int Unanswered = 0;
    // Called as each dialog shows, before its answer is taken: what happens while the user reads it.
    std::function<void(const TShown &)> OnShow;
    // Texts of all shown message boxes of the given kind.
    QStringList Texts(Kind kind) const;
    QStringList AllTexts() const;

    Button Message(Kind kind, const QString &caption, const QString &text, Buttons buttons, Button defaultButton,
                   QWidget *parent) override;
    bool Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd,
               QWidget *parent) override;
    QStringList File(Kind kind, const QString &caption, const QString &dir, const QString &filter,
                     QWidget *parent) override;
    int Exec(QDialog &dialog) override;

private:
    bool Take(TAnswer &answer);
    void Show(const TShown &Item);
    std::deque<TAnswer> Queue;
    TDialogProvider *Previous = nullptr;
};

} // namespace Dialogs
