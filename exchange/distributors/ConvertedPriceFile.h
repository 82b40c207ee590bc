// The program's own semicolon price file ("tolvaro_convert.txt"), as every distributor module writes
// it: a dated first line, then one goods line per item (code page 1251, CR LF after every line). Each
// line is written as it is added into a new file beside the old one, which Save puts in its place.
#pragma once
#include "core/FileWriter.h"
#include "core/FormatSettings.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>

// One goods line; every text is written trimmed, with ";" and line breaks turned into blanks so
// that a value never moves the fields after it.
struct TConvertedPriceLine {
    QString Code;          // 0
    QString Name;          // 1
    QString Manufacturer;  // 2
    QString Packing;       // 3
    QString Stock;         // 4: whole number or empty
    double Price = 0;      // 5: money, rounded to the kopeck; a line without a price (NaN) is left out
    QString Vital;         // 6
    QString RegistryPrice; // 7: a number already in the file's form (see Number), or empty
    QString ShelfLife;     // 8
    QString ManufCode;     // 9
    QString Field10;       // 10
    QString MinQuantity;   // 11
    // Fields 12 (multiplicity of the order quantity) and 13 (action ID) are written only when set.
    bool WithMultiplicity = false;
    QString Multiplicity;  // 12
    QString ActionID;      // 13
};

class TConvertedPriceFile {
public:
    static inline const QString FileName = QStringLiteral("tolvaro_convert.txt");

    // Starts the file in Folder with its header line. PriceDate null: the zero date. DecimalMark: the
    // mark of every number in the file. Throws std::runtime_error when Folder is empty or the file
    // cannot be made there; the old file stays until Save.
    TConvertedPriceFile(const QString &Folder, const QDateTime &PriceDate, QChar DecimalMark);

    QChar DecimalMark() const { return FMark; }
    // The header line: "SprPrice.Comment=" + date + " " + time.
    static QString HeaderLine(const QDateTime &PriceDate);
    // Writes the line; false, and nothing written, when its price is none (not finite) or negative.
    bool Add(const TConvertedPriceLine &Line);
    // Goods lines added so far.
    int Count() const { return FCount; }
    // A money text as the file carries it: the number (digit groups dropped) rounded to the kopeck,
    // with the file's mark; "0" when empty; a text that is no number as it is, for the reader to log.
    QString Number(const QString &Text) const;
    // Writes what is left and puts the file in place of the old one; throws std::runtime_error when it
    // cannot be written. A file never saved is dropped.
    void Save();

private:
    static QString Target(const QString &Folder);
    void Append(const QString &Field, QChar End);
    // The line in FLine, in code page 1251, to the file (in pieces of about BufferBytes).
    void WriteLine(bool Flush = false);

    static constexpr qsizetype BufferBytes = 64 * 1024;
    QChar FMark;
    TFormatSettings FNumbers; // the workstation's, with the file's decimal mark
    TFileWriter FWriter;
    QString FLine;
    QByteArray FBuffer;
    int FCount = 0;
};
