/*
 * Turns laid-out report pages, measured in millimetres, into drawing on a printer, a PDF or
 * another paint device, and runs the print preview. Print, WritePdf and the preview all end in
 * PaintPages, which sets each sheet's paper, starts the sheets and hands each page to PaintPage;
 * that scales millimetres by the device's resolution and draws the items one by one. Paper and
 * resolution must be set before painting starts, because the scale is read from the device. The
 * preview is the exception: it records blank sheets and has the page content attached to its view
 * afterwards.
 */
#include "core/report/ReportPainter.h"
#include "core/Dialogs.h"
#include "core/FileWriter.h"
#include "core/report/PreviewPage.h"
#include "core/report/ReportExport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QBuffer>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <functional>

namespace {

// Millimetres to the device's pixels.
struct TMmScale {
    // The factors stay at 1 when there is no device, so one millimetre then counts as one pixel.
    // At 1200 dpi each is 1200 / 25.4 = 47.24, which makes a 210 mm wide page about 9921 pixels.
    double X = 1;
    double Y = 1;
    explicit TMmScale(const QPaintDevice *device)
    {
        if (device) {
            X = device->logicalDpiX() / 25.4;
            Y = device->logicalDpiY() / 25.4;
        }
    }
    QPointF Point(const QPointF &mm) const { return QPointF(mm.x() * X, mm.y() * Y); }
    // Both corners are scaled without rounding, so rects that share an edge in millimetres still
    // share it in pixels.
    QRectF Rect(const QRectF &mm) const { return QRectF(Point(mm.topLeft()), Point(mm.bottomRight())); }
    // A line has one width whatever its direction, so the mean of both factors is taken where the
    // resolutions differ.
    double Width(double mm) const { return mm * (X + Y) / 2; }
};

QPen MakePen(const TMmScale &scale, double widthMm)
{
    QPen pen(Qt::black);
    // The floor of half a pixel keeps thin lines visible, and a width of 0 from becoming Qt's
    // cosmetic pen. A 0.2 mm line is about 0.76 pixels at 96 dpi and 9.4 at 1200 dpi.
    pen.setWidthF(qMax(scale.Width(widthMm), 0.5));
    // A square cap runs half the pen's width past each end, so that sides drawn as separate lines
    // close the corner between them.
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Lines are centred on the rect's edges, so half of their width falls outside it.
void PaintFrame(QPainter &painter, const TMmScale &scale, const QRectF &rectMm, int sides, double widthMm)
{
    if (sides == FrameNone)
        return;
    painter.setPen(MakePen(scale, widthMm));
    const QRectF r = scale.Rect(rectMm);
    if (sides & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (sides & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (sides & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

void PaintItem(QPainter &painter, const TMmScale &scale, const TReportItem &item)
{
    switch (item.Type) {
    case TReportItem::Kind::Text: {
        // Drawn before any clip is set; otherwise the outer half of the border would be cut off.
        PaintFrame(painter, scale, item.Rect, item.Frame, item.LineWidth);
        painter.setPen(Qt::black);
        painter.setFont(Report::ToQFont(item.Font));
        const QRectF inner = item.Rect.adjusted(item.Padding, item.Padding, -item.Padding, -item.Padding);
        int flags = int(item.Align);
        if (item.Clip || item.Vertical) {
            // Lines as laid out, kept inside the item.
            painter.save();
            // The clip is the whole rect, padding included, and is intersected with a clip the
            // painter may already have. The save and restore around it also undo the rotation
            // below.
            painter.setClipRect(scale.Rect(item.Rect), Qt::IntersectClip);
            QRectF target = scale.Rect(inner);
            if (item.Vertical) {
                // The origin moves to the lower left corner and the turn makes x run up the page
                // and y to the right, so width and height swap: an area 10 wide and 40 high
                // becomes 40 wide and 10 high. AlignLeft then means starting at the bottom.
                painter.translate(target.bottomLeft());
                painter.rotate(-90);
                target = QRectF(0, 0, target.height(), target.width());
            }
            // The line breaks come from TextLines and no wrap flag is given, so Qt cannot break
            // the lines differently from the layout. TextDontClip lets text reach into the
            // padding; the clip set above is the limit.
            painter.drawText(target, flags | Qt::TextDontClip, Report::TextLines(item).join(QLatin1Char('\n')));
            painter.restore();
            break;
        }
        if (item.WordWrap)
            flags |= Qt::TextWordWrap;
        if (item.Grow)
            flags |= Qt::TextDontClip;  // measured for its height; never cut a last line
        painter.drawText(scale.Rect(inner), flags, item.Text);
        break;
    }
    case TReportItem::Kind::Line:
        painter.setPen(MakePen(scale, item.LineWidth));
        painter.drawLine(scale.Point(item.From), scale.Point(item.To));
        break;
    case TReportItem::Kind::Frame:
        PaintFrame(painter, scale, item.Rect, item.Frame, item.LineWidth);
        break;
    case TReportItem::Kind::Picture: {
        if (item.Picture.isNull())
            break;
        QRectF target = scale.Rect(item.Rect);
        if (item.KeepAspect) {
            // The picture is scaled to the largest size that fits and then centred. A 200 x 100
            // picture in a 50 x 50 target becomes 50 x 25, with 12.5 free above and below.
            const QSizeF size = QSizeF(item.Picture.size()).scaled(target.size(), Qt::KeepAspectRatio);
            target = QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
        }
        painter.drawImage(target, item.Picture);
        break;
    }
    }
}

// Paper size and orientation of the page; margins are none where the device allows it.
void ApplySetup(QPagedPaintDevice &device, const TPageSetup &setup)
{
    const QPageLayout layout = setup.PageLayout();
    // A device may refuse the layout as a whole; size and orientation are then set one by one, and
    // the margins stay the device's own.
    if (device.setPageLayout(layout))
        return;
    device.setPageSize(layout.pageSize());
    device.setPageOrientation(layout.orientation());
}

} // namespace

namespace Report {

void PaintPage(QPainter &painter, const TReportPage &page)
{
    const TMmScale scale(painter.device());
    // Restoring at the end keeps the pens, fonts and render hints set for this page from reaching
    // the caller's painter. Items are painted in list order, so a later one covers an earlier one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TReportItem &item : page.Items)
        PaintItem(painter, scale, item);
    painter.restore();
}

namespace {

// Paint's work; with blank the sheets are made with their paper and left empty.
bool PaintPages(const TReportDocument &doc, QPaintDevice &device, int fromPage, int toPage, bool blank)
{
    // Page numbers are 1-based and a toPage of 0 or less means up to the last page. With 5 pages,
    // 2 to 0 paints 2 to 5, and 9 to 0 paints page 5. An empty document or a reversed range such
    // as 4 to 2 paints nothing and still counts as success.
    const int count = doc.PageCount();
    if (count == 0)
        return true;
    const int first = qBound(1, fromPage, count);
    int last = toPage <= 0 ? count : qMin(toPage, count);
    auto *paged = dynamic_cast<QPagedPaintDevice *>(&device);
    // A device without pages, such as an image, takes just the first page asked for. The loop then
    // ends before its page change, the one place in it where paged is used.
    if (!paged)
        last = first;
    if (last < first)
        return true;
    // The first sheet takes its layout when the painter begins, later ones at newPage, so the
    // setup has to come before each of these.
    if (paged)
        ApplySetup(*paged, doc.PageSetup(first - 1));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int p = first; p <= last; ++p) {
        if (p > first) {
            ApplySetup(*paged, doc.PageSetup(p - 1));
            if (!paged->newPage()) {
                painter.end();
                return false;
            }
        }
        // Pages are fetched one at a time, so a document with a Source is not held laid out as a
        // whole; blank sheets skip the layout altogether.
        if (!blank)
            PaintPage(painter, doc.Page(p - 1));
    }
    return painter.end();
}

} // namespace

bool Paint(const TReportDocument &doc, QPaintDevice &device, int fromPage, int toPage)
{
    return PaintPages(doc, device, fromPage, toPage, false);
}

bool Print(const TReportDocument &doc, QPrinter &printer)
{
    // The origin becomes the corner of the paper instead of the printable area, as items carry
    // page coordinates.
    printer.setFullPage(true);
    printer.setDocName(doc.Title);
    int from = 1;
    int to = 0;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    return Paint(doc, printer, from, to);
}

bool WritePdf(const TReportDocument &doc, const QString &fileName, QString *error)
{
    // Painted in memory, then written whole: a failed write leaves the old file as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool ok;
    {
        // The block destroys the writer before the buffer is read, and before the buffer it writes
        // to goes away.
        QPdfWriter writer(&buffer);
        writer.setTitle(doc.Title);
        writer.setCreator(QStringLiteral("Tolvaro"));
        writer.setResolution(1200);
        ok = Paint(doc, writer);
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1").arg(fileName);
        return false;
    }
    try {
        SaveFile(fileName, buffer.data());
        return true;
    } catch (const EFileWriteError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

namespace {

// The preview opens readable: as high as the screen allows, as wide as its page at its size on paper
// (and as its tool bar needs) within the screen, the page fitted to the width of the view. On a screen
// too narrow for every action, "Печать" goes first on the bar, so that it stays in sight.
void FitPreview(QPrintPreviewDialog &Dialog, QToolBar *Bar, const TPageSetup &Page)
{
    const QScreen *screen = Dialog.screen() ? Dialog.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const int frame = 16;   // the window's border on both sides
    const int margins = 24; // around the bar and the page inside the window
    int wanted = 0;
    if (Bar) {
        wanted = Bar->sizeHint().width() + margins;
        if (wanted > room.width() - frame) {
            // The button is found by its text in Qt's own translation, without the mnemonic mark,
            // so the match holds in whatever language the dialog shows.
            const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
            const QList<QAction *> actions = Bar->actions();
            for (QAction *a : actions) {
                if (QString(a->text()).remove(QLatin1Char('&')) == print && a != actions.first()) {
                    Bar->removeAction(a);
                    Bar->insertAction(actions.first(), a);
                    Bar->insertSeparator(actions.first());
                    break;
                }
            }
        }
    }
    // The page at its paper size plus room for margins and the scroll bar: at 96 dpi a 210 mm page
    // gives 794 + 48 pixels and the bar's width.
    const int page = qRound(Page.Size.width() / 25.4 * screen->logicalDotsPerInchX()) + 2 * margins +
                     Dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    Dialog.resize(std::min(room.width() - frame, std::max({page, wanted, Dialog.sizeHint().width()})),
                  room.height() - 2 * frame);
    // Triggering the dialog's own action keeps its button in step with the zoom; the view is set
    // directly if that action is not found.
    if (auto *fit = Dialog.findChild<QAction *>(QStringLiteral("fitWidthAction")))
        fit->trigger();
    else if (auto *view = Dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitToWidth);
}

} // namespace

int Preview(const TReportDocument &doc, QWidget *parent, int save)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(doc.Title);
    if (doc.PageCount() > 0)
        ApplySetup(printer, doc.PageSetup(0));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(doc.Title.isEmpty() ? QStringLiteral("Предварительный просмотр") : doc.Title);
    // Qt's preview records what is painted for it into pictures, every page when it opens: it gets empty
    // sheets, and each page is drawn over its sheet when the view first shows it. Printing from the
    // preview paints every page.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&doc](QPrinter *target) {
        const QPaintEngine *engine = target->paintEngine();
        if (engine && engine->type() == QPaintEngine::Picture)
            PaintPages(doc, *target, 1, 0, true);
        else
            Print(doc, *target);
    });
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>()) {
        // Shared by all calls of the slot and kept alive by the connection, since previewChanged
        // can come again while the dialog is open.
        auto kept = std::make_shared<TPreviewPage::TKept>();
        QObject::connect(view, &QPrintPreviewWidget::previewChanged, &dialog,
                         [view, &doc, kept] { AttachPreviewPages(*view, doc, kept); });
    }
    QWidget *bar = dialog.findChild<QToolBar *>();
    auto addSave = [&](const char *name, const QString &caption, const QString &filter,
                       std::function<QStringList()> lines) {
        auto *action = new QAction(caption, &dialog);
        action->setObjectName(QLatin1String(name));
        (bar ? bar : static_cast<QWidget *>(&dialog))->addAction(action);
        // Caption, filter and lines are copied, as they are gone once addSave returns. The export
        // itself runs after a file has been chosen.
        QObject::connect(action, &QAction::triggered, &dialog, [&dialog, caption, filter, lines] {
            const QString file = Dialogs::SaveFileName(caption, QString(), filter, &dialog);
            if (file.isEmpty())
                return;
            QString error;
            if (!SaveLines(lines(), file, &error))
                Dialogs::ShowError(QStringLiteral("Файл не записан: ") + error, &dialog);
        });
    };
    if (save & PreviewSaveText)
        addSave("SaveText", QStringLiteral("Сохранить как текст"), QStringLiteral("Файл TXT (*.txt)"),
                [&doc] { return ExportText(doc); });
    if (save & PreviewSaveCsv)
        addSave("SaveCsv", QStringLiteral("Сохранить как CSV"), QStringLiteral("Файл CSV (*.csv)"),
                [&doc] { return ExportCsv(doc, QLatin1Char(';')); });
    // Comes after the save actions are added, so that the bar's width includes them.
    FitPreview(dialog, qobject_cast<QToolBar *>(bar), doc.PageCount() == 0 ? TPageSetup::A4() : doc.PageSetup(0));
    return Dialogs::Exec(dialog);
}

} // namespace Report
