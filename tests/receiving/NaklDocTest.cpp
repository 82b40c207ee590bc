#include "receiving/NaklDocFormUnit.h"

#include "NaklFixture.h"
#include "core/Desktop.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBError.h"
#include "support/TypedNumbers.h"
#include "support/Workstation.h"
#include "receiving/PFNaklUnit.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using Dialogs::Button;
using Dialogs::Kind;

class NaklDocTest : public NaklFixture {
protected:
    void SetUp() override
    {
        NaklFixture::SetUp();
        AddGoods(10, 1, "A1", "Аспирин", "Байер", 12.5);
        AddGoods(11, 1, "B2", "Бинт", "Навтекс", 3);
        AddGoods(20, 2, "K1", "Корвалол", "Фармстандарт", 40);
    }
    void TearDown() override
    {
        delete Doc.data();
        NaklFixture::TearDown();
    }

    TNaklDocForm *Open(int id)
    {
        Doc = new TNaklDocForm(nullptr, &Panel);
        EXPECT_TRUE(id == 0 ? Doc->NewNakl() : Doc->EditNakl(id));
        Doc->show();
        return Doc;
    }
    TIBField &Header(const char *name) { return Doc->IBQueryHEADER->FieldByName(name); }
    TIBField &Line(const char *name) { return Doc->IBQueryBODY->FieldByName(name); }
    void SetHeader(const char *name, const QVariant &v)
    {
        if (Doc->IBQueryHEADER->State() == TDataSetState::dsBrowse)
            Doc->IBQueryHEADER->Edit();
        Header(name).SetValue(v);
    }
    // A new line of the goods picked in the picker, with quantity and price typed in the editor.
    void AddLineByHand(int goodsRow, const QString &quantity, const QString &price)
    {
        Doc->ADDString->trigger();
        EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
        Doc->FINDGoods->trigger();
        Doc->IBQueryGOODS->SetRecNo(goodsRow);
        Doc->SELECTGoods->trigger();
        EXPECT_EQ(Doc->IBQueryBODY->State(), TDataSetState::dsInsert);
        const int vat18 = Doc->DBComboBoxPNDS->findData(18);
        Doc->DBComboBoxPNDS->setCurrentIndex(vat18);
        emit Doc->DBComboBoxPNDS->activated(vat18);
        Type(Doc->DBEditQUANTITY, quantity);
        Doc->DBEditPRICEPSSNDS->selectAll(); // "0,00" replaced by the price typed
        Type(Doc->DBEditPRICEPSSNDS, price);
        Doc->SAVEString->trigger();
        EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::DocPage);
    }

    QPointer<TNaklDocForm> Doc;
};

TEST_F(NaklDocTest, NewInvoiceAndSaveChecksInOrder)
{
    Open(0);
    EXPECT_EQ(Header("DOCDATE").AsDate(), QDate::currentDate());
    EXPECT_EQ(Header("POINTID").AsInteger(), 1);
    EXPECT_TRUE(Header("DOCNOM").IsNull());
    EXPECT_TRUE(Header("SUPPLIERID").IsNull());
    EXPECT_TRUE(Doc->IBQueryBODY->IsEmpty());
    EXPECT_EQ(Doc->DBLookupComboboxPOINT->currentText(), "Аптека 1");
    EXPECT_EQ(Doc->DBDateEditDOCDATE->date(), QDate::currentDate());
    EXPECT_EQ(Doc->DBDateEditINDATE->text(), " "); // no date
    Doc->DBDateEditINDATE->setDate(QDate(2026, 2, 27));
    EXPECT_EQ(Header("INDATE").AsDate(), QDate(2026, 2, 27));
    Doc->DBDateEditINDATE->setDate(Doc->DBDateEditINDATE->minimumDate());
    EXPECT_TRUE(Header("INDATE").IsNull());
    EXPECT_GT(Doc->NaklID, 0);

    // No point, then no supplier, then no line: each stops the save with nothing committed.
    struct Step {
        std::function<void()> Change;
        const char *Error;
    };
    const std::vector<Step> steps = {
        {[&] { SetHeader("POINTID", 0); }, "Не указан получатель"},
        {[&] { SetHeader("POINTID", 1); }, "Не указан поставщик"},
        {[&] { SetHeader("SUPPLIERID", 1); }, "Нет ни одного товара"},
    };
    for (const Step &s : steps) {
        s.Change();
        Script.Shown.clear();
        Script.AnswerButton(Button::Yes);
        Doc->SAVEDoc->trigger();
        EXPECT_EQ(Script.AllTexts(), QStringList({"Записать документ?", QString::fromUtf8(s.Error)}));
        EXPECT_EQ(Count("NAKL_HEADER"), 0);
    }
    // No to the question saves nothing and asks nothing more.
    Script.Shown.clear();
    Script.AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_EQ(Script.AllTexts(), QStringList({"Записать документ?"}));
}

