// The ALEX module: orders as a dBase table, the distributor's dBase price table converted.
#include "DbfTables.h"
#include "DistributorFixture.h"
#include "core/FileNames.h"
#include "exchange/distributors/ExpALEXUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// The layout an exported order must have. The written file is compared byte by byte, so order,
// widths and the five decimals all count.
const QList<TDbfColumn> OrderColumns{
    {"NAME", 'C', 150}, {"PRO", 'C', 150}, {"CENA", 'N', 20, 5}, {"KOL", 'N', 20, 5}, {"SUM", 'N', 20, 5}};

// The price table is read by field position, so the order matters and tests shorten the table with
// mid(). The output shows neither KOD nor PRIM, yet a table without PRIM is still refused record
// by record.
const QList<TDbfColumn> AlexColumns{{"KOD", 'C', 8},     {"NAME", 'C', 40}, {"PROIZV", 'C', 30}, {"UPAK", 'C', 10},
                                     {"SROK", 'D', 8},    {"CENA", 'N', 12, 2}, {"OST", 'C', 10}, {"PRIM", 'C', 5}};


class AlexTest : public DistributorTest {
protected:
    QString Folder() const { return Path(QStringLiteral("alex/")); }
    QString Table() const { return Folder() + "ORDER.DBF"; }
    QString Price() const { return Folder() + "PRICE.DBF"; }
    // The settings are written before the module is made, because it reads them at that moment.
    // Each call thus gives a module with its own order file and margin.
    std::unique_ptr<TExpALEX> Module(const QString &orderFile, const QString &margin = QStringLiteral("1"))
    {
        WriteConvertIni({"[ALEX]", "Margin=" + margin, "InPriceFile=" + Price(), "OutOrderFile=" + orderFile});
        return Make<TExpALEX>(QStringLiteral("Алексфарм"));
    }
};

} // namespace

TEST_F(AlexTest, OrdersAreWrittenAsADbaseTableByteForByte)
{
    QDir().mkpath(Folder());
    TOrder order;
    // This text has no column in the table; the byte comparison would reveal it anywhere in the
    // file.
    order.Comment = "не пишется";
    AddOrderLine(order, "101", "Анальгин таб. №10", "Фармстандарт", 3, 12.5);
    AddOrderLine(order, "102", "Йод; р-р", "", 2, 10.1);
    // Exactly 150 letters, one byte each in code page 1251, fill NAME to its last byte. The zero
    // price checks that 0.00000 is written and not a blank.
    AddOrderLine(order, "103", QString(150, QChar(0x0416)), "Завод", 1, 0);
    // Numbers in a dBase table use a point whatever the program's decimal mark is, so both rounds
    // expect the same bytes.
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        auto m = Module(Table());
        Log.clear();
        // Taken before the export so that a run across midnight passes: the stamp may be this day
        // or the one after the export.
        const QDate before = QDate::currentDate();
        ASSERT_TRUE(m->ExportOrder(order));
        const QByteArray written = ReadBytes(Table());
        // Stops the test here if the header is too short for the date bytes read next.
        ASSERT_GT(written.size(), 4);
        // A dBase header keeps its date in bytes 1 to 3: years since 1900, month, day.
        const QDate stamp(1900 + quint8(written[1]), written[2], written[3]);
        EXPECT_TRUE(stamp == before || stamp == QDate::currentDate());
        // The stamp read from the file goes into the expected table, so the date cannot spoil the
        // comparison. Sums are price times quantity, as in 12.5 * 3 = 37.50000.
        const QByteArray expected = DbfTable(
            OrderColumns,
            {{CodePage::ToCp1251("Анальгин таб. №10"), CodePage::ToCp1251("Фармстандарт"), "12.50000", "3.00000",
              "37.50000"},
             {CodePage::ToCp1251("Йод; р-р"), "", "10.10000", "2.00000", "20.20000"},
             {CodePage::ToCp1251(QString(150, QChar(0x0416))), CodePage::ToCp1251("Завод"), "0.00000", "1.00000",
              "0.00000"}},
            0x57, stamp);
        // The header takes 32 + 5 * 32 + 1 = 193 bytes. A record takes one deletion flag plus 150
        // + 150 + 3 * 20, which makes 361, and one end-of-file byte closes the table.
        EXPECT_EQ(written.size(), 193 + 3 * 361 + 1);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(Messages(),
                  QStringList({"Алексфарм", "Файл заказа: " + Table(), "Заказ экспортирован. 3 строк."}));
        EXPECT_EQ(FormatSettings().DecimalSeparator, mark);
        EXPECT_FALSE(m->Busy());
    }
    // The next export replaces the table.
    TOrder one;
    AddOrderLine(one, "1", "Бинт", "Завод", 1, 2);
    ASSERT_TRUE(Module(Table())->ExportOrder(one));
    // Room for one record only: had the export appended, the three earlier ones would still be
    // counted.
    EXPECT_EQ(ReadBytes(Table()).size(), 193 + 361 + 1);
}

