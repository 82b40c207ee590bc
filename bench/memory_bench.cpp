// Memory benchmark: the peak resident size (VmHWM) of the program's own readers on large and hostile
// inputs, each case in a child copy of this program so that every peak is its own, beside the peak of
// an idle program (the same start: settings, the database connected, nothing read). A case that hands
// its input to another program (XlsSheet) shows that program's peak too.
//
//   memory_bench                               every case, the table below
//   memory_bench --case NAME --work DIR --db LOCATION   one case in this process (as the parent runs it)
//
// To add a case: a row of Cases() with its name, what the parent prepares in the work folder (and what
// it keeps running while the child runs: a mail server), and what the child runs (its answer is a short
// note for the report line).
#include "BenchProgram.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/SheetReader.h"
#include "core/ib/IBDatabase.h"
#include "core/LineSource.h"
#include "core/ib/IBQuery.h"
#include "orders/DeffListFormUnit.h"
#include "orders/PriceDataModuleUnit.h"
#include "support/PythonScript.h"
#include "support/TestDatabase.h"
#include "PriceLetter.h"
#include "PriceNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

void Print(const QString &Text)
{
    std::fputs((Text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The process's peak resident size, in kB, as the kernel keeps it.
qint64 PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The largest peak of the programs this process started and waited for, in kB.
qint64 ChildrenPeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QStringLiteral("?");
}

const QString Scripts = QStringLiteral(TOLVARO_SOURCE_DIR "/bench/");

// What the parent keeps while the child runs; none: nothing.
using TKept = std::shared_ptr<void>;

// A distributor's price list of Rows lines, as PriceNames writes it.
std::function<TKept(const QString &)> PriceFile(int Rows)
{
    return [Rows](const QString &Work) {
        PriceNames::WritePriceFile(Work + QStringLiteral("/price.txt"), 0, Rows, 1.0);
        return TKept();
    };
}

std::function<TKept(const QString &)> Book(const char *Kind, const char *Name)
{
    return [Kind, Name](const QString &Work) {
        const QString error =
            RunPythonScript(Scripts + QStringLiteral("amplifying_books.py"), {QString::fromLatin1(Kind), Work + QLatin1Char('/') + QString::fromLatin1(Name)});
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        return TKept();
    };
}

// A mailbox on loopback holding one distributor's letter of about Megabytes; its port in the work folder.
std::function<TKept(const QString &)> Mailbox(int Megabytes)
{
    return [Megabytes](const QString &Work) {
        qint64 bytes = 0;
        std::shared_ptr<TPop3Server> pop = PriceLetter::Mailbox(Megabytes, Work, bytes);
        QFile port(Work + QStringLiteral("/port"));
        if (!port.open(QIODevice::WriteOnly) || port.write(QByteArray::number(pop->Port)) <= 0)
            throw std::runtime_error("the mailbox's port is not written");
        return TKept(pop);
    };
}

// A shortage-list text file of Megabytes in one line.
std::function<TKept(const QString &)> OneLineFile(int Megabytes)
{
    return [Megabytes](const QString &Work) {
        QFile f(Work + QStringLiteral("/deff.txt"));
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("the text file is not written");
        const QByteArray chunk = QByteArray("Аспирин таб. 500мг №10 ").repeated((1 << 20) / 16).left(1 << 20);
        for (int i = 0; i < Megabytes; ++i)
            if (f.write(chunk) != chunk.size())
                throw std::runtime_error("the text file is not written");
        return TKept();
    };
}

// The price file loaded for supplier 1 as the exchange loads it; how the load ended.
QString LoadPrice(const QString &Work)
{
    TPriceDataModule module;
    QString last;
    int errors = 0;
    module.OnLog = [&](const QString &Message, bool, bool Error) {
        last = Message;
        errors += Error ? 1 : 0;
    };
    QElapsedTimer timer;
    timer.start();
    const bool stored = module.ImportSprPrice(Work + QStringLiteral("/price.txt"), 1);
    return QStringLiteral("%1 in %2 s, %3 error lines: %4")
        .arg(stored ? QStringLiteral("stored") : QStringLiteral("NOT STORED"))
        .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
        .arg(errors)
        .arg(last);
}

// The letter in the mailbox received for supplier 1 as the exchange receives it; what was stored.
QString ReceiveLetter(const QString &Work)
{
    QFile port(Work + QStringLiteral("/port"));
    if (!port.open(QIODevice::ReadOnly))
        return QStringLiteral("no mailbox");
    GlobalVars->POP3DeleteMessageOnServer = true;
    PriceLetter::SetUpSupplier();
    const PriceLetter::TReceipt receipt = PriceLetter::Receive(port.readAll().toInt());
    return QStringLiteral("stored %1 bytes in %2 s, %3 error lines%4")
        .arg(receipt.StoredBytes)
        .arg(receipt.Seconds, 0, 'f', 1)
        .arg(receipt.Errors)
        .arg(receipt.ErrorLines.isEmpty() ? QString() : QStringLiteral(": ") + receipt.ErrorLines.first());
}

// The text file read as the shortage list reads it; how the reading ended.
QString ReadShortageText(const QString &Work)
{
    try {
        TLineSource source(Work + QStringLiteral("/deff.txt"));
        source.MaxLineLength = TDeffListForm::MaxLineLength;
        QString line;
        int lines = 0;
        while (source.Next(line))
            ++lines;
        return QStringLiteral("read, %1 lines").arg(lines);
    } catch (const std::exception &e) {
        return QStringLiteral("refused: ") + QString::fromUtf8(e.what());
    }
}

// The workbook read as the shortage list reads it; how the reading ended.
std::function<QString(const QString &)> ReadBook(const char *Name)
{
    return [Name](const QString &Work) {
        try {
            const TSheet sheet = ReadSheet(Work + QLatin1Char('/') + QString::fromLatin1(Name));
            return QStringLiteral("read, %1 rows").arg(sheet.RowCount());
        } catch (const ESheetError &e) {
            return QStringLiteral("refused: ") + QString::fromUtf8(e.what());
        }
    };
}

struct TCase {
    QString Name;
    std::function<TKept(const QString &Work)> Prepare; // in the parent; none: nothing to prepare
    std::function<QString(const QString &Work)> Run;  // in the child
};

const QList<TCase> &Cases()
{
    static const QList<TCase> cases{
        {QStringLiteral("idle"), nullptr, [](const QString &) { return QString(); }},
        {QStringLiteral("price_200k"), PriceFile(200000), LoadPrice},
        {QStringLiteral("price_2M"), PriceFile(2000000), LoadPrice},
        {QStringLiteral("price_5M"), PriceFile(5000000), LoadPrice},
        {QStringLiteral("letter_50MB"), Mailbox(50), ReceiveLetter},
        {QStringLiteral("letter_200MB"), Mailbox(200), ReceiveLetter},
        {QStringLiteral("xls_amplifying"), Book("xls", "book.xls"), ReadBook("book.xls")},
        {QStringLiteral("xlsx_amplifying"), Book("xlsx", "book.xlsx"), ReadBook("book.xlsx")},
        {QStringLiteral("text_one_line_1GB"), OneLineFile(1024), ReadShortageText},
    };
    return cases;
}

// The child: the program's start, then the case; its figures on its last lines.
int RunCase(const QString &Name, const QString &Work, const QString &Location)
{
    const auto it = std::find_if(Cases().begin(), Cases().end(), [&](const TCase &c) { return c.Name == Name; });
    if (it == Cases().end()) {
        Print(QStringLiteral("no case ") + Name);
        return 2;
    }
    TBenchProgram program;
    TGlobalVars &vars = program.Vars;
    vars.DBPassword = TestDatabase::Password();
    vars.DBConnectionString = Location;
    TDBModule db;
    DBModule = &db;
    db.SetConnected(true);
    if (!db.IsConnected()) {
        Print(QStringLiteral("cannot connect to ") + Location);
        return 1;
    }
    const QString note = it->Run(Work);
    Print(QStringLiteral("note: ") + note);
    Print(QStringLiteral("children_peak_kb: %1").arg(ChildrenPeakKb()));
    Print(QStringLiteral("peak_kb: %1").arg(PeakKb()));
    DBModule = nullptr; // before db goes
    return 0;
}

struct TFigures {
    qint64 PeakKb = -1, ChildrenPeakKb = 0;
    QString Note;
};

// A new database with supplier 1 for the case, made and closed before the child opens it.
QString CaseDatabase(const QString &Folder)
{
    QDir().mkpath(Folder);
    const QString location = TestDatabase::Create(Folder);
    TIBDatabase db;
    TestDatabase::Connect(db, location);
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    q.SetSQL(QStringLiteral("update or insert into SUPPLIER (ID, NAME, SACTIVE) values (:ID, :NAME, 1) matching (ID)"));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    q.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("ПРОТЕК"));
    q.ExecSQL();
    tr.Commit();
    db.Close();
    return location;
}

TFigures RunChild(const TCase &Case, const QString &Work)
{
    const QString folder = Work + QLatin1Char('/') + Case.Name;
    QDir().mkpath(folder);
    const TKept kept = Case.Prepare ? Case.Prepare(folder) : TKept();
    const QString location = CaseDatabase(folder + QStringLiteral("/db"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), Case.Name, QStringLiteral("--work"), folder, QStringLiteral("--db"), location});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("case %1 failed: %2").arg(Case.Name, QString::fromUtf8(child.readAllStandardOutput())).toStdString());
    TFigures figures;
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("peak_kb: ")))
            figures.PeakKb = line.mid(9).toLongLong();
        else if (line.startsWith(QStringLiteral("children_peak_kb: ")))
            figures.ChildrenPeakKb = line.mid(18).toLongLong();
        else if (line.startsWith(QStringLiteral("note: ")))
            figures.Note = line.mid(6);
    }
    QDir(folder).removeRecursively(); // the next case's files in its place
    return figures;
}

