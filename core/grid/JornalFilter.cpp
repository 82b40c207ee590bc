/*
 * Builds a journal's filter panel and carries its values between the controls, the stored settings
 * and the journal's query. The settings live outside the panel: FValues holds pointers to them, so
 * a choice is written straight into the owner's variables, which must outlive the panel. User
 * input goes through the setters, which emit Changed only when a value differs. Load goes the
 * other way, from settings to controls, without emitting Changed. SetParams reads the settings
 * alone, while RegisterHeader also needs the names shown in the boxes, so Load has to run before
 * it.
 */
#include "core/grid/JornalFilter.h"

#include "core/DBUnit.h"
#include "core/DockedForm.h"
#include "core/FormatSettings.h"
#include "core/grid/DBLinksUnit.h"
#include "core/ib/IBDataSet.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The calendar of a picker whose date is its minimum (which a picker of an optional date shows blank: no
// date) opens at today's month instead of the minimum's.
class TCalendarStart : public QObject {
public:
    // The filter is a child of the picker it points to, so it needs no separate deletion.
    explicit TCalendarStart(QDateEdit *Picker) : QObject(Picker), FPicker(Picker) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // Watched is cast to a calendar without a check, so this filter may be installed on a
        // calendar widget only.
        if (Event->type() == QEvent::Show && FPicker->date() == FPicker->minimumDate()) {
            const QDate today = QDate::currentDate();
            // This turns the page but selects no day, so the picker keeps its minimum, and with it
            // the meaning of no date, until the user picks one.
            static_cast<QCalendarWidget *>(Watched)->setCurrentPage(today.year(), today.month());
        }
        // False lets the calendar go on to handle its own show event.
        return false;
    }

private:
    QDateEdit *FPicker;
};

} // namespace

QDateEdit *NewDatePicker(QWidget *Parent, const char *Name)
{
    auto *picker = new QDateEdit(Parent);
    picker->setObjectName(QLatin1String(Name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The picker has a calendar widget only in calendar popup mode, so setCalendarPopup must come
    // before this call.
    picker->calendarWidget()->installEventFilter(new TCalendarStart(picker));
    return picker;
}

namespace {

QComboBox *NewLookup(QWidget *Parent, const char *Name)
{
    auto *box = new QComboBox(Parent);
    box->setObjectName(QLatin1String(Name));
    NarrowCombo(box, 12);
    return box;
}
} // namespace

TJornalFilter::TJornalFilter(const TValues &Values, QWidget *Parent)
    : QGroupBox(QStringLiteral("Фильтр журнала"), Parent), FValues(Values)
{
    setObjectName(QStringLiteral("GroupBoxFilter"));
    DBLookupComboBoxPoints = NewLookup(this, "DBLookupComboBoxPoints");
    DBLookupComboBoxSuppliers = NewLookup(this, "DBLookupComboBoxSuppliers");
    // Setting the index from code does not fire activated, which reports user choices only, so
    // each clear action also stores 0 itself. If the filter was 0 already, the setter finds no
    // difference and the journal is not told to reload.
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
    // Without a StatusID the three status members stay null, and later code tests either the box
    // or the pointer before using them.
    if (FValues.StatusID) {
        DBLookupComboBoxStatus = NewLookup(this, "DBLookupComboBoxStatus");
        CLEARSelStatus = NewAction(this, "CLEARSelStatus", "X", "Очистить", [this] {
            DBLookupComboBoxStatus->setCurrentIndex(-1);
            SetStatusFilter(0);
        });
        SpeedButtonClearStatus = new QToolButton(this);
        SpeedButtonClearStatus->setDefaultAction(CLEARSelStatus);
    }
    DateTimePicker1 = NewDatePicker(this, "DateTimePicker1");
    DateTimePicker2 = NewDatePicker(this, "DateTimePicker2");

    // Two rows, so that the journal fits a small screen: the boxes, then the period.
    auto *layout = new QGridLayout(this);
    int column = 0;
    // Each call takes three grid columns, label, stretching box and clear button. The first uses 0
    // to 2 and the second 3 to 5, leaving column at 6, which is the span of the period row below.
    const auto box = [&](const QString &Caption, QComboBox *Box, QToolButton *Clear) {
        layout->addWidget(new QLabel(Caption, this), 0, column++);
        layout->addWidget(Box, 0, column);
        layout->setColumnStretch(column++, 1);
        layout->addWidget(Clear, 0, column++);
    };
    box(QStringLiteral("Получатель:"), DBLookupComboBoxPoints, SpeedButtonClearPoint);
    box(QStringLiteral("Поставщик"), DBLookupComboBoxSuppliers, SpeedButtonClearSupplier);
    auto *period = new QHBoxLayout;
    if (DBLookupComboBoxStatus) {
        // The status opens the second row: three boxes in one row leave no room at a large font.
        period->addWidget(new QLabel(QStringLiteral("Статус"), this));
        period->addWidget(DBLookupComboBoxStatus);
        period->addWidget(SpeedButtonClearStatus);
        connect(DBLookupComboBoxStatus, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                SetStatusFilter(DBLookupComboBoxStatus->itemData(index).toInt());
        });
    }
    period->addWidget(new QLabel(QStringLiteral("Начало периода:"), this));
    period->addWidget(DateTimePicker1);
    period->addWidget(new QLabel(QStringLiteral("Конец периода"), this));
    period->addWidget(DateTimePicker2);
    period->addStretch(1);
    layout->addLayout(period, 1, 0, 1, column);

    // The ID comes from the item's data, not from its position, so the order of the rows in the
    // lookup does not matter.
    connect(DBLookupComboBoxPoints, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            SetPointFilter(DBLookupComboBoxPoints->itemData(index).toInt());
    });
    connect(DBLookupComboBoxSuppliers, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            SetSupplierFilter(DBLookupComboBoxSuppliers->itemData(index).toInt());
    });
    // Unlike activated, dateChanged also fires when code sets the date, so Load has to block the
    // pickers' signals.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TJornalFilter::SetBeginningDate);
    connect(DateTimePicker2, &QDateEdit::dateChanged, this, &TJornalFilter::SetEndDate);
}

