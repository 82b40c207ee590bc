// The sectioned files of the PROTEK module.
#include "DistributorFixture.h"
#include "core/FileNames.h"
#include "exchange/distributors/ExpPROTEKUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// Tests of a module that turns a sectioned text price into the common converted file and writes
// orders in a similar sectioned form. Each test writes convert.ini first and makes the module
// afterwards, since the module takes its paths and margin from there. The test then runs an import
// or an export and compares the bytes written and the messages logged. The price and order files
// lie in the temp folder under Program() unless the settings name others.
class ProtekTest : public DistributorTest {
protected:
    QString Program() const { return Path(QStringLiteral("protek/")); }
};

} // namespace

TEST_F(ProtekTest, SettingsDefaultToTheProgramsTempFolder)
{
    WriteConvertIni({"[PROTEK]", "Margin=1.5", "ProgramPath=" + Program()});
    auto m = Make<TExpPROTEK>();
    EXPECT_DOUBLE_EQ(m->Margin, 1.5);
    EXPECT_EQ(m->InPriceFile, Program() + "temp/price.sst");
    EXPECT_EQ(m->OutOrderFile, Program() + "temp/in0001.sst");
    // Paths given in the settings are taken as they stand, with no program folder in front. A
    // second module is made to pick them up.
    WriteConvertIni({"[PROTEK]", "InPriceFile=/a/p.sst", "OutOrderFile=/b/o.sst"});
    auto n = Make<TExpPROTEK>();
    EXPECT_EQ(n->InPriceFile, "/a/p.sst");
    EXPECT_EQ(n->OutOrderFile, "/b/o.sst");
}

TEST_F(ProtekTest, ConvertsTheLinesAfterTheBodySection)
{
    WriteConvertIni({"[PROTEK]", "Margin=2", "ProgramPath=" + Program()});
    const QString price = Program() + "temp/price.sst";
    // The section tag is matched in any letter case. The blank line and the line without a code
    // are dropped silently, X1 has too few values, Z3 has an unreadable price, and the extra
    // values of Y2 are ignored.
    WriteBytes(price, Cp1251Lines({"[Header]", "ПРАЙС;1", "[body]", "ab-12;Анальгин forte;Фармстандарт;уп;12 шт;10,25;01.06.27",
                                   "", ";пустой код;;;;;", "X1;Короткая;строка", "Y2;Йод;Завод;фл;шт;3.5;;лишнее;поле",
                                   "Z3;Вата;;;5;1.234,56;"}));
    // The same file is converted under both decimal marks: input prices may use either, and output
    // follows the setting. With Margin=2, 10,25 becomes 20,5 or 20.5, and 3.5 becomes 7.
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        auto m = Make<TExpPROTEK>(QStringLiteral("Протек"));
        Log.clear();
        m->ImportPrice();
        const QString p1 = mark == QLatin1Char(',') ? "20,5" : "20.5";
        // The first line is compared with itself here because it holds the file's date, which is
        // checked after the loop. Of the quantities, "12 шт" gives 12 and "шт" alone gives an
        // empty value.
        EXPECT_EQ(ReadBytes(Converted()),
                  Cp1251Lines({FileLines(Converted()).value(0), "AB-12;Анальгин FORTE;Фармстандарт;уп;12;" + p1 + ";;;01.06.27;;;",
                               "Y2;Йод;Завод;фл;;7;;;;;;"}));
        EXPECT_EQ(Errors(), QStringList({"Количество значений в строке меньше 7 ( X1;Короткая;строка )",
                                         "Цена '1.234,56' - неправильное число ( Z3;Вата;;;5;1.234,56; )"}));
        EXPECT_EQ(Messages().constLast().left(31), "Прайс лист импортирован: 2 стро");
    }
    // The header carries the price file's own date.
    const QDateTime date = GetFileDate(price);
    EXPECT_EQ(FileLines(Converted()).value(0),
              "SprPrice.Comment=" + FormatSettings().DateToStr(date.date()) + " " + FormatSettings().TimeToStr(date.time()));
}

TEST_F(ProtekTest, FileWithoutBodyWritesNothing)
{
    WriteConvertIni({"[PROTEK]", "ProgramPath=" + Program()});
    // The last line has seven values, enough for a price line, but it stands before any body
    // section and so must not be converted.
    WriteBytes(Program() + "temp/price.sst", Cp1251Lines({"[Header]", "A;B;C;D;E;F;G"}));
    auto m = Make<TExpPROTEK>();
    m->ImportPrice();
    EXPECT_EQ(Errors().constLast(), "Прайс лист не импортирован: В файле нет раздела [BODY]");
    EXPECT_FALSE(QFile::exists(Converted()));
    EXPECT_FALSE(m->Busy());
}

TEST_F(ProtekTest, OrderFileHasThreeHeadLinesAndOneLinePerGoods)
{
    WriteConvertIni({"[PROTEK]", "ProgramPath=" + Program()});
    auto m = Make<TExpPROTEK>(QStringLiteral("Протек"));
    TOrder order;
    // Each of the two line-break characters becomes a space, hence the double space expected in
    // the order's head line.
    order.Comment = QStringLiteral("Срочно\r\nдо обеда");
    for (const auto &[code, qty] : QList<QPair<QString, int>>{{" A-1 ", 2}, {"Б2", 10}, {"C3", 1}}) {
        auto s = std::make_unique<TOrderStr>();
        s->GoodsCode = code;
        s->Quantity = qty;
        s->Price = 12.5;
        order.Lines.push_back(std::move(s));
    }
    // The folder is missing: logged, and the write fails.
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().value(0), "Каталог файла заказа не найден: " + m->OutOrderFile);
    EXPECT_TRUE(Errors().value(1).startsWith("Заказ не экспортирован ("));

    // The same module succeeds once the folder exists, so the failed export left nothing behind
    // that blocks the next one.
    QDir().mkpath(Program() + "temp");
    Log.clear();
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(m->OutOrderFile), Cp1251Lines({"[Header]", "ПОСТАВКА;;;;Срочно  до обеда;", "[Body]", "A-1;2;",
                                                       "Б2;10;", "C3;1;"}));
    EXPECT_EQ(Messages(), QStringList({"Протек", "Файл заказа: " + m->OutOrderFile,
                                       "Заказ экспортирован. 3 строк."}));
    TOrder empty;
    EXPECT_TRUE(m->ExportOrder(empty));
    // An order without lines counts as a success and replaces the earlier file, leaving just the
    // three head lines.
    EXPECT_EQ(ReadBytes(m->OutOrderFile), Cp1251Lines({"[Header]", "ПОСТАВКА;;;;;", "[Body]"}));

    // No convert.ini: no folder, nothing written in the current folder.
    QFile::remove(Path("convert.ini"));
    auto none = Make<TExpPROTEK>();
    EXPECT_FALSE(none->ExportOrder(order));
    EXPECT_FALSE(QFile::exists("temp/in0001.sst"));
}
