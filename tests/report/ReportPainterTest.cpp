/*
 * Runs reports through the painter and checks the result as files and pixels rather than as calls.
 * Most tests build a report from bands, lay it out into a page document and send it to a PDF, an
 * image or the preview dialog. The PDFs are then read back with the command-line tools pdfinfo,
 * pdftotext and pdffonts, which must be installed. Preview tests script the dialog: the callback
 * has to be registered before Report::Preview is called, and it passes what it saw to the test
 * through captured variables.
 */
#include "core/ApplicationUnit.h"
#include "core/Dialogs.h"
#include "core/report/BandedReport.h"
#include "core/report/PreviewPage.h"
#include "core/report/ReportPainter.h"

#include <QFontInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

#include "support/ScreenFit.h"

namespace {

// Failure comes back as text in angle brackets with the tool's error output, so a check that
// searches the result fails and prints the reason.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // waitForFinished is also false when the program could not be started, so a tool that is not
    // installed ends up in the same branch as a timeout of 30 seconds.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Two landscape pages with Cyrillic texts.
TReportDocument InvoiceDocument()
{
    TBandedReport report;
    report.Title = QStringLiteral("Накладная");
    report.Page = TPageSetup::A4(true, 12.7);
    report.TitleBand = [](TBandContent &b, const TBandContext &ctx) {
        TReportFont bold;
        bold.Bold = true;
        bold.Size = 14;
        b.AddText(QRectF(0, 0, ctx.Width, 10), QStringLiteral("Накладная поставки товара №: 15 от 01.03.2024"), bold);
    };
    // 40 rows of 6 mm make 240 mm, more than the 210 mm height of a landscape A4 sheet, so the
    // rows must run over to a second page.
    report.SetRowCount(40);
    report.Detail = [](TBandContent &b, const TBandContext &ctx) {
        // Row counts from zero, so the texts run from "строка 1" to "строка 40".
        b.AddText(QRectF(0, 0, 100, 6), QStringLiteral("Анальгин таблетки, строка %1").arg(ctx.Row + 1)).Frame =
            FrameAll;
    };
    report.PageFooter = [](TBandContent &b, const TBandContext &ctx) {
        // Fields turns on the replacement of [PAGE] and [PAGES]; the tests look for the finished
        // text, such as "Страница 1 из 2".
        b.AddText(QRectF(0, 0, ctx.Width, 6), QStringLiteral("Страница [PAGE] из [PAGES]"), {}, Qt::AlignRight)
            .Fields = true;
    };
    return report.Layout();
}

} // namespace

// Checks one PDF from two sides: pdfinfo for page count, paper and title, pdftotext for what
// stands on which page.
TEST(ReportPainter, PdfHoldsCyrillicTextOnLandscapePages)
{
    const TReportDocument doc = InvoiceDocument();
    ASSERT_EQ(doc.Pages.size(), 2);
    QTemporaryDir dir;
    // The Cyrillic file name is part of the test: both the writer and the tools have to cope with
    // it.
    const QString file = dir.filePath(QStringLiteral("накладная.pdf"));
    QString error;
    ASSERT_TRUE(Report::WritePdf(doc, file, &error)) << error.toStdString();

    const QString info = RunTool(QStringLiteral("pdfinfo"), {file});
    // The word boundary keeps 2 from matching the start of a number such as 20.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
    // Landscape A4 is 297 x 210 mm, or about 841.9 x 595.3 points; the pattern takes 841 or 842 so
    // that rounding does not matter.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595"))))
        << info.toStdString();
    // This is the report's Title, which has to reach the document information of the PDF.
    EXPECT_TRUE(info.contains(QStringLiteral("Накладная"))) << info.toStdString();

    const QString text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
    // empty; hence "at least 2" below.
    const QStringList pages = text.split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2) << text.toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Накладная поставки товара №: 15 от 01.03.2024"))) << text.toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Анальгин таблетки, строка 1")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Страница 1 из 2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Анальгин таблетки, строка 40")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Страница 2 из 2")));
    // The title band belongs to the first page only and must not be repeated.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Накладная поставки")));
}

