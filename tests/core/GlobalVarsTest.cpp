/*
 * Checks the program's settings object against real files in a temporary program folder:
 * setup.ini, forms.ini and ErrorLog.txt. The fixture points the global program folder at that
 * directory before it makes the object, since the object takes its paths from there. The tests
 * then write a file by hand or start with none, call load, save or log, and compare both the
 * fields and the raw bytes on disk. "Today" is passed to the load in nearly all of them, so date
 * defaults have fixed expected values. The last tests cover file modes and the core dump limit,
 * which is process-wide and needs no fixture.
 */
#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/IniFile.h"
#include "core/OwnerOnly.h"
#include "support/Fifo.h"
#include "support/TestText.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A program folder in a temporary dir and a settings object over it.
class GlobalVarsTest : public ::testing::Test {
protected:
    // The folder has to be set before the object is made: the first test finds AppPath and
    // TempPath already filled in without any load.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
        // The separator is global state that shapes saved numbers: with the comma set here, 12.5
        // goes into setup.ini as "12,5" whatever the machine's locale is.
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        Vars = std::make_unique<TGlobalVars>();
    }
    // The object goes first, while its folder is still set; the temporary directory itself is
    // deleted later, with the fixture's members.
    void TearDown() override
    {
        Vars.reset();
        SetProgramFolder(QString());
    }
    QString Path(const QString &name) const { return Dir.filePath(name); }
    // Replaces the whole file, since WriteOnly truncates. The bytes are on disk on return, because
    // QFile closes when it leaves the scope. A failed assertion here ends this helper but not the
    // test that called it.
    void WriteFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Bytes come back untranslated, so CR LF can be checked. A file that can't be opened gives an
    // empty array, the same as an empty file; tests that care about the difference ask
    // QFile::exists.
    QByteArray ReadFile(const QString &name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Declared before Vars and therefore destroyed after it.
    QTemporaryDir Dir;
    std::unique_ptr<TGlobalVars> Vars;
};

} // namespace

// Nothing is loaded here, so these values come from construction alone.
TEST_F(GlobalVarsTest, FoldersFollowTheProgramFolder)
{
    const QString app = Dir.path() + QLatin1Char('/');
    EXPECT_EQ(Vars->AppPath, app);
    EXPECT_EQ(Vars->TempPath, app + QStringLiteral("temp/"));
    EXPECT_EQ(Vars->IniPropStorageManEh.FileName(), app + QStringLiteral("forms.ini"));
    EXPECT_EQ(Vars->SetupFileName(), app + QStringLiteral("setup.ini"));
    EXPECT_EQ(Vars->Version, 101);
    // The picture path is built from the value DBFilesPath has at the time of the call, so a
    // change made after construction counts.
    Vars->DBFilesPath = QStringLiteral("/srv/data/");
    EXPECT_EQ(Vars->GetDopInfoPicturePath(15), QStringLiteral("/srv/data/dopinfo/15.jpg"));
}

