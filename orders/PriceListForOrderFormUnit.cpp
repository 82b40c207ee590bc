/*
 * Runs the price-list window from which goods are picked into an order. The search text, the sort
 * marks, the supplier list and the settings in GlobalVars become a select, which OnQuery reads in
 * a snapshot of its own after copying the order's lines into it; a timer reads the rows past the
 * first screen. A pick checks the supplier part's status and the quantity, writes the line in the
 * order's transaction and rereads the row and the supplier sums. The order document is expected to
 * hand over its transaction, order and point before searches and picks are made for that order.
 * Changed markup scales recompute the rows, while a changed stock threshold only repaints them.
 */
#include "orders/PriceListForOrderFormUnit.h"

#include "core/ib/IBTransactionScope.h"
#include "core/CutLabel.h"
#include "core/WrapCheckBox.h"
#include "core/DBUnit.h"
#include "core/Desktop.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/InputBoxUnit.h"
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/UpdateModuleUnit.h"
#include "core/PictureBox.h"
#include "core/grid/DBGrid.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/StoredSplitter.h"
#include "core/grid/QoGrigSearch.h"
#include "core/grid/SupplierSelectFormUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "orders/DeffListFormUnit.h"
#include "orders/ExtFilterFormUnit.h"
#include "orders/OrderDataModuleUnit.h"
#include "orders/SprosListFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>

using namespace PriceListQuery;

// The window now in use: the constructor sets it and the destructor clears it, but only while it
// still points to the window being destroyed.
TPriceListForOrderForm *PriceListForOrderForm = nullptr;
// Callbacks shared by all instances; each one is tested before it is called, so an unset one just
// does nothing. ReportItems is read once, while the constructor builds the menus, so setting it
// later does not change a window that already exists.
TPriceListHandOvers TPriceListForOrderForm::HandOvers;

namespace {

const QString ModuleName = QStringLiteral("PriceListForOrderForm01Unit");

// Marks of the picture columns: 0 blank, 1 information, 2/3 vital drug and shelf life, 4 new,
// 5 promotion without picture, 6 price up, 7 price down, 8 unchanged; the rest numbered promotions.
QIcon MarkIcon(int n)
{
    // The icon is drawn at run time instead of being loaded. Marks 0 and 8 skip the drawing and
    // stay fully transparent, so their cells look empty.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    if (n != 0 && n != 8) {
        // Both arrays hold entries for 0 to 7 only, hence the n < 8 tests at each use. A higher
        // mark shows its own number on a magenta disc: 12 is drawn as "12" with 8-pixel digits
        // instead of 11, so that two figures fit into the 14-pixel circle.
        static const QColor colors[] = {Qt::transparent, QColor(0, 128, 255), QColor(200, 0, 0), QColor(255, 128, 0),
                                        QColor(0, 160, 0), QColor(255, 0, 255), QColor(220, 0, 0), QColor(0, 150, 0)};
        static const char *const texts[] = {"", "i", "V", "!", "N", "%", "+", "-"};
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(n < 8 ? colors[n] : QColor(255, 0, 255));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(n < 8 ? 11 : 8);
        f.setBold(true);
        p.setFont(f);
        p.drawText(pm.rect(), Qt::AlignCenter, n < 8 ? QString::fromLatin1(texts[n]) : QString::number(n));
    }
    return QIcon(pm);
}

QList<QIcon> MarkIcons(int count)
{
    // The position in the list is the mark's number, so a count of 41 gives the marks 0 to 40.
    // Marks must be added at the end, or the index tables of the picture columns point at the
    // wrong icons.
    QList<QIcon> icons;
    for (int i = 0; i < count; ++i)
        icons << MarkIcon(i);
    return icons;
}

bool IsNull(const QVariant &v)
{
    // An unset variant and a variant holding a database NULL count alike, so callers need one test
    // for both.
    return !v.isValid() || v.isNull();
}

// Module name of the picture window's and the web searches' error-log entries.
const QString ToolsModuleName = QStringLiteral("PriceListForOrderFormUnit");
// The drug-reference sites.
const QString DrugSearchSite1 = QStringLiteral("https://www.rlsnet.ru/");
const QString DrugSearchSite2 = QStringLiteral("https://www.vidal.ru/");

