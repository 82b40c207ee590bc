// The invoice text file: header and goods lines, unreadable values, short lines, line ends.
#include "ImportFixture.h"
#include "core/Money.h"
#include "core/Vat.h"

#include "exchange/ImpNaklTextUnit.h"
#include "support/TypedInputs.h"

#include <QTemporaryDir>
#include <map>

namespace {

const QString HeaderLine = QStringLiteral("Н-123;01.03.10;;A17;Склад 2");

// A goods line of 23 fields; Changes replace fields by position.
QString Goods(const std::map<int, QString> &Changes = {}, int FieldCount = 23)
{
    QStringList f = {QStringLiteral(" A100 "),
                     QStringLiteral("Аспирин таб. 500мг №10"),
                     QStringLiteral("Байер"),
                     QStringLiteral("Германия"),
                     QStringLiteral("3"),
                     QStringLiteral("110"),
                     QStringLiteral("90"),
                     QStringLiteral("100"),
                     QStringLiteral("99"),
                     QStringLiteral("x"),
                     QStringLiteral("y"),
                     QStringLiteral("10130000/1"),
                     QStringLiteral("S01^РОСС RU.ФМ01^Орган сертификации^01.06.2027"),
                     QStringLiteral("П123"),
                     QStringLiteral("z"),
                     QStringLiteral("31.12.2027"),
                     QStringLiteral("4600000000001"),
                     QStringLiteral("01.02.10"),
                     QStringLiteral("95,5"),
                     QStringLiteral("w"),
                     QStringLiteral("330"),
                     QStringLiteral("1"),
                     QStringLiteral("http://example.org/c.pdf")};
    for (const auto &[i, v] : Changes)
        f[i] = v;
    // A line whose quantity or price a case changes keeps a sum that agrees with them, unless the case
    // gives the sum itself.
    if ((Changes.count(4) || Changes.count(5)) && !Changes.count(20)) {
        auto number = [](QString Text, bool *Ok) { return Text.remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(Ok); };
        bool quantity = false, price = false;
        const double q = number(f[4], &quantity), p = number(f[5], &price);
        if (quantity && price && q >= 1 && q <= 999999 && p >= 0 && q * p <= 99999999.99)
            f[20] = QString::number(LineAmount(q, p), 'f', 2);
    }
    return f.mid(0, FieldCount).join(QLatin1Char(';'));
}

class ImpNaklText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
        Vars = std::make_unique<TGlobalVars>();
        GlobalVars = Vars.get();
        Reader.OnLog = Log.Event();
    }
    void TearDown() override
    {
        GlobalVars = nullptr;
        Vars.reset();
        SetProgramFolder(QString());
    }

    // Reads an invoice of these lines (code page 1251, Eol after each).
    void Load(const QStringList &Lines, const QByteArray &Eol = "\r\n")
    {
        LoadBytes(Cp1251Lines(Lines, Eol));
    }
    void LoadBytes(const QByteArray &Bytes)
    {
        Log.Clear();
        Reader.LoadFromFile(WriteBytes(Dir.filePath("nakl.txt"), Bytes));
    }
    // An invoice with the usual header and these goods lines.
    void LoadGoods(const QStringList &Lines) { Load(QStringList{"[header]", HeaderLine, "[body]"} + Lines); }
    const TNaklString &Line(size_t i = 0) const { return *Reader.Nakl.Lines.at(i); }

    QTemporaryDir Dir;
    std::unique_ptr<TGlobalVars> Vars;
    TImpNaklText Reader;
    TLogRecorder Log;
};

} // namespace

