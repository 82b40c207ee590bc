/*
 * Turns the message folders on disk into a two-level tree of groups and messages, and opens
 * messages in a viewer. LoadInfoTree clears and remembers the tree, then runs ScanDir on each
 * entry of the info folder. ScanDir reads the two list files, resolves each listed name to a real
 * file and stores a TInfoItem in its node. ShowUnreadInfo reads those items back from the
 * remembered tree, so it does nothing before the first load.
 */
#include "shell/InfoDataModuleUnit.h"

#include "core/FileNames.h"
#include "core/GlobalVarsUnit.h"
#include "core/MainWindow.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "shell/InfoShowFormUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <stdexcept>

TinfoDataModule *infoDataModule = nullptr;

namespace {
QStringList SplitInfoLine(const QString &Line) { return SplitDelimited(Line, QLatin1Char(','), QLatin1Char('"')); }

// A listed file name that would lead out of its group folder (absolute, or up through "..");
// backslashes count as separators too, as the lists are written on Windows.
bool LeavesFolder(const QString &Name)
{
    QString name = Name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Catches "/x.txt", "\\server\x.txt" and names with a drive letter such as "C:\x.txt" or
    // "C:x.txt".
    if (name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name[1] == QLatin1Char(':')))
        return true;
    // cleanPath folds inner "..", so "a/../b.txt" becomes "b.txt" and is accepted, while
    // "a/../../b.txt" becomes "../b.txt" and is refused.
    const QString clean = QDir::cleanPath(name);
    return clean == QStringLiteral("..") || clean.startsWith(QStringLiteral("../"));
}

void LogScanError(const QString &Dir, const QString &Message)
{
    GlobalVars->WriteErrorLog(QStringLiteral("infoDataModule"), QStringLiteral("ScanDir (") + Dir + QStringLiteral(")"), Message);
}

// The same line once a run: the tree loads again each time the start page returns.
void LogScanErrorOnce(const QString &Dir, const QString &Message)
{
    // The set lives as long as the process. Its key includes the folder, so the same message for
    // another folder is still logged.
    static QSet<QString> logged;
    if (!logged.contains(Dir + Message)) {
        logged.insert(Dir + Message);
        LogScanError(Dir, Message);
    }
}

// The entry of Folder named Name as Windows finds it: that name, else one that differs in letter
// case only; empty when there is none.
QString FindEntry(const QString &Folder, const QString &Name)
{
    // The listing below leaves out the dot entries, so they are passed through for names like
    // "a/../b.txt", which LeavesFolder accepts.
    if (Name == QLatin1String(".") || Name == QLatin1String(".."))
        return Name;
    // exists() follows links and is false for a dangling one; isSymLink() makes that count as an
    // entry too.
    if (QFileInfo::exists(Folder + Name) || QFileInfo(Folder + Name).isSymLink())
        return Name;
    const QStringList entries = QDir(Folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // When several entries differ from Name only in case, the first one listed wins.
    for (const QString &entry : entries)
        if (entry.compare(Name, Qt::CaseInsensitive) == 0)
            return entry;
    return QString();
}

// The file a listed name stands for, found as Windows finds it ("\" or "/" between folders, letters
// of any case); empty with Reason when it is none.
QString FindListedFile(const QString &Dir, const QString &Name, QString &Reason)
{
    QString name = Name.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty()) {
        Reason = QStringLiteral("имя файла не указано");
        return QString();
    }
    // Resolves one part at a time, since each folder may differ in case. With Dir "info/a/" the
    // name "Docs\News.htm" can become "info/a/docs/" and then "info/a/docs/news.htm". FindEntry
    // joins folder and name directly, so path must end with "/" before each step.
    QString path = Dir;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString entry = FindEntry(path, parts[i]);
        if (entry.isEmpty()) {
            Reason = QStringLiteral("файл не найден");
            return QString();
        }
        path += entry + (i + 1 < parts.size() ? QStringLiteral("/") : QString());
    }
    Reason = NotRegularFileReason(path);
    return Reason.isEmpty() ? path : QString();
}

QIcon InfoIcon(int Index)
{
    QStyle *style = QApplication::style();
    switch (Index) {
    case InfoPictureRead:
        return style->standardIcon(QStyle::SP_FileIcon);
    case InfoPictureUnread:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    // Group pictures, numbered from 10 up, share the folder icon; the number itself is kept in
    // ImageIndexRole.
    default:
        return style->standardIcon(QStyle::SP_DirIcon);
    }
}
} // namespace

void SetInfoNodePicture(QTreeWidgetItem *Node, int Index)
{
    Node->setData(0, ImageIndexRole, Index);
    Node->setIcon(0, InfoIcon(Index));
}

void SetInfoNodeState(QTreeWidgetItem *Node, int Index)
{
    Node->setData(0, StateIndexRole, Index);
    // The folder marker: a group with unread messages is drawn bold.
    QFont font = Node->font(0);
    // Any index other than InfoStateUnread removes the bold type, which is how -1 clears the
    // state.
    font.setBold(Index == InfoStateUnread);
    Node->setFont(0, font);
}

