/*
 * Runs the two jobs of a distributor module, converting a price file and writing an order, and
 * leaves the formats to overrides and callbacks. Margin starts at 0, so LoadSettings has to run
 * before a conversion; it also lets ReadSettings fill in the paths. ImportPrice then goes through
 * the detail log, the input checks, ConvertPrice and the save, while WriteOrderFile wraps a Build
 * callback in a similar course. Both hold the busy mark and turn standard exceptions into log
 * lines, and FFlood, cleared for each conversion, keeps repeated line errors from filling the log.
 */
#include "exchange/distributors/DistributorModule.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/IniFile.h"
#include "core/LineSource.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "exchange/FailureTally.h"
#include "orders/OrderDataModuleUnit.h"

#include <QFileInfo>
#include <limits>
#include <stdexcept>

TDistributorModule::TDistributorModule(const QString &Section, QObject *Parent) : QObject(Parent), FSection(Section)
{
}

QString TDistributorModule::ConvertIniFileName()
{
    return (GlobalVars ? GlobalVars->AppPath : QString()) + QStringLiteral("convert.ini");
}

void TDistributorModule::LoadSettings()
{
    if (!GlobalVars || GlobalVars->AppPath.isEmpty() || !QFileInfo::exists(ConvertIniFileName()))
        return;
    const TIniFile ini(ConvertIniFileName());
    // Set before Margin is parsed, so HasSettings still gives the right answer after a Margin that
    // throws.
    FHasSettings = ini.SectionExists(FSection);
    // A missing key or section gives 1, which leaves prices as they are; the field's initial 0
    // stays when convert.ini is not read at all.
    Margin = StrToFloatSafe(ini.ReadString(FSection, QStringLiteral("Margin"), QStringLiteral("1")));
    ReadSettings(ini);
}

QString TDistributorModule::NoSettingsText() const
{
    const QString file = ConvertIniFileName();
    if (!QFileInfo::exists(file))
        return ModuleName + QStringLiteral(": программа поставщика не настроена: нет файла настроек ") + file;
    return ModuleName + QStringLiteral(": программа поставщика не настроена: в файле ") + file +
           QStringLiteral(" нет раздела [") + FSection + QLatin1Char(']');
}

bool TDistributorModule::Busy() const
{
    return TBusyGuard::IsBusy(this);
}

void TDistributorModule::DoLog(const QString &Message, bool Header, bool Error, int Level) const
{
    // Without GlobalVars the threshold is 1, so lines of level 0 and 1 still reach OnLog.
    const int shown = GlobalVars ? GlobalVars->ExpLogLavelShow : 1;
    if (OnLog && shown >= Level)
        OnLog(Message, Header, Error);
}

bool TDistributorModule::LogLineError(const QString &Kind, const QString &Message) const
{
    // Kind is what gets counted, so it must not hold text of the single line; that belongs in
    // Message.
    if (!FFlood.Admit(Kind))
        return false;
    DoLog(Message, false, true, 0);
    return true;
}

void TDistributorModule::DoProgress(int Max, int Position) const
{
    if (OnProgress)
        OnProgress(Max, Position);
}

double TDistributorModule::ApplyMargin(const QString &Price, const QString &Line) const
{
    double value = 0;
    QString error;
    if (!ReadMoney(Price, value, &error)) {
        // Bad prices share one Kind whatever their error, so they count against a single limit.
        LogLineError(QStringLiteral("Цена"), QStringLiteral("Цена ") + error + QStringLiteral(" ( ") + Line +
                                                 QStringLiteral(" )"));
        return std::numeric_limits<double>::quiet_NaN();
    }
    // With Margin 1.1 the text "12,50" gives 13.75; nothing is rounded here.
    return value * Margin;
}

QDateTime TDistributorModule::GetPriceDate()
{
    return GetFileDate(InPriceFile);
}

void TDistributorModule::LogPriceDetails()
{
    LogSetting(QStringLiteral("Наценка"), QStringLiteral("Margin"), FormatSettings().FloatToStrGeneral(Margin));
    LogPath(QStringLiteral("Файл прайс-листа"), InPriceFile, QFileInfo::exists(InPriceFile));
}

void TDistributorModule::LogPath(const QString &What, const QString &Path, bool Found) const
{
    if (Path.isEmpty())
        DoLog(What + QStringLiteral(" не указан"), false, true, 1);
    else if (!Found)
        DoLog(What + QStringLiteral(" не найден: ") + Path, false, true, 1);
    else
        DoLog(What + QStringLiteral(": ") + Path, false, false, 1);
}

void TDistributorModule::LogSetting(const QString &What, const QString &Key, const QString &Value) const
{
    DoLog(What + QStringLiteral(" (") + Key + QStringLiteral("): ") + Value, false, false, 1);
}

