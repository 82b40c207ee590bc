// The mail client against real servers on loopback: aiosmtpd for sending, dovecot for fetching.
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/MailServers.h"
#include "exchange/MailTestSupport.h"
#include "exchange/FailureTally.h"
#include "exchange/MailUnit.h"
#include "core/TerminationRequest.h"
#include "core/FileWriter.h"
#include "support/EndedRun.h"
#include "support/FileSizeLimit.h"
#include "support/PeakMemory.h"

#include <QCryptographicHash>
#include <random>

#include <QRegularExpression>
#include <QTest>

namespace {

const QString PopUser = QStringLiteral("shop");
const QString PopPassword = QStringLiteral("pop-secret-31415");

class MailUtilTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        Module->SetConnected(true);
        ASSERT_TRUE(Module->IsConnected());
        Mail.OnLog = [this](const QString &m, bool h, bool e) {
            Lines << (h ? QStringLiteral("!") : e ? QStringLiteral("#") : QString()) + m;
        };
        App = Vars->AppPath;
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, FROMADDRPATH, INMAILBOX, RECEIVE_MAIL_MODE) "
                            "VALUES (1, 'Alfa', 'price@alfa.ru', 'alfa', 2)"));
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, FROMADDRPATH, INMAILBOX, RECEIVE_MAIL_MODE) "
                            "VALUES (2, 'Beta', 'b@beta.ru', 'beta', 2)"));
        for (const char *box : {"alfa", "beta", "SPAM"})
            for (const char *sub : {"in", "copy", "arh"})
                QDir().mkpath(App + "imp/" + box + "/" + sub);
    }

    QString Folder(const char *box, const char *sub) const { return App + "imp/" + box + "/" + sub + "/"; }
    QStringList Files(const char *box, const char *sub) const
    {
        return QDir(Folder(box, sub)).entryList(QDir::Files, QDir::Name);
    }
    // Every entry of a supplier's folders, hidden ones (unfinished writes) included.
    QStringList Entries(const char *box) const
    {
        QStringList entries;
        for (const char *sub : {"in", "copy", "arh"})
            for (const QString &name :
                 QDir(Folder(box, sub)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                entries << QString::fromLatin1(sub) + QLatin1Char('/') + name;
        return entries;
    }
    static QByteArray Read(const QString &path) { return TSmtpServer::ReadAll(path); }
    QDateTime Recent(int hoursAgo = 1) const { return QDateTime::currentDateTime().addSecs(-3600 * hoursAgo); }

    void Receive(TPop3Server &pop, int port = 0, bool own = false, int supplier = 0)
    {
        Mail.ReceiveMail(supplier, QStringLiteral("127.0.0.1"), QString::number(port ? port : pop.Port), PopUser,
                         PopPassword, own);
        EXPECT_FALSE(Mail.Busy);
        EXPECT_FALSE(Lines.join('\n').contains(PopPassword));
    }

    TMailUtil Mail;
    QStringList Lines;
    QString App;
};

// ---------------------------------------------------------------- sending

TEST_F(MailUtilTest, SentLetterReadBackByteForByte)
{
    QTemporaryDir store;
    TSmtpServer smtp(store.path());
    ASSERT_GT(smtp.Port, 0);
    const QString file = Dir.filePath(QStringLiteral("12345.txt"));
    const QByteArray fileData = CodePage::ToCp1251(QStringLiteral("Код;Анальгин;10;12,50\r\nКод2;Аспирин;1;3\r\n"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fileData);
    }
    const QString body = QStringLiteral("Заказ №12 от 01.03.2026\r\nАптека \"Здоровье\"\r\n.\r\nИтого: 15,50\r\n");
    ASSERT_TRUE(Mail.SendMail(QStringLiteral("127.0.0.1"), QString::number(smtp.Port), QString(), QString(),
                              QStringLiteral("Заказ 12 от аптеки"), QStringLiteral("orders@alfa.ru"),
                              QStringLiteral("Аптека <shop@pharmacy.ru>"), body, file));
    EXPECT_EQ(Lines, (QStringList{"Сообщение подготовлено к отправке",
                                  QStringLiteral("Сервер 127.0.0.1:%1 не предлагает защищённое соединение (TLS): почта "
                                                 "передаётся без шифрования")
                                      .arg(smtp.Port),
                                  "Сообщение отправлено"}));
    QTRY_VERIFY_WITH_TIMEOUT(smtp.Count() == 1, 30000);
    EXPECT_EQ(smtp.Envelope(1), (QStringList{"shop@pharmacy.ru", "orders@alfa.ru"}));

    const QByteArray data = smtp.Data(1);
    // Headers: the subject and the sender's name in CP1251 encoded words.
    EXPECT_TRUE(data.contains("\r\nSubject: =?CP1251?B?")) << data.left(600).toStdString();
    EXPECT_TRUE(data.contains("\r\nFrom: =?windows-1251?b?wO/y5erg?= <shop@pharmacy.ru>\r\n"));
    EXPECT_TRUE(data.contains("\r\nTo: orders@alfa.ru\r\n"));
    EXPECT_TRUE(data.contains("\r\nMIME-Version: 1.0\r\n"));
    EXPECT_TRUE(data.contains("\r\nMessage-Id: <") || data.contains("\r\nMessage-ID: <"));
    EXPECT_TRUE(data.contains("\r\nContent-Type: multipart/mixed; boundary="));
    // Each part in base64 (7-bit lines any relay passes) that decodes to its CP1251 bytes: the text
    // with its lone dot line intact, the order file under its bare name.
    const auto part = [&data](const QByteArray &headers) {
        const qsizetype start = data.indexOf(headers);
        if (start < 0)
            return QByteArray("<no such part>");
        const qsizetype from = start + headers.size();
        return QByteArray::fromBase64(data.mid(from, data.indexOf("\r\n--", from) - from));
    };
    EXPECT_EQ(part("Content-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: base64\r\n\r\n"),
              CodePage::ToCp1251(body))
        << data.toStdString();
    EXPECT_EQ(part("Content-Type: text/plain; charset=windows-1251; name=12345.txt\r\n"
                   "Content-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=12345.txt\r\n\r\n"),
              fileData)
        << data.mid(data.indexOf("name=12345")).toStdString();
    EXPECT_FALSE(data.contains("7bit"));
    TMimeMess back;
    ASSERT_TRUE(back.Parse(data));
    EXPECT_EQ(back.Subject(), QStringLiteral("Заказ 12 от аптеки"));
    EXPECT_EQ(back.From(), QStringLiteral("Аптека <shop@pharmacy.ru>"));
    const auto files = back.Files();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].first, QStringLiteral("12345.txt"));
    EXPECT_EQ(files[0].second, fileData);
}