// With no setup.ini, each field must get its default, and a save must then produce a complete file
// with sections and keys in a fixed order.
TEST_F(GlobalVarsTest, FreshInstallationGetsDefaultsAndWritesEveryKeyInOrder)
{
    Vars->LoadSettings(QDate(2024, 6, 15));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("setup.ini")))); // loading writes nothing
    EXPECT_EQ(Vars->ProductName, QStringLiteral("tolvaro"));
    EXPECT_TRUE(Vars->DownLoadInfoMessage);
    EXPECT_TRUE(Vars->ShowNews);
    EXPECT_EQ(Vars->DBFilesPath, QString());
    // The value itself is not spelled out here. It has to be non-empty for the later search in the
    // saved file to mean something, because an empty byte string is found in any text.
    EXPECT_FALSE(Vars->DBPassword.isEmpty()); // the built-in default
    EXPECT_TRUE(Vars->NaklDocNoCalkImport);
    EXPECT_EQ(Vars->JornalRefreshTime, 10);
    EXPECT_TRUE(Vars->ScaleRoundUpJV);
    EXPECT_EQ(Vars->ProceRound, 2);
    EXPECT_EQ(Vars->POP3TimeOut, 10000);
    EXPECT_EQ(Vars->BlinkingColor, 16711680);
    EXPECT_EQ(Vars->MaxRecordCount, 10000);
    EXPECT_EQ(Vars->PriceFontSize, 8);
    EXPECT_EQ(Vars->MAutoNews, 1);
    EXPECT_EQ(Vars->MAutoSrok, 12);
    EXPECT_EQ(Vars->MaxErrorSeff, 3);
    EXPECT_TRUE(Vars->SpowSetUpPanel);
    EXPECT_EQ(Vars->ExpLogLavelShow, 1);
    EXPECT_EQ(Vars->MaxArchiveEntryMB, 512);
    // One month before the date given to the load: 15.06.2024 gives 15.05.2024. The end dates are
    // that date itself.
    EXPECT_EQ(Vars->OrderJornalBeginningDate, QDate(2024, 5, 15));
    EXPECT_EQ(Vars->NaklJornalBeginningDate, QDate(2024, 5, 15));
    EXPECT_EQ(Vars->RefJornalBeginningDate, QDate(2024, 5, 15));
    EXPECT_EQ(Vars->OrderJornalEndDate, QDate(2024, 6, 15));
    EXPECT_EQ(Vars->NaklJornalEndDate, QDate(2024, 6, 15));
    EXPECT_EQ(Vars->RefJornalEndDate, QDate(2024, 6, 15));

    Vars->SaveSettings();
    // It holds the passwords: the user's alone, when made and when rewritten.
    EXPECT_EQ(QFile::permissions(Path(QStringLiteral("setup.ini"))), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                         QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Opened up to 0644 on purpose: the save that follows must narrow the mode again, and a save
    // that merely kept the existing mode would fail the check.
    QFile::setPermissions(Path(QStringLiteral("setup.ini")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
    Vars->SaveSettings();
    // QFile reports the rights of the current user next to those of the owner, so an owner-only
    // file of this user shows both pairs of flags.
    EXPECT_EQ(QFile::permissions(Path(QStringLiteral("setup.ini"))), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                         QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Parsed afresh from disk, so the checks below see what was written and not what the object
    // holds in memory.
    const TIniFile ini(Path(QStringLiteral("setup.ini")));
    // Lists compare in order, so this fixes the sequence of the sections as well as their names
    // and letter case.
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{"GLOBAL", "DB", "OrderDoc", "Order", "Nakl", "Ref", "Jornal", "Scale", "Mail", "interface",
                           "Price", "ExpImpProg", "Deff", "PrintForms", "ExpNakl"}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("GLOBAL")),
              (QStringList{"Version", "ProductName", "ProgramID", "NoOnLine", "DownLoadInfoMessage", "NoShowHTMLPages",
                           "ShowNews"}));
    // The password is never written by the program.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DB")), (QStringList{"DBConnectionString", "DBFilesPath"}));
    EXPECT_FALSE(ReadFile(QStringLiteral("setup.ini")).contains(Vars->DBPassword.toLatin1()));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Order")),
              (QStringList{"OrderJornalMode", "OrderJornalID", "OrderJornalPointID", "OrderJornalSupplierID",
                           "FOrderJornalStatusID", "OrderJornalBeginningDate", "OrderJornalEndDate"}));
    // There is no end date among these keys, although the load fills RefJornalEndDate; the raw
    // text is searched for it at the end of the test.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Ref")),
              (QStringList{"RefJornalID", "RefJornalPointID", "RefJornalSupplierID", "RefJornalBeginningDate",
                           "RefJornalDeltaOnly"}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Price")).size(), 28);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Scale")).size(), 14);

    // The raw bytes show what the INI reader hides: CR LF line ends, no spaces around "=", flags
    // as 0 or 1, dates as dd.MM.yyyy.
    const QByteArray bytes = ReadFile(QStringLiteral("setup.ini"));
    EXPECT_TRUE(bytes.startsWith("[GLOBAL]\r\nVersion=101\r\nProductName=tolvaro\r\nProgramID=0\r\nNoOnLine=0\r\n"
                                 "DownLoadInfoMessage=1\r\n"))
        << bytes.constData();
    for (const char *line : {"\r\nOrderJornalBeginningDate=15.05.2024\r\n", "\r\nOrderJornalEndDate=15.06.2024\r\n",
                             "\r\nNaklJornalEndDate=15.06.2024\r\n", "\r\nRefJornalBeginningDate=15.05.2024\r\n",
                             "\r\nExpLogLavelShow=1\r\n", "\r\nBlinkingColor=16711680\r\n", "\r\nAptMargin=0\r\n",
                             "\r\nNaklDocNoCalkImport=1\r\n", "\r\n[ExpNakl]\r\nSortNakl=0\r\n"})
        EXPECT_TRUE(bytes.contains(line)) << line;
    // The file ends right after the last key's line end, with no blank line behind it.
    EXPECT_TRUE(bytes.endsWith("SortNakl=0\r\n"));
    EXPECT_FALSE(bytes.contains("RefJornalEndDate"));
}

