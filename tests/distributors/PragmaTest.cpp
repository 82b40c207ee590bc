// The numbered order documents and eFarm.dat of the PRAGMA module.
#include "DistributorFixture.h"
#include "core/IniFile.h"
#include "exchange/distributors/ExpPRAGMAUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// The module keeps its order number in the program's own eFarm.ini, so these tests check that file
// as well as the documents and the converted price. An order takes its number from there, writes a
// document named after it, and leaves the next number behind.
class PragmaTest : public DistributorTest {
protected:
    QString Program() const { return Path(QStringLiteral("efarm/")); }
    QString ProgramIni() const { return Program() + "eFarm.ini"; }
    // The ini is opened again on each call, so the value comes from disk and not from the module.
    // -1 means there is no counter.
    int Counter() const { return TIniFile(ProgramIni()).ReadInteger("COUNTERS", "OrderCounter", -1); }
};

} // namespace

TEST_F(PragmaTest, FactorComesFromConvertIniOrTheProgramsFile)
{
    struct Case {
        QStringList Convert;
        QByteArray ProgramIni; // empty: no file
        double Factor;
    };
    // Values are percentages turned into factors: 5 gives 1 + 5/100 = 1.05. ProgMargin in
    // convert.ini wins over Factor. A program file without Factor gives 1.01, but no file at all
    // gives 1.
    const QList<Case> cases{{{"ProgMargin=5"}, "[PERSONAL]\r\nFactor=3\r\n", 1.05},
                            {{}, "[PERSONAL]\r\nFactor=3\r\n", 1.03},
                            {{}, "[PERSONAL]\r\nCustomer=Аптека\r\n", 1.01},
                            {{}, "", 1},
                            {{"ProgMargin=2,5"}, "", 1.025}};
    for (const Case &c : cases) {
        // The previous case's file would otherwise supply its Factor to a case that expects none.
        QFile::remove(ProgramIni());
        if (!c.ProgramIni.isEmpty())
            WriteBytes(ProgramIni(), c.ProgramIni);
        WriteConvertIni(QStringList{"[PRAGMA]", "ProgCode=12", "ProgramPath=" + Program()} + c.Convert);
        auto m = Make<TExpPRAGMA>();
        EXPECT_DOUBLE_EQ(m->ProgMargin, c.Factor) << c.Convert.join(' ').toStdString();
        EXPECT_EQ(m->ParamsINIFile, ProgramIni());
        EXPECT_EQ(m->InPriceFile, Program() + "eFarm.dat");
        EXPECT_EQ(m->DocsPath, Program() + "Docs/");
    }
    auto m = Make<TExpPRAGMA>();
    // The name keeps the last five digits of the code and the last three of the number, padded
    // with zeros: 1234567 and 1000 give 34567 and 000. Numbers a thousand apart therefore share a
    // name.
    for (const auto &[code, number, name] : QList<std::tuple<int, int, QString>>{
             {123, 7, "Z0-00123.007"}, {1234567, 1000, "Z0-34567.000"}, {0, 1234, "Z0-00000.234"}}) {
        m->ProgCode = code;
        EXPECT_EQ(m->OrderFileName(number), Program() + "Docs/" + name);
    }
}

TEST_F(PragmaTest, CounterAdvancesAcrossExportsAndFailures)
{
    WriteConvertIni({"[PRAGMA]", "ProgCode=123", "ProgramPath=" + Program()});
    WriteBytes(ProgramIni(), Cp1251Lines({"[PERSONAL]", "Customer=Аптека №5", "[COUNTERS]", "OrderCounter=7"}));
    auto m = Make<TExpPRAGMA>(QStringLiteral("Прагма"));
    TOrder order;
    order.PointName = QStringLiteral("Точка");
    order.Comment = QStringLiteral("Срочно\nсегодня");
    order.TotalSum = 36.3;
    AddOrderLine(order, " A-1 ", "Анальгин", "Фармстандарт", 3, 12.1);
    AddOrderLine(order, "Б2", "Йод", "", 1, 0);

    // No Docs folder: the number is used up all the same.
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Counter(), 8);
    EXPECT_EQ(Errors().value(0), "Каталог документов программы не найден: " + m->DocsPath);

    QDir().mkpath(Program() + "Docs");
    Log.clear();
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(Counter(), 9);
    const QString file = Program() + "Docs/Z0-00123.008";
    const QStringList lines = FileLines(file);
    // Eight header lines, a blank one and two goods lines. The check also guards the index into
    // lines below.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[3].startsWith("Дата: "));
    // The date line depends on the clock, so it is taken from the file itself after its prefix was
    // checked. Customer from the ini wins over the point's name, and the line break in the comment
    // becomes a blank. In goods lines the price stands before the quantity.
    EXPECT_EQ(ReadBytes(file), Cp1251Lines({"Номер: 8", "Клиент: Аптека №5", "Код: 123", lines[3], "Сумма: 36,3",
                                            "Дефектура: Да", "Счет-фактура: Да", "Примечание: Срочно сегодня", "",
                                            "A-1;Анальгин;Фармстандарт;12,1;3", "Б2;Йод;;0;1"}));
    EXPECT_EQ(Messages().mid(3), QStringList({"Номер заказа: 8", "Клиент: Аптека №5", file,
                                               "Заказ экспортирован. 2 строк. (" + file + ")"}));
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_TRUE(QFile::exists(Program() + "Docs/Z0-00123.009"));
    EXPECT_EQ(Counter(), 10);

    // Without the program's ini: number 1 and the point's name, nothing advanced.
    QFile::remove(ProgramIni());
    Log.clear();
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(FileLines(Program() + "Docs/Z0-00123.001").mid(0, 2), QStringList({"Номер: 1", "Клиент: Точка"}));
    EXPECT_FALSE(QFile::exists(ProgramIni()));

    // An order still waiting under its number is never replaced: the next free number is taken.
    const QByteArray waiting = ReadBytes(Program() + "Docs/Z0-00123.001");
    // The number inside the document moves together with the name: .001 is taken, so both become
    // 2.
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(Program() + "Docs/Z0-00123.001"), waiting);
    EXPECT_EQ(FileLines(Program() + "Docs/Z0-00123.002").value(0), "Номер: 2");
    WriteBytes(ProgramIni(), Cp1251Lines({"[COUNTERS]", "OrderCounter=1008"}));
    // 1008 maps to .008 and 1009 to .009, so the search stops at 1010. The counter is then stored
    // as 1011, one past the number used, not one past the number it started from.
    EXPECT_TRUE(m->ExportOrder(order)); // .008 and .009 are taken
    EXPECT_EQ(FileLines(Program() + "Docs/Z0-00123.010").value(0), "Номер: 1010");
    EXPECT_EQ(Counter(), 1011);
}

