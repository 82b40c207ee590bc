/*
 * Gathers the characters typed in a grid into a search text and moves the grid's dataset to a row
 * that begins with it. GridKeyPress extends or clears the text, shows it in the hint and starts
 * the search timer, whose tick does the locating and cuts the text down to what was found. Showing
 * a text also restarts the hint timer; its tick hides the hint and empties the text, so typing
 * after a pause begins a new search. Both timers repeat by nature, and their handlers stop them to
 * get one tick per start.
 */
#include "core/grid/QoGrigSearch.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TQoGrigSearch::TQoGrigSearch(QObject *owner)
    : QObject(owner), FSearchTimer(new QTimer(this)), FHintTimer(new QTimer(this))
{
    FSearchTimer->setInterval(500);
    FHintTimer->setInterval(1500);
    connect(FSearchTimer, &QTimer::timeout, this, &TQoGrigSearch::SearchTimerTimer);
    connect(FHintTimer, &QTimer::timeout, this, &TQoGrigSearch::HintTimerTimer);
}

TQoGrigSearch::~TQoGrigSearch()
{
    // FGrid becomes null if the grid is destroyed first, and then there is no handler to give
    // back.
    if (FGrid)
        FGrid->OnKeyPress = FPreviousKeyPress;
}

void TQoGrigSearch::SetDBGridEh(TDBGrid *grid)
{
    if (!grid)
        return;
    FGrid = grid;
    FPreviousKeyPress = grid->OnKeyPress;
    // A grid hooked before another one keeps this handler; once the component is gone it
    // falls back to the grid's own handler instead of calling a destroyed object.
    grid->OnKeyPress = [self = QPointer<TQoGrigSearch>(this), previous = FPreviousKeyPress](QObject *sender,
                                                                                           QChar &key) {
        if (self)
            self->GridKeyPress(sender, key);
        else if (previous)
            previous(sender, key);
    };
}

int TQoGrigSearch::SearchInterval() const
{
    return FSearchTimer->interval();
}

void TQoGrigSearch::SetSearchInterval(int ms)
{
    FSearchTimer->setInterval(ms);
}

int TQoGrigSearch::CloseHintInterval() const
{
    return FHintTimer->interval();
}

void TQoGrigSearch::SetCloseHintInterval(int ms)
{
    FHintTimer->setInterval(ms);
}

bool TQoGrigSearch::IsSearchChar(QChar key) const
{
    static const QString signs = QStringLiteral(" !\u2116;%:?*()_+/#$^&[]{}<>\\.,-@\"");
    const QChar c = key.toLower();
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        return true;
    // The letter U+0451 lies outside the run from U+0430 to U+044F and needs its own test.
    // Capitals were already folded by toLower.
    if ((c >= QChar(0x0430) && c <= QChar(0x044F)) || c == QChar(0x0451))
        return true;
    // A refused digit does more than get skipped: GridKeyPress clears the text on any key that is
    // not a search character.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return !NoSearchNumber;
    return signs.contains(c);
}

void TQoGrigSearch::GridKeyPress(QObject *sender, QChar &key)
{
    TIBDataSet *ds = FGrid ? FGrid->DataSet() : nullptr;
    if (ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert))
        return;
    // A blank begins no search: Space never moves the current row.
    if (IsSearchChar(key) && !(key == QLatin1Char(' ') && FSearchText.isEmpty())) {
        FSearchText += key;
        // The search thus runs one interval after the first key, not after the last: at 500 ms,
        // keys typed at 0, 200 and 400 ms are located together.
        if (!FSearchTimer->isActive())
            FSearchTimer->start(); // a running timer is not restarted
    } else {
        FSearchText.clear();
    }
    ShowHint(FSearchText);
    if (FPreviousKeyPress)
        FPreviousKeyPress(sender, key);
}

void TQoGrigSearch::SearchTimerTimer()
{
    FSearchTimer->stop();
    TIBDataSet *ds = FGrid ? FGrid->DataSet() : nullptr;
    // The dataset may have been closed or put into editing since the key was pressed, so its state
    // is checked again before the row is moved.
    if (!ds || !ds->Active() || !ds->FindField(SearchFieldName) || ds->State() != TDataSetState::dsBrowse)
        return;
    // The longest prefix of the typed text that some row begins with; empty matches the first row.
    while (!ds->Locate(SearchFieldName, FSearchText, loCaseInsensitive | loPartialKey) && !FSearchText.isEmpty())
        FSearchText.chop(1);
    // The hint shows what is left: if no row begins with "abx" but one does with "ab", the text is
    // now "ab", and the next key extends that.
    ShowHint(FSearchText);
}

void TQoGrigSearch::HintTimerTimer()
{
    FHintTimer->stop();
    FSearchText.clear();
    if (FHint)
        FHint->hide();
}

bool TQoGrigSearch::HintVisible() const
{
    return FHint && FHint->isVisible();
}

void TQoGrigSearch::ShowHint(const QString &text)
{
    // Stopped first, so that a tick due from the previous text cannot close the new hint.
    FHintTimer->stop();
    if (text.isEmpty()) {
        if (FHint)
            FHint->hide();
        return;
    }
    if (!FGrid)
        return;
    if (!FHint) {
        FHint = new QLabel(FGrid, Qt::ToolTip);
        QFont f = FHint->font();
        f.setBold(true);
        f.setPointSize(14);
        FHint->setFont(f);
        FHint->setFrameShape(QFrame::Box);
        FHint->setAutoFillBackground(true);
        FHint->setMargin(2);
    }
    FHint->hide();
    // Beside the search column, just below the current row.
    int x = 12 - FGrid->horizontalHeader()->offset();
    // Adds up the visible columns before the search column. With widths 40 and 100 before it and a
    // scroll offset of 30, x is 12 - 30 + 140 = 122.
    for (int c = 0; c < FGrid->ColumnCount(); ++c) {
        if (FGrid->Column(c).FieldName.compare(SearchFieldName, Qt::CaseInsensitive) == 0)
            break;
        if (!FGrid->isColumnHidden(c))
            x += FGrid->columnWidth(c);
    }
    const int row = std::max(FGrid->CurrentRow(), 0);
    const int y = FGrid->rowViewportPosition(row) + FGrid->rowHeight(row) + 1;
    FHint->setText(text);
    FHint->adjustSize();
    QScreen *screen = FGrid->screen();
    if (screen && FHint->width() > screen->geometry().width())
        FHint->resize(screen->geometry().width(), FHint->height());
    // The label is a window of its own, so the position inside the viewport has to become a screen
    // position.
    FHint->move(FGrid->viewport()->mapToGlobal(QPoint(x, y)));
    FHint->show();
    FHintTimer->start();
}
