/*
 * Holds one module per distributor and passes orders and price imports to it by supplier ID. The
 * constructor loads the settings of each module and ties its log and progress to the shared
 * context, then SetImportDirs adds the import folders from the database. An order goes through
 * fixed stages: module and settings present, not postponed to a later run, claimed, exported,
 * marked as sent. FExportRun remembers for each supplier the run of its last successful export,
 * which decides about postponing.
 */
#include "exchange/distributors/ExpModuleUnit.h"

#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "core/ib/IBQuery.h"
#include "exchange/SupplierFolders.h"
#include "exchange/distributors/ExpACKUnit.h"
#include "exchange/distributors/ExpAGROUnit.h"
#include "exchange/distributors/ExpAHOLDINGUnit.h"
#include "exchange/distributors/ExpISKRAUnit.h"
#include "exchange/distributors/ExpKATRENUnit.h"
#include "exchange/distributors/ExpMEDCOMUnit.h"
#include "exchange/distributors/ExpNStarUnit.h"
#include "exchange/distributors/ExpPRAGMAUnit.h"
#include "exchange/distributors/ExpPROTEKUnit.h"
#include "exchange/distributors/ExpROSTAUnit.h"
#include "exchange/distributors/ExpALEXUnit.h"
#include "exchange/distributors/ExpORIOLAUnit.h"
#include "exchange/distributors/ExpSIAUnit.h"
#include "orders/OrderDataModuleUnit.h"

TExpModule::TExpModule(TExchangeContext &Context) : TExchangeService(Context)
{
    // The last argument is the supplier's ID in the database, by which Module() finds the module;
    // a wrong one would send another supplier's orders here. SetImportDirs comes last because it
    // looks the modules up by these IDs.
    Add(new TExpAGRO(this), QStringLiteral("Агроресурсы"), 9);
    Add(new TExpROSTA(this), QStringLiteral("Роста"), 10);
    Add(new TExpPROTEK(this), QStringLiteral("Протек"), 7);
    Add(new TExpACK(this), QStringLiteral("АСК-Антошка"), 14);
    Add(new TExpMEDCOM(this), QStringLiteral("Медком-Алтай"), 4);
    Add(new TExpISKRA(this), QStringLiteral("Искра-мед"), 12);
    Add(new TExpPRAGMA(this), QStringLiteral("Прагмафарм"), 5);
    Add(new TExpNStar(this), QStringLiteral("Северная звезда"), 11);
    Add(new TExpALEX(this), QStringLiteral("Алексфарм"), 1);
    Add(new TExpSIA(this), QStringLiteral("СИА"), 8);
    Add(new TExpOriola(this), QStringLiteral("Ориола"), 16);
    Add(new TExpAHOLDING(this), QStringLiteral("Аптекахолдинг"), 2);
    Add(new TExpKATREN(this), QStringLiteral("Катрен"), 3);
    SetImportDirs();
}

TExpModule::~TExpModule() = default;

void TExpModule::Add(TDistributorModule *Module, const QString &Name, int SupplierID)
{
    try {
        // The module has neither its name nor its log callback yet, so an error goes straight to
        // the context with Name. It does not stop the rest of Add: the module is registered either
        // way.
        Module->LoadSettings();
    } catch (const std::exception &e) {
        // A bad Margin: the keys after it stay unread; the module works with what was read.
        Ctx.Log(Name + QStringLiteral(": convert.ini [") + Module->Section() + QStringLiteral("] ") + DBErrorText(e),
                false, true);
    }
    Module->ModuleName = Name;
    Module->SupplierID = SupplierID;
    // The callbacks capture this object, so a module must not report through them after it is
    // gone.
    Module->OnProgress = [this](int Max, int Position) { DoProgress(Max, Position); };
    Module->OnLog = [this](const QString &Message, bool Header, bool Error) { DoLog(Message, Header, Error); };
    FModules.push_back(Module);
}

void TExpModule::SetImportDirs()
{
    // Without a database the import folders simply stay as they are; the modules remain usable for
    // orders.
    if (!DBModule || !DBModule->IsConnected() || !GlobalVars)
        return;
    std::unique_ptr<TIBQuery> q = DBModule->ReadQuery(QStringLiteral("select * from supplier where  (supplier.sactive = 1)"));
    if (!q)
        return;
    for (; !q->Eof(); q->Next()) {
        if (TDistributorModule *m = Module(q->FieldByName(QStringLiteral("ID")).AsInteger())) {
            const QString box = Trim(q->FieldByName(QStringLiteral("INMAILBOX")).AsString());
            QString error;
            m->ImportDir = SupplierFolders(box, &error).In;
            // A supplier without a mailbox name is passed over silently. Only a name that yields
            // no folder is logged.
            if (m->ImportDir.isEmpty() && !box.isEmpty())
                Ctx.Log(m->ModuleName + QStringLiteral(": ") + error, false, true);
        }
    }
    q->Close();
}

