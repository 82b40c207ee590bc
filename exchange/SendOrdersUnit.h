// Sending the prepared order parts: by mail through the supplier's own account or the common
// mailbox, or to the distributor's ordering program; the button "Отправить" and the per-supplier
// send actions.
#pragma once
#include "exchange/ExchangeOperation.h"
#include "exchange/MailUnit.h"

#include <QPair>
#include <QSet>
#include <QStringList>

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

    // Before the run's first part (interactive runs only): the parts it takes (of SupplierID, 0: of every
    // supplier) that an earlier send may have delivered, and that no other workstation holds now, are named
    // in one question, "Нет" its default; a yes lets them go again. Unasked, such a part does not go.
    void AskAboutPossiblySent(int SupplierID = 0);
    // Shows the closing box: information when everything went, otherwise a warning naming what
    // failed and the parts passed by because another workstation held them; one that found no prepared
    // part (of SupplierID, 0: of any supplier) says so and how a part is prepared.
    void ShowOutcome(const QString &Done, int SupplierID = 0) const;
    // The closing box's note when no prepared part was found: how many parts are being edited and
    // how one is prepared.
    static QString NothingPreparedNote(int Editing);

private:
    // Claims the part for sending, and, when an earlier send of it had no reply, asks the user
    // (interactive runs only) whether it goes again. A part found prepared counts as tried of Kind
    // (OrderNotSent or OrderNotExported); false when it does not go (logged, counted when it failed).
    bool Claim(TOrder &Order, int OrderID, int SupplierID, TFailure Kind);
    void SendOrder(int OrderID, int SupplierID, bool Common);
    void SendSupplierOrders(int SupplierID, bool Common);
    TMailUtil &Mail();
    // The user stopped the work or the program is closing: no next part starts. Logged once.
    bool Stopped();

    TExchangeContext &Ctx;
    std::unique_ptr<TMailUtil> FOwnMail; // when no mail service runs (headless callers)
    QSet<QPair<int, int>> FSendAgain;    // (order, supplier) the user lets go again
    QStringList FPassedBy;               // parts another workstation held
    QStringList FSentElsewhere;          // parts whose letter is on its way from elsewhere now
    QStringList FHeldSentBefore;         // parts held elsewhere that an earlier send may have delivered
};

// Registers (again) the send operations and the mail service.
void RegisterSendOperations();
