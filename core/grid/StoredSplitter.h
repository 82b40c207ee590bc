// A splitter whose panel sizes are kept in forms.ini with the grid layouts of its window.
#pragma once
#include "core/FormsStorage.h"

#include <QSplitter>

class TStoredSplitter : public QSplitter, public TStoredLayout {
    Q_OBJECT
public:
    explicit TStoredSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Stored as "<size>,<size>,..." under the splitter's objectName() in the window's section; a
    // value that does not fit the panels is ignored, and so is one with a zero: a part that was hidden
    // (or dragged shut) when its window closed comes back at the size its window gives it.
    void SaveLayout(TFormsStorage &storage, const QString &section) const override;
    void RestoreLayout(const TFormsStorage &storage, const QString &section) override;

protected:
    // A part that shows at zero size gets a usable one, taken from the largest part.
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The size a part comes back at: what it asks for.
    int UsableSize(int index) const;
    void OpenShutParts();
};
