// Laid-out report pages saved as plain text or as CSV: the texts of each printed row (texts that
// start at the same height of a page) in their order across the page.
#pragma once
#include "core/report/ReportLayout.h"

namespace Report {

// Rows of texts, page by page, each row ordered from left to right (texts of several lines joined
// by blanks; empty texts kept, as empty cells).
QList<QStringList> TextRows(const TReportDocument &doc);
// One line per row, each text at the column its place on the page gives (2 mm a character;
// right-aligned texts end where they end on paper), at least one blank between two texts.
QStringList ExportText(const TReportDocument &doc);
// One line per row, the cells joined by Separator; a cell holding the separator, a quote or a line
// break is quoted, with its quotes doubled.
QStringList ExportCsv(const TReportDocument &doc, QChar Separator = QLatin1Char(';'));
// Writes the lines (CP1251, CR LF); false with the reason in *error when the file cannot be written.
bool SaveLines(const QStringList &lines, const QString &fileName, QString *error = nullptr);

} // namespace Report
