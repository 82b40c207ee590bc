// The main window: tool bar of sections, start page (information tree, start page browser, logo),
// the client panel that hosts one docked work window at a time, the start sequence and closing.
#pragma once
#include "core/DockedForm.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TLocalBrowser;
class TPriceSearchWordsThread;

// The docked work windows, in the order in which they are asked to close.
enum class TDockedKind { OrderJornal, NaklJornal, RefJornal, ImExp, SetUp };

// What the start's box says while another workstation upgrades the database.
inline const QString UpgradeWaitText =
    QStringLiteral("Базу данных обновляет другое рабочее место. Программа продолжит работу, когда обновление закончится...");

// Creates a docked work window: Owner is the main window, Parent its client panel (CreateDocked).
using TDockedFactory = std::function<TDockedForm *(QWidget *Owner, QWidget *Parent)>;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // Arguments: the command line without the program name. Runs FormCreate.
    explicit TMainForm(const QStringList &Arguments = QStringList(), QWidget *parent = nullptr);
    ~TMainForm() override;

    // ---- components ----
    QToolBar *ToolBar2 = nullptr;
    QToolButton *ToolButton9 = nullptr;  // "Новости"
    QToolButton *ToolButton10 = nullptr; // "Заказы"
    QToolButton *ToolButton1 = nullptr;  // "Отказы"
    QToolButton *ToolButton11 = nullptr; // "Накладные"
    QToolButton *ToolButton12 = nullptr; // "Дополнительно"
    QToolButton *ToolButton13 = nullptr; // "Обмен данными"
    QToolButton *ToolButton14 = nullptr; // "Настройки"
    QToolButton *ToolButton15 = nullptr; // "О программе"
    QToolButton *ToolButton16 = nullptr; // "Выход"
    QWidget *Panel1 = nullptr;           // host of the docked work windows and the start page
    QSplitter *Splitter1 = nullptr;      // the start page: tree beside browser and logo
    QTreeWidget *InfoTreeView = nullptr;
    TLocalBrowser *WebBrowser1 = nullptr; // null once removed (NoShowHTMLPages)
    QLabel *Image1 = nullptr;
    QWidget *Panel2 = nullptr;
    QMenu *PopupMenuReports = nullptr;
    QAction *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N8 = nullptr, *N9 = nullptr;
    QMenu *PopupMenuHelp = nullptr;
    QAction *N6 = nullptr, *N7 = nullptr;
    QTimer *Timer1 = nullptr;   // blinking of "Заказы"
    QTimer *TimerNews = nullptr; // the what's-new window once after start
    QTimer *TimerWords = nullptr; // the words of the loaded price lists' names, written while idle

    // No question "Закрыть программу?" when set (the program closes itself).
    bool CloseSilently = false;

    // ---- start sequence and closing ----
    void FormCreate();
    // First show: version check and upgrade, update hand-over, news timer, command line or unread messages.
    void FormShow();
    // Close query: the docked window first, then the question unless CloseSilently.
    bool FormCloseQuery();
    // Temp folder emptied of files, settings saved, information and database modules and settings freed.
    void FormClose();
    bool IsFormClosed() const { return FFormClosed; }
    // The window has been shown: its start sequence runs or has run.
    bool IsShownOnce() const { return FFirstShowDone; }
    // A termination request (session end, kill): closes as "Выход" does, without the question, whatever box
    // is open (a question answered meanwhile counts for nothing). Work that runs asks for the request at its
    // next step and stops; the close follows once it has.
    void TerminationRequested();
    // Two or more arguments with one of the commands IO, EP, EO: no modal window, the program ends by itself.
    bool IsCommandLineRun() const { return FCommandLineRun; }
    static bool IsCommandLineMode(const QStringList &Arguments);
    // A command-line run that cannot run says why where a scheduler's run is read: an error line
    // "Режим командной строки <mode> не выполнен: <Reason>" in the exchange log, written at once.
    static void LogCommandLineRefusal(const QStringList &Arguments, const QString &Reason);
    // The program's exit code: a command-line run's outcome (TFolderExchange::TOutcome; 1 until its mode
    // ran), 0 otherwise.
    int ExitCode() const { return FCommandLineRun ? FCommandLineOutcome : 0; }

    // ---- docked work windows ----
    // Makes a window kind available (its buttons come alive); an empty factory takes it away.
    void SetDockedFactory(TDockedKind Kind, TDockedFactory Factory);
    bool HasDockedFactory(TDockedKind Kind) const;
    // The open docked window of a kind, or null.
    TDockedForm *DockedWindow(TDockedKind Kind) const;
    // Opens a docked window: brings forward an open one, else closes the open one, creates, Init()s
    // and shows the new one. True when the window is open afterwards.
    bool OpenDocked(TDockedKind Kind);
    // Asks every docked window to close; true when none remains.
    bool CloseWorkWindows();
    // Shown/closed notifications of the journals and the data exchange window.
    void HideStartPage();
    void ShowStartPage();
    // Shown/closed notifications of the settings window.
    void SetUpShown();
    void SetUpClosed();
    // Reloads the information tree (called when the data exchange window hides).
    void RefreshInfoTree();
    void ShowNewsWindow();

    // ---- handlers ----
    void ToolButton9Click();
    void ToolButton10Click();
    void ToolButton1Click();
    void ToolButton11Click();
    void ToolButton13Click();
    void ToolButton14Click();
    void ToolButton16Click();
    void Timer1Timer();
    void N1Click(); // "Товары"
    void N2Click(); // "Поиск серий"
    void N3Click(); // "Печать ценников"
    void N4Click(); // "Отчет по приходу товаров"
    void N5Click(); // "Расхождения"
    void N6Click(); // "О программе"
    void N8Click(); // "Отложенный спрос"
    void N9Click(); // "Поиск в заказах"
    void TimerNewsTimer();
    // A pass of the loaded lists' words on the writer's own thread, unless a window is at work or a pass
    // runs; the timer waits for its end.
    void TimerWordsTimer();
    void SearchWordsFinished(const QString &Failure);
    void InfoTreeViewDblClick(QTreeWidgetItem *Node);

    // The database buttons (news, orders, refusals, invoices, additional functions, data exchange).
    QList<QToolButton *> DatabaseButtons() const;

