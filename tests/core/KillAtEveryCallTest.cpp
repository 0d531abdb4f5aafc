// The tests' helper that kills a run before each of its file calls: every
// call is killed before, and the run is let end.
#include "support/KillAtEveryCall.h"
#include "SaveFixtures.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using namespace test;

// A run of five one-byte writes to a file, answering 7 once whole: killed
// before each write in turn (each run finding the file as the one before
// left it, cut back), then once past the last, where it ends; sampled, the
// first two, the last two and every fourth of the run of writes. What each
// killed run left is the bytes written before its call. A check that has
// had enough ends the runs there.
TEST_F(SaveFolder, KillAtEveryCallKillsBeforeEachCallThenLetsTheRunEnd) {
    const std::string path = Path("run.txt");
    const auto setUp = [&] { Write("run.txt", ""); };
    const auto work = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int i = 0; i < 5; ++i)
            if (::write(fd, "x", 1) != 1) return 1;
        ::close(fd);
        return 7;
    };
    struct Case {
        const char* what;
        bool sampled;
        long enoughAt; // the call after which the check has had enough, 0 never
        long limit;
        std::vector<long> calls;
    };
    const Case cases[] = {
        {"every call", false, 0, 1000, {1, 2, 3, 4, 5, 6}},
        {"every call, up to the one the run ends before", false, 0, 6, {1, 2, 3, 4, 5, 6}},
        {"a sample", true, 0, 1000, {1, 2, 4, 5, 6}},
        {"enough after the third", false, 3, 1000, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<long> seen;
        const auto check = [&](KilledRun& run) {
            seen.push_back(run.call);
            EXPECT_EQ(run.killed, run.call <= 5);
            EXPECT_EQ(run.exit, run.call <= 5 ? 200 + SIGKILL : 7);
            EXPECT_EQ(Read("run.txt"), std::string(std::size_t(std::min(run.call - 1, 5L)), 'x'));
            run.enough = run.call == c.enoughAt;
        };
        const KilledRun last = KillAtEveryCall(
            {.setUp = setUp, .work = work, .check = check, .sampled = c.sampled, .limit = c.limit});
        EXPECT_EQ(seen, c.calls);
        EXPECT_EQ(last.call, c.calls.back());
    }
    // A run that outlasts the calls it may be killed before fails the test.
    EXPECT_NONFATAL_FAILURE(KillAtEveryCall({.setUp = setUp, .work = work, .limit = 5}),
                            "the run never ended: killed before call 5");
}

// A signal that interrupts the helper's wait for a run (a handler set without
// SA_RESTART, as a test's timer may be) is no end of the run: the helper
// waits again, so each run is still killed before its call and the last
// ends whole.
TEST_F(SaveFolder, KillAtEveryCallWaitsOnThroughASignal) {
    const std::string path = Path("run.txt");
    const auto work = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int i = 0; i < 3; ++i) {
            // Long enough for several of the parent's signals to come.
            ::usleep(100'000);
            if (::write(fd, "x", 1) != 1) return 1;
        }
        ::close(fd);
        return 7;
    };
    struct sigaction ticks{}, was{};
    ticks.sa_handler = [](int) {}; // takes no lock: it only interrupts
    ASSERT_EQ(::sigaction(SIGALRM, &ticks, &was), 0);
    // A tick every 20 ms in this process alone: a child takes no timer.
    const itimerval every{{0, 20'000}, {0, 20'000}}, off{};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
    std::vector<long> seen;
    const KilledRun last =
        KillAtEveryCall({.setUp = [&] { Write("run.txt", ""); },
                         .work = work,
                         .check =
                             [&](KilledRun& run) {
                                 seen.push_back(run.call);
                                 EXPECT_EQ(run.exit, run.call <= 3 ? 200 + SIGKILL : 7);
                             }});
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &was, nullptr);
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(last.exit, 7);
}

} // namespace
} // namespace vesk
