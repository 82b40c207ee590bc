/*
 * Turns laid-out pages back into rows of text and writes them as aligned plain text or as CSV.
 * PlacedRows does the shared work: it collects the text items of each page and groups them by
 * height. ExportText then derives character columns from the positions in millimetres, while
 * ExportCsv uses only the order of the cells. SaveLines stores the result of either.
 */
#include "core/report/ReportExport.h"

#include "core/TextLines.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr double RowTolerance = 0.5; // mm: texts starting this close in height share a row
constexpr double CharWidth = 2.0;    // mm a character of the plain text

struct TPlaced {
    QString Text;
    QRectF Rect;
    Qt::Alignment Align;
};

// Rows never span two pages, since each page is sorted and grouped by itself. Both sorts are
// stable, so texts at equal positions keep the order of the page's items.
QList<QList<TPlaced>> PlacedRows(const TReportDocument &doc)
{
    QList<QList<TPlaced>> rows;
    for (int p = 0; p < doc.PageCount(); ++p) {
        const TReportPage page = doc.Page(p);
        QList<TPlaced> texts;
        for (const TReportItem &item : page.Items)
            if (item.Type == TReportItem::Kind::Text)
                texts.append({QString(item.Text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed(), item.Rect,
                              item.Align});
        std::stable_sort(texts.begin(), texts.end(),
                         [](const TPlaced &a, const TPlaced &b) { return a.Rect.top() < b.Rect.top(); });
        for (int i = 0; i < texts.size();) {
            int j = i + 1;
            // The distance is taken from the row's first text, not from the previous one, so a row
            // cannot creep downwards: tops of 10.0, 10.4 and 10.8 give a row of two, and the third
            // starts another.
            while (j < texts.size() && texts[j].Rect.top() - texts[i].Rect.top() <= RowTolerance)
                ++j;
            QList<TPlaced> row = texts.mid(i, j - i);
            std::stable_sort(row.begin(), row.end(),
                             [](const TPlaced &a, const TPlaced &b) { return a.Rect.left() < b.Rect.left(); });
            rows.append(row);
            i = j;
        }
    }
    return rows;
}

// A cell such as a"b becomes "a""b"; one without special characters is returned as it is.
QString CsvCell(const QString &text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

namespace Report {

QList<QStringList> TextRows(const TReportDocument &doc)
{
    QList<QStringList> rows;
    for (const QList<TPlaced> &row : PlacedRows(doc)) {
        QStringList texts;
        for (const TPlaced &p : row)
            texts << p.Text;
        rows << texts;
    }
    return rows;
}

QStringList ExportText(const TReportDocument &doc)
{
    // The left margin of the first page is column 0 for every page; a document without pages has
    // none to ask.
    const double left = doc.PageCount() == 0 ? 0 : doc.PageSetup(0).Margins.left();
    QStringList lines;
    for (const QList<TPlaced> &row : PlacedRows(doc)) {
        QString line;
        for (const TPlaced &p : row) {
            if (p.Text.isEmpty())
                continue;
            const int length = int(p.Text.size());
            // With a margin of 10 mm, a text starting at 50 mm goes to column 20. A right-aligned
            // one of 5 characters ending at 90 mm starts at 40 - 5 = 35.
            int column = qRound((p.Rect.left() - left) / CharWidth);
            if (p.Align & Qt::AlignRight)
                column = qRound((p.Rect.right() - left) / CharWidth) - length;
            else if (p.Align & Qt::AlignHCenter)
                column = qRound((p.Rect.center().x() - left) / CharWidth) - length / 2;
            // A text that would run into the one before is pushed right past one blank, and one
            // left of the margin starts at 0.
            column = qMax(column, line.isEmpty() ? 0 : int(line.size()) + 1);
            line = line.leftJustified(column, QLatin1Char(' ')) + p.Text;
        }
        lines << line;
    }
    return lines;
}

QStringList ExportCsv(const TReportDocument &doc, QChar Separator)
{
    QStringList lines;
    for (const QStringList &row : TextRows(doc)) {
        QStringList cells;
        for (const QString &text : row)
            cells << CsvCell(text, Separator);
        lines << cells.join(Separator);
    }
    return lines;
}

bool SaveLines(const QStringList &lines, const QString &fileName, QString *error)
{
    // Failures arrive as exceptions from SaveTextLines and end here as a return value; the reason
    // is dropped when error is null.
    try {
        SaveTextLines(fileName, lines);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace Report
