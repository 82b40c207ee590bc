// The menu "Экспорт / Импорт" of the data exchange window and the command-line modes IO, EP, EO:
// price lists and orders moved as files.
#include "exchange/ExpImpOperations.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/grid/SupplierSelectFormUnit.h"
#include "orders/OrderDataModuleUnit.h"
#include "orders/PriceDataModuleUnit.h"

#include <QScopeGuard>
#include <QDate>
#include <QDialog>
#include <QFileInfo>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const QString CsvFilter = QStringLiteral("Файл CSV (*.csv)");
const QString TxtFilter = QStringLiteral("Файл TXT (*.txt)");
const QString ExportDone = QStringLiteral("Процесс экспорта данных завершен");
const QString ExportCancelled = QStringLiteral("Экспорт отменён: данные не выгружены");
const QString NoOrders = QStringLiteral("Нет заказов для экспорта.");

// A price module for one operation, reporting through the window.
std::unique_ptr<TPriceDataModule> NewPriceModule(TExchangeContext &Ctx)
{
    // Each operation gets a fresh module, so no supplier choice or counter is carried over from an
    // earlier run. Both events must be set before the first export or import call, or what the
    // module reports never reaches the window.
    auto module = std::make_unique<TPriceDataModule>();
    module->OnLog = Ctx.LogEvent();
    module->OnProgress = Ctx.ProgressEvent();
    return module;
}

// The supplier picker with every active supplier ticked; true on "Принять" with the ticked IDs.
bool PickSuppliers(TExchangeContext &Ctx, QStringList &IDs)
{
    // Without a database there is nothing to pick from. The caller sees the same false as for a
    // cancelled picker.
    if (!DBModule)
        return false;
    IDs.clear();
    SupplierSelectForm = new TSupplierSelectForm(&DBModule->IBDatabase, &DBModule->IBTransactionRead, Ctx.Window);
    // The unique_ptr frees the form however the function ends, also when the dialog throws.
    std::unique_ptr<TSupplierSelectForm> picker(SupplierSelectForm);
    // The picker works directly on the caller's list, so the list has to outlive the dialog. It
    // was emptied above, so IDs from an earlier use cannot mix with the new choice.
    picker->SupplierIDs = &IDs;
    return Dialogs::Exec(*picker) == QDialog::Accepted;
}

// Writes one order part: false (and a log line) for a part without lines, which the export
// passes by; a part that could not be written ends the export. With NameTaken given, a file or
// folder of that name is never replaced: the part is passed by with an error line and *NameTaken set.
bool ExportOrderFile(TExchangeContext &Ctx, const QString &FileName, int OrderID, int SupplierID,
                     bool *NameTaken = nullptr, int DocNom = 0)
{
    // There are three outcomes: true for a written file, an exception when the export left an
    // error text, and false for a part that is passed by. The error text is tested first, so a
    // real write error is never mistaken for an order without lines.
    QString error;
    if (TOrder::ExportOrderTXT(FileName, OrderID, SupplierID, &error, NameTaken))
        return true;
    // The exception leaves the loop over the orders in both callers and ends in their
    // LogOrderExportError. The order number and file name are put in here because the catch no
    // longer knows which part it was.
    if (!error.isEmpty())
        throw std::runtime_error((QStringLiteral("заказ ") + QString::number(OrderID) +
                                  QStringLiteral(" не записан в файл ") + FileName + QStringLiteral(": ") + error)
                                     .toStdString());
    // The window's export passes no NameTaken, so there a false without an error text always means
    // an order without lines. The folder export passes the flag and reads it again afterwards to
    // count the part as a failure.
    if (NameTaken && *NameTaken)
        Ctx.Log(OrderPartName(OrderID, DocNom) + QStringLiteral(" не выгружен: файл ") + FileName +
                    QStringLiteral(" уже есть, он не заменён"),
                false, true);
    else
        Ctx.Log(QStringLiteral("Заказ без строк не выгружен (") + FileName + QLatin1Char(')'), false, true);
    return false;
}

