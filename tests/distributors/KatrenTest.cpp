// The KATREN module: layouts from convert.ini or the program's exchange.ini, its data folder from
// the registry store, "query.txt" and the comment file by field list, the price file by column names.
#include "DistributorFixture.h"
#include "core/FileNames.h"
#include "core/IniFile.h"
#include "core/RegistryStore.h"
#include "exchange/distributors/ExpKATRENUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// Points the registry store at a file in the test's own folder for the length of each test. The
// store's file name is static, shared by the whole process, so the one found at the start is kept
// and put back at the end.
class KatrenTest : public DistributorTest {
protected:
    void SetUp() override
    {
        DistributorTest::SetUp();
        Previous = TRegistryStore::FileName();
        // Sets the name only and writes nothing: a test can therefore take the existence of this
        // file as a sign that a module has used the store.
        TRegistryStore::SetFileName(Registry());
    }
    void TearDown() override
    {
        TRegistryStore::SetFileName(Previous);
        DistributorTest::TearDown();
    }
    QString Registry() const { return Path(QStringLiteral("registry.ini")); }
    QString Data() const { return Path(QStringLiteral("katren/")); }
    // Lies inside the data folder, so creating it creates that one too. The test with "../c.txt"
    // depends on this nesting.
    QString Orders() const { return Path(QStringLiteral("katren/in/")); }
    QString Price() const { return Path(QStringLiteral("katren/price.txt")); }
    // convert.ini with the layouts in its own section.
    void Convert(const QStringList &keys)
    {
        // The three paths are the same for each caller; the keys given are added behind them in
        // the same section.
        WriteConvertIni(QStringList{"[KATREN]", "DateDir=" + Data(), "AutoImportDir=" + Orders(),
                                    "FileName=" + Price()} +
                        keys);
    }
    // The first line sets a maker's code and a shelf life, while the second leaves both at their
    // defaults, so one order shows filled and unfilled fields side by side. The line break inside
    // the comment has to vanish on export, where the comment must fit on one line.
    void Fill(TOrder &order) const
    {
        order.PointName = QStringLiteral("Аптека №1");
        order.Comment = QStringLiteral("Срочно\r\nTolvaro 1.101");
        AddOrderLine(order, " 4711 ", "Анальгин", "Завод", 10, 12.5);
        AddOrderLine(order, "Щ-2", "Йод", "", 3, 0.1);
        order.Lines[0]->ManufCode = 77;
        order.Lines[0]->WLife = QDate(2026, 6, 1);
    }
    QString Previous;
};

} // namespace

