// The longest wait of this thread's events while it works: the longest stretch between two ticks of a timer
// of its own.
#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class TTickGaps {
public:
    explicit TTickGaps(int IntervalMs)
    {
        Clock.start();
        Tick.setInterval(IntervalMs);
        QObject::connect(&Tick, &QTimer::timeout, [this] {
            const qint64 now = Clock.nsecsElapsed();
            Longest = std::max(Longest, now - Last);
            Last = now;
        });
    }
    void Start()
    {
        Last = Clock.nsecsElapsed();
        Tick.start();
    }
    void Stop() { Tick.stop(); }
    // A stretch the test's own work took (Ns long) does not count against the thread.
    void Excuse(qint64 Ns) { Last += Ns; }
    double LongestMs() const { return Longest / 1e6; }

private:
    QElapsedTimer Clock;
    QTimer Tick;
    qint64 Last = 0;
    qint64 Longest = 0;
};
