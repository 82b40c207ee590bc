// dBase III tables: byte layout, field conversions, navigation, hostile headers.
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "exchange/DBFUnit.h"
#include "support/PythonScript.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Exercises TDBF from two sides: tables it writes are compared byte for byte with an image
// assembled from Header and Descriptor, and tables assembled from the same two helpers, or by a
// Python script, are opened and read back through it. The fixture gives each test its own
// temporary directory, and ReadAll and WriteAll move raw bytes in and out of it, with the TDBF
// object closed before its file is compared. The decimal separator is global state, so tests whose
// result depends on it set it through TSeparator. ReadAll gives an empty array when the file
// cannot be opened.
QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed by the destructor of f, so the bytes are on disk before a TDBF opens the same
// path. A failed ASSERT leaves only this helper; the calling test goes on.
void WriteAll(const QString &Path, const QByteArray &Data)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

QString Msg(const ED &e) { return e.Message(); }

// Switches the global decimal separator for one scope. The destructor puts the old one back even
// when a failed ASSERT returns early, so a comma set here cannot leak into the next test.
struct TSeparator {
    // The member initialiser saves the old separator before the body overwrites it.
    explicit TSeparator(QChar Sep) : FOld(FormatSettings().DecimalSeparator) { FormatSettings().DecimalSeparator = Sep; }
    ~TSeparator() { FormatSettings().DecimalSeparator = FOld; }
    QChar FOld;
};

// GoogleTest builds a new fixture object for each TEST_F, so Dir starts empty each time and is
// removed with its files afterwards.
class DBF : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const char *Name = "t.dbf") const { return Dir.filePath(QString::fromLatin1(Name)); }
};

// Builds a 32-byte field descriptor: name from byte 0, type at 11, width at 16, decimals at 17,
// the rest zero. The zero fill also pads the name, which must stay within 11 bytes because the
// type byte is written over position 11. Names are given as they should stand in the file, already
// in capitals and cut to length; nothing is adjusted here.
QByteArray Descriptor(const char *Name, char Type, int Size, int Decimals)
{
    QByteArray d(32, '\0');
    std::memcpy(d.data(), Name, std::strlen(Name));
    d[11] = Type;
    d[16] = char(Size);
    d[17] = char(Decimals);
    return d;
}

// Builds the 32-byte table header with multi-byte numbers stored low byte first. HeaderSize counts
// this block, 32 bytes for each field and the terminator; RecordSize counts the deletion mark and
// the field widths. Nothing is checked, so the same helper can describe tables whose numbers
// contradict their contents.
QByteArray Header(quint32 Records, int HeaderSize, int RecordSize, quint8 CodePageByte)
{
    QByteArray h(32, '\0');
    // The header carries the date of the last update, so a comparison with a written file expects
    // TDBF to stamp the current day.
    const QDate today = QDate::currentDate();
    h[0] = 3;
    // The year is one byte counted from 1900, so 2007 would be stored as 107.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    for (int i = 0; i < 4; ++i)
        h[4 + i] = char((Records >> (8 * i)) & 0xFF);
    // The low byte goes first: 60000 is 0xEA60 and becomes 0x60, 0xEA.
    h[8] = char(HeaderSize & 0xFF);
    h[9] = char(HeaderSize >> 8);
    h[10] = char(RecordSize & 0xFF);
    h[11] = char(RecordSize >> 8);
    h[29] = char(CodePageByte);
    return h;
}

TEST_F(DBF, CreatedTableHasTheHeaderOnly)
{
    TDBF t;
    t.SetTableName(Path());
    // The lower and mixed case names given here are expected in capitals in the file.
    t.AddFieldDefs(QStringLiteral("name"), dbfCharacter, 150, 0);
    t.AddFieldDefs(QStringLiteral("Cena"), dbfNumeric, 20, 5);
    t.CreateTable();
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 0);
    // Records are numbered from 1, so 0 means that there is no current record.
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_EQ(t.FieldCount(), 2);
    EXPECT_TRUE(t.Eof());
    t.Close();
    // 97 is 32 for the header, 2 × 32 for the descriptors and 1 for the 0x0D terminator; 171 is 1
    // for the deletion mark plus 150 and 20. With no records the 0x1A end mark follows the
    // terminator directly.
    const QByteArray expected = Header(0, 97, 171, 0) + Descriptor("NAME", 'C', 150, 0) +
                                Descriptor("CENA", 'N', 20, 5) + "\x0D\x1A";
    EXPECT_EQ(ReadAll(Path()), expected);
}