TEST_F(ImpNaklText, GoodFileFillsEveryMember)
{
    Load({"Накладная от поставщика", "", " [Header] ", "", HeaderLine, "комментарий, не читается", "  [BODY]",
          Goods(), Goods({{0, "B200"}, {1, "Цитрамон"}}, 22)});
    const TNaklHeader &h = Reader.Nakl.Header;
    EXPECT_EQ(QStringLiteral("Н-123"), h.InNom);
    EXPECT_EQ(QDate(2010, 3, 1), h.InDate);
    EXPECT_EQ(QStringLiteral("A17"), h.PointCode);
    EXPECT_EQ(QStringLiteral("A17, Склад 2, "), h.InComment);
    ASSERT_EQ(2u, Reader.Nakl.Lines.size());
    const TNaklString &s = Line();
    EXPECT_EQ(QStringLiteral("A100"), s.Code.Str()); // only the code is trimmed
    EXPECT_EQ(QStringLiteral("Аспирин таб. 500мг №10"), s.Name.Str());
    EXPECT_EQ(QStringLiteral("Байер"), s.Manuf.Str());
    EXPECT_EQ(QStringLiteral("Германия"), s.Country.Str());
    EXPECT_EQ(3, s.Quantity);
    EXPECT_DOUBLE_EQ(110, s.PricePSSNDS);
    EXPECT_DOUBLE_EQ(90, s.PricePRNONDS);
    EXPECT_DOUBLE_EQ(100, s.PricePSNONDS);
    EXPECT_DOUBLE_EQ(99, s.PricePRSNDS);
    EXPECT_DOUBLE_EQ(0, s.PricePS1NONDS);
    EXPECT_EQ(10, s.PNDS);
    EXPECT_EQ(QStringLiteral("10130000/1"), s.GTD.Str());
    EXPECT_EQ(QStringLiteral("S01"), s.Sery.Str());
    EXPECT_EQ(QStringLiteral("РОСС RU.ФМ01"), s.RNom.Str());
    EXPECT_EQ(QStringLiteral("Орган сертификации"), s.Organ.Str());
    EXPECT_EQ(QDate(2027, 6, 1), s.SrtDate);
    EXPECT_EQ(QStringLiteral("П123"), s.SeryPR.Str());
    EXPECT_EQ(QDate(2027, 12, 31), s.WLife);
    EXPECT_EQ(QStringLiteral("4600000000001"), s.ShCod.Str());
    EXPECT_EQ(QDate(2010, 2, 1), s.RegDate);
    EXPECT_DOUBLE_EQ(95.5, s.RPrice);
    EXPECT_DOUBLE_EQ(330, s.SumSNDS); // the file's sum stays by default
    EXPECT_EQ(1, s.JVLS);
    EXPECT_EQ(QStringLiteral("http://example.org/c.pdf"), s.SertURL.Str());
    EXPECT_EQ(QStringLiteral("B200"), Line(1).Code.Str());
    EXPECT_TRUE(Line(1).SertURL.IsEmpty()); // 22 fields: no address
    EXPECT_TRUE(Log.Errors().isEmpty()) << Log.Errors().join("\n").toStdString();
    EXPECT_EQ(QStringLiteral("Загружено 2 строк"), Log.Messages().last());
}

TEST_F(ImpNaklText, LineEndsAndBlanksInsideValues)
{
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        SCOPED_TRACE(eol.toHex().toStdString());
        LoadGoods({Goods({{5, "1 234,50"}, {7, "1 121.36"}, {4, " 1 234 "}})});
        ASSERT_EQ(1u, Reader.Nakl.Lines.size());
        EXPECT_DOUBLE_EQ(1234.5, Line().PricePSSNDS);
        EXPECT_DOUBLE_EQ(1121.36, Line().PricePSNONDS);
        EXPECT_EQ(1234, Line().Quantity);
        EXPECT_EQ(QStringLiteral("Аспирин таб. 500мг №10"), Line().Name.Str());
        EXPECT_TRUE(Log.Errors().isEmpty()) << Log.Errors().join("\n").toStdString();
    }
}