// The menu's operations ask the user; without a window they only say so.
bool Headless(TExchangeContext &Ctx, const TExchangeRequest &Req)
{
    // True tells the caller to stop. The test uses the context's flag, and the operations call it
    // before their first dialog, because without a window nobody could answer one.
    if (Ctx.Interactive)
        return false;
    Ctx.Log(ExchangeActionCaption(Req.Action) + QStringLiteral(": операция выполняется только из окна"), false, true);
    return true;
}

// Shared by the window's export and the folder export. It writes the line only; the folder export
// adds its own failure counts after the call.
void LogOrderExportError(TExchangeContext &Ctx, const std::exception &e)
{
    Ctx.Log(QStringLiteral("Экспорт заказов не выполнен. (") + DBErrorText(e) + QLatin1Char(')'), false, true);
}

// Asks twice, for the suppliers and then for the file, and exports only when both are answered. An
// exception from the module passes through Run, so the closing box is not shown and the runner
// reports the text instead.
class TPriceCsvExport : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        if (Headless(Ctx, Req))
            return;
        QStringList ids;
        bool exported = false;
        // Accepting the picker with nothing ticked counts as giving up. An empty list must not get
        // through to ExportPriceCSV, because TExportPriceToDir passes just such a list for an
        // export that names no supplier.
        if (PickSuppliers(Ctx, ids) && !ids.isEmpty()) {
            const QString file = Dialogs::SaveFileName(QString(), QString(), CsvFilter, Ctx.Window);
            if (!file.isEmpty()) {
                Ctx.Log(QStringLiteral("Начат процесс экспорт прайс-листа в файл (CSV) ") + file.trimmed(), true);
                NewPriceModule(Ctx)->ExportPriceCSV(file, ids);
                Ctx.Log(QStringLiteral("Закончен процесс экспорт прайс-листа"));
                // Set only after the export has returned, so the box cannot announce a finished
                // export for a question that was cancelled.
                exported = true;
            }
        }
        // Given up at a question: nothing was exported, and the box says so.
        Ctx.ShowOutcome(exported ? ExportDone : ExportCancelled);
    }
};

// Unlike the CSV export it asks for no file here: the module gets the supplier IDs alone. The
// picker's answer decides both whether the export runs and which text the closing box shows.
class TPriceExcelExport : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        if (Headless(Ctx, Req))
            return;
        QStringList ids;
        const bool picked = PickSuppliers(Ctx, ids);
        if (picked) {
            Ctx.Log(QStringLiteral("Начат процесс экспорт прайс-листа в файл (EXCEL) "), true);
            NewPriceModule(Ctx)->ExportPriceExcel(ids);
            Ctx.Log(QStringLiteral("Закончен процесс экспорт прайс-листа"));
        }
        Ctx.ShowOutcome(picked ? ExportDone : ExportCancelled);
    }
};

// Imports a price list from a chosen CSV file. The module calls back for confirmation through
// OnConfirmReplace, so the question can name the suppliers found in the file, which are not known
// before it is read.
class TPriceCsvImport : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        if (Headless(Ctx, Req))
            return;
        const QString file = Dialogs::OpenFileName(QString(), QString(), CsvFilter, Ctx.Window);
        if (!file.isEmpty()) {
            auto module = NewPriceModule(Ctx);
            // Must be set before the import starts. The lambda holds Ctx by reference, which is
            // sound because the module is destroyed at the end of this block, long before the
            // context.
            module->OnConfirmReplace = [&Ctx](const QStringList &Suppliers) {
                return Dialogs::AskYesNo(QStringLiteral("Будут заменены прайс-листы поставщиков:\n") +
                                             Suppliers.join(QLatin1Char('\n')) + QStringLiteral("\nПродолжить?"),
                                         Ctx.Window);
            };
            module->ImpotPriceCSV(file);
            // Refused is complete only once the import has returned. Current gives null when no
            // tally is active, and the number is then dropped. The lines are added in one call, so
            // 12 refused lines raise the count by 12.
            if (TFailureTally *tally = TFailureTally::Current())
                tally->Add(TFailure::LineLeft, module->Refused);
            // The import may have changed the counts and price dates, so the list is read again
            // before the box appears over it.
            Ctx.RefreshSuppliers();
        }
        Ctx.ShowOutcome(QStringLiteral("Процесс импорта данных завершен"));
    }
};

