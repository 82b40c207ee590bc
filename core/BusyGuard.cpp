#include "core/BusyGuard.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QThread>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWindow>
#include <deque>
#include <memory>

namespace {

const char *const BusyProperty = "tolvaroBusy";

int BusyCount(const QObject *Object)
{
    return Object->property(BusyProperty).toInt();
}

// Loads under way on the user-interface thread, and what had the keyboard focus when the first began.
int LoadDepth = 0;
QPointer<QObject> LoadFocus;

bool OnInterfaceThread()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A key on its way to the field that had the focus before the load and has it still: at its window first,
// which hands it on to that field.
bool TypedOn(const QObject *Watched)
{
    return LoadFocus && QGuiApplication::focusObject() == LoadFocus &&
           (Watched == LoadFocus || Watched == QGuiApplication::focusWindow());
}

// A key typed on into the field being typed in, held back until the load is over: delivered while the
// queue is emptied, it could open a box that the dropping would leave without keys.
struct THeldKey {
    QPointer<QObject> Target;
    QPointer<QObject> Focus;
    std::unique_ptr<QEvent> Event;
};
std::deque<THeldKey> HeldKeys;
bool DeliveringHeld = false;
int Dropping = 0; // queues of loads that ended being emptied

void DeliverHeldKeys()
{
    if (DeliveringHeld || Dropping > 0 || LoadDepth > 0)
        return; // the load that holds them delivers them when it ends
    DeliveringHeld = true;
    // A key may open a box or start another load; the keys after it wait for it, in their order.
    while (!HeldKeys.empty() && LoadDepth == 0) {
        THeldKey held = std::move(HeldKeys.front());
        HeldKeys.pop_front();
        if (held.Target && held.Focus && QGuiApplication::focusObject() == held.Focus)
            QCoreApplication::sendEvent(held.Target, held.Event.get());
    }
    DeliveringHeld = false;
}

// Takes the user's input away while what was queued during a load is delivered, but for the keys typed on
// into the field being typed in, which are held until the load is over. A box shown meanwhile (raised by
// what ran then) takes its input as usual.
class TInputDrop : public QObject {
public:
    TInputDrop()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (window->isVisible())
                FShown.append(window);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            break;
        default:
            return false;
        }
        // Qt keeps the input from the windows a box blocks.
        if (QWindow *box = QGuiApplication::modalWindow(); box && !FShown.contains(box))
            return false;
        if ((Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) && TypedOn(Watched))
            HeldKeys.push_back({Watched, LoadFocus, std::unique_ptr<QEvent>(Event->clone())});
        return true;
    }

private:
    QList<QPointer<QWindow>> FShown;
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
        LoadFocus = QGuiApplication::focusObject();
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
        ++Dropping;
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        --Dropping;
        QCoreApplication::instance()->removeEventFilter(&drop);
        LoadFocus = nullptr;
        QGuiApplication::restoreOverrideCursor();
        FGuard.reset();
        if (!HeldKeys.empty())
            QTimer::singleShot(0, QCoreApplication::instance(), DeliverHeldKeys);
        return;
    }
    FGuard.reset();
}
