// "Отправить" and the per-supplier send actions against an SMTP server on loopback.
#include "core/FormatSettings.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/ExchangeOperation.h"
#include "exchange/MailServers.h"
#include "exchange/MailUnit.h"
#include "exchange/SendOrdersUnit.h"
#include "core/TerminationRequest.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"

#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

namespace {

class SendOrdersTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        RegisterSendOperations(); // other tests may have replaced them
        Vars->AppPath = Dir.path() + QStringLiteral("/");
        Vars->TempPath = Vars->AppPath + QStringLiteral("temp/");
        QDir().mkpath(Vars->TempPath);
        Module->SetConnected(true);
        ASSERT_TRUE(Module->IsConnected());
        Smtp = std::make_unique<TSmtpServer>(Store.path(), QStringList{"--reject", "refuse"});
        ASSERT_GT(Smtp->Port, 0);
        const QString smtp = QStringLiteral("127.0.0.1:%1").arg(Smtp->Port);
        Exec("INSERT INTO POINTS (ID, NAME, DEFAULTPOINT) VALUES (1, 'Аптека', 1)");
        // Inactive, own account, a copy address the server refuses.
        Supplier(101, "Альфа", 0, 0, smtp, "orders@alfa.ru", "refuse@alfa.ru", 0);
        // Active, the distributor's program.
        Supplier(102, "Бета", 1, 1, smtp, "orders@beta.ru", "", 0);
        // The common mailbox, no order file.
        Supplier(103, "Вега", 1, 2, "", "orders@vega.ru", "", 7);
        // A server that is not there.
        Supplier(104, "Гамма", 1, 0, "127.0.0.1:1", "orders@gamma.ru", "", 0);
        PutSysInfo("MLSMTPHOST", "127.0.0.1");
        PutSysInfo("MLSMTPPORT", QString::number(Smtp->Port));
        PutSysInfo("MLFROMADDR", "common@pharmacy.ru");
        for (int s = 101; s <= 104; ++s)
            Order(s, 100 + s);
    }

    void Supplier(int id, const char *name, int active, int mode, const QString &smtp, const char *to, const char *copy,
                  int layout)
    {
        Exec("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, SEND_MAIL_MODE, EMAILSMTPSRV, EMAILADDR, ZAKAZEMAIL, COPYMAIL, "
             "ADDMANUFCODE, ORDEREXT, ORDERFSEP) VALUES (:ID, :N, :A, :M, :S, 'shop@pharmacy.ru', :T, :C, :L, 'txt', ',')",
             {{"ID", id}, {"N", QString::fromUtf8(name)}, {"A", active}, {"M", mode}, {"S", smtp},
              {"T", QString::fromUtf8(to)}, {"C", QString::fromUtf8(copy)}, {"L", layout}});
    }
    void Order(int supplier, int docNom)
    {
        Exec("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE, DOCTIME, POINTID) VALUES (:ID, :N, '2026-03-15', '09:00:00', 1)",
             {{"ID", docNom}, {"N", docNom}});
        Exec("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (:ID, :O, :S, 2)",
             {{"ID", docNom}, {"O", docNom}, {"S", supplier}});
        Exec("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE) "
             "VALUES (:ID, :S, 'K-1', 'Анальгин', 'Завод', 12.5)",
             {{"ID", docNom}, {"S", supplier}});
        Exec("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES (:ID, :O, :S, :G, 2, 12.5)",
             {{"ID", docNom}, {"O", docNom}, {"S", supplier}, {"G", docNom}});
    }
    int Status(int orderId) { return Value("SELECT STATUSID FROM ORDER_HEADER WHERE ORDERID = :O", {{"O", orderId}}).toInt(); }

    // The stored letter sent to that address (empty when none).
    QByteArray LetterTo(const QString &address)
    {
        for (int n = 1; n <= Smtp->Count(); ++n)
            if (Smtp->Envelope(n).mid(1).contains(address))
                return Smtp->Data(n);
        return {};
    }

    std::unique_ptr<TExchangeRunner> Runner(bool Interactive = false)
    {
        auto runner = std::make_unique<TExchangeRunner>(Interactive);
        EXPECT_NE(runner->Context.Service<TMailService>(), nullptr);
        runner->Context.OnLog = [this](const QString &m, bool h, bool e) {
            Lines << (h ? QStringLiteral("!") : QString()) + (e ? QStringLiteral("#") : QString()) + m;
        };
        runner->Context.OnRefreshSuppliers = [this] { ++Refreshed; };
        return runner;
    }

    QTemporaryDir Store;
    std::unique_ptr<TSmtpServer> Smtp;
    QStringList Lines;
    int Refreshed = 0;
};

TEST_F(SendOrdersTest, SendAllByEachSuppliersWay)
{
    auto runner = Runner();
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendAll)));
    const QString log = Lines.join('\n');

    // Sent: status 3 only after the server took the letter; the refused copy does not matter.
    EXPECT_EQ(Status(201), 3) << log.toStdString();
    EXPECT_EQ(Status(203), 3);
    EXPECT_EQ(Status(202), 2); // the program step has no module here
    EXPECT_EQ(Status(204), 2); // no server
    QTRY_COMPARE_WITH_TIMEOUT(Smtp->Count(), 2, 30000);
    const QByteArray alfa = LetterTo("orders@alfa.ru");
    EXPECT_TRUE(alfa.contains("Content-Disposition: attachment; filename=")) << alfa.toStdString();
    const QByteArray vega = LetterTo("orders@vega.ru");
    EXPECT_FALSE(vega.contains("filename="));
    EXPECT_EQ(Smtp->Envelope(2).value(0) == "common@pharmacy.ru" || Smtp->Envelope(1).value(0) == "common@pharmacy.ru",
              true);

    EXPECT_TRUE(Lines.contains("!Отправка заказов в Бета"));
    EXPECT_TRUE(Lines.contains("Отправка заказа №201 от 15.03.2026 на адрес: orders@alfa.ru"));
    EXPECT_TRUE(Lines.contains("Отправка копии заказа на адрес refuse@alfa.ru"));
    EXPECT_TRUE(Lines.contains("!550 5.1.1 Recipient rejected"));
    EXPECT_EQ(Lines.filter(QRegularExpression("^#Заказ №204 не отправлен: .+")).size(), 1) << log.toStdString();
    EXPECT_EQ(Lines.count("Заказ отправлен"), 2);
    EXPECT_TRUE(Lines.contains("!Экспорт данных: Бета"));
    EXPECT_TRUE(Lines.contains("#Модуль экспорта отсутствует"));
    EXPECT_TRUE(Lines.contains("!Закончен процесс экспорта заказов в программы поставщиков"));
    EXPECT_EQ(Refreshed, 1);

    // A second run sends nothing again.
    Lines.clear();
    // The server stores a message before it accepts it, so the count is final once the run returns.
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendAll)));
    EXPECT_EQ(Smtp->Count(), 2);
}

