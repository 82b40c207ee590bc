// The printed invoice: the lines of one stored invoice with the goods' current retail prices and
// the purchase and retail totals, read through the read transaction (the invoice as last saved).
#pragma once
#include "core/report/ReportLayout.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class QWidget;

class TPFNakl : public QObject {
    Q_OBJECT
public:
    explicit TPFNakl(QObject *Owner = nullptr);
    ~TPFNakl() override;

    // Set by the invoice document.
    int NaklID = 0;
    QString SortField; // one of SortableFields(); empty: the database's order
    bool SortDesc = false;

    // Running values of the last production.
    int LineNo = 1;
    double SupplierSum = 0;
    double RetailSum = 0;

    // The line columns the printed lines may be ordered by.
    static QStringList SortableFields();

    // Lays the report out; the invoice is read on the first production and kept for later ones.
    // A SortField outside SortableFields raises std::invalid_argument.
    TReportDocument Prepare();
    // Shows the print preview; returns when it is closed.
    int Preview(QWidget *Parent = nullptr);

    // "Накладная поставки товара №:..." of the header read.
    QString DocumentLine() const;

private:
    void Load();
    bool FLoaded = false;
    QVariantMap FHeader;
    std::vector<QVariantMap> FLines;
};

extern TPFNakl *PFNakl;