// Every field type, written and read back; the file compared byte for byte.
TEST_F(DBF, EveryFieldTypeByteForByteInBothCodePages)
{
    TSeparator sep(QLatin1Char(','));
    // 255 characters, the largest width a one-byte size can hold, so the text fills its field
    // without padding. The last letter is the byte 0xFF in code page 1251.
    const QString longText = QString(254, QLatin1Char('x')) + QStringLiteral("я");
    for (const int cp : {0, 1}) {
        SCOPED_TRACE(cp);
        const QString path = Path(cp ? "dos.dbf" : "win.dbf");
        TDBF t;
        t.SetTableName(path);
        // The widths 9 here and 3 for the date are ignored: these types have fixed widths, and the
        // descriptors below expect 1 and 8.
        t.AddFieldDefs(QStringLiteral("flag"), dbfLogical, 9, 0);
        t.AddFieldDefs(QStringLiteral("dt"), dbfDate, 3, 0);
        t.AddFieldDefs(QStringLiteral("price"), dbfFloat, 10, 2);
        // The name is longer than a field name may be and is cut to ten characters, QUANTITY_L.
        t.AddFieldDefs(QStringLiteral("quantity_long_name"), dbfNumeric, 6, 0);
        t.AddFieldDefs(QStringLiteral("text"), dbfCharacter, 255, 0);
        t.CreateTable();
        // SetCodePage writes into the header of the open file, so it has to come after
        // CreateTable.
        t.SetCodePage(std::uint8_t(cp));
        t.Append();
        t.SetFieldData(1, QStringLiteral("yes"));
        t.SetFieldData(2, QStringLiteral("05.03.07"));
        // A point is accepted although the separator is a comma. The file holds "12.50" with a
        // point whatever the separator, and reading gives "12,50" with the current one.
        t.SetFieldData(3, QStringLiteral("12.5"));
        t.SetFieldData(4, QStringLiteral("42\r\n"));
        t.SetFieldData(5, longText);
        t.Post();
        t.Append(); // second record stays blank
        t.Close();

        // The deletion mark, then the widths of the five fields in order: 281 bytes.
        const int recordSize = 1 + 1 + 8 + 10 + 6 + 255;
        QByteArray expected = Header(2, 32 * 6 + 1, recordSize, cp ? 0x26 : 0x57);
        expected += Descriptor("FLAG", 'L', 1, 0) + Descriptor("DT", 'D', 8, 0) + Descriptor("PRICE", 'F', 10, 2) +
                    Descriptor("QUANTITY_L", 'N', 6, 0) + Descriptor("TEXT", 'C', 255, 0) + "\x0D";
        // The leading space marks a record that is not deleted. Then come T in 1 byte, the date in
        // 8, the price right-aligned in 10 and the quantity right-aligned in 6, its line break
        // dropped. The text is in 1251 bytes in both tables.
        expected += QByteArray(" T20070305     12.50    42") + CodePage::ToCp1251(longText);
        // The appended record was never changed or posted, yet it is in the file as 281 spaces and
        // is counted in the header.
        expected += QByteArray(recordSize, ' ') + "\x1A";
        EXPECT_EQ(ReadAll(path), expected);

        // Opening again reads the code page from the header and stands on the first record, so the
        // fields can be read without a move.
        t.Open();
        EXPECT_EQ(t.CodePage(), cp);
        EXPECT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.GetFieldData(1), QStringLiteral("True"));
        EXPECT_EQ(t.GetFieldData(2), QStringLiteral("05.03.07"));
        EXPECT_EQ(t.GetFieldData(3), QStringLiteral("12,50"));
        EXPECT_EQ(t.GetFieldData(4), QStringLiteral("42"));
        // Text is stored as given; a DOS table gives it back converted from 866.
        EXPECT_EQ(t.GetFieldData(5), cp ? CodePage::FromCp866(CodePage::ToCp1251(longText)) : longText);
        t.Next();
        for (int f = 1; f <= 5; ++f)
            EXPECT_EQ(t.GetFieldData(f), QString());
        t.Close();
    }
}

