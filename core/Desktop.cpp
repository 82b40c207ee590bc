/*
 * Hands files, folders and web addresses to the desktop, and text to the clipboard. Both opening
 * functions trim their text, build a URL from it and check that URL, then meet in OpenUrl, which
 * calls the replacement opener when one is set and the library's handler otherwise. A target that
 * fails its check is logged and returns early, so no handler is started for it. The opener is
 * shared by the whole process and stays in force until SetUrlOpener is called again.
 */
#include "core/Desktop.h"

#include "core/GlobalVarsUnit.h"
#include "core/Processes.h"
#include "core/Strings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

std::function<bool(const QUrl &)> &UrlOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

// Opens a URL with the desktop's handler, reporting a failure under Function.
bool OpenUrl(const QString &Function, const QString &S, const QUrl &Url)
{
    // The desktop's handler is started by the library: it is to inherit none of our descriptors.
    if (!UrlOpener())
        CloseDescriptorsOnExec();
    const bool opened = UrlOpener() ? UrlOpener()(Url) : QDesktopServices::openUrl(Url);
    if (!opened)
        LogHelperError(Function,
                       QStringLiteral("(") + S +
                           QStringLiteral(") There is no application associated with the given filename extension."),
                       true);
    return opened;
}

} // namespace

void OpenExplorerUrel(const QString &S)
{
    const QString target = Trim(S);
    QUrl url;
    // Existing paths are tried before URL parsing, since a file name may hold characters such as
    // "#" or ":" that mean something else in a URL.
    if (QFileInfo::exists(target)) {
        url = QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    } else {
        url = QUrl(target, QUrl::StrictMode);
        // No scheme, a drive letter or a missing local file: a file that is not there.
        if (!url.isValid() || url.scheme().size() <= 1 ||
            (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))) {
            LogHelperError(QStringLiteral("OpenExplorerUrel"),
                           QStringLiteral("(") + target + QStringLiteral(") The specified file was not found."), true);
            return;
        }
    }
    OpenUrl(QStringLiteral("OpenExplorerUrel"), target, url);
}

bool OpenWebUrl(const QString &S)
{
    const QString target = Trim(S);
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test also refuses "http:page", whose scheme alone would pass.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogHelperError(QStringLiteral("OpenWebUrl"),
                       QStringLiteral("(") + target + QStringLiteral(") Открываются только адреса http и https."),
                       true);
        return false;
    }
    return OpenUrl(QStringLiteral("OpenWebUrl"), target, url);
}

void SetUrlOpener(std::function<bool(const QUrl &)> Opener) { UrlOpener() = std::move(Opener); }

void CopyToClipboard(const QString &S)
{
    // The cast gives null for a console application and when no application object exists yet; the
    // clipboard needs a GUI one.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(S);
}
