/*
 * Turns a grid's visible columns into the structure the report renderer prints, and shows it in a
 * preview. GridPrint copies titles, widths, alignments and footer texts at once, and builds two
 * row readers that are either run over the rows on the spot or handed over for later reading.
 * Preview takes the second way: it lays out the pages under a progress box and opens the preview
 * after that box is gone. The grid is held by QPointer, so a destroyed grid reads as null.
 */
#include "core/grid/DBGridPrinter.h"

#include "core/grid/DBGrid.h"
#include "core/report/ReportPainter.h"

#include "core/BusyGuard.h"

#include <QIcon>
#include <QProgressDialog>

namespace {
constexpr int PicturePixels = 64; // pictures taken large enough for paper
}

TGridPrint TDBGridPrinter::GridPrint(bool OnDemand) const
{
    TGridPrint print;
    print.Title = Title;
    print.CenterHeader = CenterHeader;
    print.LeftHeader = LeftHeader;
    print.FitToPageWidth = true;
    if (!DBGridEh)
        return print;
    // Has to run before the rows are counted below; on-demand printing takes the count only once.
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
        // A visible column with width 0 still gets a share of 1.
        pc.Width = std::max(col.Width, 1);
        pc.Align = grid.ColumnAlignment(c) & Qt::AlignHorizontal_Mask;
        print.Columns << pc;
    }
    bool pictures = false;
    for (int c : columns)
        pictures = pictures || !grid.Column(c).Images.isEmpty();
    // In on-demand mode the readers run after this method has returned, so they keep a guarded
    // pointer and their own copy of the column list. Once the grid is gone, texts gives an empty
    // list and images one null image per column.
    const QPointer<TDBGrid> source = DBGridEh;
    const auto texts = [source, columns](int r) {
        QStringList cells;
        if (!source)
            return cells;
        for (int c : columns) {
            const TDBGridColumn &col = source->Column(c);
            if (col.CheckBox && !col.OnGetText)
                cells << (source->Value(r, c).toString() == col.CheckedValue.toString() ? QStringLiteral("\u2713") : QString());
            else
                cells << source->CellText(r, c);
        }
        return cells;
    };
    // A picture column prints the picture the cell shows.
    const auto images = [source, columns](int r) {
        QList<QImage> row;
        const QAbstractItemModel *model = source ? source->model() : nullptr;
        for (int c : columns) {
            QImage image;
            if (model && !source->Column(c).Images.isEmpty())
                image = model->data(model->index(r, c), Qt::DecorationRole).value<QIcon>().pixmap(PicturePixels).toImage();
            row << image;
        }
        return row;
    };
    if (OnDemand) {
        print.SourceRows = grid.RowCount();
        print.RowTexts = texts;
        if (pictures)
            print.RowPictures = images;
    } else {
        for (int r = 0; r < grid.RowCount(); ++r) {
            print.Rows << texts(r);
            if (pictures)
                print.Pictures << images(r);
        }
    }
    if (grid.HasFooter())
        for (int c : columns)
            print.Footer << grid.FooterText(c);
    return print;
}

int TDBGridPrinter::Preview(QWidget *parent) const
{
    QWidget *owner = parent ? parent : DBGridEh.data();
    TReportDocument doc;
    {
        // The pages are found with the window kept painted and its progress in sight; input meanwhile goes.
        const TBusyLoad busy(owner);
        // The range 0 to 0 shows a busy bar until the first progress call sets a maximum; the null
        // label leaves out the cancel button.
        QProgressDialog box(QStringLiteral("Подготовка к печати..."), QString(), 0, 0, owner);
        box.setWindowModality(Qt::NonModal);
        box.setMinimumDuration(500);
        const TProgressEvent progress = [&box](int Max, int Position) {
            box.setMaximum(Max);
            box.setValue(Position);
        };
        doc = Report::LayoutGridPaged(GridPrint(true), progress);
    }
    // The busy guard and the progress box ended with the block above, so the preview opens without
    // them.
    return Report::Preview(doc, owner);
}
