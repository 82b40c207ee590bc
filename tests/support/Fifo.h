// A named pipe for tests of readers that must never wait on one. The pipe has no writer, so an
// open() for reading would wait for good; past a generous time-out TFifo's guard keeps opening it
// for writing, which ends every such wait (the reader then sees an empty file), so that a reader
// that blocks fails the test (Opened()) instead of hanging it.
#pragma once
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TFifo {
public:
    explicit TFifo(const QString &Path, std::chrono::seconds Guard = std::chrono::seconds(60)) : FPath(Path)
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0666), 0) << Path.toStdString();
        FGuard = std::thread([this, Guard] {
            std::unique_lock<std::mutex> lock(FMutex);
            if (FCv.wait_for(lock, Guard, [this] { return FDone; }))
                return;
            // A reader that waits on the pipe is let go, and every one after it.
            do {
                const int fd = ::open(QFile::encodeName(FPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    FOpened = true;
                    ::close(fd);
                }
            } while (!FCv.wait_for(lock, std::chrono::milliseconds(100), [this] { return FDone; }));
        });
    }
    ~TFifo()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FDone = true;
        }
        FCv.notify_all();
        FGuard.join();
    }
    TFifo(const TFifo &) = delete;
    TFifo &operator=(const TFifo &) = delete;

    // The guard had to release a reader that waited on the pipe.
    bool Opened() const { return FOpened; }

private:
    QString FPath;
    std::mutex FMutex;
    std::condition_variable FCv;
    bool FDone = false;
    std::atomic<bool> FOpened{false};
    std::thread FGuard;
};
