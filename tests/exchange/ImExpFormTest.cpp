// The data exchange window on a fixture database: supplier list and menus, the log on screen and
// in the file, the busy refusal, the command-line modes.
#include "core/GlobalClassesUnit.h"
#include "core/TerminationRequest.h"
#include "core/grid/DBGrid.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/ExpImpOperations.h"
#include "exchange/FtpTestServer.h"
#include "exchange/ImExpFormUnit.h"
#include "exchange/ReceiveDataUnit.h"
#include "support/DrawnTexts.h"
#include "support/TestText.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QToolTip>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>

namespace {

// Gives the action texts in menu order, so comparing the result with a list checks the order of
// the entries as well as their presence.
QStringList Captions(const QMenu *Menu)
{
    QStringList result;
    for (const QAction *a : Menu->actions())
        result << a->text();
    return result;
}

// Looks for an exact caption and returns the first match's submenu. The result is null when no
// entry has the caption and also when the entry has no submenu. The tests pass it straight to
// Captions or Item, which dereference it, so the caption asked for has to exist.
QMenu *SubMenu(const QMenu *Menu, const QString &Caption)
{
    for (const QAction *a : Menu->actions())
        if (a->text() == Caption)
            return a->menu();
    return nullptr;
}

// Like SubMenu, but returns the action itself, so that a test can trigger it or read its tick.
// Null when the caption is absent.
QAction *Item(const QMenu *Menu, const QString &Caption)
{
    for (QAction *a : Menu->actions())
        if (a->text() == Caption)
            return a;
    return nullptr;
}

// SetUp only fills the database; the window is built later by Open. A test can therefore change
// Vars or register operations before the window exists, as the transfer test does, or after it, as
// the others do.
class ImExpFormTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        // 3: own mailbox (receive mode 0), common-mailbox sender list, additional information.
        // 5: inactive. 7: no mail data at all, common send through its order address.
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, EMAILPOPSRV, EMAILUSER, EMAILADDR, EMAILSMTPSRV, "
                            "ZAKAZEMAIL, FROMADDRPATH, RECEIVE_MAIL_MODE, SEND_MAIL_MODE, DOPINFOFORMAT, DOPINFOFILENAME, "
                            "LASTPRICEDATE, LASTPRICECOUNT, COLOR) VALUES (3, :N, 1, 'pop', 'user', ' a@x ', 'smtp', "
                            "'order@x', 'p@x', 0, 2, 2, 'info.dbf', :D, 120, 255)"),
             {{QStringLiteral("N"), U("Протек")}, {QStringLiteral("D"), QDate::currentDate()}});
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, EMAILPOPSRV, EMAILUSER) VALUES (5, :N, 0, 'p', 'u')"),
             {{QStringLiteral("N"), U("Архив")}});
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, ZAKAZEMAIL, DOPINFOFORMAT) VALUES (7, :N, 1, "
                            "'z@x', 1)"),
             {{QStringLiteral("N"), U("Катрен")}});
        // Orders: supplier 3 has two prepared parts and one sent, supplier 7 one part being edited.
        for (int id : {1, 2, 3})
            Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM) VALUES (:ID, :ID)"), {{QStringLiteral("ID"), id}});
        // Each row is ID, ORDERID, SUPPLIERID, STATUSID. Rows 1 and 2 are supplier 3's parts in
        // status 2 and give the "2" expected in the CUN column; row 3 has status 3 and is not
        // counted. Supplier 7's only part has status 1, so its cell stays empty. Row 5 belongs to
        // the inactive supplier 5.
        const int parts[][4] = {{1, 1, 3, 2}, {2, 2, 3, 2}, {3, 3, 3, 3}, {4, 1, 7, 1}, {5, 2, 5, 2}};
        for (const auto &p : parts)
            Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (:I, :O, :S, :T)"),
                 {{QStringLiteral("I"), p[0]}, {QStringLiteral("O"), p[1]}, {QStringLiteral("S"), p[2]},
                  {QStringLiteral("T"), p[3]}});
        // These settings make up the common mailbox. Without them supplier 7, which has only an
        // order address, would have no send entry, and supplier 3 would have only its own mailbox
        // in both menus.
        PutSysInfo(QStringLiteral("MLPOP3HOST"), QStringLiteral("pop.common"));
        PutSysInfo(QStringLiteral("MLUSERNAME"), QStringLiteral("common"));
        PutSysInfo(QStringLiteral("MLSMTPHOST"), QStringLiteral("smtp.common"));
        CloseCheck();
    }
    void TearDown() override
    {
        // The window goes first, while the registry and the database are still there. After a test
        // that called Form.release() the pointer is already null and this does nothing.
        Form.reset();
        // An empty function leaves the action without an operation. This drops the lambdas of the
        // test, which hold references to its local variables and must not be run once it has
        // returned.
        for (TExchangeAction a : {TExchangeAction::ReceiveAll, TExchangeAction::ReceiveOwnMail,
                                  TExchangeAction::ExportOrdersToDir, TExchangeAction::OrderTxtExport})
            TExchangeRegistry::RegisterOperation(a, {});
        RegisterExpImpOperations(); // the program's own ones back
        DBModuleFixture::TearDown();
    }

    // Builds and shows the window on the fixture's data. With Connect false the module stays
    // unconnected, so that the supplier query fails. The reference returned is good until Form is
    // reset or, in the tests that close the window, until the window deletes itself.
    TImExpForm &Open(bool Connect = true)
    {
        if (Connect)
            Module->SetConnected(true);
        Host = std::make_unique<QWidget>();
        Form.reset(new TImExpForm(Host.get(), Host.get()));
        // The host is shown as well because Qt counts a child widget as visible only while its
        // ancestors are, and several tests check isVisible.
        Host->show();
        Form->show();
        return *Form;
    }

    // Returns the stored item texts, oldest first, with their "!!!" and "###" marks still in them.
    // The marks are dropped only in what is drawn, so tests of the visible text use LogLineStyle
    // or DrawnTexts instead.
    QStringList ScreenLines() const
    {
        QStringList lines;
        for (int i = 0; i < Form->ListBox1->count(); ++i)
            lines << Form->ListBox1->item(i)->text();
        return lines;
    }
    // Asks for the lines anew at each call, which lets a test poll it until lines written with a
    // delay have arrived.
    QStringList FileLines() const { return ExchangeLogLines(Dir.filePath(QStringLiteral("ImpExpLog.txt"))); }

    // Declared before Form so that it is destroyed after it: members go in reverse order, and a
    // QWidget deletes the children it still has, which would free the window a second time.
    std::unique_ptr<QWidget> Host;
    std::unique_ptr<TImExpForm> Form;
};

} // namespace

