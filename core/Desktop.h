// What is handed to the desktop: documents, folders and web addresses to open, and the clipboard.
// Failures go to the error log under "GlobalVarsUnit" and are shown.
#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Opens a document, folder or address with the desktop's handler; failures are logged and shown.
void OpenExplorerUrel(const QString &S);
// Opens an address taken from received data: only http and https; anything else is logged, shown and refused.
bool OpenWebUrl(const QString &S);
// Replaces the desktop's URL handler (tests); an empty function restores it.
void SetUrlOpener(std::function<bool(const QUrl &)> Opener);

// Puts S on the clipboard as plain text; silently does nothing without a GUI application.
void CopyToClipboard(const QString &S);
