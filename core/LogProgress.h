// Log and progress events of every module that works on files or long lists, the throttled
// progress that reports a few times a second and keeps the windows painted meanwhile, and the
// summary of an error repeated all through a file.
#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Log line of a module: message, header flag, error flag.
using TLogEvent = std::function<void(const QString &Message, bool Header, bool Error)>;
// Progress of a module: maximum, position.
using TProgressEvent = std::function<void(int Max, int Position)>;

// Repaints, timers and sockets, but no mouse or key input: a click cannot start other work midway.
void PumpEvents();
// A wait of Ms milliseconds that pumps events as PumpEvents does all along (a plain sleep without an
// application object).
void PumpEventsFor(int Ms);

// Progress of one run of work. Start fires (Max, 0) at once; Step fires at most once per Interval
// ms (0: every step) and pumps events when it does; Finish fires the last position not yet shown.
// The event is read at each call, so it may be set after the object is made. The work's window or
// module holds a TBusyGuard meanwhile, so that nothing closes it while events are pumped.
class TThrottledProgress {
public:
    explicit TThrottledProgress(const TProgressEvent &Event, int Interval = 200);
    // The event is kept by reference: never a temporary.
    TThrottledProgress(TProgressEvent &&, int = 200) = delete;

    int Interval;

    void Start(int Max);
    // True when the event was fired for this position.
    bool Step(int Position);
    void Finish();
    // Fires (Max, Position) when forced or when the interval has passed; true when fired.
    bool Report(int Max, int Position, bool Force = false);

private:
    const TProgressEvent &FEvent;
    QElapsedTimer FClock;
    int FMax = 0;
    int FPending = -1;
};

// Errors of one kind from one file: the first Limit are logged, the rest only counted and summed up
// once at the end of the file. A reader keeps one per file and names the kind of each error (a
// fixed text, such as the field that could not be read).
class TLogFlood {
public:
    static constexpr int Limit = 100;

    // A kind that went over the limit: how many were only counted, and the line that says so,
    // "… ещё N строк с той же ошибкой".
    struct TSummary {
        QString Kind;
        int Count = 0;
        QString Text;
    };

    // True for the first Limit errors of the kind; counts the others.
    bool Admit(const QString &Kind);
    // The kinds that went over the limit, in the order they did; the counts start afresh.
    QList<TSummary> TakeSummaries();
    // A new file: the counts start afresh.
    void Clear();

private:
    QHash<QString, int> FCounts;
    QStringList FOver; // kinds past the limit, in order
};
