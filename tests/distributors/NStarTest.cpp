// The described delimited price file and time-stamped orders of the NSTAR module.
#include "DistributorFixture.h"
#include "exchange/distributors/ExpNStarUnit.h"
#include "orders/OrderDataModuleUnit.h"

#include <QRegularExpression>

namespace {

// Price and order files share one folder here, and Schema.ini beside the price file can describe
// its format. The tests cover where that description comes from, how it splits price lines, and
// how its decimal symbol is used in orders.
class NStarTest : public DistributorTest {
protected:
    QString Folder() const { return Path(QStringLiteral("nstar/")); }
    QString Price() const { return Folder() + "price.txt"; }
};

} // namespace

TEST_F(NStarTest, DescriptionComesFromConvertIniOrSchemaIni)
{
    // The section is chosen by the price file's name, so the # of other.txt must not be picked up.
    // The blanks around the comma in DecimalSymbol are trimmed.
    WriteBytes(Folder() + "Schema.ini", Cp1251Lines({"[price.txt]", "ColNameHeader=False", "Format=Delimited(|)",
                                                     "DecimalSymbol= , ", "[other.txt]", "Format=Delimited(#)"}));
    struct Case {
        QStringList Keys;
        QString Format;
        QChar Mark;
    };
    // A global point differs from the comma in the descriptions, so a result with a point shows
    // that the module fell back to the global separator.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    // In order: 1 reads Schema.ini, 0 reads convert.ini, and no keys give the defaults. With 2,
    // even the Format key beside it is ignored, and with 1 a missing description file also ends in
    // the defaults.
    const QList<Case> cases{{{"LoadParamsFromINI=1"}, "|", QLatin1Char(',')},
                            {{"LoadParamsFromINI=0", "Format=;|", "DecimalSymbol=,"}, ";|", QLatin1Char(',')},
                            {{}, ";", QLatin1Char('.')},
                            {{"LoadParamsFromINI=2", "Format=#"}, ";", QLatin1Char('.')},
                            {{"LoadParamsFromINI=1", "ParamsINIFile=" + Folder() + "none.ini"}, ";", QLatin1Char('.')}};
    for (const Case &c : cases) {
        WriteConvertIni(QStringList{"[NSTAR]", "InPriceFile=" + Price(), "OutOrderPath=" + Folder() + "out"} + c.Keys);
        auto m = Make<TExpNStar>();
        EXPECT_EQ(m->Format, c.Format) << c.Keys.join(' ').toStdString();
        EXPECT_EQ(m->DecimalSymbol, c.Mark) << c.Keys.join(' ').toStdString();
        // The folder was configured without a final slash, and the module adds it, so file names
        // can be appended directly.
        EXPECT_EQ(m->OutOrderPath, Folder() + "out/");
    }
    // A tab description has no delimiter in parentheses: logged, nothing converted.
    WriteBytes(Folder() + "Schema.ini", Cp1251Lines({"[price.txt]", "Format=TabDelimited"}));
    WriteBytes(Price(), Cp1251Lines({"Йод\tЗавод\t1\t2\t3\t4\t5\t6\t7"}));
    WriteConvertIni({"[NSTAR]", "InPriceFile=" + Price(), "LoadParamsFromINI=1"});
    auto m = Make<TExpNStar>();
    EXPECT_EQ(m->ParamsINIFile, Folder() + "Schema.ini");
    // Without a usable delimiter the whole import is given up before a converted file appears,
    // unlike a bad line, which costs only itself.
    m->ImportPrice();
    EXPECT_EQ(Errors().constLast().left(27), "Прайс лист не импортирован:");
    EXPECT_FALSE(QFile::exists(Converted()));
}

