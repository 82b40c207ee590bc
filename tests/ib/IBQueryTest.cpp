// Queries, parameters, types and transactions against a fresh embedded database.
#include "IBFixture.h"
#include "core/ib/IBError.h"
#include "support/FileSizeLimit.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <functional>

namespace {

// Checks the query layer from the parsing of parameter names up to errors raised by the engine.
// Most tests write rows through a TIBQuery with named parameters and read them back through a
// second query on the fixture's transaction, so uncommitted rows are visible to the reader. The
// tests of parsing and conversion need no database. Transactions start by themselves on first use,
// and a commit or rollback ends the cursors opened in them. This text has 69 characters, one byte
// each in WIN1251; its character 34 is a blank, which matters where texts are cut and trimmed.
const QString Cyrillic = QString::fromUtf8("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдеёжзийклмнопрстуфхцчшщъыьэюя №");

} // namespace

// Names has one upper-cased entry for each question mark, in their order, so a name used twice
// stands twice: ":id ... :Id" gives ID, ID. That order is what ties values to positions. Digits,
// underscore and dollar belong to a name, as b_1$ shows.
TEST(IBParseParams, NamesOutsideLiteralsCommentsAndQuotedIdentifiers)
{
    struct Case {
        const char *Sql;
        const char *Parsed;
        QStringList Names;
    } cases[] = {
        {"select * from T where ID = :id or PARENT = :Id", "select * from T where ID = ? or PARENT = ?", {"ID", "ID"}},
        {"update T set A = 'x:y', B = :b", "update T set A = 'x:y', B = ?", {"B"}},
        {"select 'it''s :no' from T where A=:a", "select 'it''s :no' from T where A=?", {"A"}},
        {"select \"Col:x\" from T -- :c\nwhere A = :a", "select \"Col:x\" from T -- :c\nwhere A = ?", {"A"}},
        {"select /* :x */ A from T where B = :b_1$", "select /* :x */ A from T where B = ?", {"B_1$"}},
        {"select q'{a:b}' from T where C = :c", "select q'{a:b}' from T where C = ?", {"C"}},
        {"select '12:30' from T", "select '12:30' from T", {}},
    };
    for (const Case &c : cases) {
        TIBParsedSQL p = IBParseParams(QString::fromUtf8(c.Sql));
        EXPECT_EQ(QString::fromUtf8(c.Parsed), p.SQL) << c.Sql;
        EXPECT_EQ(c.Names, p.Names) << c.Sql;
    }
}

// The first word after blanks and comments decides. A procedure body uses :y for its own
// variables, and replacing it with a question mark would break the body. CREATE_LOG and CREATED
// show that a keyword later in the text, or as part of a longer name, doesn't count.
TEST(IBParseParams, DDLIsNeverScanned)
{
    EXPECT_TRUE(IBIsDDL("  -- comment\n /* :x */ create procedure P as begin x = :y; end"));
    EXPECT_TRUE(IBIsDDL("RECREATE TABLE T (A INTEGER)"));
    EXPECT_TRUE(IBIsDDL("alter procedure P"));
    EXPECT_FALSE(IBIsDDL("select * from CREATE_LOG where A = :a"));
    EXPECT_FALSE(IBIsDDL("update T set CREATED = 1"));
}

// Adds table T with a column for each kind of value under test. Just ID is required, so a test can
// insert the columns it cares about and leave the rest NULL.
class IBQueryTest : public IBFixture {
protected:
    void SetUp() override
    {
        IBFixture::SetUp();
        Exec("create table T (ID integer not null primary key, NAME varchar(40), CODE char(10), "
             "PRICE numeric(15,2), RATE double precision, BIG bigint, D date, TM time, TS timestamp, "
             "MEMO blob sub_type text)");
    }

    // The condition brings its own "where". It passes through SetSQL like any statement, so a
    // colon in it must stand inside a literal, or it becomes a parameter without a value. The
    // count runs in Tr and sees that transaction's uncommitted rows.
    int Count(const QString &where = QString())
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL("select count(*) from T " + where);
        q.Open();
        return q.Fields(0).AsInteger();
    }
};

TEST_F(IBQueryTest, RepeatedParameterAndColonInLiteralAndComment)
{
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into T (ID, NAME, CODE) values (:ID, 'a:b' || :SUFFIX, :SUFFIX) -- :ignored");
    // Three placeholders but two names: ParamCount counts distinct names, and one value set for
    // SUFFIX goes to both of its places.
    EXPECT_EQ(2, ins.ParamCount());
    for (int i = 1; i <= 3; ++i) {
        ins.ParamByName("id").SetAsInteger(i);
        ins.ParamByName("Suffix").SetAsString(QString::number(i));
        ins.ExecSQL();
    }
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select NAME, CODE from T where ID = :X or ID = :x + 1 /* :nope */ order by ID");
    // :X and :x are one parameter, so the value 2 selects ID 2 and ID 2 + 1, which are rows 2 and
    // 3.
    q.ParamByName("X").SetAsInteger(2);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ("a:b2", q.FieldByName("name").AsString());
    EXPECT_EQ("2", q.FieldByName("CODE").AsString()); // CHAR(10) read trimmed
    q.Next();
    EXPECT_EQ("a:b3", q.FieldByName("NAME").AsString());
    q.Next();
    EXPECT_TRUE(q.Eof());
    // NOPE stands in the SQL, but inside a comment, so no such parameter exists. An unknown name
    // throws instead of giving an empty parameter or field.
    EXPECT_THROW(q.ParamByName("NOPE"), EIBError);
    EXPECT_THROW(q.FieldByName("NOPE"), EIBError);
}

