// A busy pharmacy's year of documents, and the windows that read them. A fresh embedded database gets
// twelve price lists of 50,000 rows, 20,000 goods ordered with 160,000 retail prices, 3,000 orders of 3 to 6
// supplier parts of 20 to 60 lines (each naming its goods' row of that day's price list, as the daily lists
// give a new row per goods and load), 4,000 invoices of 10 to 200 lines and eight of 1,000 over 60,000 goods
// (those ordered among them), and 2,500 order confirmations, all over the last 365 days. Then each window is
// timed through its own code, from the click to its rows painted (the median of three runs, the database's
// pages in memory): the journals with their default period and with the year, the searches, the goods
// directory and the reports. "Поиск в заказах", the goods directory's "Найти" without a filter and Ctrl+End
// over the discrepancy report are timed by turns with the statements they ran before (the best of three of
// each; run pinned to one core with taskset for ratios that hold on a shared machine). Each figure has its
// goal (a window with its default period 1 s, with a year 2 s, a year's report 3 s, Ctrl+End in a report's
// grid 1 s); the last line is the worst figure over its goal.
//
//   documents_bench [--db-cache PATH] [--only TEXT]   the filled database is kept at PATH and taken from there
//                                                     when it exists; only the figures whose name holds TEXT
//
// On a shared machine, run it pinned to cores of its own (taskset -c 6,7 documents_bench ...) and read the
// ratios beside the absolute figures.
#include "BenchProgram.h"
#include "RefusalsReference.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/UpdateModuleUnit.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"
#include "core/report/PreviewPage.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/SearchGoodsInOrdersFormUnit.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"
#include "receiving/PFGoodsArrivalFormUnit.h"
#include "receiving/RefJornalFormUnit.h"
#include "receiving/RefusalsFormUnit.h"
#include "receiving/SeryFindFormUnit.h"
#include "support/PeakMemory.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <set>

