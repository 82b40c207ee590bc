// The quoted semicolon files of the MEDCOM module.
#include "DistributorFixture.h"
#include "exchange/distributors/ExpMEDCOMUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// Each test writes the module's settings, builds a TExpMEDCOM from them, and compares its files
// and log with exact text. The settings must be written first, because the paths are already
// filled in when Make returns.
class MedcomTest : public DistributorTest {
protected:
    QString Program() const { return Path(QStringLiteral("medcom")); }
};

} // namespace

TEST_F(MedcomTest, FilesDefaultToTheProgramsFolders)
{
    WriteConvertIni({"[MEDCOM]", "ProgramPath=" + Program()});
    auto m = Make<TExpMEDCOM>();
    EXPECT_EQ(m->InPriceFile, Program() + "/export/price.txt");
    EXPECT_EQ(m->OutOrderPath, Program() + "/import/imp.txt");
    WriteConvertIni({"[MEDCOM]", "ProgramPath=" + Program(), "InPriceFile=/a/p.txt", "OutOrderPath=/b/o.txt"});
    auto n = Make<TExpMEDCOM>();
    EXPECT_EQ(n->InPriceFile, "/a/p.txt");
    EXPECT_EQ(n->OutOrderPath, "/b/o.txt");
}

TEST_F(MedcomTest, OrderFileQuotesEveryValue)
{
    WriteConvertIni({"[MEDCOM]", "ProgramPath=" + Program()});
    auto m = Make<TExpMEDCOM>(QStringLiteral("Медком"));
    TOrder order;
    AddOrderLine(order, " A-1 ", " Анальгин \"форте\" ", "Фармстандарт", 2, 12.5);
    AddOrderLine(order, "Б2", "Йод", "", 10, 3);
    // The import folder does not exist yet, so the export fails and logs that instead of creating
    // the folder.
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().value(0), "Каталог файла заказа не найден: " + m->OutOrderPath);

    QDir().mkpath(Program() + "/import");
    // Prices follow the global separator: 12.5 is written as 12,5 on the first pass and 12.5 on
    // the second, over the same file.
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        Log.clear();
        EXPECT_TRUE(m->ExportOrder(order));
        // Outer blanks are trimmed, quotes inside a name stay single, and an empty maker still
        // gets its pair of quotes.
        EXPECT_EQ(ReadBytes(m->OutOrderPath),
                  Cp1251Lines({"\"A-1\";\"Анальгин \"форте\"\";\"Фармстандарт\";\"2\";\"12" + QString(mark) + "5\"",
                               "\"Б2\";\"Йод\";\"\";\"10\";\"3\""}));
        EXPECT_EQ(Messages().constLast(), "Заказ экспортирован. 2 строк. (" + m->OutOrderPath + ")");
    }
    TOrder empty;
    // An order without lines succeeds and leaves the file empty, so nothing of the previous order
    // remains.
    EXPECT_TRUE(m->ExportOrder(empty));
    EXPECT_EQ(ReadBytes(m->OutOrderPath), QByteArray());
}

TEST_F(MedcomTest, ConvertsEveryLineAndLogsBadOnes)
{
    WriteConvertIni({"[MEDCOM]", "Margin=1.1", "ProgramPath=" + Program()});
    // Unquoted blanks split values too. The last line becomes "", Без, кода, "", "", abc, so the
    // price in fifth place is empty and gives 0, while abc lands in the quantity and gives an
    // empty field.
    WriteBytes(Program() + "/export/price.txt",
               Cp1251Lines({"\"101\";\"Анальгин; таб\";\"Фармстандарт\";\"уп\";\"150,5\";\"12 шт\"",
                            "  102;Йод;Завод;фл;3.5;7  ", "", "103;Короткая;строка", ";Без кода;;;abc;"}));
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        auto m = Make<TExpMEDCOM>(QStringLiteral("Медком"));
        Log.clear();
        m->ImportPrice();
        const QString m1 = mark == QLatin1Char(',') ? "165,55" : "165.55";
        const QString m2 = mark == QLatin1Char(',') ? "3,85" : "3.85";
        // Margin is a factor: 150.5 * 1.1 = 165.55 and 3.5 * 1.1 = 3.85. The semicolon inside the
        // quoted name becomes a blank, which keeps the output columns aligned.
        EXPECT_EQ(ReadBytes(Converted()),
                  Cp1251Lines({FileLines(Converted()).value(0), "101;Анальгин  таб;Фармстандарт;уп;12;" + m1 + ";;;;;;",
                               "102;Йод;Завод;фл;7;" + m2 + ";;;;;;", ";Без;кода;;;0;;;;;;"}));
        // A short line logs two entries, the message and then its values one per row. The blank
        // line therefore adds an empty second entry.
        EXPECT_EQ(Errors(), QStringList({"Количество значений в строке меньше 6 (  )", "",
                                         "Количество значений в строке меньше 6 ( 103;Короткая;строка )",
                                         "103\r\nКороткая\r\nстрока\r\n"}));
        EXPECT_EQ(Messages().constLast().left(31), "Прайс лист импортирован: 3 стро");
    }
}
