// The ORIOLA module: folders from its program's settings file, time-stamped order files, its dBase
// price table converted.
#include "DbfTables.h"
#include "DistributorFixture.h"
#include "core/FileNames.h"
#include "exchange/distributors/ExpORIOLAUnit.h"
#include "orders/OrderDataModuleUnit.h"

#include <QRegularExpression>

namespace {

// The order matters: every record in the price test lists its twelve values in this sequence.
const QList<TDbfColumn> OriolaColumns{
    {"N", 'N', 5},        {"KOD", 'C', 10},   {"CENA", 'N', 12, 2}, {"OST", 'N', 10, 1},
    {"UPAK", 'C', 10},    {"SROK", 'D', 8},   {"X7", 'C', 3},       {"X8", 'C', 3},
    {"X9", 'L', 1},       {"KODPR", 'N', 8},  {"NAME", 'C', 40},    {"PROIZV", 'C', 30}};


// Settings pass through Module(), which rewrites convert.ini and builds a new module. Orders are
// checked as text files, and the price as a dBase table made in the test.
class OriolaTest : public DistributorTest {
protected:
    QString Prog() const { return Path(QStringLiteral("oriola/")); }
    std::unique_ptr<TExpOriola> Module(const QStringList &keys)
    {
        // The section is written before Make because the module has its paths as soon as it is
        // built. ProgramPath has no final slash here, yet Prog() paths still match.
        WriteConvertIni(QStringList{"[ORIOLA]", "ProgramPath=" + Path("oriola")} + keys);
        return Make<TExpOriola>(QStringLiteral("Ориола"));
    }
};

} // namespace

TEST_F(OriolaTest, FoldersComeFromConvertIniOrTheProgramsSettings)
{
    WriteBytes(Prog() + "moron.ini", Cp1251Lines({"[Client]", "PathPriceOut=" + Path("price"), "PathZakazImp=" + Path("zak")}));
    // This file names no price folder. The module then uses the bare name Pricedbf.dbf rather than
    // falling back to InPriceFile. The slash already at the end of z2/ is not doubled.
    WriteBytes(Path("other.ini"), Cp1251Lines({"[Client]", "PathZakazImp=" + Path("z2") + "/"}));
    struct Case {
        QStringList Keys;
        QString Price;
        QString Orders;
    };
    const QString own = "InPriceFile= " + Path("own.dbf") + " ", ownOrders = "OutOrderPath=" + Path("out");
    // Only LoadParamsFromINI=1 with an existing settings file overrides convert.ini. If the file
    // is missing or the value is 2, the module's own keys stay in force, with blanks around the
    // price path trimmed.
    const QList<Case> cases{
        {{own, ownOrders}, Path("own.dbf"), Path("out/")},
        {{"LoadParamsFromINI=1", own, ownOrders}, Path("price/Pricedbf.dbf"), Path("zak/")},
        {{"LoadParamsFromINI=1", own, ownOrders, "ParamsINIFile=" + Path("other.ini")}, "Pricedbf.dbf", Path("z2/")},
        {{"LoadParamsFromINI=1", own, ownOrders, "ParamsINIFile=" + Path("none.ini")}, Path("own.dbf"), Path("out/")},
        {{"LoadParamsFromINI=2", own, ownOrders}, Path("own.dbf"), Path("out/")}};
    for (const Case &c : cases) {
        auto m = Module(c.Keys);
        EXPECT_EQ(m->InPriceFile, c.Price) << c.Keys.join(' ').toStdString();
        EXPECT_EQ(m->OutOrderPath, c.Orders) << c.Keys.join(' ').toStdString();
    }
    EXPECT_EQ(Module({"LoadParamsFromINI=1"})->ParamsINIFile, Prog() + "moron.ini");
}