TEST_F(IBQueryTest, NullIsDistinctFromEmpty)
{
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into T (ID, NAME, CODE, PRICE, D, MEMO) values (:ID, :NAME, :CODE, :PRICE, :D, :MEMO)");
    ins.ParamByName("ID").SetAsInteger(1);
    ins.ParamByName("NAME").SetNull();
    ins.ParamByName("CODE").SetNull();
    ins.ParamByName("PRICE").SetNull();
    ins.ParamByName("D").SetAsDate(QDate()); // "no date" travels as NULL
    ins.ParamByName("MEMO").SetNull();
    ins.ExecSQL();
    ins.ParamByName("ID").SetAsInteger(2);
    // A null QString is still a text: it is stored as an empty string, and a NULL needs SetNull. D
    // isn't set again here, so it keeps the NULL of the first row, as parameters hold their values
    // between executions.
    ins.ParamByName("NAME").SetAsString(QString());
    ins.ParamByName("CODE").SetAsString("");
    ins.ParamByName("PRICE").SetAsFloat(0);
    ins.ParamByName("MEMO").SetAsBlobText("");
    ins.ExecSQL();
    ins.ParamByName("ID").SetAsInteger(3);
    ins.ParamByName("NAME").SetAsString("  x  ");
    ins.ParamByName("CODE").SetAsString("  y");
    ins.ExecSQL();

    EXPECT_EQ(1, Count("where NAME is null and CODE is null and PRICE is null and D is null and MEMO is null"));
    // CODE is padded to ten blanks in the table, yet equals '' because SQL comparison of CHAR
    // ignores trailing blanks.
    EXPECT_EQ(1, Count("where NAME = '' and CODE = '' and PRICE = 0 and MEMO is not null and ID = 2"));

    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select * from T order by ID");
    q.Open();
    for (const char *f : {"NAME", "CODE", "PRICE", "D", "MEMO"}) {
        EXPECT_TRUE(q.FieldByName(f).IsNull()) << f;
    }
    // Reading NULL as a value doesn't throw: a number gives 0 and a date an invalid QDate. Callers
    // who must tell NULL from 0 have to ask IsNull.
    EXPECT_EQ(0, q.FieldByName("PRICE").AsInteger());
    EXPECT_FALSE(q.FieldByName("D").AsDate().isValid());
    q.Next();
    // D is left out, since it is NULL in this row too.
    for (const char *f : {"NAME", "CODE", "PRICE", "MEMO"}) {
        EXPECT_FALSE(q.FieldByName(f).IsNull()) << f;
    }
    // QString compares null and empty as equal, so this line can't tell them apart; the IsNull
    // checks above do.
    EXPECT_EQ(QString(""), q.FieldByName("NAME").AsString());
    q.Next();
    // Trailing blanks go on read (CHAR padding included), leading blanks stay.
    EXPECT_EQ("  x", q.FieldByName("NAME").AsString());
    EXPECT_EQ("  y", q.FieldByName("CODE").AsString());
}

