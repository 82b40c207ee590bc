// The data exchange window, docked in the main window: the exchange log on screen, two progress
// bars, the list of active suppliers and the tool bar whose buttons and per-supplier menus run the
// exchange operations through its TExchangeRunner (exchange/ExchangeOperation.h).
#pragma once
#include "core/DockedForm.h"
#include "exchange/ExchangeOperation.h"

#include <QColor>
#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QString>

class QAction;
class QListWidget;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;
class TDBGrid;
class TIBDataSet;
class TSupplier;
struct TCellParams;

// ---- the supplier menus, built once when the window opens ----

struct TSupplierMenuEntry {
    TExchangeAction Action;
    QString Caption;
    bool Checked = false; // the supplier's configured mode
};

// What the menus hold for one active supplier.
struct TSupplierMenus {
    int ID = 0;
    QString Name;
    QList<TSupplierMenuEntry> Receive; // under the supplier's item of "Получить"
    QList<TSupplierMenuEntry> Send;    // under the supplier's item of "Отправить"
    bool DopInfo = false;              // an item in "Доп. Инфо"
};

// Which parts of the common mailbox (SYSINFO) are set.
struct TCommonMailbox {
    QString Pop3Host, UserName, SmtpHost;
    bool CanReceive() const { return !Pop3Host.trimmed().isEmpty() && !UserName.trimmed().isEmpty(); }
    bool CanSend() const { return !SmtpHost.trimmed().isEmpty() && !UserName.trimmed().isEmpty(); }
};

// The menu entries of a loaded supplier; PriceDate is that of its distributor's program (null: none).
TSupplierMenus BuildSupplierMenus(const TSupplier &Supplier, const TCommonMailbox &Common, const QDate &PriceDate);

// ---- log lines on screen ----

// A log line as drawn: the first "###" and the first "!!!" taken out; red for an error line (on silver
// when it is a header line too), navy on silver for a header line.
struct TLogLineStyle {
    QString Text;
    bool Error = false;
    bool Header = false;
};
TLogLineStyle LogLineStyle(const QString &Line);

// Background of a supplier row by the age of its price list: invalid (the grid's own colour) for
// today, light red for yesterday, red for older or none.
QColor PriceAgeColor(const QDate &LastPriceDate, const QDate &Today);

class TImExpForm : public TDockedForm, public TFolderExchange {
    Q_OBJECT
public:
    // CreateDocked: borderless and client-aligned in Parent, not shown. Runs FormCreate.
    TImExpForm(QWidget *Owner, QWidget *Parent);
    // FormClose and FormDestroy: the window's objects freed, ImExpForm cleared.
    ~TImExpForm() override;

    // ---- components ----
    QToolBar *ToolBar1;
    QToolButton *ToolButton1; // "Получить"
    QToolButton *ToolButton2; // "Отправить"
    QToolButton *ToolButton4; // "Доп. Инфо"
    QToolButton *ToolButton6; // "Экспорт / Импорт"
    QToolButton *ToolButton3; // "Закрыть"
    QProgressBar *ProgressBar1; // step bar
    QProgressBar *ProgressBar2; // detail bar
    QSplitter *Splitter1;
    QListWidget *ListBox1; // the log on screen
    TDBGrid *DBGridEh1;
    TIBDataSet *IBQuerySuppliers;
    QMenu *PopupMenuRecieve;
    QMenu *PopupMenuSendMail;
    QMenu *PopupMenuDopInfo;
    QMenu *ExpPopupMenuExport;
    QAction *PriceCsvExport, *expEXCEL, *csv2, *N1;
    QMenu *txtOrderExport;

    // The operations' runner: its context carries the log, bars and supplier list of this window.
    TExchangeRunner *Runner;

    // The exchange log: "HH:NN:SS: " + prefixes + Msg on screen and into ImpExpLog.txt.
    void AddLog(const QString &Msg, bool Header, bool Error);
    // Lower bar: maximum, then position.
    void SetProgress(int Max, int Position);
    // Re-reads the supplier list (counts and price dates); raises what opening raises.
    void RefreshSuppliers();

    // Runs a request unless one runs; see TExchangeRunner::Run.
    bool RunOperation(const TExchangeRequest &Request);

    // Refused while an operation runs or a window-owned object is busy.
    bool FormCloseQuery() override;
    bool IsBusy() const override;
    // The running operation stops at its next step, as on a termination request, with a line saying
    // that the user stopped it; the window closes once it has.
    bool StopWork() override;

    // Command-line modes (no boxes; the outcome is in the log).
    TOutcome ImportOrdersFromDir(const QString &Dir) override;
    TOutcome ExportPriceToDir(const QString &Dir) override;
    TOutcome ExportOrdersToDir(const QString &Dir) override;

    // The menus as built at creation (tests read them).
    const QList<TSupplierMenus> &SupplierMenus() const { return FSupplierMenus; }

    // "Закрыть": closes the window, or stops the running operation and closes once it has.
    void ToolButton3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CreateComponents();
    void FormCreate();
    void FormShow();
    void BuildMenus();
    void AddSupplierItems(const TSupplierMenus &Menus);
    void CellParams(int Row, const QString &FieldName, TCellParams &Params);
    // Runs a command-line mode headless; a run with failures ends with a line that sums them up. A folder
    // that does not exist runs nothing: a line says so and the mode did not run.
    TOutcome RunFolderMode(TExchangeAction Action, const QString &Dir);
    // The buttons of the operations, off while one runs ("Закрыть" stays on).
    void EnableOperations(bool Enabled);

    QList<TSupplierMenus> FSupplierMenus;
    QElapsedTimer FPainted; // since the log last let the window paint
    bool FCloseWhenIdle = false; // the user closed the window while an operation ran
};

// The open data exchange window, or null.
extern TImExpForm *ImExpForm;
