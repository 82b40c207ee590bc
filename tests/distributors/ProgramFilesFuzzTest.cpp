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

#include <QRegularExpression>
#include <algorithm>

// Two seeded fuzz loops drive the distributor modules with damaged input and judge each round by
// the log. The first cycles six modules over mutated price files, 400 rounds in all. The second
// mutates the settings files of two modules, makes a new module each round, and lets it export an
// order and import a price. A round passes when the last message starts with one of the module's
// own outcomes and the module is no longer busy. The log is shared by all modules, so it is
// cleared before each step whose last message is checked.
TEST_F(DistributorTest, MutatedProgramPriceFilesEndWithAnOutcome)
{
    // Five of the six seeds use this one path. That works because each round writes the file anew
    // just before its module reads it.
    const QString price = Path("price.txt");
    const QString efarm = Path("efarm/");
    WriteConvertIni({"[MEDCOM]", "InPriceFile=" + price, "[ISKRA]", "Version2010=1", "InPriceFile=" + price,
                     "[NSTAR]", "InPriceFile=" + price, "Format=;|", "[PRAGMA]", "ProgMargin=5", "ProgramPath=" + efarm,
                     "[KATREN]", "DateDir=" + Dir.path(), "FileName=" + price, "OEMConvert=1",
                     "Fields=GOODID;GOOD;VENDOR;PRICE;REST;MinPACK;MAXPACK;SALEBYAMOUNT;LIFETIME;VENDORID;REESTR;NDS",
                     "[AHOLDING]", "InPriceFile=" + price, "FormatPrice=0"});
    // Module is borrowed: the smart pointers below own the modules and outlive the list. Bytes
    // stays unchanged, so each round mutates the original content and damage does not pile up.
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
    // The seeds mix regular records with odd ones, such as unquoted values, a point as decimal
    // mark, inner quotes and a code without digits. The KATREN bytes are in code page 866 and its
    // section sets OEMConvert=1; the others are in 1251.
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
    // The constant seed gives the same mutations on each run, so the round number printed on
    // failure finds the case again. One generator serves all rounds: starting the loop at a later
    // i would give other bytes.
    std::mt19937 random(2812);
    for (int i = 0; i < 400; ++i) {
        const Seed &seed = seeds[i % seeds.size()];
        WriteBytes(seed.File, Mutate(seed.Bytes, random));
        Log.clear();
        // The date is read from the same damaged file before the import. Its result is not used;
        // the call just has to return.
        seed.Module->GetPriceDate();
        seed.Module->ImportPrice();
        ASSERT_FALSE(Log.isEmpty());
        const QString last = Log.constLast().Message;
        // Outcomes are compared by their beginnings because the messages go on with details such
        // as row counts or an error text.
        const QStringList known = seed.Module->PriceOutcomes();
        EXPECT_TRUE(std::any_of(known.cbegin(), known.cend(), [&](const QString &k) { return last.startsWith(k); }))
            << i << " " << last.toStdString();
        EXPECT_FALSE(seed.Module->Busy());
    }
}

