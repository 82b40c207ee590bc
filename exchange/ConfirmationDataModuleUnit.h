// Order confirmations of the distributors: the receipt notice ("CONFIRMATION" and the order file's
// name, the date, the time) and the detailed file ("[dheader]" line and "[dbody]" lines with the
// ordered and the shipped quantity and price), stored as one confirmation document.
#pragma once
#include "core/LogProgress.h"
#include "exchange/ImportUnit.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <memory>
#include <vector>

struct TConfirmString {
    TShortString<50> GoodsCode;
    int ManufCode = 0;
    int OrdQuantity = 0;
    double OrdPrice = 0;
    int RefQuantity = 0; // shipped
    double RefPrice = 0;
};

class TConfirmationDataModule {
public:
    TConfirmationDataModule() = default;

    TLogEvent OnLog;
    // Lines read of the file, then lines stored, a few times a second.
    TProgressEvent OnProgress;
    int OrderDocNom = 0; // 0: not recognised
    int SupplierID = 0;  // 0: not recognised
    QDate AcceptDate;
    QTime AcceptTime;
    std::vector<std::unique_ptr<TConfirmString>> Lines;
    // Lines of the file not read (short, or a number outside its column's rule:
    // LoadDetailedConfirmation) or not stored (SaveConfirmationToDB).
    int Refused = 0;
    // Why the last file read can never be stored (fewer than three lines of a receipt notice, no
    // order number, goods lines none of which was read, another supplier's order or no sent order
    // of that number, a confirmation stored before); empty when it was stored or may be later.
    QString RejectReason;

    // The first non-empty line, trimmed and upper-cased, holds "CONFIRMATION" or "[DHEADER]".
    static bool IsConfirmation(const QString &FileName);
    // The same for a first line already read.
    static bool IsConfirmationLine(const QString &FirstLine);
    // Reads the file in the format its first non-empty line (FirstLine when given) names and stores
    // it for the order part of FolderSupplierID (the supplier whose folder it came in); a
    // confirmation of another supplier's order is refused. True when the confirmation was stored.
    // A file that cannot be read raises.
    bool LoadConfirmation(const QString &FileName, int FolderSupplierID, const QString *FirstLine = nullptr);
    // A notice of fewer than three lines is logged and sets RejectReason.
    void LoadShortConfirmation(const QString &FileName);
    void LoadDetailedConfirmation(const QString &FileName);
    bool ParseHeader(const QString &Line);
    bool ParseLine(const QString &Line);
    // Header and lines in one transaction; true when committed. A confirmation equal to a stored
    // one (same order, date and lines) is rolled back and RejectReason names the stored one.
    bool SaveConfirmationToDB();
    void Clear();

    void AddLog(const QString &Message, bool Header = false, bool Error = false);

private:
    bool FDetailed = false; // the file read has goods lines ("[dheader]")
    // Document number and supplier of an order number: all digits but the last four, and the two
    // before the last two.
    void CutOrderNumber(const QString &Number);
    // The confirmation's date and time; no date (or the zero date) means no time either.
    void SetAccepted(const QDate &Date, const QTime &Time);

    // Of the faulty lines of one kind the first TLogFlood::Limit of a file are logged; the rest are
    // summed up once the lines are read or stored.
    void LogFloodSummaries();

    TLogFlood FFlood;
};
