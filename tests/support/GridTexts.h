// What a grid shows in a field's column and in its footer, as a reader sees it.
#pragma once
#include "core/grid/DBGrid.h"
#include "support/DrawnTexts.h"

// The text drawn in the cell of Field in Row, the grid's window made wide and shown.
inline QString ShownCellText(TDBGrid &Grid, const QString &Field, int Row = 0)
{
    return ShownCellText(Grid, Row, Grid.ColumnIndex(Field));
}

// The footer of Field's column.
inline QString FooterText(const TDBGrid &Grid, const QString &Field)
{
    return Grid.FooterText(Grid.ColumnIndex(Field));
}
