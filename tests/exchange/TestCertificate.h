// A self-signed certificate for 127.0.0.1 and localhost, made at test time with openssl, for the
// loopback servers that speak TLS.
#pragma once
#include <QProcess>
#include <QTemporaryDir>

class TTestCertificate {
public:
    TTestCertificate()
    {
        Cert = FDir.filePath(QStringLiteral("cert.pem"));
        Key = FDir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", Key, "-out", Cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        Ok = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
        if (!Ok)
            Error = QString::fromLocal8Bit(openssl.readAllStandardError()) + openssl.errorString();
    }

    QString Cert, Key;
    bool Ok = false;
    QString Error;

private:
    QTemporaryDir FDir;
};
