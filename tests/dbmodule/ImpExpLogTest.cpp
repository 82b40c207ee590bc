/*
 * Checks the exchange log from the format of a line to its place in ImpExpLog.txt. AddLog stamps a
 * message with the time, returns the line, shows it to the viewer if one is set and passes it on
 * to the file, where the date goes in front and the text is stored in code page 1251. A first line
 * is written at once; lines that follow closely wait for the event loop or for Flush. The viewer
 * and the waiting lines belong to the process and not to the fixture, so each test gets its own
 * folder and TearDown removes the viewer.
 */
#include "core/CodePage.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"
#include "support/TestText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

namespace {

// The program folder in a temporary dir, no settings object and no window.
class ImpExpLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
    }
    void TearDown() override
    {
        // A viewer may hold references to local variables of the test body, which are gone by now,
        // so it must not be called again.
        ImpExpLog::SetViewer({});
        SetProgramFolder(QString());
    }
    QString Path() const { return Dir.filePath(QStringLiteral("ImpExpLog.txt")); }
    // The file as written so far (lines still waiting for their second are written first).
    QByteArray Bytes() const
    {
        ImpExpLog::Flush();
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Lines() const
    {
        QString text = CodePage::FromCp1251(Bytes());
        // The last line ends with CR LF too; without the cut, split would add an empty entry. An
        // empty file still gives one empty entry, not an empty list.
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    // Replaces the file without going through the log. Lines are numbered from 1; width pads the
    // number with dots on the right, and 0 means no padding.
    void WriteLines(int count, int width = 0)
    {
        QByteArray bytes;
        for (int i = 1; i <= count; ++i)
            bytes += "01:02:2024 10:00:00: line " + QByteArray::number(i).leftJustified(width, '.') + "\r\n";
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(ImpExpLogTest, LineFormat)
{
    const QTime t(9, 5, 7);
    struct Case {
        bool header, error;
        const char *expected;
    };
    // The header mark comes before the error mark when both are set. Single digits of the time are
    // padded, so 9:5:7 becomes 09:05:07.
    const Case cases[] = {{false, false, "09:05:07: msg"},
                          {false, true, "09:05:07: ###msg"},
                          {true, false, "09:05:07: !!!msg"},
                          {true, true, "09:05:07: !!!###msg"}};
    for (const Case &c : cases)
        EXPECT_EQ(ImpExpLog::FormatLine(QStringLiteral("msg"), c.header, c.error, t), QString::fromLatin1(c.expected));
}

// An engine's error of several lines is one event: one line of the file, with its time.
TEST_F(ImpExpLogTest, AMultiLineTextIsOneLine)
{
    // Each run of line breaks becomes a single blank, whether it is one CR LF or two LF in a row.
    ImpExpLog::AppendToFile(ImpExpLog::FormatLine(U("Накладная не записана в БД (deadlock\r\n-update conflicts\n\n"
                                                   "-At procedure 'NAKL_DEL' )"),
                                                 false, true, QTime(10, 0, 0)),
                            QDate(2024, 2, 1));
    EXPECT_EQ(Bytes(), CodePage::ToCp1251(U("01:02:2024 10:00:00: ###Накладная не записана в БД (deadlock -update "
                                            "conflicts -At procedure 'NAKL_DEL' )\r\n")));
}

TEST_F(ImpExpLogTest, FileLinesCarryTheDateInCp1251WithCrLf)
{
    // FormatLine supplies only the time and AppendToFile adds the date, day first and with colons:
    // 1 February 2024 gives 01:02:2024.
    ImpExpLog::AppendToFile(ImpExpLog::FormatLine(U("Получено писем: 3"), false, false, QTime(23, 59, 1)),
                            QDate(2024, 2, 1));
    ImpExpLog::AppendToFile(ImpExpLog::FormatLine(U("Ошибка"), true, true, QTime(0, 0, 0)), QDate(2024, 12, 31));
    EXPECT_EQ(Bytes(), CodePage::ToCp1251(U("01:02:2024 23:59:01: Получено писем: 3\r\n"
                                            "31:12:2024 00:00:00: !!!###Ошибка\r\n")));
}

TEST_F(ImpExpLogTest, KeepsTheLast2000Lines)
{
    WriteLines(10);
    ImpExpLog::AppendToFile(QStringLiteral("12:00:00: new"), QDate(2024, 2, 1));
    EXPECT_EQ(Lines().size(), 11);

    WriteLines(2000);
    ImpExpLog::AppendToFile(QStringLiteral("12:00:00: new"), QDate(2024, 2, 1));
    QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2000);
    EXPECT_EQ(lines.first(), QStringLiteral("01:02:2024 10:00:00: line 2"));
    EXPECT_EQ(lines.last(), QStringLiteral("01:02:2024 12:00:00: new"));

    WriteLines(2500);
    ImpExpLog::AppendToFile(QStringLiteral("12:00:00: new"), QDate(2024, 2, 1));
    lines = Lines();
    ASSERT_EQ(lines.size(), 2000);
    EXPECT_EQ(lines.first(), QStringLiteral("01:02:2024 10:00:00: line 502"));
}

TEST_F(ImpExpLogTest, AddLogWritesWithoutWindowAndFeedsTheViewer)
{
    const QString line = ImpExpLog::AddLog(QStringLiteral("GetGoodsID failed"), false, true);
    // AddLog takes the current time, so only the pattern can be checked. The returned line has no
    // date; the file's copy has.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: ###GetGoodsID failed$")).match(line).hasMatch());
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d{4} ")).match(Lines()[0]).hasMatch());
    EXPECT_TRUE(Lines()[0].endsWith(QLatin1Char(' ') + line));

    QStringList shown;
    ImpExpLog::SetViewer([&](const QString &l) { shown << l; });
    const QString header = ImpExpLog::AddLog(QStringLiteral("start"), true, false);
    // The viewer gets the very line AddLog returns, and only lines added after it was set; the
    // earlier one is not replayed.
    EXPECT_EQ(shown, QStringList{header});
    EXPECT_EQ(Lines().size(), 2);

    // A failing viewer stops neither the caller nor the file.
    ImpExpLog::SetViewer([](const QString &) { throw std::runtime_error("viewer gone"); });
    EXPECT_NO_THROW(ImpExpLog::AddLog(QStringLiteral("after"), false, false));
    EXPECT_EQ(Lines().size(), 3);
}

TEST_F(ImpExpLogTest, AnUnwritableFileIsIgnored)
{
    // The folder does not exist, so the file cannot be created; a log that cannot be written must
    // not stop the work being logged.
    SetProgramFolder(Dir.filePath(QStringLiteral("no/such/folder")));
    EXPECT_NO_THROW(ImpExpLog::AddLog(QStringLiteral("x"), false, false));
}

TEST_F(ImpExpLogTest, LongLinesAreCut)
{
    QStringList shown;
    ImpExpLog::SetViewer([&](const QString &l) { shown << l; });
    const QString message = U("Строка не распознана: ") + QString(1'000'000, QLatin1Char('x'));
    const QString line = ImpExpLog::AddLog(message, false, true);
    // The limit covers the whole line, with time, mark and the closing "…", so the message itself
    // gets less room.
    ASSERT_EQ(line.size(), ImpExpLog::MaxLineLength);
    EXPECT_TRUE(line.endsWith(U("xxx…")));
    EXPECT_TRUE(line.contains(U(": ###Строка не распознана: xxx")));
    EXPECT_EQ(shown, QStringList{line});
    ASSERT_EQ(Lines().size(), 1);
    // The date and its blank take 11 characters and are not counted in the limit, so the file's
    // line is longer by that much.
    EXPECT_EQ(Lines()[0].mid(11), line);

    // A line of exactly the length stays whole; "…" is one character of code page 1251.
    const QString full = ImpExpLog::FormatLine(QString(ImpExpLog::MaxLineLength - 10, QLatin1Char('y')), false, false,
                                               QTime(1, 2, 3));
    // The time, colon and blank take 10 characters: 10 + (MaxLineLength - 10) is exactly the
    // limit, and nothing is cut.
    EXPECT_EQ(full.size(), ImpExpLog::MaxLineLength);
    EXPECT_TRUE(full.endsWith(QLatin1Char('y')));
    EXPECT_TRUE(Bytes().contains("xxx\x85\r\n"));

    // Lines an older version kept whole are cut when the file is next written.
    WriteLines(3, 5000);
    ImpExpLog::AddLog(QStringLiteral("next"), false, false);
    const QStringList lines = Lines();
    // The three old lines remain as lines of their own, only shortened, and the new one follows
    // them.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].size(), 11 + ImpExpLog::MaxLineLength);
    EXPECT_TRUE(lines[0].endsWith(U("…")));
}

TEST_F(ImpExpLogTest, AFullFileIsNotRewrittenForEveryLine)
{
    // A full file of long lines: rereading and rewriting it for every line costs milliseconds a line.
    WriteLines(ImpExpLog::MaxLines, 990);
    // Every writing replaces the file: a new inode or modification time.
    auto stamp = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(Path()).constData(), &st);
        return std::make_tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size);
    };
    QElapsedTimer clock;
    // The permitted number of writings grows with the time taken: a loop of 3500 ms may write 2 +
    // 3 = 5 times.
    clock.start();
    auto last = stamp();
    int writes = 0;
    for (int i = 1; i <= 1000; ++i) {
        ImpExpLog::AddLog(QStringLiteral("line %1 of the flood").arg(i), false, true);
        if (stamp() != last) {
            last = stamp();
            ++writes;
        }
    }
    // The first line at once, then at most one writing a second.
    EXPECT_LE(writes, 2 + clock.elapsed() / 1000) << clock.elapsed() << " ms";

    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), ImpExpLog::MaxLines);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("01:02:2024 10:00:00: line 1001.")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(": ###line 1000 of the flood")));
}

TEST_F(ImpExpLogTest, QueuedLinesReachTheFileWithinASecond)
{
    ImpExpLog::AddLog(QStringLiteral("first"), false, false);
    // This line follows the first too closely to be written at once, so it is the one that tests
    // the delayed writing.
    ImpExpLog::AddLog(QStringLiteral("second"), false, false);
    // No Flush: the event loop writes them.
    auto written = [&] {
        // Bytes would call Flush and write the waiting line itself, so the file is opened directly
        // here.
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    // The macro processes events between its checks, which the delayed writing depends on; a plain
    // sleep would never let the line out.
    QTRY_VERIFY_WITH_TIMEOUT(written().contains(QStringLiteral(": second\r\n")), 10000);
    EXPECT_TRUE(written().contains(QStringLiteral(": first\r\n")));
}
