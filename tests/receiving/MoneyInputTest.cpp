// Numbers typed or pasted into the invoice line editor: digit groups as Russians write them are read,
// money is stored to the kopeck, a quantity in whole units, and a text outside its column (no number,
// a negative, a fraction of whole units, a larger value) is refused aloud, never cut to the number it
// begins with. Beside an oracle in whole kopecks.
#include "NaklFixture.h"

#include "core/ib/IBDataSet.h"
#include "receiving/NaklDocFormUnit.h"
#include "support/TypedInputs.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <cstdint>

using Dialogs::Button;
using Dialogs::Kind;

class MoneyInputTest : public NaklFixture {
protected:
    void SetUp() override
    {
        NaklFixture::SetUp();
        AddGoods(10, 1, "A1", "Аспирин", "Байер", 12.5);
        AddNakl(5, 7, QDate(2026, 3, 2), 1, 1);
        AddLine(1, 5, 10, 3, 11, 33); // VAT 10 %
        Doc = new TNaklDocForm(nullptr, &Panel);
        ASSERT_TRUE(Doc->EditNakl(5));
        Doc->show();
        Doc->EDITString->trigger();
        ASSERT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
    }
    void TearDown() override
    {
        Script.AnswerButton(Button::Yes);
        delete Doc.data();
        NaklFixture::TearDown();
    }
    double Line(const char *name) { return Doc->IBQueryBODY->FieldByName(QLatin1String(name)).AsFloat(); }

    // Types Text over the box's content, key by key or pasted at once, and ends the typing.
    static void Enter(QLineEdit *Edit, const QString &Text, bool Pasted)
    {
        Edit->selectAll();
        if (Pasted) {
            Edit->insert(Text);
        } else {
            Edit->del();
            for (const QChar c : Text)
                Edit->insert(QString(c));
        }
        emit Edit->editingFinished();
    }

    QPointer<TNaklDocForm> Doc;
};

TEST_F(MoneyInputTest, TypedAndPastedPricesWithDigitGroups)
{
    const QString nbsp = QString(QChar(0x00A0)), narrow = QString(QChar(0x202F));
    struct Case {
        QString Typed;
        std::int64_t Kopecks; // the oracle of the price without VAT; -1: refused, the line as before
        QString Shown;        // the box afterwards
    } cases[] = {
        {"1 234,50", 123450, "1234,50"},
        {"1" + nbsp + "234,5", 123450, "1234,50"},
        {"1" + narrow + "234,50", 123450, "1234,50"},
        {"135,795", 13580, "135,80"},
        {"2 675.005", 267501, "2675,01"},
        {"12,50 руб.", 1250, "12,50"},
        {"12,50 шт", -1, "10,00"},
        {"12 50", -1, "10,00"},
        {"1 234,5 0", -1, "10,00"},
    };
    for (const bool pasted : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE((c.Typed + (pasted ? " pasted" : " typed")).toStdString());
            // Each case starts from a price of 10,00 without VAT.
            Enter(Doc->DBEditPRICEPSNONDS, "10", true);
            ASSERT_EQ(Line("PRICEPSNONDS"), 10);
            const int errors = Script.Texts(Kind::Error).size();
            Enter(Doc->DBEditPRICEPSNONDS, c.Typed, pasted);
            const std::int64_t without = c.Kopecks < 0 ? 1000 : c.Kopecks;
            const std::int64_t with = (without * 110 + 50) / 100; // VAT 10 %, half up
            EXPECT_EQ(Line("PRICEPSNONDS"), without / 100.0);
            EXPECT_EQ(Line("PRICEPSSNDS"), with / 100.0);
            EXPECT_EQ(Line("SUMSNDS"), 3 * with / 100.0);
            EXPECT_EQ(Doc->DBEditPRICEPSNONDS->text(), c.Shown);
            if (c.Kopecks < 0) {
                ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
                EXPECT_EQ(Script.Texts(Kind::Error).last(), "'" + c.Typed + "' - неправильное число");
            } else {
                EXPECT_EQ(Script.Texts(Kind::Error).size(), errors);
            }
        }
    }
}

