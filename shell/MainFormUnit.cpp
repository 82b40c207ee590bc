/*
 * Runs the program's main window: it builds the widgets, loads the settings, connects the
 * database, checks and upgrades its version, and opens the work windows. The constructor does
 * everything up to the connection; the first show queues FormShow, which settles versions and
 * updates and then starts the timers or a command-line job. Work windows are created by factories
 * kept per TDockedKind and take the place of the start page, which returns when they close.
 * Closing passes through closeEvent, FormCloseQuery and FormClose, steered by CloseSilently,
 * FClosing, FStarting and FFormClosed.
 */
#include "shell/MainFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"
#include "core/MainWindow.h"
#include "core/Processes.h"
#include "core/Strings.h"
#include "core/TerminationRequest.h"
#include "core/UpdateModuleUnit.h"
#include "updater/UpdateUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "orders/PriceSearchWordsUnit.h"
#include "orders/SearchGoodsInOrdersFormUnit.h"
#include "orders/SprosListFormUnit.h"
#include "exchange/ExportNaklDataModuleUnit.h"
#include "exchange/ImExpFormUnit.h"
#include "receiving/ChangePriceFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"
#include "receiving/RefJornalFormUnit.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/NaklDocPrintUnit.h"
#include "receiving/PFSetUpGoodsArrivalFormUnit.h"
#include "receiving/RefusalsFormUnit.h"
#include "receiving/SeryFindFormUnit.h"
#include "shell/AboutBoxUnit.h"
#include "shell/InfoDataModuleUnit.h"
#include "shell/LocalBrowserUnit.h"
#include "shell/NewsFormUnit.h"
#include "shell/PointsEditFormUnit.h"
#include "shell/PriceListHandOvers.h"
#include "shell/SetUpFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <memory>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TMainForm *MainForm = nullptr;

namespace {
const QString ModuleName = QStringLiteral("MainFormUnit");
// How often an idle program looks for loaded lists whose words are not written, and again after a failure.
constexpr int WordsIdleMs = 2000;
constexpr int WordsRetryMs = 60000;
const QString News = QStringLiteral("НОВОСТИ");

// The kind's numeric value is the position in both FFactories and FDocked, so those arrays must
// have a place for each kind.
int Index(TDockedKind Kind) { return static_cast<int>(Kind); }

// Gives 0 without a module. The start sequence reads 0 as "version unknown" and then neither
// upgrades nor reports a mismatch.
int DBVersion() { return DBModule ? DBModule->GetDBVersion() : 0; }

QToolButton *AddButton(QToolBar *Bar, const char *Name, const QString &Caption, QStyle::StandardPixmap Picture)
{
    QToolButton *button = AddToolBarButton(Bar, Name, Caption, Picture);
    QFont font = button->font();
    font.setPointSize(8);
    button->setFont(font);
    button->setMinimumSize(90, 36 + 16);
    return button;
}

QAction *AddItem(QMenu *Menu, const char *Name, const QString &Caption)
{
    QAction *action = Menu->addAction(Caption);
    action->setObjectName(QLatin1String(Name));
    return action;
}
} // namespace

// CreateComponents must run before FormCreate, which registers factories and so calls
// UpdateButtons on the tool buttons.
TMainForm::TMainForm(const QStringList &Arguments, QWidget *parent) : QWidget(parent), FArguments(Arguments)
{
    setObjectName(QStringLiteral("MainForm"));
    SetMainWindow(this);
    CreateComponents();
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Docked windows go without calling back into a window being destroyed.
    for (QPointer<TDockedForm> &w : FDocked) {
        if (w) {
            w->OnShown = nullptr;
            w->OnClosed = nullptr;
            delete w.data();
        }
    }
    // FormClose has already released the modules when the window was closed in the normal way;
    // this covers a window destroyed without being closed.
    if (!FFormClosed)
        ReleaseModules();
    if (MainForm == this)
        MainForm = nullptr;
    if (MainWindow() == this)
        SetMainWindow(nullptr);
}

