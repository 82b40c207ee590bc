#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "core/TextLines.h"

#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "core/OwnerOnly.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <stdexcept>
#include <variant>

TGlobalVars *GlobalVars = nullptr;

namespace {
QString &ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

// One setup.ini key bound to its field.
struct TSettingKey {
    enum Mode { ReadWrite, WriteOnly, ReadOnly };
    const char *Section;
    const char *Key;
    std::variant<int TGlobalVars::*, bool TGlobalVars::*, double TGlobalVars::*, QString TGlobalVars::*,
                 QDate TGlobalVars::*>
        Field;
    Mode mode = ReadWrite;
};

// Every key in the order in which it is written.
const TSettingKey SettingKeys[] = {
    {"GLOBAL", "Version", &TGlobalVars::Version, TSettingKey::WriteOnly},
    {"GLOBAL", "ProductName", &TGlobalVars::ProductName},
    {"GLOBAL", "ProgramID", &TGlobalVars::ProgramID},
    {"GLOBAL", "NoOnLine", &TGlobalVars::NoOnLine},
    {"GLOBAL", "DownLoadInfoMessage", &TGlobalVars::DownLoadInfoMessage},
    {"GLOBAL", "NoShowHTMLPages", &TGlobalVars::NoShowHTMLPages},
    {"GLOBAL", "ShowNews", &TGlobalVars::ShowNews},
    {"DB", "DBConnectionString", &TGlobalVars::DBConnectionString},
    {"DB", "DBFilesPath", &TGlobalVars::DBFilesPath},
    {"DB", "DBPassword", &TGlobalVars::DBPassword, TSettingKey::ReadOnly},
    {"FTP", "FTPHost", &TGlobalVars::FTPHost, TSettingKey::ReadOnly},
    {"FTP", "FTPPort", &TGlobalVars::FTPPort, TSettingKey::ReadOnly},
    {"FTP", "FTPUser", &TGlobalVars::FTPUser, TSettingKey::ReadOnly},
    {"FTP", "FTPPassword", &TGlobalVars::FTPPassword, TSettingKey::ReadOnly},
    {"FTP", "FTPRequireTLS", &TGlobalVars::FTPRequireTLS, TSettingKey::ReadOnly},
    {"OrderDoc", "OrderDocCommitAvterAllModify", &TGlobalVars::OrderDocCommitAvterAllModify},
    {"Order", "OrderJornalMode", &TGlobalVars::OrderJornalMode},
    {"Order", "OrderJornalID", &TGlobalVars::OrderJornalID},
    {"Order", "OrderJornalPointID", &TGlobalVars::OrderJornalPointID},
    {"Order", "OrderJornalSupplierID", &TGlobalVars::OrderJornalSupplierID},
    {"Order", "FOrderJornalStatusID", &TGlobalVars::FOrderJornalStatusID},
    {"Order", "OrderJornalBeginningDate", &TGlobalVars::OrderJornalBeginningDate},
    {"Order", "OrderJornalEndDate", &TGlobalVars::OrderJornalEndDate, TSettingKey::WriteOnly},
    {"Nakl", "NaklJornalID", &TGlobalVars::NaklJornalID},
    {"Nakl", "NaklJornalPointID", &TGlobalVars::NaklJornalPointID},
    {"Nakl", "NaklJornalSupplierID", &TGlobalVars::NaklJornalSupplierID},
    {"Nakl", "NaklJornalBeginningDate", &TGlobalVars::NaklJornalBeginningDate},
    {"Nakl", "NaklJornalEndDate", &TGlobalVars::NaklJornalEndDate, TSettingKey::WriteOnly},
    {"Nakl", "NaklDocNoCalkImport", &TGlobalVars::NaklDocNoCalkImport},
    {"Ref", "RefJornalID", &TGlobalVars::RefJornalID},
    {"Ref", "RefJornalPointID", &TGlobalVars::RefJornalPointID},
    {"Ref", "RefJornalSupplierID", &TGlobalVars::RefJornalSupplierID},
    {"Ref", "RefJornalBeginningDate", &TGlobalVars::RefJornalBeginningDate},
    {"Ref", "RefJornalDeltaOnly", &TGlobalVars::RefJornalDeltaOnly},
    {"Jornal", "JornalRefreshTime", &TGlobalVars::JornalRefreshTime},
    {"Scale", "Scale18", &TGlobalVars::Scale18},
    {"Scale", "Scale10", &TGlobalVars::Scale10},
    {"Scale", "Scale0", &TGlobalVars::Scale0},
    {"Scale", "ScaleJV", &TGlobalVars::ScaleJV},
    {"Scale", "ScaleRoundFactor18", &TGlobalVars::ScaleRoundFactor18},
    {"Scale", "ScaleRoundFactor10", &TGlobalVars::ScaleRoundFactor10},
    {"Scale", "ScaleRoundFactor0", &TGlobalVars::ScaleRoundFactor0},
    {"Scale", "ScaleRoundFactorJV", &TGlobalVars::ScaleRoundFactorJV},
    {"Scale", "ScaleRoundUp18", &TGlobalVars::ScaleRoundUp18},
    {"Scale", "ScaleRoundUp10", &TGlobalVars::ScaleRoundUp10},
    {"Scale", "ScaleRoundUp0", &TGlobalVars::ScaleRoundUp0},
    {"Scale", "ScaleRoundUpJV", &TGlobalVars::ScaleRoundUpJV},
    {"Scale", "RPrice", &TGlobalVars::RPrice},
    {"Scale", "ProceRound", &TGlobalVars::ProceRound},
    {"Mail", "POP3TimeOut", &TGlobalVars::POP3TimeOut},
    {"Mail", "POP3SaveBody", &TGlobalVars::POP3SaveBody},
    {"Mail", "POP3DeleteMessageOnServer", &TGlobalVars::POP3DeleteMessageOnServer},
    {"Mail", "POP3RemoveSpam", &TGlobalVars::POP3RemoveSpam},
    {"Mail", "MailRequireTLS", &TGlobalVars::MailRequireTLS, TSettingKey::ReadOnly},
    {"Mail", "SMTPDataEndSeconds", &TGlobalVars::SMTPDataEndSeconds, TSettingKey::ReadOnly},
    {"Mail", "TLSCAFile", &TGlobalVars::TLSCAFile, TSettingKey::ReadOnly},
    {"interface", "BlinkingEnabled", &TGlobalVars::BlinkingEnabled},
    {"interface", "BlinkingColor", &TGlobalVars::BlinkingColor},
    {"interface", "MainfsStayOnTop", &TGlobalVars::MainfsStayOnTop},
    {"Price", "MaxRecordCount", &TGlobalVars::MaxRecordCount},
    {"Price", "WordListShow", &TGlobalVars::WordListShow},
    {"Price", "DopInfoShow", &TGlobalVars::DopInfoShow},
    {"Price", "CheckRest", &TGlobalVars::CheckRest},
    {"Price", "FirstWord", &TGlobalVars::FirstWord},
    {"Price", "AptMargin", &TGlobalVars::AptMargin},
    {"Price", "ExactGroup", &TGlobalVars::ExactGroup},
    {"Price", "NoEnterPress", &TGlobalVars::NoEnterPress},
    {"Price", "PriceFontSize", &TGlobalVars::PriceFontSize},
    {"Price", "NoShowNilQuantity", &TGlobalVars::NoShowNilQuantity},
    {"Price", "NoShowRejected", &TGlobalVars::NoShowRejected},
    {"Price", "CheckMinPack", &TGlobalVars::CheckMinPack},
    {"Price", "CheckSaleByAmount", &TGlobalVars::CheckSaleByAmount},
    {"Price", "MAutoNews", &TGlobalVars::MAutoNews},
    {"Price", "MAutoSrok", &TGlobalVars::MAutoSrok},
    {"Price", "ShowOnlyNew", &TGlobalVars::ShowOnlyNew},
    {"Price", "NoShowSrok", &TGlobalVars::NoShowSrok},
    {"Price", "MaxErrorSeff", &TGlobalVars::MaxErrorSeff},
    {"Price", "SpowSetUpPanel", &TGlobalVars::SpowSetUpPanel},
    {"Price", "PriceScale", &TGlobalVars::PriceScale},
    {"Price", "PriceScaleJV", &TGlobalVars::PriceScaleJV},
    {"Price", "NoShowVetGoods", &TGlobalVars::NoShowVetGoods},
    {"Price", "ShowActionGoods", &TGlobalVars::ShowActionGoods},
    {"Price", "ShowActionLine", &TGlobalVars::ShowActionLine},
    {"Price", "ShowVidalSearch", &TGlobalVars::ShowVidalSearch},
    {"Price", "MinRest", &TGlobalVars::MinRest},
    {"Price", "NotShowRedeemed", &TGlobalVars::NotShowRedeemed},
    {"Price", "NotShowProcessed", &TGlobalVars::NotShowProcessed},
    {"ExpImpProg", "ExpLogLavelShow", &TGlobalVars::ExpLogLavelShow},
    {"Deff", "DeffFileName", &TGlobalVars::DeffFileName},
    {"Deff", "DeffShowButton", &TGlobalVars::DeffShowButton},
    {"PrintForms", "inNomToLabels", &TGlobalVars::inNomToLabels},
    {"ExpNakl", "SortNakl", &TGlobalVars::SortNakl},
    {"Import", "MaxArchiveEntryMB", &TGlobalVars::MaxArchiveEntryMB, TSettingKey::ReadOnly},
    {"FTP", "MaxDownloadMB", &TGlobalVars::MaxDownloadMB, TSettingKey::ReadOnly},
};

template <class... F> struct TOverloaded : F... {
    using F::operator()...;
};
template <class... F> TOverloaded(F...) -> TOverloaded<F...>;

} // namespace

