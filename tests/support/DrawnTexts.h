// What a widget draws, read back from its painting: every text it draws, with the place it takes.
// Grid tests read the cells and titles the view paints (cut, elided or hidden texts included), not
// the model's data or the column widths.
#pragma once
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QTableView;
class QWidget;

struct TDrawnText {
    QString Text;
    QRectF Rect;          // in the painted widget's coordinates; a turned text: its bounding box
    bool Turned = false;  // drawn at a quarter turn (a vertical title)
    QColor Color;         // the pen it was drawn with
};

// Paints Widget (with its children unless Children is false) onto a recording device and returns the
// texts in drawing order.
QList<TDrawnText> DrawnTexts(QWidget &Widget, bool Children = true);

// The texts the view draws inside a cell's rectangle (row and column of its model), left to right.
QList<TDrawnText> CellTexts(const QList<TDrawnText> &ViewportTexts, const QTableView &View, int Row, int Column);
// The texts of a cell joined as one (what a reader sees there).
QString CellText(const QList<TDrawnText> &ViewportTexts, const QTableView &View, int Row, int Column);
// What a reader sees in a cell: the view's window made wide and shown, the cell scrolled into view.
QString ShownCellText(QTableView &View, int Row, int Column);
