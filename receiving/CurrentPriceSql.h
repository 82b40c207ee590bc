// A goods item's current retail price: its PRICES row with the latest SETDATE, of rows with the same
// SETDATE the one with the higher ID, so every goods item has at most one.
#pragma once
#include <QString>

// The join of that row.
inline QString CurrentPriceJoin(const QString &GoodsIDExpr)
{
    return QStringLiteral("left outer join PRICES on (PRICES.ID = (select first 1 P1.ID from PRICES P1 where "
                          "P1.GOODSID = %1 order by P1.SETDATE desc, P1.ID desc))")
        .arg(GoodsIDExpr);
}

// That row's price (null when the goods item has none), for a select that names each goods item once.
inline QString CurrentPriceSql(const QString &GoodsIDExpr)
{
    return QStringLiteral("(select first 1 P1.PRICE from PRICES P1 where P1.GOODSID = %1 order by P1.SETDATE desc, "
                          "P1.ID desc)")
        .arg(GoodsIDExpr);
}
