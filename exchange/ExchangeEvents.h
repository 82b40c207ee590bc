// Log and progress events of the exchange and the event pump of its long runs, taken from the
// modules that define them for the whole program.
#pragma once
#include "orders/PriceDataModuleUnit.h" // TLogEvent, TProgressEvent

#include <QCoreApplication>

namespace ExchangeKit {

// Repaints, timers and sockets, but no mouse or key input: a click cannot start other work midway.
inline void PumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace ExchangeKit
