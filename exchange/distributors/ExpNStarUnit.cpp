/*
 * Turns a delimited price list into converted price lines and writes orders as time-stamped text
 * files. ReadSettings has to run first: it settles the paths, the separator characters in Format
 * and the decimal mark, taking the last two from convert.ini or, through ReadDescription, from a
 * description file. ConvertPrice then cuts the price lines with Format, while ExportOrder writes
 * its amounts with DecimalSymbol. The decimal mark has no part in ConvertPrice, which hands price
 * texts on as they stand.
 */
#include "exchange/distributors/ExpNStarUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/LineSource.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>
#include <stdexcept>

namespace {

// ConvertPrice reads up to index 8, so a line needs nine values. The log message there spells out
// the 9 itself and has to change together with this constant.
const int PriceColumns = 9;

} // namespace

TExpNStar::TExpNStar(QObject *Parent)
    : TDistributorModule(QStringLiteral("NSTAR"), Parent), Format(QStringLiteral(";")),
      DecimalSymbol(FormatSettings().DecimalSeparator)
{
}

void TExpNStar::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    // Both values are reset before reading, so a second read keeps nothing from the first. They
    // also remain in force when LoadParamsFromINI is 1 but the description file does not exist.
    Format = QStringLiteral(";");
    DecimalSymbol = FormatSettings().DecimalSeparator;
    InPriceFile = Ini.ReadString(s, QStringLiteral("InPriceFile"), QString());
    OutOrderPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("OutOrderPath"), QString()));
    ParamsINIFile = Ini.ReadString(s, QStringLiteral("ParamsINIFile"), QString());
    LoadParamsFromINI = Ini.ReadInteger(s, QStringLiteral("LoadParamsFromINI"), 0);
    // Format and DecimalSymbol of convert.ini count only at 0. At 1 the description file supplies
    // them; another number reads neither source and leaves the defaults set above.
    if (LoadParamsFromINI == 0) {
        Format = Ini.ReadString(s, QStringLiteral("Format"), QStringLiteral(";"));
        const QString mark = Ini.ReadString(s, QStringLiteral("DecimalSymbol"), QStringLiteral("."));
        // Just the first character is used. The emptiness test has to come first because at(0)
        // needs a character to return.
        DecimalSymbol = mark.isEmpty() ? QLatin1Char('.') : mark.at(0);
    }
    // The default description lies beside the price file: "D:/in/price.txt" gives
    // "D:/in/Schema.ini". Without a slash lastIndexOf returns -1, left(0) is empty and the name
    // stays a bare "Schema.ini".
    if (ParamsINIFile.isEmpty())
        ParamsINIFile = InPriceFile.left(InPriceFile.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("Schema.ini");
    if (LoadParamsFromINI == 1 && QFileInfo(ParamsINIFile).isFile())
        ReadDescription();
}

// The price file's section of the description: the delimiters inside "Delimited(...)" and the
// decimal mark.
void TExpNStar::ReadDescription()
{
    const TIniFile ini(ParamsINIFile);
    // The section is named after the price file without its folder, so "D:/in/price.txt" is looked
    // up under [price.txt]. Renaming the price file therefore needs a matching section.
    const QString section = QFileInfo(InPriceFile).fileName();
    const QString format = Trim(ini.ReadString(section, QStringLiteral("Format"), QStringLiteral("Delimited(;)")));
    const qsizetype open = format.indexOf(QLatin1Char('('));
    const qsizetype close = format.indexOf(QLatin1Char(')'));
    // In "Delimited(;)" the parentheses stand at 9 and 11, so mid(10, 1) yields ";". A text
    // without such a pair, or with nothing between them, leaves Format empty, which ConvertPrice
    // later refuses with an exception.
    Format = open >= 0 && close > open ? format.mid(open + 1, close - open - 1) : QString();
    const QString mark = Trim(ini.ReadString(section, QStringLiteral("DecimalSymbol"), QString()));
    // A description without a decimal mark keeps the workstation's mark that ReadSettings put in
    // beforehand.
    if (!mark.isEmpty())
        DecimalSymbol = mark.at(0);
}

