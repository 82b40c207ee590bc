// What went wrong in one run of the data exchange, counted by kind for the run's closing box. Any
// step reports into the tally of the run in progress, mostly with the error line that tells the user
// what happened (LogFailure); nothing is counted outside a run.
#pragma once
#include "core/LogProgress.h"

#include <QString>
#include <QStringList>
#include <array>

enum class TFailure {
    Connection,       // a server not reached, or the exchange with it broken off
    Login,            // a server refused the user name or the password
    MailboxSetUp,     // a mailbox not read: its server, user or password not set
    MessageNotStored, // a letter not stored (it stays on the server)
    MessageNotDeleted, // a letter stored, or to be deleted, that the server did not delete
    ArchiveLeft,      // an archive not unpacked
    FileLeft,         // a received file not stored
    FileFaults,       // a received file stored, some of its numbers not read (lines left out or mended)
    InvoiceExport,    // an invoice not exported by the automatic export
    ProgramImport,    // a distributor's program not read
    FolderLeft,       // a folder of the maker's FTP server not mirrored
    ReportNotSent,    // the report not uploaded to the maker's FTP server
    ValueNotRead,     // a value of a received document not read (a date, a VAT rate, a price)
    LineLeft,         // a line of a received document not taken in
    LineSumOff,       // an invoice line taken whose sum is off quantity × price by more than rounding
    OrderNotSent,     // an order part not mailed
    CopyNotSent,      // the copy of a mailed order part not mailed
    OrderNotExported, // an order part not handed to the distributor's program
    NotMarkedSent,    // an order part mailed but not marked as sent
    Other,            // any other error that ended a step
};

class TFailureTally {
public:
    void Add(TFailure Kind, int N = 1) { FCounts[Index(Kind)] += N; }
    // Another thing of the kind was tried (an order part): its line reads "N из M".
    void Tried(TFailure Kind, int N = 1) { FTries[Index(Kind)] += N; }
    int Count(TFailure Kind) const { return FCounts[Index(Kind)]; }
    int Tries(TFailure Kind) const { return FTries[Index(Kind)]; }
    // An error line was written in the run (counted or not).
    void ErrorLine() { ++FErrorLines; }
    int ErrorLines() const { return FErrorLines; }
    // True the first time Key is named in the run: a remark told once per run.
    bool FirstTime(const QString &Key);
    // Nothing failed: nothing counted and no error line written.
    bool IsEmpty() const;
    void Clear();
    // A line per kind that failed, in the order of the kinds: "Не загружено файлов: 2."; error lines of a
    // run that counted nothing: "Ошибок в журнале обмена: 3.".
    QStringList Lines() const;
    // Done when nothing failed; otherwise Done + " с ошибками.", the lines and where the reasons are.
    QString Outcome(const QString &Done) const;

    // The tally of the run in progress; null outside a run.
    static TFailureTally *Current();

private:
    static constexpr std::size_t KindCount = std::size_t(TFailure::Other) + 1;
    static std::size_t Index(TFailure Kind) { return std::size_t(Kind); }
    std::array<int, KindCount> FCounts{};
    std::array<int, KindCount> FTries{};
    int FErrorLines = 0;
    QStringList FTold;
};

// Makes Tally the one of the run in progress while it lives (the exchange runner, around a run).
class TFailureTallyScope {
public:
    explicit TFailureTallyScope(TFailureTally &Tally);
    ~TFailureTallyScope();
    TFailureTallyScope(const TFailureTallyScope &) = delete;
    TFailureTallyScope &operator=(const TFailureTallyScope &) = delete;

private:
    TFailureTally *FPrevious;
};

// FirstTime on the tally of the run in progress; always true outside a run.
bool FirstTimeInRun(const QString &Key);
// Counts a failure into the tally of the run in progress (none outside a run).
void CountFailure(TFailure Kind);
// Writes Message as an error line (a header error line when Header) through Log, and counts it.
void LogFailure(const TLogEvent &Log, TFailure Kind, const QString &Message, bool Header = false);
