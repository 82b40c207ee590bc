// Saving received invoices: generated invoice text files of 1,000 and 20,000 lines taken in by the
// incoming-file dispatcher (the invoice reader, then one transaction of header and lines) into a
// fresh embedded database whose supplier list knows the goods codes. The cost per line should not
// grow with the invoice: the ratio of the two costs per 1,000 lines should stay under 1.5.
//
//   invoice_bench [--small N] [--large N]
#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "core/ib/IBStoredProc.h"
#include "core/ib/IBTransactionScope.h"
#include "exchange/ExchangeOperation.h"
#include "exchange/ImportUnit.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Must equal the ID 5 written literally in the SUPPLIER insert in Benchmark; the price list and
// the scan both use this constant.
constexpr int SupplierID = 5;
constexpr int Goods = 5000; // codes of the supplier's price list

// Flushed after each line, so the text appears at once even when stdout is a pipe.
void Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Codes wrap after 5,000: 7 and 5007 both give G00007. A 20,000-line invoice therefore uses each
// code four times, and every code it uses is one that LoadPriceList has stored.
QString Code(int i) { return QStringLiteral("G%1").arg(i % Goods, 5, 10, QLatin1Char('0')); }

// Builds the whole text in memory and writes it in one go; a failed open or a short write throws.
// The file is closed on return, before the dispatcher opens it.
void WriteInvoice(const QString &Path, const QString &Number, int Lines)
{
    // Seeding with the line count gives the same amounts for the same size on each run, so timings
    // stay comparable.
    QRandomGenerator rnd(Lines);
    QString text = QStringLiteral("[header]\r\n") + Number + QStringLiteral(";01.03.2024;;17;Склад\r\n[body]\r\n");
    for (int i = 0; i < Lines; ++i) {
        // The upper bound of bounded() is exclusive: prices run from 1,00 to 5000,99 and
        // quantities from 1 to 20.
        const int cents = 100 + int(rnd.bounded(500000));
        const int quantity = 1 + int(rnd.bounded(20));
        // Amounts carry a decimal comma, the separator main sets in FormatSettings. With 11000
        // cents and quantity 3, price is 110,00, net 100,00 (the price divided by 1.1) and sum
        // 330,00.
        const QString price = QString::number(cents / 100.0, 'f', 2).replace('.', ',');
        const QString net = QString::number(cents / 110.0, 'f', 2).replace('.', ',');
        const QString sum = QString::number(cents * quantity / 100.0, 'f', 2).replace('.', ',');
        // Fields are found by position, so the empty ones between semicolons must stay. The number
        // after "S-" is unique per line, while the one after "П" repeats every 97 lines.
        text += Code(i) + QStringLiteral(";Аспирин таб. 500мг №10;Байер;Германия;") + QString::number(quantity) +
                QLatin1Char(';') + price + QLatin1Char(';') + net + QLatin1Char(';') + net + QLatin1Char(';') +
                price + QStringLiteral(";;;ГТД 10130010/010324/0001234;S-") + QString::number(i) +
                QStringLiteral("^РОСС RU.ФМ01.Д12345^ОС ФАРМ^01.06.2027;П") + QString::number(i % 97) +
                QStringLiteral(";;31.12.2027;4600000000000;01.01.2015;") + price + QStringLiteral(";;") + sum +
                QStringLiteral(";0;http://example.com/cert/") + QString::number(i) + QStringLiteral("\r\n");
    }
    const QByteArray bytes = CodePage::ToCp1251(text);
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the invoice file");
}

// The supplier's price list: one goods item per code.
void LoadPriceList(TDBModule &Db)
{
    // All the calls share one transaction, so loading the list costs a single commit. With nowait,
    // a lock conflict fails at once instead of hanging the benchmark.
    TIBTransaction transaction(&Db.IBDatabase, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                                QStringLiteral("nowait")});
    TIBTransactionScope scope(transaction);
    TIBStoredProc proc(&Db.IBDatabase, &transaction, QStringLiteral("PRICE_ADD_STRING"));
    // Prepared once; the loop only sets new parameter values and executes again.
    proc.Prepare();
    for (int i = 0; i < Goods; ++i) {
        proc.ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(SupplierID);
        proc.ParamByName(QStringLiteral("IN_GOODSCODE")).SetValue(Code(i));
        proc.ParamByName(QStringLiteral("IN_GOODSNAME")).SetValue(QStringLiteral("Аспирин таб. 500мг №10"));
        proc.ParamByName(QStringLiteral("IN_MANUFNAME")).SetValue(QStringLiteral("Байер"));
        proc.ParamByName(QStringLiteral("IN_MANUFCODE")).SetValue(0);
        proc.ParamByName(QStringLiteral("IN_PRICE")).SetValue(12.5);
        proc.ExecProc();
    }
    scope.Commit();
}

