/*
 * Saves the sizes of a splitter's parts, restores them when they fit, and gives room to parts that
 * become visible at zero size. The object name is the storage key, so it has to be set before
 * saving or restoring. Reopening needs no caller: childEvent watches each added widget, and its
 * show event queues OpenShutParts.
 */
#include "core/grid/StoredSplitter.h"

#include <QChildEvent>
#include <QStringList>

TStoredSplitter::TStoredSplitter(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent) {}

void TStoredSplitter::SaveLayout(TFormsStorage &storage, const QString &section) const
{
    QStringList parts;
    for (int size : sizes())
        parts << QString::number(size);
    storage.SaveValues(section, {{objectName(), parts.join(QLatin1Char(','))}});
}

void TStoredSplitter::RestoreLayout(const TFormsStorage &storage, const QString &section)
{
    const QStringList parts = storage.LoadValue(section, objectName()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A missing value splits into no parts and is rejected here as well.
    if (parts.size() != count())
        return;
    QList<int> result;
    for (const QString &part : parts) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        // A zero is a part that was hidden or dragged shut: the window's own sizes stand.
        if (!ok || size <= 0)
            return;
        result << size;
    }
    setSizes(result);
}

int TStoredSplitter::UsableSize(int index) const
{
    const QWidget *part = widget(index);
    const QSize hint = part->sizeHint().expandedTo(part->minimumSizeHint());
    return std::max(orientation() == Qt::Horizontal ? hint.width() : hint.height(), 50);
}

void TStoredSplitter::childEvent(QChildEvent *event)
{
    QSplitter::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool TStoredSplitter::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, so that the sizes are read after the splitter has handled the show event.
    if (event->type() == QEvent::Show && watched->parent() == this)
        QMetaObject::invokeMethod(this, &TStoredSplitter::OpenShutParts, Qt::QueuedConnection);
    return QSplitter::eventFilter(watched, event);
}

void TStoredSplitter::OpenShutParts()
{
    if (!isVisible())
        return;
    QList<int> now = sizes();
    bool changed = false;
    for (int i = 0; i < count(); ++i) {
        if (now[i] > 0 || !widget(i)->isVisible())
            continue;
        const auto largest = std::max_element(now.begin(), now.end());
        // At most half of the largest part is taken: with sizes 0, 400, 200 and a usable size of
        // 250, the result is 200, 200, 200.
        const int give = std::min(UsableSize(i), *largest / 2);
        if (give <= 0)
            continue;
        *largest -= give;
        now[i] = give;
        changed = true;
    }
    if (changed)
        setSizes(now);
}
