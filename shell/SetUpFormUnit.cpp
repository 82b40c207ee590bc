/*
 * Runs the docked settings window, whose pages load their contents anew each time they are
 * entered. FActivePage names the page whose edits count: leaving it with unsaved input asks first,
 * and a refusal turns the tab back. The general page moves values between its fields and
 * GlobalVars or DBModule. Points, suppliers and scales are lists for reading, each of which opens
 * a modal editor and reads itself again after a successful change. The mail page differs in that
 * its grid of sender addresses is edited in place, in the window's own transaction, and stored by
 * the page's save button.
 */
#include "shell/SetUpFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/grid/DBGrid.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/grid/DBLinksUnit.h"
#include "shell/PointsEditFormUnit.h"
#include "shell/SupplersEditFormUnit.h"
#include "receiving/ScaleEditFormUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

TSetUpForm *SetUpForm = nullptr;

namespace {

const char *const ModuleName = "SetUpFormUnit";
// At most what ORDER_NEW1 takes over into a new order's remark.
const int DefCommentMaxLength = 100;

// What the number fields hold: whole numbers within these ranges.
constexpr TNumberRule MonthsRule{0, 99, 0};    // months of the new and expiring goods marks
constexpr TNumberRule ClearDaysRule{0, 99, 0}; // days of history kept
constexpr TNumberRule RoundRule{0, 2, 0};      // places prices are rounded to
// 65535 is the highest TCP port number; 0 is accepted as well.
constexpr TNumberRule PortRule{0, 65535, 0};

// The integer a number field holds, read by the shared number reader and the field's rule; an empty
// text or one outside the rule throws its refusal ("'' - пустое значение", "'100' - больше 99").
int FieldInteger(const QString &Text, const TNumberRule &Rule)
{
    // Tested before the number reader is called, so that an empty field gets a refusal of its own
    // wording. Spaces alone count as empty.
    if (Text.trimmed().isEmpty())
        throw EConvertError(InvalidValueText(QString(), QStringLiteral("пустое значение")).toStdString());
    double value = 0;
    QString error;
    if (!ReadNumber(Text, Rule, value, &error))
        throw EConvertError(error.toStdString());
    // Nothing is cut off as long as the rule admits whole numbers only; with a rule that allows
    // decimals this cast would drop them.
    return static_cast<int>(value);
}

// A number field: whatever is typed stays until "Записать" reads it by its rule (FieldInteger).
QLineEdit *NumberField(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(90);
    return e;
}

// A picture button that says what it does beside its picture.
QToolButton *ToolButton(QWidget *parent, const char *name, const QString &caption, QStyle::StandardPixmap icon)
{
    // The caption serves as the hint too. With an empty caption, as on the two path buttons of the
    // general page, only the picture is seen.
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(caption);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// Makes a list with bold titles that selects whole rows, which suits the pages' commands, as they
// act on the current record. The caller adds the columns afterwards, and a list meant for typing
// needs SetReadOnly(false) as well, as the mail page shows.
TDBGrid *ListGrid(QWidget *parent, const char *name, TIBDataSet *dataSet)
{
    auto *grid = new TDBGrid(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    QFont titles = grid->horizontalHeader()->font();
    titles.setBold(true);
    grid->horizontalHeader()->setFont(titles);
    grid->SetDataSet(dataSet);
    return grid;
}

} // namespace

// Parent is kept in ParentControl because the modal editors opened from the pages are given it as
// their owner.
TSetUpForm::TSetUpForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("SetUpForm"));
    CaptionSection = QStringLiteral("НАСТРОЙКИ");

    TIBDatabase *db = &DBModule->IBDatabase;
    // These sets share the program's read transaction and get no modifying statements: points,
    // suppliers and scales are changed by their editors, after which the list is read again. The
    // window owns the sets through Qt.
    auto readList = [this, db](const QString &sql) {
        auto *ds = new TIBDataSet(db, &DBModule->IBTransactionRead, this);
        ds->SelectSQL = sql;
        return ds;
    };
    IBQueryPoints = readList(QStringLiteral(
        "select points.id, points.name, points.comment, points.DEFAULTPOINT from points order by points.name"));
    IBQuerySuppliers = readList(QStringLiteral("select * from supplier order by supplier.name"));
    IBQueryScale = readList(QStringLiteral("select ID, NAME from SCALE_HEADER"));