TEST_F(NaklDocTest, FirstInvoiceIsNumberedOnceAndTypedNumberStays)
{
    Open(0);
    SetHeader("SUPPLIERID", 1);
    AddLineByHand(1, "2", "118");
    EXPECT_TRUE(Doc->Modified);
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_EQ(Script.AllTexts(), QStringList({"Записать документ?", "Закрыть документ?"}));
    EXPECT_FALSE(Doc->Modified);
    EXPECT_EQ(Value("select DOCNOM from NAKL_HEADER").toInt(), 1);
    EXPECT_EQ(Value("select GOODSID from NAKL_BODY").toInt(), 10);
    EXPECT_DOUBLE_EQ(Value("select SUMSNDS from NAKL_BODY").toDouble(), 236);
    EXPECT_DOUBLE_EQ(Value("select PRICEPSNONDS from NAKL_BODY").toDouble(), 100);
    EXPECT_DOUBLE_EQ(Value("select NSUM from NAKL_HEADER").toDouble(), 236);
    // The new line stays current and shows the goods through the price list.
    EXPECT_EQ(Line("GOODSNAME").AsString(), "Аспирин");

    // Saving again keeps the number; closing afterwards asks nothing.
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_EQ(Value("select DOCNOM from NAKL_HEADER").toInt(), 1);
    Script.Shown.clear();
    EXPECT_TRUE(Doc->FormCloseQuery());
    EXPECT_TRUE(Script.Shown.isEmpty());
    delete Doc.data();

    // A number typed by the user stays as typed.
    Open(0);
    SetHeader("SUPPLIERID", 1);
    Type(Doc->DBEditDOCNOM, "55");
    AddLineByHand(2, "1", "3");
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_EQ(Value("select DOCNOM from NAKL_HEADER where ID = :ID", {Doc->NaklID}).toInt(), 55);
}

TEST_F(NaklDocTest, ClosingDropsWhatWasNotSaved)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 1, 10, 10);
    AddLine(2, 5, 11, 2, 3, 6);
    int handedOver = 0;
    TNaklDocForm::HandOvers.ChangePrice = [&](TNaklDocForm &) { return ++handedOver > 0; };
    const auto restore = qScopeGuard([] { TNaklDocForm::HandOvers.ChangePrice = nullptr; });
    Open(5);
    ASSERT_EQ(Doc->IBQueryBODY->RecordCount(), 2);
    ASSERT_TRUE(Doc->CHANGEPrice->isEnabled());

    // A line deletion alone makes the document changed: repricing refuses, closing asks.
    Script.AnswerButton(Button::Yes);
    Doc->DELETEString->trigger();
    EXPECT_TRUE(Doc->Modified);
    Script.Shown.clear();
    Doc->CHANGEPrice->trigger();
    EXPECT_EQ(handedOver, 0);
    EXPECT_EQ(Script.Texts(Kind::Warning), QStringList({"Сначало нужно сохранить изменения."}));

    // An edited line as well.
    Doc->IBQueryBODY->First();
    Doc->EDITString->trigger();
    Type(Doc->DBEditQUANTITY, "0");
    Doc->SAVEString->trigger();

    Script.Shown.clear();
    Script.AnswerButton(Button::No);
    Doc->CLOSEDoc->trigger();
    EXPECT_EQ(Script.AllTexts(), QStringList({"Документ был изменен, закрыть без сохранения?"}));
    ASSERT_TRUE(Doc);
    Script.AnswerButton(Button::Yes);
    Doc->CLOSEDoc->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Doc.isNull());
    EXPECT_EQ(Count("NAKL_BODY"), 2);
    EXPECT_EQ(Value("select QUANTITY from NAKL_BODY where ID = 1").toInt(), 1);

    // A new invoice never posted is not Modified, but closing still asks.
    Open(0);
    EXPECT_FALSE(Doc->Modified);
    Script.Shown.clear();
    EXPECT_FALSE(Doc->FormCloseQuery());
    EXPECT_EQ(Script.AllTexts(), QStringList({"Документ был изменен, закрыть без сохранения?"}));
    // Escape closes the window as "Закрыть" does.
    Script.AnswerButton(Button::Yes);
    QTest::keyClick(Doc, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Doc.isNull());
    EXPECT_EQ(Count("NAKL_HEADER"), 1);
}