TinfoDataModule::TinfoDataModule(QObject *Owner) : QObject(Owner) { setObjectName(QStringLiteral("infoDataModule")); }

bool TinfoDataModule::LoadInfoTree(QTreeWidget *Tree)
{
    // The tree is not owned here and must stay alive for later calls of ShowUnreadInfo.
    FTree = Tree;
    FTree->clear();
    const QDir dir(GlobalVars->DBFilesPath + QStringLiteral("info/"));
    // With an empty DBFilesPath the path would be "info/" under the current directory, so that
    // case is excluded.
    if (!GlobalVars->DBFilesPath.isEmpty() && dir.exists()) {
        // Plain files are listed as well; ScanDir finds no list files under them and returns.
        // Sorting by name fixes the order of the groups.
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names)
            ScanDir(dir.path() + QLatin1Char('/') + name + QLatin1Char('/'));
    }
    return FTree->topLevelItemCount() > 0;
}

void TinfoDataModule::ScanDir(const QString &Dir)
{
    const QString indexFile = Dir + FindEntry(Dir, QStringLiteral("index.txt"));
    const QString folderFile = Dir + FindEntry(Dir, QStringLiteral("folder_id.txt"));
    // FindEntry returns an empty name for a missing file, which leaves just Dir. A folder without
    // both files is passed over silently.
    if (indexFile == Dir || folderFile == Dir)
        return;
    try {
        const QStringList folderLines = LoadTextLines(folderFile);
        if (folderLines.isEmpty())
            return;
        const QStringList head = SplitInfoLine(folderLines.first());
        if (head.size() < 2)
            return;
        auto *root = new QTreeWidgetItem(QStringList(head[0]));
        // From here the tree owns root, so an exception further down does not leak it.
        FTree->addTopLevelItem(root);
        bool ok = false;
        const int picture = head[1].trimmed().toInt(&ok);
        if (!ok)
            throw std::runtime_error(InvalidValueText(head[1], QStringLiteral("неправильное целое число")).toStdString());
        // The base keeps group pictures apart from the message ones: "3" in the file becomes 13.
        SetInfoNodePicture(root, InfoGroupPictureBase + picture);

        bool unread = false;
        for (const QString &line : LoadTextLines(indexFile)) {
            const QStringList items = SplitInfoLine(line);
            if (items.size() < 2)
                continue;
            // The trimmed name is tested too because FindListedFile trims: " ../x.txt" passes the
            // first test but would resolve to "../x.txt".
            if (LeavesFolder(items[0]) || LeavesFolder(items[0].trimmed())) {
                LogScanErrorOnce(Dir, QStringLiteral("Файл вне папки сообщений пропущен: ") + items[0]);
                continue;
            }
            QString reason;
            const QString file = FindListedFile(Dir, items[0], reason);
            if (file.isEmpty()) {
                LogScanErrorOnce(Dir, QStringLiteral("Сообщение не показано (") + items[0].trimmed() +
                                          QStringLiteral("): ") + reason);
                continue;
            }
            TInfoItem item{root->text(0), file, items[1].trimmed()};
            auto *node = new QTreeWidgetItem(root, QStringList(item.Caption));
            // Only message nodes get this data; ShowUnreadInfo tells them from groups by it.
            node->setData(0, InfoItemRole, QVariant::fromValue(item));
            const bool read = InfoFileRead(item.FilePath);
            SetInfoNodePicture(node, read ? InfoPictureRead : InfoPictureUnread);
            unread = unread || !read;
        }
        // A group with no usable message is not shown; deleting the item also takes it out of the
        // tree.
        if (root->childCount() == 0)
            delete root;
        else if (unread)
            SetInfoNodeState(root, InfoStateUnread);
    } catch (const std::exception &e) {
        // The error stays within this folder, so LoadInfoTree goes on with the next one.
        LogScanErrorOnce(Dir, QString::fromUtf8(e.what()));
    }
}

void TinfoDataModule::ShowUnreadInfo()
{
    if (!FTree)
        return;
    // The nodes are taken once; a viewer may not change the tree meanwhile.
    QList<TInfoItem> items;
    for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
        const QVariant data = (*it)->data(0, InfoItemRole);
        if (data.canConvert<TInfoItem>())
            items << data.value<TInfoItem>();
    }
    // The program may be closed while a viewer is up (termination request): this module is gone then.
    const QPointer<TinfoDataModule> self(this);
    for (const TInfoItem &item : items) {
        // Once the module is gone only the local list may be touched, so the loop ends before any
        // member call.
        if (!self)
            return;
        // The mark is read again just before showing: a file listed twice may have been marked by
        // the viewer opened for its first node.
        if (!InfoFileRead(item.FilePath))
            ShowInfoFile(item);
    }
}

bool TinfoDataModule::ShowInfoFile(const TInfoItem &Item)
{
    TInfoShowForm viewer(MainWindow());
    return viewer.ShowInfoFile(Item.FolderCaption, Item.Caption, Item.FilePath);
}
