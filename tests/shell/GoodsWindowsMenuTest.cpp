// The goods windows of the "Дополнительно" menu: one instance each, owned by the main window.
#include "ShellFixture.h"

#include "orders/SearchGoodsInOrdersFormUnit.h"
#include "orders/SprosListFormUnit.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/PFSetUpGoodsArrivalFormUnit.h"
#include "receiving/SeryFindFormUnit.h"

#include <QAction>
#include <QListWidget>

using Dialogs::Button;

// Checks that the menu's goods windows and the demand list are created once and reused: a second
// trigger must give back the same object. Both tests open the main window on a new database,
// trigger the actions, then close the program with a scripted Yes and expect the global window
// pointers to be null. Scripted answers are queued before the step that uses them.
TEST_F(ShellFixture, GoodsWindowsOpenOnceFromTheMenu)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    // Each action is paired with a function, not a pointer value, because the globals must be read
    // again after each trigger and after the close.
    const QList<std::pair<QAction *, std::function<QWidget *()>>> items = {
        {main.N1, [] { return GoodgDirectoryForm.data(); }},
        {main.N2, [] { return SeryFindForm.data(); }},
        {main.N3, [] { return GoodsListForLabelsForm.data(); }},
        {main.N4, [] { return PFSetUpGoodsArrivalForm.data(); }},
        {main.N9, [] { return SearchGoodsInOrders.data(); }},
    };
    for (const auto &[item, window] : items) {
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        item->trigger();
        QWidget *first = window();
        ASSERT_NE(first, nullptr) << item->text().toStdString();
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->parentWidget(), &main);
        item->trigger();
        EXPECT_EQ(window(), first);
    }
    EXPECT_EQ(GoodsListForLabelsForm->ListBox1->count(), 0);
    EXPECT_EQ(GoodsListForLabelsForm->windowTitle(), "Печать ценников");

    // Still open when the program closes: they go with it.
    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(main.close());
    for (const auto &[item, window] : items)
        EXPECT_EQ(window(), nullptr);
}

TEST_F(ShellFixture, DemandListOpensModallyAndStays)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    ASSERT_TRUE(main.N8->isEnabled());
    QList<QDialog *> shown;
    // Records which dialog was shown and returns Rejected, so the modal call ends without a user.
    auto answer = [&shown](QDialog &d) {
        shown << &d;
        return int(QDialog::Rejected);
    };
    // Queued twice, one answer for each trigger of N8 below.
    Scripted.AnswerDialog(answer).AnswerDialog(answer);
    main.N8->trigger();
    ASSERT_FALSE(SprosListForm.isNull());
    QDialog *first = SprosListForm.data();
    main.N8->trigger(); // the open list again
    // The same address twice means the second trigger showed the first dialog again.
    EXPECT_EQ(shown, (QList<QDialog *>{first, first}));
    EXPECT_EQ(SprosListForm.data(), first);

    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(main.close());
    EXPECT_TRUE(SprosListForm.isNull());
}
