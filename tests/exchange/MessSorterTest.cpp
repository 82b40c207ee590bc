// Decisions on fetched mail: owners by sender, known and old messages, the newest price list.
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/MailUnit.h"
#include "exchange/MessSorterUnit.h"

#include <QLocale>

namespace {

// Runs the mail sorter on messages built in memory, with suppliers in the test database, so no
// mail server takes part. The expected numbers in the tests are values of Action: 0 is RecDel, 1
// is Recieve, 2 is Delete and 3 is Pass.
class MessSorterTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        Module->SetConnected(true);
        // A fatal assertion in SetUp makes the test body be skipped, so no test goes on to insert
        // suppliers or sort mail without a connection.
        ASSERT_TRUE(Module->IsConnected());
        Vars->AppPath = QStringLiteral("/prog/");
        // The sender list has an empty item between two commas on purpose: it must match nobody
        // and must not stop the address after it from being found. Message 4 of the decision table
        // depends on that second address.
        Supplier(1, QStringLiteral("Альфа"), QStringLiteral("price@alfa.ru, ,orders@alfa.ru"), QStringLiteral("alfa"), 2);
        Supplier(2, QStringLiteral("Бета"), QStringLiteral("shop@beta.ru"), QStringLiteral("beta"), 2);
        // A common-mailbox supplier with a null sender list. It can own no message by sender, and
        // the sorter is expected to name it in an error line.
        Supplier(3, QStringLiteral("Вега"), QString(), QStringLiteral("vega"), 2);
        // Mode 0 is a supplier with a mailbox of its own, mode 2 one that shares the common
        // mailbox. Tests that need this supplier in the common mailbox switch it to 2 with an
        // UPDATE before they sort.
        Supplier(7, QStringLiteral("Гамма"), QStringLiteral("g@gamma.ru"), QStringLiteral("gamma"), 0);
        Supplier(11, QStringLiteral("Дельта"), QStringLiteral("@delta.ru"), QStringLiteral("delta"), 2);
        // Header lines are kept with a leading "!" and error lines with "#", so a test can tell
        // the kind of a line from its text alone. When both flags are set, the header mark wins.
        Sorter.OnLog = [this](const QString &m, bool h, bool e) {
            Lines << (h ? QStringLiteral("!") : e ? QStringLiteral("#") : QString()) + m;
        };
    }

    void Supplier(int id, const QString &name, const QString &from, const QString &box, int mode)
    {
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, FROMADDRPATH, INMAILBOX, RECEIVE_MAIL_MODE, SACTIVE) "
                            "VALUES (:ID, :N, :F, :B, :M, 0)"),
             {{"ID", id}, {"N", name}, {"F", from}, {"B", box}, {"M", mode}});
    }

    // Appends a message numbered from 1 by its place in the list and returns a reference to it.
    // The list holds pointers, so the reference survives later calls of Add, but not
    // Sorter.Clear(), which also makes the numbering start again at 1. An empty id becomes
    // "m<number>@test", for example "m3@test" for the third message, so messages differ unless a
    // test names the same id.
    TMessItem &Add(const QString &from, const QString &subject, const QDateTime &date, const QString &id = QString(),
                   const QString &replyTo = QString())
    {
        auto item = std::make_unique<TMessItem>();
        item->Number = int(Sorter.Messages.size()) + 1;
        item->From = from;
        item->ReplyTo = replyTo;
        item->Subject = subject;
        item->Date = date;
        item->MessageID = id.isEmpty() ? QStringLiteral("m%1@test").arg(item->Number) : id;
        Sorter.Messages.push_back(std::move(item));
        return *Sorter.Messages.back();
    }

    std::vector<int> Actions() const
    {
        std::vector<int> a;
        for (const auto &m : Sorter.Messages)
            a.push_back(m->Action);
        return a;
    }

    // Dates are counted back from today because the sorter judges age against the current clock;
    // fixed dates would turn every message old with time. The hour is local time.
    QDateTime DaysAgo(int days, int hour) const { return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, 0)); }

    TMMessSorter Sorter;
    QStringList Lines;
};

