/*
 * Gives docked work windows their show, hide, cover and keyboard behaviour, and builds their
 * actions and buttons. FShown tracks the docking state apart from Qt's visibility: the show and
 * hide events compare the two and fire OnShown or OnClosed only on a real change. Covering hides
 * the widget while leaving FShown set, so the callbacks stay quiet. Focus is moved by a queued
 * call, after a show or an uncover.
 */
#include "core/DockedForm.h"

#include "core/GlobalVarsUnit.h"
#include "core/MainWindow.h"
#include "core/FormsStorage.h"

#include <QAbstractItemView>
#include <QAction>
#include <QColor>
#include <QHBoxLayout>
#include <QToolButton>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

QAction *NewAction(QWidget *Owner, const QString &Name, const QString &Caption, const QString &Hint,
                   std::function<void()> OnExecute)
{
    auto *a = new QAction(Caption, Owner);
    // A button shows its action's text without a trailing "...": a caption of dots alone stays whole.
    if (!Caption.isEmpty() && QString(Caption).remove(QLatin1Char('.')).isEmpty())
        a->setIconText(Caption);
    a->setObjectName(Name);
    a->setToolTip(Hint);
    // Owner is both the action's parent and the connection's context, so the handler cannot run
    // once Owner is gone.
    QObject::connect(a, &QAction::triggered, Owner, [run = std::move(OnExecute)] { run(); });
    return a;
}

QHBoxLayout *ActionButtonRow(const QList<QAction *> &Actions)
{
    // Neither the row nor its buttons have a parent yet; the caller must put the row into a
    // widget's layout, which then adopts them.
    auto *row = new QHBoxLayout;
    for (QAction *a : Actions) {
        auto *b = new QToolButton;
        b->setObjectName(QStringLiteral("Button") + a->objectName());
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setDefaultAction(a);
        row->addWidget(b);
    }
    row->addStretch();
    return row;
}

void BlinkButton(QWidget *Button, bool &On)
{
    if (!GlobalVars || !GlobalVars->BlinkingEnabled) {
        // The style is cleared only if the highlight was on, so idle ticks do not restyle the
        // button.
        if (On) {
            On = false;
            Button->setStyleSheet(QString());
        }
        return;
    }
    On = !On;
    if (On) {
        // BlinkingColor is kept as 00BBGGRR.
        const int c = GlobalVars->BlinkingColor;
        // The low byte is red: 0x0000FF gives (255, 0, 0), written as "#ff0000".
        const QColor color(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        Button->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; }").arg(color.name()));
    } else {
        Button->setStyleSheet(QString());
    }
}

TDockedForm::TDockedForm(QWidget *Owner, QWidget *Parent) : QWidget(Parent), TDataWindow(this), FOwner(Owner)
{
    setWindowFlags(Qt::Widget);
    // An explicit hide before joining the layout keeps a visible parent from showing the form by
    // itself.
    hide();
    if (Parent && Parent->layout())
        Parent->layout()->addWidget(this);
}

TDockedForm::~TDockedForm()
{
    if (FShown) {
        // Cleared first, so IsShownDocked() is already false inside the callback. The derived
        // window's part is destroyed by then, so OnClosed must not rely on it.
        FShown = false;
        if (OnClosed)
            OnClosed();
    }
}

void TDockedForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A parent that comes back (restored from minimised) shows its children again: not a new show.
    if (FShown)
        return;
    FShown = true;
    // The caption is set before OnShown, so the callback can still replace it.
    if (!CaptionSection.isEmpty())
        SetMainCaption(CaptionSection);
    if (OnShown)
        OnShown();
    FocusKeys();
}

void TDockedForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only an explicit hide counts; a hidden parent hides its children without hiding them.
    if (!FShown || !isHidden() || FCovered)
        return;
    FShown = false;
    if (OnClosed)
        OnClosed();
}

void TDockedForm::SetCovered(bool Covered)
{
    if (Covered == FCovered)
        return;
    // Must be set before setVisible, because hideEvent reads it to tell covering from closing.
    FCovered = Covered;
    setVisible(!Covered);
    // showEvent returns early here, as FShown is still set, so the focus has to be requested
    // separately.
    if (!Covered)
        FocusKeys();
}

void TDockedForm::keyPressEvent(QKeyEvent *event)
{
    // With no action, a disabled one or a modifier held, Escape goes on to the default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && EscapeAction &&
        EscapeAction->isEnabled()) {
        EscapeAction->trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget *TDockedForm::KeysWidget() const
{
    auto *self = const_cast<TDockedForm *>(this);
    // The focus chain is a ring through the whole top-level window: it ends on coming back to the
    // form, and widgets outside the form are skipped.
    for (QWidget *w = self->nextInFocusChain(); w && w != self; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w))
            continue;
        // A grid of the kit: a view that keeps its layout.
        if (auto *grid = qobject_cast<QAbstractItemView *>(w);
            grid && dynamic_cast<TStoredLayout *>(w) && grid->isVisibleTo(self) && grid->isEnabled())
            return grid;
    }
    return nullptr;
}

void TDockedForm::FocusKeysNow()
{
    // The form may have been hidden or covered between the request and this call.
    if (!isVisible())
        return;
    QWidget *w = KeysWidget();
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    // The default KeysWidget() returns only grids, so this serves overrides that name an input
    // line; typing then replaces its text.
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    if (auto *grid = qobject_cast<QAbstractItemView *>(w); grid && grid->currentIndex().isValid())
        grid->scrollTo(grid->currentIndex());
}

void TDockedForm::FocusKeys()
{
    // Passing this as the context drops the pending call if the form is destroyed first.
    QTimer::singleShot(0, this, [this] { FocusKeysNow(); });
}

QToolButton *AddToolBarButton(QToolBar *Bar, const char *Name, const QString &Caption, QStyle::StandardPixmap Picture)
{
    // The bar is the parent and frees the button; the caller uses the returned pointer to connect
    // it.
    auto *button = new QToolButton(Bar);
    button->setObjectName(QLatin1String(Name));
    button->setText(Caption);
    button->setIcon(Bar->style()->standardIcon(Picture));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    Bar->addWidget(button);
    return button;
}
