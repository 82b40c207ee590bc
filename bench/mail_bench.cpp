// Mail receiving benchmark: a mailbox of 500 messages (a tenth with attachments) on a loopback
// dovecot, fetched and sorted by TMailUtil over one connection, beside a plain retrieval of the same
// mailbox by libcurl alone. Needs dovecot-pop3d; runs as root or as the owner of the temp folder.
#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "exchange/MailServers.h"
#include "exchange/MailTestSupport.h"
#include "exchange/MailUnit.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <curl/curl.h>

namespace {

void Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

size_t Count(char *, size_t size, size_t n, void *user)
{
    *static_cast<qint64 *>(user) += qint64(size * n);
    return size * n;
}

// RETR of every message on one connection; the bytes received, -1 on failure.
qint64 PlainRetrieval(int Port, int Messages, const char *User, const char *Password)
{
    CURL *curl = curl_easy_init();
    qint64 bytes = 0;
    for (int n = 1; n <= Messages; ++n) {
        const QByteArray url = "pop3://127.0.0.1:" + QByteArray::number(Port) + "/" + QByteArray::number(n);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USERNAME, User);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, Password);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Count);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        if (curl_easy_perform(curl) != CURLE_OK) {
            curl_easy_cleanup(curl);
            return -1;
        }
    }
    curl_easy_cleanup(curl);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int messages = 500;
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    TGlobalVars vars;
    GlobalVars = &vars;
    vars.AppPath = dir.path() + QStringLiteral("/");
    vars.POP3DeleteMessageOnServer = false; // the mailbox stays for the next run
    TDBModule db;
    DBModule = &db;
    vars.DBConnectionString = TestDatabase::Create(dir.path());
    db.SetConnected(true);
    if (!db.IsConnected()) {
        Print(QStringLiteral("cannot connect to the database"));
        return 1;
    }
    db.WriteQuery(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, INMAILBOX, RECEIVE_MAIL_MODE) VALUES (1, 'Alfa', 'alfa', 0)"));
    for (const char *sub : {"in", "copy", "arh"})
        QDir().mkpath(vars.AppPath + QStringLiteral("imp/alfa/") + QLatin1String(sub));

    TPop3Server pop(QStringLiteral("bench"), QStringLiteral("bench-pass"));
    const QByteArray body = QByteArray("Строка накладной; 12,50; 3\r\n").repeated(40);
    for (int i = 0; i < messages; ++i) {
        QList<QPair<QByteArray, QByteArray>> files;
        if (i % 10 == 0)
            files.append({"nakl" + QByteArray::number(i) + ".txt", QByteArray("Код;Товар;1;2\r\n").repeated(1500)});
        pop.Add(FixtureMessage("Alfa <price@alfa.ru>", "Invoice " + QByteArray::number(i),
                               QDateTime::currentDateTime().addSecs(-i), "bench" + QByteArray::number(i) + "@alfa.ru",
                               files, body));
    }
    if (!pop.Start()) {
        Print(QStringLiteral("dovecot did not start: ") + pop.Log());
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const qint64 bytes = PlainRetrieval(pop.Port, messages, "bench", "bench-pass");
    const double plainSeconds = clock.nsecsElapsed() / 1e9;
    if (bytes < 0) {
        Print(QStringLiteral("plain retrieval failed"));
        return 1;
    }

    TMailUtil mail;
    int errors = 0;
    mail.OnLog = [&errors](const QString &, bool, bool error) { errors += error ? 1 : 0; };
    clock.restart();
    mail.ReceiveMail(1, QStringLiteral("127.0.0.1"), QString::number(pop.Port), QStringLiteral("bench"),
                     QStringLiteral("bench-pass"), true);
    const double mailSeconds = clock.nsecsElapsed() / 1e9;
    // What one commit per received message costs on this disk (part of the time above).
    clock.restart();
    for (int i = 0; i < messages; ++i)
        db.AddMailId(QStringLiteral("probe%1@bench").arg(i));
    const double registerSeconds = clock.nsecsElapsed() / 1e9;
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
    Print(QStringLiteral("mail/plain ratio: %1").arg(plainSeconds / mailSeconds, 0, 'f', 2));
    return 0;
}
