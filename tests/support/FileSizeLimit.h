// A full disk without root: a file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) makes every write
// past it fail as a full disk does, in a child process. A test that needs it runs itself again in a
// child copy of the test program, where InChild() holds and TFileSizeLimit lowers the limit:
//
//     TEST(Suite, Name)
//     {
//         if (!FileSizeLimit::InChild())
//             return FileSizeLimit::RunInChild();
//         ...
//         { FileSizeLimit::TFileSizeLimit limit(4096); /* the writes that must fail */ }
//     }
#pragma once
#include "support/ChildRun.h"

#include <QString>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace FileSizeLimit {

inline const char *ChildVariable() { return "TOLVARO_FILE_SIZE_LIMIT_CHILD"; }

inline bool InChild() { return qEnvironmentVariableIsSet(ChildVariable()); }

// Runs the current test in a child process of this test program; its failures fail this test.
inline void RunInChild() { RunCurrentTestInChild({{QString::fromLatin1(ChildVariable()), QStringLiteral("1")}}); }

// Files of more than Bytes bytes cannot be written while it lives (the child only). IgnoreSignal false: the
// signal (SIGXFSZ) is left as the process has it, for the program's own handling of it.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes, bool IgnoreSignal = true)
    {
        EXPECT_TRUE(InChild()) << "a file-size limit outside the child process";
        if (IgnoreSignal)
            std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit limit = FSaved;
        limit.rlim_cur = Bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FSaved); }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit FSaved{};
};

} // namespace FileSizeLimit
