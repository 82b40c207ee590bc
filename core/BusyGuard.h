// Marks a window or module busy for the life of the guard. A window refuses to close while it or
// anything it owns is busy; guards nest, and a target destroyed first is simply forgotten.
#pragma once
#include <QPointer>

class QObject;

class TBusyGuard {
public:
    explicit TBusyGuard(QObject *Target);
    ~TBusyGuard();
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;

    // Target or one of its children (at any depth) is inside a guard.
    static bool IsBusy(const QObject *Target);

private:
    QPointer<QObject> FTarget;
};