// A one-pixel frame along the edge of its parent, above the parent's own painting.
class TFrameOverlay : public QWidget {
public:
    explicit TFrameOverlay(QWidget *Parent) : QWidget(Parent)
    {
        // The overlay lies over the search field, so it must let the mouse through, or clicks
        // would no longer place the cursor. It starts hidden and is shown by the blink timer.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QColor Color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(Color);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges of a rectangle one pixel outside it.
        // For a widget 100 wide the adjusted rectangle is 99 wide, and its right edge falls on the
        // last visible column, 99.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// A colour kept as 00BBGGRR.
QColor ColorFromSetting(int c)
{
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0x0000FF gives pure red
    // and 0xFF0000 pure blue.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
int ColorToSetting(const QColor &c)
{
    // The inverse of ColorFromSetting; the alpha channel is dropped. Both directions must use the
    // same byte order, because the blink timer compares values of this form with the setting.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// A reference-search picture of the status line: the site's name on a small plate.
QLabel *SearchPicture(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    // A label has no click signal of its own. The constructor installs the form's event filter on
    // it, and a double click is answered there.
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(QLatin1String(Name));
    l->setToolTip(Hint);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(100);
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(QStringLiteral("QLabel { border: 1px solid gray; font-weight: bold; }"));
    return l;
}

} // namespace

QString DrugSearchWord(const QString &GoodsName)
{
    // Escapes each byte of the leading word in its windows-1251 form, plain Latin letters
    // included. The Cyrillic letter А is the byte C0 and becomes "%C0"; a Latin A becomes "%41".
    // The result is ready for a URL and must not be encoded again.
    QString result;
    // The cast to uchar matters: Cyrillic letters lie above 0x7F, where a signed char is negative
    // and would print as a long hexadecimal number instead of two digits. In "%%1" the first
    // percent sign stays as text and "%1" takes the byte.
    for (const char c : CodePage::ToCp1251(LeadingWordChars(GoodsName)))
        result += QStringLiteral("%%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
    return result;
}

QString DrugSearchUrl1(const QString &EncodedWord)
{
    // The address names windows-1251 as its encoding, so the word has to come from DrugSearchWord,
    // which escapes bytes of that code page and not UTF-8.
    return DrugSearchSite1 + QStringLiteral("search.htm?encoding=windows-1251&word=") + EncodedWord;
}

QString DrugSearchUrl2(const QString &EncodedWord)
{
    return DrugSearchSite2 + QStringLiteral("search?t=all&q=") + EncodedWord + QStringLiteral("&bad=on");
}

namespace {

} // namespace

// The order of the steps matters: data sets and grids come before the columns that join them,
// panels before the layouts that hold them, and timers before the words are loaded, since loading
// them starts TimerWords. Most signals of the data sets and grids are connected last, so filling
// the window does not set off their handlers.
TPriceListForOrderForm::TPriceListForOrderForm(QWidget *Owner, QWidget *Parent)
    : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("PriceListForOrderForm01"));
    CaptionSection = QStringLiteral("ПРАЙС-ЛИСТ");
    PriceListForOrderForm = this;
    // The connection's read transaction serves until SetTransaction hands over the order
    // document's own.
    Transaction = &DBModule->IBTransactionRead;

    // Data.
    IBDataSetPrice = new TIBDataSet(&DBModule->IBDatabase, Transaction, this);
    IBDataSetPrice->FetchBatch = 100;
    // The few shapes of statement a search switches between (sorts, the word index or not) stay prepared.
    IBDataSetPrice->KeptSelects = 4;
    // Read-only: it writes only the copy of the order's lines, a temporary table, which its end drops. That
    // end waits behind other connections' writes (the words' writer), so it is left to a thread.
    FSearchTransaction =
        std::make_unique<TIBTransaction>(&DBModule->IBDatabase, TIBTransactionScope::SnapshotReadParams());
    // The price rows are selected in the search's snapshot, apart from the order's transaction.
    // SetTransaction does not change this, and StartSearchRead chooses the select's transaction
    // anew for each search.
    IBDataSetPrice->SetSelectTransaction(FSearchTransaction.get());
    // These columns do not come from the select. CalcFields fills each of them by name, so a field
    // added here needs its value set there as well.
    for (const char *name : {"ORDERSUM", "APTPRICE"})
        IBDataSetPrice->AddCalcField(QString::fromLatin1(name), TFieldType::Float);
    for (const char *name : {"FLGOODSINFO", "AutoNews", "AutoSrok", "IMGACTION", "IMGPRICE"})
        IBDataSetPrice->AddCalcField(QString::fromLatin1(name), TFieldType::Integer);
    IBDataSetPrice->OnCalcFields = [this](TIBDataSet &ds) { CalcFields(ds); };
    IBQuerySupplierList = new TIBDataSet(&DBModule->IBDatabase, Transaction, this);
    IBQuerySupplierList->SelectSQL = SupplierSumSQL();
    // The word list stays in the read transaction for good; SetTransaction leaves it alone, as the
    // words do not depend on the order.
    IBQueryWords = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQueryWords->SelectSQL = QStringLiteral("select WORD \nfrom WORDS\norder by WORD ");
    ORDER_GET_STATUS = std::make_unique<TIBStoredProc>(&DBModule->IBDatabase, Transaction,
                                                       QStringLiteral("ORDER_GET_STATUS"));

    // Actions and tool bar.
    auto action = [this](const QString &text, const QString &hint, auto handler) {
        // The action belongs to the window and is freed with it. The handler may be a method or a
        // lambda, since connect accepts both with this as the context.
        QAction *a = new QAction(text, this);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    GoToOrder = action(QStringLiteral("В заказ"), QStringLiteral("Вернуться в заказ"),
                       &TPriceListForOrderForm::GoToOrderExecute);
    Filter = action(QStringLiteral("Фильтровать"), QStringLiteral("Применить фильтр"),
                    &TPriceListForOrderForm::FilterExecute);
    GoodSelect = action(QStringLiteral("Выбрать"), QStringLiteral("Выбрать товар дл язаказа"), [this] { PickGoods(0); });
    SuppliersSelect = action(QStringLiteral("Поставщики"), QStringLiteral("Выбор поставщиков"),
                             &TPriceListForOrderForm::SuppliersSelectExecute);
    Words = action(QStringLiteral("Группы"), QStringLiteral("Показать список групп товаров"),
                   &TPriceListForOrderForm::WordsExecute);
    // Checkable actions flip their state before triggered is emitted, so the handlers read
    // isChecked as the new state. FormShow relies on this as well.
    Words->setCheckable(true);
    ExtFilter = action(QStringLiteral("Расш.Фильтр"), QStringLiteral("Расширенный фильтр"),
                       &TPriceListForOrderForm::ExtFilterExecute);
    DopInfo = action(QStringLiteral("Доп. инфо"), QStringLiteral("Дополнительна информация о товаре"),
                     &TPriceListForOrderForm::DopInfoExecute);
    DopInfo->setCheckable(true);
    SpowSetUpPanel = action(QStringLiteral("Опции"), QString(), &TPriceListForOrderForm::SpowSetUpPanelExecute);
    SpowSetUpPanel->setCheckable(true);
    Print = action(QStringLiteral("Печать"), QStringLiteral("Печать прайса"), &TPriceListForOrderForm::PrintExecute);
    GridSetUp = action(QStringLiteral("Настройка"), QStringLiteral("Настройка видимости колонок"),
                       &TPriceListForOrderForm::GridSetUpExecute);
    CopyToCb = action(QStringLiteral("Копировать"), QString(), &TPriceListForOrderForm::CopyToCbExecute);
    deffect = action(QStringLiteral("Деффектура"), QStringLiteral("Открыть подбор из списка деффектуры"),
                     &TPriceListForOrderForm::deffectExecute);
    SprosFormShow = action(QStringLiteral("Отложенный спрос"), QString(), &TPriceListForOrderForm::SprosFormShowExecute);
    addActions({Filter, GoodSelect});

    // Search field and its suggestions.
    Edit1 = new QLineEdit(this);
    Edit1->setToolTip(QStringList{
        QStringLiteral("Товар попадет в вы борку если:"),
        QStringLiteral("1 Все веденые через пробел слова будут найдены в его названиии в произвольном порядке"),
        QStringLiteral("2 Всли поставить галочку «Первое слово с начала выборки» то первое введеное слово будеи "
                       "искаться только в начале наименование товра."),
        QStringLiteral("3 если перед любым словом поставить без пробела знак «!» то слово будет искаться целиком"),
        QStringLiteral("4 символ «_» найденный в любом из введеных слов будет при поиске считаться как «любой один "
                       "символ»"),
        QStringLiteral("5 символ «%» найденный в любом из введеных слов будет при поиске считаться как «любое "
                       "количество любых символов»"),
        QStringLiteral("6 все слова после введеного символа «+» будут искаться в названиии производителя, "),
        QStringLiteral("причем попадет в выбрку товар в названиии производителя найдено любое из введеных после "
                       "символа «+» слово")}.join(QLatin1Char('\n')));
    // A word is looked for in a goods name of 150 characters, at most "% " before it and " %" after it.
    Edit1->setMaxLength(150 - 3);
    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, &TPriceListForOrderForm::Edit1Change);
    SuffListBox = new QListWidget(this);
    SuffListBox->setFocusPolicy(Qt::ClickFocus); // reached by Down from the search field, not by Tab
    SuffListBox->hide();
    SuffListBox->installEventFilter(this);
    connect(SuffListBox, &QListWidget::itemDoubleClicked, this, &TPriceListForOrderForm::TakeSuggestion);

    // Options.
    auto box = [this](const QString &caption, bool TSetupSettings::*setting) {
        // Wraps at blanks where the panel is narrower than its texts (a large desktop font).
        auto *b = new TWrapCheckBox(caption, this);
        // Connected to clicked and not to toggled: clicked comes from the user alone, so FormShow
        // can set the boxes from the settings without writing back. The setting is passed as a
        // member pointer, and GlobalVars is looked up at each click.
        connect(b, &QCheckBox::clicked, this, [setting](bool on) { GlobalVars->*setting = on; });
        return b;
    };
    CheckBox1 = box(QStringLiteral("Первое слово с начала выборки"), &TSetupSettings::FirstWord);
    CheckBox2 = box(QStringLiteral("Точное совпадение по группе"), &TSetupSettings::ExactGroup);
    CheckBox3 = box(QStringLiteral("Не показывать товар в \"пути\" и под \"заказ\""), &TSetupSettings::NoShowNilQuantity);
    CheckBox4 = box(QStringLiteral("Не показывать некондицию"), &TSetupSettings::NoShowRejected);
    CheckBox5 = box(QStringLiteral("Показывать только новинки"), &TSetupSettings::ShowOnlyNew);
    CheckBox6 = box(QStringLiteral("Не показывать товар с истекающим сроком"), &TSetupSettings::NoShowSrok);
    CheckBox7 = box(QStringLiteral("Показвать только \"акционные\" товары"), &TSetupSettings::ShowActionGoods);
    CheckBox8 = box(QStringLiteral("Не показывать вет. препараты"), &TSetupSettings::NoShowVetGoods);
    DBLookupComboboxEh1 = new QComboBox(this);
    DBLookupComboboxEh2 = new QComboBox(this);
    SpeedButton1 = new QToolButton(this);
    SpeedButton3 = new QToolButton(this);
    for (QToolButton *b : {SpeedButton1, SpeedButton3}) {
        b->setText(QStringLiteral("X"));
        b->setToolTip(QStringLiteral("Очистить"));
    }
    connect(SpeedButton1, &QToolButton::clicked, this, &TPriceListForOrderForm::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TPriceListForOrderForm::SpeedButton3Click);
    SpeedButton2 = new QToolButton(this);
    SpeedButton4 = new QToolButton(this);
    for (QToolButton *b : {SpeedButton2, SpeedButton4}) {
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Редактировать шкалу"));
    }
    connect(SpeedButton2, &QToolButton::clicked, this, &TPriceListForOrderForm::SpeedButton2Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TPriceListForOrderForm::SpeedButton4Click);
    SpeedButton5 = new QToolButton(this);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedButton5->setDefaultAction(GridSetUp);
    DBNumberEditEh1 = new QSpinBox(this);
    // A stored threshold outside this range is shown clipped to it; FormShow blocks the signal, so
    // the clipped value is not written back to the setting just by showing the window.
    DBNumberEditEh1->setRange(0, 9999);
    connect(DBNumberEditEh1, &QSpinBox::valueChanged, this, &TPriceListForOrderForm::DBNumberEditEh1Change);

    // Grids.
    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // Several columns can be marked at once; QueryOptions passes the marks on in the order in
    // which SortMarkers lists them.
    DBGridEh1->MultiSort = true;
    DBGridEh1->installEventFilter(this);
    DBGridEh2 = new TDBGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh3 = new TDBGrid(this);
    DBGridEh3->setObjectName(QStringLiteral("DBGridEh3"));
    DBGridEh3->horizontalHeader()->hide();
    DBGridEh3->AddColumn(QStringLiteral("WORD"), QString(), 150);
    QoGrigSearch2 = new TQoGrigSearch(this);
    QoGrigSearch2->SetDBGridEh(DBGridEh3);
    QoGrigSearch2->SearchFieldName = QStringLiteral("WORD");
    QoGrigSearch2->SetSearchInterval(500);
    QoGrigSearch2->SetCloseHintInterval(2500);
    // Needs the three grids and their data sets, so it may not move above their creation.
    BuildColumns();

    // Layout.
    PanelOptions = new QWidget(this);
    PanelOptions->setObjectName(QStringLiteral("PanelOptions"));
    // As high as its rows need at the width it gets.
    PanelOptions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *optionsLayout = new QGridLayout(PanelOptions);
    optionsLayout->setSpacing(1);
    optionsLayout->setContentsMargins(2, 2, 2, 2);
    const QList<QCheckBox *> boxes{CheckBox1, CheckBox2, CheckBox3, CheckBox4,
                                   CheckBox5, CheckBox6, CheckBox7, CheckBox8};
    // Fills the boxes column by column, four to a column: index 5, which is CheckBox6, goes to row
    // 1 of column 1. A ninth box would land in column 2, where the picker labels are.
    for (int i = 0; i < boxes.size(); ++i)
        optionsLayout->addWidget(boxes[i], i % 4, i / 4);
    optionsLayout->setColumnStretch(0, 1);
    optionsLayout->setColumnStretch(1, 1);
    // One line for each row of the option panel. A null button is left out, as for the stock
    // threshold, which has nothing to clear or edit.
    const struct {
        QString Label;
        QWidget *Field;
        QWidget *Clear;
        QWidget *Edit;
    } pickers[] = {{QStringLiteral("Шкала наценки:"), DBLookupComboboxEh1, SpeedButton1, SpeedButton2},
                   {QStringLiteral("Шкала наценки для ЖВЛС:"), DBLookupComboboxEh2, SpeedButton3, SpeedButton4},
                   {QStringLiteral("Минимальный остаток:"), DBNumberEditEh1, nullptr, nullptr}};
    for (int i = 0; i < 3; ++i) {
        optionsLayout->addWidget(new QLabel(pickers[i].Label, this), i, 2);
        optionsLayout->addWidget(pickers[i].Field, i, 3);
        if (pickers[i].Clear)
            optionsLayout->addWidget(pickers[i].Clear, i, 4);
        if (pickers[i].Edit)
            optionsLayout->addWidget(pickers[i].Edit, i, 5);
    }
    optionsLayout->addWidget(SpeedButton5, 0, 6);


    PanelWords = new QWidget(this);
    auto *wordsLayout = new QVBoxLayout(PanelWords);
    wordsLayout->setContentsMargins(0, 0, 0, 0);
    wordsLayout->addWidget(new QLabel(QStringLiteral("Группы"), PanelWords));
    wordsLayout->addWidget(DBGridEh3);
    // The price grid with the status line under it.
    auto *gridPanel = new QWidget(this);
    auto *gridLayout = new QVBoxLayout(gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(1);
    gridLayout->addWidget(DBGridEh1, 1);
    auto *status = new QHBoxLayout;
    Image2 = SearchPicture(this, "Image2", QStringLiteral("РЛС"), QStringLiteral("Поиск описания в справочнике РЛС"));
    Image1 = SearchPicture(this, "Image1", QStringLiteral("VIDAL"), QStringLiteral("Поиск описания в справочнике VIDAL"));
    Label3 = new TCutLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    status->addWidget(Image2);
    status->addWidget(Image1);
    status->addWidget(Label3, 1);
    gridLayout->addLayout(status);
    for (QLabel *l : {Image1, Image2})
        l->installEventFilter(this);

    auto *split = new TStoredSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("SplitterWords"));
    split->addWidget(PanelWords);
    split->addWidget(gridPanel);
    split->setStretchFactor(1, 1);
    // The information panel: picture and text at the left, the supplier sums at the right.
    BuildInfoPanel();
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(100);
    auto *panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    auto *sums = new TStoredSplitter(Qt::Horizontal, Panel1);
    sums->setObjectName(QStringLiteral("SplitterSums"));
    sums->addWidget(PanelInfo);
    sums->addWidget(DBGridEh2);
    sums->setSizes({700, 450});
    panel1Layout->addWidget(sums);
    auto *bottom = new TStoredSplitter(Qt::Vertical, this);
    bottom->setObjectName(QStringLiteral("SplitterBottom"));
    bottom->addWidget(split);
    bottom->addWidget(Panel1);
    bottom->setStretchFactor(0, 1);
    // Keeps the user from dragging either half down to nothing; the lower panel is hidden through
    // the DopInfo action instead.
    bottom->setChildrenCollapsible(false);
    bottom->setSizes({500, 130});
    split->setSizes({150, 1000});

    BuildToolBar();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addWidget(PanelOptions);
    layout->addWidget(bottom, 1);

    // Single shot and restarted by each move in the word list, so that running quickly through the
    // words ends in one search, half a second after the last move.
    TimerWords = new QTimer(this);
    TimerWords->setInterval(500);
    TimerWords->setSingleShot(true);
    connect(TimerWords, &QTimer::timeout, this, &TPriceListForOrderForm::TimerWordsTimer);
    // Not single shot: its handler stops it. It is started only when idle, so a user who keeps
    // moving through the rows still sees the details follow about twice a second, instead of only
    // after stopping.
    TimerInfo = new QTimer(this);
    TimerInfo->setInterval(500);
    connect(TimerInfo, &QTimer::timeout, this, &TPriceListForOrderForm::TimerInfoTimer);
    TimerBlinking = new QTimer(this);
    TimerBlinking->setInterval(500);
    connect(TimerBlinking, &QTimer::timeout, this, &TPriceListForOrderForm::TimerBlinkingTimer);
    TimerBlinking->start();
    FBlinkFrame = new TFrameOverlay(Edit1);
    // An interval of 0 fires on each pass of the event loop. Each tick reads one further step, and
    // keys and painting get their turn between the steps.
    FRestTimer = new QTimer(this);
    FRestTimer->setInterval(0);
    connect(FRestTimer, &QTimer::timeout, this, &TPriceListForOrderForm::ReadRestStep);

    // FormCreate.
    RestoreLayouts({DBGridEh1, DBGridEh2, split, sums, bottom});
    // Puts the current word into the search field and starts TimerWords, so the timer must exist
    // by now. The word grid's signal is connected further down, and LoadWords therefore calls the
    // handler itself.
    LoadWords();
    LoadScales();
    BuildMenus();
    PrintDBGridEh1.DBGridEh = DBGridEh1;
    PrintDBGridEh1.CenterHeader = QStringList{QStringLiteral("Прайс лист")};
    connect(IBDataSetPrice, &TIBDataSet::currentChanged, this, &TPriceListForOrderForm::DataSourcePriceDataChange);
    connect(IBDataSetPrice, &TIBDataSet::dataReset, this, &TPriceListForOrderForm::DataSourcePriceDataChange);
    // A row can be rewritten without the current row moving, as when a pick rereads it. The status
    // line then has to be composed again, but only for the current row.
    connect(IBDataSetPrice, &TIBDataSet::rowChanged, this, [this](int row) {
        if (row == IBDataSetPrice->CurrentRow())
            DataSourcePriceDataChange();
    });
    connect(DBGridEh1, &TDBGrid::SortMarkingChanged, this, [this] { OnQuery(); });
    connect(DBGridEh3, &TDBGrid::CurrentRowChanged, this, &TPriceListForOrderForm::DataSourceWordsDataChange);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { PickGoods(0); });
    // Returning true tells the grid that the key is used up. Enter asks for a quantity starting
    // from the one ordered now, while Delete and Backspace go straight on with quantity 0, which
    // drops the line.
    DBGridEh1->OnKeyDown = [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PickGoods(0);
            return true;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            PickGoods(-1);
            return true;
        default:
            return false;
        }
    };
    // Works only with the NoEnterPress setting on. Typing 5 opens the quantity question with 5
    // already in it; typing 0 calls PickGoods(0) and so behaves like Enter, starting from the
    // ordered quantity.
    DBGridEh1->OnKeyPress = [this](QObject *, QChar &key) {
        if (!GlobalVars->NoEnterPress || !key.isDigit())
            return;
        try {
            PickGoods(key.digitValue());
        } catch (const std::exception &e) {
            ReportDBError(ModuleName, QStringLiteral("DBGridEh1KeyPress"), e, this, OrderRefusalTexts());
        }
        // Clears the key once it has served for the pick, also after a failure, so the digit is
        // not handled a second time by the grid.
        key = QChar();
    };
}

