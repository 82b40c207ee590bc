// Price-list rows in memory and their loading into PRICELIST: the semicolon price file reader and the save.
#pragma once
#include "core/LogProgress.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TFieldLine;

// One price-list row. The text setters cut to the column widths (they do not trim);
// a positive register price marks the row as a vital drug.
class TPrString {
public:
    int SupplierID = 0;
    QDate PrDate;
    QTime PrTime;

    const QString &Code() const { return FCode; }
    void SetCode(const QString &Value) { FCode = Value.left(50); }
    const QString &Name() const { return FName; }
    void SetName(const QString &Value) { FName = Value.left(150); }
    const QString &Manuf() const { return FManuf; }
    void SetManuf(const QString &Value) { FManuf = Value.left(100); }
    const QString &Packing() const { return FPacking; }
    void SetPacking(const QString &Value) { FPacking = Value.left(50); }

    // Whole numbers of the row; none (stored as NULL) when the file's value could not be read.
    std::optional<int> Rest = 0;
    double Price = 0;

    double RPrice() const { return FRPrice; }
    void SetRPrice(double Value)
    {
        FRPrice = Value;
        if (Value > 0)
            Jvls = true;
    }

    QDate WLife; // null: none
    std::optional<int> ManufCode = 0;
    std::optional<int> MinPack = 0;
    std::optional<int> SaleByAmount = 0;
    bool Jvls = false;
    QDate FirstInPrice;
    std::optional<int> ActionID = 0;

private:
    QString FCode;
    QString FName;
    QString FManuf;
    QString FPacking;
    double FRPrice = 0;
};

class TPriceDataModule : public QObject {
    Q_OBJECT
public:
    explicit TPriceDataModule(QObject *Owner = nullptr);
    ~TPriceDataModule() override;

    // The rows being saved: those a save is given, or a batch of a file being loaded (after a load, its
    // last batch).
    std::vector<std::unique_ptr<TPrString>> Rows;
    // Rows a load reads from its file, saves and lets go at a time.
    int LoadBatchRows = 10000;
    // Rows the last file read gave, over all its batches.
    int RowsRead = 0;
    // Lines of the file read that the list does not take (each with its error line): refused for
    // their values when read, or by the database when saved. ClearRows sets it to 0.
    int Refused = 0;

    TLogEvent OnLog;
    TProgressEvent OnProgress;
    // Least time in ms between two progress events (and event pumps) of a load; 0: every row.
    int ProgressInterval = 200;

    // True when the first non-empty line of FileName contains "sprprice" (any case).
    bool CheckPriceFile(const QString &FileName);
    // The same with that line already read.
    bool CheckPriceFile(const QString &FileName, const QString &FirstLine);
    // Reads the semicolon price file for SupplierID and saves its rows for that supplier, a batch at a
    // time in one save; true when the list was stored. A file with goods lines none of which can be read
    // stores nothing and sets RejectReason.
    bool ImportSprPrice(const QString &FileName, int SupplierID);
    // Why the last file read can never be stored; empty when it may be later.
    QString RejectReason;
    // Replaces the current list of SupplierID (0: of every supplier in Rows) by the rows and stamps
    // the list's date and time, in one run of DBModule's write transaction: on failure nothing changes.
    // A list that another workstation is loading at the same time is not touched, nor one none of
    // whose rows the database takes. True when committed.
    bool SavePriceToDB(int SupplierID);
    // The reason given when a save met another load of the supplier's list or an edit of the supplier.
    static QString LoadedElsewhereText(int SupplierID);
    void ClearRows();

    // The own CSV price file: a header of the column names, then the current rows of the suppliers
    // (decimal IDs; empty: every active supplier), every value quoted, separated by ",".
    // True when the file was written whole.
    bool ExportPriceCSV(const QString &FileName, const QStringList &SupplierIDs);
    // Reads such a file (of any suppliers) and replaces the lists of its suppliers, a batch of rows at
    // a time in one save; when OnConfirmReplace is set it is asked first with those suppliers
    // ("name (ID n)") and false leaves every list as it was.
    void ImpotPriceCSV(const QString &FileName);
    std::function<bool(const QStringList &Suppliers)> OnConfirmReplace;
    // The suppliers as "name (ID n)" ("(ID n)" when unknown).
    static QStringList SupplierNames(const QList<int> &SupplierIDs);
    // The same rows as an .xlsx sheet (title, column titles, one row each), written to FileName
    // (empty: a new file in the temp folder) and opened with the desktop's program. The file, or
    // "" on failure (logged).
    QString ExportPriceExcel(const QStringList &SupplierIDs, const QString &FileName = QString());

    void DoLog(const QString &Message, bool Header, bool Error);
    void DoProgress(int Max, int Position);

    // Rows a save sends to the database in one statement.
    static constexpr int SaveBlockRows = 100;

private:
    struct TSaveStatements;
    // The save of SavePriceToDB, its rows handed over a batch at a time: NextRows fills Rows with the
    // next batch, false when none is left. Count: the rows in all, for progress.
    bool SaveRows(int SupplierID, int Count, const std::function<bool()> &NextRows);
    // The next batch of a file read again for its save into Rows, ReadRow giving its rows one at a time
    // (false at the end; a row left null: a line left out); false, Rows keeping the last batch, when none
    // is left. Given counts the rows given so far: past RowsRead, or short of it at the end, the file
    // has changed since it was read and an error is raised.
    bool TakeBatch(int &Given, const std::function<bool(std::unique_ptr<TPrString> &Row)> &ReadRow);
    void ClearSupplierPrice(TSaveStatements &St, int SupplierID);
    // Enters one row on its own (and its new word); false when the row was refused for its own values.
    // Any other refusal (a lock conflict, a lost connection, a full disk) is raised, with Current set to
    // the row's supplier.
    bool AddPriceString(TSaveStatements &St, const TPrString &Row, const QString &Word, int &Current);
    // Builds a row from one read goods line; nullptr when the line is left out. Log: its errors are
    // logged (a line read again is not logged twice).
    std::unique_ptr<TPrString> ParseSprPriceLine(const TFieldLine &Values, const QString &Line, int SupplierID,
                                                 const QDate &PrDate, const QTime &PrTime, bool Log);
    // A row of the own CSV price file; nullptr, the error logged when Log, when the line is left out.
    std::unique_ptr<TPrString> ParseCsvPriceLine(const QString &Line, bool Log);
    void ReadSprPriceHeader(const QString &Header, QDate &PrDate, QTime &PrTime);
    // Progress (and event pumping) at most every ProgressInterval ms; Force reports at once.
    // True when the event was fired.
    bool ThrottledProgress(int Max, int Position, bool Force = false);

    // The kinds of faulty lines and refused rows of the file that went over the flood limit, in the
    // exchange log (and the error log where their lines went).
    void LogFloodSummaries();
    // After a save: the old versions of the suppliers' search rows it replaced, each with its keys in the search
    // table's indexes, cleared by this workstation's reading them, not by the next search on another one.
    void ClearReplacedVersions(const QList<int> &Suppliers);

    TThrottledProgress FProgress{OnProgress};
    // Faulty lines and refused rows of the file being loaded: of one kind the first TLogFlood::Limit
    // are logged (and written to the error log where they are), the rest summed up at the end.
    TLogFlood FFlood;
};
