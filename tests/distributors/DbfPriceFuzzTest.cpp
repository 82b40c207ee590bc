// Mutated dBase price tables of the distributors never crash or hang a conversion; every run ends
// with its outcome line and leaves the table's date as it was.
#include "DbfTables.h"
#include "DistributorFixture.h"

#include <algorithm>
#include "core/FileNames.h"
#include "support/FuzzMutate.h"
#include "exchange/distributors/ExpALEXUnit.h"
#include "exchange/distributors/ExpORIOLAUnit.h"
#include "exchange/distributors/ExpSIAUnit.h"

// Feeds damaged dBase tables to three distributor modules that all read the same path. Each round
// picks a module and a table, mutates the bytes, writes them with a fixed file date, then asks for
// the price date and runs the import. Whatever the damage, the last log line must start with one
// of the module's known outcomes, the file date must be unchanged and the module must be idle
// again.
TEST_F(DistributorTest, MutatedDbasePriceTablesEndWithAnOutcome)
{
    const QString price = Path("price.dbf");
    WriteConvertIni({"[ALEX]", "InPriceFile=" + price, "[SIA]", "InPriceFile=" + price, "[ORIOLA]",
                     "InPriceFile=" + price});
    const auto oem = [](const char *s) { return CodePage::ToCp866(QString::fromUtf8(s)); };
    const QList<TDbfColumn> columns{{"KOD", 'C', 6},  {"NAME", 'C', 20}, {"PROIZV", 'C', 12}, {"CENA", 'N', 10, 2},
                                    {"SROK", 'D', 8}, {"OST", 'N', 8, 1}, {"UPAK", 'C', 6},    {"OK", 'L', 1},
                                    {"X", 'F', 6, 2}, {"KODPR", 'N', 6}, {"NAME2", 'C', 20},  {"PR2", 'C', 12}};
    const QList<QList<QByteArray>> records{
        {"A1", oem("Анальгин"), oem("Завод"), "10.50", "20270601", "12.5", "10", "T", "1.25", "77", oem("Йод"), "x"},
        {"B2", oem("Бинт;стер."), "", "3", "", "", "", "", "", "", oem("Вата"), ""}};
    const QByteArray tables[] = {DbfTable(columns, records, 0x26),
                                 DbfTable(columns, records, 0x65, QDate(2024, 3, 15), TDbfMaker::VisualFoxPro)};
    auto alex = Make<TExpALEX>();
    auto sia = Make<TExpSIA>();
    auto oriola = Make<TExpOriola>();
    TDistributorModule *modules[] = {alex.get(), sia.get(), oriola.get()};
    const QDateTime stamp(QDate(2024, 3, 15), QTime(9, 30, 45));
    // The fixed seed gives the same sequence on each run, so the round number in a failure message
    // is enough to find its input.
    std::mt19937 random(2714);
    for (int i = 0; i < 300; ++i) {
        // Three rounds in a row share a table, one for each module: rounds 0 to 2 take the dBase
        // III table, 3 to 5 the FoxPro one.
        const QByteArray &table = tables[(i / 3) % 2];
        QByteArray bytes = Mutate(table, random);
        // Header fields that steer the reader: record count, header and record size, field sizes, the
        // terminator after the twelve descriptors and the byte after it.
        if (i % 2 == 0) {
            // Descriptors follow the 32-byte header, with the field size at byte 16 of each: 32 +
            // 16 = 48 for the first field, then 80 and 112. Twelve descriptors end at 32 * 13 =
            // 416.
            static const int offsets[] = {4, 5, 7, 8, 9, 10, 11, 48, 80, 112, 416, 417};
            const int at = offsets[random() % std::size(offsets)];
            // Mutate may already have cut the table shorter than this offset.
            if (at < bytes.size())
                bytes[at] = char(random() % 256);
        }
        WriteBytes(price, bytes);
        // Writing the file changes its date, so the stamp has to be set afterwards.
        SetFileDate(price, stamp);
        TDistributorModule *m = modules[i % 3];
        Log.clear();
        m->GetPriceDate();
        m->ImportPrice();
        ASSERT_FALSE(Log.isEmpty());
        const QString last = Log.constLast().Message;
        const QStringList known = m->PriceOutcomes();
        EXPECT_TRUE(std::any_of(known.cbegin(), known.cend(), [&](const QString &k) { return last.startsWith(k); }))
            << i << " " << last.toStdString();
        EXPECT_EQ(GetFileDate(price), stamp) << i;
        EXPECT_FALSE(m->Busy());
    }
}
