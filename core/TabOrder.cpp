#include "core/TabOrder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTextEdit>
#include <algorithm>

namespace {

const char *const RootProperty = "readingOrderRoot";

bool IsRoot(const QWidget *w) { return w->property(RootProperty).toBool(); }

// A control whose inner widgets (a spin box's line, a line's clear button, a grid's cell editor) are
// its own business, not stops of their own.
bool IsWhole(const QWidget *w)
{
    if (qobject_cast<const QAbstractScrollArea *>(w))
        return !qobject_cast<const QScrollArea *>(w);
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTabBar *>(w) ||
           qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSlider *>(w);
}

bool IsControl(const QWidget *w)
{
    if (!w->isEnabled())
        return false;
    // Every button is reached, a tool bar's too (they take no focus by a click).
    if (qobject_cast<const QAbstractButton *>(w))
        return true;
    if (!(w->focusPolicy() & Qt::TabFocus))
        return false;
    // A widget that hands its focus on is reached as the widget it hands it to, unless that is a part of it.
    return !w->focusProxy() || IsWhole(w);
}

struct TBlock {
    QRect Rect;
    QList<QWidget *> Controls;
};

bool RowsMeet(const QRect &a, const QRect &b)
{
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    return overlap > 0 && 2 * overlap >= std::max(1, std::min(a.height(), b.height()));
}

bool ColumnsMeet(const QRect &a, const QRect &b)
{
    return std::min(a.right(), b.right()) >= std::max(a.left(), b.left());
}

// The groups of blocks linked by Meet, each in the order of the blocks given.
QList<QList<TBlock>> Groups(const QList<TBlock> &Blocks, bool (*Meet)(const QRect &, const QRect &))
{
    QList<int> group(Blocks.size(), -1);
    int groups = 0;
    for (qsizetype i = 0; i < Blocks.size(); ++i) {
        if (group[i] >= 0)
            continue;
        group[i] = groups;
        QList<qsizetype> open{i};
        while (!open.isEmpty()) {
            const qsizetype at = open.takeLast();
            for (qsizetype j = 0; j < Blocks.size(); ++j)
                if (group[j] < 0 && Meet(Blocks[at].Rect, Blocks[j].Rect)) {
                    group[j] = groups;
                    open << j;
                }
        }
        ++groups;
    }
    QList<QList<TBlock>> result(groups);
    for (qsizetype i = 0; i < Blocks.size(); ++i)
        result[group[i]] << Blocks[i];
    return result;
}

QRect Bounds(const QList<TBlock> &Blocks)
{
    QRect r;
    for (const TBlock &b : Blocks)
        r |= b.Rect;
    return r;
}

// Rows top to bottom; in a row, blocks left to right, where blocks beside a taller one stand in a
// column of their own that is read down before the next column.
QList<TBlock> Read(const QList<TBlock> &Blocks)
{
    if (Blocks.size() <= 1)
        return Blocks;
    QList<QList<TBlock>> rows = Groups(Blocks, RowsMeet);
    std::stable_sort(rows.begin(), rows.end(), [](const QList<TBlock> &a, const QList<TBlock> &b) {
        const QRect ra = Bounds(a), rb = Bounds(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    QList<TBlock> result;
    for (QList<TBlock> &row : rows) {
        QList<QList<TBlock>> columns = Groups(row, ColumnsMeet);
        if (columns.size() == 1) {
            std::stable_sort(row.begin(), row.end(), [](const TBlock &a, const TBlock &b) {
                return a.Rect.top() != b.Rect.top() ? a.Rect.top() < b.Rect.top() : a.Rect.left() < b.Rect.left();
            });
            result << row;
            continue;
        }
        std::stable_sort(columns.begin(), columns.end(), [](const QList<TBlock> &a, const QList<TBlock> &b) {
            return Bounds(a).left() < Bounds(b).left();
        });
        for (const QList<TBlock> &column : columns)
            result << Read(column);
    }
    return result;
}

// The controls inside Parent in reading order, each container read as a whole where it stands.
QList<QWidget *> ControlsIn(const QWidget *Parent)
{
    QList<TBlock> blocks;
    for (QObject *o : Parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || w->isHidden() || IsRoot(w))
            continue;
        TBlock b{w->geometry(), {}};
        if (IsControl(w))
            b.Controls << w;
        if (!IsWhole(w))
            b.Controls << ControlsIn(w);
        if (!b.Controls.isEmpty())
            blocks << b;
    }
    QList<QWidget *> result;
    for (const TBlock &b : Read(blocks))
        result << b.Controls;
    return result;
}

class TTabChain : public QObject {
public:
    TTabChain(const QList<QWidget *> &Chain, QObject *Parent) : QObject(Parent)
    {
        setObjectName(QLatin1String(Name));
        for (QWidget *w : Chain)
            Members << w;
    }
    static constexpr const char *Name = "readingOrderChain";
    QList<QPointer<QWidget>> Members;
};

QWidget *ScopeOf(QWidget *From, bool MarkedOnly)
{
    for (QWidget *w = From; w; w = w->parentWidget()) {
        if (IsRoot(w))
            return w;
        if (w->isWindow())
            return MarkedOnly ? nullptr : w;
    }
    return nullptr;
}

// Tab and Shift+Tab of every marked window, before the control itself takes them (a date field
// would step its sections, a grid its cells). A grid's cell editor is left to the grid, which ends
// the edit and then leaves.
class TReadingOrderKeys : public QObject {
protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(Event);
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        auto *w = static_cast<QWidget *>(Watched);
        if (w->window()->windowType() == Qt::Popup || !ScopeOf(w, true))
            return false;
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *view = qobject_cast<QAbstractItemView *>(p); view && view->viewport()->isAncestorOf(w))
                return false;
        if (auto *text = qobject_cast<QTextEdit *>(w); text && !text->isReadOnly() && !text->tabChangesFocus())
            return false;
        if (auto *text = qobject_cast<QPlainTextEdit *>(w); text && !text->isReadOnly() && !text->tabChangesFocus())
            return false;
        return FocusNextInReadingOrder(w, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    }
};

} // namespace

void UseReadingOrder(QWidget *Root)
{
    static QPointer<TReadingOrderKeys> keys;
    Root->setProperty(RootProperty, true);
    if (!keys && qApp) {
        keys = new TReadingOrderKeys;
        keys->setParent(qApp);
        qApp->installEventFilter(keys);
    }
}

QList<QWidget *> ReadingOrder(QWidget *Root)
{
    QList<QWidget *> order = ControlsIn(Root);
    for (QObject *o : Root->findChildren<QObject *>(QLatin1String(TTabChain::Name))) {
        const auto *chain = dynamic_cast<const TTabChain *>(o);
        if (!chain)
            continue;
        QList<QWidget *> members;
        qsizetype at = order.size();
        for (const QPointer<QWidget> &w : chain->Members)
            if (const qsizetype i = w ? order.indexOf(w.data()) : -1; i >= 0) {
                members << w.data();
                at = std::min(at, i);
            }
        if (members.isEmpty())
            continue;
        for (QWidget *w : members)
            order.removeOne(w);
        at = std::min(at, order.size());
        for (QWidget *w : members)
            order.insert(at++, w);
    }
    return order;
}

bool FocusNextInReadingOrder(QWidget *From, bool Next)
{
    QWidget *root = ScopeOf(From, false);
    if (!root)
        return false;
    const QList<QWidget *> order = ReadingOrder(root);
    if (order.isEmpty())
        return false;
    qsizetype at = -1;
    for (QWidget *w = From; w && w != root && at < 0; w = w->parentWidget())
        at = order.indexOf(w);
    const qsizetype n = order.size();
    const qsizetype to = at < 0 ? (Next ? 0 : n - 1) : (at + (Next ? 1 : n - 1)) % n;
    order[to]->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void KeepTabChain(const QList<QWidget *> &Chain)
{
    if (Chain.isEmpty() || !Chain.first())
        return;
    QObject *owner = Chain.first()->parentWidget() ? static_cast<QObject *>(Chain.first()->parentWidget()) : Chain.first();
    new TTabChain(Chain, owner);
}
