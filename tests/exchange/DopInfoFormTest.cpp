// The goods picture window: one at a time, picture kept in proportion, close button centred.
#include "core/MainWindow.h"
#include "exchange/DopInfoFormUnit.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QPixmap Filled(int W, int H, Qt::GlobalColor Color)
{
    QPixmap p(W, H);
    p.fill(Color);
    return p;
}

} // namespace

TEST(DopInfoForm, OneWindowShowsTheLastPictureAndGoesWhenClosed)
{
    QWidget main;
    main.setGeometry(100, 100, 1000, 800);
    SetMainWindow(&main);
    ShowDopInfoPicture(&main, Filled(40, 20, Qt::red), QStringLiteral(" Аспирин "));
    QPointer<TDopInfoForm> first = DopInfoForm;
    ASSERT_FALSE(first.isNull());
    ShowDopInfoPicture(&main, Filled(10, 40, Qt::blue), QStringLiteral("Но-шпа"));
    EXPECT_EQ(DopInfoForm, first.data()) << "the open window is reused";
    EXPECT_EQ(DopInfoForm->windowTitle(), QStringLiteral("Но-шпа"));
    EXPECT_EQ(DopInfoForm->imageInfo->Picture().size(), QSize(10, 40));
    EXPECT_TRUE(DopInfoForm->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_LE((DopInfoForm->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 6)
        << "centred over the main window, up to rounding and frame";

    // Proportions kept, centred: a 10x40 picture in a 200x100 box is 25x100 at x 87.
    DopInfoForm->imageInfo->resize(200, 100);
    EXPECT_EQ(DopInfoForm->imageInfo->PictureRect(), QRect(87, 0, 25, 100));

    // The close button stays centred; narrower than the button it moves left of the panel.
    const struct {
        int width, left;
    } widths[] = {{697, 303}, {301, 105}, {51, -19}};
    for (const auto &w : widths) {
        DopInfoForm->resize(w.width, 300);
        QCoreApplication::processEvents();
        ASSERT_EQ(DopInfoForm->Panel1->width(), w.width);
        EXPECT_EQ(DopInfoForm->SpeedButton1->x(), w.left) << w.width;
        EXPECT_EQ(DopInfoForm->SpeedButton1->y(), 7);
    }

    DopInfoForm->SpeedButton1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));
    EXPECT_EQ(DopInfoForm, nullptr);
    ShowDopInfoPicture(&main, Filled(5, 5, Qt::green), QStringLiteral("x"));
    EXPECT_NE(DopInfoForm, nullptr);
    delete DopInfoForm;
    EXPECT_EQ(DopInfoForm, nullptr);
    SetMainWindow(nullptr);
}