// Checks the menu rules on plain structures, without a window or a database. Each row changes a
// bare supplier and gives the entries, ticks and additional-information flag that must follow.
TEST(SupplierMenus, EntriesFollowTheSupplierAndTheCommonMailbox)
{
    TSupplier base;
    base.ID = 9;
    base.NAME = QStringLiteral("S");
    const TCommonMailbox none;
    TCommonMailbox common;
    common.Pop3Host = QStringLiteral("pop");
    common.UserName = QStringLiteral("u");
    common.SmtpHost = QStringLiteral("smtp");
    const QDate date(2024, 3, 5);

    // The expected entries are strings with " [x]" added for a tick, so one list comparison covers
    // captions, order and ticks. The price date matters only to the import caption; rows that do
    // not need it pass a null date.
    struct Case {
        const char *name;
        std::function<void(TSupplier &)> setup;
        TCommonMailbox common;
        QDate priceDate;
        QStringList receive, send; // "caption" or "caption [x]" when ticked
        bool dopInfo;
    };
    const Case cases[] = {
        {"nothing configured", [](TSupplier &) {}, none, {}, {}, {}, false},
        {"own mailbox, mode 0",
         [](TSupplier &s) {
             s.EMAILPOPSRV = QStringLiteral("pop");
             s.EMAILUSER = QStringLiteral("u");
             // The blanks around the address are deliberate: the caption must show it trimmed, as
             // "(me@x)".
             s.EMAILADDR = QStringLiteral(" me@x ");
             s.EMAILSMTPSRV = QStringLiteral("smtp");
             s.ZAKAZEMAIL = QStringLiteral("o@x");
         },
         none, {}, {U("Получить по эл.почте (me@x) [x]")}, {U("Отправить по эл.почте (me@x) [x]")}, false},
        {"blank server counts as empty",
         [](TSupplier &s) {
             // Two blanks must count as no server at all, so the user name alone does not give a
             // receive entry.
             s.EMAILPOPSRV = QStringLiteral("  ");
             s.EMAILUSER = QStringLiteral("u");
         },
         none, {}, {}, {}, false},
        {"common mailbox without sender list: send only",
         [](TSupplier &s) {
             // An order address and the common SMTP host are enough to send. Receiving from the
             // common mailbox also needs the supplier's sender list in FROMADDRPATH, so receive
             // mode 2 alone adds no entry here.
             s.ZAKAZEMAIL = QStringLiteral("o@x");
             s.RECEIVE_MAIL_MODE = 2;
             s.SEND_MAIL_MODE = 2;
         },
         common, {}, {}, {U("Отправить по эл.почте (Общий ящик) [x]")}, false},
        {"common mailbox with sender list, no order address",
         [](TSupplier &s) { s.FROMADDRPATH = QStringLiteral("a@x"); }, common, {},
         {U("Получить по эл.почте (Общий ящик)")}, {}, false},
        {"distributor program, mode 1",
         [](TSupplier &s) {
             // Mode 1 chooses the distributor's program in both directions and needs no mailbox.
             // The import caption carries the price date, 2024-03-05 written as 05.03.2024.
             s.RECEIVE_MAIL_MODE = 1;
             s.SEND_MAIL_MODE = 1;
             // The flag needs both a format and a file name. The last row repeats format 3 without
             // the name and expects false.
             s.DOPINFOFORMAT = 3;
             s.DOPINFOFILENAME = QStringLiteral("d.dbf");
         },
         none, date, {U("Импорт из программы (05.03.2024) [x]")}, {U("Экспортировать в программу [x]")}, true},
        {"additional information needs a file name",
         [](TSupplier &s) { s.DOPINFOFORMAT = 3; }, none, {}, {}, {}, false},
    };
    for (const Case &c : cases) {
        // A fresh copy for each row, so that fields set by one setup do not leak into the next.
        TSupplier s = base;
        c.setup(s);
        const TSupplierMenus m = BuildSupplierMenus(s, c.common, c.priceDate);
        auto texts = [](const QList<TSupplierMenuEntry> &entries) {
            QStringList t;
            for (const TSupplierMenuEntry &e : entries)
                t << e.Caption + (e.Checked ? QStringLiteral(" [x]") : QString());
            return t;
        };
        EXPECT_EQ(m.ID, 9) << c.name;
        EXPECT_EQ(texts(m.Receive), c.receive) << c.name;
        EXPECT_EQ(texts(m.Send), c.send) << c.name;
        EXPECT_EQ(m.DopInfo, c.dopInfo) << c.name;
    }
}

