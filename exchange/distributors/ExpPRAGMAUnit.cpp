/*
 * Writes numbered order documents and converts a semicolon price file that starts with heading
 * lines. ReadSettings derives the paths and the price factor ProgMargin, and has to run before the
 * rest. ExportOrder draws a number through TakeOrderNumber, which advances a counter kept on disk
 * in eFarm.ini, and uses that number both in the text and in the file name. GetPriceDate reads the
 * heading of the price file, while ConvertPrice skips it and multiplies each price by ProgMargin.
 */
#include "exchange/distributors/ExpPRAGMAUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/DateReader.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/LineSource.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QDateTime>
#include <QFileInfo>
#include <stdexcept>

namespace {

const QString Personal = QStringLiteral("PERSONAL");
const QString Counters = QStringLiteral("COUNTERS");

} // namespace

TExpPRAGMA::TExpPRAGMA(QObject *Parent) : TDistributorModule(QStringLiteral("PRAGMA"), Parent) {}

void TExpPRAGMA::ReadSettings(const TIniFile &Ini)
{
    const QString &s = Section();
    ProgCode = Ini.ReadInteger(s, QStringLiteral("ProgCode"), 0);
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), QString()));
    ParamsINIFile = Ini.ReadString(s, QStringLiteral("ParamsINIFile"), QString());
    // A percentage that is no number fails like a bad Margin: the settings after it stay unread.
    ProgMargin = (100 + StrToFloatSafe(Ini.ReadString(s, QStringLiteral("ProgMargin"), QStringLiteral("0")))) / 100;
    if (ParamsINIFile.isEmpty())
        ParamsINIFile = ProgramPath + QStringLiteral("eFarm.ini");
    // A factor of exactly 1 means that convert.ini sets no percentage: 0 gives (100 + 0) / 100 =
    // 1. Just then does the program's own whole percentage apply, so a Factor of 5 gives 1.05. A
    // percentage set in convert.ini wins over it.
    if (QFileInfo(ParamsINIFile).isFile() && ProgMargin == 1) {
        const TIniFile program(ParamsINIFile);
        ProgMargin = (100.0 + program.ReadInteger(Personal, QStringLiteral("Factor"), 1)) / 100;
    }
    InPriceFile = ProgramPath + QStringLiteral("eFarm.dat");
    DocsPath = ProgramPath + QStringLiteral("Docs/");
}

QString TExpPRAGMA::OrderFileName(int Number) const
{
    // Zeros are put in front and the tail is kept: ProgCode 42 and Number 7 give "Z0-00042.007".
    // Number 1007 ends in ".007" as well, which is why FreeOrderNumber tests for the file and not
    // for the number.
    return DocsPath + QStringLiteral("Z0-") + (QStringLiteral("00000") + QString::number(ProgCode)).right(5) +
           QLatin1Char('.') + (QStringLiteral("00000") + QString::number(Number)).right(3);
}

int TExpPRAGMA::FreeOrderNumber(int Number) const
{
    // The file name keeps three digits: an order still waiting under a number is never replaced.
    for (int tries = 0; tries < 1000; ++tries, ++Number)
        if (!QFileInfo::exists(OrderFileName(Number)))
            return Number;
    // A thousand successive numbers pass through each ending from 000 to 999 once, so searching
    // further would only repeat names. From 998 the search goes on to 999 and then 1000, which is
    // ".000". The exception leaves TakeOrderNumber before the counter is stored.
    throw std::runtime_error("Нет свободного номера файла заказа");
}

int TExpPRAGMA::TakeOrderNumber(QString &Customer) const
{
    const QString name = ProgramPath + QStringLiteral("eFarm.ini");
    // Without eFarm.ini there is no counter to advance, so each search starts at 1 and relies on
    // the files already present. Customer keeps the value the caller put in.
    if (!QFileInfo(name).isFile())
        return FreeOrderNumber(1);
    TIniFile ini(name);
    // The counter can lag behind the files. With the counter at 7 and a ".007" file still waiting,
    // the order gets 8 and 9 is stored.
    const int number = FreeOrderNumber(ini.ReadInteger(Counters, QStringLiteral("OrderCounter"), 1));
    Customer = ini.ReadString(Personal, QStringLiteral("Customer"), QString());
    // Stored before the order is written: a failed write uses the number up.
    ini.WriteInteger(Counters, QStringLiteral("OrderCounter"), number + 1);
    ini.UpdateFile();
    return number;
}

