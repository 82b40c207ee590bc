// Update end to end in a temporary program folder, with a shell script as the main program.
#include "core/CodePage.h"
#include "core/SingleInstance.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "support/TestDatabase.h"
#include "updater/UpdateUnit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sodium.h>
#include <zip.h>

namespace {

struct TEntry {
    QString Name;
    QByteArray Data;
    bool Executable = false;
};

// A script that appends its version to started.txt in its own folder, tells an Update that waits for
// it what the program would (the text of ready.txt beside it: none or empty, it works; else why not),
// and runs until the test has ended (a file "stop" two levels up) or for half a minute.
QByteArray MainScript(const char *Version)
{
    return QByteArray("#!/bin/sh\nd=\"$(dirname \"$0\")\"\necho ") + Version +
           " >> \"$d/started.txt\"\nif [ -e \"$d/update.journal\" ]; then cat \"$d/ready.txt\" 2>/dev/null"
           " > \"$d/ready.tmp\"; mv \"$d/ready.tmp\" \"$d/update.ready\"; fi\ni=0\nwhile [ $i -lt 300 ] && [ ! -e \"$d/../../stop\" ]; do sleep 0.1; "
           "i=$((i+1)); done\n";
}
// A script that appends its version and ends at once, after Extra.
QByteArray EndingScript(const char *Version, const QByteArray &Extra = {})
{
    return QByteArray("#!/bin/sh\nd=\"$(dirname \"$0\")\"\necho ") + Version + " >> \"$d/started.txt\"\n" + Extra;
}

QByteArray Seed(char Variant)
{
    QByteArray seed("tolvaro-update-test-key-seed-32b");
    seed[0] = Variant;
    return seed;
}

class UpdaterTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        ASSERT_EQ(sodium_init() < 0, false);
        MakeProgramFolder(QStringLiteral("case"));
    }
    void TearDown() override { Write(Root.filePath(QStringLiteral("stop")), ""); }

    // A program folder with the old version, its data folder and the lock folder below Root/Name.
    void MakeProgramFolder(const QString &name)
    {
        const QString base = Root.filePath(name) + QLatin1Char('/');
        Prog = base + QStringLiteral("prog/");
        Data = base + QStringLiteral("data/");
        Lock = base + QStringLiteral("lock");
        ASSERT_TRUE(QDir().mkpath(Prog) && QDir().mkpath(Data + QStringLiteral("updates")) && QDir().mkpath(Lock));
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATE_TESTKEY_EXE), Prog + QStringLiteral("Update")));
        Write(Prog + QStringLiteral("setup.ini"),
              "[GLOBAL]\r\nVersion=101\r\n[DB]\r\nDBFilesPath=" + QFile::encodeName(Data) + "\r\n");
        Write(Prog + QStringLiteral("Tolvaro"), MainScript("old"), true);
        Write(Prog + QStringLiteral("lib.dat"), "old lib");
        Write(Prog + QStringLiteral("keep.txt"), "mine");
        Archive = Data + QStringLiteral("updates/tolvaro1.102.zip");
    }

    static void Write(const QString &path, const QByteArray &data, bool executable = false)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The archive's list of its files as a release writes it: its version and the files' digests.
    static QByteArray Manifest(int Version, const QList<TEntry> &entries)
    {
        QByteArray text = "Version=" + QByteArray::number(Version) + "\n";
        for (const TEntry &e : entries)
            text += QCryptographicHash::hash(e.Data, QCryptographicHash::Sha256).toHex() + "  " + e.Name.toUtf8() + "\n";
        return text;
    }
    // Entries stored uncompressed, so that a test can damage their bytes in place; with the list of
    // the files of version 102 unless another list (or none: empty) is given.
    void MakeArchive(QList<TEntry> entries, std::optional<QByteArray> manifest = std::nullopt)
    {
        if (!manifest)
            manifest = Manifest(102, entries);
        if (!manifest->isEmpty())
            entries.append({QLatin1String(TUpdater::ManifestName), *manifest});
        int code = 0;
        zip_t *zip = zip_open(QFile::encodeName(Archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        for (const TEntry &e : entries) {
            zip_source_t *src = zip_source_buffer(zip, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
            const zip_int64_t i = zip_file_add(zip, e.Name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
            ASSERT_GE(i, 0);
            zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_STORE, 0);
            zip_file_set_external_attributes(zip, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             (e.Executable ? 0100755u : 0100644u) << 16);
        }
        ASSERT_EQ(zip_close(zip), 0);
    }
    void MakeGoodArchive()
    {
        MakeArchive({{QStringLiteral("Tolvaro"), MainScript("new"), true},
                     {QStringLiteral("lib.dat"), "new lib"},
                     {QStringLiteral("tool.sh"), "#!/bin/sh\n", true}});
    }

    void Sign(char variant = 't')
    {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(Seed(variant).constData()));
        const QByteArray data = Read(Archive);
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()),
                             zip_uint64_t(data.size()), sk);
        Write(Archive + QStringLiteral(".sig"), QByteArray(reinterpret_cast<const char *>(sig), sizeof sig));
    }

    // Runs Update as the main program would; waits for it to end. KillAtRename: killed right before
    // its rename of that number (of those onto KillTarget when given); Killed: it is killed otherwise;
    // false when it was.
    bool RunUpdate(TSingleInstance *heldLock = nullptr, int KillAtRename = 0, const QString &KillTarget = {},
                   bool Killed = false)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), Lock);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Lock);
        if (KillAtRename) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KILL_AT_RENAME_LIB));
            env.insert(QStringLiteral("TOLVARO_TEST_KILL_AT_RENAME"), QString::number(KillAtRename));
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
            if (!KillTarget.isEmpty())
                env.insert(QStringLiteral("TOLVARO_TEST_KILL_AT_RENAME_TO"), KillTarget);
        }
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Prog);
        // Files, not pipes: the programs Update starts write there after it ended.
        QFile::remove(Root.filePath(QStringLiteral("update-out.txt")));
        p.setStandardOutputFile(Root.filePath(QStringLiteral("update-out.txt")));
        p.setStandardErrorFile(Root.filePath(QStringLiteral("update-err.txt")), QIODevice::Append);
        p.start(Prog + QStringLiteral("Update"), {});
        if (!p.waitForStarted(30000)) {
            ADD_FAILURE() << "Update did not start";
            return true;
        }
        if (heldLock) {
            // While the main program runs nothing may change.
            EXPECT_FALSE(p.waitForFinished(2000));
            EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
            heldLock->Release();
        }
        EXPECT_TRUE(p.waitForFinished(120000));
        Output = Read(Root.filePath(QStringLiteral("update-out.txt")));
        if ((KillAtRename || Killed) && p.exitStatus() == QProcess::CrashExit)
            return false;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        return true;
    }

    QString Log() const { return CodePage::FromCp1251(Read(Prog + QStringLiteral("UpdateLog.txt"))); }
    // What the main program shows at its next start.
    QString Failure() const { return CodePage::FromCp1251(Read(Prog + QLatin1String(TUpdater::FailureFileName))); }
    bool Exists(const char *Name) const { return QFile::exists(Prog + QLatin1String(Name)); }
    bool WaitStarted(const QByteArray &expected)
    {
        const QString path = Prog + QStringLiteral("started.txt");
        for (int i = 0; i < 600 && Read(path) != expected; ++i)
            QTest::qWait(100);
        return Read(path) == expected;
    }
    void ExpectOldVersionKept()
    {
        EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
        EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "old lib");
        EXPECT_FALSE(QFile::exists(Prog + QStringLiteral("tool.sh")));
        EXPECT_TRUE(QFileInfo(Prog + QStringLiteral("Tolvaro")).isExecutable());
        EXPECT_FALSE(QFile::exists(Archive)) << "a refused archive would be handed over again";
        EXPECT_FALSE(QFile::exists(Prog + QStringLiteral("tolvaro1.102.zip")));
        EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::StageFolder)));
        EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
        EXPECT_FALSE(Exists(TUpdater::JournalFileName));
        EXPECT_TRUE(WaitStarted("old\n")) << "the previous program starts again";
    }

    QTemporaryDir Root;
    QString Prog, Data, Lock, Archive;
    QByteArray Output;
};