TEST_F(NaklDocTest, LineEditorRecalculatesAndKeepsTypedValues)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 3, 0, 0);
    Open(5);
    Doc->EDITString->trigger();
    ASSERT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);

    // Sum typed with quantity 3 and VAT 18.
    const int vat18 = Doc->DBComboBoxPNDS->findData(18);
    Doc->DBComboBoxPNDS->setCurrentIndex(vat18);
    emit Doc->DBComboBoxPNDS->activated(vat18);
    Doc->DBEditSUMSNDS->selectAll();
    Type(Doc->DBEditSUMSNDS, "35,40");
    EXPECT_DOUBLE_EQ(Line("PRICEPSSNDS").AsFloat(), 11.8);
    EXPECT_DOUBLE_EQ(Line("PRICEPSNONDS").AsFloat(), 10);
    // The prices it computed read in the money format; the typed sum stays as typed.
    EXPECT_EQ(Doc->DBEditPRICEPSNONDS->text(), "10,00");
    EXPECT_EQ(Doc->DBEditPRICEPSSNDS->text(), "11,80");
    EXPECT_EQ(Doc->DBEditSUMSNDS->text(), "35,40");
    // Typing a quantity changes only the sum.
    Doc->DBEditQUANTITY->selectAll();
    Type(Doc->DBEditQUANTITY, "2");
    EXPECT_DOUBLE_EQ(Line("SUMSNDS").AsFloat(), 23.6);
    EXPECT_DOUBLE_EQ(Line("PRICEPSNONDS").AsFloat(), 10);
    // Text that is no number leaves the field as it was.
    Type(Doc->DBEditQUANTITY, "x");
    EXPECT_EQ(Line("QUANTITY").AsInteger(), 2);

    // Closing the editor with a changed line asks; No keeps the changes.
    Script.AnswerButton(Button::No);
    Doc->CLOSEString->trigger();
    EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
    Script.AnswerButton(Button::Yes);
    Doc->CLOSEString->trigger();
    EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::DocPage);
    EXPECT_DOUBLE_EQ(Line("SUMSNDS").AsFloat(), 0);
    EXPECT_FALSE(Doc->Modified);
}

TEST_F(NaklDocTest, PickerFollowsTheSupplierAndKeepsItsPosition)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 1, 10, 10);
    Open(5);
    Doc->EDITString->trigger();
    Doc->FINDGoods->trigger();
    EXPECT_EQ(Doc->GoodsSupplierID, 1);
    EXPECT_EQ(Doc->IBQueryGOODS->RecordCount(), 2);
    Doc->IBQueryGOODS->SetRecNo(2);
    Doc->CLOSEPriceList->trigger();
    EXPECT_EQ(Doc->IBQueryBODY->State(), TDataSetState::dsBrowse);
    Doc->FINDGoods->trigger();
    EXPECT_EQ(Doc->IBQueryGOODS->RecNo(), 2);
    // Choosing on a saved line puts it into edit and shows the picked names.
    Doc->SELECTGoods->trigger();
    EXPECT_EQ(Doc->IBQueryBODY->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Line("GOODSID").AsInteger(), 11);
    EXPECT_EQ(Doc->DBEditGOODSNAME->text(), "Бинт");
    EXPECT_EQ(Doc->DBEditMANUFNAME->text(), "Навтекс");
    Doc->SAVEString->trigger();

    SetHeader("SUPPLIERID", 2);
    Doc->EDITString->trigger();
    Doc->FINDGoods->trigger();
    EXPECT_EQ(Doc->GoodsSupplierID, 2);
    EXPECT_EQ(Doc->IBQueryGOODS->RecordCount(), 1);
    EXPECT_EQ(Doc->IBQueryGOODS->FieldByName("GOODSNAME").AsString(), "Корвалол");
}

