/*
 * Turns SIGTERM, SIGINT and SIGHUP into a flag that work can poll and a byte in a pipe that wakes
 * the Qt event loop, where ordinary code may run. The user's stop is a separate flag, which Reset
 * leaves alone. Catch must come before OnRequest, which does nothing without the pipe.
 */
#include "core/TerminationRequest.h"
#include "core/ib/IBDatabase.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace TerminationRequest {

namespace {
const int Signals[] = {SIGTERM, SIGINT, SIGHUP};
int Pipe[2] = {-1, -1};
volatile sig_atomic_t Flag = 0;
bool WorkFlag = false; // the user's stop, on the main thread
int Noticed = 0;       // the stop whose line is in the log: 1 the user's, 2 a request

void OnSignal(int)
{
    // write may change errno, which the interrupted code may still have to read.
    const int saved = errno;
    Flag = 1;
    const char c = 1;
    (void)!write(Pipe[1], &c, 1); // non-blocking: a full pipe already holds a request
    errno = saved;
}
} // namespace

void Catch()
{
    if (Pipe[0] < 0) {
        // Without a pipe the signals keep their former action.
        if (pipe(Pipe) != 0)
            return;
        for (int fd : Pipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : Signals)
        sigaction(sig, &action, nullptr);
    // A write beyond the file size limit then fails with EFBIG instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    TIBDatabase::LeaveTerminationSignalsToProgram();
}

bool Requested() { return Flag != 0; }

void Request() { OnSignal(SIGTERM); }

void Reset()
{
    Flag = 0;
    Noticed = 0;
}

void StopWork() { WorkFlag = true; }

void ResumeWork()
{
    WorkFlag = false;
    if (Flag == 0)
        Noticed = 0;
}

bool WorkStopped() { return Flag != 0 || WorkFlag; }

QString StopText()
{
    return Flag != 0 || !WorkFlag ? QStringLiteral("Работа прервана: программа закрывается")
                                  : QStringLiteral("Работа прервана пользователем");
}

bool TakeStopNotice()
{
    // A request outranks the user's stop: with 1 already noticed, it gives 2 and one more notice.
    const int stop = Flag != 0 ? 2 : WorkFlag ? 1 : 0;
    if (stop == 0 || stop == Noticed)
        return false;
    Noticed = stop;
    return true;
}

void OnRequest(QObject *Context, std::function<void()> Handler)
{
    if (Pipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, Context);
    QObject::connect(notifier, &QSocketNotifier::activated, Context, [Handler] {
        char buffer[16];
        // Emptied first, or the notifier would fire again; bytes waiting together make one Handler
        // call.
        while (read(Pipe[0], buffer, sizeof buffer) > 0) {
        }
        Handler();
    });
}

} // namespace TerminationRequest
