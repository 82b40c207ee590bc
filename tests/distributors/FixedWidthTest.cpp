// The modules of the fixed-width price files and "-loadorder" programs: settings from convert.ini
// or the program's INI file, price date, conversion and order export.
#include "DistributorFixture.h"
#include "core/IniFile.h"
#include "exchange/distributors/ExpACKUnit.h"
#include "exchange/distributors/ExpAGROUnit.h"
#include "exchange/distributors/ExpROSTAUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// A line of columns, each padded or cut to its width.
QString Row(const QStringList &cols, const std::vector<int> &widths)
{
    // Walks the widths rather than the columns, so a list shorter than the widths is filled with
    // blanks and each row comes out as long as the sum of the widths. A test can thus leave out
    // trailing columns without moving the ones before them.
    QString s;
    for (size_t i = 0; i < widths.size(); ++i)
        s += (int(i) < cols.size() ? cols[int(i)] : QString()).leftJustified(widths[i], QLatin1Char(' '), true);
    // The cut matters as much as the padding: a value longer than its width would push the columns
    // after it to the right, and the module would cut them in the wrong places.
    return s;
}

// A column starts at the sum of the widths before it. The tenth, for instance, begins at
// 5+10+3+6+8+4+2+2+10 = 50, a number the log check of the conversion test relies on. Changing a
// width here means changing those expected starts as well.
const std::vector<int> AgroWidths{5, 10, 3, 6, 8, 4, 2, 2, 10, 6, 3, 10};
// Same order as AgroWidths, since the two are paired by index. inProducerSize and inProduserSize
// are two different keys, for the third and the ninth column; the expected output carries the text
// of the ninth.
const QStringList AgroKeys{"inIdSize",     "inNameSize",  "inProducerSize", "inQuantitySize",
                           "inPrice1Size", "inPrice2Size", "inGroupSize",   "inDocsSize",
                           "inProduserSize", "InUpakSize", "inSertSize",    "inSrokSize"};

// Five heading lines, the date at characters 9 to 29 of the second.
QStringList Heading(const QString &dateTime = QStringLiteral("15.03.2024 09:30:45"))
{
    // The label is eight characters with its two blanks, which is what puts the date at character
    // 9. Shortening or translating it would shift the date out of the place it is read from.
    return {QStringLiteral("Прайс-лист"), QStringLiteral("Прайс:  ") + dateTime, QStringLiteral("-"),
            QStringLiteral("Код  Наименование"), QStringLiteral("-")};
}

// Fills just the code and the quantity, the two values the "-loadorder" order file shows for a
// line. Each line is moved into the order, which owns it from then on.
void AddLines(TOrder &order, const QList<QPair<QString, int>> &lines)
{
    for (const auto &[code, qty] : lines) {
        auto s = std::make_unique<TOrderStr>();
        s->GoodsCode = code;
        s->Quantity = qty;
        order.Lines.push_back(std::move(s));
    }
}

class FixedWidthTest : public DistributorTest {
protected:
    // The trailing slash is needed because the tests append file names to this directly. The
    // folder is not created here, so a test that needs it has to make it or write a file into it.
    QString Program() const { return Path(QStringLiteral("prog/")); }

    // convert.ini section with the program folder, the price file and the widths.
    void WriteSection(const QString &section, const QStringList &keys, const std::vector<int> &widths,
                      const QString &margin = QStringLiteral("1,1"))
    {
        // The default margin is written with a decimal comma on purpose: the conversion test
        // expects it to be read as 1.1 whichever decimal mark is set at the time.
        QStringList ini{QStringLiteral("[") + section + QStringLiteral("]"), QStringLiteral("Margin=") + margin,
                        QStringLiteral("ProgramPath=") + Program(),
                        QStringLiteral("InPriceFile=") + Path(QStringLiteral("price.txt"))};
        // Keys and widths are paired by index, so there must be at least as many widths as keys.
        // Widths beyond the last key are left unused.
        for (int i = 0; i < keys.size(); ++i)
            ini << keys[i] + QStringLiteral("=") + QString::number(widths[size_t(i)]);
        WriteConvertIni(ini);
    }
    void WritePrice(const QStringList &lines) { WriteBytes(Path(QStringLiteral("price.txt")), Cp1251Lines(lines)); }
};

} // namespace

