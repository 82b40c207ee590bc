/*
 * Lets the style draw only the indicator and paints the word-wrapped text itself beside it. Height
 * is measured with the same flags, left offset and right margin as the painting uses, so these
 * must change together or lines get cut.
 */
#include "core/WrapCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
const int TextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

TWrapCheckBox::TWrapCheckBox(const QString &Text, QWidget *parent) : QCheckBox(Text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TWrapCheckBox::TextLeft() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

int TWrapCheckBox::TextHeight(int Width) const
{
    // The rectangle is practically endless downwards, so the width alone decides the wrapping; a
    // width below 1 counts as 1.
    return fontMetrics().boundingRect(QRect(0, 0, qMax(Width, 1), 1 << 20), TextFlags, text()).height();
}

QSize TWrapCheckBox::sizeHint() const
{
    // On one line, as a plain check box; a tiny margin right, so that nothing is drawn at the edge.
    const QSize one = QCheckBox::sizeHint();
    return QSize(qMax(one.width(), TextLeft() + fontMetrics().horizontalAdvance(text()) + 2), one.height());
}

QSize TWrapCheckBox::minimumSizeHint() const
{
    int widest = 0;
    for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, fontMetrics().horizontalAdvance(word));
    const int width = TextLeft() + widest + 2;
    return QSize(qMin(width, sizeHint().width()), heightForWidth(width));
}

bool TWrapCheckBox::hasHeightForWidth() const { return true; }

int TWrapCheckBox::heightForWidth(int Width) const
{
    const int line = QCheckBox::sizeHint().height();
    return qMax(line, TextHeight(Width - TextLeft() - 2) + line - fontMetrics().height());
}

void TWrapCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Emptied so that the style does not draw the text a second time, unwrapped.
    option.text.clear();
    painter.drawControl(QStyle::CE_CheckBox, option);
    painter.drawItemText(rect().adjusted(TextLeft(), 0, -2, 0), TextFlags, palette(), isEnabled(), text(),
                         QPalette::WindowText);
}

bool TWrapCheckBox::hitButton(const QPoint &Pos) const { return rect().contains(Pos); }
