// The printed order: the title of one order, its lines with running numbers and sums, and the
// total; as one list, one supplier part, or one section per supplier part with a sum per section.
// The order is read through the read transaction every time the report is produced.
#pragma once
#include "core/report/ReportLayout.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class QWidget;

class TPFOrder : public QObject {
    Q_OBJECT
public:
    explicit TPFOrder(QObject *Owner = nullptr);
    ~TPFOrder() override;

    // Set by the order document.
    int OrderID = 0;
    int SupplierID = 0;      // 0: every part
    QString SortField;       // one of SortableFields(); empty: the database's order
    bool SortDesc = false;
    bool GroupBySupplier = false;

    // Running values of the last production.
    int LineNo = 1;
    double GroupSum = 0;
    double TotalSum = 0;

    // The line columns the printed lines may be ordered by (the order document's sortable columns).
    static QStringList SortableFields();
    // "order by <column> [desc]" of the order lines for one of SortableFields (empty for an empty
    // Field); any other name raises std::invalid_argument.
    static QString LinesOrderBy(const QString &Field, bool Desc);

    // (Re)reads the lines: of the part of Section's supplier when grouped (Section >= 0), else of
    // SupplierID or all. A SortField outside SortableFields raises std::invalid_argument.
    void OpenBody(int SectionSupplierID = -1);

    // Lays the report out, reading the order again.
    TReportDocument Prepare();
    // Shows the print preview, which offers saving as text and as CSV with ";"; returns when it is closed.
    int Preview(QWidget *Parent = nullptr);

    // "Заказ на поставку товара: № ..." of the title read.
    QString TitleLine() const;

    // What was read: the title, the sections (parts) and the lines read last.
    QVariantMap Summary;
    std::vector<QVariantMap> Headers;
    std::vector<QVariantMap> Body;
};

extern TPFOrder *PFOrder;
