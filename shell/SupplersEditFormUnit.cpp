/*
 * Lets the user edit one SUPPLIER row in a dialog. The constructor builds the widgets and binds
 * most of them to columns through FLinks; EditSupplier then fills the lookup lists, starts the
 * transaction and opens the row. Linked widgets exchange their values with the dataset, while the
 * colour and the activity box are carried by hand in ShowColor, ColorBox1Select and ActiveDiffers.
 * Saving checks the typed texts, moves the activity into the dataset and ends in SaveWork; a
 * failed load ends in DropWork. Both SQL statements are built from one column list, which has to
 * cover each column the form changes.
 */
#include "shell/SupplersEditFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/grid/DBLinksUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

// The form does not set this pointer itself; its destructor clears it, and only if it still points
// to the form being destroyed.
TSupplersEditForm *SupplersEditForm = nullptr;

namespace {

const char *const SupplersModule = "SupplersEditFormUnit";

// Every column the editor may change, in the order of its modify statement.
const char *const EditedColumns[] = {
    "NODELETE", "COMMENT", "EMAILPOPSRV", "EMAILUSER", "EMAILPASS", "INMAILBOX", "ZAKAZEMAIL", "COPYMAIL",
    "LASTPRICEDATE", "LASTPRICETIME", "LASTPRICECOUNT", "COLOR", "SACTIVE", "EMAILSMTPSRV", "EMAILADDR",
    "DOPINFOFILENAME", "DOPINFOFORMAT", "ADDMANUFCODE", "EXPORTNAKLAUTO", "EXPORTNAKLPATH", "EXPORTNAKLMODE",
    "RECEIVE_MAIL_MODE", "SEND_MAIL_MODE", "FROMADDRPATH", "SPRIORITY", "MINORDERSUM", "MINORDERCOUNT",
    "ORDEREXT", "ORDERFSEP"};

// Gives "update SUPPLIER set NODELETE = :NODELETE, COMMENT = :COMMENT, ... where ID = :OLD_ID".
// Columns with no widget here, such as NODELETE and INMAILBOX, are set as well, so the dataset has
// to hold them; "select *" in the constructor sees to that. ID and NAME are left out and are never
// written.
QString ModifyStatement()
{
    QStringList sets;
    // One arg() call replaces both %1 marks, so the parameter always has the name of its column.
    for (const char *c : EditedColumns)
        sets << QStringLiteral("%1 = :%1").arg(QLatin1String(c));
    return QStringLiteral("update SUPPLIER set ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" where ID = :OLD_ID");
}

// Reads the same columns back, with ID and NAME in front because the form shows them although it
// does not change them. A column added to EditedColumns gets into both statements at once.
QString RefreshStatement()
{
    QStringList cols{QStringLiteral("ID"), QStringLiteral("NAME")};
    for (const char *c : EditedColumns)
        cols << QLatin1String(c);
    return QStringLiteral("select ") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(" from SUPPLIER where ID = :ID");
}

// The standard colours of the colour list, as database values (0x00BBGGRR).
struct TNamedColor {
    // UTF-8 text, decoded with QString::fromUtf8 when the list is filled.
    const char *Name;
    // Also the item data of the entry in ColorBox1, by which ShowColor finds it and
    // ColorBox1Select stores it.
    int Value;
};
// Red sits in the low byte: 0x000080 is red 128 alone, the dark red, and 0x008080 is green 128
// with red 128, the olive.
const TNamedColor StandardColors[] = {
    {"Черный", 0x000000},  {"Темно-красный", 0x000080}, {"Зеленый", 0x008000}, {"Оливковый", 0x008080},
    {"Темно-синий", 0x800000}, {"Фиолетовый", 0x800080}, {"Сине-зеленый", 0x808000}, {"Серый", 0x808080},
    {"Серебристый", 0xC0C0C0}, {"Красный", 0x0000FF}, {"Салатовый", 0x00FF00}, {"Желтый", 0x00FFFF},
    {"Синий", 0xFF0000},   {"Фуксия", 0xFF00FF},        {"Голубой", 0xFFFF00},  {"Белый", 0xFFFFFF}};

// Makes the swatch for the standard entries and for those ShowColor adds. The value goes through
// ColorFromBGR because QColor's own integer form has red and blue the other way round.
QIcon ColorIcon(int Value)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(ColorFromBGR(Value));
    return QIcon(pixmap);
}

// The supplier's priority in per cent, -100 to 100 to the hundredth; the least count of lines of an
// order, whole, 0 to 99; the least sum of an order, 0 to 9 999 to the kopeck.
constexpr TNumberRule PriorityRule{-100, 100, 2};
constexpr TNumberRule MinOrderCountRule{0, 99, 0};
constexpr TNumberRule MinOrderSumRule{0, 9999, 2};

// The line break inside the caption keeps the label column narrow; the parent owns the label.
QLabel *TwoLines(const QString &first, const QString &second, QWidget *parent)
{
    return new QLabel(first + QLatin1Char('\n') + second, parent);
}

} // namespace

