// Update: installs the downloaded update archive and starts the new version of the main program.
#include "updater/UpdateUnit.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::fputs("Updating... ", stdout);
    std::fflush(stdout);
    TUpdateSettings settings;
    settings.Dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    settings.PublicKey = UpdatePublicKey(TOLVARO_UPDATE_PUBLIC_KEY);
    return TUpdater(settings).Run();
}