TEST_F(UpdaterTest, GoodArchiveReplacesTheProgramAndStartsTheNewVersion)
{
    MakeGoodArchive();
    Sign();
    RunUpdate();
    EXPECT_EQ(Output, "Updating... ");
    EXPECT_TRUE(WaitStarted("new\n"));
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("new"));
    EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "new lib");
    EXPECT_EQ(Read(Prog + QStringLiteral("keep.txt")), "mine");
    EXPECT_TRUE(QFileInfo(Prog + QStringLiteral("tool.sh")).isExecutable());
    EXPECT_TRUE(QFileInfo(Prog + QStringLiteral("Tolvaro")).isExecutable());
    EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
    EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::StageFolder)));
    EXPECT_FALSE(Exists(TUpdater::JournalFileName));
    EXPECT_TRUE(Log().contains(QStringLiteral("Установлено обновление tolvaro1.102.zip")));
    EXPECT_FALSE(Exists(TUpdater::FailureFileName));
    EXPECT_FALSE(Exists(TUpdater::ManifestName)) << "the list is checked, not installed";
}

// The version believed is the one signed inside the archive, not its file name: a signed archive
// offered again under a newer name, or whose list names another version or other files, is refused.
TEST_F(UpdaterTest, VersionAndFilesAreTheSignedOnes)
{
    const QList<TEntry> files = {{QStringLiteral("Tolvaro"), MainScript("new"), true},
                                 {QStringLiteral("lib.dat"), "new lib"}};
    struct TCase {
        const char *Name;
        int Running;        // setup.ini's version
        QByteArray List;    // the archive's list
        QList<TEntry> Files;
        const char *LogText;
    };
    QList<TEntry> changed = files;
    changed[1].Data = "other lib";
    QList<TEntry> more = files;
    more.append({QStringLiteral("extra.so"), "x"});
    const QList<TCase> cases = {
        {"an older program signed as 101 offered as 102", 101, Manifest(101, files), files,
         "версия в описи (101) не совпадает с именем архива tolvaro1.102.zip"},
        {"signed 103 offered as 102", 101, Manifest(103, files), files,
         "версия в описи (103) не совпадает с именем архива tolvaro1.102.zip"},
        {"signed 102 while 102 runs, offered as 103", 102, Manifest(102, files), files,
         "версия в описи (102) не совпадает с именем архива tolvaro1.103.zip"},
        {"no list", 101, QByteArray(), files, "в архиве нет описи файлов update.manifest"},
        {"a list without version", 101, Manifest(102, files).mid(12), files,
         "опись файлов update.manifest не прочитана"},
        {"a file other than listed", 101, Manifest(102, files), changed, "файл lib.dat не совпадает с описью"},
        {"a file not listed", 101, Manifest(102, files), more, "файл extra.so не указан в описи"},
        {"a listed file missing", 101, Manifest(102, more), files, "в архиве нет файла extra.so, указанного в описи"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeProgramFolder(QString::fromUtf8(c.Name));
        if (c.Running != 101) {
            Write(Prog + QStringLiteral("setup.ini"), "[GLOBAL]\r\nVersion=" + QByteArray::number(c.Running) +
                                                          "\r\n[DB]\r\nDBFilesPath=" + QFile::encodeName(Data) + "\r\n");
            Archive = Data + QStringLiteral("updates/tolvaro1.%1.zip").arg(c.Running + 1);
        }
        MakeArchive(c.Files, c.List);
        Sign();
        RunUpdate();
        EXPECT_TRUE(Log().contains(QStringLiteral("Архив обновления отвергнут, программа не заменена: ") +
                                   QString::fromUtf8(c.LogText)))
            << Log().toStdString();
        EXPECT_TRUE(Failure().contains(QString::fromUtf8(c.LogText))) << "shown at the next start";
        EXPECT_FALSE(Log().contains(QStringLiteral("Установлено обновление")));
        EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
        EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "old lib");
        EXPECT_FALSE(Exists("extra.so"));
        EXPECT_FALSE(QFile::exists(Archive));
        EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::StageFolder)));
        EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
        EXPECT_FALSE(Exists(TUpdater::JournalFileName));
        EXPECT_TRUE(WaitStarted("old\n")) << "the previous program starts again";
    }
}