// Reports are laid out for Arial and printed in Liberation Sans, its metric twin from
// fonts-liberation, whatever other fonts the machine has: the PDF embeds that font alone.
TEST(ReportPainter, ArialIsPrintedInLiberationSans)
{
    for (const bool bold : {false, true}) {
        // QFontInfo tells which font was really matched, while QFont would only repeat the family
        // that was asked for.
        const QFontInfo info(Report::ToQFont(TReportFont{QStringLiteral("Arial"), 10, bold, false}));
        EXPECT_EQ(info.family(), QStringLiteral("Liberation Sans")) << bold;
        EXPECT_EQ(info.bold(), bold);
    }
    // The substitution must leave other families alone.
    EXPECT_EQ(Report::PrintFamily(QStringLiteral("Courier New")), QStringLiteral("Courier New"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fonts.pdf"));
    QString error;
    ASSERT_TRUE(Report::WritePdf(InvoiceDocument(), file, &error)) << error.toStdString();
    // pdffonts prints two heading lines, the column names and a row of dashes; mid(2) drops them
    // and leaves one line per font.
    const QStringList fonts = RunTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // Without this check an empty list would pass the loop with nothing compared.
    ASSERT_FALSE(fonts.isEmpty());
    // Searched for inside the line because the name of an embedded subset has a prefix, as in
    // ABCDEF+LiberationSans.
    for (const QString &font : fonts)
        EXPECT_TRUE(font.contains(QStringLiteral("LiberationSans"))) << font.toStdString();
}

// The folder "нет" is never created, so the file cannot be opened; the caller must get false and a
// message that names the file.
TEST(ReportPainter, PdfIntoMissingFolderFailsWithMessage)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(Report::WritePdf(InvoiceDocument(), dir.filePath(QStringLiteral("нет/отчет.pdf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("отчет.pdf"))) << error.toStdString();
}

// The range is set on the printer, as a print dialog would do it, and Report::Print has to read it
// from there.
TEST(ReportPainter, PrinterPageRangeIsHonoured)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("range.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPrintRange(QPrinter::PageRange);
    // Page numbers count from one, so this asks for the second page alone.
    printer.setFromTo(2, 2);
    ASSERT_TRUE(Report::Print(InvoiceDocument(), printer));
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {file}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    const QString text = RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    // The printed page keeps its number within the whole report: "2 из 2", not "1 из 1".
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 2 из 2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Страница 1 из 2")));
}

// Paints one page at a known scale and probes single pixels, so a wrong scale or offset shows at
// once.
TEST(ReportPainter, PaintsMillimetresOntoAnImage)
{
    TReportPage page;
    page.Setup = TPageSetup::Custom(100, 100, QMarginsF(10, 10, 10, 10));
    // Item positions count from the corner of the sheet, not from the margins: the frame at 10 mm
    // is expected at pixel 100, not 200.
    page.Items << TReportItem::MakeFrame(QRectF(10, 10, 80, 80), 0.5);
    QImage black(4, 2, QImage::Format_RGB32);  // wider than high: kept in proportion, centred
    black.fill(Qt::black);
    page.Items << TReportItem::MakePicture(QRectF(20, 20, 40, 40), black);
    TReportItem text = TReportItem::MakeText(QRectF(20, 70, 60, 10), QStringLiteral("Ш"), TReportFont{{}, 20});
    page.Items << text;
    TReportDocument doc;
    doc.Pages << page;

    QImage image(1000, 1000, QImage::Format_RGB32);  // 10 pixels per millimetre
    // At this resolution the 1000 pixels cover the 100 mm of the page exactly, so a position in
    // millimetres times 10 is the pixel to probe.
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    image.fill(Qt::white);
    ASSERT_TRUE(Report::Paint(doc, image));
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    EXPECT_TRUE(dark(100, 500));   // left side of the frame at 10 mm
    EXPECT_TRUE(dark(900, 500));   // right side at 90 mm
    EXPECT_TRUE(dark(500, 100));
    EXPECT_FALSE(dark(150, 150));  // inside the frame
    // The 4 x 2 picture grows tenfold to 40 x 20 mm and covers 30 to 50 mm from the top, which is
    // pixels 300 to 500. Rows 250 and 550 are inside the 40 x 40 box but outside the picture, so
    // they stay white.
    EXPECT_TRUE(dark(400, 400));   // the picture: 40 x 20 mm centred in 20..60 x 20..60
    EXPECT_FALSE(dark(400, 250));
    EXPECT_FALSE(dark(400, 550));
    int inkInText = 0;
    // Scans the first 20 mm of the text box over its full height of 10 mm and counts dark pixels;
    // the exact shape of the glyph depends on the font, so only a minimum of ink is required.
    for (int y = 700; y < 800; ++y)
        for (int x = 200; x < 400; ++x)
            inkInText += dark(x, y);
    EXPECT_GT(inkInText, 100);
}

TEST(ReportPainter, PreviewGoesThroughTheDialogSeamAndPaintsTheReport)
{
    const TReportDocument doc = InvoiceDocument();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preview.pdf"));
    Dialogs::TScriptedDialogs script;
    QString title;
    // The callback stands in for the user when Report::Preview brings up its dialog, and the
    // number it returns becomes the result of Preview.
    script.AnswerDialog([&](QDialog &dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
        // A dialog of another kind is rejected, which fails the check of the result below.
        if (!preview)
            return int(QDialog::Rejected);
        title = preview->windowTitle();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // paintRequested is the signal by which the preview asks for its pages; emitting it with a
        // PDF printer sends the same painting code to a file.
        emit preview->paintRequested(&printer);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(Report::Preview(doc), int(QDialog::Accepted));
    EXPECT_EQ(script.Unanswered, 0);
    EXPECT_EQ(title, QStringLiteral("Накладная"));
    const QString text = RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 2 из 2"))) << text.toStdString();
    // The printer above was given no paper or orientation, so the landscape size can only come
    // from the handler that paints the report.
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {file}).contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595"))));
}

// The preview draws the pages it shows, not the whole report when it opens; a page drawn when it is
// scrolled to is the page as painted at once, and printing from the preview still prints every page.
TEST(ReportPainter, PreviewDrawsOnlyThePagesItShows)
{
    TBandedReport report;
    report.Title = QStringLiteral("Реестр заказов");
    // Enough rows for a long report: the far page visited below must be out of sight when the
    // preview opens.
    report.SetRowCount(1200);
    report.Detail = [](TBandContent &b, const TBandContext &ctx) {
        b.AddText(QRectF(0, 0, 120, 6), QStringLiteral("Анальгин таблетки 500 мг №10, строка %1").arg(ctx.Row + 1))
            .Frame = FrameAll;
    };
    report.PageFooter = [](TBandContent &b, const TBandContext &ctx) {
        b.AddText(QRectF(0, 0, ctx.Width, 6), QStringLiteral("Страница [PAGE] из [PAGES]"), {}, Qt::AlignRight)
            .Fields = true;
    };
    const TReportDocument doc = report.Layout();
    ASSERT_GE(doc.Pages.size(), 20);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    Dialogs::TScriptedDialogs script;
    // The counts start at -1 so that a callback that leaves early cannot pass for a preview that
    // drew its pages.
    int pages = 0, drawnAtOpen = -1, drawnAfterScroll = -1;
    QImage lazy, eager, before;
    script.AnswerDialog([&](QDialog &dialog) {
        dialog.show();
        auto *view = dialog.findChild<QPrintPreviewWidget *>();
        if (!view)
            return int(QDialog::Rejected);
        // Pages are drawn by paint events, so the test has to run the event loop until the first
        // page has been drawn, for 20 seconds at most.
        if (!QTest::qWaitFor([&] { return !Report::PreviewPages(*view).isEmpty() && Report::PreviewPages(*view).first()->Draws() > 0; },
                             20000))
            return int(QDialog::Rejected);
        QList<TPreviewPage *> shown = Report::PreviewPages(*view);
        pages = shown.size();
        const auto drawn = [&] {
            return int(std::count_if(shown.begin(), shown.end(), [](const TPreviewPage *p) { return p->Draws() > 0; }));
        };
        drawnAtOpen = drawn();
        // n counts from one, as setCurrentPage does, while the list counts from zero: with 20
        // pages n is 17 and its page is shown[16].
        const int n = pages - 3;
        // Has to be taken before the scroll: a page that was not drawn yet has a null image.
        before = shown[n - 1]->Image();
        view->setCurrentPage(n);
        if (!QTest::qWaitFor([&] { return shown[n - 1]->Draws() > 0; }, 20000))
            return int(QDialog::Rejected);
        drawnAfterScroll = drawn();
        lazy = shown[n - 1]->Image();
        // Same size, format and resolution as the preview's image, because the two are compared
        // pixel by pixel. The fill is needed since a new QImage holds undefined pixels.
        eager = QImage(lazy.size(), lazy.format());
        eager.setDotsPerMeterX(lazy.dotsPerMeterX());
        eager.setDotsPerMeterY(lazy.dotsPerMeterY());
        eager.fill(Qt::white);
        Report::Paint(doc, eager, n);
        // Printing from the preview.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        emit qobject_cast<QPrintPreviewDialog *>(&dialog)->paintRequested(&printer);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(Report::Preview(doc), int(QDialog::Accepted));
    EXPECT_EQ(script.Unanswered, 0);
    EXPECT_EQ(pages, doc.Pages.size());
    EXPECT_GE(drawnAtOpen, 1);
    // A few pages may be visible at once, but three is far below the 20 or more of the report.
    EXPECT_LE(drawnAtOpen, 3);
    EXPECT_LE(drawnAfterScroll, drawnAtOpen + 3);
    EXPECT_TRUE(before.isNull());
    ASSERT_FALSE(lazy.isNull());
    EXPECT_GT(lazy.width(), 100);
    EXPECT_TRUE(lazy == eager);
    QImage other = eager;
    other.fill(Qt::white);
    // This is page n + 1, the neighbour of the one compared above; it proves that the comparison
    // can tell two pages apart.
    Report::Paint(doc, other, int(doc.Pages.size()) - 2);
    EXPECT_FALSE(lazy == other); // the pages differ: the one scrolled to is drawn
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {file})
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(doc.Pages.size()))));
    const QString text = RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    // The last row is on the last page, which shows that printing did not stop at the pages drawn
    // on screen.
    EXPECT_TRUE(text.contains(QStringLiteral("строка 1200"))) << text.right(300).toStdString();
}

// Every preview opens readable on a 1024x768 screen: two thirds of its height or more, the page at
// the width of the view, "Печать" in sight, whatever the paper of the report.
TEST(ReportPainter, PreviewOpensReadableOnASmallScreen)
{
    // The first pass only starts the test again in a child process with the small screen; the
    // checks below run in that child.
    if (!SmallScreen::InChild())
        return SmallScreen::RunInChild(1024, 768);
    // The dialog's own button texts come from Qt's translations, and the pointer keeps the
    // translator installed until the test ends.
    std::unique_ptr<QTranslator> russian(TApplication::InstallQtTranslations());
    ASSERT_TRUE(russian);
    TPageSetup labels = TPageSetup::A4(true);
    // Leaves room for six columns of 46 mm after a left margin of 10 mm: 297 - 10 - 276 gives a
    // right margin of 11 mm.
    labels.Margins.setRight(297 - 10 - 6 * 46.0);
    TPageSetup cards = TPageSetup::A4(false);
    // Two columns of 95 mm in the same way: 210 - 10 - 190 leaves 10 mm.
    cards.Margins.setRight(210 - 10 - 2 * 95.0);
    const QList<std::pair<const char *, TPageSetup>> previews = {
        {"order register", TPageSetup::A4()},
        {"printed order", TPageSetup::A4(false, 12.7)},
        {"invoice", TPageSetup::A4(true, 12.7)},
        {"price labels and stickers", labels},
        {"rack cards", cards},
        {"price list", TPageSetup::A4(true)},
    };
    for (const auto &[name, setup] : previews) {
        SCOPED_TRACE(name);
        TReportPage page;
        page.Setup = setup;
        page.Items << TReportItem::MakeText(QRectF(setup.Margins.left(), setup.Margins.top(), 100, 10),
                                            QStringLiteral("Анальгин"));
        TReportDocument doc;
        doc.Title = QString::fromUtf8(name);
        doc.Pages << page << page;
        Dialogs::TScriptedDialogs script;
        // Stays in place if the callback never runs, so a preview that did not open counts as a
        // problem.
        QStringList problems{QStringLiteral("not shown")};
        script.AnswerDialog([&](QDialog &dialog) {
            dialog.show();
            problems = PreviewProblems(dialog);
            return int(QDialog::Rejected);
        });
        Report::Preview(doc, nullptr, Report::PreviewSaveText | Report::PreviewSaveCsv);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
}
