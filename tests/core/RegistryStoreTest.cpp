// The per-user store of distributor program values: key paths as sections, values read, missing
// keys created only when asked, the file's folder made on the way.
#include "core/CodePage.h"
#include "core/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Previous = TRegistryStore::FileName();
        TRegistryStore::SetFileName(File());
    }
    void TearDown() override { TRegistryStore::SetFileName(Previous); }
    QString File() const { return Dir.filePath(QStringLiteral("cfg/Tolvaro/registry.ini")); }
    QByteArray Bytes() const
    {
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir Dir;
    QString Previous;
};

} // namespace

TEST_F(RegistryStoreTest, KeyPathsAreSections)
{
    for (const auto &[key, section] : QList<QPair<QString, QString>>{{"\\Software\\Katren\\WinPrice2", "Software\\Katren\\WinPrice2"},
                                                                    {"Software/Firm/", "Software\\Firm"},
                                                                    {" \\\\A\\ ", "A"},
                                                                    {"\\", ""}})
        EXPECT_EQ(TRegistryStore::SectionName(key), section) << key.toStdString();
}

TEST_F(RegistryStoreTest, OpensReadsAndCreatesKeys)
{
    TRegistryStore reg;
    // Missing key without creation: nothing written.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Katren\\WinPrice2", false));
    EXPECT_EQ(reg.ReadString("data"), "");
    EXPECT_FALSE(QFile::exists(File()));

    // Created empty, with the store's folder.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Katren\\WinPrice2", true));
    EXPECT_EQ(reg.ReadString("data"), "");
    EXPECT_EQ(Bytes(), "[Software\\Katren\\WinPrice2]\r\n");

    // Values of other keys and in Cyrillic are read as stored, names in any case; the file is left alone.
    const QByteArray stored = CodePage::ToCp1251(
        "[Other]\r\ndata=x\r\n\r\n[software\\katren\\winprice2]\r\nDATA=/home/аптека/Katren\r\n");
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    ASSERT_TRUE(reg.OpenKey("Software/Katren/WinPrice2/", true));
    EXPECT_EQ(reg.ReadString("data"), "/home/аптека/Katren");
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_EQ(Bytes(), stored);
    reg.CloseKey();
    EXPECT_EQ(reg.ReadString("data"), "");

    // No key path, or a store that cannot be written: not opened.
    EXPECT_FALSE(reg.OpenKey("\\", true));
    EXPECT_FALSE(reg.OpenKey("[x]", true));
    TRegistryStore::SetFileName(Dir.filePath("blocked/registry.ini"));
    QFile blocker(Dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(reg.OpenKey("\\Software\\X", true));
}

TEST_F(RegistryStoreTest, EnvironmentNamesTheFile)
{
    const QString other = Dir.filePath("env.ini");
    qputenv("TOLVARO_REGISTRY_FILE", other.toLocal8Bit());
    EXPECT_EQ(TRegistryStore::FileName(), other);
    qunsetenv("TOLVARO_REGISTRY_FILE");
    EXPECT_EQ(TRegistryStore::FileName(), File());
    TRegistryStore::SetFileName(QString());
    EXPECT_TRUE(TRegistryStore::FileName().endsWith("/Tolvaro/registry.ini"));
}