TEST_F(MailUtilTest, EmptyBodyOrNoFileGivesOnePart)
{
    const QString file = Dir.filePath(QStringLiteral("o.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x;1\r\n");
    f.close();
    const QByteArray onlyFile = TMailUtil::ComposeMessage("s", "a@b.ru", "c@d.ru", QString(), file);
    EXPECT_EQ(onlyFile.count("Content-Type:"), 2); // the root and the file
    EXPECT_TRUE(onlyFile.contains("filename=o.txt"));
    for (const QString &missing : {QString(), QStringLiteral("  "), Dir.filePath(QStringLiteral("none.txt"))}) {
        const QByteArray onlyText = TMailUtil::ComposeMessage("s", "a@b.ru", "c@d.ru", QStringLiteral("Текст"), missing);
        EXPECT_TRUE(onlyText.contains("text/plain"));
        EXPECT_FALSE(onlyText.contains("filename="));
    }
}

TEST_F(MailUtilTest, RecipientsHostPortAndRefusals)
{
    QTemporaryDir store;
    TSmtpServer smtp(store.path(), {"--reject", "refuse"});
    ASSERT_GT(smtp.Port, 0);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(smtp.Port);
    // A comma inside the quoted name does not split; a trailing comma adds nothing; Port is overruled.
    ASSERT_TRUE(Mail.SendMail(host, QStringLiteral("1"), {}, {}, "s", "a@x.ru, \"Smith, John\" <b@y.ru>,", "me@z.ru",
                              "b", {}));
    QTRY_VERIFY_WITH_TIMEOUT(smtp.Count() == 1, 30000);
    EXPECT_EQ(smtp.Envelope(1), (QStringList{"me@z.ru", "a@x.ru", "b@y.ru"}));

    // A list that begins with a comma sends nothing.
    Lines.clear();
    EXPECT_FALSE(Mail.SendMail(host, {}, {}, {}, "s", ",a@x.ru", "me@z.ru", "b", {}));
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Сообщение не отправлено")));

    // A refused recipient: the server's reply as a header line, and not sent.
    Lines.clear();
    EXPECT_FALSE(Mail.SendMail(host, {}, {}, {}, "s", "a@x.ru, refuse@x.ru", "me@z.ru", "b", {}));
    EXPECT_TRUE(Lines.contains(QStringLiteral("!550 5.1.1 Recipient rejected"))) << Lines.join('\n').toStdString();
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Сообщение не отправлено")));
    EXPECT_EQ(smtp.Count(), 1); // stored before accepted: nothing can still arrive
}

TEST_F(MailUtilTest, SmtpLoginWithoutThePasswordInTheLog)
{
    QTemporaryDir store;
    const QString password = QStringLiteral("smtp-secret-2718");
    TSmtpServer smtp(store.path(), {"--user", "shop", "--password", password});
    ASSERT_GT(smtp.Port, 0);
    const QString port = QString::number(smtp.Port);
    EXPECT_FALSE(Mail.SendMail("127.0.0.1", port, "shop", "wrong-" + password, "s", "a@x.ru", "me@z.ru", "b", {}));
    EXPECT_EQ(Lines.last(), QStringLiteral("#Сообщение не отправлено"));
    EXPECT_TRUE(Mail.SendMail("127.0.0.1", port, "shop", password, "s", "a@x.ru", "me@z.ru", "b", {}));
    QTRY_VERIFY_WITH_TIMEOUT(smtp.Count() == 1, 30000);
    EXPECT_FALSE(Lines.join('\n').contains(password));
    EXPECT_FALSE(Mail.Busy);
}

// ---------------------------------------------------------------- receiving

TEST_F(MailUtilTest, CommonMailboxSortedAndStored)
{
    Module->AddMailId(QStringLiteral("known@alfa.ru"));
    Vars->POP3SaveBody = true;
    TPop3Server pop(PopUser, PopPassword);
    // 1: two attachments of one name, with that name already present in the incoming folder.
    pop.Add(FixtureMessage("Alfa <price@alfa.ru>", "Price list", Recent(3), "p1@alfa.ru",
                           {{"price.zip", "first"}, {"price.zip", "second"}}));
    // 2: a confirmation: its attachments are not looked at.
    pop.Add(FixtureMessage("price@alfa.ru", "Re: Confirmation 1234", Recent(2), "c1@alfa.ru", {{"x.dbf", "x"}}));
    // 3: spam, kept in SPAM (its file and the whole letter), then deleted.
    pop.Add(FixtureMessage("nobody@spam.ru", "Buy", Recent(2), "s1@spam.ru", {{"a.exe", "MZ"}}));
    // 4: received before, left alone.
    pop.Add(FixtureMessage("price@alfa.ru", "Invoice", Recent(2), "known@alfa.ru", {{"old.txt", "old"}}));
    // 5: hostile attachment names, kept inside the folders; names of nothing saved under a made-up
    // one; an identifier with a path.
    pop.Add(FixtureMessage("B <b@beta.ru>", "Invoice", Recent(1), "../../docs@beta.ru",
                           {{"../../evil.txt", "1"}, {"..\\\\..\\\\win.txt", "2"}, {"CON.txt", "3"}, {"..", "4"},
                            {"/", "5"}}));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    {
        QFile existing(Folder("alfa", "in") + "price.zip");
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("present");
    }

    Receive(pop);
    const QString log = Lines.join('\n');
    EXPECT_TRUE(Lines.contains(QStringLiteral("Просмотр заголовков писем (на сервере)"))) << log.toStdString();
    EXPECT_EQ(Files("alfa", "in"),
              (QStringList{"0_price.zip", "1_price.zip", "confirmation.txt", "price.zip"}));
    EXPECT_EQ(Read(Folder("alfa", "in") + "0_price.zip"), "first");
    EXPECT_EQ(Read(Folder("alfa", "in") + "1_price.zip"), "second");
    EXPECT_EQ(Read(Folder("alfa", "in") + "price.zip"), "present");
    EXPECT_EQ(Files("alfa", "copy"), (QStringList{"0_price.zip", "confirmation.txt", "price.zip"}));
    const QDateTime confirmed = Recent(2);
    const QString confirmation = QStringLiteral("Re: Confirmation 1234\r\n") + FormatSettings().DateToStr(confirmed.date()) +
                                 QStringLiteral("\r\n");
    EXPECT_TRUE(CodePage::FromCp1251(Read(Folder("alfa", "copy") + "confirmation.txt")).startsWith(confirmation));
    EXPECT_EQ(Files("alfa", "arh"), (QStringList{"c1@alfa.ru.eml", "p1@alfa.ru.eml"}));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Сообщение сохранено (p1@alfa.ru.eml)")));
    EXPECT_EQ(Files("beta", "in"),
              (QStringList{"0_attachment", "CON.txt", "attachment", "evil.txt", "win.txt"}).replaceInStrings("CON", "_CON"));
    EXPECT_EQ(Read(Folder("beta", "in") + "attachment"), "4");
    EXPECT_EQ(Read(Folder("beta", "in") + "0_attachment"), "5");
    EXPECT_EQ(Files("beta", "arh"), (QStringList{"docs@beta.ru.eml"}));
    EXPECT_EQ(Files("SPAM", "in"), QStringList{"a.exe"});
    EXPECT_EQ(Files("SPAM", "copy"), (QStringList{"a.exe", "s1@spam.ru.eml"}));
    EXPECT_TRUE(Read(Folder("SPAM", "copy") + "s1@spam.ru.eml").contains("Subject: Buy"));
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Недопустимое имя вложения: .. (сохранено как attachment)")))
        << log.toStdString();
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Недопустимое имя вложения: / (сохранено как 0_attachment)")));
    // Each line names the file written, a free name taken included.
    EXPECT_TRUE(Lines.contains(QStringLiteral("Вложения найдено и сохранено как 0_price.zip (копия в copy: price.zip)")));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Вложения найдено и сохранено как 1_price.zip (копия в copy: 0_price.zip)")));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Вложения найдено и сохранено как evil.txt")));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Сообщение сохранено (docs@beta.ru.eml)")));
    EXPECT_FALSE(log.contains(QStringLiteral("Вложения найдено и сохранено как price.zip")));
    EXPECT_FALSE(log.contains(QStringLiteral("../../docs@beta.ru.eml")));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Сообщение удалено с сервера (3)")));
    // Received before by a receive that was to delete it: it leaves the server now, unread.
    EXPECT_TRUE(Lines.contains(QStringLiteral("Сообщение удалено с сервера (4)")));
    EXPECT_FALSE(Lines.contains(QStringLiteral("Получение сообщения (4)")));
    for (const char *id : {"p1@alfa.ru", "c1@alfa.ru", "../../docs@beta.ru"})
        EXPECT_NE(Module->MailIdExists(QString::fromLatin1(id)), 0) << id;
    EXPECT_NE(Module->MailIdExists(QStringLiteral("s1@spam.ru")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 0, 30000);

    // The next fetch finds nothing left.
    Lines.clear();
    Receive(pop);
    EXPECT_TRUE(Lines.contains(QStringLiteral("Нет новых сообщений"))) << Lines.join('\n').toStdString();
}

