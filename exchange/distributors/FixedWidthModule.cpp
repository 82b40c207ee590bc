/*
 * Reads a distributor's price list from fixed-width text and hands orders to the distributor's
 * program as a text file named on its command line. ReadSettings has to come first: it takes the
 * paths and column widths from convert.ini or from the program's own INI file. SetWidths turns
 * those widths into FStarts and FSizes, which Cut and the log share. ConvertPrice then gives the
 * goods lines one by one to the derived class's FillLine, which can call FillCommon for the usual
 * fields. ExportOrder needs only the program path, not the widths.
 */
#include "exchange/distributors/FixedWidthModule.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/DateReader.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "core/LineSource.h"
#include "core/Processes.h"
#include "core/Strings.h"
#include "orders/OrderDataModuleUnit.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// Widths beyond this are no real layout; the cap keeps the sums of starts in range.
constexpr int MaxWidth = 1 << 16;

} // namespace

// The base class is initialised before FProfile, so Profile.Section is read before the move
// empties Profile. Keep it that way round.
TExpFixedWidthModule::TExpFixedWidthModule(TProfile Profile, QObject *Parent)
    : TDistributorModule(Profile.Section, Parent), FProfile(std::move(Profile))
{
    // Gives both vectors one zero entry per column, so indexing them by column is in range even
    // before ReadSettings has run.
    SetWidths({});
}

int TExpFixedWidthModule::ColumnIndex(const QString &Name) const
{
    return FProfile.Columns.indexOf(Name);
}

int TExpFixedWidthModule::ColumnStart(const QString &Name) const
{
    const int i = ColumnIndex(Name);
    // An unknown name gives 0, which is also the start of the first column; only ColumnIndex tells
    // the two apart.
    return i < 0 ? 0 : FStarts[i];
}

int TExpFixedWidthModule::ColumnSize(const QString &Name) const
{
    const int i = ColumnIndex(Name);
    return i < 0 ? 0 : FSizes[i];
}

QString TExpFixedWidthModule::Cut(const QString &Line, int Column) const
{
    // A -1 from ColumnIndex may be passed straight in and gives an empty text, as does a column of
    // zero width. Any other index must be below the number of profile columns, since it is not
    // checked here.
    if (Column < 0 || FSizes[Column] == 0)
        return QString();
    return Line.mid(FStarts[Column], FSizes[Column]);
}

// Each start is the sum of the widths before it: widths 10, 40, 0, 5 give starts 0, 10, 50, 50. A
// zero width thus marks an absent column and does not shift the ones after it.
void TExpFixedWidthModule::SetWidths(const std::vector<int> &Widths)
{
    const qsizetype n = FProfile.Columns.size();
    FStarts.assign(n, 0);
    FSizes.assign(n, 0);
    int start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        FStarts[i] = start;
        // Columns without a width count as 0, and so do negative widths, which would otherwise
        // move later starts backwards.
        FSizes[i] = i < qsizetype(Widths.size()) ? std::clamp(Widths[i], 0, MaxWidth) : 0;
        start += FSizes[i];
    }
}

void TExpFixedWidthModule::FillCommon(const QString &Line, TConvertedPriceLine &Out) const
{
    // Positions in the profile's column list, not characters in the line. Every profile therefore
    // needs at least five columns, with these four at these places; column 2 is left to the
    // derived class.
    static const int id = 0, name = 1, quantity = 3, price1 = 4;
    Out.Code = Cut(Line, id);
    Out.Name = Cut(Line, name);
    Out.Stock = LeadingDigits(Cut(Line, quantity));
    Out.Price = ApplyMargin(Trim(Cut(Line, price1)), Line);
}

QString TExpFixedWidthModule::OrderFileName() const
{
    // Plain joining works because ReadSettings leaves ProgramPath with a trailing slash.
    return ProgramPath + QStringLiteral("tolvaro_order.txt");
}