TEST_F(IBQueryTest, CyrillicRoundTripThroughWin1251)
{
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into T (ID, NAME, MEMO) values (1, :NAME, :MEMO)");
    // Forty characters fill varchar(40) to the end. At one byte a character OCTET_LENGTH gives 40;
    // in UTF-8 the same text would take more.
    ins.ParamByName("NAME").SetAsString(Cyrillic.left(40));
    ins.ParamByName("MEMO").SetAsString(Cyrillic.repeated(1000)); // blob text longer than one segment
    ins.ExecSQL();

    TIBQuery q(&Db, Tr.get());
    // Text inside the statement is converted too; OCTET_LENGTH shows one byte per character.
    q.SetSQL(QString::fromUtf8("select NAME, MEMO, octet_length(NAME) L, 'Ёлка' E from T where NAME starting with 'АБВ'"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(Cyrillic.left(40), q.FieldByName("NAME").AsString());
    EXPECT_EQ(40, q.FieldByName("L").AsInteger());
    // 69 characters repeated 1000 times are 69,000 bytes, so writing and reading must both join
    // several pieces without losing or doubling any.
    EXPECT_EQ(Cyrillic.repeated(1000), q.FieldByName("MEMO").AsString());
    EXPECT_EQ(QString::fromUtf8("Ёлка"), q.FieldByName("E").AsString());
    EXPECT_EQ(TFieldType::Memo, q.FieldByName("MEMO").DataType());
}

// A row kept packed reads as the statement gave it; a text of a fixed length takes its own length, not the
// column's: a report's names are char columns of a few hundred bytes.
TEST_F(IBQueryTest, PackedRowsReadAsReadAndTakeTheirTextsLength)
{
    // MostBytes is a ceiling for the whole packed row, the number 42 included. A char(250) kept
    // with its padding would need at least 250 bytes, so a ceiling of 20 proves that the padding
    // is gone. For octets the bytes are data: x'0120' ends in the code of a blank, and trimming it
    // would change the value.
    struct Case {
        const char *Column; // the first column, a number after it
        int MostBytes;      // the packed row's size at most
    } cases[] = {
        {"cast('Анальгин' as char(250))", 20},
        {"cast('  отступ  ' as char(250) character set utf8)", 20},
        {"cast('' as char(250))", 8},
        {"cast(null as char(250))", 8},
        {"cast('ровно' as char(5))", 13},
        {"cast('пробел в конце ' as varchar(80))", 30},
        {"cast(x'0102' as char(4) character set octets)", 12}, // padded with zero bytes, kept as they are
        {"cast(x'0120' as char(2) character set octets)", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Column);
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(QString::fromUtf8("select %1, 42 from RDB$DATABASE").arg(QString::fromUtf8(c.Column)));
        q.Open();
        ASSERT_FALSE(q.Eof());
        // PackRow appends to the array it gets. The four bytes of "head" stand for earlier rows,
        // which is why the size is taken less 4 and the row is read from offset 4.
        QByteArray packed("head"); // after other rows
        ASSERT_TRUE(q.PackRow(packed));
        EXPECT_LE(packed.size() - 4, c.MostBytes);
        // The layout together with the bytes is enough to read a value back; PackedValue is static
        // and doesn't touch the open query.
        const std::vector<TIBQuery::TOutSlot> layout = q.PackLayout();
        for (int i = 0; i < 2; ++i) {
            const QVariant read = q.GetFieldValue(i), unpacked = TIBQuery::PackedValue(layout, packed.constData() + 4, i);
            // QVariant equality alone could pass values of different types that convert to each
            // other, so null state and type are compared first.
            EXPECT_TRUE(read.isNull() == unpacked.isNull() && read.typeId() == unpacked.typeId() && read == unpacked)
                << i << ": " << read.toString().toStdString() << " / " << unpacked.toString().toStdString();
        }
    }
}

TEST_F(IBQueryTest, NumbersKeepTheirPrecision)
{
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into T (ID, PRICE, RATE, BIG) values (:ID, :PRICE, :RATE, :BIG)");
    // ExpectPrice is separate because the column rounds to two places: 2.005, whose nearest double
    // lies just below it, must be stored as 2.01. The first BIG is 2^53 + 1, which a double can't
    // hold; a trip through floating point would return it one smaller.
    struct Row {
        int Id;
        QVariant Price, Rate, Big;
        double ExpectPrice;
    } rows[] = {
        {1, 12345678901.23, 0.1, qlonglong(9007199254740993LL), 12345678901.23},
        {2, QString("1,5"), QString(" 2.25"), QString("-42"), 1.5}, // numbers as text, either decimal mark
        {3, 2.005, -1e300, qlonglong(-9223372036854775807LL), 2.01},
        {4, 7, 3, 5, 7},
    };
    for (const Row &r : rows) {
        ins.ParamByName("ID").SetAsInteger(r.Id);
        ins.ParamByName("PRICE").SetValue(r.Price);
        ins.ParamByName("RATE").SetValue(r.Rate);
        ins.ParamByName("BIG").SetValue(r.Big);
        ins.ExecSQL();
    }
    TIBQuery q(&Db, Tr.get());
    // CENTS is computed by the engine from the stored price, so it shows what was stored apart
    // from how PRICE itself is read.
    q.SetSQL("select ID, PRICE, RATE, BIG, PRICE * 100 CENTS from T order by ID");
    q.Open();
    EXPECT_EQ(TFieldType::BCD, q.FieldByName("PRICE").DataType());
    EXPECT_EQ(2, q.FieldByName("PRICE").Scale());
    EXPECT_EQ(TFieldType::LargeInt, q.FieldByName("BIG").DataType());
    EXPECT_EQ(TFieldType::Float, q.FieldByName("RATE").DataType());
    for (const Row &r : rows) {
        ASSERT_FALSE(q.Eof());
        EXPECT_DOUBLE_EQ(r.ExpectPrice, q.FieldByName("PRICE").AsFloat()) << r.Id;
        EXPECT_EQ(qRound64(r.ExpectPrice * 100), qRound64(q.FieldByName("CENTS").AsFloat())) << r.Id;
        // The same conversion turns the text " 2.25" and the integer 3 into numbers, so one
        // comparison serves rows given in different types.
        EXPECT_DOUBLE_EQ(IBConvert::ToFloat(r.Rate), q.FieldByName("RATE").AsFloat()) << r.Id;
        EXPECT_EQ(IBConvert::ToInt64(r.Big), q.FieldByName("BIG").AsInt64()) << r.Id;
        q.Next();
    }
    EXPECT_TRUE(q.Eof());

    // Out of range for the column, or no number at all: the engine's errors.
    ins.ParamByName("ID").SetAsInteger(9);
    // numeric(15,2) is kept as a 64-bit count of hundredths; 1e20 would need 1e22, beyond the
    // limit of about 9.2e18.
    ins.ParamByName("PRICE").SetAsFloat(1e20);
    EXPECT_THROW(ins.ExecSQL(), EIBError);
    ins.ParamByName("PRICE").SetAsString("12 руб");
    EXPECT_THROW(ins.ExecSQL(), EIBError);
    // An empty text for a number is an error; it is not taken as 0 or as NULL.
    ins.ParamByName("PRICE").SetAsString("");
    EXPECT_THROW(ins.ExecSQL(), EIBError);
}

TEST_F(IBQueryTest, DatesTimesAndTimestamps)
{
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into T (ID, D, TM, TS) values (:ID, :D, :TM, :TS)");
    // 17 November 1858 at midnight is the engine's zero for both date and time, so it must not be
    // mistaken for NULL. Years 1 and 9999 are the ends of the engine's range, and the milliseconds
    // 999, 120 and 1 must survive the conversion.
    struct Row {
        QDate D;
        QTime T;
        QDateTime TS;
    } rows[] = {
        {QDate(1899, 12, 31), QTime(0, 0), QDateTime(QDate(1858, 11, 17), QTime(0, 0))},
        {QDate(2024, 2, 29), QTime(23, 59, 59, 999), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 120))},
        {QDate(1, 1, 1), QTime(12, 0, 0, 1), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
    };
    int id = 0;
    for (const Row &r : rows) {
        ins.ParamByName("ID").SetAsInteger(++id);
        ins.ParamByName("D").SetAsDate(r.D);
        ins.ParamByName("TM").SetAsTime(r.T);
        ins.ParamByName("TS").SetAsDateTime(r.TS);
        ins.ExecSQL();
    }
    // A date given as text and a date compared in SQL.
    ins.ParamByName("ID").SetAsInteger(4);
    // Text for a date is read as day, month, year.
    ins.ParamByName("D").SetAsString("31.12.2023");
    ins.ParamByName("TM").SetNull();
    // A date given to a timestamp column means midnight of that day, which the second count below
    // compares in SQL.
    ins.ParamByName("TS").SetAsDate(QDate(2023, 12, 31).addDays(1).addDays(-1));
    ins.ExecSQL();
    EXPECT_EQ(1, Count("where D = '2024-02-29' and extract(hour from TS) = 13"));
    EXPECT_EQ(1, Count("where D = date '2023-12-31' and TS = timestamp '2023-12-31 00:00:00'"));

    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select D, TM, TS from T where ID = :ID");
    // Numbering starts again at 1, so each expected row meets the ID it was stored under. Row 4
    // isn't in the array; the counts above cover it.
    id = 0;
    for (const Row &r : rows) {
        q.ParamByName("ID").SetAsInteger(++id);
        q.Open();
        EXPECT_EQ(r.D, q.FieldByName("D").AsDate());
        EXPECT_EQ(r.T, q.FieldByName("TM").AsTime());
        EXPECT_EQ(r.TS, q.FieldByName("TS").AsDateTime());
        // AsDate on a timestamp drops the time of day.
        EXPECT_EQ(r.TS.date(), q.FieldByName("TS").AsDate());
        q.Close();
    }
}

TEST_F(IBQueryTest, PreparedOnceExecutedManyWithChangingValueShapes)
{
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into T (ID, NAME, PRICE, MEMO) values (:ID, :NAME, :PRICE, :MEMO)");
    // One prepared statement serves every row, so a short text or a NULL must fully replace what a
    // longer value left in the message before it.
    ins.Prepare();
    const int n = 3000;
    for (int i = 1; i <= n; ++i) {
        ins.ParamByName("ID").SetAsInteger(i);
        // NULL every third row, lengths from 0 to 39 characters.
        if (i % 3 == 0)
            ins.ParamByName("NAME").SetNull();
        else
            ins.ParamByName("NAME").SetAsString(Cyrillic.left(i % 40).replace(' ', '_'));
        // The same parameter changes its type from row to row: 7 sends the floating number 0.07,
        // and 8 sends the integer 8. The prepared statement must take both.
        if (i % 2)
            ins.ParamByName("PRICE").SetAsFloat(i / 100.0);
        else
            ins.ParamByName("PRICE").SetAsInteger(i);
        if (i % 500 == 0)
            ins.ParamByName("MEMO").SetAsString(QString::number(i));
        else
            ins.ParamByName("MEMO").SetNull();
        ins.ExecSQL();
        ASSERT_EQ(1, ins.RowsAffected());
    }
    EXPECT_EQ(n, Count());
    // Multiples of 3 up to 3000 give 1000 NULL names. Row 40 has a name of length 0 and is not
    // among them: empty text stays distinct from NULL.
    EXPECT_EQ(n / 3, Count("where NAME is null"));
    EXPECT_EQ(n / 500, Count("where MEMO is not null"));

    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select ID, NAME, PRICE from T order by ID");
    int rows = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        int i = q.FieldByName("ID").AsInteger();
        // Comparing a running counter with ID finds a missing, repeated or misplaced row at once.
        ASSERT_EQ(++rows, i);
        ASSERT_EQ(i % 3 == 0, q.FieldByName("NAME").IsNull());
        if (i % 3) {
            // Blanks were replaced before storing because reads trim them at the end. For i = 34
            // the text ends in the blank after the capitals, and without the replacement it would
            // come back one character short.
            ASSERT_EQ(Cyrillic.left(i % 40).replace(' ', '_'), q.FieldByName("NAME").AsString()) << i;
        }
        ASSERT_DOUBLE_EQ(i % 2 ? i / 100.0 : i, q.FieldByName("PRICE").AsFloat());
    }
    EXPECT_EQ(n, rows);

    // Texts longer than the column: the engine's truncation error, and the statement stays usable.
    ins.ParamByName("ID").SetAsInteger(n + 1);
    ins.ParamByName("NAME").SetAsString(QString(41, 'x'));
    EXPECT_THROW(ins.ExecSQL(), EIBError);
    ins.ParamByName("NAME").SetAsString("ok");
    // The other parameters keep their values after the failure, so correcting NAME is enough. The
    // refused row left nothing behind, hence exactly one row more than n.
    ins.ExecSQL();
    EXPECT_EQ(n + 1, Count());
}

