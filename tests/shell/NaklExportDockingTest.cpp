// The invoice export started from the invoice document docked in the main window.
#include "InvoiceDocking.h"

// Exports a stored invoice from its docked document and checks both the message and the file. The
// supplier row ties the parts together: its mode 3 goes with template nakl_3.tmp, and its path is
// the folder the file lands in. Template, rows and setup are all written before the main window
// opens.
TEST_F(ShellFixture, InvoiceExportWritesTheFileAndSaysWhere)
{
    const QString path = CreateDatabase();
    const QString out = Dir.path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(DataDir + QStringLiteral("templates")));
    {
        QFile t(DataDir + QStringLiteral("templates/nakl_3.tmp"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        // The header line is put together from three attributes in order: the number H_INNOM, a
        // literal ";" and H_DOCNOM. With INNOM 'A-1' and DOCNOM 5 from the row below that gives
        // "A-1;5".
        t.write("[TITLE]\r\nNAME=T3\r\nTYPE=NAKL\r\nID=3\r\n[HEADER]\r\nHeader_StrCount=1\r\n[HEADERSTR1]\r\n"
                "AttrCount=3\r\nAttr1=H_INNOM\r\nAttr2=;\r\nAttr3=H_DOCNOM\r\n");
    }
    ExecOn(path, QStringLiteral("insert into SUPPLIER (ID, NAME, SACTIVE, EXPORTNAKLMODE, EXPORTNAKLPATH) "
                                "values (901, 'S', 1, 3, :P)"),
           {{QStringLiteral("P"), out}});
    ExecOn(path, QStringLiteral("insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, SUPPLIERID, INNOM) "
                                "values (77, 5, current_date, 901, 'A-1')"));
    WriteSetup(path);
    TMainForm &main = Open();
    ASSERT_NE(OpenInvoiceDoc(main, 77), nullptr);
    ASSERT_TRUE(NaklDocForm->ExportNakl->isEnabled());

    NaklDocForm->ExportNakl->trigger();
    EXPECT_EQ(Scripted.Texts(Dialogs::Kind::Information),
              QStringList{QStringLiteral("Накладная выгружена в ") + out + QStringLiteral("/nakl_A-1.txt")});
    EXPECT_EQ(ReadFile(out + QStringLiteral("/nakl_A-1.txt")), QStringLiteral("A-1;5\r\n"));
    EXPECT_TRUE(main.CloseWorkWindows());
}
