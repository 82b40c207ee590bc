// Import of additional goods information: the five formats, pictures, failures, mutated files.
#include "core/CodePage.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/DBFUnit.h"
#include "exchange/DopInfoDataImportModuleUnit.h"
#include "support/TestText.h"

#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Runs the import of goods information against a test database and compares what it leaves behind.
// SetUp fills the price list of supplier 3, a test writes its input and pictures under in/, and
// Import runs a new TDopInfoDataImportModule whose messages are collected as TLogLine. Results are
// then read from three places: rows of DOPINFO through Text and Stored, picture files through
// Picture and Bytes, and the log through Errors, Logged or Lines. The log grows over the imports
// of one test, so a test that checks a later import separately clears Lines first.
struct TLogLine {
    QString Text;
    bool Error;
};

class DopInfoImportTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (3, 'S', 1)"));
        // The codes are chosen for their edge cases: "../x" would lead out of the picture folder
        // if used as a file name, "000123" has a picture named without its zeros, and BAD gets a
        // file that is no picture.
        const std::pair<int, const char *> goods[] = {{57, "A100"}, {58, "A101"}, {59, "../x"}, {60, "B7"},
                                                      {61, "000123"}, {62, "C1"}, {63, "BAD"}};
        for (const auto &g : goods)
            Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (:I, 3, :C)"),
                 {{QStringLiteral("I"), g.first}, {QStringLiteral("C"), QString::fromLatin1(g.second)}});
        // Direct SQL is followed by CloseCheck before the import module works on the database;
        // tests that call Exec keep the same order.
        CloseCheck();
        Module->SetConnected(true);
        // Ends with a slash because file names are appended to it directly.
        In = Dir.filePath(QStringLiteral("in/"));
        QDir().mkpath(In + QStringLiteral("images"));
        QDir().mkpath(In + QStringLiteral("kart"));
    }

    // Exceptions are not caught here, so an ED from an unreadable table reaches the test. The
    // second argument of the callback is dropped and the third marks an error.
    void Import(int Format, const QString &File)
    {
        TDopInfoDataImportModule m([this](const QString &M, bool, bool E) { Lines.push_back({M, E}); });
        m.ImportDopInfo(Format, 3, QStringLiteral("S"), File);
    }

    void WriteFile(const QString &Name, const QByteArray &Data)
    {
        QFile f(In + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Data);
    }
    // The format is named explicitly, so the content is JPEG whatever the case of the extension.
    // The size 40 × 30 is what later checks look for.
    void WritePicture(const QString &Name, QColor Color = Qt::red)
    {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Color);
        ASSERT_TRUE(img.save(In + Name, "JPEG", 95));
    }

    // The column name is pasted into the statement because SQL parameters can stand for values but
    // not for identifiers. A null column comes back as an empty string.
    QString Text(int GoodsID, const char *Column)
    {
        return Value(QStringLiteral("SELECT ") + QLatin1String(Column) + QStringLiteral(" FROM DOPINFO WHERE GOODSID = :G"),
                     {{QStringLiteral("G"), GoodsID}})
            .toString();
    }
    // True for exactly one row, so a duplicate gives false just as a missing row does.
    bool Stored(int GoodsID)
    {
        return Value(QStringLiteral("SELECT COUNT(*) FROM DOPINFO WHERE GOODSID = :G"), {{QStringLiteral("G"), GoodsID}})
                   .toInt() == 1;
    }
    // Gives the place where the picture belongs; whether the file exists is a separate check.
    QString Picture(int GoodsID) const { return GlobalVars->GetDopInfoPicturePath(GoodsID); }
    // An unreadable file gives an empty array, so two missing files would compare equal. The
    // source picture therefore has to be written first.
    QByteArray Bytes(const QString &Path) const
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int Errors() const
    {
        int n = 0;
        for (const TLogLine &l : Lines)
            n += l.Error;
        return n;
    }
    // Searches for a part of the text in errors and plain messages alike.
    bool Logged(const QString &Part) const
    {
        for (const TLogLine &l : Lines)
            if (l.Text.contains(Part))
                return true;
        return false;
    }

    QString In;
    std::vector<TLogLine> Lines;
};