// Seconds the dispatcher takes for one invoice file of that many lines.
double SaveInvoice(TImportDataModule &Import, TDBModule &Db, const QString &Folder, int Lines)
{
    // The line count names both the file and the invoice: 1000 gives nakl1000.txt and N-1000, the
    // number the check below searches for. Folder must end with a slash because the name is simply
    // appended.
    const QString name = QStringLiteral("nakl%1.txt").arg(Lines);
    WriteInvoice(Folder + name, QStringLiteral("N-%1").arg(Lines), Lines);
    QElapsedTimer clock;
    clock.start();
    // Only this call is timed; generating the file and checking the result stay outside the clock.
    Import.ScanFile(SupplierID, name, Folder, false);
    const double seconds = clock.nsecsElapsed() / 1e9;
    // A file still in the incoming folder is taken as a failed import.
    if (QFile::exists(Folder + name))
        throw std::runtime_error("the invoice was not stored (see ImpExpLog.txt)");
    // The file's disappearance alone does not prove that every line arrived, so the rows are
    // counted too. count(*) yields a row even when nothing matches, so Fields(0) can be read.
    const int stored = Db.ReadQuery(QStringLiteral("select count(*) from NAKL_BODY B join NAKL_HEADER H on "
                                                   "H.ID = B.NAKLID where H.INNOM = :N"),
                                    {{QStringLiteral("N"), QStringLiteral("N-%1").arg(Lines)}})
                           ->Fields(0)
                           .AsInteger();
    if (stored != Lines)
        throw std::runtime_error(QStringLiteral("%1 of %2 lines stored").arg(stored).arg(Lines).toStdString());
    return seconds;
}

int Benchmark(int Small, int Large)
{
    // Declared first and so destroyed last, after the database module that has files open in this
    // folder.
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    GlobalVars->AppPath = IncludeTrailingSlash(dir.path());
    // The connection string has to be in place before SetConnected below.
    GlobalVars->DBConnectionString = TestDatabase::Create(dir.path());
    TDBModule db;
    DBModule = &db;
    db.SetConnected(true);
    if (!db.IsConnected())
        throw std::runtime_error("cannot connect to the new database");
    // The supplier comes before its price list and the scan. The mailbox name 'sia' matches the
    // imp/sia/in/ folder below.
    db.WriteQuery(QStringLiteral("insert into SUPPLIER (ID, NAME, SACTIVE, INMAILBOX) values (5, 'SIA', 1, 'sia')"));
    LoadPriceList(db);

    const QString folder = dir.filePath(QStringLiteral("imp/sia/in/"));
    QDir().mkpath(folder);
    TExchangeRunner runner;
    TImportDataModule &import = *runner.Context.Service<TImportDataModule>();

    // The small invoice goes first, so the large one is added to tables that already hold its
    // lines.
    const double small = SaveInvoice(import, db, folder, Small);
    const double large = SaveInvoice(import, db, folder, Large);
    DBModule = nullptr;

    // For example, 1,000 lines in 0.5 s cost 0.5 and 20,000 lines in 12 s cost 0.6, a ratio of
    // 1.20.
    const double smallPer1000 = small / Small * 1000;
    const double largePer1000 = large / Large * 1000;
    Print(QStringLiteral("invoice %1 lines: %2 s, %3 s per 1,000 lines")
              .arg(Small)
              .arg(small, 0, 'f', 3)
              .arg(smallPer1000, 0, 'f', 3));
    Print(QStringLiteral("invoice %1 lines: %2 s, %3 s per 1,000 lines")
              .arg(Large)
              .arg(large, 0, 'f', 3)
              .arg(largePer1000, 0, 'f', 3));
    Print(QStringLiteral("invoice 20k/1k ratio: %1").arg(largePer1000 / smallPer1000, 0, 'f', 2));
    // The ratio is only printed: exceeding 1.5 does not change the exit code.
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int small = 1000, large = 20000;
    const QStringList args = app.arguments();
    // Options come in pairs. A missing, non-numeric or non-positive value fails the n > 0 tests,
    // so it ends in the usage text and exit code 2, as an unknown option does.
    for (int i = 1; i < args.size(); i += 2) {
        const int n = i + 1 < args.size() ? args[i + 1].toInt() : 0;
        if (args[i] == QLatin1String("--small") && n > 0)
            small = n;
        else if (args[i] == QLatin1String("--large") && n > 0)
            large = n;
        else {
            Print(QStringLiteral("usage: invoice_bench [--small N] [--large N]"));
            return 2;
        }
    }
    // Benchmark writes its settings through this pointer, so it must be set before the call; vars
    // outlives the call.
    TGlobalVars vars;
    GlobalVars = &vars;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    try {
        return Benchmark(small, large);
    } catch (const std::exception &e) {
        Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
