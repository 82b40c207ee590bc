// The grid's model over a data set that reads on demand: Qt's model rules, big results, the look.
#include "GridFixture.h"
#include "core/Dialogs.h"
#include "core/Money.h"
#include "core/Vat.h"
#include "core/grid/DBGridPrinter.h"
#include "core/report/PreviewPage.h"
#include "core/report/ReportPainter.h"
#include "support/PeakMemory.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QPrintPreviewWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <malloc.h>

namespace {

// Failures QAbstractItemModelTester reports as warnings.
QStringList ModelTestFailures;
QtMessageHandler PreviousHandler = nullptr;

void CollectModelTestFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "qt.modeltest" && type == QtWarningMsg)
        ModelTestFailures << message;
    else if (PreviousHandler)
        PreviousHandler(type, context, message);
}

// The resident size with the memory freed so far given back, so that a difference is what is held.
qint64 ResidentBytes()
{
    malloc_trim(0);
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

} // namespace

class DBGridFetchTest : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        ModelTestFailures.clear();
        PreviousHandler = qInstallMessageHandler(CollectModelTestFailures);
    }
    void TearDown() override
    {
        qInstallMessageHandler(PreviousHandler);
        GridFixture::TearDown();
    }
    Dialogs::TScriptedDialogs Answers; // no message box may wait for a click

    void NoTotals()
    {
        for (int c = 0; c < Grid->ColumnCount(); ++c)
            Grid->Column(c).Footer = TFooterKind::None;
        Grid->ColumnsChanged();
    }
};

TEST_F(DBGridFetchTest, ModelFollowsQtRulesThroughFetchEditAndReset)
{
    NoTotals();
    Ds->FetchBatch = 3;
    Ds->InsertSQL = "insert into GOODS_T (ID, NAME) values (:ID, :NAME)";
    Ds->Close();
    Ds->Open();
    QAbstractItemModel *m = Grid->model();
    EXPECT_EQ(m->rowCount(), 3) << "the first batch";
    EXPECT_TRUE(m->canFetchMore(QModelIndex()));
    // The tester reads on through fetchMore as it checks the rows.
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(m->flags(QModelIndex()), Qt::NoItemFlags);
    Grid->resize(600, 400);
    Grid->show();
    QTRY_VERIFY_WITH_TIMEOUT(!m->canFetchMore(QModelIndex()), 5000); // the view reads what it shows
    EXPECT_EQ(m->rowCount(), 8);
    // This tester version fetches inside its own reset check: resets read everything from here on.
    Ds->FetchBatch = 100;

    Grid->SetReadOnly(false);
    Ds->SetRecNo(2);
    Ds->Insert();
    Ds->FieldByName("ID").SetAsInteger(100);
    Ds->FieldByName("NAME").SetAsString("Новый");
    EXPECT_EQ(Grid->CellText(1, 1), "Новый");
    Ds->Post();
    Ds->Append();
    Ds->Cancel();
    EXPECT_TRUE(m->setData(m->index(3, 1), "Изменён"));
    Ds->Post();
    Ds->SetRecNo(4);
    Ds->Delete();
    EXPECT_EQ(m->rowCount(), 8);
    Ds->Refresh();
    Grid->MoveColumn(0, 2);
    Ds->Close();
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_FALSE(m->canFetchMore(QModelIndex()));
    Ds->Open();
    Ds->Last();
    EXPECT_EQ(m->rowCount(), 8);
    EXPECT_EQ(Grid->currentIndex().row(), 7);
    EXPECT_TRUE(ModelTestFailures.isEmpty()) << ModelTestFailures.join("\n").toStdString();
    EXPECT_TRUE(Answers.Texts(Dialogs::Kind::Error).isEmpty()) << Answers.Texts(Dialogs::Kind::Error).join("\n").toStdString();
}

TEST_F(DBGridFetchTest, TotalsInFootersAndPrintingReadTheWholeResult)
{
    Ds->FetchBatch = 3;
    Ds->Close();
    Ds->Open();
    EXPECT_TRUE(Ds->AllFetched()) << "the price column sums every row";
    EXPECT_EQ(Grid->FooterText(2), "369,00");

    NoTotals();
    Ds->Close();
    Ds->Open();
    EXPECT_EQ(Grid->RowCount(), 3);
    Grid->Column(1).Footer = TFooterKind::Count;
    Grid->ColumnsChanged();
    EXPECT_EQ(Grid->FooterText(1), "8");

    // Printing takes the whole list too.
    NoTotals();
    Ds->Close();
    Ds->Open();
    ASSERT_EQ(Grid->RowCount(), 3);
    TDBGridPrinter printer(Grid.get());
    EXPECT_EQ(printer.GridPrint().Rows.size(), 8);
}

