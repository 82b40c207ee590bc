// Rack cards of an invoice: one card per invoice line, ten to an A4 portrait page.
#pragma once
#include "core/report/ReportLayout.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <vector>

class QWidget;

class TPFRackCard : public QObject {
    Q_OBJECT
public:
    explicit TPFRackCard(QObject *Owner = nullptr);
    ~TPFRackCard() override;

    int NaklId = 0;

    // Reads the invoice's lines (read transaction) and lays the cards out; database errors throw.
    TReportDocument Prepare();
    // Preview; a failing read is shown in an error box. Lines without a price are printed only
    // without them, after asking (LeaveOutUnpriced).
    int Preview(QWidget *Parent = nullptr);

private:
    void ReadLines();
    TReportDocument Layout();
    std::vector<QVariantMap> FLines;
};

extern QPointer<TPFRackCard> PFRackCard;
