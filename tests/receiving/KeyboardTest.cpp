// The windows worked by keys alone: where the focus is when a window opens or comes back, where
// keys take it, and that keys meant for a grid never change the current row or a header field.
#include "orders/OrderDocFixture.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "exchange/ImExpFormUnit.h"
#include "orders/DeffListFormUnit.h"
#include "orders/ExtFilterFormUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "orders/SearchGoodsInOrdersFormUnit.h"
#include "orders/SprosListFormUnit.h"
#include "receiving/ChangePriceFormUnit.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"
#include "receiving/PFSetUpGoodsArrivalFormUnit.h"
#include "receiving/RefJornalFormUnit.h"
#include "receiving/RefusalsFormUnit.h"
#include "receiving/ScaleEditFormUnit.h"
#include "receiving/SeryFindFormUnit.h"
#include "shell/PointsEditFormUnit.h"
#include "shell/SetUpFormUnit.h"
#include "shell/SupplersEditFormUnit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Windows that Open can build; the tests make the others themselves in their case tables.
enum class TWindow { OrderJornal, NaklJornal, OrderDoc, NaklDoc, Repricing };

// One key press of a case. Target is called just before the press, since a widget such as the
// price list's grid does not exist yet when the table is built. An empty Target, or one that
// returns null, sends the key to the focused widget.
struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
    std::function<QWidget *()> Target = {}; // none: the focused widget
};

// Escape in the price list's grid: back to the order.
const TKey PriceListEscape{Qt::Key_Escape, Qt::NoModifier, [] {
                               // Both branches need one type for the conditional, hence the cast.
                               // With no price list open the null makes the key loop fall back to
                               // the focused widget.
                               return PriceListForOrderForm ? static_cast<QWidget *>(PriceListForOrderForm->DBGridEh1)
                                                            : nullptr;
                           }};

// These three are tags for TCase::Row and are not compared with an ID. The test acts on
// RowUnchanged and RowChanged; RowAny matches neither branch, so the row goes unchecked.
constexpr int RowUnchanged = -1; // the current row is the one before the keys
constexpr int RowChanged = -2;   // another row than before the keys
constexpr int RowAny = -3;

// Names a widget by class and object name for failure texts and for the focus comparison. A
// nameless widget adds its parent, and so on upwards until a named one or the top is reached, so
// an unnamed button reads as its class "in" the panel that holds it.
QString Describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(none)");
    QString text = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    if (w->objectName().isEmpty() && w->parentWidget())
        text += QStringLiteral(" in ") + Describe(w->parentWidget());
    return text;
}

} // namespace

