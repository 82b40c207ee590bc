// Orders, invoices and order confirmations seeded straight into the tables, over a second point,
// an inactive supplier and goods of each supplier.
#pragma once
#include "NaklFixture.h"

// Lets a discrepancy test write its documents one row per call, under ids it picks itself, so that
// expected rows can name them. An order takes three levels: AddOrder for the order of a point,
// AddPart for each supplier in it, AddOrderLine for each goods item. A line carries the order and
// the supplier but no part id, so it belongs to the part with the same pair. Invoices are added
// through inherited calls.
class RefusalsFixture : public NaklFixture {
protected:
    void SetUp() override
    {
        // Runs first, since the rows below join the base set: point 1 and suppliers 1 and 2 come
        // from there.
        NaklFixture::SetUp();
        AddPoint(2, "Аптека 2");
        AddSupplier(3, "Старый", 0);
        AddGoods(10, 1, "A1", "Аспирин", "Байер");
        AddGoods(11, 1, "A2", "Бинт", "Ромашка");
        AddGoods(12, 2, "K1", "Вата", "Ромашка");
        AddGoods(13, 1, "A3", "Йод", "Ромашка");
        AddGoods(14, 3, "S1", "Мазь", "");
    }
    void AddRefusal(int id, int docnom, const QDate &date, int point, int supplier)
    {
        Exec("insert into REFUSALS_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID) values (:ID, :N, :D, :P, :S)",
             {id, docnom, date, point, supplier});
    }
    void AddRefLine(int id, int refusal, int goods, int ordquantity, double ordprice, int refquantity, double refprice)
    {
        Exec("insert into REFUSALS_BODY (ID, REFID, GOODSID, ORDQUANTITY, ORDPRICE, REFQUANTITY, REFPRICE) "
             "values (:ID, :R, :G, :OQ, :OP, :RQ, :RP)",
             {id, refusal, goods, ordquantity, ordprice, refquantity, refprice});
    }
    // An order of a point with its date; its supplier parts follow with AddPart.
    void AddOrder(int id, int docnom, const QDate &date, int point)
    {
        Exec("insert into ORDER_SUMMARY (ID, DOCNOM, DOCDATE, POINTID) values (:ID, :N, :D, :P)",
             {id, docnom, date, point});
    }
    // Status 3 or 4 makes the part's lines count as ordered in the report; status 2 leaves them
    // out.
    void AddPart(int id, int order, int supplier, int status)
    {
        Exec("insert into ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) values (:ID, :O, :S, :ST)",
             {id, order, supplier, status});
    }
    void AddOrderLine(int id, int order, int supplier, int goods, int quantity, double price)
    {
        Exec("insert into ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) "
             "values (:ID, :O, :S, :G, :Q, :P)",
             {id, order, supplier, goods, quantity, price});
    }
};