// A letter of hundreds of attachments with hostile names: every file stored, the first lines of each
// kind logged and the rest summed up, so that the run's other lines stay in the log.
TEST_F(MailUtilTest, FloodOfOneLetterIsSummedUp)
{
    TPop3Server pop(PopUser, PopPassword);
    QList<QPair<QByteArray, QByteArray>> files;
    for (int i = 0; i < 250; ++i)
        files.append({"..", QByteArray::number(i)});
    pop.Add(FixtureMessage("B <b@beta.ru>", "Invoice", Recent(1), "flood@beta.ru", files));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    Receive(pop);
    const QString log = Lines.join('\n');
    EXPECT_EQ(Files("beta", "in").size(), 250);
    EXPECT_EQ(Lines.filter(QStringLiteral("#Недопустимое имя вложения: .. (сохранено как ")).size(), 100) << log.toStdString();
    EXPECT_EQ(Lines.filter(QStringLiteral("Вложения найдено и сохранено как ")).size(), 100);
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Недопустимое имя вложения: … ещё 150"))) << log.toStdString();
    EXPECT_TRUE(Lines.contains(QStringLiteral("Вложения найдено и сохранено как: … ещё 150")));
    EXPECT_LT(Lines.size(), 240);
}

TEST_F(MailUtilTest, EmptyMailboxAndRefusedLogin)
{
    TPop3Server pop(PopUser, PopPassword);
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    Receive(pop);
    EXPECT_TRUE(Lines.contains(QStringLiteral("Нет новых сообщений"))) << Lines.join('\n').toStdString();

    Lines.clear();
    Mail.ReceiveMail(0, "127.0.0.1", QString::number(pop.Port), PopUser, "wrong-" + PopPassword, false);
    EXPECT_EQ(Lines.value(1), QStringLiteral("#Ошибка подключения к серверу (127.0.0.1)"));
    EXPECT_FALSE(Lines.contains(QStringLiteral("Получение списка сообщений")));
    EXPECT_FALSE(Lines.join('\n').contains(PopPassword));
}