void TJornalFilter::Load(const QString &PointsSQL, const QString &SuppliersSQL, bool KeepMissing,
                         const QString &StatusSQL)
{
    // Pairs each box with its statement and the setting it shows, so that one loop serves two
    // boxes or three.
    QList<std::tuple<QComboBox *, QString, int *>> lookups = {
        {DBLookupComboBoxPoints, PointsSQL, FValues.PointID},
        {DBLookupComboBoxSuppliers, SuppliersSQL, FValues.SupplierID},
    };
    if (DBLookupComboBoxStatus)
        lookups.append({DBLookupComboBoxStatus, StatusSQL, FValues.StatusID});
    for (const auto &[box, sql, stored] : lookups) {
        FillLookupCombo(box, &DBModule->IBDatabase, &DBModule->IBTransactionRead, sql);
        const QSignalBlocker block(box);
        // SelectLookupID gives the ID that the box ended up showing. When missing IDs are not
        // kept, it replaces the stored one: a stored 7 that is no longer listed becomes 0. This
        // bypasses the setters, so no Changed follows, and a query has to take its parameters
        // after Load to see the corrected value.
        const int shown = SelectLookupID(box, *stored);
        if (!KeepMissing)
            *stored = shown;
    }
    for (const auto &[picker, date] : {std::pair{DateTimePicker1, FValues.BeginningDate},
                                       std::pair{DateTimePicker2, FValues.EndDate}}) {
        // The setters must not run here: a picker may adjust a date to its own range, and that
        // would overwrite the stored date and emit Changed.
        const QSignalBlocker block(picker);
        picker->setDate(*date);
    }
}

namespace {
// Writes the value only if it differs and tells whether it did. Storing 7 over 7 returns false and
// the setter stays silent; storing 9 over 7 returns true and Changed goes out after the setting is
// updated, so a slot already reads the new value.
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

void TJornalFilter::SetStatusFilter(int ID)
{
    // The pointer is tested first because Store dereferences it; on a panel without a status box
    // the call does nothing.
    if (FValues.StatusID && Store(FValues.StatusID, ID))
        emit Changed();
}

QStringList TJornalFilter::RegisterHeader() const
{
    const TFormatSettings &fs = FormatSettings();
    QStringList lines{QString()};
    // The settings hold IDs only, so the name is taken from the box's current text. A filter of 0
    // means all and gets no line.
    if (*FValues.PointID != 0)
        lines << QStringLiteral("Получатель:    ") + DBLookupComboBoxPoints->currentText();
    if (*FValues.SupplierID != 0)
        lines << QStringLiteral("Поставщик:     ") + DBLookupComboBoxSuppliers->currentText();
    if (FValues.StatusID && *FValues.StatusID != 0)
        lines << QStringLiteral("Статус:        ") + DBLookupComboBoxStatus->currentText();
    lines << QStringLiteral("За период с  ") + fs.DateToStr(*FValues.BeginningDate) + QStringLiteral(" по ") +
                 fs.DateToStr(*FValues.EndDate);
    return lines;
}

// Copies the settings into the statement's parameters, so its SQL must already be set. The
// parameter inst is touched only with a status box, so a journal without one need not have it in
// its statement. A 0 is passed on as it is, and the statement itself has to treat it as all.
void TJornalFilter::SetParams(TIBDataSet *DataSet) const
{
    if (FValues.StatusID)
        DataSet->ParamByName(QStringLiteral("inst")).SetAsInteger(*FValues.StatusID);
    DataSet->ParamByName(QStringLiteral("inp")).SetAsInteger(*FValues.PointID);
    DataSet->ParamByName(QStringLiteral("ins")).SetAsInteger(*FValues.SupplierID);
    DataSet->ParamByName(QStringLiteral("ind1")).SetAsDate(*FValues.BeginningDate);
    DataSet->ParamByName(QStringLiteral("ind2")).SetAsDate(*FValues.EndDate);
}
