// Price labels (six across an A4 landscape page) and small stickers (twelve across) of a list of
// label records, laid out on the report renderer.
#pragma once
#include "core/report/ReportLayout.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// One printed label.
struct TLabelsForPtint {
    QString SupplierName;
    QString PointName;
    QString GoodsName;
    QString Country;
    QString Sery;
    QDate WLife;
    QString ManufName;
    int DocNom = 0;
    QDate DocDate;
    int OrderNom = 0;
    QDate OrderDate;
    QString InNom;
    QDate InDate;
    double Price = 0;
};

// Sorts by trimmed supplier name, then trimmed goods name, by character codes of code page 1251.
void SortLabels(QList<TLabelsForPtint> &Labels);

// "1 234-50 Руб."; empty when NoPrice or the price is 0.
QString LabelPriceText(double Price, bool NoPrice);
// Before printing Things ("ценники") with goods that have no price: a box names them and lets the
// user print the rest without them (true) or cancel (false). Nothing asked for an empty list.
bool LeaveOutUnpriced(const QStringList &Goods, const QString &Things, QWidget *Parent);
// The document line of a price label; InNomToLabels is setup.ini [PrintForms] inNomToLabels.
QString LabelDocText(const TLabelsForPtint &Label, bool FromOrder, bool InNomToLabels);
// The two-line document text of a sticker.
QString StickerDocText(const TLabelsForPtint &Label, bool InNomToLabels);

// Price labels.
class TPFLabelsForm : public QObject {
    Q_OBJECT
public:
    explicit TPFLabelsForm(QObject *Owner = nullptr);
    ~TPFLabelsForm() override;

    const QList<TLabelsForPtint> *Labels = nullptr; // not owned
    int LabelIndex = 0;
    bool NoPrice = false;
    bool FromOrder = false;

    void SetLabels(const QList<TLabelsForPtint> *List) { Labels = List; }
    // One label per record, 42 to a page.
    TReportDocument Prepare();
    int Preview(QWidget *Parent = nullptr);
};

// Stickers.
class TPFLabels1Form : public QObject {
    Q_OBJECT
public:
    explicit TPFLabels1Form(QObject *Owner = nullptr);
    ~TPFLabels1Form() override;

    const QList<TLabelsForPtint> *Labels = nullptr; // not owned
    int LabelIndex = 0;
    bool NoPrice = false;

    void SetLabels(const QList<TLabelsForPtint> *List) { Labels = List; }
    // One sticker per record, 204 to a page.
    TReportDocument Prepare();
    int Preview(QWidget *Parent = nullptr);
};

extern QPointer<TPFLabelsForm> PFLabelsForm;
extern QPointer<TPFLabels1Form> PFLabels1Form;
