/*
 * Exchanges orders and prices as delimited text whose columns are set by field lists in the
 * settings, not fixed in the code. ReadSettings settles the data folder first and then fills the
 * layout fields through ReadLayouts: names with exp describe the price file, those with imp the
 * order. ExportOrder checks its list with OrderFieldNames and asks GetFieldValue for the values of
 * a line. ConvertPrice maps names to positions with PriceColumns and then picks the values by
 * name. A list without its required names throws before a line is written or converted.
 */
#include "exchange/distributors/ExpKATRENUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/RegistryStore.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>
#include <QSet>
#include <stdexcept>

namespace {

const QString Common = QStringLiteral("COMMON");

// First character of a trimmed value; Default for a missing or blank one.
QChar Delimiter(const QString &Value, QChar Default)
{
    // Blanks around the value are dropped first, so a comma between two blanks gives the comma,
    // and a blank itself cannot be set as a delimiter.
    const QString s = Trim(Value);
    return s.isEmpty() ? Default : s.at(0);
}

const QStringList &OrderNames()
{
    // A name accepted here needs a branch in GetFieldValue to carry a value; ITEMID has none and
    // leaves its column empty.
    static const QStringList names{QStringLiteral("GOODID"),   QStringLiteral("VENDORID"), QStringLiteral("ITEMID"),
                                   QStringLiteral("LIFETIME"), QStringLiteral("PRICE"),    QStringLiteral("AMOUNT")};
    return names;
}

// Columns of the price file that are read; the second row is read and goes nowhere.
const QStringList &PriceNames()
{
    // A name listed here counts towards the number of values a line must have, even if
    // ConvertPrice takes nothing from it. The fields GOODID;GOOD;PRICE;COLD make four values the
    // minimum because of COLD; an unlisted name in the last place would leave it at three.
    static const QStringList names{
        QStringLiteral("GOODID"),         QStringLiteral("GOOD"),           QStringLiteral("VENDOR"),
        QStringLiteral("MAXPACK"),        QStringLiteral("REST"),           QStringLiteral("PRICE"),
        QStringLiteral("REESTR"),         QStringLiteral("LIFETIME"),       QStringLiteral("VENDORID"),
        QStringLiteral("MINPACK"),        QStringLiteral("SALEBYAMOUNT"),
        QStringLiteral("ITENID"),         QStringLiteral("INCOMING"),       QStringLiteral("NDS"),
        QStringLiteral("GOODGROUP"),      QStringLiteral("GOODGROUPINDEX"), QStringLiteral("SALEGROUP"),
        QStringLiteral("SALEGROUPINDEX"), QStringLiteral("COLD"),           QStringLiteral("GLASS"),
        QStringLiteral("VITAL"),          QStringLiteral("GI_ACTION"),      QStringLiteral("GI_CONTENT"),
        QStringLiteral("GI_INDICATION"),  QStringLiteral("GI_SYNONYM")};
    return names;
}

// The comparison is case-sensitive, so Names has to come from FieldNames, which upper-cases it.
// List is the Russian word that tells in the message which list is meant.
void Require(const QStringList &Names, const QString &Name, const char *List)
{
    if (!Names.contains(Name))
        throw std::runtime_error((QStringLiteral("В списке полей ") + QString::fromUtf8(List) + QStringLiteral(" нет поля ") +
                                  Name)
                                     .toStdString());
}

} // namespace

TExpKATREN::TExpKATREN(QObject *Parent) : TDistributorModule(QStringLiteral("KATREN"), Parent) {}

void TExpKATREN::ReadLayouts(const TIniFile &Ini, const QString &Export, const QString &Import, const QString &Folder)
{
    expOEMConvert = Ini.ReadInteger(Export, QStringLiteral("OEMConvert"), 0);
    // A missing delimiter falls back to a point or a vertical bar, so none of the four is null
    // once this method has run.
    expDecimalDelimiter = Delimiter(Ini.ReadString(Export, QStringLiteral("DecimalDelimiter"), QString()), QLatin1Char('.'));
    expFieldDelimiter = Delimiter(Ini.ReadString(Export, QStringLiteral("FieldDelimiter"), QString()), QLatin1Char('|'));
    expDateFormat = Trim(Ini.ReadString(Export, QStringLiteral("DateFormat"), QString()));
    expFields = Trim(Ini.ReadString(Export, QStringLiteral("Fields"), QString()));
    InPriceFile = Trim(Ini.ReadString(Export, QStringLiteral("FileName"), QString()));
    expFileFormat = Trim(Ini.ReadString(Export, QStringLiteral("FileFormat"), QStringLiteral("TXT")));
    impDecimalDelimiter = Delimiter(Ini.ReadString(Import, QStringLiteral("DecimalDelimiter"), QString()), QLatin1Char('.'));
    impFieldDelimiter = Delimiter(Ini.ReadString(Import, QStringLiteral("FieldDelimiter"), QString()), QLatin1Char('|'));
    impFields = Ini.ReadString(Import, QStringLiteral("Fields"), QString());
    // The comment file lies in the order's folder whatever the settings name.
    const QString comment = Trim(Ini.ReadString(Import, QStringLiteral("CommentFile"), QString()));
    const QString base = SafeBaseName(comment);
    // Filled only when the base name differs from the configured text, and ExportOrder then warns
    // about it. Otherwise it is cleared, so a warning does not outlive the settings that caused
    // it.
    FRefusedCommentFile = base == comment ? QString() : comment;
    const QString folder = IncludeTrailingSlash(Folder);
    impCommentFile = folder + base;
    OutOrderFile = folder + QStringLiteral("query.txt");
}

