// Whose work keeps a wait for a file's turn going: the holder's own save
// alone. A reader's lock, or another's file at a copy's name, holds a wait
// for the program's bound (kFileTurnWait) and no longer.

#include "SaveFixtures.h"

#include "core/saveload/FileRead.h"

#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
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
using test::kLoadedTurnWait;
using test::SaveFolder;
namespace fs = std::filesystem;

struct HolderCase {
    const char* what;
    bool holderSaves;   // the holder holds the file whole (as a save does) and does nothing
                        // more; else it holds it shared, as a reader, and is the toucher
    bool waiterSaves;   // the wait is a save in place's; else a load's
    bool needsTwoUsers; // the toucher is another user than the holder
};

const std::vector<HolderCase>& HolderCases() {
    static const std::vector<HolderCase> cases = {
        {"a reader that touches a file of its own at the copy's name holds a save", false, true,
         false},
        {"another user's file at the copy's name while a save holds the file holds a load", true,
         false, true},
    };
    return cases;
}

class HolderRow : public SaveFolder, public ::testing::WithParamInterface<std::size_t> {};

// The file "cal.cal", with a second name so that a save writes it in place,
// in a folder anyone may write (sticky, as /tmp): a holder takes its lock
// and a toucher touches a file of its own at "cal.cal.before-save" every
// half second, far longer than the wait's bound. The wait fails, saying the
// file is in use, within a loaded machine's bound of kFileTurnWait, not when
// the toucher quits; the file keeps its text.
TEST_P(HolderRow, AFileAtACopysNameHoldsAWaitNoLongerThanItsBound) {
    const HolderCase& c = HolderCases()[GetParam()];
    const bool root = ::geteuid() == 0;
    if (c.needsTwoUsers && !root) GTEST_SKIP() << "a holder and another user need root";
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", saved = files / "cal.cal";
    fs::create_directories(files);
    fs::permissions(files, fs::perms(01777));
    const std::string text = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
    std::ofstream(saved, std::ios::binary) << text;
    fs::permissions(saved, fs::perms(0666));
    fs::create_hard_link(saved, files / "bench.cal");
    const std::string copyName = saved.string() + ".before-save";
    // The holder and the toucher hold on for this long at most.
    const auto holdFor = kLoadedTurnWait + std::chrono::seconds(6);
    // A child as `user` (where root) that runs `work`; it signals through
    // `ready` once it holds what it holds.
    const auto startAs = [&](std::optional<uid_t> user, const std::function<void(int)>& work) {
        int ready[2];
        if (::pipe(ready) != 0) return pid_t(-1);
        const pid_t child = ForkTied();
        if (child == 0) {
            ::close(ready[0]);
            if (root && user && !test::BecomeUser(*user)) ::_exit(100);
            work(ready[1]);
            ::_exit(0);
        }
        ::close(ready[1]);
        char said = 0;
        const bool got = ::read(ready[0], &said, 1) == 1;
        ::close(ready[0]);
        return got ? child : pid_t(-1);
    };
    const auto touchUntil = [&](std::chrono::steady_clock::time_point until) {
        while (std::chrono::steady_clock::now() < until) {
            const int fd = ::open(copyName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::futimens(fd, nullptr);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    };
    std::vector<pid_t> children;
    // Two users other than root, who may grow any user's file.
    const auto holder = startAs(c.holderSaves ? 4321 : 65534, [&](int ready) {
        const int fd = ::open(saved.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, c.holderSaves ? LOCK_EX : LOCK_SH) != 0) ::_exit(1);
        const auto until = std::chrono::steady_clock::now() + holdFor;
        (void)::write(ready, "h", 1);
        if (c.holderSaves)
            std::this_thread::sleep_until(until);
        else
            touchUntil(until);
    });
    ASSERT_GT(holder, 0);
    children.push_back(holder);
    if (c.holderSaves) {
        const pid_t toucher = startAs(1234, [&](int ready) {
            (void)::write(ready, "t", 1);
            touchUntil(std::chrono::steady_clock::now() + holdFor);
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
    EXPECT_NE(said.find("it is in use by another program"), std::string::npos) << said;
    EXPECT_GE(waited, kFileTurnWait);
    EXPECT_LT(waited, kLoadedTurnWait);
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
