#include "core/grid/JornalFilter.h"

#include "core/DBUnit.h"
#include "core/DockedForm.h"
#include "core/grid/DBLinksUnit.h"
#include "core/ib/IBDataSet.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

QDateEdit *NewDatePicker(QWidget *Parent, const char *Name)
{
    auto *picker = new QDateEdit(Parent);
    picker->setObjectName(QLatin1String(Name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return picker;
}

namespace {

QComboBox *NewLookup(QWidget *Parent, const char *Name)
{
    auto *box = new QComboBox(Parent);
    box->setObjectName(QLatin1String(Name));
    return box;
}
} // namespace

TJornalFilter::TJornalFilter(const TValues &Values, QWidget *Parent)
    : QGroupBox(QStringLiteral("Фильтр журнала"), Parent), FValues(Values)
{
    setObjectName(QStringLiteral("GroupBoxFilter"));
    DBLookupComboBoxPoints = NewLookup(this, "DBLookupComboBoxPoints");
    DBLookupComboBoxSuppliers = NewLookup(this, "DBLookupComboBoxSuppliers");
    CLEARSelPoint = NewAction(this, "CLEARSelPoint", "X", "Очистить", [this] {
        DBLookupComboBoxPoints->setCurrentIndex(-1);
        SetPointFilter(0);
    });
    CLEARSelSupplier = NewAction(this, "CLEARSelSupplier", "X", "Очистить", [this] {
        DBLookupComboBoxSuppliers->setCurrentIndex(-1);
        SetSupplierFilter(0);
    });
    SpeedButtonClearPoint = new QToolButton(this);
    SpeedButtonClearPoint->setDefaultAction(CLEARSelPoint);
    SpeedButtonClearSupplier = new QToolButton(this);
    SpeedButtonClearSupplier->setDefaultAction(CLEARSelSupplier);
    DateTimePicker1 = NewDatePicker(this, "DateTimePicker1");
    DateTimePicker2 = NewDatePicker(this, "DateTimePicker2");

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Получатель:"), this));
    layout->addWidget(DBLookupComboBoxPoints, 1);
    layout->addWidget(SpeedButtonClearPoint);
    layout->addWidget(new QLabel(QStringLiteral("Поставщик"), this));
    layout->addWidget(DBLookupComboBoxSuppliers, 1);
    layout->addWidget(SpeedButtonClearSupplier);
    layout->addWidget(new QLabel(QStringLiteral("Начало периода:"), this));
    layout->addWidget(DateTimePicker1);
    layout->addWidget(new QLabel(QStringLiteral("Конец периода"), this));
    layout->addWidget(DateTimePicker2);

    connect(DBLookupComboBoxPoints, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            SetPointFilter(DBLookupComboBoxPoints->itemData(index).toInt());
    });
    connect(DBLookupComboBoxSuppliers, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            SetSupplierFilter(DBLookupComboBoxSuppliers->itemData(index).toInt());
    });
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TJornalFilter::SetBeginningDate);
    connect(DateTimePicker2, &QDateEdit::dateChanged, this, &TJornalFilter::SetEndDate);
}

void TJornalFilter::Load(const QString &PointsSQL, const QString &SuppliersSQL, bool KeepMissing)
{
    const QList<std::tuple<QComboBox *, QString, int *>> lookups = {
        {DBLookupComboBoxPoints, PointsSQL, FValues.PointID},
        {DBLookupComboBoxSuppliers, SuppliersSQL, FValues.SupplierID},
    };
    for (const auto &[box, sql, stored] : lookups) {
        FillLookupCombo(box, &DBModule->IBDatabase, &DBModule->IBTransactionRead, sql);
        const QSignalBlocker block(box);
        const int shown = SelectLookupID(box, *stored);
        if (!KeepMissing)
            *stored = shown;
    }
    for (const auto &[picker, date] : {std::pair{DateTimePicker1, FValues.BeginningDate},
                                       std::pair{DateTimePicker2, FValues.EndDate}}) {
        const QSignalBlocker block(picker);
        picker->setDate(*date);
    }
}

namespace {
template <class T> bool Store(T *Field, const T &Value)
{
    if (*Field == Value)
        return false;
    *Field = Value;
    return true;
}
} // namespace

void TJornalFilter::SetPointFilter(int ID)
{
    if (Store(FValues.PointID, ID))
        emit Changed();
}

void TJornalFilter::SetSupplierFilter(int ID)
{
    if (Store(FValues.SupplierID, ID))
        emit Changed();
}

void TJornalFilter::SetBeginningDate(const QDate &Date)
{
    if (Store(FValues.BeginningDate, Date))
        emit Changed();
}

void TJornalFilter::SetEndDate(const QDate &Date)
{
    if (Store(FValues.EndDate, Date))
        emit Changed();
}

void TJornalFilter::SetParams(TIBDataSet *DataSet) const
{
    DataSet->ParamByName(QStringLiteral("inp")).SetAsInteger(*FValues.PointID);
    DataSet->ParamByName(QStringLiteral("ins")).SetAsInteger(*FValues.SupplierID);
    DataSet->ParamByName(QStringLiteral("ind1")).SetAsDate(*FValues.BeginningDate);
    DataSet->ParamByName(QStringLiteral("ind2")).SetAsDate(*FValues.EndDate);
}
