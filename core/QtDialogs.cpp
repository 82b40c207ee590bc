// The real dialogs over Qt Widgets and the scripted answers of tests.
#include "core/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace Dialogs {

// When set, this replaces the input box: Input hands it all its arguments and returns its result.
// The handler must then write the accepted text to the QString reference itself.
std::function<bool(const QString &, const QString &, QString &, bool, QWidget *)> TQtDialogs::InputHandler;

// The provider is a function-local static, so the address given out stays valid until the program
// exits, and a second call installs the same object again.
void InstallQtDialogs()
{
    static TQtDialogs real;
    SetDefaultProvider(&real);
}

// ---- real dialogs ----

Button TQtDialogs::Message(Kind kind, const QString &caption, const QString &text, Buttons buttons,
                           Button defaultButton, QWidget *parent)
{
    // Kinds other than these three get the question icon.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case Kind::Error: icon = QMessageBox::Critical; break;
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Information: icon = QMessageBox::Information; break;
    default: icon = QMessageBox::Question; break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    // The label is set by hand after the standard button is added, so the text does not depend on
    // which Qt translation is loaded. If defaultButton is not among the buttons added,
    // setDefaultButton is not called and Qt picks the default.
    auto add = [&](QMessageBox::StandardButton sb, const QString &label, Button b) {
        QAbstractButton *btn = box.addButton(sb);
        btn->setText(label);
        if (b == defaultButton)
            box.setDefaultButton(static_cast<QPushButton *>(btn));
    };
    switch (buttons) {
    case Buttons::Ok: add(QMessageBox::Ok, QStringLiteral("OK"), Button::Ok); break;
    case Buttons::OkCancel:
        add(QMessageBox::Ok, QStringLiteral("OK"), Button::Ok);
        add(QMessageBox::Cancel, QStringLiteral("Отмена"), Button::Cancel);
        break;
    case Buttons::YesNo:
        add(QMessageBox::Yes, QStringLiteral("Да"), Button::Yes);
        add(QMessageBox::No, QStringLiteral("Нет"), Button::No);
        break;
    case Buttons::YesNoCancel:
        add(QMessageBox::Yes, QStringLiteral("Да"), Button::Yes);
        add(QMessageBox::No, QStringLiteral("Нет"), Button::No);
        add(QMessageBox::Cancel, QStringLiteral("Отмена"), Button::Cancel);
        break;
    }
    box.exec();
    // The answer comes from the button clicked, not from the result of exec. A box ended by
    // reject(), as CloseOpen does, has no clicked button and reaches the default branch: Ok for a
    // one-button box, otherwise Cancel. A caller that asked YesNo must therefore be ready for
    // Cancel too.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Button::Ok;
    case QMessageBox::Yes: return Button::Yes;
    case QMessageBox::No: return Button::No;
    case QMessageBox::Cancel: return Button::Cancel;
    default: return buttons == Buttons::Ok ? Button::Ok : Button::Cancel;
    }
}

