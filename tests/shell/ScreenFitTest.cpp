// Every window and dialog on a 1024x768 screen: it fits the screen, can be resized, and draws its
// labels, buttons, group and tab titles and grid titles whole at its default size.
#include "InvoiceDocking.h"
#include "ShellFixture.h"

#include "core/CutLabel.h"
#include "core/grid/DBGrid.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/SupplierSelectFormUnit.h"
#include "core/InputBoxUnit.h"
#include "exchange/DopInfoFormUnit.h"
#include "exchange/ImExpFormUnit.h"
#include "orders/DeffListFormUnit.h"
#include "orders/ExtFilterFormUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "orders/SearchGoodsInOrdersFormUnit.h"
#include "orders/SprosEditFormUnit.h"
#include "orders/SprosListFormUnit.h"
#include "orders/UniteOrderFormUnit.h"
#include "receiving/ChangePriceFormUnit.h"
#include "receiving/DocsShowFormUnit.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/PFSetUpGoodsArrivalFormUnit.h"
#include "receiving/PriceSelectFormUnit.h"
#include "receiving/RefJornalFormUnit.h"
#include "receiving/RefusalsFormUnit.h"
#include "receiving/ScaleEditFormUnit.h"
#include "receiving/SeryFindFormUnit.h"
#include "receiving/SeryShowFormUnit.h"
#include "shell/AboutBoxUnit.h"
#include "shell/InfoShowFormUnit.h"
#include "shell/LogoFormUnit.h"
#include "shell/NewsFormUnit.h"
#include "shell/PointsEditFormUnit.h"
#include "shell/SetUpFormUnit.h"
#include "shell/SupplersEditFormUnit.h"
#include "support/DrawnTexts.h"
#include "support/GridTitles.h"
#include "support/ScreenFit.h"

#include <QAction>
#include <QDialog>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

using Dialogs::Button;

namespace {

// Opens the program's windows on a 1024x768 screen over a filled database and looks for windows
// that do not fit, cut texts and unreadable grid titles. Each test hands itself to a child process
// first, and only the child does the checks. Docked and modeless windows are opened through the
// main window's controls and passed to Check, while modal ones go through CheckDialog or
// CheckPreview, which queue a handler before the opener runs. The windows are global pointers, so
// the tests close one group before they open the next.
class ScreenFitTest : public ShellFixture {
protected:
    // A new order from the order journal, and its price list.
    static void OpenPriceListOfANewOrder(TMainForm &Main)
    {
        // Each step needs the window made by the one before. A failed ASSERT leaves only this
        // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE; without that they would go
        // on with null form pointers.
        Main.ToolButton10->click();
        ASSERT_NE(OrderJornalForm, nullptr);
        OrderJornalForm->DocNEW->trigger();
        ASSERT_NE(OrderDocForm, nullptr);
        OrderDocForm->StrADD->trigger();
        ASSERT_NE(PriceListForOrderForm, nullptr);
    }