TEST_F(DBF, DosTextAndTheCodePageSwitch)
{
    const QString text = QStringLiteral("Анальгин табл.");
    // 65 is 32 + 32 + 1 and 21 is the deletion mark plus 20 characters. The byte 0x26 marks the
    // text as DOS.
    QByteArray file = Header(1, 65, 21, 0x26) + Descriptor("NAME", 'C', 20, 0) + "\x0D";
    file += " " + CodePage::ToCp866(text).leftJustified(20, ' ') + "\x1A";
    WriteAll(Path(), file);
    TDBF t;
    t.SetTableName(Path());
    t.Open();
    EXPECT_EQ(t.CodePage(), 1);
    EXPECT_EQ(t.GetFieldData(1), text);
    t.SetCodePage(0);
    EXPECT_EQ(t.CodePage(), 1); // refreshed only by the next Open
    // Decoding follows the switch at once, although CodePage() still gives the old value: the DOS
    // bytes are now taken as 1251 and come out garbled.
    EXPECT_EQ(t.GetFieldData(1), CodePage::FromCp1251(CodePage::ToCp866(text)));
    // Readers that take every table as DOS text.
    EXPECT_EQ(t.GetFieldDataOem(1), text);
    t.Close();
    // The switch also reached the file: byte 29 now holds the mark of code page 1251.
    EXPECT_EQ(quint8(ReadAll(Path())[29]), 0x57);
}

// The asterisk in the first byte marks a deleted record. TDBF neither skips it nor reports it, so
// a caller gets its data like that of other records.
TEST_F(DBF, RecordMarkedDeletedIsReadLikeAnyOther)
{
    QByteArray file = Header(2, 65, 4, 0) + Descriptor("A", 'C', 3, 0) + "\x0D" + "*abc" + " def" + "\x1A";
    WriteAll(Path(), file);
    TDBF t;
    t.SetTableName(Path());
    t.Open();
    EXPECT_EQ(t.GetFieldData(1), QStringLiteral("abc"));
    EXPECT_FALSE(t.Eof());
    t.Next();
    EXPECT_EQ(t.GetFieldData(1), QStringLiteral("def"));
    // Eof is true while the last record is current, not after it has been passed. A loop that
    // stops on Eof before reading would miss that record.
    EXPECT_TRUE(t.Eof());
    t.Next(); // stays on the last record
    EXPECT_EQ(t.RecNo(), 2);
    t.Close();
}

