// Whose work keeps a wait for a file's turn going, and who a wait given up
// names. A reader's lock of any kind, or another's file at a copy's name,
// holds a wait no longer than its bound (FileTurnWaitLimit), and the
// failure names the holder's process and user.

#include "SaveFixtures.h"

#include "core/saveload/FileRead.h"

#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using test::ExitOf;
using test::ForkTied;
using test::SaveFolder;
namespace fs = std::filesystem;

// The lock a holder takes on the whole file.
enum class Lock { flockWhole, flockShared, posixWrite, openFileWrite };

struct HolderCase {
    const char* what;
    Lock lock;
    bool writable;      // the holder opens the file to write, else to read only
    bool holderTouches; // the holder touches a file of its own at the copy's name
    bool otherTouches;  // another user touches one there
    bool waiterSaves;   // the wait is a save in place's; else a load's
    off_t copySize = 0; // the length the holder gives its file at the copy's name
};

// flock locks hold saves and loads; a POSIX or open file description write
// lock over the file holds loads (they ask a waiting save's mark, a lock of
// that space, as they take their turn).
const std::vector<HolderCase>& HolderCases() {
    static const std::vector<HolderCase> cases = {
        {"a reader's whole flock, with a file of its own at the copy's name, holds a save",
         Lock::flockWhole, false, true, false, true},
        {"a reader's whole flock, with a file of its own at the copy's name, holds a load",
         Lock::flockWhole, false, true, false, false},
        {"a reader's shared flock, with a file of its own at the copy's name, holds a save",
         Lock::flockShared, false, true, false, true},
        // Sparse: a length no copy of a file of a few bytes has, and no bytes.
        {"a reader's whole flock, with a file of its own of a terabyte at the copy's name, "
         "holds a save",
         Lock::flockWhole, false, true, false, true, off_t(1) << 40},
        {"another user's file at the copy's name while a save holds the file holds a load",
         Lock::flockWhole, true, false, true, false},
        {"a POSIX write lock holds a load", Lock::posixWrite, true, false, false, false},
        {"an open file description's write lock holds a load", Lock::openFileWrite, true, false,
         false, false},
    };
    return cases;
}

class HolderRow : public SaveFolder, public ::testing::WithParamInterface<std::size_t> {};

// The file "cal.cal", with a second name so that a save writes it in place,
// in a folder anyone may write (sticky, as /tmp): a holder (`nobody` where
// the tests run as root) takes its lock, and a toucher touches a file of its
// own at "cal.cal.before-save" every fifth of the wait for a held file, for
// far longer than the bound. The wait fails, saying the file is in use and
// by which process of which user, within a loaded machine's bound, not when
// the holder quits; the file keeps its text.
TEST_P(HolderRow, AHolderHoldsAWaitNoLongerThanItsBoundAndIsNamed) {
    const HolderCase& c = HolderCases()[GetParam()];
    const bool root = ::geteuid() == 0;
    if (c.otherTouches && !root) GTEST_SKIP() << "a holder and another user need root";
    const test::ShortTurnWait shortWait;
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", saved = files / "cal.cal";
    fs::create_directories(files);
    fs::permissions(files, fs::perms(01777));
    const std::string text = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
    std::ofstream(saved, std::ios::binary) << text;
    fs::permissions(saved, fs::perms(c.writable ? 0666 : 0644));
    fs::create_hard_link(saved, files / "bench.cal");
    const std::string copyName = saved.string() + ".before-save";
    const auto loadedLimit = 4 * FileTurnWaitLimit(off_t(text.size()));
    // The holder and the toucher hold on for this long at most.
    const auto holdFor = loadedLimit + std::chrono::seconds(4);
    // A child as `user` (where root) that runs `work`; it signals through
    // `ready` once it holds what it holds.
    const auto startAs = [&](uid_t user, const std::function<void(int)>& work) {
        int ready[2];
        if (::pipe(ready) != 0) return pid_t(-1);
        const pid_t child = ForkTied();
        if (child == 0) {
            ::close(ready[0]);
            if (root && !test::BecomeUser(user)) ::_exit(100);
            work(ready[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        char said = 0;
        const bool got = ::read(ready[0], &said, 1) == 1;
        ::close(ready[0]);
        return got ? child : pid_t(-1);
    };
    const auto touchUntil = [&](std::chrono::steady_clock::time_point until, off_t size) {
        while (std::chrono::steady_clock::now() < until) {
            const int fd = ::open(copyName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                if (size > 0) (void)::ftruncate(fd, size);
                ::futimens(fd, nullptr);
                ::close(fd);
            }
            std::this_thread::sleep_for(test::kShortTurnWait / 5);
        }
    };
    const uid_t holderUser = root ? 65534 : ::geteuid();
    const pid_t holder = startAs(holderUser, [&](int ready) {
        const int fd = ::open(saved.c_str(), (c.writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) ::_exit(1);
        struct flock whole{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        const bool locked = c.lock == Lock::flockWhole    ? ::flock(fd, LOCK_EX) == 0
                            : c.lock == Lock::flockShared ? ::flock(fd, LOCK_SH) == 0
                            : c.lock == Lock::posixWrite  ? ::fcntl(fd, F_SETLK, &whole) == 0
                                                          : ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
        if (!locked) ::_exit(2);
        const auto until = std::chrono::steady_clock::now() + holdFor;
        (void)::write(ready, "h", 1);
        if (c.holderTouches)
            touchUntil(until, c.copySize);
        else
            std::this_thread::sleep_until(until);
    });
    ASSERT_GT(holder, 0) << "the holder did not take its lock";
    std::vector<pid_t> children{holder};
    if (c.otherTouches) {
        const pid_t toucher = startAs(1234, [&](int ready) {
            (void)::write(ready, "t", 1);
            touchUntil(std::chrono::steady_clock::now() + holdFor, 0);
        });
        ASSERT_GT(toucher, 0);
        children.push_back(toucher);
    }
    const auto start = std::chrono::steady_clock::now();
    std::string said;
    if (c.waiterSaves) {
        const SaveOutcome out = ReplaceFileContents(saved.string(), "\"calfile04\"\r\n\"EOF\"\r\n");
        EXPECT_TRUE(out.busy);
        EXPECT_EQ(out.error, EWOULDBLOCK);
        said = DescribeSaveFailure(out);
    } else {
        std::string read;
        const FileReadOutcome out = ReadFileContents(saved.string(), read, 1 << 20);
        EXPECT_EQ(out.error, EWOULDBLOCK);
        said = DescribeReadFailure(saved.string(), out);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    const std::string named =
        "it is in use by another program (" + test::HolderWords(holder, holderUser) + ")";
    EXPECT_NE(said.find(named), std::string::npos) << said;
    EXPECT_GE(waited, test::kShortTurnWait);
    EXPECT_LT(waited, loadedLimit);
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ExitOf(child);
    }
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

INSTANTIATE_TEST_SUITE_P(Holders, HolderRow, ::testing::Range<std::size_t>(0, HolderCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return test::WhatName(HolderCases(), info.index);
                         });

} // namespace
} // namespace vesk
