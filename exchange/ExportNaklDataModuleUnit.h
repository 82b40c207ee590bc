// Invoice export through text templates "nakl_<n>.tmp": the invoice loaded from the database
// (TExpNakl), the template read into its parts and the output file built from both.
//
// From the invoice window:       TExportNaklDataModule().ExportNakl(id, false);   // boxes
// After an automatic import:     AutoExportNakl(id, log);                          // log only
// (the incoming-file dispatcher calls ExportNaklAfterImport)
#pragma once
#include "core/LogProgress.h"

#include <QChar>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TFormatSettings;

// One invoice line as exported.
struct TExpNaklLine {
    int ID = 0;
    int NaklID = 0;
    QString GoodsName;
    QString GoodsCode;
    QString ManufName;
    int ManufCode = 0;
    QString Packing;
    QString Country;
    int Quantity = 0;
    double PricePsSNds = 0;
    double PricePrSNds = 0;
    double PricePsNoNds = 0;
    double PricePrNoNds = 0;
    double PricePs1NoNds = 0;
    int PNds = 0;
    QString Gtd;
    double SumSNds = 0;
    QString Sery;
    QString RNom;
    QString Organ;
    QDate SrtDate;
    QString SeryPr;
    QDate WLife;
    QString ShCod;
    QDate RegDate;
    double RPrice = 0;
    int Jvls = 0;
};

// A stored invoice: header values and lines.
class TExpNakl {
public:
    int ID = 0;
    int DocNom = 0;
    QDate DocDate;
    int PointID = 0;
    QString PointName;
    int SupplierID = 0;
    QString SupplierName;
    QString InNom;
    QDate InDate;
    QString InComment;
    QString Comment;
    double NaklSum = 0;
    double NaklSumNoNds = 0;
    double NaklSumNds = 0;
    QString Code1;
    QString Code2;
    std::vector<TExpNaklLine> Lines;

    // False when the invoice does not exist or cannot be read (a read failure is in the error log).
    // Lines by goods name when SortNakl is set, else in the order they were stored.
    bool Load(int NaklID, bool SortByName);
    void Clear();
};

class TExportNaklDataModule : public QObject {
    Q_OBJECT
public:
    explicit TExportNaklDataModule(QObject *Owner = nullptr);

    // Limits a template must keep; a larger or malformed one is refused.
    static constexpr int MaxStrCount = 200;
    static constexpr int MaxAttrCount = 200;
    static constexpr int MaxItemLength = 1000;
    static constexpr qint64 MaxTemplateSize = 1024 * 1024;

    QString FileExt;
    QChar DecimalSep;
    bool UpCase = false;
    QString NumNullValue;
    QString DateNullValue;
    QString ForbiddenSymbols;
    QString HeaderStart;
    QList<QStringList> HeaderLines;
    QString HeaderEnd;
    QString BodyStart;
    QList<QStringList> BodyLines;
    QString BodyEnd;
    TExpNakl ExpNakl;
    QString LastError;
    bool Auto = false;
    // The file the last successful WriteNakl wrote.
    QString LastFileName;
    // Where an automatic export tells its failures (the exchange log when not set).
    TLogEvent OnLog;

    // Exports the invoice to its supplier's folder through the supplier's template: boxes when
    // Auto is false; to OnLog when it is true, the file written or the failure (invoice and template
    // named). True when the file was written.
    bool ExportNakl(int NaklID, bool Auto);
    // Loads the template and the invoice and writes the file into ExportPath; false with LastError.
    // The file is "nakl_" + the invoice's number (characters a file name cannot hold replaced) + the
    // template's extension; it replaces the invoice's own earlier file, and where another document's
    // file has that name (another invoice's of that number, a file the export did not write) it takes
    // a free name ("_1", "_2" ... added). The database remembers which invoice wrote which file.
    bool WriteNakl(const QString &TemplateFile, const QString &ExportPath, int NaklID);
    bool LoadTemplate(const QString &TemplateFile);
    // The output lines of the loaded template and invoice.
    QStringList BuildLines() const;

private:
    QString HeaderValue(const QString &Name, const TFormatSettings &Fmt, bool &Found) const;
    QString BodyValue(const TExpNaklLine &L, const QString &Name, const TFormatSettings &Fmt, bool &Found) const;
    QString BuildLine(const QStringList &Items, const std::function<QString(const QString &, bool &)> &Value) const;
    QString IntText(int Value) const;
    QString FloatText(double Value, const TFormatSettings &Fmt) const;
    QString DateText(const QDate &Value, const TFormatSettings &Fmt) const;
    QString Text(const QString &Value) const;
    void Report(const QString &Text, bool Error, const QString &TemplateFile);
};

// The silent export after an automatic import: the invoice's supplier wants it (EXPORTNAKLAUTO);
// failures go to Log (the exchange log when empty) with the invoice and template named.
// True when a file was written; false when it failed or the supplier does not want it.
bool AutoExportNakl(int NaklID, const TLogEvent &Log);
// The hook of the incoming-file dispatcher: AutoExportNakl into the dispatcher's log.
void ExportNaklAfterImport(int NaklID, const TLogEvent &Log);
