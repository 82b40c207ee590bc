// Price loading benchmark: a generated semicolon price file loaded twice into a fresh database
// through TPriceDataModule::ImportSprPrice, beside the engine's plain insert rate; then, at a
// pharmacy's scale, a 12th list of 50,000 rows loaded and reloaded into a database holding eleven
// such lists, with the search table kept and without its upkeep (the trigger switched off), and loaded
// with its names spelt otherwise (none met before), each the better of two runs. Times are elapsed and
// the process's processor time. A kept database of eleven lists is first brought up to date.
//
//   price_bench [--rows N] [--scale-cache PATH]   generate N rows (default 30000) and measure
//                                                 on a new embedded database; the eleven lists'
//                                                 database is kept at PATH and taken from there
//                                                 when it exists
//   price_bench --db HOST:PATH [--rows N]         the same on a new database made through a server
//                                                 ("host:path", "host/port:path" or "inet://host/path";
//                                                 SYSDBA's password from ISC_PASSWORD)
//   price_bench --file PATH --db PATH --supplier N load that file into that database
#include "BenchProgram.h"
#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/TextLines.h"
#include "core/UpdateModuleUnit.h"
#include "core/ib/IBQuery.h"
#include "orders/PriceDataModuleUnit.h"
#include "orders/PriceSearchWordsUnit.h"
#include "support/TestDatabase.h"
#include "BenchDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

void Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

double PeakMemoryMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// DBModule on the database at Path, as the program connects.
bool Connect(TDBModule &Db, const QString &Path)
{
    GlobalVars->DBConnectionString = Path;
    DBModule = &Db;
    Db.SetConnected(true);
    if (!Db.IsConnected()) {
        // The reason is the last entry of the error log, which the connection attempt wrote.
        QStringList reason;
        try {
            const QStringList lines = LoadTextLines(GlobalVars->AppPath + QStringLiteral("ErrorLog.txt"));
            for (qsizetype i = lines.size() - 1; i >= 0 && !lines[i].startsWith(QStringLiteral("*****")); --i)
                reason.prepend(lines[i].trimmed());
        } catch (const std::exception &) {
        }
        Print(QStringLiteral("cannot connect to %1: %2")
                  .arg(Path, reason.isEmpty() ? QStringLiteral("no reason given") : reason.join(QLatin1Char(' '))));
    }
    return Db.IsConnected();
}

