// A fresh Tolvaro database with a small list table GOODS_T, a data set over it and a grid.
#pragma once
#include "core/FormatSettings.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The members are declared so that C++ destroys them in reverse as grid, data set, transaction,
// database and directory, each user before what it uses. Keep that order when adding members.
class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        TestDatabase::Connect(Db, TestDatabase::Create(Dir.path()));
        // With nowait, a row locked by another transaction gives an error at once instead of a
        // wait.
        Tr = std::make_unique<TIBTransaction>(&Db, QStringList{"read_committed", "rec_version", "nowait"});
        Db.DefaultTransaction = Tr.get();
        Exec("create table GOODS_T (ID integer not null primary key, NAME varchar(60), PRICE double precision, "
             "QTY integer, FLAG integer, DDATE date)");
        // The order matters to the search tests: ignoring case, "вал" first matches ID 3 and
        // "вало" first matches ID 5, whose name is in capitals.
        const char *names[] = {"Аспаркам", "Аспирин", "Валидол", "валерьянка", "ВАЛОКОРДИН", "Валокордин-доппель",
                               "Но-шпа", "Цитрамон"};
        for (int i = 0; i < 8; ++i) {
            TIBQuery q(&Db, Tr.get());
            q.SetSQL("insert into GOODS_T (ID, NAME, PRICE, QTY, FLAG, DDATE) values (:ID, :NAME, :PRICE, :QTY, :FLAG, :D)");
            q.ParamByName("ID").SetAsInteger(i + 1);
            q.ParamByName("NAME").SetAsString(QString::fromUtf8(names[i]));
            // Prices run from 10.25 to 82.00 and add up to 369.00.
            q.ParamByName("PRICE").SetAsDouble(10.25 * (i + 1));
            // QTY is null where i is 2 or 5, so in the rows with ID 3 and 6.
            if (i % 3 != 2)
                q.ParamByName("QTY").SetAsInteger(i);
            else
                q.ParamByName("QTY").SetNull();
            q.ParamByName("FLAG").SetAsInteger(i % 2);
            q.ParamByName("D").SetAsDate(QDate(2024, 1, 1).addDays(i));
            q.ExecSQL();
        }
        Tr->Commit();
        Ds = std::make_unique<TIBDataSet>(&Db, Tr.get());
        Ds->SelectSQL = "select ID, NAME, PRICE, QTY, FLAG, DDATE from GOODS_T order by ID";
        Ds->RefreshSQL = "select ID, NAME, PRICE, QTY, FLAG, DDATE from GOODS_T where ID = :ID";
        // OLD_ID takes the key as it was read. ID and DDATE are not written, so edits of them
        // would not reach the table.
        Ds->ModifySQL = "update GOODS_T set NAME = :NAME, PRICE = :PRICE, QTY = :QTY, FLAG = :FLAG where ID = :OLD_ID";
        Ds->DeleteSQL = "delete from GOODS_T where ID = :OLD_ID";
        Grid = std::make_unique<TDBGrid>();
        Grid->setObjectName("DBGridEh1");
        Grid->resize(600, 300);
        Grid->AddColumn("ID", "Код", 40);
        Grid->AddColumn("NAME", "Наименование", 200).TitleButton = true;
        auto &price = Grid->AddColumn("PRICE", "Цена", 80);
        price.DisplayFormat = "0.00";
        price.Footer = TFooterKind::Sum;
        price.TitleButton = true;
        Grid->AddColumn("QTY", "Кол-во", 60).TitleButton = true;
        Grid->AddColumn("FLAG", "Флаг", 30).CheckBox = true;
        Grid->SetDataSet(Ds.get());
        Ds->Open();
    }

    void TearDown() override
    {
        // The grid goes before the data set it shows, and the data set before its transaction; the
        // database closes last.
        Grid.reset();
        Ds.reset();
        Tr.reset();
        Db.Close();
    }

    // Runs one statement and commits it, so a new table can be used by the next statement. The
    // commit ends Tr, which also closes Ds if it is open.
    void Exec(const QString &sql)
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(sql);
        q.ExecSQL();
        Tr->Commit();
    }

    // Returns the first column of the first row. It reads through Tr, so it also sees changes
    // posted by Ds but not yet committed, and it leaves the transaction open.
    QVariant DbValue(const QString &sql)
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(sql);
        q.Open();
        QVariant v = q.Fields(0).Value();
        q.Close();
        return v;
    }

    QString Name() { return Ds->FieldByName("NAME").AsString(); }

    // Declared first and so destroyed last: the directory is removed only after the database in it
    // is closed.
    QTemporaryDir Dir;
    TIBDatabase Db;
    std::unique_ptr<TIBTransaction> Tr;
    std::unique_ptr<TIBDataSet> Ds;
    std::unique_ptr<TDBGrid> Grid;
};