TEST_F(AlexTest, AnOrderThatCannotBeWrittenFails)
{
    QDir().mkpath(Folder());
    TOrder order;
    AddOrderLine(order, "1", "Анальгин", "Завод", 1, 2);
    TOrder tooLong;
    // One character more than the 150 that PRO can hold.
    AddOrderLine(tooLong, "1", "Анальгин", QString(151, QLatin1Char('x')), 1, 2);
    struct Case {
        QString File;
        TOrder *Order;
        QString Error;
    };
    // A wrong extension, a name without a folder, no name at all, and a value too long for its
    // field. The last error counts rows and fields from 1, so PRO is field 2.
    const QList<Case> cases{
        {Folder() + "order.txt", &order, "TableName: Недопустимый тип файла"},
        {"ORDER.DBF", &order, "Не задан каталог файла заказа"},
        {QString(), &order, "Не задан каталог файла заказа"},
        {Table(), &tooLong, "SetFieldData: Недопустимый размер данных\rРяд: 1, Поле: 2"},
    };
    for (const Case &c : cases) {
        auto m = Module(c.File);
        Log.clear();
        EXPECT_FALSE(m->ExportOrder(*c.Order)) << c.File.toStdString();
        EXPECT_EQ(Errors().constLast(), "Заказ не экспортирован (" + c.Error + ")") << c.File.toStdString();
        EXPECT_FALSE(m->Busy());
    }
    // A missing folder is named first, then the creation fails.
    auto m = Module(Folder() + "none/ORDER.DBF");
    Log.clear();
    EXPECT_FALSE(m->ExportOrder(order));
    // An assertion, because both entries are indexed below.
    ASSERT_EQ(Errors().size(), 2);
    EXPECT_EQ(Errors()[0], "Каталог файла заказа не найден: " + Folder() + "none/ORDER.DBF");
    EXPECT_TRUE(Errors()[1].startsWith("Заказ не экспортирован (CreateTable: "));
}

TEST_F(AlexTest, PriceTableIsConvertedWhateverItsCodePageByte)
{
    // One full record, one blank and one with gaps. The texts are in the OEM code page in every
    // round, even when the header byte names another.
    const QList<QList<QByteArray>> records{
        {"A1", Oem("Анальгин; таб."), Oem("Фармстандарт"), Oem("уп.10"), "20270601", "100.00", Oem("12 шт"), "x"},
        {"", "", "", "", "", "", "", ""},
        {"A3", Oem("Йод р-р 5%"), Oem("Завод \"Ёлка\""), "", "", "12.50", ">100", ""}};
    const QDateTime stamp(QDate(2024, 3, 15), QTime(9, 30, 45));
    for (const auto &[byte, maker] : QList<QPair<quint8, TDbfMaker>>{{0x26, TDbfMaker::DBase3},
                                                                      {0x57, TDbfMaker::DBase3},
                                                                      {0, TDbfMaker::DBase3},
                                                                      {0x65, TDbfMaker::VisualFoxPro}}) {
        for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
            FormatSettings().DecimalSeparator = mark;
            WriteBytes(Price(), DbfTable(AlexColumns, records, byte, QDate(2024, 3, 15), maker));
            // Writing the file changes its date, so the date is set afterwards and before the
            // import.
            SetFileDate(Price(), stamp);
            // The margin has a point and must be understood under both decimal marks.
            auto m = Module(Table(), "1.1");
            Log.clear();
            m->ImportPrice();
            // 100 * 1.1 = 110 and 12.50 * 1.1 = 13.75; the converted file follows the decimal mark
            // of FormatSettings.
            const QString p110 = "110", p1375 = mark == QLatin1Char(',') ? "13,75" : "13.75";
            // The blank record still gives a row, with a price of 0. The stock "12 шт" is cut to
            // 12, while ">100" does not start with a digit and is left empty.
            EXPECT_EQ(FileLines(Converted()),
                      QStringList({"SprPrice.Comment=15.03.2024 09:30:45",
                                   ";Анальгин  таб.;Фармстандарт;уп.10;12;" + p110 + ";;;01.06.27;;;",
                                   ";;;;;0;;;;;;", ";Йод р-р 5%;Завод \"Ёлка\";;;" + p1375 + ";;;;;;"}))
                << int(byte);
            EXPECT_EQ(Messages().constLast(), "Прайс лист импортирован: 3 строк, от 15.03.2024");
            EXPECT_TRUE(Errors().isEmpty()) << Errors().join('|').toStdString();
            // Byte 29 of the header is the code page mark. The import leaves 0x57 there whatever
            // it found, and the file's date must look untouched all the same.
            EXPECT_EQ(quint8(ReadBytes(Price()).at(29)), 0x57);
            EXPECT_EQ(GetFileDate(Price()), stamp);
        }
    }
}

