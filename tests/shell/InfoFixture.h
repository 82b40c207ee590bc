// Message folders under the data folder's "info/".
#pragma once
#include "ShellFixture.h"

#include "shell/InfoDataModuleUnit.h"

#include <QFileInfo>
#include <QTreeWidgetItem>

// Lays out message folders on disk for a test and reads back the markers the information tree
// gives its nodes. Writing a file creates its parent folders first, so a test can name a path in a
// new group without any setup.
class InfoFixture : public ShellFixture {
protected:
    // Text in code page 1251.
    void Write(const QString &Path, const QString &Text) { WriteBytes(Path, CodePage::ToCp1251(Text)); }
    void WriteBytes(const QString &Path, const QByteArray &Bytes)
    {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }
    QString Info(const QString &Name) { return DataDir + QStringLiteral("info/") + Name; }
    static int Picture(QTreeWidgetItem *n) { return n->data(0, ImageIndexRole).toInt(); }
    static int State(QTreeWidgetItem *n)
    {
        // A node without a marker has no data in this role. toInt() on that would give 0, which
        // could pass for a picture index, so -1 stands for "no marker".
        const QVariant v = n->data(0, StateIndexRole);
        return v.isValid() ? v.toInt() : -1;
    }
};
