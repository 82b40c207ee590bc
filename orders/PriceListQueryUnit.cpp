#include "orders/PriceListQueryUnit.h"

#include "core/FormatSettings.h"
#include "orders/PriceCalkUnit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace PriceListQuery {

namespace {

const QStringList &SelectList()
{
    static const QStringList lines{
        QStringLiteral("    pricelist.id,"),
        QStringLiteral("    pricelist.supplierid,"),
        QStringLiteral("    pricelist.goodscode,"),
        QStringLiteral("    pricelist.goodsname,"),
        QStringLiteral("    pricelist.manufname,"),
        QStringLiteral("    pricelist.packing,"),
        QStringLiteral("    pricelist.rest,"),
        QStringLiteral("    pricelist.price,"),
        QStringLiteral("    pricelist.rprice,"),
        QStringLiteral("    pricelist.wlife,"),
        QStringLiteral("    pricelist.inlastprice,"),
        QStringLiteral("    pricelist.MinPack,"),
        QStringLiteral("    pricelist.salebyamount,"),
        QStringLiteral("    pricelist.jvls,"),
        QStringLiteral("    pricelist.firstinprice,"),
        QStringLiteral("    pricelist.old_price,"),
        QStringLiteral("    order_body.id bodyid,"),
        QStringLiteral("    order_body.orderid,"),
        QStringLiteral("    order_body.quantity,"),
        QStringLiteral("    supplier.name suppliername,"),
        QStringLiteral("    supplier.color suppliercolor,"),
        QStringLiteral("    ((pricelist.price/100) * (100 + supplier.spriority)) priority,"),
        QStringLiteral("    dopinfo.id dopinfoid,"),
        QStringLiteral("    pricelist.actionid,"),
        QStringLiteral("    actions.imgid,"),
        QStringLiteral("    actions.description"),
    };
    return lines;
}

// From and joins; the order's lines joined by :INORDERID.
const QStringList &FromLines()
{
    // Only rows of active suppliers are shown: joined first and inner, the engine starts from the
    // suppliers and sorts before the other joins, so that they run for the rows shown only.
    static const QStringList lines{
        QStringLiteral("from pricelist"),
        QStringLiteral("   inner join supplier on (pricelist.supplierid = supplier.id)"),
        QStringLiteral("   left outer join order_body on ((pricelist.id = order_body.goodsid) and "
                       "(order_body.orderid = :INORDERID))"),
        QStringLiteral("   left outer join dopinfo on (dopinfo.goodsid = pricelist.id)"),
        QStringLiteral("   left outer join actions on (actions.supplierid = pricelist.supplierid) and "
                       "(actions.actionid = pricelist.actionid)"),
    };
    return lines;
}

// Sortable fields and the expressions they sort by.
struct TSortable {
    const char *Field;
    const char *Expression;
};
constexpr TSortable Sortables[] = {
    {"GOODSCODE", "pricelist.goodscode"},   {"GOODSNAME", "pricelist.goodsname"},
    {"MANUFNAME", "pricelist.manufname"},   {"PACKING", "pricelist.packing"},
    {"REST", "pricelist.rest"},             {"PRICE", "pricelist.price"},
    {"RPRICE", "pricelist.rprice"},         {"WLIFE", "pricelist.wlife"},
    {"QUANTITY", "order_body.quantity"},    {"SUPPLIERNAME", "supplier.name"},
    {"MINPACK", "pricelist.minpack"},       {"SALEBYAMOUNT", "pricelist.salebyamount"},
    {"PRIORITY", "((pricelist.price/100) * (100 + supplier.spriority))"},
};

// Patterns that end in "%" match a name the same with or without its padding blanks; the trimmed
// name is upper-cased in about half the time of the padded one.
const QString NameUp = QStringLiteral("UPPER(TRIM(pricelist.goodsname))");
const QString ManufUp = QStringLiteral("UPPER(TRIM(pricelist.manufname))");

// Appends ":Prefix<n>" with Value to the condition's parameters and returns the reference.
QString Bind(TSqlCondition &c, const QString &Prefix, const QVariant &Value)
{
    const QString name = Prefix + QString::number(c.Params.size() + 1);
    c.Params.insert(name, Value);
    return QLatin1Char(':') + name;
}

QStringList Words(const QString &Text)
{
    QStringList out;
    for (const QString &w : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << w.trimmed();
    return out;
}

} // namespace

const QStringList &SortableFields()
{
    static const QStringList fields = [] {
        QStringList out;
        for (const TSortable &s : Sortables)
            out << QString::fromLatin1(s.Field);
        return out;
    }();
    return fields;
}

TSearchWords SplitSearchText(const QString &Text)
{
    const QString t = Text.trimmed().toUpper();
    const qsizetype plus = t.indexOf(QLatin1Char('+'));
    TSearchWords out;
    out.Name = Words(plus < 0 ? t : t.left(plus).trimmed());
    if (plus >= 0)
        out.Manuf = Words(t.mid(plus + 1).trimmed());
    return out;
}

TSqlCondition BuildSelect(const TPriceQueryOptions &o)
{
    TSqlCondition c;
    QStringList sql;
    if (o.MaxRecordCount != 0) {
        sql << QStringLiteral("select first :MAXCOUNT");
        c.Params.insert(QStringLiteral("MAXCOUNT"), o.MaxRecordCount);
    } else {
        sql << QStringLiteral("select");
    }
    sql << SelectList() << FromLines();
    c.Params.insert(QStringLiteral("INORDERID"), o.OrderID);
    sql << QStringLiteral("where") << QStringLiteral("   (") << QStringLiteral("      (supplier.sactive = 1)")
        << QStringLiteral("      and (pricelist.inlastprice = 1)");

    if (!o.SupplierIDs.isEmpty()) {
        QStringList refs;
        for (const QString &id : o.SupplierIDs) {
            bool ok = false;
            const int v = id.trimmed().toInt(&ok);
            if (!ok)
                throw std::invalid_argument("supplier ID is not a number: " + id.toStdString());
            refs << Bind(c, QStringLiteral("SUP"), v);
        }
        sql << QStringLiteral("      and (pricelist.supplierid in (") + refs.join(QStringLiteral(", ")) +
                   QStringLiteral("))");
    }
    if (o.NoShowNilQuantity)
        sql << QStringLiteral("      and ((pricelist.rest > 0) and (pricelist.price >= 0.02))");
    if (o.ShowOnlyNew) {
        sql << QStringLiteral("      and ((current_date - pricelist.firstinprice) < :NEWDAYS)");
        c.Params.insert(QStringLiteral("NEWDAYS"), o.MAutoNews * 30);
    }
    if (o.NoShowSrok) {
        // Undated goods stay; goods whose shelf life ends soon or has ended go.
        sql << QStringLiteral("      and ((pricelist.wlife is null) or ((pricelist.wlife - current_date) > :SROKDAYS))");
        c.Params.insert(QStringLiteral("SROKDAYS"), o.MAutoSrok * 30);
    }
    if (o.ShowActionGoods)
        sql << QStringLiteral("      and (pricelist.actionid <> 0)");

    const TSearchWords words = SplitSearchText(o.SearchText);
    if (!o.ExtCondition.IsEmpty()) {
        sql << QStringLiteral(" and ") + o.ExtCondition.Text;
        for (auto it = o.ExtCondition.Params.begin(); it != o.ExtCondition.Params.end(); ++it)
            c.Params.insert(it.key(), it.value());
    } else {
        for (int i = 0; i < words.Name.size(); ++i) {
            QString w = words.Name[i];
            const bool first = o.FirstWord && i == 0;
            if (w.startsWith(QLatin1Char('!'))) {
                w = w.mid(1);
                if (w.isEmpty())
                    continue;
                const QString begins = Bind(c, QStringLiteral("W"), w + QStringLiteral(" %"));
                if (first) {
                    sql << QStringLiteral("and (UPPER(pricelist.goodsname) LIKE %1)").arg(begins);
                } else {
                    sql << QStringLiteral("and ((UPPER(pricelist.goodsname) LIKE %1)").arg(begins)
                        << QStringLiteral("or (UPPER(pricelist.goodsname) LIKE %1)")
                               .arg(Bind(c, QStringLiteral("W"), QStringLiteral("% ") + w))
                        << QStringLiteral("or (UPPER(pricelist.goodsname) LIKE %1))")
                               .arg(Bind(c, QStringLiteral("W"), QStringLiteral("% ") + w + QStringLiteral(" %")));
                }
            } else {
                const QString pattern = first ? w + QLatin1Char('%') : QLatin1Char('%') + w + QLatin1Char('%');
                sql << QStringLiteral("and (%1 LIKE %2)").arg(NameUp, Bind(c, QStringLiteral("W"), pattern));
            }
        }
    }
    if (o.NoShowRejected)
        sql << QStringLiteral("and not((UPPER(pricelist.goodsname) LIKE '%НЕКОНДИЦИЯ%'))")
            << QStringLiteral("and not((UPPER(pricelist.goodsname) LIKE '%[НТВ%'))")
            << QStringLiteral("and not((UPPER(pricelist.goodsname) LIKE '%<ПТВ>%'))")
            << QStringLiteral("and not((UPPER(pricelist.goodsname) LIKE '%(БОЙ %'))");
    if (o.NoShowVetGoods)
        sql << QStringLiteral("and not((UPPER(pricelist.goodsname) LIKE '%(ВЕТ%'))");

    if (words.Manuf.size() == 1) {
        sql << QStringLiteral("and (%1 LIKE %2)")
                   .arg(ManufUp, Bind(c, QStringLiteral("M"), QLatin1Char('%') + words.Manuf[0] + QLatin1Char('%')));
    } else if (words.Manuf.size() > 1) {
        sql << QStringLiteral("and  (");
        for (int i = 0; i < words.Manuf.size(); ++i) {
            if (i > 0)
                sql << QStringLiteral(" or ");
            sql << QStringLiteral("(%1 LIKE %2)")
                       .arg(ManufUp, Bind(c, QStringLiteral("M"), QLatin1Char('%') + words.Manuf[i] + QLatin1Char('%')));
        }
        sql << QStringLiteral("      )");
    }
    sql << QStringLiteral("   )");

    QStringList order;
    for (const TPriceQueryOptions::TSort &s : o.Sort) {
        const qsizetype i = SortableFields().indexOf(s.FieldName.trimmed().toUpper());
        if (i < 0)
            throw std::invalid_argument("not a sortable field: " + s.FieldName.toStdString());
        const QString expression = QString::fromLatin1(Sortables[i].Expression);
        order << (s.Descending ? expression + QStringLiteral(" desc") : expression);
    }
    if (!order.isEmpty())
        sql << QStringLiteral("order by ") + order.join(QStringLiteral(", "));
    c.Text = sql.join(QLatin1Char('\n'));
    return c;
}

QString RefreshSQL()
{
    QStringList sql{QStringLiteral("select")};
    sql << SelectList() << FromLines() << QStringLiteral("where") << QStringLiteral("   (")
        << QStringLiteral("      pricelist.id = :ID") << QStringLiteral("   )");
    return sql.join(QLatin1Char('\n'));
}

TSqlCondition ExtFilterCondition(const QString &A, const QString &B, const QString &C, const QString &D)
{
    const QString a = A.trimmed().toUpper(), b = B.trimmed().toUpper(), cc = C.trimmed().toUpper(),
                  d = D.trimmed().toUpper();
    TSqlCondition c;
    if (a.isEmpty() && b.isEmpty() && cc.isEmpty() && d.isEmpty())
        return c;
    // Every item counts: a run of blanks gives an empty word, which matches every named row.
    auto group = [&c](const QString &text, const QString &column, const QString &joiner) {
        QStringList terms;
        for (const QString &w : text.split(QLatin1Char(' ')))
            terms << QStringLiteral("(%1 LIKE %2)")
                         .arg(column, Bind(c, QStringLiteral("EXT"), QLatin1Char('%') + w.trimmed() + QLatin1Char('%')));
        return QStringLiteral(" ( ") + terms.join(joiner) + QStringLiteral(" ) ");
    };
    const QString goods = NameUp, manuf = ManufUp;
    const QString andJ = QStringLiteral(" and "), orJ = QStringLiteral(" or ");
    QString text = QStringLiteral(" ( ") + group(a, goods, andJ);
    if (!b.isEmpty())
        text += andJ + group(b, goods, orJ);
    if (!cc.isEmpty())
        text += andJ + group(cc, manuf, andJ);
    if (!d.isEmpty())
        text += andJ + group(d, manuf, orJ);
    c.Text = text + QStringLiteral(" ) ");
    return c;
}

QString SupplierSumSQL()
{
    return QStringList{QStringLiteral("select "),
                       QStringLiteral("    supplier.name,"),
                       QStringLiteral("    supplier.lastpricedate,"),
                       QStringLiteral("    supplier.lastpricecount,"),
                       QStringLiteral("    supplier.color,"),
                       QStringLiteral("    sum( order_body.price * order_body.quantity ) sumz"),
                       QStringLiteral("from order_body"),
                       QStringLiteral("   left outer join supplier on (order_body.supplierid = supplier.id)"),
                       QStringLiteral("where "),
                       QStringLiteral("      (order_body.orderid = :ino)"),
                       QStringLiteral("group by supplier.name, supplier.lastpricedate, "
                                      "supplier.lastpricecount,supplier.color")}
        .join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- rows

namespace {
// 1 within Months * 30 days of Today either way, 0 beyond; 0 without a date; null when Months is 0.
QVariant Recent(const QDate &Date, const QDate &Today, int Months)
{
    if (!Date.isValid())
        return 0;
    if (Months == 0)
        return QVariant();
    return std::llabs(Date.daysTo(Today)) <= static_cast<long long>(Months) * 30 ? 1 : 0;
}
} // namespace

TPriceCalcFields CalcFields(const TPriceRow &Row, const TPriceCalk &Calk, const QDate &Today, int MAutoNews,
                            int MAutoSrok)
{
    TPriceCalcFields f;
    if (!Row.Quantity.isNull() && Row.Quantity.isValid())
        f.OrderSum = Row.Quantity.toInt() * Row.Price;
    f.FlGoodsInfo = Row.DopInfoID.isNull() || !Row.DopInfoID.isValid() ? 0 : 1;
    f.AutoNews = Recent(Row.FirstInPrice, Today, MAutoNews);
    f.AutoSrok = Recent(Row.WLife, Today, MAutoSrok);
    f.AptPrice = Row.JVLS == 1 ? Calk.CalcJV(Row.Price) : Calk.Calc(Row.Price);
    if (Row.ActionID <= 0)
        f.ImgAction = 0;
    else
        f.ImgAction = Row.Description.trimmed().isEmpty() ? 5 : Row.ImgID;
    if (Row.OldPrice.isNull() || !Row.OldPrice.isValid()) {
        f.ImgPrice = 8;
    } else {
        const qint64 oldP = std::llround(Row.OldPrice.toDouble() * 10000);
        const qint64 newP = std::llround(Row.Price * 10000);
        f.ImgPrice = oldP == newP ? 8 : oldP > newP ? 7 : 6;
    }
    return f;
}

QString RestText(const QVariant &Rest, int SupplierID)
{
    if (Rest.isNull() || !Rest.isValid())
        return QString();
    if (Rest.toInt() == 90000000 && SupplierID == 14)
        return QStringLiteral("МАЛО");
    return QString::number(Rest.toInt());
}

QString RPriceText(const QVariant &RPrice)
{
    if (RPrice.isNull() || !RPrice.isValid() || RPrice.toDouble() == 0)
        return QString();
    return QString::number(RPrice.toDouble(), 'g', 15).replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

QString WLifeText(const QVariant &WLife)
{
    return FormatSettings().DateToStr(WLife.toDate());
}

QString LotText(const QVariant &Value)
{
    if (Value.isNull() || !Value.isValid() || Value.toInt() < 2)
        return QString();
    return QString::number(Value.toInt());
}

TCellColors PriceCellColors(const TPriceRow &Row, QColor SupplierColor, QColor ColumnColor, bool RestColumn,
                            bool Selected, const TRowColorRule &Rule)
{
    TCellColors c;
    if (Selected) {
        c.Text = Qt::black;
        c.Background = QColor(171, 196, 255);
    } else {
        c.Text = SupplierColor;
        c.Background = ColumnColor;
        if (Row.Quantity.isValid() && !Row.Quantity.isNull())
            c.Background = QColor(255, 255, 0);
        if (Row.ActionID > 0 && Rule.ShowActionLine)
            c.Background = QColor(0, 255, 255);
    }
    if (RestColumn && Rule.MinRest > 0 && Row.Rest <= Rule.MinRest)
        c.Background = QColor(255, 153, 0);
    return c;
}

QColor SupplierSumBackground(const QDate &LastPriceDate, const QDate &Today)
{
    const long long days = LastPriceDate.isValid() ? std::llabs(LastPriceDate.daysTo(Today)) : 2;
    if (days == 0)
        return QColor();
    return days == 1 ? QColor(255, 176, 176) : QColor(255, 85, 85);
}

// ---------------------------------------------------------------- picking

TQuantityResult ApplyQuantityRules(int Quantity, int MinPack, int SaleByAmount, int Rest, const TQuantityRules &Rules)
{
    TQuantityResult r;
    int q = Quantity;
    if (Rules.CheckMinPack && q > 0 && q < MinPack) {
        r.Messages << QStringLiteral("Желаемое колличество меньше минимально разрешонной паритии.");
        q = MinPack;
    }
    if (Rules.CheckSaleByAmount && SaleByAmount > 0 && q > 0 && q % SaleByAmount != 0) {
        r.Messages << QStringLiteral("Не совпадает кратность упаковки.");
        q = q / SaleByAmount * SaleByAmount;
    }
    if (Rules.CheckRest && q > Rest) {
        r.Messages << QStringLiteral("Желаемое колличество больше имеющегося в наличии.");
        q = std::max(Rest, 0);
    }
    r.Quantity = q;
    return r;
}

bool ParseQuantity(const QString &Answer, int &Quantity)
{
    const QString t = Answer.trimmed();
    if (t.isEmpty()) {
        Quantity = 0;
        return true;
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok)
        Quantity = v;
    return ok;
}

// ---------------------------------------------------------------- words

int Min3(int X, int Y, int Z)
{
    return std::min({X, Y, Z});
}

int EditDistance(const QString &A, const QString &B)
{
    // Two rows of the table suffice; texts of any length.
    std::vector<int> prev(B.size() + 1), cur(B.size() + 1);
    for (qsizetype j = 0; j <= B.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= A.size(); ++i) {
        cur[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= B.size(); ++j) {
            const int cost = A[i - 1] == B[j - 1] ? 0 : 1;
            cur[j] = Min3(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost);
        }
        std::swap(prev, cur);
    }
    return prev[B.size()];
}

QStringList Suggestions(const QStringList &Words, const QString &Text, int MaxErrors)
{
    const QString t = Text.trimmed().toUpper();
    QStringList out;
    if (!t.isEmpty())
        for (const QString &w : Words)
            if (w.startsWith(t))
                out << w;
    bool anyNear = false;
    if (MaxErrors > 0 && t.size() > 5) {
        QStringList near;
        for (const QString &w : Words) {
            const int d = EditDistance(t, w);
            if (d > 0 && d <= MaxErrors)
                near << w;
        }
        anyNear = !near.isEmpty();
        out << SuggestionSeparator << near;
    }
    if (out.isEmpty() || (!anyNear && out.size() == 1 && out[0] == SuggestionSeparator))
        return {};
    return out;
}

} // namespace PriceListQuery
