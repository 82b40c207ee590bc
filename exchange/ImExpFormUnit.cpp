/*
 * Builds the docked exchange window and wires its buttons and menus to one TExchangeRunner.
 * Operations started by a click or a folder call go through RunOperation, and the runner reports
 * back through the callbacks set in FormCreate, which feed the log, the bars, the grid and the
 * buttons. Log text makes a round trip: AddLog hands it to ImpExpLog, whose viewer puts the
 * finished line into ListBox1. The widgets come first, then the runner, and the supplier menus
 * last, because building them logs and asks the runner for price dates. The menus are built once,
 * while the grid is re-read on request.
 */
#include "exchange/ImExpFormUnit.h"

#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/GlobalClassesUnit.h"
#include "core/ImpExpLogUnit.h"
#include "core/TerminationRequest.h"
#include "core/grid/DBGrid.h"
#include "core/grid/SupplierSelectFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

// Set by the constructor; the destructor clears it only if it still points to the form being
// destroyed, so a newer window keeps its entry.
TImExpForm *ImExpForm = nullptr;

namespace {

// CUN counts the supplier's orders with status 2 and is 0 for a supplier without them. The grid
// columns and CellParams look fields up by name, so CUN and COLOR must stay in the result.
const QString SuppliersSQL = QStringLiteral(
    "select supplier.id, supplier.name, supplier.lastpricedate, supplier.lastpricetime, supplier.lastpricecount, "
    "supplier.color, (select count(*) from order_header where (order_header.supplierid = supplier.id) and "
    "(order_header.statusid = 2)) as cun from supplier where (supplier.sactive = 1) order by supplier.name");

// Has the same filter and order as SuppliersSQL, so the menus list suppliers in the order of the
// grid. The ID is enough here, since BuildMenus loads each supplier by it.
const QString MenuSuppliersSQL =
    QStringLiteral("select id from supplier where  (supplier.sactive = 1)  order by supplier.name");

// The supplier's picture: its ID on a colour of its own.
QIcon SupplierIcon(int ID)
{
    QPixmap pixmap(16, 16);
    // Steps of 47 degrees keep neighbouring IDs apart in hue, and IDs 0 to 359 all differ because
    // 47 and 360 share no factor: ID 8 gives 376 % 360 = 16.
    pixmap.fill(QColor::fromHsv((ID * 47) % 360, 160, 170));
    QPainter p(&pixmap);
    QFont font = p.font();
    // Two digits need a smaller font to fit the 16 pixels: ID 9 is drawn at 11 pixels, ID 10 at 9.
    font.setPixelSize(ID >= 10 ? 9 : 11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString::number(ID));
    return QIcon(pixmap);
}

// Draws log lines: error lines red, header lines navy on silver (red on silver when they are error
// lines too), without their marks. Every line is as wide as the widest so far, so that the list
// scrolls to the end of each; the whole line shows when the mouse rests on it.
class TLogLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Measures the line without its marks, as paint draws it, plus 8 spare pixels. It has to be
    // called before the line is added, so that the new width is in place when the list asks for
    // the row's size.
    void Fit(const QString &Line, const QFontMetrics &Metrics)
    {
        FWidth = std::max(FWidth, Metrics.horizontalAdvance(LogLineStyle(Line).Text) + 8);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The palette gives the starting colours and the marks override them: a header keeps its
        // silver even when selected, while a selected error line that is no header is red on the
        // highlight colour.
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        QColor background = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        const TLogLineStyle style = LogLineStyle(index.data().toString());
        // A header that reports a failure stays red on its silver.
        if (style.Header) {
            text = QColor(0, 0, 128);
            background = QColor(192, 192, 192);
        }
        if (style.Error)
            text = Qt::red;
        // The view uses the same painter for other rows, so the pen and font set here must not
        // outlive this one.
        painter->save();
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, style.Text);
        painter->restore();
    }
    // The size does not depend on the row, which is what setUniformItemSizes on the list relies
    // on; 15 pixels hold the 12-pixel log font.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {FWidth, 15}; }
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Rich text, so that a long line wraps in the tip.
        QToolTip::showText(event->globalPos(),
                           QStringLiteral("<p>") + LogLineStyle(index.data().toString()).Text.toHtmlEscaped() +
                               QStringLiteral("</p>"),
                           view->viewport(), option.rect);
        return true;
    }