TEST_F(DBF, FieldConversions)
{
    struct TCase {
        TDBFFieldType Type;
        int Size, Decimals;
        QChar Sep;
        const char *Value;
        // The exact bytes of the field in the file, padding included.
        const char *Stored;    // null: error
        const char *ErrorPart; // start of the message
        const char *ReadBack;
    };
    // Numbers may use a point under either separator, but a comma only when it is the separator.
    // 12345 with two decimals becomes 12345.00, eight characters for a field of five, so it fails
    // on size. Two-digit years up to 50 fall in 20xx and from 51 in 19xx. Size is checked on the
    // text as given for dates (ten characters are refused) and for text, where "  abc" is five
    // characters for four. A logical "T" is no known word and is stored as a blank, while the six
    // characters of "maybe_" are too long.
    const TCase cases[] = {
        {dbfNumeric, 20, 5, QLatin1Char(','), "12.5", "            12.50000", nullptr, "12,50000"},
        {dbfNumeric, 20, 5, QLatin1Char('.'), "12.5", "            12.50000", nullptr, "12.50000"},
        {dbfNumeric, 20, 5, QLatin1Char(','), "12,5", "            12.50000", nullptr, "12,50000"},
        {dbfNumeric, 20, 5, QLatin1Char('.'), "12,5", nullptr, "SetFieldData: Ошибка данных - Ряд: 1, Поле: 1", ""},
        {dbfNumeric, 5, 0, QLatin1Char(','), "abc", nullptr, "SetFieldData: Ошибка данных", ""},
        {dbfNumeric, 5, 2, QLatin1Char(','), "12345", nullptr, "SetFieldData: Недопустимый размер данных\rРяд: 1, Поле: 1", ""},
        {dbfNumeric, 6, 0, QLatin1Char(','), "-7", "    -7", nullptr, "-7"},
        // A number that is not finite is a data error, never written as its name.
        {dbfNumeric, 20, 5, QLatin1Char(','), "nan", nullptr, "SetFieldData: Ошибка данных - Ряд: 1, Поле: 1", ""},
        {dbfNumeric, 20, 5, QLatin1Char('.'), "inf", nullptr, "SetFieldData: Ошибка данных - Ряд: 1, Поле: 1", ""},
        {dbfFloat, 20, 2, QLatin1Char(','), "-inf", nullptr, "SetFieldData: Ошибка данных - Ряд: 1, Поле: 1", ""},
        {dbfNumeric, 20, 0, QLatin1Char(','), "1e400", nullptr, "SetFieldData: Ошибка данных - Ряд: 1, Поле: 1", ""},
        {dbfDate, 8, 0, QLatin1Char(','), "05.03.07", "20070305", nullptr, "05.03.07"},
        {dbfDate, 8, 0, QLatin1Char(','), "05.03.50", "20500305", nullptr, "05.03.50"},
        {dbfDate, 8, 0, QLatin1Char(','), "05.03.51", "19510305", nullptr, "05.03.51"},
        {dbfDate, 8, 0, QLatin1Char(','), "05.03.2007", nullptr, "SetFieldData: Недопустимый размер данных", ""},
        {dbfDate, 8, 0, QLatin1Char(','), "31.02.07", nullptr, "SetFieldData: Ошибка данных", ""},
        {dbfDate, 8, 0, QLatin1Char(','), "", "        ", nullptr, ""},
        {dbfLogical, 1, 0, QLatin1Char(','), "yes", "T", nullptr, "True"},
        {dbfLogical, 1, 0, QLatin1Char(','), "False", "F", nullptr, "False"},
        {dbfLogical, 1, 0, QLatin1Char(','), "NO", "F", nullptr, "False"},
        {dbfLogical, 1, 0, QLatin1Char(','), "T", " ", nullptr, ""},
        {dbfLogical, 1, 0, QLatin1Char(','), "maybe_", nullptr, "SetFieldData: Недопустимый размер данных", ""},
        {dbfCharacter, 4, 0, QLatin1Char(','), "ab \r\n", "ab  ", nullptr, "ab"},
        {dbfCharacter, 4, 0, QLatin1Char(','), " abc", " abc", nullptr, "abc"},
        {dbfCharacter, 4, 0, QLatin1Char(','), "  abc", nullptr, "SetFieldData: Недопустимый размер данных", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        TSeparator sep(c.Sep);
        // Each case creates its table from nothing, without the file of the case before.
        QFile::remove(Path());
        TDBF t;
        t.SetTableName(Path());
        t.AddFieldDefs(QStringLiteral("F"), c.Type, std::uint8_t(c.Size), std::uint8_t(c.Decimals));
        t.CreateTable();
        t.Append();
        try {
            t.SetFieldData(1, QString::fromUtf8(c.Value));
            // Reached only when SetFieldData did not throw, so a case that expects an error stops
            // the test here.
            ASSERT_NE(c.Stored, nullptr);
            t.Post();
            EXPECT_EQ(t.GetFieldData(1), QString::fromUtf8(c.ReadBack));
        } catch (const ED &e) {
            // An error in a case that should have been stored ends the test with the message
            // shown.
            ASSERT_EQ(c.Stored, nullptr) << Msg(e).toStdString();
            EXPECT_TRUE(Msg(e).startsWith(QString::fromUtf8(c.ErrorPart))) << Msg(e).toStdString();
        }
        t.Close();
        if (c.Stored) {
            const QByteArray data = ReadAll(Path());
            // The only record starts at 65, after the header, one descriptor and the terminator;
            // its first byte is the deletion mark.
            EXPECT_EQ(data.mid(65 + 1, c.Size), QByteArray(c.Stored));
        }
    }
}

// The zero date 18991230 is how the distributors' tables write "no date": it reads as no date.
TEST_F(DBF, ZeroDateReadsAsNoDate)
{
    QByteArray file = Header(3, 65, 9, 0) + Descriptor("D", 'D', 8, 0) + "\x0D" + " 18991230" + " 19991230" +
                      "         " + "\x1A";
    WriteAll(Path(), file);
    TDBF t;
    t.SetTableName(Path());
    t.Open();
    // With a two-digit year 18991230 and 19991230 would both read as 30.12.99. The second must
    // keep its value, which shows that the whole date is compared and not its shown form.
    const char *expected[] = {"", "30.12.99", ""};
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        t.GoToRecord(r);
        EXPECT_EQ(t.GetFieldData(1), QString::fromLatin1(expected[r - 1]));
        EXPECT_EQ(t.GetFieldDataOem(1), QString::fromLatin1(expected[r - 1]));
    }
    t.Close();
}