TPriceListForOrderForm::~TPriceListForOrderForm()
{
    // The timers go first: their handlers use the data set and the snapshot, which are taken apart
    // below.
    FRestTimer->stop();
    TimerWords->stop();
    TimerInfo->stop();
    TimerBlinking->stop();
    // The data set is a child object and is deleted by the base class, after the members of this
    // class are gone. FSearchTransaction is such a member, so the data set must be closed and
    // detached from it here, or it would keep a pointer to a destroyed transaction.
    IBDataSetPrice->Close();
    IBDataSetPrice->SetSelectTransaction(nullptr);
    // Another window may have taken over the global pointer since; its entry must survive the end
    // of this one.
    if (PriceListForOrderForm == this)
        PriceListForOrderForm = nullptr;
}

void TPriceListForOrderForm::BuildColumns()
{
    TDBGrid &g = *DBGridEh1;
    auto col = [&g](const char *field, const QString &title, int width) -> TDBGridColumn & {
        TDBGridColumn &c = g.AddColumn(QString::fromLatin1(field), title, width);
        // Only titles whose field the query builder can sort by react to a click; a calculated
        // column outside that list cannot be marked.
        c.TitleButton = PriceListQuery::SortableFields().contains(c.FieldName);
        return c;
    };
    col("GOODSCODE", QStringLiteral("Код"), 60);
    col("GOODSNAME", QStringLiteral("Наименование"), 250);
    col("MANUFNAME", QStringLiteral("Производитель"), 130);
    col("PACKING", QStringLiteral("Упаковка"), 60);
    // The text of the stock depends on the supplier too, so the supplier is taken from the row
    // being drawn and not from the current row.
    col("REST", QStringLiteral("Остаток"), 60).OnGetText = [this](int row, const QVariant &v) {
        return RestText(v, DBGridEh1->FieldValue(row, QStringLiteral("SUPPLIERID")).toInt());
    };
    TDBGridColumn &price = col("PRICE", QStringLiteral("Цена"), 60);
    price.Color = QColor(255, 255, 204);
    col("RPRICE", QStringLiteral("Р.Цена"), 60).OnGetText = [](int, const QVariant &v) { return RPriceText(v); };
    col("WLIFE", QStringLiteral("Годен до"), 70).OnGetText = [](int, const QVariant &v) { return WLifeText(v); };
    col("QUANTITY", QStringLiteral("Кол-во"), 50);
    col("SUPPLIERNAME", QStringLiteral("Постащик"), 120);
    col("ORDERSUM", QStringLiteral("Сумма"), 60);
    const QList<QIcon> icons = MarkIcons(41);
    // Builds a picture column from a table that leads from the field's value to the number of a
    // mark. For JVLS the value 1 shows mark 2 and the value 2 shows mark 1, so the numbers in the
    // data are not the numbers of the icons.
    auto picture = [&](const char *field, const QString &title, QHash<int, int> indexes) {
        TDBGridColumn &c = col(field, title, 40);
        c.Images = icons;
        c.ImageIndexes = indexes;
    };
    picture("FLGOODSINFO", QStringLiteral("Инф."), {{0, 0}, {1, 1}});
    col("MINPACK", QStringLiteral("Мин.Заказ"), 50).OnGetText = [](int, const QVariant &v) { return LotText(v); };
    col("SALEBYAMOUNT", QStringLiteral("Кратность"), 50).OnGetText = [](int, const QVariant &v) { return LotText(v); };
    picture("JVLS", QStringLiteral("ЖВЛС"), {{0, 0}, {2, 1}, {1, 2}});
    picture("AutoNews", QStringLiteral("NEW"), {{0, 0}, {1, 4}});
    picture("AutoSrok", QStringLiteral("СРОК"), {{0, 0}, {1, 3}});
    TDBGridColumn &apt = col("APTPRICE", QStringLiteral("Апт.Цена"), 60);
    apt.Color = QColor(234, 255, 234);
    TDBGridColumn &prio = col("PRIORITY", QStringLiteral("Пр.Цена"), 60);
    prio.Color = QColor(222, 238, 254);
    picture("IMGACTION", QStringLiteral("Action"), {});
    picture("IMGPRICE", QStringLiteral("Изм.Цены"), {});
    col("OLD_PRICE", QStringLiteral("Пред.Цена"), 60);
    DBGridEh1->SetMoneyColumns({"PRICE", "ORDERSUM", "APTPRICE", "PRIORITY", "OLD_PRICE"});
    // Runs for each cell drawn and so reads the settings afresh every time; that is why a changed
    // stock threshold needs a repaint and no new query. A supplier without a colour gets black
    // text, and a column with its own colour passes that one on as the background instead of the
    // grid's.
    DBGridEh1->OnGetCellParams = [this](TDBGrid &grid, int row, const TDBGridColumn &column, TCellParams &p) {
        const QVariant color = grid.FieldValue(row, QStringLiteral("SUPPLIERCOLOR"));
        const TCellColors c =
            PriceCellColors(RowValues(row), IsNull(color) ? QColor(Qt::black) : ColorFromBGR(color.toInt()),
                            column.Color.isValid() ? column.Color : p.Background,
                            column.FieldName == QLatin1String("REST"), p.Selected,
                            {GlobalVars->ShowActionLine, GlobalVars->MinRest});
        p.Background = c.Background;
        p.TextColor = c.Text;
    };
    DBGridEh1->SetDataSet(IBDataSetPrice);

    TDBGrid &s = *DBGridEh2;
    s.AddColumn(QStringLiteral("NAME"), QStringLiteral("Поставщик"), 150);
    s.AddColumn(QStringLiteral("LASTPRICEDATE"), QStringLiteral("Дата прайса"), 80);
    s.AddColumn(QStringLiteral("LASTPRICECOUNT"), QStringLiteral("Позиций в прайсе"), 80);
    TDBGridColumn &sum = s.AddColumn(QStringLiteral("SUMZ"), QStringLiteral("Сумма заказа"), 80);
    sum.Money = true;
    sum.Footer = TFooterKind::Sum;
    // Changes only what is known: with a null colour or an invalid background the grid's own
    // colours stay. The background is judged from the date of the supplier's last price list
    // against today.
    s.OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &p) {
        const QVariant color = grid.FieldValue(row, QStringLiteral("COLOR"));
        if (!IsNull(color))
            p.TextColor = ColorFromBGR(color.toInt());
        const QColor bg = SupplierSumBackground(grid.FieldValue(row, QStringLiteral("LASTPRICEDATE")).toDate(),
                                                QDate::currentDate());
        if (bg.isValid())
            p.Background = bg;
    };
    s.SetDataSet(IBQuerySupplierList);
    DBGridEh3->SetDataSet(IBQueryWords);
}

// ---------------------------------------------------------------- set-up by the order document

void TPriceListForOrderForm::SetTransaction(TIBTransaction *T)
{
    // Moves the rows' data set, the supplier sums and the status procedure to the order's
    // transaction. The snapshot of the searches stays separate, and CopyOrderLines takes the new
    // transaction over at its next run.
    Transaction = T;
    IBDataSetPrice->SetTransaction(T);
    IBQuerySupplierList->SetTransaction(T);
    ORDER_GET_STATUS->SetTransaction(T);
}

void TPriceListForOrderForm::SetOrder(int ID)
{
    // The order's ID is kept as a fixed parameter of the price data set, so it need not be set
    // again with each new statement. The supplier sums are read at once in the transaction held
    // now; call SetTransaction first if the order is still uncommitted.
    OrderID = ID;
    IBDataSetPrice->RefreshSQL = PriceListQuery::RefreshSQL();
    IBDataSetPrice->FixedParams.insert(QStringLiteral("INORDERID"), ID);
    ReopenSupplierSums();
}

void TPriceListForOrderForm::SetPoint(int ID)
{
    // Replaces the suppliers to search by those active for the point, as decimal strings. The list
    // is emptied first, so when the read gives no query it stays empty and does not keep the
    // suppliers of the previous point.
    PointID = ID;
    SupplierIDs.clear();
    auto q = DBModule->ReadQuery(QStringLiteral(" select   pointscode.supplierid from pointscode where    (       "
                                                "(pointscode.pointid = :POINTID)    and       "
                                                "(pointscode.sactive = 1)    )"),
                                 {{QStringLiteral("POINTID"), ID}});
    if (!q)
        return;
    for (; !q->Eof(); q->Next())
        SupplierIDs << QString::number(q->Fields(0).AsInteger());
}

void TPriceListForOrderForm::ReopenSupplierSums()
{
    // Closed first, so that the sums are read anew with the present order, lines written a moment
    // ago included.
    IBQuerySupplierList->Close();
    IBQuerySupplierList->ParamByName(QStringLiteral("ino")).SetValue(OrderID);
    IBQuerySupplierList->Open();
}

// ---------------------------------------------------------------- creation and showing

void TPriceListForOrderForm::LoadWords()
{
    // The words are read twice for two uses: trimmed and in upper case into WordList for the
    // suggestions, and as a data set for the grid of groups.
    WordList.clear();
    if (auto q = DBModule->ReadQuery(QStringLiteral("select WORD from WORDS order by WORD")))
        for (; !q->Eof(); q->Next())
            WordList << q->Fields(0).AsString().trimmed().toUpper();
    // A failure here is only logged: the window still opens and searches, with an empty list of
    // groups.
    try {
        IBQueryWords->Open();
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("FormCreate"), DBErrorText(e));
    }
    DataSourceWordsDataChange();
}

