// A check box whose text wraps: read whole at any width down to its longest word, and ticked by a
// click anywhere on its text.
#include "core/WrapCheckBox.h"
#include "support/DrawnTexts.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(WrapCheckBox, TextWrapsWholeAtAnyWidthItAllows)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *box = new TWrapCheckBox(QStringLiteral("Не показывать товар в \"пути\" и под \"заказ\""), &host);
    layout->addWidget(box);
    layout->addStretch(1);
    host.show();
    const int oneLine = box->sizeHint().width();
    const int least = box->minimumSizeHint().width();
    ASSERT_LT(least, oneLine / 2);
    for (const int width : {oneLine + 40, oneLine, (oneLine + least) / 2, least}) {
        SCOPED_TRACE(width);
        host.resize(width + layout->contentsMargins().left() + layout->contentsMargins().right(), 400);
        QCoreApplication::processEvents();
        ASSERT_EQ(box->width(), width);
        EXPECT_GE(box->height(), box->heightForWidth(width));
        QString drawn;
        int lines = 0;
        for (const TDrawnText &t : DrawnTexts(*box, false)) {
            drawn += t.Text;
            ++lines;
            EXPECT_TRUE(QRectF(box->rect()).contains(t.Rect)) << t.Text.toStdString();
        }
        EXPECT_EQ(drawn.remove(QLatin1Char(' ')), box->text().remove(QLatin1Char(' ')));
        if (width >= oneLine)
            EXPECT_EQ(lines, 1);
        else
            EXPECT_GT(lines, 1);
    }
    // Narrowest: each line holds at most a few words, and a click on the last one ticks the box.
    EXPECT_GT(box->heightForWidth(least), box->heightForWidth(oneLine));
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() - 4));
    EXPECT_TRUE(box->isChecked());
}