TEST_F(NaklDocTest, SortMarkerOrdersLinesAndGoesToThePrint)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 1, 10, 10);
    AddLine(2, 5, 11, 2, 3, 6);
    Open(5);
    Doc->IBQueryBODY->Last();
    const int current = Line("ID").AsInteger();
    const int column = Doc->DBGridEh1->ColumnIndex("GOODSNAME");
    Doc->DBGridEh1->TitleClick(column);
    Doc->DBGridEh1->TitleClick(column);
    ASSERT_EQ(Doc->DBGridEh1->Column(column).SortMarker, TSortMarker::Descending);
    EXPECT_TRUE(Doc->IBQueryBODY->SelectSQL.endsWith("order by GOODSNAME desc"));
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("GOODSNAME").AsString(), "Бинт");
    EXPECT_EQ(Line("ID").AsInteger(), current); // the same line stays current
    Doc->IBQueryBODY->First();
    EXPECT_EQ(Line("GOODSNAME").AsString(), "Бинт");

    // The print shows the invoice as last saved, in the grid's order.
    Doc->EDITString->trigger();
    Doc->DBEditQUANTITY->selectAll();
    Type(Doc->DBEditQUANTITY, "5");
    Doc->SAVEString->trigger();
    Doc->PRINTNakl->trigger();
    ASSERT_TRUE(PFNakl);
    EXPECT_EQ(PFNakl->NaklID, 5);
    EXPECT_EQ(PFNakl->SortField, "GOODSNAME");
    EXPECT_TRUE(PFNakl->SortDesc);
    const TReportDocument printed = PFNakl->Prepare();
    EXPECT_EQ(printed.Pages.first().Texts(TBandKind::Summary), QStringList({"Итого:", "0,00 руб.", "16,00 руб."}));
    const QStringList lines = printed.Pages.first().Texts(TBandKind::Detail);
    EXPECT_LT(lines.indexOf("Бинт"), lines.indexOf("Аспирин"));

    // The marker survives closing and reopening.
    delete Doc.data();
    EXPECT_EQ(PFNakl, nullptr);
    Open(5);
    Doc->IBQueryBODY->First();
    EXPECT_EQ(Line("GOODSNAME").AsString(), "Бинт");
}

TEST_F(NaklDocTest, CertificateLinkOpensOnlyWebAddresses)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 1, 10, 10, "", "   ");
    AddLine(2, 5, 11, 1, 10, 10, "", " https://example.org/sert.pdf ");
    AddLine(3, 5, 11, 1, 10, 10, "", "file:///etc/passwd");
    QStringList opened;
    SetUrlOpener([&](const QUrl &u) {
        opened << u.toString();
        return true;
    });
    const auto restore = qScopeGuard([] { SetUrlOpener({}); });
    Open(5);
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 1));
    EXPECT_EQ(Line("SERTFLAG").AsInteger(), 0);
    Doc->EDITString->trigger();
    EXPECT_FALSE(Doc->BitBtnSert->isEnabled());
    Doc->CLOSEString->trigger();

    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 2));
    EXPECT_EQ(Line("SERTFLAG").AsInteger(), 1);
    Doc->EDITString->trigger();
    EXPECT_TRUE(Doc->BitBtnSert->isEnabled());
    Doc->BitBtnSert->click();
    Doc->CLOSEString->trigger();

    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 3));
    Doc->OpenSertUrl->trigger();
    EXPECT_EQ(opened, QStringList({"https://example.org/sert.pdf"}));
}

