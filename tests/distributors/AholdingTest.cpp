// The AHOLDING module: settings from convert.ini or the program's Bin/Connect.ini, "order.csv" and
// "oahold.txt", both CSV price layouts.
#include "DistributorFixture.h"
#include "core/FileNames.h"
#include "exchange/distributors/ExpAHOLDINGUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// Settings flow one way here: Convert writes the [AHOLDING] section, and a module takes its values
// while Make builds it. A test that changes a key must therefore call Make again; an existing
// module keeps what it read.
class AholdingTest : public DistributorTest {
protected:
    // The folder paths end in a slash because the tests join file names straight onto them, as in
    // Program() + "Bin/Connect.ini".
    QString Program() const { return Path(QStringLiteral("ah/")); }
    QString Orders() const { return Path(QStringLiteral("ah/orders/")); }
    QString Price() const { return Path(QStringLiteral("ah/price.csv")); }
    // The three paths are always present and the given keys follow them. Each call replaces the
    // former settings, so a key that is not passed again falls back to its default.
    void Convert(const QStringList &keys)
    {
        WriteConvertIni(QStringList{"[AHOLDING]", "ProgramPath=" + Program(), "OutOrderPath=" + Orders(),
                                    "InPriceFile=" + Price()} +
                        keys);
    }
    // The values are chosen to show up in the output: both dates differ, the codes and the first
    // name carry outer blanks that must be trimmed, and the quotes inside that name must come
    // through as they are.
    void Fill(TOrder &order) const
    {
        order.PointName = QStringLiteral("Аптека №1");
        order.Comment = QStringLiteral("Срочно");
        order.DocDate = QDate(2026, 3, 2);
        order.PriceDate = QDate(2026, 3, 1);
        order.TotalSum = 92.6;
        AddOrderLine(order, " 4711 ", " Капли \"Нос\" ", "Фабрика", 2, 45.5);
        AddOrderLine(order, "Щ-2", "Йод", "", 1, 1.6);
        // Sums are set by hand and must agree with the other figures: 2 * 45.5 = 91, and 91 + 1.6
        // gives the TotalSum of 92.6.
        order.Lines[0]->Sum = 91;
        order.Lines[1]->Sum = 1.6;
    }
};

} // namespace

TEST_F(AholdingTest, SettingsComeFromConvertIniOrTheProgramsFile)
{
    {
        // Made before Convert has written a section, so the numbers stay 0 and the paths empty.
        // Once the section exists, a missing key gives 1 for the margin and both layouts.
        auto m = Make<TExpAHOLDING>();
        EXPECT_EQ(m->Margin, 0);
        EXPECT_EQ(m->FormatPrice, 0);
        EXPECT_EQ(m->FormatOrder, 0);
        EXPECT_TRUE(m->ParamsINIFile.isEmpty() && m->OutOrderPath.isEmpty() && m->InPriceFile.isEmpty());
    }
    Convert({});
    auto m = Make<TExpAHOLDING>();
    EXPECT_EQ(m->Margin, 1);
    EXPECT_EQ(m->FormatPrice, 1);
    EXPECT_EQ(m->FormatOrder, 1);
    EXPECT_EQ(m->ParamsINIFile, Program() + "Bin/Connect.ini");
    EXPECT_EQ(m->OutOrderPath, Orders());
    EXPECT_EQ(m->InPriceFile, Price());
    EXPECT_EQ(m->impSeparator, u',');
    EXPECT_EQ(m->impCostSeparator, u',');
    EXPECT_EQ(m->impXXXSeparator, u'"');
    // The blank before the semicolon is deliberate: it must be dropped and not become the
    // separator itself.
    Convert({"FormatPrice=0", "FormatOrder=3", "impSeparator= ;", "impCostSeparator=.", "impXXXSeparator='"});
    m = Make<TExpAHOLDING>();
    EXPECT_EQ(m->FormatPrice, 0);
    EXPECT_EQ(m->FormatOrder, 3);
    EXPECT_EQ(m->impSeparator, u';');
    EXPECT_EQ(m->impCostSeparator, u'.');
    EXPECT_EQ(m->impXXXSeparator, u'\'');

    // The program's file: its folders and separators, layout 0 for both files, automatic exchange on.
    const QString connect = Program() + "Bin/Connect.ini";
    // Each pair holds the line found in the program's file and the line expected there once the
    // module is made: 0 is raised to 1, a missing key is added as 1, and 2 is left alone.
    for (const auto &[value, written] : QList<QPair<QString, QString>>{{"AutoExpPlImpOrd=0", "AutoExpPlImpOrd=1"},
                                                                      {"", "AutoExpPlImpOrd=1"},
                                                                      {"AutoExpPlImpOrd=2", "AutoExpPlImpOrd=2"}}) {
        // The names take the program's side: the folder it imports orders from becomes
        // OutOrderPath, and the one it exports prices to becomes the folder of InPriceFile.
        // Neither value ends in a slash, so the module has to add it.
        QStringList lines{"[Export]", "ImportOrderDir=" + Path("in"), "ExportPriceOrderDir=" + Path("out"),
                          "Separator=;", "XXXSeparator='"};
        // Index 1 puts the key right after the [Export] heading, inside the section.
        if (!value.isEmpty())
            lines.insert(1, value);
        // Making the module can change this file, so each round writes it anew.
        WriteBytes(connect, Cp1251Lines(lines));
        // These keys contradict the program's file on purpose. The semicolon and the layouts of 0
        // expected below prove that convert.ini loses; only the cost separator, which the
        // program's file does not give, stays a comma.
        Convert({"LoadParamsFromINI=1", "FormatPrice=1", "FormatOrder=1", "impSeparator=|"});
        m = Make<TExpAHOLDING>();
        EXPECT_EQ(m->OutOrderPath, Path("in/"));
        EXPECT_EQ(m->InPriceFile, Path("out/price.csv"));
        EXPECT_EQ(m->impSeparator, u';');
        EXPECT_EQ(m->impCostSeparator, u',');
        EXPECT_EQ(m->impXXXSeparator, u'\'');
        EXPECT_EQ(m->FormatPrice, 0);
        EXPECT_EQ(m->FormatOrder, 0);
        // The filter returns every line with the key, so comparing with a one-element list also
        // rules out a second copy of it.
        EXPECT_EQ(FileLines(connect).filter("AutoExpPlImpOrd"), QStringList{written});
    }
    // Another source, or no program file: no folders, convert.ini's layouts.
    for (const QString &source : {QStringLiteral("2"), QStringLiteral("1")}) {
        if (source == "1")
            QFile::remove(connect);
        Convert({"LoadParamsFromINI=" + source});
        m = Make<TExpAHOLDING>();
        EXPECT_TRUE(m->OutOrderPath.isEmpty() && m->InPriceFile.isEmpty());
        EXPECT_EQ(m->FormatOrder, 1);
    }
}

