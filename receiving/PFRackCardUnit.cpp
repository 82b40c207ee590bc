/*
 * Prints shelf cards for the lines of the invoice in NaklId, two columns of five to a page.
 * ReadLines copies the needed fields into FLines, and Layout draws one card from each row there.
 * Prepare runs the two in turn and lets errors through; Preview shows a read error itself, deals
 * with lines that have no price, and then lays out what is left in FLines.
 */
#include "receiving/PFRackCardUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/ib/IBQuery.h"
#include "core/report/BandedReport.h"
#include "core/report/ReportPainter.h"
#include "receiving/CurrentPriceSql.h"
#include "receiving/PFLabelsUnit.h"

QPointer<TPFRackCard> PFRackCard;

namespace {
// The price is the one stored with the invoice line. A line whose goods are not in pricelist still
// gets a card, with blank name and maker; without an order by, the cards come in the order the
// database returns.
QString CardSQL()
{
    return QStringList{"select ",
                       "    nakl_body.id,",
                       "    nakl_body.goodsid,",
                       "    pricelist.goodsname,",
                       "    pricelist.manufname,",
                       "    nakl_body.quantity,",
                       "    nakl_body.srtdate,",
                       "    nakl_body.rprice",
                       "from nakl_body",
                       "   left outer join pricelist on (nakl_body.goodsid = pricelist.id)",
                       "where ",
                       "   (",
                       "      (nakl_body.naklid = :inn)",
                       "   )"}
        .join(QLatin1Char('\n'));
}

// A value as its field's default text: dates short, numbers without a fixed format.
QString DefaultText(const QVariant &v)
{
    // A typed null would otherwise print as its type's default, such as 0 for a number.
    if (!v.isValid() || v.isNull())
        return QString();
    const TFormatSettings &fs = FormatSettings();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return fs.DateToStr(v.toDate());
    case QMetaType::QDateTime:
        return fs.DateToStr(v.toDateTime().date());
    case QMetaType::Double:
    case QMetaType::Float:
        return fs.FloatToStrGeneral(v.toDouble());
    default:
        return v.toString();
    }
}

const QString Arial = QStringLiteral("Arial");
} // namespace

TPFRackCard::TPFRackCard(QObject *Owner) : QObject(Owner) {}

// QPointer would clear itself only later, in the QObject destructor; this does it at once.
TPFRackCard::~TPFRackCard()
{
    if (PFRackCard == this)
        PFRackCard = nullptr;
}

TReportDocument TPFRackCard::Prepare()
{
    ReadLines();
    return Layout();
}

void TPFRackCard::ReadLines()
{
    // Without this a second call would add the same cards again.
    FLines.clear();
    TIBQuery q(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
    q.SetSQL(CardSQL());
    q.ParamByName(QStringLiteral("inn")).SetAsInteger(NaklId);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        QVariantMap row;
        // Copied under the upper-case names that Layout looks up, so the layout no longer needs
        // the query.
        for (const char *f : {"GOODSNAME", "MANUFNAME", "QUANTITY", "SRTDATE", "RPRICE"})
            row.insert(QLatin1String(f), q.FieldByName(QLatin1String(f)).Value());
        FLines.push_back(row);
    }
}

TReportDocument TPFRackCard::Layout()
{
    TBandedReport r;
    r.Title = QStringLiteral("Стелажная карточка");
    r.Page = TPageSetup::A4(false);
    // The right margin takes what two 95 mm columns leave of the page width: on 210 mm with a left
    // margin of 10, it is 210 - 10 - 190 = 10.
    r.Page.Margins.setRight(r.Page.Size.width() - r.Page.Margins.left() - 2 * 95.0);
    r.Columns = 2;
    r.RowsPerPage = 5;
    r.SetRowCount(static_cast<int>(FLines.size()));
    r.Detail = [this](TBandContent &band, const TBandContext &c) {
        const QVariantMap &line = FLines[c.Row];
        // Five cards take 268.5 of the 297 mm page height, which leaves 28.5 mm for the margins.
        // The height is fixed so that a long name cannot push the cards below it.
        band.Height = 53.7;
        band.FixedHeight = true;
        band.AddFrame(QRectF(2.1, 2.1, 91.3, 48.9));
        band.AddFrame(QRectF(19.1, 3.2, 57.4, 7.9));
        // Centred in the 95 mm column: the box starts at 21.7 mm.
        band.AddText(QRectF((95.0 - 51.6) / 2, 4.2, 51.6, 6.1), QStringLiteral("Стелажная карточка"),
                     TReportFont{Arial, 14, true, false}, Qt::AlignHCenter | Qt::AlignVCenter);
        // Name and maker whole in their boxes, smaller where they must be, as on the price labels.
        for (const auto &[rect, field, size] : {std::tuple{QRectF(4.2, 12.7, 87.0, 13.0), "GOODSNAME", 11.0},
                                                std::tuple{QRectF(4.2, 25.4, 87.0, 4.5), "MANUFNAME", 10.0}}) {
            TReportItem &text = band.AddText(rect, DefaultText(line.value(QLatin1String(field))),
                                             TReportFont{Arial, size}, Qt::AlignLeft | Qt::AlignTop);
            // Wrapping is switched on before the fit, which works on the item as it stands.
            text.WordWrap = true;
            Report::ShrinkToFit(text, Report::MinReadableSize);
        }
        // A missing price leaves its place blank instead of printing a zero amount.
        const QList<std::pair<double, std::pair<QString, QString>>> rows = {
            {31.8, {QStringLiteral("Срок годности:"), DefaultText(line.value("SRTDATE"))}},
            {38.1, {QStringLiteral("Количество:"), DefaultText(line.value("QUANTITY"))}},
            {44.5, {QStringLiteral("Цена:"), line.value("RPRICE").isNull() ? QString()
                                                   : FormatSettings().MoneyToStr(line.value("RPRICE").toDouble())}},
        };
        for (const auto &[top, texts] : rows) {
            const TReportFont bold{Arial, 10, true, false}, plain{Arial, 10};
            // Boxes are as wide as their measured text; captions start at 4.2 mm and values at
            // 31.8 mm.
            band.AddText(QRectF(4.2, top, Report::TextWidth(texts.first, bold), 4.5), texts.first, bold);
            band.AddText(QRectF(31.8, top, Report::TextWidth(texts.second, plain), 4.5), texts.second, plain);
        }
    };
    return r.Layout();
}

// Returns 0 without a preview when the read fails, the user declines or no card is left.
int TPFRackCard::Preview(QWidget *Parent)
{
    try {
        ReadLines();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), Parent);
        return 0;
    }
    // Written as "not above zero" so that a missing, zero or negative price counts as unpriced.
    auto unpriced = [](const QVariantMap &Line) { return !(Line.value(QStringLiteral("RPRICE")).toDouble() > 0); };
    QStringList goods;
    for (const QVariantMap &line : FLines)
        if (unpriced(line))
            goods << line.value(QStringLiteral("GOODSNAME")).toString().trimmed();
    if (!LeaveOutUnpriced(goods, QStringLiteral("стеллажные карточки"), Parent))
        return 0;
    // Every card left out: nothing to print.
    if (!goods.isEmpty() && std::erase_if(FLines, unpriced) > 0 && FLines.empty())
        return 0;
    // Layout, not Prepare: reading again would bring back the lines just taken out.
    return Report::Preview(Layout(), Parent);
}
