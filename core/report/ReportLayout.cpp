#include "core/report/ReportLayout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <memory>

namespace {

// Text is measured at a fixed high resolution so that layout does not depend on the screen.
constexpr double MeasureDpi = 1200.0;
constexpr double MmPerInch = 25.4;

// Nothing is drawn on this one pixel: it only lends its resolution to the font metrics. 1200 dpi
// is 47244 dots per metre.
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

// A font and its metrics on the measuring device; made once per font (kept for the program's life).
struct TMeasure {
    QFont Font;
    QFontMetricsF Metrics;
    double FirstLine = 0; // dots: the height of one line and what each further line adds
    double NextLine = 0;
    // Widths in dots of the short texts measured already: a report measures the same words again and again.
    mutable QHash<QString, double> Widths;

    double Advance(const QString &text) const
    {
        // Texts over 80 characters are measured each time and not kept. The table is emptied when
        // it reaches 50000 entries, which bounds its memory at the cost of measuring again.
        constexpr qsizetype Short = 80;
        constexpr qsizetype Kept = 50000;
        if (text.size() > Short)
            return Metrics.horizontalAdvance(text);
        if (const auto it = Widths.constFind(text); it != Widths.constEnd())
            return *it;
        if (Widths.size() >= Kept)
            Widths.clear();
        const double width = Metrics.horizontalAdvance(text);
        Widths.insert(text, width);
        return width;
    }
};

// Identifies a font in the cache of Measure. A further font property that changes the metrics has
// to go in here, into qHash and into the key Measure builds, or two different fonts would share
// one entry.
struct TFontKey {
    QString Family;
    double Size = 0;
    bool Bold = false;
    bool Italic = false;
    bool operator==(const TFontKey &) const = default;
};

size_t qHash(const TFontKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.Family, key.Size, key.Bold, key.Italic);
}

const TMeasure &Measure(const TReportFont &font)
{
    // The cache holds shared pointers, so the references handed out stay valid when the table
    // grows and moves its entries. Nothing is removed from it.
    static auto *cache = new QHash<TFontKey, std::shared_ptr<const TMeasure>>;
    // Most calls ask for the font of the call before.
    static TFontKey lastKey;
    static const TMeasure *last = nullptr;
    const TFontKey key{font.Family, font.Size, font.Bold, font.Italic};
    if (last && key == lastKey)
        return *last;
    auto it = cache->constFind(key);
    if (it == cache->constEnd()) {
        const QFont qfont = Report::ToQFont(font);
        TMeasure measure{qfont, QFontMetricsF(qfont, &MeasureDevice()), 0, 0, {}};
        // The area is so large that neither its width nor its height limits the text.
        const QRectF area(0, 0, 1e7, 1e7);
        measure.FirstLine = measure.Metrics.boundingRect(area, 0, QStringLiteral(" ")).height();
        // The height of two lines less that of one is what a further line adds, so n lines take
        // FirstLine + (n - 1) * NextLine.
        measure.NextLine = measure.Metrics.boundingRect(area, 0, QStringLiteral(" \n ")).height() - measure.FirstLine;
        it = cache->insert(key, std::make_shared<const TMeasure>(std::move(measure)));
    }
    lastKey = key;
    last = it->get();
    return *last;
}

const QFontMetricsF &Metrics(const TReportFont &font) { return Measure(font).Metrics; }

// 25.4 mm make 1200 dots; ToMm is the inverse.
double ToDots(double mm) { return mm * MeasureDpi / MmPerInch; }
// A width measured in mm and turned back to dots may come out a hair short of the text it was measured from.
constexpr double RoundingDots = 0.01;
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
    // A line may run leftwards or upwards, which would give a negative width or height without
    // normalized().
    if (Type == Kind::Line)
        return QRectF(From, To).normalized();
    return Rect;
}

// Moves the rectangle and both line ends whatever the type, so no case is needed for the kind of
// item.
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
    // QPageSize gets the upright size and the orientation turns it: 297 by 210 is passed as 210 by
    // 297 with Landscape. Passing the turned size as well would describe the page wrongly.
    const QSizeF portrait = Landscape() ? Size.transposed() : Size;
    const QPageSize pageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    // The layout's margins are zero because PrintableRect takes Margins off itself, in coordinates
    // of the whole sheet.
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

// Returns the first item whose text matches exactly, or null. The pointer leads into Items and is
// good only until that list changes.
const TReportItem *TReportPage::FindText(const QString &text) const
{
    for (const TReportItem &item : Items)
        if (item.Type == TReportItem::Kind::Text && item.Text == text)
            return &item;
    return nullptr;
}

// These pointers also lead into Items, so they must not be kept across a change of the list.
QList<const TReportItem *> TReportPage::BandItems(TBandKind band) const
{
    QList<const TReportItem *> items;
    for (const TReportItem &item : Items)
        if (item.Band == band)
            items << &item;
    return items;
}