void TExpKATREN::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    DateDir = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("DateDir"), QString()));
    ParamsINIFile = Ini.ReadString(s, QStringLiteral("ParamsINIFile"), QString());
    LoadParamsFromINI = Ini.ReadInteger(s, QStringLiteral("LoadParamsFromINI"), 0);
    // 0 takes the layouts from convert.ini, 1 from the program's INI further down. With another
    // number, or with 1 and no such INI file, no layout is read at all.
    if (LoadParamsFromINI == 0)
        ReadLayouts(Ini, s, s, Ini.ReadString(s, QStringLiteral("AutoImportDir"), QString()));
    // The registry is asked only when the configured folder does not exist, and its value is taken
    // without a second check. If the key cannot be opened, the configured text stays. This comes
    // before the lines below because they derive the default INI path and the fallback order
    // folder from DateDir.
    if (!QFileInfo(DateDir).isDir()) {
        TRegistryStore reg;
        if (reg.OpenKey(RegistryKey, true)) {
            DateDir = IncludeTrailingSlash(reg.ReadString(QStringLiteral("data")));
            reg.CloseKey();
        }
    }
    if (ParamsINIFile.isEmpty())
        ParamsINIFile = DateDir + QStringLiteral("exchange.ini");
    if (LoadParamsFromINI != 1 || !QFileInfo(ParamsINIFile).isFile())
        return;
    TIniFile program(ParamsINIFile);
    const QString folder = Trim(program.ReadString(Common, QStringLiteral("AutoImportDir"), QString()));
    ReadLayouts(program, QStringLiteral("export"), QStringLiteral("import"), folder.isEmpty() ? DateDir : folder);
    // The program exports its price and takes orders by itself. A file that cannot be written
    // fails the settings after the layouts are read.
    for (const QString &key : {QStringLiteral("AutoExport"), QStringLiteral("AutoImport")})
        if (program.ReadInteger(Common, key, 0) == 0)
            program.WriteInteger(Common, key, 1);
    // A switch that is already nonzero is not written again, so an INI file that was set up
    // earlier is left untouched.
    if (program.Modified())
        program.UpdateFile();
}

QStringList TExpKATREN::FieldNames(const QString &Fields)
{
    return SplitDelimited(Fields.toUpper(), QLatin1Char(';'), QLatin1Char('"'));
}

QStringList TExpKATREN::OrderFieldNames(const QString &Fields)
{
    const QStringList names = FieldNames(Fields);
    // An empty name passes and holds its place in the line: GOODID;;AMOUNT with code 123 and
    // quantity 5 gives 123||5 with the default delimiter. A name that occurs twice is accepted too
    // and is written twice.
    for (const QString &name : names)
        if (!name.isEmpty() && !OrderNames().contains(name))
            throw std::runtime_error((QStringLiteral("Неизвестное поле в списке полей заказа: ") + name).toStdString());
    Require(names, QStringLiteral("GOODID"), "заказа");
    Require(names, QStringLiteral("AMOUNT"), "заказа");
    return names;
}

QHash<QString, int> TExpKATREN::PriceColumns(const QString &Fields)
{
    const QStringList names = FieldNames(Fields);
    Require(names, QStringLiteral("GOODID"), "прайс-листа");
    Require(names, QStringLiteral("GOOD"), "прайс-листа");
    Require(names, QStringLiteral("PRICE"), "прайс-листа");
    QHash<QString, int> columns;
    // i counts unknown names as well, since they also take up a column in the file.
    // GOODID;XXX;GOOD;PRICE;PRICE gives GOODID 0, GOOD 2 and PRICE 3; the second PRICE is ignored.
    for (int i = 0; i < names.size(); ++i)
        if (PriceNames().contains(names[i]) && !columns.contains(names[i]))
            columns.insert(names[i], i);
    return columns;
}

