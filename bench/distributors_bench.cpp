// Distributor price conversion against loading: a generated fixed-width price file of the AGRO
// layout (30,000 goods lines by default) converted into the semicolon price file, then that file
// loaded into a fresh embedded database. The conversion should take at most a quarter of the load.
//
//   distributors_bench [--rows N]
#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "exchange/distributors/ExpAGROUnit.h"
#include "orders/PriceDataModuleUnit.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Written as UTF-8 and flushed at once, so each line shows even when the output goes to a pipe.
void Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Column widths in file order, 220 characters a line in all. GenerateAgroFile pads its columns by
// them and Benchmark writes them to convert.ini, so both follow a change here.
const int Widths[] = {10, 60, 30, 8, 10, 10, 6, 6, 40, 20, 10, 10};

// Pads with spaces and cuts what is too long, so that one long value cannot shift the columns
// after it.
QString Column(const QString &s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); }

void GenerateAgroFile(const QString &Path, int Rows)
{
    static const char *const names[] = {"Аспирин таб. 500мг №10", "Но-шпа таб. 40мг №20", "Анальгин р-р д/ин. 50% 2мл",
                                        "Мезим форте таб. п/о №20", "Називин капли наз. 0,01% 5мл",
                                        "Амоксициллин капс. 250мг №16", "Корвалол капли 25мл"};
    static const char *const manufs[] = {"Фармстандарт", "Байер", "Санофи", "Тева", "Гедеон Рихтер", "КРКА", "Озон"};
    // A fixed seed, so that runs of the same build measure the same rows.
    QRandomGenerator rnd(2612);
    // Five lines stand before the goods, the second with the list's date and time.
    QByteArray out = CodePage::ToCp1251(QStringLiteral("Прайс-лист\r\nПрайс:  15.03.2024 09:30:45\r\n-\r\nКод\r\n-\r\n"));
    for (int i = 0; i < Rows; ++i) {
        // From 1.00 to 5,000.99, with a decimal comma; both price columns get this value.
        const QString price = QString::number(1 + rnd.bounded(500000) / 100.0, 'f', 2).replace('.', ',');
        // The row number after the name keeps the names distinct although only seven are drawn
        // from; the longest of them leaves ample room for it within 60 characters.
        const QString line = Column(QString::number(100000 + i), Widths[0]) +
                             Column(QString::fromUtf8(names[rnd.bounded(7)]) + QStringLiteral(" ") + QString::number(i),
                                    Widths[1]) +
                             Column(QString(), Widths[2]) + Column(QString::number(rnd.bounded(1000)), Widths[3]) +
                             Column(price, Widths[4]) + Column(price, Widths[5]) + Column(QStringLiteral("G1"), Widths[6]) +
                             Column(QString(), Widths[7]) + Column(QString::fromUtf8(manufs[rnd.bounded(7)]), Widths[8]) +
                             Column(QStringLiteral("уп №10"), Widths[9]) + Column(QStringLiteral("есть"), Widths[10]) +
                             Column(QStringLiteral("01.06.2027"), Widths[11]);
        out += CodePage::ToCp1251(line + QStringLiteral("\r\n"));
    }
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw std::runtime_error("cannot write the price file");
}

// Times two stages in turn: the conversion of the generated file, then the loading of its result.
// Making the price file, the settings and the database stays outside both measurements. A failed
// stage that is noticed here ends in an exception, which main reports.
int Benchmark(int Rows)
{
    QTemporaryDir dir;
    const QString price = dir.filePath(QStringLiteral("price.txt"));
    GenerateAgroFile(price, Rows);

    TExpAGRO agro;
    agro.ModuleName = QStringLiteral("Агроресурсы");
    // The slash at the end matters, as the converted file's name is appended directly.
    agro.ImportDir = dir.filePath(QStringLiteral("in/"));
    QDir().mkpath(agro.ImportDir);
    QFile ini(dir.filePath(QStringLiteral("convert.ini")));
    QStringList lines{QStringLiteral("[AGRO]"), QStringLiteral("Margin=1,1"), QStringLiteral("InPriceFile=") + price};
    // Paired with Widths by position. Two keys look alike: the third, inProducerSize, covers the
    // column left blank, and the ninth, inProduserSize, the one with the maker.
    const char *const keys[] = {"inIdSize",     "inNameSize",   "inProducerSize", "inQuantitySize",
                                "inPrice1Size", "inPrice2Size", "inGroupSize",    "inDocsSize",
                                "inProduserSize", "InUpakSize", "inSertSize",     "inSrokSize"};
    for (int i = 0; i < 12; ++i)
        lines << QString::fromLatin1(keys[i]) + QLatin1Char('=') + QString::number(Widths[i]);
    if (!ini.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write convert.ini");
    ini.write(CodePage::ToCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    // Closed so that the settings are on disk before LoadSettings runs.
    ini.close();
    SetProgramFolder(dir.path());
    GlobalVars->AppPath = IncludeTrailingSlash(dir.path());
    agro.LoadSettings();
    QString last;
    // Keeps just the latest message, which is how the outcome of ImportPrice is told below: the
    // expected beginning means success, and any other text becomes the error.
    agro.OnLog = [&last](const QString &m, bool, bool) { last = m; };

    QElapsedTimer clock;
    clock.start();
    agro.ImportPrice();
    const double convert = clock.nsecsElapsed() / 1e9;
    if (!last.startsWith(QStringLiteral("Прайс лист импортирован")))
        throw std::runtime_error(last.toStdString());
    const QString converted = agro.ImportDir + QStringLiteral("tolvaro_convert.txt");

    const QString dbPath = TestDatabase::Create(dir.path());
    GlobalVars->DBConnectionString = dbPath;
    TDBModule db;
    // The global points to a local object, so it is cleared once the load is timed, before db goes
    // out of scope.
    DBModule = &db;
    db.SetConnected(true);
    if (!db.IsConnected())
        throw std::runtime_error("cannot connect to the new database");
    // The same ID, 9, is passed to ImportSprPrice as the supplier.
    db.WriteQuery(QStringLiteral("insert into SUPPLIER (ID, NAME, SACTIVE) values (9, 'AGRO', 1)"));
    TPriceDataModule loader;
    clock.restart();
    loader.ImportSprPrice(converted, 9);
    const double load = clock.nsecsElapsed() / 1e9;
    DBModule = nullptr;

    Print(QStringLiteral("rows: %1").arg(Rows));
    Print(QStringLiteral("convert: %1 s (%2 rows/s)").arg(convert, 0, 'f', 3).arg(qRound(Rows / convert)));
    Print(QStringLiteral("load: %1 s (%2 rows/s)").arg(load, 0, 'f', 3).arg(qRound(Rows / load)));
    // The target of a quarter is met at 0.250 or less: 0.4 s against 2.0 s prints 0.200. The ratio
    // is only printed; a missed target does not change the exit code.
    Print(QStringLiteral("convert/load ratio: %1").arg(convert / load, 0, 'f', 3));
    return 0;
}

} // namespace

// Returns 0 after a completed run, 1 after an exception and 2 for wrong arguments. A count that is
// not a number, or is below 1, becomes one row.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 30000;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--rows"))
        rows = qMax(1, args[2].toInt());
    else if (args.size() != 1) {
        Print(QStringLiteral("usage: distributors_bench [--rows N]"));
        return 2;
    }
    // Set before Benchmark, which writes the program folder and the connection string through
    // GlobalVars.
    TGlobalVars vars;
    GlobalVars = &vars;
    // Matches the decimal commas in the generated prices and in the Margin setting.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    try {
        return Benchmark(rows);
    } catch (const std::exception &e) {
        Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
