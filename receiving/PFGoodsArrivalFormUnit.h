// "Отчет по приходу товаров": the invoices of a period with their purchase and retail sums, markup
// and markup percent, and the totals.
#pragma once
#include "core/report/ReportLayout.h"

#include <QDate>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <vector>

class QWidget;

class TPFGoodsArrivalForm : public QObject {
    Q_OBJECT
public:
    explicit TPFGoodsArrivalForm(QObject *Owner = nullptr);

    int SupplierID = 0; // 0: all
    int PointID = 0;    // 0: all
    QDate DateFrom, DateTo;
    // Running totals of the last production.
    double TotalPurchase = 0;
    double TotalRetail = 0;

    // Reads the invoices (in a read-only snapshot of its own) and lays the report out; database errors throw.
    TReportDocument Prepare();
    int Preview(QWidget *Parent = nullptr);

    // The current retail price of every goods item of the period's invoices into CURRENT_PRICES, once each;
    // then the report's rows, its lines joined to those prices. Both take :ins, :inp, :d1 and :d2.
    static QString PricesSQL();
    static QString ReportSQL();
    // Markup as a percent of Base, rounded to 0.01 with halves away from zero; 0 when Base is 0.
    static double Percent(double Markup, double Base);

    // Runs between the prices and the rows (a test saves an invoice there).
    std::function<void()> AfterPrices;

private:
    std::vector<QVariantMap> FRows;
};