// The result, not the text, tells acceptance: an accepted empty text returns true, while a
// cancelled box returns false and leaves value as it was.
bool TQtDialogs::Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd,
                       QWidget *parent)
{
    if (InputHandler)
        return InputHandler(caption, prompt, value, caretAtEnd, parent);
    bool ok = false;
    QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

// An empty list means the user cancelled. Only OpenFiles can return more than one path; the other
// kinds return at most one.
QStringList TQtDialogs::File(Kind kind, const QString &caption, const QString &dir, const QString &filter,
                             QWidget *parent)
{
    QString one;
    switch (kind) {
    case Kind::OpenFiles: return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    case Kind::SaveFile: one = QFileDialog::getSaveFileName(parent, caption, dir, filter); break;
    case Kind::Folder: one = QFileDialog::getExistingDirectory(parent, caption, dir); break;
    default: one = QFileDialog::getOpenFileName(parent, caption, dir, filter); break;
    }
    return one.isEmpty() ? QStringList() : QStringList{one};
}

int TQtDialogs::Exec(QDialog &dialog) { return dialog.exec(); }

void TQtDialogs::CloseOpen()
{
    // Innermost first; a window that will not close leaves the rest open.
    for (int i = 0; i < 16; ++i) {
        // Asked anew on each pass, because closing the inner window makes the next outer one
        // active. The limit of 16 passes ends the loop even if closing one window keeps opening
        // another.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        // reject() ends a dialog's exec() with the cancelled result. The exec() calls themselves
        // return only after control is back in their event loops, so their callers have not yet
        // run on when this loop goes on.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        // The pointer is only compared here, not followed, since the window may be on its way to
        // deletion.
        if (QApplication::activeModalWidget() == modal)
            break;
    }
}

// ---- scripted answers ----

TScriptedDialogs::TScriptedDialogs() { Previous = SetProvider(this); }

// Puts back the provider that was current at construction. Nested objects must be destroyed in
// reverse order, or a provider already gone would be installed again.
TScriptedDialogs::~TScriptedDialogs() { SetProvider(Previous); }

// Answers of all sorts go into one queue and are used strictly in the order they were added,
// whatever dialog asks next. A test must therefore queue them in the order the dialogs appear;
// returning the object lets the calls be chained.
TScriptedDialogs &TScriptedDialogs::AnswerButton(Button b)
{
    TAnswer a;
    a.button = b;
    Queue.push_back(a);
    return *this;
}

TScriptedDialogs &TScriptedDialogs::AnswerInput(const QString &value, bool accepted)
{
    TAnswer a;
    a.value = value;
    a.accepted = accepted;
    Queue.push_back(a);
    return *this;
}

TScriptedDialogs &TScriptedDialogs::AnswerFile(const QString &path) { return AnswerFiles(QStringList{path}); }

TScriptedDialogs &TScriptedDialogs::AnswerFiles(const QStringList &paths)
{
    TAnswer a;
    a.files = paths;
    Queue.push_back(a);
    return *this;
}

// The handler gets the dialog in place of the user, and what it returns becomes the result of
// Exec.
TScriptedDialogs &TScriptedDialogs::AnswerDialog(std::function<int(QDialog &)> handler)
{
    TAnswer a;
    a.dialog = std::move(handler);
    Queue.push_back(a);
    return *this;
}

QStringList TScriptedDialogs::Texts(Kind kind) const
{
    QStringList out;
    for (const TShown &s : Shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

QStringList TScriptedDialogs::AllTexts() const
{
    QStringList out;
    for (const TShown &s : Shown)
        out << s.text;
    return out;
}

void TScriptedDialogs::Show(const TShown &Item)
{
    // Recorded before OnShow runs, so the hook already finds this dialog in Shown. The callers
    // take their answer only after Show, so an answer queued by the hook can still serve the same
    // dialog.
    Shown.append(Item);
    if (OnShow)
        OnShow(Item);
}

// With an empty queue the answer is left untouched and the miss is counted in Unanswered, which
// lets a test notice a dialog it did not expect.
bool TScriptedDialogs::Take(TAnswer &answer)
{
    if (Queue.empty()) {
        ++Unanswered;
        return false;
    }
    answer = Queue.front();
    Queue.pop_front();
    return true;
}

Button TScriptedDialogs::Message(Kind kind, const QString &caption, const QString &text, Buttons buttons,
                                 Button defaultButton, QWidget *)
{
    Show({kind, caption, text, QString()});
    if (buttons == Buttons::Ok)
        return Button::Ok; // a one-button box needs no prepared answer
    TAnswer a;
    if (!Take(a))
        return defaultButton;
    return a.button;
}

bool TScriptedDialogs::Input(const QString &caption, const QString &prompt, QString &value, bool caretAtEnd,
                             QWidget *)
{
    // The value is recorded as the dialog offers it, before an answer replaces it.
    Show({Kind::Input, caption, prompt, value, caretAtEnd});
    TAnswer a;
    if (!Take(a) || !a.accepted)
        return false;
    value = a.value;
    return true;
}

QStringList TScriptedDialogs::File(Kind kind, const QString &caption, const QString &dir, const QString &, QWidget *)
{
    Show({kind, caption, QString(), dir});
    TAnswer a;
    if (!Take(a))
        return {};
    return a.files;
}

int TScriptedDialogs::Exec(QDialog &dialog)
{
    Show({Kind::Modal, dialog.windowTitle(), dialog.objectName(), QString()});
    TAnswer a;
    // The dialog is not run here at all. An answer queued for another sort of dialog has no
    // handler; it is used up and counts as a rejection.
    if (!Take(a) || !a.dialog)
        return QDialog::Rejected;
    return a.dialog(dialog);
}

} // namespace Dialogs