// One price list holds a row for each reading rule. With the margin 1.1, 12.50 becomes 13.75 and
// "1 234,00" becomes 1357.4; "150 шт" gives the quantity 150, while ">100" gives none. A semicolon
// inside a value turns into a blank, because it separates the fields of the output. The blank line
// and the short one are still converted, with the price 0.
TEST_F(FixedWidthTest, AgroConvertsEveryLineFromTheSixthWithEitherDecimalMark)
{
    WriteSection(QStringLiteral("AGRO"), AgroKeys, AgroWidths);
    QStringList price = Heading();
    price << Row({"A1", "Анальгин;x", "PPP", "150 шт", "12,50", "9999", "G1", "D1", "Фармстанд", "уп №10", "S",
                  "01.06.2027"},
                 AgroWidths)
          << Row({"B;2", "Forte таб", "", ">100", "12.50", "", "", "", "Завод", "a;b"}, AgroWidths)
          << Row({"C3", "Третий", "", "7", "1 234,00"}, AgroWidths)
          << Row({"D4", "Четвёртый", "", "8", "1.234,56"}, AgroWidths) << QString()
          << QStringLiteral("E5   Короткое");
    WritePrice(price);

    // The input stays the same for both passes and holds prices with a comma as well as with a
    // point. Only the mark in the written prices may differ between the two expected outputs.
    const struct {
        QChar Mark;
        QStringList Lines;
    } cases[] = {
        {QLatin1Char(','),
         {"SprPrice.Comment=15.03.2024 09:30:45", "A1;Анальгин x;Фармстанд;уп №10;150;13,75;;;01.06.2027;;;",
          "B 2;Forte таб;Завод;a b;;13,75;;;;;;", "C3;Третий;;;7;1357,4;;;;;;", ";;;;;0;;;;;;",
          "E5;Короткое;;;;0;;;;;;"}},
        {QLatin1Char('.'),
         {"SprPrice.Comment=15.03.2024 09:30:45", "A1;Анальгин x;Фармстанд;уп №10;150;13.75;;;01.06.2027;;;",
          "B 2;Forte таб;Завод;a b;;13.75;;;;;;", "C3;Третий;;;7;1357.4;;;;;;", ";;;;;0;;;;;;",
          "E5;Короткое;;;;0;;;;;;"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mark.toLatin1());
        FormatSettings().DecimalSeparator = c.Mark;
        auto m = Make<TExpAGRO>(QStringLiteral("Агроресурсы"));
        EXPECT_DOUBLE_EQ(m->Margin, 1.1);
        // Drops what building the module may have logged, so that the first message checked after
        // the loop is the header of the conversion itself.
        Log.clear();
        m->ImportPrice();
        EXPECT_EQ(ReadBytes(Converted()), Cp1251Lines(c.Lines));
        EXPECT_TRUE(Errors().filter(QStringLiteral("импорт")).isEmpty()) << Errors().join('\n').toStdString();
        // A price that is no number leaves its line out, told; grouped digits are read whole.
        const QStringList refused = Errors().filter(QStringLiteral("Цена '1.234,56' - неправильное число ( D4 "));
        // Exactly one refusal is expected: "1.234,56" mixes both marks and is no number under
        // either setting, whereas the blank inside "1 234,00" is accepted as digit grouping.
        ASSERT_EQ(refused.size(), 1) << Errors().join('\n').toStdString();
        EXPECT_TRUE(refused[0].contains(QStringLiteral("Четвёртый"))) << refused[0].toStdString();
        // Six lines follow the heading and the one with the refused price is not counted, which
        // leaves five. The blank line is among them.
        EXPECT_EQ(Messages().constLast(), QStringLiteral("Прайс лист импортирован: 5 строк, от 15.03.2024"));
        EXPECT_FALSE(m->Busy());
    }
    // Header first, then the detail lines in order.
    const QStringList msgs = Messages();
    // The log was cleared at the start of each pass, so these messages belong to the last one,
    // where the point is the decimal mark.
    EXPECT_EQ(msgs[0], QStringLiteral("Агроресурсы (") + Path(QStringLiteral("price.txt")) + QStringLiteral(")"));
    EXPECT_TRUE(Log[0].Header);
    EXPECT_EQ(msgs[1], QStringLiteral("Настройки из INI-файла программы (LoadParamsFromINI): 0"));
    EXPECT_EQ(msgs[2], QStringLiteral("Наценка (Margin): 1.1"));
    EXPECT_EQ(msgs[3], QStringLiteral("Каталог программы не найден: ") + Program());
    EXPECT_EQ(msgs.filter(QStringLiteral("Колонка Upak:")), QStringList{QStringLiteral("Колонка Upak: начало 50, длина 6 (inUpakSize)")});
    // Start 59 is the 50 of the column checked above plus its 6 characters and the 3 of the
    // certificate column between them. It shows that a column takes up room even where its value
    // is not written out.
    EXPECT_TRUE(msgs.filter(QStringLiteral("Колонка Srok: начало 59,")).size() == 1) << msgs.join('\n').toStdString();
    // The total counts the lines of the whole file: five of heading, four padded rows, the blank
    // line and the short one make 11.
    EXPECT_EQ(Progress.constFirst(), qMakePair(11, 0));
}

// A width missing from the section counts as 0, so such a column neither yields text nor moves the
// columns after it. A section without a Margin key gives the factor 1, unlike a missing
// convert.ini, which leaves it at 0.
TEST_F(FixedWidthTest, ColumnsAreCutByWidthAndAbsentColumnsTakeNoRoom)
{
    WriteConvertIni({"[AGRO]", "ProgramPath=" + Program(), "InPriceFile=" + Path("price.txt"), "inIdSize=5",
                     "inNameSize=10"});
    auto m = Make<TExpAGRO>();
    EXPECT_DOUBLE_EQ(m->Margin, 1);
    EXPECT_EQ(m->ColumnStart("Name"), 5);
    // With the widths 5 and 10 as the only ones set, each later column starts at 15, the last one
    // included.
    EXPECT_EQ(m->ColumnStart("Srok"), 15);
    EXPECT_EQ(m->ColumnSize("Srok"), 0);
    // Eighteen characters against fifteen configured: five go to the code, ten to the name, and
    // "PQR" belongs to no column and is dropped. The price column has no width, hence the 0 in the
    // expected line.
    WritePrice(Heading() << QStringLiteral("ABCDEFGHIJKLMNOPQR"));
    m->ImportPrice();
    EXPECT_EQ(FileLines(Converted()).value(1), QStringLiteral("ABCDE;FGHIJKLMNO;;;;0;;;;;;"));
}

TEST_F(FixedWidthTest, RostaWritesPackingAndRegistryPriceUnmultiplied)
{
    // The widths before the registry price add up to 4+8+6+4+6+2+2+2+5 = 39, the start expected in
    // the log below.
    const std::vector<int> w{4, 8, 6, 4, 6, 2, 2, 2, 5, 8};
    WriteSection(QStringLiteral("ROSTA"),
                 {"inIdSize", "inNameSize", "inProducerSize", "inQuantitySize", "inPrice1Size", "inPrice2Size",
                  "inGroupSize", "inDocsSize", "inPackStockSize", "inReestrPriceSize"},
                 w, QStringLiteral("2"));
    // With the margin 2 the price 10.25 becomes 20.5, but the registry price 12.30 stays 12.3. An
    // empty registry price is written as 0 rather than left blank. "1 234,56" fills its eight
    // characters exactly, so that column cannot be narrowed without cutting the number.
    WritePrice(Heading() << Row({"R1", "Но-шпа", "Хин;ой", "5", "10.25", "xx", "g", "d", "10шт", "12.30"}, w)
                         << Row({"R2", "Йод", "Завод", "1", "3", "", "", "", "", ""}, w)
                         << Row({"R3", "Вата", "Завод", "1", "3", "", "", "", "a;b", "1 234,56"}, w));
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        auto m = Make<TExpROSTA>(QStringLiteral("Роста"));
        m->ImportPrice();
        const QString p = mark == QLatin1Char(',') ? "20,5" : "20.5";
        const QString r = mark == QLatin1Char(',') ? "12,3" : "12.3";
        const QString r3 = mark == QLatin1Char(',') ? "1234,56" : "1234.56";
        EXPECT_EQ(ReadBytes(Converted()),
                  Cp1251Lines({"SprPrice.Comment=15.03.2024 09:30:45", "R1;Но-шпа;Хин ой;10шт;5;" + p + ";;" + r + ";;;;",
                               "R2;Йод;Завод;;1;6;;0;;;;", "R3;Вата;Завод;a b;1;6;;" + r3 + ";;;;"}));
        EXPECT_TRUE(Messages().contains(QStringLiteral("Колонка ReestrPrice: начало 39, длина 8 (inReestrPriceSize)")))
            << Messages().join('\n').toStdString();
        // Takes the text after the first comma, so this check covers the length and the key name
        // but not the start.
        EXPECT_EQ(Messages().filter(QStringLiteral("Колонка PackStock: ")).value(0).section(QStringLiteral(", "), 1),
                  QStringLiteral("длина 5 (inPackStockSize)"));
        // Without this the second pass would also find the messages of the first, and its checks
        // could be met by them.
        Log.clear();
    }
}

