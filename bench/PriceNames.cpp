/*
 * Generates a repeatable catalogue of pharmacy goods and writes distributors' price files from it.
 * A goods number seeds its own random generator, so its properties depend on the number alone,
 * while the spelling only changes how the name is written. WritePriceFile asks CarriedGoods which
 * numbers a distributor has, gets each one's name and price from Goods and writes a line for it.
 * The word tables are part of the result: adding, removing or reordering entries changes the goods
 * that the numbers stand for.
 */
#include "PriceNames.h"

#include "core/CodePage.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace PriceNames {

namespace {

// A substance or brand as each spelling writes it (the third puts an acid's noun first).
struct TSubstance {
    const char *Name;
    const char *Upper; // the second spelling, when it differs from the name in capitals (Ё as Е, Latin)
    // Null here makes the third spelling use Name.
    const char *Turned; // the third spelling, when it differs from the first
};

// Acids: some three in a hundred goods.
constexpr TSubstance Acids[] = {
    {"Аскорбиновая кислота", nullptr, "Кислота аскорбиновая"},
    {"Ацетилсалициловая кислота", nullptr, "Кислота ацетилсалициловая"},
    {"Фолиевая кислота", nullptr, "Кислота фолиевая"},
    {"Никотиновая кислота", nullptr, "Кислота никотиновая"},
    {"Аминокапроновая кислота", nullptr, "Кислота аминокапроновая"},
    {"Борная кислота", nullptr, "Кислота борная"},
    {"Салициловая кислота", nullptr, "Кислота салициловая"},
    {"Урсодезоксихолевая кислота", nullptr, "Кислота урсодезоксихолевая"},
    {"Транексамовая кислота", nullptr, "Кислота транексамовая"},
    {"Гиалуроновая кислота", nullptr, "Кислота гиалуроновая"},
    {"Янтарная кислота", nullptr, "Кислота янтарная"},
    {"Альфа-липоевая кислота", nullptr, "Кислота альфа-липоевая"},
};

// "Троксерутин" is left out on purpose of this table's draws: Goods gives it to one number in
// 2,000, and an entry here would make it more frequent.
constexpr TSubstance Substances[] = {
    {"Амброксол", nullptr, nullptr},       {"Амлодипин", nullptr, nullptr},      {"Анаприлин", nullptr, nullptr},
    {"Ацикловир", nullptr, nullptr},       {"Бетагистин", nullptr, nullptr},     {"Бромгексин", nullptr, nullptr},
    {"Валсартан", nullptr, nullptr},       {"Гликлазид", nullptr, nullptr},      {"Диклофенак", nullptr, nullptr},
    {"Дротаверин", nullptr, nullptr},      {"Индапамид", nullptr, nullptr},      {"Каптоприл", nullptr, nullptr},
    {"Кеторолак", nullptr, nullptr},       {"Кларитромицин", nullptr, nullptr},  {"Лоратадин", nullptr, nullptr},
    {"Мелоксикам", nullptr, nullptr},      {"Метопролол", nullptr, nullptr},     {"Монтелукаст", nullptr, nullptr},
    {"Нафазолин", nullptr, nullptr},       {"Нимесулид", nullptr, nullptr},      {"Пантопразол", nullptr, nullptr},
    {"Розувастатин", nullptr, nullptr},    {"Симвастатин", nullptr, nullptr},    {"Тамсулозин", nullptr, nullptr},
    {"Флуконазол", nullptr, nullptr},      {"Фуросемид", nullptr, nullptr},      {"Цетиризин", nullptr, nullptr},
    {"Ципрофлоксацин", nullptr, nullptr},  {"Эналаприл", nullptr, nullptr},      {"Аторвастатин", nullptr, nullptr},
    {"Бисопролол", nullptr, nullptr},      {"Лизиноприл", nullptr, nullptr},     {"Метформин", nullptr, nullptr},
    {"Омепразол", nullptr, nullptr},       {"Лоперамид", nullptr, nullptr},      {"Амоксициллин", nullptr, nullptr},
    {"Азитромицин", nullptr, nullptr},     {"Цефтриаксон", nullptr, nullptr},    {"Парацетамол", nullptr, nullptr},
    {"Ибупрофен", nullptr, nullptr},       {"Глицин", nullptr, nullptr},         {"Панкреатин", nullptr, nullptr},
    {"Хлоргексидин", nullptr, nullptr},    {"Мирамистин", nullptr, nullptr},     {"Ксилометазолин", nullptr, nullptr},
    {"Левофлоксацин", nullptr, nullptr},   {"Доксициклин", nullptr, nullptr},    {"Эзомепразол", nullptr, nullptr},
    {"Карведилол", nullptr, nullptr},      {"Периндоприл", nullptr, nullptr},    {"Лозартан", nullptr, nullptr},
    {"Спиронолактон", nullptr, nullptr},   {"Торасемид", nullptr, nullptr},      {"Клопидогрел", nullptr, nullptr},
    {"Варфарин", nullptr, nullptr},        {"Силденафил", nullptr, nullptr},     {"Габапентин", nullptr, nullptr},
    {"Прегабалин", nullptr, nullptr},      {"Сертралин", nullptr, nullptr},      {"Флуоксетин", nullptr, nullptr},
    {"Кетотифен", nullptr, nullptr},       {"Дезлоратадин", nullptr, nullptr},   {"Левоцетиризин", nullptr, nullptr},
    {"Метронидазол", nullptr, nullptr},    {"Нитрофурантоин", nullptr, nullptr}, {"Итраконазол", nullptr, nullptr},
    {"Тербинафин", nullptr, nullptr},      {"Клотримазол", nullptr, nullptr},    {"Декспантенол", nullptr, nullptr},
    {"Гепарин", nullptr, nullptr},         {"Троксевазин", nullptr, nullptr},    {"Бетаметазон", nullptr, nullptr},
    {"Гидрокортизон", nullptr, nullptr},   {"Преднизолон", nullptr, nullptr},    {"Дексаметазон", nullptr, nullptr},
    {"Будесонид", nullptr, nullptr},       {"Сальбутамол", nullptr, nullptr},    {"Ипратропия бромид", nullptr, nullptr},
    {"Магния сульфат", nullptr, nullptr},  {"Калия хлорид", nullptr, nullptr},   {"Натрия хлорид", nullptr, nullptr},
    {"Кальция глюконат", nullptr, nullptr}, {"Железа сульфат", nullptr, nullptr}, {"Цианокобаламин", nullptr, nullptr},
    {"Пиридоксин", nullptr, nullptr},      {"Тиамин", nullptr, nullptr},         {"Ретинол", nullptr, nullptr},
    {"Токоферола ацетат", nullptr, nullptr}, {"Колекальциферол", nullptr, nullptr}, {"Но-шпа", nullptr, nullptr},
    {"Нурофен Экспресс", nullptr, nullptr}, {"Терафлю Экстра", "THERAFLU ЭКСТРА", nullptr},
    {"Ношпа форте", nullptr, nullptr},     {"Смекта", nullptr, nullptr},         {"Мезим форте", nullptr, nullptr},
    {"Арбидол", nullptr, nullptr},         {"Ингавирин", nullptr, nullptr},      {"Називин", nullptr, nullptr},
    {"Отривин", nullptr, nullptr},         {"Лазолван", nullptr, nullptr},       {"Амбробене", nullptr, nullptr},
    {"Кардиомагнил", nullptr, nullptr},    {"Конкор", nullptr, nullptr},         {"Афобазол", nullptr, nullptr},
    {"Фенибут", nullptr, nullptr},         {"Магне B6", "МАГНЕ В6", nullptr},    {"Компливит", nullptr, nullptr},
    {"Витамин D3", "ВИТАМИН Д3", nullptr}, {"Омега-3", "OMEGA-3", nullptr},      {"Доппельгерц Актив", "DOPPELHERZ АКТИВ", nullptr},
    {"Solgar Витамин C", "SOLGAR ВИТАМИН C", nullptr}, {"Эвалар Гинкго", "EVALAR ГИНКГО", nullptr},
    {"Бриллиантовый зелёный", "БРИЛЛИАНТОВЫЙ ЗЕЛЕНЫЙ", nullptr}, {"Берёзовые почки", "БЕРЕЗОВЫЕ ПОЧКИ", nullptr},
    {"Жёлчь медицинская", "ЖЕЛЧЬ МЕДИЦИНСКАЯ", nullptr}, {"Облепиховое масло", nullptr, "Масло облепиховое"},
    {"Активированный уголь", nullptr, "Уголь активированный"}, {"Валерианы экстракт", nullptr, "Экстракт валерианы"},
    {"Пустырника настойка", nullptr, "Настойка пустырника"}, {"Эхинацеи настойка", nullptr, "Настойка эхинацеи"},
    {"Ромашки цветки", nullptr, "Цветки ромашки"}, {"Шиповника плоды", nullptr, "Плоды шиповника"},
    {"Цинка сульфат", nullptr, nullptr},   {"Лидокаин", nullptr, nullptr},       {"Новокаин", nullptr, nullptr},
    {"Анальгин", nullptr, nullptr},        {"Цитрамон П", nullptr, nullptr},     {"Валидол", nullptr, nullptr},
    {"Корвалол", nullptr, nullptr},        {"Нитроглицерин", nullptr, nullptr},  {"Аспаркам", nullptr, nullptr},
    {"Пирацетам", nullptr, nullptr},       {"Винпоцетин", nullptr, nullptr},     {"Циннаризин", nullptr, nullptr},
    {"Бетасерк", nullptr, nullptr},        {"Мексидол", nullptr, nullptr},       {"Актовегин", nullptr, nullptr},
    {"Цераксон", nullptr, nullptr},        {"Трентал", nullptr, nullptr},        {"Детралекс", nullptr, nullptr},
    {"Флебодиа", nullptr, nullptr},        {"Венарус", nullptr, nullptr},        {"Линекс", nullptr, nullptr},
    {"Бифиформ", nullptr, nullptr},        {"Хилак форте", nullptr, nullptr},    {"Энтерол", nullptr, nullptr},
    {"Креон", nullptr, nullptr},           {"Фестал", nullptr, nullptr},         {"Гевискон", nullptr, nullptr},
    {"Алмагель", nullptr, nullptr},        {"Фосфалюгель", nullptr, nullptr},    {"Ренни", nullptr, nullptr},
    {"Мотилиум", nullptr, nullptr},        {"Домперидон", nullptr, nullptr},     {"Эссенциале форте Н", nullptr, nullptr},
    {"Гептрал", nullptr, nullptr},         {"Карсил", nullptr, nullptr},         {"Урсосан", nullptr, nullptr},
    {"Канефрон Н", nullptr, nullptr},      {"Фурагин", nullptr, nullptr},        {"Монурал", nullptr, nullptr},
    {"Супрастин", nullptr, nullptr},       {"Зодак", nullptr, nullptr},          {"Эриус", nullptr, nullptr},
    {"Тавегил", nullptr, nullptr},         {"Фенистил", nullptr, nullptr},       {"Полисорб МП", nullptr, nullptr},
    {"Энтеросгель", nullptr, nullptr},     {"Регидрон", nullptr, nullptr},       {"Пенталгин", nullptr, nullptr},
    {"Кетанов", nullptr, nullptr},         {"Найз", nullptr, nullptr},           {"Вольтарен", nullptr, nullptr},
    {"Финалгон", nullptr, nullptr},        {"Капсикам", nullptr, nullptr},       {"Долобене", nullptr, nullptr},
};

// Forms as the three spellings write them.
struct TForm {
    const char *First, *Second, *Third;
    // Relative share of the draws. PickForm adds the weights up itself, so they need not come to
    // 100, though they do now.
    int Weight;
};
constexpr TForm Forms[] = {
    {"таб.", "ТАБ.", "табл.", 30},
    {"таб. п/о", "ТАБ. П/О", "табл. п/о", 15},
    {"капс.", "КАПС.", "капсулы", 12},
    {"р-р д/ин.", "Р-Р Д/ИН.", "раствор для инъекций", 8},
    {"сироп", "СИРОП", "сироп", 5},
    {"мазь", "МАЗЬ", "мазь", 5},
    {"гель", "ГЕЛЬ", "гель", 4},
    {"крем", "КРЕМ", "крем", 4},
    {"капли глазн.", "КАПЛИ ГЛАЗН.", "капли глазные", 4},
    {"пор. д/р-ра", "ПОР. Д/Р-РА", "порошок д/приг. р-ра", 4},
    {"супп. рект.", "СУПП. РЕКТ.", "суппозитории ректальные", 3},
    {"спрей наз.", "СПРЕЙ НАЗ.", "спрей назальный", 3},
    {"амп.", "АМП.", "ампулы", 3},
};

// Drawn without regard to the form, so a syrup may get a dose in tablets' units. Goods finds the
// unit as the first character that is neither a digit nor a comma, so a new dose should begin with
// its number.
constexpr const char *Doses[] = {"5мг", "10мг", "20мг", "25мг", "50мг", "100мг", "200мг", "250мг",
                                 "500мг", "1г", "0,1%", "1%", "5%", "2мл", "5мл"};
// Repeats act as weights: 20 fills three of the twelve places and is drawn a quarter of the time,
// 10 and 30 a sixth each.
constexpr int Packs[] = {1, 5, 10, 10, 20, 20, 20, 30, 30, 50, 60, 100};

constexpr const char *Makers[] = {"ОЗОН", "ВЕРТЕКС", "КАНОНФАРМА", "СЕВЕРНАЯ ЗВЕЗДА", "АЛСИ ФАРМА", "ПРАНАФАРМ",
                                  "ИЗВАРИНО", "ТАТХИМФАРМ", "БИОХИМИК", "РЕНЕВАЛ", "ФАРМСТАНДАРТ", "БАЙЕР",
                                  "САНОФИ", "ТЕВА", "ГЕДЕОН РИХТЕР", "КРКА", "АКРИХИН", "БЕРЛИН-ХЕМИ", "НИЖФАРМ",
                                  "ЭВАЛАР"};

// The array is taken by reference so that its length is deduced; every entry is equally likely,
// and one bounded draw is made per call.
template <typename T, std::size_t N>
const T &Pick(QRandomGenerator &Rnd, const T (&Items)[N])
{
    return Items[Rnd.bounded(int(N))];
}

// Draws a form by weight: a number below the total is reduced by each weight in turn until it
// falls inside one. With 50, "таб." takes off 30 and "таб. п/о" 15, and the 5 left is below 12, so
// "капс." is chosen.
const TForm &PickForm(QRandomGenerator &Rnd)
{
    int total = 0;
    for (const TForm &f : Forms)
        total += f.Weight;
    int n = Rnd.bounded(total);
    for (const TForm &f : Forms) {
        if (n < f.Weight)
            return f;
        n -= f.Weight;
    }
    // Not reached while the weights are positive, since n starts below their sum; it gives the
    // function a value on every path.
    return Forms[0];
}

} // namespace

