// Search as you type over a grid: the typed characters locate the first row whose search field
// begins with them (case-insensitively), shown for a moment in a large hint beside the column.
#pragma once
#include "core/grid/DBGrid.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTimer;

class TQoGrigSearch : public QObject {
    Q_OBJECT
public:
    explicit TQoGrigSearch(QObject *owner = nullptr);
    ~TQoGrigSearch() override; // gives the grid its previous key handler back

    TDBGrid *DBGridEh() const { return FGrid; }
    // Hooks the grid's key presses (the grid must not be null); a grid set before stays hooked.
    void SetDBGridEh(TDBGrid *grid);

    QString SearchFieldName;
    bool NoSearchNumber = false; // digits are not search characters

    int SearchInterval() const;
    void SetSearchInterval(int ms);
    int CloseHintInterval() const;
    void SetCloseHintInterval(int ms);

    // Whether a typed character counts for the search.
    bool IsSearchChar(QChar key) const;

    QString SearchText() const { return FSearchText; }
    QTimer *SearchTimer() const { return FSearchTimer; }
    QTimer *HintTimer() const { return FHintTimer; }
    // The hint window, once created (owned by the grid).
    QLabel *HintWindow() const { return FHint; }
    bool HintVisible() const;

    // Handlers (public for the timers and the grid hook).
    void GridKeyPress(QObject *sender, QChar &key);
    void SearchTimerTimer();
    void HintTimerTimer();
    void ShowHint(const QString &text);

private:
    QTimer *FSearchTimer;
    QTimer *FHintTimer;
    QString FSearchText;
    std::function<void(QObject *, QChar &)> FPreviousKeyPress;
    QPointer<TDBGrid> FGrid;
    QPointer<QLabel> FHint;
};
