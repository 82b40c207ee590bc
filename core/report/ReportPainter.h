// Painting laid-out report pages: any paint device, a printer, a PDF file, the print preview.
#pragma once
#include "core/report/ReportLayout.h"

class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace Report {

// Paints one page with the painter's device coordinates (the page's top-left corner at the origin).
void PaintPage(QPainter &painter, const TReportPage &page);
// Paints the pages on a device: a paged device (printer, PDF writer) gets every page from
// fromPage to toPage (1-based, 0 = to the end), each on its own sheet; any other device
// (an image, a widget) gets the page fromPage. False when painting cannot start.
bool Paint(const TReportDocument &doc, QPaintDevice &device, int fromPage = 1, int toPage = 0);
// Prints on a printer (its page range honoured); the printer is set to the report's paper.
bool Print(const TReportDocument &doc, QPrinter &printer);
// Writes a PDF file; false with a message in error when the file cannot be written.
bool WritePdf(const TReportDocument &doc, const QString &fileName, QString *error = nullptr);
// What a preview offers besides printing: saving the report as plain text, as CSV with ";".
enum TPreviewSave { PreviewSaveNone = 0, PreviewSaveText = 1, PreviewSaveCsv = 2 };
// Shows the print preview (through Dialogs::Exec); returns the dialog's result. The save actions
// (objects "SaveText" and "SaveCsv" on its tool bar) ask for the file through the dialog seam.
int Preview(const TReportDocument &doc, QWidget *parent = nullptr, int save = PreviewSaveNone);

} // namespace Report
