#include "core/LogProgress.h"

#include <QCoreApplication>

void PumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
