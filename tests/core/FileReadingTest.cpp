// Line source and field reader: line breaks, code pages, cutting rules, kinds, error records, long lines.
#include "core/CodePage.h"
#include "core/FieldReader.h"
#include "core/FileNames.h"
#include "core/FormatSettings.h"
#include "core/LineSource.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "support/Fifo.h"
#include "support/PeakMemory.h"
#include "support/TestText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// These tests feed byte strings and files to the line source and compare the decoded lines, then
// feed single lines to the field reader and compare fields, typed values and error records. The
// helper here reads a source to its end and checks that line numbers rise by one from 1, so it
// needs a source that is fresh or rewound. In-memory sources often serve as the reference for
// files read in pieces. A field reader is built from a line format, and what it returns keeps both
// the values and the errors of one line. Memory tests compare the process's peak before and after.
QStringList AllLines(TLineSource &Source)
{
    QStringList lines;
    QString line;
    int expectedNo = 0;
    while (Source.Next(line)) {
        lines << line;
        EXPECT_EQ(Source.LineNo(), ++expectedNo);
    }
    return lines;
}

} // namespace

// CR LF is one break, while a lone CR or a lone LF is a break of its own, so "a\r\r\n" gives "a"
// and an empty line. A break at the end of the text closes the last line and opens no further one:
// "\n\n" is two empty lines, not three.
TEST(LineSource, BreaksAndCodePages)
{
    struct Case {
        QByteArray Bytes;
        TLineSource::TEncoding Encoding;
        QStringList Lines;
    } cases[] = {
        {"", TLineSource::TEncoding::Cp1251, {}},
        {"a", TLineSource::TEncoding::Cp1251, {"a"}},
        {"a\r\nb\r\n", TLineSource::TEncoding::Cp1251, {"a", "b"}},
        {"a\nb", TLineSource::TEncoding::Cp1251, {"a", "b"}},
        {"a\rb\r", TLineSource::TEncoding::Cp1251, {"a", "b"}},
        {"a\r\n\r\nb", TLineSource::TEncoding::Cp1251, {"a", "", "b"}},
        {"a\n\rb", TLineSource::TEncoding::Cp1251, {"a", "", "b"}}, // LF then a lone CR: two breaks
        {"a\r\r\n", TLineSource::TEncoding::Cp1251, {"a", ""}},
        {"\r\n", TLineSource::TEncoding::Cp1251, {""}},
        {"\n\n", TLineSource::TEncoding::Cp1251, {"", ""}},
        {"\xc0\xe1\xe2;\xb8\r\n\xd1", TLineSource::TEncoding::Cp1251, {U("Абв;ё"), U("С")}},
        {"\x80\xa1\xa2;\xf1\n\x91", TLineSource::TEncoding::Cp866, {U("Абв;ё"), U("С")}},
        {QByteArray("x\0y", 3), TLineSource::TEncoding::Cp1251, {QString("x") + QChar(0) + "y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Bytes.toPercentEncoding().toStdString());
        TLineSource source = TLineSource::FromBytes(c.Bytes, c.Encoding);
        // Counting comes before any reading and must not move the position, or the helper below
        // would miss lines and see wrong numbers.
        EXPECT_EQ(source.Count(), c.Lines.size());
        EXPECT_EQ(AllLines(source), c.Lines);
        QString line;
        EXPECT_FALSE(source.Next(line));
        EXPECT_EQ(source.Position(), source.Size());
        // The same lines as the whole-text routine gives.
        if (c.Encoding == TLineSource::TEncoding::Cp1251) {
            EXPECT_EQ(SplitTextLines(CodePage::FromCp1251(c.Bytes)), c.Lines);
        }
        source.Rewind();
        // Rewind must also reset the line number, since the helper expects the first line read to
        // be number 1.
        EXPECT_EQ(source.LineNo(), 0);
        EXPECT_EQ(AllLines(source), c.Lines);
    }
}

// A byte-order mark names the encoding, whatever code page was asked for; it is no part of the first line.
TEST(LineSource, ByteOrderMarkNamesTheEncoding)
{
    const QString text = U("[HEADER]\r\nАмоксициллин;5\r\nβ-блокатор");
    const QStringList lines{"[HEADER]", U("Амоксициллин;5"), U("β-блокатор")};
    // Both UTF-16 byte orders are built by hand from the same text. The letter Ж, U+0416, becomes
    // the bytes 16 04 in the first array and 04 16 in the second.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    for (const QByteArray &bytes : {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), le, be}) {
        for (const auto asked : {TLineSource::TEncoding::Cp1251, TLineSource::TEncoding::Cp866}) {
            TLineSource source = TLineSource::FromBytes(bytes, asked);
            EXPECT_TRUE(source.HasByteOrderMark());
            // Utf8 is reported for the UTF-16 inputs as well, so Encoding() does not tell which of
            // the marks was found.
            EXPECT_EQ(source.Encoding(), TLineSource::TEncoding::Utf8);
            EXPECT_EQ(AllLines(source), lines);
        }
    }
    // Without a whole mark the bytes are the code page's.
    TLineSource plain = TLineSource::FromBytes("\xEF\xBB" "x");
    // Two of the three bytes of the UTF-8 mark are no mark. They stay in the text and decode by
    // code page 1251 as "п»".
    EXPECT_FALSE(plain.HasByteOrderMark());
    QString line;
    ASSERT_TRUE(plain.Next(line));
    EXPECT_EQ(line, U("п»x"));
    // A file read by name decodes the same way.
    QTemporaryDir dir;
    QFile file(dir.filePath("nakl.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(le);
    file.close();
    EXPECT_EQ(LoadTextLines(file.fileName()), lines);
    EXPECT_EQ(ReadFirstLine(file.fileName()), "[HEADER]");
}

// Characters that code page 1251 cannot hold are noted with their line, each line once however often
// it is read; a text in the code page itself has none.
TEST(LineSource, CharactersBeyondCodePage1251AreNotedWithTheirLine)
{
    const QString note = U("Строка %1: знаки \"%2\" не входят в кодировку Windows-1251 и будут записаны как \"?\": %3");
    const QString text = U("[HEADER]\r\nАспирин ★ 5;№ 7‰\r\nβ-блокатор ★β\r\nЁлка «ёж» €\r\nТаблетки \U0001F48A\r\n");
    const QStringList notes{note.arg(2).arg(U("★"), U("Аспирин ★ 5;№ 7‰")),
                            note.arg(3).arg(U("β★"), U("β-блокатор ★β")),
                            note.arg(5).arg(U("\U0001F48A"), U("Таблетки \U0001F48A"))};
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : text) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    for (const QByteArray &bytes : {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), utf16}) {
        TLineSource source = TLineSource::FromBytes(bytes);
        QString line;
        ASSERT_TRUE(source.Next(line));
        // Notes build up as lines are read. The first line is plain Latin, so the list is still
        // empty here.
        EXPECT_EQ(source.LostCharacterNotes(), QStringList());
        while (source.Next(line)) {
        }
        // The second pass goes over the same lines again, and the comparison below would find
        // doubled notes if they were not kept once per line.
        source.Rewind();
        AllLines(source);
        EXPECT_EQ(source.LostCharacterNotes(), notes);
    }
    // The same characters in code page 1251 bytes are what the bytes say.
    TLineSource cp1251 = TLineSource::FromBytes(CodePage::ToCp1251(text));
    AllLines(cp1251);
    EXPECT_EQ(cp1251.LostCharacterNotes(), QStringList());

    // Past the first notes, one line counts the others.
    QByteArray many("\xEF\xBB\xBF");
    // Each line holds one lost character, and there are five more lines than the limit. The list
    // must therefore end up one longer than the limit, with its last entry giving the number 5.
    for (int i = 0; i < TLineSource::MaxLostCharacterNotes + 5; ++i)
        many += U("★\n").toUtf8();
    TLineSource source = TLineSource::FromBytes(many);
    AllLines(source);
    const QStringList manyNotes = source.LostCharacterNotes();
    ASSERT_EQ(manyNotes.size(), TLineSource::MaxLostCharacterNotes + 1);
    EXPECT_EQ(manyNotes.first(), note.arg(1).arg(U("★"), U("★")));
    EXPECT_EQ(manyNotes.last(), U("Ещё строк со знаками, которые не входят в кодировку Windows-1251: 5"));
}

TEST(LineSource, EveryByteDecodesAsTheCodePageDoes)
{
    QByteArray all;
    // CR and LF are left out because they would end the line, and the test compares one whole
    // line. Byte 0 is left out too, and the table of breaks above covers it.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all += char(b);
    TLineSource cp1251 = TLineSource::FromBytes(all);
    QString line;
    ASSERT_TRUE(cp1251.Next(line));
    EXPECT_EQ(line, CodePage::FromCp1251(all));
    TLineSource cp866 = TLineSource::FromBytes(all, TLineSource::TEncoding::Cp866);
    ASSERT_TRUE(cp866.Next(line));
    EXPECT_EQ(line, CodePage::FromCp866(all));
}

TEST(LineSource, FilesAndMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("first\r\n\xcf\xf0\xe0\xe9\xf1");
    f.close();
    TLineSource source(path);
    EXPECT_EQ(AllLines(source), QStringList({"first", U("Прайс")}));

    const QString missing = dir.filePath("missing.txt");
    // The constructor itself opens the file and throws when it can't, so a source that exists is
    // ready for reading. The message carries the path in UTF-8.
    try {
        TLineSource none(missing);
        FAIL() << "no error for a missing file";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(missing));
    }
}

