/*
 * Checks whether windows, their texts and print previews fit a small screen, and returns the
 * problems as readable strings; an empty list means none were found. RunInChild repeats the
 * current test in a child process on an offscreen screen of a given size, and InChild tells the
 * test which side it is on. CutTexts sends each visible widget through CheckShown, which picks a
 * check by widget type and mostly ends in CheckDrawn, where the drawn text is compared with the
 * expected one. PreviewProblems adds checks of its own to those of NotFitting. The public checks
 * first process pending events, so that layouts are settled.
 */
#include "support/ScreenFit.h"
#include "support/ChildRun.h"
#include "support/DrawnTexts.h"

#include "core/CutLabel.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

namespace SmallScreen {

namespace {
const char *const Variable = "TOLVARO_SMALL_SCREEN_CHILD";
}

// Only the presence of the variable counts, not its value.
bool InChild() { return qEnvironmentVariableIsSet(Variable); }

void RunInChild(int Width, int Height, int FontPoints)
{
    // The folder is deleted when this function returns, so the screen file exists only while
    // RunCurrentTestInChild is at work. A failed ASSERT_TRUE leaves just this function, not the
    // calling test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // At 96 dpi and a pixel ratio of 1, the given width and height are also the sizes that widgets
    // see.
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(Width)
                   .arg(Height)
                   .toUtf8());
    // Closing writes out the buffered text before the child opens the file.
    file.close();
    QList<QPair<QString, QString>> variables{
        {QString::fromLatin1(Variable), QStringLiteral("1")},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config}};
    // Zero or a negative value leaves the font size variable unset.
    if (FontPoints > 0)
        variables.append({QStringLiteral("TOLVARO_TEST_FONT_POINTS"), QString::number(FontPoints)});
    RunCurrentTestInChild(variables);
}

} // namespace SmallScreen