TEST_F(DopInfoImportTest, Format1LabelsPicturesAndConfinedCodes)
{
    WritePicture(QStringLiteral("images/A100.jpg"));
    WritePicture(QStringLiteral("images/A101.jpg"));
    WritePicture(QStringLiteral("x.jpg")); // beside the folder: "../x" must not reach it
    WriteFile(QStringLiteral("images/BAD.jpg"), "not a picture");
    // Each line is a code and a quoted text. A101 has a picture but no text, and LONE has no
    // separator at all.
    WriteFile(QStringLiteral("info.txt"),
              CodePage::ToCp1251(U("A100;\"Применение: при простуде. Противопоказание: беременность.\"\r\n"
                                   "A101;\r\n"
                                   "../x;\"просто текст\"\r\n"
                                   "BAD;\"Противопоказание: нет.\"\r\n"
                                   "LONE\r\n")));
    // The spaces around the name must be trimmed for the file to be found.
    Import(1, QStringLiteral("  ") + In + QStringLiteral("info.txt "));

    EXPECT_EQ(Text(57, "CONTRAINDICATIONS"), U("беременность"));
    // The application text runs to the end of the line, including the label of the
    // contraindications, which are also stored in their own column. The closing full stop is
    // dropped from both.
    EXPECT_EQ(Text(57, "APPLICATION"), U("при простуде. Противопоказание: беременность"));
    EXPECT_EQ(Bytes(Picture(57)), Bytes(In + QStringLiteral("images/A100.jpg")));
    // Without a text neither a row nor the picture is stored, although images/A101.jpg exists.
    EXPECT_FALSE(Stored(58));
    EXPECT_FALSE(QFile::exists(Picture(58)));
    // A text without labels goes whole into APPLICATION. The row is stored although its code
    // cannot be used to fetch a picture.
    EXPECT_EQ(Text(59, "APPLICATION"), U("просто текст"));
    EXPECT_FALSE(QFile::exists(Picture(59)));
    // A refused picture does not hold back the text of the same line.
    EXPECT_EQ(Text(63, "CONTRAINDICATIONS"), U("нет"));
    EXPECT_FALSE(QFile::exists(Picture(63)));
    EXPECT_TRUE(Logged(U("Картинка не принята: BAD.jpg")));
    // Lines are counted from 0 in this message, so LONE, the fifth line, is number 4.
    EXPECT_TRUE(Logged(U("Ошибка разбора строки (4: LONE) ")));
    // The broken line is the one error; the refused picture is logged as a plain message.
    EXPECT_EQ(Errors(), 1);
}

TEST_F(DopInfoImportTest, Format2And5Columns)
{
    // The columns of format 2 are code, action, structure, application and synonyms.
    WriteFile(QStringLiteral("f2.txt"), CodePage::ToCp1251(U("B7;действие;состав;применение;синонимы\r\n")));
    Import(2, In + QStringLiteral("f2.txt"));
    EXPECT_EQ(Text(60, "ACTION"), U("действие"));
    EXPECT_EQ(Text(60, "STRUCTURE"), U("состав"));
    EXPECT_EQ(Text(60, "APPLICATION"), U("применение"));
    EXPECT_EQ(Text(60, "SYNONYMS"), U("синонимы"));
    // Columns that the format does not carry stay empty.
    EXPECT_EQ(Text(60, "CONTRAINDICATIONS"), QString());
    EXPECT_EQ(Text(60, "NOTES"), QString());

    // Format 5 looks for the picture beside the text file, not in images/ as format 1 does.
    WritePicture(QStringLiteral("C1.jpg"), Qt::blue);
    // The quotes keep the semicolon inside the last column. The second line has no code and is
    // passed over without an error.
    WriteFile(QStringLiteral("f5.txt"),
              CodePage::ToCp1251(U("C1;прим;прот;дейс;сост;син;группа;\"примечание с; точкой\"\r\n"
                                   ";текст;;;;;;\r\n")));
    Import(5, In + QStringLiteral("f5.txt"));
    EXPECT_EQ(Text(62, "APPLICATION"), U("прим"));
    EXPECT_EQ(Text(62, "CONTRAINDICATIONS"), U("прот"));
    EXPECT_EQ(Text(62, "ACTION"), U("дейс"));
    EXPECT_EQ(Text(62, "STRUCTURE"), U("сост"));
    EXPECT_EQ(Text(62, "SYNONYMS"), U("син"));
    EXPECT_EQ(Text(62, "FGROUP"), U("группа"));
    EXPECT_EQ(Text(62, "NOTES"), U("примечание с; точкой"));
    EXPECT_EQ(Bytes(Picture(62)), Bytes(In + QStringLiteral("C1.jpg")));
    // Lines was not cleared in between, so this covers both imports.
    EXPECT_EQ(Errors(), 0);
}