// The error mark counts wherever it stands in the line, but only its first occurrence is removed:
// "a ### b ###" becomes "a  b ###", with the two blanks that surrounded the mark left side by
// side.
TEST(ExchangeLogLines, MarksSetTheColoursAndAreNotShown)
{
    const struct {
        const char *line, *text;
        bool error, header;
    } cases[] = {
        {"10:00:00: plain", "10:00:00: plain", false, false},
        {"10:00:00: ###failed", "10:00:00: failed", true, false},
        {"10:00:00: !!!start", "10:00:00: start", false, true},
        {"10:00:00: !!!###both", "10:00:00: both", true, true},
        {"10:00:00: a ### b ###", "10:00:00: a  b ###", true, false},
    };
    for (const auto &c : cases) {
        const TLogLineStyle s = LogLineStyle(QString::fromUtf8(c.line));
        EXPECT_EQ(s.Text, QString::fromUtf8(c.text)) << c.line;
        EXPECT_EQ(s.Error, c.error) << c.line;
        EXPECT_EQ(s.Header, c.header) << c.line;
    }
    const QDate today(2024, 3, 5);
    // An invalid colour means that the cell keeps the grid's own background. One day's difference
    // in either direction gives the lighter red, two days or no date at all the stronger one.
    EXPECT_FALSE(PriceAgeColor(today, today).isValid());
    EXPECT_EQ(PriceAgeColor(today.addDays(-1), today), QColor(255, 176, 176));
    EXPECT_EQ(PriceAgeColor(today.addDays(1), today), QColor(255, 176, 176));
    EXPECT_EQ(PriceAgeColor(today.addDays(-2), today), QColor(255, 85, 85));
    EXPECT_EQ(PriceAgeColor(QDate(), today), QColor(255, 85, 85));
}

