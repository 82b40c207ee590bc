/*
 * Builds the four mail folder paths of a supplier from its mailbox name, finds the rejected folder
 * from an incoming one, and creates folders that are missing.
 */
#include "exchange/SupplierFolders.h"

#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"

#include <QDir>
#include <QFileInfo>

TSupplierFolders SupplierFolders(const QString &InMailBox, QString *Error)
{
    const QString name = Trim(InMailBox);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        if (Error)
            *Error = QStringLiteral("Недопустимое имя каталога входящей почты (") + name + QLatin1Char(')');
        return {};
    }
    // AppPath has to end in a slash, because "imp/" is appended directly.
    const QString base = (GlobalVars ? GlobalVars->AppPath : ProgramFolder()) + QStringLiteral("imp/") + name;
    return {base + QStringLiteral("/in/"), base + QStringLiteral("/copy/"), base + QStringLiteral("/arh/"),
            base + QStringLiteral("/rejected/")};
}

QString RejectedFolder(const QString &InFolder)
{
    // cleanPath drops the trailing slash; without that, path() would return the in folder itself
    // instead of its parent.
    return QFileInfo(QDir::cleanPath(InFolder)).path() + QStringLiteral("/rejected/");
}

bool MakeFolders(const QStringList &Folders, QString &Error)
{
    for (const QString &folder : Folders) {
        if (folder.isEmpty() || QFileInfo(folder).isDir())
            continue;
        // mkpath also creates missing parents. Folders made before a failure stay.
        if (!QDir().mkpath(folder)) {
            Error = QStringLiteral("Не удалось создать каталог ") + folder;
            return false;
        }
    }
    return true;
}