// Creates the widgets, menus and timers and connects them, but reads no settings and no data. Of
// the timers only Timer1 starts here; FormShow starts the other two when the kind of run allows
// it.
void TMainForm::CreateComponents()
{
    resize(1058, 597);
    setMinimumSize(1000, 500);
    FitToScreen(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolButton9 = AddButton(ToolBar2, "ToolButton9", QStringLiteral("Новости"), QStyle::SP_FileDialogInfoView);
    ToolButton10 = AddButton(ToolBar2, "ToolButton10", QStringLiteral("Заказы"), QStyle::SP_FileDialogDetailedView);
    ToolButton1 = AddButton(ToolBar2, "ToolButton1", QStringLiteral("Отказы"), QStyle::SP_DialogCancelButton);
    ToolButton11 = AddButton(ToolBar2, "ToolButton11", QStringLiteral("Накладные"), QStyle::SP_FileDialogListView);
    ToolButton12 = AddButton(ToolBar2, "ToolButton12", QStringLiteral("Дополнительно"), QStyle::SP_FileDialogContentsView);
    ToolButton13 = AddButton(ToolBar2, "ToolButton13", QStringLiteral("Обмен данными"), QStyle::SP_BrowserReload);
    ToolButton14 = AddButton(ToolBar2, "ToolButton14", QStringLiteral("Настройки"), QStyle::SP_FileDialogDetailedView);
    ToolButton15 = AddButton(ToolBar2, "ToolButton15", QStringLiteral("О программе"), QStyle::SP_MessageBoxQuestion);
    ToolButton16 = AddButton(ToolBar2, "ToolButton16", QStringLiteral("Выход"), QStyle::SP_DialogCloseButton);
    layout->addWidget(ToolBar2);

    PopupMenuReports = new QMenu(this);
    PopupMenuReports->setObjectName(QStringLiteral("PopupMenuReports"));
    N1 = AddItem(PopupMenuReports, "N1", QStringLiteral("Товары"));
    N2 = AddItem(PopupMenuReports, "N2", QStringLiteral("Поиск серий"));
    N3 = AddItem(PopupMenuReports, "N3", QStringLiteral("Печать ценников"));
    N4 = AddItem(PopupMenuReports, "N4", QStringLiteral("Отчет по приходу товаров"));
    N5 = AddItem(PopupMenuReports, "N5", QStringLiteral("Расхождения"));
    N8 = AddItem(PopupMenuReports, "N8", QStringLiteral("Отложенный спрос"));
    N9 = AddItem(PopupMenuReports, "N9", QStringLiteral("Поиск в заказах"));
    connect(N1, &QAction::triggered, this, &TMainForm::N1Click);
    connect(N2, &QAction::triggered, this, &TMainForm::N2Click);
    connect(N3, &QAction::triggered, this, &TMainForm::N3Click);
    connect(N4, &QAction::triggered, this, &TMainForm::N4Click);
    connect(N5, &QAction::triggered, this, &TMainForm::N5Click);
    connect(N8, &QAction::triggered, this, &TMainForm::N8Click);
    connect(N9, &QAction::triggered, this, &TMainForm::N9Click);
    ToolButton12->setMenu(PopupMenuReports);
    ToolButton12->setPopupMode(QToolButton::InstantPopup);

    PopupMenuHelp = new QMenu(this);
    PopupMenuHelp->setObjectName(QStringLiteral("PopupMenuHelp"));
    N6 = AddItem(PopupMenuHelp, "N6", QStringLiteral("О программе"));
    N7 = AddItem(PopupMenuHelp, "N7", QStringLiteral("Новое в версии "));
    connect(N6, &QAction::triggered, this, &TMainForm::N6Click);
    connect(N7, &QAction::triggered, this, &TMainForm::ShowNewsWindow);
    ToolButton15->setMenu(PopupMenuHelp);
    ToolButton15->setPopupMode(QToolButton::InstantPopup);

    connect(ToolButton9, &QToolButton::clicked, this, &TMainForm::ToolButton9Click);
    connect(ToolButton10, &QToolButton::clicked, this, &TMainForm::ToolButton10Click);
    connect(ToolButton1, &QToolButton::clicked, this, &TMainForm::ToolButton1Click);
    connect(ToolButton11, &QToolButton::clicked, this, &TMainForm::ToolButton11Click);
    connect(ToolButton13, &QToolButton::clicked, this, &TMainForm::ToolButton13Click);
    connect(ToolButton14, &QToolButton::clicked, this, &TMainForm::ToolButton14Click);
    connect(ToolButton16, &QToolButton::clicked, this, &TMainForm::ToolButton16Click);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);

    Splitter1 = new QSplitter(Qt::Horizontal, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    panelLayout->addWidget(Splitter1);

    InfoTreeView = new QTreeWidget(Splitter1);
    InfoTreeView->setObjectName(QStringLiteral("InfoTreeView"));
    InfoTreeView->setHeaderHidden(true);
    InfoTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoTreeView->setExpandsOnDoubleClick(true);
    connect(InfoTreeView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *node, int) { InfoTreeViewDblClick(node); });

    // Browser over logo: both fill the page; the browser is shown while it holds the start page.
    auto *page = new QWidget(Splitter1);
    auto *pageLayout = new QGridLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(page);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    pageLayout->addWidget(Image1, 0, 0);
    WebBrowser1 = new TLocalBrowser(page);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Stays hidden until FormCreate finds a start page, so the logo in the same grid cell is
    // visible until then.
    WebBrowser1->hide();
    pageLayout->addWidget(WebBrowser1, 0, 0);
    // Extra width goes to the page; the message tree keeps its own.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({177, 800});

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    Panel2->setAutoFillBackground(true);
    QPalette black = Panel2->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel2->setPalette(black);
    layout->addWidget(Panel2);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer1->start();
    TimerNews = new QTimer(this);
    TimerNews->setInterval(500);
    // One shot: the news window is offered once, half a second after the start sequence allows it.
    TimerNews->setSingleShot(true);
    connect(TimerNews, &QTimer::timeout, this, &TMainForm::TimerNewsTimer);
    TimerWords = new QTimer(this);
    TimerWords->setInterval(WordsIdleMs);
    connect(TimerWords, &QTimer::timeout, this, &TMainForm::TimerWordsTimer);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// ---- start sequence ----

void TMainForm::FormCreate()
{
    // Registers the window factories and hand-overs, then loads the settings, connects the
    // database and fills the start page. The order matters: DBModule, the message module and the
    // pictures all rely on loaded settings. A failed connection does not stop the start; it leaves
    // FDBConnected false and the database buttons disabled.
    CloseSilently = false;
    // A factory only creates the window and notes it in its global pointer. OpenDocked runs it
    // later, at the first request for that kind.
    SetDockedFactory(TDockedKind::SetUp,
                     [](QWidget *Owner, QWidget *Parent) { return SetUpForm = new TSetUpForm(Owner, Parent); });
    SetDockedFactory(TDockedKind::OrderJornal, [](QWidget *Owner, QWidget *Parent) {
        return OrderJornalForm = new TOrderJornalForm(Owner, Parent);
    });
    SetDockedFactory(TDockedKind::ImExp,
                     [](QWidget *Owner, QWidget *Parent) { return ImExpForm = new TImExpForm(Owner, Parent); });
    SetDockedFactory(TDockedKind::NaklJornal, [](QWidget *Owner, QWidget *Parent) {
        return NaklJornalForm = new TNaklJornalForm(Owner, Parent);
    });
    // The invoice's repricing covers the invoice in its panel until it closes.
    TNaklDocForm::HandOvers.ChangePrice = [](TNaklDocForm &Doc) {
        return OpenChangePrice(Doc.Owner(), Doc.ParentControl, Doc.NaklID, &Doc);
    };
    TNaklDocForm::HandOvers.CloseChangePrice = [](TNaklDocForm &) { return CloseChangePrice(); };
    InstallNaklDocPrintHandOvers();
    InstallPriceListHandOvers(PopupMenuReports);
    // The first order needs a receiving point: the order document opens the point editor itself.
    TOrderDocForm::HandOvers.NewPoint = [](QWidget *Owner) {
        // The editor is owned here and destroyed on return, so its PointID is read out first. 0
        // tells the order document that no point was made.
        std::unique_ptr<TPointsEditForm> editor(PointsEditForm = new TPointsEditForm(Owner));
        return editor->NewPoint() && Dialogs::Exec(*editor) == QDialog::Accepted ? editor->PointID : 0;
    };
    TNaklDocForm::HandOvers.ExportNakl = [](TNaklDocForm &Doc) {
        TExportNaklDataModule module;
        module.ExportNakl(Doc.NaklID, false);
        return true;
    };
    SetDockedFactory(TDockedKind::RefJornal, [](QWidget *Owner, QWidget *Parent) {
        return RefJornalForm = new TRefJornalForm(Owner, Parent);
    });
    // Must be known before the connection is tried, because ReportError uses it to choose between
    // the log and a message box.
    FCommandLineRun = IsCommandLineMode(FArguments);

    GlobalVars = new TGlobalVars(this);
    // The settings supply TempPath, used at once, as well as the data folder and the switches read
    // further down.
    GlobalVars->LoadSettings();
    QDir().mkpath(GlobalVars->TempPath);
    // Where this run lists itself, so that a later run knows what a killed one left (received files
    // are never taken for such leftovers by their names alone).
    SetRunRegistry(GlobalVars->TempPath + QStringLiteral("runs/"));

    FDBConnected = false;
    // Disables the database buttons for as long as the connection is being made; the second call
    // below sets them to the result.
    UpdateButtons();
    try {
        DBModule = new TDBModule(this);
        DBModule->SetConnected(true);
        // SetConnected can return without an exception and still leave no connection, so the state
        // is asked for. Both kinds of failure end in ReportStartFailure.
        FDBConnected = DBModule->IsConnected();
        if (!FDBConnected)
            ReportStartFailure(QStringLiteral("Не удалось подключится к БД") +
                               (DBModule->ConnectError.isEmpty() ? QString()
                                                                 : QStringLiteral(" (") + DBModule->ConnectError +
                                                                       QLatin1Char(')')));
    } catch (const std::exception &e) {
        ReportStartFailure(QStringLiteral("Не удалось подключится к БД (") + DBErrorText(e) + QStringLiteral(")"));
    }
    UpdateButtons();

    infoDataModule = new TinfoDataModule(this);
    // The tree disappears when there are no messages to list, leaving the full width to the page.
    InfoTreeView->setVisible(infoDataModule->LoadInfoTree(InfoTreeView));

    const QString logo = GlobalVars->DBFilesPath + QStringLiteral("logo/logo.bmp");
    if (QFileInfo::exists(logo))
        Image1->setPixmap(QPixmap(logo));

    if (GlobalVars->NoShowHTMLPages) {
        // Afterwards WebBrowser1 is null, so code that uses it must check for that.
        RemoveBrowser();
    } else {
        const QString home = GlobalVars->DBFilesPath + QStringLiteral("home/index.htm");
        // Without the check for an empty folder, the relative path would be looked up from the
        // working directory.
        if (!GlobalVars->DBFilesPath.isEmpty() && QFileInfo::exists(home)) {
            WebBrowser1->Navigate(home);
            WebBrowser1->show();
        }
    }

    // Done before the first show, since changing window flags hides a window that is already
    // visible.
    if (GlobalVars->MainfsStayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Needs a command and a folder: {"io", "C:/in"} counts, as case and outer spaces are ignored,
// while {"IO"} alone is an ordinary start.
bool TMainForm::IsCommandLineMode(const QStringList &Arguments)
{
    if (Arguments.size() < 2)
        return false;
    const QString cmd = Arguments[0].trimmed().toUpper();
    return cmd == QLatin1String("IO") || cmd == QLatin1String("EP") || cmd == QLatin1String("EO");
}

void TMainForm::LogCommandLineRefusal(const QStringList &Arguments, const QString &Reason)
{
    // value(0) gives an empty string for an empty list, where an index would be out of range.
    ImpExpLog::AddLog(QStringLiteral("Режим командной строки ") + Arguments.value(0).trimmed().toUpper() +
                          QStringLiteral(" не выполнен: ") + Reason.trimmed(),
                      false, true);
    // Callers close the program right after this, so the entry is flushed at once.
    ImpExpLog::Flush();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events also come later, for example when the window is shown again after hiding; the
    // start sequence must run once only.
    if (FFirstShowDone)
        return;
    FFirstShowDone = true;
    // Shown, the window knows its frame.
    FitToScreen(this);
    // After the show itself, so that closing from the start sequence closes a shown window.
    QTimer::singleShot(0, this, &TMainForm::FormShow);
}

// Settles versions before any work begins: report an earlier update's failure, upgrade the
// database, hand over to a waiting update, compare versions again, then start timers and either
// run the command or show unread messages. Each step may show a box during which the program can
// be closed, which is why the flags are tested again between steps.
void TMainForm::FormShow()
{
    FFirstShowDone = true;
    if (FFormClosed)
        return;
    // A termination request closes the window once the sequence has ended (or closed it itself).
    FStarting = true;
    // Clears FStarting on each way out, including the early returns. CloseWhenIdle waits for that,
    // so a flag left set would block a requested close for good.
    const auto started = qScopeGuard([this] { FStarting = false; });
    SetMainCaption(News);
    Panel2->hide();
    ShowUpdateFailure();
    // The box may have been closed by a termination request: the start goes no further.
    if (TerminationRequest::Requested())
        return;

    const int version = GlobalVars->Version;
    int dbVersion = DBVersion();
    // An Update that keeps no copy of the database (a server's) hears that this version works before the
    // database's version changes: what fails after that is this version's to report, not a roll-back
    // into a program that refuses the changed database.
    if (FDBConnected && dbVersion != 0 && dbVersion < version && !TUpdater::DatabaseKept(GlobalVars->AppPath))
        TellUpdater(QString());
    // Every start brings the schema up to date; a failure at the program's own version has been
    // shown and work goes on with what there is.
    if (dbVersion != 0 && dbVersion <= version && !UpgradeDatabase() && dbVersion < version) {
        // Reached only when the database is older and the upgrade failed. With program version 12,
        // a failure at database version 11 ends here, while one at 12 goes on. Version 13 skips
        // the upgrade and is refused by the comparison below.
        VersionMismatch();
        return;
    }
    // A termination request may close the program while a box is up.
    if (HandOverToUpdater() || FFormClosed)
        return;
    // Read again because the upgrade may have raised it.
    dbVersion = DBVersion();
    if (dbVersion != 0 && dbVersion != version) {
        VersionMismatch();
        return;
    }

    // An Update that has just installed this version waits for this word.
    if (FDBConnected)
        TellUpdater(QString());
    // A command-line run shows no news window and starts no background word pass.
    if (!FCommandLineRun)
        TimerNews->start();
    if (FDBConnected && !FCommandLineRun)
        TimerWords->start();
    // Appends to the present caption, so it relies on the sequence running once. Version 12 adds "
    // 1.12".
    N7->setText(N7->text() + QStringLiteral(" 1.") + QString::number(version));

    if (FArguments.size() >= 2) {
        if (FCommandLineRun)
            RunCommandLine(FArguments[0].trimmed().toUpper(), IncludeTrailingSlash(FArguments[1].trimmed()));
        // With two or more arguments unread messages are not shown, even when the first is no
        // known command.
        return;
    }
    infoDataModule->ShowUnreadInfo();
}

// A command-line run has nobody to close a box, so the text goes to the error log there.
void TMainForm::ReportError(const QString &Text)
{
    if (FCommandLineRun)
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormCreate"), Text);
    else
        Dialogs::ShowError(Text, this);
}

void TMainForm::ReportStartFailure(const QString &Text)
{
    // Kept for RunCommandLine, which later gives it as the reason why the command was not carried
    // out.
    FStartFailure = Text;
    // An Update waiting for this version hears of it before any box waits for the user.
    TellUpdater(Text);
    ReportError(Text);
}

// Sends the first verdict only and drops later ones. An empty Failure means that this version
// works; any other text is the reason why it does not.
void TMainForm::TellUpdater(const QString &Failure)
{
    // An Update that heard that this version works is not told otherwise afterwards.
    if (FUpdaterTold)
        return;
    // Set before the signal goes out, so no second one can follow it.
    FUpdaterTold = true;
    TUpdater::SignalStarted(GlobalVars->AppPath, Failure);
}

// Reports the two versions and closes the program. The updater is told first, so that it does not
// wait while a message box stands open.
void TMainForm::VersionMismatch()
{
    const QString text = QStringLiteral("Версия программы (") + QString::number(GlobalVars->Version) +
                         QStringLiteral(") не совпадает с версией базы данных (") +
                         QString::number(DBVersion()) + QStringLiteral(").");
    TellUpdater(text);
    GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormShow"), text);
    if (FCommandLineRun)
        LogCommandLineRefusal(FArguments, text);
    else
        Dialogs::ShowError(text + QStringLiteral("\n") + QStringLiteral("Дальнейшая работа невозможна"), this);
    // Suppresses the question about closing, as work cannot go on in any case.
    CloseSilently = true;
    close();
}

// Runs the upgrade and shows its progress in a box that is created at the first progress call, so
// an upgrade that reports nothing shows nothing. A thrown error is logged and returned as false;
// FormShow decides whether the program can continue.
bool TMainForm::UpgradeDatabase()
{
    // Making the search table of a dozen price lists takes a while: the start shows how far it is.
    std::unique_ptr<QProgressDialog> box;
    const TProgressEvent progress = [this, &box](int Max, int Position) {
        if (FCommandLineRun)
            return;
        if (!box) {
            box = std::make_unique<QProgressDialog>(QStringLiteral("Обновление базы данных..."), QString(), 0, Max, this);
            box->setWindowModality(Qt::ApplicationModal);
            // Lets the box appear at once instead of after Qt's usual delay.
            box->setMinimumDuration(0);
        }
        // (0, 0): another workstation upgrades the database; this one waits for it.
        box->setLabelText(Max == 0 && Position == 0 ? UpgradeWaitText : QStringLiteral("Обновление базы данных..."));
        box->setMaximum(Max);
        box->setValue(Position);
        // The upgrade runs in this same thread, so the box is repainted only if events are
        // processed here.
        PumpEvents();
    };
    try {
        return RunDatabaseUpgrade(this, progress, !FCommandLineRun);
    } catch (const std::exception &e) {
        // The write transaction was busy: no upgrade.
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormShow"), DBErrorText(e));
        return false;
    }
}

void TMainForm::ShowUpdateFailure()
{
    // Returns before TakeFailure is called, so a command-line run does not collect the message.
    if (FCommandLineRun)
        return;
    const QString failure = TUpdater::TakeFailure(GlobalVars->AppPath);
    if (!failure.isEmpty())
        Dialogs::ShowError(failure, this);
}

// Looks for the archive of the next version, copies it beside the program and starts Update. True
// means that this program is closing and the caller must stop. On failure it returns false and the
// start goes on with the present version.
bool TMainForm::HandOverToUpdater()
{
    // After a termination request (or the end of the session) no updater is started.
    if (TerminationRequest::Requested())
        return false;
    // The next version only: a program at version 41 looks for tolvaro1.42.zip and ignores a 43.
    const QString archiveName = QStringLiteral("tolvaro1.") + QString::number(GlobalVars->Version + 1) + QStringLiteral(".zip");
    const QString archive = GlobalVars->DBFilesPath + QStringLiteral("updates/") + archiveName;
    if (GlobalVars->DBFilesPath.isEmpty() || !QFileInfo::exists(archive))
        return false;

    bool copied = false;
    try {
        copied = CopyFileWithDate(archive, GlobalVars->AppPath + archiveName);
    } catch (const std::exception &) {
    }
    // Covers both a false result and an exception, which leaves copied false.
    if (!copied) {
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormShow"),
                                  QStringLiteral("Не удалось скопировать файл обновлений ") + archive.trimmed());
        return false;
    }

    // The updater waits for this program's single-instance lock, which goes when the program ends.
    const QString updater = GlobalVars->AppPath + QStringLiteral("Update");
    QString error;
    // An empty result of RunProgram means that the updater was started; other text is the error.
    if (!QFileInfo::exists(updater))
        error = QStringLiteral("Не удалось найти файл Update");
    else if (const QString result = RunProgram(updater, {}, true, false); !result.isEmpty())
        error = QStringLiteral("Запуск Update - ") + result;
    if (!error.isEmpty()) {
        // The program starts normally; the next start tries again.
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormShow"), error);
        if (!FCommandLineRun)
            Dialogs::ShowError(error, this);
        return false;
    }
    // The requested command will not run, so the reason goes to both logs before closing.
    if (FCommandLineRun) {
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormShow"),
                                  QStringLiteral("Режим командной строки ") + FArguments[0].trimmed().toUpper() +
                                      QStringLiteral(" не выполнен: программа закрыта для обновления"));
        LogCommandLineRefusal(FArguments, QStringLiteral("программа закрыта для обновления"));
    }
    CloseSilently = true;
    close();
    return true;
}

// Carries out one exchange command through the exchange window and closes the program whatever the
// result. Cmd must already be trimmed and in upper case, and Dir must end in a slash, as FormShow
// prepares them.
void TMainForm::RunCommandLine(const QString &Cmd, const QString &Dir)
{
    // As the tool-bar button: the exchange needs the database.
    if (FDBConnected)
        OpenDocked(TDockedKind::ImExp);
    // Null when there is no connection, when OpenDocked failed, or when the window does not
    // implement TFolderExchange; each of these is logged as a refusal.
    auto *exchange = dynamic_cast<TFolderExchange *>(DockedWindow(TDockedKind::ImExp));
    if (!exchange) {
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormShow"),
                                  QStringLiteral("Режим командной строки ") + Cmd +
                                      (FDBConnected ? QStringLiteral(" недоступен: окно обмена данными отсутствует")
                                                    : QStringLiteral(" не выполнен: нет подключения к БД")));
        LogCommandLineRefusal(FArguments, FDBConnected ? QStringLiteral("окно обмена данными отсутствует")
                                                       : QStringLiteral("нет подключения к БД (") + FStartFailure +
                                                             QLatin1Char(')'));
    } else if (Cmd == QLatin1String("IO")) {
        FCommandLineOutcome = exchange->ImportOrdersFromDir(Dir);
    } else if (Cmd == QLatin1String("EP")) {
        FCommandLineOutcome = exchange->ExportPriceToDir(Dir);
    } else if (Cmd == QLatin1String("EO")) {
        FCommandLineOutcome = exchange->ExportOrdersToDir(Dir);
    }
    CloseSilently = true;
    close();
}

