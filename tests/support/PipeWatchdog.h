#pragma once

// A watchdog for a call given a named pipe nobody writes: should the call
// still wait on the pipe after a second, the pipe is given a writer that
// closes at once, so the call ends (reading nothing) and the test fails
// instead of hanging.
//
// Waiting on the pipe is told from a call that is merely slow (a loaded
// machine): a read of a pipe without a writer ends at once, so the only
// wait is in opening it, and a call waits on the pipe when its thread is
// blocked in open and the pipe has a reader, the opener, which is what lets
// the other end open without waiting.

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace vesk::test {

// Whether thread `tid` of this process is in the system call open or
// openat now; true where the system does not say (then the pipe's reader
// alone tells).
inline bool InOpen(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    // "running" (no number) when the thread is not in a system call.
    if (!in) return true;
    if (!(in >> number)) return false;
#ifdef SYS_open
    if (number == SYS_open) return true;
#endif
    return number == SYS_openat;
}

// Runs `call`; answers whether the watchdog had to end its wait on `fifo`.
inline bool WaitedOnPipe(const std::string& fifo, const std::function<void()>& call) {
    std::promise<void> ended;
    std::atomic<bool> released{false};
    const auto caller = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread watchdog([&, done = ended.get_future()] {
        using namespace std::chrono_literals;
        if (done.wait_for(1s) != std::future_status::timeout) return;
        // Looked at again until the call ends: a slow call may come to the
        // pipe later, or open it again.
        do {
            if (!InOpen(caller)) continue;
            // Without waiting: it opens only while a reader has the pipe open.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) continue;
            released = true;
            ::close(fd);
        } while (done.wait_for(100ms) == std::future_status::timeout);
    });
    call();
    ended.set_value();
    watchdog.join();
    return released;
}

} // namespace vesk::test