// Exports prepared orders to text files, one file dialog per order, and offers to mark each as
// sent. Supplier 0 stands for a whole order with all its suppliers, any other value for that
// supplier's part alone; the same convention runs through the query, ClaimParts and
// ExportOrderFile.
class TOrderTxtExport : public TExchangeOperation {
    // Claims the prepared parts of the order (SupplierID 0: all of them); a part held elsewhere or no
    // longer prepared is passed by with a line.
    static std::vector<std::unique_ptr<TOrder>> ClaimParts(TExchangeContext &Ctx, int OrderID, int SupplierID)
    {
        // For supplier 7 the list is just {7} and no query is needed. For 0 the placeholder is
        // thrown away and replaced by the suppliers whose part of this order still has status 2.
        std::vector<int> suppliers{SupplierID};
        if (SupplierID == 0) {
            suppliers.clear();
            auto q = DBModule->ReadQuery(
                QStringLiteral("select SUPPLIERID from ORDER_HEADER where ORDERID = :ORDERID and STATUSID = 2"),
                {{QStringLiteral("ORDERID"), OrderID}});
            // A null query means that the read failed, which is different from a query without
            // rows. It is thrown so that a database error does not look like an order with nothing
            // to claim.
            if (!q)
                throw std::runtime_error("ошибка чтения базы данных");
            for (; !q->Eof(); q->Next())
                suppliers.push_back(q->Fields(0).AsInteger());
        }
        // The claimed orders live in this vector. If a later claim throws, the ones already
        // collected are destroyed with it.
        std::vector<std::unique_ptr<TOrder>> held;
        for (int supplier : suppliers) {
            auto order = std::make_unique<TOrder>();
            order->OnLog = Ctx.LogEvent();
            // Failed is an error and stops the whole export. Every other answer except Claimed
            // concerns this part alone: it is logged, and the remaining suppliers are still tried.
            const TSendClaim claim = order->ClaimForSending(OrderID, supplier);
            if (claim == TSendClaim::Failed)
                throw std::runtime_error(order->LastError.toStdString());
            if (claim == TSendClaim::Claimed)
                held.push_back(std::move(order));
            else
                Ctx.Log(SkippedPartText(claim, OrderID, order->DocNom));
        }
        return held;
    }

public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        if (Headless(Ctx, Req))
            return;
        try {
            std::unique_ptr<TIBQuery> q;
            // With a supplier there is one row for each of its prepared orders. Without one,
            // distinct and the constant 0 fold an order's parts into one row: order 15 with
            // suppliers 3 and 8 comes once as (15, 0), so the user is asked for one file and not
            // two.
            if (Req.SupplierID != 0)
                q = DBModule->ReadQuery(QStringLiteral(" select order_header.orderid, order_header.supplierid  from "
                                                       "order_header  where ( (order_header.statusid = 2) and "
                                                       "(order_header.supplierid = :SUPPLIERID) )"),
                                        {{QStringLiteral("SUPPLIERID"), Req.SupplierID}});
            else
                q = DBModule->ReadQuery(QStringLiteral(" select distinct order_header.orderid, 0 supplierid  from "
                                                       "order_header  where (order_header.statusid = 2)"));
            if (!q)
                throw std::runtime_error("ошибка чтения базы данных");
            if (q->Eof()) {
                Ctx.Remark(NoOrders);
                return;
            }
            // The whole list is read and the query released before the first dialog. The loop
            // below can wait on the user for a long time and changes the very status the query
            // selects by, so it must not run over an open result.
            std::vector<std::pair<int, int>> parts;
            for (; !q->Eof(); q->Next())
                parts.emplace_back(q->FieldByName(QStringLiteral("ORDERID")).AsInteger(),
                                   q->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger());
            q.reset();
            for (const auto &[orderID, supplierID] : parts) {
                // The prepared parts are held until the answer: only they are marked, and no other
                // workstation sends them meanwhile.
                const auto held = ClaimParts(Ctx, orderID, supplierID);
                // Nothing of this order could be claimed, so no file is asked for. ClaimParts has
                // already logged each part it passed by.
                if (held.empty())
                    continue;
                // Cancelling skips this order only; the next one is still offered. Its claims end
                // with held at the end of the loop pass.
                const QString file = Dialogs::SaveFileName(QString(), QString(), TxtFilter, Ctx.Window);
                if (file.isEmpty())
                    continue;
                // No NameTaken is given, so the rule that an existing file is never replaced does
                // not apply to a file the user has named.
                if (!ExportOrderFile(Ctx, file, orderID, supplierID))
                    continue;
                // Answering no keeps the written file but leaves the status alone, so the order is
                // still prepared and will be selected again by the next export.
                if (!Dialogs::AskYesNo(QStringLiteral("Пометить заказ как  ОТПРАВЛЕНЫЙ ?"), Ctx.Window))
                    continue;
                // Each part is marked on its own. One that cannot be marked is logged and does not
                // keep the others from being marked, since the file already holds them.
                for (const auto &order : held)
                    if (!order->SetSentStatus(false))
                        Ctx.Log(OrderPartName(orderID, order->DocNom) +
                                    QStringLiteral(" выгружен, но как ОТПРАВЛЕН не помечен"),
                                false, true);
            }
            // Done once for all orders, after the last answer. It may raise too, and the catch
            // below then logs it like an export error.
            Ctx.RefreshSuppliers();
        } catch (const std::exception &e) {
            LogOrderExportError(Ctx, e);
        }
    }
};

