/*
 * Converts a delimited price list and writes orders either as a quoted CSV form or as plain code
 * and quantity lines. ReadSettings decides where paths, separators and formats come from:
 * convert.ini, or the INI file of the distributor's program, which also forces format 0 for both
 * directions. ExportOrder and ConvertPrice then work from those fields, so the settings must be
 * read first. File writing, line reading and the limits on line errors come from
 * TDistributorModule.
 */
#include "exchange/distributors/ExpAHOLDINGUnit.h"

#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>
#include <stdexcept>

namespace {

// Numbers are quoted like the rest, so a decimal comma stays inside its field: 1 and 12,50 give
// "1","12,50".
QString CsvLine(const QStringList &Fields)
{
    QStringList quoted;
    for (const QString &f : Fields)
        quoted << TDistributorModule::Quoted(f);
    return quoted.join(QLatin1Char(','));
}

// Only the first character of a longer value counts.
QChar SeparatorChar(const QString &Value, QChar Default)
{
    return Value.isEmpty() ? Default : Value.at(0);
}

// Holds the column number and nothing of the line, which makes it fit to be a Kind for
// LogLineError.
QString ColumnMissing(int Column)
{
    return QStringLiteral("Нет столбца ") + QString::number(Column);
}

} // namespace

TExpAHOLDING::TExpAHOLDING(QObject *Parent) : TDistributorModule(QStringLiteral("AHOLDING"), Parent) {}

void TExpAHOLDING::ReadSeparators(const TIniFile &Ini, const QString &Section, const QString &Separator,
                                  const QString &CostSeparator, const QString &QuoteChar)
{
    // Trimmed first, so a value made of blanks alone counts as empty and gives the comma.
    impSeparator = SeparatorChar(Trim(Ini.ReadString(Section, Separator, QString())), QLatin1Char(','));
    impCostSeparator = SeparatorChar(Trim(Ini.ReadString(Section, CostSeparator, QString())), QLatin1Char(','));
    impXXXSeparator = SeparatorChar(Ini.ReadString(Section, QuoteChar, QString()), QLatin1Char('"'));
}

void TExpAHOLDING::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), QString()));
    ParamsINIFile = Ini.ReadString(s, QStringLiteral("ParamsINIFile"), QString());
    LoadParamsFromINI = Ini.ReadInteger(s, QStringLiteral("LoadParamsFromINI"), 0);
    FormatPrice = Ini.ReadInteger(s, QStringLiteral("FormatPrice"), 1);
    FormatOrder = Ini.ReadInteger(s, QStringLiteral("FormatOrder"), 1);
    if (LoadParamsFromINI == 0) {
        OutOrderPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("OutOrderPath"), QString()));
        InPriceFile = Ini.ReadString(s, QStringLiteral("InPriceFile"), QString());
        ReadSeparators(Ini, s, QStringLiteral("impSeparator"), QStringLiteral("impCostSeparator"),
                       QStringLiteral("impXXXSeparator"));
    }
    if (ParamsINIFile.isEmpty())
        ParamsINIFile = ProgramPath + QStringLiteral("Bin/Connect.ini");
    // In mode 1 without the program's INI file, the paths and separators keep the values they had
    // and the formats stay as convert.ini gave them.
    if (LoadParamsFromINI != 1 || !QFileInfo(ParamsINIFile).isFile())
        return;
    TIniFile program(ParamsINIFile);
    const QString e = QStringLiteral("Export");
    OutOrderPath = IncludeTrailingSlash(program.ReadString(e, QStringLiteral("ImportOrderDir"), QString()));
    InPriceFile = IncludeTrailingSlash(program.ReadString(e, QStringLiteral("ExportPriceOrderDir"), QString())) +
                  QStringLiteral("price.csv");
    ReadSeparators(program, e, QStringLiteral("Separator"), QStringLiteral("CostSeparator"),
                   QStringLiteral("XXXSeparator"));
    // Overrides what convert.ini said, so with the program's own settings the price list is read
    // in layout 0 and the order goes out as order.csv.
    FormatPrice = 0;
    FormatOrder = 0;
    // The program exports its price list and takes orders by itself. A file that cannot be written
    // fails the settings after the rest is read.
    if (program.ReadInteger(e, QStringLiteral("AutoExpPlImpOrd"), 0) == 0) {
        program.WriteInteger(e, QStringLiteral("AutoExpPlImpOrd"), 1);
        program.UpdateFile();
    }
}

