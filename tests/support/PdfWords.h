// Words of a PDF file with their boxes, as poppler's "pdftotext -bbox" finds them, and a print
// preview answered through the dialog seam by printing it into a PDF file.
#pragma once
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

class QDialog;

struct TPdfWord {
    int Page = 0; // from 1
    QString Text;
    QRectF Box;   // points, from the page's top-left corner
};

struct TPdfText {
    QList<QSizeF> Pages; // points
    QList<TPdfWord> Words;
    QString Error;       // why pdftotext gave nothing
};

TPdfText PdfWords(const QString &fileName);

// The words of Texts (split at blanks) that the PDF does not print whole, each with the pieces of it
// the PDF holds instead ("Поставщик" printed as "Поставщи" and "к"). Empty when every word is whole.
QStringList WordsNotWhole(const TPdfText &Pdf, const QStringList &Texts);

// Points from millimetres.
inline double MmToPt(double mm) { return mm * 72.0 / 25.4; }

// A handler for Dialogs::TScriptedDialogs::AnswerDialog: a QPrintPreviewDialog is printed into
// fileName as PDF and accepted (and *shown counts it); any other dialog is rejected.
std::function<int(QDialog &)> PreviewToPdf(const QString &fileName, int *shown = nullptr);
