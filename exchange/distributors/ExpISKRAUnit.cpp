/*
 * Writes orders and reads price lists as plain text with one value per line, so only the position
 * of a line tells what it holds. ReadSettings picks the paths and the price layout on which the
 * other methods rely. The first line of a price file belongs to GetPriceDate, and ConvertPrice
 * starts its groups right after it.
 */
#include "exchange/distributors/ExpISKRAUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/LineSource.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>
#include <stdexcept>

TExpISKRA::TExpISKRA(QObject *Parent) : TDistributorModule(QStringLiteral("ISKRA"), Parent) {}

void TExpISKRA::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    // Any value but 0 selects the seven-line layout. It is read before InPriceFile because the
    // default file name depends on it.
    Version2010 = Ini.ReadInteger(s, QStringLiteral("Version2010"), 0) != 0;
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), QString()));
    InPriceFile = Ini.ReadString(s, QStringLiteral("InPriceFile"), QString());
    if (InPriceFile.isEmpty())
        InPriceFile = ProgramPath + (Version2010 ? QStringLiteral("prases.plc") : QStringLiteral("prase.plc"));
    OutOrderFile = Ini.ReadString(s, QStringLiteral("OutOrderFile"), QString());
    if (OutOrderFile.isEmpty())
        OutOrderFile = ProgramPath + QStringLiteral("zakaz.plc");
}

bool TExpISKRA::ExportOrder(TOrder &Order)
{
    return WriteOrderFile(Order, TOrderFileNaming::None, [&](QString &FileName) {
        LogOrderTarget(OutOrderFile, QFileInfo(OutOrderFile).path());
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            // Two goods items give six lines: name, price, quantity, then the same again. OneLine
            // keeps a line break inside a name from shifting all that follows.
            lines << OneLine(s.GoodsName) << FormatSettings().MoneyToStrGeneral(s.Price) << QString::number(s.Quantity);
            DoProgress(n - 1, i);
        }
        FileName = OutOrderFile;
        return lines;
    });
}

QDateTime TExpISKRA::GetPriceDate()
{
    if (!QFileInfo(InPriceFile).isFile())
        return QDateTime();
    TLineSource source(InPriceFile);
    QString first;
    source.Next(first);
    const QDate date = FormatSettings().StrToDate(first);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : GetFileDate(InPriceFile);
}

void TExpISKRA::ConvertPrice(TConvertedPriceFile &File)
{
    const QStringList lines = LoadTextLines(InPriceFile);
    const int count = int(lines.size());
    const int size = Version2010 ? 7 : 4;
    DoProgress(count, 0);
    // With nine lines in the older layout the groups start at 1 and 5. A tenth line would open a
    // group at 9 that needs lines up to 12, so it is logged as incomplete and ends the loop; the
    // items added before it stay.
    for (int g = 1; g < count; g += size) {
        if (g + size > count) {
            QStringList head;
            for (int i = 0; i < 4; ++i)
                head << lines.value(g + i);
            DoLog(QStringLiteral("Неполная группа строк ( ") + head.join(QStringLiteral(" / ")) + QStringLiteral(" )"),
                  false, true, 0);
            break;
        }
        // n counts from 1 within the group, so at(1) is lines[g]. The length check above keeps the
        // index in range.
        const auto at = [&](int n) { return lines[g + n - 1]; };
        const QString group = lines.mid(g, size).join(QStringLiteral(" / "));
        TConvertedPriceLine out;
        if (Version2010) {
            out.Code = LeadingDigits(at(1));
            out.Name = CharsToSpaces(at(2), QStringLiteral(";"));
            out.Manufacturer = CharsToSpaces(at(5), QStringLiteral(";"));
            out.Stock = LeadingDigits(at(4));
            out.Price = ApplyMargin(at(3), group);
            const QString shelf = Trim(at(7));
            // Only the text before the first # is kept; without a # the whole value stays. The
            // loop then raises Latin a to z and leaves other letters alone.
            out.ShelfLife = shelf.section(QLatin1Char('#'), 0, 0);
            for (QChar &c : out.ShelfLife)
                if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                    c = c.toUpper();
        } else {
            out.Name = CharsToSpaces(at(1), QStringLiteral(";"));
            out.Manufacturer = CharsToSpaces(at(4), QStringLiteral(";"));
            out.Stock = LeadingDigits(at(3));
            out.Price = ApplyMargin(at(2), group);
        }
        File.Add(out);
        DoProgress(count, g);
    }
}
