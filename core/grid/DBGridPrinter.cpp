#include "core/grid/DBGridPrinter.h"

#include "core/grid/DBGrid.h"
#include "core/report/ReportPainter.h"

#include <QIcon>

namespace {
constexpr int PicturePixels = 64; // pictures taken large enough for paper
}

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
    bool pictures = false;
    for (int c : columns)
        pictures = pictures || !grid.Column(c).Images.isEmpty();
    const QAbstractItemModel *model = grid.model();
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList cells;
        QList<QImage> images;
        for (int c : columns) {
            const TDBGridColumn &col = grid.Column(c);
            if (col.CheckBox && !col.OnGetText)
                cells << (grid.Value(r, c).toString() == col.CheckedValue.toString() ? QStringLiteral("\u2713") : QString());
            else
                cells << grid.CellText(r, c);
            // A picture column prints the picture the cell shows.
            QImage image;
            if (!col.Images.isEmpty() && model)
                image = model->data(model->index(r, c), Qt::DecorationRole).value<QIcon>().pixmap(PicturePixels).toImage();
            images << image;
        }
        print.Rows << cells;
        if (pictures)
            print.Pictures << images;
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