QString TExpKATREN::GetFieldValue(const TOrderStr &Line, const QString &Name) const
{
    const QString name = Name.toUpper();
    if (name == QLatin1String("GOODID"))
        return OneLine(Trim(Line.GoodsCode));
    if (name == QLatin1String("VENDORID"))
        return QString::number(Line.ManufCode);
    if (name == QLatin1String("LIFETIME"))
        return FormatSettings().DateToStrZero(Line.WLife);
    if (name == QLatin1String("PRICE")) {
        // A copy, so the order's decimal mark does not reach the rest of the program. A null mark,
        // as before a layout was read, leaves the workstation's own.
        TFormatSettings numbers = FormatSettings();
        numbers.DecimalSeparator = impDecimalDelimiter.isNull() ? FormatSettings().DecimalSeparator : impDecimalDelimiter;
        return numbers.MoneyToStrGeneral(Line.Price);
    }
    if (name == QLatin1String("AMOUNT"))
        return QString::number(Line.Quantity);
    return QString();
}

bool TExpKATREN::ExportOrder(TOrder &Order)
{
    TBusyGuard busy(this);
    DoLog(ModuleName, true, false, 0);
    // The closing slash stays in folder. Without a slash in the path lastIndexOf gives -1, so
    // folder is empty.
    const QString folder = OutOrderFile.left(OutOrderFile.lastIndexOf(QLatin1Char('/')) + 1);
    LogPath(QStringLiteral("Каталог заказов"), folder, QFileInfo(folder).isDir());
    LogSetting(QStringLiteral("Разделитель полей заказа"), QStringLiteral("FieldDelimiter"), CharText(impFieldDelimiter));
    LogSetting(QStringLiteral("Поля заказа"), QStringLiteral("Fields"), impFields);
    LogSetting(QStringLiteral("Файл комментария"), QStringLiteral("CommentFile"), impCommentFile);
    if (!FRefusedCommentFile.isEmpty())
        DoLog(QStringLiteral("Файл комментария взят без каталога: ") + FRefusedCommentFile, false, true, 0);
    try {
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        // The list is checked before anything is saved, so an unknown or missing field ends in the
        // catch below with the files in the folder unchanged.
        const QStringList names = OrderFieldNames(impFields);
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            QStringList values;
            for (const QString &name : names)
                values << GetFieldValue(*Order.Lines[i], name);
            lines << values.join(CharText(impFieldDelimiter));
            DoProgress(n - 1, i);
        }
        SaveOrderFile(OutOrderFile, lines);
        // The order file is already saved here, yet an exception from this save still makes the
        // whole export return false. OneLine keeps the file at two lines: the point's name, then
        // the comment.
        if (!Order.Comment.isEmpty())
            SaveOrderFile(impCommentFile, {OneLine(Order.PointName), OneLine(Order.Comment)});
        DoLog(QStringLiteral("Заказ экспортирован. ") + QString::number(n) + QStringLiteral(" строк. (") + OutOrderFile +
                  QStringLiteral(")"),
              false, false, 0);
        return true;
    } catch (const std::exception &e) {
        LogExportFailed(DBErrorText(e));
        return false;
    }
}

void TExpKATREN::LogPriceDetails()
{
    // The brackets show where the delimiter begins and ends within the log line.
    const auto bracketed = [](QChar C) { return QLatin1Char('[') + CharText(C) + QLatin1Char(']'); };
    LogSetting(QStringLiteral("Настройки из INI-файла программы"), QStringLiteral("LoadParamsFromINI"),
               QString::number(LoadParamsFromINI));
    LogSetting(QStringLiteral("Наценка"), QStringLiteral("Margin"), FormatSettings().FloatToStrGeneral(Margin));
    LogPath(QStringLiteral("Каталог данных программы"), DateDir, QFileInfo(DateDir).isDir());
    // Only a module that takes its settings from the program's INI looks for it.
    if (LoadParamsFromINI == 1)
        LogPath(QStringLiteral("INI-файл программы"), ParamsINIFile, QFileInfo(ParamsINIFile).isFile());
    LogPath(QStringLiteral("Файл прайс-листа"), InPriceFile, QFileInfo(InPriceFile).isFile());
    LogSetting(QStringLiteral("Прайс-лист в кодировке DOS"), QStringLiteral("OEMConvert"), QString::number(expOEMConvert));
    LogSetting(QStringLiteral("Десятичный разделитель прайс-листа"), QStringLiteral("DecimalDelimiter"),
               bracketed(expDecimalDelimiter));
    LogSetting(QStringLiteral("Разделитель полей прайс-листа"), QStringLiteral("FieldDelimiter"),
               bracketed(expFieldDelimiter));
    LogSetting(QStringLiteral("Формат даты прайс-листа"), QStringLiteral("DateFormat"), expDateFormat);
    LogSetting(QStringLiteral("Поля прайс-листа"), QStringLiteral("Fields"), expFields);
    LogSetting(QStringLiteral("Формат файла прайс-листа"), QStringLiteral("FileFormat"), expFileFormat);
    LogSetting(QStringLiteral("Десятичный разделитель заказа"), QStringLiteral("DecimalDelimiter"),
               CharText(impDecimalDelimiter));
}