TEST_F(MessSorterTest, CommonMailboxDecisionTable)
{
    // These two ids count as received by an earlier fetch. Messages 7 and 9 carry them: the recent
    // one is passed over, the old one is deleted without being read again.
    Module->AddMailId(QStringLiteral("known@test"));
    Module->AddMailId(QStringLiteral("known-old@test"));
    Add("Alfa <price@alfa.ru>", "Прайс-лист", DaysAgo(4, 10));              // 1 older price: deleted
    // Price lists are compared by day and not by hour. Message 2 is from 9:00 and message 3 from
    // 8:00 of the same day, yet 3 survives because it stands later in the list. A comparison of
    // full times would keep the wrong one here.
    Add("price@alfa.ru", "PRICE", DaysAgo(2, 9));                           // 2 same day, earlier in list: deleted
    Add("PRICE@ALFA.RU", "price", DaysAgo(2, 8));                           // 3 survives
    Add("", "Накладная", DaysAgo(1, 8), {}, "orders@alfa.ru");              // 4 by Reply-To
    Add("\"Beta, shop\" <Shop@Beta.ru>", "Накладная", DaysAgo(1, 8));        // 5 name in quotes
    Add("eshop@beta.ru", "Накладная", DaysAgo(1, 8));                       // 6 longer address: spam
    Add("shop@beta.ru", "Накладная", DaysAgo(1, 8), "known@test");          // 7 registered: pass
    Add("shop@beta.ru", "Накладная", DaysAgo(12, 8));                       // 8 old: received and deleted
    Add("shop@beta.ru", "Накладная", DaysAgo(12, 8), "known-old@test");     // 9 old and registered: deleted
    // A date eleven days and ten minutes ahead cannot be true, so it is handled like a message
    // that is too old and does not stay on the server for ever.
    Add("shop@beta.ru", "Накладная", QDateTime::currentDateTime().addDays(11).addSecs(600)); // 10 wrong clock: old
    Add("shop@beta.ru", "Накладная", QDateTime());                          // 11 no date: old
    Add("nobody@x.ru", "Прайс", DaysAgo(1, 8));                             // 12 spam
    Add("Склад <Sklad@Delta.ru>", "Накладная", DaysAgo(1, 8));              // 13 the supplier's domain
    Add("x@sub.delta.ru", "Накладная", DaysAgo(1, 8));                      // 14 another domain: spam

    // With deletion switched off, an ordinary accepted message gets 1 instead of 0. Old messages
    // and spam still get 0, which shows that their removal does not hang on this setting.
    Vars->POP3DeleteMessageOnServer = false;
    Sorter.Sort(0);
    // 6 is of a listed domain: left alone; 12 and 14 are spam: kept in SPAM, then deleted.
    EXPECT_EQ(Actions(), (std::vector<int>{2, 2, 1, 1, 1, 3, 3, 0, 2, 0, 0, 0, 1, 0}));
    // Index 12 is message 13: the list counts from 0, the numbers in the remarks above from 1. The
    // entry "@delta.ru" takes any sender of that domain, but not one of sub.delta.ru, which stays
    // without an owner.
    EXPECT_EQ(Sorter.Messages[12]->SID, 11);
    EXPECT_EQ(Sorter.Messages[13]->SID, 0);
    const TMessItem &m3 = *Sorter.Messages[2];
    EXPECT_EQ(m3.SID, 1);
    EXPECT_EQ(m3.SName, QStringLiteral("Альфа"));
    EXPECT_TRUE(m3.IsPrice);
    // The three folders are put together from AppPath, "imp", the supplier's INMAILBOX and the
    // folder's role. Mail without an owner uses SPAM in place of the mailbox name.
    EXPECT_EQ(m3.InPath, QStringLiteral("/prog/imp/alfa/in/"));
    EXPECT_EQ(m3.CopyPath, QStringLiteral("/prog/imp/alfa/copy/"));
    EXPECT_EQ(m3.ArhPath, QStringLiteral("/prog/imp/alfa/arh/"));
    const TMessItem &spam = *Sorter.Messages[5];
    EXPECT_EQ(spam.SID, 0);
    EXPECT_EQ(spam.SName, QStringLiteral("Неопределен"));
    EXPECT_EQ(spam.InPath, QStringLiteral("/prog/imp/SPAM/in/"));
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Для поставщика Вега не определена \"адрес отправителя\"")));

    // The decision table: header, one line per message, unassigned mail as error lines.
    Lines.clear();
    Sorter.LogTable();
    // One header and fourteen messages make fifteen lines, so Lines[n] belongs to message n.
    ASSERT_EQ(Lines.size(), 15);
    EXPECT_EQ(Lines[0], QStringLiteral("№   | SUBJECT                   | FROM                                          | "
                                       "DATE                | SID | SName           | MMode | Action  | inPath") +
                            QString(44, ' ') + QStringLiteral(" | "));
    const QString d = FormatSettings().DateToStr(DaysAgo(2, 8).date()) + QStringLiteral(" 08:00:00");
    // The columns are padded with blanks to a fixed width: the sender has 13 characters and 32
    // blanks, 45 in all, and the last column 7 and 43, 50 in all, as wide as "inPath" with its 44
    // blanks in the header.
    EXPECT_EQ(Lines[3], QStringLiteral("3   | price                     | PRICE@ALFA.RU") + QString(32, ' ') + QStringLiteral(" | ") +
                            d + QStringLiteral(" | 1   | Альфа           | Price | Recieve | m3@test") + QString(43, ' '));
    EXPECT_TRUE(Lines[6].startsWith(QStringLiteral("#6   | ")));
    // A letter without a Date header shows no date.
    EXPECT_TRUE(Lines[11].contains(QStringLiteral(" | ") + QString(19, ' ') + QStringLiteral(" | "))) << Lines[11].toStdString();
    // A missing date must not be printed as day zero of a day count that begins in 1899.
    EXPECT_FALSE(Lines.join('\n').contains(QStringLiteral("1899")));
}