// Sets up the datasets first, then the widgets, the layout and last the links, which need both the
// dataset and finished widgets. The queries are opened later, by EditSupplier.
TSupplersEditForm::TSupplersEditForm(QWidget *Owner) : TEditorForm(Owner)
{
    setObjectName(QStringLiteral("SupplersEditForm"));

    // This form deletes the dataset in its destructor. The parameter inid is set by EditSupplier
    // before each opening.
    IBQuerySupplier = NewDataSet(QStringLiteral("select * from SUPPLIER where id = :inid"));
    IBQuerySupplier->ModifySQL = ModifyStatement();
    IBQuerySupplier->RefreshSQL = RefreshStatement();
    // The two lookup queries run in the read transaction of DBModule, not in the editor's own, so
    // DBModule must exist before the form is built.
    IBQueryEXPORTNAKLMODE = std::make_unique<TIBQuery>(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
    IBQueryEXPORTNAKLMODE->SetSQL(QStringLiteral("select ID, NAME from EXPORTNAKLFORMATS order by NAME"));
    IBQueryDopInfoFormats = std::make_unique<TIBQuery>(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
    // No order is asked for here, so the entries come as the server returns them. FillLookup needs
    // the columns ID and NAME in the result.
    IBQueryDopInfoFormats->SetSQL(QStringLiteral("select * from DOPINFOFORMATS"));

    // Created with the form as parent; a widget later put into the layout of a group box is
    // reparented to that box by Qt, which then owns it.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto tool = [this](const char *name, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        return b;
    };

    DBEditID = edit("DBEditID");
    // ID and NAME are not in EditedColumns, so a text typed here could not reach the table.
    DBEditID->setReadOnly(true);
    DBEditName = edit("DBEditName");
    DBEditName->setReadOnly(true);
    ColorBox1 = new QComboBox(this);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    for (const TNamedColor &c : StandardColors)
        ColorBox1->addItem(ColorIcon(c.Value), QString::fromUtf8(c.Name), c.Value);
    // Has no link to SACTIVE: EditSupplier sets the box, ActiveDiffers compares it and
    // BitBtnSaveClick writes it.
    CheckBoxActive = new QCheckBox(QStringLiteral("Активен"), this);
    CheckBoxActive->setObjectName(QStringLiteral("CheckBoxActive"));
    DBEditComment = edit("DBEditComment");
    DBTextPriceDate = new QLabel(this);
    DBTextPriceDate->setObjectName(QStringLiteral("DBTextPriceDate"));
    DBTextPriceTime = new QLabel(this);
    DBTextPriceTime->setObjectName(QStringLiteral("DBTextPriceTime"));

    // Builds a titled box of radio buttons, returns the box for the layout and hands the button
    // group back through the last parameter for the data link.
    auto radioGroup = [this](const char *name, const QString &title, const QStringList &captions,
                             QButtonGroup *&group) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(QLatin1String(name));
        group = new QButtonGroup(this);
        // The box and the group share one object name, so a search by name has to give the type
        // too.
        group->setObjectName(QLatin1String(name));
        auto *layout = new QVBoxLayout(box);
        for (int i = 0; i < captions.size(); ++i) {
            auto *r = new QRadioButton(captions[i], box);
            // The explicit id is the caption's position, from 0. Without it QButtonGroup would
            // hand out negative ids, and the value lists of the Radio links would have nothing to
            // match.
            group->addButton(r, i);
            layout->addWidget(r);
        }
        return box;
    };
    QGroupBox *receiveBox = radioGroup("DBRadioGroupReceive", QStringLiteral("Получение данных"),
                                       {QStringLiteral("По эл.почте из \"индивидуально\" ящика"),
                                        QStringLiteral("По эл. почте из \"общего\" ящика"),
                                        QStringLiteral("Из программы заказов")},
                                       DBRadioGroupReceive);
    QGroupBox *sendBox = radioGroup("DBRadioGroupSend", QStringLiteral("Отправка данных"),
                                    {QStringLiteral("По эл.почте из \"индивидуально\" ящика"),
                                     QStringLiteral("По эл.почте через \"общий\" ящик"),
                                     QStringLiteral("В программу заказов")},
                                    DBRadioGroupSend);
    DBEditZakazEmail = edit("DBEditZakazEmail");
    DBEditCopyMail = edit("DBEditCopyMail");
    DBEditEmailAddr = edit("DBEditEmailAddr");
    DBEditSmtpSrv = edit("DBEditSmtpSrv");
    DBEditPopSrv = edit("DBEditPopSrv");
    DBEditUser = edit("DBEditUser");
    DBEditPass = edit("DBEditPass");
    DBEditPass->setEchoMode(QLineEdit::Password);

    DBLookupExportNaklMode = new QComboBox(this);
    DBLookupExportNaklMode->setObjectName(QStringLiteral("DBLookupExportNaklMode"));
    DBEditExportNaklPath = edit("DBEditExportNaklPath");
    SpeedButtonExportNaklPath = tool("SpeedButtonExportNaklPath", QStringLiteral("..."));
    DBCheckBoxExportNaklAuto = new QCheckBox(QStringLiteral("Авто экспорт накладных"), this);
    DBCheckBoxExportNaklAuto->setObjectName(QStringLiteral("DBCheckBoxExportNaklAuto"));

    DBLookupDopInfoFormat = new QComboBox(this);
    DBLookupDopInfoFormat->setObjectName(QStringLiteral("DBLookupDopInfoFormat"));
    // The lookup list holds only rows of DOPINFOFORMATS and no blank entry, so taking a choice
    // back needs a button of its own.
    SpeedButtonClearDopInfoFormat = tool("SpeedButtonClearDopInfoFormat", QStringLiteral("X"));
    DBEditDopInfoFileName = edit("DBEditDopInfoFileName");
    // The name comes from the file dialog or is emptied by the button beside it; the export folder
    // above can be typed as well.
    DBEditDopInfoFileName->setReadOnly(true);
    SpeedButtonDopInfoFileName = tool("SpeedButtonDopInfoFileName", QStringLiteral("..."));
    SpeedButtonClearDopInfoFileName = tool("SpeedButtonClearDopInfoFileName", QStringLiteral("X"));

    // Typed figures are read by the shared number reader within their ranges.
    DBSpinPriority = new TNumberSpinBox(PriorityRule, this);
    DBSpinPriority->setObjectName(QStringLiteral("DBSpinPriority"));
    // One step is the smallest change that the two decimals of PriorityRule can show.
    DBSpinPriority->setSingleStep(0.01);
    DBSpinMinOrderCount = new TNumberSpinBox(MinOrderCountRule, this);
    DBSpinMinOrderCount->setObjectName(QStringLiteral("DBSpinMinOrderCount"));
    DBSpinMinOrderSum = new TNumberSpinBox(MinOrderSumRule, this);
    DBSpinMinOrderSum->setObjectName(QStringLiteral("DBSpinMinOrderSum"));
    DBEditOrderExt = edit("DBEditOrderExt");
    DBComboOrderFSep = new QComboBox(this);
    DBComboOrderFSep->setObjectName(QStringLiteral("DBComboOrderFSep"));
    // The character is both the caption and the item data, so the list needs no translation
    // between what is shown and what is kept.
    for (const QString &s : {QStringLiteral("*"), QStringLiteral("."), QStringLiteral(",")})
        DBComboOrderFSep->addItem(s, s);
    DBComboAddManufCode = new QComboBox(this);
    DBComboAddManufCode->setObjectName(QStringLiteral("DBComboAddManufCode"));
    // The position in this list is the item data and so the value kept in ADDMANUFCODE: the first
    // caption is 0, the last 3. Reordering the captions or putting one in between would change the
    // meaning of rows already saved; a new one belongs at the end.
    const QStringList layouts{QStringLiteral("М-Аптека плюс"),
                              QStringLiteral("М-Аптека + Код производителя (для Катрена) "),
                              QStringLiteral("М-Аптека + Доп код  (для Роста) "),
                              QStringLiteral("М-Аптека + Дробный код - Код1 ТОЧКА Код2   (для Агро) ")};
    for (int i = 0; i < layouts.size(); ++i)
        DBComboAddManufCode->addItem(layouts[i], i);
    NarrowCombo(DBComboAddManufCode, 30);

    // Fills both button pointers, so it has to run before the buttons are laid out and connected
    // below.
    CreateButtons(BitBtnSave, BitBtnClose);

    // ---- layout
    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Ном."), this), 0, 0);
    top->addWidget(DBEditID, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Наименование"), this), 0, 2);
    top->addWidget(DBEditName, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Цвет прайса"), this), 1, 0);
    top->addWidget(ColorBox1, 1, 1);
    top->addWidget(CheckBoxActive, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Примечание:"), this), 2, 0);
    top->addWidget(DBEditComment, 2, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Дата прайса:"), this), 3, 0);
    top->addWidget(DBTextPriceDate, 3, 1);
    top->addWidget(new QLabel(QStringLiteral("Время прайса:"), this), 3, 2);
    top->addWidget(DBTextPriceTime, 3, 3);
    // Spare width goes to the column of the name; the comment spans columns 1 to 3 and widens with
    // it.
    top->setColumnStretch(3, 1);

    auto *exchange = new QGroupBox(QStringLiteral("Обмен данными"), this);
    auto *exLayout = new QGridLayout(exchange);
    // Each radio box spans both columns, so the captions and address fields below it still line
    // up.
    exLayout->addWidget(receiveBox, 0, 0, 1, 2);
    exLayout->addWidget(sendBox, 1, 0, 1, 2);
    exLayout->addWidget(new QLabel(QStringLiteral("Адрес для заявок:"), exchange), 2, 0);
    exLayout->addWidget(DBEditZakazEmail, 2, 1);
    exLayout->addWidget(new QLabel(QStringLiteral("Адрес для копий:"), exchange), 3, 0);
    exLayout->addWidget(DBEditCopyMail, 3, 1);

    auto *mailbox = new QGroupBox(QStringLiteral("Почтовый ящика \"индивидуальный\" "), this);
    auto *mbLayout = new QGridLayout(mailbox);
    mbLayout->addWidget(new QLabel(QStringLiteral("Адрес эл. почты:"), mailbox), 0, 0);
    mbLayout->addWidget(DBEditEmailAddr, 0, 1);
    mbLayout->addWidget(new QLabel(QStringLiteral("SMTP сервер:"), mailbox), 1, 0);
    mbLayout->addWidget(DBEditSmtpSrv, 1, 1);
    mbLayout->addWidget(new QLabel(QStringLiteral("POP3 сервер"), mailbox), 2, 0);
    mbLayout->addWidget(DBEditPopSrv, 2, 1);
    mbLayout->addWidget(new QLabel(QStringLiteral("Пользователь"), mailbox), 3, 0);
    mbLayout->addWidget(DBEditUser, 3, 1);
    mbLayout->addWidget(new QLabel(QStringLiteral("Пароль"), mailbox), 4, 0);
    mbLayout->addWidget(DBEditPass, 4, 1);

    auto *nakl = new QGroupBox(QStringLiteral("Накладные"), this);
    auto *nLayout = new QGridLayout(nakl);
    nLayout->addWidget(new QLabel(QStringLiteral("Формат экспорта накл:"), nakl), 0, 0);
    nLayout->addWidget(DBLookupExportNaklMode, 0, 1, 1, 2);
    nLayout->addWidget(new QLabel(QStringLiteral("Каталог экспорта накл.:"), nakl), 1, 0);
    nLayout->addWidget(DBEditExportNaklPath, 1, 1);
    nLayout->addWidget(SpeedButtonExportNaklPath, 1, 2);
    nLayout->addWidget(DBCheckBoxExportNaklAuto, 2, 1);

    auto *dopInfo = new QGroupBox(QStringLiteral("Доп. информация о товарах"), this);
    auto *dLayout = new QGridLayout(dopInfo);
    dLayout->addWidget(new QLabel(QStringLiteral("Формат экспорта доп.иныо."), dopInfo), 0, 0);
    dLayout->addWidget(DBLookupDopInfoFormat, 0, 1);
    dLayout->addWidget(SpeedButtonClearDopInfoFormat, 0, 2);
    dLayout->addWidget(new QLabel(QStringLiteral("Файл экспорта доп.инфо."), dopInfo), 1, 0);
    dLayout->addWidget(DBEditDopInfoFileName, 1, 1);
    // Two buttons share one grid cell, which leaves this grid at three columns like the one for
    // invoices.
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addWidget(SpeedButtonDopInfoFileName);
    fileButtons->addWidget(SpeedButtonClearDopInfoFileName);
    dLayout->addLayout(fileButtons, 1, 2);

    auto *order = new QGridLayout;
    order->addWidget(new QLabel(QStringLiteral("Приоритет (%)"), this), 0, 0);
    order->addWidget(DBSpinPriority, 0, 1);
    order->addWidget(TwoLines(QStringLiteral("Минимальное кол-во"), QStringLiteral("позиций в заказе"), this), 0, 2);
    order->addWidget(DBSpinMinOrderCount, 0, 3);
    order->addWidget(TwoLines(QStringLiteral("Минимальная сумма"), QStringLiteral("заказа"), this), 1, 0);
    order->addWidget(DBSpinMinOrderSum, 1, 1);
    order->addWidget(TwoLines(QStringLiteral("Расширение файла"), QStringLiteral("\"заказа\""), this), 1, 2);
    order->addWidget(DBEditOrderExt, 1, 3);
    order->addWidget(TwoLines(QStringLiteral("Разделитель дробной"), QStringLiteral("части в \"заказе\""), this),
                     2, 0);
    order->addWidget(DBComboOrderFSep, 2, 1);
    order->addWidget(new QLabel(QStringLiteral("Формат заказа"), this), 3, 0);
    order->addWidget(DBComboAddManufCode, 3, 1, 1, 3);

    auto *buttons = new QHBoxLayout;
    // The stretch in front pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(BitBtnSave);
    buttons->addWidget(BitBtnClose);

    // Two columns, so that a large desktop font still leaves the editor within a 1024x768 screen:
    // exchange and mailbox at the left, invoices, goods information and orders at the right.
    auto *left = new QVBoxLayout;
    left->addWidget(exchange);
    left->addWidget(mailbox);
    // The stretch at the bottom takes the difference in height between the columns, so the boxes
    // stay together at the top.
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(nakl);
    right->addWidget(dopInfo);
    right->addLayout(order);
    right->addStretch(1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // This layout is installed on the form and takes over the nested ones, which have no parent
    // until they are added.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    // ---- data links
    FLinks = std::make_unique<TDBLinks>(IBQuerySupplier);
    // A column bound here for editing must also stand in EditedColumns, or its change would be
    // missing from the update statement.
    FLinks->Edit(DBEditID, QStringLiteral("ID"));
    FLinks->Edit(DBEditName, QStringLiteral("NAME"));
    FLinks->Edit(DBEditComment, QStringLiteral("COMMENT"));
    FLinks->Label(DBTextPriceDate, QStringLiteral("LASTPRICEDATE"));
    FLinks->Label(DBTextPriceTime, QStringLiteral("LASTPRICETIME"));
    // Buttons 0, 1 and 2 stand for the column values 0, 2 and 1: the second caption, the shared
    // mailbox, is kept as 2 and the third, the order program, as 1. The captions and this list
    // have to be changed together; the same holds for the sending modes below.
    FLinks->Radio(DBRadioGroupReceive, QStringLiteral("RECEIVE_MAIL_MODE"), {0, 2, 1});
    FLinks->Radio(DBRadioGroupSend, QStringLiteral("SEND_MAIL_MODE"), {0, 2, 1});
    FLinks->Edit(DBEditZakazEmail, QStringLiteral("ZAKAZEMAIL"));
    FLinks->Edit(DBEditCopyMail, QStringLiteral("COPYMAIL"));
    FLinks->Edit(DBEditEmailAddr, QStringLiteral("EMAILADDR"));
    FLinks->Edit(DBEditSmtpSrv, QStringLiteral("EMAILSMTPSRV"));
    FLinks->Edit(DBEditPopSrv, QStringLiteral("EMAILPOPSRV"));
    FLinks->Edit(DBEditUser, QStringLiteral("EMAILUSER"));
    FLinks->Edit(DBEditPass, QStringLiteral("EMAILPASS"));
    FLinks->Combo(DBLookupExportNaklMode, QStringLiteral("EXPORTNAKLMODE"));
    FLinks->Edit(DBEditExportNaklPath, QStringLiteral("EXPORTNAKLPATH"));
    // A ticked box is kept as 1 and an empty one as 0.
    FLinks->Check(DBCheckBoxExportNaklAuto, QStringLiteral("EXPORTNAKLAUTO"), 1, 0);
    FLinks->Combo(DBLookupDopInfoFormat, QStringLiteral("DOPINFOFORMAT"));
    FLinks->Edit(DBEditDopInfoFileName, QStringLiteral("DOPINFOFILENAME"));
    FLinks->Spin(DBSpinPriority, QStringLiteral("SPRIORITY"));
    FLinks->Spin(DBSpinMinOrderCount, QStringLiteral("MINORDERCOUNT"));
    FLinks->Spin(DBSpinMinOrderSum, QStringLiteral("MINORDERSUM"));
    FLinks->Edit(DBEditOrderExt, QStringLiteral("ORDEREXT"));
    FLinks->Combo(DBComboOrderFSep, QStringLiteral("ORDERFSEP"));
    FLinks->Combo(DBComboAddManufCode, QStringLiteral("ADDMANUFCODE"));
    // The colour has no link of its own, because a value outside the standard list needs a new
    // entry first. These two signals bring the box up to date when the row changes or the dataset
    // is reset.
    connect(IBQuerySupplier, &TIBDataSet::rowChanged, this, [this] { ShowColor(); });
    connect(IBQuerySupplier, &TIBDataSet::dataReset, this, [this] { ShowColor(); });

    connect(BitBtnSave, &QPushButton::clicked, this, &TSupplersEditForm::BitBtnSaveClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &TSupplersEditForm::BitBtnCloseClick);
    // The activated signal comes only from a choice by the user. With currentIndexChanged, the
    // setCurrentIndex call in ShowColor would write to the row just by showing it.
    connect(ColorBox1, &QComboBox::activated, this, &TSupplersEditForm::ColorBox1Select);
    connect(SpeedButtonExportNaklPath, &QToolButton::clicked, this,
            &TSupplersEditForm::SpeedButtonExportNaklPathClick);
    connect(SpeedButtonDopInfoFileName, &QToolButton::clicked, this,
            &TSupplersEditForm::SpeedButtonDopInfoFileNameClick);
    connect(SpeedButtonClearDopInfoFileName, &QToolButton::clicked, this,
            &TSupplersEditForm::SpeedButtonClearDopInfoFileNameClick);
    connect(SpeedButtonClearDopInfoFormat, &QToolButton::clicked, this,
            &TSupplersEditForm::SpeedButtonClearDopInfoFormatClick);
}

TSupplersEditForm::~TSupplersEditForm()
{
    // The links were built on the dataset, so they go before it. Left to the member's own
    // destruction, they would outlive it, since members are destroyed after this body.
    FLinks.reset();
    delete IBQuerySupplier;
    IBQuerySupplier = nullptr;
    // If the pointer already names another editor, it is left alone.
    if (SupplersEditForm == this)
        SupplersEditForm = nullptr;
}

// Rebuilds the list from the table, with NAME as the caption and the number ID as item data. An
// empty table leaves an empty list.
void TSupplersEditForm::FillLookup(QComboBox *Combo, TIBQuery &Query)
{
    NarrowCombo(Combo);
    // EditSupplier fills the lists on each call; without clearing, a second call would double the
    // entries.
    Combo->clear();
    // Closing first makes Open run the query again, so formats added since the last load appear.
    Query.Close();
    Query.Open();
    for (; !Query.Eof(); Query.Next())
        Combo->addItem(Query.FieldByName(QStringLiteral("NAME")).AsString(),
                       Query.FieldByName(QStringLiteral("ID")).AsInteger());
    Query.Close();
}

// On success the transaction is left running for the time of the editing. On an exception the work
// is dropped, the error is logged and the result is false.
bool TSupplersEditForm::EditSupplier(int ID)
{
    try {
        // The lists are filled before the row is opened, so that the linked boxes already have the
        // entry for the value that arrives.
        FillLookup(DBLookupExportNaklMode, *IBQueryEXPORTNAKLMODE);
        FillLookup(DBLookupDopInfoFormat, *IBQueryDopInfoFormats);
        IBTransactionRW->StartTransaction();
        // An already open dataset is closed first, so that Open runs with the new inid.
        IBQuerySupplier->Close();
        IBQuerySupplier->ParamByName(QStringLiteral("inid")).SetAsInteger(ID);
        IBQuerySupplier->Open();
        // A missing row takes the same way out as a database error, through the catch below. For
        // ID 17 the text is "Поставщик 17 не найден"; toStdString encodes it as UTF-8 and the
        // catch decodes it with fromUtf8.
        if (IBQuerySupplier->IsEmpty())
            throw std::runtime_error(QStringLiteral("Поставщик %1 не найден").arg(ID).toStdString());
        // Set only once the row is found; after a failed load it keeps its former value.
        SupplierID = IBQuerySupplier->FieldByName(QStringLiteral("ID")).AsInteger();
        ShowColor();
        // Only the value 1 ticks the box.
        CheckBoxActive->setChecked(IBQuerySupplier->FieldByName(QStringLiteral("SACTIVE")).AsInteger() == 1);
        setWindowTitle(IBQuerySupplier->FieldByName(QStringLiteral("NAME")).AsString());
        return true;
    } catch (const std::exception &e) {
        // This can be reached before StartTransaction has run, when a lookup query fails, so
        // DropWork has to cope with work that was never begun.
        DropWork();
        GlobalVars->WriteErrorLog(SupplersModule, QStringLiteral("EditSupplier"), QString::fromUtf8(e.what()), true);
        return false;
    }
}

// Selects the entry for the row's COLOR, adding one if the value is not in the list. The signals
// can also arrive while the dataset is closed or empty; then the box is left as it is.
void TSupplersEditForm::ShowColor()
{
    if (!IBQuerySupplier->Active() || IBQuerySupplier->IsEmpty())
        return;
    TIBField &f = IBQuerySupplier->FieldByName(QStringLiteral("COLOR"));
    int value = f.AsInteger();
    int index = ColorBox1->findData(value);
    // A value outside the list gets a swatch and a hexadecimal caption of six digits, blue first:
    // 33023 becomes "#0080ff", which is red 255 with green 128. The entry stays in the list, so
    // findData finds it next time and it is not added twice.
    if (index < 0) {
        ColorBox1->addItem(ColorIcon(value), QStringLiteral("#%1").arg(value, 6, 16, QLatin1Char('0')), value);
        index = ColorBox1->count() - 1;
    }
    // A null colour shows no selection, whatever number AsInteger gave for it.
    ColorBox1->setCurrentIndex(f.IsNull() ? -1 : index);
}

// Puts the number behind the chosen entry into the row through the links; it reaches the table
// when the form is saved. A negative index, meaning no entry, is ignored.
void TSupplersEditForm::ColorBox1Select(int Index)
{
    if (Index >= 0 && IBQuerySupplier->Active())
        FLinks->SetField(QStringLiteral("COLOR"), ColorBox1->itemData(Index));
}

// Compares the row with the box: 1 with an empty box or 0 with a ticked one gives true, 1 with a
// ticked box false. With no row loaded nothing can differ.
bool TSupplersEditForm::ActiveDiffers() const
{
    if (!IBQuerySupplier->Active() || IBQuerySupplier->IsEmpty())
        return false;
    int active = IBQuerySupplier->FieldByName(QStringLiteral("SACTIVE")).AsInteger();
    return (active == 1 && !CheckBoxActive->isChecked()) || (active == 0 && CheckBoxActive->isChecked());
}

// Ticking the box does not touch the dataset, so the test of the base class cannot see that change
// and it is added here.
bool TSupplersEditForm::IsChanged() const
{
    return TEditorForm::IsChanged() || ActiveDiffers();
}

void TSupplersEditForm::BitBtnSaveClick()
{
    // A text that fails the check keeps the form open, before anything is written.
    if (!FLinks->CheckTexts())
        return;
    try {
        // The activity goes into the dataset just before SaveWork, so it is saved together with
        // the other columns. Edit comes first because the user may have changed nothing else, and
        // the row is then not yet being edited.
        if (ActiveDiffers()) {
            IBQuerySupplier->Edit();
            IBQuerySupplier->FieldByName(QStringLiteral("SACTIVE")).SetAsInteger(CheckBoxActive->isChecked() ? 1 : 0);
        }
        SaveWork(false);
        // Reached only if SaveWork did not throw, so Accepted means the save went through.
        done(QDialog::Accepted);
    } catch (const std::exception &e) {
        // Refused because of another workstation: the editor stays with what was typed, to try again.
        if (ReportDBError(SupplersModule, QStringLiteral("Init"), e, this) == EIBError::TRefusal::None)
            done(QDialog::Rejected);
    }
}

// QDialog would answer Escape by rejecting the dialog at once; here a plain Escape does the same
// as the close button. With a modifier held, the key goes to QDialog like the others.
void TSupplersEditForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtnCloseClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSupplersEditForm::SpeedButtonExportNaklPathClick()
{
    QString current = DBEditExportNaklPath->text().trimmed();
    // Changes the working directory of the whole process, not just of the dialog, so relative
    // paths elsewhere follow it. It is done only if the typed folder exists.
    if (!current.isEmpty() && QFileInfo(current).isDir())
        QDir::setCurrent(current);
    QString folder = Dialogs::FolderName(QString(), current, this);
    // An empty result means nothing was chosen, and the column keeps its value.
    if (folder.isEmpty())
        return;
    // Trailing separators of both kinds are cut, so "/data/out//" is kept as "/data/out". The size
    // test leaves the last character, so the root "/" stays whole.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    FLinks->SetField(QStringLiteral("EXPORTNAKLPATH"), folder);
}

void TSupplersEditForm::SpeedButtonDopInfoFileNameClick()
{
    QString current = DBEditDopInfoFileName->text().trimmed();
    QString dir;
    // Only a file that exists gives the dialog its starting folder; otherwise the folder is passed
    // empty.
    if (!current.isEmpty() && QFileInfo(current).isFile())
        dir = QFileInfo(current).absolutePath();
    QString file = Dialogs::OpenFileName(QString(), dir, QString(), this);
    if (file.isEmpty())
        return;
    // The path is stored in absolute form, so it does not depend on the working directory, which
    // the folder button above can change.
    FLinks->SetField(QStringLiteral("DOPINFOFILENAME"), QFileInfo(file).absoluteFilePath());
}

// The box is read-only, so this button is how the user empties the name.
void TSupplersEditForm::SpeedButtonClearDopInfoFileNameClick()
{
    FLinks->SetField(QStringLiteral("DOPINFOFILENAME"), QString());
}

// Stores the number 0 and not null, so code that reads DOPINFOFORMAT has to expect 0 as well as
// the ID of a format.
void TSupplersEditForm::SpeedButtonClearDopInfoFormatClick()
{
    FLinks->SetField(QStringLiteral("DOPINFOFORMAT"), 0);
}