void TPriceListForOrderForm::LoadScales()
{
    for (QComboBox *box : {DBLookupComboboxEh1, DBLookupComboboxEh2}) {
        // The blank entry with ID 0 comes first and means no scale. The clear buttons go to index
        // 0 and EditScale refuses ID 0, so it must stay in front.
        box->addItem(QString(), 0);
        if (auto q = DBModule->ReadQuery(QStringLiteral("select ID, NAME\nfrom SCALE_HEADER\nOrder by NAME")))
            for (; !q->Eof(); q->Next())
                box->addItem(q->Fields(1).AsString(), q->Fields(0).AsInteger());
    }
    // The handlers are called by hand, before they are connected. Choosing index 0, where a filled
    // box already stands, would emit no signal, and the calculator would be left without its
    // scale; connected earlier, another choice would load it twice.
    SetScale(DBLookupComboboxEh1, GlobalVars->PriceScale);
    SetScale(DBLookupComboboxEh2, GlobalVars->PriceScaleJV);
    DBLookupComboboxEh1Change();
    DBLookupComboboxEh2Change();
    connect(DBLookupComboboxEh1, &QComboBox::currentIndexChanged, this,
            &TPriceListForOrderForm::DBLookupComboboxEh1Change);
    connect(DBLookupComboboxEh2, &QComboBox::currentIndexChanged, this,
            &TPriceListForOrderForm::DBLookupComboboxEh2Change);
}

void TPriceListForOrderForm::SetScale(QComboBox *Box, int ID)
{
    // A scale that no longer exists falls back to the blank entry. With a stored ID of 7 and only
    // the scales 3 and 5 left, findData gives -1, index 0 is chosen, and the change handler then
    // stores 0 as the setting.
    const int index = Box->findData(ID);
    Box->setCurrentIndex(index < 0 ? 0 : index);
}

void TPriceListForOrderForm::showEvent(QShowEvent *event)
{
    // FormShow runs at each showing and not only at the first, because the window is hidden and
    // not closed on the way back to the order, and the settings may have changed meanwhile.
    TDockedForm::showEvent(event);
    FormShow();
}

void TPriceListForOrderForm::FormShow()
{
    const QList<QPair<QCheckBox *, bool>> boxes{
        {CheckBox1, GlobalVars->FirstWord},         {CheckBox2, GlobalVars->ExactGroup},
        {CheckBox3, GlobalVars->NoShowNilQuantity}, {CheckBox4, GlobalVars->NoShowRejected},
        {CheckBox5, GlobalVars->ShowOnlyNew},       {CheckBox6, GlobalVars->NoShowSrok},
        {CheckBox7, GlobalVars->ShowActionGoods},   {CheckBox8, GlobalVars->NoShowVetGoods}};
    for (const auto &[b, on] : boxes)
        b->setChecked(on);
    {
        // Without the blocker setValue would run DBNumberEditEh1Change, which writes the setting
        // back and repaints the grid.
        const QSignalBlocker block(DBNumberEditEh1);
        DBNumberEditEh1->setValue(GlobalVars->MinRest);
    }
    // Only sizes from 7 to 12 points are applied; with anything else the grid keeps the font it
    // has.
    if (GlobalVars->PriceFontSize >= 7 && GlobalVars->PriceFontSize <= 12) {
        QFont f = DBGridEh1->font();
        f.setPointSize(GlobalVars->PriceFontSize);
        DBGridEh1->setFont(f);
    }
    // Each panel follows its setting: the switch set to the opposite, then run once.
    for (QAction *a : {DopInfo, Words, SpowSetUpPanel}) {
        // Read before the trigger, since the handler writes the same setting. With WordListShow
        // on, the switch is set to off, the trigger flips it to on, and WordsExecute shows the
        // panel, even if the switch was on already.
        const bool on = a == DopInfo ? GlobalVars->DopInfoShow
                        : a == Words ? GlobalVars->WordListShow
                                     : GlobalVars->SpowSetUpPanel;
        a->setChecked(!on);
        a->trigger();
    }
    // A widget placed on a tool bar is shown and hidden through the action that addWidget
    // returned; hiding the button itself would not last.
    FToolButton8Action->setVisible(GlobalVars->DeffShowButton);
    Image1->setVisible(GlobalVars->ShowVidalSearch);
    Edit1->setFocus();
}

void TPriceListForOrderForm::GoToOrderExecute()
{
    // The window is only hidden, so its rows, sort and search text are there again at the next
    // showing. The list of shortages would otherwise be left open without the window it searches
    // in.
    HideSuggestions();
    if (DeffListForm)
        DeffListForm->close();
    hide();
}

void TPriceListForOrderForm::WordsExecute()
{
    GlobalVars->WordListShow = Words->isChecked();
    PanelWords->setVisible(GlobalVars->WordListShow);
}

// ---------------------------------------------------------------- the query

TPriceQueryOptions TPriceListForOrderForm::QueryOptions() const
{
    // Gathers all that shapes the statement except the extended filter, which OnQuery adds. Two
    // settings are missing on purpose of their use: ExactGroup acts through the "!" put before a
    // chosen word, and MinRest only colours cells.
    TPriceQueryOptions o;
    o.OrderID = OrderID;
    o.SearchText = Edit1->text();
    o.SupplierIDs = SupplierIDs;
    o.MaxRecordCount = GlobalVars->MaxRecordCount;
    o.FirstWord = GlobalVars->FirstWord;
    o.NoShowNilQuantity = GlobalVars->NoShowNilQuantity;
    o.ShowOnlyNew = GlobalVars->ShowOnlyNew;
    o.NoShowSrok = GlobalVars->NoShowSrok;
    o.ShowActionGoods = GlobalVars->ShowActionGoods;
    o.NoShowRejected = CheckBox4->isChecked();
    o.NoShowVetGoods = GlobalVars->NoShowVetGoods;
    o.MAutoNews = GlobalVars->MAutoNews;
    o.MAutoSrok = GlobalVars->MAutoSrok;
    for (const TSortField &s : DBGridEh1->SortMarkers())
        o.Sort << TPriceQueryOptions::TSort{s.FieldName, s.Descending};
    return o;
}

// Runs one search from start to end: it closes the old rows, chooses the way to read, opens the
// snapshot, reads the first rows, decides on the warning about the limit and leaves the rest to
// FRestTimer. An error closes the data set and is reported here, so callers need not catch it.
void TPriceListForOrderForm::OnQuery(const TExtFilter &ExtFilter)
{
    // TimerWords can fire while the window is hidden, for example after its construction; no
    // search is made then.
    if (!IsShownDocked())
        return;
    // The rows are about to change, so Enter in the search field must no longer lead back to the
    // row picked before.
    FPickedIn.reset();
    // Stopped before the data set is closed, so that no step meant for the old search goes on
    // reading in the new one.
    FRestTimer->stop();
    DBGridEh1->setUpdatesEnabled(false);
    bool overLimit = false;
    try {
        IBDataSetPrice->Close();
        TPriceQueryOptions o = QueryOptions();
        o.ExtFilter = ExtFilter;
        o.OrderLinesCopied = true;
        if (PlainStatement)
            o.IndexWord.clear();
        else
            ChoosePath(o);
        // Comes after ChoosePath, which sets IndexFindsNone, and before the opening, which needs
        // the transaction chosen and the order's lines copied.
        StartSearchRead(!o.IndexFindsNone);
        const TSqlCondition select = PlainStatement ? PlainStatement(o) : BuildSelect(o);
        IBDataSetPrice->SelectSQL = select.Text;
        // The parameters belong to the statement, so they are set after its text.
        for (auto it = select.Params.begin(); it != select.Params.end(); ++it)
            IBDataSetPrice->ParamByName(it.key()).SetValue(it.value());
        // Through a server a walk's first screen is read on its own: the rows after it may need the walk's
        // next step, which the server would compute ahead. The rows sorted at once cost no more after it.
        // After a walk's first screen, a word's rows are read sorted at once: in the same order, they cost
        // less than walking on through rows most of which lack the word.
        IBDataSetPrice->FirstBatchApart.FirstParam = !PlainStatement && WalksInSteps(o) ? QStringLiteral("MAXCOUNT") : QString();
        IBDataSetPrice->FirstBatchApart.SkipParam = QStringLiteral("SKIPPED");
        IBDataSetPrice->FirstBatchApart.Limit = o.MaxRecordCount;
        const TSqlCondition rest = PlainStatement ? TSqlCondition{} : BuildRestSelect(o);
        IBDataSetPrice->FirstBatchApart.RestSQL = rest.Text;
        IBDataSetPrice->FirstBatchApart.RestParams = rest.Params;
        IBDataSetPrice->Open();
        // A name given by hand is not in the counts: rows found after all are read again with the order's lines.
        if (o.IndexFindsNone && IBDataSetPrice->RecordCount() > 0) {
            StartSearchRead(true);
            IBDataSetPrice->Open();
        }
        // Must come before the snapshot is let go below, because the count is read in it and so
        // agrees with the rows shown.
        overLimit = NewSearchOverLimit(o);
        // The rest is read in the background up to the limit; then the snapshot ends.
        if (IBDataSetPrice->AllFetched()) {
            // Ended by a rollback, as the only thing written in it is the temporary copy of the
            // order's lines.
            if (FSearchTransaction->InTransaction())
                FSearchTransaction->RollbackInBackground();
        } else if (GlobalVars->MaxRecordCount != 0) {
            // With a limit of 0 the rest is not read ahead: the whole price list could follow, so
            // the timer stays off and the snapshot stays open.
            FRestTimer->start();
        }
    } catch (const std::exception &e) {
        // Closing leaves an empty grid instead of half a result, and keeps the steps below from
        // treating the search as shown.
        IBDataSetPrice->Close();
        ReportQueryError(e);
    }
    // Reached after success and failure alike. It stands before the warnings, because a grid with
    // updates switched off would stay unpainted behind an open dialog.
    DBGridEh1->setUpdatesEnabled(true);
    if (IBDataSetPrice->Active())
        ReportUnmadeSearchTable();
    if (overLimit)
        Dialogs::ShowWarning(QStringLiteral("Размер выборки слишком велик.\nОтображены первые %1 записей.\n"
                                            "Реккомендуется изменить условия фильтра.")
                                 .arg(GlobalVars->MaxRecordCount),
                             this);
}

// Every search reads from a snapshot of its own, begun anew: rows that other workstations commit
// meanwhile neither move within it nor show twice. The snapshot cannot see the order's lines that the
// order document has not committed yet: they are copied into it as the order's transaction sees them.
void TPriceListForOrderForm::BeginSearchTransaction()
{
    if (FSearchTransaction->InTransaction())
        FSearchTransaction->RollbackInBackground();
    FSearchTransaction->StartTransaction();
}

// A search the counts say finds nothing reads in the connection's read-only transaction, which stays open:
// no snapshot is begun and no line copied for it.
void TPriceListForOrderForm::StartSearchRead(bool Snapshot)
{
    if (Snapshot) {
        BeginSearchTransaction();
        CopyOrderLines();
    } else if (FSearchTransaction->InTransaction()) {
        FSearchTransaction->RollbackInBackground();
    }
    // Set at each search, since the previous one may have used the other transaction. RefreshRows
    // compares this transaction to learn whether the rows shown came from a snapshot.
    IBDataSetPrice->SetSelectTransaction(Snapshot ? FSearchTransaction.get() : &DBModule->IBTransactionRead);
}