TEST_F(AholdingTest, OrderFilesInBothLayouts)
{
    // The export does not create its folder; without this line it would fail like the missing
    // folder at the end of this test.
    QDir().mkpath(Orders());
    Convert({"FormatOrder=0"});
    auto m = Make<TExpAHOLDING>(QStringLiteral("Аптекахолдинг"));
    TOrder order;
    Fill(order);
    // order.csv follows the decimal mark of FormatSettings, so one module must write 45.5 first
    // with a point and then with a comma.
    for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        FormatSettings().DecimalSeparator = mark;
        Log.clear();
        Progress.clear();
        EXPECT_TRUE(m->ExportOrder(order));
        // The second line has a quantity of 1, so its price and its sum are the same text.
        const QString m1 = QString("1") + mark + "6";
        // Rows are numbered and the item codes do not appear. A whole sum has no decimals (91), an
        // empty maker keeps its quotes, and the inner quotes of the name are not doubled.
        EXPECT_EQ(ReadBytes(Orders() + "order.csv"),
                  Cp1251Lines({"\"Заказ\"", "\"Плательщик:Аптека №1\"", "\"Грузополучатель:Аптека №1\"",
                               "\"Дата заказа: 02.03.2026г. ( по прайс-листу от 01.03.2026г. )\"",
                               "\"Дата доставки:\"", "\"Цена:\"", "\"Сообщение:Срочно\"", "",
                               "\"№\",\"Название препарата\",\"Название производителя\",\"Количество\",\"Цена\",\"Сумма\"",
                               "\"1\",\"Капли \"Нос\"\",\"Фабрика\",\"2\",\"45" + QString(mark) + "5\",\"91\"",
                               "\"2\",\"Йод\",\"\",\"1\",\"" + m1 + "\",\"" + m1 + "\"",
                               "\"\",\"Итого: \",\"\",\"\",\"\",\"92" + QString(mark) + "6\""}));
        EXPECT_EQ(Messages(), QStringList({"Аптекахолдинг", "Каталог заказов: " + Orders(), "Заказ экспортирован. 2 строк."}));
        EXPECT_EQ(Progress, (QList<QPair<int, int>>{{1, 0}, {1, 0}, {1, 1}}));
    }
    // Without FormatOrder the layout is 1: one row per line in oahold.txt, with the trimmed code,
    // a tab and the quantity.
    Convert({});
    m = Make<TExpAHOLDING>();
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(Orders() + "oahold.txt"), Cp1251Lines({"4711\t2", "Щ-2\t1"}));

    // Without lines: an empty text file, a csv file with its heading and a zero total.
    TOrder empty;
    EXPECT_TRUE(m->ExportOrder(empty));
    EXPECT_EQ(ReadBytes(Orders() + "oahold.txt"), "");
    Convert({"FormatOrder=0"});
    m = Make<TExpAHOLDING>();
    EXPECT_TRUE(m->ExportOrder(empty));
    const QStringList lines = FileLines(Orders() + "order.csv");
    // Nine heading lines, counting the blank one and the column titles, plus the total row. Order
    // lines would start at index 9, where the total now stands.
    EXPECT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.value(9), "\"\",\"Итого: \",\"\",\"\",\"\",\"0\"");
    // Dates that were never set come out as day zero of the Delphi TDateTime calendar.
    EXPECT_EQ(lines.value(3), "\"Дата заказа: 30.12.1899г. ( по прайс-листу от 30.12.1899г. )\"");

    // A missing folder, or none configured: a failure, nothing written elsewhere.
    for (const QString &folder : {Path("gone/"), QString()}) {
        // Convert is not used here because it would add the valid order folder.
        WriteConvertIni({"[AHOLDING]", "OutOrderPath=" + folder});
        m = Make<TExpAHOLDING>();
        Log.clear();
        EXPECT_FALSE(m->ExportOrder(order));
        EXPECT_EQ(Errors().value(0), (folder.isEmpty() ? QStringLiteral("Каталог заказов не указан") : "Каталог заказов не найден: " + folder));
        EXPECT_TRUE(Errors().value(1).startsWith("Заказ не экспортирован (")) << Errors().value(1).toStdString();
        // With an empty folder the bare file name would land in the working directory, so that is
        // where this looks.
        EXPECT_FALSE(QFile::exists("oahold.txt"));
        EXPECT_FALSE(m->Busy());
    }
}