TEST_F(ImExpFormTest, ListsActiveSuppliersWithUnsentPartsAndBuildsTheirMenus)
{
    TImExpForm &form = Open();
    EXPECT_EQ(ImExpForm, &form);
    TDBGrid &grid = *form.DBGridEh1;
    ASSERT_EQ(grid.RowCount(), 2) << "the inactive supplier is left out";
    // Rows follow the name, not the ID: Катрен has ID 7 and still comes before Протек with ID 3.
    // The row numbers used below rely on this order.
    EXPECT_EQ(grid.FieldValue(0, QStringLiteral("NAME")).toString(), U("Катрен"));
    EXPECT_EQ(grid.FieldValue(1, QStringLiteral("NAME")).toString(), U("Протек"));
    const int cun = grid.ColumnIndex(QStringLiteral("CUN"));
    EXPECT_EQ(grid.CellText(0, cun), QString()) << "no prepared part: empty, not 0";
    EXPECT_EQ(grid.CellText(1, cun), QStringLiteral("2"));
    const int pr = grid.ColumnIndex(QStringLiteral("PRPRICEDATE"));
    // This column does not follow LASTPRICEDATE: SetUp gives supplier 3 today's date there, and
    // the cell still says that no price list was found.
    EXPECT_EQ(grid.CellText(1, pr), U("Прайс не найден"));
    // Today's price list on the grid's colour, none on red; the supplier's colour for the text.
    EXPECT_EQ(grid.CellParams(0, cun, false).Background, QColor(255, 85, 85));
    EXPECT_NE(grid.CellParams(1, cun, false).Background, QColor(255, 85, 85));
    // COLOR holds red in its lowest byte, so the stored 255 is pure red. Read as an ordinary RGB
    // number it would be blue.
    EXPECT_EQ(grid.CellParams(1, cun, false).TextColor, QColor(255, 0, 0));
    EXPECT_TRUE(grid.CellParams(1, cun, false).Font.bold());

    EXPECT_EQ(Captions(form.PopupMenuRecieve), (QStringList{U("Катрен"), U("Протек")}));
    EXPECT_EQ(Captions(SubMenu(form.PopupMenuRecieve, U("Протек"))),
              (QStringList{U("Получить по эл.почте (a@x)"), U("Получить по эл.почте (Общий ящик)")}));
    // A supplier with nothing to receive from keeps its entry in the menu, with an empty submenu.
    // Катрен has neither a mailbox nor a sender list.
    EXPECT_TRUE(Captions(SubMenu(form.PopupMenuRecieve, U("Катрен"))).isEmpty());
    EXPECT_EQ(Captions(SubMenu(form.PopupMenuSendMail, U("Протек"))),
              (QStringList{U("Отправить по эл.почте (a@x)"), U("Отправить по эл.почте (Общий ящик)")}));
    // The tick comes from SEND_MAIL_MODE 2 of supplier 3, although its own mailbox is offered too.
    EXPECT_TRUE(Item(SubMenu(form.PopupMenuSendMail, U("Протек")), U("Отправить по эл.почте (Общий ящик)"))->isChecked());
    EXPECT_EQ(Captions(SubMenu(form.PopupMenuSendMail, U("Катрен"))), QStringList{U("Отправить по эл.почте (Общий ящик)")});
    EXPECT_EQ(Captions(form.txtOrderExport), (QStringList{U("Все в один"), U("Катрен"), U("Протек")}));
    // Supplier 7 has DOPINFOFORMAT 1 but no DOPINFOFILENAME, so only Протек is listed.
    EXPECT_EQ(Captions(form.PopupMenuDopInfo), QStringList{U("Протек")});
    EXPECT_EQ(Captions(form.ExpPopupMenuExport),
              (QStringList{U("Экспорт прайс-листа (CSV)"), U("Экспорт прайс-листа (EXCEL)"), U("Импорт прайс-листа (CSV)"),
                           U("Экспорт заявок (txt)"), U("Иморт заявки (txt)")}));

    // A supplier item runs its operation with the supplier's tag and name.
    TExchangeRequest seen;
    // The request is copied out because the checks come after the operation has ended. trigger()
    // runs its slots before it returns, so "seen" is filled by the next line.
    RegisterFn(TExchangeAction::ReceiveOwnMail, [&](TExchangeContext &, const TExchangeRequest &r) { seen = r; });
    Item(SubMenu(form.PopupMenuRecieve, U("Протек")), U("Получить по эл.почте (a@x)"))->trigger();
    EXPECT_EQ(seen.Action, TExchangeAction::ReceiveOwnMail);
    EXPECT_EQ(seen.SupplierID, 3);
    EXPECT_EQ(seen.SupplierName, U("Протек"));
    RegisterFn(TExchangeAction::OrderTxtExport, [&](TExchangeContext &, const TExchangeRequest &r) { seen = r; });
    Item(form.txtOrderExport, U("Все в один"))->trigger();
    EXPECT_EQ(seen.Action, TExchangeAction::OrderTxtExport);
    // The entry for all suppliers in one file belongs to none of them and passes 0 as its
    // supplier.
    EXPECT_EQ(seen.SupplierID, 0);
}