TEST_F(MailUtilTest, DroppedConnectionLosesAndDeletesNothing)
{
    TPop3Server pop(PopUser, PopPassword);
    pop.Add(FixtureMessage("price@alfa.ru", "Invoice 1", Recent(3), "d1@alfa.ru", {{"n1.txt", "one"}}));
    pop.Add(FixtureMessage("price@alfa.ru", "Invoice 2", Recent(2), "d2@alfa.ru", {{"n2.txt", QByteArray(20000, 'z')}}));
    pop.Add(FixtureMessage("price@alfa.ru", "Invoice 3", Recent(1), "d3@alfa.ru", {{"n3.txt", "three"}}));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    TScriptServer proxy(QStringLiteral(MAIL_SCRIPTS_DIR "/pop3_cut_proxy.py"),
                        {"--target", QString::number(pop.Port), "--retr", "2", "--bytes", "3000"});
    ASSERT_GT(proxy.Port, 0);

    Receive(pop, proxy.Port);
    EXPECT_EQ(Entries("alfa"), (QStringList{"in/n1.txt", "copy/n1.txt"})) << Lines.join('\n').toStdString();
    EXPECT_EQ(Module->MailIdExists(QStringLiteral("d2@alfa.ru")), 0);
    EXPECT_EQ(Module->MailIdExists(QStringLiteral("d3@alfa.ru")), 0);
    EXPECT_TRUE(Lines.filter(QStringLiteral("#Ошибка")).size() >= 1);
    EXPECT_EQ(pop.Left(), 3); // no QUIT: even the first message stays

    // Straight to the server: the rest arrives; the first, stored before, is deleted unread.
    Lines.clear();
    Receive(pop);
    EXPECT_EQ(Files("alfa", "in"), (QStringList{"n1.txt", "n2.txt", "n3.txt"})) << Lines.join('\n').toStdString();
    EXPECT_EQ(Read(Folder("alfa", "in") + "n2.txt"), QByteArray(20000, 'z'));
    EXPECT_FALSE(Lines.contains(QStringLiteral("Получение сообщения (1)")));
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 0, 30000);
}