TEST_F(MessSorterTest, OneSupplierOfTheCommonMailboxAndSpamKept)
{
    Exec(QStringLiteral("UPDATE SUPPLIER SET RECEIVE_MAIL_MODE = 2 WHERE ID = 7"));
    Add("g@gamma.ru", "Накладная", DaysAgo(1, 8));
    Add("shop@beta.ru", "Накладная", DaysAgo(1, 8));
    Add("nobody@x.ru", "Накладная", DaysAgo(1, 8));
    // Sorting for one supplier takes that supplier's mail and passes over the rest, strangers
    // included. Spam is dealt with only in the run for everybody, Sort(0), so here the third
    // message gets 3 and not 0.
    Sorter.Sort(7);
    EXPECT_EQ(Actions(), (std::vector<int>{0, 3, 3}));

    Sorter.Clear();
    Add("nobody@x.ru", "Накладная", DaysAgo(1, 8), QStringLiteral("spam@test"));
    Add("nobody@x.ru", "Накладная", DaysAgo(1, 8));
    Module->AddMailId(QStringLiteral("spam@test"));
    Vars->POP3RemoveSpam = false;
    Sorter.Sort(0);
    // With removal of spam off, the id registered before makes no difference: both messages are
    // received. They get 0 and not 1 because deletion on the server is still on in this test.
    EXPECT_EQ(Actions(), (std::vector<int>{0, 0}));
    EXPECT_EQ(Sorter.Messages[0]->CopyPath, QStringLiteral("/prog/imp/SPAM/copy/"));
}

