#pragma once

// A watchdog for a call given a named pipe nobody writes (or nobody reads):
// should the call still wait on the pipe after a second, the pipe is given
// the other end, so the call ends and the test fails instead of hanging.
//
// Waiting on the pipe is told from a call that is merely slow (a loaded
// machine): a read of a pipe without a writer ends at once, and so does a
// pipe opened by a writer once a reader has it, so the only wait is in
// opening it. A call waits on the pipe when its thread is blocked in open
// and the other end then opens and finds it there: for a waiting reader, a
// writer opens without waiting only while a reader has the pipe open; for a
// waiting writer, the reader's first read finds a writer on the pipe.

#include <atomic>
#include <cerrno>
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

// Whether the thread whose /proc syscall file is `syscallFile` is in the
// system call open or openat now; true where the system does not say (then
// the pipe's other end alone tells).
inline bool InOpen(const std::string& syscallFile) {
    std::ifstream in(syscallFile);
    long number = -1;
    // "running" (no number) when the thread is not in a system call.
    if (!in) return true;
    if (!(in >> number)) return false;
#ifdef SYS_open
    if (number == SYS_open) return true;
#endif
    return number == SYS_openat;
}

// The same for thread `tid` of this process.
inline bool InOpen(pid_t tid) {
    return InOpen("/proc/self/task/" + std::to_string(tid) + "/syscall");
}

// Runs `call`; from a second on, while it still runs and its thread is in
// open, runs `release` on another thread, which answers whether it gave the
// pipe its other end. Answers whether it had to.
inline bool ReleasedWhileInOpen(const std::function<void()>& call,
                                const std::function<bool()>& release) {
    std::promise<void> ended;
    std::atomic<bool> released{false};
    const auto caller = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread watchdog([&, done = ended.get_future()] {
        using namespace std::chrono_literals;
        if (done.wait_for(1s) != std::future_status::timeout) return;
        // Looked at again until the call ends: a slow call may come to the
        // pipe later, or open it again.
        do {
            if (InOpen(caller) && release()) released = true;
        } while (done.wait_for(100ms) == std::future_status::timeout);
    });
    call();
    ended.set_value();
    watchdog.join();
    return released;
}

// Runs `call`; answers whether the watchdog had to end its wait on `fifo`.
inline bool WaitedOnPipe(const std::string& fifo, const std::function<void()>& call) {
    return ReleasedWhileInOpen(call, [&] {
        // Without waiting: it opens only while a reader has the pipe open.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    });
}

// The same for a call that may write into `fifo`: while it waits in open,
// the pipe is given a reader that takes whatever comes until the writer
// closes, so a writer waiting on the pipe goes on and the test fails
// instead of hanging. A reader opens without waiting whether or not a writer
// is there, so the wait counts only when a writer is then seen on the pipe:
// a writer blocked in open already counts as one, and a read that does not
// wait answers end of file only while there is none. A call that is merely
// slow in some other open leaves the pipe alone.
inline bool WaitedOnPipeAsWriter(const std::string& fifo, const std::function<void()>& call) {
    return ReleasedWhileInOpen(call, [&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        char sink[65536];
        const ssize_t first = ::read(fd, sink, sizeof sink);
        if (first == 0 || (first < 0 && errno != EAGAIN)) {
            ::close(fd);
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        while (::read(fd, sink, sizeof sink) > 0) {
        }
        ::close(fd);
        return true;
    });
}

} // namespace vesk::test