// The total is the present size of Pages, so this must run after the last page has been added.
void TReportDocument::FillPageFields()
{
    for (int p = 0; p < Pages.size(); ++p)
        Report::FillPageFields(Pages[p], p + 1, int(Pages.size()));
}

namespace Report {

void FillPageFields(TReportPage &page, int number, int count)
{
    for (TReportItem &item : page.Items) {
        // Only texts marked with Fields are searched; in others the placeholders print literally.
        // The replacement is made in the item's own text, so the numbers cannot be filled in anew
        // afterwards.
        if (item.Type != TReportItem::Kind::Text || !item.Fields)
            continue;
        item.Text.replace(ReportPagesField, QString::number(count));
        item.Text.replace(ReportPageField, QString::number(number));
    }
}

// Arial, in upper or lower case, is replaced by Liberation Sans, whose characters have the same
// widths; other families pass unchanged.
QString PrintFamily(const QString &Family)
{
    if (Family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) != 0)
        return Family;
    // Loaded from its own files once, so that no other font a machine has takes its place.
    static const QString family = [] {
        QString name;
        for (const char *style : {"Regular", "Bold", "Italic", "BoldItalic"}) {
            // All four styles are registered, though the name comes from the first that loads, so
            // that bold and italic have real fonts too. A file that fails to load gives a negative
            // id.
            const int id = QFontDatabase::addApplicationFont(QStringLiteral("%1/LiberationSans-%2.ttf")
                                                                 .arg(QLatin1String(MetricArialFolder), QLatin1String(style)));
            if (id >= 0 && name.isEmpty())
                name = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        // When no file loads, the family is asked for by name among the installed fonts. The
        // outcome is static, so loading is not tried again.
        return name.isEmpty() ? QStringLiteral("Liberation Sans") : name;
    }();
    return family;
}

QFont ToQFont(const TReportFont &font)
{
    QFont f(PrintFamily(font.Family));
    // Qt accepts only point sizes above zero, so a missing or negative size becomes 10.
    f.setPointSizeF(font.Size > 0 ? font.Size : 10);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

double TextHeight(const QString &text, const TReportFont &font, double widthMm, bool wordWrap)
{
    const QFontMetricsF &metrics = Metrics(font);
    // An empty text is as high as one line.
    const QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    const int flags = wordWrap ? int(Qt::TextWordWrap) : 0;
    // The width is kept at 0.1 mm or more, since padding can leave a narrow cell none or less.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, ToDots(qMax(widthMm, 0.1)), 1e7), flags, shown);
    return ToMm(bounds.height());
}

double TextHeight(const TReportItem &item)
{
    // A vertical text runs along the height, so its unwrapped width is the height it takes.
    if (item.Vertical)
        return TextWidth(item.Text, item.Font) + 2 * item.Padding;
    const double width = item.Rect.width() - 2 * item.Padding;
    if (item.Clip) {
        const TMeasure &measure = Measure(item.Font);
        // A clipped item is as high as the lines it is broken into: three lines take FirstLine + 2
        // * NextLine plus the padding at top and bottom. An unclipped one is left to Qt's own
        // wrapping below.
        const qsizetype lines = qMax<qsizetype>(TextLines(item).size(), 1);
        return ToMm(measure.FirstLine + (lines - 1) * measure.NextLine) + 2 * item.Padding;
    }
    return TextHeight(item.Text, item.Font, width, item.WordWrap) + 2 * item.Padding;
}

double TextWidth(const QString &text, const TReportFont &font)
{
    return ToMm(Measure(font).Advance(text));
}

// The height of " " unwrapped, as TextHeight measures an empty text.
double LineHeight(const TReportFont &font) { return ToMm(Measure(font).FirstLine); }

namespace {
// A paragraph broken at blanks only, each line as long as fits limit (dots); a word wider than limit
// stands on a line of its own.
QStringList BreakAtBlanks(const QString &paragraph, const QFontMetricsF &metrics, double limit)
{
    QStringList lines;
    QString line;
    // Repeated blanks are dropped, so the words of a broken paragraph end up one blank apart.
    for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (line.isEmpty()) {
            line = word;
            continue;
        }
        // The whole line is measured anew with each word, as the width of a text need not be the
        // sum of its parts.
        const QString longer = line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(longer) <= limit) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    // The last line is still open here. For a paragraph of blanks it is empty, so the result has
    // at least one line.
    lines << line;
    return lines;
}

// The line cut where it stops fitting, ending with "…" (the mark alone when nothing else fits).
QString CutWithMark(const QString &line, const QFontMetricsF &metrics, double limit)
{
    const QString mark(QChar(0x2026));
    qsizetype lo = 0, hi = line.size();
    while (lo < hi) { // the longest prefix that fits with the mark
        // Rounding up keeps the search moving: with lo 3 and hi 4 it tries 4, while rounding down
        // would try 3 and, when that fits, repeat for ever.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(line.left(mid) + mark) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    QString part = line.left(lo);
    // Blanks at the cut are removed so that the mark follows the last visible character.
    while (!part.isEmpty() && part.back().isSpace())
        part.chop(1);
    return part + mark;
}
} // namespace

// Breaks a text into the lines that fit the width. Its own line breaks are kept, and an empty
// paragraph gives an empty line.
QStringList FitLines(const QString &text, const TReportFont &font, double widthMm, bool wordWrap)
{
    const TMeasure &measure = Measure(font);
    const double limit = ToDots(qMax(widthMm, 0.0)) + RoundingDots;
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // A paragraph that fits is taken as it stands, with its repeated blanks; only one that is
        // too wide loses them when broken.
        if (measure.Advance(paragraph) <= limit) {
            lines << paragraph;
            continue;
        }
        if (!wordWrap) {
            lines << CutWithMark(paragraph, measure.Metrics, limit);
            continue;
        }
        for (const QString &part : BreakAtBlanks(paragraph, measure.Metrics, limit)) {
            // After breaking, only a single word can still be too wide, and that one is cut.
            const bool fits = measure.Metrics.horizontalAdvance(part) <= limit;
            lines << (fits ? part : CutWithMark(part, measure.Metrics, limit));
        }
    }
    return lines;
}

// The table known holds words without their font, so a caller must use a separate one for each
// font and size.
double WidestWord(const QString &text, const TReportFont &font, QHash<QString, double> *known)
{
    double widest = 0;
    qsizetype start = -1;
    // The loop goes one step past the end so that the last word is closed like the others: in "ab
    // cde" position 2 ends "ab" and position 6 ends "cde".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // Lines break at blanks only: a non-breaking space (of a figure's thousands) is inside a word.
        if (i < text.size() && text.at(i) != QLatin1Char(' ') && text.at(i) != QLatin1Char('\n')) {
            if (start < 0)
                start = i;
            continue;
        }
        // No word is open at a leading blank or at the second of two separators.
        if (start < 0)
            continue;
        const QString word = text.mid(start, i - start);
        start = -1;
        if (known) {
            if (const auto it = known->constFind(word); it != known->constEnd()) {
                widest = qMax(widest, *it);
                continue;
            }
        }
        const double width = TextWidth(word, font);
        if (known)
            known->insert(word, width);
        widest = qMax(widest, width);
    }
    return widest;
}

