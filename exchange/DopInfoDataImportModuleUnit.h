// Import of a supplier's additional goods information (texts and pictures) into DOPINFO and the
// picture store of the data folder. Five file formats, chosen per supplier.
#pragma once
#include "core/LogProgress.h"

#include <QHash>
#include <QString>

class TIBStoredProc;

class TDopInfoDataImportModule {
public:
    // Log lines and the detail progress go to these events (the exchange window's log and bar).
    TDopInfoDataImportModule(TLogEvent OnLog = {}, TProgressEvent OnProgress = {});

    // Reads the supplier's file name and format and imports the file. Raises when the file cannot
    // be read as a whole; everything stored before is then rolled back.
    void LoadDopInfo(int SupplierID);
    // The reader of the format inside one transaction (formats other than 1-5 read nothing).
    void ImportDopInfo(int Format, int SupplierID, const QString &SupplierName, const QString &FileName);

    // Re-encodes a JPEG picture with quality 50; false on any failure.
    static bool SaveJpeg(const QString &Dest, const QString &Source, QString *Error = nullptr);

private:
    // Goods ID of the stored item; 0 when not found or on a database error (logged). Counts the
    // items stored and those whose code matched no goods.
    int SaveDopInfo(QString Code, int SupplierID, const QString &Application, const QString &Contraindications,
                    const QString &Action, const QString &Structure, const QString &Synonyms, const QString &FGroup,
                    const QString &Notes);
    void LoadFormat1(int SupplierID, const QString &FileName);
    void LoadFormat2(int SupplierID, const QString &FileName);
    void LoadFormat3(int SupplierID, const QString &FileName);
    void LoadFormat4(int SupplierID, const QString &FileName);
    void LoadFormat5(int SupplierID, const QString &FileName);
    // Formats 1, 2 and 5: delimited lines with at least Fields fields; Handle gets them trimmed.
    void ReadDelimited(const QString &FileName, int Fields,
                       const std::function<void(const QStringList &Values)> &Handle);
    bool FileMissing(const QString &FileName);
    // The picture file named by a goods code in Folder (FindPicture), or "" when there is none or the
    // code could leave the folder.
    QString CodePicture(const QString &Folder, const QString &Code);
    // The file Name of Folder whatever the letter case of its name (the name as written first);
    // "" when there is none. Each folder is listed once per import.
    QString FindPicture(const QString &Folder, const QString &Name);
    // Copies (or re-encodes) an existing picture into the store for the goods item.
    void StorePicture(int GoodsID, const QString &Source, bool Reencode);
    void ParseError(int Item, const QString &Line, const QString &Message);

    void Log(const QString &Message, bool Error = false) const;
    // A line's or record's error of Kind: of one kind the first TLogFlood::Limit of the file are
    // logged, the rest summed up when the file is done.
    void LogLineError(const QString &Kind, const QString &Message);

    TLogEvent FOnLog;
    TProgressEvent FOnProgress;
    TIBStoredProc *FProc = nullptr; // DOPINFO_ADD_STRING during an import
    TLogFlood FFlood;
    int FStored = 0;    // items of the file stored
    int FUnmatched = 0; // items whose code matched no goods
    QHash<QString, QHash<QString, QString>> FPictureNames; // folder: lower-case name -> name
};
