/*
 * Refuses a second running copy after a single TryLock, with the stderr text converted to the
 * locale's 8-bit encoding.
 */
#include "shell/SingleInstance.h"

#include "core/Dialogs.h"

#include <cstdio>

bool StartSingleInstance(TSingleInstance &Lock, bool Quiet)
{
    if (Lock.TryLock())
        return true;
    const QString text = QStringLiteral("Программа уже запущена");
    if (Quiet)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    else
        Dialogs::ShowError(text);
    return false;
}
