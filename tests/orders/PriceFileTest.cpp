// Reading the semicolon price file: fields, error lines, header variants, recognition.
#include "PriceFixture.h"
#include "support/TestText.h"
#include "support/TypedInputs.h"

using PriceFile = PriceFixture;

TEST_F(PriceFile, GoodFileWithEveryField)
{
    // The values are, in order: code, name, manufacturer, packing, rest, price, vital flag,
    // register price, shelf life, manufacturer code, one value that is not checked, minimum pack,
    // sale multiple and action. The second line takes a decimal point, a grouped rest and a
    // two-digit year.
    const QString path = Load({Header,
                               "A-1;Аспирин таб. 500мг №10;Байер;уп;15;12,5;;0;01.06.2026;77;x;5;10;3",
                               "B-2;Цитрамон П таб.;Фармстандарт;шт;3 000;7.25;1;0;01.06.26;8;;2;4;9;лишнее;ещё"});
    // The log texts are compared letter for letter, spelling included, so a change of wording in
    // the module has to be made here as well.
    EXPECT_EQ(Messages(), QStringList({"Загрузка прас-листа из файла (МА): " + path, "Загружено 2 строк",
                                       "Запись прайс-листа в БД", "Прайс-листа записан в БД (2)"}));
    EXPECT_TRUE(Errors().isEmpty());
    ASSERT_EQ(Module->Rows.size(), 2u);
    // Supplier, price date and price time are the same for the whole file: the date and time come
    // from the header line, not from the goods line.
    const TPrString &a = *Module->Rows[0];
    EXPECT_EQ(a.SupplierID, 7);
    EXPECT_EQ(a.PrDate, QDate(2024, 3, 15));
    EXPECT_EQ(a.PrTime, QTime(9, 30, 45));
    EXPECT_EQ(a.Code(), "A-1");
    EXPECT_EQ(a.Name(), "Аспирин таб. 500мг №10");
    EXPECT_EQ(a.Manuf(), "Байер");
    EXPECT_EQ(a.Packing(), "уп");
    EXPECT_EQ(a.Rest, 15);
    EXPECT_DOUBLE_EQ(a.Price, 12.5);
    EXPECT_FALSE(a.Jvls);
    EXPECT_DOUBLE_EQ(a.RPrice(), 0);
    EXPECT_EQ(a.WLife, QDate(2026, 6, 1));
    EXPECT_EQ(a.ManufCode, 77);
    EXPECT_EQ(a.MinPack, 5);
    EXPECT_EQ(a.SaleByAmount, 10);
    EXPECT_EQ(a.ActionID, 3);
    // No value of the line fills FirstInPrice, so it is still invalid after the import.
    EXPECT_FALSE(a.FirstInPrice.isValid());
    const TPrString &b = *Module->Rows[1];
    EXPECT_EQ(b.Rest, 3000); // digit groups
    EXPECT_DOUBLE_EQ(b.Price, 7.25);
    EXPECT_TRUE(b.Jvls);
    EXPECT_EQ(b.WLife, QDate(2026, 6, 1));
    EXPECT_EQ(b.ActionID, 9); // values after the 14th are ignored
    // The pair is the number of lines, header included, and the index of the current one: 3 lines,
    // starting at 0.
    EXPECT_EQ(Progress.first(), qMakePair(3, 0));
}

// Ten values are enough for a line. The 12th, 13th and 14th fill MinPack, SaleByAmount and
// ActionID, and each one the line does not reach stays 0; an 11th value alone changes nothing.
TEST_F(PriceFile, OptionalFieldsByValueCount)
{
    struct Case {
        QString Line;
        int MinPack, SaleByAmount, ActionID;
    } cases[] = {
        {"C;Анальгин;З;уп;1;2;;;;4", 0, 0, 0},
        {"C;Анальгин;З;уп;1;2;;;;4;x", 0, 0, 0},
        {"C;Анальгин;З;уп;1;2;;;;4;x;5", 5, 0, 0},
        {"C;Анальгин;З;уп;1;2;;;;4;x;5;6", 5, 6, 0},
        {"C;Анальгин;З;уп;1;2;;;;4;x;5;6;+7", 5, 6, 7},
    };
    for (const Case &c : cases) {
        Load({Header, c.Line});
        SCOPED_TRACE(c.Line.toStdString());
        // One row after every load: the rows of the previous case are replaced, not added to.
        ASSERT_EQ(Module->Rows.size(), 1u);
        EXPECT_EQ(Module->Rows[0]->ManufCode, 4);
        EXPECT_EQ(Module->Rows[0]->MinPack, c.MinPack);
        EXPECT_EQ(Module->Rows[0]->SaleByAmount, c.SaleByAmount);
        EXPECT_EQ(Module->Rows[0]->ActionID, c.ActionID);
        EXPECT_TRUE(Errors().isEmpty());
    }
}