bool TExpKATREN::PriceFileSupported()
{
    if (expFileFormat.toUpper() == QLatin1String("TXT"))
        return true;
    // PriceOutcomes lists both texts as possible ends of a conversion, so the message is built
    // from these constants. For the format DBF the second one is completed to end in (DBF).
    DoLog(expFileFormat.isEmpty() ? NoFileFormatText : UnsupportedFileFormatText + expFileFormat + QStringLiteral(")"),
          false, true, 0);
    return false;
}

void TExpKATREN::ConvertPrice(TConvertedPriceFile &File)
{
    const QHash<QString, int> columns = PriceColumns(expFields);
    // last becomes the highest column needed, counted from 0, so a line needs last + 1 values.
    // Further values are accepted and not looked at.
    int last = 0;
    for (const int c : columns)
        last = qMax(last, c);
    const QString delimiter = CharText(expFieldDelimiter);
    // Only an OEMConvert of exactly 1 sets the last argument; other nonzero values count as off.
    ForEachPriceLine(
        [&](const QString &line, int) {
            const QStringList items = SplitString(line, delimiter);
            if (items.size() <= last) {
                // kind holds the two counts without the line, so lines that are short in the same
                // way share one kind. The second text adds the line itself.
                const QString kind = QStringLiteral("В строке ") + QString::number(items.size()) +
                                     QStringLiteral(" столбцов, а список полей требует ") + QString::number(last + 1);
                LogLineError(kind, kind + QStringLiteral(" ( ") + line + QStringLiteral(" )"));
                return;
            }
            // A name that is not in the field list gives an empty text, which is what makes the
            // optional columns optional. The length check above keeps items[*it] in range.
            const auto at = [&](const QString &name) {
                const auto it = columns.constFind(name);
                return it == columns.constEnd() ? QString() : Trim(items[*it]);
            };
            const QString minPack = at(QStringLiteral("MINPACK"));
            const QString multiple = at(QStringLiteral("SALEBYAMOUNT"));
            TConvertedPriceLine out;
            out.Code = at(QStringLiteral("GOODID"));
            out.Name = CharsToSpaces(at(QStringLiteral("GOOD")), QStringLiteral(";"));
            out.Manufacturer = CharsToSpaces(at(QStringLiteral("VENDOR")), QStringLiteral(";"));
            out.Packing = at(QStringLiteral("MAXPACK"));
            // MAXPACK 10, MINPACK 5 and SALEBYAMOUNT 2 give 10/5 (2). An empty value or a plain 0
            // leaves its part out, so with MINPACK 0 the result is 10 (2).
            if (!minPack.isEmpty() && minPack != QLatin1String("0"))
                out.Packing += QLatin1Char('/') + minPack;
            if (!multiple.isEmpty() && multiple != QLatin1String("0"))
                out.Packing += QStringLiteral(" (") + multiple + QLatin1Char(')');
            out.Stock = LeadingDigits(at(QStringLiteral("REST")));
            out.Price = ApplyMargin(at(QStringLiteral("PRICE")), line);
            out.RegistryPrice = File.Number(at(QStringLiteral("REESTR")));
            out.ShelfLife = at(QStringLiteral("LIFETIME"));
            out.ManufCode = LeadingDigits(at(QStringLiteral("VENDORID")));
            out.Field10 = out.ManufCode;
            // The minimum and the multiplicity come from the same texts as the packing, but they
            // are set for every converted line, also where the packing left the part out.
            out.MinQuantity = LeadingDigits(minPack);
            out.WithMultiplicity = true;
            out.Multiplicity = LeadingDigits(multiple);
            File.Add(out);
        },
        expOEMConvert == 1);
}
