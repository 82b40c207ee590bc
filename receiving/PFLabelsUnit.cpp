/*
 * Turns a list of label records into printable pages of price labels or small stickers, and holds
 * the text rules both use. Each form's Prepare hands LayoutLabels its grid, cell size and a
 * function that draws one cell; LayoutLabels walks the list, and the text functions decide what a
 * cell says or leave it blank. SortLabels and LeaveOutUnpriced are separate steps for the caller,
 * as Prepare neither sorts nor asks. The list is only pointed to and must stay alive until Prepare
 * returns.
 */
#include "receiving/PFLabelsUnit.h"

#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "core/report/BandedReport.h"
#include "core/report/ReportPainter.h"

#include <algorithm>
#include <functional>

QPointer<TPFLabelsForm> PFLabelsForm;
QPointer<TPFLabels1Form> PFLabels1Form;

namespace {
const QString LabelFontName = QStringLiteral("Arial");

// Labels of CellWidth x CellHeight, Columns across and Rows down from the top-left margin corner,
// one per record; LabelIndex runs from 0 over the records as the labels are laid out.
TReportDocument LayoutLabels(const QString &Title, int Columns, int Rows, double CellWidth, double CellHeight,
                             const QList<TLabelsForPtint> *Labels, int &LabelIndex,
                             const std::function<void(TBandContent &, const TLabelsForPtint &)> &Fill)
{
    TBandedReport r;
    r.Title = Title;
    // Landscape A4 is 297 mm wide. Six labels of 46 mm and twelve stickers of 23 mm both take 276
    // mm, leaving 21 mm for the two side margins.
    r.Page = TPageSetup::A4(true);
    // The cells stand edge to edge from the left margin; what is left over stays at the right.
    r.Page.Margins.setRight(r.Page.Size.width() - r.Page.Margins.left() - Columns * CellWidth);
    r.Columns = Columns;
    r.RowsPerPage = Rows;
    // Without a list the row count is 0, so the detail function has no record to draw and the null
    // pointer is not followed.
    r.SetRowCount(Labels ? static_cast<int>(Labels->size()) : 0);
    LabelIndex = 0;
    r.Detail = [&](TBandContent &band, const TBandContext &) {
        band.Height = CellHeight;
        band.FixedHeight = true;
        // The record is chosen by counting calls, not by the band context, so this function has to
        // run exactly once per record and in order.
        Fill(band, Labels->at(LabelIndex));
        ++LabelIndex;
    };
    return r.Layout();
}

// A label text whole in its box: at the layout's font where it fits, smaller where it must; a price
// stays on one line (no wrap).
TReportItem &Text(TBandContent &band, double top, double left, double width, double height, const QString &text,
                  double size, bool bold, Qt::Alignment align, bool wrap = true)
{
    // The parameters come as top, then left, while QRectF wants left first; keep this in mind when
    // moving a box.
    TReportItem &item = band.AddText(QRectF(left, top, width, height), text, TReportFont{LabelFontName, size, bold, false},
                                     align | Qt::AlignVCenter);
    // Wrapping is set before the shrinking, which has to judge the text as it will be printed.
    item.WordWrap = wrap;
    Report::ShrinkToFit(item, Report::MinReadableSize);
    return item;
}
} // namespace

void SortLabels(QList<TLabelsForPtint> &Labels)
{
    struct TKey {
        QByteArray Supplier, Goods;
    };
    // The trimmed and converted keys are built once per label instead of in every comparison.
    QList<std::pair<TKey, TLabelsForPtint>> keyed;
    keyed.reserve(Labels.size());
    for (const TLabelsForPtint &l : Labels)
        keyed.append({TKey{CodePage::ToCp1251(Trim(l.SupplierName)), CodePage::ToCp1251(Trim(l.GoodsName))}, l});
    // Goods names count only between equal suppliers, and labels equal in both keep their given
    // order. Bytes are compared, so capitals come before small letters: "Б" (C1) sorts before "а"
    // (E0).
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        const int s = a.first.Supplier.compare(b.first.Supplier);
        return s != 0 ? s < 0 : a.first.Goods.compare(b.first.Goods) < 0;
    });
    Labels.clear();
    for (auto &k : keyed)
        Labels.append(std::move(k.second));
}

bool LeaveOutUnpriced(const QStringList &Goods, const QString &Things, QWidget *Parent)
{
    if (Goods.isEmpty())
        return true;
    // A copy, because the same goods item may occur several times in the list but should be named
    // once.
    QStringList names = Goods;
    names.removeDuplicates();
    // arg applies to the last literal only, so a "%1" inside a goods name is left as it is.
    return Dialogs::AskOkCancel(QStringLiteral("Нет цены у товаров:\n") + names.join(QLatin1Char('\n')) +
                                    QStringLiteral("\n\nНапечатать %1 без этих товаров (ОК) или отменить печать "
                                                   "(Отмена)?")
                                        .arg(Things),
                                Parent);
}