TEST_F(SendOrdersTest, PerSupplierActionsGoTheirOwnWay)
{
    auto runner = Runner();
    // Through the common mailbox although the supplier has its own account.
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendCommonMail, 101, QStringLiteral("Альфа"))));
    EXPECT_EQ(Status(201), 3) << Lines.join('\n').toStdString();
    EXPECT_TRUE(Lines.contains("Отправляем копию заказа на адрес: refuse@alfa.ru"));
    EXPECT_EQ(Lines.first(), QStringLiteral("!Отправка заказов в Альфа"));
    EXPECT_EQ(Lines.last(), QStringLiteral("!Закончен процесс отправки заказов в Альфа"));
    QTRY_COMPARE_WITH_TIMEOUT(Smtp->Count(), 1, 30000);
    EXPECT_EQ(Smtp->Envelope(1).value(0), "common@pharmacy.ru");

    Lines.clear();
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 104, QStringLiteral("Гамма"))));
    EXPECT_EQ(Lines.filter(QRegularExpression("^#Заказ №204 не отправлен: .+")).size(), 1) << Lines.join('\n').toStdString();
    EXPECT_EQ(Status(204), 2);
}

// A failed send says why on its line; the closing box of a send with failures is a warning that
// names how many parts were not sent, the box of a send without failures the plain information.
TEST_F(SendOrdersTest, FailedSendsSayWhyAndTheClosingBoxCountsThem)
{
    PutSysInfo("MLSMTPHOST", ""); // the common mailbox is not set up
    Dialogs::TScriptedDialogs script;
    auto runner = Runner(true);
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendAll)));
    const QString log = Lines.join('\n');
    EXPECT_TRUE(Lines.contains("#Заказ №203 не отправлен: общий почтовый ящик не настроен (Настройки, \"Почта (общие "
                               "параметры)\": сервер SMTP не указан)"))
        << log.toStdString();
    // The server that is not there: the reason in Russian with the library's text.
    const QStringList gamma = Lines.filter(QRegularExpression("^#Заказ №204 не отправлен: .+\\(.+\\)$"));
    EXPECT_EQ(gamma.size(), 1) << log.toStdString();
    EXPECT_EQ(Status(203), 2);
    EXPECT_TRUE(script.Texts(Dialogs::Kind::Information).isEmpty());
    EXPECT_EQ(script.Texts(Dialogs::Kind::Warning),
              QStringList{"Процесс отправки данных завершен с ошибками.\nНе отправлено частей заказов: 2 из 3.\n"
                          "Не отправлено копий заказов: 1.\nНе экспортировано частей заказов: 1 из 1.\n"
                          "Причины указаны в журнале обмена."});

    // Everything sent: the plain information.
    Exec("UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101");
    Exec("UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = NULL, SENTTIME = NULL WHERE ORDERID = 201");
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
    EXPECT_EQ(script.Texts(Dialogs::Kind::Information), QStringList{"Процесс отправки данных Альфа завершен"});
    EXPECT_EQ(Status(201), 3);
}

