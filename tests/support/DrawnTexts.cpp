/*
 * Renders a widget onto a paint device that keeps only texts: the painter hands the engine state
 * changes and text items, and the engine stores each item with its mapped rectangle and current
 * pen colour. The cell functions then work on such a list by geometry, matching it against the
 * view's present layout, so the list must be taken after the last scroll or resize.
 */
#include "support/DrawnTexts.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QTableView>
#include <QTextItem>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace {

class TTextRecorderEngine : public QPaintEngine {
public:
    // With every feature claimed, QPainter leaves transforms to the engine, so positions arrive
    // unmapped and drawTextItem has to map them.
    TTextRecorderEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QList<TDrawnText> Texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Only the parts flagged dirty are read; the last transform and pen stay in force for the
    // texts that follow.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            FTransform = state.transform();
        if (state.state() & QPaintEngine::DirtyPen)
            FColor = state.pen().color();
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The point is on the baseline: with y 20, ascent 12 and descent 3 the rectangle starts at
        // 8 and is 15 high.
        const QRectF rect(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        // A shift or scale leaves m12 and m21 at zero, a quarter turn does not; mapRect then makes
        // a 40 by 15 text 15 by 40.
        Texts << TDrawnText{item.text(), FTransform.mapRect(rect),
                            !qFuzzyIsNull(FTransform.m12()) || !qFuzzyIsNull(FTransform.m21()), FColor};
    }
    // Nothing but texts is kept.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawEllipse(const QRect &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}

private:
    QTransform FTransform;
    QColor FColor;
};

class TTextRecorder : public QPaintDevice {
public:
    explicit TTextRecorder(const QWidget &Widget)
        : FSize(Widget.size()), FDpiX(Widget.logicalDpiX()), FDpiY(Widget.logicalDpiY())
    {
    }
    ~TTextRecorder() override = default;
    QPaintEngine *paintEngine() const override { return &FEngine; }
    QList<TDrawnText> Texts() const { return FEngine.Texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        // Millimetres follow from pixels and resolution: 960 pixels at 96 dpi give 254.
        case PdmWidthMM: return qRound(FSize.width() * 25.4 / FDpiX);
        case PdmHeightMM: return qRound(FSize.height() * 25.4 / FDpiY);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return FDpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return FDpiY;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize FSize;
    int FDpiX, FDpiY;
    // Mutable because paintEngine() is const yet must hand out an engine that records.
    mutable TTextRecorderEngine FEngine;
};

} // namespace

QList<TDrawnText> DrawnTexts(QWidget &Widget, bool Children)
{
    TTextRecorder recorder(Widget);
    Widget.render(&recorder, QPoint(), QRegion(), Children ? QWidget::DrawChildren : QWidget::RenderFlags());
    return recorder.Texts();
}

QList<TDrawnText> CellTexts(const QList<TDrawnText> &ViewportTexts, const QTableView &View, int Row, int Column)
{
    // In viewport coordinates, so the texts must be recorded from the viewport, not the view. An
    // invalid index or a hidden row or column gives an empty rectangle and so no texts.
    const QRect cell = View.visualRect(View.model()->index(Row, Column));
    QList<TDrawnText> texts;
    // The centre decides, so a text that overhangs its cell still counts there: one from 90 to 190
    // belongs to a cell from 100 to 199.
    for (const TDrawnText &t : ViewportTexts)
        if (cell.contains(t.Rect.center().toPoint()))
            texts << t;
    std::sort(texts.begin(), texts.end(), [](const TDrawnText &a, const TDrawnText &b) { return a.Rect.left() < b.Rect.left(); });
    return texts;
}

QString CellText(const QList<TDrawnText> &ViewportTexts, const QTableView &View, int Row, int Column)
{
    QString text;
    for (const TDrawnText &t : CellTexts(ViewportTexts, View, Row, Column))
        text += t.Text;
    return text;
}

QString ShownCellText(QTableView &View, int Row, int Column)
{
    View.window()->resize(1400, 700);
    View.window()->show();
    View.scrollTo(View.model()->index(Row, Column));
    // Pending layout and resize events must be handled before painting. The window stays enlarged
    // and shown afterwards.
    QCoreApplication::processEvents();
    return CellText(DrawnTexts(*View.viewport()), View, Row, Column);
}