// A file saved with a byte-order mark (UTF-8, UTF-16) is read in its encoding; a character code page
// 1251 cannot hold is stored as "?" and logged with its line.
TEST_F(DopInfoImportTest, TextsWithAByteOrderMarkAreReadInTheirEncoding)
{
    const QString line = U("B7;\"действие ★\";состав;применение;синонимы");
    // The mark FF FE announces UTF-16 with the low byte first, which the loop follows: ★ is U+2605
    // and becomes 05 26.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : line + U("\r\n")) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    for (const QByteArray &bytes : {QByteArray("\xEF\xBB\xBF") + (line + U("\r\n")).toUtf8(), utf16}) {
        Lines.clear();
        // Without this the second encoding could pass on the row left by the first.
        Exec(QStringLiteral("DELETE FROM DOPINFO"));
        CloseCheck();
        WriteFile(QStringLiteral("f2.txt"), bytes);
        Import(2, In + QStringLiteral("f2.txt"));
        EXPECT_EQ(Text(60, "ACTION"), U("действие ?"));
        EXPECT_EQ(Text(60, "SYNONYMS"), U("синонимы"));
        // The message counts lines from 1, unlike the one for broken lines, and quotes the line as
        // it was before the replacement.
        EXPECT_TRUE(Logged(U("Строка 1: знаки \"★\" не входят в кодировку Windows-1251 и будут записаны как \"?\": ") + line));
        EXPECT_EQ(Errors(), 1);
    }
}

TEST_F(DopInfoImportTest, AFloodOfBrokenLinesIsSummedUp)
{
    // 180 lines short of fields, then a good one.
    QByteArray data;
    for (int i = 0; i < 180; ++i)
        data += "LONE" + QByteArray::number(i) + "\r\n";
    // The good line at the end shows that the import goes on after the messages are cut short.
    data += CodePage::ToCp1251(U("B7;действие;состав;применение;синонимы\r\n"));
    WriteFile(QStringLiteral("f2.txt"), data);
    Import(2, In + QStringLiteral("f2.txt"));
    EXPECT_EQ(Text(60, "ACTION"), U("действие"));
    // The first 100 broken lines are logged one by one and the other 80 share one more error line,
    // which makes 101.
    EXPECT_EQ(Errors(), 101);
    // Guards the index below: with fewer than two lines the unsigned subtraction would wrap
    // around.
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_EQ(Lines[Lines.size() - 2].Text, U("… ещё 80 строк с той же ошибкой"));
    EXPECT_EQ(Lines.back().Text, U("Записано записей: 1, не найдено в прайс-листе: 0"));
    // Counting from 0, LONE99 is the hundredth broken line and the last one logged by itself.
    EXPECT_TRUE(Logged(U("Ошибка разбора строки (99: LONE99) ")));
    EXPECT_FALSE(Logged(U("Ошибка разбора строки (100: LONE100) ")));
}