// A big list comes from a selectable procedure, so that making it takes no time.
TEST_F(DBGridFetchTest, BigResultShowsItsFirstScreenWithoutReadingTheRest)
{
    const int total = 300000;
    Exec(QString("create procedure BIG_LIST returns (ID integer, NAME varchar(60), PRICE double precision) as "
                 "begin ID = 0; while (ID < %1) do begin ID = ID + 1; NAME = 'Goods number ' || ID; "
                 "PRICE = ID * 0.25; suspend; end end")
             .arg(total));
    NoTotals();
    Ds->Close();
    Ds->SelectSQL = "select ID, NAME, PRICE from BIG_LIST";
    Ds->RefreshSQL.clear();
    Ds->ModifySQL.clear();
    Grid->resize(600, 400);
    Grid->show();

    const qint64 before = ResidentBytes();
    QElapsedTimer timer;
    timer.start();
    Ds->Open();
    QApplication::processEvents();
    const qint64 openMs = timer.elapsed();
    const qint64 grown = ResidentBytes() - before;
    EXPECT_LE(Ds->RecordCount(), 2 * Ds->FetchBatch) << "the first screen, not the list";
    EXPECT_LT(openMs, 3000);
    if (MemoryBoundsApply) {
        EXPECT_LT(grown, 30 << 20) << grown;
    }
    EXPECT_EQ(Grid->CellText(0, 1), "Goods number 1");

    // Scrolling to the bottom reads the next batch; Ctrl+End reads the rest.
    const int shown = Ds->RecordCount();
    Grid->verticalScrollBar()->setValue(Grid->verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(Ds->RecordCount() > shown, 5000);
    const long peakBefore = ProcessStatusKb("VmHWM");
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    timer.restart();
    QApplication::sendEvent(Grid.get(), &end);
    QApplication::processEvents();
    const qint64 endMs = timer.elapsed();
    EXPECT_EQ(Ds->RecordCount(), total);
    if (MemoryBoundsApply) {
        const qint64 held = ResidentBytes() - before;
        EXPECT_LT(held / total, 400) << "bytes a row of three fields takes";
        // Each row is held once on the way: the peak grows by what stays held, not twice that.
        const qint64 peakGrown = (ProcessStatusKb("VmHWM") - peakBefore) * 1024;
        EXPECT_LT(peakGrown, held + (30 << 20)) << peakGrown << " " << held;
    }
    // Moving to the end costs what reading the rows costs, the grid adding little to it.
    if (MemoryBoundsApply) {
        TIBDataSet plain(&Db, Tr.get());
        plain.SelectSQL = Ds->SelectSQL;
        timer.restart();
        plain.Open();
        plain.FetchAll();
        const qint64 readMs = timer.elapsed();
        EXPECT_EQ(plain.RecordCount(), total);
        EXPECT_LT(endMs, 3 * readMs + 2000) << endMs << " ms for Ctrl+End, " << readMs << " ms to read the rows";
    }
    EXPECT_TRUE(Ds->AllFetched());
    EXPECT_EQ(Grid->currentIndex().row(), total - 1);
    EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), total);
    EXPECT_EQ(Grid->CellText(total - 1, 2), "75000,00");
}