    // Unlike the lists above, this set comes from NewDataSet, as in the points editor, because the
    // mail page edits it. It takes only the suppliers whose receive_mail_mode is 2.
    IBQuerySuppliers2 = NewDataSet(QStringLiteral(
        "select supplier.id, supplier.name, supplier.fromaddrpath, supplier.color from supplier "
        "where ((supplier.receive_mail_mode = 2)) order by name"));
    // The sender address is the one column written back; the others are there to recognise the
    // supplier.
    IBQuerySuppliers2->ModifySQL =
        QStringLiteral("update supplier set FROMADDRPATH = :FROMADDRPATH where ID = :OLD_ID");
    // Selects by ID alone and leaves the mode condition out, so the row just saved is found by its
    // key.
    IBQuerySuppliers2->RefreshSQL = QStringLiteral(
        "select supplier.id, supplier.name, supplier.fromaddrpath, supplier.color from supplier where ID = :ID");

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // A tab's index follows from the order of these calls, so it has to agree with GeneralPage,
    // PointsPage, SuppliersPage, ScalesPage and MailPage. A tab put in between shifts all that
    // follow.
    auto page = [this](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        PageControl1->addTab(w, caption);
        return w;
    };
    TabSheet1 = page("TabSheet1", QStringLiteral("Общие"));
    TabSheet2 = page("TabSheet2", QStringLiteral("Точки доставки"));
    TabSheet3 = page("TabSheet3", QStringLiteral("Поставщики"));
    TabSheet4 = page("TabSheet4", QStringLiteral("Шкалы наценок"));
    TabSheet5 = page("TabSheet5", QStringLiteral("Почта (общие параметры)"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    // The builders come after both the tab pages and the data sets, since they place their widgets
    // on the first and attach their grids to the second.
    BuildGeneralPage();
    BuildPointsPage();
    BuildSuppliersPage();
    BuildScalesPage();
    BuildMailPage();

    // Set before the signal is connected, so no page is loaded during construction. The first load
    // waits for FormShow.
    PageControl1->setCurrentIndex(GeneralPage);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TSetUpForm::PageControl1Change);
    // Needs the supplier grid with its columns in place, so it follows the page builders. Only
    // this grid lets the user arrange its columns from the toolbar.
    RestoreLayouts({DBGridEh3});
}

TSetUpForm::~TSetUpForm()
{
    // The lists let go of their data sets before these go; senders not saved are dropped with
    // the window's transaction, and the supplier list's layout is saved (TDataWindow).
    for (TDBGrid *grid : {DBGridEh1, DBGridEh2, DBGridEh3, DBGridEh4})
        grid->SetDataSet(nullptr);
    // The pointer is cleared only while it still names this window, so that a newer one is not
    // forgotten.
    if (SetUpForm == this)
        SetUpForm = nullptr;
}

// ---------------------------------------------------------------- pages

void TSetUpForm::showEvent(QShowEvent *event)
{
    TDockedForm::showEvent(event);
    // A docked window can be hidden and shown again. Loading only the first time keeps what was
    // typed in between from being overwritten.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TSetUpForm::FormShow()
{
    // The lists and the mail settings come from the database, so without a connection their tabs
    // are taken away and the general page, which holds the connection string, is what remains.
    // SetActivePage refuses hidden tabs too.
    if (!DBModule->IsConnected())
        for (int page : {PointsPage, SuppliersPage, ScalesPage, MailPage})
            PageControl1->setTabVisible(page, false);
    // Called directly because the tab widget sends no signal for the page that is already current.
    PageShow(PageControl1->currentIndex());
}

// isModified is set by typing and not by setText. LoadMailPage and BitBtnSaveMailClick clear it,
// so it marks text typed since the last load or save.
bool TSetUpForm::MailChanged() const
{
    for (QLineEdit *e : {EditMailFromAddr, EditMailPop3Host, EditMailSmtpHost, EditMailUserName, EditMailPassword})
        if (e->isModified())
            return true;
    return false;
}

bool TSetUpForm::PageHasChanges() const
{
    // Each flag counts only while its own page is active. A flag left over from a page that was
    // given up therefore raises no second question, and the next load of that page clears it.
    return (FActivePage == GeneralPage && Modified) || (FActivePage == MailPage && MailChanged());
}

bool TSetUpForm::SetActivePage(int Page)
{
    // A hidden tab, as without a database connection, is refused before anything changes.
    if (!PageControl1->isTabVisible(Page))
        return false;
    PageControl1->setCurrentIndex(Page);
    // PageControl1Change has run by the time setCurrentIndex returns, so this tells whether the
    // page was really entered. It is false when the user chose to stay with unsaved changes.
    return FActivePage == Page;
}

void TSetUpForm::PageControl1Change(int Index)
{
    // Leaves out the signal that arises from turning the tab back, and a signal for the page that
    // is already active.
    if (FSwitching || Index == FActivePage)
        return;
    // The tab widget has already switched when this signal arrives, so a refusal can only turn it
    // back. FActivePage still names the page that was left, which makes it both the page to test
    // and the place to return to.
    if (PageHasChanges() && !Dialogs::AskYesNo(CloseQuestion, this, QString(), Dialogs::Button::No)) {
        FSwitching = true;
        PageControl1->setCurrentIndex(FActivePage);
        FSwitching = false;
        return;
    }
    // A yes does not undo the edits at once: they stay in the fields of the page that was left and
    // are overwritten when it is loaded again.
    FActivePage = Index;
    PageShow(Index);
}

void TSetUpForm::PageShow(int Page)
{
    // Repeated here for FormShow, which enters the first page without passing through
    // PageControl1Change.
    FActivePage = Page;
    switch (Page) {
    case GeneralPage: LoadGeneralPage(); break;
    case PointsPage: OpenPoints(); break;
    case SuppliersPage: OpenSuppliers(); break;
    case ScalesPage: OpenScales(); break;
    case MailPage: LoadMailPage(); break;
    default: break;
    }
}

void TSetUpForm::Reopen(TIBDataSet *DataSet)
{
    // An open set keeps the rows it has read, so it must be closed for Open to fetch what an
    // editor has changed.
    DataSet->Close();
    DataSet->Open();
}

void TSetUpForm::ReopenAt(TIBDataSet *DataSet, int ID)
{
    Reopen(DataSet);
    // Reading again loses the place in the list. Locate returns to the record just edited or
    // added, wherever its name now sorts it.
    DataSet->Locate(QStringLiteral("ID"), ID);
}

// Returns an invalid QVariant when the set is closed or has no rows. Callers have to test
// isValid() before toInt(), which would turn that into 0.
QVariant TSetUpForm::CurrentID(TIBDataSet *DataSet)
{
    if (!DataSet->Active() || DataSet->IsEmpty())
        return {};
    return DataSet->FieldByName(QStringLiteral("ID")).Value();
}

// ---------------------------------------------------------------- general page

void TSetUpForm::BuildGeneralPage()
{
    auto check = [this](const char *name, const QString &caption) {
        auto *c = new QCheckBox(caption, TabSheet1);
        c->setObjectName(QLatin1String(name));
        // clicked is sent for the user's action and not for setChecked, so filling the page does
        // not count as a change.
        connect(c, &QCheckBox::clicked, this, &TSetUpForm::SetModified);
        return c;
    };
    auto field = [this](QLineEdit *e) {
        // textEdited is likewise sent only for typing. Code that puts a path in with setText has
        // to call SetModified itself, as the two path buttons do.
        connect(e, &QLineEdit::textEdited, this, &TSetUpForm::SetModified);
        return e;
    };

    EditDBConnectionString = field(new QLineEdit(TabSheet1));
    EditDBConnectionString->setObjectName(QStringLiteral("EditDBConnectionString"));
    SpeedButtonDBFile = ToolButton(TabSheet1, "SpeedButtonDBFile", QString(), QStyle::SP_DialogOpenButton);
    EditDBFilesPath = new QLineEdit(TabSheet1);
    EditDBFilesPath->setObjectName(QStringLiteral("EditDBFilesPath"));
    // The folder can be changed only through its button, which makes sure that the path ends in a
    // slash.
    EditDBFilesPath->setReadOnly(true);
    SpeedButtonDBFilesPath = ToolButton(TabSheet1, "SpeedButtonDBFilesPath", QString(), QStyle::SP_DirOpenIcon);
    EditMaxRecordCount = field(NumberField(TabSheet1, "EditMaxRecordCount"));
    EditDefComment = field(new QLineEdit(TabSheet1));
    EditDefComment->setObjectName(QStringLiteral("EditDefComment"));
    // The limit holds for setText as well: a longer stored remark is shown cut to this length.
    EditDefComment->setMaxLength(DefCommentMaxLength);
    CheckBoxNoOnLine = check("CheckBoxNoOnLine", QStringLiteral("Запретить обмен данными"));
    CheckBoxBlinkingEnabled = check("CheckBoxBlinkingEnabled", QStringLiteral("Включить мерцание кнопок"));
    CheckBoxNoEnterPress =
        check("CheckBoxNoEnterPress", QStringLiteral("Не нажимать ENTER при вводе количества в заказе"));
    CheckBoxCheckRest = check("CheckBoxCheckRest", QStringLiteral("Контролировать остатки"));
    CheckBoxOrderDocCommit = check("CheckBoxOrderDocCommit", QStringLiteral("Записть заказа построчно"));
    CheckBoxCheckMinPack = check("CheckBoxCheckMinPack", QStringLiteral("Контролировать мин. заказ"));
    CheckBoxCheckSaleByAmount =
        check("CheckBoxCheckSaleByAmount", QStringLiteral("Контролировать кратность заказа"));
    ComboBoxPriceFontSize = new QComboBox(TabSheet1);
    ComboBoxPriceFontSize->setObjectName(QStringLiteral("ComboBoxPriceFontSize"));
    for (int size = 7; size <= 12; ++size)
        ComboBoxPriceFontSize->addItem(QString::number(size));
    connect(ComboBoxPriceFontSize, &QComboBox::activated, this, &TSetUpForm::SetModified);
    EditMAutoNews = field(NumberField(TabSheet1, "EditMAutoNews"));
    EditMAutoSrok = field(NumberField(TabSheet1, "EditMAutoSrok"));
    CheckBoxDeffShowButton =
        check("CheckBoxDeffShowButton", QStringLiteral("Показывать кнопку дефектуры в прайсе"));
    CheckBoxNaklDocNoCalkImport =
        check("CheckBoxNaklDocNoCalkImport", QStringLiteral("Не пересчитывать строки накладной при импорте"));
    EditClearDBDays = field(NumberField(TabSheet1, "EditClearDBDays"));
    ComboBoxProceRound = new QComboBox(TabSheet1);
    ComboBoxProceRound->setObjectName(QStringLiteral("ComboBoxProceRound"));
    // The value can be typed or picked from the list, so both the list's signal and the inner line
    // edit's have to mark the page as changed. What was typed is held to 0 to 2 only on saving, by
    // RoundRule.
    ComboBoxProceRound->setEditable(true);
    ComboBoxProceRound->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    ComboBoxProceRound->setMaximumWidth(90);
    connect(ComboBoxProceRound, &QComboBox::activated, this, &TSetUpForm::SetModified);
    connect(ComboBoxProceRound->lineEdit(), &QLineEdit::textEdited, this, &TSetUpForm::SetModified);
    CheckBoxMainfsStayOnTop = check("CheckBoxMainfsStayOnTop", QStringLiteral("Поверх всех окон"));
    CheckBoxDownLoadInfoMessage =
        check("CheckBoxDownLoadInfoMessage", QStringLiteral("Загружать инф. сообщения поставщиков"));
    CheckBoxInNomToLabels =
        check("CheckBoxInNomToLabels", QStringLiteral("Печатать ВХОДЯЩИЙ номер С/Ф с ценниках"));
    CheckBoxSortNakl = check("CheckBoxSortNakl", QStringLiteral("Сортировать строки накладной перед экспортом"));
    CheckBoxShowActionLine = check("CheckBoxShowActionLine", QStringLiteral("Выделять акции подсветкой строки"));
    CheckBoxShowVidalSearch =
        check("CheckBoxShowVidalSearch", QStringLiteral("Показывать кнопку VIDAL (получение описаний)"));

    BitBtnClearWords = new QPushButton(QStringLiteral("Очистить группы товаров"), TabSheet1);
    BitBtnClearWords->setObjectName(QStringLiteral("BitBtnClearWords"));
    BitBtnFullClear = new QPushButton(QStringLiteral("Полная отчистка базы"), TabSheet1);
    BitBtnFullClear->setObjectName(QStringLiteral("BitBtnFullClear"));
    BitBtnFullClear->hide();
    BitBtnSaveGeneral = new QPushButton(QStringLiteral("Записать"), TabSheet1);
    BitBtnSaveGeneral->setObjectName(QStringLiteral("BitBtnSaveGeneral"));

    auto *connection = new QGroupBox(QStringLiteral("Подключение к БД"), TabSheet1);
    auto *cl = new QGridLayout(connection);
    cl->addWidget(new QLabel(QStringLiteral("Строка подключения:"), connection), 0, 0);
    cl->addWidget(EditDBConnectionString, 0, 1);
    cl->addWidget(SpeedButtonDBFile, 0, 2);
    cl->addWidget(new QLabel(QStringLiteral("Путь к каталогу БД:"), connection), 1, 0);
    cl->addWidget(EditDBFilesPath, 1, 1);
    cl->addWidget(SpeedButtonDBFilesPath, 1, 2);

    auto *values = new QGridLayout;
    int row = 0;
    // Puts a caption and its field on the next row; row is shared by reference, so the calls below
    // set the order on screen.
    auto addRow = [&](const QString &caption, QWidget *w) {
        values->addWidget(new QLabel(caption, TabSheet1), row, 0);
        values->addWidget(w, row, 1, Qt::AlignLeft);
        ++row;
    };
    addRow(QStringLiteral("Максимальный размер выборки в прайсе:"), EditMaxRecordCount);
    addRow(QStringLiteral("Комментарий к заказу:"), EditDefComment);
    // The remark takes the width the captions leave, so that a large font cuts no caption.
    values->setAlignment(EditDefComment, Qt::Alignment());
    // Leaves room for about 15 average characters however wide the captions get.
    EditDefComment->setMinimumWidth(EditDefComment->fontMetrics().averageCharWidth() * 15);
    addRow(QStringLiteral("Размер шрифта в прайсе"), ComboBoxPriceFontSize);
    addRow(QStringLiteral("Мес. Автоновинки"), EditMAutoNews);
    addRow(QStringLiteral("Мес. Истекающий строк"), EditMAutoSrok);
    addRow(QStringLiteral("Период очистки БД"), EditClearDBDays);
    addRow(QStringLiteral("Окгуглять цены до"), ComboBoxProceRound);

    auto *checks = new QVBoxLayout;
    for (QCheckBox *c : {CheckBoxNoOnLine, CheckBoxBlinkingEnabled, CheckBoxNoEnterPress, CheckBoxCheckRest,
                         CheckBoxOrderDocCommit, CheckBoxCheckMinPack, CheckBoxCheckSaleByAmount,
                         CheckBoxDeffShowButton, CheckBoxNaklDocNoCalkImport, CheckBoxMainfsStayOnTop,
                         CheckBoxDownLoadInfoMessage, CheckBoxInNomToLabels, CheckBoxSortNakl,
                         CheckBoxShowActionLine, CheckBoxShowVidalSearch})
        checks->addWidget(c);
    checks->addStretch(1);

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(connection);
    left->addLayout(values);
    left->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(checks, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnClearWords);
    buttons->addWidget(BitBtnFullClear);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnSaveGeneral);
    auto *layout = new QVBoxLayout(TabSheet1);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    connect(SpeedButtonDBFile, &QToolButton::clicked, this, &TSetUpForm::SpeedButtonDBFileClick);
    connect(SpeedButtonDBFilesPath, &QToolButton::clicked, this, &TSetUpForm::SpeedButtonDBFilesPathClick);
    connect(BitBtnClearWords, &QPushButton::clicked, this, &TSetUpForm::BitBtnClearWordsClick);
    connect(BitBtnFullClear, &QPushButton::clicked, this, &TSetUpForm::BitBtnFullClearClick);
    connect(BitBtnSaveGeneral, &QPushButton::clicked, this, &TSetUpForm::BitBtnSaveGeneralClick);
}

void TSetUpForm::SetModified()
{
    // Changes made while LoadGeneralPage fills the fields are not the user's and do not count.
    if (!FLoading)
        Modified = true;
}

void TSetUpForm::LoadGeneralPage()
{
    // Stays set until every field is filled. Modified is reset after that, so the page starts out
    // as unchanged.
    FLoading = true;
    const TGlobalVars &g = *GlobalVars;
    EditDBConnectionString->setText(g.DBConnectionString);
    EditDBFilesPath->setText(g.DBFilesPath);
    EditMaxRecordCount->setText(QString::number(g.MaxRecordCount));
    // The order remark here and the days of history below are asked from DBModule; the other
    // values of the page come from GlobalVars.
    EditDefComment->setText(DBModule->GetDefComment());
    CheckBoxNoOnLine->setChecked(g.NoOnLine);
    CheckBoxBlinkingEnabled->setChecked(g.BlinkingEnabled);
    CheckBoxNoEnterPress->setChecked(g.NoEnterPress);
    CheckBoxCheckRest->setChecked(g.CheckRest);
    CheckBoxOrderDocCommit->setChecked(g.OrderDocCommitAvterAllModify);
    CheckBoxCheckMinPack->setChecked(g.CheckMinPack);
    CheckBoxCheckSaleByAmount->setChecked(g.CheckSaleByAmount);
    // findText gives -1 for a size outside the list, for instance 14, and the box then stays
    // blank. Saving in that state is refused as an empty value until a size is chosen.
    ComboBoxPriceFontSize->setCurrentIndex(ComboBoxPriceFontSize->findText(QString::number(g.PriceFontSize)));
    EditMAutoNews->setText(QString::number(g.MAutoNews));
    EditMAutoSrok->setText(QString::number(g.MAutoSrok));
    CheckBoxDeffShowButton->setChecked(g.DeffShowButton);
    CheckBoxNaklDocNoCalkImport->setChecked(g.NaklDocNoCalkImport);
    EditClearDBDays->setText(QString::number(DBModule->GetClearDBDaysCount()));
    // Sets the text and not the list index, so a stored value that is not in the list is shown as
    // well.
    ComboBoxProceRound->setEditText(QString::number(g.ProceRound));
    CheckBoxMainfsStayOnTop->setChecked(g.MainfsStayOnTop);
    CheckBoxDownLoadInfoMessage->setChecked(g.DownLoadInfoMessage);
    CheckBoxInNomToLabels->setChecked(g.inNomToLabels);
    CheckBoxSortNakl->setChecked(g.SortNakl);
    CheckBoxShowActionLine->setChecked(g.ShowActionLine);
    CheckBoxShowVidalSearch->setChecked(g.ShowVidalSearch);
    FLoading = false;
    Modified = false;
    BitBtnSaveGeneral->setEnabled(true);
}

void TSetUpForm::BitBtnSaveGeneralClick()
{
    // With nothing changed the button does nothing, not even a message.
    if (FActivePage != GeneralPage || !Modified)
        return;
    TGlobalVars &g = *GlobalVars;
    // Names the field being read at the moment, so that the catch below can put the cursor where
    // the refused text stands. It is null during the steps that belong to no number field.
    QWidget *at = nullptr;
    try {
        g.DBFilesPath = EditDBFilesPath->text();
        g.DBConnectionString = EditDBConnectionString->text();
        DBModule->SetDefComment(EditDefComment->text().trimmed());
        g.NoOnLine = CheckBoxNoOnLine->isChecked();
        g.BlinkingEnabled = CheckBoxBlinkingEnabled->isChecked();
        g.NoEnterPress = CheckBoxNoEnterPress->isChecked();
        g.CheckRest = CheckBoxCheckRest->isChecked();
        g.OrderDocCommitAvterAllModify = CheckBoxOrderDocCommit->isChecked();
        g.CheckMinPack = CheckBoxCheckMinPack->isChecked();
        g.CheckSaleByAmount = CheckBoxCheckSaleByAmount->isChecked();
        // From here each number field is announced in at before FieldInteger reads it. A new
        // number field needs the same pair of lines, or a refusal would send the user to the field
        // before it.
        at = ComboBoxPriceFontSize;
        g.PriceFontSize = FieldInteger(ComboBoxPriceFontSize->currentText(), WholeRule);
        at = EditMaxRecordCount;
        g.MaxRecordCount = FieldInteger(EditMaxRecordCount->text(), WholeRule);
        at = EditMAutoNews;
        g.MAutoNews = FieldInteger(EditMAutoNews->text(), MonthsRule);
        at = EditMAutoSrok;
        g.MAutoSrok = FieldInteger(EditMAutoSrok->text(), WholeRule);
        g.DeffShowButton = CheckBoxDeffShowButton->isChecked();
        g.NaklDocNoCalkImport = CheckBoxNaklDocNoCalkImport->isChecked();
        at = EditClearDBDays;
        DBModule->SetClearDBDaysCount(FieldInteger(EditClearDBDays->text(), ClearDaysRule));
        at = ComboBoxProceRound;
        g.ProceRound = FieldInteger(ComboBoxProceRound->currentText(), RoundRule);
        // Reset so that an error from SaveSettings does not move the cursor to the rounding field.
        at = nullptr;
        g.MainfsStayOnTop = CheckBoxMainfsStayOnTop->isChecked();
        g.DownLoadInfoMessage = CheckBoxDownLoadInfoMessage->isChecked();
        g.inNomToLabels = CheckBoxInNomToLabels->isChecked();
        g.SortNakl = CheckBoxSortNakl->isChecked();
        g.ShowActionLine = CheckBoxShowActionLine->isChecked();
        g.ShowVidalSearch = CheckBoxShowVidalSearch->isChecked();
        // Stands last, so the settings are written out only when every number was accepted.
        g.SaveSettings();
    } catch (const std::exception &e) {
        Dialogs::ShowError(QString::fromUtf8(e.what()), this);
        if (at)
            at->setFocus();
        // Leaves Modified set: the page still asks before it is left, and the button can be
        // pressed again once the value is corrected.
        return;
    }
    Modified = false;
    Dialogs::ShowInfo(QStringLiteral("Изменения вступят в силу после перезагрузкм программы"), this);
}

void TSetUpForm::SpeedButtonDBFileClick()
{
    QFileInfo current(EditDBConnectionString->text().trimmed());
    // The dialog starts in the folder of the present data base only if that is a file on this
    // machine. A server string such as "host:path" is normally no such file and gives an empty
    // start folder.
    QString dir = current.isFile() ? current.absolutePath() : QString();
    QString file = Dialogs::OpenFileName(QString(), dir, QStringLiteral("Firebird data base (*.fdb)"), this);
    if (file.isEmpty())
        return;
    // A plain path opens the embedded engine; "host:path" typed by hand still goes to a server.
    EditDBConnectionString->setText(QFileInfo(file).absoluteFilePath());
    // setText sends no textEdited, so the change has to be marked by hand.
    SetModified();
}

void TSetUpForm::SpeedButtonDBFilesPathClick()
{
    QString current = EditDBFilesPath->text().trimmed();
    // A stored folder that no longer exists is not offered as the starting point.
    QString folder = Dialogs::FolderName(QString(), QFileInfo(current).isDir() ? current : QString(), this);
    if (folder.isEmpty())
        return;
    // Other code puts file names directly after this path, as the news window does with
    // "home/new", so the closing slash has to be there.
    EditDBFilesPath->setText(IncludeTrailingSlash(folder));
    SetModified();
}

void TSetUpForm::BitBtnClearWordsClick()
{
    // Only an explicit Yes goes on. Any other answer leaves the groups as they are.
    if (Dialogs::Provider().Message(Dialogs::Kind::Warning, QString(), QStringLiteral("Удалить все товарные группы?"),
                                    Dialogs::Buttons::YesNo, Dialogs::Button::No, this) != Dialogs::Button::Yes)
        return;
    DBModule->WriteQuery(QStringLiteral("DELETE FROM WORDS"));
}

void TSetUpForm::BitBtnFullClearClick()
{
    if (Dialogs::Provider().Message(Dialogs::Kind::Warning, QString(),
                                    QStringLiteral("Выполнить полную отчистку базы?"), Dialogs::Buttons::YesNo,
                                    Dialogs::Button::No, this) != Dialogs::Button::Yes)
        return;
    // The statements run in the order given. Body rows go before the headers they belong to, so
    // that no header is removed while rows may still refer to it, and the sequences restart after
    // the tables are emptied, so that new numbers meet no old rows. Suppliers, points and scales
    // are not in the list and stay.
    static const char *const statements[] = {
        "DELETE FROM DOPINFO",
        "DELETE FROM NAKL_BODY",
        "DELETE FROM NAKL_HEADER",
        "DELETE FROM ORDER_BODY",
        "DELETE FROM ORDER_HEADER",
        "DELETE FROM ORDER_SUMMARY",
        "DELETE FROM PRICELIST",
        "DELETE FROM PRICES",
        "DELETE FROM REFUSALS_BODY",
        "DELETE FROM REFUSALS_HEADER",
        "DELETE FROM WORDS",
        "ALTER SEQUENCE GEN_NAKL_BODY_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_NAKL_HEADER_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_ORDER_BODY_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_ORDER_HEADER_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_ORDER_SUMMARY_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_PRICELIST_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_PRICES_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_REFUSALS_BODY_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_REFUSALS_HEADER_ID RESTART WITH 1",
        "ALTER SEQUENCE GEN_WODRS_ID RESTART WITH 1",
    };
    for (const char *sql : statements)
        DBModule->WriteQuery(QLatin1String(sql));
}

// ---------------------------------------------------------------- points page

void TSetUpForm::BuildPointsPage()
{
    ToolButtonPointNew = ToolButton(TabSheet2, "ToolButtonPointNew", QStringLiteral("Новая"), QStyle::SP_FileIcon);
    ToolButtonPointEdit =
        ToolButton(TabSheet2, "ToolButtonPointEdit", QStringLiteral("Изменить"), QStyle::SP_FileDialogDetailedView);
    ToolButtonPointDelete =
        ToolButton(TabSheet2, "ToolButtonPointDelete", QStringLiteral("Удалить"), QStyle::SP_TrashIcon);
    DBGridEh1 = ListGrid(TabSheet2, "DBGridEh1", IBQueryPoints);
    DBGridEh1->AddColumn(QStringLiteral("ID"), QStringLiteral("№"), 40);
    DBGridEh1->AddColumn(QStringLiteral("NAME"), QStringLiteral("Наименование"), 250);
    DBGridEh1->AddColumn(QStringLiteral("COMMENT"), QStringLiteral("Примечание"), 300);
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        // Shows the default point in bold. An empty DEFAULTPOINT reads as 0 and stays plain.
        if (grid.FieldValue(row, QStringLiteral("DEFAULTPOINT")).toInt() == 1)
            params.Font.setBold(true);
    };

