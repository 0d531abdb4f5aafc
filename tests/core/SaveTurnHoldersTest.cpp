// Whose work keeps a wait for a file's turn going, and who a wait given up
// names. A holder's lock of any kind holds a wait no longer than its bound
// (FileTurnWaitLimit from the wait's start) whatever it, or anyone at the
// copy's name, does meanwhile, and the failure names the process that holds
// the file, or says what is known of it.

#include "SaveFixtures.h"

#include "core/Clock.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/TurnHolders.h"

#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using test::ExitOf;
using test::ForkTied;
using test::SaveFolder;
using test::StepClock;
namespace fs = std::filesystem;

// Gives a file the modification time `ms` of a test's clock (a second
// apart from the real ones): a touch every wait sees as one, however little
// real time passed since the last.
void TouchAt(const std::string& path, std::int64_t ms) {
    const timespec at{1'000'000'000 + ms / 1000, (ms % 1000) * 1'000'000};
    const timespec times[2] = {at, at};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The lock a holder takes: on the whole file, or (`...Text`) on the bytes
// its text may reach alone, as a program may lock the part it works on.
enum class Lock {
    flockWhole,
    flockShared,
    posixWrite,
    posixWriteText,
    posixReadText,
    openFileWrite
};

// What is touched (its times set) every fifth of the wait for a held file.
enum class Touched {
    nothing,
    file,        // the file itself, as a holder may while it keeps it
    holdersCopy, // a file of the holder's user at the copy's name
    othersCopy,  // one of another user's there
};

// When the wait gives up, counted from its start.
enum class GivesUp {
    quiet,       // kFileTurnWait after it began: nothing that counts changed
    limit,       // FileTurnWaitLimit of the file's size after it began
    passedLimit, // that limit after the lock passed to another holder
};

struct HolderCase {
    const char* what;
    Lock lock;
    Touched touched;
    bool waiterSaves; // the wait is a save in place's; else a load's
    GivesUp gives;
    off_t copySize = 0;       // the length of the file at the copy's name
    bool passes = false;      // the holder lets go to a second one at a third of the limit
    bool secondSaves = false; // the second holds the mark of a save of this program's
};

// A wait's rules, each row failing without the one it is for: the limit runs
// from the wait's start whatever the holder does to the file or a copy, and
// whoever's file is at the copy's name; the limit
// follows the file's own size, never a copy's; it starts again only where the
// lock passes to a save of this program's (`SaveMarkByte`), never to another
// holder; a POSIX or open file description lock holds loads and saves as
// flock's does.
const std::vector<HolderCase>& HolderCases() {
    static const std::vector<HolderCase> cases = {
        {"a reader's whole flock, its own copy touched, holds a save to the limit",
         Lock::flockWhole, Touched::holdersCopy, true, GivesUp::limit},
        {"a reader's whole flock, its own copy touched, holds a load to the limit",
         Lock::flockWhole, Touched::holdersCopy, false, GivesUp::limit},
        {"a reader's shared flock, its own copy touched, holds a save to the limit",
         Lock::flockShared, Touched::holdersCopy, true, GivesUp::limit},
        // Sparse: a length no copy of a file of a few bytes has, and no bytes.
        {"a reader's whole flock, its own copy of a terabyte touched, holds a save to the "
         "file's limit",
         Lock::flockWhole, Touched::holdersCopy, true, GivesUp::limit, off_t(1) << 40},
        {"another user's copy touched while a save holds the file holds a load to the limit",
         Lock::flockWhole, Touched::othersCopy, false, GivesUp::limit},
        {"a POSIX write lock holds a load", Lock::posixWrite, Touched::nothing, false,
         GivesUp::quiet},
        {"an open file description's write lock holds a load", Lock::openFileWrite,
         Touched::nothing, false, GivesUp::quiet},
        {"a POSIX write lock holds a save", Lock::posixWrite, Touched::nothing, true,
         GivesUp::quiet},
        {"a POSIX write lock over the text alone holds a load", Lock::posixWriteText,
         Touched::nothing, false, GivesUp::quiet},
        {"a POSIX write lock over the text alone holds a save", Lock::posixWriteText,
         Touched::nothing, true, GivesUp::quiet},
        {"a POSIX read lock over the text alone holds a save", Lock::posixReadText,
         Touched::nothing, true, GivesUp::quiet},
        {"a whole flock touching the file holds a save to the limit", Lock::flockWhole,
         Touched::file, true, GivesUp::limit},
        {"a shared flock touching the file holds a save to the limit", Lock::flockShared,
         Touched::file, true, GivesUp::limit},
        {"a POSIX write lock touching the file holds a load to the limit", Lock::posixWrite,
         Touched::file, false, GivesUp::limit},
        {"an open file description's write lock touching the file holds a save to the limit",
         Lock::openFileWrite, Touched::file, true, GivesUp::limit},
        {"a whole flock touching the file that passes to another holds a save to the limit "
         "from its start",
         Lock::flockWhole, Touched::file, true, GivesUp::limit, 0, true},
        {"a whole flock touching the file that passes to a save of this program's holds a load "
         "to the limit after it passed",
         Lock::flockWhole, Touched::file, false, GivesUp::passedLimit, 0, true, true},
    };
    return cases;
}

// A child as `user` (where root) that takes `lock` on `path` (opened to read
// and write where `writable`, else to read), blocking until it can, and
// holds it until killed; -1 where it did not take it.
pid_t HolderAs(uid_t user, const std::string& path, Lock lock, bool writable) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ForkTied();
    if (child == 0) {
        ::close(ready[0]);
        if (::geteuid() == 0 && !test::BecomeUser(user)) ::_exit(100);
        const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) ::_exit(1);
        struct flock whole{};
        whole.l_type = lock == Lock::posixReadText ? F_RDLCK : F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (lock == Lock::posixReadText || lock == Lock::posixWriteText) whole.l_len = 1 << 20;
        const bool locked = lock == Lock::flockWhole      ? ::flock(fd, LOCK_EX) == 0
                            : lock == Lock::flockShared   ? ::flock(fd, LOCK_SH) == 0
                            : lock == Lock::openFileWrite ? ::fcntl(fd, F_OFD_SETLKW, &whole) == 0
                                                          : ::fcntl(fd, F_SETLKW, &whole) == 0;
        if (!locked) ::_exit(2);
        (void)::write(ready[1], "h", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    const bool got = ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    return got ? child : pid_t(-1);
}

class HolderRow : public SaveFolder, public ::testing::WithParamInterface<std::size_t> {};

// The file "cal.cal", with a second name so that a save writes it in place,
// in a folder anyone may write (sticky, as /tmp): a holder (`nobody` where
// the tests run as root) takes its lock and keeps it, while on the wait's
// clock what the row touches is touched every fifth of the wait for a held
// file. The wait fails when its rules say, to the pause, saying the file is
// in use and by which process of which user; the file keeps its text.
TEST_P(HolderRow, AHolderHoldsAWaitNoLongerThanItsBoundAndIsNamed) {
    const HolderCase& c = HolderCases()[GetParam()];
    const bool root = ::geteuid() == 0;
    if (c.touched == Touched::othersCopy && !root)
        GTEST_SKIP() << "a holder and another user need root";
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", saved = files / "cal.cal";
    fs::create_directories(files);
    fs::permissions(files, fs::perms(01777));
    const std::string text = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
    std::ofstream(saved, std::ios::binary) << text;
    fs::permissions(saved, fs::perms(0666));
    fs::create_hard_link(saved, files / "bench.cal");
    const bool writable = c.lock == Lock::posixWrite || c.lock == Lock::posixWriteText ||
                          c.lock == Lock::openFileWrite || c.touched == Touched::othersCopy;
    const uid_t holderUser = root ? 65534 : ::geteuid();
    std::vector<pid_t> holders{HolderAs(holderUser, saved.string(), c.lock, writable)};
    ASSERT_GT(holders[0], 0) << "the holder did not take its lock";
    const auto killHolders = [&] {
        for (const pid_t child : holders) {
            ::kill(child, SIGKILL);
            ExitOf(child);
        }
    };
    const std::string copy = saved.string() + ".before-save";
    if (c.touched == Touched::holdersCopy || c.touched == Touched::othersCopy) {
        std::ofstream(copy, std::ios::binary) << text;
        if (c.copySize > 0) fs::resize_file(copy, std::uintmax_t(c.copySize));
        // The holder's own group where it is this user (a plain user's
        // group number need not be their user number, and they may give a
        // file to no group of another's); nobody's and the colleague's
        // groups bear their users' numbers.
        const uid_t owner = c.touched == Touched::othersCopy ? 1234 : holderUser;
        const gid_t group = owner == ::geteuid() ? ::getegid() : gid_t(owner);
        ASSERT_EQ(::chown(copy.c_str(), owner, group), 0);
    }
    const std::int64_t wait = kFileTurnWait.count();
    const std::int64_t limit = FileTurnWaitLimit(off_t(text.size())).count();
    const std::int64_t passAt = limit / 3, givesAt = c.gives == GivesUp::quiet   ? wait
                                                     : c.gives == GivesUp::limit ? limit
                                                                                 : passAt + limit;
    StepClock clock;
    const std::string touched = c.touched == Touched::file ? saved.string() : copy;
    if (c.touched != Touched::nothing)
        clock.Every(wait / 5, wait / 5, 100 * limit,
                    [&](std::int64_t at) { TouchAt(touched, at); });
    // The second holder waits for the lock from the start and takes it as the
    // first is killed, before the waiter tries again.
    pid_t second = 0;
    if (c.passes) {
        int took[2];
        ASSERT_EQ(::pipe(took), 0);
        second = ForkTied();
        if (second == 0) {
            ::close(took[0]);
            if (root && !test::BecomeUser(holderUser)) ::_exit(100);
            const int fd = ::open(saved.c_str(), (c.secondSaves ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            struct flock mark{};
            mark.l_type = F_WRLCK;
            mark.l_whence = SEEK_SET;
            mark.l_start = SaveMarkByte();
            mark.l_len = 1;
            if (fd < 0 || (c.secondSaves && ::fcntl(fd, F_OFD_SETLK, &mark) != 0) ||
                ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            (void)::write(took[1], "t", 1);
            for (;;)
                ::pause();
        }
        ::close(took[1]);
        holders.push_back(second);
        clock.Every(passAt, limit, passAt, [&, first = holders[0], fd = took[0]](std::int64_t) {
            ::kill(first, SIGKILL);
            char said = 0;
            EXPECT_EQ(::read(fd, &said, 1), 1) << "the second holder did not take the lock";
            ::close(fd);
        });
    }
    // A wait that goes on past four times its limit is stopped: its rule failed.
    const FileStop tooLong = [&] { return clock.NowMs() > 4 * (passAt + limit); };
    std::string said;
    int error = 0;
    if (c.waiterSaves) {
        const SaveOutcome out =
            ReplaceFileContents(saved.string(), "\"calfile04\"\r\n\"EOF\"\r\n", tooLong);
        EXPECT_TRUE(out.busy);
        error = out.error;
        said = DescribeSaveFailure(out);
    } else {
        std::string read;
        const FileReadOutcome out = ReadFileContents(saved.string(), read, 1 << 20, tooLong);
        error = out.error;
        said = DescribeReadFailure(saved.string(), out);
    }
    const std::int64_t gaveUp = clock.NowMs();
    EXPECT_EQ(error, EWOULDBLOCK) << said;
    const pid_t named = c.passes ? second : holders[0];
    EXPECT_NE(
        said.find("it is in use by another program (" + test::HolderWords(named, holderUser) + ")"),
        std::string::npos)
        << said;
    // At the first look after its bound: the pauses are 50 ms at most, and
    // the holders are looked at every 200 ms.
    EXPECT_GE(gaveUp, givesAt);
    EXPECT_LE(gaveUp, givesAt + (c.passes ? 250 : 50));
    killHolders();
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

// Whether a mount of /proc takes options of its own (Linux 5.8 on): before,
// hidepid set in a mount namespace of the test's own would hide the
// processes of the whole system's /proc.
bool ProcMountsOfTheirOwn() {
    utsname name{};
    int major = 0, minor = 0;
    return ::uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
}

// A load as `user` (with /proc mounted hidepid=2 in a mount namespace of its
// own where `hidden`) of a file held elsewhere, on a test's clock: what its
// failure says, "no mount" where /proc could not be mounted so.
std::string LoadFailureAs(uid_t user, bool hidden, const std::string& path) {
    int said[2];
    if (::pipe(said) != 0) return "no pipe";
    const pid_t child = ForkTied();
    if (child == 0) {
        ::close(said[0]);
        std::string words = "no mount";
        if (!hidden || (ProcMountsOfTheirOwn() && ::unshare(CLONE_NEWNS) == 0 &&
                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                                "hidepid=2") == 0)) {
            if (!test::BecomeUser(user)) ::_exit(100);
            StepClock clock;
            std::string text;
            words = DescribeReadFailure(path, ReadFileContents(path, text, 1 << 20));
        }
        (void)::write(said[1], words.data(), words.size());
        ::_exit(0);
    }
    ::close(said[1]);
    std::string words;
    char chunk[512];
    for (ssize_t n; (n = ::read(said[0], chunk, sizeof chunk)) > 0;)
        words.append(chunk, std::size_t(n));
    ::close(said[0]);
    ExitOf(child);
    return words;
}

// A flock taken by a process of `user` that then ends, its parent (this
// test) not yet told, so that it stays a zombie, while its child holds the
// file on; the child's id, or -1. The child, no longer tied to the test,
// ends by itself after a while where the test does not end it.
pid_t ZombiesChildHolds(uid_t user, const std::string& path, pid_t& zombie) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    zombie = ForkTied();
    if (zombie == 0) {
        ::close(ready[0]);
        // As a program the user started: its own processes may look at it.
        if (!test::BecomeUser(user) || ::prctl(PR_SET_DUMPABLE, 1) != 0) ::_exit(100);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(60);
            const pid_t self = ::getpid();
            (void)::write(ready[1], &self, sizeof self);
            for (;;)
                ::pause();
        }
        ::_exit(child > 0 ? 0 : 2);
    }
    ::close(ready[1]);
    pid_t child = -1;
    if (::read(ready[0], &child, sizeof child) != sizeof child) child = -1;
    ::close(ready[0]);
    return child;
}

// Whoever holds the file, a failed load says what it knows of them: an
// open file description's lock (which the kernel lists without a process)
// of a process the loader may not look at is another user's; a lock whose
// listed process is a zombie is named by the live process that holds the
// file, or, where the loader may not look at it, by the zombie's user; a
// process /proc hides from the loader is said to be hidden.
TEST_F(SaveFolder, AFailedWaitSaysWhatItKnowsOfTheHolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "holders and loaders of other users need root";
    fs::permissions(dir, fs::perms(0755));
    const std::string path = Path("cal.cal");
    Write("cal.cal", "\"calfile04\"\r\n\"EOF\"\r\n");
    ::chmod(path.c_str(), 0666);
    const std::string busy =
        "Cannot read " + ShownFileName(path) + ": it is in use by another program";
    {
        SCOPED_TRACE("an open file description's write lock of another user");
        const pid_t holder = HolderAs(65534, path, Lock::openFileWrite, true);
        ASSERT_GT(holder, 0);
        EXPECT_EQ(LoadFailureAs(1234, false, path), busy + " (a lock of another user)");
        ::kill(holder, SIGKILL);
        ExitOf(holder);
    }
    for (const uid_t loader : {1234, 4321}) {
        SCOPED_TRACE(loader == 1234 ? "a zombie's child of the loader's user"
                                    : "a zombie's child of another user");
        pid_t zombie = 0;
        const pid_t child = ZombiesChildHolds(1234, path, zombie);
        ASSERT_GT(child, 0);
        EXPECT_EQ(LoadFailureAs(loader, false, path),
                  busy + (loader == 1234 ? " (" + test::HolderWords(child, 1234) + ")"
                                         : std::string(" (a process of user 1234)")));
        ::kill(child, SIGKILL);
        ExitOf(zombie);
    }
    {
        SCOPED_TRACE("a process /proc hides from the loader");
        const pid_t holder = HolderAs(65534, path, Lock::flockWhole, false);
        ASSERT_GT(holder, 0);
        const std::string said = LoadFailureAs(1234, true, path);
        ::kill(holder, SIGKILL);
        ExitOf(holder);
        if (said == "no mount")
            GTEST_SKIP() << "/proc cannot be mounted hidepid=2 in a namespace of its own here";
        EXPECT_EQ(said, busy + " (process " + std::to_string(holder) + ", hidden from this user)");
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, HolderRow, ::testing::Range<std::size_t>(0, HolderCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return test::WhatName(HolderCases(), info.index);
                         });

} // namespace
} // namespace vesk
