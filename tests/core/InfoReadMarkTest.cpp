// Read mark of an information message file.
#include "core/InfoReadMark.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(InfoReadMarkTest, SetClearedAndUnreadableCountsAsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    EXPECT_FALSE(InfoFileRead(path));
    EXPECT_TRUE(SetInfoFileRead(path));
    EXPECT_TRUE(InfoFileRead(path));
    // Setting it again keeps it; the file's permissions stay as they were.
    EXPECT_TRUE(SetInfoFileRead(path));
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(SetInfoFileRead(path, false));
    EXPECT_FALSE(InfoFileRead(path));
    EXPECT_TRUE(SetInfoFileRead(path, false));

    // Attributes that cannot be read: counts as read; nothing to mark.
    const QString gone = dir.filePath(QStringLiteral("gone.txt"));
    EXPECT_TRUE(InfoFileRead(gone));
    EXPECT_FALSE(SetInfoFileRead(gone));
}
