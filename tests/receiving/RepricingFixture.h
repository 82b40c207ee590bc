// Scales, goods, invoices and retail prices in a fresh database, for the scale editor, the price
// history and the repricing window.
#pragma once
#include "shell/EditorsFixture.h"

#include <QDateTime>
#include <QVariantList>
#include <utility>
#include <vector>

class RepricingFixture : public EditorsFixture {
protected:
    struct TBand {
        double DLimit, ULimit, Percent;
    };

    void SetUp() override
    {
        EditorsFixture::SetUp();
        AddSupplier(1, QStringLiteral("Протек"));
    }

    // The statements here mark their parameters with "?", bound in order.
    void Exec(const QString &sql, const QVariantList &params = {}) { EditorsFixture::Exec(Numbered(sql), params); }
    QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return EditorsFixture::Value(Numbered(sql), params);
    }
    static QString Numbered(QString sql)
    {
        int n = 0;
        for (qsizetype at = sql.indexOf(QLatin1Char('?')); at >= 0; at = sql.indexOf(QLatin1Char('?'), at))
            sql.replace(at, 1, QStringLiteral(":P%1").arg(n++));
        return sql;
    }

    // A scale header (empty bases when given -1) and its bands.
    void AddScale(int ID, const QString &Name, int BasePrc, int BasePrice, int AddNds,
                  const std::vector<TBand> &Bands = {})
    {
        auto code = [](int v) { return v < 0 ? QVariant() : QVariant(v); };
        Exec(QStringLiteral("insert into SCALE_HEADER (ID, NAME, BASEPRC, BASEPRICE, ADDNDS) values (?, ?, ?, ?, ?)"),
             {ID, Name, code(BasePrc), code(BasePrice), AddNds});
        for (const TBand &b : Bands)
            Exec(QStringLiteral("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (?, ?, ?, ?)"),
                 {ID, b.DLimit, b.ULimit, b.Percent});
    }

    void AddGoods(int ID, const QString &Name)
    {
        Exec(QStringLiteral("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME) "
                            "values (?, 1, ?, ?, 'Фармстандарт')"),
             {ID, QString::number(ID), Name});
    }

    void AddPrice(int GoodsID, double Price, const QDateTime &SetDate)
    {
        Exec(QStringLiteral("insert into PRICES (ID, GOODSID, SETDATE, PRICE) values (gen_id(GEN_PRICES_ID, 1), ?, ?, ?)"),
             {GoodsID, SetDate, Price});
    }

    void AddNakl(int ID)
    {
        Exec(QStringLiteral("insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, SUPPLIERID) values (?, ?, current_date, 1)"),
             {ID, ID});
    }

    // An invoice line: supplier price with and without VAT, manufacturer price with and without VAT.
    void AddLine(int ID, int NaklID, int GoodsID, double PsSNds, double PrSNds, double PsNoNds, double PrNoNds,
                 int Pnds, int Jvls = 0)
    {
        Exec(QStringLiteral("insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, PRICEPRSNDS, "
                            "PRICEPSNONDS, PRICEPRNONDS, PNDS, JVLS) values (?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
             {ID, NaklID, GoodsID, PsSNds, PrSNds, PsNoNds, PrNoNds, Pnds, Jvls});
    }

    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }

    // The committed current retail price of a goods item; invalid when it has none.
    QVariant CurrentPrice(int GoodsID)
    {
        return Value(QStringLiteral("select PRICE from PRICES where GOODSID = ? and SETDATE = "
                                    "(select max(SETDATE) from PRICES where GOODSID = ?)"),
                     {GoodsID, GoodsID});
    }
};