void TPriceListForOrderForm::CopyOrderLines()
{
    // Copies the order's uncommitted lines into the search's own transaction: they are read in the
    // order's transaction and written in the snapshot. The snapshot must have been started before.
    // Without an order there is nothing to copy.
    if (OrderID == 0)
        return;
    if (!FOrderLines) {
        FOrderLines = std::make_unique<TIBQuery>(&DBModule->IBDatabase, Transaction);
        FOrderLines->SetSQL(QStringLiteral("select ID, GOODSID, QUANTITY from ORDER_BODY where ORDERID = :ORDERID"));
    }
    TIBQuery &lines = *FOrderLines;
    // The query is kept between searches, but the order's transaction may have been exchanged by
    // SetTransaction, so it is set anew each time.
    lines.SetTransaction(Transaction);
    lines.ParamByName(QStringLiteral("ORDERID")).SetValue(OrderID);
    // A block of lines a request (a server answers each), its unused places null.
    constexpr int LinesPerBlock = 64;
    // The order is that of the fields in the select above, since the copy goes by position. The
    // names also form the block's parameters, ID0, GOODSID0, QUANTITY0 and so on.
    const char *const columns[] = {"ID", "GOODSID", "QUANTITY"};
    if (!FCopyLines) {
        // The statement is built once and reused: ORDERID and three parameters for each of the 64
        // places, 193 in all. A fixed text lets each request differ only in its values.
        QStringList declared{QStringLiteral("ORDERID integer = :ORDERID")}, body;
        for (int i = 0; i < LinesPerBlock; ++i) {
            for (const char *column : columns)
                declared << QStringLiteral("%1%2 integer = :%1%2").arg(QLatin1String(column)).arg(i);
            // A variable in a statement of the block takes a colon, here apart from its name: a colon before
            // a name marks a parameter of the request.
            body << QStringLiteral("  if (ID%1 is not null) then insert into ORDER_BODY_SEARCH (ID, ORDERID, GOODSID, "
                                   "QUANTITY) values (: ID%1, : ORDERID, : GOODSID%1, : QUANTITY%1);")
                        .arg(i);
        }
        FCopyLines = std::make_unique<TIBQuery>(&DBModule->IBDatabase, FSearchTransaction.get());
        FCopyLines->SetSQL(QStringLiteral("execute block (") + declared.join(QStringLiteral(", ")) + QStringLiteral(") as begin\n") +
                           body.join(QLatin1Char('\n')) + QStringLiteral("\nend"));
    }
    TIBQuery &copy = *FCopyLines;
    copy.ParamByName(QStringLiteral("ORDERID")).SetValue(OrderID);
    int placed = 0;
    // Sends one block. Only the IDs of the unused places are nulled, which is enough, because the
    // block tests the ID before inserting; old goods and quantities left there do no harm. For 70
    // lines the first request carries 64 and the second 6, with ID6 to ID63 null.
    auto send = [&] {
        for (int i = placed; i < LinesPerBlock; ++i)
            copy.ParamByName(QStringLiteral("ID%1").arg(i)).SetNull();
        copy.ExecSQL();
        placed = 0;
    };
    for (lines.Open(); !lines.Eof(); lines.Next()) {
        for (int k = 0; k < int(std::size(columns)); ++k)
            copy.ParamByName(QLatin1String(columns[k]) + QString::number(placed)).SetValue(lines.Fields(k).Value());
        if (++placed == LinesPerBlock)
            send();
    }
    // Sends the last, partly filled block. An order without lines, or with exactly 64, leaves
    // nothing over and costs no extra request.
    if (placed > 0)
        send();
    lines.Close();
}

// Reads the rows of the present search again, mainly so that the calculated fields follow a
// changed markup scale. Does nothing while no search is open, which is the case when the
// constructor loads the scales.
void TPriceListForOrderForm::RefreshRows()
{
    if (!IBDataSetPrice->Active())
        return;
    // In the search's snapshot while it still reads, else in a new one with the order's lines again. Rows read
    // without a snapshot (none were found) are read anew in one.
    const bool withoutSnapshot = IBDataSetPrice->SelectTransaction() != FSearchTransaction.get();
    // The snapshot is let go as soon as the last row has been read, so for a finished search a new
    // one is the usual case here.
    if (withoutSnapshot || !FSearchTransaction->InTransaction())
        StartSearchRead(true);
    if (withoutSnapshot)
        IBDataSetPrice->Open();
    else
        IBDataSetPrice->Refresh();
    // The same ending as in OnQuery: the snapshot goes when all rows are there, else the timer
    // reads on. The timer is left alone if it is already running.
    if (IBDataSetPrice->AllFetched())
        FSearchTransaction->RollbackInBackground();
    else if (GlobalVars->MaxRecordCount != 0 && !FRestTimer->isActive())
        FRestTimer->start();
}

