#include "core/ApplicationUnit.h"

#include "core/Dialogs.h"

#include <stdexcept>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleException(std::runtime_error("Unknown error"));
    }
    return false;
}

void TApplication::HandleException(const std::exception &e)
{
    Dialogs::ShowError(QString::fromUtf8(e.what()));
}
