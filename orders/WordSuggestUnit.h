// The list of goods-group words under a text field: words of table WORDS that begin with the typed
// text, taken into the field with Enter or a double click.
#pragma once
#include <QObject>
#include <QStringList>
#include <functional>

class QFormLayout;
class QLineEdit;
class QListWidget;
class QMenu;
class QWidget;

// Every word of table WORDS, trimmed and upper-cased, in the table's order; empty when the table
// cannot be read (the failure is in the error log).
QStringList LoadWordList();

// One menu item per blank-separated word of Name (trimmed); choosing one calls OnWord with it.
void AddWordItems(QMenu &Menu, const QString &Name, const std::function<void(const QString &Word)> &OnWord);

// The list closes when the field loses the focus to anything but the list (Tab, a click on another
// field, which lands there) and on a click on the window beside its fields.
class TWordSuggest : public QObject {
    Q_OBJECT
public:
    // The list lies in Window, over what is under Edit.
    TWordSuggest(QLineEdit *Edit, QWidget *Window);
    // The list takes a place of its own in Layout at Row (a spanning row of a form layout), under
    // Edit: the fields below it move down while it shows, and the window grows, so that it covers
    // none of them; VisibleRows words are in sight at a time.
    void PlaceInForm(QFormLayout *Layout, int Row, int VisibleRows = 6);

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
    bool FPlaced = false;   // laid out by the window, not lying over it
    int FWindowHeight = -1; // the window's height before a placed list made it grow
};