void TPriceListForOrderForm::ChoosePath(TPriceQueryOptions &Options)
{
    // With the index switched off the word is cleared, so that the statement is built without it.
    if (!UseWordIndex) {
        Options.IndexWord.clear();
        return;
    }
    // The chooser asks for its facts through this function, each answer being rows of two values.
    // They are read in the read transaction, because the search's snapshot is not begun until the
    // path is known.
    ChooseIndexWord(Options, [this](const TSqlCondition &Facts) {
        if (!FIndexFacts)
            FIndexFacts = std::make_unique<TIBQuery>(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
        TIBQuery &q = *FIndexFacts;
        // The text is set again only when it differs, so that repeated searches of the same shape
        // can reuse the query as it stands.
        if (q.SQL() != Facts.Text)
            q.SetSQL(Facts.Text);
        for (auto it = Facts.Params.cbegin(); it != Facts.Params.cend(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        QList<QVariantList> rows;
        for (q.Open(); !q.Eof(); q.Next())
            rows << QVariantList{q.Fields(0).Value(), q.Fields(1).Value()};
        q.Close();
        return rows;
    });
}

// Decides whether to warn, at most once in a row for the same search. Sorting an unchanged search
// gives the same key as before and so returns false without counting; a changed word, filter or
// supplier list gives a new key and is judged anew.
bool TPriceListForOrderForm::NewSearchOverLimit(const TPriceQueryOptions &Options)
{
    if (Options.MaxRecordCount == 0)
        return false;
    // The search's conditions decide whether it is new, whatever its sort and however its rows are read.
    TPriceQueryOptions conditions = Options;
    // The sort and the index word change how rows are read, not which ones, so they are left out
    // of the key. The count itself below is built from the full options.
    conditions.Sort.clear();
    conditions.IndexWord.clear();
    const TSqlCondition plain = BuildOverLimitCount(conditions);
    QString key = plain.Text;
    for (auto it = plain.Params.cbegin(); it != plain.Params.cend(); ++it)
        key += QLatin1Char('\n') + it.key() + QLatin1Char('=') + it.value().toString();
    if (key == FDecidedSearch)
        return false;
    // Remembered before the outcome is known, so a search found to be within its limit is not
    // counted again either.
    FDecidedSearch = key;
    const TSqlCondition count = BuildOverLimitCount(Options);
    // A first screen that holds every row is within the limit.
    if (IBDataSetPrice->AllFetched())
        return false;
    TIBQuery q(&DBModule->IBDatabase, FSearchTransaction.get());
    q.SetSQL(count.Text);
    for (auto it = count.Params.cbegin(); it != count.Params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    // Strictly more than the limit: with a limit of 500 a count of 500 is silent and 501 warns.
    const bool over = q.Fields(0).AsInteger() > Options.MaxRecordCount;
    q.Close();
    return over;
}

// Told, not only logged: an empty grid alone would read as "no such goods". A search table the start
// could not bring up to date is the reason told first.
void TPriceListForOrderForm::ReportQueryError(const std::exception &e)
{
    const QString unmade = TUpdateModule::Unmade(QStringLiteral("PRICELIST_SEARCH"));
    GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("OnQuery"),
                              (unmade.isEmpty() ? QString()
                                                : QStringLiteral("Прайс-лист не может быть показан: структура базы "
                                                                 "данных не обновлена.\r\n") +
                                                      unmade + QStringLiteral("\r\n")) +
                                  QStringLiteral("Не удалось прочитать прайс-лист (") + DBErrorText(e) + QLatin1Char(')'),
                              true);
}

void TPriceListForOrderForm::ReportUnmadeSearchTable()
{
    const QString unmade = TUpdateModule::Unmade(QStringLiteral("PRICELIST_SEARCH"));
    if (unmade.isEmpty() || FUnmadeTold)
        return;
    // Told once in the life of this window. The mark is set before the dialog opens, so a search
    // run while it is shown does not bring up a second one.
    FUnmadeTold = true;
    Dialogs::ShowWarning(QStringLiteral("Прайс-лист может быть показан не полностью или устаревшим: структура базы "
                                        "данных не обновлена.\r\n") +
                             unmade,
                         this);
}

bool TPriceListForOrderForm::ReadingRest() const
{
    // The running timer is itself the record that rows are still outstanding; there is no separate
    // flag to keep in step.
    return FRestTimer->isActive();
}

void TPriceListForOrderForm::ReadRestStep()
{
    // Reads one step for each tick of the timer and returns with the timer running as long as rows
    // are left.
    try {
        if (IBDataSetPrice->Active() && !IBDataSetPrice->AllFetched())
            IBDataSetPrice->FetchMore();
    } catch (const std::exception &e) {
        // Stopped before the report, or the next tick would fail in the same way and report again
        // and again.
        FRestTimer->stop();
        ReportQueryError(e);
        return;
    }
    if (IBDataSetPrice->Active() && !IBDataSetPrice->AllFetched())
        return;
    // Reached when the last row is in, and also when the data set was closed meanwhile; in both
    // cases no further tick is needed.
    FRestTimer->stop();
    // Every row is read: the snapshot is let go, the rows stay.
    try {
        // A failure to end the snapshot is only logged, since the rows on screen are complete and
        // usable.
        if (FSearchTransaction->InTransaction())
            FSearchTransaction->RollbackInBackground();
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("OnQuery"), DBErrorText(e));
    }
}

void TPriceListForOrderForm::FilterExecute()
{
    HideSuggestions();
    // An empty search asks for consent first. Declining returns before OnQuery, so the rows shown
    // stay as they are.
    if (Edit1->text().trimmed().isEmpty() && GlobalVars->MaxRecordCount != 0 &&
        !Dialogs::AskYesNo(QStringLiteral("Не заданы параметры фильтра.\nОтображение прайс-листа займет "
                                          "длительное время.\nПродолжить?"),
                           this))
        return;
    OnQuery();
    // The focus moves to the rows, so that Enter or a digit can pick at once.
    DBGridEh1->setFocus();
}

void TPriceListForOrderForm::SuppliersSelectExecute()
{
    TSupplierSelectForm picker(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    SupplierSelectForm = &picker; // cleared by its destructor
    // The picker works on this window's own list through the pointer, not on a copy. The search is
    // repeated only if the choice was accepted and rows are already shown.
    picker.SupplierIDs = &SupplierIDs;
    if (Dialogs::Exec(picker) == QDialog::Accepted && IBDataSetPrice->Active())
        OnQuery();
}

void TPriceListForOrderForm::ExtFilterExecute()
{
    Edit1->clear();
    if (!::ExtFilterForm)
        new TExtFilterForm(this); // sets ExtFilterForm; freed when closed or with this window
    ::ExtFilterForm->show();
    ::ExtFilterForm->raise();
}

void TPriceListForOrderForm::FindText(const QString &Text, bool Replace)
{
    // With Replace off the text is added as a further word, which narrows the search: "A" followed
    // by "B" becomes "A B". The first text is set without a leading blank.
    if (Replace || Edit1->text().isEmpty())
        Edit1->setText(Text);
    else
        Edit1->setText(Edit1->text() + QLatin1Char(' ') + Text);
    OnQuery();
    DBGridEh1->setFocus();
}

// ---------------------------------------------------------------- rows

PriceListQuery::TPriceRow TPriceListForOrderForm::RowValues(int Row) const
{
    // Reads a given row and not the current one, because it serves the painting of any cell. It
    // fills just the fields the colours need; the others keep their defaults.
    const TIBDataSet &ds = *IBDataSetPrice;
    auto v = [&](const char *name) { return ds.Value(Row, ds.FieldIndex(QString::fromLatin1(name))); };
    TPriceRow r;
    r.SupplierID = v("SUPPLIERID").toInt();
    r.Quantity = v("QUANTITY");
    r.Price = v("PRICE").toDouble();
    r.Rest = v("REST").toInt();
    r.ActionID = v("ACTIONID").toInt();
    return r;
}

void TPriceListForOrderForm::CalcFields(TIBDataSet &ds)
{
    // Collects the stored fields of one row and lets the query unit compute the rest. The results
    // depend on the scales in PriceCalk, on today's date and on two settings, so rows already
    // computed do not follow a change until they are read again.
    TPriceRow r;
    r.SupplierID = ds.FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
    r.Quantity = ds.FieldByName(QStringLiteral("QUANTITY")).Value();
    r.Price = ds.FieldByName(QStringLiteral("PRICE")).AsFloat();
    r.OldPrice = ds.FieldByName(QStringLiteral("OLD_PRICE")).Value();
    r.DopInfoID = ds.FieldByName(QStringLiteral("DOPINFOID")).Value();
    r.FirstInPrice = ds.FieldByName(QStringLiteral("FIRSTINPRICE")).AsDate();
    r.WLife = ds.FieldByName(QStringLiteral("WLIFE")).AsDate();
    r.JVLS = ds.FieldByName(QStringLiteral("JVLS")).AsInteger();
    r.ActionID = ds.FieldByName(QStringLiteral("ACTIONID")).AsInteger();
    r.ImgID = ds.FieldByName(QStringLiteral("IMGID")).AsInteger();
    r.Description = ds.FieldByName(QStringLiteral("DESCRIPTION")).AsString();
    const TPriceCalcFields f =
        PriceListQuery::CalcFields(r, PriceCalk, QDate::currentDate(), GlobalVars->MAutoNews, GlobalVars->MAutoSrok);
    ds.FieldByName(QStringLiteral("ORDERSUM")).SetValue(f.OrderSum);
    ds.FieldByName(QStringLiteral("FLGOODSINFO")).SetValue(f.FlGoodsInfo);
    ds.FieldByName(QStringLiteral("AutoNews")).SetValue(f.AutoNews);
    ds.FieldByName(QStringLiteral("AutoSrok")).SetValue(f.AutoSrok);
    // A band without a markup gives no retail price: the cell stays empty.
    ds.FieldByName(QStringLiteral("APTPRICE")).SetValue(std::isnan(f.AptPrice) ? QVariant() : QVariant(f.AptPrice));
    ds.FieldByName(QStringLiteral("IMGACTION")).SetValue(f.ImgAction);
    ds.FieldByName(QStringLiteral("IMGPRICE")).SetValue(f.ImgPrice);
}

// ---------------------------------------------------------------- picking

void TPriceListForOrderForm::PickGoods(int Digit)
{
    // Digit tells what was pressed: -1 drops the line, 0 asks starting from the quantity ordered
    // now, and 1 to 9 asks starting from that digit. The steps are the status, the quantity, its
    // rules, the hold on the order part and the write. Nothing is committed here.
    TIBDataSet &ds = *IBDataSetPrice;
    if (!ds.Active() || ds.IsEmpty())
        return;
    const int supplierID = ds.FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
    // Starts as a refused status, so a failed call of the procedure stops the pick instead of
    // letting it through unchecked.
    int status = 3;
    try {
        ORDER_GET_STATUS->ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(supplierID);
        ORDER_GET_STATUS->ParamByName(QStringLiteral("IN_ORDERID")).SetValue(OrderID);
        ORDER_GET_STATUS->ExecProc();
        status = ORDER_GET_STATUS->ParamByName(QStringLiteral("OUT_STATUSID")).Value().toInt();
    } catch (const std::exception &e) {
        ReportDBError(ModuleName, QStringLiteral("GoodSelectExecute (ORDER_GET_STATUS)"), e, this, OrderRefusalTexts());
    }
    if (status > 2) {
        Dialogs::ShowError(QStringLiteral("Заказ по этому поставщику уже отправлен."), this);
        return;
    }

    int q = 0;
    if (Digit >= 0) {
        // An unordered row has a null quantity, which reads as 0 and is offered as such. The
        // answer starts with the ordered quantity, so confirming it unchanged keeps that amount.
        QString answer = Digit == 0 ? QString::number(ds.FieldByName(QStringLiteral("QUANTITY")).AsInteger())
                                    : QString::number(Digit);
        if (!InputQueryEx(ds.FieldByName(QStringLiteral("GOODSNAME")).AsString().trimmed(),
                          QStringLiteral("Количество:"), answer, Digit > 0))
            return; // cancelled: nothing changes
        double typed = 0; // an empty answer is 0
        if (!ReadTypedNumber(answer, QuantityRule, typed, this))
            return;
        q = int(typed);
    }
    // The rules take the quantity with the smallest lot, the multiple and the stock, each check
    // having its own switch, and may return another quantity. What they report is shown first, and
    // the returned quantity is the one written.
    const TQuantityResult checked =
        ApplyQuantityRules(q, ds.FieldByName(QStringLiteral("MINPACK")).AsInteger(),
                           ds.FieldByName(QStringLiteral("SALEBYAMOUNT")).AsInteger(),
                           ds.FieldByName(QStringLiteral("REST")).AsInteger(),
                           {GlobalVars->CheckMinPack, GlobalVars->CheckSaleByAmount, GlobalVars->CheckRest});
    for (const QString &m : checked.Messages)
        Dialogs::ShowInfo(m, this);
    q = checked.Quantity;

    // The line is written only where the part and the line are as they were read here.
    TOrderPartRead read;
    read.OrderID = OrderID;
    read.SupplierID = supplierID;
    read.Status = status;
    read.GoodsID = ds.FieldByName(QStringLiteral("ID")).AsInteger();
    const TIBField &body = ds.FieldByName(QStringLiteral("BODYID"));
    // A row has a BODYID only when it is already a line of the order. Its ID and quantity are
    // handed on, so that the hold can compare them with what is stored.
    if (!body.IsNull()) {
        read.LineID = body.AsInteger();
        read.Line = {{QStringLiteral("QUANTITY"), ds.FieldByName(QStringLiteral("QUANTITY")).Value()}};
    }

    DBGridEh1->setUpdatesEnabled(false);
    try {
        if (q != 0 || read.LineID != 0) { // else nothing ordered, nothing to drop
            // Must come before the write: a part or line changed elsewhere since it was read
            // raises an error here, and neither AddLine nor DeleteLine is reached.
            HoldOrderPart(*Transaction, read);
            if (q == 0)
                DeleteLine(read.LineID);
            else
                AddLine(supplierID, read.GoodsID, q, ds.FieldByName(QStringLiteral("PRICE")).AsFloat());
        }
        RefreshAfterPick();
        // Remembers the text under which the pick was made. Enter or Down in the unchanged search
        // field then leads back to this row instead of searching again.
        FPickedIn = Edit1->text();
        Edit1->setFocus();
    } catch (const std::exception &e) {
        if (ReportDBError(ModuleName, QStringLiteral("GoodSelectExecute"), e, this, OrderRefusalTexts()) !=
            EIBError::TRefusal::None) {
            // Refused because of another workstation: the row shows what is stored now.
            try {
                // A second failure is swallowed on purpose: the user has just been told of the
                // first one, and the row merely stays as it was.
                RefreshAfterPick();
            } catch (const std::exception &) {
            }
        }
    }
    DBGridEh1->setUpdatesEnabled(true);
}

void TPriceListForOrderForm::RefreshAfterPick()
{
    // Rereads only the current row, with the statement set by SetOrder, and not the whole search,
    // so the list keeps its position.
    IBDataSetPrice->RefreshRecord();
    ReopenSupplierSums();
}

void TPriceListForOrderForm::AddLine(int SupplierID, int GoodsID, int Quantity, double Price)
{
    // The owner can take the writing over through this callback; without one the stored procedure
    // is called directly. Errors go up to PickGoods, which reports them.
    if (OnAddLine) {
        OnAddLine(SupplierID, GoodsID, Quantity, Price);
        return;
    }
    TIBStoredProc sp(&DBModule->IBDatabase, Transaction, QStringLiteral("ORDER_ADD_STRING"));
    sp.ParamByName(QStringLiteral("IN_ORDERID")).SetValue(OrderID);
    sp.ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(SupplierID);
    sp.ParamByName(QStringLiteral("IN_GOODSID")).SetValue(GoodsID);
    sp.ParamByName(QStringLiteral("IN_QUANTITY")).SetValue(Quantity);
    sp.ParamByName(QStringLiteral("IN_PRICE")).SetValue(Price);
    sp.ExecProc();
}

void TPriceListForOrderForm::DeleteLine(int LineID)
{
    // Like AddLine, the callback comes before the procedure. The line is named by its own ID, not
    // by its goods.
    if (OnDeleteLine) {
        OnDeleteLine(LineID);
        return;
    }
    TIBStoredProc sp(&DBModule->IBDatabase, Transaction, QStringLiteral("ORDER_DEL_STRING"));
    sp.ParamByName(QStringLiteral("IN_ID")).SetValue(LineID);
    sp.ExecProc();
}

// ---------------------------------------------------------------- words

void TPriceListForOrderForm::Edit1Change()
{
    // Suggestions appear only while the field has the focus. Text set from the word list or by
    // FindText with the focus elsewhere opens no list.
    if (!Edit1->hasFocus() || WordList.isEmpty()) {
        return;
    }
    SuffListBox->clear();
    const QStringList list = Suggestions(WordList, Edit1->text(), GlobalVars->MaxErrorSeff);
    SuffListBox->addItems(list);
    if (list.isEmpty()) {
        SuffListBox->hide();
        return;
    }
    // The list is a child of the window while the field sits on the tool bar, so the field's lower
    // edge is converted to window coordinates. The list must also be raised, as it overlaps the
    // panels below.
    const QPoint at = Edit1->mapTo(this, QPoint(0, Edit1->height()));
    SuffListBox->setGeometry(at.x(), at.y(), Edit1->width(), 200);
    SuffListBox->show();
    SuffListBox->raise();
}

void TPriceListForOrderForm::HideSuggestions()
{
    SuffListBox->hide();
}

void TPriceListForOrderForm::TakeSuggestion()
{
    QListWidgetItem *item = SuffListBox->currentItem();
    // The separator between groups of suggestions is an entry like the others, but it is not a
    // word to search for.
    if (!item || item->text() == SuggestionSeparator)
        return;
    HideSuggestions();
    {
        // The text is set with signals blocked, as Edit1Change would otherwise be free to open the
        // list again.
        const QSignalBlocker block(Edit1);
        Edit1->setText(item->text().trimmed());
    }
    Edit1->setFocus();
    Edit1->end(false);
    // Lets the hiding of the list be painted before the search occupies the window's thread.
    QApplication::processEvents();
    FilterExecute();
}

// Puts the group's word into the search field and starts the delayed search. With ExactGroup on,
// the word gets a leading "!", the sign for a whole word in the search text.
void TPriceListForOrderForm::DataSourceWordsDataChange()
{
    if (!IBQueryWords->Active() || IBQueryWords->IsEmpty())
        return;
    const QString word = IBQueryWords->FieldByName(QStringLiteral("WORD")).AsString().trimmed();
    Edit1->setText(GlobalVars->ExactGroup ? QLatin1Char('!') + word : word);
    // Starting a running timer begins its 500 ms anew, so words passed on the way are never
    // searched for.
    TimerWords->start();
}

void TPriceListForOrderForm::TimerWordsTimer()
{
    TimerWords->stop();
    if (PriceListForOrderForm)
        PriceListForOrderForm->OnQuery();
}

// ---------------------------------------------------------------- scales and stock threshold

void TPriceListForOrderForm::DBLookupComboboxEh1Change()
{
    // The setting and the calculator must both have the new scale before the rows are refreshed,
    // because the retail price is computed during that reading.
    GlobalVars->PriceScale = DBLookupComboboxEh1->currentData().toInt();
    PriceCalk.LoadScale(GlobalVars->PriceScale);
    RefreshRows();
}

void TPriceListForOrderForm::DBLookupComboboxEh2Change()
{
    GlobalVars->PriceScaleJV = DBLookupComboboxEh2->currentData().toInt();
    PriceCalk.LoadScaleJV(GlobalVars->PriceScaleJV);
    RefreshRows();
}

void TPriceListForOrderForm::SpeedButton1Click()
{
    // Index 0 is the blank scale; the change signal does the rest. If it is chosen already,
    // nothing happens.
    DBLookupComboboxEh1->setCurrentIndex(0);
}

void TPriceListForOrderForm::SpeedButton3Click()
{
    DBLookupComboboxEh2->setCurrentIndex(0);
}

void TPriceListForOrderForm::DBNumberEditEh1Change()
{
    GlobalVars->MinRest = DBNumberEditEh1->value();
    // The threshold is no part of the query and only decides colours, so a repaint of the cells is
    // enough.
    DBGridEh1->viewport()->update();
}

// ---------------------------------------------------------------- keyboard

QWidget *TPriceListForOrderForm::KeysWidget() const { return Edit1; }

bool TPriceListForOrderForm::BackToPickedRow()
{
    // True only if the last pick was made under exactly this text and rows are still shown. Any
    // new search clears FPickedIn, so one cannot return to a row of an older result; the caller
    // searches when this gives false.
    if (!FPickedIn || *FPickedIn != Edit1->text() || !IBDataSetPrice->Active() || IBDataSetPrice->IsEmpty())
        return false;
    HideSuggestions();
    DBGridEh1->setFocus();
    DBGridEh1->scrollTo(DBGridEh1->currentIndex());
    return true;
}

void TPriceListForOrderForm::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches this point from the grid and other controls. In the search field and the
    // suggestions the event filter uses it up to close the list, so it does not leave the window
    // from there.
    if (event->key() == Qt::Key_Escape) {
        GoToOrderExecute();
        return;
    }
    TDockedForm::keyPressEvent(event);
}

bool TPriceListForOrderForm::eventFilter(QObject *watched, QEvent *event)
{
    // Serves the search field, the suggestions, the price grid and the three pictures. Returning
    // true ends the handling of an event; whatever is not taken goes on to the base class.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == Edit1) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                HideSuggestions();
                if (!BackToPickedRow())
                    FilterExecute();
                return true;
            case Qt::Key_Escape:
                HideSuggestions();
                return true;
            case Qt::Key_Down:
                // Down enters an open suggestion list; with none open it goes back to the picked
                // row, and failing that the key keeps its normal effect.
                if (SuffListBox->isVisible()) {
                    SuffListBox->setFocus();
                    SuffListBox->setCurrentRow(0);
                    return true;
                }
                if (BackToPickedRow())
                    return true;
                break;
            default:
                break;
            }
        } else if (watched == SuffListBox) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                TakeSuggestion();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                HideSuggestions();
                Edit1->setFocus();
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               (watched == ImageInfo || watched == Image1 || watched == Image2)) {
        if (watched == ImageInfo)
            ImageInfoDblClick();
        else if (watched == Image1)
            Image1DblClick();
        else
            Image2DblClick();
        return true;
    } else if (event->type() == QEvent::FocusOut && watched == SuffListBox && SuffListBox->isVisible()) {
        // When the list loses the focus to another control, it closes and the search field takes
        // the focus. Nothing is done if the whole window became inactive or the field has the
        // focus already.
        if (isActiveWindow() && QApplication::focusWidget() != Edit1) {
            HideSuggestions();
            Edit1->setFocus();
            Edit1->end(false);
        }
    } else if (event->type() == QEvent::FocusOut && watched == Edit1 && SuffListBox->isVisible()) {
        // Tab and Shift+Tab leave the suggestions with the search field (Down goes into them).
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only the Tab keys close the list here. Down moves the focus into the list by code, with
        // another reason, and closing it on that would take it away at the moment it is entered.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            HideSuggestions();
    } else if (event->type() == QEvent::FocusIn && watched == DBGridEh1) {
        HideSuggestions();
    } else if (event->type() == QEvent::FocusOut && watched == DBGridEh1 && IsShownDocked()) {
        // Leaving the price grid within the window returns to the search field; Tab and Shift+Tab go
        // on in reading order.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching to another window or opening a popup such as the grid's context menu is no
        // real leaving, so the focus is not moved then.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            QTimer::singleShot(0, Edit1, [this] {
                // Checked again after the event loop has run: by then the focus has settled, the
                // grid may have it back, or the window may be hidden.
                if (IsShownDocked() && !DBGridEh1->hasFocus())
                    Edit1->setFocus();
            });
    }
    return TDockedForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- tool bar, menus, information panel