// Nine lines come before the goods, the blank one and the column headings included, and one total
// line follows: an order of 3 goods gives 13 lines. Payer and consignee are both the order's
// PointName.
QStringList TExpAHOLDING::OrderCsv(const TOrder &Order) const
{
    const TFormatSettings &fs = FormatSettings();
    const QString point = OneLine(Order.PointName);
    QStringList lines{Quoted(QStringLiteral("Заказ")),
                      Quoted(QStringLiteral("Плательщик:") + point),
                      Quoted(QStringLiteral("Грузополучатель:") + point),
                      Quoted(QStringLiteral("Дата заказа: ") + fs.DateToStrZero(Order.DocDate) +
                             QStringLiteral("г. ( по прайс-листу от ") + fs.DateToStrZero(Order.PriceDate) +
                             QStringLiteral("г. )")),
                      Quoted(QStringLiteral("Дата доставки:")),
                      Quoted(QStringLiteral("Цена:")),
                      Quoted(QStringLiteral("Сообщение:") + OneLine(Order.Comment)),
                      QString(),
                      CsvLine({QStringLiteral("№"), QStringLiteral("Название препарата"),
                               QStringLiteral("Название производителя"), QStringLiteral("Количество"),
                               QStringLiteral("Цена"), QStringLiteral("Сумма")})};
    const int n = int(Order.Lines.size());
    for (int i = 0; i < n; ++i) {
        const TOrderStr &s = *Order.Lines[i];
        // OneLine matters here because a line break inside a name would split the row in two.
        lines << CsvLine({QString::number(i + 1), OneLine(Trim(s.GoodsName)), OneLine(Trim(s.ManufName)),
                          QString::number(s.Quantity), fs.MoneyToStrGeneral(s.Price), fs.MoneyToStrGeneral(s.Sum)});
        // The maximum is the last index, so 5 goods report positions 0 to 4 out of 4.
        DoProgress(n - 1, i);
    }
    // The empty fields keep the total in the sixth column, under the line sums.
    lines << CsvLine({QString(), QStringLiteral("Итого: "), QString(), QString(), QString(),
                      fs.MoneyToStrGeneral(Order.TotalSum)});
    return lines;
}

// No heading and no total: each line is the goods code, a tab and the quantity.
QStringList TExpAHOLDING::OrderText(const TOrder &Order) const
{
    QStringList lines;
    const int n = int(Order.Lines.size());
    for (int i = 0; i < n; ++i) {
        const TOrderStr &s = *Order.Lines[i];
        lines << OneLine(Trim(s.GoodsCode)) + QLatin1Char('\t') + QString::number(s.Quantity);
        DoProgress(n - 1, i);
    }
    return lines;
}

bool TExpAHOLDING::ExportOrder(TOrder &Order)
{
    return WriteOrderFile(Order, TOrderFileNaming::None, [&](QString &FileName) {
        LogPath(QStringLiteral("Каталог заказов"), OutOrderPath, QFileInfo(OutOrderPath).isDir());
        DoProgress(int(Order.Lines.size()) - 1, 0);
        // The name depends on the format alone, so each export replaces the file of the one
        // before. With an empty OutOrderPath the bare name is relative, SaveOrderFile throws and
        // the export is logged as failed.
        FileName = OutOrderPath + (FormatOrder == 0 ? QStringLiteral("order.csv") : QStringLiteral("oahold.txt"));
        return FormatOrder == 0 ? OrderCsv(Order) : OrderText(Order);
    });
}

