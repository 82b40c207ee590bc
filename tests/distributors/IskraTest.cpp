// The line-per-value files of the ISKRA module.
#include "DistributorFixture.h"
#include "core/FileNames.h"
#include "exchange/distributors/ExpISKRAUnit.h"
#include "orders/OrderDataModuleUnit.h"

namespace {

// Names the program folder without creating it, which the order test uses to see the export fail
// first.
class IskraTest : public DistributorTest {
protected:
    QString Program() const { return Path(QStringLiteral("iskra/")); }
};

} // namespace

TEST_F(IskraTest, PriceFileFollowsTheLayoutSwitch)
{
    // Of the values tried only 1 selects the 2010 file. A missing key, 0 and a value that is no
    // number all lead to the older one, and the order file name is the same for both layouts.
    for (const auto &[value, file] : QList<QPair<QString, QString>>{
             {"", "prase.plc"}, {"Version2010=0", "prase.plc"}, {"Version2010=1", "prases.plc"}, {"Version2010=да", "prase.plc"}}) {
        WriteConvertIni({"[ISKRA]", value, "ProgramPath=" + Program()});
        auto m = Make<TExpISKRA>();
        EXPECT_EQ(m->InPriceFile, Program() + file) << value.toStdString();
        EXPECT_EQ(m->OutOrderFile, Program() + "zakaz.plc");
    }
}

TEST_F(IskraTest, OrderFileHasThreeLinesPerGoods)
{
    WriteConvertIni({"[ISKRA]", "ProgramPath=" + Program()});
    auto m = Make<TExpISKRA>(QStringLiteral("Искра"));
    TOrder order;
    // The goods codes are given but must not show up in the file, where a line of goods is written
    // as name, price and quantity. The price 12.4 appears as "12,4" between the other two.
    AddOrderLine(order, "1", "Анальгин таб", "", 2, 12.4);
    AddOrderLine(order, "2", "Йод 5%", "", 10, 3);
    AddOrderLine(order, "3", "Вата", "", 1, 0.05);
    EXPECT_FALSE(m->ExportOrder(order));
    EXPECT_EQ(Errors().value(0), "Каталог файла заказа не найден: " + m->OutOrderFile);
    // The export reports a missing folder and does not create it, so the folder has to be made
    // before the second attempt.
    QDir().mkpath(Program());
    Log.clear();
    EXPECT_TRUE(m->ExportOrder(order));
    EXPECT_EQ(ReadBytes(m->OutOrderFile),
              Cp1251Lines({"Анальгин таб", "12,4", "2", "Йод 5%", "3", "10", "Вата", "0,05", "1"}));
    EXPECT_EQ(Messages().constLast(), "Заказ экспортирован. 3 строк.");
}

TEST_F(IskraTest, OlderLayoutGroupsFourLines)
{
    WriteConvertIni({"[ISKRA]", "Margin=1", "ProgramPath=" + Program()});
    // Two whole groups and one of a single line.
    WriteBytes(Program() + "prase.plc",
               Cp1251Lines({"05.03.2010", "Анальгин; таб", "12,40 руб", "15 уп", "Фармстандарт", "Йод", "3.5", "нет",
                            "Завод", "Обрывок"}));
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        auto m = Make<TExpISKRA>(QStringLiteral("Искра"));
        // Each pass must show exactly one error, so the one from the pass before has to go.
        Log.clear();
        m->ImportPrice();
        EXPECT_EQ(ReadBytes(Converted()),
                  Cp1251Lines({"SprPrice.Comment=05.03.2010 00:00:00",
                               ";Анальгин  таб;Фармстандарт;;15;12" + QString(mark) + "4;;;;;;",
                               ";Йод;Завод;;;3" + QString(mark) + "5;;;;;;"}));
        ASSERT_EQ(Errors().size(), 1);
        EXPECT_TRUE(Errors().value(0).endsWith(" ( Обрывок /  /  /  )")) << Errors().value(0).toStdString();
        EXPECT_EQ(Messages().constLast(), "Прайс лист импортирован: 2 строк, от 05.03.2010");
    }
}