TEST_F(ImExpFormTest, LogLinesOnScreenAndInTheFile)
{
    TImExpForm &form = Open();
    // The two flags are header, then error. A line with both gets "!!!" before "###", as the third
    // call shows.
    form.AddLog(U("Начат процесс получения почты"), true, false);
    form.AddLog(U("Заказ не отправлен"), false, true);
    form.AddLog(U("Ошибка при получении"), true, true);
    form.AddLog(QStringLiteral("plain"), false, false);
    const QStringList screen = ScreenLines();
    ASSERT_EQ(screen.size(), 4);
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: "));
    for (const QString &l : screen)
        EXPECT_TRUE(time.match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(screen[0].endsWith(U(": !!!Начат процесс получения почты")));
    EXPECT_TRUE(screen[1].endsWith(U(": ###Заказ не отправлен")));
    EXPECT_TRUE(screen[2].endsWith(U(": !!!###Ошибка при получении")));
    EXPECT_EQ(form.ListBox1->currentRow(), 3) << "the newest line is selected";
    // Lines logged outside an operation reach the file within a second.
    QTRY_COMPARE_WITH_TIMEOUT(FileLines().size(), 4, 10000);
    const QStringList file = FileLines();
    // A line in the file is the screen line with the date in front, the date written with colons
    // too: "05:03:2024 " is the 11 characters compared below, and the time follows.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd:MM:yyyy"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(file[i].left(11), today + QLatin1Char(' ')) << file[i].toStdString();
    EXPECT_TRUE(file[2].endsWith(U(": !!!###Ошибка при получении")));

    // Progress: the lower bar by SetProgress, the upper one by the steps of an operation.
    form.SetProgress(40, 10);
    EXPECT_EQ(form.ProgressBar2->maximum(), 40);
    EXPECT_EQ(form.ProgressBar2->value(), 10);
    // While it runs they show how far it is; once it ends, both show it ended: full.
    QList<int> inside;
    RegisterFn(TExchangeAction::ReceiveAll, [&](TExchangeContext &ctx, const TExchangeRequest &) {
        // Three steps announced and one taken give the upper bar 3 and 1; Progress gives the lower
        // one 200 and 170. The values are recorded here because both bars are set to full as soon
        // as the operation ends.
        ctx.StepStart(3);
        ctx.StepIt();
        ctx.Progress(200, 170);
        inside = {form.ProgressBar1->maximum(), form.ProgressBar1->value(), form.ProgressBar2->maximum(),
                  form.ProgressBar2->value()};
    });
    form.ToolButton1->click();
    EXPECT_EQ(inside, (QList<int>{3, 1, 200, 170}));
    for (QProgressBar *bar : {form.ProgressBar1, form.ProgressBar2}) {
        // Needed besides the check for a full bar: with minimum and maximum both 0 the value
        // equals the maximum as well, but Qt then shows a busy indicator that never looks
        // finished.
        EXPECT_GT(bar->maximum(), bar->minimum()) << bar->objectName().toStdString();
        EXPECT_EQ(bar->value(), bar->maximum()) << bar->objectName().toStdString();
    }
    // An operation that ends in an error ends its bars the same way.
    RegisterFn(TExchangeAction::ReceiveAll, [](TExchangeContext &ctx, const TExchangeRequest &) {
        // Zero steps and a zero total are the hard case, since they leave the bars without a
        // range. The end of the operation must give them a real one even when it is left by an
        // exception.
        ctx.StepStart(0);
        ctx.Progress(0, 0);
        throw std::runtime_error("boom");
    });
    form.ToolButton1->click();
    for (QProgressBar *bar : {form.ProgressBar1, form.ProgressBar2}) {
        EXPECT_GT(bar->maximum(), bar->minimum()) << bar->objectName().toStdString();
        EXPECT_EQ(bar->value(), bar->maximum()) << bar->objectName().toStdString();
    }
}

// What the log draws: error lines red whatever else they are, header lines navy, plain ones in the
// list's own colour, without their marks.
TEST_F(ImExpFormTest, ErrorLinesAreDrawnRedAlsoWhenTheyAreHeaders)
{
    TImExpForm &form = Open();
    const struct {
        const char *text;
        bool header, error;
        QColor color;
    } cases[] = {
        {"Начат процесс получения почты", true, false, QColor(0, 0, 128)},
        {"Заказ не отправлен", false, true, QColor(Qt::red)},
        {"Не указан почтовый сервер \"общего\" почтового ящика", true, true, QColor(Qt::red)},
        {"Сообщение получено", false, false, form.ListBox1->palette().color(QPalette::Text)},
    };
    for (const auto &c : cases)
        form.AddLog(U(c.text), c.header, c.error);
    form.ListBox1->setCurrentRow(-1); // no line drawn in the selection's colours
    QCoreApplication::processEvents();
    // Collects what the list really paints, with the colour of each text, so the check covers the
    // drawing and not just the style function.
    const QList<TDrawnText> drawn = DrawnTexts(*form.ListBox1->viewport());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Compared by its end because the time stands in front of the logged text.
        const auto line = std::find_if(drawn.cbegin(), drawn.cend(),
                                       [&](const TDrawnText &t) { return t.Text.endsWith(U(c.text)); });
        // Stops the test if the line was not painted, since the checks below dereference the
        // iterator.
        ASSERT_NE(line, drawn.cend());
        EXPECT_FALSE(line->Text.contains(QStringLiteral("###")) || line->Text.contains(QStringLiteral("!!!")));
        EXPECT_EQ(line->Color, c.color);
    }
}