void TPriceListForOrderForm::BuildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addWidget(new QLabel(QStringLiteral("Наименование:"), this));
    // Narrower only where a large desktop font needs the bar's width for its buttons.
    Edit1->setMinimumWidth(180);
    ToolBar1->addWidget(Edit1);
    // The button takes its text, hint, checked state and effect from the action. The icon is put
    // on the action and not on the button, so menus that hold the same action show it too.
    auto button = [this](const char *Name, QAction *Action, QStyle::StandardPixmap Picture) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(Name));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        Action->setIcon(style()->standardIcon(Picture));
        b->setDefaultAction(Action);
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton1 = button("ToolButton1", ExtFilter, QStyle::SP_FileDialogContentsView);
    DefPopupMenu = new QMenu(this);
    DefPopupMenu->setObjectName(QStringLiteral("DefPopupMenu"));
    ToolButton8 = new QToolButton(ToolBar1);
    ToolButton8->setObjectName(QStringLiteral("ToolButton8"));
    ToolButton8->setText(QStringLiteral("Отчеты"));
    ToolButton8->setToolTip(QStringLiteral("Открыть подбор из списка деффектуры"));
    ToolButton8->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    ToolButton8->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolButton8->setAutoRaise(true);
    ToolButton8->setMenu(DefPopupMenu);
    // The button has no action of its own: a click opens the menu at once. The menu is still empty
    // here and is filled by BuildMenus.
    ToolButton8->setPopupMode(QToolButton::InstantPopup);
    // Kept because FormShow needs this action, and not the button, to show or hide the entry.
    FToolButton8Action = ToolBar1->addWidget(ToolButton8);
    ToolButton5 = button("ToolButton5", DopInfo, QStyle::SP_FileDialogInfoView);
    ToolButton3 = button("ToolButton3", Words, QStyle::SP_DirIcon);
    ToolButton2 = button("ToolButton2", SuppliersSelect, QStyle::SP_FileDialogDetailedView);
    ToolButton4 = button("ToolButton4", SpowSetUpPanel, QStyle::SP_FileDialogListView);
    ToolButton7 = button("ToolButton7", Print, QStyle::SP_DialogSaveButton);
    ToolButton6 = button("ToolButton6", GoToOrder, QStyle::SP_ArrowBack);
}

void TPriceListForOrderForm::BuildInfoPanel()
{
    PanelInfo = new QWidget(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto *layout = new QHBoxLayout(PanelInfo);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    ImageInfo = new TPictureBox(PanelInfo);
    ImageInfo->setObjectName(QStringLiteral("ImageInfo"));
    ImageInfo->setFixedWidth(145);
    ImageInfo->setCursor(Qt::PointingHandCursor);
    ImageInfo->installEventFilter(this);
    RichEdit1 = new QTextEdit(PanelInfo);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(ImageInfo);
    layout->addWidget(RichEdit1, 1);
}

void TPriceListForOrderForm::BuildMenus()
{
    DefPopupMenu->addAction(deffect);
    DefPopupMenu->addAction(SprosFormShow);
    DefPopupMenu->addSeparator();
    // Copies of the main window's reports, without its deferred demand (the action above).
    const QList<QAction *> items = HandOvers.ReportItems ? HandOvers.ReportItems() : QList<QAction *>();
    for (int i = 0; i < items.size(); ++i) {
        // The entry left out is found by its position, the sixth with separators counted, so the
        // list given by ReportItems has to keep its order.
        if (i == 5 || items[i]->isSeparator())
            continue;
        auto *copy = new QAction(items[i]->icon(), items[i]->text(), DefPopupMenu);
        copy->setObjectName(items[i]->objectName());
        // The copy only triggers its source, which stays in charge of the report. The guarded
        // pointer turns null when the source is deleted, and the copy then does nothing.
        connect(copy, &QAction::triggered, this, [source = QPointer<QAction>(items[i])] {
            if (source)
                source->trigger();
        });
        DefPopupMenu->addAction(copy);
    }

    PricePopupMenu = new QMenu(this);
    PricePopupMenu->setObjectName(QStringLiteral("PricePopupMenu"));
    PricePopupMenu->addActions({GridSetUp, Print, SuppliersSelect, CopyToCb});
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the signal gives the point relative to its viewport, so the viewport
    // does the conversion; using the grid would shift the menu by the height of the titles.
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PricePopupMenu->popup(DBGridEh1->viewport()->mapToGlobal(at)); });
}

void TPriceListForOrderForm::DopInfoExecute()
{
    GlobalVars->DopInfoShow = DopInfo->isChecked();
    Panel1->setVisible(GlobalVars->DopInfoShow);
    // While the panel is hidden, TimerInfoTimer returns without reading, so its contents are out
    // of date when it opens and are filled here at once.
    if (GlobalVars->DopInfoShow)
        TimerInfoTimer();
}

void TPriceListForOrderForm::SpowSetUpPanelExecute()
{
    GlobalVars->SpowSetUpPanel = SpowSetUpPanel->isChecked();
    PanelOptions->setVisible(GlobalVars->SpowSetUpPanel);
}

void TPriceListForOrderForm::PrintExecute()
{
    PrintDBGridEh1.Preview(this);
}

void TPriceListForOrderForm::GridSetUpExecute()
{
    ShowGridSetup(DBGridEh1);
}

void TPriceListForOrderForm::CopyToCbExecute()
{
    if (IBDataSetPrice->Active() && !IBDataSetPrice->IsEmpty())
        CopyToClipboard(CurrentText("GOODSNAME"));
}

void TPriceListForOrderForm::deffectExecute()
{
    Edit1->clear();
    if (!DeffListForm)
        DeffListForm = new TDeffListForm(this);
    // Set at each opening, also when the list window exists already, so that its finds come to
    // this window.
    DeffListForm->SetOnFind([this](const QString &Text, bool Replace) { FindText(Text, Replace); });
    DeffListForm->show();
    DeffListForm->raise();
}

void TPriceListForOrderForm::SprosFormShowExecute()
{
    Edit1->clear();
    if (!SprosListForm)
        SprosListForm = new TSprosListForm(this);
    SprosListForm->SetOnFind([this](const QString &Text, bool Replace) { FindText(Text, Replace); });
    SprosListForm->show();
    SprosListForm->raise();
}

QString TPriceListForOrderForm::CurrentText(const char *FieldName) const
{
    // Reads the current row, so callers check first that there is one or catch the error.
    return IBDataSetPrice->FieldByName(QLatin1String(FieldName)).AsString().trimmed();
}