QString ProgramFolder()
{
    if (!ProgramFolderOverride().isEmpty())
        return ProgramFolderOverride();
    return IncludeTrailingSlash(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString &folder) { ProgramFolderOverride() = IncludeTrailingSlash(folder); }

void LogHelperError(const QString &Function, const QString &Message, bool ShowDialog)
{
    if (GlobalVars)
        GlobalVars->WriteErrorLog(QStringLiteral("GlobalVarsUnit"), Function, Message, ShowDialog);
    else if (ShowDialog)
        Dialogs::ShowError(Message);
}

TGlobalVars::TGlobalVars(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("GlobalVars"));
    DataModuleCreate();
}

TGlobalVars::~TGlobalVars()
{
    if (GlobalVars == this)
        GlobalVars = nullptr;
}

void TGlobalVars::DataModuleCreate()
{
    Version = 101;
    AppPath = ProgramFolder();
    TempPath = AppPath + QStringLiteral("temp/");
    IniPropStorageManEh.SetFileName(AppPath + QStringLiteral("forms.ini"));
}

void TGlobalVars::LoadSettings() { LoadSettings(QDate::currentDate()); }

void TGlobalVars::LoadSettings(const QDate &Today)
{
    static_cast<TSetupSettings &>(*this) = TSetupSettings();
    // Same day of the previous month; QDate clamps to that month's last day.
    const QDate monthBefore = Today.addMonths(-1);
    OrderJornalBeginningDate = NaklJornalBeginningDate = RefJornalBeginningDate = monthBefore;

    // It holds passwords: the user's alone from the start, not only once saved.
    MakeOwnerOnly(SetupFileName());
    const TIniFile ini(SetupFileName());
    for (const TSettingKey &k : SettingKeys) {
        if (k.mode == TSettingKey::WriteOnly)
            continue;
        const QString section = QLatin1String(k.Section), key = QLatin1String(k.Key);
        std::visit(TOverloaded{
                       [&](int TGlobalVars::*f) { this->*f = ini.ReadInteger(section, key, this->*f); },
                       [&](bool TGlobalVars::*f) { this->*f = ini.ReadBool(section, key, this->*f); },
                       [&](double TGlobalVars::*f) { this->*f = ini.ReadFloat(section, key, this->*f); },
                       [&](QString TGlobalVars::*f) { this->*f = ini.ReadString(section, key, this->*f); },
                       [&](QDate TGlobalVars::*f) { this->*f = ini.ReadDate(section, key, this->*f); },
                   },
                   k.Field);
    }
    DBFilesPath = IncludeTrailingSlash(DBFilesPath);
    OrderJornalEndDate = NaklJornalEndDate = RefJornalEndDate = Today;
}