// Seven fifths of a distributor's rows, plus one: 30,000 rows give 42,001 goods. The result is
// always above Rows, which CarriedGoods needs to hand out distinct numbers, and Rows of zero or
// less counts as one, giving 2. The product is computed in int, so Rows has to stay below about
// 306 million.
int CatalogueSize(int Rows)
{
    return std::max(Rows, 1) * 7 / 5 + 1;
}

// Steps through the catalogue from a start that depends on the distributor. With 30,000 rows (size
// 42,001), distributor 0 gets 0, 7919, 15838 and so on, its seventh being 47,514 - 42,001 = 5,513;
// distributor 1 starts at 20,727. Two distributors of that size share at least 17,999 goods, as
// 60,000 picks do not fit into 42,001 numbers without overlap.
int CarriedGoods(int Distributor, int Rows, int Nth)
{
    // A stride that shares no factor with the catalogue's size walks it without repeating.
    const qint64 size = CatalogueSize(Rows);
    // 7919 is prime, so the loop below moves on only when the size is a multiple of it. Steps of 2
    // keep the stride odd, as an even size requires.
    qint64 stride = 7919;
    while (std::gcd(stride, size) != 1)
        stride += 2;
    // The product is taken in 64 bits: at Nth 300,000 it is already 2,375,700,000, beyond a 32-bit
    // int.
    return int((qint64(Nth) * stride + qint64(Distributor) * 104729) % size);
}

