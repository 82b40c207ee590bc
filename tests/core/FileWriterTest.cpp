// Whole-file writing: under a file-size limit (a full disk) every writer fails, says which file and
// why in Russian, and leaves the old file and nothing else; without the limit the same write works.
#include "core/Dialogs.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/FormsStorage.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"
#include "core/IniFile.h"
#include "core/TextLines.h"
#include "core/Unpack.h"
#include "support/EndedRun.h"
#include "support/FileSizeLimit.h"
#include "support/ZipTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <QScopeGuard>
#include <cstring>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

// Runs Work in a child process as a user without root's rights (nobody when the tests run as root);
// the texts it returns, or a failure text of the child.
QStringList AsPlainUser(uid_t User, gid_t Group, const std::function<QStringList()> &Work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {QStringLiteral("no pipe")};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(Group) != 0 || ::setuid(User) != 0))
            out = "cannot drop root's rights";
        else if (::geteuid() == 0 || ::setuid(0) == 0)
            out = "still root";
        else
            out = Work().join(QChar(0x1E)).toUtf8();
        for (qsizetype at = 0; at < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + at, size_t(out.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        in.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("the child failed")};
    return QString::fromUtf8(in).split(QChar(0x1E));
}

} // namespace

// Targets an administrator protected, written by a user without root's rights: a file the user may not
// write stays as it was and the write fails with the reason; a link is written through to its file
// (the new file made beside that one) and stays a link; a link to nothing is refused.
TEST(FileWriter, ProtectedTargetsAreNotReplaced)
{
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // the user reaches it
    auto own = [&](const QString &Path) { ASSERT_EQ(::lchown(QFile::encodeName(Path).constData(), user, group), 0); };
    auto link = [&](const QString &To, const QString &Path) {
        ASSERT_EQ(::symlink(QFile::encodeName(To).constData(), QFile::encodeName(Path).constData()), 0);
        own(Path);
    };

    struct Case {
        const char *Name;
        // Makes the target Path in its case's folder (the user's); Real is a folder of the user's too.
        std::function<void(const QString &Path, const QString &Real)> Make;
        QString Error;  // what the write fails with; "": it succeeds
        QString Holder{}; // the file that holds the bytes afterwards, in Real; "": the target itself
        bool RootOnly = false;
    };
    const QString denied = QStringLiteral("доступ запрещён");
    const QList<Case> cases = {
        {"the user's file",
         [&](const QString &p, const QString &) {
             Put(p, "old");
             own(p);
         },
         {},
         {}},
        {"read-only",
         [&](const QString &p, const QString &) {
             Put(p, "old");
             own(p);
             ::chmod(QFile::encodeName(p).constData(), 0444);
         },
         denied,
         {}},
        {"another owner", [&](const QString &p, const QString &) { Put(p, "old"); }, denied, {}, true},
        {"link",
         [&](const QString &p, const QString &real) {
             Put(real + QStringLiteral("file"), "old");
             own(real + QStringLiteral("file"));
             link(QStringLiteral("../real/file"), p);
         },
         {},
         QStringLiteral("file")},
        {"link to a read-only file",
         [&](const QString &p, const QString &real) {
             Put(real + QStringLiteral("file"), "old");
             own(real + QStringLiteral("file"));
             ::chmod(QFile::encodeName(real + QStringLiteral("file")).constData(), 0444);
             link(real + QStringLiteral("file"), p);
         },
         denied,
         QStringLiteral("file")},
        {"dangling link", [&](const QString &p, const QString &) { link(QStringLiteral("missing/file"), p); },
         QStringLiteral("символическая ссылка указывает на несуществующий файл missing/file")},
    };
    struct Writer {
        const char *Name;
        QString File;
        std::function<void(const QString &Folder)> Write;
    };
    const QList<Writer> writers = {
        {"setup.ini at close", QStringLiteral("setup.ini"),
         [](const QString &folder) {
             SetProgramFolder(folder);
             TGlobalVars vars;
             vars.ProductName = QStringLiteral("new");
             vars.SaveSettings();
         }},
        {"text file", QStringLiteral("заказ.txt"),
         [](const QString &folder) { SaveTextLines(folder + QStringLiteral("заказ.txt"), {QStringLiteral("new")}); }},
    };

    // Every target made by root, then written by the user.
    struct Run {
        QString Trace, Folder, Real, Target, Error, Holder;
        std::function<void(const QString &Folder)> Write;
        bool Link = false;
    };
    QList<Run> runs;
    for (const Case &c : cases) {
        if (c.RootOnly && !root)
            continue; // only root makes a file of another owner
        for (const Writer &w : writers) {
            Run r;
            r.Trace = QString::fromUtf8(c.Name) + QStringLiteral(", ") + QString::fromUtf8(w.Name);
            const QString base = dir.filePath(QString::number(runs.size()));
            r.Folder = base + QStringLiteral("/folder/");
            r.Real = base + QStringLiteral("/real/");
            QDir().mkpath(r.Folder);
            QDir().mkpath(r.Real);
            own(base + QStringLiteral("/folder"));
            own(base + QStringLiteral("/real"));
            r.Target = r.Folder + w.File;
            r.Error = c.Error;
            r.Holder = c.Holder.isEmpty() ? r.Target : r.Real + c.Holder;
            r.Write = w.Write;
            c.Make(r.Target, r.Real);
            r.Link = QFileInfo(r.Target).isSymLink();
            runs << r;
        }
    }
    const QStringList results = AsPlainUser(user, group, [&] {
        QStringList errors;
        for (const Run &r : runs)
            errors << Thrown([&] { r.Write(r.Folder); });
        return errors;
    });
    ASSERT_EQ(results.size(), runs.size()) << results.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Run &r = runs[i];
        SCOPED_TRACE(r.Trace.toStdString());
        const QFileInfo target(r.Target);
        if (r.Error.isEmpty()) {
            EXPECT_EQ(results[i], QString());
            EXPECT_TRUE(ReadAll(r.Holder).contains("new"));
        } else {
            EXPECT_TRUE(results[i].startsWith(QStringLiteral("Не удалось записать файл ") + r.Target + QStringLiteral(": ")))
                << results[i].toStdString();
            EXPECT_TRUE(results[i].endsWith(r.Error)) << results[i].toStdString();
            if (r.Holder != r.Target || !r.Link) {
                EXPECT_EQ(ReadAll(r.Holder), QByteArray("old"));
            }
        }
        // A link stays a link; nothing is left beside the target or the linked file.
        EXPECT_EQ(target.isSymLink(), r.Link);
        EXPECT_EQ(Entries(r.Folder), QStringList{target.fileName()});
        EXPECT_EQ(Entries(r.Real), r.Holder == r.Target ? QStringList() : QStringList{QStringLiteral("file")});
        // Protections stay as they were.
        struct stat st {};
        if (r.Trace.startsWith(QStringLiteral("read-only"))) {
            EXPECT_EQ(::stat(QFile::encodeName(r.Holder).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0444u);
        }
        if (r.Trace.startsWith(QStringLiteral("another owner"))) {
            EXPECT_EQ(::stat(QFile::encodeName(r.Target).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
        }
    }
    SetProgramFolder(QString());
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
        {QStringLiteral("file to open is a directory"), QStringLiteral("это папка")},
        {QStringLiteral("Cannot open /x/y: No such file or directory"), QStringLiteral("нет такого файла или папки")},
        {QStringLiteral("execve: Permission denied"), QStringLiteral("доступ запрещён")},
        // Words no reading covers are not shown; Russian words stay as they are.
        {QStringLiteral("Something else"), QStringLiteral("ошибка файла")},
        {QStringLiteral("Файл занят другой программой"), QStringLiteral("Файл занят другой программой")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileErrorText(c.Text), c.Russian) << c.Text.toStdString();
    EXPECT_EQ(SystemErrorText(EFBIG), QStringLiteral("файл больше допустимого размера"));
    EXPECT_EQ(SystemErrorText(EDQUOT), QStringLiteral("превышена дисковая квота"));
    EXPECT_EQ(SystemErrorText(EHOSTDOWN), QStringLiteral("системная ошибка %1").arg(EHOSTDOWN));
}

// A run lists its mark while it lives: what it left unfinished is known as a leftover once it has
// ended, never while it runs, and a file merely named like one never.
TEST(FileWriter, OnlyWhatAnEndedRunLeftIsALeftover)
{
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        TFileWriter unfinished(EndedRun::Folder() + QStringLiteral("price.txt"));
        unfinished.Write("half of a file");
        EndedRun::End();
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("in/")), registry = dir.filePath(QStringLiteral("runs/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    SetRunRegistry(registry);
    EndedRun::Run(registry, folder);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    const QString leftover = folder + left[0];
    EXPECT_EQ(ReadAll(leftover), "half of a file");
    EXPECT_TRUE(IsLeftOverWrite(leftover));

    // While its run lives (its entry in the registry locked), a new file is no leftover.
    const QString mark = left[0].mid(4, 16);
    {
        QFile entry(registry + mark);
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(entry.handle(), LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(IsEndedRun(mark));
        EXPECT_FALSE(IsLeftOverWrite(leftover));
    }
    EXPECT_TRUE(IsEndedRun(mark));

    // This run's own new file, names of no listed run, and nothing at all without a registry.
    TFileWriter own(folder + QStringLiteral("own.txt"));
    EXPECT_FALSE(IsLeftOverWrite(own.TempName()));
    EXPECT_FALSE(IsEndedRun(RunMark()));
    EXPECT_TRUE(QFileInfo::exists(registry + RunMark()));
    for (const QString &name : {QStringLiteral(".~wrabcd1234.tmp"), QStringLiteral(".~wraaaaaaaaaaaaaaaa-abcdefgh.tmp"),
                                QStringLiteral(".~wr../../etc/pas-abcdefgh.tmp")})
        EXPECT_FALSE(IsLeftOverWrite(folder + name)) << name.toStdString();
    SetRunRegistry(QString());
    EXPECT_FALSE(QFileInfo::exists(registry + RunMark()));
    EXPECT_FALSE(IsLeftOverWrite(leftover));
}

// A move onto another file system (a tmpfs mounted over the target folder; mounting needs root)
// copies the file whole under a free name, with its time, and only then removes it.
TEST(FileWriter, AMoveOntoAnotherFileSystemCopiesThenRemoves)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("rejected"));
    ASSERT_TRUE(QDir().mkpath(target));
    if (::mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
        GTEST_SKIP() << "no tmpfs to mount: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(target).constData(), MNT_DETACH); });
    const QString file = dir.filePath(QStringLiteral("zakaz.txt~abcdefghijklmnop-1"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'z'));
        f.close();
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)), QFileDevice::FileModificationTime));
    }
    {
        QFile there(target + QStringLiteral("/zakaz.txt"));
        ASSERT_TRUE(there.open(QIODevice::WriteOnly));
        there.write("already here");
    }
    QString error;
    EXPECT_EQ(MoveToUniqueName(file, target + QLatin1Char('/'), QStringLiteral("zakaz.txt"), error),
              target + QStringLiteral("/0_zakaz.txt"))
        << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    QFile moved(target + QStringLiteral("/0_zakaz.txt"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray(300000, 'z'));
    EXPECT_EQ(QFileInfo(moved).lastModified(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), (QStringList{"0_zakaz.txt", "zakaz.txt"}));

    // No room there: the file stays where it was, nothing of it there.
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(6 * 1024 * 1024, 'b'));
    }
    EXPECT_TRUE(MoveToUniqueName(big, target + QLatin1Char('/'), QStringLiteral("big.txt"), error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QFileInfo(big).size(), 6 * 1024 * 1024);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), (QStringList{"0_zakaz.txt", "zakaz.txt"}));
}
