// Mutated messages: parsing, the header scan, the attachment names and the sorting end with an
// outcome, never a crash or a hang, and no file name leaves its folder.
#include "core/FileNames.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/MailTestSupport.h"
#include "exchange/MailUnit.h"
#include "exchange/MessSorterUnit.h"
#include "support/FuzzMutate.h"

#include <QElapsedTimer>

namespace {

// Feeds damaged mail texts through parsing and sorting against a connected module, with one
// supplier row for the senders to be matched with.
class MailFuzz : public DBModuleFixture {};

TEST_F(MailFuzz, MutatedMessagesAreParsedAndSorted)
{
    Module->SetConnected(true);
    ASSERT_TRUE(Module->IsConnected());
    // The file name check below expects names back unchanged, which holds as long as nothing
    // exists under this folder.
    Vars->AppPath = QStringLiteral("/prog/");
    Exec("INSERT INTO SUPPLIER (ID, NAME, FROMADDRPATH, INMAILBOX, RECEIVE_MAIL_MODE) "
         "VALUES (1, 'Alfa', 'price@alfa.ru', 'alfa', 2)");
    // Three shapes of input: encoded words with two attachments; a comma inside a quoted sender
    // name, no Date header and a lone dot line; and a handwritten text with an impossible date, a
    // percent-encoded path as file name and broken quoted-printable.
    const QList<QByteArray> seeds = {
        FixtureMessage("Alfa <price@alfa.ru>", "=?windows-1251?B?z/Dg6fE=?= price",
                       QDateTime(QDate(2026, 3, 16), QTime(10, 20, 30), Qt::UTC),
                       "p1@alfa.ru", {{"price.zip", QByteArray(300, 'p')}, {"=?utf-8?B?0L/RgNCw0LnRgS56aXA=?=", "x"}}),
        FixtureMessage("\"A, B\" <b@beta.ru>", "Confirmation 12", QDateTime(), "c@b", {}, "Body\r\n.\r\n"),
        "From: x\r\nSubject: =?koi8-r?Q?=F0=D2=C1=CA=D3?=\r\nDate: Mon, 99 Foo 2026 25:61:61 +9999\r\n"
        "Content-Type: multipart/mixed; boundary=a\r\n\r\n--a\r\nContent-Disposition: attachment; "
        "filename*=utf-8''..%2F..%2Fevil.txt\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=41=4\r\n--a--\r\n",
    };
    // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    QElapsedTimer clock;
    clock.start();
    TMMessSorter sorter;
    int parsed = 0;
    for (int i = 0; i < 600; ++i) {
        const QByteArray text = Mutate(seeds[i % seeds.size()], random, '=');
        auto item = std::make_unique<TMessItem>();
        item->Number = i + 1;
        TMimeMess mime;
        if (mime.Parse(text)) {
            ++parsed;
            item->Subject = mime.Subject();
            item->From = mime.From();
            item->ReplyTo = mime.ReplyTo();
            item->MessageID = mime.MessageID();
            item->Date = mime.Date();
            for (const auto &file : mime.Files()) {
                const QString name = SafeBaseName(file.first);
                EXPECT_FALSE(name.contains('/') || name.contains('\\') || name == "." || name == "..") << name.toStdString();
                // An empty result means the name had nothing usable, so there is no path to check.
                if (!name.isEmpty()) {
                    EXPECT_EQ(TMailUtil::MakeUniqueFileName("/prog/imp/alfa/in", name), "/prog/imp/alfa/in/" + name);
                }
            }
        } else {
            // A text that does not parse still gets its fields from the header scan and joins the
            // others in the sorter.
            TMimeMess::ScanHeader(text, *item);
        }
        sorter.Messages.push_back(std::move(item));
    }
    sorter.Sort(0);
    int lines = 0;
    // Hooked up only after Sort, so the counter sees just the table: 600 messages and one more
    // line make 601.
    sorter.OnLog = [&lines](const QString &, bool, bool) { ++lines; };
    sorter.LogTable();
    EXPECT_EQ(lines, 601);
    for (const auto &m : sorter.Messages)
        EXPECT_TRUE(m->Action >= 0 && m->Action <= 3);
    // More than half of the 600 texts must parse, or the attachment checks above would hardly be
    // exercised.
    EXPECT_GT(parsed, 300);
    EXPECT_LT(clock.elapsed(), 120000);
}

} // namespace