TEST_F(KatrenTest, SettingsComeFromConvertIniTheRegistryAndTheProgramsFile)
{
    // No convert.ini: nothing configured, the registry store untouched.
    {
        auto m = Make<TExpKATREN>();
        EXPECT_EQ(m->Margin, 0);
        EXPECT_TRUE(m->DateDir.isEmpty() && m->OutOrderFile.isEmpty() && m->expFileFormat.isEmpty());
        EXPECT_FALSE(QFile::exists(Registry()));
    }
    // Layouts in convert.ini: both files share separators and fields.
    QDir().mkpath(Data());
    struct Case {
        QStringList Keys;
        QChar Field, Decimal;
    };
    // Without the keys the separators are "|" and the point. The value " ;x" shows that blanks in
    // front are skipped and one character is taken, giving ";".
    for (const Case &c : QList<Case>{{{}, u'|', u'.'}, {{"FieldDelimiter= ;x", "DecimalDelimiter=,"}, u';', u','}}) {
        Convert(QStringList{"Fields= goodid;amount ", "CommentFile=comment.txt", "FileFormat=txt", "OEMConvert=1"} +
                c.Keys);
        auto m = Make<TExpKATREN>();
        EXPECT_EQ(m->DateDir, Data());
        EXPECT_EQ(m->ParamsINIFile, Data() + "exchange.ini");
        EXPECT_EQ(m->expFieldDelimiter, c.Field);
        EXPECT_EQ(m->impFieldDelimiter, c.Field);
        EXPECT_EQ(m->expDecimalDelimiter, c.Decimal);
        EXPECT_EQ(m->impDecimalDelimiter, c.Decimal);
        EXPECT_EQ(m->expFields, "goodid;amount");
        EXPECT_EQ(m->InPriceFile, Price());
        EXPECT_EQ(m->expFileFormat, "txt");
        EXPECT_EQ(m->expOEMConvert, 1);
        // Only the folder is configurable; the order file name is fixed and is joined to it.
        EXPECT_EQ(m->OutOrderFile, Orders() + "query.txt");
        EXPECT_EQ(m->impCommentFile, Orders() + "comment.txt");
    }
    EXPECT_FALSE(QFile::exists(Registry())); // the data folder exists

    // A data folder that does not exist: the registry key is created empty.
    WriteConvertIni({"[KATREN]", "DateDir=" + Path("none")});
    auto m = Make<TExpKATREN>();
    EXPECT_EQ(m->DateDir, "");
    EXPECT_EQ(m->ParamsINIFile, "exchange.ini");
    EXPECT_EQ(ReadBytes(Registry()), "[Software\\Katren\\WinPrice2]\r\n");

    // The registry names the data folder; the program's file gives the layouts and is switched to
    // automatic exchange where it was off.
    WriteBytes(Registry(), Cp1251Lines({"[Software\\Katren\\WinPrice2]", "data=" + Data()}));
    const QString exchange = Data() + "exchange.ini";
    // The two sections give separate layouts, [export] for the price file and [import] for the
    // order. AutoExport=0 is to be switched to 1, while AutoImport=2 already counts as on and
    // keeps its value. Left out on purpose are the file format, which then becomes TXT, and the
    // decimal mark of the price file, which becomes a point.
    WriteBytes(exchange, Cp1251Lines({"[COMMON]", "AutoExport=0", "AutoImport=2", "[export]", "FieldDelimiter=~",
                                      "Fields=GOODID;GOOD;PRICE", "FileName=" + Price(), "[import]",
                                      "FieldDelimiter=;", "DecimalDelimiter=,", "Fields=GOODID;AMOUNT",
                                      "CommentFile=../../../etc/comment.txt"}));
    // Has no DateDir, so the folder must come from the registry, and no AutoImportDir, so the
    // order file goes to the data folder. The field list given here must lose against the one in
    // the program's file.
    WriteConvertIni({"[KATREN]", "LoadParamsFromINI=1", "Fields=IGNORED"});
    m = Make<TExpKATREN>();
    EXPECT_EQ(m->DateDir, Data());
    EXPECT_EQ(m->ParamsINIFile, exchange);
    EXPECT_EQ(m->expFieldDelimiter, u'~');
    EXPECT_EQ(m->expDecimalDelimiter, u'.');
    EXPECT_EQ(m->impFieldDelimiter, u';');
    EXPECT_EQ(m->impDecimalDelimiter, u',');
    EXPECT_EQ(m->expFields, "GOODID;GOOD;PRICE");
    EXPECT_EQ(m->expFileFormat, "TXT");
    EXPECT_EQ(m->impFields, "GOODID;AMOUNT");
    EXPECT_EQ(m->OutOrderFile, Data() + "query.txt");
    // The comment file stays in the order's folder.
    EXPECT_EQ(m->impCommentFile, Data() + "comment.txt");
    // 38 bytes are the section line (10) and the two switch lines (14 each), line ends included.
    EXPECT_EQ(ReadBytes(exchange).left(38), "[COMMON]\r\nAutoExport=1\r\nAutoImport=2\r\n");

    // Written only where a switch was off.
    const QByteArray before = ReadBytes(exchange);
    m = Make<TExpKATREN>();
    EXPECT_EQ(ReadBytes(exchange), before);

    // Another source, or no program file: no layout at all.
    for (const QString &source : {QStringLiteral("2"), QStringLiteral("1")}) {
        if (source == "1")
            QFile::remove(exchange);
        WriteConvertIni({"[KATREN]", "LoadParamsFromINI=" + source, "Fields=GOODID;AMOUNT"});
        m = Make<TExpKATREN>();
        EXPECT_TRUE(m->impFields.isEmpty() && m->OutOrderFile.isEmpty() && m->expFileFormat.isEmpty()) << source.toStdString();
    }
}

