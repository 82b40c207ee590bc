#include "core/BusyGuard.h"

#include <QObject>
#include <QVariant>

namespace {

const char *const BusyProperty = "tolvaroBusy";

int BusyCount(const QObject *Object)
{
    return Object->property(BusyProperty).toInt();
}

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
