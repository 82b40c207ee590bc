// A test server made of a Python script that prints its port on its first line.
#pragma once
#include "support/ChildProcess.h"
#include "support/PythonScript.h"

#include <QElapsedTimer>

// A helper script that prints its port on its first line; stopped with the object (or with the test
// program, should that be killed).
class TScriptServer {
public:
    TScriptServer(const QString &Script, const QStringList &Args)
    {
        EndWithTestProgram(Process);
        Process.start(Python3(), QStringList{Script} + Args);
        if (!Process.waitForStarted(30000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!Process.canReadLine() && clock.elapsed() < 60000 && Process.state() == QProcess::Running)
            Process.waitForReadyRead(200);
        Port = Process.readLine().trimmed().toInt();
    }
    ~TScriptServer()
    {
        Process.terminate();
        if (!Process.waitForFinished(10000)) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
    QProcess Process;
    int Port = 0;
};

