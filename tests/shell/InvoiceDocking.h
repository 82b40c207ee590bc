// Opening a stored invoice in the main window the way the user does: the invoice journal, the
// invoice's row, "edit".
#pragma once
#include "ShellFixture.h"

#include "core/ib/IBDataSet.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"

#include <QAction>
#include <QToolButton>

// The invoice document of NaklID docked in Main; null (with a failure) when it did not open.
inline TNaklDocForm *OpenInvoiceDoc(TMainForm &Main, int NaklID)
{
    Main.ToolButton11->click();
    EXPECT_NE(NaklJornalForm, nullptr);
    if (!NaklJornalForm)
        return nullptr;
    EXPECT_TRUE(NaklJornalForm->IBQueryJornal->Locate(QStringLiteral("ID"), NaklID));
    NaklJornalForm->EDITDoc->trigger();
    EXPECT_NE(NaklDocForm, nullptr);
    return NaklDocForm;
}
