/*
 * Checks a search by typing in the grid: key presses gather into a text, a hint shows it, and a
 * timer then moves the data set to the first row whose NAME begins with it, in any case. The tests
 * send real key events but mostly call the timer handlers directly, so they need not wait; one
 * test lets the timer run. The search hooks the key handler of a grid, so the fixture also records
 * which keys still reach the grid's own handler.
 */
#include "GridFixture.h"
#include "core/grid/QoGrigSearch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

class QoGrigSearchTest : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        // Set before the search is attached, because the search takes over the handler it finds
        // and passes keys on to it.
        Grid->OnKeyPress = [this](QObject *, QChar &key) { Previous += key; };
        Search = std::make_unique<TQoGrigSearch>();
        Search->SearchFieldName = "NAME";
        Search->SetDBGridEh(Grid.get());
        Grid->show();
        Ds->First();
    }
    void TearDown() override
    {
        // The search goes first, while the grid it is hooked to still exists.
        Search.reset();
        GridFixture::TearDown();
    }

    // Key presses with their texts (Cyrillic included).
    void Type(const QString &text)
    {
        // The key code comes from the upper-case letter, while the event text keeps the case
        // typed. sendEvent delivers at once, so the effects can be checked as soon as Type
        // returns.
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(Grid.get(), &press);
        }
    }

    std::unique_ptr<TQoGrigSearch> Search;
    QString Previous; // keys seen by the grid's own handler
};

TEST_F(QoGrigSearchTest, TypedPrefixLocatesFirstMatchInAnyCaseWhenTimerFires)
{
    EXPECT_EQ(Search->SearchInterval(), 500);
    EXPECT_EQ(Search->CloseHintInterval(), 1500);
    Type("вАЛо");
    EXPECT_EQ(Search->SearchText(), "вАЛо");
    EXPECT_TRUE(Search->SearchTimer()->isActive());
    EXPECT_EQ(Name(), "Аспаркам") << "nothing moves before the timer";
    EXPECT_EQ(Previous, "вАЛо") << "the grid's own handler still gets every key";
    EXPECT_TRUE(Search->HintVisible());
    EXPECT_EQ(Search->HintWindow()->text(), "вАЛо");

    Search->SearchTimerTimer();
    EXPECT_FALSE(Search->SearchTimer()->isActive());
    EXPECT_EQ(Name(), "ВАЛОКОРДИН");
    // Grid rows count from 0, so ID 5 is row 4.
    EXPECT_EQ(Grid->currentIndex().row(), 4);
    EXPECT_EQ(Search->HintWindow()->text(), "вАЛо");
    EXPECT_TRUE(Search->HintTimer()->isActive());
}

TEST_F(QoGrigSearchTest, SearchRunsAfterFirstKeyOfBurstNotRestartedByLaterKeys)
{
    Search->SetSearchInterval(1000);
    Type("в");
    // At least 250 of the 1000 ms must pass before more keys come. A restarted timer would show
    // nearly 1000 ms left, so the limit of 750 tells the two apart.
    QTRY_VERIFY_WITH_TIMEOUT(Search->SearchTimer()->remainingTime() <= 750, 10000);
    Type("али");
    ASSERT_TRUE(Search->SearchTimer()->isActive());
    EXPECT_LE(Search->SearchTimer()->remainingTime(), 750) << "a running timer is not restarted";
    QTRY_VERIFY_WITH_TIMEOUT(!Search->SearchTimer()->isActive(), 10000);
    EXPECT_EQ(Name(), "Валидол");
}

