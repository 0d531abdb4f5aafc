#include "core/saveload/OpenFile.h"

#include "core/Clock.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/TurnHolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <string>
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

using std::chrono::milliseconds;

// The clock a test set for this process's waits (`SetFileTurnClockForTests`),
// or none: the steady clock.
std::atomic<Clock*> gTurnClock{nullptr};

// The time of one wait, in milliseconds: the steady clock's, or that of the
// clock a test set when the wait began, whose pauses pass no real time.
class TurnTime {
public:
    TurnTime() : clock_(gTurnClock.load(std::memory_order_acquire)) {}
    milliseconds Now() const {
        if (clock_ != nullptr) return milliseconds(clock_->NowMs());
        return std::chrono::duration_cast<milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    // The test's clock, where one is set.
    Clock* Set() const { return clock_; }

private:
    Clock* clock_;
};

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
// while those reading finish; a later save waits to hold it in its turn.
// Where flock is itself made of such locks (NFS, SMB, file systems in user
// space) or the file system is not known, no intent is taken and the turns
// are flock's alone, as other programs take them.
class TurnIntent {
public:
    TurnIntent(int fd, int operation)
        : fd_(fd), write_(operation == LOCK_EX), used_(LocalLocks(fd)) {}
    TurnIntent(const TurnIntent&) = delete;
    TurnIntent& operator=(const TurnIntent&) = delete;
    // A wait given up lets the loads it held back have their turns.
    ~TurnIntent() { LetGo(); }

    // Lets go of a save's intent, so that a failure names no lock of its own.
    void LetGo() {
        if (held_) Lock(TurnIntentByte(), F_UNLCK);
        held_ = false;
    }

    // 0 once the file's lock is taken, or EWOULDBLOCK.
    int Try() {
        if (!used_) return TryFlock(fd_, write_ ? LOCK_EX : LOCK_SH);
        if (write_) {
            // Held from the first try on. Another save's intent waits first
            // (a save that lets go and saves again at once would otherwise
            // take the lock back before it each time), as does a load's for
            // its moment; another error leaves the lock to be tried as before.
            if (!held_) {
                const int intent = Lock(TurnIntentByte(), F_WRLCK);
                if (intent == EAGAIN || intent == EACCES) return EWOULDBLOCK;
                held_ = intent == 0;
            }
            if (TextLocked()) return EWOULDBLOCK;
            // The mark of this program's save, taken before the lock so that
            // a waiter never sees the save's turn without it; held until the
            // file is closed.
            const bool marked = Lock(SaveMarkByte(), F_WRLCK) == 0;
            const int got = TryFlock(fd_, LOCK_EX);
            if (got != 0 && marked) Lock(SaveMarkByte(), F_UNLCK);
            if (got == 0) LetGo(); // the lock now keeps the loads out
            return got;
        }
        const int intent = Lock(TurnIntentByte(), F_RDLCK);
        if (intent == EAGAIN || intent == EACCES) return EWOULDBLOCK; // a save waits
        if (TextLocked()) {
            if (intent == 0) Lock(TurnIntentByte(), F_UNLCK);
            return EWOULDBLOCK;
        }
        const int got = TryFlock(fd_, LOCK_SH);
        if (intent == 0) Lock(TurnIntentByte(), F_UNLCK);
        return got;
    }

private:
    // Whether another program's POSIX or open file description lock over
    // any of the text holds this turn off as its flock would: a write lock
    // a load and a save, a read lock a save (its holder reads the text,
    // which a save in place would tear under it). The marks of waits, past
    // any text, are not looked at. A file system that does not tell keeps
    // the turns flock's alone.
    bool TextLocked() const {
        struct flock range{};
        range.l_type = write_ ? F_WRLCK : F_RDLCK;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = SaveMarkByte(); // up to the mark of a save's turn
        for (;;) {
            if (::fcntl(fd_, F_OFD_GETLK, &range) == 0) return range.l_type != F_UNLCK;
            if (errno != EINTR) return false;
        }
    }

    int Lock(off_t byte, short type) {
        struct flock range{};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = byte;
        range.l_len = 1;
        for (;;) {
            if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) return 0;
            if (errno != EINTR) return errno;
        }
    }

    int fd_;
    bool write_;
    bool used_;
    bool held_ = false;
};