// The closing box of a send: plain when every part went, a warning naming what failed, and a warning
// that says how a part is prepared when none was found prepared.
TEST_F(SendOrdersTest, ClosingBoxSaysWhatTheSendFound)
{
    const QString howTo = "\nЧтобы отправить часть заказа, откройте заказ («Заказы», «Редактировать»), на вкладке "
                          "поставщика нажмите «Подготовлен» (или на вкладке общего заказа «Позготовить к отправке все») "
                          "и снова нажмите «Отправить».";
    const QString none = "\nНе найдено ни одного заказа, подготовленного к отправке: ничего не отправлено.";
    // A part sent, prepared again as if it never went.
    const QString Prepared201 = "UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = NULL, SENTTIME = NULL WHERE ORDERID = 201";
    struct Case {
        const char *Name;
        QStringList Sql; // run before the send
        TExchangeRequest Request;
        Dialogs::Kind Kind;
        QString Text;
        QStringList Lines; // lines the log holds one after the other ("!" header, "#" error)
        int Held = 0; // a part another workstation holds meanwhile
    };
    const QList<Case> cases = {
        {"every part being edited", {"UPDATE ORDER_HEADER SET STATUSID = 1"}, TExchangeRequest(TExchangeAction::SendAll),
         Dialogs::Kind::Warning,
         "Процесс отправки данных завершен." + none + "\nЧастей заказов в статусе «Редактируется»: 4." + howTo, {}},
        // Sent; the copy's address refused by the server.
        {"the supplier's part prepared", {"UPDATE ORDER_HEADER SET STATUSID = 2 WHERE ORDERID = 201"},
         TExchangeRequest(TExchangeAction::SendOwnMail, 101, "Альфа"), Dialogs::Kind::Warning,
         "Процесс отправки данных Альфа завершен с ошибками.\nНе отправлено копий заказов: 1.\n"
         "Причины указаны в журнале обмена.",
         {"!550 5.1.1 Recipient rejected", "#Адрес получателя отклонён сервером (550 5.1.1 Recipient rejected)",
          "#Сообщение не отправлено", "Заказ отправлен"}},
        {"the supplier's part prepared, no copy",
         {"UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101", Prepared201},
         TExchangeRequest(TExchangeAction::SendOwnMail, 101, "Альфа"), Dialogs::Kind::Information,
         "Процесс отправки данных Альфа завершен", {"Заказ отправлен"}},
        {"the supplier's part sent already", {}, TExchangeRequest(TExchangeAction::SendOwnMail, 101, "Альфа"),
         Dialogs::Kind::Warning, "Процесс отправки данных Альфа завершен." + none + howTo, {}},
        {"a part whose server is not there", {"UPDATE ORDER_HEADER SET STATUSID = 2 WHERE ORDERID = 204"},
         TExchangeRequest(TExchangeAction::SendOwnMail, 104, "Гамма"), Dialogs::Kind::Warning,
         "Процесс отправки данных Гамма завершен с ошибками.\nНе отправлено частей заказов: 1 из 1.\n"
         "Причины указаны в журнале обмена.",
         {"#Сообщение не отправлено"}},
        // The server's refusal with its text: its reply as the header line, the reason in Russian, red.
        {"the recipient refused with a text",
         {"UPDATE SUPPLIER SET ZAKAZEMAIL = 'refuse@alfa.ru' WHERE ID = 101", Prepared201},
         TExchangeRequest(TExchangeAction::SendOwnMail, 101, "Альфа"), Dialogs::Kind::Warning,
         "Процесс отправки данных Альфа завершен с ошибками.\nНе отправлено частей заказов: 1 из 1.\n"
         "Причины указаны в журнале обмена.",
         {"!550 5.1.1 Recipient rejected", "#Адрес получателя отклонён сервером (550 5.1.1 Recipient rejected)",
          "#Сообщение не отправлено",
          "#Заказ №201 не отправлен: Адрес получателя отклонён сервером (550 5.1.1 Recipient rejected)"}},
        {"a part for a program without a module", {"UPDATE ORDER_HEADER SET STATUSID = 2 WHERE ORDERID = 202"},
         TExchangeRequest(TExchangeAction::ExportToProgram, 102, "Бета"), Dialogs::Kind::Warning,
         "Процесс экспорта данных Бета завершен с ошибками.\nНе экспортировано частей заказов: 1 из 1.\n"
         "Причины указаны в журнале обмена.",
         {"#Модуль экспорта отсутствует"}},
        {"parts another workstation holds", {"UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = NULL, SENTTIME = NULL"},
         TExchangeRequest(TExchangeAction::SendAll), Dialogs::Kind::Warning,
         "Процесс отправки данных завершен с ошибками.\nНе отправлено частей заказов: 1 из 3.\n"
         "Не экспортировано частей заказов: 1 из 1.\nПричины указаны в журнале обмена.\nНе отправлены, потому что их "
         "сейчас изменяют или отправляют в другом окне или на другом рабочем месте: Заказ №201, Заказ №203. Они уйдут "
         "при следующей отправке.",
         {}, 2},
        // One of them went once without the server's reply: it is not asked about, and no next send of it is
        // promised.
        {"a part possibly sent that another workstation holds",
         {"UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = NULL, SENTTIME = NULL",
          "UPDATE ORDER_HEADER SET SENTDATE = '2026-03-16', SENTTIME = '10:20:30' WHERE ORDERID = 201"},
         TExchangeRequest(TExchangeAction::SendAll), Dialogs::Kind::Warning,
         "Процесс отправки данных завершен с ошибками.\nНе отправлено частей заказов: 1 из 3.\n"
         "Не экспортировано частей заказов: 1 из 1.\nПричины указаны в журнале обмена.\nНе отправлены, потому что их "
         "сейчас изменяют или отправляют в другом окне или на другом рабочем месте: Заказ №203. Они уйдут при "
         "следующей отправке.\nНе отправлены, потому что их сейчас изменяют или отправляют в другом окне или на "
         "другом рабочем месте; они уже отправлялись без ответа сервера и снова уйдут только по решению "
         "пользователя: Заказ №201.",
         {}, 2},
    };
    Dialogs::TScriptedDialogs script;
    auto runner = Runner(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        script.Shown.clear();
        Lines.clear();
        for (const QString &sql : c.Sql)
            Exec(sql);
        // The other workstation holds the parts as a send or an order window of its own does.
        TIBDatabase other;
        std::unique_ptr<TIBTransaction> hold;
        if (c.Held) {
            TestDatabase::Connect(other, DbPath);
            hold = std::make_unique<TIBTransaction>(&other, QStringList{"read_committed", "rec_version", "nowait"});
            hold->StartTransaction();
            for (int order : {201, 203})
                ASSERT_TRUE(IBHoldRow(&other, hold.get(), "ORDER_HEADER", {{"ORDERID", order}}));
        }
        ASSERT_TRUE(runner->Run(c.Request));
        hold.reset();
        const std::string log = Lines.join('\n').toStdString();
        ASSERT_EQ(script.Shown.size(), 1) << script.AllTexts().join('\n').toStdString();
        EXPECT_EQ(script.Shown[0].kind, c.Kind) << log;
        EXPECT_EQ(script.Shown[0].text.toStdString(), c.Text.toStdString()) << log;
        if (!c.Lines.isEmpty()) {
            const qsizetype first = Lines.indexOf(c.Lines.first());
            ASSERT_GE(first, 0) << log;
            EXPECT_EQ(Lines.mid(first, c.Lines.size()), c.Lines) << log;
        }
        // No red line under a box that says all went well.
        const QString box = script.Shown[0].text;
        if (box.contains(QStringLiteral("завершен")) && !box.contains(QStringLiteral("ошибк"))) {
            EXPECT_TRUE(Lines.filter(QRegularExpression(QStringLiteral("^!?#"))).isEmpty()) << log;
        }
    }
}