TEST_F(UpdaterTest, DamagedArchiveLeavesTheOldVersion)
{
    MakeGoodArchive();
    // The stored bytes of lib.dat damaged: its CRC check fails after Tolvaro was unpacked.
    QByteArray bytes = Read(Archive);
    const qsizetype at = bytes.indexOf("new lib");
    ASSERT_GT(at, 0);
    bytes[at] = 'N';
    Write(Archive, bytes);
    Sign();
    RunUpdate();
    EXPECT_TRUE(Log().contains(QStringLiteral("В процессе распаковки архива с обновлениями произошла ошибка")));
    EXPECT_TRUE(Log().contains(QStringLiteral("lib.dat")));
    ExpectOldVersionKept();
}

TEST_F(UpdaterTest, ArchivesThatFailBeforeAnythingIsReplaced)
{
    struct TCase {
        const char *Name;
        std::function<void(UpdaterTest &)> Prepare;
        const char *LogText;
    };
    const QList<TCase> cases = {
        {"unsigned", [](UpdaterTest &t) { t.MakeGoodArchive(); }, "Нет файла подписи"},
        {"signed with another key", [](UpdaterTest &t) { t.MakeGoodArchive(); t.Sign('x'); },
         "Подпись архива не совпадает"},
        {"signature of another archive",
         [](UpdaterTest &t) {
             t.MakeArchive({{QStringLiteral("Tolvaro"), MainScript("other"), true}});
             t.Sign();
             const QByteArray sig = Read(t.Archive + QStringLiteral(".sig"));
             t.MakeGoodArchive();
             Write(t.Archive + QStringLiteral(".sig"), sig);
         },
         "Подпись архива не совпадает"},
        {"truncated signature", [](UpdaterTest &t) { t.MakeGoodArchive(); Write(t.Archive + ".sig", "abc"); },
         "Файл подписи повреждён"},
        {"signature file of 1 GB, read no further than a signature",
         [](UpdaterTest &t) {
             t.MakeGoodArchive();
             t.Sign();
             QFile sig(t.Archive + ".sig");
             ASSERT_TRUE(sig.resize(qint64(1) << 30)); // sparse: no room taken
         },
         "Файл подписи повреждён"},
        {"no main program in it",
         [](UpdaterTest &t) { t.MakeArchive({{QStringLiteral("lib.dat"), "new lib"}}); t.Sign(); },
         "произошла ошибка (файл не найден)"},
        {"entry in a sub-folder",
         [](UpdaterTest &t) {
             t.MakeArchive({{QStringLiteral("Tolvaro"), MainScript("new"), true},
                            {QStringLiteral("sub/lib.dat"), "x"}});
             t.Sign();
         },
         "sub/lib.dat"},
        {"entry leaving the folder",
         [](UpdaterTest &t) {
             t.MakeArchive({{QStringLiteral("Tolvaro"), MainScript("new"), true},
                            {QStringLiteral("../lib.dat"), "x"}});
             t.Sign();
         },
         "../lib.dat"},
        {"not a zip file", [](UpdaterTest &t) { Write(t.Archive, "garbage"); t.Sign(); },
         "В процессе распаковки архива с обновлениями произошла ошибка"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeProgramFolder(QString::fromUtf8(c.Name));
        c.Prepare(*this);
        RunUpdate();
        EXPECT_TRUE(Log().contains(QString::fromUtf8(c.LogText))) << Log().toStdString();
        EXPECT_TRUE(Failure().contains(QString::fromUtf8(c.LogText))) << "shown at the next start";
        ExpectOldVersionKept();
        EXPECT_FALSE(QFile::exists(Prog + QStringLiteral("../lib.dat")));
    }
}

TEST_F(UpdaterTest, NewProgramThatDoesNotStartIsTakenBack)
{
    MakeArchive({{QStringLiteral("Tolvaro"), QByteArray("\x7f" "ELF broken", 11), true},
                 {QStringLiteral("lib.dat"), "new lib"}});
    Sign();
    RunUpdate();
    EXPECT_TRUE(Log().contains(QStringLiteral("Исполняемый файл не запускается (поврежден или отсутствует)")))
        << Log().toStdString();
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
    EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "old lib");
    EXPECT_FALSE(QFile::exists(Archive));
    EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
    EXPECT_TRUE(WaitStarted("old\n")) << "the old program is put back and started";
}

// A new program that runs but cannot work (it tells why: its database did not open) is ended, the
// previous version is put back and started, and it shows the reason at its start.
TEST_F(UpdaterTest, NewProgramThatCannotWorkIsEndedAndThePreviousOneStarted)
{
    MakeArchive({{QStringLiteral("Tolvaro"), MainScript("new"), true},
                 {QStringLiteral("ready.txt"), "Не удалось подключится к БД"},
                 {QStringLiteral("lib.dat"), "new lib"},
                 {QStringLiteral("tool.sh"), "#!/bin/sh\n", true}});
    Sign();
    RunUpdate();
    EXPECT_FALSE(Log().contains(QStringLiteral("Установлено обновление"))) << Log().toStdString();
    EXPECT_TRUE(Failure().contains(QStringLiteral("Не удалось подключится к БД"))) << Failure().toStdString();
    EXPECT_TRUE(Failure().contains(QStringLiteral("Восстановлена прежняя версия программы"))) << Failure().toStdString();
    EXPECT_TRUE(WaitStarted("new\nold\n"));
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
    EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "old lib");
    EXPECT_FALSE(Exists("tool.sh"));
    EXPECT_FALSE(Exists(TUpdater::JournalFileName));
    EXPECT_FALSE(Exists(TUpdater::ReadyFileName));
    EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
    EXPECT_FALSE(QFile::exists(Archive));
}

TEST_F(UpdaterTest, WaitsWhileTheMainProgramRuns)
{
    MakeGoodArchive();
    Sign();
    TSingleInstance running(Lock);
    ASSERT_TRUE(running.TryLock());
    RunUpdate(&running);
    EXPECT_TRUE(WaitStarted("new\n"));
    EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "new lib");
}

// What the user has not been shown yet stays beside the new message.
TEST_F(UpdaterTest, MissingArchiveIsReported)
{
    const QByteArray earlier = CodePage::ToCp1251(QStringLiteral("Подпись архива не совпадает\r\n"));
    Write(Prog + QLatin1String(TUpdater::FailureFileName), earlier);
    RunUpdate();
    EXPECT_TRUE(Log().contains(QStringLiteral("Файл обновления не найден ( ") + Archive + QStringLiteral(" )")));
    EXPECT_EQ(Failure(), QStringLiteral("Подпись архива не совпадает\r\nФайл обновления не найден ( ") + Archive +
                             QStringLiteral(" )\r\n"));
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
    EXPECT_FALSE(QFile::exists(Prog + QStringLiteral("started.txt")));
}