    auto *tools = new QHBoxLayout;
    for (QToolButton *b : {ToolButtonPointNew, ToolButtonPointEdit, ToolButtonPointDelete})
        tools->addWidget(b);
    tools->addStretch(1);
    auto *layout = new QVBoxLayout(TabSheet2);
    layout->addLayout(tools);
    layout->addWidget(DBGridEh1, 1);

    connect(ToolButtonPointNew, &QToolButton::clicked, this, &TSetUpForm::PointNewClick);
    connect(ToolButtonPointEdit, &QToolButton::clicked, this, &TSetUpForm::PointEditClick);
    connect(ToolButtonPointDelete, &QToolButton::clicked, this, &TSetUpForm::PointDeleteClick);
    // A double click goes the same way as the edit button, including its check for a current
    // record.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TSetUpForm::PointEditClick);
}

void TSetUpForm::OpenPoints() { Reopen(IBQueryPoints); }

void TSetUpForm::PointNewClick()
{
    // The unique_ptr deletes the editor when the method ends, although it also has a Qt owner. The
    // global pointer is set for just that time, and the editor's destructor clears it.
    std::unique_ptr<TPointsEditForm> editor(PointsEditForm = new TPointsEditForm(ParentControl));
    // The order of the two tests matters: an editor that failed to prepare its record has already
    // reported the error and is not shown. The list is read again only after a save, and PointID
    // then leads to the new row.
    if (editor->NewPoint() && Dialogs::Exec(*editor) == QDialog::Accepted)
        ReopenAt(IBQueryPoints, editor->PointID);
}

