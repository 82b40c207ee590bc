// The repricing of an invoice opened from the invoice document docked in the main window.
#include "InvoiceDocking.h"

#include "core/ib/IBDataSet.h"
#include "receiving/ChangePriceFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>

// Follows the repricing window through three closings: by its own button, refused because of
// unsaved work, and together with the other work windows.
TEST_F(ShellFixture, RepricingCoversTheInvoiceUntilItCloses)
{
    const QString path = CreateDatabase();
    {
        TIBDatabase db;
        TestDatabase::Connect(db, path);
        TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        TIBQuery q(&db, &tr);
        // The supplier goes in first because the invoice header refers to it.
        q.SetSQL(QStringLiteral("insert into SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE, SEND_MAIL_MODE) "
                                "values (901, 'Поставщик', 1, 0, 0)"));
        q.ExecSQL();
        q.SetSQL(QStringLiteral("insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, SUPPLIERID) "
                                "values (77, 1, current_date, 901)"));
        q.ExecSQL();
        // Committed and disconnected before the main window opens, so that the program's own
        // connection sees the rows.
        tr.Commit();
        db.Close();
    }
    WriteSetup(path);
    TMainForm &main = Open();
    ASSERT_NE(OpenInvoiceDoc(main, 77), nullptr);
    ASSERT_TRUE(NaklDocForm->CHANGEPrice->isEnabled());

    NaklDocForm->CHANGEPrice->trigger();
    ASSERT_NE(ChangePriceForm, nullptr);
    EXPECT_EQ(ChangePriceForm->NaklID, 77);
    EXPECT_EQ(ChangePriceForm->parentWidget(), main.Panel1);
    EXPECT_TRUE(ChangePriceForm->isVisible());
    EXPECT_FALSE(NaklDocForm->isVisible());
    EXPECT_FALSE(NaklJornalForm->PanelJornal->isVisible()); // the journal stays covered too

    ChangePriceForm->FCLOSE->click();
    // The closed form is deleted by a posted event. The test does not return to an event loop, so
    // it delivers that event itself before looking at the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ChangePriceForm, nullptr);
    EXPECT_TRUE(NaklDocForm->isVisible());

    // A repricing with unsaved work that the user keeps holds the invoice open under it.
    NaklDocForm->CHANGEPrice->trigger();
    ASSERT_NE(ChangePriceForm, nullptr);
    ChangePriceForm->Modified = true;
    // The answer is queued before the question comes up; No keeps the repricing open, and
    // CloseWorkWindows must then report false.
    Scripted.AnswerButton(Dialogs::Button::No);
    EXPECT_FALSE(main.CloseWorkWindows());
    EXPECT_NE(ChangePriceForm, nullptr);
    ASSERT_NE(NaklDocForm, nullptr);
    // With the flag cleared the form closes without asking, so no further answer is queued.
    ChangePriceForm->Modified = false;
    ChangePriceForm->FCLOSE->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(ChangePriceForm, nullptr);

    // Closing the work windows closes an open repricing first.
    NaklDocForm->CHANGEPrice->trigger();
    ASSERT_NE(ChangePriceForm, nullptr);
    // No posted events are delivered here: both forms must be gone by the time the call returns.
    EXPECT_TRUE(main.CloseWorkWindows());
    EXPECT_EQ(ChangePriceForm, nullptr);
    EXPECT_EQ(NaklDocForm, nullptr);
}
