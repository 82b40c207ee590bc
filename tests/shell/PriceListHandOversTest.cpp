// What the shell hands the price-list window: the picture window, the scale editor, the reports.
#include "ShellFixture.h"

#include "exchange/DopInfoFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "receiving/ScaleEditFormUnit.h"

#include <QAction>
#include <QMenu>

using Dialogs::Button;

// Calls the three callbacks that stand in the static TPriceListForOrderForm::HandOvers once the
// main window is open, and checks what each one returns or shows. The price-list window itself is
// not opened: the main window is passed as the caller in its place.
TEST_F(ShellFixture, PriceListWindowGetsThePictureWindowScaleEditorAndReports)
{
    const QString db = CreateDatabase();
    ExecOn(db, QStringLiteral("insert into SCALE_HEADER (ID, NAME) values (4, 'Шкала')"));
    WriteSetup(db);
    TMainForm &main = Open();
    const TPriceListHandOvers &h = TPriceListForOrderForm::HandOvers;
    ASSERT_TRUE(h.ReportItems && h.ShowPicture && h.EditScale);
    EXPECT_EQ(h.ReportItems(), main.PopupMenuReports->actions());

    QPixmap picture(30, 10);
    picture.fill(Qt::blue);
    h.ShowPicture(&main, picture, QStringLiteral("АСПИРИН"));
    ASSERT_NE(DopInfoForm, nullptr);
    EXPECT_EQ(DopInfoForm->windowTitle(), QStringLiteral("АСПИРИН"));
    EXPECT_EQ(DopInfoForm->imageInfo->Picture().size(), QSize(30, 10));
    DopInfoForm->close();

    int shownScale = 0;
    // The handler is queued before EditScale runs and copies ScaleID out, because the form no
    // longer exists when the call returns. The cast to a reference throws if a dialog of another
    // type comes up.
    Scripted.AnswerDialog([&shownScale](QDialog &d) {
        shownScale = dynamic_cast<TScaleEditForm &>(d).ScaleID;
        return int(QDialog::Rejected);
    });
    h.EditScale(&main, 4);
    EXPECT_EQ(shownScale, 4);
    EXPECT_EQ(ScaleEditForm, nullptr); // freed after it was shown

    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(main.close());
}
