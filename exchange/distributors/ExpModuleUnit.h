// The frame of the distributor modules: creates one module per distributor, binds it to its
// supplier ID and incoming folder, and dispatches order exports, price conversions and price
// dates by supplier ID. Lives as long as the data exchange window (a service of its runner).
#pragma once
#include "exchange/ExchangeOperation.h"

#include <QDateTime>
#include <map>
#include <vector>

class TDistributorModule;
class TOrder;

class TExpModule : public TExchangeService {
    Q_OBJECT
public:
    // Creates the modules (reading convert.ini) and sets the incoming folders of active suppliers.
    explicit TExpModule(TExchangeContext &Context);
    ~TExpModule() override;

    // The module of a supplier; null when the supplier has none.
    TDistributorModule *Module(int SupplierID) const;
    const std::vector<TDistributorModule *> &Modules() const { return FModules; }

    // Exports a loaded order part through its supplier's module; status 3 when it was handed over.
    // A module with a fixed order file takes one part per exchange run; the others wait.
    // False when the part could not be handed over (it stays prepared); a part left for the next
    // exchange counts as handed over.
    bool ExportOrder(TOrder &Order);
    // Converts the supplier's current price file.
    void ImportPrice(int SupplierID, const QString &SupplierName = QString());
    // Date and time of the supplier's current price file; null when there is none or no module.
    QDateTime GetPriceDate(int SupplierID);
    // Any module works.
    bool IsBusy() const override;
    QDate GetPriceDate(int SupplierID) const override;

    void DoLog(const QString &Message, bool Header, bool Error);
    void DoProgress(int Max, int Position);

private:
    void Add(TDistributorModule *Module, const QString &Name, int SupplierID);
    void SetImportDirs();

    std::vector<TDistributorModule *> FModules; // children of this object
    std::map<int, int> FExportRun;              // supplier ID -> run of its last export
};
