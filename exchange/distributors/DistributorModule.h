// What every distributor module shares: its settings section in convert.ini, the margin, leveled
// log lines, progress, the busy mark and the common course of a price conversion and an order
// export. A module gives its own keys, input lines and order file.
#pragma once
#include "core/LogProgress.h"
#include "exchange/distributors/ConvertedPriceFile.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TIniFile;
class TOrder;

class TDistributorModule : public QObject {
    Q_OBJECT
public:
    // Section: the module's section of convert.ini.
    explicit TDistributorModule(const QString &Section, QObject *Parent = nullptr);
    // S between double quotes.
    static QString Quoted(const QString &S);

    QString ModuleName;
    int SupplierID = 0;
    double Margin = 0;
    QString ProgramPath;
    QString ImportDir; // the supplier's incoming folder; the converted file goes there
    QString InPriceFile;
    TProgressEvent OnProgress;
    TLogEvent OnLog;

    const QString &Section() const { return FSection; }
    // AppPath + "convert.ini".
    static QString ConvertIniFileName();

    // Reads the module's section when convert.ini exists; nothing (empty paths, Margin 0) otherwise.
    // A Margin that is no number throws EConvertError, leaving the keys after it unread.
    void LoadSettings();
    // Whether LoadSettings found the module's section in convert.ini.
    bool HasSettings() const { return FHasSettings; }
    // Why the module cannot work without settings: convert.ini or its section is missing.
    QString NoSettingsText() const;
    // An order export or a price conversion runs.
    bool Busy() const;

    // Writes the order in the distributor's form (and hands it to its program); true when the
    // order counts as handed over.
    virtual bool ExportOrder(TOrder &Order) = 0;
    // Converts the distributor's price file into the converted price file in ImportDir.
    void ImportPrice();
    // How ImportPrice ends: its last line begins with one of these (a module's own refusals among them).
    virtual QStringList PriceOutcomes() const { return {PriceImportedText, PriceNotImportedText, PriceFileNotFoundText}; }
    static inline const QString PriceImportedText = QStringLiteral("Прайс лист импортирован: ");
    static inline const QString PriceNotImportedText = QStringLiteral("Прайс лист не импортирован: ");
    static inline const QString PriceFileNotFoundText = QStringLiteral("Файл не найден");
    // Date and time of the distributor's current price file; null when there is none.
    virtual QDateTime GetPriceDate();
    // The order file always has the same name: one export per exchange run.
    virtual bool FixedOrderFile() const { return true; }

    // Reaches OnLog when the setup.ini [ExpImpProg] ExpLogLavelShow is at least Level.
    void DoLog(const QString &Message, bool Header, bool Error, int Level) const;
    // An error line of a price line or record: of one Kind (a fixed text) the first TLogFlood::Limit
    // of a conversion are logged, the rest summed up at its end. True when it was logged.
    bool LogLineError(const QString &Kind, const QString &Message) const;
    void DoProgress(int Max, int Position) const;
    // The number Price (either decimal mark, digit groups) times Margin. A text that is no number, or
    // a negative price, is logged with Line, the line it comes from, and gives NaN: the converted file
    // leaves such a line out.
    double ApplyMargin(const QString &Price, const QString &Line) const;
    // FileName when no such file exists, else the first free name with "_1", "_2", ... before the
    // extension: a time-stamped order file never replaces an earlier one.
    static QString FreeFileName(const QString &FileName);

protected:
    // The module's keys after Margin (the ini is open on convert.ini).
    virtual void ReadSettings(const TIniFile &Ini) = 0;
    // Detail lines of a conversion after its header line, the input check included.
    virtual void LogPriceDetails();
    // After the detail lines: false (with its error line logged) stops the conversion.
    virtual bool PriceFileSupported() { return true; }
    // The goods lines of the price file; a failing line is logged and left out.
    virtual void ConvertPrice(TConvertedPriceFile &File) = 0;

    // Lines as the order file carries them, written over the old file; throws when the folder part
    // of FileName is empty or the file cannot be written.
    static void SaveOrderFile(const QString &FileName, const QStringList &Lines);
    // Throws when FileName names no folder of its own (empty or relative).
    static void NeedOrderFolder(const QString &FileName);
    // How the success line of an order export names the file.
    enum class TOrderFileNaming { None, InSuccessLine, OwnLineAndSuccessLine };
    // The common course of an order export: the header line, then Build gives the detail lines,
    // the file's name and its lines; the file is written, handed over (HandOver, when given, returns
    // an error text that is logged and fails the export) and the success line logged. A failure is
    // logged and gives false. The busy mark is held throughout.
    bool WriteOrderFile(const TOrder &Order, TOrderFileNaming Naming,
                        const std::function<QStringList(QString &FileName)> &Build,
                        const std::function<QString(const QString &FileName)> &HandOver = nullptr);
    // The detail line "Файл заказа: " + Target; an error line naming the missing folder when Folder is
    // no folder, or saying the file is not set.
    void LogOrderTarget(const QString &Target, const QString &Folder) const;
    // A detail line naming a file or folder the module uses: "What: " + Path; an error line
    // "What не найден: " + Path when Found is false, "What не указан" when Path is empty.
    void LogPath(const QString &What, const QString &Path, bool Found) const;
    // A detail line of a setting: What, the key's name in parentheses, and its value.
    void LogSetting(const QString &What, const QString &Key, const QString &Value) const;
    // Every line of InPriceFile (code page 1251, or 866 with Oem) with its number (from 1), progress
    // shown as it goes.
    void ForEachPriceLine(const std::function<void(const QString &Line, int LineNo)> &Handle, bool Oem = false) const;
    // Logs "Заказ не экспортирован (" + Message + ")".
    void LogExportFailed(const QString &Message) const;
    // A value of the order for one line of a file: line breaks become blanks.
    static QString OneLine(const QString &S);
    // A separator character as the log shows it: empty for none.
    static QString CharText(QChar C);

private:
    QString FSection;
    bool FHasSettings = false;
    mutable TLogFlood FFlood; // line errors of the conversion that runs
};
