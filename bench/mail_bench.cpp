// Mail receiving benchmark: a mailbox of 500 messages (a tenth with attachments) on a loopback
// dovecot, fetched and sorted by TMailUtil over one connection, beside a plain retrieval of the same
// mailbox by libcurl alone. Needs dovecot-pop3d; runs as root or as the owner of the temp folder.
//
// --memory: the peak memory of receiving one letter of 50 MB and one of 200 MB (distributors' price
// files attached), each received by a child process of its own that prints its idle and peak VmHWM.
#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "exchange/MailServers.h"
#include "exchange/MailTestSupport.h"
#include "exchange/MailUnit.h"
#include "support/PeakMemory.h"
#include "support/TestDatabase.h"
#include "PriceLetter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <curl/curl.h>

namespace {

void Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Write callback for libcurl: drops the data and adds its length to the qint64 passed as
// CURLOPT_WRITEDATA. It must return the full length, since libcurl treats any other count as a
// write error and aborts the transfer.
size_t Count(char *, size_t size, size_t n, void *user)
{
    *static_cast<qint64 *>(user) += qint64(size * n);
    return size * n;
}

// RETR of every message on one connection; the bytes received, -1 on failure.
qint64 PlainRetrieval(int Port, int Messages, const char *User, const char *Password)
{
    // One handle serves all messages, which lets libcurl keep the connection and its login; a new
    // handle per message would add a login to each retrieval and spoil the baseline.
    CURL *curl = curl_easy_init();
    qint64 bytes = 0;
    for (int n = 1; n <= Messages; ++n) {
        // The number in the URL path selects the message to retrieve; POP3 numbers messages from
        // 1, hence the loop bounds.
        const QByteArray url = "pop3://127.0.0.1:" + QByteArray::number(Port) + "/" + QByteArray::number(n);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USERNAME, User);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, Password);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Count);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        // The first failure gives up the whole run, because a partial total would make the
        // baseline meaningless.
        if (curl_easy_perform(curl) != CURLE_OK) {
            curl_easy_cleanup(curl);
            return -1;
        }
    }
    curl_easy_cleanup(curl);
    return bytes;
}

// The program as it stands before a receive: its settings, a database and the supplier's folders.
struct TProgram {
    // Declared first so that it is destroyed last: the destructor disconnects, then Db and Vars
    // go, and only then is the folder with the database removed.
    QTemporaryDir Dir;
    TGlobalVars Vars;
    TDBModule Db;

    // Points the globals GlobalVars and DBModule at its own members, so only one instance should
    // exist at a time and it must outlive all work done through them. A failed connection does not
    // throw: the supplier setup is skipped, and callers must test Db.IsConnected() before going
    // on.
    explicit TProgram(bool DeleteOnServer)
    {
        SetProgramFolder(Dir.path());
        GlobalVars = &Vars;
        Vars.AppPath = Dir.path() + QStringLiteral("/");
        Vars.POP3DeleteMessageOnServer = DeleteOnServer;
        DBModule = &Db;
        // Must precede SetConnected, which needs to know the new database.
        Vars.DBConnectionString = TestDatabase::Create(Dir.path());
        Db.SetConnected(true);
        if (!Db.IsConnected())
            return;
        PriceLetter::SetUpSupplier();
    }
    ~TProgram() { Db.SetConnected(false); }
};

// The child of --memory: receives the mailbox on Port and prints its memory (kB) and what it stored.
int ReceiveOneLetter(int Port)
{
    TProgram program(true);
    if (!program.Db.IsConnected()) {
        Print(QStringLiteral("cannot connect to the database"));
        return 1;
    }
    // Taken after the database and supplier are set up, so that peak minus idle covers just the
    // receive. VmHWM is a high-water mark that does not fall when memory is freed; this is why
    // each letter gets a fresh process.
    const long idle = ProcessStatusKb("VmHWM");
    const PriceLetter::TReceipt receipt = PriceLetter::Receive(Port);
    const long peak = ProcessStatusKb("VmHWM");
    for (const QString &line : receipt.ErrorLines)
        Print(QStringLiteral("error line: ") + line);
    // MemoryMode splits this line at spaces and reads it by position: 1 idle, 3 peak, 5 stored
    // bytes, 7 seconds. It must remain the last line printed, and a change in its wording has to
    // be matched there.
    Print(QStringLiteral("idle %1 peak %2 stored %3 seconds %4 errors %5")
              .arg(idle)
              .arg(peak)
              .arg(receipt.StoredBytes)
              .arg(receipt.Seconds, 0, 'f', 2)
              .arg(receipt.Errors));
    // Any receive error gives a non-zero exit code, which makes the parent reject the figures.
    return receipt.Errors == 0 ? 0 : 1;
}