// Holds the data and helpers of the keyboard tests: Open builds a window and sets RowOf, Fields
// takes a snapshot of its texts, Settle lets queued events run and CloseAll removes the windows
// again. A test with several cases calls CloseAll between them, so each case starts without the
// windows of the one before.
class KeyboardTest : public OrderDocFixture {
protected:
    void SetUp() override
    {
        OrderDocFixture::SetUp();
        // Order 1, the one Open shows, gets three lines, so that Down has a next line to go to.
        // Order 2 gives the journal a second row.
        AddOrder(1, 7, D1, 1, "к пятнице");
        AddPart(1, 1, 1, 1);
        AddOrderLine(1, 1, 1, 10, 2, 10);
        AddOrderLine(2, 1, 1, 11, 4, 2.5);
        AddOrderLine(3, 1, 1, 20, 1, 7);
        AddOrder(2, 8, D1, 2);
        AddPart(2, 2, 1, 1);
        AddOrderLine(4, 2, 1, 10, 1, 10);
        // The journals read their period from these globals. One day either side of D1 takes in
        // the orders and the invoice made here.
        GlobalVars->OrderJornalBeginningDate = D1.addDays(-1);
        GlobalVars->OrderJornalEndDate = D1.addDays(1);
        GlobalVars->OrderJornalPointID = 0;
        GlobalVars->OrderJornalSupplierID = 0;
        GlobalVars->FOrderJornalStatusID = 0;
        GlobalVars->OrderJornalID = 0;
        GlobalVars->OrderJornalMode = 0;

        Exec("insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID, INNOM, INDATE) "
             "values (1, 1, :D, 1, 1, '1', :I)",
             {D1, D1});
        // Lines without any date (the editor's date fields blank).
        for (int i = 0; i < 3; ++i)
            Exec("insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, SUMSNDS, PNDS) "
                 "values (:ID, 1, :G, 12, 120, 1440, 10)",
                 {1001 + i, i == 0 ? 10 : i == 1 ? 11 : 10});
        GlobalVars->NaklJornalBeginningDate = D1.addDays(-1);
        GlobalVars->NaklJornalEndDate = D1.addDays(1);
        GlobalVars->NaklJornalPointID = 0;
        GlobalVars->NaklJornalSupplierID = 0;
        GlobalVars->NaklJornalID = 0;

        // Qt reports a focus widget only while a window of the program is active, so every later
        // focus check depends on this wait. A failure here keeps the test body from running.
        Panel.resize(1024, 768);
        Panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Panel));
    }
    void TearDown() override
    {
        // The windows go first, while what the base fixture set up is still there for them.
        CloseAll();
        OrderDocFixture::TearDown();
    }
    // Deletes the docked windows that are direct children of Panel. Windows a test made without a
    // parent are not found here and must be freed by that test.
    void CloseAll()
    {
        // A window frees the windows it opened (a journal its document).
        QList<QPointer<TDockedForm>> windows;
        // The list is copied before anything is deleted, because each deletion changes the
        // children of Panel. A QPointer turns null when its window dies with another one, and
        // deleting null does nothing.
        for (TDockedForm *w : Panel.findChildren<TDockedForm *>(Qt::FindDirectChildrenOnly))
            windows << w;
        for (const QPointer<TDockedForm> &w : windows)
            delete w.data();
        // Objects handed to deleteLater while the windows closed are destroyed now, so that they
        // do not live on into the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the window as the program does; the root and how its current row reads.
    QWidget *Open(TWindow Window)
    {
        // Each branch also sets RowOf to a lambda that holds the bare window pointer, so RowOf may
        // be called only until that window is deleted. The checks are EXPECT and not ASSERT
        // because ASSERT returns without a value and does not compile in a function that returns
        // one.
        switch (Window) {
        case TWindow::OrderJornal: {
            auto *j = new TOrderJornalForm(nullptr, &Panel);
            OrderJornalForm = j;
            EXPECT_TRUE(j->Init());
            j->show();
            RowOf = [j] { return j->CurrentOrderID(); };
            return j;
        }
        case TWindow::NaklJornal: {
            auto *j = new TNaklJornalForm(nullptr, &Panel);
            NaklJornalForm = j;
            EXPECT_TRUE(j->Init());
            j->show();
            RowOf = [j] { return j->IBQueryJornal->FieldByName("ID").AsInteger(); };
            return j;
        }
        case TWindow::OrderDoc: {
            auto *d = new TOrderDocForm(nullptr, &Panel);
            OrderDocForm = d;
            EXPECT_TRUE(d->OpenDoc(1, 1));
            d->show();
            RowOf = [d] { return d->IBQueryBODY->FieldByName("ID").AsInteger(); };
            return d;
        }
        case TWindow::NaklDoc: {
            auto *d = new TNaklDocForm(nullptr, &Panel);
            EXPECT_TRUE(d->EditNakl(1));
            d->show();
            RowOf = [d] { return d->IBQueryBODY->FieldByName("ID").AsInteger(); };
            return d;
        }
        case TWindow::Repricing: {
            auto *r = new TChangePriceForm(nullptr, &Panel);
            r->NaklID = 1;
            EXPECT_TRUE(r->Init());
            r->show();
            // The repricing gives a constant, so a row check on it would prove nothing; its case
            // asks for RowAny.
            RowOf = [] { return 0; };
            return r;
        }
        }
        return nullptr;
    }

    // The texts of every number, date and text field of the window.
    static QStringList Fields(QWidget *Root)
    {
        // Entries read as "name=text" in the order of findChildren. Two snapshots are equal only
        // if the same fields are shown with the same texts, so a field that appears or disappears
        // counts as a change too.
        QStringList texts;
        for (QWidget *w : Root->findChildren<QWidget *>()) {
            // Visibility is taken relative to Root, which leaves out fields on pages not in front.
            if (!w->isVisibleTo(Root))
                continue;
            // The line edit inside a spin box or date field is skipped, because the outer control
            // reports the same text in the branch below and the value would be listed twice.
            if (auto *e = qobject_cast<QLineEdit *>(w); e && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                texts << w->objectName() + '=' + e->text();
            else if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
                texts << w->objectName() + '=' + s->text();
        }
        return texts;
    }

    // Handling one event can queue another, such as a focus change that posts a refresh, so the
    // queue is run three times and not once.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Read once for each test, so the data and the journal periods agree even if midnight passes
    // during the run.
    const QDate D1 = QDate::currentDate();
    // Set by Open and empty before the first call of it; calling an empty std::function throws.
    std::function<int()> RowOf;
};

// Each case opens a fresh window, runs its preparation, notes the current row and the field texts,
// presses its keys and then checks the focus, the row and the texts. The notes come after the
// preparation, so what that changes is not held against the keys.
TEST_F(KeyboardTest, KeysActWhereTheWindowSaysAndLeaveHeaderFieldsAlone)
{
    struct TCase {
        const char *Name;
        TWindow Window;
        // Left empty when the window is tested just as it opens.
        std::function<void(QWidget &)> Prepare; // before the keys (a click into a field)
        std::vector<TKey> Keys;
        // The widget that must have the focus after the keys; with Elsewhere any other of the window.
        std::function<QWidget *(QWidget &)> Focus;
        // Turns the focus check round: the widget from Focus must have lost the focus, and another
        // one inside the same window must have it.
        bool Elsewhere = false;
        int Row = RowUnchanged;
    };
    // These lambdas are called after the keys, so they name the widget as it is then; the order
    // journal, for one, is asked for its current grid at that moment.
    auto orderJornalGrid = [](QWidget &w) -> QWidget * { return static_cast<TOrderJornalForm &>(w).CurrentGrid(); };
    auto naklJornalGrid = [](QWidget &w) -> QWidget * { return static_cast<TNaklJornalForm &>(w).DBGridEh1; };
    auto orderGrid = [](QWidget &w) -> QWidget * { return static_cast<TOrderDocForm &>(w).DBGridEh1; };
    auto naklGrid = [](QWidget &w) -> QWidget * { return static_cast<TNaklDocForm &>(w).DBGridEh1; };
    // Ignores the root and reads the global, because the price list is opened by the case's own
    // Insert key.
    auto priceSearch = [](QWidget &) -> QWidget * { return PriceListForOrderForm ? PriceListForOrderForm->Edit1 : nullptr; };
    // A null from Focus means that the window is expected to be closed.
    auto none = [](QWidget &) -> QWidget * { return nullptr; };
    auto nakl = [](QWidget &w) -> TNaklDocForm & { return static_cast<TNaklDocForm &>(w); };

    // In the case with digits after the price list, Insert opens the list, Escape goes straight to
    // the list's grid, and then 5 and Backspace go to whatever has the focus. If that were a
    // header field its text would differ from the snapshot.
    const std::vector<TCase> cases = {
        {"order journal opens in its grid", TWindow::OrderJornal, {}, {}, orderJornalGrid},
        {"order journal: Tab leaves the grid", TWindow::OrderJornal, {}, {{Qt::Key_Tab}}, orderJornalGrid, true},
        {"order journal: Shift+Tab leaves the grid", TWindow::OrderJornal, {}, {{Qt::Key_Backtab, Qt::ShiftModifier}},
         orderJornalGrid, true},
        {"order journal: Space keeps the row", TWindow::OrderJornal, {}, {{Qt::Key_Space}}, orderJornalGrid},
        {"order journal: a letter changes no filter", TWindow::OrderJornal, {}, {{Qt::Key_A}}, orderJornalGrid, false,
         RowAny},
        {"order journal: Escape closes it", TWindow::OrderJornal, {}, {{Qt::Key_Escape}}, none},
        {"invoice journal opens in its grid", TWindow::NaklJornal, {}, {}, naklJornalGrid},
        {"invoice journal: Escape closes it", TWindow::NaklJornal, {}, {{Qt::Key_Escape}}, none},
        {"order opens in its lines", TWindow::OrderDoc, {}, {}, orderGrid},
        {"order: Down moves to the next line", TWindow::OrderDoc, {}, {{Qt::Key_Down}}, orderGrid, false, RowChanged},
        {"order: Insert opens the price list, its search selected", TWindow::OrderDoc, {}, {{Qt::Key_Insert}},
         priceSearch, false, RowAny},
        {"order: back from the price list in the lines", TWindow::OrderDoc, {},
         {{Qt::Key_Insert}, PriceListEscape}, orderGrid},
        {"order: digits after the price list change no number", TWindow::OrderDoc, {},
         {{Qt::Key_Insert}, PriceListEscape, {Qt::Key_5}, {Qt::Key_Backspace}},
         orderGrid, false, RowAny},
        {"invoice opens in its lines", TWindow::NaklDoc, {}, {}, naklGrid},
        {"invoice: Down moves to the next line", TWindow::NaklDoc, {}, {{Qt::Key_Down}}, naklGrid, false, RowChanged},
        {"invoice: Tab leaves the lines on the same line", TWindow::NaklDoc,
         [](QWidget &w) { static_cast<TNaklDocForm &>(w).IBQueryBODY->Locate("ID", 1003); },
         {{Qt::Key_Tab}}, naklGrid, true},
        {"invoice: Space keeps the line", TWindow::NaklDoc,
         [](QWidget &w) { static_cast<TNaklDocForm &>(w).IBQueryBODY->Locate("ID", 1003); },
         {{Qt::Key_Space}, {Qt::Key_Space}}, naklGrid},
        {"invoice: arrows in a header date change no date", TWindow::NaklDoc,
         [nakl](QWidget &w) { nakl(w).DBDateEditINDATE->setFocus(Qt::MouseFocusReason); },
         {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_PageUp}, {Qt::Key_Up}},
         [nakl](QWidget &w) -> QWidget * { return nakl(w).DBDateEditINDATE; }},
        {"invoice: back from the line editor in the lines", TWindow::NaklDoc,
         [nakl](QWidget &w) {
             // The line editor is opened and closed before the snapshot, and the case has no keys,
             // so only the place where the focus comes back is tested.
             nakl(w).EDITString->trigger();
             nakl(w).CLOSEString->trigger();
         },
         {}, naklGrid},
        {"repricing opens in its first scale", TWindow::Repricing, {}, {},
         [](QWidget &w) -> QWidget * { return static_cast<TChangePriceForm &>(w).Scales[0].Combo; }, false, RowAny},
    };

    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget *root = Open(c.Window);
        ASSERT_NE(root, nullptr);
        Settle();
        if (c.Prepare) {
            c.Prepare(*root);
            Settle();
        }
        // RowOf must be read before the keys; afterwards there would be nothing to compare the new
        // row with.
        const int row = RowOf();
        const QStringList fields = Fields(root);
        for (const TKey &k : c.Keys) {
            // Asked anew for each key, since the key before may have opened the window that holds
            // the target.
            QWidget *target = k.Target ? k.Target() : nullptr;
            if (!target)
                target = QApplication::focusWidget();
            // Stops the test when the focus is lost, as there is then no widget to send the key
            // to.
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, k.Key, k.Modifiers);
            Settle();
        }
        // Evaluated after the last key has settled, because the expected widget may have come into
        // being through the keys.
        QWidget *expected = c.Focus(*root);
        if (!expected) {
            // The window closed.
            EXPECT_TRUE(root->isHidden());
        } else if (c.Elsewhere) {
            // A lost focus passes the first check, since null differs from the grid, but fails the
            // second: isAncestorOf gives false for null.
            EXPECT_NE(QApplication::focusWidget(), expected);
            EXPECT_TRUE(root->isAncestorOf(QApplication::focusWidget())) << Describe(QApplication::focusWidget()).toStdString();
        } else {
            (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 5000);
            // The result of the wait is dropped on purpose. If it times out, this comparison fails
            // and prints both widgets by name.
            EXPECT_EQ(Describe(QApplication::focusWidget()), Describe(expected));
        }
        // Holds for the single Insert that opens the price list: its search text must be wholly
        // selected. A null expected widget gives a null cast and skips this.
        if (auto *search = qobject_cast<QLineEdit *>(expected); search && c.Keys.size() == 1) {
            EXPECT_EQ(search->selectedText(), search->text()); // typing replaces it
        }
        // A closed window has no row or fields worth comparing.
        if (!root->isHidden()) {
            if (c.Row == RowUnchanged) {
                EXPECT_EQ(RowOf(), row);
            } else if (c.Row == RowChanged) {
                EXPECT_NE(RowOf(), row);
            }
            EXPECT_EQ(Fields(root), fields);
        }
        // After this RowOf points to a deleted window until the next Open sets it again.
        CloseAll();
        Settle();
    }
}