TEST_F(DBGridFetchTest, SelectedRowStaysVisibleAndReadableOverRowColours)
{
    QPalette pal = Grid->palette();
    pal.setColor(QPalette::Highlight, QColor(0, 0, 128));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    Grid->setPalette(pal);
    auto luminance = [](const QColor &c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };

    // No callback: the palette's selection as it is.
    TCellParams plain = Grid->PaintParams(0, 1, true);
    EXPECT_EQ(plain.Background, QColor(0, 0, 128));
    EXPECT_EQ(plain.TextColor, QColor(Qt::white));

    // A row colour set whether selected or not, and a dark text colour.
    Grid->OnGetCellParams = [](TDBGrid &, int, const TDBGridColumn &, TCellParams &p) {
        p.Background = QColor(192, 192, 192);
        p.TextColor = QColor(0, 0, 128);
    };
    const TCellParams unselected = Grid->PaintParams(0, 1, false);
    EXPECT_EQ(unselected.Background, QColor(192, 192, 192));
    EXPECT_EQ(unselected.TextColor, QColor(0, 0, 128));
    const TCellParams selected = Grid->PaintParams(0, 1, true);
    EXPECT_NE(selected.Background, unselected.Background) << "the selection shows";
    EXPECT_GT(std::abs(luminance(selected.TextColor) - luminance(selected.Background)), 0.4) << "and reads";

    // A colour of its own for the selected row is kept.
    Grid->OnGetCellParams = [](TDBGrid &, int, const TDBGridColumn &, TCellParams &p) {
        p.Background = p.Selected ? QColor(171, 196, 255) : QColor(255, 255, 0);
    };
    EXPECT_EQ(Grid->PaintParams(0, 1, true).Background, QColor(171, 196, 255));
    EXPECT_EQ(Grid->PaintParams(0, 1, true).TextColor, QColor(Qt::black)) << "white on light blue would not read";

}

