// A splitter whose panel sizes are kept in forms.ini with the grid layouts of its window.
#pragma once
#include "core/FormsStorage.h"

#include <QSplitter>

class TStoredSplitter : public QSplitter, public TStoredLayout {
    Q_OBJECT
public:
    explicit TStoredSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Stored as "<size>,<size>,..." under the splitter's objectName() in the window's section; a
    // value that does not fit the panels is ignored.
    void SaveLayout(TFormsStorage &storage, const QString &section) const override;
    void RestoreLayout(const TFormsStorage &storage, const QString &section) override;
};