// A price list as distributors send it: Cyrillic names with forms and doses, a dozen manufacturers.
// OtherSpelling: the same names in capitals, as another distributor writes them.
void GeneratePriceFile(const QString &Path, int Rows, double PriceFactor, quint32 Seed, bool OtherSpelling = false)
{
    static const char *const names[] = {
        "Аспирин",     "Цитрамон П",  "Но-шпа",       "Анальгин",    "Парацетамол", "Ибупрофен",  "Нурофен",
        "Корвалол",    "Валидол",     "Валериана",    "Пустырник",   "Активированный уголь",     "Смекта",
        "Мезим форте", "Фестал",      "Панкреатин",   "Омепразол",   "Лоперамид",   "Амоксициллин", "Азитромицин",
        "Цефтриаксон", "Арбидол",     "Ингавирин",    "Терафлю",     "Колдрекс",    "Називин",    "Отривин",
        "Аквалор",     "Мирамистин",  "Хлоргексидин", "Йод",         "Зеленка",     "Бинт стерильный",
        "Пластырь",    "Лизобакт",    "Фарингосепт",  "Стрепсилс",   "Амбробене",   "Лазолван",   "АЦЦ",
        "Эналаприл",   "Лизиноприл",  "Амлодипин",    "Бисопролол",  "Кардиомагнил", "Аторвастатин", "Метформин",
        "Глицин",      "Афобазол",    "Фенибут",      "Магне B6",    "Компливит",   "Витамин C",  "Аскорутин"};
    static const char *const forms[] = {"таб.", "таб. п/о", "капс.", "р-р д/ин.", "сироп", "мазь", "гель",
                                        "капли", "спрей наз.", "пор. д/р-ра", "супп. рект."};
    static const char *const doses[] = {"10мг", "20мг", "50мг", "100мг", "250мг", "500мг", "1г", "5%", "0,1%", "2мл"};
    static const char *const packs[] = {"№10", "№20", "№30", "№50", "№100", "10мл", "15г", "30г", "100мл", "200мл"};
    static const char *const manufs[] = {"Фармстандарт",  "Байер",   "Санофи",  "Тева",      "Гедеон Рихтер",
                                         "КРКА",          "Озон",    "Вертекс", "Акрихин",   "Берлин-Хеми",
                                         "Нижфарм",       "Материа Медика Холдинг"};
    QRandomGenerator rnd(Seed);
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + Path).toStdString());
    QString text = QStringLiteral("SprPrice.Comment=%1 %2\r\n")
                       .arg(QDate(2024, 3, 15).toString(QStringLiteral("dd.MM.yyyy")),
                            QString::fromLatin1(PriceFactor == 1.0 ? "08:00:00" : "18:30:00"));
    QRandomGenerator prices(12345); // the same base prices in both files
    for (int i = 0; i < Rows; ++i) {
        const int n = static_cast<int>(std::size(names)), m = static_cast<int>(std::size(manufs));
        const int manuf = i % m;
        QString name = QString::fromUtf8(names[(i / m) % n]) + QLatin1Char(' ') +
                       QString::fromUtf8(forms[(i / (m * n)) % std::size(forms)]) + QLatin1Char(' ') +
                       QString::fromUtf8(doses[(i / 7) % std::size(doses)]) + QLatin1Char(' ') +
                       QString::fromUtf8(packs[i % std::size(packs)]);
        if (OtherSpelling)
            name = name.toUpper();
        const double base = 10 + prices.bounded(500000) / 100.0;
        const double price = std::round(base * PriceFactor * 100) / 100;
        const bool vital = i % 5 == 0;
        const QString rprice = vital ? QString::number(base * 0.9, 'f', 2).replace('.', ',') : QString();
        const QString wlife = i % 10 == 9 ? QString()
                                          : QDate(2025, 1, 1).addDays((i * 37) % 900).toString(QStringLiteral("dd.MM.yyyy"));
        text += QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9;%10;;%11;%12;%13\r\n")
                    .arg(QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')), name, QString::fromUtf8(manufs[manuf]),
                         QString::fromUtf8(packs[i % std::size(packs)]), QString::number(rnd.bounded(500)),
                         QString::number(price, 'f', 2).replace('.', ','), vital ? QStringLiteral("1") : QString(),
                         rprice, wlife)
                    .arg(1000 + manuf)
                    .arg(i % 3 == 0 ? 1 : 0)
                    .arg(i % 4 == 0 ? 2 : 1)
                    .arg(i % 50 == 0 ? 7 : 0);
    }
    f.write(CodePage::ToCp1251(text));
}

struct TLoadResult {
    bool Failed = false;
    int Rows = 0;
    int Errors = 0;
    double Seconds = 0;
    double CpuSeconds = 0; // the process's processor time: less moved by other work on the machine
    double WordsSeconds = 0; // the words of its names written afterwards, as an idle program writes them
};