// Walks the invoice line editor from its first field to the save button and back by keys, and
// requires that no field holds the focus or changes its text on the way.
TEST_F(KeyboardTest, TabGoesThroughTheLineEditorWithItsDatesBlank)
{
    auto *doc = static_cast<TNaklDocForm *>(Open(TWindow::NaklDoc));
    Settle();
    doc->EDITString->trigger();
    Settle();
    ASSERT_EQ(doc->ActivePage(), TNaklDocForm::LinePage);
    // The field shows blank by holding its minimum date. With a real date in it the walk would not
    // test blank dates, so the test stops here.
    ASSERT_FALSE(doc->DBDateEditREGDATE->date() != doc->DBDateEditREGDATE->minimumDate());
    // Looked up as a widget, because the walk needs something that can hold the focus and an
    // action cannot.
    auto *save = doc->findChild<QToolButton *>("ButtonSAVEString");
    ASSERT_NE(save, nullptr);
    const QStringList fields = Fields(doc);

    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier},
                                         std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        // From the first field to "Записать", and back.
        QWidget *from = key == Qt::Key_Tab ? static_cast<QWidget *>(doc->DBEditGOODSCODE) : save;
        QWidget *to = key == Qt::Key_Tab ? static_cast<QWidget *>(save) : doc->DBEditGOODSCODE;
        from->setFocus(Qt::MouseFocusReason);
        QList<QWidget *> visited;
        // Ends when the target has been visited; the limit of 60 presses stops a walk that circles
        // without reaching it.
        for (int i = 0; i < 60 && !visited.contains(to); ++i) {
            QWidget *before = QApplication::focusWidget();
            QTest::keyClick(before, key, modifiers);
            QWidget *after = QApplication::focusWidget();
            // A control that swallows the key keeps the focus, and this names it at once instead
            // of running out the limit.
            ASSERT_NE(after, before) << "stuck in " << Describe(before).toStdString();
            visited << after;
        }
        for (QWidget *w : std::initializer_list<QWidget *>{doc->DBDateEditWLIFE, doc->DBDateEditREGDATE,
                                                           doc->DBDateEditSRTDATE, doc->DBEditQUANTITY,
                                                           doc->DBEditPRICEPSSNDS, to})
            EXPECT_TRUE(visited.contains(w)) << Describe(w).toStdString();
        // Checked for Tab alone, since the positions come out reversed on the way back.
        if (key == Qt::Key_Tab) {
            // Reading order: down the left column, then the right one.
            EXPECT_LT(visited.indexOf(doc->DBDateEditREGDATE), visited.indexOf(doc->DBEditRPRICE));
            // DBEditRPRICE is not in the list checked above. If it was not visited its index is
            // -1, and the comparison before this one fails.
            EXPECT_LT(visited.indexOf(doc->DBEditRPRICE), visited.indexOf(doc->DBEditQUANTITY));
            EXPECT_LT(visited.indexOf(doc->DBEditQUANTITY), visited.indexOf(save));
        }
    }
    // The blank dates stayed blank, nothing else changed.
    EXPECT_EQ(Fields(doc), fields);
    // Space on "Записать" presses it: the line is saved and the lines are back with the focus.
    save->setFocus(Qt::TabFocusReason);
    // The click sends both press and release, and the button acts on the release. The page must
    // have changed by the next line, while the focus may arrive later and is waited for.
    QTest::keyClick(save, Qt::Key_Space);
    EXPECT_EQ(doc->ActivePage(), TNaklDocForm::DocPage);
    QTRY_VERIFY_WITH_TIMEOUT(doc->DBGridEh1->hasFocus(), 5000);
}

