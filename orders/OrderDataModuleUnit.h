// One supplier part of an order in memory: header, point codes, lines and total; the order letter,
// the four mail order-file layouts, and the order text export and import.
#pragma once
#include "core/DBUnit.h"
#include "core/ib/IBStoredProc.h"
#include "core/LogProgress.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <memory>
#include <vector>

// One order line.
class TOrderStr {
public:
    int GoodsID = 0; // PRICELIST.ID; filled only by the text import
    QString GoodsCode;
    QString GoodsName;
    QString ManufName;
    int ManufCode = 0;
    QDate WLife; // null: none
    double Price = 0;
    int Quantity = 0;
    double Sum = 0;
};

class TLineSource;
struct TTakenFile;

// Refusal of a negative quantity, the same wherever an order line is changed or read.
inline const QString NegativeQuantityText = QStringLiteral("Количество не может быть отрицательным.");

class EIBError;
class TIBTransaction;

// What a window read of one supplier part of an order and, where it writes a line, of that line.
struct TOrderPartRead {
    int OrderID = 0;
    int SupplierID = 0;
    int Status = 0;    // 0: the order had no part of the supplier
    int LineID = 0;    // the line written; 0: no line, or a new one of GoodsID
    int GoodsID = 0;
    QVariantMap Line;  // columns of the line as read (QUANTITY, PRICE)
};

// Holds the part, and the line written, for Transaction until it ends, where the database still holds
// what was read and the part is not sent: otherwise EIBError::RowChanged(). A part or line that
// another workstation holds raises the engine's lock conflict. Sent parts and their lines never change.
void HoldOrderPart(TIBTransaction &Transaction, const TOrderPartRead &Read);
// What the user reads when a write to an order was refused because of another workstation: the
// order changed there, or is being changed or sent there now.
QString OrderConflictText(const EIBError &Error);
// The order's words for ReportDBError: changed, being changed or sent, deleted there.
TRefusalTexts OrderRefusalTexts();

// Claiming a part for sending.
enum class TSendClaim {
    Claimed,     // this workstation holds it
    Held,        // another workstation holds it: sends or changes it now
    BeingSent,   // another workstation holds it with its letter on the way: the server's reply is awaited
    NotPrepared, // no longer prepared (sent or being edited)
    Failed       // the database failed (TOrder::LastError)
};

// "Заказ №N" (or "Заказ (ID n)" without a number), as log lines name a part.
QString OrderPartName(int OrderID, int DocNom);
// The log line for a part passed by because it was held or no longer prepared; "" otherwise.
QString SkippedPartText(TSendClaim Claim, int OrderID, int DocNom);

class TOrder : public QObject {
    Q_OBJECT
public:
    explicit TOrder(QObject *Owner = nullptr);
    ~TOrder() override;

    TLogEvent OnLog;
    int ID = 0;
    int SupplierID = 0;
    QString SupplierName;
    int PointID = 0;
    QString Code1;
    QString Code2;
    QString PointName;
    int StatusID = 0;
    QString Comment;
    QString OrderNumber;
    int DocNom = 0;
    QDate DocDate; // null: none
    QTime DocTime;
    QDate PriceDate;
    QTime PriceTime;
    QDate SentDate;
    QTime SentTime;
    QDate AcceptDate;
    QTime AcceptTime;
    double TotalSum = 0;
    std::vector<std::unique_ptr<TOrderStr>> Lines;
    QChar DecimalSep = QLatin1Char('*'); // '*': the workstation's decimal mark
    QString FileExt = QStringLiteral("txt");

    // Used by the text import only; bound to DBModule's write transaction.
    TIBStoredProc ORDER_NEW1;
    TIBStoredProc ORDER_ADD_STRING;
    TIBStoredProc ORDER_GET_DOCNOM;

    // Why the last LoadOrder or order file failed; "" after a success.
    QString LastError;

    void Clear();
    // Fills the object with that supplier's part of the order; true when the part and every line
    // of it were read. Otherwise the order stays cleared, LastError says why and the error log
    // holds the database's message; no box is shown (the exchange runs unattended).
    bool LoadOrder(int OrderID, int SupplierID);
    // The mail body: lines ending in CR LF; "" (and an error log line) when building failed.
    QString GetOrderText();
    QString GetOrderSubject() const;
    // Claims the part before anything of it leaves: its row held in a transaction of the order's own
    // while it is prepared (status 2), until SetSentStatus, MarkNoReply, MarkNotSent or ReleaseClaim ends
    // it; a failed send or a lost connection leaves it prepared. DocNom is read either way (for log lines);
    // NoReplySent tells when an earlier send of the part may have reached the distributor: a prepared part
    // with a sending moment, or one whose send was cut on its way (its moment becomes the part's own then);
    // for a part held elsewhere it tells the same as far as it can be read.
    TSendClaim ClaimForSending(int OrderID, int SupplierID);
    // Whether another workstation (or window) holds the part now; false when it is free or cannot be read.
    static bool HeldElsewhere(int HeaderID);
    bool Claimed() const { return FClaim != nullptr; }
    QDateTime NoReplySent; // null: none
    // Ends the claim; the part stays as it was.
    void ReleaseClaim();
    // Status 3 (sent) with the current date and time (StampMoment) or its sending moment untouched,
    // committed: within the claim, which it ends; a part not claimed is claimed first, so that only a
    // prepared part is marked.
    bool SetSentStatus(bool StampMoment = true);
    // Within the claim, before the end of its letter goes to the server: the part is marked as on its way,
    // committed at once, so that a workstation killed from now on leaves it asked about before it goes
    // again. False (LastError) when the mark could not be written: the letter must not end then.
    bool MarkOnItsWay();
    // Within the claim: the part stays prepared, marked as sent without the server's reply (it may
    // have arrived): its sending date and time are stamped while its status stays 2. Committed,
    // ending the claim.
    bool MarkNoReply(const QDateTime &Went = QDateTime());
    // Within the claim: the server refused the letter or never got its end; the mark of this send goes
    // (an earlier send's stays) and the claim ends.
    bool MarkNotSent();
    void DoLog(const QString &Msg, bool Header, bool Error);