// A letter far larger than what the receiving holds: written to disk as it arrives and its attachment
// decoded straight into the folders, byte for byte. Cut midway, it leaves nothing behind and stays on
// the server.
TEST_F(MailUtilTest, LargeLetterGoesStraightToDisk)
{
    Vars->POP3SaveBody = true;
    constexpr qsizetype Size = 40 << 20;
    QByteArray digest, letterDigest;
    TPop3Server pop(PopUser, PopPassword);
    {
        QByteArray data(Size, Qt::Uninitialized);
        std::mt19937 random(20261216);
        for (qsizetype i = 0; i + 4 <= Size; i += 4) {
            const quint32 word = random();
            memcpy(data.data() + i, &word, 4);
        }
        digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        const QByteArray letter = FixtureMessage("Alfa <price@alfa.ru>", "Price list", Recent(1), "big@alfa.ru",
                                                 {{"price.zip", data}, {"nakl.txt", "Код;Анальгин;10;12,50\r\n"}});
        letterDigest = QCryptographicHash::hash(letter, QCryptographicHash::Sha256);
        pop.Add(letter);
    }
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    const auto fileDigest = [](const QString &path) {
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
    };

    // Cut after a few megabytes of the letter.
    {
        TScriptServer proxy(QStringLiteral(MAIL_SCRIPTS_DIR "/pop3_cut_proxy.py"),
                            {"--target", QString::number(pop.Port), "--retr", "1", "--bytes", QString::number(5 << 20)});
        ASSERT_GT(proxy.Port, 0);
        Receive(pop, proxy.Port);
    }
    EXPECT_EQ(Entries("alfa"), QStringList()) << Lines.join('\n').toStdString();
    EXPECT_EQ(Lines.filter(QStringLiteral("#Ошибка обработки сообщения (1)")).size(), 1) << Lines.join('\n').toStdString();
    EXPECT_EQ(Module->MailIdExists(QStringLiteral("big@alfa.ru")), 0);
    EXPECT_EQ(pop.Left(), 1);

    // Whole.
    Lines.clear();
    const long before = ProcessStatusKb("VmRSS");
    const bool measured = ResetPeakMemory();
    Receive(pop);
    const long grown = (ProcessStatusKb("VmHWM") - before) / 1024;
    EXPECT_TRUE(Lines.filter(QStringLiteral("#")).isEmpty()) << Lines.join('\n').toStdString();
    EXPECT_EQ(Entries("alfa"), (QStringList{"in/nakl.txt", "in/price.zip", "copy/nakl.txt", "copy/price.zip",
                                           "arh/big@alfa.ru.eml"}));
    EXPECT_EQ(QFileInfo(Folder("alfa", "in") + "price.zip").size(), Size);
    EXPECT_EQ(fileDigest(Folder("alfa", "in") + "price.zip"), digest);
    EXPECT_EQ(fileDigest(Folder("alfa", "copy") + "price.zip"), digest);
    EXPECT_EQ(Read(Folder("alfa", "in") + "nakl.txt"), "Код;Анальгин;10;12,50\r\n");
    EXPECT_EQ(fileDigest(Folder("alfa", "arh") + "big@alfa.ru.eml"), letterDigest);
    EXPECT_NE(Module->MailIdExists(QStringLiteral("big@alfa.ru")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 0, 30000);
    // Held whole, the letter alone (55 MB) would be more than that.
    if (MemoryBoundsApply && measured) {
        EXPECT_LT(grown, 32) << "peak memory grew by " << grown << " MB";
    }
}

// What a receive killed midway left in the copies and the kept letters (unfinished writes of its run)
// is removed by the next receive; a file merely named like one stays.
TEST_F(MailUtilTest, WhatAKilledReceiveLeftIsRemoved)
{
    if (EndedRun::InChild()) {
        SetRunRegistry(EndedRun::Registry());
        TFileWriter letter(EndedRun::Folder() + "half@alfa.ru.eml");
        letter.Write("From: price@alfa.ru\r\n");
        TFileWriter attachment(EndedRun::Folder() + "../copy/price.zip");
        attachment.Write("PK");
        EndedRun::End();
    }
    SetRunRegistry(Dir.filePath("runs/"));
    EndedRun::Run(RunRegistry(), Folder("alfa", "arh"));
    ASSERT_EQ(Entries("alfa").size(), 2);
    {
        QFile lookalike(Folder("alfa", "copy") + ".~wrabcd1234.tmp");
        ASSERT_TRUE(lookalike.open(QIODevice::WriteOnly));
    }
    TPop3Server pop(PopUser, PopPassword);
    pop.Add(FixtureMessage("price@alfa.ru", "Price", Recent(1), "whole@alfa.ru", {{"price.zip", "PK whole"}}));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    Receive(pop);
    EXPECT_EQ(Entries("alfa"), (QStringList{"in/price.zip", "copy/.~wrabcd1234.tmp", "copy/price.zip"}))
        << Lines.join('\n').toStdString();
    EXPECT_EQ(Read(Folder("alfa", "in") + "price.zip"), "PK whole");
    SetRunRegistry(QString());
}

TEST_F(MailUtilTest, StoringFailureKeepsTheMessage)
{
    // A plain file where the copy folder belongs: nothing can be stored for the supplier.
    QDir(Folder("alfa", "copy")).removeRecursively();
    {
        QFile blocker(App + "imp/alfa/copy");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    TPop3Server pop(PopUser, PopPassword);
    pop.Add(FixtureMessage("price@alfa.ru", "Invoice", Recent(1), "f1@alfa.ru", {{"n.txt", "n"}}));
    pop.Add(FixtureMessage("b@beta.ru", "Invoice", Recent(1), "f2@beta.ru", {{"m.txt", "m"}}));
    pop.Add(FixtureMessage("b@beta.ru", "Invoice", Recent(1), "", {{"e.txt", "e"}})); // no Message-ID
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    Receive(pop);
    EXPECT_TRUE(Lines.filter(QStringLiteral("#Ошибка обработки сообщения (1)")).size() == 1) << Lines.join('\n').toStdString();
    EXPECT_EQ(Module->MailIdExists(QStringLiteral("f1@alfa.ru")), 0);
    EXPECT_NE(Module->MailIdExists(QStringLiteral("f2@beta.ru")), 0);
    EXPECT_EQ(Files("beta", "in"), (QStringList{"e.txt", "m.txt"}));
    EXPECT_EQ(Module->MailIdExists(QString()), 0); // an empty identifier is never registered
    EXPECT_EQ(Value("SELECT COUNT(*) FROM MAILIDS").toInt(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 1, 30000);
}

// A full disk (a file-size limit) under the letter as it arrives: the message stays on the server
// unregistered and nothing of it is left in the folders; with room again it arrives whole.
TEST_F(MailUtilTest, MessageCutByAFullDiskStaysOnTheServer)
{
    if (!FileSizeLimit::InChild())
        return FileSizeLimit::RunInChild();
    TPop3Server pop(PopUser, PopPassword);
    pop.Add(FixtureMessage("price@alfa.ru", "Invoice", Recent(1), "full@alfa.ru",
                           {{"a.txt", "small"}, {"b.txt", QByteArray(8000, 'b')}}));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    {
        FileSizeLimit::TFileSizeLimit limit(4096);
        Receive(pop);
    }
    const QString log = Lines.join('\n');
    EXPECT_EQ(Lines.filter(QRegularExpression(QStringLiteral("^#Ошибка обработки сообщения \\(1\\): Не удалось записать файл "
                                                             ".*/arh/full@alfa\\.ru\\.eml: файл больше допустимого размера$")))
                  .size(),
              1)
        << log.toStdString();
    EXPECT_EQ(Entries("alfa"), QStringList()) << log.toStdString();
    EXPECT_EQ(Module->MailIdExists(QStringLiteral("full@alfa.ru")), 0);
    EXPECT_EQ(pop.Left(), 1);

    Lines.clear();
    Receive(pop);
    EXPECT_EQ(Files("alfa", "in"), (QStringList{"a.txt", "b.txt"})) << Lines.join('\n').toStdString();
    EXPECT_EQ(Read(Folder("alfa", "in") + "b.txt"), QByteArray(8000, 'b'));
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 0, 30000);
}

// Attachments inside nested parts, names too long for the file system, folders that are missing.
TEST_F(MailUtilTest, AttachmentsWhereverTheySitAreStored)
{
    QDir(App + "imp/alfa").removeRecursively(); // created when the message is stored
    Vars->POP3SaveBody = true;
    const QByteArray head = "From: price@alfa.ru\r\nTo: shop@pharmacy.ru\r\nSubject: Invoice\r\nDate: " +
                            QLocale::c().toString(Recent(1).toUTC(), "ddd, dd MMM yyyy HH:mm:ss").toLatin1() +
                            " +0000\r\nMIME-Version: 1.0\r\n";
    auto file = [](const QByteArray &name, const QByteArray &data) {
        return "Content-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Disposition: attachment; filename=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + data.toBase64() + "\r\n";
    };
    const QByteArray text = "Content-Type: text/plain; charset=us-ascii\r\n\r\nHello\r\n";
    TPop3Server pop(PopUser, PopPassword);
    // 1: mixed inside mixed, with a gateway's disclaimer part beside it.
    pop.Add(head + "Message-ID: <n1@alfa.ru>\r\nContent-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
                   "--out\r\nContent-Type: multipart/mixed; boundary=\"in\"\r\n\r\n--in\r\n" +
            text + "--in\r\n" + file("nakl.txt", "inner") +
            "--in--\r\n--out\r\nContent-Type: text/plain\r\n\r\nThis message is confidential.\r\n--out--\r\n");
    // 2: a forwarded message carrying the file, inside alternative text parts.
    pop.Add(head + "Message-ID: <n2@alfa.ru>\r\nContent-Type: multipart/mixed; boundary=\"a\"\r\n\r\n--a\r\n" +
            text + "--a\r\nContent-Type: message/rfc822\r\n\r\nFrom: x@y.ru\r\nSubject: fwd\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: multipart/alternative; "
                   "boundary=\"c\"\r\n\r\n--c\r\n" +
            text + "--c--\r\n--b\r\n" + file("fwd.txt", "forwarded") + "--b--\r\n--a--\r\n");
    // 3: two names too long for the file system, a very long identifier.
    const QByteArray longName = QString(300, QChar(0x044F)).toUtf8() + ".txt";
    pop.Add(FixtureMessage("price@alfa.ru", "Invoice", Recent(1), QByteArray(300, 'i') + "@alfa.ru",
                           {{"=?utf-8?B?" + longName.toBase64() + "?=", "long1"},
                            {"=?utf-8?B?" + longName.toBase64() + "?=", "long2"}}));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();

    Receive(pop);
    const QString log = Lines.join('\n');
    EXPECT_TRUE(Lines.filter(QStringLiteral("#")).isEmpty()) << log.toStdString();
    QStringList in = Files("alfa", "in");
    ASSERT_EQ(in.size(), 4) << in.join(' ').toStdString();
    EXPECT_EQ(in.filter(".txt").size(), 4);
    EXPECT_EQ(in.filter(QRegularExpression("^[a-z]")), (QStringList{"fwd.txt", "nakl.txt"}));
    EXPECT_EQ(Read(Folder("alfa", "in") + "nakl.txt"), "inner");
    EXPECT_EQ(Read(Folder("alfa", "in") + "fwd.txt"), "forwarded");
    QByteArrayList longFiles;
    for (const QString &name : in.filter(QString(50, QChar(0x044F)))) {
        EXPECT_LE(QFile::encodeName(name).size(), 255) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".txt"));
        longFiles << Read(Folder("alfa", "in") + name);
    }
    std::sort(longFiles.begin(), longFiles.end());
    EXPECT_EQ(longFiles, (QByteArrayList{"long1", "long2"}));
    EXPECT_EQ(Files("alfa", "copy").size(), 4);
    EXPECT_EQ(Files("alfa", "arh").size(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 0, 30000);
}

// Parts that may be files though no name is given anywhere: kept under a made-up name before the letter
// leaves the server; text parts of the letter itself are not files.
TEST_F(MailUtilTest, NamelessAttachmentsAreKept)
{
    const QByteArray head = "From: price@alfa.ru\r\nTo: shop@pharmacy.ru\r\nSubject: Invoice\r\nDate: " +
                            QLocale::c().toString(Recent(1).toUTC(), "ddd, dd MMM yyyy HH:mm:ss").toLatin1() +
                            " +0000\r\nMIME-Version: 1.0\r\n";
    const QByteArray text = "Content-Type: text/plain; charset=us-ascii\r\n\r\nHello\r\n";
    TPop3Server pop(PopUser, PopPassword);
    // 1: an attachment with no name; a non-text part neither attached nor named; a text part given as
    // an attachment without a name; the letter's own text and its html twin.
    pop.Add(head + "Message-ID: <nn1@alfa.ru>\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                   "--m\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n" +
            text +
            "--alt\r\nContent-Type: text/html\r\n\r\n<p>Hello</p>\r\n--alt--\r\n"
            "--m\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" +
            QByteArray("invoice 300 lines").toBase64() +
            "\r\n--m\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            QByteArray("PK zip").toBase64() +
            "\r\n--m\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nnakl text\r\n--m--\r\n");
    // 2: a letter whose whole body is a file without a name.
    pop.Add(head + "Message-ID: <nn2@alfa.ru>\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n" +
            QByteArray("whole body").toBase64() + "\r\n");
    // 3: a plain text letter: nothing to keep, and deleted.
    pop.Add(FixtureMessage("price@alfa.ru", "Hello", Recent(1), "nn3@alfa.ru"));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();

    Receive(pop);
    const QString log = Lines.join('\n');
    EXPECT_EQ(Files("alfa", "in"), (QStringList{"0_attachment", "1_attachment", "2_attachment", "attachment"}))
        << log.toStdString();
    QByteArrayList contents;
    for (const QString &name : Files("alfa", "in"))
        contents << Read(Folder("alfa", "in") + name).trimmed();
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (QByteArrayList{"PK zip", "invoice 300 lines", "nakl text", "whole body"}));
    EXPECT_EQ(Files("alfa", "copy").size(), 4);
    EXPECT_EQ(Lines.filter(QRegularExpression(QStringLiteral("^#Вложение без имени \\(сохранено как [0-9_]*attachment\\)$")))
                  .size(),
              4)
        << log.toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 0, 30000);
}

