/*
 * Converts a dBase price table by field position and writes orders as time-stamped semicolon text.
 * ReadSettings has to run first: it takes the price file and order folder from convert.ini and
 * replaces both from the distributor program's settings file when LoadParamsFromINI is 1 and that
 * file exists. ExportOrder then builds its lines for WriteOrderFile, and ConvertPrice feeds
 * records from ForEachPriceRecord into the converted file.
 */
#include "exchange/distributors/ExpORIOLAUnit.h"

#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>

TExpOriola::TExpOriola(QObject *Parent) : TDbfPriceModule(QStringLiteral("ORIOLA"), Parent) {}

void TExpOriola::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), QString()));
    LoadParamsFromINI = Ini.ReadInteger(s, QStringLiteral("LoadParamsFromINI"), 0);
    InPriceFile = Trim(Ini.ReadString(s, QStringLiteral("InPriceFile"), QString()));
    OutOrderPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("OutOrderPath"), QString()));
    ParamsINIFile = Ini.ReadString(s, QStringLiteral("ParamsINIFile"), QString());
    // With a value other than 1 the paths from convert.ini are final, and ParamsINIFile stays as
    // read, even when empty.
    if (LoadParamsFromINI != 1)
        return;
    if (Trim(ParamsINIFile).isEmpty())
        ParamsINIFile = ProgramPath + QStringLiteral("moron.ini");
    // A missing settings file is no error here: the price file and order folder from convert.ini
    // stay in use.
    if (!QFileInfo(ParamsINIFile).isFile())
        return;
    const TIniFile params(ParamsINIFile);
    const QString client = QStringLiteral("Client");
    // From here on the values of convert.ini are given up. A folder key missing from the program's
    // file counts as empty and does not bring them back.
    InPriceFile = IncludeTrailingSlash(params.ReadString(client, QStringLiteral("PathPriceOut"), QString())) +
                  QStringLiteral("Pricedbf.dbf");
    OutOrderPath = IncludeTrailingSlash(params.ReadString(client, QStringLiteral("PathZakazImp"), QString()));
}

QString TExpOriola::OrderFileName(const QDateTime &Time) const
{
    return OutOrderPath + Time.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".txt");
}

bool TExpOriola::ExportOrder(TOrder &Order)
{
    return WriteOrderFile(Order, TOrderFileNaming::InSuccessLine, [&](QString &FileName) {
        LogOrderTarget(OutOrderPath, OutOrderPath);
        // Date and prices follow the workstation's format, so the same order can look different on
        // another machine.
        const TFormatSettings &fs = FormatSettings();
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        // Two heading lines come before the goods, so an order of three lines makes a text of
        // five.
        QStringList lines{QStringLiteral("Дата:") + fs.DateToStr(Order.DocDate),
                          QStringLiteral("Адрес:") + OneLine(Trim(Order.PointName))};
        const QChar sep = QLatin1Char(';');
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            lines << QLatin1Char(' ') + OneLine(Trim(s.GoodsCode)) + sep + OneLine(Trim(s.GoodsName)) + sep +
                         OneLine(Trim(s.ManufName)) + sep + QString::number(s.Quantity) + sep +
                         fs.MoneyToStrGeneral(s.Price);
            DoProgress(n - 1, i);
        }
        // The name holds the time to the second; FreeFileName deals with a name that is already in
        // use.
        FileName = FreeFileName(OrderFileName(QDateTime::currentDateTime()));
        return lines;
    });
}

void TExpOriola::ConvertPrice(TConvertedPriceFile &File)
{
    // Fields: 2 code, 3 price, 4 stock, 5 packing, 6 shelf life, 10 manufacturer code, 11 name,
    // 12 manufacturer; 1, 7, 8 and 9 are not used.
    ForEachPriceRecord(12, [&](const QStringList &c) {
        // The field numbers count from 1 and the indices from 0, so field 11, the name, is c[10].
        // The 12 passed above is the highest field read; reading a later one means raising it.
        TConvertedPriceLine out;
        out.Code = Trim(c[1]);
        out.Name = CharsToSpaces(c[10], QStringLiteral(";"));
        out.Manufacturer = CharsToSpaces(c[11], QStringLiteral(";"));
        out.Packing = Trim(c[4]);
        out.Stock = WholeStock(c[3]);
        // A table record has no source line of its own, so its values are joined with semicolons
        // to stand in for the line that text price lists pass here.
        out.Price = ApplyMargin(c[2], c.join(QLatin1Char(';')));
        out.ShelfLife = Trim(c[5]);
        out.ManufCode = Trim(c[9]);
        // No field supplies Multiplicity, so it keeps the default of TConvertedPriceLine.
        out.WithMultiplicity = true;
        File.Add(out);
    });
}
