#include "shell/InfoDataModuleUnit.h"

#include "core/CodePage.h"
#include "core/GlobalVarsUnit.h"
#include "core/HelperRoutines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cerrno>
#include <stdexcept>
#include <sys/xattr.h>

TinfoDataModule *infoDataModule = nullptr;

namespace {
const char ArchiveAttribute[] = "user.archive";

QStringList ReadLines(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read " + FileName).toStdString());
    QString text = CodePage::FromCp1251(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList SplitInfoLine(const QString &Line) { return SplitDelimited(Line, QLatin1Char(','), QLatin1Char('"')); }

QIcon InfoIcon(int Index)
{
    QStyle *style = QApplication::style();
    switch (Index) {
    case InfoPictureRead:
        return style->standardIcon(QStyle::SP_FileIcon);
    case InfoPictureUnread:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default:
        return style->standardIcon(QStyle::SP_DirIcon);
    }
}
} // namespace

bool InfoFileRead(const QString &FilePath)
{
    const QByteArray path = QFile::encodeName(FilePath);
    char value[8];
    const ssize_t n = getxattr(path.constData(), ArchiveAttribute, value, sizeof value);
    if (n >= 0)
        return true;
    // No mark on a readable file: unread; any other failure: the attributes cannot be read.
    return errno != ENODATA;
}

bool SetInfoFileRead(const QString &FilePath, bool Read)
{
    const QByteArray path = QFile::encodeName(FilePath);
    if (Read)
        return setxattr(path.constData(), ArchiveAttribute, "1", 1, 0) == 0;
    return removexattr(path.constData(), ArchiveAttribute) == 0 || errno == ENODATA;
}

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
    font.setBold(Index == InfoStateUnread);
    Node->setFont(0, font);
}

TinfoDataModule::TinfoDataModule(QObject *Owner) : QObject(Owner) { setObjectName(QStringLiteral("infoDataModule")); }

bool TinfoDataModule::LoadInfoTree(QTreeWidget *Tree)
{
    FTree = Tree;
    FTree->clear();
    const QDir dir(GlobalVars->DBFilesPath + QStringLiteral("info/"));
    if (!GlobalVars->DBFilesPath.isEmpty() && dir.exists()) {
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names)
            ScanDir(dir.path() + QLatin1Char('/') + name + QLatin1Char('/'));
    }
    return FTree->topLevelItemCount() > 0;
}

void TinfoDataModule::ScanDir(const QString &Dir)
{
    const QString indexFile = Dir + QStringLiteral("index.txt");
    const QString folderFile = Dir + QStringLiteral("folder_id.txt");
    if (!QFileInfo::exists(indexFile) || !QFileInfo::exists(folderFile))
        return;
    try {
        const QStringList folderLines = ReadLines(folderFile);
        if (folderLines.isEmpty())
            return;
        const QStringList head = SplitInfoLine(folderLines.first());
        if (head.size() < 2)
            return;
        auto *root = new QTreeWidgetItem(QStringList(head[0]));
        FTree->addTopLevelItem(root);
        bool ok = false;
        const int picture = head[1].trimmed().toInt(&ok);
        if (!ok)
            throw std::runtime_error(("'" + head[1] + "' is not a valid integer value").toStdString());
        SetInfoNodePicture(root, InfoGroupPictureBase + picture);

        bool unread = false;
        for (const QString &line : ReadLines(indexFile)) {
            const QStringList items = SplitInfoLine(line);
            if (items.size() < 2 || !QFileInfo::exists(Dir + items[0]))
                continue;
            TInfoItem item{root->text(0), Dir + items[0].trimmed(), items[1].trimmed()};
            auto *node = new QTreeWidgetItem(root, QStringList(item.Caption));
            node->setData(0, InfoItemRole, QVariant::fromValue(item));
            const bool read = InfoFileRead(item.FilePath);
            SetInfoNodePicture(node, read ? InfoPictureRead : InfoPictureUnread);
            unread = unread || !read;
        }
        if (root->childCount() == 0)
            delete root;
        else if (unread)
            SetInfoNodeState(root, InfoStateUnread);
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("infoDataModule"), QStringLiteral("ScanDir (") + Dir + QStringLiteral(")"),
                                  QString::fromUtf8(e.what()));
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
    for (const TInfoItem &item : items)
        if (!InfoFileRead(item.FilePath))
            ShowInfoFile(item);
}

void TinfoDataModule::ShowInfoFile(const TInfoItem &Item)
{
    // The message viewer comes with the information-message windows; until then nothing is shown
    // and the message stays unread.
    Q_UNUSED(Item);
}