TEST_F(MoneyInputTest, ASaveWithATextThatIsNoNumberIsRefused)
{
    Doc->DBEditPRICEPSNONDS->selectAll();
    Doc->DBEditPRICEPSNONDS->insert(QStringLiteral("1 234,50 шт."));
    Doc->SAVEString->trigger();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{"'1 234,50 шт.' - неправильное число"});
    EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
    EXPECT_EQ(Value("select PRICEPSNONDS from NAKL_BODY where ID = 1"), QVariant());
    EXPECT_EQ(Doc->DBEditPRICEPSNONDS->text(), QString());
}

// The table of typed numbers in every number field of the line: what the line keeps after "Записать",
// what the box shows and what is told.
TEST_F(MoneyInputTest, EveryNumberFieldTakesOnlyWhatItsColumnHolds)
{
    struct Field {
        QLineEdit *Edit;
        const char *Name;
        TColumnKind Kind;
        bool Required; // an empty text is refused
    } fields[] = {
        {Doc->DBEditQUANTITY, "QUANTITY", TColumnKind::Quantity, true},
        {Doc->DBEditPRICEPSSNDS, "PRICEPSSNDS", TColumnKind::Money, true},
        {Doc->DBEditPRICEPSNONDS, "PRICEPSNONDS", TColumnKind::Money, true},
        {Doc->DBEditSUMSNDS, "SUMSNDS", TColumnKind::Money, true},
        {Doc->DBEditPRICEPRSNDS, "PRICEPRSNDS", TColumnKind::Money, false},
        {Doc->DBEditPRICEPRNONDS, "PRICEPRNONDS", TColumnKind::Money, false},
        {Doc->DBEditRPRICE, "RPRICE", TColumnKind::Money, false},
    };
    for (const Field &f : fields) {
        const bool money = f.Kind == TColumnKind::Money;
        const QString start = money ? "10" : "3";
        const QString startShown = money ? "10,00" : "3";
        for (const QString &typed : TypedInputs) {
            SCOPED_TRACE((QString::fromLatin1(f.Name) + " <- '" + typed + "'").toStdString());
            Enter(f.Edit, start, true);
            const int errors = Script.Texts(Kind::Error).size();
            Enter(f.Edit, typed, false);
            TTypedOutcome o = TypedOutcome(typed, f.Kind);
            if (f.Required && typed.isEmpty())
                o = {false, 0, "'' - пустое значение"};
            const bool empty = o.Taken && typed.isEmpty();
            if (o.Taken) {
                EXPECT_EQ(Script.Texts(Kind::Error).size(), errors);
                EXPECT_EQ(f.Edit->text(), empty ? QString() : money ? FormatSettings().MoneyToStr(o.Value()) : typed);
            } else {
                ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
                EXPECT_EQ(Script.Texts(Kind::Error).last(), o.Told);
                EXPECT_EQ(f.Edit->text(), startShown);
            }
            Doc->SAVEString->trigger();
            ASSERT_EQ(Doc->ActivePage(), TNaklDocForm::DocPage);
            const TIBField &stored = Doc->IBQueryBODY->FieldByName(QLatin1String(f.Name));
            if (empty)
                EXPECT_TRUE(stored.IsNull());
            else
                EXPECT_EQ(stored.AsFloat(), o.Taken ? o.Value() : start.toDouble());
            Doc->EDITString->trigger();
        }
    }
}