void TSetUpForm::PointEditClick()
{
    // The list may be empty, in which case there is no record to edit and the user is told so.
    QVariant id = CurrentID(IBQueryPoints);
    if (!id.isValid()) {
        Dialogs::ShowError(QStringLiteral("Не выбрана точка доставки"), this);
        return;
    }
    std::unique_ptr<TPointsEditForm> editor(PointsEditForm = new TPointsEditForm(ParentControl));
    // EditPoint reads the point anew by its id, so the editor shows the stored values and not
    // those of the list, which may be older.
    if (editor->EditPoint(id.toInt()) && Dialogs::Exec(*editor) == QDialog::Accepted)
        ReopenAt(IBQueryPoints, editor->PointID);
}

void TSetUpForm::PointDeleteClick()
{
    QVariant id = CurrentID(IBQueryPoints);
    if (!id.isValid()) {
        Dialogs::ShowError(QStringLiteral("Не выбрана точка доставки"), this);
        return;
    }
    // Asked before the editor is made, because DeletePoint commits at once and cannot be taken
    // back.
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить точку доствки?"), this, QString(), Dialogs::Button::No))
        return;
    // The editor is never shown here. It is made for its transaction and its delete statement.
    std::unique_ptr<TPointsEditForm> editor(PointsEditForm = new TPointsEditForm(ParentControl));
    // Read again without a place to return to, as the record is gone.
    if (editor->DeletePoint(id.toInt()))
        Reopen(IBQueryPoints);
}