TEST_F(KatrenTest, OrderFileCarriesTheListedFields)
{
    QDir().mkpath(Orders());
    // The list ends with a separator, which counts as one more, nameless field. The expected lines
    // therefore end in two separators: one before the empty ITEMID value and one before the
    // nameless field.
    Convert({"Fields=GOODID;AMOUNT;PRICE;LIFETIME;VENDORID;ITEMID;", "CommentFile=comment.txt"});
    auto m = Make<TExpKATREN>(QStringLiteral("Катрен"));
    TOrder order;
    Fill(order);
    EXPECT_TRUE(m->ExportOrder(order));
    // The second line has no maker's code and no shelf life. They are written as 0 and as
    // 30.12.1899, the zero date, and not left blank.
    EXPECT_EQ(ReadBytes(Orders() + "query.txt"),
              Cp1251Lines({"4711|10|12.5|01.06.2026|77||", "Щ-2|3|0.1|30.12.1899|0||"}));
    // The point name has a line of its own. The carriage return and the line feed of the comment
    // each become a blank, hence the two blanks in the second line.
    EXPECT_EQ(ReadBytes(Orders() + "comment.txt"), Cp1251Lines({"Аптека №1", "Срочно  Tolvaro 1.101"}));
    EXPECT_EQ(Messages(), QStringList({"Катрен", "Каталог заказов: " + Orders(), "Разделитель полей заказа (FieldDelimiter): |",
                                       "Поля заказа (Fields): GOODID;AMOUNT;PRICE;LIFETIME;VENDORID;ITEMID;",
                                       "Файл комментария (CommentFile): " + Orders() + "comment.txt",
                                       "Заказ экспортирован. 2 строк. (" + Orders() + "query.txt)"}));
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_EQ(Progress, (QList<QPair<int, int>>{{1, 0}, {1, 0}, {1, 1}}));
    EXPECT_FALSE(m->Busy());

    // A quoted list, lower-case names, a comma decimal mark; without a comment no comment file.
    QFile::remove(Orders() + "comment.txt");
    // Quotes, blanks and small letters in the list do not keep a field from being recognised. The
    // values follow the order of the list, so here the price stands before the amount.
    Convert({"Fields=\"goodid\"; price ;amount", "FieldDelimiter=;", "DecimalDelimiter=,", "CommentFile=c.txt"});
    m = Make<TExpKATREN>();
    // The point name is still set, which shows that the comment alone decides whether the comment
    // file is written.
    order.Comment.clear();
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(Orders() + "query.txt"), Cp1251Lines({"4711;12,5;10", "Щ-2;0,1;3"}));
    EXPECT_FALSE(QFile::exists(Orders() + "c.txt"));

    // An order without lines: an empty file.
    TOrder empty;
    EXPECT_TRUE(m->ExportOrder(empty));
    EXPECT_EQ(ReadBytes(Orders() + "query.txt"), "");
}

TEST_F(KatrenTest, UnusableOrderSettingsFailTheExport)
{
    QDir().mkpath(Orders());
    struct Case {
        QStringList Keys;
        QString Error;
        bool QueryWritten;
    };
    // The first three lists are refused before anything is written. In the fourth the list is fine
    // and the order file is already there when the comment fails, so the result is false even
    // though the file exists. Its empty error text limits that check to the common beginning of
    // the message.
    const QList<Case> cases{
        {{"Fields=GOODID;AMOUNT;XYZ", "CommentFile=c.txt"}, "Неизвестное поле в списке полей заказа: XYZ", false},
        {{"Fields=GOODID;PRICE", "CommentFile=c.txt"}, "В списке полей заказа нет поля AMOUNT", false},
        {{"CommentFile=c.txt"}, "В списке полей заказа нет поля GOODID", false},
        // No comment file name: the order file is written, the comment cannot be.
        {{"Fields=GOODID;AMOUNT"}, "", true},
    };
    for (const Case &c : cases) {
        // A file left by an earlier case would spoil the check of whether this one wrote it.
        QFile::remove(Orders() + "query.txt");
        Convert(c.Keys);
        auto m = Make<TExpKATREN>();
        Log.clear();
        TOrder order;
    Fill(order);
        EXPECT_FALSE(m->ExportOrder(order)) << c.Keys.join(' ').toStdString();
        ASSERT_FALSE(Errors().isEmpty());
        EXPECT_TRUE(Errors().constLast().startsWith("Заказ не экспортирован (" + c.Error)) << Errors().constLast().toStdString();
        EXPECT_EQ(QFile::exists(Orders() + "query.txt"), c.QueryWritten);
        EXPECT_FALSE(m->Busy());
    }
    // A missing order folder, and no order folder at all: nothing lands anywhere else.
    for (const QString &folder : {Path("gone/"), QString()}) {
        WriteConvertIni({"[KATREN]", "DateDir=" + Data(), "AutoImportDir=" + folder, "Fields=GOODID;AMOUNT",
                         "CommentFile=c.txt"});
        auto m = Make<TExpKATREN>();
        Log.clear();
        TOrder order;
    Fill(order);
        EXPECT_FALSE(m->ExportOrder(order));
        // The first error names the folder problem and the last one the outcome, so both ends of
        // the log are checked.
        EXPECT_EQ(Errors().value(0), (folder.isEmpty() ? QStringLiteral("Каталог заказов не указан") : "Каталог заказов не найден: " + folder));
        EXPECT_TRUE(Errors().constLast().startsWith("Заказ не экспортирован ("));
        // With no folder the bare name "query.txt" would be created in the working directory.
        EXPECT_FALSE(QFile::exists("query.txt"));
    }
    // A comment file name with a folder: written beside the order, the refusal logged.
    Convert({"Fields=GOODID;AMOUNT", "CommentFile=../c.txt"});
    auto m = Make<TExpKATREN>();
    Log.clear();
    TOrder order;
    Fill(order);
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(Errors(), QStringList({"Файл комментария взят без каталога: ../c.txt"}));
    EXPECT_TRUE(QFile::exists(Orders() + "c.txt"));
    EXPECT_FALSE(QFile::exists(Data() + "c.txt"));
}