TEST_F(DBF, LogicalFieldReading)
{
    QByteArray file = Header(4, 65, 2, 0) + Descriptor("L", 'L', 1, 0) + "\x0D" + " y" + " n" + " ?" + "  " + "\x1A";
    WriteAll(Path(), file);
    TDBF t;
    t.SetTableName(Path());
    t.Open();
    // Lower case letters count as well. An unknown mark reads as one space, which keeps it apart
    // from a blank field, read as an empty string.
    const char *expected[] = {"True", "False", " ", ""};
    for (int r = 1; r <= 4; ++r) {
        t.GoToRecord(r);
        EXPECT_EQ(t.GetFieldData(1), QString::fromLatin1(expected[r - 1]));
    }
    t.Close();
}

// The order matters: the table goes from no fields, through open and empty, to one record and
// closed again, and each group of calls needs the state reached just before it.
TEST_F(DBF, OperationErrors)
{
    TDBF t;
    // Compares the whole message and catches only ED; another exception would fail the test
    // through GoogleTest.
    const auto expectError = [](const std::function<void()> &Fn, const char *Message) {
        try {
            Fn();
            ADD_FAILURE() << "no error: " << Message;
        } catch (const ED &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(Message));
        }
    };
    expectError([&] { t.SetTableName(Path("t.txt")); }, "TableName: Недопустимый тип файла");
    // The extension is matched without regard to letter case.
    t.SetTableName(Path("upper.DbF"));
    expectError([&] { t.CreateTable(); }, "CreateTable: Не заданы описания полей");
    expectError([&] { t.Close(); }, "Close: Файл не открыт");
    // The temporary string lives until the end of the full statement, so the pointer from c_str()
    // stays valid during the call.
    expectError([&] { t.Open(); }, ("Open: Не найден файл " + Path("upper.DbF").toStdString()).c_str());
    expectError([&] { t.AddFieldDefs(QStringLiteral("A"), dbfCharacter, 0, 0); },
                "AddFieldDefs: Недопустимый размер поля");
    // Four decimals and the point take up the whole width of five and leave no place for a digit
    // before the point.
    expectError([&] { t.AddFieldDefs(QStringLiteral("A"), dbfNumeric, 5, 4); },
                "AddFieldDefs: Недопустимое значение FldPrecision");
    t.AddFieldDefs(QStringLiteral("A"), dbfCharacter, 5, 0);
    t.CreateTable();
    expectError([&] { t.First(); }, "First: В файле нет записей");
    expectError([&] { t.Last(); }, "Last: В файле нет записей");
    expectError([&] { t.Next(); }, "Next: В файле нет записей");
    expectError([&] { t.GoToRecord(1); }, "GoToRecord: В файле нет записей");
    expectError([&] { t.SetTableName(Path("x.dbf")); }, "TableName: Это свойство нельзя изменять, если файл открыт");
    expectError([&] { t.SetExclusive(true); }, "Exclusive: Это свойство нельзя изменять, если файл открыт");
    expectError([&] { t.AddFieldDefs(QStringLiteral("B"), dbfCharacter, 5, 0); },
                "AddFieldDefs: В открытом файле нельзя изменять описания полей");
    expectError([&] { t.Open(); }, "Open: Необходимо закрыть открытый файл");
    expectError([&] { t.CreateTable(); }, "CreateTable: Необходимо закрыть открытый файл");
    t.Append();
    // With one record the complaint is about the number; before Append the same call said that
    // there are no records.
    expectError([&] { t.GoToRecord(2); }, "GoToRecord: Неверный номер записи");
    // Fields are numbered from 1, so in a table of one field both 0 and 2 are refused.
    expectError([&] { t.GetFieldData(2); }, "GetFieldData: Неверный номер поля: 2");
    expectError([&] { t.SetFieldData(0, QString()); }, "SetFieldData: Неверный номер поля: 0");
    t.Close();
    // The code page is written straight into the file's header, so the call fails once the table
    // is closed.
    expectError([&] { t.SetCodePage(0); }, "CodePage: Ошибка записи в заголовок файла");
}