TEST_F(NaklDocTest, DeleteInvoiceAndMissingLine)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 1, 10, 10);
    {
        TNaklDocForm doc(nullptr, &Panel);
        EXPECT_TRUE(doc.DeleteNakl(5));
    }
    EXPECT_EQ(Count("NAKL_HEADER"), 0);
    EXPECT_EQ(Count("NAKL_BODY"), 0);

    Open(0);
    Doc->DELETEString->trigger();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList({"Не выбрана строка"}));
    // A missing invoice opens empty.
    delete Doc.data();
    Open(99);
    EXPECT_EQ(Doc->NaklID, 0);
}

// Deleting an invoice another workstation is saving is refused in plain words; the engine's text goes to the
// error log only.
TEST_F(NaklDocTest, DeletingAnInvoiceHeldElsewhereIsRefusedInPlainWords)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 1, 10, 10);
    TWorkstation other(DBPath);
    other.Hold("update NAKL_HEADER set INNOM = INNOM where ID = 5");
    {
        TNaklDocForm doc(nullptr, &Panel);
        EXPECT_FALSE(doc.DeleteNakl(5));
    }
    other.Write->Rollback();
    EXPECT_EQ(Script.Texts(Kind::Error),
              QStringList{QStringLiteral("Накладную сейчас изменяют или удаляют в другом окне или на другом рабочем месте, "
                                         "действие не выполнено. Повторите его позже.")});
    EXPECT_EQ(Count("NAKL_HEADER"), 1);
}

// Another workstation (the repricing of another window alike) changes lines of the open invoice and
// commits: saving the invoice writes only what was changed here. A value changed on both sides is
// told in plain words, and the stored one stays.
TEST_F(NaklDocTest, SavingKeepsWhatWasChangedElsewhere)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 1, 10, 10, "S-1");
    AddLine(2, 5, 11, 2, 3, 6, "S-1");
    Open(5);
    TWorkstation other(DBPath);
    auto line = [&](int id) {
        return Value("select QUANTITY || '|' || coalesce(JVLS, 0) || '|' || cast(coalesce(RPRICE, 0) as numeric(9, 2)) "
                     "|| '|' || cast(SUMSNDS as numeric(9, 2)) || '|' || trim(SERY) from NAKL_BODY where ID = :ID",
                     {id})
            .toString();
    };
    other.Exec("update NAKL_BODY set JVLS = 1, RPRICE = 95.5 where ID = 1");

    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 1));
    Doc->EDITString->trigger();
    Doc->DBEditQUANTITY->selectAll();
    Type(Doc->DBEditQUANTITY, "3");
    Doc->SAVEString->trigger();
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList());
    EXPECT_EQ(line(1), "3|1|95.50|30.00|S-1");

    other.Exec("update NAKL_BODY set SERY = 'S-2' where ID = 2");
    Script.Shown.clear();
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 2));
    Doc->EDITString->trigger();
    Doc->DBEditSERY->selectAll();
    Type(Doc->DBEditSERY, "S-3");
    Doc->SAVEString->trigger();
    const QStringList errors = Script.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], EIBError::LockConflictText());
    EXPECT_EQ(Line("SERY").AsString(), "S-2"); // the line shows what is stored
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_EQ(line(2), "2|0|0.00|6.00|S-2");
}

// A line added to an invoice another workstation deleted meanwhile is refused in plain words; the line
// editor stays with what was typed.
TEST_F(NaklDocTest, ALineOfAnInvoiceDeletedElsewhereIsRefusedInPlainWords)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    Open(5);
    TWorkstation other(DBPath);
    other.Exec("delete from NAKL_HEADER where ID = 5");
    Doc->ADDString->trigger();
    Doc->FINDGoods->trigger();
    Doc->IBQueryGOODS->SetRecNo(1);
    Doc->SELECTGoods->trigger();
    const int vat18 = Doc->DBComboBoxPNDS->findData(18);
    Doc->DBComboBoxPNDS->setCurrentIndex(vat18);
    emit Doc->DBComboBoxPNDS->activated(vat18);
    Type(Doc->DBEditQUANTITY, "2");
    Doc->DBEditPRICEPSSNDS->selectAll();
    Type(Doc->DBEditPRICEPSSNDS, "10");
    Doc->SAVEString->trigger();
    EXPECT_EQ(Script.Texts(Kind::Error),
              QStringList{QStringLiteral("Накладная удалена на другом рабочем месте, изменение не записано.")});
    EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
    EXPECT_EQ(Doc->DBEditQUANTITY->text(), "2");
    EXPECT_EQ(Count("NAKL_BODY"), 0);
    EXPECT_TRUE(ErrorLog().contains("FOREIGN KEY")) << ErrorLog().toStdString();
}