TEST_F(QoGrigSearchTest, UnmatchedTextFallsBackToLongestMatchingPrefix)
{
    Type("валок");
    // No name begins with "валокZZ", so the text is cut back to "валок", first found at ID 5.
    Type("ZZ");
    Search->SearchTimerTimer();
    EXPECT_EQ(Name(), "ВАЛОКОРДИН");
    EXPECT_EQ(Search->SearchText(), "валок");
    EXPECT_EQ(Search->HintWindow()->text(), "валок");

    // Leaving row 1 first makes the later arrival there a real move. The hint timer handler then
    // clears "валок", which would otherwise remain a matching prefix of the new text.
    Ds->Last();
    Search->HintTimerTimer();
    Type("xyz");
    Search->SearchTimerTimer();
    EXPECT_EQ(Ds->RecNo(), 1) << "a text that matches nothing ends on the first row";
    EXPECT_EQ(Search->SearchText(), "");
    EXPECT_FALSE(Search->HintVisible());
}

TEST_F(QoGrigSearchTest, NonSearchKeysClearTextAndHideHint)
{
    struct Case {
        QString key;
        bool noNumbers;
    };
    for (const Case &c : {Case{"=", false}, Case{"5", true}, Case{"|", false}, Case{"~", false}}) {
        Search->NoSearchNumber = c.noNumbers;
        Type("вал");
        // Without a visible hint the check that the key hides it would prove nothing.
        ASSERT_TRUE(Search->HintVisible());
        Type(c.key);
        EXPECT_EQ(Search->SearchText(), "") << c.key.toStdString();
        EXPECT_FALSE(Search->HintVisible()) << c.key.toStdString();
        // The first letters started the timer; it is stopped so that the next case begins with
        // none running.
        Search->SearchTimer()->stop();
    }
}

TEST_F(QoGrigSearchTest, SearchCharacters)
{
    for (QChar c : QString("azAZаяАЯёЁ !№;%:?*()_+/#$^&[]{}<>\\.,-@\"0123456789"))
        EXPECT_TRUE(Search->IsSearchChar(c)) << QString(c).toStdString();
    for (QChar c : QString("=~|'`"))
        EXPECT_FALSE(Search->IsSearchChar(c)) << QString(c).toStdString();
    Search->NoSearchNumber = true;
    EXPECT_FALSE(Search->IsSearchChar('7'));
    EXPECT_TRUE(Search->IsSearchChar('a'));
}

TEST_F(QoGrigSearchTest, EditStateSkipsSearchAndPreviousHandler)
{
    // While a row is edited, keys belong to the edit: they neither search nor reach the recorded
    // handler. Cancel returns to browsing, and the next key searches again.
    Ds->Edit();
    Type("вал");
    EXPECT_EQ(Search->SearchText(), "");
    EXPECT_FALSE(Search->SearchTimer()->isActive());
    EXPECT_EQ(Previous, "");
    Ds->Cancel();
    Type("в");
    EXPECT_EQ(Search->SearchText(), "в");
}

TEST_F(QoGrigSearchTest, HintTimerHidesHintAndNextKeyStartsNewText)
{
    Type("асп");
    Search->SearchTimerTimer();
    EXPECT_EQ(Name(), "Аспаркам");
    Search->HintTimerTimer();
    EXPECT_FALSE(Search->HintVisible());
    EXPECT_EQ(Search->SearchText(), "");
    // Had "асп" been kept, the text would be "аспн" and fall back to "асп", staying on the first
    // row instead of reaching "Но-шпа".
    Type("н");
    EXPECT_EQ(Search->SearchText(), "н");
    Search->SearchTimerTimer();
    EXPECT_EQ(Name(), "Но-шпа");
}

TEST_F(QoGrigSearchTest, DestroyGivesGridItsPreviousHandlerBack)
{
    Search.reset();
    Type("ab");
    EXPECT_EQ(Previous, "ab");
}

TEST_F(QoGrigSearchTest, GridHookedFirstOutlivesTheComponent)
{
    TDBGrid second;
    second.SetDataSet(Ds.get());
    Search->SetDBGridEh(&second); // the first grid stays hooked
    // Released inside the body, so the search is gone before the local second grid is destroyed.
    Search.reset();
    Type("ab");
    EXPECT_EQ(Previous, "ab") << "the first grid's own handler, not a destroyed component";
}