// Imports a single order file chosen by the user. A cancelled dialog ends it without a line or a
// box, and the result is told in the log only.
class TOrderTxtImport : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        if (Headless(Ctx, Req))
            return;
        const QString file = Dialogs::OpenFileName(QString(), QString(), TxtFilter, Ctx.Window);
        if (file.isEmpty())
            return;
        Ctx.Log(QStringLiteral("Импорта заказа (txt) ") + file.trimmed(), true);
        TOrder order;
        order.OnLog = Ctx.LogEvent();
        if (order.ImportOrderTXT(file))
            Ctx.Log(QStringLiteral("Заказ загружен"));
        else
            Ctx.Log(QStringLiteral("Ошибка импорта заказа"), true, true);
    }
};

// Asks nothing, so it needs no Headless test and can run from the command line. Req.Dir must be
// filled in by the caller.
class TImportOrdersFromDir : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        Ctx.Log(QStringLiteral("Импорт заказов из каталога ") + Req.Dir.trimmed(), true);
        TOrder order;
        order.OnLog = Ctx.LogEvent();
        // The returned number is taken as the files left unimported, and each is counted
        // separately: 3 gives three failures, while zero or a negative result gives none.
        for (int left = order.OrderImportTXTDir(Req.Dir); left > 0; --left)
            CountFailure(TFailure::FileLeft);
        Ctx.Log(QStringLiteral("Процесс импорта завершон"), true);
    }
};

// The folder counterpart of TPriceCsvExport: the empty list names no suppliers and the file name
// comes from the current day. A false from the module becomes one failure of the run.
class TExportPriceToDir : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        Ctx.Log(QStringLiteral("Начат процесс экспорт прайс-листа в файл (CSV) ") + Req.Dir.trimmed(), true);
        if (!NewPriceModule(Ctx)->ExportPriceCSV(PriceCsvFileName(Req.Dir, QDate::currentDate()), {}))
            CountFailure(TFailure::Other);
        Ctx.Log(QStringLiteral("Закончен процесс экспорт прайс-листа"));
    }
};