TEST_F(PriceFile, ShortLinesAreReportedAndSkippedWithoutProgress)
{
    // Eight semicolons make nine values, one short of the minimum. The empty line counts as too
    // short too and is logged with its empty text.
    const QString shortLine = "D;Но-шпа;З;уп;1;2;;;";
    Load({Header, shortLine, "", "E;Но-шпа форте;З;уп;1;2;;;;4"});
    EXPECT_EQ(Errors(), QStringList({shortLine, "Количество значений в строке меньше 10", "",
                                     "Количество значений в строке меньше 10"}));
    ASSERT_EQ(Module->Rows.size(), 1u);
    EXPECT_EQ(Module->Rows[0]->Code(), "E");
    // Indexes 1 and 2 are the short lines, so reading reports only 0 and 3 of 4. Saving then
    // counts the single row that is left.
    EXPECT_EQ(Progress, (QList<QPair<int, int>>{{4, 0}, {4, 3}, {1, 0}, {1, 0}})); // reading, then saving
}

TEST_F(PriceFile, BadNumbersAndDatesGiveErrorLinesWithTheirLine)
{
    // An unreadable price leaves the line out; an unreadable register price or date is none.
    const QString badPrice = "F;Парацетамол;З;уп;1;1.2.3;;;;1";
    // The three values of this eighth field look like a number with two decimal commas; only the
    // register price is lost, the goods stay in the list at their price of 10.
    const QString badRPrice = "G;Корвалол;З;уп;1;10;;4,5,6;;1";
    // The date has the right form but names a day that February lacks, so it is refused by the
    // calendar and not by its length.
    const QString badDate = "H;Валидол;З;уп;1;10;;;31.02.2024;1";
    Load({Header, badPrice, badRPrice, badDate});
    // Each message is preceded by the full line it concerns, in the order of the file.
    EXPECT_EQ(Errors(), QStringList({badPrice, "Цена '1.2.3' - неправильное число", badRPrice,
                                     "Цена реестра '4,5,6' - неправильное число", badDate,
                                     "Срок годности '31.02.2024' - неправильная дата"}));
    ASSERT_EQ(Module->Rows.size(), 2u);
    // The line with the bad price never becomes a row, so G moves up to index 0 and H to index 1.
    EXPECT_EQ(Module->Rows[0]->Code(), "G");
    EXPECT_DOUBLE_EQ(Module->Rows[0]->RPrice(), 0);
    EXPECT_DOUBLE_EQ(Module->Rows[0]->Price, 10);
    EXPECT_FALSE(Module->Rows[1]->WLife.isValid());
    EXPECT_TRUE(Messages().contains("Прайс-листа записан в БД (2)"));
}

