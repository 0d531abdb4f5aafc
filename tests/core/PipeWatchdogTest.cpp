// The pipe tests' watchdog tells a call that waits on a named pipe nobody
// writes from one that is only slow, with the pipe open or not: only the
// wait counts, and it is ended however late the call comes to it.
#include "support/PipeWatchdog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesk {
namespace {

TEST(PipeWatchdog, CountsOnlyAWaitOnThePipe) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    using namespace std::chrono_literals;
    // Longer than the watchdog's first look, a second.
    const auto slow = [] { std::this_thread::sleep_for(1300ms); };
    const auto openAndClose = [&](int flags) {
        const int fd = ::open(fifo.c_str(), O_RDONLY | flags);
        if (fd >= 0) ::close(fd);
    };
    const struct {
        const char* what;
        std::function<void()> call;
        bool waited;
    } cases[] = {
        {"waits to open the pipe", [&] { openAndClose(0); }, true},
        {"slow, the pipe never opened", slow, false},
        {"slow with the pipe open without waiting",
         [&] {
             const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
             slow();
             if (fd >= 0) ::close(fd);
         },
         false},
        {"slow, then waits to open the pipe",
         [&] {
             slow();
             openAndClose(0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::WaitedOnPipe(fifo, c.call), c.waited);
    }
}

// On the writer's side the watchdog's reader opens without waiting whether
// or not anyone writes, so it counts a wait only where a writer is then on
// the pipe: a call slow in opening something else (here a second pipe,
// whose writer comes late) has not waited on this one.
TEST(PipeWatchdog, CountsOnlyAWriterWaitingOnThePipe) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe");
    const std::string other = dir.File("other");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
    using namespace std::chrono_literals;
    const auto openToWrite = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd >= 0) {
            (void)!::write(fd, "%PDF", 4);
            ::close(fd);
        }
    };
    const struct {
        const char* what;
        std::function<void()> call;
        bool waited;
    } cases[] = {
        {"waits to open the pipe to write", [&] { openToWrite(fifo); }, true},
        {"slow in opening another pipe",
         [&] {
             // Its writer comes after the watchdog's first looks.
             std::thread late([&] {
                 std::this_thread::sleep_for(1500ms);
                 openToWrite(other);
             });
             const int fd = ::open(other.c_str(), O_RDONLY);
             char sink[8];
             while (fd >= 0 && ::read(fd, sink, sizeof sink) > 0) {
             }
             if (fd >= 0) ::close(fd);
             late.join();
         },
         false},
        {"slow, the pipe never opened", [] { std::this_thread::sleep_for(1300ms); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::WaitedOnPipeAsWriter(fifo, c.call), c.waited);
    }
}

} // namespace
} // namespace vesk
