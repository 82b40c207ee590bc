#include "orders/OrderJornalFormUnit.h"

#include "OrderDocFixture.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/UniteOrderFormUnit.h"
#include "core/grid/DBGridPrinter.h"
#include "support/DrawnTexts.h"
#include "support/PdfWords.h"
#include "support/PostedInput.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QListWidget>
#include <QToolButton>
#include <QRegularExpression>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>

using Dialogs::Button;
using Dialogs::Kind;

class OrderJornalTest : public OrderDocFixture {
protected:
    void SetUp() override
    {
        OrderDocFixture::SetUp();
        // 1: point 1, Протек edited 20 + Катрен prepared 7.  2: point 2, Протек sent 10.
        // 3: point 1, Катрен edited 6.  4: no lines.  5: after the period.
        AddOrder(1, 1, D1, 1, "первый", QTime(9, 0));
        AddPart(1, 1, 1, 1);
        AddPart(2, 1, 2, 2);
        AddOrderLine(1, 1, 1, 10, 2, 10);
        AddOrderLine(2, 1, 2, 20, 1, 7);
        AddOrder(2, 2, D1, 2, QString(), QTime(11, 0));
        AddPart(3, 2, 1, 3);
        AddOrderLine(3, 2, 1, 11, 4, 2.5);
        AddOrder(3, 3, D2, 1);
        AddPart(4, 3, 2, 1);
        AddOrderLine(4, 3, 2, 21, 2, 3);
        AddOrder(4, 4, D2, 1);
        AddOrder(5, 5, D2.addDays(40), 1);
        AddPart(5, 5, 1, 1);
        AddOrderLine(5, 5, 1, 10, 1, 10);
        GlobalVars->OrderJornalBeginningDate = D1;
        GlobalVars->OrderJornalEndDate = D2;
        GlobalVars->OrderJornalPointID = 0;
        GlobalVars->OrderJornalSupplierID = 0;
        GlobalVars->FOrderJornalStatusID = 0;
        GlobalVars->OrderJornalID = 0;
        GlobalVars->OrderJornalMode = 0;
    }
    void TearDown() override
    {
        delete OrderDocForm.data();
        delete Jornal.data();
        OrderDocFixture::TearDown();
    }
    TOrderJornalForm *Open()
    {
        Jornal = OrderJornalForm = new TOrderJornalForm(nullptr, &Panel);
        EXPECT_TRUE(Jornal->Init());
        Jornal->show();
        return Jornal;
    }
    QVariantList Ids() { return Column(Jornal->View() ? Jornal->IBQueryHeader : Jornal->IBQuerySummary, "ID"); }
    // Parts of one order come in no particular order.
    QList<int> SortedIds()
    {
        QList<int> ids;
        for (const QVariant &v : Ids())
            ids << v.toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static QList<int> Ints(const QVariantList &values)
    {
        QList<int> ids;
        for (const QVariant &v : values)
            ids << v.toInt();
        return ids;
    }
    void Choose(QComboBox *combo, int id)
    {
        combo->setCurrentIndex(combo->findData(id));
        emit combo->activated(combo->currentIndex());
    }

    const QDate D1{2026, 3, 1};
    const QDate D2{2026, 3, 5};
    Dialogs::TScriptedDialogs Script;
    QPointer<TOrderJornalForm> Jornal;
};

TEST_F(OrderJornalTest, FiltersOfBothViews)
{
    Open();
    // Without lines or outside the period an order is not listed; the newest is current.
    EXPECT_EQ(Ids(), QVariantList({1, 2, 3}));
    EXPECT_EQ(Jornal->CurrentOrderID(), 3);
    EXPECT_EQ(Column(Jornal->IBQuerySummary, "ZSUM"), QVariantList({27.0, 10.0, 6.0}));

    struct Case {
        int Point, Supplier, Status;
        QVariantList Summary, Parts;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, {1, 3}, {1, 2, 4}}, {0, 1, 0, {1, 2}, {1, 3}}, {0, 0, 2, {1}, {2}},
        {0, 2, 1, {3}, {4}},          {2, 2, 0, {}, {}},          {0, 0, 0, {1, 2, 3}, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1/%2/%3").arg(c.Point).arg(c.Supplier).arg(c.Status).toStdString());
        Jornal->SetPointFilter(c.Point);
        Jornal->SetSupplierFilter(c.Supplier);
        Jornal->SetStatusFilter(c.Status);
        Jornal->SetView(TOrderJornalForm::SummaryView);
        EXPECT_EQ(Ids(), c.Summary);
        Jornal->SetView(TOrderJornalForm::SupplierView);
        EXPECT_EQ(SortedIds(), Ints(c.Parts));
    }
    // With the status filter 2 the summary sums the prepared parts only.
    Choose(Jornal->DBLookupComboBoxStatus, 2);
    EXPECT_EQ(GlobalVars->FOrderJornalStatusID, 2);
    Jornal->SetView(TOrderJornalForm::SummaryView);
    EXPECT_EQ(Column(Jornal->IBQuerySummary, "ZSUM"), QVariantList{7.0});
    EXPECT_EQ(Jornal->RegisterHeader(),
              QStringList({"", "Статус:        Подготовлен", "За период с  01.03.2026 по 05.03.2026"}));
    Jornal->FltStatusClear->trigger();
    EXPECT_EQ(GlobalVars->FOrderJornalStatusID, 0);
    EXPECT_EQ(Jornal->RegisterHeader(), QStringList({"", "За период с  01.03.2026 по 05.03.2026"}));

    // A period start after its end: empty, no error.
    Jornal->SetBeginningDate(D2.addDays(1));
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_EQ(Jornal->CurrentOrderID(), 0);
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty());
}