// ---- closing ----

void TMainForm::TerminationRequested()
{
    if (FFormClosed)
        return;
    // Set before the boxes are closed: when the closing question returns "no" because its box was
    // shut, FormCloseQuery sees this flag and closes all the same.
    CloseSilently = true;
    // A box open (the closing box of a finished exchange, or "Закрыть программу?" itself) waits for no one.
    Dialogs::CloseOpen();
    CloseWhenIdle();
}

// Retries the close every 100 ms until the window is free. The timer is created at the first call
// and started again by later ones.
void TMainForm::CloseWhenIdle()
{
    if (!FCloseRetry) {
        FCloseRetry = new QTimer(this);
        FCloseRetry->setInterval(100);
        connect(FCloseRetry, &QTimer::timeout, this, [this] {
            if (CloseSilently)
                Dialogs::CloseOpen(); // the work may have opened another one meanwhile
            if (FFormClosed) {
                FCloseRetry->stop();
                return;
            }
            // A close under way (its question just went) and the start sequence end by themselves; work
            // stops at its next step.
            if (FClosing || FStarting || TBusyGuard::IsBusy(this))
                return;
            // A silent close keeps the timer running and tries again until FFormClosed is set. A
            // user's close stops it, so a "no" to the question is not followed by the same
            // question 100 ms later.
            if (!CloseSilently)
                FCloseRetry->stop(); // the user's close asks once
            close();
        });
    }
    FCloseRetry->start();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // FormClose has already run, so a repeated close is accepted without asking or releasing
    // again.
    if (FFormClosed) {
        event->accept();
        return;
    }
    if (TBusyGuard::IsBusy(this)) {
        // Closing the program while the exchange works stops it at its next step; the close goes on then.
        bool stopping = false;
        // StopWork stands on the left of the ||, so each open window is asked to stop even after
        // one has agreed.
        for (QPointer<TDockedForm> &w : FDocked)
            stopping = (w && w->StopWork()) || stopping;
        if (stopping)
            CloseWhenIdle();
        // The close is refused for now. If no window could stop its work, no retry is started and
        // the user has to close again.
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

// Closes the docked windows first, since any of them may refuse, and then asks the user unless the
// close is silent. True commits the program to closing.
bool TMainForm::FormCloseQuery()
{
    // Set before the docked windows go, because their OnClosed runs ShowStartPage, which would
    // otherwise open unread messages. It is taken back on a refusal and stays set on success,
    // which also holds back the word timer.
    FClosing = true;
    if (!CloseWorkWindows()) {
        FClosing = false;
        return false;
    }
    if (!CloseSilently) {
        const bool yes = Dialogs::AskYesNo(QStringLiteral("Закрыть программу?"), this);
        // A termination request that came while the question was open closes the program all the same.
        if (!yes && !CloseSilently) {
            FClosing = false;
            return false;
        }
    }
    return true;
}

// Does the final clean-up once: stops timers, empties the temporary folder, saves settings,
// destroys the modeless windows, then releases the modules. Settings are saved while GlobalVars
// exists, and Closed is emitted last, when nothing is left to release.
void TMainForm::FormClose()
{
    if (FFormClosed)
        return;
    FFormClosed = true;
    Timer1->stop();
    TimerNews->stop();

    const QDir temp(GlobalVars->TempPath);
    if (temp.exists()) {
        // Only files directly in the folder are removed, hidden ones included; subfolders such as
        // "runs/" stay.
        for (const QString &name : temp.entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(temp.filePath(name));
    }
    try {
        GlobalVars->SaveSettings();
    } catch (const std::exception &e) {
        // A failure to save is logged and does not stop the closing.
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormClose"), QString::fromUtf8(e.what()), !FCommandLineRun);
    }
    // Modeless windows keep their layouts while the settings and the connection are still there.
    delete RefusalsForm.data();
    delete GoodgDirectoryForm.data();
    delete SeryFindForm.data();
    delete GoodsListForLabelsForm.data();
    delete PFSetUpGoodsArrivalForm.data();
    delete SearchGoodsInOrders.data();
    delete SprosListForm.data();
    ReleaseModules();
    emit Closed();
}

// Takes the modules down in reverse order of need: the word thread, the message module, the
// database, and last the settings, which hold the error log. Pointers are cleared on the way, so a
// second call finds nothing to do.
void TMainForm::ReleaseModules()
{
    if (TimerWords)
        TimerWords->stop();
    // Destroyed before the database module and GlobalVars, so SearchWordsFinished can no longer be
    // called by it once they are gone.
    FSearchWords.reset();
    delete infoDataModule;
    infoDataModule = nullptr;
    if (DBModule) {
        DBModule->SetConnected(false);
        delete DBModule;
        DBModule = nullptr;
    }
    if (GlobalVars) {
        delete GlobalVars;
        GlobalVars = nullptr;
    }
    FDBConnected = false;
}

// ---- docked windows ----

void TMainForm::SetDockedFactory(TDockedKind Kind, TDockedFactory Factory)
{
    // The buttons are refreshed because a kind without a factory has its button disabled.
    FFactories[Index(Kind)] = std::move(Factory);
    UpdateButtons();
}

bool TMainForm::HasDockedFactory(TDockedKind Kind) const { return static_cast<bool>(FFactories[Index(Kind)]); }

// Null when the window was never opened or has been destroyed, as the QPointer clears itself.
TDockedForm *TMainForm::DockedWindow(TDockedKind Kind) const { return FDocked[Index(Kind)].data(); }

// Brings an open window of this kind to the front, or closes the other work windows and creates a
// new one. False when there is no factory, when another window refuses to close, or when creation
// fails.
bool TMainForm::OpenDocked(TDockedKind Kind)
{
    if (TDockedForm *open = DockedWindow(Kind)) {
        if (Kind == TDockedKind::OrderJornal || Kind == TDockedKind::NaklJornal)
            open->show();
        open->setFocus();
        open->FocusKeys();
        return true;
    }
    if (!HasDockedFactory(Kind) || !CloseWorkWindows())
        return false;

    const bool journal = Kind == TDockedKind::OrderJornal || Kind == TDockedKind::NaklJornal ||
                         Kind == TDockedKind::RefJornal;
    TDockedForm *window = nullptr;
    try {
        window = FFactories[Index(Kind)](this, Panel1);
        if (!window)
            return false;
        // Recorded before Init and show, so the window can be found as docked while they run.
        FDocked[Index(Kind)] = window;
        // The settings window hides only the start page and leaves the tool bar; the other kinds
        // hide both.
        if (Kind == TDockedKind::SetUp) {
            window->OnShown = [this] { SetUpShown(); };
            window->OnClosed = [this] { SetUpClosed(); };
        } else {
            window->OnShown = [this] { HideStartPage(); };
            window->OnClosed = [this] { ShowStartPage(); };
        }
        if (journal && !window->Init()) {
            // The QPointer in FDocked clears itself here, so the kind can be opened again.
            delete window;
            return false;
        }
        window->show();
        if (Kind == TDockedKind::OrderJornal)
            window->setFocus();
        return true;
    } catch (const std::exception &) {
        // A window that fails while being created or shown goes without a message.
        delete window;
        return false;
    }
}

// Closes the docked windows one after another and stops at the first that is busy or refuses.
// Windows closed before that one stay closed.
bool TMainForm::CloseWorkWindows()
{
    for (QPointer<TDockedForm> &w : FDocked) {
        if (!w)
            continue;
        if (TBusyGuard::IsBusy(w) || !w->FormCloseQuery())
            return false;
        w->hide();
        // Deleting the window clears its entry in FDocked, so no separate reset is needed.
        delete w.data();
    }
    return true;
}

void TMainForm::HideStartPage()
{
    ToolBar2->hide();
    Splitter1->hide();
}

// Brings back the tool bar and the page and reloads the message tree, because work done meanwhile
// may have changed the messages.
void TMainForm::ShowStartPage()
{
    SetMainCaption(News);
    ToolBar2->show();
    Splitter1->show();
    // The message module may be gone or not yet created; the page itself is shown all the same.
    if (!infoDataModule)
        return;
    const bool items = infoDataModule->LoadInfoTree(InfoTreeView);
    InfoTreeView->setVisible(items);
    if (items) {
        // No message windows while the program closes or runs a command.
        if (!FClosing && !FCommandLineRun)
            infoDataModule->ShowUnreadInfo();
    }
}

void TMainForm::SetUpShown() { Splitter1->hide(); }

void TMainForm::SetUpClosed()
{
    SetMainCaption(News);
    Splitter1->show();
}

void TMainForm::RefreshInfoTree()
{
    if (infoDataModule)
        InfoTreeView->setVisible(infoDataModule->LoadInfoTree(InfoTreeView));
}

void TMainForm::ShowNewsWindow()
{
    // The window is modal, but the timer or the menu can still call this while it is open; the
    // second call must not replace the pointer.
    if (NewsForm)
        return;
    NewsForm = new TNewsForm(this);
    if (TNewsForm::NewsFileExists())
        Dialogs::Exec(*NewsForm);
    delete NewsForm; // clears NewsForm
}

void TMainForm::RemoveBrowser()
{
    delete WebBrowser1;
    WebBrowser1 = nullptr;
}

// Sets each button from the connection and the registered factories. It must be called again after
// either changes.
void TMainForm::UpdateButtons()
{
    const bool db = FDBConnected;
    ToolButton9->setEnabled(db);
    ToolButton10->setEnabled(db && HasDockedFactory(TDockedKind::OrderJornal));
    ToolButton1->setEnabled(db && HasDockedFactory(TDockedKind::RefJornal));
    ToolButton11->setEnabled(db && HasDockedFactory(TDockedKind::NaklJornal));
    ToolButton12->setEnabled(db);
    // GlobalVars is tested because FormCreate registers factories, and so comes here, before it
    // creates the settings.
    ToolButton13->setEnabled(db && HasDockedFactory(TDockedKind::ImExp) && !(GlobalVars && GlobalVars->NoOnLine));
    // Does not depend on the connection, so the settings can be opened when the database cannot be
    // reached.
    ToolButton14->setEnabled(HasDockedFactory(TDockedKind::SetUp));
}

QList<QToolButton *> TMainForm::DatabaseButtons() const
{
    return {ToolButton9, ToolButton10, ToolButton1, ToolButton11, ToolButton12, ToolButton13};
}

// ---- handlers ----

void TMainForm::ToolButton9Click() { CloseWorkWindows(); }
void TMainForm::ToolButton10Click() { OpenDocked(TDockedKind::OrderJornal); }
void TMainForm::ToolButton1Click() { OpenDocked(TDockedKind::RefJornal); }
void TMainForm::ToolButton11Click() { OpenDocked(TDockedKind::NaklJornal); }
void TMainForm::ToolButton13Click() { OpenDocked(TDockedKind::ImExp); }
void TMainForm::ToolButton14Click() { OpenDocked(TDockedKind::SetUp); }
void TMainForm::ToolButton16Click() { close(); }

namespace {
// A modeless window of the "Дополнительно" menu: an open one gets the focus; otherwise it is created
// into Ref and shown when Init agrees. A failure to create or show it destroys the new window silently.
template <class T>
void ShowModeless(QPointer<T> &Ref, const std::function<T *()> &Create, const std::function<bool(T &)> &Init = {})
{
    if (Ref) {
        Ref->show();
        Ref->raise();
        Ref->activateWindow();
        return;
    }
    T *window = nullptr;
    try {
        window = Create();
        // Ref is still unset here, so a window that declines in Init leaves no trace and the next
        // click creates a new one.
        if (Init && !Init(*window)) {
            delete window;
            return;
        }
        Ref = window;
        window->show();
        window->raise();
        window->activateWindow();
    } catch (const std::exception &) {
        // Null if Create threw. If showing failed after Ref was set, the QPointer clears itself
        // with the deletion.
        delete window;
    }
}
} // namespace

void TMainForm::N1Click()
{
    ShowModeless<TGoodgDirectoryForm>(GoodgDirectoryForm, [this] { return new TGoodgDirectoryForm(this); });
}

void TMainForm::N2Click()
{
    ShowModeless<TSeryFindForm>(SeryFindForm, [this] { return new TSeryFindForm(this); },
                                [](TSeryFindForm &f) { return f.Init(); });
}

void TMainForm::N3Click()
{
    try {
        OpenGoodsListForLabels(this);
    } catch (const std::exception &) {
    }
}

void TMainForm::N4Click()
{
    ShowModeless<TPFSetUpGoodsArrivalForm>(PFSetUpGoodsArrivalForm,
                                           [this] { return new TPFSetUpGoodsArrivalForm(this); });
}

void TMainForm::N5Click()
{
    ShowModeless<TRefusalsForm>(RefusalsForm, [this] { return new TRefusalsForm(this); });
}

void TMainForm::N8Click()
{
    // The form is created once and kept after its dialog ends; the next click shows the same one,
    // and FormClose deletes it.
    if (!SprosListForm)
        SprosListForm = new TSprosListForm(PriceListForOrderForm);
    Dialogs::Exec(*SprosListForm);
}

void TMainForm::N9Click()
{
    ShowModeless<TSearchGoodsInOrders>(SearchGoodsInOrders, [this] { return new TSearchGoodsInOrders(this); });
}

void TMainForm::Timer1Timer() { BlinkButton(ToolButton10, FBlinkOn); }

void TMainForm::N6Click()
{
    // Keeps a second box from being created over an open one.
    if (AboutBox)
        return;
    AboutBox = new TAboutBox(this);
    Dialogs::Exec(*AboutBox);
    delete AboutBox; // clears AboutBox
}

void TMainForm::TimerNewsTimer()
{
    TimerNews->stop();
    // The settings may already have been released, so the pointer is tested first.
    if (GlobalVars && GlobalVars->ShowNews)
        ShowNewsWindow();
}

// Starts a pass of the background thread that writes search words, but only while the program is
// idle and connected. Otherwise the timer simply tries again at its next tick.
void TMainForm::TimerWordsTimer()
{
    if (!DBModule || !DBModule->IsConnected() || FStarting || FClosing || TBusyGuard::IsBusy(this))
        return;
    if (!FSearchWords) {
        // The thread receives the database name and parameters, not the module's connection, and
        // is kept for later passes.
        FSearchWords = std::make_unique<TPriceSearchWordsThread>(DBModule->IBDatabase.DatabaseName,
                                                                 DBModule->IBDatabase.Params);
        connect(FSearchWords.get(), &TPriceSearchWordsThread::Finished, this, &TMainForm::SearchWordsFinished);
    }
    // The timer rests while a pass runs, and SearchWordsFinished starts it again. If Start returns
    // false, the timer keeps running.
    if (FSearchWords->Start())
        TimerWords->stop();
}

void TMainForm::SearchWordsFinished(const QString &Failure)
{
    // Tried again later from the start of a pass.
    if (!Failure.isEmpty() && GlobalVars)
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("TimerWordsTimer"), Failure);
    // The next look comes 2 seconds after a good pass and 60 seconds after a failed one, so a
    // lasting fault does not fill the log.
    TimerWords->setInterval(Failure.isEmpty() ? WordsIdleMs : WordsRetryMs);
    if (!FClosing)
        TimerWords->start();
}

// Shows the message behind a double-clicked node and then brings the pictures of the node and its
// group up to date. Nodes without a TInfoItem, such as groups, are left to the tree's own
// expanding.
void TMainForm::InfoTreeViewDblClick(QTreeWidgetItem *Node)
{
    if (!Node || !infoDataModule)
        return;
    const QVariant data = Node->data(0, InfoItemRole);
    if (!data.canConvert<TInfoItem>())
        return;
    const TInfoItem item = data.value<TInfoItem>();
    infoDataModule->ShowInfoFile(item);
    // Asked after the viewer has closed, since a message closed without being marked read must
    // keep its unread picture.
    if (InfoFileRead(item.FilePath))
        SetInfoNodePicture(Node, InfoPictureRead);
    QTreeWidgetItem *parent = Node->parent();
    if (!parent)
        return;
    // The group's state is cleared first and set to unread again if one child still is. With
    // children read, unread, read, the loop stops at the second and the group stays unread.
    SetInfoNodeState(parent, -1);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->data(0, ImageIndexRole).toInt() == InfoPictureUnread) {
            SetInfoNodeState(parent, InfoStateUnread);
            break;
        }
    }
}