TEST_F(NStarTest, ConvertsLinesSplitAtEveryDelimiter)
{
    WriteConvertIni({"[NSTAR]", "Margin=1", "InPriceFile=" + Price(), "Format=;|"});
    // Each character of Format is a delimiter, so ; and | may be mixed in one line. The second
    // line has nine values but a blank code, and is dropped without an error.
    WriteBytes(Price(), Cp1251Lines({"Анальгин forte;Фармстандарт|10,5;12 шт;A-1 ;98.25;10 уп;5;01.06.2027",
                                     "Без кода;Завод;1;1; ;1;1;1;", "Короткая;строка",
                                     "Название;Производитель;Цена;Остаток;Код;Реестр;Упаковка;Кратность;Срок"}));
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        auto m = Make<TExpNStar>(QStringLiteral("Звезда"));
        Log.clear();
        m->ImportPrice();
        // Prices are read with either mark, whatever the global one is: 10,5 and 98.25 in the same
        // line both convert, and both are written with the current global separator.
        const QString p = mark == QLatin1Char(',') ? "10,5;;98,25" : "10.5;;98.25";
        EXPECT_EQ(ReadBytes(Converted()),
                  Cp1251Lines({FileLines(Converted()).value(0),
                               "A-1;Анальгин FORTE;Фармстандарт;10;12;" + p + ";01.06.2027;;;;5;"}));
        // The line of column titles has no price: told and left out.
        EXPECT_EQ(Errors(), QStringList({"Количество значений в строке меньше 9 ( Короткая;строка )",
                                         "Цена 'Цена' - неправильное число ( Название;Производитель;Цена;Остаток;Код;Реестр;"
                                         "Упаковка;Кратность;Срок )"}));
        EXPECT_EQ(Messages().constLast().left(31), "Прайс лист импортирован: 1 стро");
    }
}

TEST_F(NStarTest, OrderFilesAreTimeStampedAndNeverReplaced)
{
    WriteConvertIni({"[NSTAR]", "OutOrderPath=" + Folder() + "out", "DecimalSymbol=,"});
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    auto m = Make<TExpNStar>(QStringLiteral("Звезда"));
    // The name is year, month, day, hour, minute and second with two digits each: 2010-02-03
    // 14:05:09 gives 100203140509.
    EXPECT_EQ(m->OrderFileName(QDateTime(QDate(2010, 2, 3), QTime(14, 5, 9))), Folder() + "out/100203140509.zak");
    EXPECT_EQ(m->OrderFileName(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59))), Folder() + "out/091231235959.zak");
    TOrder order;
    AddOrderLine(order, " A-1 ", " Анальгин ", "", 3, 12.1);
    AddOrderLine(order, "Б2", "Йод", "", 1, 0);
    // A price and an amount with a binary tail are written to the kopeck.
    AddOrderLine(order, "В3", "Вата", "", 2, 80510.5599999999);
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().value(0), "Каталог файла заказа не найден: " + m->OutOrderPath);

    QDir().mkpath(Folder() + "out");
    Log.clear();
    EXPECT_TRUE(m->ExportOrder(order));
    // Two exports within one second would get the same name, so the second takes the suffix _1. If
    // the clock ticks in between, the stamps differ, which is why the pattern below makes the
    // suffix optional.
    EXPECT_TRUE(m->ExportOrder(order));
    const QStringList files = QDir(Folder() + "out").entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    for (const QString &f : files) {
        EXPECT_TRUE(QRegularExpression("^\\d{12}(_1)?\\.zak$").match(f).hasMatch()) << f.toStdString();
        // The last value is price times quantity: 3 * 12.1 = 36,3, and 2 * 80510.5599999999 is
        // rounded to 161021,12. The comma comes from DecimalSymbol, although the global separator
        // is a point.
        EXPECT_EQ(ReadBytes(Folder() + "out/" + f),
                  Cp1251Lines({" A-1 Анальгин     12,1     3     36,3", " Б2 Йод     0     1     0",
                               " В3 Вата     80510,56     2     161021,12"}));
    }
    EXPECT_EQ(Messages().value(2), "Десятичный разделитель (DecimalSymbol): ,");
    // The module's own symbol must not leak into the global separator, which other number
    // formatting relies on.
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char('.'));
}