// A part whose supplier, order or order file cannot be made stays prepared and nothing is mailed:
// an order never leaves without its file or with part of its lines, and no box stops the run.
TEST_F(SendOrdersTest, PartThatCannotBeMadeWholeStaysPreparedAndIsNotMailed)
{
    QFile blocker(Dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString temp = Vars->TempPath;
    struct Case {
        const char *Name;
        std::function<void()> Break, Mend;
        QString Line; // start of the error line
    };
    const QList<Case> cases = {
        {"temp folder that cannot be written",
         [&] { Vars->TempPath = blocker.fileName() + QStringLiteral("/temp/"); },
         [&] { Vars->TempPath = temp; }, QStringLiteral("#Заказ №201 не отправлен: файл заказа не записан (")},
        // The lines query fails on its row: its manufacturer code is no number.
        {"lines that cannot be read",
         [&] {
             ExecDDL("ALTER TABLE PRICELIST ALTER COLUMN MANUFCODE TYPE VARCHAR(20)");
             Exec("UPDATE PRICELIST SET MANUFCODE = 'не число' WHERE ID = 201");
         },
         [&] { Exec("UPDATE PRICELIST SET MANUFCODE = '7' WHERE ID = 201"); },
         QStringLiteral("#Заказ (ID 201) не отправлен: заказ не прочитан (")},
        {"supplier that cannot be read",
         [&] {
             ExecDDL("ALTER TABLE SUPPLIER ALTER COLUMN ADDMANUFCODE TYPE VARCHAR(20)");
             Exec("UPDATE SUPPLIER SET ADDMANUFCODE = 'нет' WHERE ID = 101");
         },
         [&] { Exec("UPDATE SUPPLIER SET ADDMANUFCODE = '0' WHERE ID = 101"); },
         QStringLiteral("#Заказ (ID 201) не отправлен: поставщик 101 не прочитан из базы данных")},
    };
    auto runner = Runner();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Lines.clear();
        Exec("UPDATE ORDER_HEADER SET STATUSID = 2 WHERE ORDERID = 201");
        const int mailed = Smtp->Count();
        c.Break();
        ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
        c.Mend();
        const QString log = Lines.join('\n');
        EXPECT_EQ(Status(201), 2) << log.toStdString();
        EXPECT_EQ(Smtp->Count(), mailed);
        const QStringList errors = Lines.filter(QRegularExpression(QStringLiteral("^#")));
        ASSERT_FALSE(errors.isEmpty()) << log.toStdString();
        EXPECT_TRUE(errors.last().startsWith(c.Line)) << log.toStdString();
        EXPECT_FALSE(Lines.contains(QStringLiteral("Заказ отправлен")));
        EXPECT_TRUE(Script->Shown.isEmpty()) << Script->AllTexts().join('\n').toStdString();
    }
    // Mended, the same part goes with its file.
    Lines.clear();
    Exec("UPDATE ORDER_HEADER SET STATUSID = 2 WHERE ORDERID = 201");
    const int mailed = Smtp->Count();
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
    EXPECT_EQ(Status(201), 3) << Lines.join('\n').toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(Smtp->Count(), mailed + 1, 30000);
    EXPECT_TRUE(LetterTo("orders@alfa.ru").contains("filename="));
}

// A full disk (a file-size limit) under the order file: the part is not mailed, stays prepared and
// the log names the file and the reason; with room again it goes with its whole file.
TEST_F(SendOrdersTest, OrderFileOnAFullDiskIsNotMailed)
{
    if (!FileSizeLimit::InChild())
        return FileSizeLimit::RunInChild();
    auto runner = Runner();
    {
        // The disk fills once the part is claimed and read, until the part is given up.
        std::optional<FileSizeLimit::TFileSizeLimit> limit;
        const auto log = runner->Context.OnLog;
        runner->Context.OnLog = [&](const QString &m, bool h, bool e) {
            if (m.startsWith(QStringLiteral("Заказ №201 не отправлен")))
                limit.reset();
            log(m, h, e);
            if (m.startsWith(QStringLiteral("Отправка заказа №201 ")))
                limit.emplace(40);
        };
        ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
        runner->Context.OnLog = log;
    }
    const QString log = Lines.join('\n');
    EXPECT_EQ(Status(201), 2) << log.toStdString();
    EXPECT_EQ(Smtp->Count(), 0);
    const QStringList errors = Lines.filter(QRegularExpression(QStringLiteral("^#")));
    ASSERT_FALSE(errors.isEmpty()) << log.toStdString();
    EXPECT_TRUE(errors.last().startsWith(
        QStringLiteral("#Заказ №201 не отправлен: файл заказа не записан (Не удалось записать файл ") + Vars->TempPath))
        << log.toStdString();
    EXPECT_TRUE(errors.last().endsWith(QStringLiteral(": файл больше допустимого размера)"))) << log.toStdString();
    EXPECT_FALSE(Lines.contains(QStringLiteral("Заказ отправлен")));
    EXPECT_TRUE(QDir(Vars->TempPath).isEmpty());

    Lines.clear();
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
    EXPECT_EQ(Status(201), 3) << Lines.join('\n').toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(Smtp->Count(), 1, 30000);
    EXPECT_TRUE(LetterTo("orders@alfa.ru").contains("filename="));
}

// A part whose lines cannot be read is not handed to the distributor's module either.
TEST_F(SendOrdersTest, PartThatCannotBeReadIsNotExported)
{
    ExecDDL("ALTER TABLE PRICELIST ALTER COLUMN MANUFCODE TYPE VARCHAR(20)");
    Exec("UPDATE PRICELIST SET MANUFCODE = 'не число' WHERE ID = 202");
    auto runner = Runner();
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::ExportToProgram, 102, QStringLiteral("Бета"))));
    const QString log = Lines.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("#Заказ (ID 202) не экспортирован: заказ не прочитан ("))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Модуль экспорта отсутствует"))) << log.toStdString();
    EXPECT_EQ(Status(202), 2);
    EXPECT_TRUE(Script->Shown.isEmpty()) << Script->AllTexts().join('\n').toStdString();
}

// Two workstations press "Отправить" at the same moment: the part goes once. The second finds it
// claimed by the first and skips it with a line that says why; later it finds it sent.
TEST_F(SendOrdersTest, TwoSendsAtOnceMailAPartOnce)
{
    TDBModule second; // the other workstation's connection
    second.SetConnected(true);
    ASSERT_TRUE(second.IsConnected());
    QStringList secondLines;
    auto sendThere = [&] {
        TDBModule *here = DBModule;
        DBModule = &second;
        {
            TExchangeRunner there;
            there.Context.OnLog = [&](const QString &m, bool, bool e) { secondLines << (e ? "#" : "") + m; };
            there.Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа")));
        }
        DBModule = here;
    };
    auto runner = Runner();
    const auto log = runner->Context.OnLog;
    bool met = false;
    runner->Context.OnLog = [&](const QString &m, bool h, bool e) {
        log(m, h, e);
        // The first has the letter ready and is about to hand it to the server.
        if (m == QStringLiteral("Сообщение подготовлено к отправке") && !met) {
            met = true;
            sendThere();
        }
    };
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
    ASSERT_TRUE(met);
    EXPECT_EQ(Status(201), 3) << Lines.join('\n').toStdString();
    EXPECT_TRUE(Lines.contains(QStringLiteral("Заказ отправлен")));
    EXPECT_EQ(secondLines.filter(QStringLiteral("Заказ №201 пропущен: его сейчас изменяют или отправляют в другом окне "
                                                "или на другом рабочем месте")).size(),
              1)
        << secondLines.join('\n').toStdString();
    EXPECT_TRUE(secondLines.filter(QStringLiteral("Сообщение")).isEmpty()) << secondLines.join('\n').toStdString();
    int letters = 0;
    for (int n = 1; n <= Smtp->Count(); ++n)
        letters += Smtp->Envelope(n).mid(1).contains(QStringLiteral("orders@alfa.ru")) ? 1 : 0;
    EXPECT_EQ(letters, 1);

    secondLines.clear();
    const int mailed = Smtp->Count();
    sendThere();
    EXPECT_EQ(Smtp->Count(), mailed);
    EXPECT_TRUE(secondLines.filter(QStringLiteral("Заказ №201")).isEmpty()) << secondLines.join('\n').toStdString();
}

