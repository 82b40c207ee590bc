// The information tree of the start page: groups, messages and read marks.
#include "InfoFixture.h"

#include <QTreeWidget>

using InfoTreeTest = InfoFixture;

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

TEST_F(InfoTreeTest, ListedNamesLeavingTheirFolderAreSkippedAndLogged)
{
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("Группа,1\r\n"));
    Write(Info(QStringLiteral("a/index.txt")), QStringLiteral("../secret.htm,Вверх\r\n"
                                                              "sub/../../secret.htm,Через подпапку\r\n"
                                                              "\" ..\\secret.htm\",Обратная черта\r\n"
                                                              "%1,Абсолютный\r\n"
                                                              "sub/../ok.htm,Внутри\r\n")
                                                   .arg(Info(QStringLiteral("secret.htm"))));
    Write(Info(QStringLiteral("secret.htm")), QStringLiteral("x"));
    Write(Info(QStringLiteral("a/ok.htm")), QStringLiteral("x"));
    QDir().mkpath(Info(QStringLiteral("a/sub")));
    WriteSetup(CreateDatabase());

    TMainForm &form = Open();
    ASSERT_EQ(form.InfoTreeView->topLevelItemCount(), 1);
    QTreeWidgetItem *a = form.InfoTreeView->topLevelItem(0);
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(a->child(0)->text(0), QStringLiteral("Внутри"));
    const QString log = ErrorLog();
    EXPECT_EQ(log.count(QStringLiteral("Файл вне папки сообщений пропущен: ")), 4) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ScanDir (") + Info(QStringLiteral("a/)"))));
}