// Writes each prepared supplier part to a file of its own. Unlike the window's export it neither
// claims the parts nor changes their status, so a later run selects them again. Its counters keep
// written <= done <= parts.size(), also when the run breaks off.
class TExportOrdersToDir : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        Ctx.Log(QStringLiteral("Начат процесс экспорт заказов в ") + Req.Dir.trimmed(), true);
        struct TPart {
            int OrderID, SupplierID, DocNom;
        };
        std::vector<TPart> parts;
        std::size_t done = 0; // parts written or passed by; the others are not written when the run stops
        int written = 0;
        // However it ends, the run's last line counts what it wrote.
        const auto closing = qScopeGuard([&] {
            // The guard reads the counters by reference, so it has to be declared after them in
            // order to run before they are destroyed. It also runs on the early return for no
            // orders, where the line says 0 of 0.
            Ctx.Log(QStringLiteral("Закончен процесс экспорт заказов: выгружено %1 из %2").arg(written).arg(parts.size()));
        });
        try {
            // The outer join keeps a part whose order has no summary row; an inner join would
            // silently leave it out of the export and of the totals.
            std::unique_ptr<TIBQuery> q = DBModule->ReadQuery(QStringLiteral(
                " select order_header.orderid, order_header.supplierid, order_summary.docnom from order_header left "
                "outer join order_summary on (order_summary.id = order_header.orderid) where (order_header.statusid = "
                "2)"));
            if (!q)
                throw std::runtime_error("ошибка чтения базы данных");
            if (q->Eof()) {
                Ctx.Remark(NoOrders);
                return;
            }
            for (; !q->Eof(); q->Next())
                parts.push_back({q->FieldByName(QStringLiteral("ORDERID")).AsInteger(),
                                 q->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger(),
                                 q->FieldByName(QStringLiteral("DOCNOM")).AsInteger()});
            q.reset();
            // The tally learns the number of parts before the first is written, so the total
            // stands even when the run stops halfway.
            Ctx.Failures.Tried(TFailure::OrderNotExported, int(parts.size()));
            for (const TPart &part : parts) {
                // Another part of the same number, or a file already there, keeps its file; a part
                // without lines is passed by.
                bool taken = false;
                // Document 120 of supplier 7 goes to "120_7.txt". The supplier in the name keeps
                // the parts of one document apart. The folder is joined as plain text, so it has
                // to end with a slash.
                if (ExportOrderFile(Ctx, Req.Dir + QString::number(part.DocNom) + QLatin1Char('_') +
                                             QString::number(part.SupplierID) + QStringLiteral(".txt"),
                                    part.OrderID, part.SupplierID, &taken, part.DocNom))
                    ++written;
                else if (taken)
                    CountFailure(TFailure::OrderNotExported);
                // Moved on only after a part is finished. When ExportOrderFile throws, done still
                // points at the failing part, and the catch counts that part as well.
                ++done;
            }
            Ctx.RefreshSuppliers();
        } catch (const std::exception &e) {
            LogOrderExportError(Ctx, e);
            // All parts done means the error came from elsewhere, such as the first query (0 of 0)
            // or the refresh after the last file. This has to be tested before the loop below,
            // which itself brings done up to the size.
            if (done == parts.size())
                CountFailure(TFailure::Other);
            // With 5 parts and an exception in the third, done is 2 and three failures are
            // counted: the broken part and the two never tried.
            for (; done < parts.size(); ++done)
                CountFailure(TFailure::OrderNotExported);
        }
    }
};

template <class T>
void Register(TExchangeAction Action)
{
    // The factory makes a new object for every run, so an operation's fields cannot carry anything
    // into the next one.
    TExchangeRegistry::RegisterOperation(Action, [] { return std::make_unique<T>(); });
}

} // namespace

QString PriceCsvFileName(const QString &Dir, const QDate &Date)
{
    // The folder is put in front unchanged, so "out" without a slash would give "outprice_..."
    // beside the folder. The fixed format does not depend on the workstation's date settings, and
    // two exports on one day get the same name.
    return Dir + QStringLiteral("price_") + Date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
}

void RegisterExpImpOperations()
{
    Register<TPriceCsvExport>(TExchangeAction::PriceCsvExport);
    Register<TPriceExcelExport>(TExchangeAction::PriceExcelExport);
    Register<TPriceCsvImport>(TExchangeAction::PriceCsvImport);
    Register<TOrderTxtExport>(TExchangeAction::OrderTxtExport);
    Register<TOrderTxtImport>(TExchangeAction::OrderTxtImport);
    Register<TImportOrdersFromDir>(TExchangeAction::ImportOrdersFromDir);
    Register<TExportPriceToDir>(TExchangeAction::ExportPriceToDir);
    Register<TExportOrdersToDir>(TExchangeAction::ExportOrdersToDir);
}
