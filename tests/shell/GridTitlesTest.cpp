// Column titles of the list windows without a stored layout, at the main window's default size,
// measured on the laid-out widgets.
#include "ShellFixture.h"

#include "exchange/ImExpFormUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "receiving/RefusalsFormUnit.h"
#include "shell/SetUpFormUnit.h"
#include "support/GridTitles.h"

#include <QAction>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

using Dialogs::Button;

TEST_F(ShellFixture, ListTitlesAreReadableAtTheDefaultSizes)
{
    WriteSetup(CreateDatabase(), QStringLiteral("[Price]\r\nDopInfoShow=1\r\n")); // the supplier sums shown
    TMainForm &main = Open();
    // The default size, on a screen too small for it the screen's.
    const QSize screen = main.screen()->availableGeometry().size();
    EXPECT_EQ(main.size(), QSize(1058, 597).boundedTo(screen).expandedTo(main.minimumSize()));

    main.ToolButton10->click();
    ASSERT_NE(OrderJornalForm, nullptr);
    ExpectTitlesReadable(*OrderJornalForm->DBGridEh1, "order journal");
    OrderJornalForm->SetView(TOrderJornalForm::SupplierView);
    QCoreApplication::processEvents();
    ExpectTitlesReadable(*OrderJornalForm->DBGridEh2, "order journal by supplier");

    // The price list of a new order, with its supplier sums.
    OrderJornalForm->DocNEW->trigger();
    ASSERT_NE(OrderDocForm, nullptr);
    OrderDocForm->StrADD->trigger();
    ASSERT_NE(PriceListForOrderForm, nullptr);
    QCoreApplication::processEvents();
    ExpectTitlesReadable(*PriceListForOrderForm->DBGridEh2, "supplier sums");
    Scripted.AnswerButton(Button::Yes);
    ASSERT_TRUE(main.CloseWorkWindows());

    main.ToolButton13->click();
    ASSERT_NE(ImExpForm, nullptr);
    QCoreApplication::processEvents();
    ExpectTitlesReadable(*ImExpForm->DBGridEh1, "exchange suppliers");
    ASSERT_TRUE(main.CloseWorkWindows());

    main.ToolButton14->click();
    ASSERT_NE(SetUpForm, nullptr);
    SetUpForm->PageControl1->setCurrentWidget(SetUpForm->TabSheet3);
    QCoreApplication::processEvents();
    ExpectTitlesReadable(*SetUpForm->DBGridEh3, "settings suppliers");
    ASSERT_TRUE(main.CloseWorkWindows());

    main.N5->trigger();
    ASSERT_NE(RefusalsForm, nullptr);
    QCoreApplication::processEvents();
    ExpectTitlesReadable(*RefusalsForm->DBGridEh1, "discrepancy report");
    RefusalsForm->close();
}