TEST_F(AholdingTest, PriceLayouts)
{
    const QString heading = "\"Код\",\"Название\"";
    // Input leaves out the heading and Output the SprPrice.Comment line; the loop adds both.
    // Errors must match in text and order.
    struct Case {
        int Layout;
        QStringList Input;
        QStringList Output;
        QStringList Errors;
    };
    // Columns count from 0. In layout 1 column 5 is the price: 40 * 1.1 = 44. Missing columns 7
    // and 8 are reported but the row is kept, as for A1. A missing column 0, 4 or 5 drops the row,
    // as for the empty line, C3 and D4. In B2 the blank in "10 шт" makes two columns, so the price
    // is read from "1" and becomes 1,1.
    const QList<Case> cases{
        {1,
         {"\"0815\",\"Парацетамол табл. 500мг №10\",\"Фабрика\",\"10\",\"120\",\"40\",\"38,50\",\"01.06.2026\",\"5\"",
          "\" A1 \",\"Капли \"Нос\" 10мл\",\"Завод; Юг\",\"уп\",\"шт 5\",\"12.50\",\"\"",
          // An unquoted blank splits a column and moves the later ones.
          "\"B2\",\"Йод\",\"Завод\",10 шт,\"1\",\"2\",\"3\",\"4\",\"5\"",
          "\"C3\",\"Мазь\",\"З\"", "", "\"D4\",\"Гель\",\"З\",\"1\",\"2\""},
         {"0815;Парацетамол табл. 500мг №10;Фабрика;10;120;44;;38,5;01.06.2026;;;5;;",
          "A1;Капли  Нос  10мл;Завод  Юг;уп;;13,75;;0;;;;;;",
          "B2;Йод;Завод;10;;1,1;;2;3;;;4;;"},
         {"Нет столбца 7 Срок годности (7) ( \" A1 \",\"Капли \"Нос\" 10мл\",\"Завод; Юг\",\"уп\",\"шт 5\",\"12.50\",\"\" )",
          "Нет столбца 8 Мин. партия тов (8) ( \" A1 \",\"Капли \"Нос\" 10мл\",\"Завод; Юг\",\"уп\",\"шт 5\",\"12.50\",\"\" )",
          "Нет столбца 3 Количество в упаковке (3) ( \"C3\",\"Мазь\",\"З\" )",
          "Нет столбца 4 ( \"C3\",\"Мазь\",\"З\" )",
          "Нет столбца 0 (  )",
          "Нет столбца 5 ( \"D4\",\"Гель\",\"З\",\"1\",\"2\" )"}},
        {0,
         {"\"1\",\"Анальгин\",\"Завод\",\"уп\",\"7\",\"10\",\"9\",\"x\",\"01.01.2027\",\"3\",\"лишнее\"",
          "\"2\",\"Йод\",\"Завод\",\"уп\",\"7\",\"10\",\"9\",\"x\",\"01.01.2027\""},
         {"1;Анальгин;Завод;уп;7;11;;9;01.01.2027;;;3;;", "2;Йод;Завод;уп;7;11;;9;01.01.2027;;;;;"},
         {"Нет столбца 9 Мин. партия тов (9) ( \"2\",\"Йод\",\"Завод\",\"уп\",\"7\",\"10\",\"9\",\"x\",\"01.01.2027\" )"}}};
    // Layout 0 reads the date from column 8 and the minimum batch from column 9; column 7 ("x")
    // and the surplus column 10 leave no trace in the output. The second row lacks column 9, which
    // is reported without losing the row.
    for (const Case &c : cases) {
        WriteBytes(Price(), Cp1251Lines(QStringList{heading} + c.Input));
        // The file's date is set after writing, since it supplies both the comment line of the
        // output and the date in the last message.
        SetFileDate(Price(), QDateTime(QDate(2026, 5, 4), QTime(9, 8, 7)));
        Convert({"Margin=1,1", "FormatPrice=" + QString::number(c.Layout)});
        auto m = Make<TExpAHOLDING>(QStringLiteral("Аптекахолдинг"));
        Log.clear();
        m->ImportPrice();
        EXPECT_EQ(ReadBytes(Converted()), Cp1251Lines(QStringList{"SprPrice.Comment=04.05.2026 09:08:07"} + c.Output));
        EXPECT_EQ(Errors(), c.Errors); // the program's INI is not looked for (LoadParamsFromINI=0)
        // The count is of rows written, not read: in layout 1 three of the six input rows survive.
        EXPECT_EQ(Messages().constLast(),
                  "Прайс лист импортирован: " + QString::number(c.Output.size()) + " строк, от 04.05.2026");
    }
    // Only the heading; then a missing file.
    WriteBytes(Price(), Cp1251Lines({heading}));
    // convert.ini still holds the last case's settings, which is why the log below shows a margin
    // of 1,1 and price layout 0.
    auto m = Make<TExpAHOLDING>(QStringLiteral("Аптекахолдинг"));
    Log.clear();
    m->ImportPrice();
    EXPECT_EQ(FileLines(Converted()).size(), 1);
    EXPECT_TRUE(Messages().constLast().startsWith("Прайс лист импортирован: 0 строк"));
    QFile::remove(Price());
    // The previous import left this file behind; it has to go, or the final check could not tell
    // whether the failed import wrote anything.
    QFile::remove(Converted());
    Log.clear();
    m->ImportPrice();
    EXPECT_EQ(Messages(), QStringList({"Аптекахолдинг (" + Price() + ")",
                                       "Настройки из INI-файла программы (LoadParamsFromINI): 0", "Наценка (Margin): 1,1",
                                       "Формат прайс-листа (FormatPrice): 0", "Формат заказа (FormatOrder): 1",
                                       "Каталог программы: " + Program(), "Файл прайс-листа не найден: " + Price(),
                                       "Разделитель полей (Separator): [,]",
                                       "Разделитель дробной части цены (CostSeparator): [,]", "Кавычки (QuoteChar): [\"]",
                                       "Файл не найден"}));
    EXPECT_FALSE(QFile::exists(Converted()));
}

TEST_F(AholdingTest, OrderFileCarriesKopecksNeverAFloatTail)
{
    // Sums as an order added them up before, with their binary tails, and a price of three decimals.
    QDir().mkpath(Orders());
    Convert({"FormatOrder=0"});
    auto m = Make<TExpAHOLDING>();
    TOrder order;
    AddOrderLine(order, "1", "Аспирин", "Байер", 3, 0.335);
    order.Lines[0]->Sum = 3 * 0.335;  // 1.0050000000000001
    // Far from the sum of the single line, so the total row must come from TotalSum and not from
    // adding up the lines.
    order.TotalSum = 80510.5599999999; // the oracle: 8051056 kopecks
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    ASSERT_TRUE(m->ExportOrder(order));
    const QStringList lines = FileLines(Orders() + "order.csv");
    // Rounding is to two decimals, half upwards: 0.335 gives 0,34 and 1.005 gives 1,01. Index 9 is
    // the first row after the nine heading lines.
    EXPECT_EQ(lines.value(9), "\"1\",\"Аспирин\",\"Байер\",\"3\",\"0,34\",\"1,01\"");
    EXPECT_EQ(lines.value(10), "\"\",\"Итого: \",\"\",\"\",\"\",\"80510,56\"");
}
