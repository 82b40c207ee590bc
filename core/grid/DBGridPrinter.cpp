#include "core/grid/DBGridPrinter.h"

#include "core/grid/DBGrid.h"
#include "core/report/ReportPainter.h"

TGridPrint TDBGridPrinter::GridPrint() const
{
    TGridPrint print;
    print.Title = Title;
    print.CenterHeader = CenterHeader;
    print.LeftHeader = LeftHeader;
    print.FitToPageWidth = true;
    if (!DBGridEh)
        return print;
    if (TIBDataSet *ds = DBGridEh->DataSet(); ds && ds->Active())
        ds->FetchAll(); // the whole list, not only the rows scrolled to
    const TDBGrid &grid = *DBGridEh;
    QList<int> columns;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        if (grid.Column(c).Visible)
            columns << c;
    for (int c : columns) {
        const TDBGridColumn &col = grid.Column(c);
        TGridPrintColumn pc;
        pc.Title = col.Title;
        pc.Width = std::max(col.Width, 1);
        pc.Align = grid.ColumnAlignment(c) & Qt::AlignHorizontal_Mask;
        print.Columns << pc;
    }
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList cells;
        for (int c : columns) {
            const TDBGridColumn &col = grid.Column(c);
            if (col.CheckBox && !col.OnGetText)
                cells << (grid.Value(r, c).toString() == col.CheckedValue.toString() ? QStringLiteral("\u2713") : QString());
            else
                cells << grid.CellText(r, c);
        }
        print.Rows << cells;
    }
    if (grid.HasFooter())
        for (int c : columns)
            print.Footer << grid.FooterText(c);
    return print;
}

int TDBGridPrinter::Preview(QWidget *parent) const
{
    return Report::Preview(Report::LayoutGrid(GridPrint()), parent ? parent : DBGridEh.data());
}
