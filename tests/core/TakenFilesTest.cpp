// Files one run takes for itself before it reads them: the rename that marks the run, the files
// another run holds, and those a run left behind when it ended.
#include "core/FileWriter.h"
#include "core/TakenFiles.h"
#include "support/EndedRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void Write(const QString &Path, const QByteArray &Data)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

QByteArray Read(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Names(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class TakenFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.filePath(QStringLiteral("in")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(Folder));
        SetRunRegistry(Dir.filePath(QStringLiteral("runs/")));
    }
    void TearDown() override { SetRunRegistry(QString()); }

    QTemporaryDir Dir;
    QString Folder;
};

} // namespace

// A free file is taken once: renamed within its folder to a name that marks this run, and the
// name it had is no file any more; the same run does not take its own file twice. Given back, it has
// its name again, or a free one beside it when another file took that name meanwhile.
TEST_F(TakenFilesTest, AFreeFileIsTakenOnceAndGivenBack)
{
    Write(Folder + QStringLiteral("заказ 1.txt"), "1;9\r\n");
    TTakenFile taken;
    ASSERT_EQ(TakeFile(Folder + QStringLiteral("заказ 1.txt"), taken), TTakeResult::Taken);
    const QRegularExpression marked(QStringLiteral("^заказ 1\\.txt~[a-z0-9]{16}-\\d+$"));
    EXPECT_TRUE(marked.match(QFileInfo(taken.Path).fileName()).hasMatch()) << taken.Path.toStdString();
    EXPECT_EQ(QFileInfo(taken.Path).absolutePath(), QDir(Folder).absolutePath());
    EXPECT_EQ(taken.Original, Folder + QStringLiteral("заказ 1.txt"));
    EXPECT_EQ(taken.Identity, QFileInfo(taken.Path).fileName());
    EXPECT_FALSE(taken.Again);
    EXPECT_EQ(Names(Folder), QStringList{taken.Identity});
    EXPECT_EQ(Read(taken.Path), "1;9\r\n");

    TTakenFile again;
    EXPECT_EQ(TakeFile(Folder + QStringLiteral("заказ 1.txt"), again), TTakeResult::Gone);
    EXPECT_EQ(TakeFile(taken.Path, again), TTakeResult::Held);
    EXPECT_EQ(FilesToTake(Folder, {QStringLiteral("*.txt")}), QStringList());

    QString error;
    EXPECT_EQ(GiveBackFile(taken, error), Folder + QStringLiteral("заказ 1.txt")) << error.toStdString();
    EXPECT_EQ(Names(Folder), QStringList{QStringLiteral("заказ 1.txt")});

    // Another file of that name arrived while it was taken: it keeps its name.
    ASSERT_EQ(TakeFile(Folder + QStringLiteral("заказ 1.txt"), taken), TTakeResult::Taken);
    Write(Folder + QStringLiteral("заказ 1.txt"), "new\r\n");
    EXPECT_EQ(GiveBackFile(taken, error), Folder + QStringLiteral("0_заказ 1.txt")) << error.toStdString();
    EXPECT_EQ(Read(Folder + QStringLiteral("заказ 1.txt")), "new\r\n");
    EXPECT_EQ(Read(Folder + QStringLiteral("0_заказ 1.txt")), "1;9\r\n");
}

