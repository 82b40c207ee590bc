/*
 * Asks for a period, a receiving point and a supplier, and runs the goods-arrival report with
 * them. Being shown fills the two lists and sets the dates; BuildExecute hides the window, hands
 * the choices to a new report object and previews it. After that the window closes, which also
 * ends its life; a failure brings it back instead.
 */
#include "receiving/PFSetUpGoodsArrivalFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/TabOrder.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/JornalFilter.h"
#include "receiving/PFGoodsArrivalFormUnit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TPFSetUpGoodsArrivalForm> PFSetUpGoodsArrivalForm;

// Qt::Window makes it a separate window although it has an owner, which still destroys it.
TPFSetUpGoodsArrivalForm::TPFSetUpGoodsArrivalForm(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("PFSetUpGoodsArrivalForm"));
    // Closing destroys the object, so nobody may use it after close() once control is back in the
    // event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Отчет по приходу товаров"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    DateTimePicker1 = NewDatePicker(this, "DateTimePicker1");
    DateTimePicker2 = NewDatePicker(this, "DateTimePicker2");
    auto *period = new QHBoxLayout;
    period->addWidget(DateTimePicker1);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(DateTimePicker2);
    grid->addWidget(new QLabel(QStringLiteral("Период с:"), this), 0, 0);
    grid->addLayout(period, 0, 1, 1, 2);
    DBLookupComboBoxPoints = new QComboBox(this);
    DBLookupComboBoxPoints->setObjectName(QStringLiteral("DBLookupComboBoxPoints"));
    DBLookupComboBoxSuppliers = new QComboBox(this);
    DBLookupComboBoxSuppliers->setObjectName(QStringLiteral("DBLookupComboBoxSuppliers"));
    ClearPoint = new QToolButton(this);
    ClearPoint->setText(QStringLiteral("X"));
    ClearSupplier = new QToolButton(this);
    ClearSupplier->setText(QStringLiteral("X"));
    grid->addWidget(new QLabel(QStringLiteral("Получатель:"), this), 1, 0);
    grid->addWidget(DBLookupComboBoxPoints, 1, 1);
    grid->addWidget(ClearPoint, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Поставщик:"), this), 2, 0);
    grid->addWidget(DBLookupComboBoxSuppliers, 2, 1);
    grid->addWidget(ClearSupplier, 2, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    ButtonBuild = new QPushButton(QStringLiteral("Сформировать"), this);
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addStretch();
    buttons->addWidget(ButtonBuild);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    // Index -1 means nothing is chosen; the report then gets whatever LookupID returns for an
    // empty choice.
    connect(ClearPoint, &QToolButton::clicked, this, [this] { DBLookupComboBoxPoints->setCurrentIndex(-1); });
    connect(ClearSupplier, &QToolButton::clicked, this, [this] { DBLookupComboBoxSuppliers->setCurrentIndex(-1); });
    connect(ButtonBuild, &QPushButton::clicked, this, &TPFSetUpGoodsArrivalForm::BuildExecute);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
}

TPFSetUpGoodsArrivalForm::~TPFSetUpGoodsArrivalForm()
{
    if (PFSetUpGoodsArrivalForm == this)
        PFSetUpGoodsArrivalForm = nullptr;
}

void TPFSetUpGoodsArrivalForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored, and must not reset the user's choices. A show made by the program does run
    // FormShow, including the one after a failed report.
    if (!event->spontaneous())
        FormShow();
}

void TPFSetUpGoodsArrivalForm::FormShow()
{
    try {
        FillLookupCombo(DBLookupComboBoxPoints, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME\nfrom POINTS\norder by NAME"));
        FillLookupCombo(DBLookupComboBoxSuppliers, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME\nfrom SUPPLIER\norder by NAME"));
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
    // Outside the try block, so the period is set even when the lists could not be read. The start
    // lies 30 days back: 31 March gives 1 March.
    DateTimePicker2->setDate(QDate::currentDate());
    DateTimePicker1->setDate(QDate::currentDate().addDays(-30));
}

void TPFSetUpGoodsArrivalForm::BuildExecute()
{
    hide();
    try {
        // The report of an earlier attempt goes first; on the first run the pointer is null and
        // the delete does nothing.
        delete PFGoodsArrivalForm.data();
        PFGoodsArrivalForm = new TPFGoodsArrivalForm(this);
        // The choices must be in the report object before Preview, which takes no other input than
        // the parent window.
        PFGoodsArrivalForm->SupplierID = LookupID(DBLookupComboBoxSuppliers);
        PFGoodsArrivalForm->PointID = LookupID(DBLookupComboBoxPoints);
        PFGoodsArrivalForm->DateFrom = DateTimePicker1->date();
        PFGoodsArrivalForm->DateTo = DateTimePicker2->date();
        PFGoodsArrivalForm->Preview(this);
    } catch (const std::exception &e) {
        // The set-up comes back, so the user can try again.
        delete PFGoodsArrivalForm.data();
        // Shown before the message, so the error box has a visible parent. The return below keeps
        // the window from being closed.
        setVisible(true);
        Dialogs::ShowError(DBErrorText(e), this);
        return;
    }
    // The report object is a child of this window and is destroyed with it.
    close();
}
