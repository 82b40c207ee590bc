// Whole-file writing: under a file-size limit (a full disk) every writer fails, says which file and
// why in Russian, and leaves the old file and nothing else; without the limit the same write works.
#include "core/Dialogs.h"
#include "core/FileWriter.h"
#include "core/FormsStorage.h"
#include "core/GlobalVarsUnit.h"
#include "core/HelperRoutines.h"
#include "core/ImpExpLogUnit.h"
#include "core/IniFile.h"
#include "support/FileSizeLimit.h"
#include "support/ZipTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Put(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

QStringList Entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs Write; the text of what it threw ("" when it did not).
QString Thrown(const std::function<void()> &Write)
{
    try {
        Write();
        return QString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

constexpr rlim_t Limit = 4096;
// Above the limit and below the 16 KB that Qt's file buffer holds back until the commit.
const QByteArray Big(5000, 'x');

} // namespace

TEST(FileWriter, EveryWriterFailsOnAFullDiskAndKeepsTheOldFile)
{
    if (!FileSizeLimit::InChild())
        return FileSizeLimit::RunInChild();
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    SetProgramFolder(folder);
    TGlobalVars vars;
    GlobalVars = &vars;
    Dialogs::TScriptedDialogs script;
    const QString source = folder + QStringLiteral("source/big.bin");
    QDir().mkpath(folder + QStringLiteral("source"));
    Put(source, Big);
    const QString archive = folder + QStringLiteral("source/entry.zip");
    MakeZip(archive, {{"Накладная.txt", Big}});

    struct Case {
        const char *Name;
        QString File; // in the folder; it holds "old" before the write
        // Writes more than the limit; the failure's text, "" when it reports success.
        std::function<QString(const QString &Path)> Write;
    };
    const QStringList lines{QString::fromLatin1(Big)};
    const QList<Case> cases = {
        {"text file", QStringLiteral("заказ.txt"),
         [&](const QString &p) { return Thrown([&] { SaveTextLines(p, lines); }); }},
        {"appended log lines", QStringLiteral("log.txt"),
         [&](const QString &p) { return Thrown([&] { AppendTextLines(p, QString::fromLatin1(Big), 100); }); }},
        {"INI file", QStringLiteral("convert.ini"),
         [&](const QString &p) {
             return Thrown([&] {
                 TIniFile ini(p);
                 ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString::fromLatin1(Big));
                 ini.UpdateFile();
             });
         }},
        {"setup.ini", QStringLiteral("setup.ini"),
         [&](const QString &) {
             vars.ProductName = QString::fromLatin1(Big);
             return Thrown([&] { vars.SaveSettings(); });
         }},
        {"forms.ini", QStringLiteral("forms.ini"),
         [&](const QString &p) {
             return Thrown([&] {
                 TFormsStorage(p).SaveValues(QStringLiteral("Form"), {{QStringLiteral("K"), QString::fromLatin1(Big)}});
             });
         }},
        {"copy", QStringLiteral("copy.bin"),
         [&](const QString &p) { return Thrown([&] { CopyFileWithDate(source, p); }); }},
        {"unpacked archive entry", QStringLiteral("Накладная.txt"),
         [&](const QString &) {
             QString error;
             return UnZipTo(archive, folder, error) ? QString() : error;
         }},
        {"received file under a free name", QStringLiteral("attachment.txt"),
         [&](const QString &) {
             return Thrown([&] { SaveToUniqueName(folder, QStringLiteral("attachment.txt"), Big); });
         }},
        {"exchange log", QStringLiteral("ImpExpLog.txt"),
         [&](const QString &) {
             QString error;
             return ImpExpLog::AppendToFile(QString::fromLatin1(Big), QDate(2026, 3, 1), &error) ? QString() : error;
         }},
        {"error log", QStringLiteral("ErrorLog.txt"),
         [&](const QString &) {
             script.Shown.clear();
             vars.WriteErrorLog(QStringLiteral("Unit"), QStringLiteral("Routine"), QString::fromLatin1(Big), true);
             const QString shown = script.AllTexts().join(QLatin1Char('\n'));
             const qsizetype at = shown.indexOf(QStringLiteral("Журнал ошибок не записан"));
             return at < 0 ? QString() : shown.mid(at);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = folder + c.File;
        Put(path, "old");
        const QStringList before = Entries(folder);
        QString error;
        {
            FileSizeLimit::TFileSizeLimit limit(Limit);
            error = c.Write(path);
        }
        EXPECT_TRUE(error.contains(c.File)) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("файл больше допустимого размера"))) << error.toStdString();
        EXPECT_EQ(ReadAll(path), QByteArray("old"));
        EXPECT_EQ(Entries(folder), before); // nothing half-written left beside it

        // The same write without the limit.
        EXPECT_EQ(c.Write(path), QString());
        EXPECT_TRUE(Entries(folder) != before || ReadAll(path) != "old");
        QDir(folder).remove(c.File);
        for (const QString &name : Entries(folder))
            if (!before.contains(name))
                QDir(folder).remove(name);
    }
    GlobalVars = nullptr;
    SetProgramFolder(QString());
}

// The replaced file is either the old or the new one, never a mix, and a taken name stays taken.
TEST(FileWriter, CommitsWholeAndNeverTakesAUsedName)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    Put(file, "old");
    {
        TFileWriter writer(file);
        writer.Write(QByteArray("new"));
        EXPECT_EQ(ReadAll(file), QByteArray("old")); // not yet
        // Left without a commit: the old file stays and the new one is gone.
    }
    EXPECT_EQ(ReadAll(file), QByteArray("old"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("a.txt")});

    SaveFile(file, "new");
    EXPECT_EQ(ReadAll(file), QByteArray("new"));

    TFileWriter writer(dir.filePath(QStringLiteral("b.txt")));
    writer.Write(QByteArray("bytes"));
    EXPECT_FALSE(writer.CommitNew(file));
    EXPECT_EQ(ReadAll(file), QByteArray("new"));
    EXPECT_TRUE(writer.CommitNew(dir.filePath(QStringLiteral("b.txt"))));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("b.txt"))), QByteArray("bytes"));
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // A folder that is not there: the name and the reason in Russian.
    const QString missing = dir.filePath(QStringLiteral("нет/c.txt"));
    const QString error = Thrown([&] { SaveFile(missing, "x"); });
    EXPECT_EQ(error, QStringLiteral("Не удалось записать файл %1: нет такого файла или папки").arg(missing));
}

TEST(FileWriter, FileSystemErrorsReachTheUserInRussian)
{
    const struct {
        QString Text, Russian;
    } cases[] = {
        {QStringLiteral("File already exists"), QStringLiteral("файл уже существует")},
        {QStringLiteral("Destination file exists"), QStringLiteral("файл уже существует")},
        {QStringLiteral("File name too long"), QStringLiteral("слишком длинное имя файла")},
        {QStringLiteral("No space left on device"), QStringLiteral("нет места на диске")},
        {QStringLiteral("Permission denied"), QStringLiteral("доступ запрещён")},
        {QStringLiteral("Cannot open /x/y: No such file or directory"),
         QStringLiteral("Cannot open /x/y: нет такого файла или папки")},
        {QStringLiteral("Something else"), QStringLiteral("Something else")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileErrorText(c.Text), c.Russian) << c.Text.toStdString();
    EXPECT_EQ(SystemErrorText(EFBIG), QStringLiteral("файл больше допустимого размера"));
    EXPECT_EQ(SystemErrorText(EDQUOT), QStringLiteral("превышена дисковая квота"));
}
