// Two workstations importing the order files of one folder at once: the real program in two program
// folders of its own, both started with "IO" on one database (through the server in server mode, else
// the engine's shared mode). Every order is stored once, and every file ends removed, left in the
// folder or in rejected/, once.
#include "ProgramWorkstation.h"
#include "core/CodePage.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class SharedOrderImportTest : public ::testing::Test {
protected:
    QString ReadFile(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    }
    void WriteLines(const QString &Path, const QStringList &Lines)
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // Statements on the database, committed; the connection is closed again.
    void Exec(const QString &Database, const QStringList &Statements)
    {
        TIBDatabase db;
        TestDatabase::Connect(db, Database);
        TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        TIBQuery q(&db, &tr);
        for (const QString &sql : Statements) {
            q.SetSQL(sql);
            q.ExecSQL();
        }
        tr.Commit();
        db.Close();
    }
    QList<int> Column(const QString &Database, const QString &Sql)
    {
        TIBDatabase db;
        TestDatabase::Connect(db, Database);
        TIBTransaction tr(&db, {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
        TIBQuery q(&db, &tr);
        q.SetSQL(Sql);
        QList<int> values;
        for (q.Open(); !q.Eof(); q.Next())
            values << q.Fields(0).AsInteger();
        q.Close();
        tr.Commit();
        db.Close();
        std::sort(values.begin(), values.end());
        return values;
    }
};

} // namespace

// Each case: files that store whole (removed), files with a line not taken (stored, moved to
// rejected/) and files of an unknown receiving point (nothing stored, left in the folder). Each file
// orders its own quantity, so that every stored order is known by it.
TEST_F(SharedOrderImportTest, TwoRunsAtOnceStoreEveryOrderOnce)
{
    const struct {
        const char *Name;
        int Whole, Partly, Unknown;
    } cases[] = {
        {"one file", 1, 0, 0},
        {"twenty files", 16, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dataDir, ordersDir;
        const QString database = TestDatabase::Create(dataDir.path());
        Exec(database, {QStringLiteral("insert into SUPPLIER (ID, NAME, SACTIVE) values (7, 'Протек', 1)"),
                        QStringLiteral("update or insert into POINTS (ID, NAME, DEFAULTPOINT) values (1, 'Аптека', 1) "
                                       "matching (ID)"),
                        QStringLiteral("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, PRICE, INLASTPRICE) "
                                       "values (1, 7, 'A-1', 'Анальгин', 12.5, 1)")});
        const QString orders = ordersDir.path() + QStringLiteral("/");
        QList<int> stored;
        QStringList rejected, kept;
        int n = 0;
        for (int i = 0; i < c.Whole + c.Partly + c.Unknown; ++i) {
            const QString name = QStringLiteral("order%1.txt").arg(++n, 2, 10, QLatin1Char('0'));
            const int quantity = 100 + n;
            QStringList lines{QStringLiteral("1;7"), QStringLiteral("A-1;%1").arg(quantity)};
            if (i < c.Whole) {
                stored << quantity;
            } else if (i < c.Whole + c.Partly) {
                lines << QStringLiteral("ZZZ;1");
                stored << quantity;
                rejected << name;
            } else {
                lines[0] = QStringLiteral("999;7");
                kept << name;
            }
            WriteLines(orders + name, lines);
        }

        QTemporaryDir folderA, folderB;
        QProcess a, b;
        StartWorkstation(a, folderA, database, {QStringLiteral("IO"), orders});
        StartWorkstation(b, folderB, database, {QStringLiteral("IO"), orders});
        bool failed = false;
        for (QProcess *workstation : {&a, &b}) {
            ASSERT_TRUE(workstation->waitForFinished(300000)) << "a workstation did not end";
            EXPECT_EQ(workstation->exitStatus(), QProcess::NormalExit);
            // 2: a file not stored (one of an unknown point)
            EXPECT_TRUE(workstation->exitCode() == 0 || workstation->exitCode() == 2) << workstation->exitCode();
            failed = failed || workstation->exitCode() == 2;
        }
        EXPECT_EQ(failed, !kept.isEmpty());
        const QString logs = ReadFile(folderA.filePath(QStringLiteral("ImpExpLog.txt"))) + QStringLiteral("\n----\n") +
                             ReadFile(folderB.filePath(QStringLiteral("ImpExpLog.txt")));
        for (const QTemporaryDir *folder : {&folderA, &folderB})
            EXPECT_EQ(ReadFile(folder->filePath(QStringLiteral("ErrorLog.txt"))), QString());

        EXPECT_EQ(Column(database, QStringLiteral("select QUANTITY from ORDER_BODY")), stored) << logs.toStdString();
        EXPECT_EQ(Column(database, QStringLiteral("select count(*) from ORDER_HEADER group by ORDERID")),
                  QList<int>(stored.size(), 1));
        EXPECT_EQ(QDir(orders).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept) << logs.toStdString();
        EXPECT_EQ(QDir(orders + QStringLiteral("rejected")).entryList(QDir::Files | QDir::Hidden, QDir::Name), rejected)
            << logs.toStdString();
        EXPECT_FALSE(logs.contains(QStringLiteral("Файл не удалён"))) << logs.toStdString();
        EXPECT_FALSE(logs.contains(QStringLiteral("Не удалось переместить"))) << logs.toStdString();
    }
}
