// Update end to end in a temporary program folder, with a shell script as the main program.
#include "core/CodePage.h"
#include "core/SingleInstance.h"
#include "updater/UpdateUnit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

namespace {

struct TEntry {
    QString Name;
    QByteArray Data;
    bool Executable = false;
};

// A script that appends its version to started.txt in its own folder.
QByteArray MainScript(const char *Version)
{
    return QByteArray("#!/bin/sh\necho ") + Version + " >> \"$(dirname \"$0\")/started.txt\"\n";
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

    // Entries stored uncompressed, so that a test can damage their bytes in place.
    void MakeArchive(const QList<TEntry> &entries)
    {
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

    // Runs Update as the main program would; waits for it to end.
    void RunUpdate(TSingleInstance *heldLock = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), Lock);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Prog);
        p.start(Prog + QStringLiteral("Update"), {});
        ASSERT_TRUE(p.waitForStarted(30000));
        if (heldLock) {
            // While the main program runs nothing may change.
            EXPECT_FALSE(p.waitForFinished(2000));
            EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
            heldLock->Release();
        }
        ASSERT_TRUE(p.waitForFinished(120000));
        Output = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0);
    }

    QString Log() const { return CodePage::FromCp1251(Read(Prog + QStringLiteral("UpdateLog.txt"))); }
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
    EXPECT_TRUE(Log().contains(QStringLiteral("Установлено обновление tolvaro1.102.zip")));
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
    EXPECT_FALSE(QFile::exists(Prog + QStringLiteral("started.txt"))) << "the old program is put back, not started";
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

TEST_F(UpdaterTest, MissingArchiveIsReported)
{
    RunUpdate();
    EXPECT_TRUE(Log().contains(QStringLiteral("Файл обновления не найден ( ") + Archive + QStringLiteral(" )")));
    EXPECT_EQ(Read(Prog + QStringLiteral("Tolvaro")), MainScript("old"));
    EXPECT_FALSE(QFile::exists(Prog + QStringLiteral("started.txt")));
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

TEST(UpdaterSetup, BuiltInKeyMustBeAKey)
{
    EXPECT_TRUE(UpdatePublicKey("0000000000000000000000000000000000000000000000000000000000000000").isEmpty());
    EXPECT_TRUE(UpdatePublicKey("abcd").isEmpty());
    EXPECT_EQ(UpdatePublicKey("819ad53a8b46bf6b2b3f4237cd2fbb15ab20426762830497c092c15e469e2738").size(), 32);
}

} // namespace