// A new program that ends before it tells that it works is taken back: the previous one is put back
// and started, the archive goes, and the main program shows why at its start: it ended, it did start.
TEST_F(UpdaterTest, NewProgramThatEndsAtOnceIsTakenBack)
{
    MakeArchive({{QStringLiteral("Tolvaro"), EndingScript("new"), true},
                 {QStringLiteral("lib.dat"), "new lib"},
                 {QStringLiteral("tool.sh"), "#!/bin/sh\n", true}});
    Sign();
    RunUpdate();
    EXPECT_TRUE(WaitStarted("new\nold\n")) << "the previous program runs again";
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
    EXPECT_TRUE(QFileInfo(Prog + QStringLiteral("Tolvaro")).isExecutable());
    EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "old lib");
    EXPECT_FALSE(Exists("tool.sh"));
    EXPECT_FALSE(QFile::exists(Archive));
    EXPECT_FALSE(Exists(TUpdater::JournalFileName));
    EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
    EXPECT_FALSE(Log().contains(QStringLiteral("Установлено обновление"))) << Log().toStdString();
    EXPECT_TRUE(Failure().contains(
        QStringLiteral("Новая версия программы завершилась (код завершения 0), не открыв базу данных и главное окно")))
        << Failure().toStdString();
    EXPECT_FALSE(Failure().contains(QStringLiteral("Исполняемый файл не запускается"))) << Failure().toStdString();
}

// A restore that fails keeps the backup and the journal; the next run finishes the restore.
TEST_F(UpdaterTest, FailedRestoreKeepsTheBackupForTheNextRun)
{
    // The new program puts a folder where lib.dat was and ends.
    MakeArchive({{QStringLiteral("Tolvaro"), EndingScript("new", "rm -f \"$d/lib.dat\"; mkdir -p \"$d/lib.dat/x\"\n"), true},
                 {QStringLiteral("lib.dat"), "new lib"}});
    Sign();
    RunUpdate();
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
    EXPECT_EQ(Read(Prog + QLatin1String(TUpdater::BackupFolder) + QStringLiteral("/lib.dat")), "old lib");
    EXPECT_TRUE(Exists(TUpdater::JournalFileName));
    EXPECT_TRUE(Failure().contains(QStringLiteral("восстановлена не полностью"))) << Failure().toStdString();

    // Once the obstacle is gone, the next run puts the file back before anything else.
    ASSERT_TRUE(QDir(Prog + QStringLiteral("lib.dat")).removeRecursively());
    RunUpdate();
    EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "old lib");
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
    EXPECT_FALSE(Exists(TUpdater::JournalFileName));
    EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
    EXPECT_TRUE(Failure().contains(QStringLiteral("Обновление программы было прервано, восстановлена прежняя версия")))
        << Failure().toStdString();
}

// The files of the update beside the old and new contents of each.
struct TVersionFiles {
    static constexpr int Count = 12;
    static QString Name(int i) { return QStringLiteral("f%1.dat").arg(i, 2, 10, QLatin1Char('0')); }
    static QByteArray Old(int i) { return "old " + QByteArray::number(i); }
    static QByteArray New(int i) { return "new " + QByteArray::number(i); }
};

class UpdateCutTest : public UpdaterTest {
public:
    // The old version has every file but "added.dat"; the archive has all of them.
    void MakeVersions(const QByteArray &OldMain, const QByteArray &NewMain)
    {
        QList<TEntry> entries = {{QStringLiteral("Tolvaro"), NewMain, true}, {QStringLiteral("added.dat"), "added"}};
        Write(Prog + QStringLiteral("Tolvaro"), OldMain, true);
        for (int i = 0; i < TVersionFiles::Count; ++i) {
            Write(Prog + TVersionFiles::Name(i), TVersionFiles::Old(i));
            entries.append({TVersionFiles::Name(i), TVersionFiles::New(i)});
        }
        MakeArchive(entries);
        Sign();
    }
    // How many of the files are of the new version; -1 when one is neither old nor new or missing.
    int NewFiles(const QByteArray &OldMain, const QByteArray &NewMain)
    {
        int count = 0;
        for (int i = 0; i < TVersionFiles::Count; ++i) {
            const QByteArray data = Read(Prog + TVersionFiles::Name(i));
            if (data != TVersionFiles::Old(i) && data != TVersionFiles::New(i))
                return -1;
            count += data == TVersionFiles::New(i);
        }
        const QByteArray main = Read(Prog + QStringLiteral("Tolvaro"));
        if ((main != OldMain && main != NewMain) || !QFileInfo(Prog + QStringLiteral("Tolvaro")).isExecutable())
            return -1;
        return count + (main == NewMain) + Exists("added.dat");
    }
    static constexpr int AllNew = TVersionFiles::Count + 2;
};

// Update killed before each of its renames in turn: the program folder always holds a program, every
// file is whole, and the next run puts the previous version back before anything is deleted.
TEST_F(UpdateCutTest, CutAtAnyMomentIsRolledBackByTheNextRun)
{
    const QByteArray oldMain = MainScript("old"), newMain = MainScript("new");
    bool mixed = false;
    int reinstalled = 0;
    for (int cut = 1; cut < 80; ++cut) {
        SCOPED_TRACE(cut);
        MakeProgramFolder(QStringLiteral("cut%1").arg(cut));
        MakeVersions(oldMain, newMain);
        if (RunUpdate(nullptr, cut)) {
            EXPECT_GT(cut, AllNew) << "Update ended by itself before all files were replaced";
            EXPECT_EQ(NewFiles(oldMain, newMain), AllNew);
            break;
        }
        const int changed = NewFiles(oldMain, newMain);
        ASSERT_GE(changed, 0) << "a file of neither version, or no program";
        mixed = mixed || (changed > 0 && changed < AllNew);
        const bool journal = Exists(TUpdater::JournalFileName);

        if (cut % 4 == 1 && reinstalled < 3) {
            // Handed over again with the archive: the interrupted update is undone, then installed whole.
            ++reinstalled;
            RunUpdate();
            EXPECT_EQ(NewFiles(oldMain, newMain), AllNew);
            EXPECT_TRUE(WaitStarted("new\n"));
        } else {
            QFile::remove(Archive);
            RunUpdate();
            EXPECT_EQ(NewFiles(oldMain, newMain), 0) << Log().toStdString();
            if (journal) {
                EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
            }
        }
        EXPECT_FALSE(Exists(TUpdater::JournalFileName));
        if (journal) {
            EXPECT_TRUE(Log().contains(QStringLiteral("Обновление программы было прервано, восстановлена прежняя версия")))
                << Log().toStdString();
        }
    }
    EXPECT_TRUE(mixed) << "no cut fell between the replacements";
}