TEST_F(PriceFile, MoneyIsReadWholeWithDigitGroupsRoundedToTheKopeckAndNeverNegative)
{
    // The no-break space is built from its code because in the source it would look like an
    // ordinary blank.
    const QString nbsp = QString(QChar(0x00A0));
    // Expected amounts are whole kopecks, free of binary fractions: 135,795 is 13579.5 kopecks and
    // rounds up to 13580, and 2 675,005 gives 267501. A blank is accepted only between groups of
    // three digits, so "1 234,50" is read and "12 50" refused. A rouble suffix is allowed, another
    // unit is not.
    struct Case {
        QString Price, RPrice;
        qint64 PriceKopecks, RPriceKopecks; // the oracle; -1: the line is refused
        QString Error;                       // the log line under the file's line; empty: none
    } cases[] = {
        {"1 234,50", "1 100,00", 123450, 110000, ""},
        {"1" + nbsp + "234,50", "1" + nbsp + "100", 123450, 110000, ""},
        {"135,795", "0", 13580, 0, ""},
        {"2 675,005", "", 267501, 0, ""},
        {"12 345 678", "", 1234567800, 0, ""},
        {"-5", "", -1, 0, "Цена '-5' - отрицательное значение"},
        {"12,50 руб.", "", 1250, 0, ""},
        {"12,50 шт", "", -1, 0, "Цена '12,50 шт' - неправильное число"},
        {"12 50", "", -1, 0, "Цена '12 50' - неправильное число"},
        {"10", "-3", 1000, 0, "Цена реестра '-3' - отрицательное значение"},
        {"10", "1 100,00 р.", 1000, 110000, ""},
        {"10", "1 100,00 шт", 1000, 0, "Цена реестра '1 100,00 шт' - неправильное число"},
    };
    // The header takes index 0, so the line of cases[i] is lines[i + 1].
    QStringList lines{Header};
    for (int i = 0; i < int(std::size(cases)); ++i)
        lines << QStringLiteral("C%1;Товар %1;З;уп;1;%2;;%3;;1").arg(i).arg(cases[i].Price, cases[i].RPrice);
    Load(lines);

    QStringList errors;
    QMap<QString, QPair<qint64, qint64>> loaded;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // The two conditions are independent: a bad register price is logged and its line is still
        // loaded, with a register price of 0.
        if (!cases[i].Error.isEmpty())
            errors << lines[i + 1] << cases[i].Error;
        if (cases[i].PriceKopecks >= 0)
            loaded.insert(QStringLiteral("C%1").arg(i), {cases[i].PriceKopecks, cases[i].RPriceKopecks});
    }
    EXPECT_EQ(Errors(), errors);
    // What the database holds, in kopecks, and the vital flag a register price sets.
    const QList<QVariantList> stored = Rows("select GOODSCODE, PRICE, RPRICE, JVLS from PRICELIST "
                                            "where SUPPLIERID = 7 and INLASTPRICE = 1 order by GOODSCODE");
    ASSERT_EQ(stored.size(), loaded.size());
    for (const QVariantList &row : stored) {
        const QString code = row[0].toString().trimmed();
        SCOPED_TRACE(code.toStdString());
        ASSERT_TRUE(loaded.contains(code));
        // Dividing whole kopecks by 100.0 gives the double nearest to the two-decimal amount, so
        // the values can be compared exactly.
        EXPECT_EQ(row[1].toDouble(), loaded[code].first / 100.0);
        EXPECT_EQ(row[2].toDouble(), loaded[code].second / 100.0);
        // The flag field is empty in all these lines, so a 1 can come only from a register price
        // above zero.
        EXPECT_EQ(row[3].toInt(), loaded[code].second > 0 ? 1 : 0);
    }
}

// The table of numbers as a price: a price outside 0 to 99 999 999,99 or no number is logged under its
// line and the line is left out of the list.
TEST_F(PriceFile, PricesTakeOnlyMoney)
{
    QStringList lines{Header}, errors;
    QMap<QString, double> loaded;
    // The expectation is computed for each text of the shared table by TypedOutcome, so an entry
    // added there is tested here without further work.
    for (int i = 0; i < TypedInputs.size(); ++i) {
        const QString code = QStringLiteral("T%1").arg(i);
        lines << code + QStringLiteral(";Товар %1;З;уп;1;%2;;;;1").arg(i).arg(TypedInputs[i]);
        TTypedOutcome o = TypedOutcome(TypedInputs[i], TColumnKind::Money);
        // A line cannot do without its price, so the expected outcome for empty text is replaced
        // by a refusal with its own message.
        if (TypedInputs[i].isEmpty()) // a price the row lacks
            o = {false, 0, "'' - пустое значение"};
        if (o.Taken)
            loaded.insert(code, o.Value());
        else // Latin letters of the file are read upper-cased
            errors << lines.last() << "Цена " + QString(o.Told).replace("'abc'", "'ABC'").replace("'1e3'", "'1E3'");
    }
    Load(lines);
    EXPECT_EQ(Errors(), errors);
    QMap<QString, double> stored;
    for (const QVariantList &row : Rows("select GOODSCODE, PRICE from PRICELIST where SUPPLIERID = 7 and INLASTPRICE = 1"))
        stored.insert(row[0].toString().trimmed(), row[1].toDouble());
    // Comparing whole maps catches a missing row, an extra row and a wrong price alike.
    EXPECT_EQ(stored, loaded);
}