TEST_F(FixedWidthTest, AckWritesNoPackingOrShelfLife)
{
    const std::vector<int> w{4, 8, 6, 4, 6, 2, 2, 2};
    WriteSection(QStringLiteral("ACK"),
                 {"inIdSize", "inNameSize", "inProducerSize", "inQuantitySize", "inPrice1Size", "inPrice2Size",
                  "inGroupSize", "inDocsSize"},
                 w, QStringLiteral("1"));
    // The extra text is added behind the padded row, at character 34, where the last configured
    // column has ended. It looks like a packing and a shelf life, yet both fields must stay empty
    // in the output.
    WritePrice(Heading() << Row({"K1", "Аспирин", "Ба;ер", "20", "99,9", "aa", "g", "d"}, w) +
                                QStringLiteral("уп.10     01.01.2030"));
    auto m = Make<TExpACK>(QStringLiteral("АСК-Антошка"));
    m->ImportPrice();
    EXPECT_EQ(ReadBytes(Converted()),
              Cp1251Lines({"SprPrice.Comment=15.03.2024 09:30:45", "K1;Аспирин;Ба ер;;20;99,9;;;;;;"}));
}

// A section without ProgramPath is enough to bring in the default folder, and the INI file, the
// order file and the program are all named from it. The names are appended without a separator, so
// the default has to end with one.
TEST_F(FixedWidthTest, AckFallsBackToItsOwnProgramFolder)
{
    WriteConvertIni({"[ACK]", "Margin=1"});
    auto m = Make<TExpACK>();
    EXPECT_EQ(m->ProgramPath, TExpACK::DefaultProgramPath);
    EXPECT_EQ(m->ParamsINIFile, TExpACK::DefaultProgramPath + "RClient.Ini");
    EXPECT_EQ(m->OrderFileName(), TExpACK::DefaultProgramPath + "tolvaro_order.txt");
    EXPECT_EQ(m->ProgramFileName(), TExpACK::DefaultProgramPath + "RClient.exe");
}