TEST_F(OriolaTest, OrderFilesAreTimeStampedAndNeverReplaced)
{
    auto m = Module({"OutOrderPath=" + Path("out")});
    EXPECT_EQ(m->OrderFileName(QDateTime(QDate(2010, 2, 3), QTime(14, 5, 9))), Path("out/100203140509.txt"));
    TOrder order;
    order.DocDate = QDate(2024, 3, 5);
    order.PointName = " Аптека №1 ";
    AddOrderLine(order, " A-1 ", " Анальгин; таб ", "Завод", 3, 12.5);
    AddOrderLine(order, "Б2", "Йод", "", 1, 0);
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().value(0), "Каталог файла заказа не найден: " + Path("out/"));
    // A failed export logs twice: first the cause, then the refusal of the order as a whole.
    EXPECT_TRUE(Errors().value(1).startsWith("Заказ не экспортирован ("));

    QDir().mkpath(Path("out"));
    Log.clear();
    EXPECT_TRUE(m->ExportOrder(order));
    // Repeating the same order must add a file, not overwrite the first. Both may fall in one
    // second, hence the optional _1 in the pattern.
    EXPECT_TRUE(m->ExportOrder(order));
    const QStringList files = QDir(Path("out")).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    for (const QString &f : files) {
        EXPECT_TRUE(QRegularExpression("^\\d{12}(_1)?\\.txt$").match(f).hasMatch()) << f.toStdString();
        EXPECT_EQ(ReadBytes(Path("out/") + f),
                  Cp1251Lines({"Дата:05.03.2024", "Адрес:Аптека №1", " A-1;Анальгин; таб;Завод;3;12,5", " Б2;Йод;;1;0"}));
        // The message names the file actually written, including a suffix if one was needed.
        EXPECT_TRUE(Messages().contains("Заказ экспортирован. 2 строк. (" + Path("out/") + f + ")"));
    }
    // One failed and two successful exports must all leave the module idle.
    EXPECT_FALSE(m->Busy());

    // No order folder: a bare name in the process's folder is refused.
    m = Module({});
    Log.clear();
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().constLast(), "Заказ не экспортирован (Не задан каталог файла заказа)");
}

TEST_F(OriolaTest, PriceTableIsConverted)
{
    const QDateTime stamp(QDate(2024, 3, 15), QTime(9, 30, 45));
    // The first record is complete. The second has only a code, a price and a name, the third has
    // a stock that is not a number, and the fourth has a negative price. The last two must not
    // reach the converted file.
    const QList<QList<QByteArray>> records{
        {"1", "A-1", "10.50", "12.5", Oem("уп.10"), "20270601", "", "", "T", "77", Oem("Анальгин;форте"),
         Oem("Фармстандарт")},
        {"2", "B-2", "3", "", "", "", "", "", "", "", Oem("Йод"), ""},
        {"3", "C-3", "1", "5.5.5", "", "", "", "", "", "", Oem("Бинт"), ""},
        {"4", "D-4", "-5", "", "", "", "", "", "", "", Oem("Мазь"), ""}};
    // The same Oem() bytes must give the same Cyrillic text for each of these header variants, so
    // decoding may not depend on the byte or the maker.
    for (const auto &[byte, maker] : QList<QPair<quint8, TDbfMaker>>{{0x26, TDbfMaker::DBase3},
                                                                      {0x57, TDbfMaker::DBase3},
                                                                      {0, TDbfMaker::DBase3},
                                                                      {0x65, TDbfMaker::VisualFoxPro}}) {
        const QString price = Path("price/Pricedbf.dbf");
        WriteBytes(price, DbfTable(OriolaColumns, records, byte, QDate(2024, 3, 15), maker));
        // The date is set after writing because writing the file changes it. The import takes both
        // the comment line and the date in its closing message from it.
        SetFileDate(price, stamp);
        auto m = Module({"Margin=1,1", "InPriceFile=" + price});
        Log.clear();
        m->ImportPrice();
        // With a factor of 1,1, 10.50 becomes 11,55 and 3 becomes 3,3. Stock 12.5 is cut to 12, an
        // empty stock becomes 0, and the semicolon in the name turns into a blank.
        EXPECT_EQ(FileLines(Converted()),
                  QStringList({"SprPrice.Comment=15.03.2024 09:30:45",
                               "A-1;Анальгин форте;Фармстандарт;уп.10;12;11,55;;;01.06.27;77;;;;",
                               "B-2;Йод;;;0;3,3;;;;;;;;"}));
        // A negative price leaves its record out, told with the record.
        ASSERT_EQ(Errors().size(), 2) << Errors().join('\n').toStdString();
        EXPECT_TRUE(Errors()[1].startsWith("Цена '-5' - отрицательное значение ( 4;D-4;-5")) << Errors()[1].toStdString();
        EXPECT_TRUE(Errors()[1].contains("Мазь")) << Errors()[1].toStdString();
        EXPECT_EQ(Messages().constLast(), "Прайс лист импортирован: 2 строк, от 15.03.2024");
        // The import changes the table itself: byte 29 ends as 0x57 whatever the table was built
        // with. The file date is put back, so a later import still reports the price's real date.
        EXPECT_EQ(quint8(ReadBytes(price).at(29)), 0x57);
        EXPECT_EQ(GetFileDate(price), stamp);
    }
}