TEST_F(DBGridFetchTest, TitlesTooLongForTheirColumnLoseTheirEnd)
{
    auto *header = dynamic_cast<TDBGridHeader *>(Grid->horizontalHeader());
    ASSERT_NE(header, nullptr);
    Grid->show();
    EXPECT_EQ(header->SectionText(1), "Наименование");
    Grid->setColumnWidth(1, header->fontMetrics().horizontalAdvance("Наименование") / 2);
    const QString cut = header->SectionText(1);
    EXPECT_TRUE(cut.startsWith("На") && cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(header->fontMetrics().horizontalAdvance(cut), Grid->columnWidth(1));
    Grid->grab(); // painted with the cut title
}

// Printing a long list: its pages are found first with the progress in sight, then laid out only as the
// preview shows them; a few pages are held at a time, the pages equal those of the list laid out whole,
// and none is held once the preview has closed.
TEST_F(DBGridFetchTest, APrintOfThousandsOfPagesHoldsAFewAndLetsThemGo)
{
    const int total = 100000;
    Exec(QString("create procedure LONG_LIST returns (ID integer, NAME varchar(60), PRICE double precision) as "
                 "begin ID = 0; while (ID < %1) do begin ID = ID + 1; NAME = 'Товар номер ' || ID; "
                 "PRICE = ID * 0.25; suspend; end end")
             .arg(total));
    NoTotals();
    Ds->Close();
    Ds->SelectSQL = "select ID, NAME, PRICE from LONG_LIST";
    Ds->RefreshSQL.clear();
    Ds->ModifySQL.clear();
    Grid->Column(3).Visible = false;
    Grid->Column(4).Visible = false;
    Ds->Open();
    Ds->FetchAll();
    TDBGridPrinter printer(Grid.get());
    printer.Title = "Список";

    const long rssBefore = ProcessStatusKb("VmRSS");
    const long peakBefore = ProcessStatusKb("VmHWM");
    int pages = 0, heldWhileShown = -1, lastNumber = 0;
    QImage lastShown;
    Answers.AnswerDialog([&](QDialog &dialog) {
        dialog.show();
        auto *view = dialog.findChild<QPrintPreviewWidget *>();
        if (!view || !QTest::qWaitFor([&] { return !Report::PreviewPages(*view).isEmpty(); }, 30000))
            return int(QDialog::Rejected);
        QList<TPreviewPage *> shown = Report::PreviewPages(*view);
        pages = shown.size();
        lastNumber = shown.last()->Number();
        view->setCurrentPage(pages);
        if (!QTest::qWaitFor([&] { return shown.last()->Draws() > 0; }, 30000))
            return int(QDialog::Rejected);
        lastShown = shown.last()->Image();
        heldWhileShown = TBandedReport::PagesHeld();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(printer.Preview(), int(QDialog::Accepted));
    EXPECT_EQ(Answers.Unanswered, 0);
    const long pagedPeak = (ProcessStatusKb("VmHWM") - std::max(peakBefore, rssBefore)) * 1024L;
    EXPECT_GE(heldWhileShown, 1);
    EXPECT_LE(heldWhileShown, 3);
    EXPECT_EQ(TBandedReport::PagesHeld(), 0) << "the pages go with the preview";

    // The list laid out whole, as it printed before: the same pages.
    const long rssEager = ProcessStatusKb("VmRSS");
    const TReportDocument whole = Report::LayoutGrid(printer.GridPrint());
    const long eagerHeld = (ProcessStatusKb("VmRSS") - rssEager) * 1024L;
    ASSERT_GT(whole.Pages.size(), 1500);
    EXPECT_EQ(pages, whole.Pages.size());
    EXPECT_EQ(lastNumber, whole.Pages.size());
    ASSERT_FALSE(lastShown.isNull());
    QImage eager(lastShown.size(), lastShown.format());
    eager.setDotsPerMeterX(lastShown.dotsPerMeterX());
    eager.setDotsPerMeterY(lastShown.dotsPerMeterY());
    eager.fill(Qt::white);
    Report::Paint(whole, eager, int(whole.Pages.size()));
    EXPECT_TRUE(eager == lastShown) << "the last page as laid out whole";
    if (MemoryBoundsApply) {
        EXPECT_LT(pagedPeak, eagerHeld / 2) << pagedPeak << " bytes at the peak of the preview, " << eagerHeld
                                            << " held by the list laid out whole";
    }
}

// Ctrl+End over a long result, with and without calculated fields and sums in the footer: the rows (their
// calculated values too), the sums and the current row are those of a full read, and the rows held take less than
// the same rows read batch by batch.
TEST_F(DBGridFetchTest, CtrlEndOverALongResultHoldsItsRowsPacked)
{
    const int total = 40000;
    // As the lines of a discrepancy report: names, quantities and sums of two documents.
    Exec(QString("create procedure LONG_GOODS returns (ID integer, NAME varchar(80), PRICE numeric(18,2), QTY integer, "
                 "OQTY integer, OSUM numeric(18,2), NQTY integer, NSUM numeric(18,2)) as "
                 "begin ID = 0; while (ID < %1) do begin ID = ID + 1; NAME = 'Анальгин таблетки 500 мг №' || ID; "
                 "PRICE = ID * 0.37; QTY = iif(mod(ID, 3) = 0, null, mod(ID, 50)); OQTY = mod(ID, 7); "
                 "OSUM = OQTY * PRICE; NQTY = mod(ID, 5); NSUM = NQTY * PRICE; suspend; end end")
             .arg(total));
    const QString select = "select * from LONG_GOODS";
    // As the report's prices: a line's sum over its quantity (none without one); and a text of the row's values.
    const auto calculated = [](TIBDataSet &ds) {
        ds.AddCalcField("OPRICE", TFieldType::Float);
        ds.AddCalcField("LABEL", TFieldType::String);
        ds.OnCalcFields = [](TIBDataSet &row) {
            const qlonglong quantity = row.FieldByName("OQTY").AsInt64();
            row.FieldByName("OPRICE").SetAsFloat(quantity != 0 ? RoundFrac(100, row.FieldByName("OSUM").AsFloat() / quantity) : 0.0);
            row.FieldByName("LABEL").SetAsString(row.FieldByName("NAME").AsString().right(6) + " x" +
                                                 row.FieldByName("QTY").AsString());
        };
    };
    // The full reads: every row batch by batch, each measured before any other is let go.
    TIBDataSet plainRead(&Db, Tr.get()), calcRead(&Db, Tr.get());
    TIBDataSet *full[2] = {&plainRead, &calcRead};
    qint64 fullHeld[2];
    for (const bool calc : {false, true}) {
        const qint64 rssBefore = ResidentBytes();
        TIBDataSet &f = *full[calc];
        f.SelectSQL = select;
        if (calc)
            calculated(f);
        f.Open();
        while (f.FetchMore() > 0) {
        }
        fullHeld[calc] = ResidentBytes() - rssBefore;
        ASSERT_EQ(f.RecordCount(), total);
    }
    const int oprice = calcRead.FieldIndex("OPRICE");
    ASSERT_EQ(oprice, 8);
    // ID 40000: OQTY 40000 mod 7 = 2.
    ASSERT_EQ(calcRead.Value(total - 1, oprice).toDouble(), RoundFrac(100, total * 0.37)) << "the calculation itself";
    TMoneySum sum, opriceSum;
    for (int r = 0; r < total; ++r) {
        sum.Add(plainRead.Value(r, 2).toDouble());
        opriceSum.Add(calcRead.Value(r, oprice).toDouble());
    }

    for (const bool calc : {false, true}) {
        const TIBDataSet &plain = *full[calc];
        const int fields = plain.FieldCount();
        Ds->Close();
        if (calc) {
            calculated(*Ds);
            Grid->AddColumn("OPRICE", "Цена заказа", 80).Money = true;
        }
        for (const bool totals : {false, true}) {
            SCOPED_TRACE(QString("%1, %2").arg(calc ? "calculated fields" : "no calculated field",
                                                 totals ? "sums in the footer" : "no footer")
                             .toStdString());
            NoTotals();
            Grid->Column(2).Money = true;
            if (totals) {
                Grid->Column(2).Footer = TFooterKind::Sum;
                if (calc)
                    Grid->Column(Grid->ColumnCount() - 1).Footer = TFooterKind::Sum;
            }
            Grid->ColumnsChanged();
            Ds->Close();
            Ds->SelectSQL = select;
            Ds->RefreshSQL.clear();
            Ds->ModifySQL.clear();
            Grid->resize(600, 400);
            Grid->show();
            const qint64 before = ResidentBytes();
            Ds->Open();
            QApplication::processEvents();
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QElapsedTimer timer;
            timer.start();
            QApplication::sendEvent(Grid.get(), &end);
            QApplication::processEvents();
            const qint64 endMs = timer.elapsed();
            const qint64 held = ResidentBytes() - before;
            ASSERT_EQ(Ds->RecordCount(), total);
            ASSERT_EQ(Ds->FieldCount(), fields);
            EXPECT_EQ(Grid->currentIndex().row(), total - 1);
            EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), total);
            for (int r = 0; r < total; ++r)
                for (int f = 0; f < fields; ++f)
                    ASSERT_EQ(Ds->Value(r, f), plain.Value(r, f)) << r << " " << f;
            EXPECT_EQ(Grid->CellText(total - 1, 1), QString::fromUtf8("Анальгин таблетки 500 мг №%1").arg(total));
            EXPECT_EQ(Grid->CellText(total - 1, 2), FormatSettings().MoneyToStr(total * 0.37));
            EXPECT_EQ(Grid->CellText(total - 1, 3), "0");
            EXPECT_EQ(Grid->CellText(total - 2, 3), "") << "null";
            if (totals) {
                EXPECT_EQ(Grid->FooterText(2), FormatSettings().MoneyToStr(sum.Value()));
            }
            if (calc) {
                // The current row's fields, and a row's as the grid shows it.
                EXPECT_EQ(Ds->FieldByName("OPRICE").Value(), plain.Value(total - 1, oprice));
                EXPECT_EQ(Ds->FieldByName("LABEL").Value(), plain.Value(total - 1, oprice + 1));
                EXPECT_EQ(Grid->CellText(total - 3, Grid->ColumnCount() - 1),
                          FormatSettings().MoneyToStr(plain.Value(total - 3, oprice).toDouble()));
                if (totals) {
                    EXPECT_EQ(Grid->FooterText(Grid->ColumnCount() - 1), FormatSettings().MoneyToStr(opriceSum.Value()));
                }
                // Editing a row held packed: its calculated values as read, made anew as it changes, and back as
                // read when the edit is cancelled.
                const int row = total / 2 + 3;
                Ds->SetRecNo(row + 1);
                Ds->Edit();
                EXPECT_EQ(Ds->FieldByName("OPRICE").Value(), plain.Value(row, oprice));
                EXPECT_EQ(Ds->FieldByName("LABEL").Value(), plain.Value(row, oprice + 1));
                Ds->FieldByName("OQTY").SetAsInteger(1);
                EXPECT_EQ(Ds->FieldByName("OPRICE").AsFloat(), RoundFrac(100, Ds->FieldByName("OSUM").AsFloat()));
                Ds->Cancel();
                for (int f = 0; f < fields; ++f)
                    EXPECT_EQ(Ds->Value(row, f), plain.Value(row, f)) << f;
            }
            EXPECT_LT(endMs, 10000);
            if (MemoryBoundsApply) {
                EXPECT_LT(held, fullHeld[calc] * 2 / 3)
                    << held << " bytes held after Ctrl+End, " << fullHeld[calc] << " by the full read";
            }
        }
    }
}