    // Whether Window fits and draws its texts whole, and every grid shown in it its titles.
    void Check(QWidget &Window, const char *Where)
    {
        // The trace also names the window in failures raised inside ExpectTitlesReadable.
        SCOPED_TRACE(Where);
        // Pending layout and resize events are handled first, since the sizes measured below are
        // settled only after them.
        QCoreApplication::processEvents();
        // Fit is measured on the top-level window, because a docked form has no place of its own
        // on the screen, while cut texts are looked for only in the part passed in. Joining both
        // lists lets one failure print every problem found.
        const QStringList problems = NotFitting(*Window.window()) + CutTexts(Window);
        EXPECT_TRUE(problems.isEmpty()) << Where << ":\n" << problems.join(QLatin1Char('\n')).toStdString();
        // Grids that are hidden, such as those on a tab page not in front, are skipped. A caller
        // that wants them checked has to bring their page up and call Check again.
        for (TDBGrid *grid : Window.findChildren<TDBGrid *>())
            if (grid->isVisible())
                ExpectTitlesReadable(*grid, Where);
    }
    // The modal window that Open opens: checked while it is up, then closed as by "Закрыть".
    void CheckDialog(const char *Where, const std::function<void()> &Open)
    {
        // The flag is held by shared_ptr because the handler sits in Scripted's queue and can
        // outlive this call if Open shows no dialog. A captured reference to a local variable
        // would then dangle.
        auto shown = std::make_shared<bool>(false);
        Scripted.AnswerDialog([this, Where, shown](QDialog &d) {
            // The dialog is shown by the handler itself, so that its layout is done and its grids
            // count as visible when Check looks at them.
            d.show();
            Check(d, Where);
            *shown = true;
            return int(QDialog::Rejected);
        });
        Open();
        // When Open ends in a message box, the handler has not run and the flag is still false.
        // The texts of the boxes are printed to tell why the window did not come up.
        EXPECT_TRUE(*shown) << Where << ": not opened; boxes: " << Scripted.AllTexts().join(QLatin1Char('\n')).toStdString();
    }
    // The print preview that Open opens: readable at first sight, then closed.
    void CheckPreview(const char *Where, const std::function<void()> &Open)
    {
        auto shown = std::make_shared<bool>(false);
        Scripted.AnswerDialog([Where, shown](QDialog &d) {
            d.show();
            SCOPED_TRACE(Where);
            // A preview is judged by PreviewProblems in place of the fit and grid title checks
            // that Check makes; the search for cut texts is the same.
            const QStringList problems = PreviewProblems(d) + CutTexts(d);
            EXPECT_TRUE(problems.isEmpty()) << Where << ":\n" << problems.join(QLatin1Char('\n')).toStdString();
            *shown = true;
            return int(QDialog::Rejected);
        });
        Open();
        EXPECT_TRUE(*shown) << Where << ": not opened; boxes: " << Scripted.AllTexts().join(QLatin1Char('\n')).toStdString();
    }
    // A window made here for its check, as its opener makes it.
    void CheckShown(QWidget &W, const char *Where)
    {
        W.show();
        Check(W, Where);
        // The window is hidden and not closed, because it belongs to the caller, often as a local
        // variable. A form that deletes itself on close would be destroyed twice.
        W.hide();
    }

    // The rows a first working day shows: points, an active supplier, a price row, an order, an invoice.
    void Fill(const QString &Db)
    {
        // The order of the rows matters to their references: point 1, supplier 3 and price row 10
        // come before order 5 and invoice 77, which use them. The tests rely on these numbers too:
        // 77 is opened as the invoice, 10 is the goods item of the price history and 1 is the
        // markup scale. The invoice gets no lines here.
        for (const char *sql : {
                 "insert into POINTS (ID, NAME, DEFAULTPOINT) values (1, 'Аптека на Садовой улице', 1)",
                 "insert into SUPPLIER (ID, NAME, SACTIVE, EMAILPOPSRV, EMAILUSER, INMAILBOX) values (3, 'Катрен', 1, "
                 "'pop.katren.ru', 'apteka', 'KATREN')",
                 "insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, INLASTPRICE) "
                 "values (10, 3, 'K-1', 'Анальгин табл. 500 мг №10', 'Фармстандарт', 12.5, 1)",
                 "insert into ORDER_SUMMARY (ID, DOCNOM, DOCDATE, POINTID) values (5, 5, current_date, 1)",
                 "insert into ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) values (5, 5, 3, 1)",
                 "insert into ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (5, 5, 3, 10, 2, 12.5)",
                 "insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, SUPPLIERID, POINTID) values (77, 1, current_date, 3, 1)",
                 "insert into SCALE_HEADER (ID, NAME, BASEPRC, BASEPRICE, ADDNDS) values (1, 'Основная', 2, 2, 0)",
             })
            ExecOn(Db, QString::fromUtf8(sql));
    }
};

} // namespace