bool TExpPRAGMA::ExportOrder(TOrder &Order)
{
    return WriteOrderFile(Order, TOrderFileNaming::OwnLineAndSuccessLine, [&](QString &FileName) {
        LogPath(QStringLiteral("Каталог документов программы"), DocsPath, QFileInfo(DocsPath).isDir());
        LogProgramIni();
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        // The point name is the starting value and stays when eFarm.ini does not exist; otherwise
        // TakeOrderNumber replaces it.
        QString customer = Order.PointName;
        // This step changes the counter on disk, so building the same order again takes another
        // number. It comes before the lines because they contain the number.
        const int number = TakeOrderNumber(customer);
        DoLog(QStringLiteral("Номер заказа: ") + QString::number(number), false, false, 1);
        DoLog(QStringLiteral("Клиент: ") + customer, false, false, 1);
        const TFormatSettings &fs = FormatSettings();
        // The clock is read once, so date and time belong to the same moment even around midnight.
        const QDateTime now = QDateTime::currentDateTime();
        // The empty last entry puts a blank line between the heading and the goods lines.
        QStringList lines{QStringLiteral("Номер: ") + QString::number(number),
                          QStringLiteral("Клиент: ") + OneLine(customer),
                          QStringLiteral("Код: ") + QString::number(ProgCode),
                          QStringLiteral("Дата: ") + fs.DateToStr(now.date()) + QLatin1Char(' ') + fs.TimeToStr(now.time()),
                          QStringLiteral("Сумма: ") + fs.MoneyToStrGeneral(Order.TotalSum),
                          QStringLiteral("Дефектура: Да"),
                          QStringLiteral("Счет-фактура: Да"),
                          QStringLiteral("Примечание: ") + OneLine(Order.Comment),
                          QString()};
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            lines << OneLine(Trim(s.GoodsCode)) + QLatin1Char(';') + OneLine(s.GoodsName) + QLatin1Char(';') +
                         OneLine(s.ManufName) + QLatin1Char(';') + fs.MoneyToStrGeneral(s.Price) + QLatin1Char(';') +
                         QString::number(s.Quantity);
            DoProgress(n - 1, i);
        }
        // FreeFileName is not needed, since TakeOrderNumber returned a number whose file did not
        // exist. The same number stands in the first line of the text.
        FileName = OrderFileName(number);
        return lines;
    });
}

QDateTime TExpPRAGMA::GetPriceDate()
{
    if (!QFileInfo(InPriceFile).isFile())
        return QDateTime();
    TLineSource source(InPriceFile);
    QString line;
    // After the loop line holds the fourth line. A file with fewer lines yields a null date, as a
    // missing file does.
    for (int i = 0; i < 4; ++i)
        if (!source.Next(line))
            return QDateTime();
    line = Trim(line);
    QString error;
    // The parts are cut by position: in "05.03.2024 14:07:09" the first ten characters are the
    // date, and the next ten, trimmed, are the time.
    QDate date = StrToDateSafe(line.left(10), error);
    if (!error.isEmpty())
        DoLog(error, false, true, 0);
    // Cleared so that a bad date is not logged a second time as an error of the time.
    error.clear();
    QTime time = StrToTimeSafe(Trim(line.mid(10, 10)), error);
    if (!error.isEmpty())
        DoLog(error, false, true, 0);
    // An unreadable date becomes 30 December 1899, day zero of OLE dates, and an unreadable time
    // becomes midnight. One bad part thus does not discard the other.
    return QDateTime(date.isValid() ? date : QDate(1899, 12, 30), time.isValid() ? time : QTime(0, 0));
}

void TExpPRAGMA::LogProgramIni() const
{
    LogPath(QStringLiteral("INI-файл программы"), ParamsINIFile, QFileInfo(ParamsINIFile).isFile());
}

void TExpPRAGMA::LogPriceDetails()
{
    TDistributorModule::LogPriceDetails();
    LogProgramIni();
    LogSetting(QStringLiteral("Код программы"), QStringLiteral("ProgCode"), QString::number(ProgCode));
    LogSetting(QStringLiteral("Наценка программы"), QStringLiteral("ProgMargin"), FormatSettings().FloatToStrGeneral(ProgMargin));
}

void TExpPRAGMA::ConvertPrice(TConvertedPriceFile &File)
{
    ForEachPriceLine([&](const QString &line, int lineNo) {
        // These lines are the heading, including the one GetPriceDate reads, and would otherwise
        // be logged as short lines or taken for goods.
        if (lineNo <= 5)
            return;
        const QStringList items = SplitString(line, QStringLiteral(";"));
        // Ten values are required although the highest index read is 8. Short lines are logged and
        // skipped; long enough lines without a code are dropped silently.
        if (items.size() < 10) {
            DoLog(QStringLiteral("Количество значений в строке меньше 10 ( ") + line + QStringLiteral(" )"), false,
                  true, 0);
        } else if (!Trim(items[0]).isEmpty()) {
            TConvertedPriceLine out;
            out.Code = Trim(items[0]);
            out.Name = CharsToSpaces(items[1], QStringLiteral(";"));
            out.Manufacturer = CharsToSpaces(items[2], QStringLiteral(";"));
            out.Packing = Trim(items[3]);
            out.Stock = LeadingDigits(items[8]);
            // The program's factor comes on top of the module's margin: a price of 200 after
            // ApplyMargin becomes 210 with a ProgMargin of 1.05.
            out.Price = ApplyMargin(items[6], line) * ProgMargin;
            File.Add(out);
        }
    });
}