TEST_F(DopInfoImportTest, Format3DosTable)
{
    TDBF t;
    t.SetTableName(In + QStringLiteral("info.dbf"));
    t.AddFieldDefs(QStringLiteral("CODE"), dbfCharacter, 10, 0);
    // Eight narrow fields fill the places between the code in field 1 and the text in field 10,
    // which the import reads by position.
    for (int i = 2; i <= 9; ++i)
        t.AddFieldDefs(QStringLiteral("F") + QString::number(i), dbfCharacter, 1, 0);
    t.AddFieldDefs(QStringLiteral("TEXT"), dbfCharacter, 200, 0);
    t.CreateTable();
    // Marks the table as DOS in its header, so the bytes put in later are decoded from code page
    // 866.
    t.SetCodePage(1);
    t.Append();
    t.SetFieldData(1, QStringLiteral("B7"));
    // The DOS bytes are put into the file in place of placeholders of the same length.
    const QByteArray first = CodePage::ToCp866(U("ФАРМГРУППА: Анальгетики ПРИМЕНЕНИЕ: Боль, Шум СИНОНИМЫ: Баралгин."));
    const QByteArray second = CodePage::ToCp866(U("СИНОНИМЫ: Только."));
    // SetFieldData would store the letters in code page 1251, so a run of # holds the place. The
    // second record uses @, which lets each replacement find its own run.
    t.SetFieldData(10, QString(first.size(), QLatin1Char('#')));
    t.Append();
    t.SetFieldData(1, QStringLiteral("C1"));
    t.SetFieldData(10, QString(second.size(), QLatin1Char('@')));
    t.Post();
    t.Close();
    QByteArray data = Bytes(In + QStringLiteral("info.dbf"));
    // Each replacement is as long as its placeholder, so the record offsets and the sizes in the
    // header stay right.
    data.replace(QByteArray(first.size(), '#'), first).replace(QByteArray(second.size(), '@'), second);
    WriteFile(QStringLiteral("info.dbf"), data);
    Import(3, In + QStringLiteral("info.dbf"));
    // Each label takes the text up to the next label. The comma inside is kept and the last full
    // stop dropped.
    EXPECT_EQ(Text(60, "FGROUP"), U("Анальгетики"));
    EXPECT_EQ(Text(60, "APPLICATION"), U("Боль, Шум"));
    EXPECT_EQ(Text(60, "SYNONYMS"), U("Баралгин"));
    EXPECT_EQ(Text(62, "SYNONYMS"), U("Только"));
    EXPECT_EQ(Text(62, "FGROUP"), QString());
    EXPECT_EQ(Errors(), 0);
}

TEST_F(DopInfoImportTest, Format4RecordsOfSevenLines)
{
    WritePicture(QStringLiteral("kart/123.jpg"), Qt::green);
    // An empty code read as a number would be 0; this picture would then be taken for the second
    // record.
    WritePicture(QStringLiteral("kart/0.jpg"));
    // One heading line, then records of seven lines. The first has an empty sixth line, the second
    // has no code, and the third breaks off after two lines.
    WriteFile(QStringLiteral("f4.txt"), "head\r\n"
                                        "000123\r\n2\r\n3\r\n4\r\n5\r\n\r\n7\r\n"
                                        "\r\n2\r\n3\r\n4\r\n5\r\ntext of nobody\r\n7\r\n"
                                        "C1\r\n2\r\n");
    Import(4, In + QStringLiteral("f4.txt"));
    // The sixth line of this record is empty and the note becomes an asterisk.
    EXPECT_EQ(Text(61, "NOTES"), QStringLiteral("*"));
    const QImage stored(Picture(61));
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.size(), QSize(40, 30));
    // The code 000123 finds 123.jpg, its leading zeros dropped. Unlike formats 1 and 5, which copy
    // the file byte for byte, this one saves the picture anew, so the size matches but the bytes
    // differ.
    EXPECT_NE(Bytes(Picture(61)), Bytes(In + QStringLiteral("kart/123.jpg"))); // re-encoded
    EXPECT_FALSE(QFile::exists(Picture(0)));
    EXPECT_FALSE(Stored(62));
    // One heading line and two records of seven put the start of the cut record at 15, counted
    // from 0.
    EXPECT_TRUE(Logged(U("Ошибка разбора строки (15: ) ")));
}