namespace {

// The controls Tab must reach in Root: every shown, enabled button, and every other control that takes
// the focus by Tab; the parts of a control (a spin box's line, a grid's cell editor) are not counted.
QList<QWidget *> TabStops(QWidget *Root)
{
    // The result follows findChildren and not the Tab order, so callers use it as a set.
    QList<QWidget *> stops;
    for (QWidget *w : Root->findChildren<QWidget *>()) {
        // Unlike in Fields the control must really be on the screen, so Root has to be shown
        // before this is called. Children that are top-level windows of their own are left out.
        if (!w->isVisible() || !w->isEnabled() || w->window() != Root->window())
            continue;
        // Climbs from the control towards Root and stops at the first parent that is a composite
        // control or another docked window. The line edit in a date field, for example, has a spin
        // box as parent and is dropped, while the date field itself stays.
        bool part = false;
        for (QWidget *p = w->parentWidget(); p && p != Root && !part; p = p->parentWidget())
            part = qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p) ||
                   qobject_cast<QLineEdit *>(p) || qobject_cast<QAbstractItemView *>(p) ||
                   qobject_cast<QTabBar *>(p) || qobject_cast<QAbstractButton *>(p) ||
                   (qobject_cast<TDockedForm *>(p) && p != Root); // a window of its own
        if (part)
            continue;
        // Buttons are listed whatever their focus policy, so one that Tab cannot reach shows up as
        // missed. Other controls need the Tab policy, and one that passes its focus to a proxy is
        // left to the proxy, except spin boxes and combo boxes, whose inner parts were dropped
        // above.
        if (qobject_cast<QAbstractButton *>(w) ||
            ((w->focusPolicy() & Qt::TabFocus) && (!w->focusProxy() || qobject_cast<QAbstractSpinBox *>(w) ||
                                                   qobject_cast<QComboBox *>(w))))
            stops << w;
    }
    return stops;
}