TEST_F(AlexTest, ShortEmptyAndMissingPriceTables)
{
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    auto m = Module(Table());
    m->ImportPrice();
    EXPECT_EQ(Errors(), QStringList({"Файл прайс-листа не найден: " + Price(), "Файл не найден"}));

    // Fewer than eight fields: every record is reported, the file has its header only.
    WriteBytes(Price(), DbfTable(AlexColumns.mid(0, 7), {{"1", Oem("Йод")}, {"2", Oem("Бинт")}}, 0x26));
    Log.clear();
    m->ImportPrice();
    EXPECT_EQ(Errors(), QStringList({"GetFieldData: Неверный номер поля: 8", "GetFieldData: Неверный номер поля: 8"}));
    EXPECT_EQ(FileLines(Converted()).size(), 1);
    EXPECT_TRUE(Messages().constLast().startsWith("Прайс лист импортирован: 0 строк"));

    // No records; a header that does not fit the file.
    QFile::remove(Converted());
    const QByteArray empty = DbfTable(AlexColumns, {}, 0x26);
    QByteArray cut = DbfTable(AlexColumns, {{"1", Oem("Йод")}}, 0x26);
    // A record is 124 bytes long, so this removes the end mark and the tail of the only record,
    // while the header still counts one.
    cut.chop(40);
    for (const QByteArray &bytes : {empty, cut}) {
        WriteBytes(Price(), bytes);
        SetFileDate(Price(), QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
        Log.clear();
        m->ImportPrice();
        EXPECT_TRUE(Errors().constLast().startsWith("Прайс лист не импортирован: ")) << Errors().join('|').toStdString();
        EXPECT_FALSE(QFile::exists(Converted()));
        // A failed import must keep the price file's date too.
        EXPECT_EQ(GetFileDate(Price()), QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
        EXPECT_FALSE(m->Busy());
    }
    // The log is cleared at the start of each round, so it now holds the errors of the cut table,
    // the last one tried.
    EXPECT_EQ(Errors().constLast(), "Прайс лист не импортирован: ReadHeader: Ошибка чтения заголовка файла (записи за концом файла)");
    WriteBytes(Price(), empty);
    Log.clear();
    m->ImportPrice();
    EXPECT_EQ(Errors().constLast(), "Прайс лист не импортирован: First: В файле нет записей");
}

TEST_F(AlexTest, ATableShortOfFieldsIsSummedUpAfterAHundredRecords)
{
    // One field where eight are expected: every record fails the same way.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    QList<QList<QByteArray>> records;
    for (int i = 0; i < 250; ++i)
        records << QList<QByteArray>{QByteArray::number(i)};
    WriteBytes(Price(), DbfTable(AlexColumns.mid(0, 1), records, 0x26));
    auto m = Module(Table());
    m->ImportPrice();
    const QStringList errors = Errors();
    // The first 100 failures are listed one by one and a single closing line stands for the other
    // 250 - 100 = 150.
    ASSERT_EQ(errors.size(), 101);
    // Reading a record stops at the first field that is absent: number 2 here, number 8 in a table
    // of seven fields.
    EXPECT_EQ(errors.filter("GetFieldData: Неверный номер поля: 2").size(), 100);
    EXPECT_EQ(errors.last(), "… ещё 150 строк с той же ошибкой");
    EXPECT_TRUE(Messages().constLast().startsWith("Прайс лист импортирован: 0 строк"));

    // The next conversion counts afresh.
    records.resize(3);
    WriteBytes(Price(), DbfTable(AlexColumns.mid(0, 1), records, 0x26));
    Log.clear();
    m->ImportPrice();
    EXPECT_EQ(Errors().size(), 3);
}
