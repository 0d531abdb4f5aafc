#include "core/OpenFile.h"

#include "core/FileErrors.h"
#include "core/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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

// The pauses between tries: short at first, a writer's turn being mostly
// milliseconds.
std::chrono::milliseconds NextPause(std::chrono::milliseconds pause) {
    return std::min(pause * 2, std::chrono::milliseconds(50));
}

// What a look at a file shows of the work on it: which file it is, its
// length, and the times of its last write and of its last change of any
// kind (a write, a cut, room reserved, its permissions).
struct FileMarks {
    bool there = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    explicit FileMarks(const struct stat* st = nullptr) {
        if (st == nullptr) return;
        there = true;
        device = st->st_dev;
        inode = st->st_ino;
        size = st->st_size;
        modified = st->st_mtim;
        changed = st->st_ctim;
    }
    bool operator==(const FileMarks& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return there == other.there && device == other.device && inode == other.inode &&
               size == other.size && same(modified, other.modified) && same(changed, other.changed);
    }
};

// The holder's work as a waiter can see it: the file itself, and the copy
// of its text that a save in place makes before it touches the file,
// wherever that save put it. The copy is looked for at most every 200 ms:
// finding it may list the file's folder (for its other names).
class HolderWork {
public:
    HolderWork(int fd, const std::string& path) : fd_(fd), path_(path) {
        LookAtFile();
        LookForCopy();
    }
    // Whether the file or its copy changed since the last look.
    bool MovedOn() {
        const FileMarks file = file_;
        const std::vector<FileMarks> copy = copy_;
        LookAtFile();
        if (TurnClock::now() - copyLooked_ >= std::chrono::milliseconds(200)) LookForCopy();
        return !(file == file_ && copy == copy_);
    }

private:
    void LookAtFile() {
        struct stat st{};
        file_ = FileMarks(::fstat(fd_, &st) == 0 ? &st : nullptr);
    }
    void LookForCopy() {
        copyLooked_ = TurnClock::now();
        // Any copy, whoever's: the holder may be another user, and the
        // copies are only looked at, never read, named or taken.
        std::vector<std::string> copies;
        try {
            copies = CopiesUnderWay(path_);
        } catch (const std::exception&) {
            // A look that fails (no memory, no working folder) sees no copy.
        }
        copy_.clear();
        for (const std::string& at : copies) {
            struct stat st{};
            if (::lstat(at.c_str(), &st) == 0) copy_.emplace_back(&st);
        }
    }

    int fd_;
    const std::string& path_;
    FileMarks file_;
    std::vector<FileMarks> copy_;
    TurnClock::time_point copyLooked_;
};

// Wakes a wait as soon as anyone closes the file, where the system can watch
// it (inotify, which needs /proc and read access to the file); otherwise the
// wait's pauses alone.
class CloseWatch {
public:
    explicit CloseWatch(int fd) : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (watch_.get() >= 0 &&
            ::inotify_add_watch(watch_.get(), self.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
            watch_ = FileDescriptor();
    }
    // Waits `pause`, or less where the file is closed meanwhile.
    void Wait(std::chrono::milliseconds pause) {
        if (watch_.get() < 0) {
            std::this_thread::sleep_for(pause);
            return;
        }
        pollfd ready{watch_.get(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(pause.count())) <= 0) return;
        // What was seen is taken, so that the next wait waits.
        alignas(inotify_event) char events[4096];
        while (::read(watch_.get(), events, sizeof events) > 0) {
        }
    }

private:
    FileDescriptor watch_;
};

} // namespace

int AwaitFileTurn(int fd, int operation, const std::string& path, const FileStop& stop) {
    if (TryTurn(fd, operation) == 0) return 0;
    if (stop && stop()) return ECANCELED;
    HolderWork work(fd, path);
    CloseWatch closes(fd);
    TurnClock::time_point until = TurnClock::now() + kFileTurnWait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        closes.Wait(pause);
        if (TryTurn(fd, operation) == 0) return 0;
        const TurnClock::time_point now = TurnClock::now();
        // The bound counts from the last change seen: a holder's work that
        // moves on never makes its waiters fail.
        if (work.MovedOn())
            until = now + kFileTurnWait;
        else if (now >= until)
            return EWOULDBLOCK;
        if (stop && stop()) return ECANCELED;
        pause = NextPause(pause);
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
