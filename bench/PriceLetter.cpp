/*
 * Makes a multipart mail letter with three generated price files as base64 attachments, serves it
 * from a local POP3 server and measures how the mail client takes it in. Mailbox builds the letter
 * through Letter and starts the server. SetUpSupplier has to run before Receive, which reads the
 * mail as supplier 1 and then adds up the files in that supplier's in folder.
 */
#include "PriceLetter.h"

#include "PriceNames.h"
#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "exchange/MailUnit.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <stdexcept>

namespace PriceLetter {

QByteArray Letter(int Megabytes, const QString &Folder)
{
    // Bytes of a price line, from a sample file.
    const QString sample = Folder + QStringLiteral("/sample.txt");
    PriceNames::WritePriceFile(sample, 0, 20000, 1.0);
    const double lineBytes = QFileInfo(sample).size() / 20000.0;
    QFile::remove(sample);
    // Base64 turns 3 bytes into 4, hence 3/4, and the rest is split over three files: 8 megabytes
    // at 100 bytes a line give 20,971 rows each.
    const int rows = int(qint64(Megabytes) * 1024 * 1024 * 3 / 4 / 3 / lineBytes);
    QByteArray letter = "From: Alfa <price@alfa.ru>\r\nTo: shop@pharmacy.ru\r\nSubject: Price " +
                        QByteArray::number(Megabytes) + "\r\nDate: " +
                        QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
                        " +0000\r\nMessage-ID: <price" + QByteArray::number(Megabytes) +
                        "@alfa.ru>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XyZ\"\r\n\r\n"
                        "--XyZ\r\nContent-Type: text/plain; charset=windows-1251\r\n\r\nPrice lists\r\n";
    // The part number serves as the distributor, so each attachment has its own spelling, and
    // prices rise by 0, 1 and 2 percent.
    for (int part = 0; part < 3; ++part) {
        const QString file = Folder + QStringLiteral("/price%1.txt").arg(part);
        PriceNames::WritePriceFile(file, part, rows, 1.0 + part / 100.0);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray base64 = f.readAll().toBase64();
        f.close();
        QFile::remove(file);
        letter += "--XyZ\r\nContent-Type: text/plain; charset=windows-1251; name=\"price" + QByteArray::number(part) +
                  ".txt\"\r\nContent-Disposition: attachment; filename=\"price" + QByteArray::number(part) +
                  ".txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        // Each 76 characters of base64 gain a line end of two bytes; the 64 spare bytes cover the
        // last, shorter line.
        letter.reserve(letter.size() + base64.size() * 78 / 76 + 64);
        for (qsizetype i = 0; i < base64.size(); i += 76)
            letter.append(base64.constData() + i, std::min<qsizetype>(76, base64.size() - i)).append("\r\n");
    }
    return letter + "--XyZ--\r\n";
}

std::unique_ptr<TPop3Server> Mailbox(int Megabytes, const QString &Folder, qint64 &LetterBytes)
{
    auto pop = std::make_unique<TPop3Server>(QString::fromLatin1(User), QString::fromLatin1(Password));
    {
        const QByteArray letter = Letter(Megabytes, Folder);
        LetterBytes = letter.size();
        pop->Add(letter);
    }
    // An empty letter means that a price file could not be read back; the server is then not
    // started.
    if (LetterBytes == 0 || !pop->Start())
        throw std::runtime_error(("dovecot did not start: " + pop->Log()).toStdString());
    return pop;
}

void SetUpSupplier()
{
    // Matching by ID makes a repeated call update the row.
    DBModule->WriteQuery(QStringLiteral("UPDATE OR INSERT INTO SUPPLIER (ID, NAME, INMAILBOX, RECEIVE_MAIL_MODE) "
                                        "VALUES (1, 'Alfa', 'alfa', 0) MATCHING (ID)"));
    for (const char *sub : {"in", "copy", "arh"})
        QDir().mkpath(GlobalVars->AppPath + QStringLiteral("imp/alfa/") + QLatin1String(sub));
}

TReceipt Receive(int Port)
{
    TReceipt receipt;
    TMailUtil mail;
    // All errors are counted, but only the first five lines are kept.
    mail.OnLog = [&receipt](const QString &Line, bool, bool Error) {
        if (Error && receipt.Errors++ < 5)
            receipt.ErrorLines << Line;
    };
    QElapsedTimer clock;
    clock.start();
    mail.ReceiveMail(1, QStringLiteral("127.0.0.1"), QString::number(Port), QString::fromLatin1(User),
                     QString::fromLatin1(Password), true);
    receipt.Seconds = clock.nsecsElapsed() / 1e9;
    // Sums whatever the folder holds, files from before this call included, outside the timed
    // span.
    const QString in = GlobalVars->AppPath + QStringLiteral("imp/alfa/in/");
    for (const QString &name : QDir(in).entryList(QDir::Files))
        receipt.StoredBytes += QFileInfo(in + name).size();
    return receipt;
}

} // namespace PriceLetter
