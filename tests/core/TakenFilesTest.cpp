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

namespace {

// A name of Bytes bytes (UTF-8) ending in ".txt", of two-byte letters and Tag.
QString NameOfBytes(int Bytes, QChar Tag)
{
    QString name = QString(Tag) + QStringLiteral(".txt");
    while (QFile::encodeName(name).size() + 2 <= Bytes)
        name.prepend(QChar(0x0437)); // "з"
    if (QFile::encodeName(name).size() < Bytes)
        name.prepend(QLatin1Char('a'));
    return name;
}

} // namespace

// A name as long as a folder holds is taken, and taken again after its run was killed, the name it
// had kept: a long one is taken under a shorter name of the same extension (its start, "…", a digest)
// with the run's mark, and given back, or reported, under the name it had.
TEST_F(TakenFilesTest, LongNamesAreTakenAndTakenAgainUnderTheNameTheyHad)
{
    const int lengths[] = {200, 201, 202, 217, 230, 236, 238, 255};
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        for (const QString &name : QDir(EndedRun::Folder()).entryList(QDir::Files)) {
            TTakenFile taken;
            if (TakeFile(EndedRun::Folder() + name, taken) != TTakeResult::Taken)
                std::_Exit(1);
        }
        EndedRun::End();
    }
    for (int bytes : lengths) {
        const QString name = NameOfBytes(bytes, QLatin1Char('a' + bytes % 26));
        ASSERT_EQ(QFile::encodeName(name).size(), bytes);
        Write(Folder + name, QByteArray::number(bytes));
    }
    EndedRun::Run(RunRegistry(), Folder);
    ASSERT_EQ(FilesToTake(Folder, {QStringLiteral("*.txt")}).size(), int(std::size(lengths)));

    const QRegularExpression shortened(QStringLiteral("^a?з+…[0-9a-f]{8}\\.txt~[a-z0-9]{16}-\\d+$"));
    for (const QString &file : FilesToTake(Folder, {QStringLiteral("*.txt")})) {
        TTakenFile taken;
        ASSERT_EQ(TakeFile(file, taken), TTakeResult::Taken) << file.toStdString();
        const QByteArray content = Read(taken.Path);
        const int bytes = content.toInt();
        SCOPED_TRACE(bytes);
        const QString name = NameOfBytes(bytes, QLatin1Char('a' + bytes % 26));
        EXPECT_TRUE(taken.Again);
        EXPECT_EQ(taken.Original, Folder + name);
        EXPECT_LE(QFile::encodeName(QFileInfo(taken.Path).fileName()).size(), 255);
        // Short names keep their names, longer ones are shortened.
        EXPECT_EQ(shortened.match(taken.Identity).hasMatch(), bytes > 201) << taken.Identity.toStdString();
        EXPECT_EQ(taken.Identity.startsWith(name + QLatin1Char('~')), bytes <= 201) << taken.Identity.toStdString();
        QString error;
        EXPECT_EQ(GiveBackFile(taken, error), Folder + name) << error.toStdString();
        EXPECT_EQ(Read(Folder + name), content);
    }
    EXPECT_EQ(Names(Folder).size(), int(std::size(lengths)));

    // Taken by this run, as the first run took them: each under a name the folder holds.
    for (const QString &file : FilesToTake(Folder, {QStringLiteral("*.txt")})) {
        TTakenFile taken;
        ASSERT_EQ(TakeFile(file, taken), TTakeResult::Taken) << file.toStdString();
        EXPECT_FALSE(taken.Again);
        EXPECT_EQ(taken.Original, file);
        EXPECT_EQ(taken.Path, Folder + taken.Identity);
    }
}

// A run's entry in the registry of runs goes once the run has ended and nothing it took is left: a
// file it left taken keeps it until a later run has finished that file; its unfinished new files go
// with it. Entries of runs still running and of older builds (which did not list where their runs made
// names) stay.
TEST_F(TakenFilesTest, AnEndedRunsEntryGoesWhenNothingItTookIsLeft)
{
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        TTakenFile taken;
        if (TakeFile(EndedRun::Folder() + QStringLiteral("a.txt"), taken) != TTakeResult::Taken)
            std::_Exit(1);
        TFileWriter unfinished(EndedRun::Folder() + QStringLiteral("../settings/setup.ini"));
        unfinished.Write("half");
        EndedRun::End();
    }
    const QString settings = Dir.filePath(QStringLiteral("settings/"));
    ASSERT_TRUE(QDir().mkpath(settings));
    Write(Folder + QStringLiteral("a.txt"), "a");
    Write(Folder + QStringLiteral("b.txt"), "b");
    TTakenFile own;
    ASSERT_EQ(TakeFile(Folder + QStringLiteral("b.txt"), own), TTakeResult::Taken); // this run's entry
    const QString registry = RunRegistry();
    Write(registry + QStringLiteral("olderbuild000000"), "");
    EndedRun::Run(registry, Folder);
    const QStringList entries = QDir(registry).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(entries.size(), 3) << entries.join(' ').toStdString();
    const QString left = FilesToTake(Folder, {QStringLiteral("a.txt")}).value(0);
    ASSERT_FALSE(left.isEmpty());
    const QString ended = QFileInfo(left).fileName().section(QLatin1Char('~'), 1).section(QLatin1Char('-'), 0, 0);
    ASSERT_TRUE(entries.contains(ended));

    ASSERT_EQ(Names(settings).size(), 1); // the run's unfinished write
    ForgetEndedRuns();
    EXPECT_EQ(QDir(registry).entryList(QDir::Files, QDir::Name), entries);
    TTakenFile taken;
    ASSERT_EQ(TakeFile(left, taken), TTakeResult::Taken);
    ForgetEndedRuns(); // taken again, not finished: the name still has the ended run's mark
    EXPECT_EQ(QDir(registry).entryList(QDir::Files, QDir::Name), entries);
    ASSERT_TRUE(QFile::remove(taken.Path));
    ForgetEndedRuns();
    QStringList kept = entries;
    kept.removeOne(ended);
    EXPECT_EQ(QDir(registry).entryList(QDir::Files, QDir::Name), kept);
    EXPECT_EQ(Names(settings), QStringList());
}
