// The list of goods-group words under a text field: words of table WORDS that begin with the typed
// text, taken into the field with Enter or a double click.
#pragma once
#include <QObject>
#include <QStringList>
#include <functional>

class QLineEdit;
class QListWidget;
class QWidget;

// Every word of table WORDS, trimmed and upper-cased, in the table's order; empty when the table
// cannot be read (the failure is in the error log).
QStringList LoadWordList();

class TWordSuggest : public QObject {
    Q_OBJECT
public:
    // The list lies in Window, under Edit.
    TWordSuggest(QLineEdit *Edit, QWidget *Window);

    QStringList Words;
    QListWidget *ListBox;
    // Enter in the field (the list is hidden first); without it Enter is swallowed.
    std::function<void()> OnEnter;
    // A word was taken into the field.
    std::function<void()> OnTake;

    // The field's text changed: the words beginning with it, shown when there are any.
    void EditChanged();
    void Hide();
    bool IsVisible() const;
    // The list's current word into the field, the caret at its end.
    void Take();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BackToEdit();
    QLineEdit *FEdit;
    QWidget *FWindow;
};
