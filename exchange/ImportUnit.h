// The incoming-file dispatcher: takes in what arrived in the suppliers' incoming folders
// (imp/<mailbox>/in/) - ZIP archives, price lists, order confirmations and invoices - and the
// received invoice in memory that the invoice reader fills.
#pragma once
#include <QSet>
#include "core/LogProgress.h"
#include "core/Unpack.h"
#include "exchange/ExchangeOperation.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TIBTransaction;

// A text member of a fixed width: a longer value is cut when it is stored.
template <int Width>
class TShortString {
public:
    TShortString() = default;
    TShortString(const QString &Value) : F(Value.left(Width)) {}
    TShortString &operator=(const QString &Value)
    {
        F = Value.left(Width);
        return *this;
    }
    operator const QString &() const { return F; }
    const QString &Str() const { return F; }
    bool IsEmpty() const { return F.isEmpty(); }
    static constexpr int MaxLength = Width;

private:
    QString F;
};

struct TNaklHeader {
    int ID = 0;      // the database ID once saved
    int PointID = 0; // receiving point, 0: none
    QString PointCode;
    int SupplierID = 0;
    QString InNom;
    QDate InDate; // null: none
    QString InComment;
};

// One invoice line as received.
struct TNaklString {
    TShortString<50> Code;
    TShortString<150> Name;
    TShortString<100> Manuf;
    TShortString<100> Country;
    int Quantity = 0;
    double PricePSSNDS = 0;
    double PricePRSNDS = 0;
    double PricePSNONDS = 0;
    double PricePRNONDS = 0;
    double PricePS1NONDS = 0;
    std::optional<int> PNDS; // none: the prices give no possible rate
    TShortString<100> GTD;
    double SumSNDS = 0;
    TShortString<50> Sery;
    TShortString<50> RNom;
    TShortString<100> Organ;
    QDate SrtDate;
    TShortString<50> SeryPR;
    QDate WLife;
    TShortString<50> ShCod;
    QDate RegDate;
    double RPrice = 0;
    int JVLS = 0;
    TShortString<255> SertURL;
};

// One received invoice: header and lines.
class TCustomNakl {
public:
    TNaklHeader Header;
    std::vector<std::unique_ptr<TNaklString>> Lines;
    // The digest of the file it was read from (FileDigest); none: not remembered.
    QByteArray FileDigest;

    void ClearHeader() { Header = TNaklHeader(); }
    void Clear()
    {
        ClearHeader();
        Lines.clear();
        FileDigest.clear();
    }
};

// The exchange log's line for a stored document: Document, " от " and Date (when valid), Verb, then
// ": " + Lines + " строк" (when Lines >= 0) and ", не принято строк файла: " + Refused (when any):
// "Накладная №123 от 01.03.2010 записана: 286 строк, не принято строк файла: 14".
QString StoredDocumentText(const QString &Document, const QDate &Date, const QString &Verb, int Lines, int Refused);

// Exports a stored invoice at once (the supplier's automatic export), telling its failures through
// Log (or raising them).
using TNaklExporter = std::function<void(int NaklID, const TLogEvent &Log)>;

// Lives as long as the data exchange window (a service of its runner). Logs through the window's
// log; counts suppliers on the upper bar and the lines of an invoice being saved on the lower.
class TImportDataModule : public TExchangeService {
    Q_OBJECT
public:
    explicit TImportDataModule(TExchangeContext &Context);
    ~TImportDataModule() override;

    // True from the start to the end of LoadData.
    bool Busy() const { return FBusy; }
    bool IsBusy() const override { return FBusy; }