namespace {

QString Name(const QWidget &W)
{
    // A widget without an object name goes by its class, and the name of its window is put in
    // front if there is one: a nameless label in MainForm gives "MainForm.QLabel".
    const QString name = W.objectName().isEmpty() ? QString::fromLatin1(W.metaObject()->className()) : W.objectName();
    return W.window() && W.window() != &W && !W.window()->objectName().isEmpty() ? W.window()->objectName() + QLatin1Char('.') + name
                                                                               : name;
}

QString Plain(const QString &Text, Qt::TextFormat Format)
{
    // Tags are not drawn, so rich text is reduced to the words a user sees; AutoText is judged by
    // the same Qt guess that labels use.
    if (Format == Qt::RichText || (Format == Qt::AutoText && Qt::mightBeRichText(Text))) {
        QTextDocument doc;
        doc.setHtml(Text);
        return doc.toPlainText();
    }
    return Text;
}

QString WithoutMnemonic(QString Text)
{
    // Doubled ampersands are parked as \x01 while the single ones go: "Save && &Print" becomes
    // "Save \x01 &Print", then "Save \x01 Print", then "Save & Print".
    Text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    Text.remove(QLatin1Char('&'));
    Text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return Text;
}

// The texts W draws without its children: each inside W and none shortened with "…".
void CheckDrawn(QWidget &W, const QString &Expected, QSet<QString> &Cut)
{
    // One pixel of tolerance on each side, so that rounding of text boxes is not reported.
    const QRectF inside = QRectF(W.rect()).adjusted(-1, -1, 1, 1);
    QString drawn;
    for (const TDrawnText &t : DrawnTexts(W, false)) {
        drawn += t.Text;
        if (!inside.contains(t.Rect))
            Cut << Name(W) + QStringLiteral(": \"") + t.Text + QStringLiteral("\" drawn outside its widget");
        // An ellipsis that belongs to the expected text is no sign of shortening.
        if (t.Text.contains(QChar(0x2026)) && !Expected.contains(QChar(0x2026)))
            Cut << Name(W) + QStringLiteral(": \"") + t.Text + QStringLiteral("\" shortened");
    }
    // Text may be drawn in several pieces and lines, so blanks and line breaks are left out of the
    // comparison: "Total sum" drawn as "Total" and "sum" matches as "Totalsum". Extra drawn text
    // around it is allowed, and an empty Expected skips this comparison.
    const QString expected = QString(Expected).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    if (!expected.isEmpty() && QString(drawn).remove(QLatin1Char(' ')) != expected &&
        !QString(drawn).remove(QLatin1Char(' ')).contains(expected))
        Cut << Name(W) + QStringLiteral(": \"") + Expected + QStringLiteral("\" drawn as \"") + drawn + QLatin1Char('"');
}

void CheckShown(QWidget &Root, QSet<QString> &Cut)
{
    QList<QWidget *> widgets = Root.findChildren<QWidget *>();
    // findChildren leaves out the root itself.
    widgets.prepend(&Root);
    for (QWidget *w : std::as_const(widgets)) {
        // isVisible is also false under a hidden parent, so pages behind the current tab are
        // passed over here; CutTexts brings them to the front.
        if (!w->isVisible() || w->width() <= 0)
            continue;
        // Tested ahead of QLabel, so that intentional cutting is not reported by the plain label
        // check.
        if (auto *cut = qobject_cast<TCutLabel *>(w)) {
            // A value too long for its place is cut on purpose: the whole must show under the mouse.
            if (cut->IsCut()) {
                // The event is sent, not posted, so it has been handled by the time the tool tip
                // is read; the text is empty when no tip is shown.
                QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), cut->mapToGlobal(QPoint(2, 2)));
                QCoreApplication::sendEvent(cut, &help);
                if (QToolTip::text() != cut->text())
                    Cut << Name(*cut) + QStringLiteral(": \"") + cut->text() + QStringLiteral("\" cut, not whole under the mouse");
                QToolTip::hideText();
            } else {
                CheckDrawn(*cut, cut->text(), Cut);
            }
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            // Wrapped labels are not compared, nor are empty ones.
            if (label->wordWrap() || label->text().isEmpty())
                continue;
            CheckDrawn(*label, WithoutMnemonic(Plain(label->text(), label->textFormat())), Cut);
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // A picture button shows no text.
            auto *tool = qobject_cast<QToolButton *>(w);
            // An icon-only button without an icon does not stop here and still has its text
            // checked.
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                continue;
            // Buttons inside a tab bar are left out of the text check, though not out of the
            // caption check below.
            if (!button->text().isEmpty() && !qobject_cast<QTabBar *>(w->parentWidget()))
                CheckDrawn(*button, WithoutMnemonic(button->text()), Cut);
            // A push or tool button says what it does by a caption or a picture (an arrow is one).
            const bool pushOrTool = tool || qobject_cast<QPushButton *>(w);
            const bool arrow = tool && tool->arrowType() != Qt::NoArrow;
            if (pushOrTool && button->text().isEmpty() && button->icon().isNull() && !arrow)
                Cut << Name(*button) + QStringLiteral(": button without a caption or a picture");
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            if (!group->title().isEmpty())
                CheckDrawn(*group, WithoutMnemonic(group->title()), Cut);
        } else if (auto *bar = qobject_cast<QToolBar *>(w)) {
            // Every action of a tool bar on the bar itself, none behind its overflow button.
            for (QAction *a : bar->actions()) {
                if (!a->isVisible() || a->isSeparator())
                    continue;
                // An action can lack a widget or have a hidden one; both mean it cannot be clicked
                // on the bar.
                QWidget *button = bar->widgetForAction(a);
                if (!button || !button->isVisible())
                    Cut << Name(*bar) + QStringLiteral(": \"") + WithoutMnemonic(a->text()) +
                               QStringLiteral("\" hidden behind the tool bar's overflow");
            }
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            // Tabs are drawn in no fixed order: each title whole somewhere.
            CheckDrawn(*tabs, QString(), Cut);
            QString drawn;
            for (const TDrawnText &t : DrawnTexts(*tabs, false))
                drawn += t.Text;
            for (int i = 0; i < tabs->count(); ++i)
                if (!drawn.contains(WithoutMnemonic(tabs->tabText(i))))
                    Cut << Name(*tabs) + QStringLiteral(": tab \"") + tabs->tabText(i) + QStringLiteral("\" not drawn whole");
        }
    }
}

} // namespace