TEST_F(PriceFile, ValuesAsRead)
{
    // Both texts are longer than what is kept: 160 letters of the name are cut to 150, and 60 of
    // the code to 50.
    const QString longName = QString(160, QChar(0x0416));
    const QString longCode = QString(60, QLatin1Char('k'));
    Load({Header,
          "ab-12;Аспирин forte;bayer ag;fl;1;1;;;;1",                   // Latin letters upper-cased
          "V1;Корвалол;З;уп;1;10;0;12,5;;1",                            // register price sets the flag
          "V2;Корвалол;З;уп;1;10;0;12.5;;1",
          "V3;Корвалол;З;уп;1;10;;0;;1",
          ";Без кода;З;уп;0;10;0;;;1 234",                            // grouped digits
          longCode + ";" + longName + ";З;уп;1;10;;;;1",
          "X;  ;З;уп;1;10;;;;1"}); // empty name: dropped silently
    // Seven goods lines give six rows and no error, because the line whose name is only blanks
    // disappears without a message.
    EXPECT_TRUE(Errors().isEmpty());
    ASSERT_EQ(Module->Rows.size(), 6u);
    EXPECT_EQ(Module->Rows[0]->Code(), "AB-12");
    // Only the Latin letters change; the Cyrillic part of the name keeps its case.
    EXPECT_EQ(Module->Rows[0]->Name(), "Аспирин FORTE");
    EXPECT_EQ(Module->Rows[0]->Manuf(), "BAYER AG");
    EXPECT_EQ(Module->Rows[0]->Packing(), "FL");
    // The line says 0 for the flag, but its register price of 12,5 overrides that. A register
    // price of 0 does not, as the fourth row shows.
    EXPECT_TRUE(Module->Rows[1]->Jvls);
    EXPECT_TRUE(Module->Rows[2]->Jvls);
    EXPECT_DOUBLE_EQ(Module->Rows[2]->RPrice(), 12.5);
    EXPECT_FALSE(Module->Rows[3]->Jvls);
    // Unlike an empty name, an empty code does not drop the line, and neither does a rest of 0.
    EXPECT_EQ(Module->Rows[4]->Code(), "");
    EXPECT_EQ(Module->Rows[4]->Rest, 0);
    EXPECT_EQ(Module->Rows[4]->ManufCode, 1234);
    EXPECT_EQ(Module->Rows[5]->Code(), longCode.toUpper().left(50));
    EXPECT_EQ(Module->Rows[5]->Name(), longName.left(150));
    // The message counts the rows kept, not the lines read.
    EXPECT_TRUE(Messages().contains("Загружено 6 строк"));
}