TEST_F(DopInfoImportTest, MissingFilesAndOtherFormats)
{
    Import(1, In + QStringLiteral("none.txt"));
    // A missing file gives this one error and no closing line with counts.
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].Text, U("Файл не найден (") + In + QStringLiteral("none.txt)"));
    EXPECT_TRUE(Lines[0].Error);
    Lines.clear();
    // Formats outside 1 to 5 do nothing at all: the missing file is not even reported.
    for (int format : {0, 6})
        Import(format, In + QStringLiteral("none.txt"));
    EXPECT_TRUE(Lines.empty());
    // A table that cannot be read reaches the caller; nothing of it is kept.
    WriteFile(QStringLiteral("bad.dbf"), "garbage");
    // Seven bytes are less than a table header, so TDBF refuses to open the file and its error
    // passes through the import.
    EXPECT_THROW(Import(3, In + QStringLiteral("bad.dbf")), ED);
}

TEST_F(DopInfoImportTest, LoadDopInfoTakesTheSupplierRecord)
{
    // The empty columns still count, so the line has its five fields and is accepted.
    WriteFile(QStringLiteral("f2.txt"), CodePage::ToCp1251(U("B7;д;;;\r\n")));
    Exec(QStringLiteral("UPDATE SUPPLIER SET DOPINFOFORMAT = 2, DOPINFOFILENAME = :F WHERE ID = 3"),
         {{QStringLiteral("F"), In + QStringLiteral("f2.txt")}});
    CloseCheck();
    // Made without a log callback: the import has to work when nobody listens. The format and the
    // file name come from the supplier's row.
    TDopInfoDataImportModule m;
    m.LoadDopInfo(3);
    EXPECT_EQ(Text(60, "ACTION"), U("д"));
}

// A goods code with an older row beside its current one: the texts and the picture go to the row the
// price list shows; a picture is found whatever the letter case of its name; the file ends with what
// was stored and what matched no goods.
TEST_F(DopInfoImportTest, CurrentRowsPicturesInAnyCaseAndCounts)
{
    // Rows 70 (an earlier list) and 71 (the current one) of code D5; 72 current, of code 44.
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, INLASTPRICE) VALUES (70, 3, 'D5', 0)"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, INLASTPRICE) VALUES (71, 3, 'D5', 1)"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, INLASTPRICE) VALUES (72, 3, '44', 1)"));
    CloseCheck();
    // Both the name and the extension differ in case from what code D5 would give.
    WritePicture(QStringLiteral("images/d5.JPG"), Qt::green);
    WritePicture(QStringLiteral("kart/44.JPG"), Qt::blue);
    WriteFile(QStringLiteral("f1.txt"), CodePage::ToCp1251(U("D5;\"Применение: от боли.\"\r\n"
                                                             "ZZ9;\"Применение: неизвестно.\"\r\n")));
    Import(1, In + QStringLiteral("f1.txt"));
    EXPECT_TRUE(Stored(71));
    EXPECT_FALSE(Stored(70));
    EXPECT_EQ(Text(71, "APPLICATION"), U("от боли"));
    EXPECT_EQ(Bytes(Picture(71)), Bytes(In + QStringLiteral("images/d5.JPG")));
    EXPECT_FALSE(QFile::exists(Picture(70)));
    ASSERT_FALSE(Lines.empty());
    // D5 is the one stored and ZZ9, which is not in the price list, the one not found. Being
    // unknown is counted but is no error.
    EXPECT_EQ(Lines.back().Text, U("Записано записей: 1, не найдено в прайс-листе: 1"));
    EXPECT_FALSE(Lines.back().Error);

    Lines.clear();
    WriteFile(QStringLiteral("f4.txt"), "head\r\n44\r\n2\r\n3\r\n4\r\n5\r\n\r\n7\r\n");
    Import(4, In + QStringLiteral("f4.txt"));
    EXPECT_EQ(Text(72, "NOTES"), QStringLiteral("*"));
    EXPECT_EQ(QImage(Picture(72)).size(), QSize(40, 30));
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back().Text, U("Записано записей: 1, не найдено в прайс-листе: 0"));

    // A file that matched no code says so.
    Lines.clear();
    WriteFile(QStringLiteral("f2.txt"), CodePage::ToCp1251(U("Q1;д;;;\r\nQ2;д;;;\r\n")));
    Import(2, In + QStringLiteral("f2.txt"));
    // Unknown codes get no lines of their own, so the closing counts are all that is logged.
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines.back().Text, U("Записано записей: 0, не найдено в прайс-листе: 2"));
}

