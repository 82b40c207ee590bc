// An order mailed through an SMTP server on loopback, read back by an independent mail reader: the
// letter's figures whole, the order file byte for byte, everything in 7-bit lines any relay passes.
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/ExchangeOperation.h"
#include "exchange/MailServers.h"
#include "exchange/SendOrdersUnit.h"
#include "orders/OrderDataModuleUnit.h"
#include "support/PythonScript.h"

#include <QTest>

namespace {

// Drives one order from database rows to decoded mail and compares both ends. Setup fills a
// database with a supplier, an order and two goods lines, and points the supplier at an SMTP
// server started on loopback. The test captures the expected letter, runs the send, then checks
// the order's status, the file left in the temp directory and the raw message. A Python script
// splits that message into parts, whose bytes must equal the captured letter and the file on disk.
class OrderLetterMailTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        RegisterSendOperations();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        // The trailing slash matters: file names are appended straight to these paths, as in
        // TempPath + files.first().
        Vars->AppPath = Dir.path() + QStringLiteral("/");
        Vars->TempPath = Vars->AppPath + QStringLiteral("temp/");
        QDir().mkpath(Vars->TempPath);
        Module->SetConnected(true);
        ASSERT_TRUE(Module->IsConnected());
        // The server must be up before the supplier row is inserted, because that row stores the
        // port it listens on.
        Smtp = std::make_unique<TSmtpServer>(Store.path());
        ASSERT_GT(Smtp->Port, 0);
        Exec("INSERT INTO POINTS (ID, NAME, DEFAULTPOINT) VALUES (1, 'Аптека \"Здоровье\"', 1)");
        Exec("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, SEND_MAIL_MODE, EMAILSMTPSRV, EMAILADDR, ZAKAZEMAIL, "
             "ADDMANUFCODE, ORDEREXT, ORDERFSEP) VALUES (5, 'Протек', 1, 0, :S, 'shop@pharmacy.ru', "
             "'orders@protek.ru', 1, 'txt', ',')",
             {{"S", QStringLiteral("127.0.0.1:%1").arg(Smtp->Port)}});
        Exec("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE, DOCTIME, POINTID) VALUES (1, 57, '2026-03-15', "
             "'09:00:00', 1)");
        Exec("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (1, 1, 5, 2)");
        // Both extremes of the figures: 10000 × 0,01 = 100,00 and 12 × 963797,08 = 11565564,96,
        // which together give the letter's total of 11565664,96.
        const QList<std::tuple<QString, QString, int, double>> lines = {
            {"4607001234567X", "Бинт марлевый медицинский стерильный 7 м х 14 см", 10000, 0.01},
            {"K-2", "Тонометр «Омрон» M2 Basic", 12, 963797.08},
        };
        int id = 0;
        for (const auto &[code, name, quantity, price] : lines) {
            // Goods and order lines share this number, so GOODSID in ORDER_BODY points at the
            // price row just inserted.
            ++id;
            Exec("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, MANUFCODE, PRICE) "
                 "VALUES (:ID, 5, :C, :N, 'Завод', 77, :P)",
                 {{"ID", id}, {"C", code}, {"N", name}, {"P", price}});
            Exec("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES (:ID, 1, 5, :ID, :Q, :P)",
                 {{"ID", id}, {"Q", quantity}, {"P", price}});
        }
    }

    // Declared before Smtp so that it is destroyed after it: the directory outlives the server
    // that was given its path.
    QTemporaryDir Store;
    std::unique_ptr<TSmtpServer> Smtp;
};

QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    // The marker keeps an unreadable file from passing as an empty one in the comparisons.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(OrderLetterMailTest, LetterAndOrderFileArriveWhole)
{
    // What the letter and the order file are, from the order itself.
    TOrder order;
    ASSERT_TRUE(order.LoadOrder(1, 5));
    // Taken before the run, while the order still has status 2, so the expected text doesn't
    // depend on anything the send changes.
    const QByteArray letter = CodePage::ToCp1251(order.GetOrderText());

    TExchangeRunner runner(false);
    ASSERT_TRUE(runner.Run(TExchangeRequest(TExchangeAction::SendAll)));
    // Keeps processing Qt events for up to 30 seconds until the message count reaches 1.
    QTRY_COMPARE_WITH_TIMEOUT(Smtp->Count(), 1, 30000);
    EXPECT_EQ(Value("SELECT STATUSID FROM ORDER_HEADER WHERE ID = 1").toInt(), 3);
    const QStringList files = QDir(Vars->TempPath).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    const QByteArray orderFile = ReadFile(Vars->TempPath + files.first());
    // Its 8-bit bytes: the point's name in CP1251.
    ASSERT_TRUE(orderFile.contains(CodePage::ToCp1251(QStringLiteral("Аптека \"Здоровье\"")))) << orderFile.toStdString();
    // The leading line break proves the code starts its own line; quantity, price and the
    // manufacturer code 77 follow.
    ASSERT_TRUE(orderFile.contains("\r\n4607001234567X;10000;0,01;77;")) << orderFile.toStdString();

    // The message as it went: 7-bit lines a relay passes unchanged, each part saying what it holds.
    const QByteArray raw = Smtp->Data(1);
    for (const QByteArray &line : raw.split('\n')) {
        // Splitting at the line feed leaves the carriage return on, so 999 is SMTP's 998
        // characters plus that one byte.
        EXPECT_LE(line.size(), 999) << line.left(80).toStdString();
        for (const char c : line)
            ASSERT_EQ(uchar(c) & 0x80, 0) << line.left(80).toStdString();
    }
    QTemporaryDir parts;
    // An empty result means the script succeeded; any other text is shown in the failure.
    ASSERT_EQ(RunPythonScript(QStringLiteral(MAIL_SCRIPTS_DIR "/mail_parts.py"),
                              {Store.path() + QStringLiteral("/1.eml"), parts.path()}),
              QString());
    // One line per part with tab-separated fields: type, charset, transfer encoding and file name
    // sit at indexes 1 to 4.
    const QStringList manifest = QString::fromUtf8(ReadFile(parts.filePath("parts.txt"))).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(manifest.size(), 2) << manifest.join('\n').toStdString();
    const QStringList text = manifest[0].split('\t');
    const QStringList attachment = manifest[1].split('\t');
    EXPECT_EQ(text.mid(1, 3), (QStringList{"text/plain", "windows-1251", "base64"})) << manifest[0].toStdString();
    EXPECT_EQ(attachment.value(2), "windows-1251");
    EXPECT_EQ(attachment.value(3), "base64");
    EXPECT_EQ(attachment.value(4), files.first());

    // Decoded: the letter as the order made it, its figures whole; the order file byte for byte.
    const QByteArray decoded = ReadFile(parts.filePath("1.part"));
    EXPECT_EQ(decoded, letter);
    const QString shown = CodePage::FromCp1251(decoded);
    EXPECT_TRUE(shown.contains(QStringLiteral("4607001234567X | "))) << shown.toStdString();
    // The amounts are padded to 11 characters, the full width of 11565564,96, so a cut or shifted
    // figure breaks the match.
    EXPECT_TRUE(shown.contains(QStringLiteral("| 0,01       | 10000 | 100,00     \r\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("| 963797,08  | 12    | 11565564,96\r\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Итого на сумму: 11565664,96 руб.\r\n")));
    EXPECT_EQ(ReadFile(parts.filePath("2.part")), orderFile);
}