TEST_F(IBQueryTest, TextParametersBeyondTheirLimitAreRefusedBeforeCopying)
{
    Exec("create table W (ID integer not null primary key, BIGTEXT varchar(32765))");
    // Each accepted value stands next to one that is a character too long, so the limit is tested
    // from both sides. In the last case the 40000 digits are meant for an integer column but are
    // measured as text.
    struct Case {
        const char *Sql;
        QVariant Value;
        bool Accepted;
        QString Stored; // what reads back when accepted
    } cases[] = {
        // Cyrillic is one byte a character in WIN1251: forty fit a varchar(40).
        {"update T set NAME = :TEXT where ID = 1", Cyrillic.left(40), true, Cyrillic.left(40)},
        {"update T set NAME = :TEXT where ID = 1", QString(41, 'x'), false, {}},
        {"update T set NAME = :TEXT where ID = 1", Cyrillic.left(41), false, {}},
        // Blanks beyond the column are dropped, as the engine does.
        {"update T set NAME = :TEXT where ID = 1", QString(40, 'y') + "   ", true, QString(40, 'y')},
        {"update T set NAME = :TEXT where ID = 1", QByteArray(41, 'z'), false, {}},
        {"update T set CODE = :TEXT where ID = 1", QString(10, 'c'), true, QString(10, 'c')},
        {"update T set CODE = :TEXT where ID = 1", QString(11, 'c'), false, {}},
        // The longest text a message holds, then one byte more.
        {"update W set BIGTEXT = :TEXT where ID = 1", QString(32765, 'b'), true, QString(32765, 'b')},
        {"update W set BIGTEXT = :TEXT where ID = 1", QString(32766, 'b'), false, {}},
        // A text for a number parameter goes to the engine as text, within the same limit.
        {"update T set NAME = 'n' where ID = :TEXT", QString(40000, '1'), false, {}},
    };
    Exec("insert into T (ID) values (1)");
    Exec("insert into W (ID) values (1)");
    for (const Case &c : cases) {
        // A new query for each case keeps the length of an earlier text from influencing the next.
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(c.Sql);
        q.ParamByName("TEXT").SetValue(c.Value);
        // The label gives the length instead of the text, which can have 40000 characters.
        const QString label = QString::fromLatin1(c.Sql) + " / " + QString::number(c.Value.toString().size());
        if (c.Accepted) {
            EXPECT_NO_THROW(q.ExecSQL()) << label.toStdString();
            // Table and column are cut out of the statement by position: in "update T set NAME =
            // ..." word 1 is T and word 3 is NAME, counted from 0. New cases must keep this form
            // with single blanks.
            const QString column = QString::fromLatin1(c.Sql).section(' ', 3, 3);
            TIBQuery r(&Db, Tr.get());
            r.SetSQL("select " + column + " from " + QString::fromLatin1(c.Sql).section(' ', 1, 1) + " where ID = 1");
            r.Open();
            EXPECT_EQ(c.Stored, r.Fields(0).AsString()) << label.toStdString();
        } else {
            try {
                q.ExecSQL();
                ADD_FAILURE() << "accepted: " << label.toStdString();
            } catch (const EIBError &e) {
                // The message has to name the parameter, so a user with many fields can tell which
                // text is too long.
                EXPECT_TRUE(e.Message().contains("TEXT")) << e.Message().toStdString();
            }
        }
        // Undoes the update, so every case starts from the committed rows with their empty
        // columns.
        Tr->Rollback();
    }
}