TEST_F(IskraTest, Layout2010GroupsSevenLines)
{
    WriteConvertIni({"[ISKRA]", "Margin=2", "Version2010=1", "ProgramPath=" + Program()});
    // A group is code, name, price, quantity, maker, a line that is not written out, and shelf
    // life. The code ends at the first blank, the shelf life at "#", and its Latin letters become
    // capitals. With the margin 2, 10,5 turns into 21 and 1.25 into 2.5. The two empty lines at
    // the end complete the third group, which is why it is converted and no error appears.
    WriteBytes(Program() + "prases.plc",
               Cp1251Lines({"не дата", "00123 код", "Анальгин", "10,5", "7", "Фармстандарт", "x", " 01.06.2027#партия 5 ",
                            "456", "Йод", "1.25", "шт", "Завод", "", "31.dec.27", "789", "Вата", "1", "2", "З", "",
                            ""}));
    auto m = Make<TExpISKRA>(QStringLiteral("Искра"));
    m->ImportPrice();
    // The first line is no date, so the file's own time is expected in the output; it is asked for
    // here because this test does not set it.
    const QDateTime date = GetFileDate(m->InPriceFile);
    EXPECT_EQ(ReadBytes(Converted()),
              Cp1251Lines({"SprPrice.Comment=" + FormatSettings().DateTimeToStr(date),
                           "00123;Анальгин;Фармстандарт;;7;21;;;01.06.2027;;;", "456;Йод;Завод;;;2,5;;;31.DEC.27;;;",
                           "789;Вата;З;;2;2;;;;;;"}));
    EXPECT_TRUE(Errors().isEmpty());
}

// The first line by the workstation's short-date rules: one- or two-digit day and month, a two- or
// four-digit year, in the order and with the separator of the short date format; anything else is no
// date and the file's time counts.
TEST_F(IskraTest, PriceDateOfTheFirstLine)
{
    WriteConvertIni({"[ISKRA]", "ProgramPath=" + Program()});
    QDir().mkpath(Program());
    const QString price = Program() + "prase.plc";
    // Carries a time of 9:30 while a date read from the line is at midnight, so a result shows
    // which of the two sources it came from.
    const QDateTime stamp(QDate(2024, 3, 15), QTime(9, 30));
    const QDateTime march5(QDate(2010, 3, 5), QTime(0, 0));
    struct Case {
        const char *Format, *Line;
        QDateTime Date;
    } cases[] = {
        {"dd.MM.yyyy", "05.03.2010", march5},   {"dd.MM.yyyy", "05.03.10", march5},
        {"dd.MM.yyyy", "5.3.2010", march5},     {"dd.MM.yyyy", " 5.03.10 ", march5},
        {"dd.MM.yyyy", "05/03/2010", stamp},    {"dd.MM.yyyy", "31.02.2010", stamp},
        {"dd.MM.yyyy", "05.03", stamp},         {"dd.MM.yyyy", "05.03.2010.1", stamp},
        {"dd.MM.yyyy", "005.03.2010", stamp},   {"dd.MM.yyyy", "05.03.20100", stamp},
        {"dd.MM.yyyy", "05.03.2010 12:00", stamp}, {"dd.MM.yyyy", "+5.3.2010", stamp},
        {"dd.MM.yyyy", "", stamp},              {"dd.MM.yyyy", "не дата", stamp},
        {"M/d/yy", "3/5/10", march5},           {"M/d/yy", "03/05/2010", march5},
        {"M/d/yy", "5.3.2010", stamp},          {"yyyy-MM-dd", "2010-3-5", march5},
    };
    // The format is shared by the whole process and has to be put back after the loop, or later
    // tests would read dates in the last format tried.
    const QString old = FormatSettings().ShortDateFormat;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " " + c.Line);
        FormatSettings().ShortDateFormat = QString::fromLatin1(c.Format);
        WriteBytes(price, Cp1251Lines({QString::fromUtf8(c.Line), "Йод", "3", "1", "Завод"}));
        // Has to follow the write, which gives the file a new modification time.
        SetFileDate(price, stamp);
        auto m = Make<TExpISKRA>();
        EXPECT_EQ(m->GetPriceDate(), c.Date);
    }
    FormatSettings().ShortDateFormat = old;
    QFile::remove(price);
    // With the file gone there is neither a first line nor a file time to fall back on, so the
    // date is invalid.
    EXPECT_FALSE(Make<TExpISKRA>()->GetPriceDate().isValid());
}
