/*
 * Checks how TSupplier reads one SUPPLIER row into its fields and what it holds when there is
 * nothing to read. The fixture stores three rows before connecting the module: ID 3 with every
 * column filled, ID 4 with blanks, ID 5 with the ID alone. The tests load them by ID and compare
 * fields, using one shared check for the reset state. A missing row and a database error both
 * return false with a reset record, and only the error leaves a log entry.
 */
#include "DBModuleFixture.h"
#include "core/GlobalClassesUnit.h"
#include "support/TestText.h"

namespace {

class SupplierTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        // Every column filled, texts with blanks around them.
        Exec(QStringLiteral(
                 "INSERT INTO SUPPLIER (ID, NAME, COMMENT, EMAILPOPSRV, EMAILUSER, EMAILPASS, INMAILBOX, ZAKAZEMAIL, "
                 "COPYMAIL, LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT, COLOR, SACTIVE, EMAILSMTPSRV, EMAILADDR, "
                 "DOPINFOFILENAME, DOPINFOFORMAT, ADDMANUFCODE, EXPORTNAKLAUTO, EXPORTNAKLPATH, EXPORTNAKLMODE, "
                 "RECEIVE_MAIL_MODE, SEND_MAIL_MODE, FROMADDRPATH, ORDEREXT, ORDERFSEP) VALUES (3, :NAME, ' c ', "
                 "' pop ', ' user ', ' pass ', ' box ', ' order@x ', ' copy@x ', :D, :T, 120, 255, 1, ' smtp ', "
                 "' addr@x ', ' info.dbf ', 2, 3, 1, ' /exp ', 4, 2, 1, ' a@x,b@x ', ' dbf ', ',')"),
             {{QStringLiteral("NAME"), U(" Протек ")},
              {QStringLiteral("D"), QDate(2024, 3, 5)},
              {QStringLiteral("T"), QTime(14, 30, 15)}});
        // Only the ID; a blank decimal mark and an empty extension.
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, ORDEREXT, ORDERFSEP) VALUES (4, '', ' ')"));
        // Columns not named here have to come back null for NullsAndBlanks, so a column default in
        // the schema would change what that test sees.
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID) VALUES (5)"));
        Module->SetConnected(true);
    }

    // The expectations are non-fatal, so one call reports every field that was not reset. The
    // loops print the value but not the field's name.
    static void ExpectReset(const TSupplier &s)
    {
        for (int v : {s.SEND_MAIL_MODE, s.LASTPRICECOUNT, s.SACTIVE, s.RECEIVE_MAIL_MODE, s.COLOR, s.ID, s.ADDMANUFCODE,
                      s.EXPORTNAKLAUTO, s.EXPORTNAKLMODE, s.DOPINFOFORMAT})
            EXPECT_EQ(v, 0);
        for (const QString *t : {&s.EMAILPASS, &s.EMAILPOPSRV, &s.FROMADDRPATH, &s.EMAILSMTPSRV, &s.EXPORTNAKLPATH,
                                 &s.DOPINFOFILENAME, &s.COMMENT, &s.EMAILADDR, &s.EMAILUSER, &s.ZAKAZEMAIL,
                                 &s.INMAILBOX, &s.NAME, &s.COPYMAIL, &s.ORDERFSEP})
            EXPECT_TRUE(t->isEmpty());
        EXPECT_TRUE(s.LASTPRICEDATE.isNull());
        EXPECT_TRUE(s.LASTPRICETIME.isNull());
        // The one text that is not empty after a reset. A loaded row overrides it even with null,
        // as NullsAndBlanks shows.
        EXPECT_EQ(s.ORDEREXT, QStringLiteral("txt"));
    }
};

} // namespace

TEST_F(SupplierTest, NewRecordIsReset)
{
    ExpectReset(TSupplier());
    EXPECT_EQ(TInt().Value, 0);
}

