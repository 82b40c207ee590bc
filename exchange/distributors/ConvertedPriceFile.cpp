#include "exchange/distributors/ConvertedPriceFile.h"

#include "core/CodePage.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/NumberReader.h"
#include "core/Strings.h"

#include <QDir>
#include <cmath>
#include <stdexcept>

TConvertedPriceFile::TConvertedPriceFile(const QDateTime &PriceDate, QChar DecimalMark)
    : FDate(PriceDate), FMark(DecimalMark), FNumbers(FormatSettings())
{
    FNumbers.DecimalSeparator = FMark;
    FText = HeaderLine() + QStringLiteral("\r\n");
}

QByteArray TConvertedPriceFile::Bytes() const
{
    return CodePage::ToCp1251(FText);
}

QString TConvertedPriceFile::HeaderLine() const
{
    const TFormatSettings &f = FormatSettings();
    return QStringLiteral("SprPrice.Comment=") + f.DateToStrZero(FDate.date()) + QLatin1Char(' ') +
           f.TimeToStrZero(FDate.time());
}

QString TConvertedPriceFile::Number(const QString &Text) const
{
    double value = 0;
    return ReadNumber(Text, value) ? FNumbers.MoneyToStrGeneral(value) : Trim(Text);
}

// The value trimmed, without the characters that would cut a field or a line.
void TConvertedPriceFile::Append(const QString &Field, QChar End)
{
    const qsizetype from = FText.size();
    FText += Trim(Field);
    for (qsizetype i = from; i < FText.size(); ++i) {
        const QChar c = FText.at(i);
        if (c == QLatin1Char(';') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            FText[i] = QLatin1Char(' ');
    }
    FText += End;
}

bool TConvertedPriceFile::Add(const TConvertedPriceLine &Line)
{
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
    if (Line.WithMultiplicity) {
        Append(Line.MinQuantity, sep);
        Append(Line.Multiplicity, sep);
        Append(Line.ActionID, QLatin1Char('\r'));
    } else {
        Append(Line.MinQuantity, QLatin1Char('\r'));
    }
    FText += QLatin1Char('\n');
    ++FCount;
    return true;
}

void TConvertedPriceFile::Save(const QString &Folder) const
{
    if (Trim(Folder).isEmpty())
        throw std::runtime_error("Не задан каталог для прайс-листа");
    const QString name = IncludeTrailingSlash(Folder) + FileName;
    const QByteArray bytes = Bytes();
    SaveFile(name, bytes);
}
