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