TEST_F(OrderJornalTest, ViewSwitchFollowsTheOrderAndReopeningRestoresEverything)
{
    Open();
    Jornal->LocateOrder(1, 0);
    Jornal->SetView(TOrderJornalForm::SupplierView);
    EXPECT_EQ(Jornal->CurrentOrderID(), 1);
    EXPECT_NE(Jornal->CurrentSupplierID(), 0);
    EXPECT_TRUE(Jornal->DocUNITE->isEnabled());
    Jornal->LocateOrder(3, 2);
    EXPECT_EQ(Jornal->IBQueryHeader->FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(Jornal->HighlightOrderID, 3);
    Jornal->SetView(TOrderJornalForm::SummaryView);
    EXPECT_EQ(Jornal->CurrentOrderID(), 3);
    EXPECT_EQ(Jornal->CurrentSupplierID(), 0);
    EXPECT_FALSE(Jornal->DocUNITE->isEnabled());

    Jornal->SetView(TOrderJornalForm::SupplierView);
    Jornal->LocateOrder(2, 0);
    Choose(Jornal->DBLookupComboBoxSuppliers, 1);
    delete Jornal.data();
    EXPECT_EQ(GlobalVars->OrderJornalID, 2);
    EXPECT_EQ(GlobalVars->OrderJornalMode, 1);
    Open();
    EXPECT_EQ(Jornal->View(), TOrderJornalForm::SupplierView);
    EXPECT_EQ(Jornal->DBLookupComboBoxSuppliers->currentText(), "Протек");
    EXPECT_EQ(SortedIds(), QList<int>({1, 3}));
    EXPECT_EQ(Jornal->CurrentOrderID(), 2);
}

TEST_F(OrderJornalTest, DeleteKeepsTheNeighbourCurrent)
{
    Open();
    // Summary view: the whole order; the row below becomes current.
    Jornal->LocateOrder(2, 0);
    Script.AnswerButton(Button::Yes);
    Jornal->DocDELETE->trigger();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{"Удалить документ?"});
    EXPECT_EQ(Ids(), QVariantList({1, 3}));
    EXPECT_EQ(Jornal->CurrentOrderID(), 3);
    EXPECT_EQ(Count("select count(*) from ORDER_SUMMARY where ID = 2"), 0);

    // Per-supplier view: only the part; from the last row the one above becomes current.
    Jornal->SetView(TOrderJornalForm::SupplierView);
    Jornal->LocateOrder(3, 2);
    TIBDataSet *parts = Jornal->IBQueryHeader;
    ASSERT_EQ(parts->RecNo(), parts->RecordCount());
    const int above = parts->Value(parts->RecNo() - 2, parts->FieldIndex("ID")).toInt();
    Script.AnswerButton(Button::Yes);
    Jornal->DocDELETE->trigger();
    EXPECT_EQ(SortedIds(), QList<int>({1, 2}));
    EXPECT_EQ(parts->FieldByName("ID").AsInteger(), above);
    Jornal->LocateOrder(1, 1);
    Script.AnswerButton(Button::Yes);
    Jornal->DocDELETE->trigger();
    EXPECT_EQ(Ids(), QVariantList({2}));
    EXPECT_EQ(Count("select count(*) from ORDER_HEADER where ORDERID = 1"), 1);

    // No answer: nothing happens.
    Script.AnswerButton(Button::No);
    Jornal->DocDELETE->trigger();
    EXPECT_EQ(Ids(), QVariantList({2}));
}