QString Mb(qint64 Kb)
{
    return QString::number(Kb / 1024.0, 'f', 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == QLatin1String("--case") && args[3] == QLatin1String("--work") &&
        args[5] == QLatin1String("--db")) {
        try {
            return RunCase(args[2], args[4], args[6]);
        } catch (const std::exception &e) {
            Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
            return 1;
        }
    }
    if (args.size() != 1) {
        Print(QStringLiteral("usage: memory_bench"));
        return 2;
    }
    Print(QStringLiteral("load average before: ") + LoadAverage());
    QTemporaryDir work;
    qint64 idle = -1, price2M = -1;
    try {
        for (const TCase &c : Cases()) {
            const TFigures f = RunChild(c, work.path());
            if (c.Name == QLatin1String("idle"))
                idle = f.PeakKb;
            QString line = QStringLiteral("%1: peak %2 MB").arg(c.Name, Mb(f.PeakKb));
            if (c.Name != QLatin1String("idle"))
                line += QStringLiteral(", %1 MB above idle").arg(Mb(f.PeakKb - idle));
            if (f.ChildrenPeakKb > 0)
                line += QStringLiteral("; programs it ran: peak %1 MB").arg(Mb(f.ChildrenPeakKb));
            if (!f.Note.isEmpty())
                line += QStringLiteral(" (") + f.Note + QLatin1Char(')');
            Print(line);
            if (c.Name == QLatin1String("price_2M"))
                price2M = f.PeakKb - idle;
        }
    } catch (const std::exception &e) {
        Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    Print(QStringLiteral("load average after: ") + LoadAverage());
    Print(QStringLiteral("memory_bench.price_2M_peak_above_idle_mb: ") + Mb(price2M));
    return 0;
}
