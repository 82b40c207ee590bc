/*
 * Draws a one-line label cut to the width it has and offers the full text as a tooltip. The size
 * hints let a layout make it narrower than its text; paintEvent then shortens the text at each
 * drawing, leaving text() whole for IsCut and the tooltip.
 */
#include "core/CutLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {
constexpr int HintChars = 40; // what the label asks for at most, in average characters
}

TCutLabel::TCutLabel(QWidget *parent) : QLabel(parent)
{
    // Markup in a value is shown as typed, and the width measured from text() is that of what is
    // drawn.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool TCutLabel::IsCut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

QSize TCutLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    hint.setWidth(std::min(hint.width(), fontMetrics().averageCharWidth() * HintChars));
    return hint;
}

QSize TCutLabel::minimumSizeHint() const
{
    QSize least = QLabel::minimumSizeHint();
    least.setWidth(0);
    return least;
}

void TCutLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

bool TCutLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // The whole text under the mouse, when the label shows it cut.
        if (IsCut())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The event ends here, since the base class would find no tooltip to show; a tooltip set
        // on the label goes to the base class instead.
        return true;
    }
    return QLabel::event(event);
}
