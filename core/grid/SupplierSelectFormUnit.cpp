/*
 * Offers the active suppliers as a check list, coloured by the age of their last price list, and
 * writes the ticked IDs into a list owned by the caller. SupplierIDs has to be set before the
 * dialog is shown, because each show runs FormShow, which queries the suppliers anew, ticks those
 * wanted and remembers the result in ShownIDs. SpeedButton1Click compares the ticks with ShownIDs
 * and accepts only after rewriting the caller's list; otherwise the dialog is rejected and the
 * list stays as it was.
 */
#include "core/grid/SupplierSelectFormUnit.h"

#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TSupplierSelectForm *SupplierSelectForm = nullptr;

TSupplierSelectForm::TSupplierSelectForm(TIBDatabase *database, TIBTransaction *transaction, QWidget *parent)
    : QDialog(parent), IBQuerySuppliers(database, transaction)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("SupplierSelectForm"));
    setWindowTitle(QStringLiteral("Поставщики"));
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    SpeedButton1 = new QPushButton(QStringLiteral("Принять"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("Отменить"), this);
    SpeedButton3 = new QPushButton(this);
    SpeedButton4 = new QPushButton(this);
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    SpeedButton4->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CheckListBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton4);
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    layout->addLayout(buttons);
    resize(360, 420);
    connect(SpeedButton1, &QPushButton::clicked, this, &TSupplierSelectForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TSupplierSelectForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TSupplierSelectForm::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TSupplierSelectForm::SpeedButton4Click);
    // The sort by name also fixes the order in which TickedIDs joins the IDs.
    IBQuerySuppliers.SetSQL(QStringLiteral("select ID, NAME, LASTPRICECOUNT, LASTPRICEDATE from SUPPLIER "
                                           "where SACTIVE = 1 order by NAME"));
}

TSupplierSelectForm::~TSupplierSelectForm()
{
    // The global is cleared only if it points to this form, so destroying another instance leaves
    // it alone.
    if (SupplierSelectForm == this)
        SupplierSelectForm = nullptr;
}

void TSupplierSelectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Gives 0 for today, 1 for a day's difference and 2 for anything older or for no date. The
// difference is taken without its sign, so a date one day ahead also gives 1.
QChar TSupplierSelectForm::AgeDigit(const QDate &lastPriceDate, const QDate &today)
{
    if (!lastPriceDate.isValid())
        return QLatin1Char('2');
    const qint64 days = std::abs(lastPriceDate.daysTo(today));
    return days == 0 ? QLatin1Char('0') : days == 1 ? QLatin1Char('1') : QLatin1Char('2');
}

void TSupplierSelectForm::FormShow()
{
    CheckListBox1->clear();
    // No list and an empty list are treated alike: both tick every supplier.
    const QStringList wanted = SupplierIDs ? *SupplierIDs : QStringList();
    const QDate today = QDate::currentDate();
    try {
        IBQuerySuppliers.Close();
        IBQuerySuppliers.Open();
    } catch (const EIBError &e) {
        // Without GlobalVars there is no log to write to, so the message goes to a dialog. Either
        // way the check list stays empty.
        if (GlobalVars)
            GlobalVars->WriteErrorLog(QStringLiteral("SupplierSelectFormUnit"), QStringLiteral("FormShow"), e.Message(), true);
        else
            Dialogs::ShowError(e.Message(), this);
        return;
    }
    for (; !IBQuerySuppliers.Eof(); IBQuerySuppliers.Next()) {
        const int id = IBQuerySuppliers.FieldByName(QStringLiteral("ID")).AsInteger();
        const QString name = IBQuerySuppliers.FieldByName(QStringLiteral("NAME")).AsString().trimmed();
        const TIBField &count = IBQuerySuppliers.FieldByName(QStringLiteral("LASTPRICECOUNT"));
        const QDate date = IBQuerySuppliers.FieldByName(QStringLiteral("LASTPRICEDATE")).AsDate();
        const QChar age = AgeDigit(date, today);
        // A supplier that never had a price list shows its name alone.
        QString text = age + name;
        if (date.isValid() || !count.IsNull())
            text += QLatin1Char(' ') + count.AsString() + QStringLiteral(" от ") + FormatSettings().DateToStr(date);
        // The stored text keeps the age digit in front, while the list shows it without: "2Alfa"
        // appears as "Alfa".
        auto *item = new QListWidgetItem(text.mid(1), CheckListBox1);
        item->setData(IDRole, id);
        item->setData(TextRole, text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setForeground(Qt::black);
        if (age == QLatin1Char('1'))
            item->setBackground(ColorFromBGR(0xB0B0FF));
        else if (age == QLatin1Char('2'))
            item->setBackground(ColorFromBGR(0x5555FF));
        // IDs are compared as text, so the caller's entries must be plain decimal numbers: "12"
        // matches supplier 12, " 12" does not.
        const bool ticked = wanted.isEmpty() || wanted.contains(QString::number(id));
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    IBQuerySuppliers.Close();
    // ShownIDs is rebuilt from the ticks, not copied from the caller: wanted IDs 7, 3 and 99, with
    // only 3 and 7 listed in that order, give "3,7", so accepting without a change is recognised.
    // For an empty list it stays empty although all are ticked, so accepting then writes out every
    // ID.
    ShownIDs = wanted.isEmpty() ? QString() : TickedIDs();
}

int TSupplierSelectForm::ItemID(int index) const
{
    return CheckListBox1->item(index)->data(IDRole).toInt();
}

QString TSupplierSelectForm::ItemText(int index) const
{
    return CheckListBox1->item(index)->data(TextRole).toString();
}

QString TSupplierSelectForm::TickedIDs() const
{
    QStringList ids;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            ids << QString::number(ItemID(i));
    return ids.join(QLatin1Char(','));
}

void TSupplierSelectForm::SpeedButton1Click()
{
    const QString s = TickedIDs();
    // Both strings are joined in list order, so comparing them as text is enough to find a change.
    if (s == ShownIDs || !SupplierIDs) {
        reject();
        return;
    }
    SupplierIDs->clear();
    // Splitting an empty string would give one empty entry instead of an empty list. Unticking
    // everything can thus leave the list empty, which the next show reads as all.
    if (!s.isEmpty())
        *SupplierIDs = s.split(QLatin1Char(','));
    accept();
}

void TSupplierSelectForm::SpeedButton2Click()
{
    reject();
}

void TSupplierSelectForm::SpeedButton3Click()
{
    // Changes the ticks only; the caller's list is not written until SpeedButton1Click.
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Checked);
}

void TSupplierSelectForm::SpeedButton4Click()
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
}