TEST_F(ImpNaklText, UnreadableValueIsLoggedWithItsLineAndReadAsZero)
{
    struct Case {
        int Field;
        QString Value;
        QString Message;
        std::function<bool(const TNaklString &)> Zero;
    } cases[] = {
        {5, "1,2,3", "Цена поставщика с НДС не распознана: ", [](auto &s) { return s.PricePSSNDS == 0; }},
        {6, "abc", "Цена производителя без НДС не распознана: ", [](auto &s) { return s.PricePRSNDS == 99; }},
        {8, "9.9.9", "Цена производителя с НДС не распознана: ", [](auto &s) { return s.PricePRSNDS == 99; }},
        {12, "S^R^O^32.13.2027", "Дата окончания действия сертификата не распознана: ",
         [](auto &s) { return !s.SrtDate.isValid() && s.Sery.Str() == "S"; }},
        {15, "31.02.2027", "Срок годности не распознан: ", [](auto &s) { return !s.WLife.isValid(); }},
        {17, "2010-03-01", "Дата регистрации препарата в реестре не распознана: ",
         [](auto &s) { return !s.RegDate.isValid(); }},
        {18, "95,5 шт", "Реестровая цена не распознана: ", [](auto &s) { return s.RPrice == 0; }},
        {21, "да", "Признак ЖВ не распознана: ", [](auto &s) { return s.JVLS == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Field);
        const QString line = Goods({{c.Field, c.Value}});
        LoadGoods({line});
        ASSERT_EQ(1u, Reader.Nakl.Lines.size()); // the line is still used
        EXPECT_TRUE(c.Zero(Line()));
        const QStringList errors = Log.Errors();
        ASSERT_EQ(2, errors.size()) << errors.join("\n").toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("неправильн"))) << errors[0].toStdString();
        EXPECT_EQ(c.Message + "строка 4: " + line.trimmed(), errors[1]);
    }
}

TEST_F(ImpNaklText, EveryLineNotTakenIsLoggedWithItsNumber)
{
    const QString longName(200, QChar(0x0416));
    const QStringList goods = {Goods({{4, "0"}}),     Goods({{0, "  "}}),      Goods({{1, ""}}),
                               Goods({{4, "много"}}), Goods({}, 21),           "",
                               Goods({{7, "0"}}),     Goods({{1, longName}}), Goods({{7, ""}})};
    LoadGoods(goods); // goods lines from line 4 of the file on
    ASSERT_EQ(1u, Reader.Nakl.Lines.size());
    EXPECT_EQ(longName.left(150), Line().Name.Str());
    auto line = [&](int fileLine) { return goods[fileLine - 4].trimmed(); };
    const QStringList expected = {
        "Строка 4 не загружена (количество равно 0): " + line(4),
        "Строка 5 не загружена (пустой код товара): " + line(5),
        "Строка 6 не загружена (пустое наименование товара): " + line(6),
        "'много' - неправильное число",
        "Количество не распознана: строка 7: " + line(7),
        "Строка 7 не загружена (количество не распознано): " + line(7),
        "Строка не распознана (строка 8: индекс поля 21 вне диапазона): " + line(8),
        "Строка не распознана (строка 9: индекс поля 0 вне диапазона): ",
        "Строка не распознана (строка 10: цена поставщика без НДС равна 0): " + line(10),
        "Строка не распознана (строка 12: цена поставщика без НДС равна 0): " + line(12),
    };
    const QStringList errors = Log.Errors();
    ASSERT_EQ(expected.size(), errors.size()) << errors.join("\n").toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        if (!expected[i].isEmpty()) {
            EXPECT_EQ(expected[i], errors[i]);
        }
    }
    EXPECT_EQ(QStringLiteral("Загружено 1 строк"), Log.Messages().last());

    // A line read on its own has no number.
    Log.Clear();
    EXPECT_FALSE(Reader.ParseLine(Goods({{4, "0"}})));
    EXPECT_EQ(QStringList{"Строка не загружена (количество равно 0): " + Goods({{4, "0"}})}, Log.Errors());
}