// Whole-number columns are read whole or logged under their line and stored as unknown; a row
// without a price is logged and left out, as a negative price is.
TEST_F(PriceFile, WholeNumbersAreReadWholeOrStoredAsUnknown)
{
    struct Case {
        const char *Rest, *ManufCode, *MinPack, *SaleByAmount, *ActionID;
        // Empty text and unreadable text differ: an empty SALEBYAMOUNT is stored as 0, while "1 2"
        // or "12x" is stored as null.
        QVariantList Stored;   // REST, MANUFCODE, MINPACK, SALEBYAMOUNT, ACTIONID; null: unknown
        QStringList Told;      // what is logged under the line
    };
    const QVariant none;
    // The second case fails in all five columns, each for its own reason: bad grouping, a stray
    // letter, an exponent, a minus sign and a value above the 32-bit maximum. The messages quote
    // 12X and 1E3 because Latin letters are upper-cased before the check.
    const Case cases[] = {
        {"10 000", "1 234", "+5", "", "0", {10000, 1234, 5, 0, 0}, {}},
        {"1 2", "12x", "1e3", "-5", "999999999999", {none, none, none, none, none},
         {"Остаток '1 2' - неправильное число", "Код производителя '12X' - неправильное число",
          "Мин. упаковка '1E3' - неправильное число", "Кратность '-5' - отрицательное значение",
          "Акция '999999999999' - больше 2 147 483 647"}},
        {"2,5", "7", "1", "1", "1", {none, 7, 1, 1, 1}, {"Остаток '2,5' - не целое число"}},
    };
    QStringList lines{Header}, errors;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        // The price is a fixed 10, so nothing but the five tested columns can cause an error.
        lines << QStringLiteral("W%1;Товар %1;З;уп;%2;10;;;;%3;;%4;%5;%6")
                     .arg(i)
                     .arg(U(c.Rest), U(c.ManufCode), U(c.MinPack), U(c.SaleByAmount), U(c.ActionID));
        // The line is logged again before each of its messages, so five bad values give ten log
        // entries.
        for (const QString &told : c.Told)
            errors << lines.last() << told;
    }
    // This line has its ten values and passes the count check; it is left out for the empty price
    // alone.
    lines << "E;Без цены;З;уп;1;;;;;1";
    errors << lines.last() << "Цена '' - пустое значение";
    Load(lines);
    EXPECT_EQ(Errors(), errors);
    const QList<QVariantList> stored = Rows("select REST, MANUFCODE, MINPACK, SALEBYAMOUNT, ACTIONID from PRICELIST "
                                            "where SUPPLIERID = 7 and INLASTPRICE = 1 order by GOODSCODE");
    // The line without a price is not stored. Sorting by GOODSCODE puts W0, W1, W2 in the order of
    // the cases; from an eleventh case on, W10 would sort before W2 and the indexes would no
    // longer match.
    ASSERT_EQ(stored.size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 5; ++k) {
            // Null is compared first because toInt() turns a null into 0, which would pass for a
            // stored zero.
            EXPECT_EQ(stored[i][k].isNull(), cases[i].Stored[k].isNull()) << k;
            if (!cases[i].Stored[k].isNull()) {
                EXPECT_EQ(stored[i][k].toInt(), cases[i].Stored[k].toInt()) << k;
            }
        }
    }
}

TEST_F(PriceFile, HeaderVariants)
{
    const QDate today = QDate::currentDate();
    // An empty Date or Time expects an invalid value. Text of an unexpected length gives that
    // without an error, while text of the right length that is no real date or time is logged and
    // replaced by the current one.
    struct Case {
        QString Header;
        QDate Date;
        QTime Time;
        QStringList Errors;
    } cases[] = {
        {"SprPrice.Comment=15.03.2024 09:30:45", {2024, 3, 15}, {9, 30, 45}, {}},
        {"sprprice.comment = 15.03.24   09:30 ", {2024, 3, 15}, {9, 30}, {}},
        {"SprPrice.Comment=15.03.2024", {}, {}, {}},        // no blank: the date text is empty
        {"SprPrice.Comment=15.03.2024 9:30:45", {2024, 3, 15}, {}, {}}, // seven characters: no time
        {"SprPrice.Comment=a=15.03.2024 09:30:45", {}, {9, 30, 45}, {}}, // "a=15.03.2024" is no date length
        {"SprPrice.Comment=32.03.2024 09:30:45", today, {9, 30, 45},
         {"32.03.2024 09:30:45", "Дата прайс-листа (PrDate): '32.03.2024' - неправильная дата"}},
        {"SprPrice.Comment=15.03.2024 25:30:45", {2024, 3, 15}, {},
         {"15.03.2024 25:30:45", "Время прайс-листа (PrTime): '25:30:45' - неправильное время"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Header.toStdString());
        // Lower bound for the time that replaces an unreadable one.
        const QTime before = QTime::currentTime();
        Load({c.Header, "A;Анальгин;З;уп;1;2;;;;4"});
        // A faulty header does not stop the import: the goods line is loaded in every case.
        ASSERT_EQ(Module->Rows.size(), 1u);
        EXPECT_EQ(Module->Rows[0]->PrDate, c.Date);
        EXPECT_EQ(Errors(), c.Errors);
        // value(1) is empty when no error is expected, so only the case with the bad time gets
        // here. The milliseconds are taken off the bound so that a time kept in whole seconds
        // still passes.
        if (c.Errors.value(1).contains("(PrTime)"))
            EXPECT_GE(Module->Rows[0]->PrTime, before.addMSecs(-before.msec()));
        else
            EXPECT_EQ(Module->Rows[0]->PrTime, c.Time);
    }
}

TEST_F(PriceFile, EmptyFileHasNoHeader)
{
    // The file exists but has no lines. The missing header is logged, and saving still runs, with
    // 0 rows.
    Load({});
    EXPECT_EQ(Errors(), QStringList({"Заголовок не распознан файл пуст"}));
    EXPECT_TRUE(Messages().contains("Прайс-листа записан в БД (0)"));
}

TEST_F(PriceFile, MissingFile)
{
    const QString missing = Dir.filePath("missing.txt");
    // Called on the module directly, for a path that was never written. Unlike with an empty file,
    // the import ends before the saving step, and the failure also goes to the error log.
    Module->ImportSprPrice(missing, 7);
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().startsWith("Прайс-лист не импортирован "));
    EXPECT_FALSE(Messages().contains("Запись прайс-листа в БД"));
    EXPECT_TRUE(ErrorLogText().contains("Function: ImportSprPrice"));
    EXPECT_TRUE(ErrorLogText().contains("Module:   PriceDataModuleUnit"));

    // The messages of the failed import are removed, so that the exact comparison sees only those
    // of CheckPriceFile. That call reports a missing file by returning false.
    Log.clear();
    EXPECT_FALSE(Module->CheckPriceFile(missing));
    EXPECT_EQ(Messages(), QStringList({"Проверка содержания файла (" + missing + ")"}));
}

