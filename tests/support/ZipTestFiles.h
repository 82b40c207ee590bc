// Archives for tests, built with libzip directly so that entries may carry any name (hostile ones too).
#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <gtest/gtest.h>
#include <zip.h>

// Builds an archive whose entries carry exactly the given names.
inline void MakeZip(const QString &archive, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const auto &entry : entries) {
        zip_source_t *src = zip_source_buffer(zip, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        ASSERT_GE(zip_file_add(zip, entry.first.constData(), src, ZIP_FL_ENC_RAW), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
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