void TDistributorModule::ImportPrice()
{
    TBusyGuard busy(this);
    DoLog(InPriceFile.isEmpty() ? ModuleName : ModuleName + QStringLiteral(" (") + InPriceFile + QStringLiteral(")"), true,
          false, 0);
    LogPriceDetails();
    // Asked before the file is checked, so an override may meet an empty or missing InPriceFile.
    if (!PriceFileSupported()) {
        CountFailure(TFailure::ProgramImport);
        return;
    }
    // isFile also turns away a folder that bears the configured name.
    if (InPriceFile.isEmpty() || !QFileInfo(InPriceFile).isFile()) {
        CountFailure(TFailure::ProgramImport);
        DoLog(PriceFileNotFoundText, false, true, 0);
        return;
    }
    // Counts left from an earlier conversion would use up the limits of this one.
    FFlood.Clear();
    const auto summarise = [this] {
        for (const TLogFlood::TSummary &summary : FFlood.TakeSummaries())
            DoLog(summary.Text, false, true, 0);
    };
    try {
        // Taken before ConvertPrice opens the price file; it goes to the converted file and into
        // the success line.
        const QDateTime date = GetPriceDate();
        TConvertedPriceFile file(ImportDir, date, FormatSettings().DecimalSeparator);
        ConvertPrice(file);
        // The summaries have to come before the outcome line, because PriceOutcomes promises that
        // the last line tells how the import ended. The catch branch keeps the same order.
        summarise();
        file.Save();
        DoLog(PriceImportedText + QString::number(file.Count()) + QStringLiteral(" строк, от ") +
                  FormatSettings().DateToStrZero(date.date()),
              false, false, 0);
    } catch (const std::exception &e) {
        summarise();
        CountFailure(TFailure::ProgramImport);
        DoLog(PriceNotImportedText + DBErrorText(e), false, true, 0);
    }
}

void TDistributorModule::NeedOrderFolder(const QString &FileName)
{
    // A bare "order.txt" has the path ".", which is not empty, so it is the isRelative test that
    // rejects it.
    if (Trim(QFileInfo(FileName).path()).isEmpty() || QFileInfo(FileName).isRelative())
        throw std::runtime_error("Не задан каталог файла заказа");
}

void TDistributorModule::SaveOrderFile(const QString &FileName, const QStringList &Lines)
{
    NeedOrderFolder(FileName);
    SaveTextLines(FileName, Lines);
}

QString TDistributorModule::FreeFileName(const QString &FileName)
{
    // The leading :: picks the global function; without it this method would call itself without
    // end.
    return ::FreeFileName(FileName);
}

bool TDistributorModule::WriteOrderFile(const TOrder &Order, TOrderFileNaming Naming,
                                        const std::function<QStringList(QString &)> &Build,
                                        const std::function<QString(const QString &)> &HandOver)
{
    TBusyGuard busy(this);
    DoLog(ModuleName, true, false, 0);
    try {
        QString file;
        // Build must set file as well as return the lines, since an empty name makes SaveOrderFile
        // throw.
        const QStringList lines = Build(file);
        SaveOrderFile(file, lines);
        if (HandOver) {
            // By now the order file is on disk, and an error from HandOver fails the export
            // without removing it.
            const QString error = HandOver(file);
            if (!error.isEmpty()) {
                DoLog(error, false, true, 0);
                return false;
            }
        }
        if (Naming == TOrderFileNaming::OwnLineAndSuccessLine)
            DoLog(file, false, false, 0);
        DoLog(QStringLiteral("Заказ экспортирован. ") + QString::number(Order.Lines.size()) + QStringLiteral(" строк.") +
                  (Naming == TOrderFileNaming::None ? QString() : QStringLiteral(" (") + file + QStringLiteral(")")),
              false, false, 0);
        return true;
    } catch (const std::exception &e) {
        LogExportFailed(DBErrorText(e));
        return false;
    }
}

void TDistributorModule::LogOrderTarget(const QString &Target, const QString &Folder) const
{
    if (Target.isEmpty())
        DoLog(QStringLiteral("Файл заказа не указан"), false, true, 1);
    else if (!QFileInfo(Folder).isDir())
        DoLog(QStringLiteral("Каталог файла заказа не найден: ") + Target, false, true, 1);
    else
        DoLog(QStringLiteral("Файл заказа: ") + Target, false, false, 1);
}

// Exceptions from Handle are not caught here, so one bad line would end the whole conversion. A
// handler that wants to leave out a line logs it and returns.
void TDistributorModule::ForEachPriceLine(const std::function<void(const QString &, int)> &Handle, bool Oem) const
{
    TLineSource source(InPriceFile, Oem ? TLineSource::TEncoding::Cp866 : TLineSource::TEncoding::Cp1251);
    TThrottledProgress progress(OnProgress);
    progress.Start(source.Count());
    QString line;
    while (source.Next(line)) {
        Handle(line, source.LineNo());
        progress.Step(source.LineNo());
    }
    progress.Finish();
}

void TDistributorModule::LogExportFailed(const QString &Message) const
{
    DoLog(QStringLiteral("Заказ не экспортирован (") + Message + QStringLiteral(")"), false, true, 0);
}

QString TDistributorModule::Quoted(const QString &S) { return QLatin1Char('"') + S + QLatin1Char('"'); }

// A null QChar put into a string would be a real U+0000 character in the log line.
QString TDistributorModule::CharText(QChar C) { return C.isNull() ? QString() : QString(C); }

QString TDistributorModule::OneLine(const QString &S)
{
    QString s = S;
    // Characters are replaced one for one, so "\r\n" becomes two blanks and the length stays the
    // same.
    for (QChar &c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return s;
}
