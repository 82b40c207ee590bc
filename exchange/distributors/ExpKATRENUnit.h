// Катрен: the distributor's program keeps its data folder in the registry store and its exchange
// layouts in exchange.ini (or they come from convert.ini). Orders go as "query.txt" with the fields
// its list names, plus a comment file; its delimited price file is converted by column names.
#pragma once
#include "exchange/distributors/DistributorModule.h"

#include <QChar>
#include <QHash>

struct TOrderStr;

class TExpKATREN : public TDistributorModule {
    Q_OBJECT
public:
    explicit TExpKATREN(QObject *Parent = nullptr);

    // Where the program keeps its data folder.
    static inline const QString RegistryKey = QStringLiteral("\\Software\\Katren\\WinPrice2");

    QString DateDir;
    QString ParamsINIFile;
    int LoadParamsFromINI = 0;
    int expOEMConvert = 0;
    QChar expDecimalDelimiter;
    QChar expFieldDelimiter;
    QString expDateFormat;
    QString expFields;
    QString expFileFormat;
    QChar impDecimalDelimiter;
    QChar impFieldDelimiter;
    QString impFields;
    QString impCommentFile;
    QString OutOrderFile;

    bool ExportOrder(TOrder &Order) override;
    // The text of one named field of an order line; empty for a name the order file does not know.
    QString GetFieldValue(const TOrderStr &Line, const QString &Name) const;

    // A field list as names: upper-cased, split at ";" (quoted names may hold blanks).
    static QStringList FieldNames(const QString &Fields);
    // Names of the order file's list; throws std::runtime_error when one is unknown or the goods
    // code or the quantity is missing.
    static QStringList OrderFieldNames(const QString &Fields);
    // Column of every price file name the list holds (the first place of a name counts); throws
    // std::runtime_error when the code, the name or the price is missing.
    static QHash<QString, int> PriceColumns(const QString &Fields);

    // A price file of a format the module does not read ends the conversion with one of these.
    QStringList PriceOutcomes() const override
    {
        return TDistributorModule::PriceOutcomes() << NoFileFormatText << UnsupportedFileFormatText;
    }
    static inline const QString NoFileFormatText = QStringLiteral("Формат файла прайс-листа не указан (FileFormat)");
    static inline const QString UnsupportedFileFormatText = QStringLiteral("Формат файла не поддерживается: (");

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void LogPriceDetails() override;
    bool PriceFileSupported() override;
    void ConvertPrice(TConvertedPriceFile &File) override;

private:
    // The layouts of both files from the sections Export and Import; the order goes to Folder.
    void ReadLayouts(const TIniFile &Ini, const QString &Export, const QString &Import, const QString &Folder);
    // A comment file name from the settings that named another folder (logged at export).
    QString FRefusedCommentFile;
};