    // The mail order file of layout 0..3 in the temp folder; its full name, or "" on failure
    // (logged, and in LastError).
    QString WriteOrderFile0() { return WriteOrderFile(0); }
    QString WriteOrderFile1() { return WriteOrderFile(1); }
    QString WriteOrderFile2() { return WriteOrderFile(2); }
    QString WriteOrderFile3() { return WriteOrderFile(3); }
    // The lines of the mail order file of a layout, numbers with DecimalMark.
    QStringList OrderFileLines(int Layout, QChar DecimalMark) const;
    // OrderNumber + "." + the extension reduced to a plain name (no folders).
    QString OrderFileName() const;

    // The lines of the order (SupplierID 0: of every part) as "name;manufacturer;quantity;price;";
    // true when at least one line was written. False and no file without lines; false with *Error
    // set (when given) when the lines could not be read or the file not written. Nothing is logged.
    // With NameTaken given only a new file is written: when a file or folder has that name already,
    // nothing is written, *NameTaken is set and the result is false.
    static bool ExportOrderTXT(const QString &FileName, int OrderID, int SupplierID, QString *Error = nullptr,
                               bool *NameTaken = nullptr);
    // A new prepared part from a file of "point;supplier" and "goods code;quantity" lines. True when
    // it was created, numbered and committed; the file is then deleted, or, when a line was not taken
    // (unreadable, a quantity outside 0 to 999 999, unknown goods), moved to rejected/ beside it. A
    // goods item named twice adds its quantities into one line. The point must be a stored one (none
    // or 0: the default point); otherwise nothing is stored and the file stays.
    // The file is taken for this run before it is read (TakeFile): a file another run or workstation
    // has taken is left alone (false, logged). A file a run took and left when it ended is taken again;
    // when that run had stored its order (ORDER_FILES), it is finished without storing it twice (true).
    bool ImportOrderTXT(const QString &FileName);
    // ImportOrderTXT for every "*.txt" file of Folder (any case) and every such file a run took and
    // left (FilesToTake); the number of files not stored. Files other runs take meanwhile are passed by.
    int OrderImportTXTDir(const QString &Folder);

    int SP_ORDER_NEW1(int PointID, int SupplierID);
    int SP_ORDER_ADD_STRING(int OrderID, int SupplierID, int GoodsID, int Quantity, double Price);
    bool SP_ORDER_GET_DOCNOM(int OrderID);

private:
    // Ends the claim with Statements (":HEADERID" the part's row) committed; false (logged) when that failed.
    bool EndClaim(const QString &Function, const QStringList &Statements, const QVariantMap &Params = {});
    std::unique_ptr<TIBTransaction> FClaim;
    int FClaimHeaderID = 0;
    bool FOnItsWay = false; // this claim's letter was marked as on its way
    QString WriteOrderFile(int Layout);
    enum class TFileImport { Stored, NotStored, OtherRun };
    // ImportOrderTXT; Listed: a file of the folder import, passed by without a line when another run
    // has it.
    TFileImport ImportOrderFile(const QString &FileName, bool Listed);
    // The lines of the taken file (at least two) as a new order; false when nothing was committed.
    // FileName names the file in log lines; *Conflict: the file's record was written by another run.
    bool ImportOrderLines(const QString &FileName, const TTakenFile &Taken, TLineSource &Source, bool *Conflict);
    // Where the taken file goes once its order is stored: removed, or moved to rejected/ beside it
    // under its name when Refused lines were not taken, told after Done (an error line, or a plain one
    // also for the removal when a run that ended had stored it: StoredBefore).
    void FinishTakenFile(const TTakenFile &Taken, int Refused, const QString &Done, bool StoredBefore);
    // The receiving point of an order file's first field: a stored point, or for none or 0 the default
    // point; 0 (logged) when there is none.
    int ImportPoint(const QString &Field, const QString &FileName);
    void LogError(const QString &Function, const QString &Message, bool ShowDialog);
    // A failure in an import run: the engine's text to the error log, a red line in the run's log (a
    // refusal between workstations in plain words), never a box in the middle of the run.
    void LogRunFailure(const QString &Function, const std::exception &e);
};
