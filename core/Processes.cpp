/*
 * Starts outside programs in two ways. StartProgramDetached uses posix_spawn and returns the
 * process id without waiting for the end, while ExecProgram drives a QProcess until the program
 * ends, passes the time limit or writes too much. RunProgram chooses between them by Wait and
 * turns the outcome into a message. Both ways keep the caller's descriptors from 3 up out of the
 * new program: one by a spawn action, the other through CloseDescriptorsOnExec, run in the child.
 */
#include "core/Processes.h"

#include "core/FileWriter.h"

#include "core/Strings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

extern char **environ;

void CloseDescriptorsOnExec()
{
    // Marks the descriptors instead of closing them, so they stay usable until the exec itself.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without the call: one descriptor after the other.
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        // F_GETFD fails for a number that is not open, and such numbers are passed over.
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

qint64 StartProgramDetached(const QString &Program, const QStringList &Arguments, const QString &Folder, QString *Error)
{
    const QByteArray path = QFile::encodeName(Program);
    const QByteArray folder = QFile::encodeName(Folder);
    QList<QByteArray> arguments{path};
    for (const QString &a : Arguments)
        arguments << a.toLocal8Bit();
    std::vector<char *> argv;
    // argv points into the byte arrays of arguments, so that list must be complete by now and stay
    // unchanged until the spawn.
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, no blocked signals, and the termination signals back to their defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself and does not report through errno.
    if (error != 0) {
        if (Error)
            *Error = SystemErrorText(error);
        return -1;
    }
    return pid;
}

QString RunProgram(const QString &FileName, const QStringList &Params, bool Minimized, bool Wait)
{
    Q_UNUSED(Minimized); // the window state of another program is not ours to set here
    const QString program = Trim(FileName);
    if (!QFileInfo::exists(program))
        return QStringLiteral("Файл не найден (") + program + QStringLiteral(")");
    // Used in messages only; the program gets Params as a list, so blanks and quotes in them need
    // no escaping.
    const QString commandLine =
        QStringLiteral("\"") + program + QStringLiteral("\" ") + Trim(Params.join(QLatin1Char(' ')));
    const QString folder = QFileInfo(program).absolutePath();

    if (!Wait) {
        // Without Wait only a failed start is reported; the exit code stays unknown.
        if (StartProgramDetached(program, Params, folder) < 0)
            return QStringLiteral("Не найдена программа ") + commandLine;
        return QString();
    }

    const TProgramResult run = ExecProgram(program, Params, folder);
    if (!run.Started)
        return QStringLiteral("Не найдена программа ") + commandLine;
    if (!run.Finished)
        return QStringLiteral("Ошибка запуска внешнего приложения (") + run.ErrorText + QStringLiteral(")");
    if (run.ExitCode != 0)
        return QStringLiteral("Ошибка запуска внешнего приложения (код завершения ") + QString::number(run.ExitCode) +
               QStringLiteral(")");
    return QString();
}

TProgramResult ExecProgram(const QString &Program, const QStringList &Arguments, const QString &Folder, int TimeoutMs,
                           QByteArray *Output)
{
    TProgramResult result;
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    process.setWorkingDirectory(Folder.isEmpty() ? QFileInfo(Program).absolutePath() : Folder);
    // A program that reads its input meets the end of file at once instead of waiting for it.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!Output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Runs between fork and exec, where only async-signal-safe calls are allowed.
    process.setChildProcessModifier(&CloseDescriptorsOnExec);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.ErrorText = FileErrorText(process.errorString());
        return result;
    }
    result.Started = true;

    bool tooMuch = false;
    // Keeps what the program wrote; false when that is more than the limit.
    const auto collect = [&] {
        if (Output) {
            // Added after whatever Output already holds, and the limit is measured on the total.
            Output->append(process.readAllStandardOutput());
            tooMuch = Output->size() > MaxProgramOutput;
        }
        return !tooMuch;
    };
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
            if (!collect())
                loop.quit();
        });
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (TimeoutMs >= 0)
            timer.start(TimeoutMs);
        // The program may have ended already, its finished signal gone before the loop runs;
        // without this check the loop could then wait forever.
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        const QDeadlineTimer deadline =
            TimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(TimeoutMs);
        // Waits in slices of 1 to 100 ms, so that output is collected and the limits are checked
        // in between.
        while (process.state() != QProcess::NotRunning && collect() && !deadline.hasExpired())
            process.waitForFinished(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    // Still running: the time limit passed or the output grew too large.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed; Finished stays
        // false.
        process.waitForFinished(-1);
        result.ErrorText = tooMuch ? QStringLiteral("слишком много данных") : QStringLiteral("время ожидания истекло");
        return result;
    }
    // Takes the output left in the pipe after the last read, which may still pass the limit
    // although the program has ended.
    if (!collect()) {
        result.ErrorText = QStringLiteral("слишком много данных");
        return result;
    }
    // After a crash the exit code means nothing, so ExitCode keeps its -1.
    if (process.exitStatus() != QProcess::NormalExit) {
        result.ErrorText = QStringLiteral("программа завершилась аварийно");
        return result;
    }
    result.Finished = true;
    result.ExitCode = process.exitCode();
    return result;
}