void ShrinkWords(TReportItem &item, double minSize)
{
    // Clip is set even if nothing shrinks, so that a word still too wide at the smallest size is
    // cut with the mark.
    item.Clip = true;
    const double width = item.Rect.width() - 2 * item.Padding;
    // The size is tested before the step, so it does not fall below minSize: from 8 with a minimum
    // of 6.8 it goes to 7.5 and 7, then stops.
    while (WidestWord(item.Text, item.Font) > width && item.Font.Size - 0.5 >= minSize)
        item.Font.Size -= 0.5;
}

QStringList TextLines(const TReportItem &item)
{
    // Unclipped and vertical texts are split only at their own line breaks; the item's width plays
    // no part.
    if (!item.Clip || item.Vertical)
        return item.Text.split(QLatin1Char('\n'));
    return FitLines(item.Text, item.Font, item.Rect.width() - 2 * item.Padding, item.WordWrap);
}

// Tells whether the text fits its rectangle with no word cut and no line left out. It breaks lines
// as FitLines does, but answers no where that would cut.
bool FitsWhole(const TReportItem &item)
{
    const TMeasure &measure = Measure(item.Font);
    const double width = ToDots(item.Rect.width() - 2 * item.Padding) + RoundingDots;
    // A rectangle lower than its padding gives a negative height, which no text fits.
    const double height = ToDots(item.Rect.height() - 2 * item.Padding);
    qsizetype lines = 0;
    for (const QString &paragraph : item.Text.split(QLatin1Char('\n'))) {
        const QStringList parts =
            item.WordWrap ? BreakAtBlanks(paragraph, measure.Metrics, width) : QStringList{paragraph};
        for (const QString &part : parts) {
            ++lines;
            if (measure.Metrics.horizontalAdvance(part) > width)
                return false;
        }
    }
    // The same line arithmetic as in TextHeight, here in dots.
    return measure.FirstLine + double(qMax<qsizetype>(lines, 1) - 1) * measure.NextLine <= height;
}

// Lowers the font by half a point at a time until the whole text fits in width and height, unlike
// ShrinkWords, which looks only at the widest word.
void ShrinkToFit(TReportItem &item, double minSize)
{
    item.Clip = true;
    while (!FitsWhole(item)) {
        if (item.Font.Size - 0.5 < minSize) {
            // At the smallest size the text still does not fit, so it is aligned to the top and
            // its beginning stays in view; the horizontal alignment is kept.
            item.Align = (item.Align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
            return;
        }
        item.Font.Size -= 0.5;
    }
}

} // namespace Report