TEST_F(SupplierTest, LoadsEveryColumnTrimmed)
{
    TSupplier s;
    // Fatal on purpose: after a failed load the checks below would only compare a reset record.
    ASSERT_TRUE(s.LoadFromDB(3));
    EXPECT_EQ(s.ID, 3);
    EXPECT_EQ(s.NAME, U("Протек"));
    EXPECT_EQ(s.COMMENT, QStringLiteral("c"));
    EXPECT_EQ(s.EMAILPOPSRV, QStringLiteral("pop"));
    EXPECT_EQ(s.EMAILUSER, QStringLiteral("user"));
    EXPECT_EQ(s.EMAILPASS, QStringLiteral("pass"));
    EXPECT_EQ(s.INMAILBOX, QStringLiteral("box"));
    EXPECT_EQ(s.ZAKAZEMAIL, QStringLiteral("order@x"));
    EXPECT_EQ(s.COPYMAIL, QStringLiteral("copy@x"));
    EXPECT_EQ(s.LASTPRICEDATE, QDate(2024, 3, 5));
    EXPECT_EQ(s.LASTPRICETIME, QTime(14, 30, 15));
    EXPECT_EQ(s.LASTPRICECOUNT, 120);
    EXPECT_EQ(s.COLOR, 255);
    EXPECT_EQ(s.SACTIVE, 1);
    EXPECT_EQ(s.EMAILSMTPSRV, QStringLiteral("smtp"));
    EXPECT_EQ(s.EMAILADDR, QStringLiteral("addr@x"));
    EXPECT_EQ(s.DOPINFOFILENAME, QStringLiteral("info.dbf"));
    EXPECT_EQ(s.DOPINFOFORMAT, 2);
    EXPECT_EQ(s.ADDMANUFCODE, 3);
    EXPECT_EQ(s.EXPORTNAKLAUTO, 1);
    EXPECT_EQ(s.EXPORTNAKLPATH, QStringLiteral("/exp"));
    EXPECT_EQ(s.EXPORTNAKLMODE, 4);
    EXPECT_EQ(s.RECEIVE_MAIL_MODE, 2);
    EXPECT_EQ(s.SEND_MAIL_MODE, 1);
    EXPECT_EQ(s.FROMADDRPATH, QStringLiteral("a@x,b@x"));
    EXPECT_EQ(s.ORDEREXT, QStringLiteral("dbf"));
    EXPECT_EQ(s.ORDERFSEP, QStringLiteral(","));
}

TEST_F(SupplierTest, NullsAndBlanks)
{
    TSupplier s;
    ASSERT_TRUE(s.LoadFromDB(4));
    EXPECT_EQ(s.ID, 4);
    EXPECT_EQ(s.ORDEREXT, QString()); // an empty column, not "txt"
    // The exception to trimming: a blank is a valid mark here, so " " must not become "". Row 3's
    // "," could not show this.
    EXPECT_EQ(s.ORDERFSEP, QStringLiteral(" "));
    EXPECT_EQ(s.NAME, QString());
    EXPECT_EQ(s.COLOR, 0);
    EXPECT_TRUE(s.LASTPRICEDATE.isNull());
    // The same object is reused, so the " " left by row 4 must give way to row 5's null.
    ASSERT_TRUE(s.LoadFromDB(5));
    EXPECT_EQ(s.ORDEREXT, QString());
    EXPECT_EQ(s.ORDERFSEP, QString());
    EXPECT_EQ(ErrorLogEntries(), 0);
}

TEST_F(SupplierTest, ALoadWithoutRowResetsEverything)
{
    TSupplier s;
    ASSERT_TRUE(s.LoadFromDB(3));
    // The record still holds row 3, so this proves clearing: ID goes from 3 to 0, not 99, and
    // ORDEREXT from "dbf" to "txt".
    EXPECT_FALSE(s.LoadFromDB(99));
    ExpectReset(s);
    EXPECT_FALSE(s.LoadFromDB(0));
    ExpectReset(s);
    // A second load replaces every field.
    ASSERT_TRUE(s.LoadFromDB(3));
    // Row 4 has nulls where row 3 had a name, 120 and 14:30:15, so any value left over would show.
    ASSERT_TRUE(s.LoadFromDB(4));
    EXPECT_EQ(s.NAME, QString());
    EXPECT_EQ(s.LASTPRICECOUNT, 0);
    EXPECT_TRUE(s.LASTPRICETIME.isNull());
    // A missing row is an ordinary result, told by the return value alone.
    EXPECT_EQ(ErrorLogEntries(), 0);
}

TEST_F(SupplierTest, DatabaseErrorGivesFalseAndALogEntry)
{
    // Undoes the connection made in SetUp, so the load fails although row 3 exists.
    Module->SetConnected(false);
    TSupplier s;
    EXPECT_FALSE(s.LoadFromDB(3));
    ExpectReset(s);
    EXPECT_EQ(ErrorLogEntries(), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Module:   GlobalClassesUnit\r\nFunction: TSupplier.LoadFromDB\r\n")));
    // The failure goes to the log only; no message box is shown.
    EXPECT_TRUE(Script->Shown.isEmpty());
}
