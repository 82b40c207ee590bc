// Mutated price files of the line-per-value, quoted, described, header-led, named-column and CSV
// layouts never crash or hang a conversion; every run ends with its outcome line. Mutated settings
// files of the distributors' programs give a module that fails cleanly.
#include "DistributorFixture.h"
#include "support/FuzzMutate.h"
#include "exchange/distributors/ExpAHOLDINGUnit.h"
#include "exchange/distributors/ExpISKRAUnit.h"
#include "exchange/distributors/ExpKATRENUnit.h"
#include "exchange/distributors/ExpMEDCOMUnit.h"
#include "exchange/distributors/ExpNStarUnit.h"
#include "exchange/distributors/ExpPRAGMAUnit.h"

TEST_F(DistributorTest, MutatedProgramPriceFilesEndWithAnOutcome)
{
    const QString price = Path("price.txt");
    const QString efarm = Path("efarm/");
    WriteConvertIni({"[MEDCOM]", "InPriceFile=" + price, "[ISKRA]", "Version2010=1", "InPriceFile=" + price,
                     "[NSTAR]", "InPriceFile=" + price, "Format=;|", "[PRAGMA]", "ProgMargin=5", "ProgramPath=" + efarm,
                     "[KATREN]", "DateDir=" + Dir.path(), "FileName=" + price, "OEMConvert=1",
                     "Fields=GOODID;GOOD;VENDOR;PRICE;REST;MinPACK;MAXPACK;SALEBYAMOUNT;LIFETIME;VENDORID;REESTR;NDS",
                     "[AHOLDING]", "InPriceFile=" + price, "FormatPrice=0"});
    struct Seed {
        TDistributorModule *Module;
        QString File;
        QByteArray Bytes;
    };
    auto medcom = Make<TExpMEDCOM>();
    auto iskra = Make<TExpISKRA>();
    auto nstar = Make<TExpNStar>();
    auto pragma = Make<TExpPRAGMA>();
    auto katren = Make<TExpKATREN>();
    auto aholding = Make<TExpAHOLDING>();
    const QList<Seed> seeds{
        {medcom.get(), price, Cp1251Lines({"\"101\";\"Анальгин; таб\";\"Завод\";\"уп\";\"150,5\";\"12 шт\"", "102;Йод;З;фл;3.5;7"})},
        {iskra.get(), price, Cp1251Lines({"05.03.2010", "1", "Анальгин", "10,5", "7", "Завод", "x", "01.06.2027#a"})},
        {nstar.get(), price, Cp1251Lines({"Анальгин;Завод|10,5;12;A-1;98.25;10;5;01.06.2027"})},
        {pragma.get(), efarm + "eFarm.dat",
         Cp1251Lines({"1", "2", "3", "12.03.2010 14:05", "5", "101;Анальгин;Завод;уп;;;10,5;;12;"})},
        {katren.get(), price,
         CodePage::ToCp866("4711|Анальгин|Завод|45.50|120 уп|2|10|0|01.06.2026|77|0|10\r\nab|Йод|З|1,5|>1||||||||\r\n")},
        {aholding.get(), price,
         Cp1251Lines({"\"Код\",\"Название\"", "\"0815\",\"Капли \"Нос\" 10мл\",\"Фабрика\",\"10\",\"120\",\"40\",\"38,50\",\"x\",\"01.06.2026\",\"5\"",
                      "\"1\",\"Йод\",З,10 шт,5,6"})}};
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

TEST_F(DistributorTest, MutatedProgramSettingsFailCleanly)
{
    const QString katrenDir = Path("k/");
    const QString programDir = Path("a/");
    ASSERT_TRUE(QDir().mkpath(katrenDir + "in") && QDir().mkpath(programDir + "Bin") && QDir().mkpath(Path("orders")));
    WriteConvertIni({"[KATREN]", "DateDir=" + katrenDir, "LoadParamsFromINI=1", "[AHOLDING]", "ProgramPath=" + programDir,
                     "LoadParamsFromINI=1"});
    const QByteArray exchange = Cp1251Lines(
        {"[COMMON]", "AutoExport=0", "AutoImportDir=" + katrenDir + "in", "[export]", "FieldDelimiter=|",
         "Fields=GOODID;GOOD;\"VENDOR\";PRICE;;REST;MinPACK;VITAL", "FileName=" + Path("price.txt"), "FileFormat=TXT",
         "[import]", "FieldDelimiter=;", "DecimalDelimiter=,", "Fields=GOODID;AMOUNT;PRICE;LIFETIME;VENDORID;ITEMID;",
         "CommentFile=comment.txt"});
    const QByteArray connect = Cp1251Lines({"[Export]", "AutoExpPlImpOrd=0", "ImportOrderDir=" + Path("orders"),
                                            "ExportPriceOrderDir=" + Path(""), "Separator=,", "XXXSeparator=\""});
    WriteBytes(Path("price.txt"), Cp1251Lines({"1|Анальгин|З|10,5||5|2|0"}));
    WriteBytes(Path("price.csv"), Cp1251Lines({"h", "\"1\",\"Йод\",\"З\",\"уп\",\"5\",\"6\""}));
    TOrder order;
    order.PointName = QStringLiteral("Аптека");
    order.Comment = QStringLiteral("Срочно");
    AddOrderLine(order, "4711", "Анальгин", "Завод", 2, 1.5);
    // Written orders stay in the test's folder: a cut path may name any folder above it.
    const auto inside = [this](const QString &path) { return path.startsWith(Dir.path() + "/") && !path.contains(".."); };
    std::mt19937 random(2714);
    for (int i = 0; i < 300; ++i) {
        const bool katren = i % 2 == 0;
        WriteBytes(katren ? katrenDir + "exchange.ini" : programDir + "Bin/Connect.ini",
                   Mutate(katren ? exchange : connect, random, katren ? '|' : ','));
        std::unique_ptr<TDistributorModule> m;
        if (katren)
            m = std::make_unique<TExpKATREN>();
        else
            m = std::make_unique<TExpAHOLDING>();
        try {
            m->LoadSettings();
        } catch (const std::exception &) {
            // A file that cannot be written back: the module works with what was read.
        }
        Attach(*m, QStringLiteral("Модуль"));
        const QString target = katren ? static_cast<TExpKATREN *>(m.get())->OutOrderFile
                                      : static_cast<TExpAHOLDING *>(m.get())->OutOrderPath;
        if (inside(target) && (!katren || inside(static_cast<TExpKATREN *>(m.get())->impCommentFile))) {
            Log.clear();
            m->ExportOrder(order);
            ASSERT_FALSE(Log.isEmpty());
            EXPECT_TRUE(Log.constLast().Message.startsWith("Заказ ")) << i << " " << Log.constLast().Message.toStdString();
        }
        Log.clear();
        m->ImportPrice();
        ASSERT_FALSE(Log.isEmpty());
        const QString last = Log.constLast().Message;
        EXPECT_TRUE(last.startsWith("Прайс лист ") || last == "Файл не найден" ||
                    last.startsWith("Формат файла не поддерживается: ("))
            << i << " " << last.toStdString();
        EXPECT_FALSE(m->Busy());
    }
}
