// The SIA module: the order file loaded by the distributor's program, its dBase price table converted.
#include "DbfTables.h"
#include "DistributorFixture.h"
#include "core/FileNames.h"
#include "exchange/distributors/ExpSIAUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// These tests cover a module that hands orders to an external program and converts a dBase price
// table. An export writes the order as text, then starts client.exe with that file's path, and
// both the file and the exit code decide the result. An import reads the table with the columns
// below and writes the common converted file. Each test gets its module from Module(), which
// writes the settings first.
const QList<TDbfColumn> SiaColumns{{"KOD", 'C', 8},       {"NAME", 'C', 40},     {"PROIZV", 'C', 30},
                                     {"CENA", 'N', 12, 2},  {"REESTR", 'N', 12, 2}, {"OST", 'N', 10, 1},
                                     {"UPAK", 'C', 10}};


class SiaTest : public DistributorTest {
protected:
    QString Prog() const { return Path(QStringLiteral("sia/")); }
    // The keys are added after ProgramPath in the same section. The folder is given without its
    // closing slash, and the first test checks that the module adds it. Each call writes
    // convert.ini again, so a test can switch settings by asking for a new module.
    std::unique_ptr<TExpSIA> Module(const QStringList &keys = {})
    {
        WriteConvertIni(QStringList{"[SIA]", "ProgramPath=" + Path("sia")} + keys);
        return Make<TExpSIA>(QStringLiteral("СИА"));
    }
};

} // namespace

TEST_F(SiaTest, FilesDefaultToTheProgramFolder)
{
    auto m = Module();
    EXPECT_EQ(m->ProgramPath, Prog());
    EXPECT_EQ(m->InPriceFile, Prog() + "price.dbf");
    EXPECT_EQ(m->OutOrderFile, Prog() + "tolvaro_zakaz.txt");
    m = Module({"InPriceFile= " + Path("p.dbf") + " ", "OutOrderFile=" + Path("o.txt")});
    EXPECT_EQ(m->InPriceFile, Path("p.dbf"));
    EXPECT_EQ(m->OutOrderFile, Path("o.txt"));
}

TEST_F(SiaTest, OrderIsWrittenAndLoadedByTheProgram)
{
    MakeProgram(Prog(), "client.exe", 0, 7);
    TOrder order;
    order.Comment = " срочно; до обеда ";
    AddOrderLine(order, " 4711 ", "Анальгин", "Завод", 3, 12.5);
    // In binary floating point 0.1 + 0.2 is slightly more than 0.3. The file must show 0.3,
    // without the stray digits.
    AddOrderLine(order, "Б-2", "Йод", "", 1, 0.1 + 0.2);
    auto m = Module();
    ASSERT_TRUE(m->ExportOrder(order));
    const QByteArray file = Cp1251Lines({"4711;12.5;3", "Б-2;0.3;1"});
    EXPECT_EQ(ReadBytes(m->OutOrderFile), file);
    EXPECT_EQ(ReadBytes(Prog() + "calls.txt"), file);
    // One argument per line, in order. The comment is trimmed and passed last as a single
    // argument, with its semicolon and spaces kept.
    EXPECT_EQ(ReadBytes(Prog() + "args.txt"), ("-c\n0\n-i\n*\n*\n*\n" + m->OutOrderFile + "\nсрочно; до обеда\n").toUtf8());
    EXPECT_EQ(Messages(), QStringList({"СИА", "Файл заказа: " + m->OutOrderFile, "Заказ экспортирован. 2 строк."}));
    // Order prices are written with a point although the shared setting is a comma, and the export
    // must leave that setting as it was.
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));

    // Without a comment no empty argument is passed.
    order.Comment.clear();
    ASSERT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(Prog() + "args.txt"), ("-c\n0\n-i\n*\n*\n*\n" + m->OutOrderFile + "\n").toUtf8());
}