// A mail server that is slow or lost on the way: the end of the message is awaited within its bound
// while the window takes its events; any other wait keeps the time-out. From the moment the letter's end
// goes the part is marked, committed, and held from every other workstation; a send whose outcome is not
// known (no reply, the connection dropped, the program closing, the sending workstation killed) leaves the
// part prepared and marked, and the next send does not mail it again on its own.
TEST_F(SendOrdersTest, ASlowServerIsAwaitedAndAnUnknownOutcomeIsToldAsSuch)
{
    // The sending workstation of the killed round: its own process on the shared database.
    if (const QString db = qEnvironmentVariable("TOLVARO_TEST_SENDER_DB"); !db.isEmpty()) {
        Module->SetConnected(false);
        TestDatabase::UseDatabase(*Vars, db);
        Module->SetConnected(true);
        ASSERT_TRUE(Module->IsConnected()) << ErrorLog().toStdString();
        Runner()->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа")));
        return;
    }
    Vars->POP3TimeOut = 1000;
    Exec("UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101");
    enum TEnd { Answered, Terminated, Killed };
    struct Case {
        const char *Name;
        QStringList Server;
        int Bound; // the wait for the end's reply, seconds
        TEnd End;
        int Status, Letters;
        bool Marked;  // possibly received: not mailed again on its own
        QString Line; // the part's last line
        bool Waited;  // the window took its events while the end was awaited
    };
    const QString unknown = QStringLiteral(
        "#Заказ №201: сервер не ответил; возможно, заказ получен. Заказ остался подготовленным; снова он уйдёт только "
        "по решению пользователя");
    const QList<Case> cases = {
        {"the end answered after the time-out", {"--data-delay", "3"}, 600, Answered, 3, 1, false, "Заказ отправлен", true},
        {"the end never answered", {"--data-delay", "3600"}, 4, Answered, 2, 1, true, unknown, true},
        {"the connection dropped at the end", {"--data-drop"}, 600, Answered, 2, 1, true, unknown, false},
        {"the program closing while the end is awaited", {"--data-delay", "30"}, 600, Terminated, 2, 1, true, unknown, false},
        {"the sending workstation killed while the end is awaited", {"--data-delay", "3600"}, 600, Killed, 2, 1, true, "", false},
        {"a recipient kept waiting", {"--rcpt-delay", "30"}, 600, Answered, 2, 0, false, "#Заказ №201 не отправлен: ", false},
    };
    // Whether another workstation could take the part now.
    const auto free = [this] {
        Check(); // opens the second connection when closed
        TIBTransaction other(CheckDb.get(), {"read_committed", "rec_version", "nowait"});
        other.StartTransaction();
        bool taken = false;
        try {
            taken = IBHoldRow(CheckDb.get(), &other, "ORDER_HEADER", {{"ORDERID", 201}});
        } catch (const EIBError &e) {
            if (!e.IsLockConflict())
                throw;
        }
        other.Rollback();
        return taken;
    };
    const auto mark = [this] {
        return Value("SELECT COUNT(*) FROM ORDER_HEADER H LEFT JOIN ORDER_SENDING S ON S.HEADERID = H.ID "
                     "WHERE H.ORDERID = 201 AND H.STATUSID = 2 AND (H.SENTDATE IS NOT NULL OR S.HEADERID IS NOT NULL)")
                   .toInt() == 1;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A process started while this one has the database open shares its lock of the file: for the killed
        // round every server starts while the database is closed here, and the other process opens it.
        if (c.End == Killed) {
            CloseCheck();
            Module->SetConnected(false);
            Smtp.reset();
        }
        QTemporaryDir store;
        TSmtpServer server(store.path(), c.Server);
        ASSERT_GT(server.Port, 0);
        Vars->SMTPDataEndSeconds = c.Bound;
        Exec("UPDATE SUPPLIER SET EMAILSMTPSRV = :S WHERE ID = 101", {{"S", QStringLiteral("127.0.0.1:%1").arg(server.Port)}});
        Exec("UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = NULL, SENTTIME = NULL WHERE ORDERID = 201");
        Lines.clear();
        QElapsedTimer clock;
        clock.start();
        if (c.End == Killed) {
            CloseCheck();
            QProcess sender;
            QProcessEnvironment env = TestDatabase::SharedEnvironment();
            env.insert("TOLVARO_TEST_SENDER_DB", DbPath);
            env.insert("QT_QPA_PLATFORM", "offscreen");
            sender.setProcessEnvironment(env);
            sender.setProcessChannelMode(QProcess::MergedChannels);
            EndWithTestProgram(sender);
            const auto *test = testing::UnitTest::GetInstance()->current_test_info();
            sender.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
            ASSERT_TRUE(sender.waitForStarted(60000));
            // Killed as by a power cut once the server holds the whole letter.
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.Count() == 1 || sender.state() == QProcess::NotRunning; },
                                        180000));
            sender.kill();
            sender.waitForFinished(60000);
            ASSERT_EQ(server.Count(), 1) << sender.readAll().toStdString();
            Module->SetConnected(true);
            ASSERT_TRUE(Module->IsConnected());
            // A server lets the killed workstation's transaction go once it notices the connection gone.
            EXPECT_TRUE(QTest::qWaitFor(free, 60000));
        } else {
            auto runner = Runner();
            const auto log = runner->Context.OnLog;
            int ticks = 0;
            bool held = false, seen = false;
            QTimer tick;
            tick.setInterval(100);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                ++ticks;
                if (server.Count() != 1 || seen)
                    return;
                // The server holds the letter: the mark is committed, and the part is no other workstation's.
                seen = true;
                held = mark() && !free();
                // Once the server holds the whole message, the program is asked to close.
                if (c.End == Terminated)
                    TerminationRequest::Request();
            });
            runner->Context.OnLog = [&](const QString &m, bool h, bool e) {
                log(m, h, e);
                if (m == QStringLiteral("Сообщение подготовлено к отправке"))
                    tick.start();
            };
            ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
            TerminationRequest::Reset();
            tick.stop();
            const QString text = Lines.join('\n');
            if (c.Waited) {
                EXPECT_GE(ticks, 10) << "the window took no events while the end was awaited";
            }
            if (c.Letters == 1 && c.Server.value(0) != "--data-drop") {
                EXPECT_TRUE(held) << "the letter's end went unmarked, or the part was free meanwhile";
            }
            QStringList part;
            for (const QString &line : Lines)
                if (line.contains(QStringLiteral("Заказ №201")) || line == QStringLiteral("Заказ отправлен"))
                    part << line;
            ASSERT_FALSE(part.isEmpty()) << text.toStdString();
            EXPECT_TRUE(part.last().startsWith(c.Line)) << text.toStdString();
            EXPECT_FALSE(Lines.contains(QStringLiteral("#Сообщение не отправлено")) && c.Marked) << text.toStdString();
        }
        // Within the bound, whatever the server does.
        if (c.End != Killed) {
            EXPECT_LT(clock.elapsed(), c.Bound < 600 ? c.Bound * 1000 + 5000 : 25000) << Lines.join('\n').toStdString();
        }
        if (c.Bound < 600) {
            EXPECT_GE(clock.elapsed(), c.Bound * 1000);
        }
        EXPECT_EQ(Status(201), c.Status);
        EXPECT_EQ(server.Count(), c.Letters);
        EXPECT_EQ(mark(), c.Marked);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM ORDER_SENDING").toInt(), c.End == Killed ? 1 : 0);

        // The next send, on any workstation: a part possibly received does not go on its own.
        if (c.Marked) {
            Lines.clear();
            ASSERT_TRUE(Runner()->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
            EXPECT_EQ(server.Count(), c.Letters) << Lines.join('\n').toStdString();
            EXPECT_EQ(Lines.filter(QRegularExpression("^#Заказ №201 не отправлен: при отправке .+ сервер не ответил")).size(), 1)
                << Lines.join('\n').toStdString();
            EXPECT_TRUE(Value("SELECT SENTDATE FROM ORDER_HEADER WHERE ORDERID = 201").isValid());
            EXPECT_EQ(Value("SELECT COUNT(*) FROM ORDER_SENDING").toInt(), 0);
        }
    }
}