private:
    // In pixels, and it only grows while the window lives, since Fit keeps the larger value.
    int FWidth = 0;
};

QToolButton *AddButton(QToolBar *Bar, const char *Name, const QString &Caption, QStyle::StandardPixmap Picture,
                       QMenu *Menu, QToolButton::ToolButtonPopupMode Mode)
{
    QToolButton *button = AddToolBarButton(Bar, Name, Caption, Picture);
    button->setMinimumSize(99, 36);
    // Without a menu the popup mode is ignored, as for the close button.
    if (Menu) {
        button->setMenu(Menu);
        button->setPopupMode(Mode);
    }
    return button;
}

} // namespace

// ---------------------------------------------------------------- UI-free parts

TSupplierMenus BuildSupplierMenus(const TSupplier &S, const TCommonMailbox &Common, const QDate &PriceDate)
{
    // An entry is offered only when the settings it needs are filled in, and blanks alone count as
    // empty. It is checked when the supplier's mode matches: 0 for own mail, 1 for the program, 2
    // for the common mailbox. A mode whose settings are missing leaves no entry checked, for
    // example receive mode 2 with an empty FROMADDRPATH.
    auto filled = [](const QString &text) { return !text.trimmed().isEmpty(); };
    TSupplierMenus m;
    m.ID = S.ID;
    m.Name = S.NAME;
    const QString dateText = FormatSettings().DateToStr(PriceDate);
    if (filled(S.EMAILPOPSRV) && filled(S.EMAILUSER))
        m.Receive.append({TExchangeAction::ReceiveOwnMail,
                          QStringLiteral("Получить по эл.почте (") + S.EMAILADDR.trimmed() + QStringLiteral(")"),
                          S.RECEIVE_MAIL_MODE == 0});
    if (Common.CanReceive() && filled(S.FROMADDRPATH))
        m.Receive.append({TExchangeAction::ReceiveCommonMail, QStringLiteral("Получить по эл.почте (Общий ящик)"),
                          S.RECEIVE_MAIL_MODE == 2});
    if (PriceDate.isValid())
        m.Receive.append({TExchangeAction::ImportFromProgram,
                          QStringLiteral("Импорт из программы (") + dateText + QStringLiteral(")"),
                          S.RECEIVE_MAIL_MODE == 1});
    // Both ways of sending by mail need ZAKAZEMAIL as well, which neither way of receiving asks
    // for.
    if (filled(S.EMAILSMTPSRV) && filled(S.EMAILUSER) && filled(S.ZAKAZEMAIL))
        m.Send.append({TExchangeAction::SendOwnMail,
                       QStringLiteral("Отправить по эл.почте (") + S.EMAILADDR.trimmed() + QStringLiteral(")"),
                       S.SEND_MAIL_MODE == 0});
    if (Common.CanSend() && filled(S.ZAKAZEMAIL))
        m.Send.append({TExchangeAction::SendCommonMail, QStringLiteral("Отправить по эл.почте (Общий ящик)"),
                       S.SEND_MAIL_MODE == 2});
    if (PriceDate.isValid())
        m.Send.append({TExchangeAction::ExportToProgram, QStringLiteral("Экспортировать в программу"),
                       S.SEND_MAIL_MODE == 1});
    // Needs both a format above 0 and a file name; AddSupplierItems adds the extra-info item only
    // when this is true.
    m.DopInfo = S.DOPINFOFORMAT > 0 && filled(S.DOPINFOFILENAME);
    return m;
}

TLogLineStyle LogLineStyle(const QString &Line)
{
    TLogLineStyle s;
    s.Text = Line;
    // The first mark is cut out before the second is looked for, so they may stand in either order
    // and anywhere in the line: "12:00:00: !!!###Text" becomes "12:00:00: Text" with both flags
    // set. A second "###" stays in the text.
    const qsizetype error = s.Text.indexOf(QStringLiteral("###"));
    if (error >= 0) {
        s.Text.remove(error, 3);
        s.Error = true;
    }
    const qsizetype header = s.Text.indexOf(QStringLiteral("!!!"));
    if (header >= 0) {
        s.Text.remove(header, 3);
        s.Header = true;
    }
    return s;
}

QColor PriceAgeColor(const QDate &LastPriceDate, const QDate &Today)
{
    // The age rule is shared with the supplier selection form, so both judge a price list alike.
    // The invalid colour returned for '0' tells CellParams to leave the background alone.
    switch (TSupplierSelectForm::AgeDigit(LastPriceDate, Today).unicode()) {
    case '0': return {};
    case '1': return QColor(255, 176, 176);
    default: return QColor(255, 85, 85);
    }
}