// The words of the loaded lists' names, written as an idle program writes them; the seconds it took.
double WriteWords(TDBModule &Db)
{
    QElapsedTimer timer;
    timer.start();
    TPriceSearchWords(Db.IBDatabase).WriteAll();
    return timer.nsecsElapsed() / 1e9;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TLoadResult Load(TPriceDataModule &Module, const QString &File, int Supplier)
{
    TLoadResult result;
    Module.OnLog = [&](const QString &message, bool, bool error) {
        if (!error)
            return;
        ++result.Errors;
        if (message.startsWith(QStringLiteral("Прайс-лист не импортирован")) ||
            message.startsWith(QStringLiteral("Прайс-листа не записан")))
            result.Failed = true;
        if (result.Errors <= 20)
            Print(QStringLiteral("  error: ") + message);
    };
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds();
    Module.ImportSprPrice(File, Supplier);
    result.Seconds = timer.nsecsElapsed() / 1e9;
    result.CpuSeconds = CpuSeconds() - cpu;
    result.Rows = Module.RowsRead;
    return result;
}

// The same rows through one prepared INSERT in one transaction.
double EngineInsertSeconds(TDBModule &Db, const TPriceDataModule &Module, int Supplier)
{
    TIBTransaction &tr = Db.IBTransactionWrite;
    TIBQuery q(&Db.IBDatabase, &tr);
    q.SetSQL(QStringLiteral(
        "insert into PRICELIST (SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, MANUFCODE, PACKING, REST, PRICE, RPRICE, "
        "WLIFE, MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, FIRSTINPRICE, ACTIONID) values (:S, :CODE, :NAME, :MANUF, "
        ":MCODE, :PACKING, :REST, :PRICE, :RPRICE, :WLIFE, :MINPACK, :SALE, :JVLS, 1, CURRENT_DATE, :ACTION)"));
    QElapsedTimer timer;
    timer.start();
    tr.StartTransaction();
    q.Prepare();
    TIBParam *p[] = {&q.ParamByName("S"),     &q.ParamByName("CODE"),    &q.ParamByName("NAME"),
                     &q.ParamByName("MANUF"), &q.ParamByName("MCODE"),   &q.ParamByName("PACKING"),
                     &q.ParamByName("REST"),  &q.ParamByName("PRICE"),   &q.ParamByName("RPRICE"),
                     &q.ParamByName("WLIFE"), &q.ParamByName("MINPACK"), &q.ParamByName("SALE"),
                     &q.ParamByName("JVLS"),  &q.ParamByName("ACTION")};
    for (const auto &row : Module.Rows) {
        p[0]->SetAsInteger(Supplier);
        p[1]->SetAsString(row->Code());
        p[2]->SetAsString(row->Name());
        p[3]->SetAsString(row->Manuf());
        p[4]->SetValue(row->ManufCode ? QVariant(*row->ManufCode) : QVariant());
        p[5]->SetAsString(row->Packing());
        p[6]->SetValue(row->Rest ? QVariant(*row->Rest) : QVariant());
        p[7]->SetAsDouble(row->Price);
        p[8]->SetAsDouble(row->RPrice());
        p[9]->SetAsDate(row->WLife);
        p[10]->SetValue(row->MinPack ? QVariant(*row->MinPack) : QVariant());
        p[11]->SetValue(row->SaleByAmount ? QVariant(*row->SaleByAmount) : QVariant());
        p[12]->SetAsInteger(row->Jvls ? 1 : 0);
        p[13]->SetValue(row->ActionID ? QVariant(*row->ActionID) : QVariant());
        q.ExecSQL();
    }
    tr.Commit();
    return timer.nsecsElapsed() / 1e9;
}

QString Rate(int Rows, double Seconds)
{
    return QString::number(Seconds > 0 ? Rows / Seconds : 0, 'f', 0);
}

int LoadGivenFile(const QString &File, const QString &DbPath, int Supplier)
{
    TDBModule db;
    if (!Connect(db, DbPath))
        return 1;
    auto q = db.ReadQuery(QStringLiteral("select count(*) from SUPPLIER where ID = :ID"), {{QStringLiteral("ID"), Supplier}});
    if (!q || q->Fields(0).AsInteger() == 0) {
        Print(QStringLiteral("supplier %1 does not exist in %2").arg(Supplier).arg(DbPath));
        return 2;
    }
    q.reset();
    TPriceDataModule module;
    const TLoadResult r = Load(module, File, Supplier);
    Print(QStringLiteral("rows: %1, %2 s, %3 rows/s, error lines: %4, peak memory: %5 MB")
              .arg(r.Rows)
              .arg(r.Seconds, 0, 'f', 2)
              .arg(Rate(r.Rows, r.Seconds))
              .arg(r.Errors)
              .arg(PeakMemoryMB(), 0, 'f', 0));
    if (r.Failed)
        Print(QStringLiteral("load failed"));
    return r.Failed ? 1 : 0;
}

bool CreateDatabase(const QString &Path)
{
    QString output;
    if (!BenchDatabase::Create(Path, &output)) {
        Print(QStringLiteral("creating the database failed: ") + output);
        return false;
    }
    return true;
}

constexpr int ScaleRows = 50000;
constexpr int ScaleLists = 12;

// The first twelve suppliers of a new database.
QList<int> ScaleSuppliers(TDBModule &Db)
{
    QList<int> ids;
    auto q = Db.ReadQuery(QStringLiteral("select first 12 ID from SUPPLIER order by ID"));
    for (; q && !q->Eof(); q->Next())
        ids << q->Fields(0).AsInteger();
    if (ids.size() != ScaleLists)
        throw std::runtime_error("a new database has fewer than 12 suppliers");
    return ids;
}

// A database with eleven lists of ScaleRows rows loaded through the loader, at Path.
void PrepareElevenLists(const QString &Path, const QString &Folder)
{
    if (!CreateDatabase(Path))
        throw std::runtime_error("cannot create the database of eleven lists");
    TDBModule db;
    if (!Connect(db, Path))
        throw std::runtime_error("cannot connect to the database of eleven lists");
    const QList<int> suppliers = ScaleSuppliers(db);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ScaleLists - 1; ++i) {
        const QString file = Folder + QStringLiteral("/list%1.txt").arg(i + 1);
        GeneratePriceFile(file, ScaleRows, 1.0 + i / 100.0, 100 + i);
        TPriceDataModule module;
        const TLoadResult r = Load(module, file, suppliers[i]);
        if (r.Failed || r.Rows != ScaleRows)
            throw std::runtime_error("loading one of the eleven lists failed");
        QFile::remove(file);
    }
    WriteWords(db);
    Print(QStringLiteral("eleven lists of %1 rows loaded in %2 s").arg(ScaleRows).arg(timer.elapsed() / 1000.0, 0, 'f', 1));
}

