// A fresh Tolvaro database per test, with helpers to call procedures and read rows.
#pragma once
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <utility>

using TArgs = std::initializer_list<std::pair<const char *, QVariant>>;

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Path = TestDatabase::Create(Dir.path());
        TestDatabase::Connect(Db, Path);
        Tr = std::make_unique<TIBTransaction>(&Db, QStringList{"read_committed", "rec_version", "nowait"});
        Db.DefaultTransaction = Tr.get();
    }

    void TearDown() override
    {
        if (Tr && Tr->Active())
            Tr->Rollback();
        Tr.reset();
        Db.Close();
    }

    // Executes a procedure with inputs by name; returns the outputs by upper-case name.
    QVariantMap Call(const QString &proc, TArgs args = {})
    {
        TIBStoredProc sp(&Db, Tr.get(), proc);
        QVariantMap inputs;
        for (const auto &[name, value] : args)
            inputs.insert(QString::fromLatin1(name), value);
        return sp.ExecProc(inputs);
    }

    // A statement with :name parameters, no result.
    void Exec(const QString &sql, TArgs args = {})
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(sql);
        Bind(q, args);
        q.ExecSQL();
    }

    // Every row of a select, each a list of its values.
    QList<QVariantList> Rows(const QString &sql, TArgs args = {})
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(sql);
        Bind(q, args);
        q.Open();
        QList<QVariantList> rows;
        for (; !q.Eof(); q.Next()) {
            QVariantList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i).Value();
            rows << row;
        }
        return rows;
    }

    // The first value of the first row; invalid when there is no row.
    QVariant Scalar(const QString &sql, TArgs args = {})
    {
        const auto rows = Rows(sql, args);
        return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }

    int Count(const QString &table, const QString &where = QStringLiteral("1 = 1"), TArgs args = {})
    {
        return Scalar("select count(*) from " + table + " where " + where, args).toInt();
    }

    void Commit() { Tr->Commit(); }

    // Master data used by most tests.
    void AddSupplier(int id, const QString &name)
    {
        Exec("insert into SUPPLIER (ID, NAME, SACTIVE) values (:ID, :NAME, 1)", {{"ID", id}, {"NAME", name}});
    }
    int AddPoint(const QString &name)
    {
        Exec("insert into POINTS (NAME) values (:NAME)", {{"NAME", name}});
        return Scalar("select max(ID) from POINTS").toInt();
    }
    // A row of the supplier's current list through PRICE_ADD_STRING; returns its goods ID.
    int AddGoods(int supplierId, const QString &code, const QString &name, double price, int manufCode = 0)
    {
        Call("PRICE_ADD_STRING", {{"IN_SUPPLIERID", supplierId}, {"IN_GOODSCODE", code},
                                  {"IN_GOODSNAME", name}, {"IN_MANUFNAME", QStringLiteral("Завод")},
                                  {"IN_MANUFCODE", manufCode}, {"IN_PACKING", QStringLiteral("уп")},
                                  {"IN_REST", 10}, {"IN_PRICE", price}, {"IN_RPRICE", 0.0},
                                  {"IN_WLIFE", QVariant()}, {"IN_MINPACK", 1}, {"IN_SALEBYAMOUNT", 1},
                                  {"IN_JVLS", 0}, {"IN_ACTIONID", 0}});
        return Scalar("select first 1 ID from PRICELIST where SUPPLIERID = :S and GOODSCODE = :C "
                      "and MANUFCODE = :M order by INLASTPRICE desc, ID desc",
                      {{"S", supplierId}, {"C", code}, {"M", manufCode}})
            .toInt();
    }

    QTemporaryDir Dir;
    QString Path;
    TIBDatabase Db;
    std::unique_ptr<TIBTransaction> Tr;

private:
    static void Bind(TIBQuery &q, TArgs args)
    {
        for (const auto &[name, value] : args)
            q.ParamByName(QString::fromLatin1(name)).SetValue(value);
    }
};