// Makes all random draws before it looks at Spelling, so the three spellings of a number agree in
// substance, form, dose, pack, maker, price and vital mark. The order of the draws is part of the
// result: a new one placed between them changes everything drawn after it.
TGoods Goods(int Number, int Spelling)
{
    // The unsigned product wraps around, which is well defined, and spreads neighbouring numbers
    // over distant seeds.
    QRandomGenerator rnd(quint32(Number) * 2654435761u + 17);
    // Numbers 1999, 3999, 5999 and so on. A catalogue of fewer than 2,000 goods therefore has none
    // of them.
    const bool rare = Number % 2000 == 1999;
    // A rare goods number skips this draw and the choice of substance, so its later draws come
    // from earlier places in its sequence.
    const bool acid = !rare && rnd.bounded(100) < 3;
    static const TSubstance rareSubstance{"Троксерутин", nullptr, nullptr};
    const TSubstance &substance = rare ? rareSubstance : acid ? Pick(rnd, Acids) : Pick(rnd, Substances);
    const TForm &form = PickForm(rnd);
    const QString dose = QString::fromUtf8(Pick(rnd, Doses));
    const int pack = Pick(rnd, Packs);
    TGoods g;
    g.Maker = QString::fromUtf8(Pick(rnd, Makers));
    // From 10.00 to 2,009.99, in whole hundredths.
    g.Price = 10 + rnd.bounded(200000) / 100.0;
    g.Vital = rnd.bounded(3) == 0;
    // Distributor numbers are passed here as they are, so distributor 3 writes names like
    // distributor 0.
    switch (Spelling % 3) {
    case 0:
        // The first arg call fills three places in one pass and the second fills %4. A dose such
        // as "1%" does no harm, because a space, not a digit, follows its percent sign.
        g.Name = QStringLiteral("%1 %2 %3 №%4").arg(QString::fromUtf8(substance.Name), QString::fromUtf8(form.First), dose).arg(pack);
        break;
    case 1:
        g.Name = QStringLiteral("%1 %2 %3 N%4")
                     .arg(substance.Upper ? QString::fromUtf8(substance.Upper) : QString::fromUtf8(substance.Name).toUpper(),
                          QString::fromUtf8(form.Second), dose.toUpper())
                     .arg(pack);
        break;
    default: {
        // "100 мг": the number apart from its unit.
        QString spaced = dose;
        // In "100мг" the unit is at index 3, which gives "100 мг"; "0,1%" stays as it is, because
        // a percent sign is not set apart.
        const qsizetype unit = spaced.indexOf(QRegularExpression(QStringLiteral("[^0-9,]")));
        if (unit > 0 && spaced[unit] != QLatin1Char('%'))
            spaced.insert(unit, QLatin1Char(' '));
        g.Name = QStringLiteral("%1 %2 %3 %4 шт.")
                     .arg(QString::fromUtf8(substance.Turned ? substance.Turned : substance.Name), QString::fromUtf8(form.Third),
                          spaced)
                     .arg(pack);
        break;
    }
    }
    return g;
}