QStringList NotFitting(QWidget &Window)
{
    // Pending resize and layout events must be handled first, or the sizes read below could be
    // stale.
    QCoreApplication::processEvents();
    QStringList problems;
    const QString name = Name(Window);
    const QRect screen = Window.screen()->availableGeometry();
    const auto size = [](const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    if (Window.width() > screen.width() || Window.height() > screen.height())
        problems << name + QStringLiteral(": default size ") + size(Window.size()) + QStringLiteral(" on ") +
                        size(screen.size());
    // The larger of both minimums in each direction: 0x0 set and a hint of 900x500 give 900x500.
    // It catches a window that opens small enough but whose contents ask for more.
    const QSize least = Window.minimumSize().expandedTo(Window.minimumSizeHint());
    if (least.width() > screen.width() || least.height() > screen.height())
        problems << name + QStringLiteral(": least size ") + size(least) + QStringLiteral(" on ") + size(screen.size());
    // The frame counts too, so a title bar outside the available area is a problem even when the
    // contents fit.
    if (!screen.contains(Window.frameGeometry()))
        problems << name + QStringLiteral(": placed off the screen at %1,%2 %3x%4")
                               .arg(Window.frameGeometry().x())
                               .arg(Window.frameGeometry().y())
                               .arg(Window.frameGeometry().width())
                               .arg(Window.frameGeometry().height());
    // A fixed size in one direction is enough to be reported.
    if (Window.minimumWidth() >= Window.maximumWidth() || Window.minimumHeight() >= Window.maximumHeight())
        problems << name + QStringLiteral(": cannot be resized");
    return problems;
}

QStringList CutTexts(QWidget &Root)
{
    QCoreApplication::processEvents();
    // A set, because widgets on the current page are met from the root and again from their tab
    // page; each problem is kept once.
    QSet<QString> cut;
    CheckShown(Root, cut);
    // The pages behind the current one of every tab widget, each shown in turn.
    for (QTabWidget *tabs : Root.findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // The page just shown gets its layout before its texts are examined.
            QCoreApplication::processEvents();
            CheckShown(*tabs->widget(i), cut);
        }
        // The caller gets the window back on the page it had.
        tabs->setCurrentIndex(current);
    }
    QStringList list = cut.values();
    // A set has no fixed order; sorting makes the result repeatable.
    list.sort();
    return list;
}

QStringList PreviewProblems(QDialog &Preview, double MinZoom)
{
    QCoreApplication::processEvents();
    QStringList problems = NotFitting(Preview);
    const QRect screen = Preview.screen()->availableGeometry();
    // Less than two thirds of the screen height, in whole numbers: on 600 pixels a height of 399
    // gives 1197 < 1200 and is reported, 400 is not.
    if (Preview.height() * 3 < screen.height() * 2)
        problems << QStringLiteral("preview %1 pixels high on a screen of %2").arg(Preview.height()).arg(screen.height());
    if (auto *view = Preview.findChild<QPrintPreviewWidget *>()) {
        if (view->zoomMode() != QPrintPreviewWidget::FitToWidth)
            problems << QStringLiteral("page not fitted to the width of the view (zoom mode %1)").arg(int(view->zoomMode()));
        // The factor is 1 at full size, so a MinZoom of 0.5 asks for at least 50 %.
        if (view->zoomFactor() < MinZoom)
            problems << QStringLiteral("page shown at %1 %").arg(qRound(view->zoomFactor() * 100));
    } else {
        problems << QStringLiteral("no preview widget");
    }
    // Translated in Qt's own context, so the search finds the action in whichever language is
    // loaded.
    const QString print = WithoutMnemonic(QCoreApplication::translate("QPrintPreviewDialog", "Print"));
    bool inSight = false;
    for (QToolBar *bar : Preview.findChildren<QToolBar *>())
        for (QAction *a : bar->actions()) {
            if (WithoutMnemonic(a->text()) != print)
                continue;
            // The button's corner is converted to the coordinates of the preview, and its whole
            // rectangle must lie inside; a partly covered edge counts as out of sight.
            QWidget *button = bar->widgetForAction(a);
            inSight = button && button->isVisible() &&
                      QRect(QPoint(0, 0), Preview.size()).contains(QRect(button->mapTo(&Preview, QPoint(0, 0)), button->size()));
        }
    if (!inSight)
        problems << QStringLiteral("\"") + print + QStringLiteral("\" not in sight");
    return problems;
}