void TExpFixedWidthModule::ReadSettings(const TIniFile &Ini)
{
    const QString &s = FProfile.Section;
    ProgramPath = IncludeTrailingSlash(Ini.ReadString(s, QStringLiteral("ProgramPath"), FProfile.DefaultProgramPath));
    ParamsINIFile = Ini.ReadString(s, QStringLiteral("ParamsINIFile"), QString());
    LoadParamsFromINI = Ini.ReadInteger(s, QStringLiteral("LoadParamsFromINI"), 0);
    // With 0 the price file and the widths come from convert.ini, a column named Id having its
    // width under "inIdSize". With 1 they come from the program's INI below.
    if (LoadParamsFromINI == 0) {
        InPriceFile = Ini.ReadString(s, QStringLiteral("InPriceFile"), QString());
        std::vector<int> widths;
        for (const QString &c : FProfile.Columns)
            widths.push_back(Ini.ReadInteger(s, QStringLiteral("in") + c + QStringLiteral("Size"), 0));
        SetWidths(widths);
    }
    // Has to follow the reading of ProgramPath, on which the default location is built, and
    // precede the check that the file exists.
    if (ParamsINIFile.isEmpty())
        ParamsINIFile = ProgramPath + FProfile.ProgramIniName;
    if (LoadParamsFromINI == 1 && QFileInfo(ParamsINIFile).isFile())
        ReadProgramIni();
}

void TExpFixedWidthModule::ReadProgramIni()
{
    TIniFile ini(ParamsINIFile);
    const QString general = QStringLiteral("GENERAL");
    const QString conv = QStringLiteral("TXT-CONVERTOR");
    // The program's own settings are changed here, so that it saves its price list and in the
    // expected form. A value that is already 1 is not written again.
    if (ini.ReadInteger(general, QStringLiteral("SavePriceList"), 0) != 1)
        ini.WriteInteger(general, QStringLiteral("SavePriceList"), 1);
    if (ini.ReadInteger(FProfile.ConvertTypeSection, QStringLiteral("ConvertType"), 0) != 1)
        ini.WriteInteger(FProfile.ConvertTypeSection, QStringLiteral("ConvertType"), 1);
    InPriceFile = ini.ReadString(conv, QStringLiteral("Path to Convert TXT File"), QString());
    std::vector<int> widths;
    for (const QString &c : FProfile.Columns) {
        const QString size = c + QStringLiteral(" Column Size");
        // The first column is taken as present and only its size is read. Each later one counts
        // only if its "Column Present" is 1; otherwise its width is 0, whatever size is stored.
        if (widths.empty())
            widths.push_back(ini.ReadInteger(conv, size, 0));
        else
            widths.push_back(ini.ReadInteger(conv, c + QStringLiteral(" Column Present"), 0) == 1
                                 ? ini.ReadInteger(conv, size, 0)
                                 : 0);
    }
    SetWidths(widths);
    if (ini.Modified())
        ini.UpdateFile();
}

void TExpFixedWidthModule::LogPriceDetails()
{
    LogSetting(QStringLiteral("Настройки из INI-файла программы"), QStringLiteral("LoadParamsFromINI"),
               QString::number(LoadParamsFromINI));
    LogSetting(QStringLiteral("Наценка"), QStringLiteral("Margin"), FormatSettings().FloatToStrGeneral(Margin));
    LogPath(QStringLiteral("Каталог программы"), ProgramPath, QFileInfo(ProgramPath).isDir());
    // Only a module that takes its settings from the program's INI looks for it.
    if (LoadParamsFromINI == 1)
        LogPath(QStringLiteral("INI-файл программы"), ParamsINIFile, QFileInfo(ParamsINIFile).isFile());
    LogPath(QStringLiteral("Файл прайс-листа"), InPriceFile, QFileInfo(InPriceFile).isFile());
    for (qsizetype i = 0; i < FProfile.Columns.size(); ++i) {
        const QString &c = FProfile.Columns[i];
        // The column name fills both places marked %1, so the message also shows the convert.ini
        // key of the width.
        DoLog(QStringLiteral("Колонка %1: начало %2, длина %3 (in%1Size)").arg(c).arg(FStarts[i]).arg(FSizes[i]), false,
              false, 1);
    }
}

