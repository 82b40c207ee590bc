// The information tree of the start page: groups, messages and read marks.
#include "InfoFixture.h"
#include "support/Fifo.h"

#include <QTreeWidget>

using InfoTreeTest = InfoFixture;

TEST_F(InfoTreeTest, GroupsMessagesAndMarkers)
{
    // The quotes are dropped from the caption, the 2 chooses the picture, and the second line of
    // the file has no effect.
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("\"Новости поставщиков\",2\r\nignored\r\n"));
    // Four lines that give two nodes. m1.htm has its caption trimmed inside the quotes,
    // missing.htm is logged and left out, "lonely" has no caption and is passed over without a log
    // entry, and m2.doc is listed although the viewer does not show that type.
    Write(Info(QStringLiteral("a/index.txt")),
          QStringLiteral("m1.htm,\" Первое \"\r\nmissing.htm,Нет файла\r\nlonely\r\nm2.doc,Второе\r\n"));
    Write(Info(QStringLiteral("a/m1.htm")), QStringLiteral("<p>1</p>"));
    Write(Info(QStringLiteral("a/m2.doc")), QStringLiteral("x"));
    // Leaves the group with one unread and one read message, so both pictures appear under it.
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
    // The groups a, c and d. Folder b lists nothing that exists and e has no index.txt, so neither
    // gets a node.
    ASSERT_EQ(tree->topLevelItemCount(), 3);

    QTreeWidgetItem *a = tree->topLevelItem(0);
    EXPECT_EQ(a->text(0), QStringLiteral("Новости поставщиков"));
    // The number 2 from folder_id.txt comes out as picture 12.
    EXPECT_EQ(Picture(a), 12);
    EXPECT_EQ(State(a), InfoStateUnread);
    ASSERT_EQ(a->childCount(), 2);
    const TInfoItem first = a->child(0)->data(0, InfoItemRole).value<TInfoItem>();
    EXPECT_EQ(first.Caption, QStringLiteral("Первое"));
    EXPECT_EQ(first.FolderCaption, QStringLiteral("Новости поставщиков"));
    EXPECT_EQ(first.FilePath, Info(QStringLiteral("a/m1.htm")));
    EXPECT_EQ(Picture(a->child(0)), InfoPictureUnread);
    EXPECT_EQ(Picture(a->child(1)), InfoPictureRead);

    // Folder c is second, because b left no node between it and a.
    QTreeWidgetItem *c = tree->topLevelItem(1);
    EXPECT_EQ(c->text(0), QStringLiteral("Прочитано"));
    EXPECT_EQ(State(c), -1);

    QTreeWidgetItem *d = tree->topLevelItem(2);
    // r.txt exists and is listed, yet the group has no child: the bad picture number ends the scan
    // of this folder after its node is made and before its messages are read. The other folders
    // are still loaded.
    EXPECT_EQ(d->childCount(), 0);
    // The group with a caption that is no number, and each listed file that is missing.
    EXPECT_EQ(ErrorLog().count(QStringLiteral("Module:   infoDataModule")), 3);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("ScanDir (") + Info(QStringLiteral("d/)"))));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Сообщение не показано (missing.htm): файл не найден")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Сообщение не показано (none.htm): файл не найден")));

    // A message read meanwhile: the double click updates its node and clears its group's marker.
    ASSERT_TRUE(SetInfoFileRead(first.FilePath));
    form.InfoTreeViewDblClick(a->child(0));
    EXPECT_EQ(Picture(a->child(0)), InfoPictureRead);
    // m2.doc was read before the start, so m1.htm was the last message that kept the marker on
    // this group.
    EXPECT_EQ(State(a), -1);
}

TEST_F(InfoTreeTest, NoInfoFolderHidesTheTree)
{
    // Nothing is written under "info/" in this test, so the folder does not exist when the window
    // opens.
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_EQ(form.InfoTreeView->topLevelItemCount(), 0);
    EXPECT_FALSE(form.InfoTreeView->isVisible());
}

