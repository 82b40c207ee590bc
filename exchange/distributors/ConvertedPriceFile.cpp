/*
 * Writes a price list as semicolon-separated lines in code page 1251. Each line is put together in
 * FLine, converted into FBuffer and passed to the file writer in larger pieces. The constructor
 * writes the header, Add appends goods lines, and Save has to come last, since it writes the rest
 * of the buffer and commits the file.
 */
#include "exchange/distributors/ConvertedPriceFile.h"

#include "core/CodePage.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/NumberReader.h"
#include "core/Strings.h"

#include <QDir>
#include <cmath>
#include <stdexcept>

QString TConvertedPriceFile::Target(const QString &Folder)
{
    if (Trim(Folder).isEmpty())
        throw std::runtime_error("Не задан каталог для прайс-листа");
    return IncludeTrailingSlash(Folder) + FileName;
}

TConvertedPriceFile::TConvertedPriceFile(const QString &Folder, const QDateTime &PriceDate, QChar DecimalMark)
    : FMark(DecimalMark), FNumbers(FormatSettings()), FWriter(Target(Folder))
{
    FNumbers.DecimalSeparator = FMark;
    // The extra 4096 bytes leave room for the line that crosses the limit.
    FBuffer.reserve(BufferBytes + 4096);
    FLine = HeaderLine(PriceDate) + QStringLiteral("\r\n");
    WriteLine();
}

QString TConvertedPriceFile::HeaderLine(const QDateTime &PriceDate)
{
    const TFormatSettings &f = FormatSettings();
    return QStringLiteral("SprPrice.Comment=") + f.DateToStrZero(PriceDate.date()) + QLatin1Char(' ') +
           f.TimeToStrZero(PriceDate.time());
}

void TConvertedPriceFile::WriteLine(bool Flush)
{
    FBuffer += CodePage::ToCp1251(FLine);
    FLine.resize(0);
    if (Flush || FBuffer.size() >= BufferBytes) {
        FWriter.Write(FBuffer);
        FBuffer.resize(0);
    }
}

QString TConvertedPriceFile::Number(const QString &Text) const
{
    double value = 0;
    return ReadNumber(Text, value) ? FNumbers.MoneyToStrGeneral(value) : Trim(Text);
}

// The value trimmed, without the characters that would cut a field or a line.
void TConvertedPriceFile::Append(const QString &Field, QChar End)
{
    // Only the new field is scanned, so separators already in the line survive: "A;B" becomes "A
    // B" plus End.
    const qsizetype from = FLine.size();
    FLine += Trim(Field);
    for (qsizetype i = from; i < FLine.size(); ++i) {
        const QChar c = FLine.at(i);
        if (c == QLatin1Char(';') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            FLine[i] = QLatin1Char(' ');
    }
    FLine += End;
}

bool TConvertedPriceFile::Add(const TConvertedPriceLine &Line)
{
    // NaN is not below 0, so the finite test is needed too. Both come before FLine is touched.
    if (!std::isfinite(Line.Price) || Line.Price < 0)
        return false;
    const QChar sep = QLatin1Char(';');
    Append(Line.Code, sep);
    Append(Line.Name, sep);
    Append(Line.Manufacturer, sep);
    Append(Line.Packing, sep);
    Append(Line.Stock, sep);
    Append(FNumbers.MoneyToStrGeneral(Line.Price), sep);
    Append(Line.Vital, sep);
    Append(Line.RegistryPrice, sep);
    Append(Line.ShelfLife, sep);
    Append(Line.ManufCode, sep);
    Append(Line.Field10, sep);
    // A line has 14 fields with multiplicity, otherwise 12. The last one ends in CR instead of a
    // semicolon, and the LF follows below.
    if (Line.WithMultiplicity) {
        Append(Line.MinQuantity, sep);
        Append(Line.Multiplicity, sep);
        Append(Line.ActionID, QLatin1Char('\r'));
    } else {
        Append(Line.MinQuantity, QLatin1Char('\r'));
    }
    FLine += QLatin1Char('\n');
    WriteLine();
    ++FCount;
    return true;
}

void TConvertedPriceFile::Save()
{
    // FLine is empty here, so this only flushes the buffer, which must happen before Commit.
    WriteLine(true);
    FWriter.Commit();
}