// A file is read a piece at a time: a break cut between two pieces, a line longer than a piece and a
// mark before the text give the lines the same bytes give in memory, counted and read again alike.
TEST(LineSource, FilesReadInPiecesGiveTheLinesOfTheWholeText)
{
    const qsizetype piece = TLineSource::ChunkBytes;
    // One byte short of a piece, so the next byte added is the last of the first piece. With
    // "\r\n" after it, the CR ends one piece and the LF starts the next, and the pair must still
    // count as one break. The case with a mark uses 3 + (piece - 4) bytes to put the two bytes of
    // Ж on either side of the same border.
    const QByteArray filler(piece - 1, 'a');
    struct Case {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
        {"CR LF across two pieces", filler + "\r\nb\r\n"},
        {"lone CR last of a piece", filler + "\rb"},
        {"CR last of the file", filler + "\r"},
        {"LF first of a piece", filler + "a\nb"},
        {"line over two pieces", QByteArray(2 * piece + 5, 'y') + "\nz\n\n"},
        {"UTF-8 mark, letter across pieces", "\xEF\xBB\xBF" + QByteArray(piece - 4, 'u') + U("Ж\r\nЁ").toUtf8()},
        {"many short lines", QByteArray("12345;Аспирин\r\n").repeated(3 * piece / 15 + 7)},
        {"empty", {}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath("lines.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        f.close();
        // The in-memory source gives the expected lines, so this test compares two ways of reading
        // and does not state the lines itself.
        TLineSource whole = TLineSource::FromBytes(c.Bytes);
        const QStringList lines = AllLines(whole);
        TLineSource source(path);
        EXPECT_EQ(source.HasByteOrderMark(), whole.HasByteOrderMark());
        QString line;
        if (!lines.isEmpty()) {
            // One line is read before Count() on purpose: counting goes over the rest of the file
            // and must then restore the position, the line state and any unread part of the piece.
            ASSERT_TRUE(source.Next(line));
            EXPECT_EQ(line, lines.first());
        }
        EXPECT_EQ(source.Count(), lines.size()); // counted half-way, the reading goes on where it was
        // The line read before the count is put in first. If Count() had lost or repeated a line,
        // the list would differ from the expected one.
        QStringList read = lines.isEmpty() ? QStringList() : QStringList{line};
        while (source.Next(line))
            read << line;
        EXPECT_EQ(read, lines);
        EXPECT_EQ(source.Position(), source.Size());
        EXPECT_EQ(source.Size(), whole.Size());
        source.Rewind();
        EXPECT_EQ(AllLines(source), lines);
    }
}

// Reading a large file through takes memory for a piece and a line, not for the file.
TEST(LineSource, LargeFileIsNotHeldInMemory)
{
    // The address sanitizer adds memory of its own, so the peak would say nothing about the
    // reader.
    if (!MemoryBoundsApply)
        GTEST_SKIP() << "memory bounds are not measured under the address sanitizer";
    QTemporaryDir dir;
    const QString path = dir.filePath("price.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One block of 40,000 lines at 67 bytes each is about 2.7 MB. Writing it 60 times gives
        // the large file without the test itself holding the whole of it.
        const QByteArray lines = CodePage::ToCp1251(U("K000123;Аспирин таб. 500мг №10;Байер;уп;15;12,50;;0;01.06.2026;77\r\n"))
                                     .repeated(40000);
        for (int i = 0; i < 60; ++i) // 160 MB
            f.write(lines);
    }
    // Taken after the file is written, so the memory used to build the block is already in the
    // peak and is not charged to the reader.
    const long before = PeakMemoryMb();
    TLineSource source(path);
    EXPECT_EQ(source.Count(), 60 * 40000);
    QString line;
    int count = 0;
    while (source.Next(line))
        ++count;
    EXPECT_EQ(count, 60 * 40000);
    // The last call of Next returned false and left its argument alone, so the variable still
    // holds the last line of the file.
    EXPECT_EQ(line, U("K000123;Аспирин таб. 500мг №10;Байер;уп;15;12,50;;0;01.06.2026;77"));
    // The growth covers both passes, the count and the reading. Holding the file would add at
    // least its 160 MB, far above this bound.
    EXPECT_LT(PeakMemoryMb() - before, 40) << "the file was held whole";
}

// ---- field reader ----

// Only regular files are read: a pipe, a device or a folder is refused at once, never waited on; a
// link is followed.
TEST(LineSource, PipesDevicesAndFoldersAreRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifoPath = dir.filePath("nakl.txt");
    TFifo fifo(fifoPath);
    QFile regular(dir.filePath("regular.txt"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("[header]\r\n");
    regular.close();
    QDir().mkpath(dir.filePath("folder"));
    ASSERT_TRUE(QFile::link(fifoPath, dir.filePath("to-fifo.txt")));
    // The target is never created, so this link points at nothing and must give its own reason,
    // different from that of a path that does not exist.
    ASSERT_TRUE(QFile::link(dir.filePath("gone.txt"), dir.filePath("dangling.txt")));
    ASSERT_TRUE(QFile::link(regular.fileName(), dir.filePath("to-regular.txt")));
    struct Case {
        QString Path, Reason; // empty Reason: read
    } cases[] = {
        {fifoPath, U("это именованный канал")},
        {dir.filePath("to-fifo.txt"), U("это именованный канал")},
        {"/dev/zero", U("это устройство")},
        {dir.filePath("folder"), U("это папка")},
        {dir.filePath("dangling.txt"), U("символическая ссылка указывает на несуществующий файл")},
        {dir.filePath("missing.txt"), U("нет такого файла или папки")},
        {dir.filePath("to-regular.txt"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        // The reason function, the first-line reader and the constructor are tried on the same
        // path, because all three must refuse it alike. The first-line reader refuses with an
        // empty string and the constructor with an exception.
        EXPECT_EQ(NotRegularFileReason(c.Path), c.Reason);
        EXPECT_EQ(ReadFirstLine(c.Path), c.Reason.isEmpty() ? QStringLiteral("[header]") : QString());
        try {
            TLineSource source(c.Path);
            // Reached when the constructor did not throw, so a path with a reason fails here. In
            // the other direction, a regular file that threw would fail on the message compared
            // below.
            EXPECT_TRUE(c.Reason.isEmpty());
            EXPECT_EQ(AllLines(source), QStringList{"[header]"});
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), U("Не удалось открыть файл ") + c.Path + " (" + c.Reason + ")");
        }
    }
    EXPECT_FALSE(fifo.Opened()) << "a reader waited on the pipe";
}

TEST(LineSource, SectionTagsAndNonEmptyLines)
{
    TLineSource source = TLineSource::FromBytes("text\r\n [Header]\t\r\n\r\n \x01 \r\nN-1;2\r\n[headers]\r\n[HEADER]");
    QString line;
    ASSERT_TRUE(source.NextTag(u"[header]", line));
    EXPECT_EQ(2, source.LineNo());
    ASSERT_TRUE(source.NextNonEmpty(line));
    EXPECT_EQ(QStringLiteral("N-1;2"), line);
    ASSERT_TRUE(source.NextTag(u"[header]", line)); // "[headers]" is another tag
    EXPECT_EQ(7, source.LineNo());
    // The search goes forward from the current position only. It does not wrap round to the tags
    // already passed, and it uses up the rest of the text.
    EXPECT_FALSE(source.NextTag(u"[header]", line));
    EXPECT_FALSE(source.NextNonEmpty(line));
    // A tag matches when it is the whole line apart from blanks around it and letter case. One
    // more character, such as the ";" below, makes it ordinary text.
    EXPECT_TRUE(TLineSource::IsTag(QStringLiteral("  [BODY] "), u"[body]"));
    EXPECT_FALSE(TLineSource::IsTag(QStringLiteral("[body];"), u"[body]"));
    EXPECT_FALSE(TLineSource::IsTag(QString(), u"[body]"));
}

// Every: each separator starts a field, so even an empty line has one. NoTrailing: a separator at
// the very end closes the last field and opens none, so "a;;" is "a" and an empty field, and an
// empty line has no fields. Quoted: separators inside quotes belong to the text and the quotes are
// dropped, while a separator at the end still opens an empty field.
TEST(FieldReader, CuttingRules)
{
    struct Case {
        TSplitRule Rule;
        QChar Separator;
        QString Line;
        QStringList Fields;
    } cases[] = {
        {TSplitRule::Every, ';', "", {""}},
        {TSplitRule::Every, ';', "a;b", {"a", "b"}},
        {TSplitRule::Every, ';', "a;b;", {"a", "b", ""}},
        {TSplitRule::Every, ';', ";", {"", ""}},
        {TSplitRule::Every, ';', " a ; b", {" a ", " b"}}, // as written
        {TSplitRule::NoTrailing, ';', "", {}},
        {TSplitRule::NoTrailing, ';', "a;b;", {"a", "b"}},
        {TSplitRule::NoTrailing, ';', "a;;b", {"a", "", "b"}},
        {TSplitRule::NoTrailing, ';', ";", {""}},
        {TSplitRule::NoTrailing, ';', "a;;", {"a", ""}},
        {TSplitRule::Quoted, ',', "\"a,b\",c", {"a,b", "c"}},
        {TSplitRule::Quoted, ',', "\"\",\"x\"", {"", "x"}},
        {TSplitRule::Quoted, ',', "\"1\",", {"1", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        TLineFormat format;
        format.Split = c.Rule;
        format.Separator = c.Separator;
        // Two fields are defined whatever the line holds. A line with fewer gives empty text for
        // the missing one, and Count and Tail go by the line, not by this list.
        format.Fields = {{0, "A"}, {1, "B"}};
        const TFieldReader reader(format);
        EXPECT_EQ(reader.CountFields(c.Line), c.Fields.size());
        const TFieldLine line = reader.Read(c.Line);
        EXPECT_EQ(line.Count(), c.Fields.size());
        // Tail gives the fields as written and Text gives them trimmed: for " a ; b" the first is
        // " a " here and "a" in the loop below.
        EXPECT_EQ(line.Tail(0), c.Fields);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(line.Text(i), Trim(c.Fields.value(i)));
        EXPECT_EQ(line.Tail(1), c.Fields.mid(1));
    }
}

TEST(FieldReader, KindsValuesAndErrors)
{
    // The format settings are shared by the whole process, so the test sets the separator it
    // relies on. The price "7.5" below shows that a point is still read when the separator is a
    // comma.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    TLineFormat format;
    format.UpperLatin = true;
    TFieldDef custom(6, U("Флаг"), TFieldKind::Custom);
    // Parse gets the text after the format's upper-casing, which is why the "y" in the good line
    // passes a test for "Y". Once it sets the error text its return value is dropped, and the
    // field has no value.
    custom.Parse = [](const QString &text, QString &error) -> QVariant {
        if (text != "Y" && text != "N")
            error = U("не Y и не N");
        return text == "Y";
    };
    format.Fields = {
        {0, U("Код"), TFieldKind::Text, true, 3},
        {1, U("Имя"), TFieldKind::Text, true, 0, false},
        {2, U("Кол-во"), TFieldKind::Integer, true},
        {3, U("Цена"), TFieldKind::Float, true},
        {4, U("Дата"), TFieldKind::Date},
        {5, U("Время"), TFieldKind::Time},
        custom,
    };
    const TFieldReader reader(format);
    // The last required field has index 3, so a line needs at least four fields. The date, the
    // time and the flag may be absent.
    EXPECT_EQ(reader.MinCount(), 4);

    // The first field is trimmed, cut to three characters and raised to capitals: " abcd " becomes
    // "ABC". The second is defined without trimming and keeps its outer blanks. The eighth is
    // counted but belongs to no field of the format, so its text reads as empty.
    const TFieldLine good = reader.Read(U(" abcd ; name x ;1 200;7.5;01.02.24;10:15;y;not read"), 5);
    EXPECT_TRUE(good.Errors().empty());
    EXPECT_FALSE(good.Short());
    EXPECT_EQ(good.LineNo(), 5);
    EXPECT_EQ(good.Count(), 8);
    EXPECT_EQ(good.Text(0), "ABC");
    EXPECT_EQ(good.Text(1), " NAME X ");
    EXPECT_EQ(good.Integer(2), 1200);
    EXPECT_DOUBLE_EQ(good.Float(3), 7.5);
    EXPECT_EQ(good.Date(4), QDate(2024, 2, 1));
    EXPECT_EQ(good.Time(5), QTime(10, 15));
    EXPECT_EQ(good.Value(6), QVariant(true));
    EXPECT_EQ(good.Text(7), ""); // not a field of the format

    const TFieldLine bad = reader.Read(U("a;b;12 шт;1.2.3;31.02.2024;25:00:00;maybe"), 9);
    // A bad field does not stop the reading: the five fields after the two texts each leave a
    // record, in field order.
    ASSERT_EQ(bad.Errors().size(), 5u);
    EXPECT_EQ(bad.Errors()[0].Message(), U("Кол-во '12 шт' - неправильное число"));
    const TFieldError &price = bad.Errors()[1];
    EXPECT_EQ(price.Line, 9);
    EXPECT_EQ(price.Index, 3);
    EXPECT_EQ(price.Name, U("Цена"));
    EXPECT_EQ(price.Value, "1.2.3");
    EXPECT_EQ(price.Message(), U("Цена '1.2.3' - неправильное число")); // as written
    EXPECT_EQ(bad.Errors()[2].Message(), U("Дата '31.02.2024' - неправильная дата"));
    EXPECT_EQ(bad.Errors()[3].Message(), U("Время '25:00:00' - неправильное время"));
    EXPECT_EQ(bad.Errors()[4].Message(), U("Флаг не Y и не N"));
    EXPECT_TRUE(bad.Failed(3));
    EXPECT_TRUE(bad.Failed(2));
    // The typed getters fall back to 0 or an invalid date for a failed field. Code that must tell
    // a real 0 from an unreadable number has to ask Failed or Value.
    EXPECT_EQ(bad.Integer(2), 0);
    EXPECT_FALSE(bad.Value(2).isValid()); // unknown, not 0
    EXPECT_DOUBLE_EQ(bad.Float(3), 0);
    EXPECT_FALSE(bad.Date(4).isValid());
    EXPECT_FALSE(bad.Time(5).isValid());
    EXPECT_FALSE(bad.Value(6).isValid());

    // A date or time of another length is no value and no error.
    const TFieldLine loose = reader.Read("a;b;1;2;1.2.24;9:5");
    EXPECT_TRUE(loose.Errors().empty());
    EXPECT_FALSE(loose.Date(4).isValid());

    // Required fields missing: short; optional ones missing: empty values.
    const TFieldLine shortLine = reader.Read("a;b;3");
    // A short line is reported by Short() and not as an error record, so a caller that looks only
    // at Errors() would take it for good.
    EXPECT_TRUE(shortLine.Short());
    EXPECT_TRUE(shortLine.Has(2));
    EXPECT_FALSE(shortLine.Has(3));
    EXPECT_EQ(shortLine.Integer(2), 3);
    EXPECT_DOUBLE_EQ(shortLine.Float(3), 0);
    EXPECT_TRUE(shortLine.Errors().empty());
}

// Whole-number columns are read whole by their rule, never cut to their leading digits; a column
// that must hold a value refuses an empty one.
TEST(FieldReader, WholeNumberColumnsAreReadWholeOrRefused)
{
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    TLineFormat format;
    TFieldDef counted(2, U("Этикеток"), TFieldKind::Integer);
    // This rule raises the lower bound to 1, so the 0 that the first column accepts is refused
    // here.
    counted.Rule = LabelCountRule;
    format.Fields = {{0, U("Остаток"), TFieldKind::Integer},
                     TFieldDef(1, U("Цена"), TFieldKind::Money).Filled(),
                     counted};
    const TFieldReader reader(format);
    struct Case {
        QString Line;
        QVariant Value;  // of the first field; null: unknown
        const char *Why; // the first error's message; nullptr: none
    };
    // Spaces are taken as group marks only where they part off three digits: "10 000" is 10000 and
    // "1 2" is refused. An empty cell is 0 for the plain column, but an error for the one marked
    // Filled. The upper bound is the largest 32-bit signed integer.
    const Case cases[] = {
        {"10 000;1;1", 10000, nullptr},
        {"+5;1;1", 5, nullptr},
        {";1;1", 0, nullptr},
        {"1 2;1;1", QVariant(), "Остаток '1 2' - неправильное число"},
        {"12x;1;1", QVariant(), "Остаток '12x' - неправильное число"},
        {"1e3;1;1", QVariant(), "Остаток '1e3' - неправильное число"},
        {"1,5;1;1", QVariant(), "Остаток '1,5' - не целое число"},
        {"-5;1;1", QVariant(), "Остаток '-5' - отрицательное значение"},
        {"999999999999;1;1", QVariant(), "Остаток '999999999999' - больше 2 147 483 647"},
        {"7;;1", 7, "Цена '' - пустое значение"},
        {"7;1;0", 7, "Этикеток '0' - меньше 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        const TFieldLine v = reader.Read(c.Line, 1);
        // Compared as a variant, so that an unknown value and a 0 are different results.
        EXPECT_EQ(v.Value(0), c.Value);
        if (c.Why) {
            // Exactly one error also shows that the good columns of the line left none. The
            // assertion stops the test before an empty list is indexed.
            ASSERT_EQ(v.Errors().size(), 1u);
            EXPECT_EQ(v.Errors()[0].Message(), U(c.Why));
        } else {
            EXPECT_TRUE(v.Errors().empty());
        }
    }
}

// Rounding is to two decimals with halves going up: 135,795 gives 135.8 and 2 675,005 gives
// 2675.01. A double cannot hold 2675.005 exactly, so rounding the binary value may land a kopeck
// lower. No-break spaces work as group marks, and a closing "руб." is allowed while another unit
// is refused.
TEST(FieldReader, MoneyIsReadWholeRoundedToTheKopeckAndNeverNegative)
{
    TLineFormat format;
    format.Fields = {{0, U("Цена"), TFieldKind::Money}};
    const TFieldReader reader(format);
    struct Case {
        QString Text;
        double Value;
        QString Error; // empty: read
    } cases[] = {
        {"135,795", 135.8, ""},
        {"1 234,50", 1234.5, ""},
        {QStringLiteral("1\u00A0100,00"), 1100, ""},
        {QStringLiteral("2\u202F675,005"), 2675.01, ""},
        {"0,004", 0, ""},
        {"", 0, ""},
        {"-5", 0, U("Цена '-5' - отрицательное значение")},
        {"1 234,50 руб.", 1234.5, ""},
        {"1 234,50 шт.", 0, U("Цена '1 234,50 шт.' - неправильное число")},
        {"12 50", 0, U("Цена '12 50' - неправильное число")},
        {"100000000", 0, U("Цена '100000000' - больше 99 999 999,99")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const TFieldLine v = reader.Read(c.Text, 3);
        EXPECT_EQ(v.Float(0), c.Value);
        // An empty cell and "0,004" both give 0 without failing, and a refused text gives 0 too,
        // so the value alone does not show the failure.
        EXPECT_EQ(v.Failed(0), !c.Error.isEmpty());
        EXPECT_EQ(v.Errors().empty() ? QString() : v.Errors().front().Message(), c.Error);
    }
}

TEST(FieldReader, TailBeyondTheReadFields)
{
    TLineFormat format;
    format.Split = TSplitRule::NoTrailing;
    format.Fields = {{0, "N"}};
    const TFieldReader reader(format);
    // Five fields, since the last separator opens none. Only the first is defined in the format,
    // and the rest are reached through Tail.
    const TFieldLine line = reader.Read(U("Н-1;01.03.10;;A17; Склад 2;"));
    EXPECT_EQ(line.Count(), 5);
    EXPECT_EQ(line.Tail(3), QStringList({"A17", U(" Склад 2")}));
    EXPECT_EQ(line.Tail(5), QStringList());
    // The second argument limits how many fields are returned, starting from the given index. Zero
    // gives none, and a start past the end gives an empty list.
    EXPECT_EQ(line.Tail(2, 2), QStringList({"", "A17"}));
    EXPECT_EQ(line.Tail(3, 0), QStringList());
}

TEST(FieldReader, HugeLineIsNotCutWhole)
{
    // 50 MB of separators: only the fields the format reads are cut.
    for (const TSplitRule rule : {TSplitRule::Every, TSplitRule::Quoted}) {
        SCOPED_TRACE(int(rule));
        // The line is built before the first memory reading, so its own 100 MB of UTF-16 text is
        // outside the bound below.
        const QString line(50 * 1024 * 1024, QLatin1Char(';'));
        TLineFormat format;
        format.Split = rule;
        // Fourteen whole-number fields, ten of them required. They are present but empty, so the
        // line is not short, and each reads as 0 without an error.
        for (int i = 0; i < 14; ++i)
            format.Fields.push_back({i, QString::number(i), TFieldKind::Integer, i < 10});
        const TFieldReader reader(format);
        const long before = PeakMemoryMb();
        QElapsedTimer clock;
        clock.start();
        const TFieldLine values = reader.Read(line, 2);
        // The count still covers the whole line, 52,428,801 fields, so the separators are counted
        // without keeping the pieces. A list of that many strings would take over a gigabyte, well
        // past the 300 MB allowed.
        EXPECT_EQ(values.Count(), line.size() + 1);
        EXPECT_FALSE(values.Short());
        EXPECT_TRUE(values.Errors().empty());
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_LT(PeakMemoryMb() - before, 300) << "the whole line was cut";
    }
}