TDistributorModule *TExpModule::Module(int SupplierID) const
{
    for (TDistributorModule *m : FModules)
        if (m->SupplierID == SupplierID)
            return m;
    return nullptr;
}

bool TExpModule::ExportOrder(TOrder &Order)
{
    TDistributorModule *m = Module(Order.SupplierID);
    if (!m) {
        DoLog(QStringLiteral("Модуль экспорта отсутствует"), false, true);
        return false;
    }
    // Without its settings the module knows no folder of the distributor's program.
    if (!m->HasSettings()) {
        DoLog(m->NoSettingsText(), false, true);
        return false;
    }
    // A module with a fixed order file gets one order per run, as a second would meet the first
    // one's file. If order 15 of supplier 3 went out in run 7, order 16 finds 7 in FExportRun,
    // gives up its claim and waits for run 8. The result is true because waiting is not a failure.
    if (m->FixedOrderFile()) {
        const auto last = FExportRun.find(Order.SupplierID);
        if (last != FExportRun.end() && last->second == Ctx.RunNumber()) {
            DoLog(m->ModuleName + QStringLiteral(": заказ ") + Order.OrderNumber +
                      QStringLiteral(" будет передан в программу поставщика при следующем обмене"),
                  false, false);
            Order.ReleaseClaim();
            return true;
        }
    }
    // Nothing of the part leaves before it is claimed; claimed here, it is read again as claimed.
    if (!Order.Claimed()) {
        // Copied first, since LoadOrder below reads the order again into the object these values
        // come from.
        const int id = Order.ID, supplier = Order.SupplierID;
        if (Order.ClaimForSending(id, supplier) != TSendClaim::Claimed) {
            DoLog(m->ModuleName + QStringLiteral(": заказ ") + Order.OrderNumber +
                      QStringLiteral(" не передан: он уже не подготовлен к отправке или занят в другом окне или на "
                                     "другом рабочем месте"),
                  false, true);
            return false;
        }
        // A claim taken here has to be released when reading fails, or the order would stay held
        // without being sent.
        if (!Order.LoadOrder(id, supplier)) {
            Order.ReleaseClaim();
            DoLog(m->ModuleName + QStringLiteral(": заказ не прочитан (") + Order.LastError + QLatin1Char(')'), false, true);
            return false;
        }
    }
    // FExportRun is not touched on failure, so another order of this supplier may still go out in
    // the same run.
    if (!m->ExportOrder(Order)) {
        Order.ReleaseClaim();
        return false;
    }
    FExportRun[Order.SupplierID] = Ctx.RunNumber();
    // The file has already been handed over, so a status that cannot be set is only logged and the
    // result stays true. For the same reason the run was recorded before this step.
    if (!Order.SetSentStatus())
        DoLog(m->ModuleName + QStringLiteral(": заказ ") + Order.OrderNumber +
                  QStringLiteral(" передан в программу поставщика, но как ОТПРАВЛЕН не помечен"),
              false, true);
    return true;
}

void TExpModule::ImportPrice(int SupplierID, const QString &SupplierName)
{
    Q_UNUSED(SupplierName);
    QString error;
    if (TDistributorModule *m = Module(SupplierID)) {
        // The checks run in this order: settings, then the import folder, then the import itself.
        // There is no return value, so the failures found here are reported through Ctx.Fail.
        if (!m->HasSettings())
            Ctx.Fail(TFailure::ProgramImport, m->NoSettingsText());
        else if (MakeFolders({m->ImportDir}, error))
            m->ImportPrice();
        else
            Ctx.Fail(TFailure::ProgramImport, error);
    } else
        Ctx.Fail(TFailure::ProgramImport, QStringLiteral("Модуль импорта отсутствует"));
}

QDateTime TExpModule::GetPriceDate(int SupplierID)
{
    TDistributorModule *m = Module(SupplierID);
    return m ? m->GetPriceDate() : QDateTime();
}

QDate TExpModule::GetPriceDate(int SupplierID) const
{
    // The cast selects the overload above; on the const object the call would resolve to this very
    // method. An unknown supplier gives a null date.
    return const_cast<TExpModule *>(this)->GetPriceDate(SupplierID).date();
}

bool TExpModule::IsBusy() const
{
    for (const TDistributorModule *m : FModules)
        if (m->Busy())
            return true;
    return false;
}

void TExpModule::DoLog(const QString &Message, bool Header, bool Error)
{
    Ctx.Log(Message, Header, Error);
}

void TExpModule::DoProgress(int Max, int Position)
{
    Ctx.Progress(Max, Position);
}