// A termination request, or the user's stop (the exchange window closed), stops the fetch at its next
// step, as a lost connection would: what was stored whole is registered, nothing is deleted, nothing
// further is fetched. A letter is not sent at all.
TEST_F(MailUtilTest, TerminationRequestStopsAtTheNextStepAndDeletesNothing)
{
    const struct TForget {
        ~TForget()
        {
            TerminationRequest::Reset();
            TerminationRequest::ResumeWork();
        }
    } forget;
    const struct {
        const char *Name;
        void (*Stop)();
        QString Line;
    } ways[] = {
        {"termination request", &TerminationRequest::Request, QStringLiteral("Работа прервана: программа закрывается")},
        {"the user's stop", &TerminationRequest::StopWork, QStringLiteral("Работа прервана пользователем")},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Name);
        TerminationRequest::Reset();
        TerminationRequest::ResumeWork();
        QDir(App + "imp/alfa").removeRecursively();
        for (const char *sub : {"in", "copy", "arh"})
            QDir().mkpath(Folder("alfa", sub));
        Lines.clear();
        const QByteArray id = QByteArray(way.Name).left(4).replace(' ', '-');
        TPop3Server pop(PopUser, PopPassword);
        for (int n = 1; n <= 3; ++n)
            pop.Add(FixtureMessage("price@alfa.ru", "Invoice " + QByteArray::number(n), Recent(4 - n),
                                   id + QByteArray::number(n) + "@alfa.ru",
                                   {{"t" + QByteArray::number(n) + ".txt", QByteArray(5000, char('a' + n))}}));
        ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
        const TLogEvent log = Mail.OnLog;
        Mail.OnLog = [&](const QString &m, bool h, bool e) {
            log(m, h, e);
            if (m == QStringLiteral("Вложения найдено и сохранено как t1.txt"))
                way.Stop();
        };
        Receive(pop);
        Mail.OnLog = log;
        EXPECT_EQ(Files("alfa", "in"), QStringList{"t1.txt"}) << Lines.join('\n').toStdString();
        EXPECT_NE(Module->MailIdExists(QString::fromLatin1(id + "1@alfa.ru")), 0);
        EXPECT_EQ(Module->MailIdExists(QString::fromLatin1(id + "2@alfa.ru")), 0);
        EXPECT_FALSE(Lines.contains(QStringLiteral("Получение сообщения (2)"))) << Lines.join('\n').toStdString();
        EXPECT_EQ(Lines.filter(way.Line).size(), 1) << Lines.join('\n').toStdString();
        EXPECT_EQ(pop.Left(), 3); // no QUIT: not even the first one is deleted
        // One line for the stop: what it cut short says nothing more of it.
        EXPECT_EQ(Lines.filter(QStringLiteral("Работа прервана")).size(), 1) << Lines.join('\n').toStdString();

        // A send asked after another stop goes nowhere and says so.
        TerminationRequest::Reset();
        TerminationRequest::ResumeWork();
        way.Stop();
        QTemporaryDir store;
        TSmtpServer smtp(store.path());
        ASSERT_GT(smtp.Port, 0);
        Lines.clear();
        EXPECT_FALSE(Mail.SendMail(QStringLiteral("127.0.0.1"), QString::number(smtp.Port), {}, {}, "s", "a@x.ru",
                                   "me@z.ru", "b", {}));
        EXPECT_EQ(Lines.last(), QStringLiteral("#Сообщение не отправлено"));
        EXPECT_TRUE(Lines.filter(way.Line).size() == 1);
        EXPECT_EQ(smtp.Count(), 0);
    }
}

} // namespace