// A hand-edited file: other letter case, stray spaces, hex numbers, unreadable values and keys the
// program doesn't know. The load must cope with each, and the save must change its own keys
// without disturbing the rest.
TEST_F(GlobalVarsTest, StoredValuesAreReadAndUnknownKeysSurviveTheSave)
{
    // The text is converted to code page 1251, the encoding the load expects for Cyrillic values.
    // "[global]" and "productname" are in lower case to show that lookup ignores case.
    WriteFile(QStringLiteral("setup.ini"),
              CodePage::ToCp1251(U("[global]\r\n"
                                   "productname=Аптека \"Здоровье\"\r\n"
                                   "ProgramID=0x0C\r\n"
                                   "NoOnLine=5\r\n"
                                   "ShowNews=abc\r\n"
                                   "Version=55\r\n"
                                   "Foreign=keep me\r\n"
                                   "[DB]\r\n"
                                   "DBConnectionString=  localhost:/srv/tolvaro.fdb\r\n"
                                   "DBFilesPath= /srv/data \r\n"
                                   "DBPassword=s3cret\r\n"
                                   "[Order]\r\n"
                                   "OrderJornalBeginningDate=01.02.2023\r\n"
                                   "OrderJornalEndDate=01.01.2000\r\n"
                                   "[Nakl]\r\n"
                                   "NaklJornalBeginningDate=31.02.2023\r\n"
                                   "[interface]\r\n"
                                   "BlinkingColor=0x0000FF\r\n"
                                   "[Price]\r\n"
                                   "AptMargin=12.5\r\n"
                                   "[ExpImpProg]\r\n"
                                   "ExpLogLavelShow=0\r\n"
                                   "[Deff]\r\n"
                                   "DeffFileName=/home/apteka/Дефектура.xls\r\n"
                                   "[Import]\r\n"
                                   "MaxArchiveEntryMB=64\r\n"
                                   "[Extra]\r\n"
                                   "; the distributor's note\r\n"
                                   "A=1\r\n")));
    Vars->LoadSettings(QDate(2024, 6, 15));
    EXPECT_EQ(Vars->ProductName, U("Аптека \"Здоровье\""));
    // Written as 0x0C in the file: hex is accepted for integers.
    EXPECT_EQ(Vars->ProgramID, 12);
    // The file says 5: a number other than 1 also counts as true here.
    EXPECT_TRUE(Vars->NoOnLine);
    EXPECT_TRUE(Vars->ShowNews); // unreadable: default
    // The file's 55 is ignored. The version belongs to the program, and the save writes 101 over
    // the old number.
    EXPECT_EQ(Vars->Version, 101);
    EXPECT_EQ(Vars->DBConnectionString, QStringLiteral("localhost:/srv/tolvaro.fdb"));
    // " /srv/data " loses its outer spaces and gains a closing slash. Code that appends to this
    // path, as the picture path does, relies on that slash; the save stores the corrected form.
    EXPECT_EQ(Vars->DBFilesPath, QStringLiteral("/srv/data/"));
    EXPECT_EQ(Vars->DBPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(Vars->OrderJornalBeginningDate, QDate(2023, 2, 1));
    EXPECT_EQ(Vars->OrderJornalEndDate, QDate(2024, 6, 15)); // never read
    EXPECT_EQ(Vars->NaklJornalBeginningDate, QDate(2024, 5, 15)); // unreadable: default
    // 0x0000FF read as hex is 255.
    EXPECT_EQ(Vars->BlinkingColor, 255);
    // Read with a point although the decimal separator is a comma. After the save the file holds
    // "12,5", which loads as 12.5 again further down, so both spellings must stay readable.
    EXPECT_EQ(Vars->AptMargin, 12.5);
    EXPECT_EQ(Vars->ExpLogLavelShow, 0); // the modules see 0 during this run
    EXPECT_EQ(Vars->DeffFileName, U("/home/apteka/Дефектура.xls"));
    EXPECT_EQ(Vars->MaxArchiveEntryMB, 64);

    // The changes below take different ways: ScaleJV and RefJornalDeltaOnly must reach the file
    // and come back in a second object, while MaxArchiveEntryMB must not.
    Vars->ScaleJV = 4;
    Vars->MaxArchiveEntryMB = 1; // read only: the file keeps its own value
    Vars->RefJornalDeltaOnly = true;
    Vars->SaveSettings();

    const TIniFile ini(Path(QStringLiteral("setup.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GLOBAL"), QStringLiteral("Foreign"), QString()), QStringLiteral("keep me"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GLOBAL"), QStringLiteral("Version"), QString()), QStringLiteral("101"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBFilesPath"), QString()), QStringLiteral("/srv/data/"));
    // A password already in the file stays there, because the save leaves the key alone; in a
    // fresh file the key doesn't appear at all.
    EXPECT_EQ(ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBPassword"), QString()), QStringLiteral("s3cret"));
    // The stored 01.01.2000 was passed over by the load, so the save replaces it with the date the
    // load was given.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Order"), QStringLiteral("OrderJornalEndDate"), QString()),
              QStringLiteral("15.06.2024"));
    // Memory still holds 0 at this point, yet 1 is written: switching this off lasts for one run,
    // and the next load finds 1.
    EXPECT_EQ(ini.ReadString(QStringLiteral("ExpImpProg"), QStringLiteral("ExpLogLavelShow"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Price"), QStringLiteral("AptMargin"), QString()), QStringLiteral("12,5"));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Extra")), QStringList{QStringLiteral("A=1")});
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Import")), QStringList{QStringLiteral("MaxArchiveEntryMB=64")});
    // The section reader returns just the key lines, so the comment line's survival has to be
    // checked in the raw bytes.
    EXPECT_TRUE(ReadFile(QStringLiteral("setup.ini")).contains("[Extra]\r\n; the distributor's note\r\nA=1\r\n"));
    // The existing section names keep their letter case; the new ones are appended in order.
    EXPECT_EQ(ini.ReadSections().first(), QStringLiteral("global"));
    // Sections missing from the old file come after the ones already there, hence after Import and
    // Extra.
    EXPECT_EQ(ini.ReadSections().last(), QStringLiteral("ExpNakl"));

    TGlobalVars again;
    // Loaded as of the next day, so that a stored date can be told from a computed one: a fresh
    // default would now be 16.05.2024, while the file gives 15.05.2024.
    again.LoadSettings(QDate(2024, 6, 16));
    EXPECT_EQ(again.ProductName, U("Аптека \"Здоровье\""));
    EXPECT_EQ(again.ScaleJV, 4);
    EXPECT_TRUE(again.RefJornalDeltaOnly);
    EXPECT_EQ(again.AptMargin, 12.5);
    EXPECT_EQ(again.ExpLogLavelShow, 1);
    EXPECT_EQ(again.OrderJornalBeginningDate, QDate(2023, 2, 1));
    EXPECT_EQ(again.NaklJornalBeginningDate, QDate(2024, 5, 15)); // the default written by the first save
    EXPECT_EQ(again.DeffFileName, U("/home/apteka/Дефектура.xls"));
}