TEST_F(ImpNaklText, VatPercentAndMissingManufacturerPrices)
{
    struct Case {
        QString WithVat, WithoutVat, ManufWithout, ManufWith;
        int Vat;
        double ManufWithoutOut, ManufWithOut;
        QString Error{}; // the logged line's start, empty: none
    } cases[] = {
        {"110", "100", "90", "99", 10, 90, 99},   {"118", "100", "90", "99", 18, 90, 99},
        // A pair no rate gives keeps its own rate, so that the repricing names the line.
        {"115", "100", "90", "99", 15, 90, 99, "Ставка НДС 15 % не распознана: строка 4: "},
        {"112", "100", "", "", 12, 0, 0, "Ставка НДС 12 % не распознана: строка 4: "},
        // Small pairs: the rate that gives the price with VAT to the kopeck, of several the one
        // nearest the ratio; the manufacturer price derived with it, to the kopeck.
        {"0,50", "0,42", "0,42", "", 20, 0.42, 0.5},  {"0,25", "0,21", "", "0,25", 20, 0.21, 0.25},
        {"0,51", "0,42", "0,42", "", 22, 0.42, 0.51}, {"0,12", "0,11", "0,11", "", 10, 0.11, 0.12},
        {"0.09", "0.08", "", "", 10, 0, 0},
        {"110", "100", "100", "", 10, 100, 110},
        {"118", "100", "", "236", 18, 200, 236},  {"100", "100", "", "", 0, 0, 0},
        {"110,5", "100.45", "50", "", 10, 50, 55},
        // Today's rates; the derived manufacturer price takes the line's own rate.
        {"120", "100", "90", "", 20, 90, 108},    {"122", "100", "", "244", 22, 200, 244},
        {"105", "100", "100", "", 5, 100, 105},   {"107", "100", "100", "", 7, 100, 107},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.WithVat + "/" + c.WithoutVat).toStdString());
        const QString line = Goods({{5, c.WithVat}, {7, c.WithoutVat}, {6, c.ManufWithout}, {8, c.ManufWith}});
        LoadGoods({line});
        ASSERT_EQ(1u, Reader.Nakl.Lines.size());
        EXPECT_EQ(c.Vat, Line().PNDS.value_or(-1));
        EXPECT_NEAR(c.ManufWithoutOut, Line().PricePRNONDS, 1e-9);
        EXPECT_NEAR(c.ManufWithOut, Line().PricePRSNDS, 1e-9);
        EXPECT_EQ(Log.Errors(), c.Error.isEmpty() ? QStringList() : QStringList{c.Error + line.trimmed()});
    }
}

TEST_F(ImpNaklText, MoneyIsReadWholeRoundedToTheKopeckAndNeverNegative)
{
    Vars->NaklDocNoCalkImport = true;
    const QString nbsp = QString(QChar(0x00A0));
    struct Case {
        QString Text;
        qint64 Kopecks; // the oracle; -1: refused
    } cases[] = {{"1 234,50", 123450}, {"1" + nbsp + "234,5", 123450}, {"135,795", 13580},
                 {"2 675,005", 267501}, {"-5", -1},                      {"12,50 шт", -1},
                 {"12 50", -1}};
    // Every money field of the line: supplier with and without VAT, manufacturer, register, sum.
    const std::map<int, const char *> fields = {{5, "Цена поставщика с НДС не распознана: "},
                                                {6, "Цена производителя без НДС не распознана: "},
                                                {8, "Цена производителя с НДС не распознана: "},
                                                {18, "Реестровая цена не распознана: "},
                                                {20, "Итого по строке с НДС не распознана: "}};
    for (const Case &c : cases) {
        for (const auto &[field, message] : fields) {
            SCOPED_TRACE((c.Text + " in " + QString::number(field)).toStdString());
            const QString line = Goods({{field, c.Text}});
            LoadGoods({line});
            ASSERT_EQ(1u, Reader.Nakl.Lines.size());
            const TNaklString &l = Line();
            const double read = field == 5 ? l.PricePSSNDS : field == 6 ? l.PricePRNONDS : field == 8 ? l.PricePRSNDS
                                : field == 18                          ? l.RPrice
                                                                       : l.SumSNDS;
            if (c.Kopecks >= 0) {
                EXPECT_EQ(read, c.Kopecks / 100.0);
                // A sum of its own that differs from quantity × price is told, and nothing else.
                const QStringList told = Log.Errors();
                EXPECT_TRUE(told.isEmpty() || field == 5 ||
                            (field == 20 && told.filter(QStringLiteral("не равна произведению количества на цену")) == told))
                    << told.join("\n").toStdString();
            } else {
                // A refused manufacturer price is derived from the other one at the line's 10 %, a
                // refused sum is the line's quantity × price with VAT.
                EXPECT_EQ(read, field == 6 ? 90.0 : field == 8 ? 99.0 : field == 20 ? 330.0 : 0.0);
                const QString why = c.Text == "-5" ? "'-5' - отрицательное значение"
                                                   : "'" + c.Text + "' - неправильное число";
                ASSERT_GE(Log.Errors().size(), 2);
                EXPECT_EQ(Log.Errors().mid(0, 2), (QStringList{why, message + QStringLiteral("строка 4: ") + line.trimmed()}));
            }
        }
    }
}