QString LabelPriceText(double Price, bool NoPrice)
{
    if (NoPrice || Price == 0)
        return QString();
    // A copy of the settings, so the dash as decimal separator stays within this text.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = QLatin1Char('-');
    return fs.MoneyToStr(Price, true) + QStringLiteral(" Руб.");
}

namespace {
// The invoice number and date a label shows: the incoming ones when so configured, else the own.
bool DocNumber(const TLabelsForPtint &Label, bool InNomToLabels, QString &Number, QDate &Date)
{
    // There is no falling back between the two: with incoming numbers chosen, a blank InNom gives
    // false even if DocNom is set. False tells the callers to print no document text at all.
    if (InNomToLabels) {
        Number = Trim(Label.InNom);
        Date = Label.InDate;
        return !Number.isEmpty();
    }
    Number = QString::number(Label.DocNom);
    Date = Label.DocDate;
    return Label.DocNom != 0;
}
} // namespace

QString LabelDocText(const TLabelsForPtint &Label, bool FromOrder, bool InNomToLabels)
{
    const TFormatSettings &fs = FormatSettings();
    // Labels made from an order show the supplier and order date; the invoice number setting plays
    // no part.
    if (FromOrder)
        return Trim(Label.SupplierName) + QStringLiteral(" от ") + fs.DateToStrZero(Label.OrderDate);
    QString number;
    QDate date;
    if (!DocNumber(Label, InNomToLabels, number, date))
        return QString();
    return QStringLiteral("СФ №: ") + number + QStringLiteral(" от ") + fs.DateToStrZero(date);
}

QString StickerDocText(const TLabelsForPtint &Label, bool InNomToLabels)
{
    QString number;
    QDate date;
    if (!DocNumber(Label, InNomToLabels, number, date))
        return QString();
    // The line break puts the date under the number, since a sticker is only 23 mm wide.
    return QStringLiteral("СФ №: ") + number + QStringLiteral("\nот ") + FormatSettings().DateToStrZero(date);
}

// ---------------------------------------------------------------- price labels

TPFLabelsForm::TPFLabelsForm(QObject *Owner) : QObject(Owner) {}

TPFLabelsForm::~TPFLabelsForm()
{
    // The global is reset only if it points to this object, so destroying another instance leaves
    // it alone. Doing it here makes it null before the QObject base is torn down.
    if (PFLabelsForm == this)
        PFLabelsForm = nullptr;
}

TReportDocument TPFLabelsForm::Prepare()
{
    // With no GlobalVars object the labels show the invoice's own number and date.
    const bool inNom = GlobalVars && GlobalVars->inNomToLabels;
    return LayoutLabels(QStringLiteral("Ценники"), 6, 7, 46.0, 26.5, Labels, LabelIndex,
                        [this, inNom](TBandContent &band, const TLabelsForPtint &l) {
        band.AddFrame(QRectF(0.3, 0.3, 45.8, 25.9), 2 * 0.2646);
        Text(band, 0.8, 0.8, 44.7, 4.0, Trim(l.PointName), 8, false, Qt::AlignLeft);
        Text(band, 4.4, 0.9, 44.7, 9.8, Trim(l.GoodsName), 11, true, Qt::AlignHCenter);
        // The price box below has the same top and height as this frame, so the price is centred
        // in it vertically; move the two together.
        band.AddFrame(QRectF(0.3, 14.2, 45.8, 8.2), 2 * 0.2646);
        Text(band, 14.2, 0.9, 44.7, 8.2, LabelPriceText(l.Price, NoPrice), 16, true, Qt::AlignHCenter, false);
        Text(band, 22.8, 0.8, 44.7, 2.9, LabelDocText(l, FromOrder, inNom), 6, false, Qt::AlignLeft);
    });
}

int TPFLabelsForm::Preview(QWidget *Parent) { return Report::Preview(Prepare(), Parent); }

// ---------------------------------------------------------------- stickers

TPFLabels1Form::TPFLabels1Form(QObject *Owner) : QObject(Owner) {}

TPFLabels1Form::~TPFLabels1Form()
{
    if (PFLabels1Form == this)
        PFLabels1Form = nullptr;
}

TReportDocument TPFLabels1Form::Prepare()
{
    const bool inNom = GlobalVars && GlobalVars->inNomToLabels;
    // Seventeen rows of 11.1 mm take 188.7 mm of the 210 mm page height. There is no order variant
    // here: the text is always that of the invoice.
    return LayoutLabels(QStringLiteral("Этикетки"), 12, 17, 23.0, 11.1, Labels, LabelIndex,
                        [this, inNom](TBandContent &band, const TLabelsForPtint &l) {
        band.AddFrame(QRectF(0.1, 0.1, 22.8, 10.9), 2 * 0.2646);
        Text(band, 0.4, 1.0, 21.3, 4.6, LabelPriceText(l.Price, NoPrice), 10, true, Qt::AlignHCenter, false);
        Text(band, 5.3, 0.8, 21.4, 5.4, StickerDocText(l, inNom), 6, false, Qt::AlignLeft);
    });
}

int TPFLabels1Form::Preview(QWidget *Parent) { return Report::Preview(Prepare(), Parent); }
