// A process a test starts (a server, a child copy of the test program) ends with the test program
// however that ends: should the program be killed or crash, no destructor stops the process, and the
// system sends it SIGTERM instead.
#pragma once
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Before Process.start(), on the thread that owns the process (the signal follows that thread).
inline void EndWithTestProgram(QProcess &Process)
{
    const pid_t program = ::getpid();
    Process.setChildProcessModifier([program] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The program ended before the line above: no signal comes.
        if (::getppid() != program)
            ::_exit(1);
    });
}
