/*
 * Checks the dialog in which suppliers are picked by ticking them in a list. Each test hands Run a
 * list of IDs and a function that plays the user; Run opens the form through the scripted dialogs,
 * lets the function tick and click, and returns the dialog result. The form works on the caller's
 * list through a pointer, so the tests compare both the result and what the list holds afterwards.
 * Supplier dates are counted from the current day, because texts and colours depend on the age of
 * the last price.
 */
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/grid/DBGrid.h"
#include "core/grid/SupplierSelectFormUnit.h"
#include "core/ib/IBDatabase.h"
#include "support/TestDatabase.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Suppliers 3 "Бета" (today), 5 "Альфа" (yesterday), 6 "Гамма" (older), 8 "Дельта" (never),
// 7 "Вега" inactive.
class SupplierSelectFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TestDatabase::Connect(Db, TestDatabase::Create(Dir.path()));
        // The form gets a read-only transaction, so the rows are written through a separate one.
        Tr = std::make_unique<TIBTransaction>(&Db, QStringList{"read", "read_committed", "rec_version", "nowait"});
        TIBTransaction write(&Db);
        TIBQuery q(&Db, &write);
        // Clears the table first, so that the counts and orders expected below depend on the five
        // rows alone.
        q.SetSQL("delete from SUPPLIER");
        q.ExecSQL();
        q.SetSQL("insert into SUPPLIER (ID, NAME, SACTIVE, LASTPRICECOUNT, LASTPRICEDATE) "
                 "values (:ID, :NAME, :ACTIVE, :CNT, :D)");
        const QDate today = QDate::currentDate();
        struct Row {
            int id;
            const char *name;
            int active;
            QVariant count;
            QDate date;
        } rows[] = {{3, "Бета", 1, 120, today}, {5, "Альфа", 1, 4500, today.addDays(-1)},
                    {6, "Гамма", 1, 7, today.addDays(-30)}, {8, "Дельта", 1, {}, {}},
                    {7, "Вега", 0, 10, today}};
        for (const Row &r : rows) {
            q.ParamByName("ID").SetAsInteger(r.id);
            q.ParamByName("NAME").SetAsString(QString::fromUtf8(r.name));
            q.ParamByName("ACTIVE").SetAsInteger(r.active);
            q.ParamByName("CNT").SetValue(r.count);
            q.ParamByName("D").SetAsDate(r.date);
            q.ExecSQL();
        }
        // The form reads in another transaction and sees the rows only once they are committed.
        write.Commit();
        // The expected texts format their dates in the same way.
        FormatSettings().ShortDateFormat = "dd.MM.yyyy";
    }

    void TearDown() override
    {
        Tr.reset();
        Db.Close();
    }

    // Runs the picker on ids the way the callers do; act changes the ticks and presses a button.
    int Run(QStringList &ids, const std::function<void(TSupplierSelectForm &)> &act)
    {
        Dialogs::TScriptedDialogs dialogs;
        // Takes the place of the user when the dialog is executed. The cast to a reference throws
        // if some other dialog comes up, so a wrong form cannot pass unnoticed.
        dialogs.AnswerDialog([&](QDialog &d) {
            auto &form = dynamic_cast<TSupplierSelectForm &>(d);
            form.show();
            act(form);
            return form.result();
        });
        SupplierSelectForm = new TSupplierSelectForm(&Db, Tr.get());
        // The form keeps a pointer to the caller's list, which must therefore live until the
        // dialog has ended.
        SupplierSelectForm->SupplierIDs = &ids;
        const int result = Dialogs::Exec(*SupplierSelectForm);
        delete SupplierSelectForm;
        // Deleting the form must also clear the shared pointer, so that nobody finds a dangling
        // one.
        EXPECT_EQ(SupplierSelectForm, nullptr);
        return result;
    }

    // Finds the row by supplier ID, so tests do not depend on the list order. An ID not in the
    // list changes nothing.
    static void Tick(TSupplierSelectForm &f, int id, bool on)
    {
        for (int i = 0; i < f.CheckListBox1->count(); ++i)
            if (f.ItemID(i) == id)
                f.CheckListBox1->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    // Gives the IDs in the order of the list, which is by name: 5, 3, 6, 8 when all are ticked.
    static QList<int> Ticked(TSupplierSelectForm &f)
    {
        QList<int> r;
        for (int i = 0; i < f.CheckListBox1->count(); ++i)
            if (f.CheckListBox1->item(i)->checkState() == Qt::Checked)
                r << f.ItemID(i);
        return r;
    }

    QTemporaryDir Dir;
    TIBDatabase Db;
    std::unique_ptr<TIBTransaction> Tr;
};