// A kept database of an older build gets what this build adds (the start-up check), so that the loads
// below keep what this build keeps.
void BringUpToDate(const QString &Path)
{
    TDBModule db;
    if (!Connect(db, Path) || !RunDatabaseUpgrade(nullptr, {}, false))
        throw std::runtime_error("cannot bring the database of eleven lists up to date");
    WriteWords(db);
}

struct TScaleResult {
    TLoadResult First;
    TLoadResult Reload;
};

// The 12th list loaded and reloaded into the database at Path, with the search table kept or not.
TScaleResult LoadTwelfth(const QString &Path, const QString &First, const QString &Second, bool Upkeep)
{
    TDBModule db;
    if (!Connect(db, Path))
        throw std::runtime_error("cannot connect to the database of eleven lists");
    const int supplier = ScaleSuppliers(db).last();
    if (!Upkeep) {
        TIBTransaction &tr = db.IBTransactionWrite;
        tr.StartTransaction();
        TIBQuery q(&db.IBDatabase, &tr);
        q.SetParamCheck(false);
        q.SetSQL(QStringLiteral("alter trigger PRICELIST_AIUD_SEARCH inactive"));
        q.ExecSQL();
        tr.Commit();
    }
    TPriceDataModule module;
    TLoadResult first = Load(module, First, supplier);
    if (Upkeep)
        first.WordsSeconds = WriteWords(db);
    TLoadResult reload = Load(module, Second, supplier);
    if (Upkeep)
        reload.WordsSeconds = WriteWords(db);
    if (first.Failed || reload.Failed || first.Rows != ScaleRows)
        throw std::runtime_error("loading the 12th list failed");
    return {first, reload};
}

