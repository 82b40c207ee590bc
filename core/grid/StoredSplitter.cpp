#include "core/grid/StoredSplitter.h"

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
    if (parts.size() != count())
        return;
    QList<int> result;
    for (const QString &part : parts) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (!ok || size < 0)
            return;
        result << size;
    }
    setSizes(result);
}