// The stop of Stops that the focused widget belongs to.
QWidget *StopOf(QWidget *Focused, const QList<QWidget *> &Stops)
{
    // Focus in the line of a date field is thus counted as the date field. When no parent is a
    // stop the focused widget itself comes back, or null for null, and the caller can tell by its
    // absence from Stops.
    for (QWidget *w = Focused; w; w = w->parentWidget())
        if (Stops.contains(w))
            return w;
    return Focused;
}

// Brings controls with different parents into the coordinates of Root, so their places can be
// compared; w must lie inside Root.
QRect RectIn(QWidget *Root, QWidget *w) { return QRect(w->mapTo(Root, QPoint(0, 0)), w->size()); }

} // namespace

// Every window and editor: Tab from the control with the focus goes through every control in reading
// order and comes back to it, Shift+Tab the same way back; a button reached is pressed by Space.
TEST_F(KeyboardTest, TabGoesThroughEveryWindowInReadingOrder)
{
    Script.AnswerButton(Dialogs::Button::Yes);
    struct TCase {
        const char *Name;
        std::function<QWidget *()> Open;
        // A button reached by Tab and pressed by Space, and what then holds.
        std::function<QAbstractButton *(QWidget &)> Press = {};
        // Called only after the button from Press was pressed, so it has no effect in a case
        // without Press.
        std::function<bool(QWidget &)> Pressed = {};
    };
    auto docked = [this](TWindow w) { return [this, w] { return Open(w); }; };
    // A separate window must be made active, or its controls do not get the focus.
    auto shown = [](QWidget *w) {
        w->show();
        w->activateWindow();
        return w;
    };
    // Gives a finder for the visible button that shows an action, because only the button can be
    // reached by Tab. It returns null if there is none, which the test asserts against.
    auto toolButton = [](QAction *a) {
        return [a](QWidget &w) -> QAbstractButton * {
            for (QToolButton *b : w.findChildren<QToolButton *>())
                if (b->defaultAction() == a && b->isVisible())
                    return b;
            return nullptr;
        };
    };
    auto closed = [](QWidget &w) { return w.isHidden(); };
    // Holds the windows made without a parent, which CloseAll does not find. A window that is a
    // child of Panel must not be put in here, or it would be deleted twice. The pointers also free
    // the windows when an ASSERT leaves the test early.
    std::vector<std::unique_ptr<QWidget>> owned;
    auto own = [&owned](QWidget *w) {
        owned.emplace_back(w);
        return w;
    };

    std::vector<TCase> cases = {
        {"order journal", docked(TWindow::OrderJornal),
         [toolButton](QWidget &w) { return toolButton(static_cast<TOrderJornalForm &>(w).CLOSEJornal)(w); }, closed},
        {"invoice journal", docked(TWindow::NaklJornal),
         [toolButton](QWidget &w) { return toolButton(static_cast<TNaklJornalForm &>(w).CloseJornal)(w); }, closed},
        {"confirmations journal",
         [this] {
             auto *j = new TRefJornalForm(nullptr, &Panel);
             EXPECT_TRUE(j->Init());
             j->show();
             return j;
         },
         [toolButton](QWidget &w) { return toolButton(static_cast<TRefJornalForm &>(w).CloseJornal)(w); }, closed},
        {"order document", docked(TWindow::OrderDoc)},
        {"invoice document", docked(TWindow::NaklDoc)},
        {"invoice line editor",
         [this] {
             auto *d = static_cast<TNaklDocForm *>(Open(TWindow::NaklDoc));
             Settle();
             d->EDITString->trigger();
             return d;
         }},
        {"repricing", docked(TWindow::Repricing)},
        {"price list with its options",
         [this] {
             auto *d = Open(TWindow::OrderDoc);
             Settle();
             static_cast<TOrderDocForm *>(d)->StrADD->trigger();
             Settle();
             // Triggering a checkable action flips it, so an options panel that is already open
             // must be left alone.
             if (!PriceListForOrderForm->SpowSetUpPanel->isChecked())
                 PriceListForOrderForm->SpowSetUpPanel->trigger();
             EXPECT_TRUE(PriceListForOrderForm->PanelOptions->isVisible());
             return static_cast<QWidget *>(PriceListForOrderForm);
         }},
        {"data exchange",
         [this] {
             auto *f = new TImExpForm(&Panel, &Panel);
             f->show();
             return f;
         }},
        {"extended filter of the price list",
         [this, shown] {
             static_cast<TOrderDocForm *>(Open(TWindow::OrderDoc))->StrADD->trigger();
             Settle();
             // The filter is opened from the price list, and the price list from the order's add
             // action, so the three steps need this order.
             PriceListForOrderForm->ExtFilterExecute();
             EXPECT_NE(ExtFilterForm, nullptr);
             return shown(ExtFilterForm);
         }},
        {"search in orders", [&] { return shown(own(new TSearchGoodsInOrders(nullptr))); }},
        {"goods directory", [&] { return shown(own(new TGoodgDirectoryForm(nullptr))); }},
        {"goods arrival report", [&] { return shown(own(new TPFSetUpGoodsArrivalForm(nullptr))); }},
        {"price labels", [&] { return shown(own(new TGoodsListForLabelsForm(nullptr))); }},
        {"markup scale editor",
         [&] {
             auto *e = new TScaleEditForm;
             own(e);
             EXPECT_TRUE(e->NewScale());
             return shown(e);
         }},
        {"series search",
         [&] {
             auto *f = new TSeryFindForm(nullptr);
             own(f);
             EXPECT_TRUE(f->Init());
             return shown(f);
         }},
        {"discrepancies", [&] { return shown(own(new TRefusalsForm(nullptr))); }},
        {"shortage list", [&] { return shown(own(new TDeffListForm(nullptr))); }},
        {"deferred demand", [&] { return shown(own(new TSprosListForm(nullptr))); }},
        {"supplier editor",
         [&] {
             auto *e = new TSupplersEditForm;
             own(e);
             EXPECT_TRUE(e->EditSupplier(1));
             return shown(e);
         }},
        {"point editor",
         [&] {
             auto *e = new TPointsEditForm;
             own(e);
             EXPECT_TRUE(e->EditPoint(1));
             return shown(e);
         }},
    };

    const std::pair<int, const char *> settingsPages[] = {{TSetUpForm::GeneralPage, "settings: general"},
                                                          {TSetUpForm::PointsPage, "settings: points"},
                                                          {TSetUpForm::SuppliersPage, "settings: suppliers"},
                                                          {TSetUpForm::ScalesPage, "settings: scales"}};
    // One settings window is opened anew for each page. The capture "page = page" makes a copy, as
    // a structured binding cannot be captured by name in C++17.
    for (const auto &[page, name] : settingsPages)
        cases.push_back({name, [this, page = page] {
                             auto *s = new TSetUpForm(&Panel, &Panel);
                             s->show();
                             EXPECT_TRUE(s->SetActivePage(page));
                             return s;
                         }});

    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget *root = c.Open();
        ASSERT_NE(root, nullptr);
        Settle();
        const QList<QWidget *> stops = TabStops(root);
        // With a single stop a round would prove nothing about order.
        ASSERT_GT(stops.size(), 1);
        root->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
        QWidget *first = StopOf(QApplication::focusWidget(), stops);
        // If the focus is on no stop, the walk starts from the first one listed, which need not be
        // the top one. Any start will do, because the walk is a closed circle.
        if (!stops.contains(first)) {
            stops.first()->setFocus(Qt::OtherFocusReason);
            first = stops.first();
        }
        const QStringList fields = Fields(root);

        // Round by Tab, then back by Shift+Tab.
        QList<QWidget *> rounds[2];
        // The second round starts where the first ended, on the same control if the first came
        // back.
        for (int back = 0; back < 2; ++back) {
            QList<QWidget *> &seen = rounds[back];
            // With 4 stops the fourth press returns to the start and breaks, leaving 3 controls in
            // the list. The bound allows one press more than that and ends a walk that does not
            // come back.
            for (int i = 0; i <= stops.size(); ++i) {
                ASSERT_NE(QApplication::focusWidget(), nullptr) << "no focus after " << i << (back ? " Shift+Tab" : " Tab");
                QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                                back ? Qt::ShiftModifier : Qt::NoModifier);
                Settle(); // what the window does once the focus has moved
                QWidget *now = StopOf(QApplication::focusWidget(), stops);
                if (now == first)
                    break;
                seen << now;
            }
            EXPECT_EQ(StopOf(QApplication::focusWidget(), stops), first)
                << (back ? "Shift+Tab" : "Tab") << " does not come back; at " << Describe(QApplication::focusWidget()).toStdString();
        }
        // The start is left out of the check, since a round ends on it without recording it.
        QStringList missed;
        for (QWidget *w : stops)
            if (w != first && !rounds[0].contains(w))
                missed << Describe(w);
        EXPECT_TRUE(missed.isEmpty()) << "not reached by Tab: " << missed.join(", ").toStdString();
        // With nothing missed, a larger number means that a control was visited twice or that the
        // focus stood on something outside the stops.
        EXPECT_EQ(rounds[0].size(), stops.size() - 1) << "a control reached twice or one not counted";
        // If Tab goes A, B, C, A the lists are B, C forwards and C, B backwards; reversed, the
        // second must equal the first.
        QList<QWidget *> reversed(rounds[1].rbegin(), rounds[1].rend());
        EXPECT_TRUE(reversed == rounds[0]) << "Shift+Tab goes another way than Tab back";

        // Reading order: Tab never goes back up a column nor left along a row, but once, when it wraps.
        QList<QWidget *> path = QList<QWidget *>{first} + rounds[0] + QList<QWidget *>{first};
        QStringList way, back;
        for (QWidget *w : path)
            way << Describe(w);
        for (qsizetype i = 1; i < path.size(); ++i) {
            const QRect a = RectIn(root, path[i - 1]), b = RectIn(root, path[i]);
            // The two controls share some horizontal range, so one can be said to be above the
            // other. A step from the foot of one column to the top of the next has no such overlap
            // and is not held to be backward.
            const bool columnsMeet = b.left() <= a.right() && a.left() <= b.right();
            // The centre of each must lie within the height of the other. A tall grid beside a
            // small button is then not taken for the same row just because they touch.
            const bool sameRow = a.top() <= b.center().y() && b.center().y() <= a.bottom() &&
                                 b.top() <= a.center().y() && a.center().y() <= b.bottom();
            // Backward means wholly above in the same column or wholly to the left in the same
            // row. For example, going from a control at y 40 to 59 to one at y 10 to 29 in the
            // same column counts, since 29 is less than 40.
            if ((columnsMeet && b.bottom() < a.top()) || (sameRow && b.right() < a.left()))
                back << Describe(path[i - 1]) + QStringLiteral(" -> ") + Describe(path[i]);
        }
        // One such step is allowed for the wrap from the last control to the first, wherever in
        // the path it falls.
        EXPECT_LE(back.size(), 1) << "back against the reading order: " << back.join("; ").toStdString()
                                  << "\nthe way: " << way.join(" | ").toStdString();
        EXPECT_EQ(Fields(root), fields);

        // Comes last because the button closes the window. Both root and button must outlive the
        // key press, as root is asked afterwards whether it is hidden.
        if (c.Press) {
            QAbstractButton *button = c.Press(*root);
            ASSERT_NE(button, nullptr);
            // Goes on from where the rounds left the focus; one full circle is enough to meet the
            // button.
            for (int i = 0; i <= stops.size() && !button->hasFocus(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(button->hasFocus());
            QTest::keyClick(button, Qt::Key_Space);
            Settle();
            EXPECT_TRUE(c.Pressed(*root));
        }
        CloseAll();
        // Frees the windows without a parent, which CloseAll has left alone.
        owned.clear();
        Settle();
    }
}

