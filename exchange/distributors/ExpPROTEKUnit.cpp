/*
 * Exchanges orders and prices as semicolon text divided into bracketed sections. ReadSettings has
 * to run first, since it fixes both file names. ExportOrder puts the order comment into a header
 * section and the goods into a body section, under the same file name for each order. ConvertPrice
 * reads on to the body section and then lets one shared field reader cut the lines.
 */
#include "exchange/distributors/ExpPROTEKUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FieldReader.h"
#include "core/IniFile.h"
#include "core/LineSource.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>
#include <stdexcept>

namespace {

const TFieldReader &PriceLineReader()
{
    // Built on the first call and kept for later conversions. The language makes this
    // initialisation happen once even when several threads arrive together.
    static const TFieldReader reader([] {
        TLineFormat f;
        f.UpperLatin = true;
        // The numbers are positions in the price line, and ConvertPrice asks for fields by the
        // same numbers through v.Text. Moving or adding a field means changing both places, and
        // the 7 in the log message there.
        f.Fields = {{0, QStringLiteral("Код")},        {1, QStringLiteral("Наименование")},
                    {2, QStringLiteral("Производитель")}, {3, QStringLiteral("Упаковка")},
                    {4, QStringLiteral("Остаток")},    {5, QStringLiteral("Цена")},
                    {6, QStringLiteral("Срок годности"), TFieldKind::Text, true}};
        return f;
    }());
    return reader;
}

} // namespace

TExpPROTEK::TExpPROTEK(QObject *Parent) : TDistributorModule(QStringLiteral("PROTEK"), Parent) {}

void TExpPROTEK::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), QString()));
    InPriceFile = Ini.ReadString(s, QStringLiteral("InPriceFile"), QString());
    // A configured name is used as it stands, while ProgramPath serves just for the default. The
    // order file below follows the same rule.
    if (InPriceFile.isEmpty())
        InPriceFile = ProgramPath + QStringLiteral("temp/price.sst");
    OutOrderFile = Ini.ReadString(s, QStringLiteral("OutOrderFile"), QString());
    if (OutOrderFile.isEmpty())
        OutOrderFile = ProgramPath + QStringLiteral("temp/in0001.sst");
}

bool TExpPROTEK::ExportOrder(TOrder &Order)
{
    return WriteOrderFile(Order, TOrderFileNaming::None, [&](QString &FileName) {
        LogOrderTarget(OutOrderFile, QFileInfo(OutOrderFile).path());
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        // The comment goes through OneLine because a line break in it would add a stray line to
        // the header section.
        QStringList lines{QStringLiteral("[Header]"),
                          QStringLiteral("ПОСТАВКА;;;;") + OneLine(Trim(Order.Comment)) + QLatin1Char(';'),
                          QStringLiteral("[Body]")};
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            lines << OneLine(Trim(s.GoodsCode)) + QLatin1Char(';') + QString::number(s.Quantity) + QLatin1Char(';');
            DoProgress(n - 1, i);
        }
        // The name does not vary and is not passed through FreeFileName, so two orders aim at the
        // same file.
        FileName = OutOrderFile;
        return lines;
    });
}

void TExpPROTEK::ConvertPrice(TConvertedPriceFile &File)
{
    TLineSource source(InPriceFile);
    // Counted up front to give the progress its maximum; the count takes in the lines before the
    // body section too.
    const int count = source.Count();
    TThrottledProgress progress(OnProgress);
    progress.Start(count);
    QString line;
    bool body = false;
    // body is tested before Next, so the loop stops on the marker line and the following read
    // returns the first goods line. The upper-case copy lets "[Body]" match as well.
    while (!body && source.Next(line))
        body = line.toUpper().contains(QLatin1String("[BODY]"));
    // Without the marker the conversion ends here, before a line has been added to File.
    if (!body)
        throw std::runtime_error("В файле нет раздела [BODY]");

    const TFieldReader &reader = PriceLineReader();
    while (source.Next(line)) {
        const TFieldLine v = reader.Read(line, source.LineNo());
        // The empty code is tested before Short, so blank lines pass silently and are not logged
        // as having too few values.
        if (v.Text(0).isEmpty()) {
            // The continue bypasses the step at the end of the loop, so the progress is moved on
            // here.
            progress.Step(source.LineNo() - 1);
            continue;
        }
        if (v.Short()) {
            DoLog(QStringLiteral("Количество значений в строке меньше 7 ( ") + line + QStringLiteral(" )"), false, true,
                  0);
        } else {
            TConvertedPriceLine out;
            out.Code = v.Text(0);
            out.Name = CharsToSpaces(v.Text(1), QStringLiteral(";"));
            out.Manufacturer = CharsToSpaces(v.Text(2), QStringLiteral(";"));
            out.Packing = v.Text(3);
            out.Stock = LeadingDigits(v.Text(4));
            out.Price = ApplyMargin(v.Text(5), line);
            out.ShelfLife = v.Text(6);
            File.Add(out);
        }
        // The line number runs on from the start of the file, which matches the whole-file count
        // given to Start.
        progress.Step(source.LineNo() - 1);
    }
    progress.Finish();
}