// The 12th list beside eleven, with and without the search table's upkeep, each on its own copy of
// the eleven lists' database; and with its names spelt otherwise, none of them met before.
bool ScaleBenchmark(const QString &Cache)
{
    QTemporaryDir dir;
    const QString eleven = Cache.isEmpty() ? dir.filePath(QStringLiteral("eleven.fdb")) : Cache;
    if (!QFileInfo::exists(eleven))
        PrepareElevenLists(eleven, dir.path());
    else
        BringUpToDate(eleven);
    const QString first = dir.filePath(QStringLiteral("list12.txt"));
    const QString second = dir.filePath(QStringLiteral("list12b.txt"));
    const QString spelt = dir.filePath(QStringLiteral("list12c.txt"));
    GeneratePriceFile(first, ScaleRows, 1.0, 12);
    GeneratePriceFile(second, ScaleRows, 1.05, 13);
    GeneratePriceFile(spelt, ScaleRows, 1.0, 12, true);
    // Each variant twice, in turns, on a fresh copy each time; each figure is the better of its two runs,
    // since other work on the machine only ever adds to one.
    TScaleResult kept, plain, other;
    auto better = [](TLoadResult &Kept, const TLoadResult &New) {
        Kept.Seconds = std::min(Kept.Seconds, New.Seconds);
        Kept.CpuSeconds = std::min(Kept.CpuSeconds, New.CpuSeconds);
        Kept.WordsSeconds = std::min(Kept.WordsSeconds, New.WordsSeconds);
    };
    for (int run = 0; run < 6; ++run) {
        const int variant = run % 3;
        const QString copy = dir.filePath(QStringLiteral("copy%1.fdb").arg(variant));
        TestDatabase::CopyToDisk(eleven, copy);
        const TScaleResult r = LoadTwelfth(copy, variant == 2 ? spelt : first, second, variant != 1);
        QFile::remove(copy);
        TScaleResult &result = variant == 0 ? kept : variant == 1 ? plain : other;
        if (run < 3) {
            result = r;
        } else {
            better(result.First, r.First);
            better(result.Reload, r.Reload);
        }
    }
    auto ratio = [](double Kept, double Plain) { return QString::number(Plain > 0 ? Kept / Plain : 0, 'f', 2); };
    Print(QStringLiteral("12th list of %1 rows beside eleven: first load %2 s, reload %3 s (processor %4 s, %5 s)")
              .arg(ScaleRows)
              .arg(kept.First.Seconds, 0, 'f', 2)
              .arg(kept.Reload.Seconds, 0, 'f', 2)
              .arg(kept.First.CpuSeconds, 0, 'f', 2)
              .arg(kept.Reload.CpuSeconds, 0, 'f', 2));
    Print(QStringLiteral("the same without the search table's upkeep: first load %1 s, reload %2 s (processor %3 s, %4 s)")
              .arg(plain.First.Seconds, 0, 'f', 2)
              .arg(plain.Reload.Seconds, 0, 'f', 2)
              .arg(plain.First.CpuSeconds, 0, 'f', 2)
              .arg(plain.Reload.CpuSeconds, 0, 'f', 2));
    Print(QStringLiteral("its names spelt otherwise, none met before: first load %1 s (processor %2 s), ratio %3 (processor %4)")
              .arg(other.First.Seconds, 0, 'f', 2)
              .arg(other.First.CpuSeconds, 0, 'f', 2)
              .arg(ratio(other.First.Seconds, plain.First.Seconds), ratio(other.First.CpuSeconds, plain.First.CpuSeconds)));
    Print(QStringLiteral("their words written afterwards while idle: first load %1 s, reload %2 s; names none met before %3 s")
              .arg(kept.First.WordsSeconds, 0, 'f', 2)
              .arg(kept.Reload.WordsSeconds, 0, 'f', 2)
              .arg(other.First.WordsSeconds, 0, 'f', 2));
    Print(QStringLiteral("processor time first load 12th/plain ratio: ") + ratio(kept.First.CpuSeconds, plain.First.CpuSeconds));
    Print(QStringLiteral("processor time reload 12th/plain ratio: ") + ratio(kept.Reload.CpuSeconds, plain.Reload.CpuSeconds));
    Print(QStringLiteral("first load 12th/plain ratio: ") + ratio(kept.First.Seconds, plain.First.Seconds));
    Print(QStringLiteral("reload 12th/plain ratio: ") + ratio(kept.Reload.Seconds, plain.Reload.Seconds));
    return true;
}

