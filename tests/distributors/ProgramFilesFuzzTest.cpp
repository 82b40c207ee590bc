// Mutated price files of the line-per-value, quoted, described and header-led layouts never crash
// or hang a conversion; every run ends with its outcome line.
#include "DistributorFixture.h"
#include "support/FuzzMutate.h"
#include "exchange/distributors/ExpISKRAUnit.h"
#include "exchange/distributors/ExpMEDCOMUnit.h"
#include "exchange/distributors/ExpNStarUnit.h"
#include "exchange/distributors/ExpPRAGMAUnit.h"

TEST_F(DistributorTest, MutatedProgramPriceFilesEndWithAnOutcome)
{
    const QString price = Path("price.txt");
    const QString efarm = Path("efarm/");
    WriteConvertIni({"[MEDCOM]", "InPriceFile=" + price, "[ISKRA]", "Version2010=1", "InPriceFile=" + price,
                     "[NSTAR]", "InPriceFile=" + price, "Format=;|", "[PRAGMA]", "ProgMargin=5", "ProgramPath=" + efarm});
    struct Seed {
        TDistributorModule *Module;
        QString File;
        QByteArray Bytes;
    };
    auto medcom = Make<TExpMEDCOM>();
    auto iskra = Make<TExpISKRA>();
    auto nstar = Make<TExpNStar>();
    auto pragma = Make<TExpPRAGMA>();
    const QList<Seed> seeds{
        {medcom.get(), price, Cp1251Lines({"\"101\";\"Анальгин; таб\";\"Завод\";\"уп\";\"150,5\";\"12 шт\"", "102;Йод;З;фл;3.5;7"})},
        {iskra.get(), price, Cp1251Lines({"05.03.2010", "1", "Анальгин", "10,5", "7", "Завод", "x", "01.06.2027#a"})},
        {nstar.get(), price, Cp1251Lines({"Анальгин;Завод|10,5;12;A-1;98.25;10;5;01.06.2027"})},
        {pragma.get(), efarm + "eFarm.dat",
         Cp1251Lines({"1", "2", "3", "12.03.2010 14:05", "5", "101;Анальгин;Завод;уп;;;10,5;;12;"})}};
    std::mt19937 random(2812);
    for (int i = 0; i < 400; ++i) {
        const Seed &seed = seeds[i % seeds.size()];
        WriteBytes(seed.File, Mutate(seed.Bytes, random));
        Log.clear();
        seed.Module->GetPriceDate();
        seed.Module->ImportPrice();
        ASSERT_FALSE(Log.isEmpty());
        const QString last = Log.constLast().Message;
        EXPECT_TRUE(last.startsWith("Прайс лист импортирован: ") || last.startsWith("Прайс лист не импортирован: "))
            << i << " " << last.toStdString();
        EXPECT_FALSE(seed.Module->Busy());
    }
}
