#include "exchange/distributors/ConvertedPriceFile.h"

#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "core/HelperRoutines.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>

namespace {

// The value trimmed, without the characters that would cut a field or a line.
QString Clean(const QString &S)
{
    QString s = Trim(S);
    for (QChar &c : s)
        if (c == QLatin1Char(';') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return s;
}

} // namespace

TConvertedPriceFile::TConvertedPriceFile(const QDateTime &PriceDate, QChar DecimalMark)
    : FDate(PriceDate), FMark(DecimalMark)
{
    FBytes = CodePage::ToCp1251(HeaderLine() + QStringLiteral("\r\n"));
}

QString TConvertedPriceFile::HeaderLine() const
{
    const TFormatSettings &f = FormatSettings();
    return QStringLiteral("SprPrice.Comment=") + f.DateToStrZero(FDate.date()) + QLatin1Char(' ') +
           f.TimeToStrZero(FDate.time());
}

QString TConvertedPriceFile::Number(const QString &Text) const
{
    return NormalizeNumber(Text, FMark);
}

void TConvertedPriceFile::Append(const QString &Field, bool Separator)
{
    FBytes += CodePage::ToCp1251(Clean(Field));
    FBytes += Separator ? ';' : '\r';
    if (!Separator)
        FBytes += '\n';
}

void TConvertedPriceFile::Add(const TConvertedPriceLine &Line)
{
    TFormatSettings number = FormatSettings();
    number.DecimalSeparator = FMark;
    Append(Line.Code, true);
    Append(Line.Name, true);
    Append(Line.Manufacturer, true);
    Append(Line.Packing, true);
    Append(Line.Stock, true);
    Append(number.FloatToStrGeneral(Line.Price), true);
    Append(Line.Vital, true);
    Append(Line.RegistryPrice, true);
    Append(Line.ShelfLife, true);
    Append(Line.ManufCode, true);
    Append(Line.Field10, true);
    Append(Line.MinQuantity, false);
    ++FCount;
}

void TConvertedPriceFile::Save(const QString &Folder) const
{
    if (Trim(Folder).isEmpty())
        throw std::runtime_error("Не задан каталог для прайс-листа");
    const QString name = IncludeTrailingSlash(Folder) + FileName;
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(FBytes) != FBytes.size() || !file.commit())
        throw std::runtime_error(
            (QStringLiteral("Ошибка записи файла ") + QDir::toNativeSeparators(name) + QStringLiteral(": ") +
             file.errorString())
                .toStdString());
}