// The settings name folders: they are mutated with a stand-in for the program folder, which takes its place
// afterwards, so that the same mutations run whatever the folder's name. Two folders of different name
// lengths give the same outcomes.
TEST_F(DistributorTest, MutatedProgramSettingsFailCleanly)
{
    const QString root = QStringLiteral("%ROOT%");
    const auto run = [&](const QString &Folder) {
        QStringList outcomes;
        const QString here = Folder + "/";
        // The copy is needed because replace() edits in place, and the argument must keep its
        // placeholder. A placeholder cut by a mutation no longer matches and stays in the text as
        // it is.
        const auto place = [&](const QByteArray &Bytes) { return QByteArray(Bytes).replace(root.toUtf8(), Folder.toUtf8()); };
        Vars->AppPath = here;
        EXPECT_TRUE(QDir().mkpath(here + "k/in") && QDir().mkpath(here + "a/Bin") && QDir().mkpath(here + "orders"));
        WriteBytes(here + "convert.ini", Cp1251Lines({"[KATREN]", "DateDir=" + here + "k/", "LoadParamsFromINI=1",
                                                      "[AHOLDING]", "ProgramPath=" + here + "a/", "LoadParamsFromINI=1"}));
        // These two templates hold the placeholder, while convert.ini above has the real folder:
        // convert.ini is not mutated, so its length cannot shift any mutation.
        const QByteArray exchange = Cp1251Lines(
            {"[COMMON]", "AutoExport=0", "AutoImportDir=" + root + "/k/in", "[export]", "FieldDelimiter=|",
             "Fields=GOODID;GOOD;\"VENDOR\";PRICE;;REST;MinPACK;VITAL", "FileName=" + root + "/price.txt",
             "FileFormat=TXT", "[import]", "FieldDelimiter=;", "DecimalDelimiter=,",
             "Fields=GOODID;AMOUNT;PRICE;LIFETIME;VENDORID;ITEMID;", "CommentFile=comment.txt"});
        const QByteArray connect = Cp1251Lines({"[Export]", "AutoExpPlImpOrd=0", "ImportOrderDir=" + root + "/orders",
                                                "ExportPriceOrderDir=" + root + "/", "Separator=,", "XXXSeparator=\""});
        WriteBytes(here + "price.txt", Cp1251Lines({"1|Анальгин|З|10,5||5|2|0"}));
        WriteBytes(here + "price.csv", Cp1251Lines({"h", "\"1\",\"Йод\",\"З\",\"уп\",\"5\",\"6\""}));
        TOrder order;
        order.PointName = QStringLiteral("Аптека");
        order.Comment = QStringLiteral("Срочно");
        AddOrderLine(order, "4711", "Анальгин", "Завод", 2, 1.5);
        // Written orders stay in the test's folder: a cut path may name any folder above it.
        const auto inside = [&](const QString &path) { return path.startsWith(here) && !path.contains(".."); };
        // Created inside the lambda so that both runs draw the same sequence. A generator shared
        // by the runs would make their outcomes differ.
        std::mt19937 random(2714);
        for (int i = 0; i < 300; ++i) {
            const bool katren = i % 2 == 0;
            // The order matters: mutate first, then put the folder in. The other way round, the
            // bytes to mutate would depend on the length of the folder's name.
            WriteBytes(katren ? here + "k/exchange.ini" : here + "a/Bin/Connect.ini",
                       place(Mutate(katren ? exchange : connect, random, katren ? '|' : ',')));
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
            // The casts are valid because the same flag chose the type created above.
            const QString target = katren ? static_cast<TExpKATREN *>(m.get())->OutOrderFile
                                          : static_cast<TExpAHOLDING *>(m.get())->OutOrderPath;
            if (inside(target) && (!katren || inside(static_cast<TExpKATREN *>(m.get())->impCommentFile))) {
                Log.clear();
                m->ExportOrder(order);
                // EXPECT with an if is used since ASSERT needs a function returning void, and this
                // lambda returns a list. The if keeps constLast() off an empty log.
                EXPECT_FALSE(Log.isEmpty());
                if (!Log.isEmpty()) {
                    EXPECT_TRUE(Log.constLast().Message.startsWith("Заказ ")) << i << " " << Log.constLast().Message.toStdString();
                    // The folder is turned back into the placeholder, or messages that quote a
                    // path could not match between the runs.
                    outcomes << QString(Log.constLast().Message).replace(Folder, root);
                }
            }
            Log.clear();
            m->ImportPrice();
            EXPECT_FALSE(Log.isEmpty());
            const QString last = Log.isEmpty() ? QString() : Log.constLast().Message;
            const QStringList known = m->PriceOutcomes();
            EXPECT_TRUE(std::any_of(known.cbegin(), known.cend(), [&](const QString &k) { return last.startsWith(k); }))
                << i << " " << last.toStdString();
            EXPECT_FALSE(m->Busy());
            outcomes << QString(last).replace(Folder, root);
        }
        return outcomes;
    };
    const QStringList shortName = run(Path("a"));
    const QStringList longName = run(Path("a-folder-of-a-much-longer-name-than-the-other-one"));
    // Each round adds one price outcome, and a round whose order was exported adds one more that
    // starts with "Заказ ". With 100 exported orders the list would have 400 entries.
    EXPECT_EQ(shortName.size(), 300 + shortName.filter(QRegularExpression("^Заказ ")).size());
    EXPECT_EQ(shortName, longName);
}