// A round trip through the file for text, integers, flags, dates and fractions. Where the value
// differs from the default, a lost key shows up: ShowNews is set to false, and without its key the
// load would bring back true.
TEST_F(GlobalVarsTest, EveryFieldSurvivesASaveAndLoad)
{
    Vars->LoadSettings(QDate(2024, 6, 15));
    Vars->ProductName = U("Аптека");
    Vars->ProgramID = 123;
    Vars->NoShowHTMLPages = true;
    Vars->ShowNews = false;
    Vars->DBConnectionString = QStringLiteral("server:/db/t.fdb");
    Vars->OrderDocCommitAvterAllModify = true;
    Vars->OrderJornalMode = 1;
    Vars->FOrderJornalStatusID = 2;
    Vars->NaklJornalSupplierID = 16;
    // With day 31, a writer and reader that disagree on the order of day and month can't pass
    // unnoticed.
    Vars->RefJornalBeginningDate = QDate(2020, 12, 31);
    Vars->ScaleRoundFactor10 = 1;
    Vars->ScaleRoundUp0 = false;
    Vars->POP3RemoveSpam = false;
    Vars->MainfsStayOnTop = true;
    // Minus one eighth is exact in binary, so the plain equality check after the round trip is
    // sound; it also covers the sign and three decimals.
    Vars->AptMargin = -0.125;
    Vars->MinRest = -3;
    Vars->NotShowProcessed = true;
    Vars->DeffShowButton = true;
    Vars->inNomToLabels = true;
    Vars->SortNakl = true;
    Vars->SaveSettings();

    // A separate object, so nothing can be left over from the one that saved; the two share just
    // the program folder.
    TGlobalVars back;
    back.LoadSettings(QDate(2024, 6, 15));
    EXPECT_EQ(back.ProductName, U("Аптека"));
    EXPECT_EQ(back.ProgramID, 123);
    EXPECT_TRUE(back.NoShowHTMLPages);
    EXPECT_FALSE(back.ShowNews);
    EXPECT_EQ(back.DBConnectionString, QStringLiteral("server:/db/t.fdb"));
    EXPECT_TRUE(back.OrderDocCommitAvterAllModify);
    EXPECT_EQ(back.OrderJornalMode, 1);
    EXPECT_EQ(back.FOrderJornalStatusID, 2);
    EXPECT_EQ(back.NaklJornalSupplierID, 16);
    EXPECT_EQ(back.RefJornalBeginningDate, QDate(2020, 12, 31));
    EXPECT_EQ(back.ScaleRoundFactor10, 1);
    EXPECT_FALSE(back.ScaleRoundUp0);
    EXPECT_FALSE(back.POP3RemoveSpam);
    EXPECT_TRUE(back.MainfsStayOnTop);
    EXPECT_EQ(back.AptMargin, -0.125);
    EXPECT_EQ(back.MinRest, -3);
    EXPECT_TRUE(back.NotShowProcessed);
    EXPECT_TRUE(back.DeffShowButton);
    EXPECT_TRUE(back.inNomToLabels);
    EXPECT_TRUE(back.SortNakl);
}

