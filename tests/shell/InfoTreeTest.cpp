// The information tree of the start page: groups, messages and read marks.
#include "ShellFixture.h"

#include "shell/InfoDataModuleUnit.h"

#include <QTreeWidget>

class InfoTreeTest : public ShellFixture {
protected:
    void Write(const QString &Path, const QString &Text)
    {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(Text));
    }
    QString Info(const QString &Name) { return DataDir + QStringLiteral("info/") + Name; }
    static int Picture(QTreeWidgetItem *n) { return n->data(0, ImageIndexRole).toInt(); }
    static int State(QTreeWidgetItem *n)
    {
        const QVariant v = n->data(0, StateIndexRole);
        return v.isValid() ? v.toInt() : -1;
    }
};

TEST_F(InfoTreeTest, GroupsMessagesAndMarkers)
{
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("\"Новости поставщиков\",2\r\nignored\r\n"));
    Write(Info(QStringLiteral("a/index.txt")),
          QStringLiteral("m1.htm,\" Первое \"\r\nmissing.htm,Нет файла\r\nlonely\r\nm2.doc,Второе\r\n"));
    Write(Info(QStringLiteral("a/m1.htm")), QStringLiteral("<p>1</p>"));
    Write(Info(QStringLiteral("a/m2.doc")), QStringLiteral("x"));
    ASSERT_TRUE(SetInfoFileRead(Info(QStringLiteral("a/m2.doc"))));
    // Only missing files: no node.
    Write(Info(QStringLiteral("b/folder_id.txt")), QStringLiteral("Пусто,1\r\n"));
    Write(Info(QStringLiteral("b/index.txt")), QStringLiteral("none.htm,Нет\r\n"));
    // Every message read: no marker.
    Write(Info(QStringLiteral("c/folder_id.txt")), QStringLiteral("Прочитано,0\r\n"));
    Write(Info(QStringLiteral("c/index.txt")), QStringLiteral("r.txt,Прочитанное\r\n"));
    Write(Info(QStringLiteral("c/r.txt")), QStringLiteral("r"));
    ASSERT_TRUE(SetInfoFileRead(Info(QStringLiteral("c/r.txt"))));
    // An unquoted caption with a blank: its second word is no picture number.
    Write(Info(QStringLiteral("d/folder_id.txt")), QStringLiteral("Без кавычек,3\r\n"));
    Write(Info(QStringLiteral("d/index.txt")), QStringLiteral("r.txt,Сообщение\r\n"));
    Write(Info(QStringLiteral("d/r.txt")), QStringLiteral("r"));
    // Without index.txt the folder is no group.
    Write(Info(QStringLiteral("e/folder_id.txt")), QStringLiteral("Нет индекса,1\r\n"));
    WriteSetup(CreateDatabase());

    TMainForm &form = Open();
    QTreeWidget *tree = form.InfoTreeView;
    EXPECT_TRUE(tree->isVisible());
    ASSERT_EQ(tree->topLevelItemCount(), 3);

    QTreeWidgetItem *a = tree->topLevelItem(0);
    EXPECT_EQ(a->text(0), QStringLiteral("Новости поставщиков"));
    EXPECT_EQ(Picture(a), 12);
    EXPECT_EQ(State(a), InfoStateUnread);
    ASSERT_EQ(a->childCount(), 2);
    const TInfoItem first = a->child(0)->data(0, InfoItemRole).value<TInfoItem>();
    EXPECT_EQ(first.Caption, QStringLiteral("Первое"));
    EXPECT_EQ(first.FolderCaption, QStringLiteral("Новости поставщиков"));
    EXPECT_EQ(first.FilePath, Info(QStringLiteral("a/m1.htm")));
    EXPECT_EQ(Picture(a->child(0)), InfoPictureUnread);
    EXPECT_EQ(Picture(a->child(1)), InfoPictureRead);

    QTreeWidgetItem *c = tree->topLevelItem(1);
    EXPECT_EQ(c->text(0), QStringLiteral("Прочитано"));
    EXPECT_EQ(State(c), -1);

    QTreeWidgetItem *d = tree->topLevelItem(2);
    EXPECT_EQ(d->childCount(), 0);
    EXPECT_EQ(ErrorLog().count(QStringLiteral("Module:   infoDataModule")), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("ScanDir (") + Info(QStringLiteral("d/)"))));

    // A message read meanwhile: the double click updates its node and clears its group's marker.
    ASSERT_TRUE(SetInfoFileRead(first.FilePath));
    form.InfoTreeViewDblClick(a->child(0));
    EXPECT_EQ(Picture(a->child(0)), InfoPictureRead);
    EXPECT_EQ(State(a), -1);
}

TEST_F(InfoTreeTest, NoInfoFolderHidesTheTree)
{
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_EQ(form.InfoTreeView->topLevelItemCount(), 0);
    EXPECT_FALSE(form.InfoTreeView->isVisible());
}

TEST_F(InfoTreeTest, ReadMarkOfAMessageFile)
{
    const QString path = Info(QStringLiteral("m.txt"));
    Write(path, QStringLiteral("x"));
    EXPECT_FALSE(InfoFileRead(path));
    EXPECT_TRUE(SetInfoFileRead(path));
    EXPECT_TRUE(InfoFileRead(path));
    EXPECT_TRUE(SetInfoFileRead(path, false));
    EXPECT_FALSE(InfoFileRead(path));
    // Attributes that cannot be read: counts as read.
    EXPECT_TRUE(InfoFileRead(Info(QStringLiteral("gone.txt"))));
}
