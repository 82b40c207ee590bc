/*
 * A modeless dialog that stays on top collects words for two fields of the price list and hands
 * them to the price-list window as a filter. The constructor builds the four edits and publishes
 * the instance in a global pointer, which the destructor takes back. The apply button and Enter in
 * an edit both lead to SpeedButton1Click, which passes Filter() to the price-list window's
 * OnQuery.
 */
#include "orders/ExtFilterFormUnit.h"

#include "core/MainWindow.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "orders/PriceListQueryUnit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TExtFilterForm *ExtFilterForm = nullptr;

TExtFilterForm::TExtFilterForm(QWidget *Owner) : QDialog(Owner)
{
    UseReadingOrder(this);
    ExtFilterForm = this;
    // Closing also deletes the dialog, once control is back in the event loop, so a pointer to it
    // must not be kept past close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Расширенный фильтр"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    // The edits come back through the two reference parameters: Edit1 to Edit4 are unset until
    // both calls below have run, and the length limits rely on that.
    auto group = [this](const QString &title, QLineEdit *&all, QLineEdit *&any) {
        auto *box = new QGroupBox(title, this);
        auto *l = new QGridLayout(box);
        all = new QLineEdit(box);
        any = new QLineEdit(box);
        l->addWidget(new QLabel(QStringLiteral("(слово1 И слово2 И ...)"), box), 0, 1);
        l->addWidget(all, 1, 1);
        l->addWidget(new QLabel(QStringLiteral("И"), box), 2, 0);
        l->addWidget(new QLabel(QStringLiteral("(слово1 ИЛИ слово2 ИЛИ ...)"), box), 2, 1);
        l->addWidget(any, 3, 1);
        all->installEventFilter(this);
        any->installEventFilter(this);
        return box;
    };
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("Товар"), Edit1, Edit2));
    layout->addWidget(group(QStringLiteral("Производитель"), Edit3, Edit4));
    // A word is looked for with "%" on both sides in a goods name of 150 characters or a maker's of 100.
    for (QLineEdit *e : {Edit1, Edit2})
        e->setMaxLength(150 - 2);
    for (QLineEdit *e : {Edit3, Edit4})
        e->setMaxLength(100 - 2);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Применить"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setText(QStringLiteral("Закрыть"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    layout->addLayout(buttons);
    connect(SpeedButton1, &QToolButton::clicked, this, &TExtFilterForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TExtFilterForm::SpeedButton2Click);
    // The layout's size has to be applied first, since rect() of a dialog not yet shown would
    // centre it by the wrong size.
    if (QWidget *main = MainWindow()) {
        adjustSize();
        move(main->geometry().center() - rect().center());
    }
}

TExtFilterForm::~TExtFilterForm()
{
    // Deletion is deferred, so a newer dialog may already have put itself in the pointer; that one
    // must not be cleared.
    if (ExtFilterForm == this)
        ExtFilterForm = nullptr;
}

TExtFilter TExtFilterForm::Filter() const
{
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text()};
}

void TExtFilterForm::SpeedButton1Click()
{
    try {
        // The throw goes to the handler below: without a docked price list there is nothing to
        // filter, and the dialog closes as it does when the query fails.
        if (!PriceListForOrderForm || !PriceListForOrderForm->IsShownDocked())
            throw std::runtime_error("the price list is not shown");
        PriceListForOrderForm->OnQuery(Filter());
        PriceListForOrderForm->DBGridEh1->setFocus();
    } catch (const std::exception &) {
        close();
    }
}

void TExtFilterForm::SpeedButton2Click()
{
    close();
}

bool TExtFilterForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SpeedButton1Click();
            // The key stops here, so QDialog does not handle Enter as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