// The main program's start puts the previous version back before anything else; when the file it was
// started from is put back, the previous program is started in its place.
TEST_F(UpdateCutTest, MainProgramStartRollsBackAnInterruptedUpdate)
{
    QByteArray real;
    {
        QFile exe(QStringLiteral(TOLVARO_EXE));
        ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
        real = exe.readAll();
    }
    // Two versions of the real program, told apart by what follows the program in its file.
    const QByteArray oldMain = real + "version old", newMain = real + "version new";
    // Cut right before a file is replaced (the program itself not yet), and right after the program was
    // (before the journal says that the new version runs).
    const struct {
        const char *Target;
        int Number;
        bool ProgramReplaced;
    } cuts[] = {{"f03.dat", 1, false}, {TUpdater::JournalFileName, 2, true}};
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.Target);
        MakeProgramFolder(QStringLiteral("start-") + QLatin1String(c.Target));
        MakeVersions(oldMain, newMain);
        ASSERT_FALSE(RunUpdate(nullptr, c.Number, Prog + QLatin1String(c.Target)));
        ASSERT_GT(NewFiles(oldMain, newMain), 0);
        ASSERT_TRUE(Exists(TUpdater::JournalFileName));
        const bool programReplaced = Read(Prog + QStringLiteral("Tolvaro")) == newMain;
        ASSERT_EQ(programReplaced, c.ProgramReplaced);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), Lock);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Lock);
        program.setProcessEnvironment(env);
        program.start(Prog + QStringLiteral("Tolvaro"), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        // The message is the last step of the roll-back.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Failure().contains(QStringLiteral("Обновление программы было прервано, восстановлена прежняя версия")); },
            60000));
        EXPECT_FALSE(Exists(TUpdater::JournalFileName));
        EXPECT_EQ(NewFiles(oldMain, newMain), 0);
        EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));

        // The program that runs now is the file in the folder, the previous version: the one started
        // when its own file stayed, a new process when its file was put back.
        qint64 pid = 0;
        const QString exe = Prog + QStringLiteral("Tolvaro");
        const auto running = [&] {
            for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
                if (QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() == exe)
                    pid = entry.toLongLong();
            return pid > 0 && (pid == program.processId()) == !programReplaced;
        };
        ASSERT_TRUE(QTest::qWaitFor(running, 60000)) << pid << " " << program.processId();
        ::kill(pid_t(pid), SIGKILL);
        program.kill();
        EXPECT_TRUE(program.waitForFinished(30000));
    }
}

// What an Update cut short during its check of the new version (or before it wrote its journal)
// left, at the main program's start: the new version's word decides; without one the check is made
// again; an Update still at work keeps what it does.
TEST_F(UpdaterTest, MainProgramStartFinishesWhatACutUpdateLeft)
{
    struct TCase {
        const char *Name;
        const char *Journal; // null: none
        const char *Ready;   // null: no word
        bool UpdateRuns;
        TUpdater::TRecovery Result;
        const char *Lib;     // lib.dat afterwards
        bool BackupStays;
    };
    const TCase cases[] = {
        {"cut before the journal", nullptr, nullptr, false, TUpdater::rcNone, "new lib", false},
        {"new version told that it works", "started\n@tolvaro1.102.zip\n=lib.dat\n", "", false, TUpdater::rcFinished,
         "new lib", false},
        {"new version told that it cannot work", "started\n@tolvaro1.102.zip\n=lib.dat\n", "Не удалось подключится к БД",
         false, TUpdater::rcRolledBack, "old lib", false},
        {"cut before the new version told anything", "started\n=lib.dat\n", nullptr, false, TUpdater::rcCheck,
         "new lib", true},
        {"an Update at work", "started\n=lib.dat\n", nullptr, true, TUpdater::rcLeft, "new lib", true},
        {"an Update at work, no journal yet", nullptr, nullptr, true, TUpdater::rcNone, "new lib", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeProgramFolder(QString::fromUtf8(c.Name));
        Write(Prog + QStringLiteral("lib.dat"), "new lib");
        ASSERT_TRUE(QDir().mkpath(Prog + QLatin1String(TUpdater::StageFolder)));
        ASSERT_TRUE(QDir().mkpath(Prog + QLatin1String(TUpdater::BackupFolder)));
        Write(Prog + QLatin1String(TUpdater::BackupFolder) + QStringLiteral("/lib.dat"), "old lib");
        if (c.Journal)
            Write(Prog + QLatin1String(TUpdater::JournalFileName), c.Journal);
        if (c.Ready)
            Write(Prog + QLatin1String(TUpdater::ReadyFileName), QByteArray(c.Ready));
        // The new version ran: setup.ini holds its own version, no longer the one the archive was named after.
        if (c.Journal) {
            Write(Prog + QStringLiteral("setup.ini"),
                  "[GLOBAL]\r\nVersion=102\r\n[DB]\r\nDBFilesPath=" + QFile::encodeName(Data) + "\r\n");
            Write(Archive, "archive");
        }
        QLockFile running(Prog + QLatin1String(TUpdater::RunLockName));
        running.setStaleLockTime(0);
        if (c.UpdateRuns) {
            ASSERT_TRUE(running.tryLock(0));
        }
        TUpdateSettings settings;
        settings.Dir = Prog;
        EXPECT_EQ(TUpdater(settings).Recover(true), c.Result);
        EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), c.Lib);
        EXPECT_EQ(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)), c.BackupStays);
        EXPECT_EQ(Exists(TUpdater::JournalFileName), c.BackupStays && c.Journal);
        if (c.Result == TUpdater::rcFinished) {
            EXPECT_TRUE(Log().contains(QStringLiteral("Установлено обновление tolvaro1.102.zip"))) << Log().toStdString();
        }
        if (c.Result == TUpdater::rcRolledBack) {
            EXPECT_FALSE(QFile::exists(Archive)) << "the archive taken back would be handed over again";
            EXPECT_TRUE(Failure().contains(QStringLiteral("Обновление программы было прервано во время проверки новой версии")))
                << Failure().toStdString();
            EXPECT_TRUE(Failure().contains(QStringLiteral("Новая версия программы не работает: Не удалось подключится к БД")))
                << Failure().toStdString();
        }
    }
}

