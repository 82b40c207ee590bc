/*
 * Renders report pages into images and shows them over the sheets of Qt's print preview.
 * AttachPreviewPages pairs sheets with document pages by their place in the scene. Each item then
 * renders its page when painted, unless it still holds an image of the right size. The items of
 * one preview share a list ordered by last painting, and images are dropped from its front once
 * they exceed KeptBytes together. Items refer to the document without copying it, so it must
 * outlive them.
 */
#include "core/report/PreviewPage.h"
#include "core/report/ReportPainter.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <algorithm>

namespace Report {

QImage PageImage(const TReportPage &page, const QSize &pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Pixels over millimetres give the resolution: 840 pixels across a 210 mm page make 4000 dots
    // per metre. It is set before the painter opens on the image.
    image.setDotsPerMeterX(qRound(pixels.width() * 1000.0 / page.Setup.Size.width()));
    image.setDotsPerMeterY(qRound(pixels.height() * 1000.0 / page.Setup.Size.height()));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, page);
    return image;
}

void AttachPreviewPages(QPrintPreviewWidget &view, const TReportDocument &doc, const std::shared_ptr<TPreviewPage::TKept> &kept)
{
    const auto *graphics = view.findChild<QGraphicsView *>();
    if (!graphics || !graphics->scene())
        return;
    QList<QGraphicsItem *> papers;
    // Only items without a parent count as sheets, which leaves out what lies on them, the pages
    // added below included.
    for (QGraphicsItem *item : graphics->scene()->items())
        if (!item->parentItem())
            papers << item;
    std::sort(papers.begin(), papers.end(), [](const QGraphicsItem *a, const QGraphicsItem *b) {
        return std::pair(a->pos().y(), a->pos().x()) < std::pair(b->pos().y(), b->pos().x());
    });
    for (int i = 0; i < papers.size() && i < doc.PageCount(); ++i) {
        const QList<QGraphicsItem *> children = papers[i]->childItems();
        // A sheet that already carries its page is skipped, so calling this again adds no second
        // one.
        if (std::any_of(children.begin(), children.end(), [](QGraphicsItem *c) { return dynamic_cast<TPreviewPage *>(c); }))
            continue;
        // The page item's bounds take in a shadow as wide on every side of the paper.
        const QRectF bounds = papers[i]->boundingRect();
        // Bounds that start at -20 give a border of 20, and taking it off all four sides leaves
        // the paper.
        const double border = qMax(0.0, -bounds.left());
        // The sheet becomes the parent and owns the new item, which is deleted with it.
        new TPreviewPage(doc, i + 1, bounds.adjusted(border, border, -border, -border), kept, papers[i]);
    }
}

QList<TPreviewPage *> PreviewPages(QPrintPreviewWidget &view)
{
    QList<TPreviewPage *> pages;
    if (const auto *graphics = view.findChild<QGraphicsView *>(); graphics && graphics->scene())
        for (QGraphicsItem *item : graphics->scene()->items())
            if (auto *page = dynamic_cast<TPreviewPage *>(item))
                pages << page;
    std::sort(pages.begin(), pages.end(), [](const TPreviewPage *a, const TPreviewPage *b) { return a->Number() < b->Number(); });
    return pages;
}

} // namespace Report

TPreviewPage::TPreviewPage(const TReportDocument &doc, int number, const QRectF &paperRect, std::shared_ptr<TKept> kept,
                           QGraphicsItem *paper)
    : QGraphicsItem(paper), Doc(doc), PageNumber(number), Paper(paperRect), Kept(std::move(kept))
{
}

TPreviewPage::~TPreviewPage()
{
    // The shared list holds plain pointers, so a page must leave it before it is gone, or the next
    // paint of another page would follow a dangling one.
    auto &pages = Kept->Pages;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

void TPreviewPage::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Painted on an image at the view's scale, so that the page looks as it prints at that size.
    const QRectF target = painter->worldTransform().mapRect(Paper);
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (target.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // A dropped image is null and has size 0 by 0, so it differs from the wanted size and is drawn
    // again here.
    if (Drawn.size() != pixels) {
        Drawn = Report::PageImage(Doc.Page(PageNumber - 1), pixels);
        ++DrawCount;
    }
    auto &pages = Kept->Pages;
    if (pages.empty() || pages.back() != this) {
        pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
        pages.push_back(this);
    }
    qsizetype bytes = 0;
    for (const TPreviewPage *page : pages)
        bytes += page->Drawn.sizeInBytes();
    // The front is the page painted longest ago. The page being painted is at the back and stays
    // even when it exceeds the limit alone, as 4000 by 5000 pixels at 4 bytes (80 million bytes)
    // would.
    while (bytes > KeptBytes && pages.size() > 1) {
        bytes -= pages.front()->Drawn.sizeInBytes();
        pages.front()->Drawn = QImage();
        pages.pop_front();
    }
    painter->save();
    // The target is already mapped by the world transform, which would otherwise be applied twice.
    painter->resetTransform();
    painter->drawImage(target, Drawn);
    painter->restore();
}
