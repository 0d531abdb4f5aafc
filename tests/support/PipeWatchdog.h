#pragma once

// A watchdog for a call given a named pipe nobody writes (or nobody reads):
// should the call still wait on the pipe after a second, the pipe is given
// the other end, so the call ends and the test fails instead of hanging.

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

namespace vesk::test {

// Runs `call`; should it still run after a second, runs `release` on
// another thread. Answers whether it had to.
inline bool ReleasedAfterASecond(const std::function<void()>& call,
                                 const std::function<void()>& release) {
    std::promise<void> ended;
    std::atomic<bool> released{false};
    std::thread watchdog([&, done = ended.get_future()] {
        if (done.wait_for(std::chrono::seconds(1)) == std::future_status::timeout) {
            released = true;
            release();
        }
    });
    call();
    ended.set_value();
    watchdog.join();
    return released;
}

// Runs `call`; answers whether the watchdog had to end its wait on `fifo`.
inline bool WaitedOnPipe(const std::string& fifo, const std::function<void()>& call) {
    return ReleasedAfterASecond(call, [&] {
        // Without waiting: it opens only while a reader waits on the pipe.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
}

// The same for a call that may write into `fifo`: should it still run after
// a second, the pipe is given a reader that takes whatever comes until the
// writer closes, so a writer waiting on the pipe goes on and the test fails
// instead of hanging.
inline bool WaitedOnPipeAsWriter(const std::string& fifo, const std::function<void()>& call) {
    return ReleasedAfterASecond(call, [&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        char sink[65536];
        while (::read(fd, sink, sizeof sink) > 0) {
        }
        ::close(fd);
    });
}

} // namespace vesk::test