// A changed record is written by a move and by Append; an unposted one is lost at Close.
TEST_F(DBF, ChangesAreWrittenOnMoves)
{
    TDBF t;
    t.SetTableName(Path());
    t.AddFieldDefs(QStringLiteral("A"), dbfCharacter, 3, 0);
    t.CreateTable();
    t.Append();
    t.SetFieldData(1, QStringLiteral("one"));
    // Append first writes "one" into record 1, then adds the blank record 2.
    t.Append();
    t.SetFieldData(1, QStringLiteral("two"));
    // Leaving record 2 writes "two".
    t.First();
    t.Last();
    // Neither Post nor a move follows, so Close drops this value and "two" remains.
    t.SetFieldData(1, QStringLiteral("xxx"));
    t.Close();
    t.Open();
    EXPECT_EQ(t.GetFieldData(1), QStringLiteral("one"));
    t.GoToRecord(2);
    EXPECT_EQ(t.GetFieldData(1), QStringLiteral("two"));
    t.Close();
}

TEST_F(DBF, ExclusiveKeepsOthersOut)
{
    TDBF a, b;
    a.SetTableName(Path());
    a.AddFieldDefs(QStringLiteral("A"), dbfCharacter, 3, 0);
    a.CreateTable();
    a.Close();
    // The setting can be changed only while the table is closed, hence the Close above.
    a.SetExclusive(true);
    a.Open();
    b.SetTableName(Path());
    try {
        // The second object did not ask for exclusive use itself; the hold of the first is enough
        // to refuse it.
        b.Open();
        ADD_FAILURE();
    } catch (const ED &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Файл t.dbf невозможно открыть в монопольном\rрежиме, т.к. он уже "
                                              "используется другой программой"));
    }
    a.Close();
    // The refused Open left b closed, so it can be opened once a lets go of the file.
    b.Open();
    b.Close();
}

