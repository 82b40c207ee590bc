// Starting outside programs: waited for while the windows keep painting, or detached, inheriting
// none of the program's descriptors.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Outcome of an outside program waited for.
struct TProgramResult {
    bool Started = false;  // the program could be started
    bool Finished = false; // it ended by itself (not crashed, killed or timed out)
    int ExitCode = -1;     // its exit code when Finished
    QString ErrorText;     // why it did not start or finish
};
// Runs Program with the argument list Arguments (never through a shell) in Folder (the program's
// own folder when empty), its input and output going nowhere, and waits for its end while windows
// keep painting and user input waits. TimeoutMs < 0: no limit; past it the program is killed.
// With Output its standard output is kept there; more than MaxProgramOutput bytes end the program
// like the time limit. The calling window holds a TBusyGuard meanwhile, so that it is not closed
// under the wait.
TProgramResult ExecProgram(const QString &Program, const QStringList &Arguments, const QString &Folder = QString(),
                           int TimeoutMs = -1, QByteArray *Output = nullptr);
constexpr qint64 MaxProgramOutput = 512LL * 1024 * 1024;

// Every descriptor above standard error is closed when the process next runs a program (for a child
// between fork and exec: it calls only what may be called there).
void CloseDescriptorsOnExec();
// Starts Program with Arguments in Folder (empty: the current one) in a session of its own, so that it
// lives on after the caller; it inherits no descriptor beyond standard input, output and error (not
// the database files, locks or sockets of the caller). Its process id, or -1 with Error set.
qint64 StartProgramDetached(const QString &Program, const QStringList &Arguments, const QString &Folder,
                            QString *Error = nullptr);

// Starts FileName with the argument list Params in the program's own folder; with Wait waits for its end.
// Returns "" when it started (and, with Wait, exited with code 0), else an error text.
QString RunProgram(const QString &FileName, const QStringList &Params, bool Minimized, bool Wait);