// Replaces the base version without calling it, which is why the margin and the price file are
// logged again here.
void TExpAHOLDING::LogPriceDetails()
{
    // The brackets make a blank or a tab visible in the log; a null character shows as [].
    const auto bracketed = [](QChar C) { return QLatin1Char('[') + CharText(C) + QLatin1Char(']'); };
    LogSetting(QStringLiteral("Настройки из INI-файла программы"), QStringLiteral("LoadParamsFromINI"),
               QString::number(LoadParamsFromINI));
    LogSetting(QStringLiteral("Наценка"), QStringLiteral("Margin"), FormatSettings().FloatToStrGeneral(Margin));
    LogSetting(QStringLiteral("Формат прайс-листа"), QStringLiteral("FormatPrice"), QString::number(FormatPrice));
    LogSetting(QStringLiteral("Формат заказа"), QStringLiteral("FormatOrder"), QString::number(FormatOrder));
    LogPath(QStringLiteral("Каталог программы"), ProgramPath, QFileInfo(ProgramPath).isDir());
    // Only a module that takes its settings from the program's INI looks for it.
    if (LoadParamsFromINI == 1)
        LogPath(QStringLiteral("INI-файл программы"), ParamsINIFile, QFileInfo(ParamsINIFile).isFile());
    LogPath(QStringLiteral("Файл прайс-листа"), InPriceFile, QFileInfo(InPriceFile).isFile());
    LogSetting(QStringLiteral("Разделитель полей"), QStringLiteral("Separator"), bracketed(impSeparator));
    LogSetting(QStringLiteral("Разделитель дробной части цены"), QStringLiteral("CostSeparator"),
               bracketed(impCostSeparator));
    LogSetting(QStringLiteral("Кавычки"), QStringLiteral("QuoteChar"), bracketed(impXXXSeparator));
}

void TExpAHOLDING::ConvertPrice(TConvertedPriceFile &File)
{
    // Columns after the price: registry price, then per layout.
    const bool layout0 = FormatPrice == 0;
    // Layout 0 has one more column, at 7, which moves shelf life from 7 to 8 and the minimum
    // quantity from 8 to 9.
    const int lifeColumn = layout0 ? 8 : 7;
    const int minColumn = layout0 ? 9 : 8;
    const QString lifeLabel = QStringLiteral(" Срок годности (") + QString::number(lifeColumn) + QStringLiteral(") ( ");
    const QString minLabel = QStringLiteral(" Мин. партия тов (") + QString::number(minColumn) + QStringLiteral(") ( ");
    // ReadSettings can return without reading any separators; null characters then fall back to
    // the defaults that ReadSeparators uses.
    const QChar separator = impSeparator.isNull() ? QLatin1Char(',') : impSeparator;
    const QChar quote = impXXXSeparator.isNull() ? QLatin1Char('"') : impXXXSeparator;
    ForEachPriceLine([&](const QString &line, int lineNo) {
        if (lineNo == 1)
            return;
        const QStringList items = SplitDelimited(line, separator, quote);
        // A column the line lacks: logged, then empty.
        const auto optional = [&](int column, const QString &label) {
            if (column < items.size())
                return Trim(items[column]);
            // The Kind names just the column, so lines lacking the same column count together,
            // while the message still shows the line itself.
            LogLineError(ColumnMissing(column), ColumnMissing(column) + label + line + QStringLiteral(" )"));
            return QString();
        };
        // Columns count from 0, so the number of items is also the index of the first one missing:
        // a line of 2 items reports column 2.
        if (items.size() < 3) {
            LogLineError(ColumnMissing(int(items.size())),
                         ColumnMissing(int(items.size())) + QStringLiteral(" ( ") + line + QStringLiteral(" )"));
            return;
        }
        const QString packing = optional(3, QStringLiteral(" Количество в упаковке (3) ( "));
        if (items.size() < 6) {
            // With 3 items the call above has already reported column 3, so this names 4; with 5
            // items it names 5.
            const QString missing = ColumnMissing(qMax(4, int(items.size())));
            LogLineError(missing, missing + QStringLiteral(" ( ") + line + QStringLiteral(" )"));
            return;
        }
        TConvertedPriceLine out;
        out.Code = items[0];
        out.Name = CharsToSpaces(items[1], QStringLiteral(";"));
        out.Manufacturer = CharsToSpaces(items[2], QStringLiteral(";"));
        out.Packing = packing;
        out.Stock = LeadingDigits(items[4]);
        // An unreadable or negative price comes back as NaN and is passed on to File, which leaves
        // that line out.
        out.Price = ApplyMargin(Trim(items[5]), line);
        // The registry price is taken without the margin.
        out.RegistryPrice = File.Number(optional(6, QStringLiteral(" Цена гос. реестра (6)( ")));
        // The value is dropped; the call is there to log a line that lacks column 7.
        if (layout0)
            optional(7, QStringLiteral(" ( "));
        out.ShelfLife = optional(lifeColumn, lifeLabel);
        // Missing columns at the end do not stop a line: in layout 0 one with 7 items reports
        // columns 7, 8 and 9 and is still added, with shelf life empty.
        out.MinQuantity = LeadingDigits(optional(minColumn, minLabel));
        out.WithMultiplicity = true;
        File.Add(out);
    });
}
