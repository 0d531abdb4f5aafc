#include "core/saveload/OpenFile.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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
int TryFlock(int fd, int operation) {
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
    }
}

// A save's intent to write a file in place, so that loads which come and go
// back to back, each taking the shared lock while another still holds it,
// cannot keep a waiting save out for ever (flock gives a waiting writer no
// precedence). The intent is a lock of the open file's own (F_OFD_*) on one
// byte far past any text, a lock space apart from flock's on a local file
// system: a save waiting for its turn holds it exclusively, and a load asks
// it, shared, only for the moment it takes its own lock, so new loads wait
// while those reading finish. Where flock is itself made of such locks (NFS,
// SMB, file systems in user space) or the file system is not known, no
// intent is taken and the turns are flock's alone, as other programs take
// them.
class TurnIntent {
public:
    TurnIntent(int fd, int operation) : fd_(fd), write_(operation == LOCK_EX) {
        struct statfs fs{};
        if (::fstatfs(fd, &fs) != 0) return;
        // ext2/3/4, XFS, Btrfs, tmpfs, ramfs, F2FS, ZFS, overlay, bcachefs.
        constexpr unsigned long kLocal[] = {0xEF53,     0x58465342, 0x9123683E,
                                            0x01021994, 0x858458F6, 0xF2F52010,
                                            0x2FC12FC1, 0x794C7630, 0xCA451A4E};
        const auto type = static_cast<unsigned long>(fs.f_type);
        used_ = std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
    }
    TurnIntent(const TurnIntent&) = delete;
    TurnIntent& operator=(const TurnIntent&) = delete;
    // A wait given up lets the loads it held back have their turns.
    ~TurnIntent() {
        if (held_) Lock(F_UNLCK);
    }

    // 0 once the file's lock is taken, or EWOULDBLOCK.
    int Try() {
        if (!used_) return TryFlock(fd_, write_ ? LOCK_EX : LOCK_SH);
        if (write_) {
            // Held from the first try on; another save's intent, or a load's
            // for its moment, leaves this one to try the lock as before.
            if (!held_) held_ = Lock(F_WRLCK) == 0;
            const int got = TryFlock(fd_, LOCK_EX);
            if (got == 0 && held_) {
                Lock(F_UNLCK); // the lock now keeps the loads out
                held_ = false;
            }
            return got;
        }
        const int intent = Lock(F_RDLCK);
        if (intent == EAGAIN || intent == EACCES) return EWOULDBLOCK; // a save waits
        const int got = TryFlock(fd_, LOCK_SH);
        if (intent == 0) Lock(F_UNLCK);
        return got;
    }

private:
    int Lock(short type) {
        struct flock range{};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = std::numeric_limits<off_t>::max() - 1;
        range.l_len = 1;
        for (;;) {
            if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) return 0;
            if (errno != EINTR) return errno;
        }
    }

    int fd_;
    bool write_;
    bool used_ = false;
    bool held_ = false;
};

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

// Who holds the file `fd` locked (flock), as /proc/locks shows it: only a
// holder of the whole lock (a save in place) makes a copy, and only its
// copies are its work. `known` false where no lock on the file is shown (no
// /proc, a holder in another process namespace or on another machine), and
// then whoever's copies are taken for the holder's.
struct LockHolders {
    bool known = false;
    bool writer = false;        // one holds it whole
    std::vector<uid_t> writers; // the users of those that do
    bool writerUnknown = false; // one that does whose user cannot be told (its process hidden)
};

LockHolders LockHoldersOf(int fd) {
    LockHolders holders;
    struct stat st{};
    std::FILE* locks = ::fstat(fd, &st) == 0 ? std::fopen("/proc/locks", "re") : nullptr;
    if (locks == nullptr) return holders;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131090 0 EOF"; a waiter's line
    // has "->" after the number.
    char line[256];
    while (std::fgets(line, sizeof line, locks) != nullptr) {
        char kind[16], mode[16], type[16];
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::strstr(line, "->") != nullptr ||
            std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, type, &pid, &major,
                        &minor, &inode) != 7 ||
            std::strcmp(kind, "FLOCK") != 0 || major != ::major(st.st_dev) ||
            minor != ::minor(st.st_dev) || inode != static_cast<unsigned long long>(st.st_ino))
            continue;
        holders.known = true;
        if (std::strcmp(type, "WRITE") != 0) continue;
        holders.writer = true;
        // A process's folder is its user's.
        struct stat process{};
        if (pid > 0 && ::stat(("/proc/" + std::to_string(pid)).c_str(), &process) == 0)
            holders.writers.push_back(process.st_uid);
        else
            holders.writerUnknown = true;
    }
    std::fclose(locks);
    return holders;
}

// Whether a file at a copy's name owned by `owner` may be the work of the
// holders `holders` of the file: a reader's turn makes no copy, and a save's
// copy is its user's; root, who may make and grow any user's file, any.
bool HoldersCopy(const LockHolders& holders, uid_t owner) {
    if (!holders.known || holders.writerUnknown) return true;
    return std::any_of(holders.writers.begin(), holders.writers.end(),
                       [&](uid_t writer) { return owner == writer || writer == 0; });
}

// The holder's work as a waiter can see it: the file itself, and the copy
// of its text that a save in place makes before it touches the file,
// wherever that save put it, where the holder's own (`HoldersCopy`): a file
// another user puts at a copy's name, or a reader touches there, holds no
// save. The copy is looked for at most every 200 ms: finding it may list
// the file's folder (for its other names).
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
        // The holder may be another user: the copies are only looked at,
        // never read, named or taken.
        std::vector<std::string> copies;
        try {
            copies = CopiesUnderWay(path_);
        } catch (const std::exception&) {
            // A look that fails (no memory, no working folder) sees no copy.
        }
        copy_.clear();
        if (copies.empty()) return;
        const LockHolders holders = LockHoldersOf(fd_);
        for (const std::string& at : copies) {
            struct stat st{};
            if (::lstat(at.c_str(), &st) == 0 && HoldersCopy(holders, st.st_uid))
                copy_.emplace_back(&st);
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

// The bound of this process's waits, in milliseconds (`FileTurnWait`).
std::atomic<std::int64_t> gTurnWaitMs{kFileTurnWait.count()};

} // namespace

std::chrono::milliseconds FileTurnWait() {
    return std::chrono::milliseconds(gTurnWaitMs.load(std::memory_order_relaxed));
}

void SetFileTurnWaitForTests(std::chrono::milliseconds wait) {
    const bool shorter = wait.count() > 0 && wait <= kFileTurnWait;
    gTurnWaitMs.store(shorter ? wait.count() : kFileTurnWait.count(), std::memory_order_relaxed);
}

int AwaitFileTurn(int fd, int operation, const std::string& path, const FileStop& stop) {
    TurnIntent turn(fd, operation);
    if (turn.Try() == 0) return 0;
    if (stop && stop()) return ECANCELED;
    HolderWork work(fd, path);
    CloseWatch closes(fd);
    const std::chrono::milliseconds bound = FileTurnWait();
    TurnClock::time_point until = TurnClock::now() + bound;
    std::chrono::milliseconds pause{1};
    for (;;) {
        closes.Wait(pause);
        if (turn.Try() == 0) return 0;
        const TurnClock::time_point now = TurnClock::now();
        // The bound counts from the last change seen: a holder's work that
        // moves on never makes its waiters fail.
        if (work.MovedOn())
            until = now + bound;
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