// ---------------------------------------------------------------- suppliers page

void TSetUpForm::BuildSuppliersPage()
{
    ToolButtonSupplierEdit = ToolButton(TabSheet3, "ToolButtonSupplierEdit", QStringLiteral("Изменить"),
                                        QStyle::SP_FileDialogDetailedView);
    ToolButtonSupplierColumns = ToolButton(TabSheet3, "ToolButtonSupplierColumns",
                                           QStringLiteral("Настройка столбцов"), QStyle::SP_FileDialogListView);
    DBGridEh3 = ListGrid(TabSheet3, "DBGridEh3", IBQuerySuppliers);
    // ID stands in the grid twice: this narrow column shows no text, leaving just the cell itself
    // to be seen, and the one after it shows the number.
    DBGridEh3->AddColumn(QStringLiteral("ID"), QStringLiteral("-"), 16).OnGetText =
        [](int, const QVariant &) { return QString(); };
    // The order of the rows is the order of the columns as first built; a saved layout is restored
    // over it at the end of the constructor. Each name has to be a column of supplier, which the
    // query reads with "select *".
    const struct {
        const char *field;
        const char *title;
        int width;
    } columns[] = {
        {"ID", "Код", 40},
        {"NAME", "Наименование", 200},
        {"COMMENT", "Комментарий", 150},
        {"EMAILPOPSRV", "Сревер входящей почты", 120},
        {"EMAILUSER", "Пользователь", 100},
        {"INMAILBOX", "Каталог входящей почты", 120},
        {"ZAKAZEMAIL", "Адрес для заказов", 120},
        {"COPYMAIL", "Адрес копий", 120},
        {"LASTPRICEDATE", "Дата прайса", 80},
        {"LASTPRICETIME", "Время прайса", 80},
        {"LASTPRICECOUNT", "Количество позиций", 80},
        {"EMAILSMTPSRV", "Сервер исходящей почты", 120},
        {"EMAILADDR", "Почтовый адрес", 120},
        {"EXPORTNAKLAUTO", "АЭ", 16},
        {"EXPORTNAKLPATH", "Каталог экспорта накладных", 150},
        {"RECEIVE_MAIL_MODE", "ТП", 16},
        {"SEND_MAIL_MODE", "ТО", 16},
    };
    for (const auto &c : columns)
        DBGridEh3->AddColumn(QLatin1String(c.field), QString::fromUtf8(c.title), c.width);
    DBGridEh3->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &column, TCellParams &params) {
        // The test goes by field name, so it holds for both columns that show ID.
        bool idColumn = column.FieldName.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
        SupplierCellColors(grid, row, params, !idColumn, true);
    };

    auto *tools = new QHBoxLayout;
    tools->addWidget(ToolButtonSupplierEdit);
    tools->addWidget(ToolButtonSupplierColumns);
    tools->addStretch(1);
    auto *layout = new QVBoxLayout(TabSheet3);
    layout->addLayout(tools);
    layout->addWidget(DBGridEh3, 1);

    connect(ToolButtonSupplierEdit, &QToolButton::clicked, this, &TSetUpForm::SupplierEditClick);
    connect(ToolButtonSupplierColumns, &QToolButton::clicked, this, &TSetUpForm::SupplierColumnsClick);
    connect(DBGridEh3, &QAbstractItemView::doubleClicked, this, &TSetUpForm::SupplierEditClick);
}