// A line longer than the pane can be read whole: the list scrolls to its end, and the mouse resting on
// it shows all of it; a shorter line logged after it changes nothing.
TEST_F(ImExpFormTest, LongLinesCanBeReadWhole)
{
    TImExpForm &form = Open();
    // A fixed host size makes it predictable that the line is wider than the pane; the assertion
    // on "needed" below confirms it for the font in use.
    Host->resize(1024, 600);
    const QString longLine =
        U("Архив не может быть распакован (файл не является ZIP-архивом): ") +
        QStringLiteral("/home/apteka/tolvaro/imp/katren/in/") + QString(60, QLatin1Char('x')) + QStringLiteral(".zip");
    form.AddLog(U("Начат процесс обработки входящей почты"), true, false);
    form.AddLog(longLine, false, true);
    form.AddLog(U("Закончен процесс"), true, false);
    QListWidget &list = *form.ListBox1;
    QCoreApplication::processEvents();
    const QModelIndex index = list.model()->index(1, 0);
    // The width is measured on the text without its marks, because that is what the list draws.
    // The raw item text would be wider by the "###".
    const QString shown = LogLineStyle(list.item(1)->text()).Text;
    ASSERT_TRUE(shown.endsWith(longLine));
    const int needed = list.fontMetrics().horizontalAdvance(shown);
    ASSERT_GT(needed, list.viewport()->width()) << "the line must be longer than the pane";
    EXPECT_GE(list.visualRect(index).width(), needed);
    // Scrolled to its end, the line's end is in the pane.
    list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Scrolled to the right, the row's left edge lies left of the pane, at a negative x. Adding
    // the text width gives the x of the last character's end, which must not pass the pane's right
    // edge.
    EXPECT_LE(list.visualRect(index).left() + needed, list.viewport()->width());

    // The whole line as a tip where the mouse rests.
    list.horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QPoint at = list.visualRect(index).center();
    // The event is sent directly, so the test does not depend on a real mouse or on the tip's
    // delay.
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &help);
    // The tip holds the line in HTML-escaped form, so the expected text is escaped the same way.
    EXPECT_TRUE(QToolTip::text().contains(shown.toHtmlEscaped())) << QToolTip::text().toStdString();
    QToolTip::hideText();
}

TEST_F(ImExpFormTest, AnUnwritableLogFileIsReportedOnceAndTheWorkGoesOn)
{
    TImExpForm &form = Open();
    // Changed only after the window is open, so the failure falls on the operation's own lines.
    // The folder is never created, and the log file cannot be opened in it.
    Vars->AppPath = Dir.filePath(QStringLiteral("missing/folder/"));
    int ran = 0;
    RegisterFn(TExchangeAction::ReceiveAll, [&](TExchangeContext &ctx, const TExchangeRequest &) {
        ctx.Log(QStringLiteral("one"));
        ctx.Log(QStringLiteral("two"));
        ++ran;
    });
    form.ToolButton1->click();
    EXPECT_EQ(ran, 1);
    const QStringList screen = ScreenLines();
    // Both lines on screen, the failure once (when the file was due to be written).
    ASSERT_EQ(screen.size(), 3);
    // Only the first line's place is fixed. The failure may come before or after "two", depending
    // on when the file is written, so those two are looked up by content.
    EXPECT_TRUE(screen[0].endsWith(QStringLiteral(": one")));
    EXPECT_EQ(screen.filter(U("###Журнал обмена не записан")).size(), 1);
    EXPECT_EQ(screen.filter(QRegularExpression(QStringLiteral(": two$"))).size(), 1);
    EXPECT_TRUE(Script->Shown.isEmpty());
}

TEST_F(ImExpFormTest, SupplierQueryFailureOpensWithAnErrorLineAndNoSupplierItems)
{
    TImExpForm &form = Open(false);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.PopupMenuRecieve->isEmpty());
    EXPECT_TRUE(form.PopupMenuSendMail->isEmpty());
    // The entry for all suppliers does not come from the query and stays when the query fails.
    EXPECT_EQ(Captions(form.txtOrderExport), QStringList{U("Все в один")});
    const QStringList screen = ScreenLines();
    ASSERT_FALSE(screen.isEmpty());
    EXPECT_TRUE(screen[0].contains(U("###Список поставщиков не прочитан")));
    EXPECT_TRUE(Script->Shown.isEmpty());
}

