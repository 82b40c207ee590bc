// A splitter whose pane sizes are kept in forms.ini with the window's other layouts
// (key "<objectName>.Sizes", the sizes joined by ",").
#pragma once
#include "core/FormsStorage.h"

#include <QSplitter>

class TStoredSplitter : public QSplitter, public TStoredLayout {
    Q_OBJECT
public:
    explicit TStoredSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    void SaveLayout(TFormsStorage &storage, const QString &section) const override;
    // Stored sizes of another pane count, or not numbers, are ignored.
    void RestoreLayout(const TFormsStorage &storage, const QString &section) override;
};