void TSetUpForm::OpenSuppliers() { Reopen(IBQuerySuppliers); }

void TSetUpForm::SupplierEditClick()
{
    QVariant id = CurrentID(IBQuerySuppliers);
    if (!id.isValid()) {
        Dialogs::ShowError(QStringLiteral("Не выбран поставщик"), this);
        return;
    }
    std::unique_ptr<TSupplersEditForm> editor(SupplersEditForm = new TSupplersEditForm(ParentControl));
    // As with the points, the list is read again only after a save and returns to the supplier
    // that was edited.
    if (editor->EditSupplier(id.toInt()) && Dialogs::Exec(*editor) == QDialog::Accepted)
        ReopenAt(IBQuerySuppliers, editor->SupplierID);
}

// Works on the grid alone. The resulting layout is saved when the window is destroyed and restored
// by the constructor.
void TSetUpForm::SupplierColumnsClick() { ShowGridSetup(DBGridEh3); }

// ---------------------------------------------------------------- scales page

void TSetUpForm::BuildScalesPage()
{
    ToolButtonScaleNew = ToolButton(TabSheet4, "ToolButtonScaleNew", QStringLiteral("Новая"), QStyle::SP_FileIcon);
    ToolButtonScaleEdit =
        ToolButton(TabSheet4, "ToolButtonScaleEdit", QStringLiteral("Изменить"), QStyle::SP_FileDialogDetailedView);
    ToolButtonScaleDelete =
        ToolButton(TabSheet4, "ToolButtonScaleDelete", QStringLiteral("Удалить"), QStyle::SP_TrashIcon);
    DBGridEh2 = ListGrid(TabSheet4, "DBGridEh2", IBQueryScale);
    DBGridEh2->AddColumn(QStringLiteral("NAME"), QStringLiteral("Наименование"), 300);
    // Lets the list be worked from the keyboard with the same methods as its buttons, so their
    // checks and questions apply here too. The handler returns true for a key it has used.
    DBGridEh2->OnKeyDown = [this](QKeyEvent *event) {
        // Keys with a modifier are left to the grid, so Ctrl+Delete does not start a deletion.
        if (event->modifiers() != Qt::NoModifier)
            return false;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: ScaleEditClick(); return true;
        case Qt::Key_Delete: ScaleDeleteClick(); return true;
        case Qt::Key_Insert: ScaleNewClick(); return true;
        default: return false;
        }
    };

    auto *tools = new QHBoxLayout;
    for (QToolButton *b : {ToolButtonScaleNew, ToolButtonScaleEdit, ToolButtonScaleDelete})
        tools->addWidget(b);
    tools->addStretch(1);
    auto *layout = new QVBoxLayout(TabSheet4);
    layout->addLayout(tools);
    layout->addWidget(DBGridEh2, 1);

    connect(ToolButtonScaleNew, &QToolButton::clicked, this, &TSetUpForm::ScaleNewClick);
    connect(ToolButtonScaleEdit, &QToolButton::clicked, this, &TSetUpForm::ScaleEditClick);
    connect(ToolButtonScaleDelete, &QToolButton::clicked, this, &TSetUpForm::ScaleDeleteClick);
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, &TSetUpForm::ScaleEditClick);
}

