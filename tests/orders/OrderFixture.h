// PriceFixture with the temp folder, a receiving point, suppliers 14 and 114 and helpers that
// make order documents, parts and lines.
#pragma once
#include "PriceFixture.h"
#include "orders/OrderDataModuleUnit.h"

#include <QDir>

// Inserts order rows straight into the database and collects what a TOrder logs, so a test can
// compare stored data, output files and messages. Rows build up from order to part to line, with
// the ID returned by AddOrder linking them. Only SetUp and AddSampleOrder commit; a test calling
// the other helpers directly must commit itself.
struct TOrderLog {
    QString Message;
    bool Header;
    bool Error;
};

class OrderFixture : public PriceFixture {
protected:
    void SetUp() override
    {
        PriceFixture::SetUp();
        // A failed assertion leaves SetUp here, so Order stays null; TearDown copes with that.
        ASSERT_TRUE(QDir().mkpath(Vars->TempPath));
        AddSupplier(14, QStringLiteral("Поставщик 14"));
        AddSupplier(114, QStringLiteral("Поставщик 114"));
        Point = AddPoint(QStringLiteral("Аптека 1"));
        Commit();
        Order = std::make_unique<TOrder>();
        // The callback captures this and appends to OrderLog, so Order must not outlive the
        // fixture.
        Order->OnLog = [this](const QString &m, bool header, bool error) { OrderLog << TOrderLog{m, header, error}; };
    }

    void TearDown() override
    {
        // Goes first, while the base fixture is still set up and OrderLog, which the callback
        // writes to, still exists.
        Order.reset();
        PriceFixture::TearDown();
    }

    // An order document with one part for the supplier; returns its ID.
    int AddOrder(int supplier, int docNom, const QString &headerComment = QString(),
                 const QString &summaryComment = QString())
    {
        Exec("insert into ORDER_SUMMARY (DOCNOM, DOCDATE, DOCTIME, POINTID, COMMENT) "
             "values (:N, '2026-03-15', '09:05:07', :P, :C)",
             {{"N", docNom}, {"P", Point}, {"C", summaryComment}});
        // Takes the highest ID as the new row's, which holds only while IDs ascend and nothing
        // else inserts orders.
        const int id = Scalar("select max(ID) from ORDER_SUMMARY").toInt();
        AddPart(id, supplier, headerComment);
        return id;
    }
    void AddPart(int orderId, int supplier, const QString &headerComment = QString())
    {
        Exec("insert into ORDER_HEADER (ORDERID, SUPPLIERID, STATUSID, COMMENT, PRICEDATE, PRICETIME) "
             "values (:O, :S, 2, :C, '2026-03-14', '18:30:00')",
             {{"O", orderId}, {"S", supplier}, {"C", headerComment}});
        // Matching on point and supplier lets a second order for the same pair reuse the row
        // instead of adding another.
        Exec("update or insert into POINTSCODE (POINTID, SUPPLIERID, CODE1, CODE2) values (:P, :S, 123, 45) "
             "matching (POINTID, SUPPLIERID)",
             {{"P", Point}, {"S", supplier}});
    }
    void AddLine(int orderId, int supplier, const QString &code, const QString &name, const QString &manuf,
                 int manufCode, const QVariant &wlife, double price, int quantity)
    {
        // The goods get price + 1 while the order line keeps price, so 12.5 in the order stands
        // against 13.5 here and a mix-up shows.
        const int goods = AddGoods(supplier, code, name, price + 1, manufCode);
        Exec("update PRICELIST set MANUFNAME = :M, WLIFE = :W where ID = :ID",
             {{"M", manuf}, {"W", wlife}, {"ID", goods}});
        Exec("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (:O, :S, :G, :Q, :P)",
             {{"O", orderId}, {"S", supplier}, {"G", goods}, {"Q", quantity}, {"P", price}});
    }
    // Supplier 7, document 57, two lines: the order of most tests.
    int AddSampleOrder()
    {
        const int id = AddOrder(7, 57, QStringLiteral("Срочно"));
        AddLine(id, 7, QStringLiteral("A-1"), QStringLiteral("Анальгин таб. 500мг №10"), QStringLiteral("Фармстандарт"),
                55, QDate(2027, 6, 1), 12.5, 2);
        // Covers the blanks: manufacturer code 0 and a null WLIFE. The order totals 2 * 12.5 + 3 *
        // 10.1 = 55.3.
        AddLine(id, 7, QStringLiteral("B-2"), QStringLiteral("Амоксициллин капсулы 250 мг №16 блистер"),
                QStringLiteral("Завод"), 0, QVariant(), 10.1, 3);
        Commit();
        return id;
    }

    static QByteArray FileBytes(const QString &path)
    {
        QFile f(path);
        // The marker tells a file that can't be opened from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static QByteArray Cp1251Lines(const QStringList &lines)
    {
        // The last line ends in CRLF too; an empty list still gives one CRLF.
        return CodePage::ToCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    QStringList OrderMessages() const
    {
        QStringList out;
        for (const TOrderLog &l : OrderLog)
            out << l.Message;
        return out;
    }

    int Point = 0;
    std::unique_ptr<TOrder> Order;
    QList<TOrderLog> OrderLog;
};
