// A loopback FTP server (pyftpdlib) over a folder, for the exchange tests.
#pragma once
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace FtpTest {

const QString User = QStringLiteral("pharmacy");
const QString Password = QStringLiteral("ftp-secret-271828");

inline QString Python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// A pyftpdlib server on a port of its own choosing, stopped with the object.
class TFtpServer {
public:
    explicit TFtpServer(const QString &root, int cut = 0)
    {
        QStringList args = {QStringLiteral(FTP_SERVER_SCRIPT), QStringLiteral("--root"), root,
                            QStringLiteral("--user"), User, QStringLiteral("--password"), Password};
        if (cut)
            args << QStringLiteral("--cut") << QString::number(cut);
        Process.setProcessChannelMode(QProcess::SeparateChannels);
        Process.start(Python(), args);
        if (!Process.waitForStarted(30000))
            return;
        for (int i = 0; i < 600 && !Process.canReadLine(); ++i)
            Process.waitForReadyRead(100);
        Port = Process.readLine().trimmed().toInt();
    }
    ~TFtpServer()
    {
        Process.terminate();
        if (!Process.waitForFinished(10000)) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
    QProcess Process;
    int Port = 0;
};

} // namespace FtpTest
