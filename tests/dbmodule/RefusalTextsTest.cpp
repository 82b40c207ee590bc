// A refused write of a window, made by real collisions with another workstation on the test database:
// the box says in plain Russian what happened and what to do; the engine's text is in ErrorLog.txt only.
#include "DBModuleFixture.h"
#include "support/Workstation.h"

#include <QRegularExpression>
#include <functional>

using Dialogs::Kind;
using TRefusal = EIBError::TRefusal;

class RefusalTextsTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        Module->SetConnected(true);
        Exec(QStringLiteral("insert into SUPPLIER (ID, NAME) values (1, 'Поставщик')"));
        Exec(QStringLiteral("insert into PRICELIST (ID, SUPPLIERID, GOODSNAME) values (1, 1, 'Анальгин')"));
    }

    // A statement on the program's write transaction; the failure it raises, rolled back.
    std::exception_ptr Write(const QString &sql)
    {
        try {
            Module->IBTransactionWrite.StartTransaction();
            TIBQuery q(&Module->IBDatabase, &Module->IBTransactionWrite);
            q.SetSQL(sql);
            q.ExecSQL();
            Module->IBTransactionWrite.Commit();
            return nullptr;
        } catch (...) {
            Module->IBTransactionWrite.Rollback();
            return std::current_exception();
        }
    }
};

TEST_F(RefusalTextsTest, EachRefusalIsToldInPlainRussianAndTheEngineTextIsLoggedOnly)
{
    TWorkstation other(DbPath);
    struct TCase {
        const char *Name;
        std::function<std::exception_ptr()> Make;
        TRefusal Kind;
        QString Shown; // empty: the shared text of Kind
    };
    const QList<TCase> cases = {
        {"held by the other workstation now",
         [&] {
             other.Hold(QStringLiteral("update SUPPLIER set COMMENT = 'там' where ID = 1"));
             const auto e = Write(QStringLiteral("update SUPPLIER set COMMENT = 'здесь' where ID = 1"));
             other.Write->Rollback();
             return e;
         },
         TRefusal::Held, {}},
        {"changed there since it was read", [] { return std::make_exception_ptr(EIBError::RowChanged()); },
         TRefusal::Changed, {}},
        {"the same key added there", [&] { return Write(QStringLiteral("insert into SUPPLIER (ID) values (1)")); },
         TRefusal::Duplicate, {}},
        {"what it refers to deleted there",
         [&] { return Write(QStringLiteral("insert into PRICELIST (ID, SUPPLIERID) values (2, 7)")); },
         TRefusal::Gone, {}},
        {"referred to by other rows", [&] { return Write(QStringLiteral("delete from SUPPLIER where ID = 1")); },
         TRefusal::InUse, {}},
        {"a procedure's own words",
         [&] { return Write(QStringLiteral("execute procedure ORDER_NEW_COPY(77, 0)")); }, TRefusal::Stated,
         QStringLiteral("Заказ 77 не найден. Действие не выполнено.")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Script->Shown.clear();
        QFile::remove(Dir.filePath(QStringLiteral("ErrorLog.txt")));
        const std::exception_ptr failure = c.Make();
        ASSERT_TRUE(failure);
        QString engine;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            engine = DBErrorText(e);
            EXPECT_EQ(ReportDBError(QStringLiteral("TestForm"), QStringLiteral("Save"), e), c.Kind);
        }
        const QStringList shown = Script->Texts(Kind::Error);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], c.Shown.isEmpty() ? EIBError::RefusalText(c.Kind) : c.Shown);
        EXPECT_FALSE(shown[0].contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << shown[0].toStdString();
        // The whole engine text in the error log, under the window's module and function.
        EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Module:   TestForm\r\nFunction: Save\r\n")));
        EXPECT_TRUE(ErrorLog().contains(engine.split(QLatin1Char('\n')).first())) << ErrorLog().toStdString();
    }
}

// A window's own words for a kind replace the shared ones; a failure that is no refusal keeps its
// Module and Function lines.
TEST_F(RefusalTextsTest, WindowWordsAndOtherFailures)
{
    TRefusalTexts own;
    own.Changed = QStringLiteral("Заказ изменён на другом рабочем месте.");
    EXPECT_EQ(ReportDBError(QStringLiteral("TestForm"), QStringLiteral("Save"), EIBError::RowChanged(), nullptr, own),
              TRefusal::Changed);
    const auto failure = Write(QStringLiteral("update NO_SUCH_TABLE set A = 1"));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        EXPECT_EQ(ReportDBError(QStringLiteral("TestForm"), QStringLiteral("Save"), e, nullptr, own), TRefusal::None);
    }
    const QStringList shown = Script->Texts(Kind::Error);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], own.Changed);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Module: TestForm\r\nFunction: Save\r\n"))) << shown[1].toStdString();
}

// The database module's own writes that windows call (a goods item's price, a part's status, a setting)
// are told in the same plain words when another workstation refuses them, the engine's text logged.
TEST_F(RefusalTextsTest, TheModulesSharedWritesAreToldInPlainWords)
{
    Exec(QStringLiteral("insert into POINTS (ID, NAME) values (1, 'Аптека')"));
    Exec(QStringLiteral("insert into ORDER_SUMMARY (ID, DOCNOM, POINTID) values (1, 1, 1)"));
    Exec(QStringLiteral("insert into ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) values (1, 1, 1, 1)"));
    Module->SetMailSmtpHost(QStringLiteral("before"));
    TWorkstation other(DbPath);
    other.Exec(QStringLiteral("delete from PRICELIST where ID = 1"));
    other.Hold(QStringLiteral("update ORDER_HEADER set STATUSID = 1 where ID = 1"));
    other.Hold(QStringLiteral("update SYSINFO set AVALUE = AVALUE where AKEY = 'MLSMTPHOST'"));
    Script->Shown.clear();
    EXPECT_FALSE(Module->SetOrderStatus(1, 1, 2));
    Module->SetMailSmtpHost(QStringLiteral("after"));
    EXPECT_FALSE(Module->SP_PRICE_SET(1, 10));
    EXPECT_EQ(Script->Texts(Kind::Error), (QStringList{EIBError::RefusalText(TRefusal::Held),
                                                       EIBError::RefusalText(TRefusal::Held),
                                                       EIBError::RefusalText(TRefusal::Gone)}));
    for (const char *function : {"SetOrderStatus", "SetSysInfo", "SP_PRICE_SET"})
        EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: ") + QLatin1String(function))) << function;
    other.Write->Rollback();
    EXPECT_EQ(SysInfo(QStringLiteral("MLSMTPHOST")), QStringLiteral("before"));
}