void TGlobalVars::SaveSettings()
{
    TIniFile ini(SetupFileName());
    for (const TSettingKey &k : SettingKeys) {
        if (k.mode == TSettingKey::ReadOnly)
            continue;
        const QString section = QLatin1String(k.Section), key = QLatin1String(k.Key);
        std::visit(TOverloaded{
                       [&](int TGlobalVars::*f) { ini.WriteInteger(section, key, this->*f); },
                       [&](bool TGlobalVars::*f) { ini.WriteBool(section, key, this->*f); },
                       [&](double TGlobalVars::*f) { ini.WriteFloat(section, key, this->*f); },
                       [&](QString TGlobalVars::*f) { ini.WriteString(section, key, this->*f); },
                       [&](QDate TGlobalVars::*f) { ini.WriteDate(section, key, this->*f); },
                   },
                   k.Field);
    }
    // The distributor modules' log level starts at 1 after every restart.
    ini.WriteInteger(QStringLiteral("ExpImpProg"), QStringLiteral("ExpLogLavelShow"), 1);
    // The database's and the FTP server's passwords live here.
    ini.OwnerOnly = true;
    ini.UpdateFile();
}

QString TGlobalVars::GetDopInfoPicturePath(int GoodsID) const
{
    return DBFilesPath + QStringLiteral("dopinfo/") + QString::number(GoodsID) + QStringLiteral(".jpg");
}