// While an operation runs its buttons are off and the window refuses to close without a message;
// "Закрыть" stays on (it stops the operation, see below).
TEST_F(ImExpFormTest, ARunningOperationDisablesTheToolBarAndHoldsTheWindowOpen)
{
    TImExpForm &form = Open();
    const QList<QToolButton *> operations = {form.ToolButton1, form.ToolButton2, form.ToolButton4, form.ToolButton6};
    // Each flag starts at the opposite of what is expected, so the test also fails if the
    // operation never ran.
    bool operationsInside = true, closeButtonInside = false, closeInside = true, confirmInside = true;
    RegisterFn(TExchangeAction::ReceiveAll, [&](TExchangeContext &, const TExchangeRequest &) {
        operationsInside = std::any_of(operations.cbegin(), operations.cend(), [](QToolButton *b) { return b->isEnabled(); });
        closeButtonInside = form.ToolButton3->isEnabled();
        closeInside = form.FormCloseQuery();
        confirmInside = form.ConfirmClose();
    });
    form.ToolButton1->click();
    EXPECT_FALSE(operationsInside);
    EXPECT_TRUE(closeButtonInside);
    EXPECT_FALSE(closeInside);
    EXPECT_FALSE(confirmInside);
    EXPECT_TRUE(form.isVisible());
    for (QToolButton *b : operations)
        EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(Script->Shown.isEmpty()) << "refused without a message";

    // An error that escapes: the default error box, the tool bar enabled again.
    RegisterFn(TExchangeAction::ReceiveAll, [](TExchangeContext &, const TExchangeRequest &) {
        throw std::runtime_error("boom");
    });
    form.ToolButton1->click();
    EXPECT_EQ(Script->Texts(Dialogs::Kind::Error), QStringList{QStringLiteral("boom")});
    EXPECT_TRUE(form.ToolButton1->isEnabled());
    // The busy state must also be cleared when an exception leaves the operation; otherwise the
    // window could no longer be closed.
    EXPECT_TRUE(form.FormCloseQuery());
}

// "Закрыть" while "Получить" waits for a server that stalls its data connections: the exchange stops at
// once, as on a termination request, with a line saying that the user stopped it; no closing box, and
// the window closes. The time-out would have been a minute a wait.
TEST_F(ImExpFormTest, ClosingDuringATransferStopsTheExchangeAndClosesTheWindow)
{
    const QString server = Dir.filePath(QStringLiteral("ftp")) + QLatin1Char('/');
    // The folders have to exist before the server starts on their parent, so that the exchange
    // gets as far as a listing, where the stalled data connection holds it.
    QDir().mkpath(server + QStringLiteral("updates"));
    QDir().mkpath(server + QStringLiteral("logo"));
    FtpTest::TFtpServer ftp(server, 0, {QStringLiteral("--stall")});
    ASSERT_GT(ftp.Port, 0) << "the FTP server did not start";
    Vars->FTPHost = QStringLiteral("127.0.0.1");
    Vars->FTPPort = ftp.Port;
    Vars->FTPUser = FtpTest::User;
    Vars->FTPPassword = FtpTest::Password;
    Vars->POP3TimeOut = 60000;
    RegisterReceiveOperations();
    TImExpForm &form = Open();
    QPointer<TImExpForm> watch(&form);
    // Released before the click because the window deletes itself during this test, and the
    // unique_ptr would delete it again. From here on "watch" tells whether it still exists, as a
    // QPointer turns null with its object.
    Form.release(); // it goes by itself
    // "Закрыть" once the FTP step waits for its first listing.
    QTimer press;
    // The click on ToolButton1 does not return until the exchange has ended, so "Закрыть" has to
    // be pressed from a timer that fires while the exchange waits. It polls the log for the line
    // that starts the FTP step.
    QObject::connect(&press, &QTimer::timeout, &form, [&] {
        if (form.ListBox1->findItems(U("Проверка обновлений (FTP)"), Qt::MatchContains).isEmpty())
            return;
        // Stopped first, or the next ticks would find the same line and press the button again.
        // The 300 ms give the exchange time to get from writing the line to waiting on the server.
        press.stop();
        QTimer::singleShot(300, &form, [&form] { form.ToolButton3->click(); });
    });
    press.start(20);
    QElapsedTimer clock;
    clock.start();
    form.ToolButton1->click();
    // The limit is half of one 60000 ms time-out, so passing shows that the wait was broken off
    // and did not simply run out.
    EXPECT_LT(clock.elapsed(), 30000);
    // Read from the file and not from the list, since the window may be gone by now.
    const QStringList lines = FileLines();
    EXPECT_EQ(lines.filter(U("###Работа прервана пользователем")).size(), 1) << lines.join('\n').toStdString();
    // One line for the one stop: what it cut short says nothing more of it.
    EXPECT_EQ(lines.filter(U("Работа прервана")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains(U("Работа прервана: программа закрывается")));
    EXPECT_TRUE(Script->Shown.isEmpty()) << Script->AllTexts().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 10000)) << "the window stayed";
    // A stop left set would also cut short whatever ran next in the same process.
    EXPECT_FALSE(TerminationRequest::WorkStopped()) << "the stop belonged to the operation";
}