TEST_F(DBF, HostileHeadersAreRefused)
{
    const QByteArray desc = Descriptor("A", 'C', 3, 0);
    struct TCase {
        const char *Name;
        QByteArray Data;
    };
    // Each header promises something the bytes do not hold. Three records of 4 need 65 + 12 = 77
    // bytes, but the file has 70. 0xFFFFFFFF × 4 + 65 wraps to 61 in 32 bits, so a size check in
    // that width would let it through. A header of 33 has no room for a descriptor. A record of 2
    // cannot hold the mark and 3 characters. 328 is 32 + 32 + 264, with zeros where the terminator
    // should be.
    const TCase cases[] = {
        {"records past the file", Header(3, 65, 4, 0) + desc + "\x0D" + " abc\x1A"},
        {"huge record count", Header(0xFFFFFFFF, 65, 4, 0) + desc + "\x0D" + " abc\x1A"},
        {"zero fields", Header(1, 33, 4, 0) + "\x0D abc\x1A"},
        {"header past the file", Header(1, 60000, 4, 0) + desc + "\x0D abc\x1A"},
        {"huge record size", Header(1, 65, 65000, 0) + desc + "\x0D abc\x1A"},
        {"field past the record", Header(1, 65, 2, 0) + desc + "\x0D ab\x1A"},
        {"zero-sized field", Header(1, 65, 1, 0) + Descriptor("A", 'C', 0, 0) + "\x0D \x1A"},
        {"zero-sized field before the terminator", Header(1, 97, 4, 0) + desc + QByteArray(32, '\0') + "\x0D abc\x1A"},
        {"no terminator before the block", Header(1, 328, 4, 0) + desc + QByteArray(264, '\0') + " abc\x1A"},
        {"short header", QByteArray("\x03\x7A\x01", 3)},
        {"empty file", QByteArray()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(Path(), c.Data);
        TDBF t;
        t.SetTableName(Path());
        try {
            t.Open();
            ADD_FAILURE() << "opened";
        } catch (const ED &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ReadHeader: Ошибка чтения заголовка файла")))
                << e.Message().toStdString();
        }
    }
}

// Visual FoxPro tables written by python3-dbf: the fields end at the header's terminator, the
// 263-byte block after it is no field, and the records start where the header size says.
TEST_F(DBF, VisualFoxProTablesOpen)
{
    TSeparator sep(QLatin1Char(','));
    for (const char *codePage : {"cp866", "cp1251"}) {
        SCOPED_TRACE(codePage);
        const QString error = RunPythonScript(QStringLiteral(TOLVARO_SOURCE_DIR "/tests/exchange/vfp_table.py"),
                                              {Path(), QString::fromLatin1(codePage)});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Makes sure that the script wrote a Visual FoxPro table, marked 0x30, and not a plain one
        // marked 3.
        ASSERT_EQ(quint8(ReadAll(Path()).at(0)), 0x30);
        TDBF t;
        t.SetTableName(Path());
        t.Open();
        EXPECT_EQ(t.FieldCount(), 5);
        ASSERT_EQ(t.RecordCount(), 2);
        // The same texts are expected for both code pages, so the decoding has to follow the mark
        // in the header. The second date is blank.
        const QStringList expected[] = {{QStringLiteral("Анальгин таб."), QStringLiteral("12,50"), QStringLiteral("3"),
                                         QStringLiteral("01.06.27"), QStringLiteral("True")},
                                        {QStringLiteral("Йод"), QStringLiteral("1,25"), QStringLiteral("10"), QString(),
                                         QStringLiteral("False")}};
        for (int r = 1; r <= 2; ++r) {
            t.GoToRecord(r);
            QStringList fields;
            for (int f = 1; f <= t.FieldCount(); ++f)
                fields << t.GetFieldData(f);
            EXPECT_EQ(fields, expected[r - 1]);
        }
        // A sixth field would mean that the block after the terminator was taken for descriptors.
        EXPECT_THROW(t.GetFieldData(6), ED);
        // A changed record goes back to its place after the block.
        t.GoToRecord(2);
        t.SetFieldData(3, QStringLiteral("11"));
        t.Post();
        // Reopen makes the next read come from the file and not from the record in memory.
        t.Reopen();
        t.GoToRecord(2);
        EXPECT_EQ(t.GetFieldData(3), QStringLiteral("11"));
        // A record written at the wrong offset could have damaged its neighbour, so the first one
        // is read again.
        t.First();
        EXPECT_EQ(t.GetFieldData(1), QStringLiteral("Анальгин таб."));
        t.Close();
    }
}

// Mutated tables: Open either refuses with ED or gives a table every record and field of which reads.
TEST_F(DBF, FuzzOpen)
{
    TSeparator sep(QLatin1Char(','));
    TDBF w;
    w.SetTableName(Path("seed.dbf"));
    w.AddFieldDefs(QStringLiteral("L"), dbfLogical, 1, 0);
    w.AddFieldDefs(QStringLiteral("D"), dbfDate, 8, 0);
    w.AddFieldDefs(QStringLiteral("N"), dbfNumeric, 10, 2);
    w.AddFieldDefs(QStringLiteral("C"), dbfCharacter, 30, 0);
    w.CreateTable();
    for (int r = 0; r < 3; ++r) {
        w.Append();
        w.SetFieldData(1, QStringLiteral("yes"));
        w.SetFieldData(2, QStringLiteral("01.02.03"));
        w.SetFieldData(3, QString::number(r));
        w.SetFieldData(4, QStringLiteral("Строка"));
    }
    w.Close();
    const QByteArray seed = ReadAll(Path("seed.dbf"));
    // The fixed seed gives the same 400 tables on each run, so a failure can be repeated.
    QRandomGenerator rng(24);
    int opened = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray data = seed;
        const int edits = 1 + int(rng.bounded(6));
        for (int e = 0; e < edits; ++e) {
            // 0 overwrites a byte, 1 cuts the file, 2 inserts a byte and 3 puts 0xFF into the
            // header. The last does nothing when the position is past byte 31 or the file is
            // shorter than a header.
            const int kind = int(rng.bounded(4));
            // The position may equal the size, so an insertion can also append. The overwrite
            // takes it modulo the size, and skips an empty array to avoid dividing by zero.
            const int pos = int(rng.bounded(data.size() + 1));
            if (kind == 0 && !data.isEmpty())
                data[pos % data.size()] = char(rng.bounded(256));
            else if (kind == 1)
                data.truncate(pos);
            else if (kind == 2)
                data.insert(pos, char(rng.bounded(256)));
            else if (pos < 32 && data.size() >= 32)
                data[pos] = char(0xFF); // header bytes
        }
        WriteAll(Path(), data);
        TDBF t;
        t.SetTableName(Path());
        try {
            t.Open();
            ++opened;
            for (int r = 1; r <= t.RecordCount(); ++r) {
                t.GoToRecord(r);
                for (int f = 1; f <= t.FieldCount(); ++f)
                    t.GetFieldData(f);
            }
            t.Close();
        } catch (const ED &) {
        }
    }
    // If each mutation were refused, the reading loop would never run and the test would prove
    // nothing about opened tables.
    EXPECT_GT(opened, 0);
}

} // namespace