bool TGlobalVars::WriteErrorLog(const QString &Module, const QString &Function, const QString &Message,
                                bool ShowDialog)
{
    const QString dialogText = QStringLiteral("Module: ") + Module.trimmed() + QStringLiteral("\r\n") +
                               QStringLiteral("Function: ") + Function.trimmed() + QStringLiteral("\r\n") +
                               Message.trimmed();
    // The log never stops the work that writes it: an unreadable or unwritable file keeps its old
    // lines, and the failure goes with the box (or to the standard error when there is none).
    QString logError;
    try {
        const QString path = AppPath + QStringLiteral("ErrorLog.txt");

        QStringList lines = LoadTextLines(path);
        while (lines.size() > 5000)
            lines.removeFirst();

        const QDateTime now = QDateTime::currentDateTime();
        lines << QStringLiteral("********************* ") + now.toString(QStringLiteral("dd:MM:yyyy HH:mm:ss")) +
                     QStringLiteral(" *********************");
        lines << QStringLiteral("Module:   ") + Module.trimmed();
        lines << QStringLiteral("Function: ") + Function.trimmed();
        // Line breaks inside the message stay, each line ending in CR LF like the others.
        lines << SplitTextLines(QStringLiteral("Message:  ") + Message.trimmed());
        SaveTextLines(path, lines);
    } catch (const std::exception &e) {
        logError = QStringLiteral("Журнал ошибок не записан (") + QString::fromUtf8(e.what()) + QLatin1Char(')');
        qWarning("%s\n%s", qUtf8Printable(dialogText.left(1000)), qUtf8Printable(logError));
    }

    if (ShowDialog) {
        if (logError.isEmpty())
            Dialogs::ShowLoggedError(dialogText);
        else
            Dialogs::ShowError(dialogText + QStringLiteral("\r\n\r\n") + logError);
    }
    return logError.isEmpty();
}
