#include "orders/PriceSearchWordsUnit.h"

#include "core/UpdateModuleUnit.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBError.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"

#include <algorithm>
#include <array>

namespace {

// The statement that writes the words of one supplier's names after :AFTER (up to :UPTO with Bounded)
// that have none, or whose words a cleaning may be taking (noted unused before today): the columns and
// values of the trigger that keeps the word index, the condition of its own.
QString WordsStatement(bool Bounded)
{
    static const std::array<QString, 2> statements = [] {
        const QList<TUpdateModule::TSchemaObject> needed = TUpdateModule::NeededObjects();
        auto named = [&needed](const QString &Name) {
            const auto it = std::find_if(needed.begin(), needed.end(), [&](const auto &o) { return o.Name == Name; });
            if (it == needed.end())
                throw EIBError(QStringLiteral("Не найден объект базы данных ") + Name);
            return *it;
        };
        TUpdateModule::TSchemaObject names = named(QStringLiteral("PRICELIST_SEARCH_NAMES"));
        const TUpdateModule::TSchemaObject trigger = named(QStringLiteral("PRICELIST_SEARCH_AIUD_NAMES"));
        std::array<QString, 2> out;
        for (int bounded = 0; bounded < 2; ++bounded) {
            // DISTINCT sorts the names before the first word is written.
            names.Rows = QStringLiteral("FROM (SELECT DISTINCT P.GOODSNAME, P.NAMEUP FROM PRICELIST_SEARCH P "
                                        "WHERE P.SUPPLIERID = :SUPPLIER AND P.GOODSNAME > :AFTER%1 "
                                        "AND (NOT EXISTS (SELECT 1 FROM PRICELIST_SEARCH_NAMES N WHERE N.GOODSNAME = P.GOODSNAME) "
                                        "OR EXISTS (SELECT 1 FROM PRICELIST_SEARCH_UNUSED U WHERE U.GOODSNAME = P.GOODSNAME "
                                        "AND U.SINCE < CURRENT_DATE))) NEW CROSS JOIN PRICELIST_NAME_WORDS(NEW.NAMEUP) W WHERE 1 = 1")
                             .arg(bounded ? QStringLiteral(" AND P.GOODSNAME <= :UPTO") : QString());
            names.Part = QStringLiteral("1 = 1");
            out[bounded] = TUpdateModule::FillStatement(names, trigger);
            if (out[bounded].isEmpty())
                throw EIBError(QStringLiteral("Не найдено заполнение таблицы ") + names.Name);
        }
        return out;
    }();
    return statements[Bounded ? 1 : 0];
}

} // namespace

TPriceSearchWords::TPriceSearchWords(TIBDatabase &Database, int BatchRows)
    : FDatabase(Database), FBatchRows(std::max(1, BatchRows))
{
}

TPriceSearchWords::~TPriceSearchWords() = default;

bool TPriceSearchWords::Claim()
{
    const QStringList params{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    auto claim = std::make_unique<TIBTransaction>(&FDatabase, params); // rolls back unless kept
    claim->StartTransaction();
    QList<QPair<qlonglong, int>> loads;
    TIBQuery q(&FDatabase, claim.get());
    q.SetSQL(QStringLiteral("SELECT LOADID, SUPPLIERID FROM PRICELIST_SEARCH_PENDING ORDER BY LOADID"));
    for (q.Open(); !q.Eof(); q.Next())
        loads << qMakePair(q.Fields(0).AsInt64(), q.Fields(1).AsInteger());
    q.Close();
    FLoads.clear();
    FSuppliers.clear();
    FAfter.clear();
    try {
        for (const auto &[load, supplier] : std::as_const(loads)) {
            if (!IBHoldRow(&FDatabase, claim.get(), QStringLiteral("PRICELIST_SEARCH_PENDING"),
                           {{QStringLiteral("LOADID"), load}}))
                continue; // taken meanwhile
            FLoads << load;
            if (!FSuppliers.contains(supplier))
                FSuppliers << supplier;
        }
    } catch (const EIBError &e) {
        if (!e.IsLockConflict())
            throw;
        return false; // another workstation writes them
    }
    if (FLoads.isEmpty())
        return false;
    FClaim = std::move(claim);
    return true;
}

bool TPriceSearchWords::Step()
{
    if (!FClaim && !Claim())
        return false;
    if (!FSuppliers.isEmpty()) {
        TIBTransaction transaction(&FDatabase, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                                QStringLiteral("nowait")});
        TIBTransactionScope scope(transaction);
        TIBQuery q(&FDatabase, &transaction);
        const int supplier = FSuppliers.first();
        // The batch ends with the name of its last row.
        q.SetSQL(QStringLiteral("SELECT FIRST 1 SKIP :SKIP GOODSNAME FROM PRICELIST_SEARCH "
                                "WHERE SUPPLIERID = :SUPPLIER AND GOODSNAME > :AFTER ORDER BY SUPPLIERID, GOODSNAME"));
        q.ParamByName(QStringLiteral("SKIP")).SetValue(FBatchRows - 1);
        q.ParamByName(QStringLiteral("SUPPLIER")).SetValue(supplier);
        q.ParamByName(QStringLiteral("AFTER")).SetValue(FAfter);
        q.Open();
        const QVariant upTo = q.Eof() ? QVariant() : q.Fields(0).Value();
        q.Close();
        q.SetSQL(WordsStatement(upTo.isValid()));
        q.ParamByName(QStringLiteral("SUPPLIER")).SetValue(supplier);
        q.ParamByName(QStringLiteral("AFTER")).SetValue(FAfter);
        if (upTo.isValid())
            q.ParamByName(QStringLiteral("UPTO")).SetValue(upTo);
        q.ExecSQL();
        q.SetSQL(QString());
        scope.Commit();
        if (upTo.isValid()) {
            FAfter = upTo.toString();
        } else {
            FSuppliers.removeFirst();
            FAfter.clear();
        }
        return true;
    }
    // Every name of the held loads' suppliers has its words.
    TIBQuery q(&FDatabase, FClaim.get());
    q.SetSQL(QStringLiteral("DELETE FROM PRICELIST_SEARCH_PENDING WHERE LOADID = :LOADID"));
    for (qlonglong load : std::as_const(FLoads)) {
        q.ParamByName(QStringLiteral("LOADID")).SetValue(load);
        q.ExecSQL();
    }
    q.SetSQL(QString());
    FClaim->Commit();
    FClaim.reset();
    return true;
}

void TPriceSearchWords::WriteAll()
{
    while (Step()) {
    }
}
