/*
 * Lists the distinct series received for one goods item, each with its invoice, supplier and
 * receiving point. The form passes a fixed query, the SERY column name and the column titles to
 * its base dialog, then adjusts how the vital-drug and price columns are displayed.
 */
#include "receiving/SeryShowFormUnit.h"

#include "core/grid/DBGrid.h"

QString JvlsText(const QVariant &Value)
{
    bool ok = false;
    const int v = Value.toInt(&ok);
    // The null test is separate because a null variant may convert to 0 and would then read as
    // "Нет". So 0 gives "Нет", while 1, NULL and text that is not a number give "Да".
    return Value.isValid() && !Value.isNull() && ok && v == 0 ? QStringLiteral("Нет") : QStringLiteral("Да");
}

namespace {
// The outer joins keep a line whose invoice, point or supplier row is missing. "distinct" folds
// lines that agree in every selected column, so a series entered twice alike on one invoice shows
// once.
const QString SQL = QStringList{
    "select distinct",
    "    nakl_body.sery,",
    "    nakl_body.organ,",
    "    nakl_body.rnom,",
    "    nakl_body.srtdate,",
    "    nakl_body.wlife,",
    "    nakl_body.regdate,",
    "    nakl_body.rprice,",
    "    nakl_body.jvls,",
    "    nakl_header.docnom,",
    "    nakl_header.docdate,",
    "    supplier.name suppliername,",
    "    points.name pointsname",
    "from nakl_body",
    "   left outer join nakl_header on (nakl_body.naklid = nakl_header.id)",
    "   left outer join points on (nakl_header.pointid = points.id)",
    "   left outer join supplier on (nakl_header.supplierid = supplier.id)",
    "where",
    "   (nakl_body.goodsid = :ing)",
    "order by nakl_header.docdate, nakl_header.docnom"}.join(QLatin1Char('\n'));
} // namespace

TSeryShowForm::TSeryShowForm(QWidget *Owner)
    : TGoodsListDialog(Owner, QStringLiteral("SeryShowFormUnit"), SQL, QStringLiteral("SERY"),
                       {{"POINTSNAME", "Получатель"},
                        {"DOCNOM", "Номер Приходного документа"},
                        {"DOCDATE", "Дата Приходного документа"},
                        {"SUPPLIERNAME", "Поставщик"},
                        {"SERY", "Серия"},
                        {"ORGAN", "Дата и орган, выдавший сертификат"},
                        {"RNOM", "Регистрационный номер"},
                        {"SRTDATE", "Дата окончания действия сертификата"},
                        {"WLIFE", "Дата окончания срока годности серии"},
                        {"REGDATE", "Дата регистрации препарата в реестре"},
                        {"RPRICE", "Реестровая цена"},
                        {"JVLS", "ЖВЛС"}})
{
    // The lookup uses the column name given in the title list above, so the two must stay in step.
    if (TDBGridColumn *c = DBGridEh1->FindColumn(QStringLiteral("JVLS")))
        c->OnGetText = [](int, const QVariant &v) { return JvlsText(v); };
    DBGridEh1->SetMoneyColumns({"RPRICE"});
}
