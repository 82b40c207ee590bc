/*
 * Lets the user choose which columns of a grid are shown and in what order, changing the grid
 * while the dialog is open. List row i stands for grid column i, so a move is made in the list and
 * in the grid with the same pair of indexes. The list is rebuilt from the grid on each show, which
 * is why SetGrid has to come first. FFilling marks changes made by code, so that they are not
 * taken for the user's ticks.
 */
#include "core/grid/GrigSetUpFormUnit.h"

#include "core/Dialogs.h"
#include "core/MainWindow.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TCheckListBox::TCheckListBox(QWidget *parent) : QListWidget(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TCheckListBox::dropEvent(QDropEvent *event)
{
    // Only items of this list, dropped on another item.
    QListWidgetItem *target = event->source() == this ? itemAt(event->position().toPoint()) : nullptr;
    const int from = currentRow();
    // The base handler is not called, and the drop is reported as ignored: after a move action the
    // view would remove the dragged row itself, while the form moves it on ItemDropped.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (target && from >= 0)
        emit ItemDropped(from, row(target));
}

TGrigSetUpForm::TGrigSetUpForm(QWidget *owner) : QDialog(owner)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("GrigSetUpForm"));
    setWindowTitle(QStringLiteral("Видимость столбцов"));
    CheckListBox1 = new TCheckListBox(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    SpeedButton1 = new QPushButton(QStringLiteral("Закрыть"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CheckListBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    layout->addLayout(buttons);
    resize(260, 360);
    connect(CheckListBox1, &QListWidget::itemChanged, this, &TGrigSetUpForm::CheckListBox1ClickCheck);
    connect(CheckListBox1, &TCheckListBox::ItemDropped, this, &TGrigSetUpForm::CheckListBox1DragDrop);
    connect(SpeedButton1, &QPushButton::clicked, this, &TGrigSetUpForm::SpeedButton1Click);
}

void TGrigSetUpForm::SetGrid(TDBGrid *grid)
{
    FGrid = grid;
}

void TGrigSetUpForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TGrigSetUpForm::FormShow()
{
    // Setting a check state emits itemChanged; without the flag, filling the list would write back
    // to the grid.
    FFilling = true;
    CheckListBox1->clear();
    if (FGrid)
        for (int i = 0; i < FGrid->ColumnCount(); ++i) {
            auto *item = new QListWidgetItem(FGrid->Column(i).Title, CheckListBox1);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            item->setCheckState(FGrid->Column(i).Visible ? Qt::Checked : Qt::Unchecked);
        }
    FFilling = false;
}

void TGrigSetUpForm::CheckListBox1ClickCheck(QListWidgetItem *item)
{
    if (FFilling || !FGrid || !item)
        return;
    FGrid->SetColumnVisible(CheckListBox1->row(item), item->checkState() == Qt::Checked);
}

void TGrigSetUpForm::CheckListBox1DragDrop(int from, int to)
{
    const int n = CheckListBox1->count();
    if (!FGrid || from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    FFilling = true;
    // The target index holds after the removal: moving 1 to 3 in A B C D E leaves A C D E, then
    // gives A C D B E. An item dragged down lands after its target, one dragged up before it.
    QListWidgetItem *item = CheckListBox1->takeItem(from);
    CheckListBox1->insertItem(to, item);
    CheckListBox1->setCurrentRow(to);
    FFilling = false;
    FGrid->MoveColumn(from, to);
}

void TGrigSetUpForm::SpeedButton1Click()
{
    accept();
}

void ShowGridSetup(TDBGrid *Grid)
{
    if (!Grid)
        return;
    TGrigSetUpForm form(MainWindow());
    form.SetGrid(Grid);
    Dialogs::Exec(form);
}