// The table of numbers as a line's quantity: only a whole quantity up to 999 999 is taken; anything
// else leaves the line out, logged with its number, never stored cut, rounded or negated.
TEST_F(ImpNaklText, TypedQuantitiesTakeOnlyWholeUnits)
{
    for (const QString &typed : TypedInputs + QStringList{"999 999", "1 000 000"}) {
        SCOPED_TRACE(typed.toStdString());
        const TTypedOutcome o = typed == "999 999"     ? TTypedOutcome{true, 999999000, {}}
                                : typed == "1 000 000" ? TTypedOutcome{false, 0, "'1 000 000' - больше 999 999"}
                                                       : TypedOutcome(typed, TColumnKind::Quantity);
        // Prices low enough for the sum of any quantity taken.
        const QString line = Goods({{4, typed}, {5, "1.1"}, {7, "1"}}).trimmed();
        LoadGoods({line});
        QStringList errors;
        if (!o.Taken)
            errors = QStringList{o.Told, "Количество не распознана: строка 4: " + line,
                                 "Строка 4 не загружена (количество не распознано): " + line};
        else if (o.Value() == 0)
            errors = QStringList{"Строка 4 не загружена (количество равно 0): " + line};
        EXPECT_EQ(Log.Errors(), errors);
        ASSERT_EQ(Reader.Nakl.Lines.size(), errors.isEmpty() ? 1u : 0u);
        if (errors.isEmpty()) {
            EXPECT_EQ(Line().Quantity, int(o.Value()));
        }
        EXPECT_EQ(Reader.Refused, errors.isEmpty() ? 0 : 1);
        EXPECT_EQ(Reader.Faults, o.Taken ? 0 : 1);
    }
}