TEST_F(SiaTest, AProgramThatFailsOrIsMissingFailsTheExport)
{
    TOrder order;
    AddOrderLine(order, "1", "Йод", "", 1, 2);
    auto m = Module();
    EXPECT_FALSE(m->ExportOrder(order));
    ASSERT_EQ(Errors().size(), 2);
    EXPECT_EQ(Errors()[0], "Каталог файла заказа не найден: " + m->OutOrderFile);
    EXPECT_TRUE(Errors()[1].startsWith("Заказ не экспортирован (")) << Errors()[1].toStdString();

    QDir().mkpath(Prog());
    Log.clear();
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors(), QStringList({"Файл не найден (" + Prog() + "client.exe)"}));
    // The order file is written before the program is started, so it exists even though client.exe
    // was not found.
    EXPECT_EQ(ReadBytes(m->OutOrderFile), Cp1251Lines({"1;2;1"}));

    MakeProgram(Prog(), "client.exe", 3, 7);
    Log.clear();
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors(), QStringList({"Ошибка запуска внешнего приложения (код завершения 3)"}));
    EXPECT_FALSE(m->Busy());
}

TEST_F(SiaTest, PriceTableIsConverted)
{
    const QDateTime stamp(QDate(2024, 3, 15), QTime(9, 30, 45));
    // Expected results: semicolons inside text become spaces, so they cannot split a column.
    // Stocks are rounded with halves going to the even number: 2.5 gives 2 and 3.5 gives 4. The
    // blank record still yields a row with zeros, while the stock "1.2.3" drops its record and
    // logs one error. That leaves four rows.
    const QList<QList<QByteArray>> records{
        {"101", Oem("Анальгин;форте"), Oem("Фармстандарт; ОАО"), "10.50", "98.25", "2.5", Oem("уп.10")},
        {"102", Oem("Йод"), "", "3", "", "3.5", ""},
        {"", "", "", "", "", "", ""},
        {"103", Oem("Бинт"), "", "1", "", "1.2.3", ""},
        {"104", Oem("Вата"), Oem("Ёж"), "7", "0", "4", ""}};
    for (const auto &[byte, maker] : QList<QPair<quint8, TDbfMaker>>{
             {0x26, TDbfMaker::DBase3}, {0x57, TDbfMaker::DBase3}, {0x65, TDbfMaker::VisualFoxPro}}) {
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        WriteBytes(Path("price.dbf"), DbfTable(SiaColumns, records, byte, QDate(2024, 3, 15), maker));
        // The date is set after the write, since writing the file would stamp it with the current
        // time.
        SetFileDate(Path("price.dbf"), stamp);
        auto m = Module({"InPriceFile=" + Path("price.dbf")});
        Log.clear();
        m->ImportPrice();
        EXPECT_EQ(FileLines(Converted()),
                  QStringList({"SprPrice.Comment=15.03.2024 09:30:45",
                               "101;Анальгин форте;Фармстандарт  ОАО;уп.10;2;10,5;;98,25;;;;",
                               "102;Йод;;;4;3;;0;;;;", ";;;;0;0;;0;;;;", "104;Вата;Ёж;;4;7;;0;;;;"}));
        ASSERT_EQ(Errors().size(), 1);
        EXPECT_FALSE(Errors()[0].isEmpty());
        EXPECT_EQ(Messages().constLast(), "Прайс лист импортирован: 4 строк, от 15.03.2024");
        // Byte 29 of a dBase header marks the code page. It reads 0x57 after the import whichever
        // of the three values the table began with, and the file's date stays the same.
        EXPECT_EQ(quint8(ReadBytes(Path("price.dbf")).at(29)), 0x57);
        EXPECT_EQ(GetFileDate(Path("price.dbf")), stamp);
    }

    // The last and only record.
    WriteBytes(Path("price.dbf"), DbfTable(SiaColumns, {records[0]}, 0x26));
    auto m = Module({"InPriceFile=" + Path("price.dbf")});
    m->ImportPrice();
    // The header line and one row: a table whose first record is also its last loses nothing.
    EXPECT_EQ(FileLines(Converted()).size(), 2);
}
