// Mutated price files of the distributors never crash or hang a conversion; every run ends with
// its outcome line.
#include "DistributorFixture.h"

#include <algorithm>
#include "exchange/distributors/ExpAGROUnit.h"
#include "exchange/distributors/ExpPROTEKUnit.h"
#include "exchange/distributors/ExpROSTAUnit.h"

#include <QRandomGenerator>

namespace {

// Damages valid price texts at random and checks that three text-reading modules still finish. The
// helper applies a few random edits to a copy of a good file; the test writes the result, asks one
// module for the price date and runs its import. The modules take turns, two on column-aligned
// text and one on text with sections, and each run must end in a known outcome line with the
// module idle.
QByteArray Mutate(QByteArray bytes, QRandomGenerator &rng)
{
    // The array has no terminator of its own, so sizeof counts exactly the listed bytes, including
    // the deliberate zero byte.
    static const char pieces[] = {';', '\r', '\n', ' ', '.', ',', '\0', '\xff', '[', ']', '0', '9'};
    const int edits = 1 + int(rng.bounded(8));
    for (int i = 0; i < edits; ++i) {
        // An empty array needs its own case because there is no position to draw; inserting at 0
        // can then fill it again.
        const int at = bytes.isEmpty() ? 0 : int(rng.bounded(bytes.size()));
        switch (rng.bounded(4)) {
        case 0: if (!bytes.isEmpty()) bytes[at] = char(rng.bounded(256)); break;
        case 1: bytes.insert(at, pieces[rng.bounded(int(sizeof pieces))]); break;
        case 2: bytes.remove(at, int(rng.bounded(16))); break;
        // Position 0 empties the file, so an empty price file is among the inputs.
        default: bytes.truncate(at); break;
        }
    }
    return bytes;
}

} // namespace

TEST_F(DistributorTest, MutatedPriceFilesEndWithAnOutcome)
{
    const QString price = Path("price.txt");
    // The AGRO widths match the aligned text below: 5 for "A1", 10 for the name, then 4, 8, 6, 4
    // and 10. The ROSTA widths cut the same lines at other places.
    WriteConvertIni({"[AGRO]", "Margin=1,2", "ProgramPath=" + Path("p/"), "InPriceFile=" + price, "inIdSize=5",
                     "inNameSize=10", "inQuantitySize=4", "inPrice1Size=8", "inProduserSize=6", "InUpakSize=4",
                     "inSrokSize=10",
                     "[ROSTA]", "InPriceFile=" + price, "inIdSize=3", "inNameSize=7", "inPrice1Size=6",
                     "inPackStockSize=4", "inReestrPriceSize=6",
                     "[PROTEK]", "InPriceFile=" + price});
    const QByteArray fixed = Cp1251Lines({"Прайс", "Прайс:  15.03.2024 09:30:45", "", "", "",
                                          "A1   Анальгин  12  10,50   Завод уп  01.06.2027", "B2   Forte x   3   7.2"});
    const QByteArray sectioned =
        Cp1251Lines({"[Header]", "x", "[Body]", "ab-12;Анальгин;Завод;уп;12 шт;10,25;01.06.27", "Y2;Йод;;;;3.5;"});
    auto agro = Make<TExpAGRO>();
    auto rosta = Make<TExpROSTA>();
    auto protek = Make<TExpPROTEK>();
    QRandomGenerator rng(2612);
    for (int i = 0; i < 300; ++i) {
        // The first cast gives the conditional a common type, as pointers to two sibling modules
        // have none.
        TDistributorModule *m = i % 3 == 0 ? static_cast<TDistributorModule *>(agro.get())
                                : i % 3 == 1 ? static_cast<TDistributorModule *>(rosta.get())
                                             : protek.get();
        WriteBytes(price, Mutate(i % 3 == 2 ? sectioned : fixed, rng));
        Log.clear();
        m->GetPriceDate();
        m->ImportPrice();
        // This must stop the test, since constLast on an empty list is undefined.
        ASSERT_FALSE(Log.isEmpty());
        const QString last = Log.constLast().Message;
        const QStringList known = m->PriceOutcomes();
        EXPECT_TRUE(std::any_of(known.cbegin(), known.cend(), [&](const QString &k) { return last.startsWith(k); }))
            << i << " " << last.toStdString();
        EXPECT_FALSE(m->Busy());
    }
}