// Mutated information files of every format: no crash, no hang, errors as log lines or ED.
TEST_F(DopInfoImportTest, FuzzReaders)
{
    WritePicture(QStringLiteral("images/A100.jpg"));
    // Shared by formats 1, 2 and 5: a labelled text, a line of eight columns, and a quoted code
    // followed by a doubled quote inside a quoted field.
    const QByteArray text = CodePage::ToCp1251(
        U("A100;\"Применение: при. Противопоказание: нет.\"\r\nB7;a;b;c;d;e;f;g\r\n\"C1\";\"x\"\"y\";;;;;;\r\n"));
    const QByteArray kart = "h\r\n000123\r\n2\r\n3\r\n4\r\n5\r\nnotes\r\n7\r\n";
    TDBF t;
    t.SetTableName(In + QStringLiteral("seed.dbf"));
    t.AddFieldDefs(QStringLiteral("CODE"), dbfCharacter, 10, 0);
    for (int i = 2; i <= 10; ++i)
        t.AddFieldDefs(QStringLiteral("F") + QString::number(i), dbfCharacter, 40, 0);
    t.CreateTable();
    t.Append();
    t.SetFieldData(1, QStringLiteral("B7"));
    t.SetFieldData(10, QStringLiteral("ФАРМГРУППА:a СИНОНИМЫ:b"));
    t.Post();
    t.Close();
    const QByteArray table = Bytes(In + QStringLiteral("seed.dbf"));

    // A fixed seed repeats the same 200 imports, 40 rounds of five formats, on each run.
    QRandomGenerator rng(124);
    for (int i = 0; i < 40; ++i) {
        for (int format = 1; format <= 5; ++format) {
            QByteArray data = format == 3 ? table : format == 4 ? kart : text;
            for (int e = 0, n = 1 + int(rng.bounded(5)); e < n; ++e) {
                // May equal the size, so insertions can also land at the end.
                const int pos = int(rng.bounded(data.size() + 1));
                switch (rng.bounded(3)) {
                case 0: if (!data.isEmpty()) data[pos % data.size()] = char(rng.bounded(256)); break;
                case 1: data.truncate(pos); break;
                // Inserts one of eight characters that matter to the readers or to file names:
                // quote, semicolon, line breaks, slashes and the dot, which is listed twice.
                default: data.insert(pos, QByteArray("\";\r\n/..\\").at(int(rng.bounded(8)))); break;
                }
            }
            // The table needs the dbf extension, since TDBF refuses other names before it reads
            // anything.
            const QString name = format == 3 ? QStringLiteral("fuzz.dbf") : QStringLiteral("fuzz.txt");
            WriteFile(name, data);
            try {
                Import(format, In + name);
            } catch (const ED &) {
            }
        }
    }
    // Mutated codes may hold slashes and dots; whatever was stored must still be a .jpg inside the
    // picture folder.
    for (const QString &f : QDir(Dir.filePath(QStringLiteral("data/dopinfo"))).entryList(QDir::Files))
        EXPECT_TRUE(f.endsWith(QStringLiteral(".jpg"))) << f.toStdString();
    // The tests put x.jpg under in/ at most, so one at the top of the directory would mean that a
    // code such as "../x" had steered the writing out of its folder.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("x.jpg"))));
}

} // namespace