signals:
    // FormClose has run: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateComponents();
    void UpdateButtons();
    void RemoveBrowser();
    // Error box, or only the log in a command-line run.
    void ReportError(const QString &Text);
    void VersionMismatch();
    // The one version step; false when it failed or could not run.
    bool UpgradeDatabase();
    // True when the program was closed for the updater.
    bool HandOverToUpdater();
    // What the updater could not do, shown once (kept for the next start with a window in a command-line run).
    void ShowUpdateFailure();
    void ReportStartFailure(const QString &Text);
    // The word to an Update that checks this version (once per start; nothing when none waits).
    void TellUpdater(const QString &Failure);
    void RunCommandLine(const QString &Cmd, const QString &Dir);
    void ReleaseModules();
    // Closes the window once no work holds it and no close is under way: once for the user's close, again
    // and again for a termination request until it has closed.
    void CloseWhenIdle();

    QStringList FArguments;
    QString FStartFailure; // why the database was not connected
    bool FCommandLineRun = false;
    int FCommandLineOutcome = TFolderExchange::NotRun;
    bool FDBConnected = false;
    bool FFirstShowDone = false;
    bool FClosing = false;
    bool FStarting = false; // the start sequence of the first show runs
    bool FFormClosed = false;
    bool FBlinkOn = false;
    bool FUpdaterTold = false;
    QTimer *FCloseRetry = nullptr;
    std::unique_ptr<TPriceSearchWordsThread> FSearchWords; // on DBModule's database
    std::array<TDockedFactory, 5> FFactories;
    std::array<QPointer<TDockedForm>, 5> FDocked;
};

extern TMainForm *MainForm;
