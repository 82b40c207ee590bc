// The filter panel of a journal ("Фильтр журнала"): receiving point and supplier boxes with their
// clear buttons, optionally a status box, and the period, kept in the journal's settings fields of
// GlobalVars. The journal's statement takes them as :inp, :ins, :inst (0 = all), :ind1 and :ind2.
#pragma once
#include <QDate>
#include <QGroupBox>

class QAction;
class QComboBox;
class QDateEdit;
class QToolButton;
class TIBDataSet;

// A date picker with a calendar and the short date. Its calendar opens at today's month while the date is
// the picker's minimum (shown blank by a picker of an optional date).
QDateEdit *NewDatePicker(QWidget *Parent, const char *Name);

class TJornalFilter : public QGroupBox {
    Q_OBJECT
public:
    // The settings the panel reads and writes (not owned).
    struct TValues {
        int *PointID;
        int *SupplierID;
        QDate *BeginningDate;
        QDate *EndDate;
        int *StatusID = nullptr; // with a status box ("Статус") when set
    };
    TJornalFilter(const TValues &Values, QWidget *Parent);

    // Fills both boxes (rows with ID and NAME) and shows the stored filters. A stored ID the box
    // does not list still filters when KeepMissing, and becomes 0 (all) otherwise.
    // StatusSQL (rows with ID and NAME) fills the status box when there is one.
    void Load(const QString &PointsSQL, const QString &SuppliersSQL, bool KeepMissing,
              const QString &StatusSQL = QString());

    // Each stores a changed value and signals Changed.
    void SetPointFilter(int ID);
    void SetSupplierFilter(int ID);
    void SetBeginningDate(const QDate &Date);
    void SetEndDate(const QDate &Date);
    void SetStatusFilter(int ID);

    void SetParams(TIBDataSet *DataSet) const;

    // The left page-header lines of the journal's register: an empty line, a line per filter that
    // is set ("Получатель:    ", "Поставщик:     ", "Статус:        " and the shown name) and
    // "За период с  <begin> по <end>".
    QStringList RegisterHeader() const;

    QComboBox *DBLookupComboBoxPoints, *DBLookupComboBoxSuppliers;
    QToolButton *SpeedButtonClearPoint, *SpeedButtonClearSupplier;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QAction *CLEARSelPoint, *CLEARSelSupplier; // empty the box and filter by all
    QComboBox *DBLookupComboBoxStatus = nullptr;
    QToolButton *SpeedButtonClearStatus = nullptr;
    QAction *CLEARSelStatus = nullptr;

signals:
    void Changed();

private:
    TValues FValues;
};
