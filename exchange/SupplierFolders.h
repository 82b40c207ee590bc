// Where a supplier's received files live: imp/<INMAILBOX>/ below the program folder, with in/ (what
// the dispatcher takes in), copy/ (a copy of every mail attachment), arh/ (whole messages) and
// rejected/ (files that can never be stored). Every part of the exchange takes its folders from here.
#pragma once
#include <QString>
#include <QStringList>

struct TSupplierFolders {
    QString In, Copy, Arh, Rejected; // each ending in "/"; all empty for a refused name
    bool IsValid() const { return !In.isEmpty(); }
};

// The folders of a supplier's INMAILBOX (trimmed). None when the name is empty or not a plain folder
// name (a separator, "." or ".."): it would lead outside imp/. Error then says so.
TSupplierFolders SupplierFolders(const QString &InMailBox, QString *Error = nullptr);
// The rejected/ folder beside an incoming folder: imp/<box>/in/ gives imp/<box>/rejected/.
QString RejectedFolder(const QString &InFolder);
// Makes the folders that are missing (empty entries are skipped); false with Error naming the first
// that could not be made.
bool MakeFolders(const QStringList &Folders, QString &Error);
