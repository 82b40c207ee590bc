/*
 * Limits how often progress is reported and how many log lines of one kind get through, and keeps
 * the window repainting during long work. Each progress report ends in PumpEvents, which leaves
 * user input queued.
 */
#include "core/LogProgress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

void PumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PumpEventsFor(int Ms)
{
    if (!QCoreApplication::instance()) {
        QThread::msleep(ulong(std::max(Ms, 0)));
        return;
    }
    QEventLoop loop;
    // Zero or a negative Ms still runs the loop until the timer fires.
    QTimer::singleShot(std::max(Ms, 0), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

TThrottledProgress::TThrottledProgress(const TProgressEvent &Event, int Interval) : Interval(Interval), FEvent(Event)
{
}

void TThrottledProgress::Start(int Max)
{
    FMax = Max;
    FPending = -1;
    Report(Max, 0, true);
}

bool TThrottledProgress::Step(int Position)
{
    if (Report(FMax, Position))
        return true;
    // Held back for Finish: with Interval 100, steps at 30 and 60 ms are kept and Finish sends the
    // later one.
    FPending = Position;
    return false;
}

void TThrottledProgress::Finish()
{
    if (FPending >= 0)
        Report(FMax, FPending, true);
}

bool TThrottledProgress::Report(int Max, int Position, bool Force)
{
    if (!Force && FClock.isValid() && FClock.elapsed() < Interval)
        return false;
    FClock.start();
    FMax = Max;
    FPending = -1;
    if (FEvent)
        FEvent(Max, Position);
    PumpEvents();
    return true;
}

bool TLogFlood::Admit(const QString &Kind)
{
    const int count = ++FCounts[Kind];
    // Equality lists a kind once: with Limit 3, the fourth line adds it, and five lines give a
    // summary of 2.
    if (count == Limit + 1)
        FOver << Kind;
    return count <= Limit;
}

QList<TLogFlood::TSummary> TLogFlood::TakeSummaries()
{
    QList<TSummary> summaries;
    for (const QString &kind : std::as_const(FOver)) {
        const int count = FCounts.value(kind) - Limit;
        summaries.append({kind, count, QStringLiteral("… ещё %1 строк с той же ошибкой").arg(count)});
    }
    Clear();
    return summaries;
}

void TLogFlood::Clear()
{
    FCounts.clear();
    FOver.clear();
}
