// The join of a goods item's current retail price: its PRICES row with the latest SETDATE, of rows
// with the same SETDATE the one with the higher ID, so every goods item joins at most one row.
#pragma once
#include <QString>

inline QString CurrentPriceJoin(const QString &GoodsIDExpr)
{
    return QStringLiteral("left outer join PRICES on (PRICES.ID = (select first 1 P1.ID from PRICES P1 where "
                          "P1.GOODSID = %1 order by P1.SETDATE desc, P1.ID desc))")
        .arg(GoodsIDExpr);
}
