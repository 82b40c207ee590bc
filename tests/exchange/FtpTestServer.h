// A loopback FTP server (pyftpdlib) over a folder, for the exchange tests.
#pragma once
#include "exchange/ScriptServer.h"

#include <QString>
#include <QStringList>

namespace FtpTest {

const QString User = QStringLiteral("pharmacy");
const QString Password = QStringLiteral("ftp-secret-271828");

// A pyftpdlib server on a port of its own choosing, stopped with the object.
class TFtpServer : public TScriptServer {
public:
    // Extra: "--tls" or "--implicit" with "--cert", "--key" for a server that speaks TLS; "--stall" for
    // one whose data connections move no byte.
    explicit TFtpServer(const QString &root, int cut = 0, const QStringList &Extra = {})
        : TScriptServer(QStringLiteral(FTP_SERVER_SCRIPT), Args(root, cut) + Extra)
    {
    }

private:
    static QStringList Args(const QString &root, int cut)
    {
        QStringList args = {QStringLiteral("--root"), root, QStringLiteral("--user"), User, QStringLiteral("--password"),
                            Password};
        if (cut)
            args << QStringLiteral("--cut") << QString::number(cut);
        return args;
    }
};

} // namespace FtpTest