TEST_F(GlobalVarsTest, BeginDatesAreOneMonthBeforeTodayClampedToTheMonthEnd)
{
    // The day is kept where the earlier month has it and otherwise becomes that month's last:
    // 31.03 gives 29.02 in 2024 but 28.02 in 2023, and 31.05 gives 30.04. A January date goes back
    // to December of the year before.
    struct Case {
        QDate today, expected;
    } cases[] = {
        {QDate(2024, 3, 31), QDate(2024, 2, 29)}, {QDate(2023, 3, 31), QDate(2023, 2, 28)},
        {QDate(2024, 5, 31), QDate(2024, 4, 30)}, {QDate(2024, 1, 15), QDate(2023, 12, 15)},
        {QDate(2024, 3, 1), QDate(2024, 2, 1)},   {QDate(2024, 12, 31), QDate(2024, 11, 30)},
    };
    // The same object is loaded again for each case. Nothing is saved in between; otherwise the
    // first case's dates would be read from the file in the cases after it.
    for (const Case &c : cases) {
        Vars->LoadSettings(c.today);
        EXPECT_EQ(Vars->OrderJornalBeginningDate, c.expected) << c.today.toString().toStdString();
        EXPECT_EQ(Vars->NaklJornalBeginningDate, c.expected);
        EXPECT_EQ(Vars->RefJornalBeginningDate, c.expected);
        EXPECT_EQ(Vars->RefJornalEndDate, c.today);
    }
}

// A load is a full reset, not a merge: values set earlier must not show through where the file has
// no key. MaxRecordCount goes from 5 back to 10000, while PriceFontSize takes the 10 from the
// file.
TEST_F(GlobalVarsTest, LoadingResetsFieldsToDefaultsForMissingKeys)
{
    Vars->MaxRecordCount = 5;
    Vars->DBFilesPath = QStringLiteral("/old/");
    WriteFile(QStringLiteral("setup.ini"), "[Price]\r\nPriceFontSize=10\r\n");
    Vars->LoadSettings(QDate(2024, 6, 15));
    EXPECT_EQ(Vars->MaxRecordCount, 10000);
    EXPECT_EQ(Vars->DBFilesPath, QString());
    EXPECT_EQ(Vars->PriceFontSize, 10);
}

