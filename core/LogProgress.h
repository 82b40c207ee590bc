// Log and progress events of every module that works on files or long lists, and the throttled
// progress that reports a few times a second and keeps the windows painted meanwhile.
#pragma once
#include <QElapsedTimer>
#include <QString>
#include <functional>

// Log line of a module: message, header flag, error flag.
using TLogEvent = std::function<void(const QString &Message, bool Header, bool Error)>;
// Progress of a module: maximum, position.
using TProgressEvent = std::function<void(int Max, int Position)>;

// Repaints, timers and sockets, but no mouse or key input: a click cannot start other work midway.
void PumpEvents();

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
