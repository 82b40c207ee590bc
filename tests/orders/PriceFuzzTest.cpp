// Mutated price files: every load ends with a clear outcome in the log, never a crash or a hang;
// a line of millions of separators is read without cutting it whole.
#include "PriceFixture.h"
#include "support/FuzzMutate.h"
#include "support/PeakMemory.h"

#include <QElapsedTimer>
#include <random>

using PriceFuzz = PriceFixture;

TEST_F(PriceFuzz, MutatedFilesEndWithAnOutcome)
{
    const QByteArray seed = CodePage::ToCp1251(
        Header + "\r\n"
                 "A-1;Аспирин таб. 500мг №10;Байер;уп;15;12,5;;0;01.06.2026;77;x;5;10;3\r\n"
                 "B-2;Цитрамон П таб.;Фармстандарт;шт;3 шт;7.25;1;0;01.06.26;8;;2;4;9;лишнее\r\n"
                 "C;Анальгин;З;уп;1;2;;12.5;;4\r\n"
                 "D;Но-шпа;З;уп;1;2;;;\r\n");
    std::mt19937 random(20261214);
    const QString path = Dir.filePath("fuzz.txt");
    size_t rowsRead = 0;
    int saved = 0;
    for (int round = 0; round < 250; ++round) {
        const QByteArray bytes = Mutate(seed, random);
        SCOPED_TRACE(bytes.toPercentEncoding().toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Log.clear();
        Module->ImportSprPrice(path, round % 2 ? 7 : 9);
        ASSERT_FALSE(Log.isEmpty());
        const QString last = Log.last().Message;
        EXPECT_TRUE(last.startsWith("Прайс-листа записан в БД (") || last.startsWith("Прайс-листа не записан в БД (") ||
                    last.startsWith("Прайс-лист не загружен: "))
            << last.toStdString();
        rowsRead += Module->Rows.size();
        saved += last.startsWith("Прайс-листа записан") ? 1 : 0;
        EXPECT_LE(Module->Rows.size(), size_t(bytes.count('\n') + bytes.count('\r') + 1));
        for (const auto &row : Module->Rows) {
            EXPECT_FALSE(row->Name().isEmpty());
            EXPECT_LE(row->Code().size(), 50);
        }
        ASSERT_FALSE(DB->IBTransactionWrite.InTransaction());
    }
    // The mutations leave most files loadable: the run reaches the database.
    EXPECT_GT(saved, 100);
    EXPECT_GT(rowsRead, 250u);
}

TEST_F(PriceFuzz, LineOfMillionsOfSeparators)
{
    const QString path = Dir.filePath("huge.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(CodePage::ToCp1251(Header + "\r\n"));
    f.write(QByteArray(50 * 1024 * 1024, ';'));
    f.write("\r\nA;Анальгин;З;уп;1;2;;;;4\r\n");
    f.close();
    const long before = PeakMemoryMb();
    QElapsedTimer clock;
    clock.start();
    Module->ImportSprPrice(path, 7);
    EXPECT_LT(clock.elapsed(), 60000);
    // The file, one decoded line and little else.
    if (MemoryBoundsApply) {
        EXPECT_LT(PeakMemoryMb() - before, 400);
    }
    // The long line's empty price is told once, with its line.
    EXPECT_LE(Errors().size(), 2) << Errors().join("\n").left(300).toStdString();
    ASSERT_EQ(Module->Rows.size(), 1u); // the empty name of the long line drops it
    EXPECT_TRUE(Messages().contains("Прайс-листа записан в БД (1)"));
}
