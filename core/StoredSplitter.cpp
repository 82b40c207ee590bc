/*
 * Writes a splitter's pane sizes as one text value and applies them again. Both ways build the key
 * from objectName(), so the name must be set before either call and stay the same between runs.
 */
#include "core/StoredSplitter.h"

TStoredSplitter::TStoredSplitter(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent) {}

void TStoredSplitter::SaveLayout(TFormsStorage &storage, const QString &section) const
{
    QStringList sizes;
    for (int size : QSplitter::sizes())
        sizes << QString::number(size);
    storage.SaveValues(section, {{objectName() + QStringLiteral(".Sizes"), sizes.join(QLatin1Char(','))}});
}

void TStoredSplitter::RestoreLayout(const TFormsStorage &storage, const QString &section)
{
    const QStringList items = storage.LoadValue(section, objectName() + QStringLiteral(".Sizes"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The panes must already be added, since their number is compared here.
    if (items.size() != count())
        return;
    // Sizes are gathered first and applied together, so "200,x" leaves both panes as they were.
    QList<int> sizes;
    for (const QString &item : items) {
        bool ok = false;
        const int size = item.trimmed().toInt(&ok);
        if (!ok || size < 0)
            return;
        sizes << size;
    }
    setSizes(sizes);
}