// Goes through the docked windows, then the modeless ones, then forms made on the stack. The calls
// to CloseWorkWindows between the groups are asserted, because a window that refused to close
// would still be docked when the next one is opened and measured.
TEST_F(ScreenFitTest, EveryWindowFitsA1024x768Screen)
{
    // The parent process only starts the child and returns; everything below runs in the child.
    if (!SmallScreen::InChild())
        return SmallScreen::RunInChild(1024, 768);
    const QString db = CreateDatabase();
    Fill(db);
    WriteSetup(db);
    TMainForm &main = Open();
    // Guards the set-up: on a screen of another size the fit checks would pass or fail for the
    // wrong reason.
    ASSERT_EQ(main.screen()->availableGeometry().size(), QSize(1024, 768));
    Check(main, "main window");

    // The order journal, both views; a new order; its price list. Opened and closed once before in its
    // first view, so that the other view's layout is read from forms.ini as the one it was never shown in.
    main.ToolButton10->click();
    ASSERT_TRUE(main.CloseWorkWindows());
    main.ToolButton10->click();
    ASSERT_NE(OrderJornalForm, nullptr);
    Check(main, "order journal");
    OrderJornalForm->SetView(TOrderJornalForm::SupplierView);
    Check(main, "order journal by supplier");
    OrderJornalForm->SetView(TOrderJornalForm::SummaryView);
    CheckPreview("order register preview", [&] { OrderJornalForm->PrintExecute(); });
    OrderJornalForm->DocNEW->trigger();
    ASSERT_NE(OrderDocForm, nullptr);
    Check(main, "order document");
    // The new order has not been saved, so a question can come before the preview. The No is
    // queued for it, ahead of the handler that CheckPreview adds for the preview window.
    Scripted.AnswerButton(Button::No);
    CheckPreview("printed order preview", [&] { OrderDocForm->DocPRINT->trigger(); });
    OrderDocForm->StrADD->trigger();
    ASSERT_NE(PriceListForOrderForm, nullptr);
    Check(main, "price list");
    // The action toggles the options panel and may be on already, so it is triggered only when it
    // is off. Triggering it regardless could hide the panel that is to be measured.
    if (!PriceListForOrderForm->SpowSetUpPanel->isChecked())
        PriceListForOrderForm->SpowSetUpPanel->trigger();
    ASSERT_TRUE(PriceListForOrderForm->PanelOptions->isVisible());
    Check(main, "price list with its options");
    CheckPreview("price list preview", [&] { PriceListForOrderForm->PrintExecute(); });
    PriceListForOrderForm->ExtFilterExecute();
    ASSERT_NE(ExtFilterForm, nullptr);
    Check(*ExtFilterForm, "extended filter");
    ExtFilterForm->close();
    CheckDialog("supplier picker", [&] { PriceListForOrderForm->SuppliersSelectExecute(); });
    // Answers the question about the unsaved order; with a No, CloseWorkWindows would return false
    // and leave the order open.
    Scripted.AnswerButton(Button::Yes);
    ASSERT_TRUE(main.CloseWorkWindows());

    // Invoices: the journal, a document, its repricing with the price history and a scale.
    TNaklDocForm *doc = OpenInvoiceDoc(main, 77);
    ASSERT_NE(doc, nullptr);
    Check(main, "invoice journal and document");
    CheckPreview("invoice preview", [&] { doc->PRINTNakl->trigger(); });
    // The line editor and its goods picker; leaving the new line asks before it goes.
    doc->ADDString->trigger();
    Check(main, "invoice line editor");
    doc->FINDGoods->trigger();
    Check(main, "goods picker of the line editor");
    doc->CLOSEPriceList->trigger();
    Scripted.AnswerButton(Button::Yes);
    doc->CLOSEString->trigger();
    CheckPreview("rack cards preview", [&] { doc->RackCards->trigger(); });
    doc->CHANGEPrice->trigger();
    ASSERT_NE(ChangePriceForm, nullptr);
    Check(main, "repricing");
    // Scale 1 is the row that Fill inserts. The key is set before the click so that there is a
    // scale to show.
    ChangePriceForm->SetScaleKey(rgNds18, 1);
    CheckDialog("markup scale", [&] { ChangePriceForm->ScaleShowClick(rgNds18); });
    ChangePriceForm->FCLOSE->click();
    // ChangePriceForm deletes itself later, not at the click, so its deletion is carried out here
    // before the invoice windows under it are closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(main.CloseWorkWindows());

    main.ToolButton1->click();
    Check(main, "refusals journal");
    ASSERT_TRUE(main.CloseWorkWindows());

    main.ToolButton13->click();
    Check(main, "data exchange");
    ASSERT_TRUE(main.CloseWorkWindows());

    // Settings, every page, and the editors they open.
    main.ToolButton14->click();
    ASSERT_NE(SetUpForm, nullptr);
    Check(main, "settings");
    SetUpForm->PageControl1->setCurrentWidget(SetUpForm->TabSheet2);
    CheckDialog("receiving point editor", [&] { SetUpForm->ToolButtonPointNew->click(); });
    SetUpForm->PageControl1->setCurrentWidget(SetUpForm->TabSheet3);
    // Lets the page that has just come to the front handle its pending events before its buttons
    // are clicked.
    QCoreApplication::processEvents();
    CheckDialog("supplier editor", [&] { SetUpForm->ToolButtonSupplierEdit->click(); });
    CheckDialog("column set-up", [&] { SetUpForm->ToolButtonSupplierColumns->click(); });
    SetUpForm->PageControl1->setCurrentWidget(SetUpForm->TabSheet4);
    CheckDialog("markup scale editor", [&] { SetUpForm->ToolButtonScaleNew->click(); });
    ASSERT_TRUE(main.CloseWorkWindows());

    // The windows of "Дополнительно" and the help menu.
    const QList<std::tuple<QAction *, std::function<QWidget *()>, const char *>> windows = {
        {main.N1, [] { return GoodgDirectoryForm.data(); }, "goods directory"},
        {main.N2, [] { return SeryFindForm.data(); }, "series search"},
        {main.N3, [] { return GoodsListForLabelsForm.data(); }, "price labels"},
        {main.N4, [] { return PFSetUpGoodsArrivalForm.data(); }, "goods arrival report"},
        {main.N5, [] { return static_cast<QWidget *>(RefusalsForm); }, "discrepancies"},
        {main.N9, [] { return SearchGoodsInOrders.data(); }, "search in orders"},
    };
    // The list holds functions and not pointers, because the forms do not exist until their menu
    // item is triggered. A pointer read while the list was built would still be null here.
    for (const auto &[item, window, where] : windows) {
        item->trigger();
        QWidget *w = window();
        ASSERT_NE(w, nullptr) << where;
        Check(*w, where);
        if (w == PFSetUpGoodsArrivalForm.data())
            CheckPreview("goods arrival report preview", [] { PFSetUpGoodsArrivalForm->BuildExecute(); });
        if (w == RefusalsForm)
            CheckPreview("discrepancies preview", [] { RefusalsForm->ButtonPrint->click(); });
        // The window is asked for again, as it may have gone during the preview and w would then
        // point to a deleted object.
        if (QWidget *still = window())
            still->close();
    }
    CheckDialog("deferred demand", [&] { main.N8->trigger(); });
    CheckDialog("about", [&] { main.N6->trigger(); });

    // Dialogs made for one use by the windows that open them.
    {
        // A block of its own destroys each form before the next is made. The forms with main as
        // their parent must also be gone before main is, since a parent deletes its children and
        // these live on the stack.
        TInputBoxForm input(&main);
        input.setWindowTitle(QStringLiteral("Анальгин табл. 500 мг №10"));
        input.Label1->setText(QStringLiteral("Заказ"));
        CheckShown(input, "input box");
    }
    {
        TPriceSelectForm history(&main);
        // Row 10 is the price row from Fill. It is set first because init() takes no argument and
        // can learn the goods item only from this field.
        history.GoodsID = 10;
        history.init();
        CheckShown(history, "price history");
    }
    {
        TUniteOrderForm unite(&main);
        CheckShown(unite, "merging of orders (empty)");
    }
    {
        TLogoForm logo;
        CheckShown(logo, "splash");
    }
    {
        TNewsForm news(&main);
        CheckShown(news, "news");
    }
    {
        TInfoShowForm info(&main);
        CheckShown(info, "information message");
    }
    {
        TDopInfoForm dop(&main);
        CheckShown(dop, "goods picture");
    }
    {
        TSprosEditForm spros(&main);
        CheckShown(spros, "demand entry");
    }
    {
        TDeffListForm deff(&main);
        CheckShown(deff, "shortage list");
    }
    {
        TDocsShowForm docs(&main);
        CheckShown(docs, "invoices of a goods item");
    }
    {
        TSeryShowForm series(&main);
        CheckShown(series, "series of a goods item");
    }
    Scripted.AnswerButton(Button::Yes);
    main.close();
}