// Rows measured on a new database: a temporary embedded one, or ServerPath through its server.
int Benchmark(int Rows, const QString &ServerPath)
{
    QTemporaryDir dir;
    const QString dbPath = ServerPath.isEmpty() ? dir.filePath(QStringLiteral("bench.fdb")) : ServerPath;
    if (!CreateDatabase(dbPath))
        return 1;
    TDBModule db;
    if (!Connect(db, dbPath))
        return 1;
    // Suppliers 1 to 3 are among the rows a new database starts with.
    auto q = db.ReadQuery(QStringLiteral("select count(*) from SUPPLIER where ID between 1 and 3"));
    if (!q || q->Fields(0).AsInteger() != 3) {
        Print(QStringLiteral("the new database lacks suppliers 1 to 3"));
        return 1;
    }
    q.reset();

    const QString first = dir.filePath(QStringLiteral("price1.txt"));
    const QString second = dir.filePath(QStringLiteral("price2.txt"));
    GeneratePriceFile(first, Rows, 1.0, 1);
    GeneratePriceFile(second, Rows, 1.05, 2);

    // The engine's rate is taken after each load (suppliers 2 and 3); the better one counts. The module
    // keeps the whole file as its one batch, for the engine to insert.
    TPriceDataModule module;
    module.LoadBatchRows = Rows;
    const TLoadResult load = Load(module, first, 1);
    double engine = EngineInsertSeconds(db, module, 2);
    const TLoadResult reload = Load(module, second, 1);
    engine = std::min(engine, EngineInsertSeconds(db, module, 3));

    Print(QStringLiteral("rows: %1").arg(Rows));
    Print(QStringLiteral("first load:    %1 rows/s (%2 s)").arg(Rate(load.Rows, load.Seconds)).arg(load.Seconds, 0, 'f', 2));
    Print(QStringLiteral("reload:        %1 rows/s (%2 s)").arg(Rate(reload.Rows, reload.Seconds)).arg(reload.Seconds, 0, 'f', 2));
    Print(QStringLiteral("engine insert: %1 rows/s (%2 s, the better of two runs)").arg(Rate(reload.Rows, engine)).arg(engine, 0, 'f', 2));
    Print(QStringLiteral("peak memory:   %1 MB").arg(PeakMemoryMB(), 0, 'f', 0));
    const double ratio = reload.Seconds > 0 ? engine / reload.Seconds : 0;
    Print(QStringLiteral("%1reload/engine ratio: %2").arg(ServerPath.isEmpty() ? QString() : QStringLiteral("server "))
              .arg(ratio, 0, 'f', 2));
    return load.Failed || reload.Failed || load.Rows != Rows ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString file, dbPath, scaleCache;
    int supplier = 0, rows = 30000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString value = args.value(i + 1);
        if (args[i] == QLatin1String("--file"))
            file = value, ++i;
        else if (args[i] == QLatin1String("--db"))
            dbPath = value, ++i;
        else if (args[i] == QLatin1String("--supplier"))
            supplier = value.toInt(), ++i;
        else if (args[i] == QLatin1String("--rows"))
            rows = value.toInt(), ++i;
        else if (args[i] == QLatin1String("--scale-cache"))
            scaleCache = value, ++i;
        else {
            Print(QStringLiteral("usage: price_bench [--rows N] [--scale-cache PATH] | --db HOST:PATH [--rows N] | "
                                 "--file PATH --db PATH --supplier N"));
            return 2;
        }
    }
    TBenchProgram program;
    TGlobalVars &vars = program.Vars;
    // A server takes the password the Firebird tools take.
    vars.DBPassword = BenchDatabase::Password();
    int rc = 0;
    try {
        if (file.isEmpty() && supplier == 0 && BenchDatabase::OnServer(dbPath)) {
            rc = Benchmark(rows > 0 ? rows : 30000, dbPath);
        } else if (!file.isEmpty() || !dbPath.isEmpty() || supplier != 0) {
            if (file.isEmpty() || dbPath.isEmpty() || supplier <= 0) {
                Print(QStringLiteral("--file, --db and --supplier go together"));
                return 2;
            }
            rc = LoadGivenFile(file, dbPath, supplier);
        } else {
            rc = Benchmark(rows > 0 ? rows : 30000, QString());
            if (rc == 0 && !ScaleBenchmark(scaleCache))
                rc = 1;
        }
    } catch (const std::exception &e) {
        Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        rc = 1;
    }
    return rc;
}
