// Archives for tests, built with libzip directly so that entries may carry any name (hostile ones too),
// or with Python's zipfile where names repeat.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include "support/PythonScript.h"

// Builds an archive whose entries carry exactly the given names; the entries at the positions of
// Encrypted are encrypted with a password (the traditional PKWARE way).
inline void MakeZip(const QString &archive, const QList<QPair<QByteArray, QByteArray>> &entries,
                    const QList<int> &Encrypted = {})
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const auto &entry : entries) {
        zip_source_t *src = zip_source_buffer(zip, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        const zip_int64_t index = zip_file_add(zip, entry.first.constData(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0);
        if (Encrypted.contains(int(index))) {
            ASSERT_EQ(zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, "secret"), 0);
        }
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The bytes of an archive built by MakeZip at Path.
inline QByteArray ZipBytes(const QString &Path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    MakeZip(Path, entries);
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Builds an archive as Python's zipfile writes it: an entry whose name is already in the archive is
// added again under that name (libzip refuses it), as archivers that append do.
inline void MakeZipWithPython(const QString &archive, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                    "    for i in range(2, len(sys.argv), 2):\n"
                                    "        z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read())\n"),
                     archive};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString file = data.filePath(QString::number(i));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(entries[i].second);
        f.close();
        args << QString::fromUtf8(entries[i].first) << file;
    }
    const QString error = RunPythonScript(args.takeFirst(), args);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

// Changes one byte in the middle of the packed data of the archive's first entry: the archive still
// opens, that entry no longer reads.
inline void DamageFirstEntry(const QString &archive)
{
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
    auto word = [&](int at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
    const qint64 packed = qint64(uchar(bytes[18])) | qint64(uchar(bytes[19])) << 8 | qint64(uchar(bytes[20])) << 16;
    ASSERT_GT(packed, 4);
    const qint64 at = 30 + word(26) + word(28) + packed / 2;
    f.seek(at);
    f.write(QByteArray(1, char(bytes[at] ^ 0x5A)));
}