// A part whose last send had no reply is not sent again on its own: a run without a user skips it,
// the user is asked before the run, "Нет" being the answer of a box closed or confirmed by Enter, and only
// a yes sends it again. Several such parts are named in one question.
TEST_F(SendOrdersTest, APartSentWithoutAReplyGoesAgainOnlyByTheUsersChoice)
{
    Exec("UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101");
    Exec("UPDATE ORDER_HEADER SET SENTDATE = '2026-03-16', SENTTIME = '10:20:30' WHERE ORDERID = 201");
    const QString notAgain = QStringLiteral(
        "#Заказ №201 не отправлен: при отправке 16.03.2026 10:20:30 сервер не ответил; возможно, заказ получен. "
        "Снова он уходит только по решению пользователя");
    const QString question = QStringLiteral(
        "Заказ №201 уже отправлялся 16.03.2026 10:20:30, но сервер не ответил; возможно, заказ получен.\n"
        "Отправить его ещё раз?");
    FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    FormatSettings().LongTimeFormat = QStringLiteral("HH:mm:ss");
    const TExchangeRequest alfa(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"));

    auto headless = Runner();
    ASSERT_TRUE(headless->Run(alfa));
    EXPECT_TRUE(Lines.contains(notAgain)) << Lines.join('\n').toStdString();
    EXPECT_EQ(Smtp->Count(), 0);
    EXPECT_EQ(Status(201), 2);

    Dialogs::TScriptedDialogs script;
    auto window = Runner(true);
    // "Нет", then Enter on the box as it opens (its default button), then "Да".
    for (const auto answer : {Dialogs::Button::No, Dialogs::Button::None, Dialogs::Button::Yes}) {
        SCOPED_TRACE(int(answer));
        script.Shown.clear();
        if (answer != Dialogs::Button::None)
            script.AnswerButton(answer);
        Lines.clear();
        ASSERT_TRUE(window->Run(alfa));
        EXPECT_EQ(script.Texts(Dialogs::Kind::Question), QStringList{question});
        const bool again = answer == Dialogs::Button::Yes;
        EXPECT_EQ(Lines.contains(notAgain), !again) << Lines.join('\n').toStdString();
        EXPECT_EQ(Smtp->Count(), again ? 1 : 0);
        EXPECT_EQ(Status(201), again ? 3 : 2);
    }
    EXPECT_EQ(Value("SELECT SENTDATE FROM ORDER_HEADER WHERE ORDERID = 201").toDate(), QDate::currentDate());

    // Three parts of two suppliers possibly received, one of them cut on its way: one question for all.
    Order(101, 301);
    Exec("UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = '2026-03-16', SENTTIME = '10:20:30' WHERE ORDERID IN (201, 203)");
    Exec("INSERT INTO ORDER_SENDING (HEADERID, SENTDATE, SENTTIME) VALUES (301, '2026-03-17', '08:00:00')");
    script.Shown.clear();
    script.AnswerButton(Dialogs::Button::Yes);
    Lines.clear();
    ASSERT_TRUE(window->Run(TExchangeRequest(TExchangeAction::SendAll)));
    EXPECT_EQ(script.Texts(Dialogs::Kind::Question),
              QStringList{"Эти заказы уже отправлялись, но сервер не ответил; возможно, они получены:\n"
                          "Заказ №201 (Альфа), отправлен 16.03.2026 10:20:30\n"
                          "Заказ №301 (Альфа), отправлен 17.03.2026 08:00:00\n"
                          "Заказ №203 (Вега), отправлен 16.03.2026 10:20:30\n"
                          "Отправить их ещё раз?"});
    for (int order : {201, 203, 301})
        EXPECT_EQ(Status(order), 3) << order << Lines.join('\n').toStdString();
    EXPECT_EQ(Smtp->Count(), 4);
}

// A letter whose part cannot be marked as on its way is given up before its end: the server stores nothing.
TEST_F(SendOrdersTest, ALetterEndsOnlyOnceItsPartIsMarked)
{
    Exec("UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101");
    ExecDDL("CREATE EXCEPTION TEST_REFUSED 'отказано'");
    ExecDDL("CREATE TRIGGER TEST_REFUSE_MARK FOR ORDER_SENDING BEFORE INSERT AS BEGIN EXCEPTION TEST_REFUSED; END");
    ASSERT_TRUE(Runner()->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
    EXPECT_EQ(Lines.filter(QRegularExpression("^#Заказ №201 не отправлен: отметка об отправке не записана в базу данных, "
                                              "письмо не завершено \\(отказано",
                                              QRegularExpression::DotMatchesEverythingOption))
                  .size(),
              1)
        << Lines.join('\n').toStdString();
    EXPECT_EQ(Smtp->Count(), 0);
    EXPECT_EQ(Status(201), 2);
    EXPECT_FALSE(Value("SELECT SENTDATE FROM ORDER_HEADER WHERE ORDERID = 201").isValid());
}

// A merge keeps the mark of a part possibly received, whether its send had no reply or was cut on its way.
TEST_F(SendOrdersTest, AMergedPartKeepsItsPossiblySentMark)
{
    Order(101, 301);
    Order(101, 401);
    Exec("UPDATE ORDER_HEADER SET STATUSID = 1");
    Exec("UPDATE ORDER_HEADER SET SENTDATE = '2026-03-16', SENTTIME = '10:20:30' WHERE ORDERID = 201");
    Exec("INSERT INTO ORDER_SENDING (HEADERID, SENTDATE, SENTTIME) VALUES (301, '2026-03-17', '08:00:00')");
    Exec("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE, POINTID) VALUES (900, 900, '2026-03-18', 1)");
    const QString moment = "SELECT SENTDATE || ' ' || SENTTIME FROM ORDER_HEADER WHERE ORDERID = :O AND SUPPLIERID = 101";
    struct Case {
        int From;
        QString Mark; // of the merged part afterwards
    };
    for (const Case &c : QList<Case>{{301, "2026-03-17 08:00:00.0000"},
                                     {201, "2026-03-17 08:00:00.0000"}, // a part's own mark stays
                                     {401, "2026-03-17 08:00:00.0000"}}) {
        SCOPED_TRACE(c.From);
        Exec("EXECUTE PROCEDURE ORDER_UNITE(900, :F, 0)", {{"F", c.From}});
        EXPECT_EQ(Value(moment, {{"O", 900}}).toString(), c.Mark);
        EXPECT_FALSE(Value("SELECT 1 FROM ORDER_HEADER WHERE ORDERID = :F", {{"F", c.From}}).isValid());
    }
    Exec("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE, POINTID) VALUES (901, 901, '2026-03-18', 1)");
    Order(101, 501);
    Exec("UPDATE ORDER_HEADER SET STATUSID = 1, SENTDATE = '2026-03-16', SENTTIME = '10:20:30' WHERE ORDERID = 501");
    Exec("EXECUTE PROCEDURE ORDER_UNITE(901, 501, 101)");
    EXPECT_EQ(Value(moment, {{"O", 901}}).toString(), "2026-03-16 10:20:30.0000");
    // Prepared, the merged part is asked about before it goes.
    Exec("UPDATE ORDER_HEADER SET STATUSID = 2 WHERE ORDERID = 901");
    ASSERT_TRUE(Runner()->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
    EXPECT_EQ(Lines.filter(QRegularExpression("^#Заказ №901 не отправлен: при отправке 16.03.2026 10:20:30 сервер не ответил")).size(), 1)
        << Lines.join('\n').toStdString();
    EXPECT_EQ(Smtp->Count(), 0);
}

// "Закрыть" while the reply to a letter's end is awaited: the window says that it waits, the reply the
// server gives 0.3 s later is read and the part is sent; no next part starts. Only a reply that never comes
// within the bound leaves the part possibly sent.
TEST_F(SendOrdersTest, StopDuringTheReplyWaitLetsTheReplyArrive)
{
    Exec("UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101");
    Order(101, 301);
    const QString unknown = QStringLiteral(
        "#Заказ №201: сервер не ответил; возможно, заказ получен. Заказ остался подготовленным; снова он уйдёт только "
        "по решению пользователя");
    const struct {
        const char *Name;
        int Bound;   // the wait for the end's reply, seconds
        bool Answer; // the server answers 0.3 s after "Закрыть"
        int Status;
        QString Line; // the part's last line
    } cases[] = {
        {"the reply comes after «Закрыть»", 600, true, 3, QStringLiteral("Заказ отправлен")},
        {"no reply within the bound", 3, false, 2, unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = NULL, SENTTIME = NULL");
        QTemporaryDir store;
        const QString answer = store.filePath(QStringLiteral("answer"));
        TSmtpServer server(store.path(), {"--data-delay", "3600", "--answer-when", answer});
        ASSERT_GT(server.Port, 0);
        Vars->SMTPDataEndSeconds = c.Bound;
        Exec("UPDATE SUPPLIER SET EMAILSMTPSRV = :S WHERE ID = 101", {{"S", QStringLiteral("127.0.0.1:%1").arg(server.Port)}});
        Lines.clear();
        auto runner = Runner();
        bool stopped = false;
        QTimer tick;
        tick.setInterval(50);
        // "Закрыть" once the server holds the whole letter and is yet to answer it.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (stopped || server.Count() != 1)
                return;
            stopped = true;
            TerminationRequest::StopWork();
            if (c.Answer)
                QTimer::singleShot(300, [answer] {
                    QFile file(answer);
                    file.open(QIODevice::WriteOnly);
                });
        });
        tick.start();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
        const QDateTime ended = QDateTime::currentDateTime();
        tick.stop();
        const QString text = Lines.join('\n');
        ASSERT_TRUE(stopped) << text.toStdString();
        EXPECT_LT(clock.elapsed(), c.Bound * 1000 + 20000);
        EXPECT_EQ(Lines.filter(QRegularExpression(QStringLiteral("^Ожидается ответ сервера на переданное письмо \\(не "
                                                                 "более \\d+ с\\); затем работа будет прервана$")))
                      .size(),
                  1)
            << text.toStdString();
        EXPECT_EQ(Lines.filter(QStringLiteral("Работа прервана")).size(), 1) << text.toStdString();
        EXPECT_EQ(Lines.count(QStringLiteral("#Работа прервана пользователем")), 1) << text.toStdString();
        EXPECT_EQ(Lines.filter(QStringLiteral("Отправка заказа №")).size(), 1) << text.toStdString();
        QStringList part;
        for (const QString &line : Lines)
            if (line.contains(QStringLiteral("Заказ №201")) || line == QStringLiteral("Заказ отправлен"))
                part << line;
        ASSERT_FALSE(part.isEmpty()) << text.toStdString();
        EXPECT_TRUE(part.last().startsWith(c.Line)) << text.toStdString();
        EXPECT_EQ(Status(201), c.Status);
        EXPECT_EQ(Status(301), 2);
        EXPECT_EQ(server.Count(), 1);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM ORDER_HEADER WHERE ORDERID = 201 AND SENTDATE IS NOT NULL").toInt(), 1);
        if (c.Status == 2) {
            // The moment the letter went, not the end of the wait for its reply.
            const QDateTime went = Value("SELECT SENTDATE + SENTTIME FROM ORDER_HEADER WHERE ORDERID = 201").toDateTime();
            EXPECT_LE(went.secsTo(ended), c.Bound + 20) << went.toString().toStdString();
            EXPECT_GE(went.secsTo(ended), c.Bound - 1) << went.toString().toStdString();
        }
    }
}

// Another workstation's "Отправить" while this one awaits the reply to part №201's letter: its question
// names only the part possibly sent that nobody sends now; №201 is passed by and named as being sent
// elsewhere, and its closing box promises no next send of it.
TEST_F(SendOrdersTest, ASecondWorkstationsSendWhileTheFirstAwaitsItsReply)
{
    FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    FormatSettings().LongTimeFormat = QStringLiteral("HH:mm:ss");
    Exec("UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101");
    Order(101, 301);
    Exec("UPDATE ORDER_HEADER SET SENTDATE = '2026-03-16', SENTTIME = '10:20:30' WHERE ORDERID = 301");
    QTemporaryDir store;
    const QString answer = store.filePath(QStringLiteral("answer"));
    TSmtpServer server(store.path(), {"--data-delay", "120", "--answer-when", answer});
    ASSERT_GT(server.Port, 0);
    Exec("UPDATE SUPPLIER SET EMAILSMTPSRV = :S WHERE ID = 101", {{"S", QStringLiteral("127.0.0.1:%1").arg(server.Port)}});
    TDBModule second; // the other workstation's connection
    second.SetConnected(true);
    ASSERT_TRUE(second.IsConnected());
    QStringList secondLines;
    bool sentThere = false;
    auto runner = Runner();
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (sentThere || server.Count() != 1)
            return;
        sentThere = true;
        TDBModule *here = DBModule;
        DBModule = &second;
        {
            TExchangeRunner there(true);
            there.Context.OnLog = [&](const QString &m, bool, bool e) { secondLines << (e ? "#" : "") + m; };
            Script->AnswerButton(Dialogs::Button::No);
            there.Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа")));
        }
        DBModule = here;
        QFile file(answer);
        file.open(QIODevice::WriteOnly);
    });
    tick.start();
    ASSERT_TRUE(runner->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа"))));
    tick.stop();
    ASSERT_TRUE(sentThere);
    const QString there = secondLines.join('\n');
    EXPECT_EQ(Script->Texts(Dialogs::Kind::Question),
              QStringList{"Заказ №301 уже отправлялся 16.03.2026 10:20:30, но сервер не ответил; возможно, заказ получен.\n"
                          "Отправить его ещё раз?"});
    EXPECT_TRUE(secondLines.contains(QStringLiteral("Заказ №201 пропущен: его сейчас отправляет другое рабочее место "
                                                    "(ожидается ответ почтового сервера)")))
        << there.toStdString();
    const QStringList boxes = Script->Texts(Dialogs::Kind::Warning);
    ASSERT_EQ(boxes.size(), 1) << Script->AllTexts().join('\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Не отправлены, потому что их сейчас отправляют в другом окне или на "
                                                 "другом рабочем месте: Заказ №201.")))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("уйдут при следующей отправке"))) << boxes[0].toStdString();
    EXPECT_EQ(server.Count(), 1);
    EXPECT_EQ(Status(201), 3) << Lines.join('\n').toStdString();
    EXPECT_EQ(Status(301), 2);
}

