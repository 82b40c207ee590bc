#include "support/PdfWords.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QXmlStreamReader>

TPdfText PdfWords(const QString &fileName)
{
    TPdfText out;
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), fileName, QStringLiteral("-")});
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
            word.Page = int(out.Pages.size());
            word.Box = QRectF(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            word.Text = xml.readElementText();
            out.Words << word;
        }
    }
    if (xml.hasError())
        out.Error = QStringLiteral("pdftotext output: ") + xml.errorString();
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
        emit preview->paintRequested(&printer);
        return int(QDialog::Accepted);
    };
}
