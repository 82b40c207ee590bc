#include "core/CodePage.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString U(const char *utf8) { return QString::fromUtf8(utf8); }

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
        ImpExpLog::SetViewer({});
        SetProgramFolder(QString());
    }
    QString Path() const { return Dir.filePath(QStringLiteral("ImpExpLog.txt")); }
    QByteArray Bytes() const
    {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Lines() const
    {
        QString text = CodePage::FromCp1251(Bytes());
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    void WriteLines(int count)
    {
        QByteArray bytes;
        for (int i = 1; i <= count; ++i)
            bytes += "01:02:2024 10:00:00: line " + QByteArray::number(i) + "\r\n";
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
    const Case cases[] = {{false, false, "09:05:07: msg"},
                          {false, true, "09:05:07: ###msg"},
                          {true, false, "09:05:07: !!!msg"},
                          {true, true, "09:05:07: !!!###msg"}};
    for (const Case &c : cases)
        EXPECT_EQ(ImpExpLog::FormatLine(QStringLiteral("msg"), c.header, c.error, t), QString::fromLatin1(c.expected));
}

TEST_F(ImpExpLogTest, FileLinesCarryTheDateInCp1251WithCrLf)
{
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
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: ###GetGoodsID failed$")).match(line).hasMatch());
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d{4} ")).match(Lines()[0]).hasMatch());
    EXPECT_TRUE(Lines()[0].endsWith(QLatin1Char(' ') + line));

    QStringList shown;
    ImpExpLog::SetViewer([&](const QString &l) { shown << l; });
    const QString header = ImpExpLog::AddLog(QStringLiteral("start"), true, false);
    EXPECT_EQ(shown, QStringList{header});
    EXPECT_EQ(Lines().size(), 2);

    // A failing viewer stops neither the caller nor the file.
    ImpExpLog::SetViewer([](const QString &) { throw std::runtime_error("viewer gone"); });
    EXPECT_NO_THROW(ImpExpLog::AddLog(QStringLiteral("after"), false, false));
    EXPECT_EQ(Lines().size(), 3);
}

TEST_F(ImpExpLogTest, AnUnwritableFileIsIgnored)
{
    SetProgramFolder(Dir.filePath(QStringLiteral("no/such/folder")));
    EXPECT_NO_THROW(ImpExpLog::AddLog(QStringLiteral("x"), false, false));
}