// "Закрыть" while a part is being sent: that part ends as it would, and no next part starts.
TEST_F(SendOrdersTest, StoppedSendStartsNoNextPart)
{
    Exec("UPDATE SUPPLIER SET COPYMAIL = '' WHERE ID = 101");
    Order(101, 301);
    for (const TExchangeRequest &request :
         {TExchangeRequest(TExchangeAction::SendOwnMail, 101, QStringLiteral("Альфа")), TExchangeRequest(TExchangeAction::SendAll)}) {
        SCOPED_TRACE(int(request.Action));
        Exec("UPDATE ORDER_HEADER SET STATUSID = 2, SENTDATE = NULL, SENTTIME = NULL");
        const int before = Smtp->Count();
        Lines.clear();
        auto runner = Runner();
        const auto log = runner->Context.OnLog;
        runner->Context.OnLog = [&](const QString &m, bool h, bool e) {
            log(m, h, e);
            if (m == QStringLiteral("Сообщение отправлено"))
                TerminationRequest::StopWork();
        };
        ASSERT_TRUE(runner->Run(request));
        const QString text = Lines.join('\n');
        EXPECT_EQ(Lines.filter(QStringLiteral("Отправка заказа №")).size(), 1) << text.toStdString();
        EXPECT_EQ(Lines.count(QStringLiteral("#Работа прервана пользователем")), 1) << text.toStdString();
        EXPECT_EQ(Smtp->Count(), before + 1);
        EXPECT_EQ(Status(201) + Status(301), 5);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM ORDER_HEADER WHERE STATUSID = 3").toInt(), 1);
    }
}

} // namespace