// The database of setup.ini that Update keeps a copy of: a file the embedded engine opens, not a
// server's ("host:path").
TEST_F(UpdaterTest, OnlyAnEmbeddedDatabaseIsCopied)
{
    Write(Data + QStringLiteral("db.fdb"), "db");
    ASSERT_TRUE(QFile::link(Data + QStringLiteral("db.fdb"), Data + QStringLiteral("link.fdb")));
    Write(Prog + QStringLiteral("here.fdb"), "db");
    const struct {
        QString Connection;
        QString File;
    } cases[] = {
        {Data + QStringLiteral("db.fdb"), Data + QStringLiteral("db.fdb")},
        {QStringLiteral("  ") + Data + QStringLiteral("db.fdb "), Data + QStringLiteral("db.fdb")},
        {Data + QStringLiteral("link.fdb"), Data + QStringLiteral("db.fdb")},
        {QStringLiteral("here.fdb"), Prog + QStringLiteral("here.fdb")},
        {Data + QStringLiteral("missing.fdb"), QString()},
        {QStringLiteral("localhost:") + Data + QStringLiteral("db.fdb"), QString()},
        {QStringLiteral("server/3051:/srv/db.fdb"), QString()},
        {QStringLiteral("inet://server/srv/db.fdb"), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Connection.toStdString());
        EXPECT_EQ(TUpdater::DatabaseFile(c.Connection, Prog), c.File.isEmpty() ? QString() : QFileInfo(c.File).canonicalFilePath());
    }
}

// A new version that changes its database and ends before it tells that it works: the database is put
// back from the copy Update took before the new version first opened it, with a line saying so. A
// server's database ("localhost:" + the same file here) is neither copied nor put back, and the new
// version sees that no copy is kept (it then tells that it works before it changes the database).
TEST_F(UpdaterTest, DatabaseChangedByANewVersionThatDoesNotWorkIsPutBack)
{
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "embedded");
        MakeProgramFolder(server ? QStringLiteral("server") : QStringLiteral("embedded"));
        const QByteArray database = QFile::encodeName(Data + QStringLiteral("tolvaro.fdb"));
        Write(QFile::decodeName(database), "version 101\n");
        Write(Prog + QStringLiteral("setup.ini"), "[GLOBAL]\r\nVersion=101\r\n[DB]\r\nDBConnectionString=" +
                                                      (server ? "localhost:" + database : database) +
                                                      "\r\nDBFilesPath=" + QFile::encodeName(Data) + "\r\n");
        MakeArchive({{QStringLiteral("Tolvaro"),
                      EndingScript("new", "if [ -e \"$d/update.database\" ]; then echo kept >> \"$d/started.txt\"; fi\n"
                                          "echo version 102 >> \"" + database + "\"\nexit 7\n"),
                      true},
                     {QStringLiteral("lib.dat"), "new lib"}});
        Sign();
        RunUpdate();
        EXPECT_TRUE(Failure().contains(
            QStringLiteral("Новая версия программы завершилась (код завершения 7), не открыв базу данных и главное окно")))
            << Failure().toStdString();
        EXPECT_TRUE(Failure().contains(QStringLiteral("Восстановлена прежняя версия программы")));
        EXPECT_EQ(Failure().contains(QStringLiteral("База данных возвращена к копии, сделанной перед запуском новой версии")),
                  !server)
            << Failure().toStdString();
        EXPECT_TRUE(WaitStarted(server ? "new\nold\n" : "new\nkept\nold\n"));
        EXPECT_EQ(Read(QFile::decodeName(database)), server ? "version 101\nversion 102\n" : "version 101\n");
        EXPECT_EQ(Read(Prog + QStringLiteral("lib.dat")), "old lib");
        EXPECT_FALSE(Exists(TUpdater::DatabaseCopyName));
        EXPECT_FALSE(Exists(TUpdater::JournalFileName));
    }
}

// The whole hand-over with the real program: the running program holds its embedded database open
// when it starts Update; the new version that Update starts opens that database and tells so, and
// only then is the update installed.
TEST_F(UpdaterTest, NewProgramOpensTheDatabaseThePreviousOneHeldOpen)
{
    QByteArray real;
    {
        QFile exe(QStringLiteral(TOLVARO_EXE));
        ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
        real = exe.readAll();
    }
    const QString database = TestDatabase::Create(Data);
    Write(Prog + QStringLiteral("setup.ini"), CodePage::ToCp1251(QStringLiteral("[DB]\r\nDBConnectionString=") + database +
                                                                QStringLiteral("\r\nDBFilesPath=") + Data +
                                                                QStringLiteral("\r\n")));
    Write(Prog + QStringLiteral("Tolvaro"), real, true);
    // The new version: the same program behind a script that takes the archive away as a version of
    // its own number would not look for it.
    MakeArchive({{QStringLiteral("Tolvaro"),
                  "#!/bin/sh\nrm -f \"" + QFile::encodeName(Archive) + "\"\nexec \"$(dirname \"$0\")/Tolvaro.bin\"\n", true},
                 {QStringLiteral("Tolvaro.bin"), real, true}});
    Sign();

    QProcess old;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), Lock);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Lock);
    old.setProcessEnvironment(env);
    // Update and the new program write where the program did: files that stay after it ended.
    old.setStandardOutputFile(Root.filePath(QStringLiteral("out.txt")));
    old.setStandardErrorFile(Root.filePath(QStringLiteral("err.txt")));
    old.start(Prog + QStringLiteral("Tolvaro"), {});
    ASSERT_TRUE(old.waitForStarted(30000));
    EXPECT_TRUE(old.waitForFinished(120000)) << "the program did not hand over";

    EXPECT_TRUE(QTest::qWaitFor([&] { return Log().contains(QStringLiteral("Установлено обновление tolvaro1.102.zip")); },
                                180000))
        << Log().toStdString() << Failure().toStdString();
    EXPECT_FALSE(Exists(TUpdater::FailureFileName)) << Failure().toStdString();
    EXPECT_FALSE(CodePage::FromCp1251(Read(Prog + QStringLiteral("ErrorLog.txt"))).contains(QStringLiteral("БД")))
        << CodePage::FromCp1251(Read(Prog + QStringLiteral("ErrorLog.txt"))).toStdString();
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro.bin")), real);

    // The new program runs with its lock; it closes on a termination request.
    const qint64 pid = Read(Lock + QStringLiteral("/MutexTolvaro.lock")).split('\n').value(0).toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QStringLiteral("Tolvaro.bin")));
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 60000));
}