TEST_F(PragmaTest, ConvertsGoodsLinesAfterTheHeader)
{
    WriteConvertIni({"[PRAGMA]", "Margin=2", "ProgMargin=5", "ProgramPath=" + Program()});
    // Five header lines come before the goods. Only the fourth is used, for the price date. Blanks
    // around it are trimmed and missing seconds are read as 00.
    const QStringList head{"ПРАЙС", "Прагмафарм", "", "  12.03.2010 14:05", "Код;Название"};
    // The price is the seventh value and the quantity the ninth. A line without a code is dropped
    // silently, fewer than ten values is an error, and an eleventh value does no harm by itself.
    WriteBytes(Program() + "eFarm.dat",
               Cp1251Lines(head + QStringList{"101;Анальгин forte;Фармстандарт; уп ;;;10,5;;12 шт;", ";Без кода;;;;;1;;1;",
                                              "102;Короткая;строка", "103;Йод;Завод;фл;;;abc;;нет;;лишнее"}));
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        auto m = Make<TExpPRAGMA>(QStringLiteral("Прагма"));
        Log.clear();
        m->ImportPrice();
        // Both factors apply: 10.5 * 1.05 * 2 = 22.05.
        EXPECT_EQ(ReadBytes(Converted()),
                  Cp1251Lines({"SprPrice.Comment=12.03.2010 14:05:00",
                               "101;Анальгин FORTE;Фармстандарт;уп;12;22" + QString(mark) + "05;;;;;;"}));
        // The missing program file is logged but does not stop the import. The bad price appears
        // as ABC because letters are capitalised before it is read, while the line in parentheses
        // is quoted as it came.
        EXPECT_EQ(Errors(), QStringList({"INI-файл программы не найден: " + m->ParamsINIFile,
                                         "Количество значений в строке меньше 10 ( 102;Короткая;строка )",
                                         "Цена 'ABC' - неправильное число ( 103;Йод;Завод;фл;;;abc;;нет;;лишнее )"}));
        EXPECT_EQ(Messages().constLast(), "Прайс лист импортирован: 1 строк, от 12.03.2010");
    }
    // Only the header, and a date line out of its form.
    WriteBytes(Program() + "eFarm.dat", Cp1251Lines({"1", "2", "3", "12/03/2010 xx:yy:zz", "5"}));
    auto m = Make<TExpPRAGMA>(QStringLiteral("Прагма"));
    Log.clear();
    m->ImportPrice();
    // A date that cannot be read becomes the zero date, 30.12.1899, and a price without goods
    // still counts as imported.
    EXPECT_EQ(FileLines(Converted()), QStringList({"SprPrice.Comment=30.12.1899 00:00:00"}));
    EXPECT_EQ(Messages().constLast(), "Прайс лист импортирован: 0 строк, от 30.12.1899");
}

TEST_F(PragmaTest, OrderFileCarriesKopecksNeverAFloatTail)
{
    WriteConvertIni({"[PRAGMA]", "ProgCode=123", "ProgramPath=" + Program()});
    QDir().mkpath(Program() + "Docs");
    auto m = Make<TExpPRAGMA>();
    TOrder order;
    order.PointName = QStringLiteral("Точка");
    order.TotalSum = 80510.5599999999; // the oracle: 8051056 kopecks
    AddOrderLine(order, "A-1", "Анальгин", "Фармстандарт", 3, 12.345);
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    ASSERT_TRUE(m->ExportOrder(order));
    const QStringList lines = FileLines(Program() + "Docs/Z0-00123.001");
    // The total comes from TotalSum and is not added up from the lines: three packs at 12.345
    // would not give it. Both amounts are rounded to two decimals on writing, so 12.345 becomes
    // 12,35.
    EXPECT_EQ(lines.value(4), "Сумма: 80510,56");
    EXPECT_EQ(lines.value(9), "A-1;Анальгин;Фармстандарт;12,35;3");
}