// The price list with its options panel, the invoice line editor, repricing's scale panel, the deferred
// demand's filters, the search in orders and the editors of the settings at the font sizes a desktop
// gives (10 points is the usual default, 11 a larger one): no text cut, no button without a caption,
// every editor on the screen.
TEST_F(ScreenFitTest, PanelsAndEditorsReadAtDesktopFontSizes)
{
    // The parent runs the child once for each font size and adds the size to the trace of a
    // failure. The child does not enter this loop, so it knows its size only from the application
    // font.
    if (!SmallScreen::InChild()) {
        for (const int points : {10, 11}) {
            SCOPED_TRACE(points);
            SmallScreen::RunInChild(1024, 768, points);
        }
        return;
    }
    const QString db = CreateDatabase();
    Fill(db);
    WriteSetup(db);
    TMainForm &main = Open();
    // A smaller font would mean that the requested size did not reach the child, and the checks
    // below would then say nothing about desktop fonts.
    ASSERT_GE(main.font().pointSize(), 10);
    // Looks for cut texts in one part of a window only. It handles no pending events and does not
    // measure fit, which is left to Check.
    const auto checkTexts = [](QWidget &Part, const char *Where) {
        const QStringList problems = CutTexts(Part);
        EXPECT_TRUE(problems.isEmpty()) << Where << ":\n" << problems.join(QLatin1Char('\n')).toStdString();
    };

    // Stops the test if a step inside the helper failed, as PriceListForOrderForm is used on the
    // next line.
    ASSERT_NO_FATAL_FAILURE(OpenPriceListOfANewOrder(main));
    if (!PriceListForOrderForm->SpowSetUpPanel->isChecked())
        PriceListForOrderForm->SpowSetUpPanel->trigger();
    ASSERT_TRUE(PriceListForOrderForm->PanelOptions->isVisible());
    checkTexts(*PriceListForOrderForm->PanelOptions, "price-list options");
    Check(main, "price list with its options");
    Scripted.AnswerButton(Button::Yes);
    ASSERT_TRUE(main.CloseWorkWindows());

    TNaklDocForm *doc = OpenInvoiceDoc(main, 77);
    ASSERT_NE(doc, nullptr);
    doc->ADDString->trigger();
    ASSERT_TRUE(doc->TabSheet2->isVisible());
    checkTexts(*doc->TabSheet2, "invoice line editor");
    // Its fields may scroll; its buttons stay in sight.
    for (const char *name : {"ButtonSAVEString", "ButtonCLOSEString"}) {
        auto *button = doc->TabSheet2->findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        // The button's corner is mapped into the main window's coordinates and its whole rectangle
        // must lie inside. In a window 1024 wide, a button 80 wide at x = 1000 would end at 1079
        // and fail.
        EXPECT_TRUE(main.rect().contains(QRect(button->mapTo(&main, QPoint(0, 0)), button->size()))) << name;
        // The page is tested as well, because a button can lie within the main window's area and
        // still be clipped by the page that holds it.
        EXPECT_TRUE(doc->TabSheet2->rect().contains(QRect(button->mapTo(doc->TabSheet2, QPoint(0, 0)), button->size())))
            << name;
    }
    // Queued before the line is closed, because the question about dropping the new line is put
    // inside that call.
    Scripted.AnswerButton(Button::Yes);
    doc->CLOSEString->trigger();
    doc->CHANGEPrice->trigger();
    ASSERT_NE(ChangePriceForm, nullptr);
    Check(main, "repricing");
    ChangePriceForm->FCLOSE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(main.CloseWorkWindows());
    CheckDialog("deferred demand", [&] { main.N8->trigger(); });
    main.N9->trigger();
    ASSERT_NE(SearchGoodsInOrders.data(), nullptr);
    Check(*SearchGoodsInOrders, "search in orders");
    SearchGoodsInOrders->close();

    main.ToolButton14->click();
    ASSERT_NE(SetUpForm, nullptr);
    checkTexts(*SetUpForm, "settings");
    SetUpForm->PageControl1->setCurrentWidget(SetUpForm->TabSheet2);
    CheckDialog("receiving point editor", [&] { SetUpForm->ToolButtonPointNew->click(); });
    SetUpForm->PageControl1->setCurrentWidget(SetUpForm->TabSheet3);
    QCoreApplication::processEvents();
    CheckDialog("supplier editor", [&] { SetUpForm->ToolButtonSupplierEdit->click(); });
    SetUpForm->PageControl1->setCurrentWidget(SetUpForm->TabSheet4);
    CheckDialog("markup scale editor", [&] { SetUpForm->ToolButtonScaleNew->click(); });
    ASSERT_TRUE(main.CloseWorkWindows());
    Scripted.AnswerButton(Button::Yes);
    main.close();
}