// Clicks and keys the user makes while the journal reads (its year, typed into the period's start) wait in the
// queue; when the rows come they are dropped, not delivered to the journal now shown: a click on "Удалить" and
// the Delete key in the grid start nothing. Afterwards the journal takes them again.
TEST_F(OrderJornalTest, ClicksMadeWhileItReadsReachNothing)
{
    Open();
    QToolButton *remove = ActionButton(Jornal, Jornal->DocDELETE);
    ASSERT_NE(remove, nullptr);
    const auto userInput = [&] { PostClickAndKey(remove, Jornal->CurrentGrid(), Qt::Key_Delete); };
    Jornal->DateTimePicker1->setFocus();
    // While the year's rows are read.
    const QMetaObject::Connection reading = QObject::connect(Jornal->IBQuerySummary, &TIBDataSet::dataReset, userInput);
    Jornal->SetBeginningDate(D1.addYears(-1));
    QObject::disconnect(reading);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Script.Shown.isEmpty()) << Script.AllTexts().join('\n').toStdString();
    EXPECT_EQ(Ids(), QVariantList({1, 2, 3}));

    Script.AnswerButton(Button::No).AnswerButton(Button::No);
    userInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList(2, QStringLiteral("Удалить документ?")));
}

TEST_F(OrderJornalTest, DocumentsCoverTheJournalAndReturnToTheirOrder)
{
    Open();
    Jornal->SetBeginningDate(D2.addDays(1));
    Jornal->SetEndDate(D2.addDays(2));
    ASSERT_EQ(Jornal->CurrentOrderID(), 0);
    for (QAction *a : {Jornal->DocEDIT, Jornal->DocCOPY, Jornal->DocUNITE, Jornal->DocDELETE})
        a->trigger();
    // "Объединить" is off in the summary view.
    EXPECT_FALSE(Jornal->DocUNITE->isEnabled());
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList(3, "Не выбран документ"));
    EXPECT_EQ(OrderDocForm, nullptr);

    // New orders are of today.
    Jornal->SetBeginningDate(D1);
    Jornal->SetEndDate(std::max(D2, QDate::currentDate()));
    Jornal->SetView(TOrderJornalForm::SupplierView);
    Jornal->LocateOrder(1, 2);
    Jornal->DocEDIT->trigger();
    ASSERT_NE(OrderDocForm, nullptr);
    EXPECT_TRUE(OrderDocForm->isVisible());
    EXPECT_FALSE(Jornal->PanelJornal->isVisible());
    EXPECT_EQ(OrderDocForm->TabSupplierID(), 2);

    // Closing the document shows the journal again on the order of its selected tab.
    OrderDocForm->SelectTab(1);
    OrderDocForm->DocCLOSEExecute();
    EXPECT_TRUE(Jornal->PanelJornal->isVisible());
    EXPECT_EQ(Jornal->IBQueryHeader->FieldByName("ID").AsInteger(), 1);

    // A copy of one part is a new order listed with that part only.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(OrderDocForm, nullptr);
    Jornal->DocCOPY->trigger();
    ASSERT_NE(OrderDocForm, nullptr);
    const int copy = OrderDocForm->OrderID;
    Script.AnswerButton(Button::Yes).AnswerButton(Button::Yes);
    OrderDocForm->DocSAVEExecute();
    EXPECT_EQ(Jornal->CurrentOrderID(), copy);
    EXPECT_EQ(Jornal->CurrentSupplierID(), 1);

    // The journal closes only when an open document agrees.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Jornal->DocNEW->trigger();
    ASSERT_NE(OrderDocForm, nullptr);
    Script.AnswerButton(Button::No);
    EXPECT_FALSE(Jornal->FormCloseQuery());
    Script.AnswerButton(Button::Yes);
    EXPECT_TRUE(Jornal->FormCloseQuery());
    EXPECT_EQ(OrderDocForm, nullptr);
}