// A refused entry gives the line back as it was stored, the supplier's own sum included: "Записать"
// then stores nothing computed from a text the pharmacist never saw taken.
TEST_F(MoneyInputTest, ARefusedEntryKeepsTheStoredLine)
{
    Script.AnswerButton(Button::Yes);
    Doc->CLOSEString->trigger();
    Exec("update NAKL_BODY set QUANTITY = 13, PRICEPSSNDS = 0.13, SUMSNDS = 1.63, PRICEPSNONDS = 0.12 where ID = 1");
    Doc->IBQueryBODY->Close();
    Doc->IBQueryBODY->Open();
    Doc->EDITString->trigger();
    ASSERT_EQ(Doc->DBEditSUMSNDS->text(), "1,63");
    for (QLineEdit *edit : {Doc->DBEditQUANTITY, Doc->DBEditPRICEPSSNDS, Doc->DBEditPRICEPSNONDS, Doc->DBEditSUMSNDS}) {
        // Texts every one of these fields refuses; a fraction of units only the quantity does.
        QStringList refused = {"12x", "", "1e3", "-5"};
        if (edit == Doc->DBEditQUANTITY)
            refused << "2,675";
        for (const QString &typed : refused) {
            SCOPED_TRACE((edit->objectName() + " <- '" + typed + "'").toStdString());
            const int errors = Script.Texts(Kind::Error).size();
            Enter(edit, typed, false);
            EXPECT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
            EXPECT_EQ(Line("QUANTITY"), 13);
            EXPECT_EQ(Line("PRICEPSSNDS"), 0.13);
            EXPECT_EQ(Line("PRICEPSNONDS"), 0.12);
            EXPECT_EQ(Line("SUMSNDS"), 1.63);
            EXPECT_EQ(Doc->DBEditSUMSNDS->text(), "1,63");
            EXPECT_EQ(Doc->DBEditQUANTITY->text(), "13");
        }
    }
    Doc->SAVEString->trigger();
    ASSERT_EQ(Doc->ActivePage(), TNaklDocForm::DocPage);
    EXPECT_EQ(Value("select SUMSNDS from NAKL_BODY where ID = 1").toDouble(), 1.63);
    EXPECT_EQ(Value("select QUANTITY from NAKL_BODY where ID = 1").toInt(), 13);
}

// A new line's quantity, price or sum left empty is refused at "Записать"; a stored line is saved as it
// holds (here its price without VAT was never filled).
TEST_F(MoneyInputTest, ANewLineWithoutQuantityIsRefused)
{
    Doc->SAVEString->trigger();
    ASSERT_EQ(Doc->ActivePage(), TNaklDocForm::DocPage);
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join("\n").toStdString();
    Doc->ADDString->trigger();
    ASSERT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
    ASSERT_TRUE(Doc->DBEditQUANTITY->text().isEmpty());
    Doc->SAVEString->trigger();
    ASSERT_FALSE(Script.Texts(Kind::Error).isEmpty());
    EXPECT_EQ(Script.Texts(Kind::Error).first(), "'' - пустое значение");
    EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
    EXPECT_EQ(Count("NAKL_BODY"), 1);
}

// A computed value past its bound (a line sum, a price with VAT, the invoice's total) is refused before
// the save, naming the line and the limit; no engine text reaches the pharmacist and nothing is stored.
TEST_F(MoneyInputTest, ComputedValuesPastTheirBoundAreRefused)
{
    struct Case {
        QLineEdit *Price;
        const char *Typed;
        const char *Told;
    } cases[] = {
        {Doc->DBEditPRICEPSSNDS, "1234,50",
         "Строка 1 («Аспирин»): итого по строке 1 234 498 765,50 больше 99 999 999,99"},
        {Doc->DBEditPRICEPSNONDS, "99 999 999,99",
         "Строка 1 («Аспирин»): цена поставщика с НДС 109 999 999,99 больше 99 999 999,99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        Enter(Doc->DBEditQUANTITY, "999999", true);
        Enter(c.Price, QString::fromUtf8(c.Typed), true);
        const int errors = Script.Texts(Kind::Error).size();
        Doc->SAVEString->trigger();
        ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
        EXPECT_EQ(Script.Texts(Kind::Error).last(), QString::fromUtf8(c.Told));
        EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
        EXPECT_EQ(Value("select QUANTITY from NAKL_BODY where ID = 1").toInt(), 3);
    }
    // The line within its bound, the invoice's total past it.
    Script.AnswerButton(Button::Yes);
    Doc->CLOSEString->trigger();
    AddLine(2, 5, 10, 999999, 99999999.99, 99999999.99);
    Doc->IBQueryBODY->Close();
    Doc->IBQueryBODY->Open();
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 1));
    Doc->EDITString->trigger();
    Enter(Doc->DBEditSUMSNDS, "50", true);
    const int errors = Script.Texts(Kind::Error).size();
    Doc->SAVEString->trigger();
    ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
    EXPECT_EQ(Script.Texts(Kind::Error).last(),
              "Строка 1 («Аспирин»): сумма накладной 100 000 049,99 больше 99 999 999,99");
    EXPECT_EQ(Value("select SUMSNDS from NAKL_BODY where ID = 1").toDouble(), 33);
}