TEST_F(KatrenTest, PriceColumnsAreTakenByName)
{
    const QString fields = "GOODID;GOOD;VENDOR;PRICE;REST;MinPACK;MAXPACK;SALEBYAMOUNT;LIFETIME;VENDORID;REESTR";
    Convert({"Fields=" + fields, "Margin=1"});
    // Eleven fields are required, so the fourth line passes that count and fails on its price,
    // while the last two are already too short. The empty line counts as one column.
    const QStringList input{"4711|Парацетамол табл. 500мг №10|Фабрика|45.50|120 уп|2|10|0|01.06.2026|77|0",
                            "ab12|Vitamin c; forte|Завод;Юг|1 234,00|>100||||||",
                            "x1|Йод|Завод|12,50|5|0|20|5|01.01.27|9a|12.30",
                            "x2|Мазь|З|abc|1|2||0|||",
                            "short|line",
                            ""};
    // The fourth output field joins the packings: 10 with the minimum 2 gives "10/2", and 20 with
    // 5 for SALEBYAMOUNT gives "20 (5)". Latin letters become capitals while Cyrillic ones keep
    // their case, so "ab12" turns into "AB12" but "Йод" stays. The maker's code "9a" is read as 9.
    const QStringList output{"4711;Парацетамол табл. 500мг №10;Фабрика;10/2;120;45,5;;0;01.06.2026;77;77;2;0;",
                             "AB12;VITAMIN C  FORTE;Завод Юг;;;1234;;0;;;;;;",
                             "X1;Йод;Завод;20 (5);5;12,5;;12,3;01.01.27;9;9;0;5;"};
    // The same text is written once in each code page with the matching OEMConvert value. The
    // output is expected in CP1251 both times, so the conversion has to be undone on reading.
    for (const bool oem : {false, true}) {
        QByteArray bytes;
        for (const QString &line : input)
            bytes += (oem ? CodePage::ToCp866(line) : CodePage::ToCp1251(line)) + "\r\n";
        WriteBytes(Price(), bytes);
        // The price date comes from the file's time here, as the lines carry none. It has to be
        // set after the write, which would change it again.
        SetFileDate(Price(), QDateTime(QDate(2026, 5, 4), QTime(9, 8, 7)));
        Convert({"Fields=" + fields, "Margin=1", QString("OEMConvert=") + (oem ? "1" : "0")});
        auto m = Make<TExpKATREN>(QStringLiteral("Катрен"));
        Log.clear();
        Progress.clear();
        m->ImportPrice();
        EXPECT_EQ(ReadBytes(Converted()), Cp1251Lines(QStringList{"SprPrice.Comment=04.05.2026 09:08:07"} + output));
        // Its layouts are in convert.ini (LoadParamsFromINI=0): the program's INI is not looked for.
        // A price that is no number leaves its line out, told.
        EXPECT_EQ(Errors(), QStringList({"Цена 'ABC' - неправильное число ( x2|Мазь|З|abc|1|2||0||| )",
                                         "В строке 2 столбцов, а список полей требует 11 ( short|line )",
                                         "В строке 1 столбцов, а список полей требует 11 (  )"}));
        EXPECT_EQ(Messages().constLast(), "Прайс лист импортирован: 3 строк, от 04.05.2026");
        EXPECT_EQ(Messages().value(0), "Катрен (" + Price() + ")");
        EXPECT_EQ(Progress.value(0), qMakePair(6, 0));
    }
    // A recognised column beyond the line fails it, an unknown one does not; the first place of a name counts.
    WriteBytes(Price(), Cp1251Lines({"1|Анальгин|5", "2|Йод|6|x"}));
    for (const auto &[list, out] : QList<QPair<QString, QStringList>>{
             {"GOODID;GOOD;PRICE;XYZ;ABC", {"1;Анальгин;;;;5;;0;;;;;;", "2;Йод;;;;6;;0;;;;;;"}},
             {"GOODID;GOOD;PRICE;VITAL", {"2;Йод;;;;6;;0;;;;;;"}},
             {"GOODID;GOOD;PRICE;PRICE", {"1;Анальгин;;;;5;;0;;;;;;", "2;Йод;;;;6;;0;;;;;;"}}}) {
        Convert({"Fields=" + list});
        auto m = Make<TExpKATREN>();
        m->ImportPrice();
        // The first line holds the price date, taken from the file's time, which this part does
        // not set; it is skipped.
        EXPECT_EQ(FileLines(Converted()).mid(1), out) << list.toStdString();
    }
}