TEST_F(OrderJornalTest, MergeFromThePartViewOpensANewOrder)
{
    AddPart(6, 3, 1, 1);
    AddOrderLine(6, 3, 1, 11, 1, 2.5);
    Open();
    Jornal->SetView(TOrderJornalForm::SupplierView);
    Jornal->LocateOrder(1, 1);
    Script.AnswerDialog([](QDialog &dialog) {
        auto &form = static_cast<TUniteOrderForm &>(dialog);
        for (int i = 0; i < form.CheckListBox1->count(); ++i)
            form.CheckListBox1->item(i)->setCheckState(Qt::Checked);
        form.BitBtnUniteClick();
        return form.result();
    });
    Jornal->DocUNITE->trigger();
    ASSERT_NE(OrderDocForm, nullptr);
    EXPECT_TRUE(OrderDocForm->isVisible());
    EXPECT_GT(OrderDocForm->OrderID, 5);
    EXPECT_EQ(OrderDocForm->DBLookupComboboxPOINT->currentText(), "Аптека 1");
    // The Протек parts of orders 1 and 3 moved into the new order.
    EXPECT_EQ(Column(OrderDocForm->IBQueryBODY, "GOODSID"), QVariantList({10, 11}));
}

// The printed register as poppler reads its PDF: every word under the page header lies inside one
// column of the grid, no two words overlap, dates and times are whole, and the status column holds
// the picture of every part's status.
TEST_F(OrderJornalTest, RegisterKeepsEveryTextInsideItsOwnColumn)
{
    Exec("update ORDER_HEADER set SENTDATE = :D, SENTTIME = '14:35:10', ACCEPTDATE = :D, ACCEPTTIME = '16:05:00', "
         "COMMENT = 'Доставить до обеда, пожалуйста' where ID = 3",
         {D1});
    Exec("update POINTS set NAME = 'Аптека на Садовой улице' where ID = 2");
    Open();
    Jornal->SetView(TOrderJornalForm::SupplierView);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("register.pdf"));
    int shown = 0;
    Script.AnswerDialog(PreviewToPdf(file, &shown));
    Jornal->Print->trigger();
    ASSERT_EQ(shown, 1);
    const TPdfText pdf = PdfWords(file);
    ASSERT_TRUE(pdf.Error.isEmpty()) << pdf.Error.toStdString();
    ASSERT_EQ(pdf.Pages.size(), 1);

    // The columns as printed, in points.
    const TGridPrint grid = TDBGridPrinter(Jornal->CurrentGrid()).GridPrint();
    QList<QPair<double, double>> columns;
    double x = grid.Page.PrintableRect().left();
    for (double w : Report::GridColumnWidths(grid)) {
        columns.append({MmToPt(x), MmToPt(x + w)});
        x += w;
    }
    ASSERT_EQ(columns.size(), 12);
    constexpr double Slack = 0.3; // pt
    auto columnOf = [&](const QRectF &box) {
        for (int c = 0; c < columns.size(); ++c)
            if (box.left() >= columns[c].first - Slack && box.right() <= columns[c].second + Slack)
                return c;
        return -1;
    };

    double titlesTop = 1e9;
    for (const TPdfWord &w : pdf.Words)
        if (w.Text == QStringLiteral("Номер"))
            titlesTop = std::min(titlesTop, w.Box.top());
    ASSERT_LT(titlesTop, 1e9);
    QMap<int, QStringList> inColumn;
    for (const TPdfWord &w : pdf.Words) {
        if (w.Box.bottom() < titlesTop)
            continue; // the page header
        const int c = columnOf(w.Box);
        EXPECT_GE(c, 0) << "\"" << w.Text.toStdString() << "\" crosses a column edge at " << w.Box.left() << ".."
                        << w.Box.right();
        inColumn[c] << w.Text;
    }
    for (int i = 0; i < pdf.Words.size(); ++i)
        for (int j = i + 1; j < pdf.Words.size(); ++j) {
            const QRectF a = pdf.Words[i].Box.adjusted(Slack, Slack, -Slack, -Slack);
            EXPECT_FALSE(a.intersects(pdf.Words[j].Box))
                << pdf.Words[i].Text.toStdString() << " overlaps " << pdf.Words[j].Text.toStdString();
        }
    // Titles, dates, times and names are whole, each in its own column.
    EXPECT_TRUE(inColumn[1].contains(QStringLiteral("01.03.2026"))) << inColumn[1].join(' ').toStdString();
    EXPECT_TRUE(inColumn[2].contains(QStringLiteral("11:00:00"))) << inColumn[2].join(' ').toStdString();
    EXPECT_TRUE(inColumn[7].contains(QStringLiteral("01.03.2026"))) << inColumn[7].join(' ').toStdString();
    EXPECT_TRUE(inColumn[8].contains(QStringLiteral("14:35:10"))) << inColumn[8].join(' ').toStdString();
    EXPECT_TRUE(inColumn[10].contains(QStringLiteral("16:05:00"))) << inColumn[10].join(' ').toStdString();
    EXPECT_TRUE(inColumn[4].contains(QStringLiteral("Садовой"))) << inColumn[4].join(' ').toStdString();
    EXPECT_TRUE(inColumn[3].join(QString()).contains(QStringLiteral("Статус"))) << inColumn[3].join(' ').toStdString();

    // One status picture per part, inside the status column.
    const TReportDocument doc = Report::LayoutGrid(grid);
    int pictures = 0;
    for (const TReportItem &item : doc.Pages.first().Items)
        if (item.Type == TReportItem::Kind::Picture && !item.Picture.isNull()) {
            ++pictures;
            EXPECT_GE(MmToPt(item.Rect.left()), columns[3].first);
            EXPECT_LE(MmToPt(item.Rect.right()), columns[3].second);
        }
    EXPECT_EQ(pictures, 4);
}

