/*
 * Exercises the database grid from its text and colour helpers up to what is painted on screen.
 * Most tests work on a fixture whose dataset Ds feeds a grid of eight goods rows: they change the
 * dataset, the grid or its header, then read the result back through CellText, the model's roles,
 * the footer, the layout store or the recorded drawing calls. The expected numbers lean on that
 * seed data, where PRICE is 10.25 times ID and QTY is ID minus one, or NULL. Replacing a query
 * takes a fixed order: Close, assign SelectSQL, Open. Geometry is read after the event queue has
 * been processed, because fitting and layout may finish there.
 */
#include "GridFixture.h"
#include "core/Dialogs.h"
#include "core/NumberReader.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/StoredSplitter.h"
#include "support/DrawnTexts.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

using TLayout = TFormsStorage::TColumnLayout;

TEST(GridHelpers, ColoursFromDatabaseIntegers)
{
    // The integer keeps red in its low byte and blue in its high byte, the reverse of the usual
    // RGB notation: 0xB0B0FF splits into blue B0, green B0 and red FF, which is QColor(255, 176,
    // 176). Swapping the order would still pass for a grey such as 0xC0C0C0, so the cases with
    // unequal bytes carry the check.
    EXPECT_EQ(ColorFromBGR(0xB0B0FF), QColor(255, 176, 176));
    EXPECT_EQ(ColorFromBGR(0x5555FF), QColor(255, 85, 85));
    EXPECT_EQ(ColorFromBGR(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColorFromBGR(0xC0C0C0), QColor(192, 192, 192));
    EXPECT_EQ(ColorToBGR(QColor(255, 153, 0)), 0x0099FF);
    // Three different components make the round trip sensitive to an exchange of any two of them.
    EXPECT_EQ(ColorFromBGR(ColorToBGR(QColor(1, 2, 3))), QColor(1, 2, 3));
}

TEST(GridHelpers, FormatFloatByDisplayFormat)
{
    // The separator is a shared setting, so it is fixed here before formatting; the expected texts
    // below would otherwise depend on whoever set it last.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    // Thousands are grouped with a no-break space, which looks like a plain space in a failure
    // message but does not compare equal to one.
    const QString nbsp(QChar(0x00A0));
    struct Case {
        QString format;
        double value;
        QString text;
    } cases[] = {
        {"0.00", 2.5, "2,50"},
        {"0.00", 0, "0,00"},
        {"0.00", -3.456, "-3,46"},
        {"0.00", -0.001, "0,00"},
        {"#,##0.00", 1234567.891, "1" + nbsp + "234" + nbsp + "567,89"},
        {"0.###", 1.5, "1,5"},
        {"0.###", 2, "2"},
        {"0", 7.6, "8"},
        {"0.00 руб.", 3, "3,00 руб."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format.toStdString() << " " << c.value;
}

TEST(GridHelpers, OrderByFromMarkersRefusesUnknownFields)
{
    // This list is both the filter and the source of the spelling: the marker "name" matches
    // without regard to case and comes out as NAME, as listed. The boolean of a marker means
    // descending.
    const QStringList allowed{"NAME", "PRICE", "QTY"};
    EXPECT_EQ(SortOrderByClause({}, allowed), "");
    EXPECT_EQ(SortOrderByClause({{"name", true}, {"PRICE", false}}, allowed), "order by NAME desc, PRICE");
    // Field names become part of the statement's text, so a name has to match a listed one as a
    // whole. "NAME desc" and the text with a second statement both begin with a permitted name and
    // must still be refused, as must the empty name.
    for (const QString bad : {"ID", "NAME; delete from GOODS_T", "NAME desc", ""})
        EXPECT_THROW(SortOrderByClause({{bad, false}}, allowed), std::invalid_argument) << bad.toStdString();
}

TEST_F(GridFixture, CellTextsByFormatCallbackAndType)
{
    // The later cell reads use fixed row numbers, so a wrong row count ends the test at once.
    ASSERT_EQ(Grid->RowCount(), 8);
    EXPECT_EQ(Grid->CellText(0, 1), "Аспаркам");
    EXPECT_EQ(Grid->CellText(1, 2), "20,50");
    EXPECT_EQ(Grid->CellText(2, 3), "") << "NULL shows nothing";
    EXPECT_EQ(Grid->CellText(1, 3), "1");
    EXPECT_EQ(Grid->ColumnAlignment(2), Qt::AlignRight);
    EXPECT_EQ(Grid->ColumnAlignment(1), Qt::AlignLeft);

    // The added column lands at index 5, after the fixture's five. Without a DisplayFormat the
    // date takes the day.month.year form; setting the format afterwards takes effect on the next
    // read, with no call to refresh the grid.
    auto &date = Grid->AddColumn("DDATE", "Дата", 80);
    EXPECT_EQ(Grid->CellText(0, 5), "01.01.2024");
    date.DisplayFormat = "yyyy-MM";
    EXPECT_EQ(Grid->CellText(0, 5), "2024-01");
    // The callback receives the raw value and the row, so it can decide by another field: the row
    // with ID 2 shows the word, and row 3 falls through to its own value, 3.
    Grid->Column(3).OnGetText = [this](int row, const QVariant &v) {
        return Grid->FieldValue(row, "ID").toInt() == 2 ? QString("МАЛО") : v.toString();
    };
    EXPECT_EQ(Grid->CellText(1, 3), "МАЛО");
    EXPECT_EQ(Grid->CellText(3, 3), "3");

    // Check-box and picture columns show no text but a state or a picture.
    QAbstractItemModel *m = Grid->model();
    EXPECT_EQ(m->index(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m->index(0, 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(m->index(1, 4).data(Qt::DisplayRole).toString(), "");
    // Two plain colours stand for the icons, so one pixel is enough to tell which picture was
    // chosen.
    QPixmap red(4, 4), green(4, 4);
    red.fill(Qt::red);
    green.fill(Qt::green);
    auto &pic = Grid->AddColumn("FLAG", "Инф.", 16);
    pic.Images = {QIcon(red), QIcon(green)};
    // The map goes from field value to picture index and is deliberately crossed. Row 0 has FLAG 0
    // and gets picture 1, green; row 1 has FLAG 1 and gets picture 0, red. Using the value
    // directly as an index would give the opposite colours.
    pic.ImageIndexes = {{0, 1}, {1, 0}};
    const int pc = Grid->ColumnCount() - 1;
    EXPECT_EQ(m->index(0, pc).data(Qt::DecorationRole).value<QIcon>().pixmap(4, 4).toImage().pixelColor(0, 0),
              QColor(Qt::green));
    EXPECT_EQ(m->index(1, pc).data(Qt::DecorationRole).value<QIcon>().pixmap(4, 4).toImage().pixelColor(0, 0),
              QColor(Qt::red));
}

TEST_F(GridFixture, CellParamsFromColumnColourAndCallback)
{
    // Precedence without a callback: the column's own colour applies to an ordinary cell, and the
    // palette's highlight replaces it for a selected one.
    Grid->Column(2).Color = QColor(255, 255, 204);
    EXPECT_EQ(Grid->CellParams(0, 2, false).Background, QColor(255, 255, 204));
    EXPECT_EQ(Grid->CellParams(0, 2, true).Background, Grid->palette().color(QPalette::Highlight));
    // The callback is handed parameters that are already filled in and changes only what it wants.
    // Whatever it leaves alone stays, and its later assignments win, so the Selected branch comes
    // after the one for QTY.
    Grid->OnGetCellParams = [](TDBGrid &g, int row, const TDBGridColumn &col, TCellParams &p) {
        if (g.FieldValue(row, "QTY").isValid())
            p.Background = ColorFromBGR(0x00FFFF);
        if (p.Selected)
            p.Background = QColor(171, 196, 255);
        if (col.FieldName == "NAME")
            p.Font.setBold(true);
    };
    EXPECT_EQ(Grid->CellParams(0, 2, false).Background, QColor(255, 255, 0));
    EXPECT_EQ(Grid->CellParams(2, 2, false).Background, QColor(255, 255, 204)) << "QTY null keeps the column colour";
    // Row 2 has no QTY, so only the Selected branch sets the background here; the callback's
    // colour must also beat the palette's highlight.
    EXPECT_EQ(Grid->CellParams(2, 0, true).Background, QColor(171, 196, 255));
    EXPECT_TRUE(Grid->CellParams(0, 1, false).Font.bold());
    EXPECT_FALSE(Grid->CellParams(0, 0, false).Font.bold());
    Grid->show();
    Grid->grab(); // painting through the callback does not fail
}

TEST_F(GridFixture, FooterSumsFollowEditsDeletesAndReopen)
{
    EXPECT_TRUE(Grid->HasFooter());
    // The IDs 1 to 8 add up to 36, and each price is 10.25 times its ID, hence 369.
    EXPECT_DOUBLE_EQ(Grid->FooterSum(2), 10.25 * 36);
    EXPECT_EQ(Grid->FooterText(2), "369,00");
    Grid->Column(3).Footer = TFooterKind::Sum; // QTY with NULLs: 0+1+3+4+6+7
    Grid->Column(1).Footer = TFooterKind::Count;
    Grid->Column(0).Footer = TFooterKind::Text;
    Grid->Column(0).FooterText = "Итого";
    // Footer kinds are plain fields of a column, so the grid is told about the change before its
    // footer is read.
    Grid->ColumnsChanged();
    // NULLs add nothing to a sum, but the count below is of rows, so it stays at 8 whichever
    // fields are empty.
    EXPECT_EQ(Grid->FooterText(3), "21");
    EXPECT_EQ(Grid->FooterText(1), "8");
    EXPECT_EQ(Grid->FooterText(0), "Итого");

    Ds->SetRecNo(1);
    Ds->Edit();
    Ds->FieldByName("PRICE").SetAsFloat(0.1);
    // The first price falls from 10.25 to 0.10, so the total falls by 10.15, from 369.00 to
    // 358.85. This is read before Post, so the footer has to take the pending value of the edited
    // row and not the stored one.
    EXPECT_EQ(Grid->FooterText(2), "358,85") << "the row being edited counts with its new value";
    Ds->Post();
    Ds->SetRecNo(8);
    Ds->Delete();
    // The eighth row carried 82.00, and 358.85 less 82.00 is 276.85.
    EXPECT_EQ(Grid->FooterText(2), "276,85");
    EXPECT_EQ(Grid->FooterText(1), "7");
    Ds->Close();
    // A closed dataset has no rows, and the sum becomes a formatted zero instead of keeping its
    // last value. Opening it again must bring back the total with the edit and the deletion in it.
    EXPECT_EQ(Grid->FooterText(2), "0,00");
    Ds->Open();
    EXPECT_EQ(Grid->FooterText(2), "276,85");
    Grid->show();
    EXPECT_FALSE(Grid->grab().isNull()); // the footer row paints
}

// The grid's scroll bars and footer at every size, for a table of row counts with the footer and without it:
// after the events of a resize are handled the bars stop changing (no showing and hiding without end, which
// would hold the thread in the event queue), a bar shows exactly when the cells do not fit, and with room for
// a row the last row scrolls into sight above the footer, which stays whole between the cells and the
// horizontal bar.
TEST_F(GridFixture, ScrollBarsAndFooterSettleAtEverySize)
{
    QScrollBar *hs = Grid->horizontalScrollBar();
    QScrollBar *vs = Grid->verticalScrollBar();
    // Shows, hides and resizes of the bars and the viewport, and a brake on a loop that would never end.
    struct TCounter : QObject {
        TDBGrid *Grid = nullptr;
        int Changes = 0;
        bool Braked = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            // The counter goes up only for these three event types, since && stops at the first
            // false operand. Past 1000 changes the brake forces both bars on, which takes away the
            // showing and hiding that feeds the loop, so the test can fail by an assertion instead
            // of hanging.
            if ((e->type() == QEvent::Show || e->type() == QEvent::Hide || e->type() == QEvent::Resize) &&
                ++Changes > 1000 && !Braked) {
                Braked = true;
                Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            }
            // Returning false lets the event go on to its target; the filter only observes.
            return false;
        }
    } counter;
    counter.Grid = Grid.get();
    for (QObject *o : {static_cast<QObject *>(hs), static_cast<QObject *>(vs), static_cast<QObject *>(Grid->viewport())})
        o->installEventFilter(&counter);
    // The columns, titles and bars are measured on a shown grid with its events handled, because
    // the sizes tested below are all built from these measurements.
    Grid->resize(600, 300);
    Grid->show();
    QCoreApplication::processEvents();
    const int columns = Grid->horizontalHeader()->length();
    const int frame = 2 * Grid->frameWidth();
    const int vb = vs->sizeHint().width();
    const int titles = Grid->horizontalHeader()->height();
    // Widths where the columns fit, fit only without the vertical bar, and do not fit; heights likewise.
    const QList<int> widths{columns + frame + vb + 20, columns + frame + vb / 2, columns / 2};

    struct Case {
        int Rows;
        bool Footer;
    };
    // Eight rows, three and none, each with and without the footer. The row count is obtained
    // through "ID <= n", which works because the IDs run from 1 upwards, and n = 0 gives an open
    // but empty dataset.
    for (const Case c : {Case{8, true}, Case{3, true}, Case{0, true}, Case{8, false}, Case{3, false}, Case{0, false}}) {
        SCOPED_TRACE(QString("%1 rows, footer %2").arg(c.Rows).arg(c.Footer).toStdString());
        Grid->Column(2).Footer = c.Footer ? TFooterKind::Sum : TFooterKind::None;
        Grid->ColumnsChanged();
        Ds->Close();
        Ds->SelectSQL = QString("select ID, NAME, PRICE, QTY, FLAG, DDATE from GOODS_T where ID <= %1 order by ID")
                            .arg(c.Rows);
        Ds->Open();
        ASSERT_EQ(Grid->RowCount(), c.Rows);
        ASSERT_EQ(Grid->HasFooter(), c.Footer);
        const int rows = Grid->verticalHeader()->length();
        // The expected strip height is one line of text plus 6 pixels, or nothing when no column
        // has a footer. It has to agree with the grid's own footer height, because it is compared
        // exactly further down.
        const int fh = c.Footer ? Grid->fontMetrics().height() + 6 : 0;
        const int rowHeight = Grid->verticalHeader()->defaultSectionSize();
        QList<QSize> sizes;
        // Every height in one-pixel steps, from less than the titles need up to 60 pixels more
        // than all the rows need, so that the exact point where a bar appears is among them.
        for (int width : widths)
            for (int height = 20; height <= titles + frame + rows + fh + 60; ++height)
                sizes << QSize(width, height);
        // The same sweep across the width, at three heights: rows fitting with 40 pixels to spare,
        // rows fitting exactly, and about 30 pixels left for the rows.
        for (int height : {titles + frame + rows + fh + 40, titles + frame + rows + fh, titles + frame + fh + 30})
            for (int width = columns - 10; width <= columns + frame + vb + 10; ++width)
                sizes << QSize(width, height);
        for (const QSize size : sizes) {
            SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            Grid->resize(size);
            // Two passes let the resize and the changes it causes settle. The counter is then
            // cleared, and a third pass has to stay completely quiet.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            counter.Changes = 0;
            QCoreApplication::processEvents();
            ASSERT_EQ(counter.Changes, 0) << "the layout goes on changing";
            ASSERT_FALSE(counter.Braked);
            const QRect vg = Grid->viewport()->geometry();
            // Both directions are tested at once: a bar has to show when the content is larger
            // than the viewport and has to be hidden when it is equal or smaller. An exact fit
            // therefore shows no bar.
            ASSERT_EQ(vs->isVisible(), rows > vg.height());
            ASSERT_EQ(hs->isVisible(), Grid->horizontalHeader()->length() > vg.width());
            // With less than one row of space there is no useful place for the footer or the last
            // row, so only the settling and the bars are checked at such sizes.
            if (vg.height() < rowHeight)
                continue;
            // The footer's strip lies whole between the cells and the horizontal bar or the frame.
            const int below = hs->isVisible() ? hs->parentWidget()->geometry().top() : Grid->contentsRect().bottom() + 1;
            // The strip has to equal the footer height exactly: a smaller value means the footer
            // is partly covered, a larger one leaves an unpainted gap. Without a footer the
            // difference must be 0.
            ASSERT_EQ(below - vg.bottom() - 1, fh) << "the footer is covered or leaves a gap";
            if (c.Rows == 0)
                continue;
            // Scrolled to its end, the last row has to lie entirely inside the viewport. The bar
            // goes back to 0 afterwards so that the next size starts from the top.
            vs->setValue(vs->maximum());
            const QRect last = Grid->visualRect(Grid->model()->index(c.Rows - 1, 0));
            ASSERT_GE(last.top(), 0);
            ASSERT_LE(last.bottom(), vg.height() - 1) << "the last row is out of reach";
            vs->setValue(0);
        }
    }
}

TEST_F(GridFixture, SortMarkersByTitleClicksGiveOrderByOfTheQuery)
{
    const QStringList sortable{"NAME", "PRICE", "QTY"};
    int signals_ = 0;
    // Counts the notifications, to show that each effective click sends exactly one and that a
    // click on a title without a button sends none.
    QObject::connect(Grid.get(), &TDBGrid::SortMarkingChanged, [&] { ++signals_; });
    Grid->TitleClick(0); // ID has no title button
    EXPECT_TRUE(Grid->SortMarkers().isEmpty());
    EXPECT_EQ(signals_, 0);

    // Emitting the header's own signal checks that it is connected to the grid; the later clicks
    // call TitleClick directly. The first click on a title sorts ascending, the second descending.
    Grid->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Grid->SortMarkers(), (QList<TSortField>{{"NAME", false}}));
    Grid->TitleClick(1);
    EXPECT_EQ(Grid->OrderByClause(sortable), "order by NAME desc");
    Grid->TitleClick(2);
    EXPECT_EQ(Grid->OrderByClause(sortable), "order by PRICE") << "one marker at a time";
    // The second argument adds to the existing markers instead of replacing them. The first such
    // click appends QTY ascending and the second turns it to descending in its place, so PRICE
    // remains the leading key.
    Grid->TitleClick(3, true);
    Grid->TitleClick(3, true);
    EXPECT_EQ(Grid->OrderByClause(sortable), "order by PRICE, QTY desc");
    // Five effective clicks: two on NAME, one on PRICE and two on QTY. The refused click on ID is
    // not among them.
    EXPECT_EQ(signals_, 5);
    // The title carries the direction's arrow and, with several markers set, the column's place in
    // the sort order: QTY is second.
    EXPECT_EQ(Grid->model()->headerData(3, Qt::Horizontal).toString(), "Кол-во \u25BC2");

    // The window reopens its query with the clause.
    Grid->SetSortMarker(1, TSortMarker::Descending);
    Ds->Close();
    Ds->SelectSQL = "select ID, NAME, PRICE, QTY, FLAG, DDATE from GOODS_T " + Grid->OrderByClause(sortable);
    Ds->Open();
    EXPECT_EQ(Grid->CellText(0, 1), "валерьянка") << "binary order: small letters after capitals";
    EXPECT_EQ(Grid->CellText(7, 1), "Аспаркам");

    // A column that is not in the window's list never reaches the statement.
    Grid->Column(0).TitleButton = true;
    Grid->TitleClick(0);
    EXPECT_THROW(Grid->OrderByClause(sortable), std::invalid_argument);
}

// Adds to the fixture a second grid built like the first, for tests that save a layout from one
// grid and restore it into another. The field order is the shortest way to see what moved.
class GridLayoutTest : public GridFixture {
protected:
    std::unique_ptr<TDBGrid> NewGrid()
    {
        auto g = std::make_unique<TDBGrid>();
        // Layouts are stored under the window's name and the grid's object name, so a grid has to
        // carry the same name to find what another one saved.
        g->setObjectName("DBGridEh1");
        g->AddColumn("ID", "Код", 40);
        // Only NAME, PRICE and QTY can be sorted by their titles. The restore tests depend on ID
        // having no button.
        g->AddColumn("NAME", "Наименование", 200).TitleButton = true;
        g->AddColumn("PRICE", "Цена", 80).TitleButton = true;
        g->AddColumn("QTY", "Кол-во", 60).TitleButton = true;
        g->AddColumn("FLAG", "Флаг", 30).CheckBox = true;
        g->SetDataSet(Ds.get());
        return g;
    }
    static QStringList Fields(const TDBGrid &g)
    {
        QStringList r;
        for (int i = 0; i < g.ColumnCount(); ++i)
            r << g.Column(i).FieldName;
        return r;
    }
};

TEST_F(GridLayoutTest, ColumnSetupDialogActsOnGridAndLayoutSurvivesReopen)
{
    Dialogs::TScriptedDialogs dialogs;
    // The answer runs while ShowGridSetup has its dialog open, so the checks inside see the grid
    // change before the dialog is closed. A dialog of another type makes the reference cast throw.
    dialogs.AnswerDialog([&](QDialog &d) {
        auto &form = dynamic_cast<TGrigSetUpForm &>(d);
        EXPECT_EQ(form.windowTitle(), "Видимость столбцов");
        form.show();
        EXPECT_EQ(form.CheckListBox1->count(), 5);
        EXPECT_EQ(form.CheckListBox1->item(1)->text(), "Наименование");
        form.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(Grid->isColumnHidden(0)) << "unticking hides the column at once";
        // Moves the fourth entry to the front: ID, NAME, PRICE, QTY, FLAG becomes QTY, ID, NAME,
        // PRICE, FLAG. The list and the grid have to move together, because later ticks are
        // matched to columns by position.
        form.CheckListBox1DragDrop(3, 0);
        EXPECT_EQ(form.CheckListBox1->item(0)->text(), "Кол-во");
        EXPECT_EQ(Grid->Column(0).FieldName, "QTY") << "the grid's column moves along";
        form.SpeedButton1->click();
        return form.result();
    });
    ShowGridSetup(Grid.get());
    EXPECT_EQ(dialogs.Unanswered, 0);
    EXPECT_EQ(Fields(*Grid), QStringList({"QTY", "ID", "NAME", "PRICE", "FLAG"}));
    // ID was hidden at index 0 and now stands at 1, so the hidden state has travelled with the
    // column and not stayed with the position.
    EXPECT_TRUE(Grid->isColumnHidden(1));

    // Indexes from here on mean the new order: 2 is NAME and 3 is PRICE.
    Grid->setColumnWidth(2, 150); // the user drags a border
    Grid->SetSortMarker(3, TSortMarker::Descending);
    TFormsStorage storage(Dir.filePath("forms.ini"));
    Grid->SaveLayout(storage, "NaklDocForm");

    auto reopened = NewGrid();
    reopened->RestoreLayout(storage, "NaklDocForm");
    EXPECT_EQ(reopened->Layout(), Grid->Layout());
    EXPECT_EQ(Fields(*reopened), QStringList({"QTY", "ID", "NAME", "PRICE", "FLAG"}));
    EXPECT_TRUE(reopened->isColumnHidden(1));
    EXPECT_FALSE(reopened->isColumnHidden(0));
    EXPECT_EQ(reopened->columnWidth(2), 150);
    // The view's section width and the column's own Width are two separate values, and the restore
    // has to set both.
    EXPECT_EQ(reopened->Column(2).Width, 150);
    EXPECT_EQ(reopened->SortMarkers(), (QList<TSortField>{{"PRICE", true}}));
    // The first row's QTY is 0, so the value shows that the data moved with the column and not
    // just its title.
    EXPECT_EQ(reopened->CellText(0, 0), "0") << "cells follow the new order";
}

TEST_F(GridLayoutTest, StoredLayoutIgnoresUnknownFieldsAndKeepsNewColumns)
{
    TFormsStorage storage(Dir.filePath("forms.ini"));
    // The stored layout differs from the grid in three ways: it names a field that does not exist,
    // it has no entries for QTY and FLAG, and it gives ID a width of 0 and a sort marker.
    storage.SaveColumns("W", "DBGridEh1",
                        {TLayout{"PRICE", 90, true, TSortMarker::Ascending, 1}, TLayout{"GONE", 50, true},
                         TLayout{"ID", 0, false, TSortMarker::Descending, 2}, TLayout{"NAME", 120, true}});
    auto g = NewGrid();
    g->RestoreLayout(storage, "W");
    // Known stored columns come first in their stored order, GONE is skipped, and the columns
    // without an entry follow in their designed order. A column added to a window later is thus
    // still shown to a user with an old layout.
    EXPECT_EQ(Fields(*g), QStringList({"PRICE", "ID", "NAME", "QTY", "FLAG"}));
    EXPECT_EQ(g->Column(0).Width, 90);
    EXPECT_EQ(g->Column(1).Width, 40) << "a stored width of 0 keeps the designed one";
    EXPECT_FALSE(g->Column(1).Visible);
    EXPECT_EQ(g->SortMarkers(), (QList<TSortField>{{"PRICE", false}})) << "no marker on a column without title button";

    auto fresh = NewGrid();
    // A window name with nothing stored leaves the designed layout untouched.
    fresh->RestoreLayout(storage, "Other");
    EXPECT_EQ(Fields(*fresh), QStringList({"ID", "NAME", "PRICE", "QTY", "FLAG"}));
}

TEST_F(GridLayoutTest, HeaderDragMovesModelColumn)
{
    Grid->show();
    // Moving a header section normally changes only the mapping from logical to visual positions.
    // Here the grid turns the move into a move of its column and brings the mapping back to
    // one-to-one, so that a column index means the same thing everywhere.
    Grid->horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(Fields(*Grid), QStringList({"PRICE", "ID", "NAME", "QTY", "FLAG"}));
    for (int i = 0; i < Grid->ColumnCount(); ++i)
        EXPECT_EQ(Grid->horizontalHeader()->visualIndex(i), i) << "display order is the model's order";
    EXPECT_EQ(Grid->CellText(0, 0), "10,25");
    EXPECT_EQ(Grid->model()->headerData(0, Qt::Horizontal).toString(), "Цена");
}

TEST_F(GridFixture, CurrentRowFollowsDataSetAndSurvivesRefresh)
{
    Grid->show();
    // RecNo counts from 1 and grid rows from 0, so record 5 is row 4 and row 2 is record 3. Both
    // directions are checked: dataset to grid, then grid to dataset.
    Ds->SetRecNo(5);
    EXPECT_EQ(Grid->currentIndex().row(), 4);
    Grid->setCurrentIndex(Grid->model()->index(2, 1));
    EXPECT_EQ(Ds->RecNo(), 3);

    // The row is written and committed in a separate transaction, as another user's change would
    // be, so the dataset learns of it only through Refresh.
    TIBTransaction other(&Db);
    TIBQuery q(&Db, &other);
    q.SetSQL("insert into GOODS_T (ID, NAME) values (0, 'Аааа')");
    q.ExecSQL();
    other.Commit();
    Ds->Refresh();
    // The current record is kept by its key and not by its number. The grid's row is compared with
    // the dataset's own, because the new row may shift both.
    EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(Grid->RowCount(), 9);
    EXPECT_EQ(Grid->currentIndex().row(), Ds->CurrentRow());

    // Reopen remembers the key of the current row, lets the callback replace the query, then looks
    // for that key in the new rows. Here the order changes completely and ID 3 still has to be
    // current.
    EXPECT_TRUE(Grid->Reopen("ID", [&] {
        Ds->Close();
        Ds->SelectSQL = "select ID, NAME, PRICE, QTY, FLAG, DDATE from GOODS_T order by NAME desc";
        Ds->Open();
    }));
    EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(Grid->CellText(Grid->currentIndex().row(), 0), "3");

    q.SetSQL("delete from GOODS_T where ID = 3");
    q.ExecSQL();
    other.Commit();
    // With that row deleted the key cannot be found again, and the false result tells the caller
    // so.
    EXPECT_FALSE(Grid->Reopen("ID", [&] {
        Ds->Close();
        Ds->Open();
    }));
}

TEST_F(GridFixture, InPlaceEditingWritesThroughTheDataSet)
{
    Grid->show();
    QAbstractItemModel *m = Grid->model();
    EXPECT_FALSE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable) << "read-only by default";
    // The model refuses the value itself, so code that calls setData without looking at the flags
    // cannot write to a read-only grid either.
    EXPECT_FALSE(m->setData(m->index(1, 2), "5"));

    Grid->SetReadOnly(false);
    // A column can stay read-only inside an editable grid; permission is needed from both.
    Grid->Column(0).ReadOnly = true;
    EXPECT_FALSE(m->flags(m->index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(1, 4)) & Qt::ItemIsUserCheckable);

    // The editor gets the plain number, 20,5, while the cell displays 20,50.
    EXPECT_EQ(m->index(1, 2).data(Qt::EditRole).toString(), "20,5");
    // The first accepted value puts the dataset into edit state, and the following ones go into
    // the same pending row. The cell shows the new value before anything is posted.
    EXPECT_TRUE(m->setData(m->index(1, 2), "12,75"));
    EXPECT_EQ(Ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Grid->CellText(1, 2), "12,75");
    // A check-box column is written through the check-state role; unchecked is stored as 0.
    EXPECT_TRUE(m->setData(m->index(1, 4), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(m->setData(m->index(1, 3), ""));
    Grid->setCurrentIndex(m->index(4, 1)); // leaving the row posts it
    EXPECT_EQ(Ds->State(), TDataSetState::dsBrowse);
    // The values are read back from the database after the commit, which shows that they were
    // posted and do not merely sit in the dataset's buffer.
    Tr->Commit();
    EXPECT_DOUBLE_EQ(DbValue("select PRICE from GOODS_T where ID = 2").toDouble(), 12.75);
    EXPECT_EQ(DbValue("select FLAG from GOODS_T where ID = 2").toInt(), 0);
    EXPECT_FALSE(DbValue("select QTY from GOODS_T where ID = 2").isValid()) << "an emptied number is NULL";

    // A value the field cannot take is refused with a message and nothing changes.
    Ds->Open();
    // The scripted dialogs collect the error messages, so they have to exist before the first
    // refused value.
    Dialogs::TScriptedDialogs dialogs;
    EXPECT_FALSE(m->setData(m->index(0, 3), "abc"));
    EXPECT_EQ(dialogs.Texts(Dialogs::Kind::Error).size(), 1);
    // A column's rule: a value outside it is refused aloud and the cell keeps what is stored.
    Grid->Column(3).Rule = QuantityRule;
    const QVariant quantity = Grid->FieldValue(0, "QTY");
    // Each text breaks a different part of the rule: a fraction, a negative number, and a value
    // one above the limit of 999 999.
    for (const char *typed : {"2,5", "-1", "1000000"})
        EXPECT_FALSE(m->setData(m->index(0, 3), QString::fromLatin1(typed))) << typed;
    // The first message belongs to "abc", which was refused before the rule was set, so the
    // comparison starts after it.
    EXPECT_EQ(dialogs.Texts(Dialogs::Kind::Error).mid(1),
              (QStringList{"'2,5' - не целое число", "'-1' - отрицательное значение", "'1000000' - больше 999 999"}));
    EXPECT_EQ(Grid->FieldValue(0, "QTY"), quantity);
    // A space between the thousands is accepted in typed numbers: "1 000" is stored as 1000.
    EXPECT_TRUE(m->setData(m->index(0, 3), "1 000"));
    EXPECT_EQ(Grid->FieldValue(0, "QTY").toInt(), 1000);

    Ds->Cancel();
    Ds->Close();
    // The grid is still switched to editable here, but without a statement to write a row back the
    // dataset cannot store a change, so the cell's flag has to go as well.
    Ds->ModifySQL.clear();
    Ds->Open();
    EXPECT_FALSE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable) << "no editing without a modify statement";
}

TEST_F(GridFixture, CellEditorsHoldTextsToTheirColumn)
{
    Grid->SetReadOnly(false);
    Grid->show();
    QAbstractItemModel *m = Grid->model();
    struct Case {
        int Column;
        int MaxLength; // QLineEdit's own default when the field is no text
    } cases[] = {{1, 60}, {2, 32767}, {3, 32767}};
    for (const Case &c : cases) {
        const QModelIndex index = m->index(0, c.Column);
        Grid->setCurrentIndex(index);
        Grid->edit(index);
        // The editor is found through the cell's index. A null result means that no line edit was
        // opened, and the test stops before using it.
        auto *editor = qobject_cast<QLineEdit *>(Grid->indexWidget(index));
        ASSERT_NE(editor, nullptr) << c.Column;
        EXPECT_EQ(editor->maxLength(), c.MaxLength) << c.Column;
        if (c.Column == 1) {
            // Typed Cyrillic stops at the column's sixty characters and posts without an error.
            editor->selectAll();
            for (int i = 0; i < 70; ++i)
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(QChar(0x0416)), Qt::NoModifier);
            EXPECT_EQ(editor->text(), QString(60, QChar(0x0416)));
            Dialogs::TScriptedDialogs dialogs;
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents(); // the delegate commits through a queued call
            EXPECT_EQ(Ds->State(), TDataSetState::dsEdit);
            Ds->Post();
            EXPECT_TRUE(dialogs.Shown.isEmpty());
            Tr->Commit();
            // Sixty Cyrillic letters take 120 bytes in UTF-8, so this also shows that the limit is
            // counted in characters both in the editor and in the database.
            EXPECT_EQ(DbValue("select NAME from GOODS_T where ID = 1").toString(), QString(60, QChar(0x0416)));
            Ds->Open();
        } else {
            // Escape closes the editor without writing, so the next case starts with no pending
            // edit.
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    }
}

TEST_F(GridFixture, PrinterTakesVisibleColumnsRowsAndFooter)
{
    // Hiding ID leaves four columns to print. All indexes into the print data below count the
    // visible columns only: 0 is NAME, 1 PRICE, 2 QTY and 3 FLAG.
    Grid->SetColumnVisible(0, false);
    Grid->Column(4).Visible = true;
    TDBGridPrinter printer(Grid.get());
    printer.CenterHeader = {"Реестр накладных"};
    printer.LeftHeader = {"", "За период с  01.01.2024 по 31.01.2024"};
    TGridPrint p = printer.GridPrint();
    ASSERT_EQ(p.Columns.size(), 4);
    EXPECT_EQ(p.Columns[0].Title, "Наименование");
    EXPECT_EQ(p.Columns[1].Align, Qt::AlignRight);
    EXPECT_DOUBLE_EQ(p.Columns[0].Width, 200);
    ASSERT_EQ(p.Rows.size(), 8);
    // Rows are taken as the texts the grid shows, so the price is already formatted. A check box
    // cannot be printed as a control and becomes a tick character.
    EXPECT_EQ(p.Rows[1], QStringList({"Аспирин", "20,50", "1", "\u2713"}));
    EXPECT_EQ(p.Rows[2][2], "");
    // The footer has one entry for each printed column, empty where the column has no footer, so
    // that the sum stays under PRICE.
    EXPECT_EQ(p.Footer, QStringList({"", "369,00", "", ""}));
    EXPECT_EQ(p.CenterHeader, printer.CenterHeader);
    // The print data is also laid out into pages, and a product's name is looked for on the first
    // one. This covers the step from the grid's texts to the report's items.
    TReportDocument doc = Report::LayoutGrid(p);
    ASSERT_FALSE(doc.Pages.isEmpty());
    bool found = false;
    for (const auto &item : doc.Pages.first().Items)
        found = found || item.Text == "Валокордин-доппель";
    EXPECT_TRUE(found);
}

TEST_F(GridFixture, EditButtonColumnReportsItsClicks)
{
    QList<std::pair<int, int>> clicks;
    Grid->OnEditButtonClick = [&](int row, int column) { clicks.append({row, column}); };
    Grid->Column(2).EditButton = true;
    Grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
    auto click = [&](int row, int column, bool onButton) {
        const QRect cell = Grid->visualRect(Grid->model()->index(row, column));
        // The button's rectangle is computed from the cell alone, so it also gives a position in a
        // column that has no button. The other position is 3 pixels inside the cell's upper left
        // corner, well away from the button.
        const QPoint at = onButton ? TDBGrid::EditButtonRect(cell).center() : cell.topLeft() + QPoint(3, 3);
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // grid, whose header would shift the position.
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, at);
    };
    click(1, 2, true);
    click(2, 2, false); // the cell outside its button
    click(3, 1, true);  // a column without the button
    // Of the three clicks only the one on a real button is reported, with its row and column.
    EXPECT_EQ(clicks, (QList<std::pair<int, int>>{{1, 2}}));
    // Ctrl+Enter in the cell.
    Grid->setCurrentIndex(Grid->model()->index(3, 2));
    QTest::keyClick(Grid.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks.last(), std::make_pair(3, 2));
}

TEST_F(GridLayoutTest, ColumnSortMarkersFollowTheColumnsNotTheClicks)
{
    // PRICE is clicked first, then NAME is added and turned to descending. The click order and the
    // column order therefore differ, which is what the two lists below are compared for.
    Grid->TitleClick(2);
    Grid->TitleClick(1, true);
    Grid->TitleClick(1, true);
    EXPECT_EQ(Grid->SortMarkers(), (QList<TSortField>{{"PRICE", false}, {"NAME", true}}));
    EXPECT_EQ(Grid->ColumnSortMarkers(), (QList<TSortField>{{"NAME", true}, {"PRICE", false}}));
    // Moving PRICE to the front changes the column-ordered list although no marker has changed.
    Grid->MoveColumn(2, 0);
    EXPECT_EQ(Grid->ColumnSortMarkers(), (QList<TSortField>{{"PRICE", false}, {"NAME", true}}));
}

TEST_F(GridLayoutTest, SplitterSizesSurviveReopenAndDamagedValuesAreIgnored)
{
    TFormsStorage storage(Dir.filePath("forms.ini"));
    // Both splitters are built the same way and share an object name, which is the key their sizes
    // are stored under. The added widgets become children of the splitter and are freed with it.
    const auto make = [] {
        auto s = std::make_unique<TStoredSplitter>(Qt::Vertical);
        s->setObjectName("Splitter1");
        s->addWidget(new QWidget);
        s->addWidget(new QWidget);
        s->resize(100, 300);
        return s;
    };
    auto first = make();
    first->setSizes({100, 200});
    // The sizes are read back because the splitter may adjust what was asked for: the two parts
    // and the handle share 300 pixels, so 100 and 200 do not both fit unchanged.
    const QList<int> sizes = first->sizes();
    first->SaveLayout(storage, "W");
    EXPECT_EQ(storage.LoadValue("W", "Splitter1"),
              QString::number(sizes[0]) + "," + QString::number(sizes[1]));
    auto second = make();
    // If a new splitter already had these sizes, the comparison after the restore would prove
    // nothing.
    ASSERT_NE(second->sizes(), sizes);
    second->RestoreLayout(storage, "W");
    EXPECT_EQ(second->sizes(), sizes);

    // One number for two parts, text in place of numbers, three numbers for two parts, and a
    // negative size. Each has to leave the splitter as it was, without applying the readable half.
    for (const char *damaged : {"100", "a,b", "1,2,3", "-5,10"}) {
        storage.SaveValues("W", {{"Splitter1", damaged}});
        auto third = make();
        third->setSizes({150, 150});
        const QList<int> before = third->sizes();
        third->RestoreLayout(storage, "W");
        EXPECT_EQ(third->sizes(), before) << damaged;
    }
}

// A part kept at zero (closed while hidden, or dragged shut) comes back usable: the stored zero counts
// as hidden, the part gets its own size when shown, at the restore or later.
TEST_F(GridLayoutTest, AStoredZeroNeverBringsAPartBackAtZeroSize)
{
    TFormsStorage storage(Dir.filePath("forms.ini"));
    struct Case {
        const char *Stored;
        bool HiddenWhenRestored; // the first part hidden as its window opens, shown afterwards
    };
    // Either part or both may be stored as zero, and the first part may be visible or hidden at
    // the restore. When hidden it has to get a usable size at a later moment, on being shown.
    for (const Case &c : {Case{"0,1024", false}, Case{"0,1024", true}, Case{"1024,0", false}, Case{"0,0", false},
                          Case{"0,0", true}}) {
        SCOPED_TRACE(std::string(c.Stored) + (c.HiddenWhenRestored ? " hidden" : ""));
        storage.SaveValues("W", {{"SplitterWords", c.Stored}});
        QWidget window;
        auto *split = new TStoredSplitter(Qt::Horizontal, &window);
        split->setObjectName("SplitterWords");
        auto *groups = new QListWidget;
        groups->addItems({"АНАЛЬГИН", "БИНТ"});
        auto *prices = new QListWidget;
        split->addWidget(groups);
        split->addWidget(prices);
        // These are the sizes the window was designed with, set before the restore so that there
        // is something to fall back on when a stored zero is discarded.
        split->setSizes({150, 850});
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(split);
        window.resize(1000, 400);
        // Visibility is settled before the restore, as in a window that opens with the part
        // closed, and the window itself is shown only afterwards.
        groups->setVisible(!c.HiddenWhenRestored);
        split->RestoreLayout(storage, "W");
        window.show();
        QCoreApplication::processEvents();
        if (c.HiddenWhenRestored) {
            groups->show();
            QCoreApplication::processEvents();
        }
        // At least 100 pixels counts as usable here; the exact division is left open, since the
        // layout's margins and the handle take a share of the 1000.
        EXPECT_GE(groups->width(), 100);
        EXPECT_GE(prices->width(), 100);
        // Closed with the part hidden: a zero is stored, and it comes back as above.
        groups->hide();
        QCoreApplication::processEvents();
        split->SaveLayout(storage, "W");
        groups->show();
        QCoreApplication::processEvents();
        EXPECT_GE(groups->width(), 100);
        // Dragged shut, hidden and shown again by its button: open again.
        split->setSizes({0, 1000});
        groups->hide();
        QCoreApplication::processEvents();
        groups->show();
        QCoreApplication::processEvents();
        EXPECT_GE(groups->width(), 100);
    }
}

// ---- widths and titles of a laid-out grid

class GridTitlesTest : public GridFixture {
protected:
    // The cast is to a reference, so a header of another class throws at once instead of yielding
    // a null pointer.
    TDBGridHeader &Header(TDBGrid &g) { return dynamic_cast<TDBGridHeader &>(*g.horizontalHeader()); }
    // The style's header margin on both sides of a title. Widths are compared with measured text
    // plus this amount, so the checks do not depend on the platform's style or font.
    int Margins(TDBGrid &g)
    {
        QStyleOptionHeader option;
        option.initFrom(g.horizontalHeader());
        return 2 * g.style()->pixelMetric(QStyle::PM_HeaderMargin, &option, g.horizontalHeader());
    }
    // What a cell needs around its text.
    int CellMargins(TDBGrid &g) { return 2 * (g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1); }
    // The first three columns are designed far too narrow for their titles and QTY wide enough,
    // which gives the fitting something to widen and something to leave alone.
    std::unique_ptr<TDBGrid> Narrow()
    {
        auto g = std::make_unique<TDBGrid>();
        g->setObjectName("DBGridEh1");
        g->resize(700, 300);
        g->AddColumn("ID", "Код", 10);
        g->AddColumn("NAME", "Наименование", 20).TitleButton = true;
        g->AddColumn("PRICE", "Цена", 10).DisplayFormat = "0.00";
        g->AddColumn("QTY", "Кол-во", 70);
        g->SetDataSet(Ds.get());
        return g;
    }
};

TEST_F(GridTitlesTest, ShownGridFitsTitlesAndFirstRowsButKeepsStoredAndDraggedWidths)
{
    auto g = Narrow();
    EXPECT_EQ(g->Column(2).Width, 10) << "nothing is fitted before the first show";
    g->show();
    QCoreApplication::processEvents();
    const QFontMetrics titles = g->horizontalHeader()->fontMetrics(), cells = g->fontMetrics();
    for (int i = 0; i < g->ColumnCount(); ++i) {
        EXPECT_GE(g->columnWidth(i), titles.horizontalAdvance(g->Column(i).Title) + Margins(*g)) << i;
        EXPECT_EQ(Header(*g).SectionText(i), g->Column(i).Title) << i;
    }
    // A sortable title needs space for the arrow before any marker is set; otherwise the first
    // click would cut the title.
    EXPECT_GE(g->columnWidth(1), titles.horizontalAdvance("Наименование \u25BC") + Margins(*g)) << "room for a marker";
    EXPECT_GE(g->columnWidth(1), cells.horizontalAdvance("Валокордин-доппель") + CellMargins(*g));
    // 82,00 is the largest price in the rows, 8 times 10.25.
    EXPECT_GE(g->columnWidth(2), cells.horizontalAdvance("82,00") + CellMargins(*g));
    EXPECT_EQ(g->columnWidth(3), 70) << "wide enough as designed";
    EXPECT_EQ(g->Layout()[2].Width, g->columnWidth(2)) << "saved as shown";

    // A dragged width stays when the rows are read again, as long as it shows the title and the numbers.
    const int dragged = titles.horizontalAdvance("Наименование \u25BC") + Margins(*g) + 2;
    g->horizontalHeader()->resizeSection(1, dragged);
    Ds->Close();
    Ds->Open();
    EXPECT_EQ(g->columnWidth(1), dragged);
    TFormsStorage storage(Dir.filePath("forms.ini"));
    g->SaveLayout(storage, "W");

    // A stored layout is shown as the user left it.
    auto again = Narrow();
    again->RestoreLayout(storage, "W");
    again->show();
    QCoreApplication::processEvents();
    for (int i = 0; i < again->ColumnCount(); ++i)
        EXPECT_EQ(again->columnWidth(i), g->columnWidth(i)) << i;
}

// A row edited to a larger number: its column widens to show it whole (and never narrows after).
TEST_F(GridTitlesTest, AChangedRowsNumberWidensItsColumn)
{
    auto g = Narrow();
    g->show();
    QCoreApplication::processEvents();
    const int before = g->columnWidth(2);
    // ID 2 is row 1 of the grid, the row whose text is measured below.
    ASSERT_TRUE(Ds->Locate("ID", 2));
    Ds->Edit();
    Ds->FieldByName("PRICE").SetAsFloat(99999999.99);
    Ds->Post();
    QCoreApplication::processEvents();
    const int wide = g->columnWidth(2);
    EXPECT_GT(wide, before);
    EXPECT_GE(wide, g->fontMetrics().horizontalAdvance(g->CellText(1, 2)) + CellMargins(*g));
    Ds->Edit();
    // The smaller number would fit a narrower column, but shrinking it would make the grid jump
    // under the user with every edit.
    Ds->FieldByName("PRICE").SetAsFloat(1);
    Ds->Post();
    EXPECT_EQ(g->columnWidth(2), wide);
}

TEST_F(GridTitlesTest, TitlesOverSeveralLinesAndVerticalTitlesSizeTheHeader)
{
    TDBGrid g;
    g.resize(500, 300);
    // Titles may now break at spaces, so the width has to hold the longest word and no longer the
    // whole title.
    g.SetMultiLineTitles(true);
    g.AddColumn("NAME", "Цена производителя без НДС", 20);
    TDBGridColumn &flag = g.AddColumn("FLAG", "Сертификат", 16);
    flag.VerticalTitle = true;
    flag.CheckBox = true;
    g.SetDataSet(Ds.get());
    g.show();
    QCoreApplication::processEvents();
    const QFontMetrics fm = g.horizontalHeader()->fontMetrics();
    const QString title = g.Column(0).Title;
    const QString lines = Header(g).SectionText(0);
    EXPECT_TRUE(lines.contains('\n')) << lines.toStdString();
    // Joining the lines with spaces has to give the title back, so a break replaces a space and
    // loses no letters. The copy is needed because replace changes the string it is called on.
    EXPECT_EQ(QString(lines).replace('\n', ' '), title);
    EXPECT_GE(g.columnWidth(0), fm.horizontalAdvance("производителя") + Margins(g));
    EXPECT_LT(g.columnWidth(0), fm.horizontalAdvance(title) + Margins(g)) << "broken into lines, not widened";
    // The header's height follows the tallest title: the broken one is checked here, the vertical
    // one below.
    EXPECT_GE(g.horizontalHeader()->height(),
              fm.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft, lines).height() + Margins(g));
    // The vertical title: one line wide, the header as tall as the title is long.
    EXPECT_GE(g.columnWidth(1), fm.height() + Margins(g));
    EXPECT_LT(g.columnWidth(1), fm.horizontalAdvance("Сертификат"));
    EXPECT_GE(g.horizontalHeader()->height(), fm.horizontalAdvance("Сертификат") + Margins(g));
    // Drawn as laid out: the vertical title whole and turned, the other one on its lines.
    QStringList turned, lying;
    // Sorting the drawn texts by direction shows that the vertical title is drawn once and in one
    // piece, and that the lines of the other one follow each other in reading order.
    for (const TDrawnText &t : DrawnTexts(*g.horizontalHeader()))
        (t.Turned ? turned : lying) << t.Text;
    EXPECT_EQ(turned, QStringList{"Сертификат"});
    EXPECT_EQ(lying.join(' '), title);
    // And on screen: dark pixels of the turned title inside its section.
    const QImage header = g.horizontalHeader()->grab().toImage();
    // The rectangle is drawn in by 2 pixels on each side, so that the section's borders are not
    // counted as dark pixels of the title.
    const QRect section(g.horizontalHeader()->sectionViewportPosition(1) + 2, 2, g.columnWidth(1) - 4,
                        header.height() - 4);
    int dark = 0;
    for (int y = section.top(); y <= section.bottom(); ++y)
        for (int x = section.left(); x <= section.right(); ++x)
            dark += qGray(header.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 30) << "the vertical title is not painted";

    // A narrower column takes more lines and a taller header.
    const int before = g.horizontalHeader()->height();
    // Exactly the width of the longest word, the narrowest at which no word has to be cut.
    g.horizontalHeader()->resizeSection(0, fm.horizontalAdvance("производителя") + Margins(g));
    QCoreApplication::processEvents();
    EXPECT_GE(g.horizontalHeader()->height(), before);
    EXPECT_EQ(QString(Header(g).SectionText(0)).replace('\n', ' '), title);
}

TEST_F(GridTitlesTest, CutTitlesNeverReadAlike)
{
    TDBGrid g;
    g.setObjectName("DBGridEh1");
    g.resize(600, 300);
    // The titles are chosen to collide when shortened: the first two share a long beginning, and
    // the other three differ by a single letter in the middle, with the same beginning and the
    // same end. Cutting only at the end or only in the middle would make some of them equal.
    const char *titles[][2] = {{"ID", "Расхождения в цене"},
                               {"NAME", "Расхождения в количестве"},
                               {"PRICE", "Цена А с НДС"},
                               {"QTY", "Цена Б с НДС"},
                               {"FLAG", "Цена В с НДС"}};
    for (const auto &t : titles)
        g.AddColumn(t[0], QString::fromUtf8(t[1]), 90);
    g.AddColumn("DDATE", "Дата", 1000); // the grid has no room to spare
    g.SetDataSet(Ds.get());
    g.show();
    for (int width : {40, 60, 80}) {
        QList<TLayout> layout;
        for (const auto &t : titles)
            layout << TLayout{t[0], width, true};
        layout << TLayout{"DDATE", 1000, true};
        g.ApplyLayout(layout); // as a stored layout: kept narrow
        QCoreApplication::processEvents();
        QStringList texts;
        for (int i = 0; i < 5; ++i) {
            const QString text = Header(g).SectionText(i);
            EXPECT_GE(g.columnWidth(i), width) << "numbers may widen it";
            EXPECT_TRUE(text.contains(QChar(0x2026))) << width << ' ' << text.toStdString();
            // The shortened text has to fit between the margins as well, so it cannot be told
            // apart simply by running over into the next section.
            EXPECT_LE(g.horizontalHeader()->fontMetrics().horizontalAdvance(text), g.columnWidth(i) - Margins(g));
            // Each text is compared with those before it at the same width; the list starts empty
            // for every width.
            EXPECT_FALSE(texts.contains(text)) << width << ' ' << text.toStdString();
            texts << text;
        }
        g.grab();
    }
}

TEST_F(GridTitlesTest, TitlesAreNotCutWhileTheGridHasRoom)
{
    auto g = Narrow();
    // The stored widths add up to 200 in a grid of 700, so there is room to show the title whole
    // in spite of its stored 30.
    const QList<TLayout> stored = {TLayout{"ID", 40, true}, TLayout{"NAME", 30, true}, TLayout{"PRICE", 60, true},
                                   TLayout{"QTY", 70, true}}; // "Наименование" stored too narrow
    g->ApplyLayout(stored);
    g->show();
    QCoreApplication::processEvents();
    QStringList drawn;
    for (const TDrawnText &t : DrawnTexts(*g->horizontalHeader()))
        drawn << t.Text;
    EXPECT_TRUE(drawn.contains("Наименование")) << drawn.join('|').toStdString();
    // No room: the stored width stays and the title is cut.
    g->ApplyLayout({TLayout{"ID", 40, true}, TLayout{"NAME", 30, true}, TLayout{"PRICE", 60, true},
                    TLayout{"QTY", 1000, true}});
    QCoreApplication::processEvents();
    EXPECT_EQ(g->columnWidth(1), 30);
    EXPECT_TRUE(Header(*g).SectionText(1).contains(QChar(0x2026)));
}

TEST_F(GridTitlesTest, MoneyIsDrawnWithTwoDecimalsBesideItsButton)
{
    // The first price is a decimal that falls just short of 82980.55 and has to be shown rounded;
    // the other two would lose their final zeros without the fixed two places.
    Exec("update GOODS_T set PRICE = 82980.54999999999 where ID = 1");
    Exec("update GOODS_T set PRICE = 1641.6 where ID = 2");
    Exec("update GOODS_T set PRICE = 2052 where ID = 3");
    Ds->Close();
    Ds->Open();
    TDBGrid g;
    g.resize(700, 300);
    g.AddColumn("NAME", "Наименование", 150);
    TDBGridColumn &price = g.AddColumn("PRICE", "Цена", 30);
    price.Footer = TFooterKind::Sum;
    price.EditButton = true;
    // Gives PRICE its two-decimal format without a DisplayFormat on the column.
    g.SetMoneyColumns({"PRICE"});
    g.ApplyLayout({TLayout{"NAME", 150, true}, TLayout{"PRICE", 30, true}}); // a stored width too narrow
    g.SetDataSet(Ds.get());
    g.SetReadOnly(false);
    g.show();
    QCoreApplication::processEvents();
    const QList<TDrawnText> cells = DrawnTexts(*g.viewport());
    const QStringList expected = {"82980,55", "1641,60", "2052,00", "41,00"};
    for (int r = 0; r < expected.size(); ++r) {
        const QRect button = TDBGrid::EditButtonRect(g.visualRect(g.model()->index(r, 1)));
        QString text;
        for (const TDrawnText &t : CellTexts(cells, g, r, 1)) {
            // These dots are the caption of the edit button, drawn in the same cell, and are no
            // part of the number.
            if (t.Text == "...")
                continue;
            text += t.Text;
            // The number has to end where the button begins, with half a pixel of tolerance
            // because text rectangles are fractional. The stored width of 30 cannot hold both, so
            // the column must have been widened.
            EXPECT_LE(t.Rect.right(), button.left() + 0.5) << r << ": drawn under its button";
        }
        EXPECT_EQ(text, expected[r]) << r;
    }
    // The editor and the footer take the same format.
    EXPECT_EQ(g.model()->data(g.model()->index(1, 1), Qt::EditRole).toString(), "1641,60");
    QStringList grid;
    for (const TDrawnText &t : DrawnTexts(g))
        grid << t.Text;
    // The footer's sum over all eight rows: 82980.55 + 1641.60 + 2052.00 for the changed ones and
    // 41.00 + 51.25 + 61.50 + 71.75 + 82.00 for the rest make 86981.65.
    EXPECT_TRUE(grid.contains("86981,65")) << grid.join('|').toStdString();
}

// Rows written before the columns' rules (a price of 1e300, an amount beyond what a double holds to the
// kopeck) are drawn as a mark in a narrow column, in cells and footers alike; ordinary values are drawn as
// they always were.
TEST_F(GridTitlesTest, NumbersTooLargeForTheirColumnAreDrawnAsAMark)
{
    Exec("update GOODS_T set PRICE = 1e300 where ID = 1");
    Exec("update GOODS_T set PRICE = -1.7e308 where ID = 2");
    // Near 1e15 neighbouring doubles are 0.125 apart, so hundredths cannot be told any more and
    // the mark is due. At 999999999999.99 in the next row the distance is about 0.0001, and the
    // number is still shown in full.
    Exec("update GOODS_T set PRICE = 1e15 where ID = 3");
    Exec("update GOODS_T set PRICE = 999999999999.99 where ID = 4");
    Exec("update GOODS_T set PRICE = -82980.54999999999 where ID = 5");
    Ds->Close();
    Ds->Open();
    TDBGrid g;
    g.resize(700, 300);
    g.AddColumn("NAME", "Наименование", 150);
    TDBGridColumn &money = g.AddColumn("PRICE", "Цена", 30);
    money.Footer = TFooterKind::Sum;
    g.SetMoneyColumns({"PRICE"});
    // A second column over the same field, with its own format, shows that the mark does not
    // depend on the money format.
    g.AddColumn("PRICE", "Цена по формату", 30).DisplayFormat = "0.###";
    g.SetDataSet(Ds.get());
    g.show();
    QCoreApplication::processEvents();

    const QList<TDrawnText> cells = DrawnTexts(*g.viewport());
    const struct {
        QString Money, Formatted;
    } expected[] = {
        {"###", "###"}, {"###", "###"}, {"###", "###"}, {"999999999999,99", "999999999999,99"},
        {"-82980,55", "-82980,55"}, {"61,50", "61,5"}, {"71,75", "71,75"}, {"82,00", "82"},
    };
    for (int r = 0; r < int(std::size(expected)); ++r) {
        for (int c : {1, 2}) {
            QString text;
            for (const TDrawnText &t : CellTexts(cells, g, r, c))
                text += t.Text;
            EXPECT_EQ(text.toStdString(), (c == 1 ? expected[r].Money : expected[r].Formatted).toStdString())
                << r << "/" << c;
            // CellText has to agree with what is painted, since printing and other readers take
            // their texts from it.
            EXPECT_EQ(g.CellText(r, c).toStdString(), text.toStdString()) << r << "/" << c;
        }
    }
    // The columns are as wide as the ordinary numbers need, not hundreds of digits.
    EXPECT_LT(g.columnWidth(1), g.CellWidth(1, "9999999999999999,99"));
    EXPECT_LT(g.columnWidth(2), g.CellWidth(2, "9999999999999999,99"));
    // A sum over such a row cannot be told: its footer shows the mark too.
    EXPECT_EQ(g.FooterText(1), "###");
    QStringList drawn;
    for (const TDrawnText &t : DrawnTexts(g))
        drawn << t.Text;
    // No text anywhere in the grid, header and footer included, may hold a run of seventeen
    // digits, which would be a large number written out.
    EXPECT_FALSE(drawn.filter(QRegularExpression("\\d{17}")).size()) << drawn.join('|').toStdString();

    // Without them the footer sums as before.
    Exec("update GOODS_T set PRICE = 1 where ID <= 3");
    Ds->Close();
    Ds->Open();
    // Three rows of 1 and the five others: 3 + 999999999999.99 - 82980.55 + 61.50 + 71.75 + 82.00
    // = 999999917237.69. The mark goes away with the values that caused it, so it is decided anew
    // for the reopened rows.
    EXPECT_EQ(g.FooterText(1), "999999917237,69");
}
