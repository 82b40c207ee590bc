// The print preview's pages drawn only when its view shows them. Qt's preview records every page when it
// opens; it is given empty pages instead, and each of its page items gets a TPreviewPage on top that paints
// the report's page when the view first shows it (and again at another zoom).
#pragma once
#include "core/report/ReportLayout.h"

#include <QGraphicsItem>
#include <QImage>
#include <deque>
#include <memory>

class QPrintPreviewWidget;

namespace Report {
// The page painted on a white image of the given size in pixels, at the scale that fits its width.
QImage PageImage(const TReportPage &page, const QSize &pixels);
}

class TPreviewPage : public QGraphicsItem {
public:
    // The images kept by the pages of one preview: the last drawn, as many as KeptBytes hold (one at least).
    struct TKept {
        std::deque<TPreviewPage *> Pages;
    };
    static constexpr qsizetype KeptBytes = 64 << 20;

    // Laid over paper, a page item of the preview, whose paper spans paperRect in its coordinates.
    TPreviewPage(const TReportDocument &doc, int number, const QRectF &paperRect, std::shared_ptr<TKept> kept,
                 QGraphicsItem *paper);
    ~TPreviewPage() override;

    int Number() const { return PageNumber; } // 1-based
    int Draws() const { return DrawCount; }   // times the page was painted
    const QImage &Image() const { return Drawn; } // as last painted (kept while among the last drawn)

    QRectF boundingRect() const override { return Paper; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    const TReportDocument &Doc; // the page is taken from it when drawn
    const int PageNumber;
    const QRectF Paper;
    std::shared_ptr<TKept> Kept;
    QImage Drawn;
    int DrawCount = 0;
};

namespace Report {
// Puts a TPreviewPage over each page of the preview widget (in reading order, page 1 first) that has none;
// called whenever the widget has made its pages anew.
void AttachPreviewPages(QPrintPreviewWidget &view, const TReportDocument &doc, const std::shared_ptr<TPreviewPage::TKept> &kept);
// The pages put over the preview widget's pages, page 1 first.
QList<TPreviewPage *> PreviewPages(QPrintPreviewWidget &view);
} // namespace Report
