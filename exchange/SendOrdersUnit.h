// Sending the prepared order parts: by mail through the supplier's own account or the common
// mailbox, or to the distributor's ordering program; the button "Отправить" and the per-supplier
// send actions.
#pragma once
#include "exchange/ExchangeOperation.h"
#include "exchange/MailUnit.h"

class TOrder;

// The window's mail client (MailUtil): logs and shows progress through the runner's context.
class TMailService : public TExchangeService {
    Q_OBJECT
public:
    explicit TMailService(TExchangeContext &Context);
    bool IsBusy() const override { return MailUtil.Busy; }
    TMailUtil MailUtil;
};

// The steps of sending, on one runner context.
class TSendOrders {
public:
    explicit TSendOrders(TExchangeContext &Context);

    void SendAllMail();
    void SendOrderByMail(int OrderID, int SupplierID) { SendOrder(OrderID, SupplierID, false); }
    void SendOrderByCommonMail(int OrderID, int SupplierID) { SendOrder(OrderID, SupplierID, true); }
    void SendSupplierOrdersByMail(int SupplierID) { SendSupplierOrders(SupplierID, false); }
    void SendSupplierOrdersByCommonMail(int SupplierID) { SendSupplierOrders(SupplierID, true); }
    void ExportAllToPrograms();
    void ExportSupplierOrders(int SupplierID, const QString &Name);

    // Order parts tried and those that failed (they stay prepared); Errors: a step failed before
    // its parts were known.
    int Parts = 0;
    int Failed = 0;
    bool Errors = false;
    // The closing box's text: Done as it is when everything went, else what failed.
    QString Outcome(const QString &Done, bool Export) const;
    // Shows the closing box: information when everything went, otherwise a warning.
    void ShowOutcome(const QString &Done, bool Export) const;

private:
    // Claims the part for sending, and, when an earlier send of it had no reply, asks the user
    // (interactive runs only) whether it goes again; false when it does not go (logged; NotDone:
    // "не отправлен" or "не экспортирован").
    bool Claim(TOrder &Order, int OrderID, int SupplierID, const QString &NotDone);
    void SendOrder(int OrderID, int SupplierID, bool Common);
    void SendSupplierOrders(int SupplierID, bool Common);
    TMailUtil &Mail();

    TExchangeContext &Ctx;
    std::unique_ptr<TMailUtil> FOwnMail; // when no mail service runs (headless callers)
};

// Registers (again) the send operations and the mail service.
void RegisterSendOperations();
