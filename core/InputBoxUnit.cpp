/*
 * Shows a one-line input window and hands back the typed text, or tells the caller that the user
 * cancelled. InputBoxEx wraps InputQueryEx, which installs ShowInputBox as the input handler and
 * then asks through Dialogs::Input. ShowInputBox builds the form on the stack, fills it before
 * running it and copies the text out after acceptance. ReadTypedNumber opens no input window: it
 * passes text to ReadNumber and shows the error that comes back.
 */
#include "core/InputBoxUnit.h"

#include "core/Dialogs.h"
#include "core/MainWindow.h"
#include "core/NumberReader.h"
#include "core/TabOrder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TInputBoxForm::TInputBoxForm(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("InputBoxForm"));
    resize(315, 72);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(209);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    auto makeButton = [this](const QString &name, const QString &caption, QStyle::StandardPixmap icon) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(caption);
        button->setIcon(style()->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        return button;
    };
    SpeedButton1 = makeButton(QStringLiteral("SpeedButton1"), QStringLiteral("Принять"), QStyle::SP_DialogOkButton);
    SpeedButton2 =
        makeButton(QStringLiteral("SpeedButton2"), QStringLiteral("Отменить"), QStyle::SP_DialogCancelButton);

    auto *inputRow = new QHBoxLayout;
    inputRow->addWidget(Label1, 1);
    inputRow->addWidget(Edit1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(SpeedButton1);
    buttonRow->addWidget(SpeedButton2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(4);
    layout->addLayout(inputRow);
    layout->addWidget(Bevel1);
    layout->addLayout(buttonRow);

    connect(SpeedButton1, &QToolButton::clicked, this, &TInputBoxForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TInputBoxForm::SpeedButton2Click);
    // Enter in the line accepts; Escape anywhere rejects (QDialog).
    connect(Edit1, &QLineEdit::returnPressed, this, &TInputBoxForm::SpeedButton1Click);
}

void TInputBoxForm::SetPrompt(const QString &Prompt) { Label1->setText(Prompt); }

QString TInputBoxForm::GetText() const { return Edit1->text(); }

void TInputBoxForm::SetText(const QString &Text) { Edit1->setText(Text); }

// Runs from the event loop after showEvent, so CaretAtEnd must be set before the form is run. With
// "12.5" in the line, CaretAtEnd puts the caret at position 4 with nothing selected; otherwise all
// four characters are selected and the first key typed replaces them.
void TInputBoxForm::FormShow()
{
    Edit1->setFocus();
    if (CaretAtEnd) {
        Edit1->deselect();
        Edit1->setCursorPosition(Edit1->text().size());
    } else {
        Edit1->selectAll();
    }
}

void TInputBoxForm::SpeedButton1Click() { accept(); }

void TInputBoxForm::SpeedButton2Click() { reject(); }

void TInputBoxForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // After QDialog's own focus handling, which would select the whole line.
    QMetaObject::invokeMethod(this, &TInputBoxForm::FormShow, Qt::QueuedConnection);
}

namespace {
bool ShowInputBox(const QString &Caption, const QString &Prompt, QString &Value, bool CaretAtEnd, QWidget *Parent)
{
    TInputBoxForm InputBoxForm(Parent);
    InputBoxForm.setWindowTitle(Caption);
    InputBoxForm.SetPrompt(Prompt);
    InputBoxForm.CaretAtEnd = CaretAtEnd;
    InputBoxForm.SetText(Value);
    if (Dialogs::Exec(InputBoxForm) != QDialog::Accepted)
        return false;
    // Reached only on acceptance, so a cancelled window leaves Value as it came in.
    Value = InputBoxForm.GetText();
    return true;
}
} // namespace

// The handler is a static member: one assignment serves the whole program, and repeating it sets
// the same function again.
void InstallInputBox() { Dialogs::TQtDialogs::InputHandler = ShowInputBox; }

QString InputBoxEx(const QString &Caption, const QString &Prompt, const QString &Default, bool CaretAtEnd)
{
    QString value = Default;
    // An accepted empty line returns an empty text, not Default: with Default "0" the box opens
    // empty, Enter gives "" and Escape gives "0".
    return InputQueryEx(Caption, Prompt, value, CaretAtEnd) ? value : Default;
}

bool InputQueryEx(const QString &Caption, const QString &Prompt, QString &Value, bool CaretAtEnd)
{
    InstallInputBox();
    // Editing a copy keeps Value unchanged on cancel. Blanks around the zero are ignored, so " 0 "
    // also opens an empty line, while "0.0" is shown as it stands.
    QString value = Value.trimmed() == QLatin1String("0") ? QString() : Value;
    if (!Dialogs::Input(Caption, Prompt, value, CaretAtEnd, MainWindow()))
        return false;
    Value = value;
    return true;
}

bool ReadTypedNumber(const QString &Text, const TNumberRule &Rule, double &Value, QWidget *Parent)
{
    QString error;
    // Callers must test the result, since the 0 left by a refused text looks like any other zero.
    if (ReadNumber(Text, Rule, Value, &error))
        return true;
    Dialogs::ShowError(error, Parent);
    return false;
}
