#include "core/ApplicationUnit.h"

#include "core/Dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <stdexcept>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    Dialogs::InstallQtDialogs();
    InstallQtTranslations();
}

QTranslator *TApplication::InstallQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleException(std::runtime_error("Неизвестная ошибка"));
    }
    return false;
}

void TApplication::HandleException(const std::exception &e)
{
    Dialogs::ShowError(QString::fromUtf8(e.what()));
}