TEST_F(SupplierSelectFormTest, ActiveSuppliersByNameWithTextsAndAgeColours)
{
    QStringList ids;
    Run(ids, [](TSupplierSelectForm &f) {
        EXPECT_EQ(f.windowTitle(), "Поставщики");
        // ASSERT_EQ leaves only this function, not the test. It keeps the lines below from using
        // items that do not exist.
        ASSERT_EQ(f.CheckListBox1->count(), 4);
        const QDate today = QDate::currentDate();
        const QString d0 = today.toString("dd.MM.yyyy"), d1 = today.addDays(-1).toString("dd.MM.yyyy");
        // The first character of ItemText is the age: 0 for today, 1 for yesterday, 2 for older or
        // no date. The list shows the text without it and turns it into the background colour.
        EXPECT_EQ(f.ItemText(0), "1Альфа 4500 от " + d1);
        EXPECT_EQ(f.ItemText(1), "0Бета 120 от " + d0);
        // Eight characters cover the digit, the name and the count, leaving out the date.
        EXPECT_EQ(f.ItemText(2).left(8), "2Гамма 7");
        EXPECT_EQ(f.ItemText(3), "2Дельта");
        EXPECT_EQ(f.CheckListBox1->item(1)->text(), "Бета 120 от " + d0) << "shown without the age digit";
        EXPECT_EQ(f.CheckListBox1->item(1)->background().style(), Qt::NoBrush) << "today: the list's own colour";
        EXPECT_EQ(f.CheckListBox1->item(0)->background().color(), QColor(255, 176, 176));
        EXPECT_EQ(f.CheckListBox1->item(2)->background().color(), QColor(255, 85, 85));
        EXPECT_EQ(f.CheckListBox1->item(3)->background().color(), QColor(255, 85, 85));
        f.SpeedButton2->click();
    });
    EXPECT_EQ(TSupplierSelectForm::AgeDigit(QDate(2024, 3, 2), QDate(2024, 3, 1)), '1') << "days counted without sign";
}

TEST_F(SupplierSelectFormTest, ResultsForUnchangedChangedAndEmptiedSelections)
{
    struct Case {
        const char *name;
        QStringList in;
        std::function<void(TSupplierSelectForm &)> act;
        int result;
        QStringList out;
    };
    auto accept = [](TSupplierSelectForm &f) { f.SpeedButton1->click(); };
    // OK gives Accepted only when the selection differs from the one passed in. An empty list
    // opens with all ticked, so accepting it writes out all four IDs, while unticking all leaves
    // it empty and counts as no change. An unchanged list keeps the caller's order, 3 then 5,
    // though the form lists 5 first. Supplier 7 is inactive and has no row to tick, so it is lost
    // when the list is rewritten.
    const Case cases[] = {
        {"empty list, all still ticked", {}, accept, QDialog::Accepted, {"5", "3", "6", "8"}},
        {"empty list, none ticked", {}, [](TSupplierSelectForm &f) { f.SpeedButton4->click(); f.SpeedButton1->click(); },
         QDialog::Rejected, {}},
        {"3 and 5 unchanged", {"3", "5"}, accept, QDialog::Rejected, {"3", "5"}},
        {"3 and 5, 5 unticked", {"3", "5"}, [](TSupplierSelectForm &f) { Tick(f, 5, false); f.SpeedButton1->click(); },
         QDialog::Accepted, {"3"}},
        {"inactive 7 dropped on OK", {"7", "3"}, [](TSupplierSelectForm &f) { Tick(f, 6, true); f.SpeedButton1->click(); },
         QDialog::Accepted, {"3", "6"}},
        {"3 and 5, all unticked", {"3", "5"}, [](TSupplierSelectForm &f) { f.SpeedButton4->click(); f.SpeedButton1->click(); },
         QDialog::Accepted, {}},
        {"changed, then cancelled", {"3"}, [](TSupplierSelectForm &f) { f.SpeedButton3->click(); f.SpeedButton2->click(); },
         QDialog::Rejected, {"3"}},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, since the form may rewrite the list it is given.
        QStringList ids = c.in;
        EXPECT_EQ(Run(ids, c.act), c.result) << c.name;
        EXPECT_EQ(ids, c.out) << c.name;
    }
}

TEST_F(SupplierSelectFormTest, OpeningTicksCallersIdsAndRemembersThem)
{
    // No supplier has the ID 99, so it ticks nothing and is missing from ShownIDs.
    QStringList ids{"5", "3", "99"};
    Run(ids, [](TSupplierSelectForm &f) {
        EXPECT_EQ(Ticked(f), (QList<int>{5, 3}));
        EXPECT_EQ(f.ShownIDs, "5,3");
        // Ticking all afterwards shows that the two ticks above came from the caller's list and
        // not from a default.
        f.SpeedButton3->click();
        EXPECT_EQ(Ticked(f), (QList<int>{5, 3, 6, 8}));
        f.SpeedButton2->click();
    });
    QStringList none;
    Run(none, [](TSupplierSelectForm &f) {
        EXPECT_EQ(Ticked(f), (QList<int>{5, 3, 6, 8}));
        // All rows are ticked, yet the remembered selection stays empty; this fits the case above
        // where accepting an empty list counts as a change.
        EXPECT_EQ(f.ShownIDs, "");
        f.SpeedButton2->click();
    });
}