TEST_F(ImExpFormTest, CommandLineModesRunHeadlessThroughTheWindow)
{
    TImExpForm &form = Open();
    TExchangeRequest seen;
    bool interactive = true;
    RegisterFn(TExchangeAction::ExportOrdersToDir, [&](TExchangeContext &ctx, const TExchangeRequest &r) {
        seen = r;
        interactive = ctx.Interactive;
        ctx.Log(U("Начат процесс экспорт заказов в ") + r.Dir, true);
        throw std::runtime_error("write failed");
    });
    const QString eo = Dir.filePath(QStringLiteral("eo")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(eo));
    // An operation ended by an error failed: the run says so last, and gives the outcome.
    EXPECT_EQ(form.ExportOrdersToDir(eo), TFolderExchange::Failed);
    EXPECT_EQ(seen.Action, TExchangeAction::ExportOrdersToDir);
    EXPECT_EQ(seen.Dir, eo);
    EXPECT_FALSE(interactive);
    EXPECT_TRUE(Script->Shown.isEmpty()) << "no box in a command-line run";
    const QStringList file = FileLines();
    // Three lines in order: the operation's own header, the text of the exception as an error, and
    // the closing summary, which counts the exception as one other error.
    ASSERT_EQ(file.size(), 3);
    EXPECT_TRUE(file[0].endsWith(U("!!!Начат процесс экспорт заказов в ") + eo));
    EXPECT_TRUE(file[1].endsWith(QStringLiteral("###write failed")));
    EXPECT_TRUE(file[2].endsWith(U("###Экспорт заказов в каталог завершён с ошибками: Прочих ошибок: 1.")));

    // A mode without an operation leaves an error line and nothing else: it did not run.
    TExchangeRegistry::RegisterOperation(TExchangeAction::ImportOrdersFromDir, {});
    // NotRun differs from Failed above: there the operation started and threw, here there was none
    // to start.
    EXPECT_EQ(form.ImportOrdersFromDir(eo), TFolderExchange::NotRun);
    EXPECT_TRUE(FileLines().last().contains(U("###Операция недоступна: Импорт заказов из каталога")));
    EXPECT_TRUE(Script->Shown.isEmpty());
}

// A folder that does not exist: no mode runs, each says why in the exchange log and did not run.
TEST_F(ImExpFormTest, CommandLineModesRefuseAFolderThatDoesNotExist)
{
    TImExpForm &form = Open();
    const QString missing = Dir.filePath(QStringLiteral("missing")) + QLatin1Char('/');
    const struct {
        TFolderExchange::TOutcome (TImExpForm::*Mode)(const QString &);
        QString Caption;
    } modes[] = {
        {&TImExpForm::ImportOrdersFromDir, U("Импорт заказов из каталога")},
        {&TImExpForm::ExportPriceToDir, U("Экспорт прайс-листа в каталог")},
        {&TImExpForm::ExportOrdersToDir, U("Экспорт заказов в каталог")},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.Caption.toStdString());
        EXPECT_EQ((form.*m.Mode)(missing), TFolderExchange::NotRun);
        const QStringList file = FileLines();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(file.last().endsWith(U("###") + m.Caption + U(" не выполнен: каталог не найден (") + missing + U(")")))
            << file.join('\n').toStdString();
        // No header line means that no operation announced its start. The file grows from mode to
        // mode, so this covers the earlier ones too.
        EXPECT_TRUE(file.filter(U("!!!")).isEmpty()) << file.join('\n').toStdString();
    }
    // The refusal must not create the folder it was asked for.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(Script->Shown.isEmpty());
}

TEST_F(ImExpFormTest, ClosingFreesTheWindowAndItsInstance)
{
    TImExpForm &form = Open();
    QPointer<TImExpForm> watch(&form);
    int closed = 0;
    form.OnClosed = [&] { ++closed; };
    form.ToolButton3Click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closed, 1);
    // Possible this late because closing only hides the window at first; it is deleted once events
    // are processed, which is why the test waits for it below. Giving up ownership before that
    // wait avoids a second deletion.
    Form.release(); // deleted by itself
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 10000));
    // The global pointer, which pointed to the open window, must be cleared with it so that
    // nothing reaches a deleted form through it.
    EXPECT_EQ(ImExpForm, nullptr);
}
