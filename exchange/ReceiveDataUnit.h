// Receiving: the whole receive sequence ("Получить"), the receive actions of one supplier and the
// loading of additional goods information ("Доп. Инфо"), as operations of the exchange runner.
#pragma once
#include "exchange/ExchangeOperation.h"

#include <functional>

// A step of receiving put in place of the window's own module (the mail client's service); without
// either the step is logged as not available and the sequence goes on.
struct TReceiveSteps {
    // Fetches one mailbox; OwnMailbox: every message belongs to SupplierID, otherwise messages are
    // sorted by sender and SupplierID 0 takes them all. Reports its own failures in the log.
    std::function<void(TExchangeContext &Ctx, int SupplierID, const QString &PopHost, const QString &PopPort,
                       const QString &UserName, const QString &Password, bool OwnMailbox)>
        ReceiveMail;
};

// The process-wide steps; set by RegisterExchangeOperations() and by tests.
TReceiveSteps &ReceiveSteps();

// Registers the receive and additional-information operations.
void RegisterReceiveOperations();