// Builds the whole list in memory and writes it at once. Dates count from the current day, so
// files made on different days differ in them, while the goods and prices stay the same.
void WritePriceFile(const QString &Path, int Distributor, int Rows, double PriceFactor)
{
    QString text = QStringLiteral("SprPrice.Comment=%1 08:00:00\r\n").arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    for (int i = 0; i < Rows; ++i) {
        const int number = CarriedGoods(Distributor, Rows, i);
        // The distributor's number selects the spelling; the goods code below does not depend on
        // it, so the same goods have the same code in every distributor's file.
        const TGoods goods = Goods(number, Distributor);
        // Rounded to hundredths after the factor is applied: 200.00 at 1.02 is written as
        // "204,00".
        const QString price = QString::number(std::round(goods.Price * PriceFactor * 100) / 100, 'f', 2).replace('.', ',');
        // Nine tenths of the catalogue's price, without PriceFactor: 100.00 gives "90,00"
        // whichever distributor writes it. Goods that are not vital leave the field empty.
        const QString rprice = goods.Vital ? QString::number(goods.Price * 0.9, 'f', 2).replace('.', ',') : QString();
        // Goods numbers ending in 9 have no date, so readers of the file also meet empty fields;
        // the others get one 30 to 1,229 days ahead.
        const QString wlife = number % 10 == 9 ? QString() : QDate::currentDate().addDays(30 + number % 1200).toString(QStringLiteral("dd.MM.yyyy"));
        // The eight strings are filled in one pass and the number for %9 afterwards. The quantity
        // is 7 times the goods number modulo 500, so it runs from 0 to 499 and is 0 for every
        // 500th number. Names and makers must not contain a semicolon, as nothing here quotes
        // them.
        text += QStringLiteral("%1;%2;%3;уп;%4;%5;%6;%7;%8;;%9;1;1;0\r\n")
                    .arg(QString::number(100000 + number), goods.Name, goods.Maker, QString::number((number * 7) % 500), price,
                         goods.Vital ? QStringLiteral("1") : QString(), rprice, wlife)
                    .arg(1000 + number % 20);
    }
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(CodePage::ToCp1251(text)) < 0)
        throw std::runtime_error(("cannot write " + Path).toStdString());
}

} // namespace PriceNames
