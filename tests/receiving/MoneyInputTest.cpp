// Money typed or pasted into the invoice line editor: digit groups as Russians write them are read,
// the value is stored to the kopeck, and a text that is no number is refused aloud, never cut to the
// number it begins with. Beside an oracle in whole kopecks.
#include "NaklFixture.h"

#include "core/ib/IBDataSet.h"
#include "receiving/NaklDocFormUnit.h"

#include <QAction>
#include <QLineEdit>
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
