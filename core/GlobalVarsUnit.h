// The one settings object of the program: setup.ini fields, folders, the error log and grid layouts.
#pragma once
#include <QObject>
#include <QString>

class TGlobalVars : public QObject {
    Q_OBJECT
public:
    explicit TGlobalVars(QObject *parent = nullptr);
    ~TGlobalVars() override;

    // Creation handler: version and folders; reads no file.
    void DataModuleCreate();

    // Appends an entry to ErrorLog.txt in the program folder; with ShowDialog the message is shown afterwards.
    void WriteErrorLog(const QString &Module, const QString &Function, const QString &Message,
                       bool ShowDialog = false);

    int Version = 101;
    QString AppPath;  // program folder with a trailing slash
    QString TempPath; // AppPath + "temp/"
};

// The one instance; created by the main window (and by test fixtures) before anything else.
extern TGlobalVars *GlobalVars;

// The folder of the running program with a trailing slash; tests may point it elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);