TEST_F(FixedWidthTest, ProgramIniGivesLayoutAndIsSwitchedOnOnlyWhereNeeded)
{
    const QString ini = Path("prog/rclient.Ini");
    // The name starts the chain at 5 and takes 10. The producer column has a size of 7 but is
    // marked as not present, so it counts as 0 and the quantity starts at 15 instead of 22. The
    // code column has no such mark and its size counts as it is.
    WriteBytes(ini, Cp1251Lines({"[GENERAL]", "SavePriceList=0", "Other=keep", "[TXT-CONVERTOR]", "ConvertType=1",
                                 "Path to Convert TXT File=" + Path("price.txt"), "Id Column Size=5",
                                 "Name Column Present=1", "Name Column Size=10", "Producer Column Present=0",
                                 "Producer Column Size=7", "Quantity Column Present=1", "Quantity Column Size=4"}));
    // The price file and the code width given here contradict the program's INI file deliberately:
    // with LoadParamsFromINI=1 the values of the program's file must win.
    WriteConvertIni({"[AGRO]", "ProgramPath=" + Program(), "LoadParamsFromINI=1", "InPriceFile=/nowhere",
                     "inIdSize=99"});
    auto m = Make<TExpAGRO>();
    EXPECT_EQ(m->InPriceFile, Path("price.txt"));
    EXPECT_EQ(m->ColumnSize("Id"), 5);
    EXPECT_EQ(m->ColumnSize("Producer"), 0);
    EXPECT_EQ(m->ColumnStart("Quantity"), 15);
    EXPECT_EQ(m->ColumnSize("Quantity"), 4);
    {
        // Opened after the module was built, because building it is what changes the file. The
        // second key shows that the rest of the section survives the rewrite.
        const TIniFile after(ini);
        EXPECT_EQ(after.ReadInteger("GENERAL", "SavePriceList", 0), 1);
        EXPECT_EQ(after.ReadString("GENERAL", "Other", ""), "keep");
    }
    // Both switches already on: the file is left alone.
    const QByteArray before = ReadBytes(ini);
    // Built for its side effect alone. The comparison is byte for byte, so even rewriting the same
    // values in another form would fail.
    Make<TExpAGRO>();
    EXPECT_EQ(ReadBytes(ini), before);

    // ROSTA keeps ConvertType in [GENERAL] and does not touch the converter's one.
    WriteBytes(Path("prog/RSFOrder.ini"),
               Cp1251Lines({"[GENERAL]", "SavePriceList=1", "[TXT-CONVERTOR]", "ConvertType=0", "Id Column Size=3"}));
    WriteConvertIni({"[ROSTA]", "ProgramPath=" + Program(), "LoadParamsFromINI=1"});
    auto r = Make<TExpROSTA>();
    const TIniFile rosta(Path("prog/RSFOrder.ini"));
    EXPECT_EQ(rosta.ReadInteger("GENERAL", "ConvertType", 0), 1);
    // The default -1 tells a key that was removed from one still holding 0; both would look the
    // same with a default of 0.
    EXPECT_EQ(rosta.ReadInteger("TXT-CONVERTOR", "ConvertType", -1), 0);
    EXPECT_EQ(r->ColumnSize("Id"), 3);
    EXPECT_EQ(r->OrderFileName(), Program() + "tolvaro_zakaz.txt");
}

