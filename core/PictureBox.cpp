/*
 * Keeps one pixmap and at each paint scales it into the rectangle that PictureRect works out from
 * the control's current size.
 */
#include "core/PictureBox.h"

#include <QPainter>

TPictureBox::TPictureBox(QWidget *Parent) : QWidget(Parent) {}

void TPictureBox::SetPicture(const QPixmap &Value)
{
    FPicture = Value;
    update();
}

QRect TPictureBox::PictureRect() const
{
    if (FPicture.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSize size = FPicture.size().scaled(this->size(), Qt::KeepAspectRatio);
    // A 200×100 picture in a 100×100 control becomes 100×50, placed 25 down.
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TPictureBox::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(PictureRect(), FPicture);
}
