// "Видимость столбцов": a grid's columns with check boxes; ticking shows or hides a column,
// dragging a name onto another moves the column there. Changes act on the grid at once.
#pragma once
#include "core/grid/DBGrid.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>

class QPushButton;

// Check list whose items are moved by dropping one onto another.
class TCheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TCheckListBox(QWidget *parent = nullptr);
signals:
    void ItemDropped(int from, int to);

protected:
    void dropEvent(QDropEvent *event) override;
};

class TGrigSetUpForm : public QDialog {
    Q_OBJECT
public:
    explicit TGrigSetUpForm(QWidget *owner = nullptr);

    TDBGrid *Grid() const { return FGrid; }
    void SetGrid(TDBGrid *grid);

    TCheckListBox *CheckListBox1;
    QPushButton *SpeedButton1;

    void FormShow();
    void CheckListBox1ClickCheck(QListWidgetItem *item);
    // Dropping item `from` on item `to`.
    void CheckListBox1DragDrop(int from, int to);
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<TDBGrid> FGrid;
    bool FFilling = false;
};

// Shows the column set-up of a grid modally, owned by the main window.
void ShowGridSetup(TDBGrid *Grid);
