// Marks a window or module busy for the life of the guard. A window refuses to close while it or
// anything it owns is busy; guards nest, and a target destroyed first is simply forgotten.
#pragma once
#include <QPointer>
#include <optional>

class QObject;

class TBusyGuard {
public:
    explicit TBusyGuard(QObject *Target);
    ~TBusyGuard();
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;

    // Target or one of its children (at any depth) is inside a guard.
    static bool IsBusy(const QObject *Target);

private:
    QPointer<QObject> FTarget;
};

// A load the user waits for (a journal, a list, a report) on the user-interface thread, which it holds
// until it ends: the target is busy as with TBusyGuard, the busy cursor shows meanwhile, and the clicks
// and keys made meanwhile are dropped when it ends instead of reaching the window that shows then; only the
// keys typed into the field that had the keyboard focus all along go on to it (a date typed digit by digit,
// each digit reading its list), once the load is over, so that a box they open takes keys and clicks as does
// a box shown while the queue is emptied. Loads nest: the cursor shows from the first until the last ends,
// which drops the input. Without a graphical application, or on another thread, only the target is marked.
class TBusyLoad {
public:
    explicit TBusyLoad(QObject *Target);
    ~TBusyLoad();
    TBusyLoad(const TBusyLoad &) = delete;
    TBusyLoad &operator=(const TBusyLoad &) = delete;

    // Ends the load before the guard goes: before a box that tells how it ended, say.
    void Finish();

private:
    std::optional<TBusyGuard> FGuard;
    bool FCounted = false; // one of the loads under way on the user-interface thread
};
