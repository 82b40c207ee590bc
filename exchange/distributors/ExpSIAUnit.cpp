/*
 * Converts a dBase price table by field position and exports an order in two steps: a text file is
 * built, then client.exe is started to load it. ExportOrder only defines the two steps and hands
 * them to WriteOrderFile. ReadSettings has to run first, since both steps and the price conversion
 * use its paths.
 */
#include "exchange/distributors/ExpSIAUnit.h"

#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/Processes.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>

TExpSIA::TExpSIA(QObject *Parent) : TDbfPriceModule(QStringLiteral("SIA"), Parent) {}

void TExpSIA::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), QString()));
    InPriceFile = Trim(Ini.ReadString(s, QStringLiteral("InPriceFile"), QString()));
    // The value was trimmed before this test, so a setting of blanks also leads to the default
    // name.
    if (InPriceFile.isEmpty())
        InPriceFile = ProgramPath + QStringLiteral("price.dbf");
    OutOrderFile = Trim(Ini.ReadString(s, QStringLiteral("OutOrderFile"), QString()));
    if (OutOrderFile.isEmpty())
        OutOrderFile = ProgramPath + QStringLiteral("tolvaro_zakaz.txt");
}

bool TExpSIA::ExportOrder(TOrder &Order)
{
    // Nothing is built at this point. The lambda holds Order by reference, so it must not outlive
    // this call.
    const auto build = [&](QString &FileName) {
        LogOrderTarget(OutOrderFile, QFileInfo(OutOrderFile).path());
        // Prices go with a point whatever the workstation's mark.
        TFormatSettings numbers = FormatSettings();
        numbers.DecimalSeparator = QLatin1Char('.');
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            lines << OneLine(Trim(s.GoodsCode)) + QLatin1Char(';') + numbers.MoneyToStrGeneral(s.Price) +
                         QLatin1Char(';') + QString::number(s.Quantity);
            DoProgress(n - 1, i);
        }
        FileName = OutOrderFile;
        return lines;
    };
    const auto load = [&](const QString &FileName) {
        // The file name is the seventh argument and comes from WriteOrderFile, so the program is
        // given the name passed on there and not OutOrderFile directly.
        QStringList args{QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("-i"),
                         QStringLiteral("*"),  QStringLiteral("*"), QStringLiteral("*"), FileName};
        const QString comment = OneLine(Trim(Order.Comment));
        // The comment goes last and is left out when empty, so the program gets seven or eight
        // arguments and never an empty one.
        if (!comment.isEmpty())
            args << comment;
        // The result of the program run is the result of the load step, which WriteOrderFile
        // receives.
        return RunProgram(ProgramPath + QStringLiteral("client.exe"), args, true, true);
    };
    return WriteOrderFile(Order, TOrderFileNaming::None, build, load);
}

void TExpSIA::ConvertPrice(TConvertedPriceFile &File)
{
    // Fields: 1 code, 2 name, 3 manufacturer, 4 price, 5 registry price, 6 stock, 7 packing.
    ForEachPriceRecord(7, [&](const QStringList &c) {
        // The field numbers count from 1 and the indices from 0: the price, field 4, is c[3]. The
        // 7 passed above is the highest field read.
        TConvertedPriceLine out;
        out.Code = Trim(c[0]);
        out.Name = CharsToSpaces(c[1], QStringLiteral(";"));
        out.Manufacturer = CharsToSpaces(c[2], QStringLiteral(";"));
        out.Packing = Trim(c[6]);
        out.Stock = WholeStock(c[5]);
        // The joined values stand in for a source line, which a table record does not have.
        out.Price = ApplyMargin(c[3], c.join(QLatin1Char(';')));
        out.RegistryPrice = File.Number(c[4]);
        File.Add(out);
    });
}