TEST_F(IBQueryTest, ATextGrowingPastTheMessageLimitOnAPreparedStatement)
{
    // A short text first sizes the message; a longer one must never be copied past it.
    Exec("create table W (ID integer not null primary key, BIGTEXT varchar(32765))");
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into W (ID, BIGTEXT) values (:ID, :BIGTEXT)");
    ins.ParamByName("ID").SetAsInteger(1);
    ins.ParamByName("BIGTEXT").SetAsString("short");
    ins.ExecSQL();
    // The sizes would deceive a length kept in 16 bits: 40000 turns negative when signed, 70000
    // wraps to 4464, which would fit, and 2^20 wraps to 0. The check must therefore use the full
    // length.
    for (int size : {40000, 70000, 1 << 20}) {
        ins.ParamByName("ID").SetAsInteger(size);
        ins.ParamByName("BIGTEXT").SetAsString(QString(size, 'q'));
        EXPECT_THROW(ins.ExecSQL(), EIBError) << size;
    }
    ins.ParamByName("ID").SetAsInteger(2);
    // After three refusals the same prepared statement takes the longest text allowed, so a
    // refusal leaves it usable.
    ins.ParamByName("BIGTEXT").SetAsString(QString(32765, 'q'));
    ins.ExecSQL();
    Tr->Commit();
    TIBQuery q(&Db, Tr.get());
    // Just IDs 1 and 2 may appear: a row under 40000, 70000 or 1048576 would mean that a text was
    // stored cut.
    q.SetSQL("select ID, char_length(BIGTEXT) from W order by ID");
    q.Open();
    EXPECT_EQ(1, q.Fields(0).AsInteger());
    q.Next();
    EXPECT_EQ(2, q.Fields(0).AsInteger());
    EXPECT_EQ(32765, q.Fields(1).AsInteger());
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(IBQueryTest, BlobTextsHaveNoTextLimit)
{
    const QString memo = Cyrillic.repeated(3000); // about 200,000 bytes
    TIBQuery ins(&Db, Tr.get());
    ins.SetSQL("insert into T (ID, MEMO) values (1, :MEMO)");
    // 207,000 bytes are far beyond the 32765 that bound a text parameter. A blob column must not
    // apply that bound, and the text must come back whole.
    ins.ParamByName("MEMO").SetAsBlobText(memo);
    ins.ExecSQL();
    Tr->Commit();
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select MEMO from T where ID = 1");
    q.Open();
    EXPECT_EQ(memo, q.Fields(0).AsString());
}

TEST_F(IBQueryTest, ExecuteBlockWithoutParameterCheck)
{
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("execute block as declare i integer = 0; begin while (i < 5) do begin "
             "i = i + 1; insert into T (ID) values (:i); end end");
    // EXECUTE BLOCK isn't treated as DDL, so its variable :i is taken for a parameter at first.
    EXPECT_EQ(1, q.ParamCount());
    // Switching the check off also works on SQL that is already set: the count falls to 0 and :i
    // reaches the engine untouched. The loop then inserts IDs 1 to 5.
    q.SetParamCheck(false);
    EXPECT_EQ(0, q.ParamCount());
    q.ExecSQL();
    EXPECT_EQ(5, Count());
}

TEST_F(IBQueryTest, CommitRetainingKeepsTheCursorCommitClosesIt)
{
    Exec("insert into T (ID) select 1 from RDB$DATABASE union all select 2 from RDB$DATABASE");
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select ID from T order by ID");
    q.Open();
    EXPECT_EQ(1, q.FieldByName("ID").AsInteger());
    // A retaining commit makes the work permanent but keeps the transaction and its cursors, so
    // the next fetch continues with row 2. The plain commit further down ends both.
    Tr->CommitRetaining();
    EXPECT_TRUE(Tr->InTransaction());
    q.Next();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(2, q.FieldByName("ID").AsInteger());
    Tr->Commit();
    EXPECT_FALSE(Tr->InTransaction());
    EXPECT_FALSE(q.Active());
    // Used again: the transaction starts by itself.
    q.Open();
    EXPECT_TRUE(Tr->InTransaction());
    EXPECT_EQ(1, q.FieldByName("ID").AsInteger());
    // Rollback undoes, RollbackRetaining too and keeps the transaction.
    TIBQuery del(&Db, Tr.get());
    // del deletes both rows twice, once before each kind of rollback. Count has to find them again
    // each time.
    del.SetSQL("delete from T");
    del.ExecSQL();
    EXPECT_EQ(2, del.RowsAffected());
    Tr->RollbackRetaining();
    EXPECT_TRUE(Tr->InTransaction());
    EXPECT_EQ(2, Count());
    del.ExecSQL();
    Tr->Rollback();
    EXPECT_FALSE(Tr->InTransaction());
    // Committing without a running transaction is an error, not a silent no-op, so a caller learns
    // that the work was already ended. The count after it starts a new transaction.
    EXPECT_THROW(Tr->Commit(), EIBError);
    EXPECT_EQ(2, Count());
}

TEST_F(IBQueryTest, NowaitTransactionsGetALockConflictAtOnce)
{
    Exec("insert into T (ID, NAME) values (1, 'a')");
    // Both transactions are separate from Tr, and the row was committed by Exec, so both can see
    // it. The queries are declared after them and are therefore destroyed first.
    TIBTransaction t1(&Db, {"read_committed", "rec_version", "nowait"});
    TIBTransaction t2(&Db, {"read_committed", "rec_version", "nowait"});
    TIBQuery u1(&Db, &t1), u2(&Db, &t2);
    u1.SetSQL("update T set NAME = :N where ID = 1");
    u2.SetSQL("update T set NAME = :N where ID = 1");
    u1.ParamByName("N").SetAsString("one");
    u2.ParamByName("N").SetAsString("two");
    // t1 now holds the changed row uncommitted. Both sides run in this one thread, so if u2 waited
    // for the lock, nothing could ever release it; nowait turns the wait into an error.
    u1.ExecSQL();
    QElapsedTimer timer;
    timer.start();
    try {
        u2.ExecSQL();
        FAIL() << "no lock conflict";
    } catch (const EIBError &e) {
        EXPECT_TRUE(e.IsLockConflict()) << e.what();
        EXPECT_NE(0, e.SQLCode());
        // Plain words first, then the engine's report.
        EXPECT_TRUE(e.Message().startsWith(EIBError::LockConflictText())) << e.what();
        EXPECT_TRUE(e.Message().contains("(deadlock")) << e.what();
        EXPECT_EQ(e.Message(), QString::fromUtf8(e.what()));
    }
    // The bound is generous: it has to tell an immediate refusal from a wait, not measure speed.
    EXPECT_LT(timer.elapsed(), 3000);
    t2.Rollback();
    t1.Commit();
    // A read-only transaction refuses to write.
    TIBTransaction ro(&Db, {"read", "read_committed", "rec_version"});
    TIBQuery w(&Db, &ro);
    w.SetSQL("delete from T");
    EXPECT_THROW(w.ExecSQL(), EIBError);
    // A misspelt parameter is refused rather than ignored.
    TIBTransaction bad(&Db, {"read_comitted"});
    // The constructor accepts the misspelt word; the refusal comes when the transaction starts.
    EXPECT_THROW(bad.StartTransaction(), EIBError);
}

TEST_F(IBQueryTest, EngineErrorsCarryTheEngineMessage)
{
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select * from NO_SUCH_TABLE");
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const EIBError &e) {
        EXPECT_TRUE(e.Message().contains("Table unknown")) << e.what();
        EXPECT_TRUE(e.Message().contains("NO_SUCH_TABLE")) << e.what();
        // -204 is the engine's SQL code for an unknown table and -803, below, for a duplicate key.
        // Callers can tell the failures apart by number without reading the text.
        EXPECT_EQ(-204, e.SQLCode());
        EXPECT_NE(0, e.IBErrorCode());
        EXPECT_FALSE(e.IsLockConflict());
    }
    Exec("insert into T (ID) values (1)");
    // The query whose Open failed takes new SQL and runs it, so an error doesn't spoil the object.
    q.SetSQL("insert into T (ID) values (1)");
    try {
        q.ExecSQL();
        FAIL() << "no error";
    } catch (const EIBError &e) {
        EXPECT_TRUE(e.Message().contains("PRIMARY")) << e.what();
        EXPECT_EQ(-803, e.SQLCode());
    }
    // A query on a closed connection is an error, not a crash.
    TIBDatabase closed;
    TIBQuery c(&closed);
    c.SetSQL("select 1 from RDB$DATABASE");
    EXPECT_THROW(c.Open(), EIBError);
}