void TSetUpForm::OpenScales() { Reopen(IBQueryScale); }

void TSetUpForm::ScaleNewClick()
{
    std::unique_ptr<TScaleEditForm> editor(ScaleEditForm = new TScaleEditForm(ParentControl));
    // NewScale has to succeed before the editor is shown, and ScaleID then leads to the new row in
    // the list.
    if (editor->NewScale() && Dialogs::Exec(*editor) == QDialog::Accepted)
        ReopenAt(IBQueryScale, editor->ScaleID);
}

void TSetUpForm::ScaleEditClick()
{
    QVariant id = CurrentID(IBQueryScale);
    if (!id.isValid()) {
        Dialogs::ShowError(QStringLiteral("Не выбрана шкала наценки"), this);
        return;
    }
    std::unique_ptr<TScaleEditForm> editor(ScaleEditForm = new TScaleEditForm(ParentControl));
    // The same OpenScale serves the price-list window through its hand-over; here an accepted edit
    // also has to bring the list up to date.
    if (editor->OpenScale(id.toInt()) && Dialogs::Exec(*editor) == QDialog::Accepted)
        ReopenAt(IBQueryScale, editor->ScaleID);
}

void TSetUpForm::ScaleDeleteClick()
{
    QVariant id = CurrentID(IBQueryScale);
    if (!id.isValid()) {
        Dialogs::ShowError(QStringLiteral("Не выбрана шкала наценки"), this);
        return;
    }
    // The question comes before the editor is made, and after a refusal nothing has been touched.
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить шкалу наценки?"), this, QString(), Dialogs::Button::No))
        return;
    // Used without being shown, for DeleteScale alone.
    std::unique_ptr<TScaleEditForm> editor(ScaleEditForm = new TScaleEditForm(ParentControl));
    if (editor->DeleteScale(id.toInt()))
        Reopen(IBQueryScale);
}

// ---------------------------------------------------------------- mail page

