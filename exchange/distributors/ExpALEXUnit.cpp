/*
 * Exports an order as a five-column dBase table and turns the records of a dBase price list into
 * converted price lines. Both paths come from ReadSettings, so it has to run before either job.
 * The price side works through a callback: the base class walks the records and hands them to the
 * lambda in ConvertPrice, which fills a line and adds it to File. ExportOrder catches
 * std::exception itself and reports a failure by a log entry and false.
 */
#include "exchange/distributors/ExpALEXUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "exchange/DBFUnit.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>

TExpALEX::TExpALEX(QObject *Parent) : TDbfPriceModule(QStringLiteral("ALEX"), Parent) {}

void TExpALEX::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    InPriceFile = Trim(Ini.ReadString(s, QStringLiteral("InPriceFile"), QString()));
    OutOrderFile = Trim(Ini.ReadString(s, QStringLiteral("OutOrderFile"), QString()));
}

bool TExpALEX::ExportOrder(TOrder &Order)
{
    TBusyGuard busy(this);
    DoLog(ModuleName, true, false, 0);
    LogOrderTarget(OutOrderFile, QFileInfo(OutOrderFile).path());
    try {
        // Numbers of the table are written with a point whatever the workstation's mark.
        TFormatSettings numbers = FormatSettings();
        // numbers is a copy, so the point holds for this table only and the program's own format
        // settings stay as they are.
        numbers.DecimalSeparator = QLatin1Char('.');
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        TDBF table;
        table.SetTableName(OutOrderFile);
        NeedOrderFolder(OutOrderFile);
        // The order of these definitions gives the field numbers used below: NAME is 1, SUM is 5.
        // Moving one means renumbering the SetFieldData calls.
        table.AddFieldDefs(QStringLiteral("NAME"), dbfCharacter, 150, 0);
        table.AddFieldDefs(QStringLiteral("PRO"), dbfCharacter, 150, 0);
        table.AddFieldDefs(QStringLiteral("CENA"), dbfNumeric, 20, 5);
        table.AddFieldDefs(QStringLiteral("KOL"), dbfNumeric, 20, 5);
        table.AddFieldDefs(QStringLiteral("SUM"), dbfNumeric, 20, 5);
        table.CreateTable();
        table.SetCodePage(0);
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            table.Append();
            table.SetFieldData(1, s.GoodsName);
            table.SetFieldData(2, s.ManufName);
            table.SetFieldData(3, numbers.MoneyToStrGeneral(s.Price));
            table.SetFieldData(4, numbers.FloatToStrGeneral(s.Quantity));
            table.SetFieldData(5, numbers.MoneyToStrGeneral(LineAmount(s.Quantity, s.Price)));
            table.Post();
            DoProgress(n - 1, i);
        }
        // The table is closed before success is logged, so an exception while closing still ends
        // as a failed export.
        table.Close();
        DoLog(QStringLiteral("Заказ экспортирован. ") + QString::number(n) + QStringLiteral(" строк."), false, false, 0);
        return true;
    } catch (const std::exception &e) {
        LogExportFailed(DBErrorText(e));
        return false;
    }
}

void TExpALEX::ConvertPrice(TConvertedPriceFile &File)
{
    // Fields: 1 not written, 2 name, 3 manufacturer, 4 packing, 5 shelf life, 6 price, 7 stock, 8 not used.
    ForEachPriceRecord(8, [&](const QStringList &c) {
        // c counts from 0 and the field list above from 1: c[6] is field 7, the stock.
        TConvertedPriceLine out;
        out.Name = CharsToSpaces(c[1], QStringLiteral(";"));
        out.Manufacturer = CharsToSpaces(c[2], QStringLiteral(";"));
        out.Packing = Trim(c[3]);
        out.Stock = LeadingDigits(c[6]);
        out.Price = ApplyMargin(Trim(c[5]), c.join(QLatin1Char(';')));
        out.ShelfLife = Trim(c[4]);
        File.Add(out);
    });
}
