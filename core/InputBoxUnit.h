// The program's one-line input window and InputBoxEx over the dialog seam.
#pragma once
#include "core/NumberReader.h"

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

class TInputBoxForm : public QDialog {
    Q_OBJECT
public:
    explicit TInputBoxForm(QWidget *parent = nullptr);

    void SetPrompt(const QString &Prompt);
    QString GetText() const;
    void SetText(const QString &Text);

    // Caret after the last character instead of the whole text selected.
    bool CaretAtEnd = false;

    QLabel *Label1;
    QLineEdit *Edit1;
    QFrame *Bevel1;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void showEvent(QShowEvent *event) override;
};

// Makes the real dialogs show TInputBoxForm for every input line (called at program start; InputBoxEx calls it too).
void InstallInputBox();

// One-line input owned by the main window; a default of "0" opens an empty line.
// Returns the text as typed when accepted, Default when cancelled.
QString InputBoxEx(const QString &Caption, const QString &Prompt, const QString &Default, bool CaretAtEnd = false);
// The same box; false when cancelled (Value then unchanged), else Value holds the text as typed.
bool InputQueryEx(const QString &Caption, const QString &Prompt, QString &Value, bool CaretAtEnd = false);

// A number typed by the user (an input box, a dialog's field, a grid cell), read by its column's rule
// (ReadNumber): false, after an error box that says why ("'-5' - отрицательное значение"), when the
// text is outside the rule; Value is then 0.
bool ReadTypedNumber(const QString &Text, const TNumberRule &Rule, double &Value, QWidget *Parent = nullptr);