// ---------------------------------------------------------------- servers that speak as told

namespace {

// The scripted plain server of mail_script_server.py: its folder, and the commands it received.
struct TScriptedMail {
    TScriptedMail(const char *Proto, const QStringList &Extra)
        : Server(QStringLiteral(MAIL_SCRIPTS_DIR "/mail_script_server.py"),
                 QStringList{"--proto", QString::fromLatin1(Proto), "--dir", Folder.path(), "--commands",
                             Commands.path() + "/commands"} +
                     Extra)
    {
    }
    QStringList Received() const
    {
        return QString::fromLatin1(TSmtpServer::ReadAll(Commands.path() + "/commands")).split('\n', Qt::SkipEmptyParts);
    }
    int Files() const { return int(QDir(Folder.path()).entryList(QDir::Files).size()); }
    void Add(const QString &Name, const QByteArray &Message) const
    {
        QFile f(Folder.filePath(Name));
        if (f.open(QIODevice::WriteOnly))
            f.write(Message);
    }
    QTemporaryDir Folder, Commands;
    TScriptServer Server;
};

} // namespace

// A server that announces TLS and refuses it gets no login and no letter: a failed connection naming the
// server and its refusal. One that announces none is used in the clear, told once per run.
TEST_F(MailUtilTest, TlsAnnouncedAndRefusedIsAFailedConnection)
{
    struct TCase {
        const char *Proto;
        bool Announce;
        const char *Failure; // none: the exchange goes through in the clear
    };
    const TCase cases[] = {
        {"pop3", true, "#Сервер отказал в защищённом соединении (TLS) (-ERR TLS not available now)"},
        {"pop3", false, nullptr},
        {"smtp", true,
         "#Ошибка подключения к серверу (127.0.0.1): Сервер отказал в защищённом соединении (TLS) "
         "(454 4.7.0 TLS not available)"},
        {"smtp", false, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Proto) + (c.Announce ? " announcing" : " silent"));
        TScriptedMail server(c.Proto, c.Announce ? QStringList{"--announce-tls"} : QStringList{});
        ASSERT_GT(server.Server.Port, 0);
        const bool pop3 = QLatin1String(c.Proto) == QLatin1String("pop3");
        if (pop3)
            server.Add("1.eml", FixtureMessage("price@alfa.ru", "Invoice", Recent(1), "t1@alfa.ru", {{"t.txt", "t"}}));
        Lines.clear();
        TFailureTally tally;
        {
            TFailureTallyScope scope(tally);
            // Twice in one run: the want of TLS is told once.
            for (int run = 0; run < 2; ++run) {
                if (pop3) {
                    Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(server.Server.Port), PopUser,
                                     PopPassword, false);
                } else {
                    const bool sent = Mail.SendMail(QStringLiteral("127.0.0.1"), QString::number(server.Server.Port),
                                                    PopUser, PopPassword, QStringLiteral("s"), QStringLiteral("a@x.ru"),
                                                    QStringLiteral("me@z.ru"), QStringLiteral("b"), {});
                    EXPECT_EQ(sent, c.Failure == nullptr);
                }
            }
        }
        const QString log = Lines.join('\n');
        EXPECT_FALSE(log.contains(PopPassword));
        const QStringList received = server.Received();
        if (c.Failure) {
            EXPECT_EQ(Lines.filter(QString::fromUtf8(c.Failure)).size(), 2) << log.toStdString();
            if (pop3) {
                EXPECT_EQ(Lines.filter(QStringLiteral("#Ошибка подключения к серверу (127.0.0.1)")).size(), 2);
                EXPECT_EQ(tally.Count(TFailure::Connection), 2);
            }
            for (const char *login : {"USER", "PASS", "AUTH", "MAIL", "DATA", "RETR"})
                EXPECT_FALSE(received.contains(QString::fromLatin1(login))) << received.join(' ').toStdString();
            EXPECT_EQ(server.Files(), pop3 ? 1 : 0);
            EXPECT_TRUE(Lines.filter(QStringLiteral("без шифрования")).isEmpty());
        } else {
            EXPECT_TRUE(Lines.filter(QStringLiteral("#")).isEmpty()) << log.toStdString();
            EXPECT_EQ(Lines.filter(QStringLiteral("без шифрования")),
                      QStringList{QStringLiteral("Сервер 127.0.0.1:%1 не предлагает защищённое соединение (TLS): почта "
                                                 "передаётся без шифрования")
                                      .arg(server.Server.Port)})
                << log.toStdString();
            EXPECT_TRUE(tally.IsEmpty());
            if (pop3) {
                EXPECT_EQ(Files("alfa", "in"), QStringList{"t.txt"});
            } else {
                EXPECT_EQ(server.Files(), 2);
            }
        }
        QDir(Folder("alfa", "in")).removeRecursively();
        QDir().mkpath(Folder("alfa", "in"));
    }
}