void TPriceListForOrderForm::DataSourcePriceDataChange()
{
    // The status line is composed at once from fields already read, while the picture and the
    // description, which cost a file and a query, wait for the timer.
    if (!TimerInfo->isActive())
        TimerInfo->start();
    QString text;
    try {
        TIBDataSet &ds = *IBDataSetPrice;
        if (ds.Active() && !ds.IsEmpty()) {
            text = CurrentText("GOODSNAME") + QStringLiteral(" (") + CurrentText("MANUFNAME") + QStringLiteral(") ");
            const QDate wlife = ds.FieldByName(QStringLiteral("WLIFE")).AsDate();
            // Parts without a value are left out: no valid date, an empty packing or a register
            // price of 0 adds neither label nor text.
            if (wlife.isValid())
                text += QStringLiteral("Срок годности:") + FormatSettings().DateToStr(wlife) + QLatin1Char(' ');
            const QString packing = CurrentText("PACKING");
            if (!packing.isEmpty())
                text += QStringLiteral("Упаковка: ") + packing + QLatin1Char(' ');
            const double rprice = ds.FieldByName(QStringLiteral("RPRICE")).AsFloat();
            if (rprice != 0)
                text += QStringLiteral("Цена реестра: ") + FormatSettings().MoneyToStr(rprice) + QLatin1Char(' ');
        }
    } catch (const std::exception &) {
        // the line shows what could be composed
    }
    Label3->setText(text);
}

void TPriceListForOrderForm::TimerInfoTimer()
{
    // The timer repeats by itself, so it must be stopped first, or the details would be read again
    // every half second.
    TimerInfo->stop();
    if (!DopInfo->isChecked())
        return;
    // Cleared before anything is read, so that a row without picture or description does not show
    // those of the previous one.
    ImageInfo->SetPicture(QPixmap());
    RichEdit1->clear();
    TIBDataSet &ds = *IBDataSetPrice;
    if (!ds.Active() || ds.IsEmpty()) {
        ImageInfo->hide();
        return;
    }
    const QString picture = GlobalVars->GetDopInfoPicturePath(ds.FieldByName(QStringLiteral("ID")).AsInteger());
    if (QFileInfo::exists(picture)) {
        QImageReader reader(picture);
        reader.setQuality(0); // speed before quality
        ImageInfo->SetPicture(QPixmap::fromImage(reader.read())); // a damaged file leaves the picture empty
        ImageInfo->show();
    } else {
        ImageInfo->hide();
    }
    // The promotion must be the first text added: AddActionLine enlarges everything from the start
    // of the document, and the description lines added afterwards keep their own size.
    if (ds.FieldByName(QStringLiteral("ACTIONID")).AsInteger() > 0) {
        const QString description = ds.FieldByName(QStringLiteral("DESCRIPTION")).AsString();
        AddActionLine(QStringLiteral("АКЦИЯ"),
                      description.trimmed().isEmpty()
                          ? QStringLiteral("Товар участвует в акции, подробности узнавайте у продавца.")
                          : description);
    }
    const TIBField &dopInfoID = ds.FieldByName(QStringLiteral("DOPINFOID"));
    if (dopInfoID.IsNull())
        return;
    auto q = DBModule->ReadQuery(QStringLiteral("select * from dopinfo where id = :ID"),
                                 {{QStringLiteral("ID"), dopInfoID.AsInteger()}});
    if (!q || q->Eof() || q->FieldByName(QStringLiteral("ID")).IsNull())
        return;
    // Fields that are null or blank give an empty text, for which AddInfoLine adds neither
    // paragraph nor title.
    auto info = [&q](const char *Name) { return q->FieldByName(QLatin1String(Name)).AsString(); };
    AddInfoLine(QStringLiteral("Наименование"), ds.FieldByName(QStringLiteral("GOODSNAME")).AsString());
    AddInfoLine(QString(), info("NOTES"));
    AddInfoLine(QStringLiteral("Показания"), info("APPLICATION"));
    AddInfoLine(QStringLiteral("Противо показания"), info("CONTRAINDICATIONS"));
    AddInfoLine(QStringLiteral("Действие"), info("ACTION"));
    AddInfoLine(QStringLiteral("Состав"), info("STRUCTURE"));
    AddInfoLine(QStringLiteral("Синонимы"), info("SYNONYMS"));
    AddInfoLine(QStringLiteral("Фармгруппа"), info("FGROUP"));
    AddInfoLine(QStringLiteral("Производитель"), ds.FieldByName(QStringLiteral("MANUFNAME")).AsString());
}

namespace {

// Appends a paragraph Title + ": " + Text (Text alone without a title) and returns the position of
// the title's colon + 1 in the document; -1 when nothing was added.
int AppendParagraph(QTextEdit *Edit, const QString &Title, const QString &Text, int &Start)
{
    // Blank text adds nothing, not even its title, and leaves Start untouched.
    if (Text.trimmed().isEmpty())
        return -1;
    QTextCursor c(Edit->document());
    c.movePosition(QTextCursor::End);
    // An empty document already has its first block; inserting another would leave a blank line at
    // the top. The plain formats keep the new paragraph from inheriting the bold and colour of the
    // one before.
    if (!Edit->document()->isEmpty())
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    Start = c.position();
    const bool titled = !Title.trimmed().isEmpty();
    c.insertText(titled ? Title + QStringLiteral(": ") + Text : Text, QTextCharFormat());
    // The end is exclusive and takes in the colon: a title of 5 letters starting at 0 gives 6,
    // which covers the positions 0 to 5. Without a title the text is added all the same, and -1
    // tells the caller that there is no title to format.
    return titled ? Start + int(Title.size()) + 1 : -1;
}

void Format(QTextEdit *Edit, int From, int To, const std::function<void(QTextCharFormat &, qreal Size)> &Change)
{
    // Fragment by fragment, so that each keeps its own size as the base.
    const qreal base = Edit->document()->defaultFont().pointSizeF();
    // Selects one character at a time, from at to at + 1, and changes its own format. The text may
    // mix sizes, and a single format for the whole range would level them.
    for (int at = From; at < To; ++at) {
        QTextCursor c(Edit->document());
        c.setPosition(at);
        c.setPosition(at + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f = c.charFormat();
        // A character without a size of its own reports 0, so the document's default serves as its
        // base. With a default of 9 points, an information title becomes 11 and promotion text 13.
        const qreal size = f.fontPointSize() > 0 ? f.fontPointSize() : base;
        Change(f, size);
        c.setCharFormat(f);
    }
}

} // namespace

void TPriceListForOrderForm::AddInfoLine(const QString &Title, const QString &Text)
{
    int start = 0;
    const int colon = AppendParagraph(RichEdit1, Title, Text, start);
    // Negative when nothing was added or the paragraph has no title; there is then nothing to
    // highlight.
    if (colon < 0)
        return;
    Format(RichEdit1, start, colon, [](QTextCharFormat &f, qreal size) {
        f.setForeground(QColor(128, 0, 0));
        f.setFontWeight(QFont::Bold);
        f.setFontPointSize(size + 2);
    });
}

void TPriceListForOrderForm::AddActionLine(const QString &Title, const QString &Text)
{
    int start = 0;
    const int colon = AppendParagraph(RichEdit1, Title, Text, start);
    if (colon < 0)
        return;
    // Colours the title alone; the pass below then makes the whole text bold and larger and keeps
    // this colour, since it changes only the weight and the size.
    Format(RichEdit1, start, colon, [](QTextCharFormat &f, qreal) { f.setForeground(QColor(255, 0, 0)); });
    // From the very beginning of the text to the end of this paragraph.
    QTextCursor end(RichEdit1->document());
    end.movePosition(QTextCursor::End);
    // The increase counts from the present size, so a second call for the same text would enlarge
    // it again. TimerInfoTimer clears the text first and calls this once.
    Format(RichEdit1, 0, end.position(), [](QTextCharFormat &f, qreal size) {
        f.setFontWeight(QFont::Bold);
        f.setFontPointSize(size + 4);
    });
}

void TPriceListForOrderForm::ImageInfoDblClick()
{
    // Called out of the event filter, and an exception must not pass through Qt's event loop, so
    // it ends in the error log.
    try {
        if (HandOvers.ShowPicture)
            HandOvers.ShowPicture(this, ImageInfo->Picture(), CurrentText("GOODSNAME"));
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(ToolsModuleName, QStringLiteral("ImageInfoDblClick"), DBErrorText(e));
    }
}

void TPriceListForOrderForm::Image1DblClick()
{
    // The picture Image1 belongs to the second site and Image2 to the first.
    OpenDrugSearch(true);
}

void TPriceListForOrderForm::Image2DblClick()
{
    OpenDrugSearch(false);
}

void TPriceListForOrderForm::OpenDrugSearch(bool Second)
{
    try {
        // Without a current row, or with a blank goods name, no browser is opened. The word is
        // escaped here, and the two methods below only build and open the address.
        if (!IBDataSetPrice->Active() || IBDataSetPrice->IsEmpty())
            return;
        const QString name = CurrentText("GOODSNAME");
        if (name.isEmpty())
            return;
        if (Second)
            OpenDrugSearch2(DrugSearchWord(name));
        else
            OpenDrugSearch1(DrugSearchWord(name));
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(ToolsModuleName, QStringLiteral("Image1DblClick"), DBErrorText(e));
    }
}

void TPriceListForOrderForm::OpenDrugSearch1(const QString &Word)
{
    OpenExplorerUrel(DrugSearchUrl1(Word));
}

void TPriceListForOrderForm::OpenDrugSearch2(const QString &Word)
{
    OpenExplorerUrel(DrugSearchUrl2(Word));
}

void TPriceListForOrderForm::SpeedButton2Click()
{
    EditScale(DBLookupComboboxEh1, false);
}

void TPriceListForOrderForm::SpeedButton4Click()
{
    EditScale(DBLookupComboboxEh2, true);
}

void TPriceListForOrderForm::EditScale(QComboBox *Box, bool VitalDrugs)
{
    const int id = Box->currentData().toInt();
    // The blank entry is no scale and has nothing to edit.
    if (id == 0)
        return;
    if (HandOvers.EditScale)
        HandOvers.EditScale(this, id);
    Box->setFocus();
    // Editing changes the bands of the scale but not the choice in the box, so no change signal
    // comes: the scale has to be loaded again by hand, into the slot for vital drugs or the
    // general one, before the rows are refreshed.
    if (VitalDrugs)
        PriceCalk.LoadScaleJV(id);
    else
        PriceCalk.LoadScale(id);
    RefreshRows();
}

void TPriceListForOrderForm::TimerBlinkingTimer()
{
    if (!GlobalVars || !GlobalVars->BlinkingEnabled)
        return;
    auto *frame = static_cast<TFrameOverlay *>(FBlinkFrame);
    // BlinkColor tells which half of the blink is on. If it equals the setting, the frame is
    // showing and is now hidden; otherwise the frame is shown and BlinkColor takes the setting. At
    // 500 ms a tick, a full blink takes one second.
    if (BlinkColor == GlobalVars->BlinkingColor) {
        BlinkColor = ColorToSetting(Edit1->palette().color(QPalette::Base));
        frame->hide();
    } else {
        frame->Color = ColorFromSetting(GlobalVars->BlinkingColor);
        // Set at each showing, because the field's width follows the tool bar.
        frame->setGeometry(Edit1->rect());
        frame->show();
        frame->raise();
        frame->update();
        BlinkColor = GlobalVars->BlinkingColor;
    }
}

bool TPriceListForOrderForm::BlinkFrameShown() const
{
    // Asks whether the frame would be seen with the search field visible, so the answer does not
    // depend on the window itself being on screen.
    return FBlinkFrame->isVisibleTo(Edit1);
}