// The same screen with the longest texts and the largest figures the columns hold: every window still
// fits, a long text is cut on screen with the whole under the mouse, and number columns show their
// values whole.
TEST_F(ScreenFitTest, LongTextsAndLargeFiguresStillFit)
{
    if (!SmallScreen::InChild())
        return SmallScreen::RunInChild(1024, 768);
    const QString db = CreateDatabase();
    Fill(db);
    const QString name = QStringLiteral("Амоксициллин+клавулановая кислота таблетки покрытые пленочной оболочкой "
                                        "875мг+125мг №14 блистеры в пачке картонной для проверки длинного наименования");
    const QString maker = QStringLiteral("Сандоз д.д./Лек Фармацевтическая компания д.д. (Словения) для ЗАО Сандоз");
    const QString comment = QStringLiteral("Заказать у поставщика с наибольшим сроком годности, по возможности до "
                                           "конца месяца, при отсутствии предложить покупателю замену по МНН");
    // The left() calls cap each text at a fixed length, and the packing is 50 times the wide
    // letter Ж. The values are pasted into the SQL text, so an apostrophe in any of them would end
    // its literal early.
    ExecOn(db, QStringLiteral("update PRICELIST set GOODSNAME = '%1', MANUFNAME = '%2', PACKING = '%3', RPRICE = "
                              "99999999.99, PRICE = 99999999.99 where ID = 10")
                   .arg(name.left(150), maker.left(100), QString(50, QChar(0x0416))));
    ExecOn(db, QStringLiteral("insert into DEFFECT (ID, GOODSNAME, MANUFNAME, REST, \"ORDER\", LASTPRISE, GCOMMENT) "
                              "values (1, '%1', '%2', 99999, 99999, 99999999.99, '%3')")
                   .arg(name.left(150), maker.left(100), comment.left(150)));
    // One copy of the comment has 134 characters, so it is doubled to 268 and then cut to 250.
    ExecOn(db, QStringLiteral("update NAKL_HEADER set INCOMMENT = '%1' where ID = 77").arg(comment.repeated(2).left(250)));
    // This is the invoice's only line, and the repricing check below depends on that when it
    // expects exactly one row. The 200 letters make the certificate link far longer than a window
    // can show on one line.
    ExecOn(db, QStringLiteral("insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, PRICEPRSNDS, "
                              "PRICEPSNONDS, PRICEPRNONDS, SUMSNDS, PNDS, RPRICE, SERTURL) values (1, 77, 10, 1, 30.95, 25, 28.14, "
                              "22.73, 30.95, 10, 99999999.99, 'https://sertifikaty.example.ru/%1')")
                   .arg(QString(200, QLatin1Char('a'))));
    WriteSetup(db);
    TMainForm &main = Open();

    {
        TDeffListForm deff(&main);
        deff.show();
        QCoreApplication::processEvents();
        auto *label = qobject_cast<TCutLabel *>(deff.LabelName);
        ASSERT_NE(label, nullptr);
        // Being cut concerns only what is drawn: text() must still end with the full name, as the
        // next check shows.
        EXPECT_TRUE(label->IsCut()) << "the whole name is under the mouse only";
        EXPECT_TRUE(label->text().endsWith(name.left(150)));
        CheckShown(deff, "shortage list with a long name");
    }

    ASSERT_NO_FATAL_FAILURE(OpenPriceListOfANewOrder(main));
    PriceListForOrderForm->Edit1->setText(QStringLiteral("Амоксициллин"));
    // The query is run directly, so the result does not depend on when an edit of the field would
    // start it. The search word is the beginning of the name given to price row 10 above.
    PriceListForOrderForm->OnQuery();
    QCoreApplication::processEvents();
    PriceListForOrderForm->DataSourcePriceDataChange();
    Check(main, "price list with a long row");
    Scripted.AnswerButton(Button::Yes);
    ASSERT_TRUE(main.CloseWorkWindows());

    TNaklDocForm *doc = OpenInvoiceDoc(main, 77);
    ASSERT_NE(doc, nullptr);
    Check(main, "invoice with a long comment and certificate link");
    doc->CHANGEPrice->trigger();
    ASSERT_NE(ChangePriceForm, nullptr);
    TDBGrid &grid = *ChangePriceForm->DBGridEh1;
    ASSERT_EQ(grid.RowCount(), 1);
    // The value goes in through the model's edit role, like typed text, and so has a decimal comma
    // where the SQL above has a point. A false result means that the cell refused it.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(0, grid.ColumnIndex(QStringLiteral("PRICE"))),
                                      QStringLiteral("99999999,99"), Qt::EditRole));
    // Ends the edit of the row before the window is measured, so that the cells show the finished
    // value.
    ChangePriceForm->IBQueryGoods->CheckBrowseMode();
    Check(main, "repricing with the largest price");
    for (int column = 0; column < grid.ColumnCount(); ++column) {
        // The two name columns are left out because long texts may be cut there. The other visible
        // columns must show their values whole.
        if (!grid.Column(column).Visible || grid.Column(column).FieldName == QLatin1String("GOODSNAME") ||
            grid.Column(column).FieldName == QLatin1String("MANUFNAME"))
            continue;
        // The check reads what is painted in the viewport, so a column outside it has to be
        // scrolled in first or it would yield no text.
        grid.scrollTo(grid.model()->index(0, column));
        QCoreApplication::processEvents();
        QString shown;
        // A cell can be drawn in several pieces, which are joined again, while the dots of a
        // shortened text are dropped. If 99999999,99 were drawn as 99999 and "...", the result
        // would be 99999 and differ from the cell's text.
        for (const TDrawnText &t : CellTexts(DrawnTexts(*grid.viewport()), grid, 0, column))
            if (t.Text != QLatin1String("..."))
                shown += t.Text;
        EXPECT_EQ(shown, grid.CellText(0, column)) << grid.Column(column).FieldName.toStdString();
    }
    ChangePriceForm->FCLOSE->click();
    Scripted.AnswerButton(Button::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Scripted.AnswerButton(Button::Yes);
    main.close();
}
