// Laid-out report pages: positioned texts, lines, frames and pictures in millimetres.
// A report is first laid out into these pages, then painted (ReportPainter.h); tests look at the pages.
#pragma once
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

struct TReportFont {
    QString Family = QStringLiteral("Arial");
    double Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
};

// Sides of a frame.
enum TFrameSide { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

// The band an item came from (set by the banded report; None for items placed directly).
enum class TBandKind { None, PageHeader, Title, ColumnHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

// Placeholders replaced in texts with Fields set once the page count is known.
inline const QString ReportPageField = QStringLiteral("[PAGE]");
inline const QString ReportPagesField = QStringLiteral("[PAGES]");

struct TReportItem {
    enum class Kind { Text, Line, Frame, Picture };
    Kind Type = Kind::Text;
    QRectF Rect;            // mm; text, frame and picture
    QPointF From, To;       // mm; line
    double LineWidth = 0.2; // mm; line, frame and the frame of a text
    // Text
    QString Text;
    TReportFont Font;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter; // horizontal | vertical
    bool WordWrap = false;
    bool Grow = false;      // height grows to the wrapped text (inside a band)
    // The text stays inside Rect: it wraps at word boundaries (WordWrap), a word wider than the rect
    // goes on over the next lines (WordWrap) or is cut (no WordWrap); painted clipped to Rect.
    bool Clip = false;
    bool Vertical = false;  // one line read bottom to top; its length is the rect's height
    bool Fields = false;    // [PAGE] and [PAGES] are replaced
    int Frame = FrameNone;  // TFrameSide flags drawn around Rect (a text's or a frame item's)
    double Padding = 0;     // mm between Rect and the text
    // Picture
    QImage Picture;
    bool KeepAspect = true;
    // Inside a band: the rect's bottom follows the band's final height; for a line the lower end
    // (both ends of a horizontal one) moves to it.
    bool StretchToBand = false;
    TBandKind Band = TBandKind::None;

    static TReportItem MakeText(const QRectF &rect, const QString &text, const TReportFont &font = {},
                                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    static TReportItem MakeLine(const QPointF &from, const QPointF &to, double width = 0.2);
    static TReportItem MakeFrame(const QRectF &rect, double width = 0.2, int sides = FrameAll);
    static TReportItem MakePicture(const QRectF &rect, const QImage &image);
    // Bounding rect in mm (a line's rect may be of zero width or height).
    QRectF Bounds() const;
    void Translate(double dx, double dy);
};

struct TPageSetup {
    QSizeF Size{210, 297};  // mm, width x height as printed
    QMarginsF Margins{10, 10, 10, 10};

    static TPageSetup A4(bool landscape = false, double margin = 10);
    static TPageSetup Custom(double widthMm, double heightMm, const QMarginsF &margins);
    bool Landscape() const { return Size.width() > Size.height(); }
    // The area inside the margins, in page mm.
    QRectF PrintableRect() const;
    // Page layout for a printer or PDF writer: the paper, no margins (items carry page coordinates).
    QPageLayout PageLayout() const;
};

struct TReportPage {
    TPageSetup Setup;
    QList<TReportItem> Items;

    QStringList Texts() const;
    QStringList Texts(TBandKind band) const;
    // First text item equal to text, or nullptr.
    const TReportItem *FindText(const QString &text) const;
    QList<const TReportItem *> BandItems(TBandKind band) const;
};

// The pages of a long report laid out one at a time when asked for: only where each page starts is kept.
class TReportPageSource {
public:
    virtual ~TReportPageSource() = default;
    virtual int PageCount() const = 0;
    virtual TPageSetup PageSetup(int index) const = 0;
    virtual TReportPage Page(int index) const = 0; // 0-based
};

struct TReportDocument {
    QString Title;  // document name for the printer, the PDF and the preview
    QList<TReportPage> Pages; // the laid-out pages; none when Source lays them out
    std::shared_ptr<const TReportPageSource> Source;

    // The pages whichever way they are kept (index 0-based).
    int PageCount() const { return Source ? Source->PageCount() : int(Pages.size()); }
    TPageSetup PageSetup(int index) const { return Source ? Source->PageSetup(index) : Pages.at(index).Setup; }
    TReportPage Page(int index) const { return Source ? Source->Page(index) : Pages.at(index); }

    // Replaces [PAGE] and [PAGES] in every text item with Fields set.
    void FillPageFields();
};

namespace Report {
// Replaces [PAGE] and [PAGES] in the page's text items with Fields set.
void FillPageFields(TReportPage &page, int number, int count);
// Height in mm that a text item needs: its wrapped (or single) text at its width, plus padding;
// for a vertical text its length.
double TextHeight(const TReportItem &item);
double TextHeight(const QString &text, const TReportFont &font, double widthMm, bool wordWrap = true);
// Width in mm of one line of text.
double TextWidth(const QString &text, const TReportFont &font);
// Height in mm of one line of text.
double LineHeight(const TReportFont &font);
// The lines of a text cut to widthMm: wrapped at blanks with wordWrap, else one line a paragraph.
// A word is never split over two lines: a word (or a line without wrapping) too wide for widthMm is
// cut where it stops fitting and ends with "…".
QStringList FitLines(const QString &text, const TReportFont &font, double widthMm, bool wordWrap);
// Width in mm of the widest word of a text (words end at blanks and line ends, as lines break); known keeps the words measured already.
double WidestWord(const QString &text, const TReportFont &font, QHash<QString, double> *known = nullptr);
// The smallest size in points a printed text shrinks to so that it shows whole.
inline constexpr double MinReadableSize = 5;
// Makes every word of a text item fit its width (less padding): its font shrinks by half points, not
// below minSize, until its widest word fits; the item keeps to its rect (Clip), so that a word that
// fits not even then is cut with "…", and its lines wrap at blanks only.
void ShrinkWords(TReportItem &item, double minSize = MinReadableSize);
// The lines a text item is painted in: FitLines of a Clip item at its inner width, else its text.
QStringList TextLines(const TReportItem &item);
// True when a text item's text fits its rect (less padding) whole at its font: every line within
// the width, wrapped at word boundaries only (WordWrap) or as it stands, and all lines within the height.
bool FitsWhole(const TReportItem &item);
// Makes a text item show its text whole inside its rect: its font shrinks by half points, not below
// minSize, until the text fits (FitsWhole), and the item keeps to its rect (Clip). A text that does
// not fit even at minSize is aligned to the top, so that it loses its last lines, never its first.
void ShrinkToFit(TReportItem &item, double minSize);
// The folder of Debian's fonts-liberation: Liberation Sans has Arial's metrics.
inline constexpr const char *MetricArialFolder = "/usr/share/fonts/truetype/liberation";
// The family a report font is printed in: "Arial", which the layouts are made for, is printed in
// Liberation Sans whatever other fonts the machine has; other families as they are.
QString PrintFamily(const QString &Family);
// Qt font for the model's font (point size, resolved by the device painted on).
QFont ToQFont(const TReportFont &font);
}