TEST_F(MessSorterTest, OwnMailboxTakesEveryMessageAndSkipsReceivedPrices)
{
    Module->AddMailId(QStringLiteral("old-price@test"));
    Add("anyone@else.ru", "Прайс", DaysAgo(3, 10), QStringLiteral("old-price@test"));
    Add("other@else.ru", "Прайс", DaysAgo(1, 10));
    Add("other@else.ru", "Счет", DaysAgo(1, 10));
    // In a supplier's own mailbox the sender is not looked at: three messages from strangers all
    // go to supplier 7. The price list of three days ago loses to yesterday's, and as its id is
    // registered it is deleted without being received.
    Sorter.SortForSupplier(7);
    // Received before, and to be deleted then: it leaves the server unread.
    EXPECT_EQ(Actions(), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(Sorter.Messages[0]->SID, 7);
    EXPECT_EQ(Sorter.Messages[2]->InPath, QStringLiteral("/prog/imp/gamma/in/"));

    // The same mailbox as a common one: the received older price list goes.
    Sorter.Clear();
    Exec(QStringLiteral("UPDATE SUPPLIER SET RECEIVE_MAIL_MODE = 2, FROMADDRPATH = 'anyone@else.ru' WHERE ID = 7"));
    Add("anyone@else.ru", "Прайс", DaysAgo(3, 10), QStringLiteral("old-price@test"));
    Add("anyone@else.ru", "Прайс", DaysAgo(1, 10));
    Sorter.Sort(0);
    EXPECT_EQ(Actions(), (std::vector<int>{2, 0}));

    Sorter.Clear();
    Add("x@y.ru", "Прайс", DaysAgo(1, 10));
    Sorter.SortForSupplier(99); // no such supplier
    // An unknown supplier leaves the mail untouched on the server.
    EXPECT_EQ(Actions(), (std::vector<int>{3}));
}

TEST_F(MessSorterTest, MailOfASupplierWithoutAPlainFolderNameStays)
{
    // A mailbox name becomes part of a path, so "../eps" would lead out of the import folder. The
    // owner is still recognised, but the folders stay empty and the message is passed over,
    // whatever its age.
    Supplier(12, QStringLiteral("Эпсилон"), QStringLiteral("e@eps.ru"), QStringLiteral("../eps"), 2);
    Supplier(13, QStringLiteral("Дзета"), QStringLiteral("z@zeta.ru"), QStringLiteral(" "), 0);
    Add("e@eps.ru", "Накладная", DaysAgo(1, 8));
    Add("e@eps.ru", "Накладная", DaysAgo(12, 8)); // old, yet never deleted unread
    Add("shop@beta.ru", "Накладная", DaysAgo(1, 8));
    Sorter.Sort(0);
    EXPECT_EQ(Actions(), (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(Sorter.Messages[0]->SID, 12);
    EXPECT_TRUE(Sorter.Messages[0]->InPath.isEmpty());
    // Two messages belong to this supplier, yet the log names the bad folder once.
    EXPECT_EQ(Lines.filter(QStringLiteral("#Недопустимое имя каталога входящей почты (../eps)")).size(), 1)
        << Lines.join('\n').toStdString();

    Lines.clear();
    Sorter.Clear();
    Add("any@x.ru", "Накладная", DaysAgo(1, 8));
    Sorter.SortForSupplier(13);
    EXPECT_EQ(Actions(), (std::vector<int>{3}));
    // The stored name is a single blank and the log shows empty brackets, so the name is trimmed
    // before it is checked and reported.
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Недопустимое имя каталога входящей почты () поставщика Дзета")))
        << Lines.join('\n').toStdString();
}

// The From (or Reply-To) header as mailers write it, parsed as the mail client parses it, then sorted.
TEST_F(MessSorterTest, SenderDecodedWhateverItsEncodingBeforeItIsMatched)
{
    // Builds a MIME encoded word, "=?charset?b?base64?=". The caller must pass bytes that are
    // already in the named charset, as nothing is converted here.
    const auto b64 = [](const char *charset, const QByteArray &text) {
        return "=?" + QByteArray(charset) + "?b?" + text.toBase64() + "?=";
    };
    const QByteArray alfa = QStringLiteral("Склад <price@alfa.ru>").toUtf8();
    const QByteArray alfa1251 = CodePage::ToCp1251(QStringLiteral("Склад <price@alfa.ru>"));
    struct TCase {
        const char *Name;
        QByteArray Header; // "From: ..." or "Reply-To: ..."
        int SID;
        int Action;
    };
    const QList<TCase> cases = {
        {"whole header one UTF-8 word", "From: " + b64("utf-8", alfa), 1, TMessItem::RecDel},
        {"whole header one windows-1251 word", "From: " + b64("windows-1251", alfa1251), 1, TMessItem::RecDel},
        {"windows-1251 q-word with the address", "From: =?windows-1251?q?=D1=EA=EB=E0=E4_<price@alfa.ru>?=", 1,
         TMessItem::RecDel},
        {"quoted encoded word", "From: \"" + b64("utf-8", alfa) + "\"", 1, TMessItem::RecDel},
        {"encoded name, plain address", "From: " + b64("utf-8", QStringLiteral("Склад").toUtf8()) + " <price@alfa.ru>",
         1, TMessItem::RecDel},
        {"raw 8-bit name", "From: " + CodePage::ToCp1251(QStringLiteral("Склад")) + " <price@alfa.ru>", 1,
         TMessItem::RecDel},
        {"Reply-To only, one encoded word", "Reply-To: " + b64("utf-8", alfa), 1, TMessItem::RecDel},
        // The address in the name is not the sender's.
        {"listed address inside the name of a stranger", "From: " + b64("utf-8", alfa) + " <evil@spam.ru>", 0,
         TMessItem::RecDel},
        // Never spam: a domain that a supplier lists, in any mode of receiving.
        {"another address of a listed domain", "From: " + b64("utf-8", QByteArray("Sales <sales@alfa.ru>")), 0,
         TMessItem::Pass},
        {"domain of an own-mailbox supplier", "From: g2@gamma.ru", 0, TMessItem::Pass},
        {"nobody's", "From: " + b64("utf-8", QByteArray("Spam <x@spam.ru>")), 0, TMessItem::RecDel},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Sorter.Clear();
        // The case name goes into the Message-ID as base64 because it has blanks and commas in it,
        // and it gives every case an id of its own. The date is written in UTC with the C locale,
        // since a mail header needs English day and month names whatever the system language.
        const QByteArray text = c.Header + "\r\nSubject: Invoice\r\nMessage-ID: <" + QByteArray(c.Name).toBase64() +
                                "@test>\r\nDate: " +
                                QLocale::c().toString(DaysAgo(1, 8).toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
                                " +0000\r\n\r\nbody\r\n";
        TMimeMess mime;
        ASSERT_TRUE(mime.Parse(text));
        // The reference stays usable after Sort because sorting writes its decision into the same
        // object. The subject is no price list, so the result depends on the sender and not on
        // other messages.
        TMessItem &item = Add(mime.From(), mime.Subject(), mime.Date(), mime.MessageID(), mime.ReplyTo());
        Sorter.Sort(0);
        EXPECT_EQ(item.SID, c.SID) << item.Sender().toStdString();
        EXPECT_EQ(item.Action, c.Action) << item.Sender().toStdString();
    }

    // Spam already kept by an earlier fetch goes; with removal off it is only received.
    Sorter.Clear();
    Module->AddMailId(QStringLiteral("kept@spam.ru"));
    Add("x@spam.ru", "Buy", DaysAgo(1, 8), QStringLiteral("kept@spam.ru"));
    Add("x@spam.ru", "Buy", DaysAgo(1, 8));
    Sorter.Sort(0);
    EXPECT_EQ(Actions(), (std::vector<int>{TMessItem::Delete, TMessItem::RecDel}));
    Vars->POP3RemoveSpam = false;
    Vars->POP3DeleteMessageOnServer = false;
    // The same messages are sorted a second time with other settings. Actions are worked out anew:
    // the first goes from Delete to Recieve although its id is still registered.
    Sorter.Sort(0);
    EXPECT_EQ(Actions(), (std::vector<int>{TMessItem::Recieve, TMessItem::Recieve}));
}

// MatchesSender is static, so the table needs neither a database nor a sorter. An entry must equal
// the whole address or the whole part after "@", in any letter case, Cyrillic included. Text in
// the display name does not count, and entries such as " " or "@" match nobody.
TEST(MessSorterStatic, SenderMatchesWholeAddressesOrDomains)
{
    struct Case {
        const char *Sender, *List;
        bool Match;
    } cases[] = {
        {"Alfa <price@alfa.ru>", "price@alfa.ru", true},
        {"PRICE@ALFA.RU", "price@alfa.ru", true},
        {"xprice@alfa.ru", "price@alfa.ru", false},
        {"price@alfa.ru.evil.com", "price@alfa.ru", false},
        {"\"price@alfa.ru\" <evil@x.ru>", "price@alfa.ru", false},
        {"b@beta.ru", "a@alfa.ru, , b@beta.ru", true},
        {"anything", " , ", false},
        {"Почта <ЗАКАЗ@ПОЧТА.РФ>", "заказ@почта.рф", true},
        {"", "a@b.ru", false},
        // A domain without a local part: every sender of exactly that domain.
        {"Alfa <anyone@alfa.ru>", "@alfa.ru", true},
        {"ANYONE@ALFA.RU", "alfa.ru", true},
        {"x@mail.alfa.ru", "alfa.ru", false},
        {"x@alfa.ru.evil.com", "@alfa.ru", false},
        {"alfa.ru@evil.com", "alfa.ru", false},
        {"\"@alfa.ru\" <evil@x.ru>", "@alfa.ru", false},
        {"b@beta.ru", "price@alfa.ru, beta.ru", true},
        {"a@b.ru", "@", false},
        {"Почта <заказ@почта.рф>", "@ПОЧТА.РФ", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TMMessSorter::MatchesSender(QString::fromUtf8(c.Sender), QString::fromUtf8(c.List)), c.Match)
            << c.Sender << " / " << c.List;
}

} // namespace