namespace {

constexpr int Suppliers = 12;
constexpr int FirstSupplier = 201;
constexpr int RowsPerSupplier = 50000;
// The loops in Fill that draw row numbers into a set stop only when the set reaches this size, so
// BoughtPerSupplier and ReceivedPerSupplier must stay at or below RowsPerSupplier. The goods
// ordered are a subset of those invoiced, so this count must also stay at or below
// ReceivedPerSupplier. The round figure is approximate: 12 × 1,667 = 20,004 goods.
constexpr int BoughtPerSupplier = 1667; // 20,000 goods ordered in all
constexpr int ReceivedPerSupplier = 5000; // 60,000 goods of the invoices, those ordered among them
constexpr int PricesPerGoods = 8;
constexpr int Orders = 3000;
constexpr int Invoices = 4000;
constexpr int LargeInvoices = 8;
constexpr int Confirmations = 2500;
constexpr int Points = 2;

// Flushes after each line, so that a run whose output goes to a pipe or a file shows its progress
// during the long fill, and the figures already taken are kept if the process ends early.
void Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Keeps the first three space-separated fields of the file, the averages over 1, 5 and 15 minutes:
// "0.50 0.40 0.30 1/200 1234" gives "0.50 0.40 0.30". The text is empty where the file can't be
// opened, and the run goes on without it.
QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// Names as distributors write them: the same goods in capitals, in lower case with other abbreviations,
// or with the maker in the name, one spelling per supplier.
const char *const Brands[] = {
    "НУРОФЕН", "АРБИДОЛ", "ИНГАВИРИН", "КАГОЦЕЛ", "ЦИТРАМОН П", "АНАЛЬГИН", "ПАРАЦЕТАМОЛ", "АСПИРИН КАРДИО",
    "КАРДИОМАГНИЛ", "НО-ШПА", "МЕЗИМ ФОРТЕ", "ФЕСТАЛ", "ЭНТЕРОФУРИЛ", "СМЕКТА", "ЛИНЕКС", "НАЗИВИН", "ОТРИВИН",
    "АКВАМАРИС", "ТЕРАФЛЮ", "КОЛДРЕКС", "АНАФЕРОН", "ЭРГОФЕРОН", "ГРАММИДИН", "СТРЕПСИЛС", "ЛИЗОБАКТ",
    "АМБРОБЕНЕ", "ЛАЗОЛВАН", "АЦЦ", "ФЛУИМУЦИЛ", "СИНУПРЕТ", "ТОНЗИЛГОН Н", "ГЕРБИОН", "ПЕКТУСИН", "КАЛЬЦИЙ-Д3 НИКОМЕД",
    "КОМПЛИВИТ", "СУПРАДИН", "МАГНЕ B6", "ПАНАНГИН", "АСПАРКАМ", "ВАЛИДОЛ", "КОРВАЛОЛ", "ГЛИЦИН", "НОВО-ПАССИТ",
    "ПЕРСЕН", "АФОБАЗОЛ", "ТЕНОТЕН", "ФЕНИБУТ", "ПИРАЦЕТАМ", "МИЛДРОНАТ", "КОНКОР", "ЭГИЛОК", "ЛОЗАП", "ПРЕСТАРИУМ",
    "НОЛИПРЕЛ", "ЭНАП", "АМЛОДИПИН", "ИНДАПАМИД", "ВЕРОШПИРОН", "ФУРОСЕМИД", "ТРОМБО АСС", "КСАРЕЛТО", "ВАРФАРИН",
    "АТОРИС", "РОЗУВАСТАТИН", "СИМВАСТАТИН", "МЕТФОРМИН", "ГЛЮКОФАЖ", "ДИАБЕТОН МВ", "ЛЕВОТИРОКСИН", "ЭУТИРОКС",
    "ОМЕПРАЗОЛ", "НОЛЬПАЗА", "ДЕ-НОЛ", "ГАСТАЛ", "АЛМАГЕЛЬ", "РЕННИ", "МОТИЛИУМ", "ДЮФАЛАК", "ГУТТАЛАКС", "ИМОДИУМ",
    "ЛОПЕРАМИД", "ПАНКРЕАТИН", "КРЕОН", "ХИЛАК ФОРТЕ", "БИФИФОРМ", "ЭССЕНЦИАЛЕ ФОРТЕ Н", "ГЕПТРАЛ", "УРСОСАН",
    "КАРСИЛ", "ЦЕТРИН", "ЗОДАК", "СУПРАСТИН", "ТАВЕГИЛ", "ЭРИУС", "КЛАРИТИН", "ДИКЛОФЕНАК", "ВОЛЬТАРЕН",
    "ИБУПРОФЕН", "НИМЕСИЛ", "НАЙЗ", "КЕТОРОЛ", "МОВАЛИС", "АРКОКСИА", "ТРОКСЕВАЗИН", "ЛИОТОН 1000", "ДЕТРАЛЕКС",
    "ФЛЕБОДИА 600", "ВЕНАРУС", "АМОКСИКЛАВ", "ФЛЕМОКСИН СОЛЮТАБ", "АЗИТРОМИЦИН", "СУМАМЕД", "ЦИПРОФЛОКСАЦИН",
    "ЛЕВОФЛОКСАЦИН", "ФУРАЦИЛИН", "ХЛОРГЕКСИДИН", "МИРАМИСТИН", "ЙОДОКСИД", "ЛЕВОМЕКОЛЬ", "БЕПАНТЕН", "ПАНТЕНОЛ",
    "АЦИКЛОВИР", "ЗОВИРАКС", "ФЛУКОНАЗОЛ", "КЛОТРИМАЗОЛ", "ЭКЗОДЕРИЛ", "ТЕРБИНАФИН", "ЛАМИЗИЛ", "ПИМАФУЦИН",
    "ТАУФОН", "ВИЗИН", "ОФТАЛЬМОФЕРОН", "СОФРАДЕКС", "ОТИПАКС", "ПОЛИДЕКСА", "ИЗОФРА", "ВИБРОЦИЛ", "РИНОФЛУИМУЦИЛ"};
const char *const Makers[] = {
    "РЕКИТТ БЕНКИЗЕР ХЕЛСКЭР", "ФАРМСТАНДАРТ-ЛЕКСРЕДСТВА", "ОЗОН", "ВЕРТЕКС", "БАЙЕР", "САНОФИ", "ТЕВА", "КРКА",
    "ГЕДЕОН РИХТЕР", "АКРИХИН", "ПОЛИСАН", "МАТЕРИА МЕДИКА ХОЛДИНГ", "НИЖФАРМ", "БИОХИМИК", "ТАТХИМФАРМПРЕПАРАТЫ",
    "КАНОНФАРМА ПРОДАКШН", "СЕВЕРНАЯ ЗВЕЗДА", "АЛСИ ФАРМА", "ПРАНАФАРМ", "ИЗВАРИНО ФАРМА", "РЕНЕВАЛ", "БЕРЛИН-ХЕМИ",
    "НОВАРТИС", "ПФАЙЗЕР", "АСТРАЗЕНЕКА", "АБОТТ", "СЕРВЬЕ", "ЭГИС", "ЗЕНТИВА", "САНДОЗ", "ДР. РЕДДИС", "ГЛЕНМАРК",
    "ШТАДА", "ХЕМОФАРМ", "ВАЛЕНТА ФАРМ", "МОСХИМФАРМПРЕПАРАТЫ", "ОБНОВЛЕНИЕ", "ФАРМАКОР ПРОДАКШН", "ГРОТЕКС",
    "БИОКОМ", "МЕДИСОРБ", "ЭВАЛАР", "ДАЛЬХИМФАРМ", "УРАЛБИОФАРМ", "ИРБИТСКИЙ ХФЗ", "ЯРОСЛАВСКАЯ ФФ", "ТУЛЬСКАЯ ФФ",
    "ВИФИТЕХ", "ЭКОЛАБ", "ФАРМПРОЕКТ", "МАКИЗ-ФАРМА", "ОЗОН ФАРМ", "ПИК-ФАРМА", "ИНФАМЕД", "ВЕРОФАРМ", "ГЕРОФАРМ",
    "МИНСКИНТЕРКАПС", "БОРИСОВСКИЙ ЗМП", "АРТЕРИУМ", "ФАРМАК"};
// Each pair holds one form in two spellings: the first in capitals, the second in lower case with
// its own abbreviation. GoodsName picks the column by the supplier's style, so both entries of a
// pair must mean the same form. The doses below are paired in the same way.
const char *const Forms[][2] = {{"ТАБ.", "таб."},           {"ТАБ. П/О", "таб.п.п.о."}, {"КАПС.", "капс."},
                                {"Р-Р Д/ИН.", "р-р д/ин"}, {"СИРОП", "сироп"},          {"ГЕЛЬ Д/НАРУЖ.", "гель д/нар.прим."},
                                {"КАПЛИ", "капли"}};
const char *const Doses[][2] = {{"5МГ", "5 мг"},     {"10МГ", "10 мг"},   {"20МГ", "20 мг"},   {"50МГ", "50 мг"},
                                {"100МГ", "100 мг"}, {"200МГ", "200 мг"}, {"500МГ", "500 мг"}, {"1%", "1%"}};
const int Packs[] = {10, 12, 20, 24, 30, 50, 100};

// A row of a supplier's price list as the documents need it later. ID is the row's PRICELIST ID,
// Supplier the database ID (201 and up, not the index from 0), and Price the cost before VAT. Code
// and Maker are kept so that loadedRow can write the same goods again as a row of another day.
struct TGoods {
    int ID;
    int Supplier;
    QString Name;
    double Price;
    QString Code, Maker;
};

// Lowers everything after the first character, later words included: "НО-ШПА" becomes "Но-шпа". An
// empty text stays empty.
QString Capitalized(const QString &s) { return s.left(1) + s.mid(1).toLower(); }

// Builds a goods name from the row number alone, without a random draw, so a given row stands for
// the same brand, form, dose and pack at each supplier while the spelling differs. Supplier is the
// index from 0, not the database ID. Row 0 gives "НУРОФЕН ТАБ. 5МГ №10" for supplier 0, "Нурофен
// таб. 5 мг N10" for supplier 1 and "НУРОФЕН 5МГ ТАБ. №10 /Рекитт бенкизер хелскэр/" for supplier
// 2.
QString GoodsName(int Supplier, int Row, QString *Maker)
{
    // The row number is taken apart like a number with mixed digits: brand first, then form, dose
    // and pack. Each brand has 7 × 8 × 7 = 392 variants, so 50,000 rows need at least 128 brands
    // to keep the combinations of one list distinct. Shortening one of the arrays can make names
    // repeat within a list.
    const int b = Row % int(std::size(Brands));
    int rest = Row / int(std::size(Brands));
    const int f = rest % int(std::size(Forms));
    rest /= int(std::size(Forms));
    const int d = rest % int(std::size(Doses));
    rest /= int(std::size(Doses));
    const int p = Packs[rest % int(std::size(Packs))];
    const QString brand = QString::fromUtf8(Brands[b]);
    const QString maker = QString::fromUtf8(Makers[(b * 7 + f) % int(std::size(Makers))]);
    switch (Supplier % 3) {
    case 0:
        *Maker = maker;
        // The three texts go in with a single arg call, so a percent sign inside one of them is
        // not taken for a place marker of the others. The dose "1%" also survives the later arg
        // for the pack, because a space and not a digit follows its percent sign.
        return QStringLiteral("%1 %2 %3 №%4").arg(brand, QString::fromUtf8(Forms[f][0]), QString::fromUtf8(Doses[d][0])).arg(p);
    case 1:
        *Maker = Capitalized(maker);
        return QStringLiteral("%1 %2 %3 N%4").arg(Capitalized(brand), QString::fromUtf8(Forms[f][1]), QString::fromUtf8(Doses[d][1])).arg(p);
    default:
        *Maker = maker + QStringLiteral(" (Россия)");
        return QStringLiteral("%1 %2 %3 №%4 /%5/")
            .arg(brand, QString::fromUtf8(Doses[d][0]), QString::fromUtf8(Forms[f][0]))
            .arg(p)
            .arg(Capitalized(maker));
    }
}

// Owns the single transaction through which the whole fill writes. The TInsert objects are given a
// pointer to it, so Commit ends and restarts the same object rather than making a new one, and the
// filler must outlive them. The class has no commit of its own on destruction: the last rows are
// stored only because Fill ends with Restart, which commits.
class TFiller {
public:
    explicit TFiller(TIBDatabase &Db)
        : FDb(Db), FTr(&Db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")})
    {
        FTr.StartTransaction();
    }
    // Runs one statement within the filler's transaction, without committing. Firebird carries out
    // a schema change such as "alter trigger" at the commit, so the callers in Fill commit before
    // they insert rows that depend on it.
    void Exec(const QString &SQL)
    {
        TIBQuery q(&FDb, &FTr);
        q.SetSQL(SQL);
        q.ExecSQL();
    }
    // Commits every so often: one transaction of millions of rows keeps its undo log in memory.
    void Tick()
    {
        // Counts rows across all tables, not per table. CommitRetaining keeps the transaction's
        // context going, so the prepared inserts carry on in the middle of a loop without being
        // told.
        if (++FRows % 50000 == 0)
            FTr.CommitRetaining();
    }
    void Commit()
    {
        FTr.Commit();
        FTr.StartTransaction();
    }
    // The generator goes on after the IDs given here.
    void Restart(const QString &Generator, int Last)
    {
        Exec(QStringLiteral("alter sequence %1 restart with %2").arg(Generator).arg(Last));
        Commit();
    }
    TIBTransaction &Transaction() { return FTr; }

private:
    TIBDatabase &FDb;
    TIBTransaction FTr;
    int FRows = 0;
};

// A prepared insert into Table's Columns; Run takes their values in that order.
class TInsert {
public:
    // Joining the columns with ", :" after a leading ":" names one parameter per column. For
    // POINTS this gives "insert into POINTS (ID, NAME, DEFAULTPOINT) values (:ID, :NAME,
    // :DEFAULTPOINT)". The statement is prepared once here and run for each row, which spares the
    // engine from parsing it again.
    TInsert(TIBDatabase &Db, TIBTransaction &Tr, const QString &Table, const QStringList &Columns) : FQuery(&Db, &Tr)
    {
        FQuery.SetSQL(QStringLiteral("insert into %1 (%2) values (:%3)")
                          .arg(Table, Columns.join(QStringLiteral(", ")), Columns.join(QStringLiteral(", :"))));
        FQuery.Prepare();
    }
    // Values go in by position, so the list must have exactly one entry per column, in the
    // constructor's order. The loop runs over the values given and does not compare their number
    // with the columns. A default QVariant in the list stands for null, as the unsent order parts
    // use it.
    void Run(const QVariantList &Values)
    {
        for (int i = 0; i < Values.size(); ++i)
            FQuery.Params(i).SetValue(Values[i]);
        FQuery.ExecSQL();
    }

private:
    TIBQuery FQuery;
};

// Writes the tables in order of dependence: suppliers and points, price lists, retail prices,
// orders, invoices and then the confirmations, which repeat lines of the orders. The vectors
// bought, received and sent carry the rows from one stage to the next, so that each document names
// price rows that exist. IDs are given here by hand, which is why each generator is moved on at
// the end of its stage.
void Fill(TIBDatabase &Db)
{
    // A fixed seed repeats the sequence of random numbers from run to run, which keeps the volume
    // of data comparable. All stages draw from this one generator, so a draw added or removed
    // anywhere changes everything written after it.
    QRandomGenerator rnd(2024);
    const QDate today = QDate::currentDate();
    // Counting today, 364 days back makes a period of 365 days, the same one main calls a year.
    // The dates are stored as they are on the day of the fill: a database kept with --db-cache
    // retains them, while main counts its periods from the day of the run.
    const QDate first = today.addDays(-364);
    TFiller f(Db);
    // The price lists: the search table is filled afterwards in one pass per supplier by the start-up
    // check, which finds it without its mark.
    f.Exec(QStringLiteral("alter trigger PRICELIST_AIUD_SEARCH inactive"));
    f.Commit();
    static const char *const supplierNames[] = {"Протек", "Катрен", "Пульс", "СИА Интернейшнл", "Фармкомплект",
                                                "Роста", "Агроресурсы", "Морон", "Профит-Мед", "БСС", "Фармимэкс",
                                                "Северная звезда"};
    TInsert supplier(Db, f.Transaction(), QStringLiteral("SUPPLIER"),
                     {"ID", "NAME", "SACTIVE", "SPRIORITY", "COLOR", "LASTPRICEDATE"});
    for (int s = 0; s < Suppliers; ++s)
        supplier.Run({FirstSupplier + s, QString::fromUtf8(supplierNames[s]), 1, 0.0, int(rnd.bounded(0x1000000)), today});
    TInsert point(Db, f.Transaction(), QStringLiteral("POINTS"), {"ID", "NAME", "DEFAULTPOINT"});
    point.Run({1, QStringLiteral("Аптека №1 (ул. Ленина, 12)"), 1});
    point.Run({2, QStringLiteral("Аптека №2 (пр. Мира, 5)"), 0});

    TInsert price(Db, f.Transaction(), QStringLiteral("PRICELIST"),
                  {"ID", "SUPPLIERID", "GOODSCODE", "GOODSNAME", "MANUFNAME", "PACKING", "REST", "PRICE", "RPRICE",
                   "WLIFE", "JVLS", "FIRSTINPRICE", "MINPACK", "SALEBYAMOUNT", "INLASTPRICE"});
    // Both are indexed by the supplier's number from 0, while the Supplier field inside each
    // TGoods holds the database ID. Orders draw from bought, invoices from received.
    std::vector<std::vector<TGoods>> bought(Suppliers), received(Suppliers);
    int id = 0;
    for (int s = 0; s < Suppliers; ++s) {
        // A set drops repeated draws, so the loop goes on until there are enough different rows.
        // It also lets the row loop below test membership while it passes over the list once.
        std::set<int> chosen;
        while (int(chosen.size()) < BoughtPerSupplier)
            chosen.insert(int(rnd.bounded(RowsPerSupplier)));
        // Starts as a copy of the ordered rows and is only added to. So the goods that can be
        // ordered can also appear in invoices, and the other 3,333 of each supplier's 5,000 can
        // only appear in invoices.
        std::set<int> invoiced = chosen;
        while (int(invoiced.size()) < ReceivedPerSupplier)
            invoiced.insert(int(rnd.bounded(RowsPerSupplier)));
        for (int row = 0; row < RowsPerSupplier; ++row) {
            QString maker;
            const QString name = GoodsName(s, row, &maker);
            // Costs run from 20.00 to 3,019.99. A quarter of the rows are marked in JVLS and get
            // an RPRICE of the cost plus 10%, rounded to two decimals: 20.00 gives round(2200) /
            // 100 = 22.00. The others get 0.
            const double cost = (2000 + rnd.bounded(300000)) / 100.0;
            const bool vital = rnd.bounded(4) == 0;
            // IDs run on across the suppliers, from 1 to 600,000, and id still holds this row's ID
            // when bought and received take it below. The goods code restarts at 100000 for each
            // supplier, so it identifies a row only together with the supplier.
            price.Run({++id, FirstSupplier + s, QString::number(100000 + row), name, maker, QStringLiteral("уп."),
                       int(rnd.bounded(500)), cost, vital ? std::round(cost * 110) / 100 : 0.0,
                       today.addDays(200 + rnd.bounded(1000)), vital ? 1 : 0, today.addDays(-rnd.bounded(700)), 1, 1, 1});
            if (chosen.count(row))
                bought[s].push_back({id, FirstSupplier + s, name, cost, QString::number(100000 + row), maker});
            if (invoiced.count(row))
                received[s].push_back({id, FirstSupplier + s, name, cost, QString::number(100000 + row), maker});
            f.Tick();
        }
    }
    f.Commit();
    // Switched on again before the orders, because loadedRow adds more price rows and those
    // inserts are meant to go through the trigger. Clearing the table's comment removes the mark,
    // which leaves the 600,000 rows written so far to the start-up check.
    f.Exec(QStringLiteral("alter trigger PRICELIST_AIUD_SEARCH active"));
    f.Exec(QStringLiteral("comment on table PRICELIST_SEARCH is null"));
    f.Commit();

    // Retail prices: eight per goods item over the year, a few set twice at one moment.
    TInsert retail(Db, f.Transaction(), QStringLiteral("PRICES"), {"GOODSID", "SETDATE", "PRICE"});
    for (const std::vector<TGoods> &list : bought)
        for (const TGoods &g : list) {
            // Each of the eight steps adds between 1 and 960 hours, at most 40 days. The last
            // price therefore falls no later than about 320 days after the first day and never
            // lies in the future.
            QDateTime moment(first, QTime(9, 0));
            for (int i = 0; i < PricesPerGoods; ++i) {
                // The first price always moves on from the starting moment. Each later one has a
                // chance of one in a hundred of keeping the moment of the price before, which
                // gives two prices with equal GOODSID and SETDATE but separately drawn amounts.
                if (i == 0 || rnd.bounded(100) != 0)
                    moment = moment.addSecs(3600 * (1 + rnd.bounded(24 * 40)));
                // A markup of 20 to 39 percent, rounded to two decimals: a cost of 100.00 with a
                // draw of 5 gives 100 × 125 / 100 = 125.00.
                retail.Run({g.ID, moment, std::round(g.Price * (120 + rnd.bounded(20))) / 100});
                f.Tick();
            }
        }
    f.Commit();

    // Orders: about eight a day, those of the last week not sent yet. Their lines name the price rows of the
    // day's load, as daily price lists give: a new row per goods item and load, out of the last list once
    // the next is loaded.
    TInsert loadedPrice(Db, f.Transaction(), QStringLiteral("PRICELIST"),
                        {"ID", "SUPPLIERID", "GOODSCODE", "GOODSNAME", "MANUFNAME", "PACKING", "REST", "PRICE", "RPRICE",
                         "WLIFE", "JVLS", "FIRSTINPRICE", "MINPACK", "SALEBYAMOUNT", "INLASTPRICE"});
    // The key is the ID of the row in the big price list together with the day. Two orders of one
    // day that name the same goods share a row, while an order of the next day gets a new one.
    std::map<std::pair<int, qint64>, int> loaded; // a goods item's row of the list loaded on a day
    const auto loadedRow = [&](const TGoods &g, const QDate &date) {
        // try_emplace finds the entry or makes it with 0 in one step, and only a new entry leads
        // to an insert. The ID comes from the same counter as the price lists, so these rows
        // follow on from 600,000, and GEN_PRICELIST_ID must be restarted after the orders, not
        // before.
        auto [at, isNew] = loaded.try_emplace({g.ID, date.toJulianDay()}, 0);
        if (isNew) {
            at->second = ++id;
            loadedPrice.Run({id, g.Supplier, g.Code, g.Name, g.Maker, QStringLiteral("уп."), int(rnd.bounded(500)), g.Price, 0.0,
                       today.addDays(200 + rnd.bounded(1000)), 0, date, 1, 1, 0});
        }
        return at->second;
    };
    TInsert summary(Db, f.Transaction(), QStringLiteral("ORDER_SUMMARY"),
                    {"ID", "DOCNOM", "DOCDATE", "DOCTIME", "POINTID", "COMMENT"});
    TInsert part(Db, f.Transaction(), QStringLiteral("ORDER_HEADER"),
                 {"ID", "ORDERID", "SUPPLIERID", "STATUSID", "PRICEDATE", "PRICETIME", "SENTDATE", "SENTTIME",
                  "ACCEPTDATE", "ACCEPTTIME"});
    TInsert line(Db, f.Transaction(), QStringLiteral("ORDER_BODY"),
                 {"ORDERID", "SUPPLIERID", "GOODSID", "QUANTITY", "PRICE", "SUPPLIERNAME"});
    // What a confirmation needs to know of an order part already written. The goods in Lines are
    // the day's own price rows from loadedRow, so a confirmation line names the same GOODSID as
    // the order line it answers.
    struct TSentPart {
        int Order, Supplier, Point;
        QDate Date;
        std::vector<std::pair<int, std::pair<int, double>>> Lines; // goods, quantity, price
    };
    std::vector<TSentPart> sent;
    int partSeq = 0;
    for (int o = 1; o <= Orders; ++o) {
        // Integer division spreads the orders evenly and in ascending order: order 1 falls on day
        // 0, order 3,000 on 2999 × 365 / 3000 = day 364, which is today. The ascending dates are
        // what later lets a sort by order number stand for a sort by date.
        const QDate date = first.addDays((o - 1) * 365 / Orders);
        const int pointID = 1 + int(rnd.bounded(Points));
        summary.Run({o, o, date, QTime(8 + rnd.bounded(10), rnd.bounded(60)), pointID,
                     rnd.bounded(5) == 0 ? QStringLiteral("срочно") : QString()});
        std::vector<int> suppliers(Suppliers);
        for (int s = 0; s < Suppliers; ++s)
            suppliers[s] = s;
        // Shuffling all the supplier numbers and taking the first 3 to 6 gives an order different
        // suppliers, so no two parts of it share the pair of order and supplier by which the lines
        // find their header.
        std::shuffle(suppliers.begin(), suppliers.end(), rnd);
        const int parts = 3 + int(rnd.bounded(4));
        for (int p = 0; p < parts; ++p) {
            const int s = suppliers[p];
            // Decides the rest of the part. One dated more than seven days back has a sent date
            // and status 3, or in four cases of five status 4, which also has an accept date a day
            // later. A newer one has status 1 or 2 and nulls in all four columns.
            const bool old = date < today.addDays(-7);
            const int status = old ? (rnd.bounded(5) == 0 ? 3 : 4) : 1 + int(rnd.bounded(2));
            // The header's ID joins a running number with the supplier's ID: the first part, for
            // supplier 205, gets 1 × 1000 + 205 = 1205. That is why GEN_ORDER_HEADER_ID is
            // restarted with partSeq, the running number, and not with the largest ID stored.
            part.Run({++partSeq * 1000 + FirstSupplier + s, o, FirstSupplier + s, status, date, QTime(7, 30),
                      old ? QVariant(date) : QVariant(), old ? QVariant(QTime(18, 0)) : QVariant(),
                      status == 4 ? QVariant(date.addDays(1)) : QVariant(), status == 4 ? QVariant(QTime(9, 0)) : QVariant()});
            TSentPart record{o, FirstSupplier + s, pointID, date, {}};
            // Keeps a goods item from appearing twice in a part. It holds IDs of the big price
            // list, so the test comes before loadedRow and a repeated draw writes no price row. At
            // most 60 lines are drawn from 1,667 goods, so the loop soon ends.
            std::set<int> taken;
            const int lines = 20 + int(rnd.bounded(41));
            while (int(taken.size()) < lines) {
                const TGoods &g = bought[s][rnd.bounded(int(bought[s].size()))];
                if (!taken.insert(g.ID).second)
                    continue;
                const int quantity = 1 + int(rnd.bounded(20));
                const int row = loadedRow(g, date);
                line.Run({o, g.Supplier, row, quantity, g.Price, QString::fromUtf8(supplierNames[s])});
                record.Lines.push_back({row, {quantity, g.Price}});
                f.Tick();
            }
            // Only parts that were sent can be confirmed, so those of the last week are left out.
            // The record is moved because it carries its whole list of lines and isn't used again.
            if (old)
                sent.push_back(std::move(record));
        }
    }
    f.Commit();
    f.Restart(QStringLiteral("GEN_PRICELIST_ID"), id);
    f.Restart(QStringLiteral("GEN_ORDER_SUMMARY_ID"), Orders);
    f.Restart(QStringLiteral("GEN_ORDER_HEADER_ID"), partSeq);
    f.Restart(QStringLiteral("GEN_ORDER_DOCNOM"), Orders);

    // Invoices: about eleven a day, eight of them of 1,000 lines.
    TInsert invoice(Db, f.Transaction(), QStringLiteral("NAKL_HEADER"),
                    {"ID", "DOCNOM", "DOCDATE", "POINTID", "SUPPLIERID", "INNOM", "INDATE", "INCOMMENT", "COMMENT"});
    TInsert invoiceLine(Db, f.Transaction(), QStringLiteral("NAKL_BODY"),
                        {"NAKLID", "GOODSID", "COUNTRY", "QUANTITY", "PRICEPSSNDS", "PRICEPRSNDS", "PRICEPSNONDS",
                         "PRICEPRNONDS", "PRICEPS1NONDS", "GTD", "SERY", "RNOM", "ORGAN", "SRTDATE", "SERYPR", "WLIFE",
                         "SHCOD", "REGDATE", "RPRICE", "SUMSNDS", "JVLS", "PNDS"});
    const int total = Invoices + LargeInvoices;
    for (int n = 1; n <= total; ++n) {
        const QDate date = first.addDays((n - 1) * 365 / total);
        const int s = int(rnd.bounded(Suppliers));
        invoice.Run({n, n, date, 1 + int(rnd.bounded(Points)), FirstSupplier + s, QStringLiteral("РН-%1").arg(70000 + n),
                     date.addDays(-1), QStringLiteral("Счёт-фактура"), QString()});
        // With 4,008 invoices in all, 4008 / 8 = 501, so numbers 501, 1002 and so on up to 4008
        // get the 1,000 lines: eight large ones spread evenly over the year. The others have 10 to
        // 200 lines.
        const int lines = n % (total / LargeInvoices) == 0 ? 1000 : 10 + int(rnd.bounded(191));
        for (int l = 0; l < lines; ++l) {
            // Unlike in the orders, a repeated draw is kept here, so one invoice may hold the same
            // goods on several lines, each with its own series and quantity.
            const TGoods &g = received[s][rnd.bounded(int(received[s].size()))];
            const int quantity = 1 + int(rnd.bounded(20));
            // Adds 10% and rounds before multiplying, so the line's sum agrees with the price
            // shown: 20.00 becomes 22.00, and three pieces come to 66.00.
            const double withVat = std::round(g.Price * 110) / 100;
            // A letter from A to F and six digits, such as B123456. The series search in main
            // looks for "B1234", which only the series B123400 to B123499 contain. Over some
            // 428,000 invoice lines that makes about eight on average, so a change to this format
            // or its ranges also changes what that figure measures.
            const QString series = QStringLiteral("%1%2").arg(QChar(u'A' + rnd.bounded(6))).arg(100000 + rnd.bounded(900000));
            invoiceLine.Run({n, g.ID, QStringLiteral("Россия"), quantity, withVat, withVat, g.Price, g.Price, g.Price,
                             QStringLiteral("10130010/%1/0001234").arg(date.toString(QStringLiteral("ddMMyy"))), series,
                             QStringLiteral("ЛП-00%1").arg(1000 + rnd.bounded(9000)), QStringLiteral("РОСС RU.ФМ01"),
                             date.addYears(2), QString(), date.addDays(500 + rnd.bounded(600)), QStringLiteral("4600000000000"),
                             QDate(2015, 1, 1), 0.0, std::round(withVat * quantity * 100) / 100, 0, 10});
            f.Tick();
        }
    }
    f.Commit();
    f.Restart(QStringLiteral("GEN_NAKL_HEADER_ID"), total);
    f.Restart(QStringLiteral("GEN_NAKL_DOCNOM"), total);

    // Confirmations of sent parts: a tenth of the lines short, a twentieth dearer.
    TInsert confirmation(Db, f.Transaction(), QStringLiteral("REFUSALS_HEADER"),
                         {"ID", "DOCNOM", "DOCDATE", "POINTID", "SUPPLIERID"});
    TInsert confirmationLine(Db, f.Transaction(), QStringLiteral("REFUSALS_BODY"),
                             {"REFID", "GOODSID", "ORDQUANTITY", "ORDPRICE", "REFQUANTITY", "REFPRICE"});
    // The shuffle picks which parts get a confirmation, the cut keeps at most 2,500 of them, and
    // the sort brings them back into order number and so into date order. Confirmation IDs then
    // rise with their dates, as they would if the documents had been entered day by day.
    std::shuffle(sent.begin(), sent.end(), rnd);
    sent.resize(std::min<size_t>(sent.size(), Confirmations));
    std::sort(sent.begin(), sent.end(), [](const TSentPart &a, const TSentPart &b) { return a.Order < b.Order; });
    int c = 0;
    for (const TSentPart &p : sent) {
        confirmation.Run({++c, p.Order, p.Date.addDays(1), p.Point, p.Supplier});
        for (const auto &[goods, qp] : p.Lines) {
            // When short, the shipped quantity is drawn from 0 up to one less than ordered, so it
            // is always really short: an order of 1 becomes 0. The price is drawn apart from it,
            // 5% up in one case of twenty (100.00 becomes 105.00), so a line can differ in both.
            const int shipped = rnd.bounded(10) == 0 ? int(rnd.bounded(qp.first)) : qp.first;
            confirmationLine.Run({c, goods, qp.first, qp.second, shipped,
                                  rnd.bounded(20) == 0 ? std::round(qp.second * 105) / 100 : qp.second});
            f.Tick();
        }
    }
    f.Commit();
    f.Restart(QStringLiteral("GEN_REFUSALS_HEADER_ID"), c);
}

// Sorts its own copy, so the caller's runs keep their order. With three values it returns the
// second; with an even number it would return the upper of the two in the middle. The list must
// not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TFigure {
    QString Name;
    double Ms;
    double GoalMs;
};

// Runs the steps, prints each figure and gathers it in Figures, from which main finds the worst
// ratio. A figure whose name does not contain Only is skipped whole, with its preparation and
// clean-up, so code after a call can't count on its work having been done. An empty Only is
// contained in every name and lets all figures through.
class TTimer {
public:
    QString Only;
    // Runs Work three times (Prepare before each, untimed), the rows painted after it, and prints the median.
    void Measure(const QString &Name, double GoalMs, const std::function<void()> &Work,
                 const std::function<void()> &Prepare = {}, const std::function<void()> &After = {})
    {
        if (!Name.contains(Only))
            return;
        std::vector<double> ms;
        for (int run = 0; run < 3; ++run) {
            if (Prepare)
                Prepare();
            // The clock covers Work and the processEvents after it, in which the posted paint
            // events are handled, so a window's time includes its first rows on screen. Prepare
            // and After lie outside, which keeps setting fields and destroying windows out of the
            // figure.
            QElapsedTimer t;
            t.start();
            Work();
            QApplication::processEvents();
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (After)
                After();
        }
        const double m = Median(ms);
        Print(QStringLiteral("%1 ms: %2").arg(Name).arg(qRound(m)));
        Figures.push_back({Name, m, GoalMs});
    }
    // Runs Older and Work by turns, three times each (Prepare before each, untimed), the rows painted after each,
    // and prints the best of each and their ratio; Work's best is the figure.
    void Compare(const QString &Name, double GoalMs, const std::function<void()> &Older, const std::function<void()> &Work,
                 const std::function<void()> &Prepare = {})
    {
        if (!Name.contains(Only))
            return;
        // Starts above any possible time, so the first run of each side always replaces it. The
        // best run is taken because load from other processes can only add to a time.
        double older = 1e300, now = 1e300;
        for (int run = 0; run < 3; ++run)
            for (const bool isOlder : {true, false}) {
                // Prepare runs before each of the six runs, not once per pair, so both sides start
                // from the same state. The older side goes first in each pair, so the state left
                // at the end comes from Work, and row counts printed afterwards belong to the
                // current statement.
                if (Prepare)
                    Prepare();
                QElapsedTimer t;
                t.start();
                (isOlder ? Older : Work)();
                QApplication::processEvents();
                double &best = isOlder ? older : now;
                best = std::min(best, t.nsecsElapsed() / 1e6);
            }
        // The ratio is the older time divided by the present one: 900 ms against 300 ms prints
        // 3.0, and a value below 1 means that the present statement is slower.
        Print(QStringLiteral("%1 ms: %2 (the statement before: %3 ms, %4 times as long)")
                  .arg(Name)
                  .arg(qRound(now))
                  .arg(qRound(older))
                  .arg(older / now, 0, 'f', 1));
        Figures.push_back({Name, now, GoalMs});
    }
    std::vector<TFigure> Figures;
};

// The statement "Поиск в заказах" ran before the order lines kept their goods' names: the period's distinct goods
// tested by their price rows' names.
const QString OlderOrderSearchSQL = QStringList{
    "select distinct",
    "  order_summary.docnom, order_summary.docdate, order_status.statusname, points.name pointsname,",
    "  supplier.name suppliername, pricelist.goodsname, pricelist.manufname, order_body.quantity,",
    "  order_body.price, (order_body.price * order_body.quantity) OSum",
    "from order_summary",
    "  inner join order_body on (order_body.orderid = order_summary.id)",
    "  inner join (",
    "    select g.goodsid",
    "    from (select distinct b.goodsid",
    "          from order_summary s",
    "            inner join order_body b on (b.orderid = s.id)",
    "          where (s.docdate >= :d1) and (s.docdate <= :d2)) g",
    "      inner join pricelist p on (p.id = g.goodsid)",
    "    where (UPPER(p.goodsname) like :str)",
    "  ) matched on (matched.goodsid = order_body.goodsid + 0)",
    "  left outer join pricelist on (pricelist.id = order_body.goodsid)",
    "  left outer join points on (order_summary.pointid = points.id)",
    "  left outer join order_header on (order_header.orderid = order_body.orderid)",
    "    and (order_header.supplierid = pricelist.supplierid)",
    "  left outer join order_status on (order_header.statusid = order_status.id)",
    "  left outer join supplier on (order_header.supplierid = supplier.id)",
    "where",
    "  (order_summary.docdate >= :d1)",
    "  and (order_summary.docdate <= :d2)",
    "  and (points.id is not null)",
    "  and (pricelist.supplierid = order_header.supplierid)",
    "order by  order_summary.docdate, order_summary.docnom"}.join(QLatin1Char('\n'));

// The offscreen platform's complaint about window size hints, once per window, is left out,
QtMessageHandler StandardMessages = nullptr;
void Messages(QtMsgType Type, const QMessageLogContext &Context, const QString &Text)
{
    // and so is the printer's about each page's layout while the preview draws.
    if (Text.contains(QLatin1String("propagateSizeHints")) || Text.contains(QLatin1String("setPageLayout")))
        return;
    // Passes the rest on to the handler that was in place before, which main stores when it
    // installs this one. A message that arrives before that pointer is set goes straight to
    // stderr.
    if (StandardMessages)
        StandardMessages(Type, Context, Text);
    else
        std::fputs((Text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

} // namespace

// Prepares the database (a copy of the kept one, or a new one filled and brought up to date),
// connects, reads the tables into memory and then times the windows one after another. The exit
// code is 2 for a wrong argument, 1 when a step throws and 0 when the run reaches its end.
int main(int argc, char **argv)
{
    // The platform must be chosen before QApplication is made, since that is where it is loaded. A
    // value already set in the environment is kept, so the windows can be watched on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    StandardMessages = qInstallMessageHandler(Messages);
    QApplication app(argc, argv);
    QString cache, only;
    // QApplication has by now taken out the options meant for Qt itself, so what remains must be
    // the program's own. An option given last without its value falls through to the usage text as
    // well.
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db-cache") && i + 1 < args.size()) {
            cache = args[++i];
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            only = args[++i];
        } else {
            Print(QStringLiteral("usage: documents_bench [--db-cache PATH] [--only TEXT]"));
            return 2;
        }
    }

    TBenchProgram program;
    TGlobalVars &vars = program.Vars;
    Dialogs::TScriptedDialogs dialogs; // no box waits for a click
    try {
        Print(QStringLiteral("load average at the start: ") + LoadAverage());
        // Removed with its contents at the end of the try block. It is declared before the
        // database modules, and destruction runs in reverse order, so the connection goes before
        // the file does.
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("tolvaro.fdb"));
        if (!cache.isEmpty() && QFileInfo::exists(cache)) {
            // Works on a copy, so whatever this run writes leaves the kept database as it was for
            // the next one.
            TestDatabase::CopyToDisk(cache, path);
            Print(QStringLiteral("the year's database kept at %1").arg(cache));
        } else {
            path = TestDatabase::Create(dir.path());
            {
                // The scope closes the filling connection before the start-up check opens its own
                // module on the same file.
                TIBDatabase fill;
                TestDatabase::Connect(fill, path);
                QElapsedTimer t;
                t.start();
                Fill(fill);
                Print(QStringLiteral("a year of documents filled in %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1));
            }
            // The start-up check makes the search table of the price lists.
            vars.DBConnectionString = path;
            {
                TDBModule db;
                // The module lives only for this block, so the global pointer is cleared before it
                // goes out of scope. The block also ends before the file is copied to the cache,
                // so the copy is not taken while this connection is open.
                DBModule = &db;
                db.SetConnected(true);
                if (!db.IsConnected() || !RunDatabaseUpgrade())
                    throw std::runtime_error("cannot bring the new database up to date");
                DBModule = nullptr;
            }
            // QFile::copy refuses to overwrite, but this branch is reached with a cache path only
            // when no file exists there yet. The copy is taken after the upgrade, so later runs
            // also skip building the search table.
            if (!cache.isEmpty() && !QFile::copy(path, cache))
                throw std::runtime_error("cannot keep the database");
        }
        vars.DBConnectionString = path;
        TDBModule db;
        DBModule = &db;
        db.SetConnected(true);
        if (!db.IsConnected())
            throw std::runtime_error("cannot connect to the database");
        {
            // Times the check on a database that has already been brought up to date, as at an
            // ordinary start. A failure stops the run, since the windows rely on the schema it
            // ensures. The figure is printed but has no goal and isn't counted in the worst ratio.
            QElapsedTimer t;
            t.start();
            if (!RunDatabaseUpgrade())
                throw std::runtime_error("the start-up schema check failed");
            Print(QStringLiteral("start-up schema check ms: %1").arg(qRound(t.nsecsElapsed() / 1e6)));
        }
        const QDate today = QDate::currentDate();
        const QDate month = today.addMonths(-1);
        const QDate year = today.addDays(-364);
        // Every page once, so that each figure is of a warm cache.
        for (const char *table : {"ORDER_SUMMARY", "ORDER_HEADER", "ORDER_BODY", "NAKL_HEADER", "NAKL_BODY", "PRICES",
                                  "PRICELIST", "REFUSALS_HEADER", "REFUSALS_BODY"})
            db.ReadQuery(QStringLiteral("select count(*) from ") + QLatin1String(table));

        QWidget panel;
        panel.resize(1024, 700);
        panel.show();
        TTimer timer;
        timer.Only = only;

        // The journals: the order journal in both views, the invoice journal and the journal of confirmations,
        // each opened with its default month and with the year.
        const auto journals = [&](const QString &Name, const std::function<TDockedForm *()> &Open,
                                  const std::function<void(const QDate &)> &Period) {
            // Period puts the dates into the shared variables before each run, since the window is
            // made anew each time and takes its period from there. Work creates, initialises and
            // shows it, and After deletes it untimed, so every run is a first opening. The
            // QPointer is shared by the lambdas and becomes null once the window is gone.
            for (const bool wholeYear : {false, true}) {
                QPointer<TDockedForm> jornal;
                timer.Measure(Name + (wholeYear ? QStringLiteral(", a year") : QStringLiteral(", its default month")),
                              wholeYear ? 2000 : 1000,
                              [&] {
                                  jornal = Open();
                                  if (!jornal->Init())
                                      throw std::runtime_error(Name.toStdString() + " did not open");
                                  jornal->show();
                              },
                              [&] { Period(wholeYear ? year : month); }, [&] { delete jornal.data(); });
            }
        };
        for (const int view : {int(TOrderJornalForm::SummaryView), int(TOrderJornalForm::SupplierView)})
            journals(view == TOrderJornalForm::SummaryView ? QStringLiteral("order journal, \"Общие заказы\"")
                                                           : QStringLiteral("order journal, \"Заказы по поставщикам\""),
                     [&] { return OrderJornalForm = new TOrderJornalForm(nullptr, &panel); },
                     [&](const QDate &From) {
                         vars.OrderJornalMode = view;
                         vars.OrderJornalBeginningDate = From;
                         vars.OrderJornalEndDate = today;
                         vars.OrderJornalID = 0;
                     });
        journals(QStringLiteral("invoice journal"), [&] { return NaklJornalForm = new TNaklJornalForm(nullptr, &panel); },
                 [&](const QDate &From) {
                     vars.NaklJornalBeginningDate = From;
                     vars.NaklJornalEndDate = today;
                     vars.NaklJornalID = 0;
                 });
        journals(QStringLiteral("journal of confirmations"),
                 [&] { return RefJornalForm = new TRefJornalForm(nullptr, &panel); },
                 [&](const QDate &From) {
                     vars.RefJornalBeginningDate = From;
                     vars.RefJornalEndDate = today;
                     vars.RefJornalID = 0;
                 });

        // The order journal's preview of a year by supplier: the register laid out, and the preview until its
        // first page is drawn.
        {
            vars.OrderJornalMode = TOrderJornalForm::SupplierView;
            vars.OrderJornalBeginningDate = year;
            vars.OrderJornalEndDate = today;
            vars.OrderJornalID = 0;
            // Opened once and kept for the next two figures, so neither of them includes the
            // reading of the year that happens when the window opens.
            QPointer<TOrderJornalForm> jornal = OrderJornalForm = new TOrderJornalForm(nullptr, &panel);
            if (!jornal->Init())
                throw std::runtime_error("the order journal did not open");
            jornal->show();
            QApplication::processEvents();
            timer.Measure(QStringLiteral("order journal register laid out, a year by supplier"), 3000, [&] {
                // Lays out the register without a dialog or any drawing. Set beside the next
                // figure, it shows how much of the preview's time goes into the layout.
                TDBGridPrinter printer(jornal->CurrentGrid());
                printer.LeftHeader = jornal->RegisterHeader();
                if (Report::LayoutGrid(printer.GridPrint()).Pages.isEmpty())
                    throw std::runtime_error("the register has no page");
            });
            int pages = 0;
            timer.Measure(QStringLiteral("order journal preview, a year by supplier"), 3000, [&] {
                // The answer is registered before PrintExecute, because the dialog it handles is
                // opened within that call. It shows the preview, waits for the first page, notes
                // the page count and hides the window again, so the figure ends when the user
                // would see a page.
                dialogs.AnswerDialog([&](QDialog &preview) {
                    preview.show(); // draws the pages in sight
                    auto *view = preview.findChild<QPrintPreviewWidget *>();
                    if (!view)
                        throw std::runtime_error("the preview has no view");
                    const auto shown = [&] {
                        const QList<TPreviewPage *> drawn = Report::PreviewPages(*view);
                        return !drawn.isEmpty() && drawn.first()->Draws() > 0;
                    };
                    // Events are handled at least once before the test. The wait ends as soon as
                    // the first page has been drawn, or after 60 seconds, and then the second test
                    // turns a page that never came into a failure instead of a false figure.
                    QElapsedTimer waited;
                    waited.start();
                    do
                        QApplication::processEvents();
                    while (!shown() && waited.elapsed() < 60000);
                    if (!shown())
                        throw std::runtime_error("the preview drew no page");
                    pages = view->pageCount();
                    preview.hide();
                    return 0;
                });
                jornal->PrintExecute();
            });
            // Still 0 when --only left the preview figure out, so nothing is printed then.
            if (pages > 0)
                Print(QStringLiteral("  (%1 pages)").arg(pages));
            delete jornal.data();
        }

        // "Поиск в заказах".
        Print(QStringLiteral("  (%1 different price rows in a year's order lines)")
                  .arg(db.ReadQuery(QStringLiteral("select count(distinct GOODSID) from ORDER_BODY"))->Fields(0).AsInteger()));
        {
            TSearchGoodsInOrders search(nullptr);
            search.show();
            QApplication::processEvents();
            // A brand that each price list carries, in capitals at some suppliers and in mixed
            // case at others, so a search that finds all of them has to ignore case.
            search.Edit1->setText(QStringLiteral("Нурофен"));
            for (const bool wholeYear : {false, true}) {
                search.DateTimePicker1->setDate(wholeYear ? year : today.addDays(-30));
                search.DateTimePicker2->setDate(today);
                const auto by = [&](const QString &Sql) {
                    // Sql is captured by value, because the reference passed in may be to a
                    // temporary that is gone when the timer calls the lambda. The query is closed
                    // before its text is replaced. The comparison rests on SearchExecute running
                    // whatever text stands in SelectSQL.
                    return [&search, Sql] {
                        search.IBQuery1->Close();
                        search.IBQuery1->SelectSQL = Sql;
                        search.SearchExecute();
                    };
                };
                timer.Compare(QStringLiteral("\"Поиск в заказах\", \"Нурофен\", %1")
                                  .arg(wholeYear ? QStringLiteral("a year") : QStringLiteral("its default month")),
                              wholeYear ? 2000 : 1000, by(OlderOrderSearchSQL), by(TSearchGoodsInOrders::SearchSQL()));
            }
            // The query is not open if --only skipped both searches, and then 0 is printed.
            // Otherwise the remaining rows are read here, outside the timing, because the window
            // itself needs only those it paints.
            Print(QStringLiteral("  (%1 rows for the year)").arg(search.IBQuery1->Active() ? [&] {
                search.IBQuery1->FetchAll();
                return search.IBQuery1->RecordCount();
            }() : 0));
        }

        // The goods directory: opening it, then "Найти" without a filter, with a name's beginning and with one
        // whole name.
        {
            QPointer<TGoodgDirectoryForm> directory;
            timer.Measure(
                QStringLiteral("goods directory, opening"), 1000,
                [&] {
                    directory = new TGoodgDirectoryForm(nullptr);
                    directory->show();
                },
                {}, [&] { delete directory.data(); });
            // The timed windows were deleted after each run, so the searches get one of their own
            // that stays open through all of them.
            directory = new TGoodgDirectoryForm(nullptr);
            directory->show();
            QApplication::processEvents();
            // The name on the first invoice line, so the search for one whole name is sure to have
            // goods behind it whatever the random numbers gave.
            const QString exact = db.ReadQuery(QStringLiteral("select first 1 P.GOODSNAME from NAKL_BODY B join PRICELIST P "
                                                              "on P.ID = B.GOODSID order by B.ID"))
                                      ->Fields(0)
                                      .AsString();
            const struct {
                const char *Name;
                QString Text;
            } finds[] = {{"no filter", QString()}, {"\"Нурофен\"", QStringLiteral("Нурофен")}, {"one whole name", exact}};
            // Without a filter, by turns with the statement over every invoice line, run through the same data set.
            timer.Compare(
                QStringLiteral("goods directory, \"Найти\", no filter"), 1000,
                [&] {
                    // Both sides run through the same data set, so the cost of handling rows and
                    // painting the grid is equal and the difference lies in the statements. The
                    // older run leaves its own SelectSQL behind, so the comparison needs Find to
                    // put its text back each time.
                    TIBDataSet *q = directory->IBQueryGoods;
                    q->SelectSQL = GoodsDirectorySQL();
                    q->ParamByName(QStringLiteral("ins")).SetAsInteger(0);
                    q->ParamByName(QStringLiteral("inp")).SetAsInteger(0);
                    q->ParamByName(QStringLiteral("inm")).SetAsString(QStringLiteral("%%"));
                    q->ParamByName(QStringLiteral("ind")).SetAsDate(QDate(1899, 12, 30));
                    q->ParamByName(QStringLiteral("ing")).SetAsString(QStringLiteral("%"));
                    q->Open();
                },
                [&] { directory->Find(); },
                [&] {
                    // Closing the data set makes each run execute its statement again, and an
                    // empty name field is what makes the search one without a filter.
                    directory->IBQueryGoods->Close();
                    directory->EditName->clear();
                });
            for (const auto &find : finds) {
                // The search without a filter has already been timed above, by turns with the
                // older statement. Its entry is in the list only for its row count, taken from the
                // rows the last Find left.
                if (find.Text.isEmpty()) {
                    Print(QStringLiteral("  (%1 goods)").arg([&] {
                        directory->IBQueryGoods->FetchAll();
                        return directory->IBQueryGoods->RecordCount();
                    }()));
                    continue;
                }
                timer.Measure(QStringLiteral("goods directory, \"Найти\", %1").arg(QString::fromUtf8(find.Name)), 1000,
                              [&] { directory->Find(); }, [&] {
                                  directory->IBQueryGoods->Close();
                                  directory->EditName->setText(find.Text);
                              });
                Print(QStringLiteral("  (%1 goods)").arg([&] {
                    directory->IBQueryGoods->FetchAll();
                    return directory->IBQueryGoods->RecordCount();
                }()));
            }
            delete directory.data();
        }

        // The series search: a part of a series over the whole history.
        {
            TSeryFindForm sery(nullptr);
            if (!sery.Init())
                throw std::runtime_error("the series search did not open");
            sery.show();
            sery.EditSery->setText(QStringLiteral("B1234"));
            timer.Measure(QStringLiteral("series search, \"B1234\""), 2000, [&] { sery.FindSeryExecute(); });
            // An empty text with a goods item chosen: that goods' series.
            const int goods = db.ReadQuery(QStringLiteral("select first 1 B.GOODSID from NAKL_BODY B order by B.ID"))
                                  ->Fields(0)
                                  .AsInteger();
            // Chooses the goods of the first invoice line, which surely has a series. The field is
            // cleared afterwards, so that the search goes by the goods and not by the text left
            // from the figure before.
            sery.GoodsSelected(goods, QString());
            sery.EditSery->clear();
            timer.Measure(QStringLiteral("series search, a goods item's series"), 2000, [&] { sery.FindSeryExecute(); });
        }

        // The goods-arrival report of its default 30 days and of a year.
        for (const bool wholeYear : {false, true}) {
            timer.Measure(QStringLiteral("goods-arrival report, %1").arg(wholeYear ? QStringLiteral("a year") : QStringLiteral("its default 30 days")),
                          wholeYear ? 3000 : 1000, [&] {
                              // The form is made within the timed work, so its construction and
                              // destruction count in each run. Prepare only builds the document;
                              // the check for pages makes sure that an empty report is not taken
                              // for a fast one.
                              TPFGoodsArrivalForm report;
                              report.DateFrom = wholeYear ? year : today.addDays(-30);
                              report.DateTo = today;
                              const TReportDocument document = report.Prepare();
                              if (document.Pages.isEmpty())
                                  throw std::runtime_error("the goods-arrival report has no page");
                          });
        }

        // The discrepancy window: opening it fills both lists over the whole history; the report of the whole
        // history.
        {
            QPointer<TRefusalsForm> refusals;
            timer.Measure(
                QStringLiteral("discrepancy window, opening (both lists over the whole history)"), 1000,
                [&] {
                    refusals = new TRefusalsForm(nullptr);
                    refusals->show();
                },
                {}, [&] { delete refusals.data(); });
            // The window from here on serves all the remaining report figures, and they depend on
            // its state: the whole history first, then the year with every document ticked, then a
            // month with nothing ticked. Moving one of them changes the filter under which the
            // others run.
            refusals = new TRefusalsForm(nullptr);
            refusals->show();
            QApplication::processEvents();
            Print(QStringLiteral("  (%1 order parts, %2 invoices)")
                      .arg(refusals->CheckListBoxOrders->count())
                      .arg(refusals->CheckListBoxNakl->count()));
            timer.Measure(QStringLiteral("discrepancy report, the whole history"), 3000,
                          [&] { refusals->BuildReport(); });
            // Ctrl+End in its grid: the rest of the report read, the last row current; the earlier build's
            // statement and the window's by turns, each report built anew before (untimed).
            if (const QString name = QStringLiteral("discrepancy report, the whole history, Ctrl+End"); name.contains(only)) {
                // Index 0 belongs to the earlier statement and 1 to the window's own, here and in
                // the times. Each entry holds the row count and the last row's fields of the
                // latest turn, for the comparison after the loop.
                QStringList lastRows[2];
                std::vector<double> ms[2];
                // The process's memory around the window's last Ctrl+End (in kB), what the turns before let go
                // given back first.
                long rssBefore = 0, rssAfter = 0, peak = 0;
                // Six turns give three for each statement, alternating so that a change in the
                // machine's load falls on both. The loop stands here instead of a call to Compare
                // because it also has to measure memory and check the rows reached.
                for (int turn = 0; turn < 6; ++turn) {
                    const int which = turn % 2; // 0: the earlier statement
                    refusals->BuildReportOf(which == 0 ? &RefusalsReference::ReportStatement : &RefusalsReportStatement);
                    QApplication::processEvents();
                    TIBDataSet *report = refusals->IBQueryReport;
                    if (which == 1) {
                        // Hands freed heap back to the system, so that VmRSS doesn't still hold
                        // the report of the turn before, and resets the peak, so that VmHWM covers
                        // this turn alone. The three values are overwritten each time, and those
                        // of the last turn are printed.
                        malloc_trim(0);
                        ResetPeakMemory();
                        rssBefore = ProcessStatusKb("VmRSS");
                    }
                    QElapsedTimer t;
                    t.start();
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                    // sendEvent delivers the key straight to the grid and returns when it has been
                    // handled, so the reading of the remaining rows is within the time. The
                    // processEvents after it adds the painting.
                    QApplication::sendEvent(refusals->DBGridEh1, &key);
                    QApplication::processEvents();
                    ms[which].push_back(t.nsecsElapsed() / 1e6);
                    if (which == 1) {
                        rssAfter = ProcessStatusKb("VmRSS");
                        peak = ProcessStatusKb("VmHWM");
                    }
                    // Without this check, a key press that the grid ignored would give an
                    // excellent time. The report must be read to its end and the current row must
                    // be its last.
                    if (!report->AllFetched() || refusals->DBGridEh1->currentIndex().row() != report->RecordCount() - 1)
                        throw std::runtime_error("Ctrl+End did not reach the report's last row");
                    QStringList last;
                    for (int i = 0; i < report->FieldCount(); ++i)
                        last << report->Fields(i).AsString();
                    lastRows[which] = QStringList{QString::number(report->RecordCount()), last.join(QLatin1Char('|'))};
                }
                // Compares the number of rows and the fields of the last row, not the whole
                // report. It is enough to catch a statement that loses rows or ends in another
                // order, but it does not prove that the rows between are equal.
                if (lastRows[0] != lastRows[1])
                    throw std::runtime_error("the two statements' reports end differently");
                const double earlier = Median(ms[0]), now = Median(ms[1]);
                Print(QStringLiteral("  (%1 rows; the earlier build's statement %2 ms)")
                          .arg(lastRows[1].value(0))
                          .arg(qRound(earlier)));
                Print(QStringLiteral("  (memory over Ctrl+End: VmRSS %1 MB before, %2 MB after, peak %3 MB)")
                          .arg(rssBefore / 1024)
                          .arg(rssAfter / 1024)
                          .arg(peak / 1024));
                // The engine's own part: the window's statement read to its end, no value kept (the median of
                // three), and of it the part before the first rows, which Ctrl+End does not wait for.
                {
                    std::vector<double> whole, opening;
                    const TRefusalsStatement statement = RefusalsReportStatement(refusals->Filter());
                    // Lets go of the window's rows before the memory is read, so that the starting
                    // value and the peak belong to the statement alone. The database is embedded,
                    // so the engine's memory is part of this process and shows in the same
                    // counters.
                    refusals->IBQueryReport->Close();
                    malloc_trim(0);
                    ResetPeakMemory();
                    const long engineBefore = ProcessStatusKb("VmRSS");
                    for (int run = 0; run < 3; ++run) {
                        // Each run has its own transaction. The ticked documents are written into
                        // it first, because the statement reads them there, and the rollback at
                        // the end removes them, so the next run writes them again from a clean
                        // state.
                        TIBTransaction read(&db.IBDatabase, TIBTransactionScope::SnapshotReadParams());
                        read.StartTransaction();
                        WriteTickedDocuments(read, statement);
                        TIBQuery q(&db.IBDatabase, &read);
                        q.SetSQL(statement.SQL);
                        for (auto it = statement.Params.cbegin(); it != statement.Params.cend(); ++it)
                            q.ParamByName(it.key()).SetValue(it.value());
                        q.Prepare();
                        QElapsedTimer t;
                        t.start();
                        q.Open();
                        // Both times come from one clock: this one stops when Open returns, the
                        // one after the loop when the last row has been read. Preparing the
                        // statement is outside both.
                        opening.push_back(t.nsecsElapsed() / 1e6);
                        int rows = 0;
                        for (; !q.Eof(); q.Next())
                            ++rows;
                        whole.push_back(t.nsecsElapsed() / 1e6);
                        q.Close();
                        read.Rollback();
                        // The row count must equal the one the window reached, or the two times
                        // would belong to different results.
                        if (QString::number(rows) != lastRows[1].value(0))
                            throw std::runtime_error("the statement alone gave other rows than the window");
                    }
                    Print(QStringLiteral("  (the statement read to its end in the engine alone: %1 ms)").arg(qRound(Median(whole))));
                    Print(QStringLiteral("  (of which to its first row: %1 ms; VmRSS %2 MB before, peak %3 MB)")
                              .arg(qRound(Median(opening)))
                              .arg(engineBefore / 1024)
                              .arg(ProcessStatusKb("VmHWM") / 1024));
                }
                Print(QStringLiteral("%1 ms: %2").arg(name).arg(qRound(now)));
                // The ratio here is the reverse of the one Compare prints: 300 ms against 900 ms
                // gives 0.33, so a value below 1 means that the window's statement is the faster.
                // Both numbers are medians of three, not best runs.
                Print(QStringLiteral("%1, window/earlier: %2").arg(name).arg(now / earlier, 0, 'f', 2));
                // Added by hand, since this figure did not go through the timer, so that it counts
                // in the worst ratio like the others.
                timer.Figures.push_back({name, now, 1000});
            }
            // A year with every document of both lists ticked.
            refusals->DateTimePicker1->setDate(year);
            // The lists are filled anew for the year before the buttons are pressed, because
            // ticking applies to the documents then in the lists. The sizes printed next show that
            // the ticks have reached the filter.
            refusals->FillLists();
            refusals->ButtonCheckOrders->click();
            refusals->ButtonCheckNakl->click();
            Print(QStringLiteral("  (%1 order parts, %2 invoices ticked)")
                      .arg(refusals->Filter().OrderIDs.size())
                      .arg(refusals->Filter().NaklIDs.size()));
            timer.Measure(QStringLiteral("discrepancy report, a year, every document ticked"), 3000,
                          [&] { refusals->BuildReport(); });
            // The ticks are removed before the last figure, so that the month's report is limited
            // by its dates alone and not by the documents chosen for the year.
            refusals->ButtonUncheckOrders->click();
            refusals->ButtonUncheckNakl->click();
            refusals->DateTimePicker1->setDate(month);
            timer.Measure(QStringLiteral("discrepancy report, a month"), 1000, [&] { refusals->BuildReport(); });
            delete refusals.data();
        }

        // Each figure is divided by its own goal, so that windows with different goals can be
        // compared: 1,500 ms against a goal of 2,000 is 0.75, better than 900 ms against 1,000. If
        // --only matched no figure, the name stays empty and the ratio is 0.00.
        double worst = 0;
        QString worstName;
        for (const TFigure &f : timer.Figures)
            if (f.Ms / f.GoalMs > worst) {
                worst = f.Ms / f.GoalMs;
                worstName = f.Name;
            }
        Print(QStringLiteral("load average at the end: ") + LoadAverage());
        Print(QStringLiteral("worst: ") + worstName);
        Print(QStringLiteral("worst time/goal ratio: %1").arg(worst, 0, 'f', 2));
        // Cleared before db goes out of scope, so the global pointer does not outlive the module.
        // The return value says only that the run was completed: a missed goal shows as a ratio
        // above 1 in the last line and still gives 0.
        DBModule = nullptr;
        return 0;
    } catch (const std::exception &e) {
        // Reached from any step of the run, and only after the objects of the try block have been
        // destroyed, the temporary directory among them. Figures printed before the failure stay
        // in the output, but the lines about the worst one are missing.
        Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