// Tab and Shift+Tab in a cell's editor: the value typed is kept, the focus leaves the grid, and the
// current row stays the one edited.
TEST_F(KeyboardTest, TabInACellEditorLeavesTheGridOnTheSameRow)
{
    // Each key gets a fresh window.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier},
                                         std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        auto *repricing = static_cast<TChangePriceForm *>(Open(TWindow::Repricing));
        Settle();
        TDBGrid *grid = repricing->DBGridEh1;
        // The middle one of three rows is edited, so that a wrong step down to row 2 or up to row
        // 0 would both be seen.
        ASSERT_GE(grid->RowCount(), 3);
        const QModelIndex cell = grid->model()->index(1, grid->ColumnIndex(QStringLiteral("RPRICE")));
        grid->setFocus(Qt::MouseFocusReason);
        grid->setCurrentIndex(cell);
        // F2 opens the cell's editor, which the view creates as a child of its viewport; that is
        // where the next line looks for it.
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->hasFocus());
        // The old value is selected so that the typed one replaces it and is not added to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("15,5"));
        QTest::keyClick(editor, key, modifiers);
        Settle();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Neither the grid nor anything inside it may keep the focus, so an editor opened in the
        // next cell fails as well.
        EXPECT_TRUE(focus != grid && !grid->isAncestorOf(focus)) << Describe(focus).toStdString();
        EXPECT_TRUE(repricing->isAncestorOf(focus)) << Describe(focus).toStdString();
        EXPECT_EQ(grid->currentIndex().row(), 1);
        // The grid counts rows from 0 and the data set counts records from 1, so row 1 is record
        // 2. Both are checked, as the grid and its data could part.
        EXPECT_EQ(repricing->IBQueryGoods->RecNo(), 2);
        // The typed "15,5" with a decimal comma must have reached the record as 15.5, so leaving
        // by either key stores the value.
        EXPECT_DOUBLE_EQ(repricing->IBQueryGoods->FieldByName(QStringLiteral("RPRICE")).AsFloat(), 15.5);
        CloseAll();
        Settle();
    }
}