TEST_F(InfoTreeTest, ListedNamesLeavingTheirFolderAreSkippedAndLogged)
{
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("Группа,1\r\n"));
    // The first four names end up outside the folder and the last one inside.
    // "sub/../../secret.htm" goes into sub, back to a and up to "info/", so looking at the start
    // of the name is not enough. The third has a blank before the dots and a backslash, so it must
    // be trimmed and converted before it is judged. "sub/../ok.htm" also contains dots, but it
    // resolves to a/ok.htm and has to be kept.
    Write(Info(QStringLiteral("a/index.txt")), QStringLiteral("../secret.htm,Вверх\r\n"
                                                              "sub/../../secret.htm,Через подпапку\r\n"
                                                              "\" ..\\secret.htm\",Обратная черта\r\n"
                                                              "%1,Абсолютный\r\n"
                                                              "sub/../ok.htm,Внутри\r\n")
                                                   .arg(Info(QStringLiteral("secret.htm"))));
    // The file outside really exists, so its entries are left out because of where it is and not
    // because nothing was found.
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
    // One log line for each of the four names, and none for the one that stays inside.
    EXPECT_EQ(log.count(QStringLiteral("Файл вне папки сообщений пропущен: ")), 4) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ScanDir (") + Info(QStringLiteral("a/)"))));
}

// Names in a group's lists find their files as Windows finds them: letters of any case, "\\" between
// folders, the lists themselves named in capitals. An entry that is no file is left with a line,
// once however often the tree is loaded, and nothing waits on a pipe.
TEST_F(InfoTreeTest, ListedNamesFindTheirFilesAsWindowsWould)
{
    Write(Info(QStringLiteral("a/FOLDER_ID.TXT")), QStringLiteral("Группа,1\r\n"));
    // The first three entries differ from the files on disk in letter case or separator. The next
    // five cannot be shown: an empty name, the folder itself, a subfolder, a pipe and a missing
    // file. The blank line at the end is passed over without a log entry.
    Write(Info(QStringLiteral("a/INDEX.TXT")), QStringLiteral("Msg1.HTM,Первое\r\n"
                                                              "sub\\M2.htm,Второе\r\n"
                                                              "SUB/m3.Txt,Третье\r\n"
                                                              ",,\r\n"
                                                              ".,Точка\r\n"
                                                              "sub,Папка\r\n"
                                                              "pipe.txt,Канал\r\n"
                                                              "missing.htm,Нет файла\r\n"
                                                              "\r\n"));
    Write(Info(QStringLiteral("a/msg1.htm")), QStringLiteral("<p>1</p>"));
    Write(Info(QStringLiteral("a/Sub/m2.htm")), QStringLiteral("<p>2</p>"));
    Write(Info(QStringLiteral("a/Sub/M3.TXT")), QStringLiteral("3"));
    // All three are marked read, so no viewer opens at the start and the test is about the tree
    // alone.
    for (const char *name : {"a/msg1.htm", "a/Sub/m2.htm", "a/Sub/M3.TXT"})
        ASSERT_TRUE(SetInfoFileRead(Info(QString::fromLatin1(name))));
    // Opening a pipe for reading normally blocks until someone opens it for writing, so the loader
    // has to recognize it without opening it. The object stays alive to the end, where it is asked
    // whether that happened.
    TFifo pipe(Info(QStringLiteral("a/pipe.txt")));
    WriteSetup(CreateDatabase());

    TMainForm &form = Open();
    ASSERT_EQ(form.InfoTreeView->topLevelItemCount(), 1);
    QTreeWidgetItem *a = form.InfoTreeView->topLevelItem(0);
    ASSERT_EQ(a->childCount(), 3);
    // The nodes carry the names as they are spelled on disk, not as listed: "SUB/m3.Txt" becomes
    // "a/Sub/M3.TXT".
    const QStringList files{Info(QStringLiteral("a/msg1.htm")), Info(QStringLiteral("a/Sub/m2.htm")),
                            Info(QStringLiteral("a/Sub/M3.TXT"))};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a->child(i)->data(0, InfoItemRole).value<TInfoItem>().FilePath, files[i]);

    const QString left = QStringLiteral("Сообщение не показано (");
    const QStringList lines{left + QStringLiteral("): имя файла не указано"), left + QStringLiteral(".): это папка"),
                            left + QStringLiteral("sub): это папка"), left + QStringLiteral("pipe.txt): это именованный канал"),
                            left + QStringLiteral("missing.htm): файл не найден")};
    QString log = ErrorLog();
    for (const QString &line : lines)
        EXPECT_EQ(log.count(line), 1) << line.toStdString() << "\n" << log.toStdString();
    // Each expected line was found once. An equal total rules out further entries from this
    // module, for instance for the blank line.
    EXPECT_EQ(log.count(QStringLiteral("Module:   infoDataModule")), lines.size());
    // The tree loads again when the start page returns: nothing is logged twice.
    form.RefreshInfoTree();
    // The whole log is compared with the copy taken before the reload, so a repeated line of any
    // kind would show.
    EXPECT_EQ(ErrorLog(), log);
    EXPECT_FALSE(pipe.Opened()) << "the tree waited on a pipe";
}