TEST_F(KatrenTest, UnusablePriceSettingsWriteNoFile)
{
    WriteBytes(Price(), Cp1251Lines({"1|Анальгин|5"}));
    struct Case {
        QStringList Keys;
        QString Error;
    };
    // In the last case the quotes enclose the separator as well, so "GOODID;GOOD" is read as one
    // name and GOODID counts as missing. The unsupported format has a message of its own, without
    // the usual beginning about the price list not being imported.
    const QList<Case> cases{{{"Fields=GOODID;GOOD;PRICE", "FileFormat=DBF"}, "Формат файла не поддерживается: (DBF)"},
                            {{"Fields=GOODID;GOOD"}, "Прайс лист не импортирован: В списке полей прайс-листа нет поля PRICE"},
                            {{"Fields=\"GOODID;GOOD\";PRICE"}, "Прайс лист не импортирован: В списке полей прайс-листа нет поля GOODID"}};
    for (const Case &c : cases) {
        Convert(c.Keys);
        auto m = Make<TExpKATREN>();
        Log.clear();
        m->ImportPrice();
        EXPECT_EQ(Errors().constLast(), c.Error);
        EXPECT_FALSE(QFile::exists(Converted()));
        EXPECT_FALSE(m->Busy());
    }
    // The settings are valid this time, so the absent file is the only thing left to stop the
    // conversion.
    QFile::remove(Price());
    Convert({"Fields=GOODID;GOOD;PRICE"});
    auto missing = Make<TExpKATREN>();
    Log.clear();
    missing->ImportPrice();
    EXPECT_EQ(Errors().constLast(), "Файл не найден");
    EXPECT_FALSE(QFile::exists(Converted()));
    // Nothing configured: the format is refused after the detail lines.
    QFile::remove(Path("convert.ini"));
    auto m = Make<TExpKATREN>(QStringLiteral("Катрен"));
    Log.clear();
    m->ImportPrice();
    EXPECT_EQ(Messages(), QStringList({"Катрен", "Настройки из INI-файла программы (LoadParamsFromINI): 0",
                                       "Наценка (Margin): 0", "Каталог данных программы не указан",
                                       "Файл прайс-листа не указан", "Прайс-лист в кодировке DOS (OEMConvert): 0",
                                       "Десятичный разделитель прайс-листа (DecimalDelimiter): []",
                                       "Разделитель полей прайс-листа (FieldDelimiter): []",
                                       "Формат даты прайс-листа (DateFormat): ", "Поля прайс-листа (Fields): ",
                                       "Формат файла прайс-листа (FileFormat): ",
                                       "Десятичный разделитель заказа (DecimalDelimiter): ",
                                       "Формат файла прайс-листа не указан (FileFormat)"}));
    // Only the outcome lines at level 0.
    Vars->ExpLogLavelShow = 0;
    // The same module is run again after the level was lowered, so the level has to be looked at
    // for each message or run and not just when the module is built.
    Log.clear();
    m->ImportPrice();
    EXPECT_EQ(Messages(), QStringList({"Катрен", "Формат файла прайс-листа не указан (FileFormat)"}));
}