// The pauses between tries: short at first, a writer's turn being mostly
// milliseconds.
milliseconds NextPause(milliseconds pause) {
    return std::min(pause * 2, milliseconds(50));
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

// Who holds a lock on the file, as a waiter compares the holders of one
// look with the next: the lock's kind and the process listed for it.
struct HolderKey {
    bool flock = false, write = false;
    long listed = 0;
    bool operator==(const HolderKey&) const = default;
};

// The holder's work as a waiter can see it: the file itself, and the copy
// of its text that a save in place makes before it touches the file,
// wherever that save put it (whoever's file is at a copy's name: the limit
// bounds what anyone does there). The holders and the copy are looked at at
// most every 200 ms: finding a copy may list the file's folder (for its
// other names).
class HolderWork {
public:
    HolderWork(int fd, const std::string& path, const TurnTime& time)
        : fd_(fd), path_(path), time_(time) {
        LookAtFile();
        LookAtHolders();
    }
    // Whether the file itself or its copy changed since the last look.
    bool MovedOn() {
        const FileMarks file = file_;
        const std::vector<FileMarks> copy = copy_;
        LookAtFile();
        if (time_.Now() - looked_ >= milliseconds(200)) LookAtHolders();
        return !(file == file_) || !(copy == copy_);
    }
    // Whether the file's lock passed to a save in place of this program's
    // since the last ask: none who held it at one look holds it at the next,
    // and some other does, with the mark of such a save (`SaveMarkByte`),
    // which only a writer of the file can take. One holder keeping it,
    // whatever it does, readers overlapping as they come and go, or other
    // programs handing it between them never pass it.
    bool Passed() { return std::exchange(passed_, false); }

private:
    void LookAtFile() {
        struct stat st{};
        file_ = FileMarks(::fstat(fd_, &st) == 0 ? &st : nullptr);
    }
    void LookAtHolders() {
        looked_ = time_.Now();
        const TurnHolders holders = TurnHoldersOf(fd_);
        std::vector<HolderKey> keys;
        if (holders.shown)
            for (const TurnHolder& holder : holders.held)
                keys.push_back({holder.flock, holder.write, holder.listed});
        passed_ = passed_ || (!keys.empty() && !holders_.empty() &&
                              std::none_of(keys.begin(), keys.end(),
                                           [&](const HolderKey& key) {
                                               return std::find(holders_.begin(), holders_.end(),
                                                                key) != holders_.end();
                                           }) &&
                              SaveMarked());
        holders_ = std::move(keys);
        // The holder may be another user: the copies are only looked at,
        // never read, named or taken.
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

    // Whether another's write lock holds the mark of a save's turn.
    bool SaveMarked() const {
        struct flock range{};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = SaveMarkByte();
        range.l_len = 1;
        for (;;) {
            if (::fcntl(fd_, F_OFD_GETLK, &range) == 0) return range.l_type == F_WRLCK;
            if (errno != EINTR) return false;
        }
    }

    int fd_;
    const std::string& path_;
    const TurnTime& time_;
    FileMarks file_;
    std::vector<FileMarks> copy_;
    std::vector<HolderKey> holders_;
    bool passed_ = false;
    milliseconds looked_{};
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
    // Waits `pause`, or less where the file is closed meanwhile; on a test's
    // clock, `pause` of its time at once.
    void Wait(milliseconds pause, const TurnTime& time) {
        if (Clock* clock = time.Set()) {
            clock->WaitUntilMs((time.Now() + pause).count());
            return;
        }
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

void SetFileTurnClockForTests(Clock* clock) {
    gTurnClock.store(clock, std::memory_order_release);
}

void SetFileTurnWaitForTests(std::chrono::milliseconds wait) {
    const bool shorter = wait.count() > 0 && wait <= kFileTurnWait;
    gTurnWaitMs.store(shorter ? wait.count() : kFileTurnWait.count(), std::memory_order_relaxed);
}

std::chrono::milliseconds FileTurnWaitLimit(off_t size) {
    const std::chrono::milliseconds bound = FileTurnWait();
    constexpr off_t kStep = off_t(4) << 20; // bytes per further bound
    const std::int64_t steps = size > 0 ? size / kStep : 0;
    const std::int64_t most = std::numeric_limits<std::int64_t>::max() / bound.count() - 2;
    return bound * (2 + std::min(steps, most));
}

int AwaitFileTurn(int fd, int operation, const std::string& path, const FileStop& stop,
                  std::string* holders) {
    TurnIntent turn(fd, operation);
    if (turn.Try() == 0) return 0;
    if (stop && stop()) return ECANCELED;
    struct stat atStart{};
    const milliseconds limit = FileTurnWaitLimit(::fstat(fd, &atStart) == 0 ? atStart.st_size : 0);
    const TurnTime time;
    HolderWork work(fd, path, time);
    CloseWatch closes(fd);
    const milliseconds bound = FileTurnWait();
    // `since`: the start of the wait, or the last time the lock passed to a
    // save of this program's, from which the limit counts whatever the
    // holders do.
    milliseconds now = time.Now(), until = now + bound, since = now;
    milliseconds pause{1};
    for (;;) {
        closes.Wait(pause, time);
        if (turn.Try() == 0) return 0;
        now = time.Now();
        // The bound counts from the last change seen: a holder's work that
        // moves on keeps its waiters waiting, up to the limit. The limit
        // counts from the wait's start, or from the lock passing to a save
        // of this program's, a turn taken while this wait waited: holders
        // touching, growing or handing the file between them keep it no
        // longer.
        if (work.MovedOn()) until = now + bound;
        if (work.Passed()) {
            until = std::max(until, now + bound);
            since = now;
        }
        if (now >= until || now - since >= limit) {
            turn.LetGo();
            if (holders != nullptr) *holders = NameTurnHolders(TurnHoldersOf(fd, true));
            return EWOULDBLOCK;
        }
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

std::string DescribeBusy(const std::string& failed, const std::string& path,
                         const std::string& holders) {
    return failed + " " + ShownFileName(path) + ": it is in use by another program" +
           (holders.empty() ? std::string() : " (" + holders + ")");
}

} // namespace vesk