TEST_F(IBFixture, ConnectsWithTrimmedNameAndRefusesWrongFile)
{
    // A second connection beside Db, which keeps the same database open. It takes over Db's
    // parameters, so the name alone decides between success and failure here.
    TIBDatabase other;
    // Blanks around the name, as in a hand-edited setting, must not become part of the path.
    other.DatabaseName = "  " + Path + "  ";
    other.Params = Db.Params;
    other.Open();
    EXPECT_TRUE(other.Connected());
    other.Open(); // already open: nothing happens
    other.Close();
    // Closing twice is allowed, so clean-up code needn't ask first.
    other.Close();
    EXPECT_FALSE(other.Connected());
    other.DatabaseName = Dir.filePath("missing.fdb");
    EXPECT_THROW(other.Open(), EIBError);
    EXPECT_FALSE(other.Connected());
}

TEST_F(IBFixture, StoredProceduresByName)
{
    // Exec sends procedure bodies as DDL, so their :IN_KEY and :IN_VALUE reach the engine as
    // variables. Each object is committed before the next one refers to it.
    Exec("create table LOG (K varchar(20), V integer)");
    Exec("create procedure ADD_LOG (IN_KEY varchar(20), IN_VALUE integer) returns (OUT_TOTAL integer, OUT_KEY varchar(20)) as "
         "begin insert into LOG (K, V) values (:IN_KEY, :IN_VALUE); "
         "select sum(V) from LOG into :OUT_TOTAL; OUT_KEY = upper(:IN_KEY); end");
    Exec("create procedure LIST_LOG (IN_MIN integer) returns (K varchar(20), V integer) as "
         "begin for select K, V from LOG where V >= :IN_MIN order by V into :K, :V do suspend; end");
    Exec("create procedure NO_ARGS returns (X integer) as begin X = 7; end");

    TIBStoredProc sp(&Db, Tr.get(), "add_log");
    // Prepare looks the procedure up by name, here written in lower case, and learns its
    // parameters. Inputs and outputs are listed separately, in the order of their declaration.
    sp.Prepare();
    EXPECT_EQ(QStringList({"IN_KEY", "IN_VALUE"}), sp.InputNames());
    EXPECT_EQ(QStringList({"OUT_TOTAL", "OUT_KEY"}), sp.OutputNames());
    for (int v : {5, 10, 20}) {
        sp.ParamByName("in_key").SetAsString(QString::fromUtf8("ключ%1").arg(v));
        sp.ParamByName("IN_VALUE").SetAsInteger(v);
        sp.ExecProc();
    }
    // Outputs hold the results of the last call: the sum grows from 5 to 15 to 35, and the key is
    // that of the third call. Upper-casing Cyrillic in the engine works only when it knows the
    // text's character set.
    EXPECT_EQ(35, sp.ParamByName("Out_Total").AsInteger());
    EXPECT_EQ(QString::fromUtf8("КЛЮЧ20"), sp.ParamByName("OUT_KEY").AsString());
    EXPECT_THROW(sp.ParamByName("IN_NOPE"), EIBError);

    TIBStoredProc list(&Db, Tr.get(), "LIST_LOG");
    // No Prepare was called: asking for a parameter is enough to make it known. LIST_LOG suspends
    // for each row, so it is opened and read like a query, and the entry with 5 falls below the
    // minimum.
    list.ParamByName("IN_MIN").SetAsInteger(10);
    QList<int> seen;
    for (list.Open(); !list.Eof(); list.Next())
        seen << list.FieldByName("v").AsInteger();
    EXPECT_EQ(QList<int>({10, 20}), seen);

    TIBStoredProc none(&Db, Tr.get(), "NO_ARGS");
    none.ExecProc();
    EXPECT_EQ(7, none.ParamByName("X").AsInteger());

    TIBStoredProc missing(&Db, Tr.get(), "NOT_THERE");
    // A name that doesn't exist is accepted by the constructor and reported on execution.
    EXPECT_THROW(missing.ExecProc(), EIBError);

    // The same call as a statement: EXECUTE PROCEDURE outputs read as fields.
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("execute procedure ADD_LOG(:K, :V)");
    q.ParamByName("K").SetAsString("x");
    q.ParamByName("V").SetAsInteger(1);
    q.ExecSQL();
    // 35 from the three calls plus 1. This works within the same uncommitted transaction, and the
    // single output row can be read without Open.
    EXPECT_EQ(36, q.FieldByName("OUT_TOTAL").AsInteger());
}