    // Takes in the incoming folder of the supplier, or of every active supplier for 0.
    // Catches its own failures; each file or archive not taken in counts as a failure of the run.
    void LoadData(int SupplierID);
    // Called with each file's name as it comes to be read (tests: another workstation taking it meanwhile).
    std::function<void(const QString &Name)> OnFileListed;
    // Recognises and handles one file of the folder; the file is removed once what it holds is
    // stored, or when it is not recognised. A file that can never be stored (no invoice lines, no
    // order of this supplier, a document stored before) moves to rejected/ beside the folder, and so
    // does a confirmation stored without some of its lines, with the count of those; one whose import
    // failed for a passing cause stays, with an error line.
    void ScanFile(int SupplierID, const QString &FileName, const QString &Folder, bool AutoExport);
    // Of the converted price files of the folder keeps only the newest.
    void CleadDir(const QString &Folder);
    // Unpacks every ZIP archive of the folder into it by UnZipTree.
    void UnZipAll(const QString &Folder);
    // Unpacks a received archive and the archives found in it, as one tree, into the folder: the
    // limits of ArchiveLimits bound what the whole tree unpacks to (siblings too), together with at
    // most 1000 archives, 8 levels deep, and the free space the disk keeps. A tree within its bounds
    // is taken in file by file; the archive is deleted when every entry read, and set aside in
    // rejected/ whole when some did not (damaged, encrypted), each of those named in the log. A tree
    // past a bound, or an archive that does not read at all, moves to rejected/ with its reason, and
    // nothing unpacked from it stays; one that failed for a passing cause (a full disk) stays, with
    // an error line. A file is named by EntryFileName, shortened when too long for the file system,
    // and never replaces a file: one whose name is taken gets a free name.
    void UnZipTree(const QString &Folder, const QString &Name);
    // Whatever in the folder is no regular file (a pipe, a device, a folder, a link to nothing) is
    // left there unopened, each with an error line that names it and counts.
    void LeaveOtherEntries(const QString &Folder);
    // Files and links of the folder whose names are not UTF-8 (written by Windows tools) are renamed to
    // their names read in code page 1251 (free names, nothing replaced), each with a line that names it, so
    // that they are taken in like any other.
    void ReadNamesInCodePage(const QString &Folder);
    // The name a file of an archive is taken in by: its base name (a folder part is dropped, as for
    // mail attachments), or "file" when nothing of it remains.
    static QString EntryFileName(const QString &EntryName);
    // What a killed run left in the folder (known by the mark of that run): its unfinished new files
    // are removed; a staging folder of UnZipAll is removed, after its entries were taken into the
    // folder when its archive had already moved into it. UnZipAll calls it first.
    void TakeInStages(const QString &Folder);
    // Names of this run's staging folders in the incoming folder begin with it (it holds the run's mark);
    // Folder, the one the stage is made in, is listed in the run's entry first.
    static QString StagePrefix(const QString &Folder = QString());
    // An entry may unpack to setup.ini [Import] MaxArchiveEntryMB megabytes, a received archive with
    // all the archives in it to twice that; unpacking keeps MinFreeDiskMB free on the disk; an archive
    // holds at most MaxArchiveEntries entries.
    static TUnzipLimits ArchiveLimits();
    static constexpr qint64 MinFreeDiskMB = 100;
    // Most entries one archive, and one archive with the archives in it, may hold: past that it is
    // refused whole.
    static constexpr qint64 MaxArchiveEntries = 1000;
    // Sets the supplier and resolves the point code to the receiving point.
    void SetNaklSupplier(int SupplierID, TCustomNakl &Nakl);
    // Writes header and every line in one transaction; the new invoice ID, 0 when nothing was stored.
    // An invoice without lines, one whose supplier, incoming number and date equal a stored
    // invoice's, or one read from a file equal to that of a stored invoice (its FileDigest), is not
    // stored and RejectReason says why. The digest is remembered with the stored invoice, and
    // forgotten when the invoice is deleted: a deleted invoice may be received again.
    int SaveNakl(TCustomNakl &Nakl);
    // Empty when the invoice's total lies within the money bound, else why it is not stored.
    static QString PastBoundTotal(const TCustomNakl &Nakl);
    // The SHA-256 of a file's bytes in hex; raises when the file cannot be read.
    static QByteArray FileDigest(const QString &FileName);
    // Why the last invoice handed to SaveNakl can never be stored; empty when it may be later.
    const QString &RejectReason() const { return FRejectReason; }
    // The statements of SaveNakl, on its transaction: the new ID or 0, true or false; failures logged.
    int SP_NAKL_ADD_HEADER(TIBTransaction &Transaction, const TNaklHeader &Header);
    bool SP_NAKL_ADD_STRING(TIBTransaction &Transaction, int NaklID, int SupplierID, const TNaklString &Line);
    // The receiving point of the supplier's client code; 0 when none or on failure.
    int SP_POINTSCODE_GET_POINT(const QString &Code, int SupplierID);

    void AddLog(const QString &Message, bool Header = false, bool Error = false);

    // The automatic invoice export of the program; none until the export is plugged in.
    static void SetNaklExporter(TNaklExporter Exporter);

private:
    // Moves a file that can never be stored to rejected/ beside its folder, with one error line that
    // begins with What.
    void Reject(const QString &Folder, const QString &FileName, const QString &Reason,
                const QString &What = QStringLiteral("Файл не может быть загружен"));
    // The same for File, which came as FileName into Folder; where it went, empty when it could not.
    // Tell false: the move is not told (one of a flood summed up), a failed one still is.
    QString RejectFile(const QString &File, const QString &Folder, const QString &FileName, const QString &Reason,
                       const QString &What, bool Tell = true);
    // The stored invoice that Nakl repeats (same supplier, incoming number and date): "" when none.
    QString StoredInvoice(TIBTransaction &Transaction, const TNaklHeader &Header);
    // The stored invoice read from a file of this digest: "" when none.
    QString StoredFile(TIBTransaction &Transaction, const QByteArray &Digest);
    // The first line of a file of the folder being taken in, kept for ScanFile (which takes it).
    QString FirstLine(const QString &FileName);
    // A file whose writer may not be done with it (FileStillWritten) is left for a later run: told
    // and counted once in a run, and not touched by any step of the run.
    bool LeftForLater(const QString &FileName);

    bool FBusy = false;
    QString FRejectReason;
    bool FStoredElsewhere = false; // SaveNakl: another workstation stored the same file meanwhile
    // A file another workstation has taken in (gone, or stored by it meanwhile): told as such, not a failure.
    void PassTakenElsewhere(const QString &FullName);
    TProgressEvent FDetail; // lower bar
    QHash<QString, QString> FFirstLines; // of the folder being taken in, by full name
    QSet<QString> FLeftForLater;         // by full name
    QSet<QString> FUnpacked;             // written by this run from its archives: whole, by full name
    TLogFlood FUnknown;                  // files of the run not recognised
};
