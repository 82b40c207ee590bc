// The one settings object of the program: setup.ini fields, folders, the error log and grid layouts.
#pragma once
#include "core/FormsStorage.h"

#include <QDate>
#include <QObject>
#include <QString>

// Every setting of setup.ini with its default; the field names are the key names.
struct TSetupSettings {
    // [GLOBAL]
    QString ProductName = QStringLiteral("tolvaro");
    int ProgramID = 0;
    bool NoOnLine = false;
    bool DownLoadInfoMessage = true;
    bool NoShowHTMLPages = false;
    bool ShowNews = true;
    // [DB]
    QString DBConnectionString;
    QString DBFilesPath; // data folder, with a trailing slash unless empty
    // Password of the database superuser; read from setup.ini, never written there by the program
    // and never to be logged or shown.
    QString DBPassword = QStringLiteral("quillfern");
    // [FTP] the maker's server of the data exchange; the password is never logged or reported.
    // None by default: a pharmacy names its server in setup.ini.
    QString FTPHost;
    int FTPPort = 21;
    QString FTPUser = QStringLiteral("tolvaro");
    QString FTPPassword = QStringLiteral("604183");
    bool FTPRequireTLS = false; // a server without TLS is refused (read only)
    // [OrderDoc]
    bool OrderDocCommitAvterAllModify = false;
    // [Order]
    int OrderJornalMode = 0;
    int OrderJornalID = 0;
    int OrderJornalPointID = 0;
    int OrderJornalSupplierID = 0;
    int FOrderJornalStatusID = 0;
    QDate OrderJornalBeginningDate; // one month before today unless stored
    QDate OrderJornalEndDate;       // today at load; written, never read
    // [Nakl]
    int NaklJornalID = 0;
    int NaklJornalPointID = 0;
    int NaklJornalSupplierID = 0;
    QDate NaklJornalBeginningDate;
    QDate NaklJornalEndDate; // today at load; written, never read
    bool NaklDocNoCalkImport = true;
    // [Ref]
    int RefJornalID = 0;
    int RefJornalPointID = 0;
    int RefJornalSupplierID = 0;
    QDate RefJornalBeginningDate;
    bool RefJornalDeltaOnly = false;
    QDate RefJornalEndDate; // today at load; not stored
    // [Jornal]
    int JornalRefreshTime = 10;
    // [Scale]
    int Scale18 = 0;
    int Scale10 = 0;
    int Scale0 = 0;
    int ScaleJV = 0;
    int ScaleRoundFactor18 = 0;
    int ScaleRoundFactor10 = 0;
    int ScaleRoundFactor0 = 0;
    int ScaleRoundFactorJV = 0;
    bool ScaleRoundUp18 = true;
    bool ScaleRoundUp10 = true;
    bool ScaleRoundUp0 = true;
    bool ScaleRoundUpJV = true;
    bool RPrice = false;
    int ProceRound = 2;
    // [Mail]
    int POP3TimeOut = 10000;
    bool POP3SaveBody = false;
    bool POP3DeleteMessageOnServer = true;
    bool POP3RemoveSpam = true;
    bool MailRequireTLS = false; // POP3 and SMTP servers without TLS are refused (read only)
    int SMTPDataEndSeconds = 600; // the longest wait for the mail server's reply to a letter's end (read only)
    // PEM file of certificate authorities (a private one) the mail and FTP servers' certificates are
    // checked against in place of the system's bundle file; empty: the system's store (read only)
    QString TLSCAFile;
    // [interface]
    bool BlinkingEnabled = false;
    int BlinkingColor = 0xFF0000; // blue in the 00BBGGRR colour encoding
    bool MainfsStayOnTop = false;
    // [Price]
    int MaxRecordCount = 10000;
    bool WordListShow = false;
    bool DopInfoShow = false;
    bool CheckRest = false;
    bool FirstWord = false;
    double AptMargin = 0.0;
    bool ExactGroup = false;
    bool NoEnterPress = false;
    int PriceFontSize = 8;
    bool NoShowNilQuantity = false;
    bool NoShowRejected = false;
    bool CheckMinPack = false;
    bool CheckSaleByAmount = false;
    int MAutoNews = 1;
    int MAutoSrok = 12;
    bool ShowOnlyNew = false;
    bool NoShowSrok = false;
    int MaxErrorSeff = 3;
    bool SpowSetUpPanel = true;
    int PriceScale = 0;
    int PriceScaleJV = 0;
    bool NoShowVetGoods = false;
    bool ShowActionGoods = false;
    bool ShowActionLine = false;
    bool ShowVidalSearch = false;
    int MinRest = 0;
    bool NotShowRedeemed = false;
    bool NotShowProcessed = false;
    // [ExpImpProg]
    int ExpLogLavelShow = 1; // always saved as 1
    // [Deff]
    QString DeffFileName;
    bool DeffShowButton = false;
    // [PrintForms]
    bool inNomToLabels = false;
    // [ExpNakl]
    bool SortNakl = false;
    // [Import] read, never written: the largest file an incoming archive may unpack, in megabytes
    // (the whole archive may unpack to twice that); 0 or less: the default.
    int MaxArchiveEntryMB = 512;
    // [FTP] read, never written: the largest file the FTP exchange downloads, in megabytes, whatever
    // the server's listing says; 0 or less: the default.
    int MaxDownloadMB = 300;
};

class TGlobalVars : public QObject, public TSetupSettings {
    Q_OBJECT
public:
    explicit TGlobalVars(QObject *parent = nullptr);
    ~TGlobalVars() override;

    // Creation handler: version, folders and the forms.ini file; reads no file.
    void DataModuleCreate();

    // Reads AppPath + "setup.ini" into the fields (missing file, key or unreadable value: the default).
    // Begin dates default to one month before Today, the end dates become Today.
    void LoadSettings();
    void LoadSettings(const QDate &Today);
    // Writes the fields to setup.ini; keys the program does not know stay as they are.
    // Throws std::runtime_error when the file cannot be written.
    void SaveSettings();

    // Appends an entry to ErrorLog.txt in the program folder (a file that cannot be written is passed
    // over, nothing is thrown, false returned); with ShowDialog the message is shown afterwards.
    bool WriteErrorLog(const QString &Module, const QString &Function, const QString &Message,
                       bool ShowDialog = false);

    // DBFilesPath + "dopinfo/" + GoodsID + ".jpg"; the file need not exist.
    QString GetDopInfoPicturePath(int GoodsID) const;

    QString SetupFileName() const { return AppPath + QStringLiteral("setup.ini"); }

    int Version = 101;
    QString AppPath;  // program folder with a trailing slash
    QString TempPath; // AppPath + "temp/"

    // Window and grid layouts in AppPath + "forms.ini".
    TFormsStorage IniPropStorageManEh;
};

// The one instance; created by the main window (and by test fixtures) before anything else.
extern TGlobalVars *GlobalVars;

// An error of the helper routines (numbers, archives, the desktop) in the error log under
// "GlobalVarsUnit"; without the settings object nothing is logged, and with ShowDialog the message
// is shown all the same.
void LogHelperError(const QString &Function, const QString &Message, bool ShowDialog = false);

// The folder of the running program with a trailing slash; tests may point it elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);

// A boxed integer: the record ID carried as the object of a list item.
class TInt {
public:
    int Value = 0;
};
