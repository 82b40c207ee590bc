/*
 * Writes an order as quoted values between semicolons and reads a price list of at least six such
 * values per line. ReadSettings fixes both paths beforehand. The order lines are built in a
 * callback that also hands the target path back to WriteOrderFile; the price lines arrive one by
 * one in another callback, which either logs a short line or adds a converted one to File.
 */
#include "exchange/distributors/ExpMEDCOMUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/LineSource.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>

TExpMEDCOM::TExpMEDCOM(QObject *Parent) : TDistributorModule(QStringLiteral("MEDCOM"), Parent) {}

void TExpMEDCOM::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    // Read first, because the default paths of both files are built on it.
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), QString()));
    InPriceFile = Ini.ReadString(s, QStringLiteral("InPriceFile"), QString());
    if (InPriceFile.isEmpty())
        InPriceFile = ProgramPath + QStringLiteral("export/price.txt");
    OutOrderPath = Ini.ReadString(s, QStringLiteral("OutOrderPath"), QString());
    if (OutOrderPath.isEmpty())
        OutOrderPath = ProgramPath + QStringLiteral("import/imp.txt");
}

bool TExpMEDCOM::ExportOrder(TOrder &Order)
{
    return WriteOrderFile(Order, TOrderFileNaming::InSuccessLine, [&](QString &FileName) {
        LogOrderTarget(OutOrderPath, QFileInfo(OutOrderPath).path());
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            // The values are code, name, manufacturer, quantity and price, in this order. OneLine
            // keeps a line break inside a text from splitting the record.
            lines << Quoted(OneLine(Trim(s.GoodsCode))) + QLatin1Char(';') + Quoted(OneLine(Trim(s.GoodsName))) +
                         QLatin1Char(';') + Quoted(OneLine(Trim(s.ManufName))) + QLatin1Char(';') +
                         Quoted(QString::number(s.Quantity)) + QLatin1Char(';') +
                         Quoted(FormatSettings().MoneyToStrGeneral(s.Price));
            DoProgress(n - 1, i + 1);
        }
        FileName = OutOrderPath;
        return lines;
    });
}

void TExpMEDCOM::ConvertPrice(TConvertedPriceFile &File)
{
    ForEachPriceLine([&](const QString &line, int) {
        const QString trimmed = Trim(line);
        // A semicolon inside quotes does not split: a quoted A;B stays one value. That is why the
        // name and the manufacturer have their semicolons turned into blanks below.
        const QStringList items = SplitDelimited(trimmed, QLatin1Char(';'), QLatin1Char('"'));
        // items[5], the stock, is the last value used, so six is the minimum; further values are
        // ignored.
        if (items.size() < 6) {
            const QString kind = QStringLiteral("Количество значений в строке меньше 6");
            QString list;
            for (const QString &item : items)
                list += item + QStringLiteral("\r\n");
            // The values follow their line, which counts once.
            if (LogLineError(kind, kind + QStringLiteral(" ( ") + trimmed + QStringLiteral(" )")))
                DoLog(list, false, true, 0);
        } else {
            TConvertedPriceLine out;
            out.Code = Trim(items[0]);
            out.Name = CharsToSpaces(items[1], QStringLiteral(";"));
            out.Manufacturer = CharsToSpaces(items[2], QStringLiteral(";"));
            out.Packing = Trim(items[3]);
            out.Stock = LeadingDigits(items[5]);
            out.Price = ApplyMargin(items[4], line);
            File.Add(out);
        }
    });
}
