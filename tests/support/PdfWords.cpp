/*
 * Reads a PDF back as words with boxes by running pdftotext and parsing its XML, and compares
 * those words with expected texts. PreviewToPdf makes such a PDF from a print preview, PdfWords
 * reads it, and WordsNotWhole names the words that were split or lost. Read errors are returned in
 * the Error field, so callers must look there first.
 */
#include "support/PdfWords.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

TPdfText PdfWords(const QString &fileName)
{
    TPdfText out;
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), fileName, QStringLiteral("-")});
    // Also false when pdftotext could not be started; the prefix keeps Error from being empty even
    // without any error output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        out.Error = QStringLiteral("pdftotext: ") + QString::fromUtf8(process.readAllStandardError());
        return out;
    }
    QXmlStreamReader xml(process.readAllStandardOutput());
    auto number = [&xml](const char *name) { return xml.attributes().value(QLatin1String(name)).toDouble(); };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            out.Pages << QSizeF(number("width"), number("height"));
        } else if (xml.name() == QLatin1String("word")) {
            TPdfWord word;
            // A page is added before its words are met, so the count so far is the page number,
            // starting at 1.
            word.Page = int(out.Pages.size());
            // The box must be read before readElementText, which moves the reader past the start
            // tag and its attributes.
            word.Box = QRectF(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            word.Text = xml.readElementText();
            out.Words << word;
        }
    }
    if (xml.hasError())
        out.Error = QStringLiteral("pdftotext output: ") + xml.errorString();
    return out;
}

QStringList WordsNotWhole(const TPdfText &Pdf, const QStringList &Texts)
{
    QStringList printed;
    for (const TPdfWord &w : Pdf.Words)
        printed << w.Text;
    QStringList missing;
    for (const QString &text : Texts)
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const qsizetype at = printed.indexOf(word);
            if (at >= 0)
                printed.removeAt(at);
            else
                missing << word;
        }
    QStringList out;
    // Done after all whole words are taken out, so pieces come from the leftovers only. The
    // ellipsis is removed before the search: "Постав…" counts as a piece of "Поставщик".
    for (const QString &word : std::as_const(missing)) {
        QStringList pieces;
        for (const QString &p : std::as_const(printed))
            if (p.size() < word.size() && word.contains(QString(p).remove(QChar(0x2026))))
                pieces << p;
        out << word + QStringLiteral(" printed as ") + (pieces.isEmpty() ? QStringLiteral("nothing") : pieces.join(QLatin1Char('|')));
    }
    return out;
}

std::function<int(QDialog &)> PreviewToPdf(const QString &fileName, int *shown)
{
    return [fileName, shown](QDialog &dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
        if (!preview)
            return int(QDialog::Rejected);
        if (shown)
            ++*shown;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fileName);
        // Emitting the signal makes the connected painting code draw straight into the PDF
        // printer, without the dialog being shown by this handler.
        emit preview->paintRequested(&printer);
        return int(QDialog::Accepted);
    };
}