// ---------------------------------------------------------------- window

TImExpForm::TImExpForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent)
{
    setObjectName(QStringLiteral("ImExpForm"));
    CaptionSection = QStringLiteral("ОБМЕН ДАННЫМИ");
    ImExpForm = this;
    CreateComponents();
    FormCreate();
}

TImExpForm::~TImExpForm()
{
    // FormClose: the window's objects go first, then the screen log.
    delete Runner;
    // RunOperation, IsBusy and the calculated field test this pointer, so a call that comes while
    // the rest of the window is torn down finds null and not a freed object.
    Runner = nullptr;
    // The viewer captures this window and writes to ListBox1, so it must be gone before the base
    // destructor deletes the child widgets.
    ImpExpLog::SetViewer({});
    if (ImExpForm == this)
        ImExpForm = nullptr;
}

void TImExpForm::CreateComponents()
{
    // The menus, bars, splitter and dataset get this form as parent, so Qt deletes them with it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PopupMenuRecieve = new QMenu(this);
    PopupMenuRecieve->setObjectName(QStringLiteral("PopupMenuRecieve"));
    PopupMenuSendMail = new QMenu(this);
    PopupMenuSendMail->setObjectName(QStringLiteral("PopupMenuSendMail"));
    PopupMenuDopInfo = new QMenu(this);
    PopupMenuDopInfo->setObjectName(QStringLiteral("PopupMenuDopInfo"));
    ExpPopupMenuExport = new QMenu(this);
    ExpPopupMenuExport->setObjectName(QStringLiteral("ExpPopupMenuExport"));
    PriceCsvExport = ExpPopupMenuExport->addAction(QStringLiteral("Экспорт прайс-листа (CSV)"));
    expEXCEL = ExpPopupMenuExport->addAction(QStringLiteral("Экспорт прайс-листа (EXCEL)"));
    csv2 = ExpPopupMenuExport->addAction(QStringLiteral("Импорт прайс-листа (CSV)"));
    txtOrderExport = ExpPopupMenuExport->addMenu(QStringLiteral("Экспорт заявок (txt)"));
    txtOrderExport->setObjectName(QStringLiteral("txtOrderExport"));
    N1 = ExpPopupMenuExport->addAction(QStringLiteral("Иморт заявки (txt)"));
    // Pairs the fixed items with their operations. The order export is not among them because it
    // is a submenu, filled per supplier in BuildMenus.
    const struct {
        QAction *item;
        TExchangeAction action;
    } fixed[] = {{PriceCsvExport, TExchangeAction::PriceCsvExport},
                 {expEXCEL, TExchangeAction::PriceExcelExport},
                 {csv2, TExchangeAction::PriceCsvImport},
                 {N1, TExchangeAction::OrderTxtImport}};
    for (const auto &f : fixed)
        connect(f.item, &QAction::triggered, this, [this, a = f.action] { RunOperation({a}); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    // With MenuButtonPopup the button itself runs the operation for all suppliers, and its arrow
    // opens the menu for a single one. ToolButton6 uses InstantPopup and only opens its menu, so
    // it gets no clicked handler.
    ToolButton1 = AddButton(ToolBar1, "ToolButton1", QStringLiteral("Получить"), QStyle::SP_ArrowDown,
                            PopupMenuRecieve, QToolButton::MenuButtonPopup);
    ToolButton2 = AddButton(ToolBar1, "ToolButton2", QStringLiteral("Отправить"), QStyle::SP_ArrowUp,
                            PopupMenuSendMail, QToolButton::MenuButtonPopup);
    ToolBar1->addSeparator();
    ToolButton4 = AddButton(ToolBar1, "ToolButton4", QStringLiteral("Доп. Инфо"), QStyle::SP_FileDialogInfoView,
                            PopupMenuDopInfo, QToolButton::MenuButtonPopup);
    ToolButton6 = AddButton(ToolBar1, "ToolButton6", QStringLiteral("Экспорт / Импорт"), QStyle::SP_DriveFDIcon,
                            ExpPopupMenuExport, QToolButton::InstantPopup);
    ToolButton3 = AddButton(ToolBar1, "ToolButton3", QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton,
                            nullptr, QToolButton::DelayedPopup);
    connect(ToolButton1, &QToolButton::clicked, this, [this] { RunOperation({TExchangeAction::ReceiveAll}); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { RunOperation({TExchangeAction::SendAll}); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { RunOperation({TExchangeAction::DopInfoAll}); });
    connect(ToolButton3, &QToolButton::clicked, this, &TImExpForm::ToolButton3Click);
    layout->addWidget(ToolBar1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(16);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setFixedHeight(17);
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setRange(0, 100);
    ProgressBar2->setValue(0);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    // Keeps the user from dragging the log or the grid down to nothing.
    Splitter1->setChildrenCollapsible(false);
    ListBox1 = new QListWidget(Splitter1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The log viewer in FormCreate casts the list's delegate back to TLogLineDelegate without a
    // check, so a delegate of another type here would break it.
    ListBox1->setItemDelegate(new TLogLineDelegate(ListBox1));
    QFont logFont(QStringLiteral("Courier New"));
    logFont.setStyleHint(QFont::Monospace);
    logFont.setPixelSize(12);
    ListBox1->setFont(logFont);

    DBGridEh1 = new TDBGrid(Splitter1);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setWordWrap(true);
    DBGridEh1->SetMultiLineTitles(true);
    // Width gained by the window goes to the log; the grid keeps its own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({600, 406});

    layout->addWidget(Splitter1, 1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(ProgressBar2);

    // The supplier list on the shared read transaction.
    IBQuerySuppliers = new TIBDataSet(DBModule ? &DBModule->IBDatabase : nullptr,
                                      DBModule ? &DBModule->IBTransactionRead : nullptr, this);
    IBQuerySuppliers->setObjectName(QStringLiteral("IBQuerySuppliers"));
    IBQuerySuppliers->SelectSQL = SuppliersSQL;
    // Not a column of the query: OnCalcFields fills it for each record from the runner's price
    // dates. The handler is set before Runner exists, which works because the dataset is opened
    // only in RefreshSuppliers, after FormCreate.
    IBQuerySuppliers->AddCalcField(QStringLiteral("PRPRICEDATE"), TFieldType::Date);
    IBQuerySuppliers->OnCalcFields = [this](TIBDataSet &ds) {
        QDate date;
        // A price date that cannot be read leaves the date null, so one bad price list does not
        // keep the other suppliers from being shown.
        try {
            date = Runner ? Runner->Context.PriceDate(ds.FieldByName(QStringLiteral("ID")).AsInteger()) : QDate();
        } catch (const std::exception &) {
        }
        ds.FieldByName(QStringLiteral("PRPRICEDATE")).SetAsDate(date);
    };

    TDBGridColumn &id = DBGridEh1->AddColumn(QStringLiteral("ID"), QStringLiteral("№"), 24);
    Q_UNUSED(id);
    DBGridEh1->AddColumn(QStringLiteral("NAME"), QStringLiteral("Поставщик"), 98);
    TDBGridColumn &cun = DBGridEh1->AddColumn(QStringLiteral("CUN"), QStringLiteral("Не отправлено заказов"), 70);
    cun.Alignment = Qt::AlignHCenter;
    // A count of zero is left blank so that suppliers with unsent orders stand out; a value that
    // does not convert is blank too.
    cun.OnGetText = [](int, const QVariant &v) {
        try {
            const int count = IBConvert::ToInteger(v);
            return count == 0 ? QString() : QString::number(count);
        } catch (const std::exception &) {
            return QString();
        }
    };
    DBGridEh1->AddColumn(QStringLiteral("LASTPRICEDATE"), QStringLiteral("Дата прайса"), 70).Alignment = Qt::AlignRight;
    DBGridEh1->AddColumn(QStringLiteral("LASTPRICETIME"), QStringLiteral("Время прайса"), 60).Alignment = Qt::AlignRight;
    DBGridEh1->AddColumn(QStringLiteral("LASTPRICECOUNT"), QStringLiteral("Позиций"), 50);
    TDBGridColumn &pr = DBGridEh1->AddColumn(QStringLiteral("PRPRICEDATE"), QStringLiteral("Прайс в прогр."), 70);
    pr.OnGetText = [](int, const QVariant &v) {
        const QDate date = IBConvert::ToDate(v);
        return date.isValid() ? FormatSettings().DateToStr(date) : QStringLiteral("Прайс не найден");
    };
    DBGridEh1->OnGetCellParams = [this](TDBGrid &, int row, const TDBGridColumn &column, TCellParams &params) {
        CellParams(row, column.FieldName, params);
    };
    DBGridEh1->SetDataSet(IBQuerySuppliers);
}

void TImExpForm::FormCreate()
{
    Runner = new TExchangeRunner(true, this);
    // The callbacks below capture this window and use its widgets. They live in the runner's
    // context, which is why the destructor deletes the runner before anything else.
    Runner->Context.Window = this;
    Runner->Context.OnLog = [this](const QString &Msg, bool Header, bool Error) { AddLog(Msg, Header, Error); };
    Runner->Context.OnProgress = [this](int Max, int Position) { SetProgress(Max, Position); };
    Runner->Context.OnStepProgress = [this](int Max, int Position) {
        ProgressBar1->setMaximum(Max);
        ProgressBar1->setValue(Position);
    };
    Runner->Context.OnRefreshSuppliers = [this] { RefreshSuppliers(); };
    // Called when work starts and when it ends; the end also carries out a close that was put off
    // by StopWork.
    Runner->OnBusyChanged = [this](bool Busy) {
        EnableOperations(!Busy);
        // Work that ended, as it went or not, leaves both bars full: nothing seems to hang half-way.
        if (!Busy)
            for (QProgressBar *bar : {ProgressBar1, ProgressBar2}) {
                // A bar whose maximum equals its minimum has no full position, and Qt draws a 0 to
                // 0 range as a moving busy sign. A range of 0 to 1 lets the next line fill it.
                if (bar->maximum() <= bar->minimum())
                    bar->setRange(0, 1);
                bar->setValue(bar->maximum());
            }
        // deleteLater is needed here because the runner is the caller: deleting the form at once
        // would delete the runner inside its own callback.
        if (!Busy && FCloseWhenIdle) {
            hide();
            deleteLater();
        }
    };

    ImpExpLog::SetViewer([this](const QString &Line) {
        static_cast<TLogLineDelegate *>(ListBox1->itemDelegate())->Fit(Line, ListBox1->fontMetrics());
        ListBox1->addItem(Line);
        // Making the new row current keeps the latest line in view.
        ListBox1->setCurrentRow(ListBox1->count() - 1);
    });

    BuildMenus();
}

void TImExpForm::BuildMenus()
{
    // Supplier ID 0 stands for all suppliers in one export. The item is added before the database
    // is asked, so it is there even when the list cannot be read.
    QAction *all = txtOrderExport->addAction(SupplierIcon(0), QStringLiteral("Все в один"));
    all->setData(0);
    connect(all, &QAction::triggered, this, [this] {
        RunOperation({TExchangeAction::OrderTxtExport, 0, QStringLiteral("Все в один")});
    });

    FSupplierMenus.clear();
    std::unique_ptr<TIBQuery> query = DBModule ? DBModule->ReadQuery(MenuSuppliersSQL) : nullptr;
    if (!query) {
        // The window opens all the same, with tool bar and log but no supplier items.
        AddLog(QStringLiteral("Список поставщиков не прочитан"), false, true);
        return;
    }
    TCommonMailbox common;
    common.Pop3Host = DBModule->GetMailPop3Host();
    common.UserName = DBModule->GetMailUserName();
    common.SmtpHost = DBModule->GetMailSmtpHost();
    // The IDs are collected and the query released before any supplier is loaded, so that
    // LoadFromDB and PriceDate do not run while this cursor is open.
    QList<int> ids;
    try {
        for (; !query->Eof(); query->Next())
            ids << query->FieldByName(QStringLiteral("ID")).AsInteger();
    } catch (const std::exception &e) {
        // The IDs read before the error are kept, and those suppliers still get their menus.
        AddLog(QStringLiteral("Список поставщиков не прочитан (") + DBErrorText(e) + QStringLiteral(")"), false, true);
    }
    query.reset();
    for (int id : ids) {
        TSupplier supplier;
        // A supplier that does not load is left out of the menus without stopping the rest.
        if (!supplier.LoadFromDB(id))
            continue;
        FSupplierMenus << BuildSupplierMenus(supplier, common, Runner->Context.PriceDate(id));
        AddSupplierItems(FSupplierMenus.last());
    }
}

void TImExpForm::AddSupplierItems(const TSupplierMenus &M)
{
    const QIcon icon = SupplierIcon(M.ID);
    // The submenu is added even when the supplier has no entries, so each loaded supplier appears
    // under both buttons.
    auto addSub = [this, &M, &icon](QMenu *Parent, const QList<TSupplierMenuEntry> &Entries) {
        QMenu *top = Parent->addMenu(icon, M.Name);
        top->menuAction()->setData(M.ID);
        for (const TSupplierMenuEntry &e : Entries) {
            QAction *item = top->addAction(e.Caption);
            item->setData(M.ID);
            item->setCheckable(true);
            item->setChecked(e.Checked);
            // The handler copies the ID and name, because M refers to an element of
            // FSupplierMenus, which may move when the next supplier is appended.
            connect(item, &QAction::triggered, this, [this, a = e.Action, id = M.ID, name = M.Name] {
                RunOperation({a, id, name});
            });
        }
    };
    addSub(PopupMenuRecieve, M.Receive);
    addSub(PopupMenuSendMail, M.Send);

    QAction *txt = txtOrderExport->addAction(icon, M.Name);
    txt->setData(M.ID);
    connect(txt, &QAction::triggered, this,
            [this, id = M.ID, name = M.Name] { RunOperation({TExchangeAction::OrderTxtExport, id, name}); });
    if (M.DopInfo) {
        QAction *dop = PopupMenuDopInfo->addAction(icon, M.Name);
        dop->setData(M.ID);
        connect(dop, &QAction::triggered, this,
                [this, id = M.ID, name = M.Name] { RunOperation({TExchangeAction::DopInfoSupplier, id, name}); });
    }
}

void TImExpForm::showEvent(QShowEvent *event)
{
    // Asked before the base class handles the event, so that it tells the state before this show;
    // the list is read only if the window was not shown yet.
    const bool first = !IsShownDocked();
    TDockedForm::showEvent(event);
    if (first)
        FormShow();
}

void TImExpForm::FormShow()
{
    // Called from an event handler, and Qt does not support exceptions passing through those. A
    // failed read becomes a log line and the window stays usable.
    try {
        RefreshSuppliers();
    } catch (const std::exception &e) {
        AddLog(QStringLiteral("Список поставщиков не прочитан (") + DBErrorText(e) + QStringLiteral(")"), false, true);
    }
}

void TImExpForm::AddLog(const QString &Msg, bool Header, bool Error)
{
    // The viewer puts the line on screen; a file that cannot be written is shown there once.
    ImpExpLog::AddLog(Msg, Header, Error);
    // Painted a few times a second, not after every line of a long run of them.
    if (!FPainted.isValid() || FPainted.elapsed() >= 100) {
        // The timer is invalid until the first painting, so the first line shows at once; a line
        // that comes 40 ms after a painting waits for a later one. Restarting the timer after the
        // pump leaves the painting time itself out of the 100 ms.
        PumpEvents();
        FPainted.start();
    }
}

void TImExpForm::SetProgress(int Max, int Position)
{
    // The maximum goes first because QProgressBar ignores a value outside its range: with an old
    // maximum of 100, position 150 of 200 would be lost the other way round.
    ProgressBar2->setMaximum(Max);
    ProgressBar2->setValue(Position);
}

void TImExpForm::RefreshSuppliers()
{
    // Thrown before the grid is touched. FormShow turns it into a log line; other callers have to
    // handle it.
    if (!IBQuerySuppliers->Database() || !IBQuerySuppliers->Transaction())
        throw std::runtime_error("Нет соединения с базой данных");
    DBGridEh1->Reopen(QStringLiteral("ID"), [this] {
        IBQuerySuppliers->Close();
        IBQuerySuppliers->Open();
        IBQuerySuppliers->FetchAll(); // a short list: no cursor left open on the shared transaction
    });
    // Pictures of the suppliers listed.
    TDBGridColumn &id = DBGridEh1->Column(DBGridEh1->ColumnIndex(QStringLiteral("ID")));
    // The pictures are rebuilt on each refresh; without clearing, old icons would pile up and
    // suppliers no longer listed would keep theirs.
    id.Images.clear();
    id.ImageIndexes.clear();
    for (int row = 0; row < IBQuerySuppliers->RecordCount(); ++row) {
        const int supplier = IBConvert::ToInteger(DBGridEh1->FieldValue(row, QStringLiteral("ID")));
        // Maps the supplier's ID to the position of its icon. The size is taken before the icon is
        // appended, so it is the index the icon is about to get: the first row, say supplier 12,
        // maps 12 to 0.
        id.ImageIndexes.insert(supplier, static_cast<int>(id.Images.size()));
        id.Images << SupplierIcon(supplier);
    }
    DBGridEh1->ColumnsChanged();
}

void TImExpForm::CellParams(int Row, const QString &FieldName, TCellParams &Params)
{
    // The ID column shows the supplier's picture and keeps the grid's own colours.
    if (FieldName == QLatin1String("ID"))
        return;
    try {
        // The text takes the supplier's stored colour and the background the age of its price
        // list. If a value does not convert, the handler below resets both, so that a cell is
        // never left half coloured.
        Params.TextColor = ColorFromBGR(IBConvert::ToInteger(DBGridEh1->FieldValue(Row, QStringLiteral("COLOR"))));
        const QColor age =
            PriceAgeColor(IBConvert::ToDate(DBGridEh1->FieldValue(Row, QStringLiteral("LASTPRICEDATE"))),
                          QDate::currentDate());
        if (age.isValid())
            Params.Background = age;
        if (FieldName == QLatin1String("CUN"))
            Params.Font.setBold(true);
    } catch (const std::exception &) {
        Params.TextColor = Qt::black;
        Params.Background = Qt::white;
    }
}

bool TImExpForm::RunOperation(const TExchangeRequest &Request)
{
    // False means that nothing was run: there is no runner, or it turned the request down.
    return Runner && Runner->Run(Request);
}

bool TImExpForm::IsBusy() const
{
    return TDockedForm::IsBusy() || (Runner && Runner->IsBusy());
}

bool TImExpForm::FormCloseQuery()
{
    // No message: the user sees the work running in the log.
    return !IsBusy();
}

void TImExpForm::EnableOperations(bool Enabled)
{
    for (QToolButton *button : {ToolButton1, ToolButton2, ToolButton4, ToolButton6})
        button->setEnabled(Enabled);
}

bool TImExpForm::StopWork()
{
    if (!Runner || !Runner->IsRunning())
        return false;
    // Set before the stop is requested, so that OnBusyChanged finds it however soon the work ends.
    FCloseWhenIdle = true;
    TerminationRequest::StopWork();
    return true;
}

void TImExpForm::ToolButton3Click()
{
    // There are three outcomes: running work is told to stop and the window closes later; a window
    // busy for another reason stays open; an idle one closes now. deleteLater lets the click
    // handler of the child button finish first.
    if (StopWork())
        return;
    if (!FormCloseQuery())
        return;
    hide();
    deleteLater();
}

TFolderExchange::TOutcome TImExpForm::RunFolderMode(TExchangeAction Action, const QString &Dir)
{
    // A folder that is not there: nothing to take files from or to put them into.
    if (!QFileInfo(Dir).isDir()) {
        Runner->Context.Log(ExchangeActionCaption(Action) + QStringLiteral(" не выполнен: каталог не найден (") + Dir +
                                QLatin1Char(')'),
                            false, true);
        // Flushed here and after the failure summary, so that the reason is written out before the
        // caller gets the outcome.
        ImpExpLog::Flush();
        return NotRun;
    }
    TExchangeRequest request{Action};
    request.Dir = Dir;
    request.Interactive = false;
    // A refused request, for example while another operation runs, counts as not run and not as
    // failed.
    if (!RunOperation(request))
        return NotRun;
    // Read straight after RunOperation returns, so the run must have ended by then and its tally
    // must not have been cleared.
    const TFailureTally &failures = Runner->Context.Failures;
    if (failures.IsEmpty())
        return Done;
    Runner->Context.Log(ExchangeActionCaption(Action) + QStringLiteral(" завершён с ошибками: ") +
                            failures.Lines().join(QLatin1Char(' ')),
                        false, true);
    ImpExpLog::Flush();
    return Failed;
}

TFolderExchange::TOutcome TImExpForm::ImportOrdersFromDir(const QString &Dir)
{
    return RunFolderMode(TExchangeAction::ImportOrdersFromDir, Dir);
}
TFolderExchange::TOutcome TImExpForm::ExportPriceToDir(const QString &Dir)
{
    return RunFolderMode(TExchangeAction::ExportPriceToDir, Dir);
}
TFolderExchange::TOutcome TImExpForm::ExportOrdersToDir(const QString &Dir)
{
    return RunFolderMode(TExchangeAction::ExportOrdersToDir, Dir);
}
