// A small screen for a test, and what a window on it must keep: the test runs again in a child copy
// of the test program whose offscreen platform has one screen of the given size; there a window
// must fit the screen, be resizable, and draw every label, button, group and tab title whole.
//
//     TEST(Suite, Name)
//     {
//         if (!SmallScreen::InChild())
//             return SmallScreen::RunInChild(1024, 768);
//         ...  show the window  ...
//         EXPECT_EQ(NotFitting(window), QStringList());
//         EXPECT_EQ(CutTexts(window), QStringList());
//     }
#pragma once
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace SmallScreen {
bool InChild();
// Runs the current test in a child with one screen of Width x Height pixels, its application font
// at FontPoints (a desktop's size: 10-11 points; 0: the tests' fixed 9 points).
void RunInChild(int Width, int Height, int FontPoints = 0);
} // namespace SmallScreen

// What keeps a top-level window from fitting the available area of its screen: larger by default or
// at its least size, placed off the screen, or not resizable. Empty when it fits.
QStringList NotFitting(QWidget &Window);

// The texts of labels, buttons, group titles and tabs below Root (Root too) that are drawn cut off or
// shortened ("label: text"), push and tool buttons without a caption or a picture, and the actions of
// tool bars put behind their overflow button, every page of a tab widget visited. Empty when each is
// whole.
QStringList CutTexts(QWidget &Root);

// What keeps a print preview (a QPrintPreviewDialog, shown) from reading at first sight: lower than
// two thirds of its screen's available height, not fitting the screen, its page not shown at the
// width of the view or at less than MinZoom, or its "Печать" (Qt's "Print", translated) not in sight
// on the tool bar. Empty when it reads.
QStringList PreviewProblems(QDialog &Preview, double MinZoom = 0.75);
