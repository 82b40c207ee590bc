#include "core/report/ReportLayout.h"

#include <QFontMetricsF>
#include <QPageSize>

namespace {

// Text is measured at a fixed high resolution so that layout does not depend on the screen.
constexpr double MeasureDpi = 1200.0;
constexpr double MmPerInch = 25.4;

const QImage &MeasureDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dpm = qRound(MeasureDpi / MmPerInch * 1000.0);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return image;
}

double ToDots(double mm) { return mm * MeasureDpi / MmPerInch; }
double ToMm(double dots) { return dots * MmPerInch / MeasureDpi; }

} // namespace

TReportItem TReportItem::MakeText(const QRectF &rect, const QString &text, const TReportFont &font,
                                  Qt::Alignment align)
{
    TReportItem item;
    item.Type = Kind::Text;
    item.Rect = rect;
    item.Text = text;
    item.Font = font;
    item.Align = align;
    return item;
}

TReportItem TReportItem::MakeLine(const QPointF &from, const QPointF &to, double width)
{
    TReportItem item;
    item.Type = Kind::Line;
    item.From = from;
    item.To = to;
    item.LineWidth = width;
    return item;
}

TReportItem TReportItem::MakeFrame(const QRectF &rect, double width, int sides)
{
    TReportItem item;
    item.Type = Kind::Frame;
    item.Rect = rect;
    item.LineWidth = width;
    item.Frame = sides;
    return item;
}

TReportItem TReportItem::MakePicture(const QRectF &rect, const QImage &image)
{
    TReportItem item;
    item.Type = Kind::Picture;
    item.Rect = rect;
    item.Picture = image;
    return item;
}

QRectF TReportItem::Bounds() const
{
    if (Type == Kind::Line)
        return QRectF(From, To).normalized();
    return Rect;
}

void TReportItem::Translate(double dx, double dy)
{
    Rect.translate(dx, dy);
    From += QPointF(dx, dy);
    To += QPointF(dx, dy);
}

TPageSetup TPageSetup::A4(bool landscape, double margin)
{
    TPageSetup setup;
    setup.Size = landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    setup.Margins = QMarginsF(margin, margin, margin, margin);
    return setup;
}

TPageSetup TPageSetup::Custom(double widthMm, double heightMm, const QMarginsF &margins)
{
    TPageSetup setup;
    setup.Size = QSizeF(widthMm, heightMm);
    setup.Margins = margins;
    return setup;
}

QRectF TPageSetup::PrintableRect() const
{
    return QRectF(QPointF(0, 0), Size).marginsRemoved(Margins);
}

QPageLayout TPageSetup::PageLayout() const
{
    const QSizeF portrait = Landscape() ? Size.transposed() : Size;
    const QPageSize pageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(pageSize, Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QStringList TReportPage::Texts() const
{
    QStringList texts;
    for (const TReportItem &item : Items)
        if (item.Type == TReportItem::Kind::Text)
            texts << item.Text;
    return texts;
}

QStringList TReportPage::Texts(TBandKind band) const
{
    QStringList texts;
    for (const TReportItem &item : Items)
        if (item.Type == TReportItem::Kind::Text && item.Band == band)
            texts << item.Text;
    return texts;
}

const TReportItem *TReportPage::FindText(const QString &text) const
{
    for (const TReportItem &item : Items)
        if (item.Type == TReportItem::Kind::Text && item.Text == text)
            return &item;
    return nullptr;
}

QList<const TReportItem *> TReportPage::BandItems(TBandKind band) const
{
    QList<const TReportItem *> items;
    for (const TReportItem &item : Items)
        if (item.Band == band)
            items << &item;
    return items;
}

void TReportDocument::FillPageFields()
{
    const QString count = QString::number(Pages.size());
    for (int p = 0; p < Pages.size(); ++p) {
        const QString number = QString::number(p + 1);
        for (TReportItem &item : Pages[p].Items) {
            if (item.Type != TReportItem::Kind::Text || !item.Fields)
                continue;
            item.Text.replace(ReportPagesField, count);
            item.Text.replace(ReportPageField, number);
        }
    }
}

namespace Report {

QFont ToQFont(const TReportFont &font)
{
    QFont f(font.Family);
    f.setPointSizeF(font.Size > 0 ? font.Size : 10);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

double TextHeight(const QString &text, const TReportFont &font, double widthMm, bool wordWrap)
{
    const QFontMetricsF metrics(ToQFont(font), &MeasureDevice());
    const QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    const int flags = wordWrap ? int(Qt::TextWordWrap) : 0;
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, ToDots(qMax(widthMm, 0.1)), 1e7), flags, shown);
    return ToMm(bounds.height());
}

double TextHeight(const TReportItem &item)
{
    return TextHeight(item.Text, item.Font, item.Rect.width() - 2 * item.Padding, item.WordWrap) + 2 * item.Padding;
}

double TextWidth(const QString &text, const TReportFont &font)
{
    const QFontMetricsF metrics(ToQFont(font), &MeasureDevice());
    return ToMm(metrics.horizontalAdvance(text));
}

} // namespace Report