// The hand-over on the real programs over an embedded database, each way ending with a program that
// opens the database: a new version that upgrades the database and ends before it tells that it works,
// and a check of a version that cannot open its database cut short (the machine off), with or
// without the new version's word on the disk.
class RealHandOverTest : public UpdaterTest {
public:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        QFile exe(QStringLiteral(TOLVARO_EXE));
        ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
        Real = exe.readAll();
    }

    // The real program in a folder of its own with its database at version 101.
    void MakeRealFolder(const QString &Name)
    {
        MakeProgramFolder(Name);
        Database = TestDatabase::Create(Data);
        Write(Prog + QStringLiteral("setup.ini"),
              CodePage::ToCp1251(QStringLiteral("[GLOBAL]\r\nVersion=101\r\n[DB]\r\nDBConnectionString=") + Database +
                                 QStringLiteral("\r\nDBFilesPath=") + Data + QStringLiteral("\r\n")));
        Write(Prog + QStringLiteral("Tolvaro"), Real, true);
        QFile::remove(Prog + QStringLiteral("lib.dat"));
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), Lock);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Lock);
        return env;
    }

    // The process that holds the program's lock and runs the file Exe of the program folder; 0: none.
    qint64 Running(const QString &Exe) const
    {
        const qint64 pid = Read(Lock + QStringLiteral("/MutexTolvaro.lock")).split('\n').value(0).toLongLong();
        return pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == Prog + Exe ? pid : 0;
    }

    static bool Gone(qint64 Pid)
    {
        return QTest::qWaitFor([Pid] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(Pid)); }, 60000);
    }

    int DatabaseVersion() const
    {
        TIBDatabase db;
        TestDatabase::Connect(db, Database);
        TIBTransaction tr(&db);
        TIBQuery q(&db, &tr);
        q.SetSQL(QStringLiteral("SELECT AVALUE FROM SYSINFO WHERE AKEY = 'DBVERSION'"));
        q.Open();
        const int version = q.Fields(0).AsString().trimmed().toInt();
        q.Close();
        tr.Commit();
        return version;
    }

    // The previous version runs again (with the box that tells why): it closes on a termination
    // request and leaves the database as it was; a command-line run of it then opens the database.
    void ExpectThePreviousVersionWorks()
    {
        qint64 pid = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (pid = Running(QStringLiteral("Tolvaro"))) > 0; }, 120000))
            << Log().toStdString();
        EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), Real);
        EXPECT_FALSE(Exists("Tolvaro.bin"));
        EXPECT_FALSE(Exists(TUpdater::JournalFileName));
        EXPECT_FALSE(Exists(TUpdater::DatabaseCopyName));
        EXPECT_FALSE(QFile::exists(Prog + QLatin1String(TUpdater::BackupFolder)));
        EXPECT_FALSE(QFile::exists(Archive));
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            ASSERT_TRUE(Gone(pid)) << "the previous version did not close";
        }
        EXPECT_EQ(DatabaseVersion(), 101);

        const QString errors = CodePage::FromCp1251(Read(Prog + QStringLiteral("ErrorLog.txt")));
        QProcess run;
        run.setProcessEnvironment(Environment());
        run.start(Prog + QStringLiteral("Tolvaro"), {QStringLiteral("EO"), Root.path()});
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 0);
        const QString added = CodePage::FromCp1251(Read(Prog + QStringLiteral("ErrorLog.txt"))).mid(errors.size());
        EXPECT_FALSE(added.contains(QStringLiteral("БД")) || added.contains(QStringLiteral("Версия программы")))
            << added.toStdString();
        EXPECT_TRUE(CodePage::FromCp1251(Read(Prog + QStringLiteral("ImpExpLog.txt")))
                        .contains(QStringLiteral("Начат процесс экспорт заказов в ")));
    }

    // One way of the hand-over, from the archive to the previous version at work again.
    void HandOver(int Way);

    QByteArray Real;
    QString Database;
};

// The ways of the hand-over, each its own test (they run side by side).
enum THandOverWay { UpgradesAndEnds, CutBeforeTheWord, CutAfterTheWord };