TEST_F(FixedWidthTest, NothingConfiguredOrAnyOtherSource)
{
    // No convert.ini: nothing read, the conversion finds no file, the export writes nothing.
    auto m = Make<TExpAGRO>(QStringLiteral("Агроресурсы"));
    // Stays 0 here because there is no convert.ini at all; with a section that merely lacks the
    // key it would be 1.
    EXPECT_EQ(m->Margin, 0);
    m->ImportPrice();
    EXPECT_EQ(Messages().constLast(), QStringLiteral("Файл не найден"));
    EXPECT_FALSE(QFile::exists(Converted()));
    TOrder order;
    AddLines(order, {{"1", 1}});
    Log.clear();
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().constLast(), QStringLiteral("Заказ не экспортирован (Не задан каталог файла заказа)"));
    // An order file name put together with an empty folder would be a relative path and end up in
    // the working directory. This check guards against that.
    EXPECT_FALSE(QFile::exists("tolvaro_order.txt"));
    auto r = Make<TExpROSTA>();
    EXPECT_TRUE(r->OrderFileName().isEmpty());
    EXPECT_FALSE(r->ExportOrder(order));

    // LoadParamsFromINI 2: no price file is configured.
    WriteConvertIni({"[AGRO]", "ProgramPath=" + Program(), "LoadParamsFromINI=2", "InPriceFile=" + Path("price.txt")});
    // The price file does exist, so the "not found" message expected below must come from the path
    // being left empty and not from an absent file.
    WritePrice(Heading());
    auto other = Make<TExpAGRO>();
    EXPECT_TRUE(other->InPriceFile.isEmpty());
    Log.clear();
    other->ImportPrice();
    EXPECT_EQ(Messages().constLast(), QStringLiteral("Файл не найден"));
}

