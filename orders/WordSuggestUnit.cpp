/*
 * Offers words for a text field while the user types: EditChanged filters Words by the field's
 * text into ListBox, and Take puts the chosen word back. A single event filter on the field, the
 * list and the window routes keys, clicks and focus changes, and ends in Take, BackToEdit or Hide.
 * The list either floats over the window or, after PlaceInForm, occupies a layout row; then the
 * window's height before the list appeared is remembered so that Hide can restore it. Words is
 * filled from outside, and typing opens no list while it is empty.
 */
#include "orders/WordSuggestUnit.h"

#include "core/DBUnit.h"
#include "orders/PriceListQueryUnit.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>

QStringList LoadWordList()
{
    QStringList words;
    if (auto q = DBModule->ReadQuery(QStringLiteral("select WORD from WORDS order by WORD")))
        for (; !q->Eof(); q->Next())
            words << q->Fields(0).AsString().trimmed().toUpper();
    return words;
}

void AddWordItems(QMenu &Menu, const QString &Name, const std::function<void(const QString &Word)> &OnWord)
{
    for (const QString &word : Name.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QAction *item = Menu.addAction(word);
        // The handler keeps its own copies of the callback and the word, since it runs long after
        // this function has returned; with Menu as context it is disconnected when the menu goes.
        QObject::connect(item, &QAction::triggered, &Menu, [OnWord, word] { OnWord(word.trimmed()); });
    }
}

TWordSuggest::TWordSuggest(QLineEdit *Edit, QWidget *Window) : QObject(Edit), FEdit(Edit), FWindow(Window)
{
    ListBox = new QListWidget(Window);
    ListBox->setObjectName(Edit->objectName() + QStringLiteral("Words"));
    ListBox->setFocusPolicy(Qt::ClickFocus); // reached by Down from its field, not by Tab
    ListBox->hide();
    Edit->installEventFilter(this);
    ListBox->installEventFilter(this);
    Window->installEventFilter(this);
    connect(Edit, &QLineEdit::textChanged, this, &TWordSuggest::EditChanged);
    connect(ListBox, &QListWidget::itemDoubleClicked, this, &TWordSuggest::Take);
}

void TWordSuggest::PlaceInForm(QFormLayout *Layout, int Row, int VisibleRows)
{
    FPlaced = true;
    // With 6 rows, a font height of 16 and a frame of 1 this gives 6 * 16 + 2 * 1 + 4 = 102
    // pixels.
    ListBox->setFixedHeight(VisibleRows * ListBox->fontMetrics().height() + 2 * ListBox->frameWidth() + 4);
    Layout->insertRow(Row, ListBox);
    ListBox->hide();
}

void TWordSuggest::EditChanged()
{
    // Text set by the program while the focus is elsewhere must not open the list.
    if (!FEdit->hasFocus() || Words.isEmpty())
        return;
    ListBox->clear();
    const QStringList list = PriceListQuery::Suggestions(Words, FEdit->text(), 0);
    ListBox->addItems(list);
    if (list.isEmpty()) {
        ListBox->hide();
        return;
    }
    if (FPlaced) {
        // The height is noted only when the list goes from hidden to shown; at the next keystroke
        // the window has already grown.
        if (!ListBox->isVisible())
            FWindowHeight = FWindow->height();
        ListBox->show();
        return;
    }
    // ListBox is a child of the window, so the field's lower left corner is needed in window
    // coordinates.
    const QPoint at = FEdit->mapTo(FWindow, QPoint(0, FEdit->height()));
    ListBox->setGeometry(at.x(), at.y(), FEdit->width(), 200);
    ListBox->show();
    ListBox->raise();
}

void TWordSuggest::Hide()
{
    if (!ListBox->isVisible())
        return;
    ListBox->hide();
    // The layout is activated first so that the minimum size no longer counts the hidden list. A
    // saved height of 400 with a minimum of 420 gives 420.
    if (FPlaced && FWindowHeight > 0 && FWindow->layout()) {
        // The window gives back the height the list took.
        FWindow->layout()->activate();
        FWindow->resize(FWindow->width(), std::max(FWindowHeight, FWindow->minimumSizeHint().height()));
    }
}

bool TWordSuggest::IsVisible() const { return ListBox->isVisible(); }

void TWordSuggest::Take()
{
    QListWidgetItem *item = ListBox->currentItem();
    if (!item)
        return;
    {
        // The word must not count as typing and start a new search; OnTake, called last, reports
        // the change instead.
        const QSignalBlocker block(FEdit);
        FEdit->setText(item->text().trimmed());
    }
    FEdit->setFocus();
    FEdit->end(false);
    Hide();
    if (OnTake)
        OnTake();
}

void TWordSuggest::BackToEdit()
{
    Hide();
    FEdit->setFocus();
    FEdit->end(false);
}

bool TWordSuggest::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (Watched == FEdit) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Hide();
                if (OnEnter)
                    OnEnter();
                // The key is consumed, so Enter cannot also press a dialog's default button.
                return true;
            case Qt::Key_Escape:
                // With no list to close, Escape passes on and can still close a dialog.
                if (!IsVisible())
                    return false;
                Hide();
                return true;
            case Qt::Key_Down:
                if (!IsVisible())
                    return false;
                ListBox->setFocus();
                // Take needs a current item, so Enter right after Down takes the first word.
                ListBox->setCurrentRow(0);
                return true;
            default:
                return false;
            }
        }
        if (Watched == ListBox) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Take();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                BackToEdit();
                return true;
            }
        }
    } else if (Event->type() == QEvent::FocusOut && Watched == FEdit && IsVisible()) {
        // Tab, or a click on another field: the list goes, the focus goes where it was sent.
        if (QApplication::focusWidget() != ListBox)
            Hide();
    } else if (Event->type() == QEvent::MouseButtonPress && Watched == FWindow && IsVisible()) {
        Hide(); // a click on the window beside its fields
    } else if (Event->type() == QEvent::FocusOut && Watched == ListBox && IsVisible()) {
        // The focus is fetched back to the field only if it went elsewhere within the active
        // window; after a switch to another window the list just closes.
        if (QApplication::focusWidget() != FEdit && FWindow->isActiveWindow())
            BackToEdit();
        else
            Hide();
    }
    return QObject::eventFilter(Watched, Event);
}