void RealHandOverTest::HandOver(int Way)
{
    // Cannot open its database: the real program with an engine that finds no place for its locks.
    const QByteArray broken = "FIREBIRD_LOCK=/nonexistent/lock exec \"$d/Tolvaro.bin\"\n";
    const struct {
        const char *Name;
        QByteArray Main; // the new version's program file
        bool Cut;        // the machine goes off during the check
        bool Word;       // ... after the new version told that it cannot work
        const char *Reason;
    } cases[] = {
        {"upgrades the database and ends", "", false, false,
         "Новая версия программы завершилась (код завершения 3), не открыв базу данных и главное окно"},
        // Update and the new program both end at once, before a word.
        {"cut before the word",
         "#!/bin/sh\nd=\"$(dirname \"$0\")\"\nif [ ! -e \"$d/../cut\" ]; then : > \"$d/../cut\"; kill -KILL $PPID; exit 0; fi\n" +
             broken,
         true, false, "Новая версия программы не работает: Не удалось подключится к БД"},
        {"cut after the word", "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n" + broken, true, true,
         "Новая версия программы не работает: Не удалось подключится к БД"},
    };
    const auto &c = cases[Way];
    SCOPED_TRACE(c.Name);
    MakeRealFolder(QString::fromUtf8(c.Name));
    QByteArray main = c.Main;
    if (main.isEmpty())
        main = "#!/bin/sh\nprintf \"UPDATE SYSINFO SET AVALUE = '102' WHERE AKEY = 'DBVERSION';\\nCOMMIT;\\n\" | isql-fb -q \"" +
               QFile::encodeName(Database) + "\"\nexit 3\n";
    MakeArchive({{QStringLiteral("Tolvaro"), main, true}, {QStringLiteral("Tolvaro.bin"), Real, true}});
    Sign();

    if (!c.Cut) {
        RunUpdate();
    } else {
        // After the word: killed right before it writes the journal that starts the roll-back.
        RunUpdate(nullptr, c.Word ? 3 : 0, c.Word ? Prog + QLatin1String(TUpdater::JournalFileName) : QString(), true);
        EXPECT_TRUE(Exists(TUpdater::JournalFileName));
        EXPECT_EQ(Exists(TUpdater::ReadyFileName), c.Word);
        EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), c.Main);
        // The next start, from the new version's file.
        QProcess next;
        next.setProcessEnvironment(Environment());
        next.setStandardOutputFile(Root.filePath(QStringLiteral("next-out.txt")), QIODevice::Append);
        next.setStandardErrorFile(Root.filePath(QStringLiteral("next-err.txt")), QIODevice::Append);
        next.start(Prog + QStringLiteral("Tolvaro"), {});
        ASSERT_TRUE(next.waitForFinished(120000)) << "the new version did not hand over";
    }
    // The last line of the roll-back.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Log().contains(QStringLiteral("База данных возвращена к копии, сделанной перед запуском новой версии"));
        },
        120000))
        << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Восстановлена прежняя версия программы"))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QString::fromUtf8(c.Reason))) << Log().toStdString();
    EXPECT_EQ(Log().contains(QStringLiteral("Обновление программы было прервано во время проверки новой версии")), c.Cut)
        << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Исполняемый файл не запускается"))) << Log().toStdString();
    ExpectThePreviousVersionWorks();
}

TEST_F(RealHandOverTest, ANewVersionThatUpgradesTheDatabaseAndEndsLeavesAProgramThatOpensIt)
{
    HandOver(UpgradesAndEnds);
}

TEST_F(RealHandOverTest, ACheckCutBeforeTheNewVersionsWordEndsWithAProgramThatOpensTheDatabase)
{
    HandOver(CutBeforeTheWord);
}

TEST_F(RealHandOverTest, ACheckCutAfterTheNewVersionsWordEndsWithAProgramThatOpensTheDatabase)
{
    HandOver(CutAfterTheWord);
}

TEST(UpdaterSetup, ArchiveNameAndPlaceFollowSetupIni)
{
    QTemporaryDir dir;
    struct TCase {
        QByteArray Ini;
        QString Expected;
    };
    const QList<TCase> cases = {
        {"[GLOBAL]\r\nVersion=101\r\n[DB]\r\nDBFilesPath=/srv/data/\r\n", "/srv/data/updates/tolvaro1.102.zip"},
        {"[DB]\r\nDBFilesPath=/srv/data\r\n", "/srv/data/updates/tolvaro1.1.zip"},
        {"", "updates/tolvaro1.1.zip"},
    };
    for (const TCase &c : cases) {
        QFile f(dir.filePath(QStringLiteral("setup.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Ini);
        f.close();
        TUpdateSettings s;
        s.Dir = dir.path() + QLatin1Char('/');
        EXPECT_EQ(TUpdater(s).SourceArchive(), c.Expected);
    }
}

// The signature is checked as the archive is read a piece at a time: what the library's own check of
// the whole archive says, for archives of several pieces, one byte changed anywhere, and signatures
// that are not of the archive.
TEST(UpdaterSignature, CheckedPieceByPieceAsTheLibraryChecksTheWhole)
{
    ASSERT_GE(sodium_init(), 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tolvaro1.2.zip"));
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    const QByteArray seed(crypto_sign_SEEDBYTES, 's');
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(seed.constData()));
    const QByteArray key(reinterpret_cast<const char *>(pk), sizeof pk);
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + i / 7) & 0xFF);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long long>(data.size()), sk);
    const QByteArray good(reinterpret_cast<const char *>(sig), sizeof sig);
    const auto verify = [&](const QByteArray &Bytes, const QByteArray &Signature) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
        f.close();
        QString reason;
        const bool ok = TUpdater::VerifySignature(file, Signature, key, reason);
        const bool whole = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(Signature.constData()),
                                                       reinterpret_cast<const unsigned char *>(Bytes.constData()),
                                                       static_cast<unsigned long long>(Bytes.size()), pk) == 0;
        EXPECT_EQ(ok, whole);
        EXPECT_EQ(reason.isEmpty(), ok) << reason.toStdString();
        return ok;
    };
    EXPECT_TRUE(verify(data, good));
    for (qsizetype at : {qsizetype(0), qsizetype(1024 * 1024), data.size() - 1}) {
        QByteArray changed = data;
        changed[at] = char(changed[at] ^ 1);
        EXPECT_FALSE(verify(changed, good)) << at;
    }
    EXPECT_FALSE(verify(data.left(data.size() - 1), good));
    QByteArray otherS = good;
    otherS[40] = char(otherS[40] ^ 4);
    EXPECT_FALSE(verify(data, otherS));
    QByteArray otherR = good;
    otherR[3] = char(otherR[3] ^ 4);
    EXPECT_FALSE(verify(data, otherR));
    // S past the group order: the same point, refused as the library refuses it.
    QByteArray big = good;
    for (int i = 32; i < 64; ++i)
        big[i] = char(0xFF);
    EXPECT_FALSE(verify(data, big));
    EXPECT_TRUE(verify(QByteArray(), [&] {
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(""), 0, sk);
        return QByteArray(reinterpret_cast<const char *>(sig), sizeof sig);
    }()));
}

TEST(UpdaterSetup, BuiltInKeyMustBeAKey)
{
    EXPECT_TRUE(UpdatePublicKey("0000000000000000000000000000000000000000000000000000000000000000").isEmpty());
    EXPECT_TRUE(UpdatePublicKey("abcd").isEmpty());
    EXPECT_EQ(UpdatePublicKey("819ad53a8b46bf6b2b3f4237cd2fbb15ab20426762830497c092c15e469e2738").size(), 32);
}

} // namespace
