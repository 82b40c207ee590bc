// A self-signed certificate for 127.0.0.1 and localhost, made at test time with openssl, for the
// loopback servers that speak TLS.
#pragma once
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Runs the openssl command line tool from the constructors, blocking until it ends, and leaves PEM
// files in a temporary directory that the object owns. Callers check Ok first, then pass the path
// members on; Error holds the text of a failed openssl run. The directory goes with the object, so
// it must outlive whatever still opens those files.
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
        // False when openssl can't be started or runs past 60 seconds; the exit code is read only
        // after a finished run.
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

// A private certificate authority, as a pharmacy's own, and a certificate it issued for 127.0.0.1 and
// localhost; the servers show Cert and Key, the client trusts Authority only.
class TTestAuthority {
public:
    TTestAuthority()
    {
        Authority = FDir.filePath(QStringLiteral("ca.pem"));
        Cert = FDir.filePath(QStringLiteral("server.pem"));
        Key = FDir.filePath(QStringLiteral("server-key.pem"));
        const QString caKey = FDir.filePath(QStringLiteral("ca-key.pem")), request = FDir.filePath(QStringLiteral("server.csr")),
                      extensions = FDir.filePath(QStringLiteral("server.ext"));
        {
            // The block closes the file, flushing it to disk before openssl reads it.
            QFile f(extensions);
            // Signing takes the names from this file, as x509 -req doesn't by default copy
            // extensions from the request.
            Ok = f.open(QIODevice::WriteOnly) && f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") > 0;
        }
        // Order matters: the authority and its key, then the server's key and request, then the
        // signing, which reads the files of both.
        const QList<QStringList> steps = {
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey,
             "-out", Authority, "-days", "2", "-subj", "/CN=Pharmacy Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
            {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", Key, "-out", request,
             "-subj", "/CN=localhost"},
            {"x509", "-req", "-in", request, "-CA", Authority, "-CAkey", caKey, "-CAcreateserial", "-out", Cert, "-days",
             "2", "-extfile", extensions},
        };
        for (const QStringList &args : steps) {
            // Stops at the first failure, so Error keeps that step's output; an unwritten
            // extensions file skips every step.
            if (!Ok)
                break;
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"), args);
            Ok = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
            if (!Ok)
                Error = QString::fromLocal8Bit(openssl.readAllStandardError()) + openssl.errorString();
        }
    }
    QString Authority, Cert, Key;
    bool Ok = false;
    QString Error;

private:
    QTemporaryDir FDir;
};
