// Information messages of the data folder ("info/<group>/folder_id.txt" and "index.txt") loaded into
// the main window's tree.
#pragma once
#include "core/InfoReadMark.h"

#include <QMetaType>
#include <QObject>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// One message node's data.
struct TInfoItem {
    QString FolderCaption;
    QString FilePath;
    QString Caption;
};
Q_DECLARE_METATYPE(TInfoItem)

// Roles of the tree nodes: the message item, the picture index and the state picture index.
enum TInfoRole { InfoItemRole = Qt::UserRole, ImageIndexRole, StateIndexRole };

// Picture indexes of the tree: read and unread messages, the folder marker, groups from 10 on.
enum TInfoPicture { InfoPictureRead = 1, InfoPictureUnread = 2, InfoStateUnread = 3, InfoGroupPictureBase = 10 };

// Sets a node's picture (and its selected picture) or its state picture; -1 clears the state picture.
void SetInfoNodePicture(QTreeWidgetItem *Node, int Index);
void SetInfoNodeState(QTreeWidgetItem *Node, int Index);

class TinfoDataModule : public QObject {
    Q_OBJECT
public:
    explicit TinfoDataModule(QObject *Owner = nullptr);

    // Empties Tree and fills it from DBFilesPath + "info/"; true when it holds a node afterwards.
    bool LoadInfoTree(QTreeWidget *Tree);
    // Adds the group of one sub-folder (Dir ends with "/").
    void ScanDir(const QString &Dir);
    // Opens every unread message of the tree in the viewer, in tree order.
    void ShowUnreadInfo();
    // Shows one message in a new viewer (modal); false when nothing could be shown.
    bool ShowInfoFile(const TInfoItem &Item);

private:
    QTreeWidget *FTree = nullptr;
};

extern TinfoDataModule *infoDataModule;