// A number typed into the invoice's number field shows whole. One the field cannot hold is refused with a
// box when the invoice is saved, and nothing is written; the next invoice takes the sequence's next
// number, not one after the typed number.
TEST_F(NaklDocTest, ATypedNumberNeverMovesNumbering)
{
    Open(0);
    ExpectTypedDocNumbers(Doc->DBEditDOCNOM);
    SetHeader("SUPPLIERID", 1);
    AddLineByHand(1, "2", "118");
    ExpectTooLargeDocNumbersRefused(Doc->DBEditDOCNOM, Script, [this] { Doc->SAVEDoc->trigger(); },
                                    [this] { return Count("NAKL_HEADER"); });
    Doc->DBEditDOCNOM->selectAll();
    QTest::keyClicks(Doc->DBEditDOCNOM, QStringLiteral("999999999"));
    Script.Shown.clear();
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('\n').toStdString();
    EXPECT_EQ(Value("select DOCNOM from NAKL_HEADER where ID = :ID", {Doc->NaklID}).toInt(), 999999999);
    delete Doc.data();

    Open(0);
    SetHeader("SUPPLIERID", 1);
    AddLineByHand(1, "1", "10");
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('\n').toStdString();
    EXPECT_EQ(Value("select DOCNOM from NAKL_HEADER where ID = :ID", {Doc->NaklID}).toInt(), 1);
}

// The line editor offers every rate the readers take, and shows a stored line's rate.
TEST_F(NaklDocTest, TheVatListHoldsEveryRateTheReadersTake)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 3, 10.7, 32.1);
    AddLine(2, 5, 10, 3, 10.5, 31.5);
    Exec("update NAKL_BODY set PNDS = iif(ID = 1, 7, 5)");
    Open(5);
    QStringList offered;
    for (int i = 0; i < Doc->DBComboBoxPNDS->count(); ++i)
        offered << Doc->DBComboBoxPNDS->itemText(i);
    EXPECT_EQ(offered, (QStringList{"0", "5", "7", "10", "18", "20", "22"}));
    for (const auto &[id, shown] : {std::pair{1, "7"}, std::pair{2, "5"}}) {
        ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", id));
        Doc->EDITString->trigger();
        EXPECT_EQ(Doc->DBComboBoxPNDS->currentText(), QString::fromLatin1(shown));
        Doc->CLOSEString->trigger();
    }
}

// A line whose sum is off quantity × price by more than rounding is marked in the lines' grid; one off by
// a kopeck of rounding is not.
TEST_F(NaklDocTest, SumsOffQuantityTimesPriceAreMarked)
{
    AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 4, 117.5, 0);
    AddLine(2, 5, 11, 10, 110, 1099.99);
    AddLine(3, 5, 20, 2, 40, 80);
    Open(5);
    TDBGrid *grid = Doc->DBGridEh1;
    const int sum = grid->ColumnIndex(QStringLiteral("SUMSNDS"));
    const int name = grid->ColumnIndex(QStringLiteral("GOODSNAME"));
    for (const auto &[id, marked] : {std::pair{1, true}, {2, false}, {3, false}}) {
        ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", id));
        const int row = Doc->IBQueryBODY->RecNo() - 1;
        EXPECT_EQ(grid->CellParams(row, sum, false).TextColor == QColor(Qt::red), marked) << id;
        EXPECT_NE(grid->CellParams(row, name, false).TextColor, QColor(Qt::red)) << id;
    }
}
