// Prints a grid's visible columns and rows with their titles through the report renderer.
#pragma once
#include "core/grid/DBGrid.h"

#include "core/report/GridPrinter.h"

#include <QPointer>

class QWidget;

class TDBGridPrinter {
public:
    explicit TDBGridPrinter(TDBGrid *grid = nullptr) : DBGridEh(grid) {}

    QPointer<TDBGrid> DBGridEh;
    QString Title;
    QStringList CenterHeader; // page header lines, centred
    QStringList LeftHeader;   // page header lines at the left

    // The grid as the report renderer's grid: visible columns in display order, their widths as
    // shares of the page width, every row's cell texts and the footer texts when the grid has them.
    // OnDemand: the rows' texts are read from the grid as they are laid out (RowTexts), none kept.
    TGridPrint GridPrint(bool OnDemand = false) const;
    // Print preview, its pages laid out when shown or printed, with a progress box meanwhile;
    // returns the dialog's result.
    int Preview(QWidget *parent = nullptr) const;
};