TEST_F(GlobalVarsTest, SaveFailureReachesTheCaller)
{
    // This subfolder is never created. The load accepts that as a missing file, but the save can't
    // write there and must throw. A new object is made after the switch so that it takes its paths
    // from this folder.
    SetProgramFolder(Dir.filePath(QStringLiteral("missing")));
    TGlobalVars vars;
    vars.LoadSettings();
    EXPECT_THROW(vars.SaveSettings(), std::runtime_error);
}

// Module, function and message are trimmed at both ends, and the line breaks inside the message,
// CR LF or bare LF, all come out as CR LF.
TEST_F(GlobalVarsTest, ErrorLogEntryBytes)
{
    // The clock may pass to the next second during the call, so the time is taken before and
    // after, and the entry's header may match either.
    const QDateTime before = QDateTime::currentDateTime();
    Vars->WriteErrorLog(QStringLiteral("  GlobalVarsUnit "), QStringLiteral("\tOpenExplorerUrel  "),
                        U("  Ошибка открытия\r\nвторая строка\nтретья  "), false);
    const QDateTime after = QDateTime::currentDateTime();

    const QByteArray bytes = ReadFile(QStringLiteral("ErrorLog.txt"));
    const QByteArray body = CodePage::ToCp1251(U("Module:   GlobalVarsUnit\r\n"
                                                 "Function: OpenExplorerUrel\r\n"
                                                 "Message:  Ошибка открытия\r\n"
                                                 "вторая строка\r\n"
                                                 "третья\r\n"));
    ASSERT_TRUE(bytes.endsWith(body)) << bytes.constData();
    // Whatever precedes the known body has to be the header alone, which also proves that the new
    // log holds a single entry.
    const QByteArray head = bytes.left(bytes.size() - body.size());
    const auto stamp = [](const QDateTime &t) {
        return "********************* " + t.toString(QStringLiteral("dd:MM:yyyy HH:mm:ss")).toLatin1() +
               " *********************\r\n";
    };
    EXPECT_TRUE(head == stamp(before) || head == stamp(after)) << head.constData();
    // Checks the header's form without the formatting used above: 21 stars on each side and colons
    // between day, month and year.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\*{21} \\d\\d:\\d\\d:\\d{4} \\d\\d:\\d\\d:\\d\\d \\*{21}\r\n$"))
                    .match(QString::fromLatin1(head))
                    .hasMatch());
}

TEST_F(GlobalVarsTest, ErrorLogKeepsTheLast5000LinesBeforeAppending)
{
    struct Case {
        // firstKept is the number of the old line expected at the top; 0 means there was no old
        // log and skips that check.
        int linesBefore, linesAfter, firstKept;
        const char *eol = "\r\n"; // line end of the existing file
    } cases[] = {{5000, 5004, 1}, {5003, 5004, 4},       {10, 14, 1},
                 {0, 4, 0},       {5003, 5004, 4, "\n"}, {5003, 5004, 4, "\r"}};
    for (const Case &c : cases) {
        QByteArray old;
        for (int i = 1; i <= c.linesBefore; ++i)
            old += "line " + QByteArray::number(i) + c.eol;
        // The previous case's log is still in the folder. It is overwritten, or removed for the
        // case of 0 lines, which thereby tests that the log is created.
        if (c.linesBefore > 0)
            WriteFile(QStringLiteral("ErrorLog.txt"), old);
        else
            QFile::remove(Path(QStringLiteral("ErrorLog.txt")));

        Vars->WriteErrorLog(QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("text"));
        const QByteArray bytes = ReadFile(QStringLiteral("ErrorLog.txt"));
        ASSERT_TRUE(bytes.endsWith("\r\nMessage:  text\r\n"));
        // The final LF is cut off first, or the split would return an extra empty piece and the
        // count would be one too high.
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        EXPECT_EQ(lines.size(), c.linesAfter) << c.linesBefore << " " << QByteArray(c.eol).toHex().constData();
        // Old lines that ended in a bare LF or CR must have been recognised as lines and rewritten
        // with CR LF, not just copied.
        for (const QByteArray &l : lines) {
            ASSERT_TRUE(l.endsWith('\r')) << "a line without CR LF";
        }
        if (c.firstKept > 0) {
            EXPECT_EQ(lines.first(), "line " + QByteArray::number(c.firstKept) + "\r");
        }
    }
}

