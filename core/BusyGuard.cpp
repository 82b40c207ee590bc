#include "core/BusyGuard.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QThread>
#include <QVariant>

namespace {

const char *const BusyProperty = "tolvaroBusy";

int BusyCount(const QObject *Object)
{
    return Object->property(BusyProperty).toInt();
}

// Loads under way on the user-interface thread.
int LoadDepth = 0;

bool OnInterfaceThread()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Takes the user's input away while what was queued during a load is delivered.
class TInputDrop : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

TBusyGuard::TBusyGuard(QObject *Target) : FTarget(Target)
{
    if (Target)
        Target->setProperty(BusyProperty, BusyCount(Target) + 1);
}

TBusyGuard::~TBusyGuard()
{
    if (!FTarget)
        return;
    const int count = BusyCount(FTarget) - 1;
    FTarget->setProperty(BusyProperty, count > 0 ? QVariant(count) : QVariant());
}

bool TBusyGuard::IsBusy(const QObject *Target)
{
    if (!Target)
        return false;
    if (BusyCount(Target) > 0)
        return true;
    for (const QObject *child : Target->children())
        if (IsBusy(child))
            return true;
    return false;
}

TBusyLoad::TBusyLoad(QObject *Target) : FGuard(std::in_place, Target)
{
    if (!OnInterfaceThread())
        return;
    FCounted = true;
    if (LoadDepth++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Shown before the work holds the thread.
        QGuiApplication::sync();
    }
}

TBusyLoad::~TBusyLoad() { Finish(); }

void TBusyLoad::Finish()
{
    if (!FGuard)
        return;
    if (FCounted && --LoadDepth == 0) {
        // What the user did meanwhile waits in the queues: delivered now, it reaches nobody. The target
        // stays busy until then, so that a request to close it made meanwhile is refused too.
        TInputDrop drop;
        QCoreApplication::instance()->installEventFilter(&drop);
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(&drop);
        QGuiApplication::restoreOverrideCursor();
    }
    FGuard.reset();
}