void TSetUpForm::BuildMailPage()
{
    // These fields are not tied to SetModified, which belongs to the general page. Their changes
    // are told by each field's own isModified flag.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(TabSheet5);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    EditMailFromAddr = edit("EditMailFromAddr");
    EditMailPop3Host = edit("EditMailPop3Host");
    EditMailSmtpHost = edit("EditMailSmtpHost");
    EditMailUserName = edit("EditMailUserName");
    EditMailPassword = edit("EditMailPassword");
    EditMailPassword->setEchoMode(QLineEdit::Password);
    CheckBoxDeleteOnServer = new QCheckBox(QStringLiteral("Удалять письма с сервера"), TabSheet5);
    CheckBoxDeleteOnServer->setObjectName(QStringLiteral("CheckBoxDeleteOnServer"));
    EditMailPop3Port = NumberField(TabSheet5, "EditMailPop3Port");
    EditMailSmtpPort = NumberField(TabSheet5, "EditMailSmtpPort");
    BitBtnSaveMail = new QPushButton(QStringLiteral("Записать"), TabSheet5);
    BitBtnSaveMail->setObjectName(QStringLiteral("BitBtnSaveMail"));

    DBGridEh4 = ListGrid(TabSheet5, "DBGridEh4", IBQuerySuppliers2);
    // The one grid of this window that is typed into. The columns that only name the supplier are
    // therefore closed one by one below, which leaves the sender address open.
    DBGridEh4->SetReadOnly(false);
    TDBGridColumn &picture = DBGridEh4->AddColumn(QStringLiteral("ID"), QString(), 16);
    picture.ReadOnly = true;
    // Draws no text, so the narrow column shows nothing but the cell itself. The same field
    // appears again with its number in the next column.
    picture.OnGetText = [](int, const QVariant &) { return QString(); };
    DBGridEh4->AddColumn(QStringLiteral("ID"), QStringLiteral("Код"), 40).ReadOnly = true;
    DBGridEh4->AddColumn(QStringLiteral("NAME"), QStringLiteral("Поставщик"), 200).ReadOnly = true;
    DBGridEh4->AddColumn(QStringLiteral("FROMADDRPATH"), QStringLiteral("Адрес отправителя"), 300);
    DBGridEh4->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &column, TCellParams &params) {
        // The empty title tells the blank ID column from the numbered one, which the field name
        // could not do.
        SupplierCellColors(grid, row, params, !column.Title.isEmpty(), false);
    };

    auto *fields = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString &caption, QWidget *w) {
        fields->addWidget(new QLabel(caption, TabSheet5), row, 0);
        fields->addWidget(w, row, 1);
        ++row;
    };
    addRow(QStringLiteral("Почтовый адрес:"), EditMailFromAddr);
    addRow(QStringLiteral("Сервер POP3:"), EditMailPop3Host);
    addRow(QStringLiteral("POP3 порт:"), EditMailPop3Port);
    addRow(QStringLiteral("Сервер SMTP:"), EditMailSmtpHost);
    addRow(QStringLiteral("SMTP порт:"), EditMailSmtpPort);
    addRow(QStringLiteral("Пользователь:"), EditMailUserName);
    addRow(QStringLiteral("Пароль:"), EditMailPassword);
    fields->addWidget(CheckBoxDeleteOnServer, row, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnSaveMail);
    left->addLayout(buttons);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Адреса отправителей. Для идентификации поставщика \n"
                                               "(можно вводить несколько, через запятую)"),
                                TabSheet5));
    right->addWidget(DBGridEh4, 1);
    auto *layout = new QHBoxLayout(TabSheet5);
    layout->addLayout(left, 1);
    layout->addLayout(right, 2);

    connect(BitBtnSaveMail, &QPushButton::clicked, this, &TSetUpForm::BitBtnSaveMailClick);
}

void TSetUpForm::LoadMailPage()
{
    // Fills a field and clears its flag, so that loaded text does not count as typed in
    // MailChanged.
    auto fill = [](QLineEdit *e, const QString &value) {
        e->setText(value);
        e->setModified(false);
    };
    // No more can be typed than SYSINFO holds.
    const int size = DBModule->SysInfoValueSize();
    // Without a usable size the fields keep their former limit. The limit is set before the fields
    // are filled.
    if (size > 0)
        for (QLineEdit *e : {EditMailFromAddr, EditMailPop3Host, EditMailSmtpHost, EditMailUserName, EditMailPassword})
            e->setMaxLength(size);
    fill(EditMailFromAddr, DBModule->GetMailFromAddr());
    fill(EditMailPop3Host, DBModule->GetMailPop3Host());
    fill(EditMailSmtpHost, DBModule->GetMailSmtpHost());
    fill(EditMailUserName, DBModule->GetMailUserName());
    fill(EditMailPassword, DBModule->GetMailPassword());
    CheckBoxDeleteOnServer->setChecked(GlobalVars->POP3DeleteMessageOnServer);
    EditMailPop3Port->setText(QString::number(DBModule->GetMailPop3Port()));
    EditMailSmtpPort->setText(QString::number(DBModule->GetMailSmtpPort()));
    try {
        // The sender list lives in the window's transaction, started with its first opening.
        IBQuerySuppliers2->Close();
        // The set is closed before the transaction is asked for and opened after it, so the rows
        // are read within it and edits in the grid belong to it.
        StartWork();
        IBQuerySuppliers2->Open();
    } catch (const std::exception &e) {
        // A failure costs only the sender list: the mail fields above are filled by then and can
        // still be used.
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("LoadMailPage"), QString::fromUtf8(e.what()), true);
    }
}

void TSetUpForm::BitBtnSaveMailClick()
{
    // Takes the setter as a member pointer, so each field is trimmed, handed over and marked as
    // unchanged in the same way.
    auto store = [](QLineEdit *e, void (TDBModule::*setter)(const QString &)) {
        (DBModule->*setter)(e->text().trimmed());
        e->setModified(false);
    };
    store(EditMailFromAddr, &TDBModule::SetMailFromAddr);
    store(EditMailPop3Host, &TDBModule::SetMailPop3Host);
    store(EditMailSmtpHost, &TDBModule::SetMailSmtpHost);
    store(EditMailUserName, &TDBModule::SetMailUserName);
    store(EditMailPassword, &TDBModule::SetMailPassword);
    GlobalVars->POP3DeleteMessageOnServer = CheckBoxDeleteOnServer->isChecked();
    // Follows the port being read, so that the cursor goes to the one that was refused.
    QLineEdit *at = EditMailPop3Port;
    try {
        DBModule->SetMailPop3Port(FieldInteger(EditMailPop3Port->text(), PortRule));
        at = EditMailSmtpPort;
        DBModule->SetMailSmtpPort(FieldInteger(EditMailSmtpPort->text(), PortRule));
    } catch (const std::exception &e) {
        Dialogs::ShowError(QString::fromUtf8(e.what()), this);
        at->setFocus();
        // Ends before SaveWork, so the sender addresses typed in the grid wait in the window's
        // transaction for the next attempt.
        return;
    }
    try {
        // Stores the sender addresses from the grid. The window stays open afterwards, unlike the
        // points editor, which passes false and closes.
        SaveWork(true);
    } catch (const std::exception &e) {
        // The error is reported and the page stays open, so saving can be tried again.
        ReportDBError(ModuleName, QStringLiteral("BitBtnSaveMailClick"), e, this);
    }
}