QDateTime TExpFixedWidthModule::GetPriceDate()
{
    if (InPriceFile.isEmpty() || !QFileInfo(InPriceFile).isFile())
        return {};
    QString line;
    try {
        TLineSource source(InPriceFile);
        // The first line is read only to reach the second, which holds the date; a file with fewer
        // lines has no date.
        if (!source.Next(line) || !source.Next(line))
            return {};
    } catch (const std::exception &e) {
        DoLog(DBErrorText(e), false, true, 0);
        return {};
    }
    // The offsets below count from the first character that is left after trimming.
    line = Trim(line);
    QString error;
    const QDate date = StrToDateSafe(Trim(line.mid(8, 10)), error);
    if (!error.isEmpty())
        DoLog(error, false, true, 0);
    const QTime time = StrToTimeSafe(Trim(line.mid(19, 10)), error);
    if (!error.isEmpty())
        DoLog(error, false, true, 0);
    if (!date.isValid())
        return {};
    // A date without a readable time counts as midnight, while a time without a date gives no
    // result at all.
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

void TExpFixedWidthModule::ConvertPrice(TConvertedPriceFile &File)
{
    // Opened outside the try below, so a file that cannot be read ends the whole conversion,
    // unlike a single bad line.
    TLineSource source(InPriceFile);
    const int count = source.Count();
    TThrottledProgress progress(OnProgress);
    progress.Start(count);
    QString line;
    while (source.Next(line)) {
        const int index = source.LineNo() - 1;
        // Indexes 0 to 4 are the head of the file; they only move the progress on.
        if (index >= 5) {
            // The try is inside the loop so that a failing line is logged with its text and the
            // next one is still read. Add comes last, so a line that FillLine rejects is not added
            // half filled.
            try {
                TConvertedPriceLine out;
                FillLine(line, File, out);
                File.Add(out);
            } catch (const std::exception &e) {
                const QString kind = DBErrorText(e);
                QString text = kind;
                if (FProfile.LineIndexInErrors)
                    text += QStringLiteral(" строка ") + QString::number(index);
                LogLineError(kind, text + QStringLiteral(" ( ") + line + QStringLiteral(" )"));
            }
        }
        progress.Step(index);
    }
    progress.Finish();
}

bool TExpFixedWidthModule::ExportOrder(TOrder &Order)
{
    TBusyGuard busy(this);
    const QString orderFile = OrderFileName();
    const QString program = ProgramFileName();
    DoLog(ModuleName, true, false, 0);
    DoLog(QStringLiteral("Файл заказа: ") + orderFile, false, false, 1);
    DoLog(QStringLiteral("Программа заказов: ") + program, false, false, 1);
    DoLog(QStringLiteral("Параметры запуска: -loadorder ") + orderFile, false, false, 1);
    try {
        const int n = int(Order.Lines.size());
        DoProgress(n - 1, 0);
        // The file begins with an empty line, then has one line per item, such as "123", a tab and
        // "5" for five of code 123, and ends with a "#" line for the comment and the order point.
        QStringList lines{QString()};
        for (int i = 0; i < n; ++i) {
            const TOrderStr &s = *Order.Lines[i];
            lines << OneLine(Trim(s.GoodsCode)) + QLatin1Char('\t') + QString::number(s.Quantity);
            DoProgress(n - 1, i);
        }
        lines << QStringLiteral("#") + OneLine(Trim(Order.Comment)) + QStringLiteral(" (") +
                     OneLine(Trim(Order.PointName)) + QStringLiteral(")");
        SaveOrderFile(orderFile, lines);

        // The file must be saved before the program starts, because the program is given only its
        // name.
        const QString error = RunProgram(program, {QStringLiteral("-loadorder"), orderFile}, true, true);
        if (!error.isEmpty()) {
            DoLog(error, false, true, 0);
            DoLog(QStringLiteral("Заказ экспортирован, Но не загружен в ") + FProfile.ProgramCaption +
                      QStringLiteral(". (") + error + QStringLiteral(")"),
                  false, true, 0);
            // The order file has been written by now and is not removed here; false means that the
            // program did not load it.
            return false;
        }
        DoLog(QStringLiteral("Заказ экспортирован, И загружен в ") + FProfile.ProgramCaption + QStringLiteral(". ") +
                  QString::number(n) + QStringLiteral(" строк."),
              false, false, 0);
        return true;
    } catch (const std::exception &e) {
        LogExportFailed(DBErrorText(e));
        return false;
    }
}