// A run that took files and ended without giving them back (killed, crashed) leaves them to the next
// run at once, which takes them again under its own mark and keeps the mark of the first taking;
// files another run holds (one this run knows nothing of: another workstation) are left alone until
// they were taken longer ago than the time allowed, then taken again too. Only names of the wanted
// kind are listed, in any case.
TEST_F(TakenFilesTest, FilesALeftRunTookAreTakenAgain)
{
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        TTakenFile taken;
        for (const char *name : {"a.txt", "b.csv"})
            if (TakeFile(EndedRun::Folder() + QString::fromLatin1(name), taken) != TTakeResult::Taken)
                std::_Exit(1);
        EndedRun::End();
    }
    Write(Folder + QStringLiteral("a.txt"), "a");
    Write(Folder + QStringLiteral("b.csv"), "b");
    EndedRun::Run(RunRegistry(), Folder);
    const QStringList left = Names(Folder);
    ASSERT_EQ(left.size(), 2);
    ASSERT_TRUE(left[0].startsWith(QStringLiteral("a.txt~"))) << left.join(' ').toStdString();
    Write(Folder + QStringLiteral("C.TXT"), "c");
    Write(Folder + QStringLiteral("d.txt~abcdefghijklmnop-1"), "held elsewhere");
    Write(Folder + QStringLiteral("notes.doc"), "other");

    EXPECT_EQ(FilesToTake(Folder, {QStringLiteral("*.txt")}),
              (QStringList{Folder + QStringLiteral("C.TXT"), Folder + left[0]}));
    TTakenFile taken;
    ASSERT_EQ(TakeFile(Folder + left[0], taken), TTakeResult::Taken);
    EXPECT_TRUE(taken.Again);
    EXPECT_EQ(taken.Original, Folder + QStringLiteral("a.txt"));
    EXPECT_EQ(taken.Identity, left[0]);
    EXPECT_TRUE(QFileInfo(taken.Path).fileName().startsWith(left[0] + QLatin1Char('~')));
    EXPECT_EQ(Read(taken.Path), "a");
    EXPECT_EQ(TakeFile(Folder + left[0], taken), TTakeResult::Gone);
    EXPECT_EQ(TakeFile(Folder + QStringLiteral("d.txt~abcdefghijklmnop-1"), taken), TTakeResult::Held);

    // Given back under the name of its first taking, it stays marked as that taking's.
    QString error;
    ASSERT_EQ(TakeFile(Folder + QStringLiteral("C.TXT"), taken), TTakeResult::Taken);
    EXPECT_EQ(GiveBackFile(taken, error, true), Folder + taken.Identity) << error.toStdString();
    EXPECT_EQ(TakeFile(Folder + taken.Identity, taken), TTakeResult::Held);

    // Held elsewhere, but for longer than allowed.
    QTRY_VERIFY_WITH_TIMEOUT(FilesToTake(Folder, {QStringLiteral("*.txt")}, 0)
                                 .contains(Folder + QStringLiteral("d.txt~abcdefghijklmnop-1")),
                             30000);
    ASSERT_EQ(TakeFile(Folder + QStringLiteral("d.txt~abcdefghijklmnop-1"), taken, nullptr, 0), TTakeResult::Taken);
    EXPECT_TRUE(taken.Again);
    EXPECT_EQ(taken.Identity, QStringLiteral("d.txt~abcdefghijklmnop-1"));
    EXPECT_EQ(Read(taken.Path), "held elsewhere");
}

// Only names the program makes count as taken: a user's file named like one is a free file of its
// own name, taken, given back and listed as it is, however old.
TEST_F(TakenFilesTest, AUserFileNamedLikeATakenOneIsAFreeFile)
{
    struct Case {
        const char *Name;
        bool Taken; // held by a run
    } cases[] = {
        {"zakaz.txt~copy-1", false},
        {"zakaz.txt~ABCDEFGHIJKLMNOP-1", false},
        {"zakaz.txt~abcdefghijklmnopq-1", false},
        {"zakaz.txt~abcdefghijklmnop-01", false},
        {"zakaz.txt~abcdefghijklmnop-", false},
        {"zakaz.txt~abcdefghijklmnop-1234567890", false},
        {"zakaz.txt~abcdefghijklmnop-12", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        Write(Folder + name, "user");
        // Not "*.txt", as the name does not end so; not held by any run.
        EXPECT_EQ(FilesToTake(Folder, {QStringLiteral("*.txt")}).isEmpty(), true);
        EXPECT_EQ(FilesToTake(Folder, {QStringLiteral("*")}), c.Taken ? QStringList() : QStringList{Folder + name});
        TTakenFile taken;
        ASSERT_EQ(TakeFile(Folder + name, taken), c.Taken ? TTakeResult::Held : TTakeResult::Taken);
        if (!c.Taken) {
            EXPECT_FALSE(taken.Again);
            EXPECT_EQ(taken.Original, Folder + name);
            QString error;
            EXPECT_EQ(GiveBackFile(taken, error), Folder + name) << error.toStdString();
        }
        QFile::remove(Folder + name);
    }
}