// One module serves all the cases while the file is rewritten under it, so the date has to be read
// anew on each call and not kept from an earlier one.
TEST_F(FixedWidthTest, PriceDateIsReadFromTheSecondLine)
{
    WriteConvertIni({"[AGRO]", "ProgramPath=" + Program(), "InPriceFile=" + Path("price.txt"), "inIdSize=5"});
    auto m = Make<TExpAGRO>();
    const struct {
        QStringList Lines;
        QDateTime Expected;
        int Errors;
    } cases[] = {
        {Heading(), QDateTime(QDate(2024, 3, 15), QTime(9, 30, 45)), 0},
        {Heading("  15.03.24 09:30"), QDateTime(QDate(2024, 3, 15), QTime(9, 30)), 0},
        {Heading("31.02.2024 09:30:45"), QDateTime(), 1},
        {Heading("15.03.2024 29:30:45"), QDateTime(QDate(2024, 3, 15), QTime(0, 0)), 1},
        {{"one line"}, QDateTime(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Lines.value(1).toStdString());
        WritePrice(c.Lines);
        Log.clear();
        EXPECT_EQ(m->GetPriceDate(), c.Expected);
        EXPECT_EQ(Errors().size(), c.Errors);
    }
    // A price file with the date 0 and no goods lines.
    WritePrice({"one line"});
    Log.clear();
    m->ImportPrice();
    // Day zero of the date numbering is 30.12.1899, and that is what an absent date is written as.
    // The file is still created, with just its comment line.
    EXPECT_EQ(ReadBytes(Converted()), Cp1251Lines({"SprPrice.Comment=30.12.1899 00:00:00"}));
    EXPECT_EQ(Messages().constLast(), QStringLiteral("Прайс лист импортирован: 0 строк, от 30.12.1899"));
}

TEST_F(FixedWidthTest, ConversionFailsWhenTheIncomingFolderIsMissingOrUnset)
{
    WriteConvertIni({"[AGRO]", "ProgramPath=" + Program(), "InPriceFile=" + Path("price.txt"), "inIdSize=5"});
    WritePrice(Heading() << "A1");
    auto m = Make<TExpAGRO>();
    // Cleared on the finished module, so the conversion has to check the folder when it runs and
    // cannot rely on a check made while the settings were read.
    m->ImportDir.clear();
    m->ImportPrice();
    EXPECT_EQ(Errors().constLast(), QStringLiteral("Прайс лист не импортирован: Не задан каталог для прайс-листа"));
    // A bare file name with no folder in front would land in the working directory, so its absence
    // is checked there.
    EXPECT_FALSE(QFile::exists("tolvaro_convert.txt"));
    m->ImportDir = Path("imp/none/in/");
    m->ImportPrice();
    EXPECT_TRUE(Errors().constLast().startsWith(QStringLiteral("Прайс лист не импортирован: ")));
}

TEST_F(FixedWidthTest, ExportWritesTheOrderFileAndStartsTheProgramWithItsArguments)
{
    WriteConvertIni({"[AGRO]", "ProgramPath=" + Program()});
    MakeProgram(Program(), "RClient.exe");
    auto m = Make<TExpAGRO>(QStringLiteral("Агроресурсы"));
    TOrder order;
    // The blanks around the comment and around the first code are there to be trimmed: the file
    // must hold "4711" and a "#" followed directly by the text.
    order.Comment = QStringLiteral(" Срочно tolvaro v1.101 ");
    order.PointName = QStringLiteral("Аптека 1");
    AddLines(order, {{" 4711 ", 10}, {"0815", 3}});
    const QString file = Program() + "tolvaro_order.txt";
    // The file opens with an empty line, then has code, tab and quantity for each goods line, and
    // closes with "#", the comment and the point name in parentheses.
    const QByteArray expected = Cp1251Lines({"", "4711\t10", "0815\t3", "#Срочно tolvaro v1.101 (Аптека 1)"});

    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(file), expected);
    // The program made by the fixture leaves its arguments in args.txt, one to a line. This proves
    // both that it was started and that the switch comes before the full path of the order file.
    EXPECT_EQ(ReadBytes(Program() + "args.txt"), ("-loadorder\n" + file + "\n").toUtf8());
    // Nothing is cleared between building the module and this check, and the whole list is
    // compared, so an extra line logged along the way would fail it.
    EXPECT_EQ(Messages(), QStringList({"Агроресурсы", "Файл заказа: " + file, "Программа заказов: " + Program() + "RClient.exe",
                                       "Параметры запуска: -loadorder " + file,
                                       "Заказ экспортирован, И загружен в программу. 2 строк."}));
    EXPECT_TRUE(Log[0].Header);
    EXPECT_EQ(Progress, (QList<QPair<int, int>>{{1, 0}, {1, 0}, {1, 1}}));

    // A failing program: the file stays written, the result is false.
    SetExitCode(Program(), 3);
    Log.clear();
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(file), expected);
    // Apart from the exit code the wording of this error is left open. The next check then
    // requires the same text, whatever it is, to be repeated inside the outcome line.
    const QString error = Errors().value(0);
    EXPECT_TRUE(error.contains("3")) << error.toStdString();
    EXPECT_EQ(Errors().value(1), "Заказ экспортирован, Но не загружен в программу. (" + error + ")");

    // No program: "Файл не найден".
    QFile::remove(Program() + "RClient.exe");
    Log.clear();
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().value(0), "Файл не найден (" + Program() + "RClient.exe)");

    // An order without lines: the empty line and the "#" line.
    MakeProgram(Program(), "RClient.exe");
    TOrder empty;
    Log.clear();
    EXPECT_TRUE(m->ExportOrder(empty));
    EXPECT_EQ(ReadBytes(file), Cp1251Lines({"", "# ()"}));
    EXPECT_EQ(Messages().constLast(), "Заказ экспортирован, И загружен в программу. 0 строк.");
}