int MemoryMode()
{
    // Kept until the loop ends so that the 200 MB result is the last line of the output.
    double above200 = -1;
    for (const int megabytes : {50, 200}) {
        QTemporaryDir dir;
        qint64 letterBytes = 0;
        // Lives outside the try block because the server must keep running while the child
        // receives. It is declared after dir, so it is destroyed before the folder is removed.
        std::unique_ptr<TPop3Server> pop;
        try {
            pop = PriceLetter::Mailbox(megabytes, dir.path(), letterBytes);
        } catch (const std::exception &e) {
            Print(QString::fromUtf8(e.what()));
            return 1;
        }
        QProcess child;
        // The child's stderr goes straight to this process's stderr, leaving its stdout with just
        // the lines parsed below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-child"), QString::number(pop->Port)});
        // The limit is 30 minutes in milliseconds. A child that fails to start, overruns the limit
        // or crashes ends the run here.
        if (!child.waitForFinished(30 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit) {
            Print(QStringLiteral("the receiving child did not end"));
            return 1;
        }
        // Error lines may come before the figures, so only the last line is parsed; the others are
        // shown if the letter is rejected.
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList figures = lines.isEmpty() ? QStringList() : lines.last().split(QLatin1Char(' '));
        // Five names and five values make ten parts; the first word guards against taking some
        // other message for figures.
        if (child.exitCode() != 0 || figures.size() < 10 || figures[0] != QLatin1String("idle")) {
            Print(QStringLiteral("the %1 MB letter was not received: ").arg(megabytes) + lines.join(QStringLiteral("; ")));
            return 1;
        }
        // From kB to MB: 204800 becomes 200.0.
        const double idle = figures[1].toDouble() / 1024, peak = figures[3].toDouble() / 1024;
        Print(QStringLiteral("%1 MB letter: %2 bytes, attachments stored %3 bytes in %4 s")
                  .arg(megabytes)
                  .arg(letterBytes)
                  .arg(figures[5])
                  .arg(figures[7]));
        Print(QStringLiteral("%1 MB letter idle VmHWM MB: %2").arg(megabytes).arg(idle, 0, 'f', 1));
        Print(QStringLiteral("%1 MB letter peak VmHWM MB: %2").arg(megabytes).arg(peak, 0, 'f', 1));
        if (megabytes == 200)
            above200 = peak - idle;
        else
            Print(QStringLiteral("%1 MB letter peak above idle MB: %2").arg(megabytes).arg(peak - idle, 0, 'f', 1));
    }
    Print(QStringLiteral("200 MB letter peak above idle MB: %1").arg(above200, 0, 'f', 1));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Tested before anything else is set up: the child needs the port as its second argument and
    // builds its own TProgram.
    if (args.size() > 2 && args[1] == QLatin1String("--memory-child"))
        return ReceiveOneLetter(args[2].toInt());
    if (args.contains(QStringLiteral("--memory")))
        return MemoryMode();
    const int messages = 500;
    TProgram program(false); // the mailbox stays for the next run
    TGlobalVars &vars = program.Vars;
    TDBModule &db = program.Db;
    if (!db.IsConnected()) {
        Print(QStringLiteral("cannot connect to the database"));
        return 1;
    }

    TPop3Server pop(QStringLiteral("bench"), QStringLiteral("bench-pass"));
    const QByteArray body = QByteArray("Строка накладной; 12,50; 3\r\n").repeated(40);
    for (int i = 0; i < messages; ++i) {
        QList<QPair<QByteArray, QByteArray>> files;
        // Messages 0, 10, 20 and so on to 490 get a file, 50 of the 500.
        if (i % 10 == 0)
            files.append({"nakl" + QByteArray::number(i) + ".txt", QByteArray("Код;Товар;1;2\r\n").repeated(1500)});
        // Each message has its own subject, file name and identifier, and is dated one second
        // earlier than the one before.
        pop.Add(FixtureMessage("Alfa <price@alfa.ru>", "Invoice " + QByteArray::number(i),
                               QDateTime::currentDateTime().addSecs(-i), "bench" + QByteArray::number(i) + "@alfa.ru",
                               files, body));
    }
    // The mailbox is filled before the server starts, so both measurements see the same 500
    // messages.
    if (!pop.Start()) {
        Print(QStringLiteral("dovecot did not start: ") + pop.Log());
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    // The baseline runs first and only retrieves, leaving the whole mailbox for TMailUtil.
    const qint64 bytes = PlainRetrieval(pop.Port, messages, "bench", "bench-pass");
    const double plainSeconds = clock.nsecsElapsed() / 1e9;
    if (bytes < 0) {
        Print(QStringLiteral("plain retrieval failed"));
        return 1;
    }

    TMailUtil mail;
    int errors = 0;
    // Error lines are counted for the report; they neither stop the benchmark nor change its exit
    // code.
    mail.OnLog = [&errors](const QString &, bool, bool error) { errors += error ? 1 : 0; };
    clock.restart();
    mail.ReceiveMail(1, QStringLiteral("127.0.0.1"), QString::number(pop.Port), QStringLiteral("bench"),
                     QStringLiteral("bench-pass"), true);
    const double mailSeconds = clock.nsecsElapsed() / 1e9;
    // What one commit per received message costs on this disk (part of the time above).
    clock.restart();
    // The identifiers are all different, so each call registers a new one.
    for (int i = 0; i < messages; ++i)
        db.AddMailId(QStringLiteral("probe%1@bench").arg(i));
    const double registerSeconds = clock.nsecsElapsed() / 1e9;
    // Counted after the timings, so listing the folder adds nothing to them.
    const int stored = int(QDir(vars.AppPath + QStringLiteral("imp/alfa/in")).entryList(QDir::Files).size());

    Print(QStringLiteral("messages: %1 (%2 with attachments), %3 bytes").arg(messages).arg(messages / 10).arg(bytes));
    Print(QStringLiteral("plain retrieval: %1 s, %2 messages/s").arg(plainSeconds, 0, 'f', 3).arg(messages / plainSeconds, 0, 'f', 0));
    Print(QStringLiteral("received and sorted: %1 s, %2 messages/s, %3 files stored, %4 error lines")
              .arg(mailSeconds, 0, 'f', 3)
              .arg(messages / mailSeconds, 0, 'f', 0)
              .arg(stored)
              .arg(errors));
    Print(QStringLiteral("one commit per identifier instead (%1 identifiers): %2 s").arg(messages).arg(registerSeconds, 0, 'f', 3));
    db.SetConnected(false);
    // Plain time over mail time, so higher is better: 1 s plain and 2 s received and sorted give
    // 0.50, half the speed of plain retrieval.
    Print(QStringLiteral("mail/plain ratio: %1").arg(plainSeconds / mailSeconds, 0, 'f', 2));
    return 0;
}