// TOP is optional: a server that lacks it (not announced, or refused when asked) is read with RETR alone.
TEST_F(MailUtilTest, ServerWithoutTopIsReadWithRetr)
{
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "capabilities without TOP" : "TOP refused");
        // Without capabilities the server is asked for TOP, and refuses it.
        TScriptedMail server("pop3", announced ? QStringList{"--no-top"} : QStringList{"--no-top", "--no-capa"});
        ASSERT_GT(server.Server.Port, 0);
        server.Add("1.eml", FixtureMessage("price@alfa.ru", "Invoice", Recent(2), "n1@alfa.ru", {{"n1.txt", "one"}}));
        server.Add("2.eml", FixtureMessage("b@beta.ru", "Invoice", Recent(1), "n2@beta.ru", {{"n2.txt", "two"}}));
        Lines.clear();
        TFailureTally tally;
        {
            TFailureTallyScope scope(tally);
            Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(server.Server.Port), PopUser, PopPassword,
                             false);
        }
        const QString log = Lines.join('\n');
        EXPECT_TRUE(tally.IsEmpty()) << log.toStdString();
        EXPECT_EQ(Files("alfa", "in"), QStringList{"n1.txt"}) << log.toStdString();
        EXPECT_EQ(Files("beta", "in"), QStringList{"n2.txt"});
        EXPECT_NE(Module->MailIdExists(QStringLiteral("n1@alfa.ru")), 0);
        EXPECT_NE(Module->MailIdExists(QStringLiteral("n2@beta.ru")), 0);
        EXPECT_EQ(server.Received().contains(QStringLiteral("TOP")), !announced) << server.Received().join(' ').toStdString();
        for (const char *box : {"alfa", "beta"}) {
            QDir(Folder(box, "in")).removeRecursively();
            QDir().mkpath(Folder(box, "in"));
        }
        Exec(QStringLiteral("DELETE FROM MAILIDS"));
    }
}

// Letters stored and deleted leave the server only with QUIT's reply, and only then does the log say so.
// A database refusing to register them (no box in the middle of the run) or the user's stop still ends the
// session with QUIT; a letter stored and not deleted then leaves the server on the next receive.
TEST_F(MailUtilTest, DeletionsAreToldAfterQuitAndFinishedOnTheNextRun)
{
    const struct TForget {
        ~TForget() { TerminationRequest::ResumeWork(); }
    } forget;
    // The second letter's identifier is refused: the registration of both fails at the end of the session.
    ExecDDL(QStringLiteral("ALTER TABLE MAILIDS ADD CONSTRAINT CHK_TEST_MAILID CHECK (MESSAGEID NOT STARTING WITH 'bad')"));
    {
        TScriptedMail server("pop3", {});
        ASSERT_GT(server.Server.Port, 0);
        server.Add("1.eml", FixtureMessage("price@alfa.ru", "Invoice 1", Recent(2), "good@alfa.ru", {{"g.txt", "g"}}));
        server.Add("2.eml", FixtureMessage("price@alfa.ru", "Invoice 2", Recent(1), "bad@alfa.ru", {{"b.txt", "b"}}));
        TFailureTally tally;
        {
            TFailureTallyScope scope(tally);
            Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(server.Server.Port), PopUser, PopPassword,
                             false);
        }
        const QString log = Lines.join('\n');
        EXPECT_TRUE(Script->Shown.isEmpty());
        EXPECT_EQ(Files("alfa", "in"), (QStringList{"b.txt", "g.txt"})) << log.toStdString();
        // QUIT went, and the server deleted both letters after it: then the log says so.
        EXPECT_TRUE(server.Received().endsWith(QStringLiteral("QUIT"))) << server.Received().join(' ').toStdString();
        EXPECT_EQ(server.Files(), 0);
        const qsizetype quitAt = Lines.indexOf(QStringLiteral("Сообщение удалено с сервера (1)"));
        EXPECT_GE(quitAt, 0) << log.toStdString();
        EXPECT_EQ(Lines.indexOf(QStringLiteral("Сообщение удалено с сервера (2)")), quitAt + 1);
        EXPECT_LT(Lines.indexOf(QStringLiteral("Получение сообщения (2)")), quitAt);
        EXPECT_EQ(tally.Count(TFailure::Other), 1) << log.toStdString();
        EXPECT_EQ(Lines.filter(QStringLiteral("#")).size(), 1) << log.toStdString();
    }
    ExecDDL(QStringLiteral("ALTER TABLE MAILIDS DROP CONSTRAINT CHK_TEST_MAILID"));

    // The user's stop once the first letter is stored, before its deletion: QUIT ends the session, the letter
    // stays; the next receive deletes it without reading it again.
    TScriptedMail server("pop3", {});
    ASSERT_GT(server.Server.Port, 0);
    for (int n = 1; n <= 3; ++n)
        server.Add(QStringLiteral("%1.eml").arg(n),
                   FixtureMessage("price@alfa.ru", "Invoice", Recent(4 - n), "s" + QByteArray::number(n) + "@alfa.ru",
                                  {{"s" + QByteArray::number(n) + ".txt", "s"}}));
    Lines.clear();
    const TLogEvent log = Mail.OnLog;
    Mail.OnLog = [&](const QString &m, bool h, bool e) {
        log(m, h, e);
        if (m == QStringLiteral("Вложения найдено и сохранено как s1.txt"))
            TerminationRequest::StopWork();
    };
    Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(server.Server.Port), PopUser, PopPassword, false);
    Mail.OnLog = log;
    TerminationRequest::ResumeWork();
    EXPECT_TRUE(server.Received().endsWith(QStringLiteral("QUIT"))) << server.Received().join(' ').toStdString();
    EXPECT_EQ(server.Files(), 3);
    EXPECT_TRUE(Lines.filter(QStringLiteral("удалено с сервера")).isEmpty()) << Lines.join('\n').toStdString();

    Lines.clear();
    Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(server.Server.Port), PopUser, PopPassword, false);
    EXPECT_EQ(Files("alfa", "in"), (QStringList{"b.txt", "g.txt", "s1.txt", "s2.txt", "s3.txt"})) << Lines.join('\n').toStdString();
    EXPECT_FALSE(Lines.contains(QStringLiteral("Получение сообщения (1)")));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Сообщение удалено с сервера (1)")));
    EXPECT_EQ(server.Files(), 0);
}