TEST_F(FixedWidthTest, RostaNamesItsProgramInTheExportMessages)
{
    WriteConvertIni({"[ROSTA]", "ProgramPath=" + Program()});
    // Starts with exit code 1, so the first export writes its file and fails on the load. The code
    // is then set to 0 and the same module exports again, which shows that a failure leaves it
    // usable.
    MakeProgram(Program(), "RSFOrder.exe", 1);
    auto m = Make<TExpROSTA>(QStringLiteral("Роста"));
    TOrder order;
    AddLines(order, {{"1", 2}});
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_TRUE(Errors().constLast().startsWith("Заказ экспортирован, Но не загружен в программу РОСТА. ("));
    SetExitCode(Program(), 0);
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(Messages().constLast(), "Заказ экспортирован, И загружен в программу РОСТА. 1 строк.");
    EXPECT_EQ(ReadBytes(Program() + "tolvaro_zakaz.txt"), Cp1251Lines({"", "1\t2", "# ()"}));
}

TEST_F(FixedWidthTest, LogLevelZeroShowsOnlyTheOutcome)
{
    WriteConvertIni({"[AGRO]", "ProgramPath=" + Program(), "InPriceFile=" + Path("price.txt"), "inIdSize=5"});
    WritePrice(Heading() << "A1");
    // Set before the module is built and used. What remains in the log is the header with the
    // price file and the outcome line; settings and column positions disappear.
    Vars->ExpLogLavelShow = 0;
    auto m = Make<TExpAGRO>(QStringLiteral("Агроресурсы"));
    m->ImportPrice();
    EXPECT_EQ(Messages(), QStringList({"Агроресурсы (" + Path("price.txt") + ")",
                                       "Прайс лист импортирован: 1 строк, от 15.03.2024"}));
}