QString TExpNStar::OrderFileName(const QDateTime &Time) const
{
    // 5 March 2024, 14:07:09 becomes "240305140709.zak". The name is exact to the second, so two
    // orders within one second get the same one; ExportOrder therefore passes it through
    // FreeFileName.
    return OutOrderPath + Time.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".zak");
}

bool TExpNStar::ExportOrder(TOrder &Order)
{
    // The lambda returns the text lines and reports the target file through its FileName
    // parameter; WriteOrderFile does the rest. The name is chosen after the lines are built, so
    // its time is that of the finished text.
    return WriteOrderFile(Order, TOrderFileNaming::InSuccessLine, [&](QString &FileName) {
        LogOrderTarget(OutOrderPath, OutOrderPath);
        LogSetting(QStringLiteral("Десятичный разделитель"), QStringLiteral("DecimalSymbol"), DecimalSymbol);
        // The order's own number format; the workstation's stays as it is.
        TFormatSettings numbers = FormatSettings();
        numbers.DecimalSeparator = DecimalSymbol;
        // Five blanks part name, price, quantity and amount, while code and name each follow a
        // single blank. Nothing is padded to a width, so the columns do not line up from one line
        // to the next.
        const QString blanks(5, QLatin1Char(' '));
        const int n = int(Order.Lines.size());
        // The maximum is the last index: three lines give a maximum of 2 and positions 0, 1 and 2.
        DoProgress(n - 1, 0);
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            lines << QLatin1Char(' ') + OneLine(Trim(s.GoodsCode)) + QLatin1Char(' ') + OneLine(Trim(s.GoodsName)) +
                         blanks + numbers.MoneyToStrGeneral(s.Price) + blanks + QString::number(s.Quantity) + blanks +
                         numbers.MoneyToStrGeneral(LineAmount(s.Quantity, s.Price));
            DoProgress(n - 1, i);
        }
        FileName = FreeFileName(OrderFileName(QDateTime::currentDateTime()));
        return lines;
    });
}

void TExpNStar::LogPriceDetails()
{
    TDistributorModule::LogPriceDetails();
    LogSetting(QStringLiteral("Формат прайс-листа"), QStringLiteral("Format"), Format);
    LogSetting(QStringLiteral("Десятичный разделитель"), QStringLiteral("DecimalSymbol"), DecimalSymbol);
}

void TExpNStar::ConvertPrice(TConvertedPriceFile &File)
{
    // A description that cannot cut a line into its columns converts nothing.
    if (Format.isEmpty())
        throw std::runtime_error("В описании прайс-листа не задан разделитель полей (" + ParamsINIFile.toStdString() + ")");
    // Each character of Format separates fields, so a letter or digit among them would cut names,
    // codes and prices apart. The check runs before the first line is read, so nothing has been
    // added to File when it throws.
    for (const QChar c : Format)
        if (c.isLetterOrNumber())
            throw std::runtime_error(("Разделитель полей прайс-листа не годится: " + Format).toStdString());

    ForEachPriceLine([&](const QString &line, int) {
        const QStringList items = SplitString(line, Format);
        // A short line is logged and skipped, and the conversion goes on with the next one. A line
        // that is long enough but has no code in items[4] is dropped without a message.
        if (items.size() < PriceColumns) {
            DoLog(QStringLiteral("Количество значений в строке меньше 9 ( ") + line + QStringLiteral(" )"), false, true,
                  0);
        } else if (!Trim(items[4]).isEmpty()) {
            TConvertedPriceLine out;
            out.Code = Trim(items[4]);
            out.Name = CharsToSpaces(items[0], QStringLiteral(";"));
            out.Manufacturer = CharsToSpaces(items[1], QStringLiteral(";"));
            out.Packing = LeadingDigits(items[6]);
            out.Stock = LeadingDigits(items[3]);
            out.Price = ApplyMargin(items[2], line);
            out.RegistryPrice = File.Number(Trim(items[5]));
            out.ShelfLife = Trim(items[8]);
            // The flag goes with Multiplicity, which this price list supplies in its eighth
            // column.
            out.WithMultiplicity = true;
            out.Multiplicity = LeadingDigits(items[7]);
            File.Add(out);
        }
    });
}