// Sums as drawn in both views, their footers and the printed register: two decimals, no binary tails.
TEST_F(OrderJornalTest, SumsAreDrawnAndPrintedWithTwoDecimals)
{
    AddOrderLine(6, 1, 1, 11, 3, 2252.6); // 6757.799999999999 in binary
    Open();
    Jornal->window()->resize(1400, 600);
    QCoreApplication::processEvents();
    const QRegularExpression money(QStringLiteral("^\\d+,\\d\\d$"));
    struct TView {
        int View;
        const char *Field;
        QStringList Sums; // every drawn sum of the column
        QString Footer;
    };
    const QList<TView> views = {{TOrderJornalForm::SummaryView, "ZSUM", {"10,00", "6,00", "6784,80"}, "6800,80"},
                                {TOrderJornalForm::SupplierView, "ORDERSUM", {"10,00", "6,00", "6777,80", "7,00"}, "6800,80"}};
    for (const TView &v : views) {
        Jornal->SetView(v.View);
        QCoreApplication::processEvents();
        TDBGrid &grid = *Jornal->CurrentGrid();
        const int column = grid.ColumnIndex(QLatin1String(v.Field));
        const QList<TDrawnText> cells = DrawnTexts(*grid.viewport());
        QStringList sums;
        for (int row = 0; row < grid.RowCount(); ++row)
            sums << CellText(cells, grid, row, column);
        sums.sort();
        QStringList expected = v.Sums;
        expected.sort();
        EXPECT_EQ(sums, expected) << v.Field;
        QStringList all;
        for (const TDrawnText &t : DrawnTexts(grid))
            all << t.Text;
        EXPECT_TRUE(all.contains(v.Footer)) << all.join('|').toStdString();
        // The register prints what the grid shows.
        QStringList printed;
        const TReportDocument printedDoc = Report::LayoutGrid(TDBGridPrinter(&grid).GridPrint());
        for (const TReportItem &item : printedDoc.Pages.first().Items)
            if (item.Type == TReportItem::Kind::Text && money.match(item.Text).hasMatch())
                printed << item.Text;
        for (const QString &sum : v.Sums)
            EXPECT_TRUE(printed.contains(sum)) << sum.toStdString() << " in " << printed.join('|').toStdString();
    }
}

