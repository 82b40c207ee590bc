// Fixture messages for the mail tests.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

// A message text with CR LF line ends; attachments base64-encoded, in a multipart/mixed body.
inline QByteArray FixtureMessage(const QByteArray &From, const QByteArray &Subject, const QDateTime &Date,
                                 const QByteArray &MessageID, const QList<QPair<QByteArray, QByteArray>> &Files = {},
                                 const QByteArray &Body = "Hello\r\n")
{
    QByteArray m;
    // An empty sender, an invalid date or an empty identifier leaves its header out, which is how
    // tests get incomplete letters.
    if (!From.isEmpty())
        m += "From: " + From + "\r\n";
    m += "To: shop@pharmacy.ru\r\nSubject: " + Subject + "\r\n";
    if (Date.isValid())
        m += "Date: " + QLocale::c().toString(Date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
             " +0000\r\n";
    if (!MessageID.isEmpty())
        m += "Message-ID: <" + MessageID + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    // Without files the letter has a single part, and Body follows the headers unchanged.
    if (Files.isEmpty())
        return m + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + Body;
    // The boundary follows Body directly, so Body must end with a line break when there are files.
    m += "Content-Type: multipart/mixed; boundary=\"XyZ\"\r\n\r\n--XyZ\r\n"
         "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + Body + "--XyZ\r\n";
    for (const auto &f : Files) {
        m += "Content-Type: application/octet-stream; name=\"" + f.first + "\"\r\n"
             "Content-Disposition: attachment; filename=\"" + f.first + "\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n";
        const QByteArray b64 = f.second.toBase64();
        // MIME allows at most 76 characters per base64 line: 300 bytes become 400 characters, five
        // full lines and one of 20.
        for (qsizetype i = 0; i < b64.size(); i += 76)
            m += b64.mid(i, 76) + "\r\n";
        m += "--XyZ";
        // Compares addresses, not contents, so two equal attachments do not close the multipart
        // early.
        m += (&f == &Files.last()) ? "--\r\n" : "\r\n";
    }
    return m;
}