TEST_F(PriceFile, Recognition)
{
    // The first line that is not blank decides, with SprPrice found anywhere in it and in either
    // case. In the fourth case the name stands only on the second line, after other text, and the
    // file is refused.
    struct Case {
        QStringList Lines;
        bool IsPrice;
    } cases[] = {
        {{Header, "A;Б;В;Г;1;2;;;;4"}, true},
        {{"", "   ", "SPRPRICE.COMMENT=15.03.2024 09:30:45"}, true},
        {{"Прайс;SprPrice"}, true},
        {{"[header]", "SprPrice.Comment=15.03.2024"}, false},
        {{}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Lines.join("|").toStdString());
        const QString path = WriteFile("check.txt", c.Lines);
        Log.clear();
        EXPECT_EQ(Module->CheckPriceFile(path), c.IsPrice);
        QStringList expected{"Проверка содержания файла (" + path + ")"};
        // The second message appears only for a recognised file; otherwise the log holds just the
        // notice of the check.
        if (c.IsPrice)
            expected << "Файл tolvaro (" + path + ")";
        EXPECT_EQ(Messages(), expected);
    }
}

TEST_F(PriceFile, AnyLineBreak)
{
    for (const char *lineBreak : {"\n", "\r", "\r\n"}) {
        // Percent-encoding makes the break visible in a failure message, for example %0D%0A.
        SCOPED_TRACE(QByteArray(lineBreak).toPercentEncoding().toStdString());
        const QString path = Dir.filePath("breaks.txt");
        QFile f(path);
        // Opened without QIODevice::Text, so no platform translates the breaks and the file holds
        // exactly the bytes under test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(CodePage::ToCp1251(QStringList({Header, "A;Анальгин;З;уп;1;2;;;;4", "B;Но-шпа;З;уп;1;2;;;;4"})
                                       .join(QString::fromLatin1(lineBreak))));
        // Closing writes out the buffered data before the import opens the same path.
        f.close();
        Log.clear();
        Module->ImportSprPrice(path, 7);
        EXPECT_TRUE(Errors().isEmpty());
        ASSERT_EQ(Module->Rows.size(), 2u);
        // The name of the second row and the date from the header show that the lines were split
        // at the right places, with nothing of the break left in the values.
        EXPECT_EQ(Module->Rows[1]->Name(), "Но-шпа");
        EXPECT_EQ(Module->Rows[0]->PrDate, QDate(2024, 3, 15));
    }
}