// Sums of ten digits and more show every digit at the journal's size on a 1024 x 768 screen, in both
// views: cells far below the first rows, and a footer longer than every cell.
TEST_F(OrderJornalTest, LargeSumsShowEveryDigit)
{
    for (int n = 10; n < 130; ++n) {
        AddOrder(n, n, D2, 1);
        AddPart(n, n, 1, 1);
        if (n >= 120 && n < 129)
            AddOrderLine(n, n, 1, 10, 12, 99999999.99); // 1 199 999 999,88
        else
            AddOrderLine(n, n, 1, 10, 1, 1);
    }
    Open();
    Jornal->window()->resize(1024, 768);
    QCoreApplication::processEvents();
    for (const auto &[view, field] : {std::pair{int(TOrderJornalForm::SummaryView), "ZSUM"},
                                      std::pair{int(TOrderJornalForm::SupplierView), "ORDERSUM"}}) {
        Jornal->SetView(view);
        QCoreApplication::processEvents();
        TDBGrid &grid = *Jornal->CurrentGrid();
        const int column = grid.ColumnIndex(QLatin1String(field));
        int row = 0;
        while (row < grid.RowCount() && grid.FieldValue(row, QStringLiteral("ID")).toInt() != 120)
            ++row;
        ASSERT_GT(row, 100) << field;
        grid.scrollTo(grid.model()->index(row, column), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        EXPECT_EQ(CellText(DrawnTexts(*grid.viewport()), grid, row, column), QStringLiteral("1199999999,88")) << field;
        // The footer's sum is drawn whole within its column.
        const double left = grid.viewport()->x() + grid.columnViewportPosition(column);
        int footers = 0;
        for (const TDrawnText &t : DrawnTexts(grid))
            if (t.Text == QStringLiteral("10800000152,92")) {
                ++footers;
                EXPECT_GE(t.Rect.left(), left) << field;
                EXPECT_LE(t.Rect.right(), left + grid.columnWidth(column)) << field;
            }
        EXPECT_EQ(footers, 1) << field;
    }
}

// A year of orders: the journal opens on its last order, which stands whole above the footer and the
// horizontal scroll bar, and it stays so after a refresh and after the window narrows.
TEST_F(OrderJornalTest, CurrentRowInSightAtAYearsVolume)
{
    // 3000 orders of one line each over the period's five days.
    TIBTransaction t(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
    TIBQuery q(&DBModule->IBDatabase, &t);
    q.SetParamCheck(false); // the block's own variables
    q.SetSQL("execute block as declare i integer = 0; begin while (i < 3000) do begin "
         "insert into ORDER_SUMMARY (ID, DOCNOM, DOCDATE, DOCTIME, POINTID) "
         "values (100 + :i, 100 + :i, dateadd(mod(:i, 5) day to date '2026-03-01'), '08:00:00', 1); "
         "insert into ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) values (100 + :i, 100 + :i, 1, 1); "
         "insert into ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) "
         "values (100 + :i, 100 + :i, 1, 10, 1, 10); "
         "i = i + 1; end end");
    q.ExecSQL();
    t.Commit();
    Panel.window()->resize(1024, 700);
    Open();
    TDBGrid *grid = Jornal->CurrentGrid();
    ASSERT_TRUE(grid->HasFooter());
    auto rowInSight = [&grid]() -> testing::AssertionResult {
        const int row = grid->currentIndex().row();
        const int top = grid->rowViewportPosition(row), bottom = top + grid->rowHeight(row);
        if (row < 0 || top < 0 || bottom > grid->viewport()->height() || grid->viewport()->height() < 5 * (bottom - top))
            return testing::AssertionFailure() << "row " << row << " at " << top << ".." << bottom << " of "
                                               << grid->viewport()->height();
        return testing::AssertionSuccess();
    };
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), grid->RowCount() - 1);
    EXPECT_TRUE(rowInSight());
    for (const QSize size : {QSize(1024, 700), QSize(420, 500)}) {
        SCOPED_TRACE(size.width());
        Jornal->window()->resize(size);
        QCoreApplication::processEvents();
        // A column wider than the window: the horizontal bar under the footer.
        grid->horizontalHeader()->resizeSection(1, 2 * size.width());
        QCoreApplication::processEvents();
        Jornal->RefreshJornal();
        QCoreApplication::processEvents();
        ASSERT_EQ(grid->RowCount(), 3003);
        EXPECT_EQ(grid->currentIndex().row(), grid->RowCount() - 1);
        EXPECT_EQ(Jornal->CurrentOrderID(), Ids().last().toInt());
        EXPECT_TRUE(rowInSight());
    }
    EXPECT_TRUE(grid->horizontalScrollBar()->isVisible());

    // Opened afresh at that size, on the order it was left at.
    Jornal->LocateOrder(2000, 0);
    delete Jornal.data();
    Open();
    Jornal->window()->resize(420, 500);
    QCoreApplication::processEvents();
    grid = Jornal->CurrentGrid();
    grid->horizontalHeader()->resizeSection(1, 1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->horizontalScrollBar()->isVisible());
    EXPECT_EQ(Jornal->CurrentOrderID(), 2000);
    EXPECT_TRUE(rowInSight());
    Jornal->RefreshJornal();
    QCoreApplication::processEvents();
    EXPECT_EQ(Jornal->CurrentOrderID(), 2000);
    EXPECT_TRUE(rowInSight());
}