// A line whose sum is empty or unreadable takes the amount the window computes (quantity × price with
// VAT, to the kopeck), told with its line; without a price with VAT either it is left out.
TEST_F(ImpNaklText, ALineWithoutASumTakesTheWindowsAmount)
{
    Vars->NaklDocNoCalkImport = true;
    struct Case {
        const char *Name;
        QString Price, Sum;
        double Stored; // the line's sum; -1: left out
        QStringList Told; // each followed by "строка 4: " and the line, but the last of a line left out
    } cases[] = {
        {"empty sum", "110,5", "", 331.5,
         {"Итого по строке с НДС не указано, взято количество * цена с НДС = 331,50: "}},
        {"unreadable sum", "110,5", "1.5,0", 331.5,
         {"'1.5,0' - неправильное число", "Итого по строке с НДС не распознана: ",
          "Итого по строке с НДС не распознано, взято количество * цена с НДС = 331,50: "}},
        {"negative sum", "110,5", "-5", 331.5,
         {"'-5' - отрицательное значение", "Итого по строке с НДС не распознана: ",
          "Итого по строке с НДС не распознано, взято количество * цена с НДС = 331,50: "}},
        {"empty price", "", "330", 330, {"Цена поставщика с НДС не указана: "}},
        {"unreadable price", "x", "330", 330, {"'x' - неправильное число", "Цена поставщика с НДС не распознана: "}},
        {"neither", "", "", -1, {"Строка 4 не загружена (нет ни итога по строке, ни цены поставщика с НДС): "}},
        {"neither readable", "x", "", -1,
         {"'x' - неправильное число", "Цена поставщика с НДС не распознана: ",
          "Строка 4 не загружена (нет ни итога по строке, ни цены поставщика с НДС): "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString line = Goods({{5, c.Price}, {7, "100"}, {20, c.Sum}}).trimmed();
        LoadGoods({line});
        QStringList told;
        for (const QString &t : c.Told)
            told << (t.startsWith('\'') ? t : t.startsWith("Строка 4") ? t + line : t + "строка 4: " + line);
        EXPECT_EQ(Log.Errors(), told);
        EXPECT_EQ(Reader.Faults, 1);
        if (c.Stored < 0) {
            EXPECT_TRUE(Reader.Nakl.Lines.empty());
            EXPECT_EQ(Reader.Refused, 1);
        } else {
            ASSERT_EQ(Reader.Nakl.Lines.size(), 1u);
            EXPECT_EQ(Line().SumSNDS, c.Stored);
            // Without a price with VAT the line has no rate, never 0 %.
            if (c.Price.isEmpty() || c.Price == "x") {
                EXPECT_EQ(Line().PNDS, std::nullopt);
            }
        }
    }
}

// A price pair no VAT rate can mean (the columns with and without VAT swapped, a price with VAT of
// twice the other or more) gives the line no rate: kept, told with its line, counted; a possible rate
// outside the set stays as the pair says, and is told.
TEST_F(ImpNaklText, APairNoRateCanMeanGivesTheLineNoRate)
{
    struct Case {
        QString WithVat, WithoutVat;
        std::optional<int> Vat;
        QString Told; // followed by "строка 4: " and the line; empty: nothing
    } cases[] = {
        {"100", "110", std::nullopt,
         "Ставка НДС -9 % невозможна (цены с НДС и без НДС перепутаны?), строка записана без ставки: "},
        {"12", "100", std::nullopt,
         "Ставка НДС -88 % невозможна (цены с НДС и без НДС перепутаны?), строка записана без ставки: "},
        {"200", "100", std::nullopt,
         "Ставка НДС 100 % невозможна (цены с НДС и без НДС перепутаны?), строка записана без ставки: "},
        {"33333333.33", "0.01", std::nullopt,
         "Ставка НДС 1000000000 % невозможна (цены с НДС и без НДС перепутаны?), строка записана без ставки: "},
        {"199", "100", 99, "Ставка НДС 99 % не распознана: "},
        {"112", "100", 12, "Ставка НДС 12 % не распознана: "},
        {"110", "100", 10, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.WithVat + "/" + c.WithoutVat).toStdString());
        const QString line = Goods({{5, c.WithVat}, {7, c.WithoutVat}, {6, "90"}, {8, ""}}).trimmed();
        LoadGoods({line});
        ASSERT_EQ(Reader.Nakl.Lines.size(), 1u);
        EXPECT_EQ(Line().PNDS, c.Vat);
        // A manufacturer price is not derived at a rate the line does not have.
        EXPECT_EQ(Line().PricePRSNDS, c.Vat ? RoundFrac(100, 90.0 / 100 * (*c.Vat + 100)) : 0.0);
        EXPECT_EQ(Log.Errors(), c.Told.isEmpty() ? QStringList() : QStringList{c.Told + "строка 4: " + line});
        EXPECT_EQ(Reader.Faults, c.Vat ? 0 : 1);
    }
}

TEST_F(ImpNaklText, LineSumFromQuantityWhenTheSettingIsOff)
{
    Vars->NaklDocNoCalkImport = false;
    LoadGoods({Goods({{4, "3"}, {5, "10.5"}, {7, "9,55"}, {20, "999"}})});
    ASSERT_EQ(1u, Reader.Nakl.Lines.size());
    EXPECT_DOUBLE_EQ(31.5, Line().SumSNDS);
    // The line's amount is rounded to the kopeck: 3 × 0,335 is 1,01.
    LoadGoods({Goods({{4, "3"}, {5, "0,335"}, {7, "0,3"}, {20, "999"}})});
    ASSERT_EQ(1u, Reader.Nakl.Lines.size());
    EXPECT_EQ(Line().PricePSSNDS, 0.34);
    EXPECT_EQ(Line().SumSNDS, 1.02);
}

TEST_F(ImpNaklText, HeaderLines)
{
    struct Case {
        QString Header;
        QDate Date;
        QString Error; // start of the one error line, empty: none
        QString PointCode;
    } cases[] = {
        {"Н-1;01.03.2010;x; 17 ;a;b", QDate(2010, 3, 1), "", "17"},
        {"Н-1;1.3.10;;A17", QDate(), "", "A17"}, // 6 characters: no date, no message
        {"Н-1;32.01.2010;;A17", QDate::currentDate(), "Входящая дата документа не распознана: Н-1;32.01.2010", "A17"},
        {"Н-1;01.03.2010;", QDate(2010, 3, 1), "Строка не распознана (индекс поля 3 вне диапазона): Н-1", ""},
        {"Н-1", QDate(), "Строка не распознана (индекс поля 1 вне диапазона): Н-1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Header.toStdString());
        Load({"[header]", c.Header, "[body]", Goods()});
        EXPECT_EQ(QStringLiteral("Н-1"), Reader.Nakl.Header.InNom);
        EXPECT_EQ(c.Date, Reader.Nakl.Header.InDate);
        EXPECT_EQ(c.PointCode, Reader.Nakl.Header.PointCode);
        const QStringList errors = Log.Errors();
        if (c.Error.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        } else {
            ASSERT_EQ(1, errors.size()) << errors.join("\n").toStdString();
            EXPECT_TRUE(errors[0].startsWith(c.Error)) << errors[0].toStdString();
        }
        EXPECT_EQ(1u, Reader.Nakl.Lines.size()); // the goods are read all the same
    }
    Load({"[header]", "Н-1;01.03.2010;;A17;Склад 2;", "[body]", Goods()});
    EXPECT_EQ(QStringLiteral("A17, Склад 2, "), Reader.Nakl.Header.InComment); // a final ";" adds nothing
}

TEST_F(ImpNaklText, MissingPartsOfTheFile)
{
    const QString noHeader = QStringLiteral("Заголовок накладной [HEADER] - не обнаружен");
    const QString noBody = QStringLiteral("Заголовок накладной [BODY] - не обнаружен");
    struct Case {
        QByteArray Bytes;
        QStringList Errors;
    } cases[] = {
        {QByteArray(), {noHeader, noBody}},
        {Cp1251Lines({"[body]", Goods()}), {noHeader, noBody}},
        {Cp1251Lines({"[header]", "", "  "}), {noHeader, noBody}},
        {Cp1251Lines({"[header]", HeaderLine, Goods()}), {noBody}},
        {Cp1251Lines({"[header]", HeaderLine, "[body]"}), {noBody}},
        {Cp1251Lines({"[header]", HeaderLine, "[body]"}) + "\r\n",
         {"Строка не распознана (строка 4: индекс поля 0 вне диапазона): "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Bytes.toStdString());
        LoadBytes(c.Bytes);
        EXPECT_EQ(c.Errors, Log.Errors());
        EXPECT_TRUE(Reader.Nakl.Lines.empty());
        EXPECT_EQ(QStringLiteral("Загружено 0 строк"), Log.Messages().last());
    }
    Log.Clear();
    Reader.LoadFromFile(Dir.filePath("none.txt"));
    EXPECT_EQ(QStringList{QStringLiteral("Файл не найден (") + Dir.filePath("none.txt") + ")"}, Log.Errors());
}

TEST_F(ImpNaklText, ReadingAgainStartsFromAnEmptyInvoice)
{
    LoadGoods({Goods(), Goods()});
    ASSERT_EQ(2u, Reader.Nakl.Lines.size());
    Load({"[header]", "Н-2;02.03.2010;;B1", "[body]", Goods()});
    EXPECT_EQ(1u, Reader.Nakl.Lines.size());
    EXPECT_EQ(QStringLiteral("B1, "), Reader.Nakl.Header.InComment);
    EXPECT_EQ(0, Reader.Nakl.Header.PointID);
}

TEST_F(ImpNaklText, HugeLinesAreReadWithoutCuttingThemWhole)
{
    const QByteArray separators(20 * 1024 * 1024, ';');
    LoadBytes(Cp1251Lines({"[header]"}) + CodePage::ToCp1251("Н-1;01.03.2010;;A17") + separators + "x\r\n" +
              Cp1251Lines({"[body]"}) + CodePage::ToCp1251(Goods()) + separators + "\r\n" + Cp1251Lines({Goods()}));
    EXPECT_EQ(QStringLiteral("A17"), Reader.Nakl.Header.PointCode);
    EXPECT_TRUE(Reader.Nakl.Header.InComment.startsWith(QStringLiteral("A17, , , ")));
    EXPECT_LE(Reader.Nakl.Header.InComment.size(), 600);
    EXPECT_EQ(2u, Reader.Nakl.Lines.size()); // the long goods line has all its fields
    EXPECT_TRUE(Log.Errors().isEmpty()) << Log.Errors().join("\n").left(300).toStdString();
}

TEST_F(ImpNaklText, AFloodOfOneErrorIsSummedUpAtTheEndOfTheFile)
{
    // 250 lines with an unreadable expiry date, 130 short ones and 3 with an unreadable sum.
    QStringList lines;
    for (int i = 0; i < 250; ++i)
        lines << Goods({{0, QStringLiteral("C%1").arg(i)}, {15, QStringLiteral("32.13.20%1").arg(10 + i % 80)}});
    for (int i = 0; i < 130; ++i)
        lines << Goods({{0, QStringLiteral("S%1").arg(i)}}, 21);
    for (int i = 0; i < 3; ++i)
        lines << Goods({{20, "x"}});
    LoadGoods(lines);
    EXPECT_EQ(253u, Reader.Nakl.Lines.size()); // every readable line is still used

    const QStringList errors = Log.Errors();
    // Each kind: its first 100 lines (two log lines for a field), then one summary line.
    EXPECT_EQ(errors.filter(QStringLiteral("Срок годности не распознан: ")).size(), 100);
    EXPECT_EQ(errors.filter(QStringLiteral("индекс поля 21")).size(), 100);
    EXPECT_EQ(errors.filter(QStringLiteral("Итого по строке с НДС не распознана: ")).size(), 3);
    EXPECT_EQ(errors.size(), 2 * 100 + 100 + 3 * 3 + 2) << errors.mid(400).join("\n").toStdString();
    EXPECT_TRUE(errors[199].startsWith(QStringLiteral("Срок годности не распознан: строка 103: C99;")));
    const QStringList summaries = errors.mid(errors.size() - 2);
    EXPECT_EQ(summaries, (QStringList{QStringLiteral("… ещё 150 строк с той же ошибкой"),
                                      QStringLiteral("… ещё 30 строк с той же ошибкой")}));
    EXPECT_EQ(QStringLiteral("Загружено 253 строк"), Log.Messages().last());

    // The next file counts afresh.
    LoadGoods({Goods({{15, "32.13.2027"}})});
    EXPECT_EQ(Log.Errors().size(), 2);
}

TEST_F(ImpNaklText, ReadingShowsItsProgress)
{
    QList<QPair<int, int>> progress;
    Reader.OnProgress = [&](int Max, int Position) { progress << qMakePair(Max, Position); };
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << Goods({{0, QStringLiteral("C%1").arg(i)}});
    LoadGoods(lines);
    // The file's lines: at the start and, at its end, the last one.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first(), qMakePair(53, 0));
    EXPECT_EQ(progress.last(), qMakePair(53, 53));
}