TEST_F(GlobalVarsTest, ErrorLogShowsTheDialogOnlyWhenAskedAndAfterWriting)
{
    // While this object exists, messages are recorded in its Shown list, so the test can count and
    // read them without a user.
    Dialogs::TScriptedDialogs script;
    Vars->WriteErrorLog(QStringLiteral("Mod"), QStringLiteral("Fn"), QStringLiteral(" quiet "), false);
    EXPECT_TRUE(script.Shown.isEmpty());

    Vars->WriteErrorLog(QStringLiteral(" Mod "), QStringLiteral(" Fn "), QStringLiteral(" loud "), true);
    ASSERT_EQ(script.Shown.size(), 1);
    EXPECT_EQ(script.Shown[0].kind, Dialogs::Kind::Error);
    // The dialog shows the trimmed parts with single spaces and no "Message:" label, unlike the
    // log, which pads its labels into a column.
    EXPECT_EQ(script.Shown[0].text, QStringLiteral("Module: Mod\r\nFunction: Fn\r\nloud"));
    EXPECT_TRUE(ReadFile(QStringLiteral("ErrorLog.txt")).endsWith("Message:  loud\r\n"));
}

// Values are kept per form, column layouts per form and grid. Both live in the form's section of
// forms.ini, so saving or replacing one must leave the other alone.
TEST_F(GlobalVarsTest, FormsStorageKeepsValuesAndColumnLayouts)
{
    TFormsStorage &storage = Vars->IniPropStorageManEh;
    using Col = TFormsStorage::TColumnLayout;
    using Sort = TFormsStorage::TSortMarker;
    const QList<Col> columns{{QStringLiteral("GOODSNAME"), 250, true, Sort::Ascending, 1},
                             {QStringLiteral("MANUFNAME"), 120, false, Sort::None, 0},
                             {QStringLiteral("PRICE"), 60, true, Sort::Descending, 2}};
    storage.SaveValues(QStringLiteral("OrderDocForm"), {{QStringLiteral("Panel1.Height"), QStringLiteral("200")},
                                                        {QStringLiteral("SearchText"), U("аспирин")}});
    storage.SaveColumns(QStringLiteral("OrderDocForm"), QStringLiteral("DBGridEh1"), columns);
    storage.SaveColumns(QStringLiteral("OrderDocForm"), QStringLiteral("DBGridEh2"), {columns[1]});
    storage.SaveColumns(QStringLiteral("NaklJornalForm"), QStringLiteral("DBGridEh1"), {columns[2], columns[0]});
    // The key differs from the stored one in letter case alone, so it must update that entry: the
    // later load finds 210 under the original spelling, one key and not two, with SearchText still
    // there.
    storage.SaveValues(QStringLiteral("OrderDocForm"), {{QStringLiteral("panel1.height"), QStringLiteral("210")}});

    EXPECT_EQ(storage.LoadColumns(QStringLiteral("orderdocform"), QStringLiteral("DBGridEh1")), columns);
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("OrderDocForm"), QStringLiteral("DBGridEh2")), QList<Col>{columns[1]});
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("NaklJornalForm"), QStringLiteral("DBGridEh1")),
              (QList<Col>{columns[2], columns[0]}));
    EXPECT_TRUE(storage.LoadColumns(QStringLiteral("Missing"), QStringLiteral("DBGridEh1")).isEmpty());
    // The column entries share this section but must not turn up among the values.
    EXPECT_EQ(storage.LoadValues(QStringLiteral("OrderDocForm")),
              (TFormsStorage::TValues{{QStringLiteral("Panel1.Height"), QStringLiteral("210")},
                                      {QStringLiteral("SearchText"), U("аспирин")}}));
    EXPECT_EQ(storage.LoadInteger(QStringLiteral("OrderDocForm"), QStringLiteral("Panel1.Height"), 0), 210);
    EXPECT_EQ(storage.LoadValue(QStringLiteral("OrderDocForm"), QStringLiteral("None"), QStringLiteral("d")),
              QStringLiteral("d"));

    // Fewer columns replace the old list entirely; other grids and values stay.
    storage.SaveColumns(QStringLiteral("OrderDocForm"), QStringLiteral("DBGridEh1"), {columns[2]});
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("OrderDocForm"), QStringLiteral("DBGridEh1")), QList<Col>{columns[2]});
    // Looked up in the file itself: the shorter list alone wouldn't reveal a leftover third entry,
    // which would then stay in forms.ini.
    EXPECT_FALSE(TIniFile(storage.FileName()).ValueExists(QStringLiteral("OrderDocForm"), QStringLiteral("DBGridEh1.Column2")));
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("OrderDocForm"), QStringLiteral("DBGridEh2")), QList<Col>{columns[1]});
    EXPECT_EQ(storage.LoadValues(QStringLiteral("OrderDocForm")).size(), 2);
    EXPECT_TRUE(ReadFile(QStringLiteral("forms.ini")).contains(CodePage::ToCp1251(U("SearchText=аспирин\r\n"))));

    // Erasing ignores letter case too and takes values and layouts of this form together; the
    // other form keeps its two columns.
    storage.EraseSection(QStringLiteral("ORDERDOCFORM"));
    EXPECT_TRUE(storage.LoadValues(QStringLiteral("OrderDocForm")).isEmpty());
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("NaklJornalForm"), QStringLiteral("DBGridEh1")).size(), 2);
}