// Every text of the line and the header takes at most what its column holds, and is stored whole.
TEST_F(MoneyInputTest, TextFieldsStopAtTheirColumn)
{
    const struct {
        QLineEdit *Edit;
        const char *Table, *Field;
        int Size;
    } texts[] = {
        {Doc->DBEditCOUNTRY, "NAKL_BODY", "COUNTRY", 100}, {Doc->DBEditGTD, "NAKL_BODY", "GTD", 100},
        {Doc->DBEditSERY, "NAKL_BODY", "SERY", 50},        {Doc->DBEditRNOM, "NAKL_BODY", "RNOM", 50},
        {Doc->DBEditSHCOD, "NAKL_BODY", "SHCOD", 50},      {Doc->DBEditORGAN, "NAKL_BODY", "ORGAN", 100},
        {Doc->DBEditSERYPR, "NAKL_BODY", "SERYPR", 50},    {Doc->DBEditCOMMENT, "NAKL_HEADER", "COMMENT", 250},
        {Doc->DBEditINNOM, "NAKL_HEADER", "INNOM", 50},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.Field);
        t.Edit->setFocus();
        t.Edit->selectAll();
        QTest::keyClicks(t.Edit, QString(300, QLatin1Char('w')));
        EXPECT_EQ(t.Edit->text(), QString(t.Size, QLatin1Char('w')));
    }
    Doc->SAVEString->trigger();
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->SAVEDoc->trigger();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join("\n").toStdString();
    for (const auto &t : texts)
        EXPECT_EQ(Value(QStringLiteral("select %1 from %2").arg(QLatin1String(t.Field), QLatin1String(t.Table)))
                      .toString(),
                  QString(t.Size, QLatin1Char('w')))
            << t.Field;
}

// The document's "Записать" with a line in edit saves nothing the line's own "Записать" refuses: the
// window stays on the line as it is, and a total past the bound is refused naming the invoice.
TEST_F(MoneyInputTest, TheDocumentsSaveAppliesTheLinesChecks)
{
    const auto saveDoc = [this] {
        Script.AnswerButton(Button::Yes); // "Записать документ?": each save here is refused
        Doc->SAVEDoc->trigger();
    };
    // Texts the quantity refuses, left in the box unfinished (those its keys take at all).
    int tried = 0;
    for (const QString &typed : TypedInputs) {
        const TTypedOutcome o = TypedOutcome(typed, TColumnKind::Quantity);
        if (o.Taken || typed.isEmpty())
            continue;
        SCOPED_TRACE(typed.toStdString());
        Doc->DBEditQUANTITY->selectAll();
        Doc->DBEditQUANTITY->insert(typed);
        if (Doc->DBEditQUANTITY->text() != typed)
            continue;
        ++tried;
        const int errors = Script.Texts(Kind::Error).size();
        saveDoc();
        ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
        EXPECT_EQ(Script.Texts(Kind::Error).last(), o.Told);
        EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
        EXPECT_EQ(Value("select QUANTITY from NAKL_BODY where ID = 1").toInt(), 3);
    }
    EXPECT_GE(tried, 3);
    // A line past its bound.
    Enter(Doc->DBEditQUANTITY, "999999", true);
    Enter(Doc->DBEditPRICEPSSNDS, "1234,50", true);
    int errors = Script.Texts(Kind::Error).size();
    saveDoc();
    ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
    EXPECT_EQ(Script.Texts(Kind::Error).last(),
              "Строка 1 («Аспирин»): итого по строке 1 234 498 765,50 больше 99 999 999,99");
    EXPECT_EQ(Doc->ActivePage(), TNaklDocForm::LinePage);
    EXPECT_EQ(Doc->IBQueryBODY->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Value("select QUANTITY from NAKL_BODY where ID = 1").toInt(), 3);
    EXPECT_EQ(Value("select NSUM from NAKL_HEADER where ID = 5").toDouble(), 33);
    // Lines within their bounds, the invoice's total past it (a line another door stored).
    Script.AnswerButton(Button::Yes);
    Doc->CLOSEString->trigger();
    AddLine(2, 5, 10, 1, 99999999.99, 99999999.99);
    Doc->IBQueryBODY->Close();
    Doc->IBQueryBODY->Open();
    errors = Script.Texts(Kind::Error).size();
    saveDoc();
    ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
    EXPECT_EQ(Script.Texts(Kind::Error).last(), "Накладная № 7: сумма накладной 100 000 032,99 больше 99 999 999,99");
}
