#include "core/OpenFile.h"

#include "core/FileErrors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vesk {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileDescriptor::Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

int FileDescriptor::Release() {
    return std::exchange(fd_, -1);
}

int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO; // no progress: it would go round for ever
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

namespace {

using TurnClock = std::chrono::steady_clock;

// Whether a try at the lock ended the wait: 0 taken (or no locks kept on
// this file system: ENOLCK, EINVAL, EOPNOTSUPP leave the file to be used as
// it was before there were any), or EWOULDBLOCK held by another.
int TryTurn(int fd, int operation) {
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
    }
}

// The pauses between the asks of the stop check: short at first, a
// writer's turn being mostly milliseconds.
std::chrono::milliseconds NextPause(std::chrono::milliseconds pause) {
    return std::min(pause * 2, std::chrono::milliseconds(50));
}

// Where no thread can be had: tries between pauses, which another's saves
// back to back may keep from their turn.
int PollTurn(int fd, int operation, const FileStop& stop, TurnClock::time_point until) {
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (TryTurn(fd, operation) == 0) return 0;
        if (TurnClock::now() >= until) return EWOULDBLOCK;
        if (stop && stop()) return ECANCELED;
        std::this_thread::sleep_for(pause);
        pause = NextPause(pause);
    }
}

// The waits now queued in this process, each a thread and a descriptor
// (`kMostQueuedWaits`).
std::atomic<int> queuedWaits{0};

// A blocking lock asked on a thread of its own, so that the kernel queues it
// behind those asked before it and hands it on in that order, while the
// caller waits with a bound and asks its stop check. A wait given up leaves
// the thread blocked until the holder lets go; it then lets go at once. It
// holds a second descriptor of the caller's open file, whose lock is the
// caller's: closed on its own, it leaves that lock alone.
struct QueuedTurn {
    std::mutex mutex;
    std::condition_variable granted;
    int fd = -1;
    // The blocking lock has returned: taken, or (a failure other than a
    // signal) no locks kept on this file system.
    bool answered = false;
    bool givenUp = false; // the caller no longer waits: what comes is let go
};

void AskQueued(const std::shared_ptr<QueuedTurn>& turn, int operation) {
    int result;
    do {
        result = ::flock(turn->fd, operation);
    } while (result != 0 && errno == EINTR);
    {
        const std::lock_guard<std::mutex> hold(turn->mutex);
        if (turn->givenUp) {
            if (result == 0) ::flock(turn->fd, LOCK_UN);
        } else {
            turn->answered = true;
        }
    }
    turn->granted.notify_one();
    ::close(turn->fd);
    queuedWaits.fetch_sub(1);
}

} // namespace

int AwaitFileTurn(int fd, int operation, const FileStop& stop) {
    const TurnClock::time_point until = TurnClock::now() + kFileTurnWait;
    if (TryTurn(fd, operation) == 0) return 0;
    if (stop && stop()) return ECANCELED;
    // Waits given up while one holder keeps the file stay queued until it
    // lets go: beyond a few, a wait tries between pauses instead.
    auto turn = std::make_shared<QueuedTurn>();
    if (queuedWaits.fetch_add(1) >= kMostQueuedWaits) {
        queuedWaits.fetch_sub(1);
        return PollTurn(fd, operation, stop, until);
    }
    turn->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (turn->fd < 0) {
        queuedWaits.fetch_sub(1);
        return PollTurn(fd, operation, stop, until);
    }
    try {
        std::thread(AskQueued, turn, operation).detach();
    } catch (const std::system_error&) {
        ::close(turn->fd);
        queuedWaits.fetch_sub(1);
        return PollTurn(fd, operation, stop, until);
    }
    // Ends the wait: what the queued lock takes from now on is let go, and
    // one it took already is given back.
    const auto giveUp = [&] {
        const std::lock_guard<std::mutex> hold(turn->mutex);
        if (turn->answered) ::flock(fd, LOCK_UN);
        turn->givenUp = true;
    };
    std::chrono::milliseconds pause{1};
    std::unique_lock<std::mutex> hold(turn->mutex);
    for (;;) {
        turn->granted.wait_until(hold, std::min(until, TurnClock::now() + pause),
                                 [&] { return turn->answered; });
        if (turn->answered) return 0;
        if (TurnClock::now() >= until) {
            turn->givenUp = true;
            return EWOULDBLOCK;
        }
        pause = NextPause(pause);
        if (!stop) continue;
        hold.unlock();
        bool stopped = false;
        try {
            stopped = stop();
        } catch (...) {
            giveUp();
            throw;
        }
        if (stopped) {
            giveUp();
            return ECANCELED;
        }
        hold.lock();
    }
}

mode_t NotPlainType(mode_t mode) {
    return S_ISREG(mode) ? 0 : mode & S_IFMT;
}

int NotPlainError(mode_t type) {
    return S_ISDIR(type) ? EISDIR : EINVAL;
}

std::string DescribeNotPlain(const std::string& failed, const std::string& path, mode_t type) {
    return failed + " " + ShownFileName(path) + ": it is " + DescribeFileKind(type) +
           ", not a plain file";
}

std::string DescribeBusy(const std::string& failed, const std::string& path) {
    return failed + " " + ShownFileName(path) + ": it is in use by another program";
}

} // namespace vesk