TEST(IBConvertTest, FailedConversionsSpeakRussian)
{
    // The whole message is compared, including the quoted input. "31.02" and "25:99" have the
    // right shape but name a day and a time that don't exist, so a check of the format alone would
    // let them through.
    const struct {
        std::function<void()> convert;
        QString message;
    } cases[] = {
        {[] { IBConvert::ToInteger(QStringLiteral("12a")); }, QStringLiteral("'12a' - неправильное целое число")},
        {[] { IBConvert::ToFloat(QStringLiteral("1.2.3")); }, QStringLiteral("'1.2.3' - неправильное число")},
        {[] { IBConvert::ToDate(QStringLiteral("31.02")); }, QStringLiteral("'31.02' - неправильная дата")},
        {[] { IBConvert::ToTime(QStringLiteral("25:99")); }, QStringLiteral("'25:99' - неправильное время")},
    };
    for (const auto &c : cases) {
        try {
            c.convert();
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const EIBError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// The count of changed rows is asked only when read, and stays the last execution's count.
TEST_F(IBQueryTest, RowsAffectedIsTheLastExecutionsCount)
{
    Exec("insert into T (ID, NAME) values (1, 'a')");
    Exec("insert into T (ID, NAME) values (2, 'b')");
    Exec("insert into T (ID, NAME) values (3, 'c')");
    TIBQuery upd(&Db, Tr.get());
    upd.SetSQL("update T set NAME = :N where ID >= :FROM");
    upd.ParamByName("N").SetAsString("x");
    // The first run changes rows 2 and 3, the second just row 3. The expected 1 rules out both a
    // sum of 3 and the stale 2.
    upd.ParamByName("FROM").SetAsInteger(2);
    upd.ExecSQL();
    upd.ParamByName("FROM").SetAsInteger(3);
    upd.ExecSQL();
    Tr->Commit();
    EXPECT_EQ(1, upd.RowsAffected()); // asked after the commit
    upd.ParamByName("FROM").SetAsInteger(1);
    upd.ExecSQL();
    // Another statement in the same transaction must not disturb the count of upd: its last run
    // changed 3 rows, the delete 1.
    TIBQuery other(&Db, Tr.get());
    other.SetSQL("delete from T where ID = 1");
    other.ExecSQL();
    EXPECT_EQ(3, upd.RowsAffected());
    EXPECT_EQ(1, other.RowsAffected());
    upd.Unprepare();
    // The count belongs to the prepared statement and goes back to 0 with it.
    EXPECT_EQ(0, upd.RowsAffected());
}

// A cursor whose rows a server sends a few at a time reads the same values and fields as one read the
// engine's way, and the server computes no more than a few batches ahead of the rows read (its client would
// ask for a thousand at once).
TEST_F(IBQueryTest, RowsAheadReadTheSameValuesAndAreAllAServerComputes)
{
    Exec("create sequence G_AHEAD");
    {
        TIBQuery fill(&Db, Tr.get());
        // The block uses :i as its own variable, so the check has to be off.
        fill.SetParamCheck(false);
        fill.SetSQL("execute block as declare i integer = 1; begin while (i <= 3000) do begin "
                    "insert into T (ID, NAME, CODE, PRICE, D) values (:i, iif(mod(:i, 7) = 0, null, 'Имя ' || :i || '  '), "
                    "iif(mod(:i, 5) = 0, null, 'К' || mod(:i, 100)), :i / 100.0, dateadd(:i day to date '2024-01-01')); "
                    "i = i + 1; end end");
        fill.ExecSQL();
        Tr->Commit();
    }
    // RAW is padded with zero bytes instead of blanks, and WIDE is declared much wider than its
    // texts, so both test whether a different way of fetching changes trimming or sizes. NULLs
    // come in NAME at every 7th row and in CODE at every 5th.
    const QString select = "select ID, NAME, CODE, PRICE, D, cast(trim(CODE) as char(6) character set octets) RAW, "
                           "cast(NAME as varchar(200)) WIDE from T order by ID";
    TIBQuery plain(&Db, Tr.get()), ahead(&Db, Tr.get());
    plain.SetSQL(select);
    ahead.SetSQL(select);
    // Set before Open, since it decides how the cursor fetches its rows. Both cursors run in the
    // same transaction and see the same data.
    ahead.SetRowsAhead(20);
    plain.Open();
    ahead.Open();
    ASSERT_EQ(plain.FieldCount(), ahead.FieldCount());
    for (int i = 0; i < plain.FieldCount(); ++i) {
        EXPECT_EQ(plain.Fields(i).FieldName(), ahead.Fields(i).FieldName());
        EXPECT_EQ(plain.Fields(i).DataType(), ahead.Fields(i).DataType()) << i;
        EXPECT_EQ(plain.Fields(i).Size(), ahead.Fields(i).Size()) << i;
    }
    // The declared width of CODE must be reported, not the length of a text in it.
    EXPECT_EQ(10, ahead.FieldByName("CODE").Size());
    int rows = 0;
    for (; !plain.Eof(); plain.Next(), ahead.Next(), ++rows) {
        // plain leads the loop. This check catches ahead ending too early, and the one after the
        // loop catches it running on too long.
        ASSERT_FALSE(ahead.Eof()) << rows;
        for (int i = 0; i < plain.FieldCount(); ++i)
            ASSERT_EQ(plain.Fields(i).Value(), ahead.Fields(i).Value()) << rows << " " << plain.Fields(i).FieldName().toStdString();
    }
    EXPECT_TRUE(ahead.Eof());
    EXPECT_EQ(3000, rows);

    // Rows counted as the server computes them; the first read, then the server's count.
    TIBQuery counted(&Db, Tr.get());
    // gen_id adds 1 for each row the server computes, so the sequence counts rows that the client
    // hasn't asked for yet.
    counted.SetSQL("select ID, NAME, CODE, gen_id(G_AHEAD, 1) N from T order by ID");
    counted.SetRowsAhead(20);
    counted.Open();
    ASSERT_FALSE(counted.Eof());
    TIBQuery count(&Db, Tr.get());
    // A step of 0 reads the sequence without moving it. Sequences stand outside transactions, so
    // the value is current.
    count.SetSQL("select gen_id(G_AHEAD, 0) from rdb$database");
    count.Open();
    // 100 is five times the 20 rows set above and far from the 3000 in the table. The lower bound
    // proves that the sequence was counting at all.
    EXPECT_LE(count.Fields(0).AsInteger(), 100);
    EXPECT_GE(count.Fields(0).AsInteger(), 1);
}

// The engine's failures read in Russian first, the engine's own words in parentheses after them.
TEST_F(IBQueryTest, EngineErrorsReadInRussianWithTheEnginesWordsBeside)
{
    // R refers to T, where ID 1 will be the sole row, so the value 99 breaks the foreign key. Exec
    // commits these objects, and the rollbacks in the loop leave them in place.
    Exec("create table R (ID integer not null primary key, TID integer references T (ID))");
    Exec("create exception E_GONE 'Заказ не найден'");
    Exec("insert into T (ID) values (1)");
    const struct {
        const char *Sql;
        const char *Russian;
        const char *Engine; // a word of the engine's text
    } cases[] = {
        {"select * from NO_SUCH_TABLE", "Ошибка базы данных", "NO_SUCH_TABLE"},
        {"insert into T (ID) values (1)", "Такая запись уже есть", "PRIMARY"},
        {"insert into T (NAME) values ('x')", "Недопустимое значение поля", "ID"},
        {"insert into R (ID, TID) values (1, 99)", "Нарушена связь с другими данными", "FOREIGN KEY"},
        {"execute block as begin exception E_GONE; end", "Заказ не найден", "E_GONE"},
        {"select cast(1e30 as numeric(15, 2)) from RDB$DATABASE", "Ошибка вычисления: число вне допустимых пределов",
         "overflow"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sql);
        TIBQuery q(&Db, Tr.get());
        try {
            q.SetSQL(QString::fromUtf8(c.Sql));
            // The cast fails when its row is computed, so statements with a result have to be
            // opened. The choice rests on the lower-case word at the start of each case.
            if (QString::fromUtf8(c.Sql).startsWith(QStringLiteral("select")))
                q.Open();
            else
                q.ExecSQL();
            ADD_FAILURE() << "no error";
        } catch (const EIBError &e) {
            const QString text = e.Message();
            // The Russian text must be followed directly by the engine's part in parentheses. For
            // E_GONE the exception's own text comes first, and its name is found in the
            // parentheses.
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.Russian) + QStringLiteral(" ("))) << text.toStdString();
            EXPECT_TRUE(text.endsWith(QLatin1Char(')'))) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.Engine), Qt::CaseInsensitive)) << text.toStdString();
            EXPECT_EQ(text, QString::fromUtf8(e.what()));
        }
        // Each case fails on purpose; ending its transaction gives the next one a new start.
        Tr->Rollback();
    }
}