// Of the four announced entries one is sound. The others have a width that is no number, a sort
// marker of 7 and an empty field name; each is dropped without failing the load.
TEST_F(GlobalVarsTest, FormsStorageSkipsDamagedColumnEntries)
{
    WriteFile(QStringLiteral("forms.ini"), "[W]\r\nG.Columns=4\r\nG.Column0=A,10,1,0,0\r\nG.Column1=B,x,1,0,0\r\n"
                                           "G.Column2=C,10,1,7,0\r\nG.Column3=,10,1,0,0\r\n");
    const QList<TFormsStorage::TColumnLayout> columns =
        Vars->IniPropStorageManEh.LoadColumns(QStringLiteral("W"), QStringLiteral("G"));
    // Fatal on a mismatch, because the next checks index into the list.
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns[0].FieldName, QStringLiteral("A"));
    EXPECT_EQ(columns[0].Width, 10);
}

// setup.ini holds the passwords: the user's alone from the first load, not only from the first save. Only
// a regular file of the user's is changed, and a pipe in its place is not waited on.
TEST_F(GlobalVarsTest, SetupFileIsTheUsersAloneFromTheStart)
{
    WriteFile(QStringLiteral("setup.ini"), "[Main]\r\nDBPassword=secret\r\n");
    // The mode is set explicitly to 0644, so the test doesn't depend on the umask and the load has
    // something to take away.
    ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("setup.ini")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther));
    Vars->LoadSettings(QDate(2024, 6, 15));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("setup.ini"))).constData(), &st), 0);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so those must be
    // clear as well.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A link is not followed: its target keeps its mode.
    WriteFile(QStringLiteral("target"), "x");
    // 0604 differs from the 0600 that MakeOwnerOnly would set, so a change made through the link
    // would show.
    ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("target")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                          QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("target")), Path(QStringLiteral("link"))));
    EXPECT_FALSE(MakeOwnerOnly(Path(QStringLiteral("link"))));
    ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("target"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_FALSE(MakeOwnerOnly(Path(QStringLiteral("missing"))));
    // A pipe: refused at once.
    TFifo fifo(Path(QStringLiteral("pipe")));
    // Opening a pipe in the ordinary way waits for its other end, which would hang a program
    // start; the refusal must come without that.
    EXPECT_FALSE(MakeOwnerOnly(Path(QStringLiteral("pipe"))));
    EXPECT_FALSE(fifo.Opened());
}

// The process keeps no core file: the limit is 0, and no child may raise it again.
TEST(CoreDumps, TurnedOffForTheProcess)
{
    // Acts on the whole test process, so tests that run later in it have the limit too.
    DisableCoreDumps();
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &limit), 0);
    // The soft limit is the one in force; the hard limit is the ceiling up to which a process may
    // raise it, so both have to be 0. Child processes inherit both.
    EXPECT_EQ(limit.rlim_cur, rlim_t(0));
    EXPECT_EQ(limit.rlim_max, rlim_t(0));
}