// A database file that cannot grow (a full disk: a file-size limit) is told in Russian with the
// system's reason, the engine's report beside it.
TEST_F(IBQueryTest, AFullDiskUnderTheDatabaseIsToldInRussian)
{
    if (Path.contains(QLatin1Char(':')))
        GTEST_SKIP() << "the limit binds this process only, not a server";
    // A file-size limit holds for a whole process, so the work runs in a child, where it can't
    // hinder the other tests.
    if (!FileSizeLimit::InChild())
        return FileSizeLimit::RunInChild();
    const qint64 size = QFileInfo(Path).size();
    QString text;
    {
        // Leaves 64 KiB of growth. The limit lives in this block, and the message is checked after
        // it ends.
        FileSizeLimit::TFileSizeLimit limit(rlim_t(size + 64 * 1024));
        TIBQuery q(&Db, Tr.get());
        q.SetSQL("insert into T (ID, NAME) values (:ID, :N)");
        try {
            // Up to 99,999 rows with 40-character names are about 4 MB, many times the room left,
            // so the loop should fail long before its end.
            for (int i = 1; i < 100000; ++i) {
                q.ParamByName("ID").SetAsInteger(i);
                q.ParamByName("N").SetAsString(QString(40, QLatin1Char('x')));
                q.ExecSQL();
                // A commit makes the engine write changed pages out, which brings the limit into
                // play during the loop. The retaining form keeps the transaction going for the
                // next inserts.
                if (i % 500 == 0)
                    Tr->CommitRetaining();
            }
            Tr->Commit();
        } catch (const EIBError &e) {
            text = e.Message();
        }
    }
    // An empty text means that no EIBError came at all, neither from an insert nor from a commit.
    ASSERT_FALSE(text.isEmpty()) << "the database grew past the limit";
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось записать файл базы данных: файл больше допустимого размера ("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("I/O error"))) << text.toStdString();
}
