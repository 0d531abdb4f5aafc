// Saves in place and reads of one file take turns: how long a wait lasts,
// what ends it, and what a wait given up leaves.
#include "SaveFixtures.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/FileReplace.h"
#include "support/TimeFactor.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using namespace test;

// Two programs saving one file in place at once and a third reading it, each
// a process of another user: saves take turns, every read answers one whole
// text or fails saying it was being written, never a torn text as success.
// In place for a folder the savers may not write, and for a file of two names
// saved one by each name. A saver killed part way lets the next save and
// read go on at once.
TEST_F(SaveFolder, SavesInPlaceAndReadsTakeTurns) {
    const bool root = ::geteuid() == 0;
    if (!root) std::cout << "[  NOTE    ] not root: the savers and the reader run as this user\n";
    const std::string texts[2] = {std::string(1 << 20, 'a'), std::string(700000, 'b')};
    struct Case {
        const char* what;
        std::string names[2]; // the name each saver saves by
    };
    fs::create_directory(dir / "locked");
    const Case cases[] = {{"a folder the savers may not write", {"locked/w.cal", "locked/w.cal"}},
                          {"a file of two names", {"cal.cal", "bench.cal"}}};
    // The copies of the savers that may not write the file's folder go to a
    // temporary folder of the test's own, so that none is left in the
    // system's, a kill of the test included.
    fs::create_directory(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms(01777));
    const ScopedVariable temporary("TMPDIR", (dir / "tmp").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.names[0], texts[0]);
        ::chmod(Path(c.names[0]).c_str(), 0666);
        if (root) ::chown(Path(c.names[0]).c_str(), 65534, 65534); // the savers' own
        if (c.names[1] != c.names[0]) fs::create_hard_link(Path(c.names[0]), Path(c.names[1]));
        fs::permissions(dir, fs::perms(0755));
        fs::permissions(dir / "locked", fs::perms(0555));
        constexpr int kSaves = 40;
        // A saver's exit: the saves that were not made in place or failed
        // otherwise than by waiting out the other's turn.
        auto saver = [&](int which) {
            return InChild(true, [&, which] {
                int wrong = 0;
                for (int round = 0; round < kSaves; ++round) {
                    const SaveOutcome saved =
                        ReplaceFileContents(Path(c.names[which]), texts[which]);
                    if (!saved.inPlace || (saved.error != 0 && !saved.busy)) ++wrong;
                }
                return std::min(wrong, 99);
            });
        };
        // The reader's exit: the reads answered as success with neither text.
        const pid_t reader = InChild(true, [&] {
            int torn = 0, whole = 0;
            std::string text;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (int read = 0; read < 400 && std::chrono::steady_clock::now() < until; ++read) {
                const FileReadOutcome got = ReadFileContents(Path(c.names[0]), text, 4 << 20);
                if (got.error == 0) ++(text == texts[0] || text == texts[1] ? whole : torn);
            }
            return whole == 0 ? 98 : std::min(torn, 97);
        });
        const pid_t savers[2] = {saver(0), saver(1)};
        EXPECT_EQ(ExitOf(savers[0]), 0);
        EXPECT_EQ(ExitOf(savers[1]), 0);
        EXPECT_EQ(ExitOf(reader), 0) << "torn reads answered as success (98: no whole read)";
        for (const std::string& name : c.names) {
            const std::string now = Read(name);
            EXPECT_TRUE(now == texts[0] || now == texts[1]) << now.size() << " bytes";
        }
        // A saver killed at several moments of its save: the lock goes with
        // it, and the next save and read neither wait nor fail.
        for (const auto moment : {0, 2, 5, 10}) {
            const pid_t killed = InChild(true, [&] {
                return ReplaceFileContents(Path(c.names[0]), texts[0]).error == 0 ? 0 : 1;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(moment));
            ::kill(killed, SIGKILL);
            ExitOf(killed);
            // A call asks its stop check while it waits for the file's turn,
            // and a read again only once it has read some of the text.
            const pid_t next = InChild(true, [&] {
                bool waited = false;
                std::string text;
                const FileStop saveWaits = [&] {
                    waited = true;
                    return false;
                };
                const FileStop readWaits = [&] {
                    waited = waited || text.empty();
                    return false;
                };
                if (ReplaceFileContents(Path(c.names[1]), texts[1], saveWaits).error != 0 ||
                    ReadFileContents(Path(c.names[0]), text, 4 << 20, readWaits).error != 0 ||
                    text != texts[1])
                    return 1;
                return waited ? 2 : 0;
            });
            EXPECT_EQ(ExitOf(next), 0) << "after a kill at " << moment << " ms (2: it waited)";
        }
        // The whole save by either name removed what a kill left, wherever.
        EXPECT_EQ(ExitOf(InChild(true,
                                 [&] {
                                     return BeforeSaveCopy(Path(c.names[0])).empty() &&
                                                    BeforeSaveCopy(Path(c.names[1])).empty()
                                                ? 0
                                                : 1;
                                 })),
                  0);
        fs::permissions(dir / "locked", fs::perms(0755));
    }
}

// A flag and counts that several processes share (a mapping that fork
// keeps shared), gone with the guard.
struct SharedCounts {
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> value[4]{};
    std::atomic<std::int64_t> takes{0}, waits{0};
};

class SharedPage {
public:
    SharedPage()
        : page_(::mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {
        if (page_ != MAP_FAILED) new (page_) SharedCounts;
    }
    ~SharedPage() {
        if (page_ != MAP_FAILED) ::munmap(page_, sizeof(SharedCounts));
    }
    SharedPage(const SharedPage&) = delete;
    SharedPage& operator=(const SharedPage&) = delete;
    bool Ok() const { return page_ != MAP_FAILED; }
    SharedCounts* operator->() const { return static_cast<SharedCounts*>(page_); }

private:
    void* page_;
};

// Two programs saving one file in place back to back on a slow disk (each
// write and flush 0.2 s), each by a name of its own, while six others load
// it now and then: each save holds the file for over half the wait for a
// held file (3 s) for its copy, its clearing, its writing and its flushes
// (nine calls, 1.8 s), and the kernel keeps no order among those waiting,
// so a waiter may sit through several of the others' turns, longer than
// that wait. (At 0.3 s a call, one program's two saves held a waiting load
// for 5.4 s of the 6 s a wait lasts while the same holder keeps the file:
// on a loaded machine, under AddressSanitizer or eight runs at once, a
// load now and then gave up, rightly, as the program waits no longer.)
// Yet no save and no load fails, as the holder's work on the file moves on
// all the while and the lock passes from one to the next. The file is
// small, a page: a load changes nothing a waiter sees, and a large one
// (16 MB) took a loaded machine's ThreadSanitizer build longer than
// kFileTurnWait to read.
// The program's own wait (3 s), not the tests' shorter one: a saver the
// machine leaves unscheduled for longer than the wait less a step looks
// stopped to its waiters, and at a load of 45 a second was not enough.
TEST_F(SaveFolder, SavesBackToBackFailNoWaiterWhileTheirWorkMovesOn) {
    const std::string texts[2] = {std::string(3000, 'a'), std::string(2000, 'b')};
    const std::string names[2] = {"cal.cal", "bench.cal"};
    Write(names[0], texts[0]);
    ::chmod(Path(names[0]).c_str(), 0666);
    if (::geteuid() == 0) ::chown(Path(names[0]).c_str(), 65534, 65534); // the savers' own
    fs::create_hard_link(Path(names[0]), Path(names[1]));                // saved in place
    fs::permissions(dir, fs::perms(0755));
    // The copies of the savers (`nobody`, who may write neither this folder
    // nor the home folder) go to a temporary folder of the test's own, so
    // that none is left in the system's, a kill of the test included.
    fs::create_directory(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms(01777));
    const ScopedVariable temporary("TMPDIR", (dir / "tmp").string());
    SharedPage shared;
    ASSERT_TRUE(shared.Ok());
    constexpr int kSaves = 2, kLoaders = 6;
    // Each child's exit: its failed saves or loads (at most 90), 99 where
    // it did none.
    auto saver = [&](int which) {
        return InChild(true, [&, which] {
            test::SlowFileCalls(kFileTurnWait / 15);
            int failed = 0;
            for (int round = 0; round < kSaves; ++round) {
                const SaveOutcome out = ReplaceFileContents(Path(names[which]), texts[which]);
                if (out.error != 0 || !out.inPlace) ++failed;
            }
            return std::min(failed, 90);
        });
    };
    auto loader = [&](int which) {
        return InChild(true, [&, which] {
            int failed = 0, loads = 0;
            std::string text;
            for (; !shared->done || loads < 2; ++loads) {
                const FileReadOutcome got =
                    ReadFileContents(Path(names[(loads + which) % 2]), text, 32 << 20);
                if (got.error != 0 || (text != texts[0] && text != texts[1])) {
                    ++failed;
                    // The child's exit only counts: what failed goes to the log.
                    std::fprintf(
                        stderr, "load %d: %s\n", loads,
                        got.error != 0
                            ? DescribeReadFailure(Path(names[(loads + which) % 2]), got).c_str()
                            : ("a text of " + std::to_string(text.size()) + " bytes").c_str());
                }
                // What a program does with a file it loaded takes it a while.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return loads == 0 ? 99 : std::min(failed, 90);
        });
    };
    std::vector<pid_t> loaders;
    for (int which = 0; which < kLoaders; ++which)
        loaders.push_back(loader(which));
    const pid_t savers[2] = {saver(0), saver(1)};
    EXPECT_EQ(ExitOf(savers[0]), 0) << "saves that failed";
    EXPECT_EQ(ExitOf(savers[1]), 0) << "saves that failed";
    shared->done = true;
    for (const pid_t child : loaders)
        EXPECT_EQ(ExitOf(child), 0) << "loads that failed";
    const std::string now = Read(names[0]);
    EXPECT_TRUE(now == texts[0] || now == texts[1]) << now.size() << " bytes";
}

// Loads that overlap without a break, each holding the shared lock a tenth
// of a second and the next taking it before the last lets go, never leave
// the lock free, so a save in place waiting on them alone would never have
// its turn and would fail once kFileTurnWait passed with the file unchanged.
// A waiting save keeps new loads back, so those reading finish and it saves.
// The save asks once every loader has had a load (value[which] counts them),
// and it must have waited: a save that found the lock free tried nothing.
// The overlap is kept by events, not by the clock, however slowly a loaded
// machine runs the loaders: each holds its lock until another load has taken
// the lock after it (`takes`) or has been kept waiting since (`waits`, a load
// waits only where a save is waiting), so the lock is never free between
// loads, and once a save waits the loads let go one by one.
TEST_F(SaveFolder, LoadsBackToBackLetAWaitingSaveIn) {
    const std::string path = Path("cal.cal");
    Write("cal.cal", "the old text\n");
    fs::create_hard_link(path, Path("bench.cal")); // saved in place
    SharedPage shared;
    ASSERT_TRUE(shared.Ok());
    constexpr int kLoaders = 4;
    // Each loader's exit: 0, or 1 where a load it asked for was refused for
    // anything but a save's turn.
    const auto loader = [&](int which) {
        return InChild(false, [&, which] {
            std::this_thread::sleep_for(std::chrono::milliseconds(25 * which));
            // Only a bound for a test gone wrong: the run ends on `done`.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::seconds(60 * kTimeFactor);
            const auto going = [&] {
                return !shared->done && std::chrono::steady_clock::now() < until;
            };
            while (going()) {
                const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
                if (fd.get() < 0) return 1;
                bool waited = false;
                const int got = AwaitFileTurn(fd.get(), LOCK_SH, path, [&] {
                    if (!waited) ++shared->waits;
                    waited = true;
                    return false;
                });
                if (got != 0 && got != EWOULDBLOCK) return 1;
                if (got != 0) continue;
                ++shared->value[which];
                const std::int64_t took = ++shared->takes, waitsThen = shared->waits;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                while (going() && shared->takes == took && shared->waits == waitsThen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        });
    };
    static_assert(kLoaders <= std::size(SharedCounts{}.value));
    std::vector<pid_t> loaders;
    for (int which = 0; which < kLoaders; ++which)
        loaders.push_back(loader(which));
    // The loads under way before the save asks, however slow the machine.
    const auto underWay = [&] {
        for (int which = 0; which < kLoaders; ++which)
            if (shared->value[which] == 0) return false;
        return true;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kTimeFactor);
    while (!underWay() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(underWay()) << "the loads were not under way within " << 20 * kTimeFactor
                            << " s: the save was not tried";
    // Asked only while the save waits for its turn.
    bool waited = false;
    const SaveOutcome out = ReplaceFileContents(Path("bench.cal"), "the new text\n", [&] {
        waited = true;
        return false;
    });
    shared->done = true;
    for (const pid_t child : loaders)
        EXPECT_EQ(ExitOf(child), 0);
    EXPECT_TRUE(waited) << "the save found the file free: the loads did not hold it back to back";
    EXPECT_EQ(out.error, 0) << DescribeSaveFailure(out);
    EXPECT_TRUE(out.inPlace);
    EXPECT_EQ(Read("cal.cal"), "the new text\n");
}

// A save in place that asks while another already waits for the file has
// its turn after that one, though the lock is free the moment it asks: a
// program that saves again and again would otherwise take the lock back
// each time before the one waiting, which would wait until its bound.
TEST_F(SaveFolder, ASaveThatAsksWhileAnotherWaitsHasItsTurnAfterIt) {
    const std::string path = Path("cal.cal");
    Write("cal.cal", "the old text\n");
    fs::create_hard_link(path, Path("bench.cal")); // saved in place
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    int waits[2];
    ASSERT_EQ(::pipe(waits), 0);
    // Says once that it waits, through the pipe.
    const pid_t first = InChild(false, [&] {
        ::close(waits[0]);
        ::close(held);
        bool said = false;
        const SaveOutcome out = ReplaceFileContents(Path("bench.cal"), "the first text\n", [&] {
            if (!said) said = ::write(waits[1], "w", 1) == 1;
            return false;
        });
        return out.error == 0 && out.inPlace ? 0 : 1;
    });
    ::close(waits[1]);
    char said = 0;
    ASSERT_EQ(::read(waits[0], &said, 1), 1) << "the first save did not wait";
    ::close(waits[0]);
    ::close(held);
    const SaveOutcome out = ReplaceFileContents(path, "the later text\n");
    EXPECT_EQ(ExitOf(first), 0);
    EXPECT_EQ(out.error, 0) << DescribeSaveFailure(out);
    EXPECT_TRUE(out.inPlace);
    EXPECT_EQ(Read("cal.cal"), "the later text\n");
}

// Another program holds the file, as a save in place under way holds it, and
// its work moves on, seen in one of the places a waiter looks at: a load and
// a save in place waiting for it wait on past their wait for a held file
// (the program's own kFileTurnWait, the holder's steps a thirtieth of it),
// and have their turn once it lets go. One that then keeps the file without
// a change makes them fail that wait after its last change, not before, nor
// long after (kLoadedTurnWait), and by themselves. Not the tests' shorter
// wait: a holder the machine leaves unscheduled for longer than a second
// looks stopped to its waiters, and at a load of 45 it was.
TEST_F(SaveFolder, AWaitLastsWhileTheHoldersWorkMovesOn) {
    using Clock = std::chrono::steady_clock;
    const bool root = ::geteuid() == 0;
    const fs::path home = dir / "home";
    const ScopedVariable homeVariable("HOME", home.string());
    const std::string path = Path("cal.cal"), held = "the held text\n";
    // A save in place killed once its copy is made and flushed, before the
    // file is touched (its fourth call that writes: a write of the copy, its
    // flush and its folder's), leaves the copy where it put it: in the home
    // folder, where the saver (another user) may not write the file's folder.
    const auto copyLeftByAKilledSave = [&] {
        const pid_t killed = InChild(true, [&] {
            test::KillAtFileCall(4);
            ReplaceFileContents(Path("bench.cal"), "new text\n");
            return 0;
        });
        EXPECT_EQ(ExitOf(killed), 200 + SIGKILL);
        for (const fs::path& folder : {home, dir})
            for (const std::string& name : CopiesIn(folder))
                return (folder / name).string();
        ADD_FAILURE() << "no copy left";
        return path;
    };
    struct Case {
        const char* what;
        std::function<std::string()> changed; // makes and names what the holder changes
        bool append;                          // else rewritten, its length kept
        Clock::duration changesFor;           // then let go, or with `still`, kept unchanged
        bool still = false;
    };
    // Longer than the wait, so that a waiter that gave up at its wait fails.
    const auto moving = kFileTurnWait + kFileTurnWait / 3;
    const Case cases[] = {
        {"the file growing", [&] { return path; }, true, moving},
        {"the file rewritten, its length kept", [&] { return path; }, false, moving},
        {"its copy beside it growing",
         [&] {
             Write("cal.cal.before-save", held);
             return path + ".before-save";
         },
         true, moving},
        {"its copy in the home folder growing", copyLeftByAKilledSave, true, moving},
        {"the file growing, then held unchanged", [&] { return path; }, true, kFileTurnWait / 2,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        fs::create_directory(home);
        if (root) {
            ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
        }
        Write("cal.cal", held);
        ::chmod(path.c_str(), 0666);
        if (root) ::chown(path.c_str(), 65534, 65534); // the waiters' own
        fs::create_hard_link(path, Path("bench.cal")); // saved in place
        const std::string changed = c.changed();
        const int holder = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        // Each waiter's answer, and when it came.
        SharedPage shared;
        ASSERT_TRUE(shared.Ok());
        const auto waiter = [&](int which, const std::function<int()>& wait) {
            return InChild(true, [&] {
                ::close(holder); // else its lock would live on in this process
                shared->value[which] = wait();
                shared->value[2 + which] = Clock::now().time_since_epoch().count();
                return 0;
            });
        };
        const pid_t waiters[2] = {
            waiter(0,
                   [&] {
                       std::string text;
                       return ReadFileContents(path, text, 1 << 20).error;
                   }),
            waiter(1, [&] { return ReplaceFileContents(Path("bench.cal"), "new text\n").error; })};
        const Clock::time_point start = Clock::now();
        Clock::time_point lastChange = start;
        const int to = ::open(changed.c_str(), O_WRONLY | (c.append ? O_APPEND : 0));
        ASSERT_GE(to, 0);
        for (int round = 0; Clock::now() - start < c.changesFor; ++round) {
            std::this_thread::sleep_for(kFileTurnWait / 30);
            const std::string page(c.append ? 4096 : held.size(), char('a' + round % 26));
            ASSERT_EQ(c.append ? ::write(to, page.data(), page.size())
                               : ::pwrite(to, page.data(), page.size(), 0),
                      ssize_t(page.size()));
            lastChange = Clock::now();
        }
        ::close(to);
        const Clock::time_point letGo = Clock::now();
        if (!c.still) ::close(holder);
        for (const pid_t child : waiters)
            EXPECT_EQ(ExitOf(child), 0);
        if (c.still) ::close(holder);
        for (const int which : {0, 1}) {
            SCOPED_TRACE(which == 0 ? "the load" : "the save");
            const Clock::time_point answered{Clock::duration(shared->value[2 + which])};
            if (c.still) {
                EXPECT_EQ(shared->value[which], EWOULDBLOCK);
                // Ended with the holder still on the file: given up, however
                // late a loaded machine let the waiter answer.
                EXPECT_GE(answered - lastChange, kFileTurnWait);
                // And not much after: the bound holds, with room for a
                // loaded machine and the suite's time factor.
                EXPECT_LT(answered - lastChange, kLoadedTurnWait * kTimeFactor);
            } else {
                EXPECT_EQ(shared->value[which], 0);
                EXPECT_GE(answered - start, kFileTurnWait);
                // Its turn once the holder let go, with room for a loaded
                // machine and the suite's time factor.
                EXPECT_LT(answered - letGo, kLoadedShortTurnWait * kTimeFactor);
            }
        }
    }
}

// A save in place or a read that meets the file held by another's save in
// place that does nothing to it waits at most its bounded time, or until its
// stop check says so, and then fails naming the file and why, the file
// untouched.
TEST_F(SaveFolder, AWaitForAnotherSaveInPlaceEndsBoundedOrStopped) {
    Write("cal.cal", "the held text");
    fs::create_hard_link(Path("cal.cal"), Path("bench.cal")); // saved in place
    const int held = ::open(Path("cal.cal").c_str(), O_WRONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0); // as a save in place under way holds it
    const std::string path = Path("cal.cal");
    // Stopped at the first, second and fifth ask: at once, the file as it was.
    for (const int asks : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(asks) + " asks");
        int asked = 0;
        const auto stop = [&] { return ++asked == asks; };
        const SaveOutcome saved = ReplaceFileContents(path, "new", stop);
        EXPECT_EQ(saved.error, ECANCELED);
        EXPECT_FALSE(saved.busy);
        EXPECT_FALSE(saved.partial);
        EXPECT_EQ(asked, asks);
        EXPECT_EQ(DescribeSaveFailure(saved),
                  "Cannot write " + ShownFileName(path) + ": " + std::strerror(ECANCELED));
        asked = 0;
        std::string text = "room";
        const FileReadOutcome read = ReadFileContents(path, text, 1 << 20, stop);
        EXPECT_EQ(read.error, ECANCELED);
        EXPECT_EQ(asked, asks);
        EXPECT_EQ(text, "");
    }
    // Unstopped, both wait their bounded time side by side, then fail.
    SaveOutcome saved;
    FileReadOutcome read;
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    std::thread saver([&] { saved = ReplaceFileContents(path, "new"); });
    read = ReadFileContents(path, text, 1 << 20);
    saver.join();
    const auto waited = std::chrono::steady_clock::now() - start;
    // Given up with the file still held, however late a loaded machine let
    // them answer, and within the bound with room for that machine.
    EXPECT_GE(waited, kFileTurnWait);
    EXPECT_LT(waited, kLoadedTurnWait * kTimeFactor);
    EXPECT_EQ(saved.error, EWOULDBLOCK);
    EXPECT_TRUE(saved.busy && saved.inPlace && !saved.partial);
    // The holder named: this test's own process.
    const std::string holder = " (" + HolderWords(::getpid(), ::geteuid()) + ")";
    EXPECT_EQ(DescribeSaveFailure(saved),
              "Cannot save " + ShownFileName(path) + ": it is in use by another program" + holder);
    EXPECT_EQ(read.error, EWOULDBLOCK);
    EXPECT_TRUE(read.busy);
    EXPECT_EQ(DescribeReadFailure(path, read),
              "Cannot read " + ShownFileName(path) + ": it is in use by another program" + holder);
    EXPECT_EQ(Read("cal.cal"), "the held text");
    // The turn given back, both go on.
    ::close(held);
    EXPECT_EQ(ReplaceFileContents(path, "new").error, 0);
    EXPECT_EQ(ReadFileContents(Path("bench.cal"), text, 1 << 20).error, 0);
    EXPECT_EQ(text, "new");
}

// The wait a test may set for a held file is taken where it is shorter than
// the program's, from 1 ms up to kFileTurnWait itself; anything else (none,
// less than none, longer) leaves the program's 3 s.
TEST_F(SaveFolder, ATestsWaitForAHeldFileIsTakenOnlyWhereItIsShorter) {
    using std::chrono::milliseconds;
    const struct {
        milliseconds set, taken;
    } cases[] = {{milliseconds(1), milliseconds(1)},
                 {kShortTurnWait, kShortTurnWait},
                 {kFileTurnWait - milliseconds(1), kFileTurnWait - milliseconds(1)},
                 {kFileTurnWait, kFileTurnWait},
                 {kFileTurnWait + milliseconds(1), kFileTurnWait},
                 {milliseconds(0), kFileTurnWait},
                 {milliseconds(-1), kFileTurnWait}};
    EXPECT_EQ(FileTurnWait(), kFileTurnWait);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.count());
        SetFileTurnWaitForTests(c.set);
        EXPECT_EQ(FileTurnWait(), c.taken);
        SetFileTurnWaitForTests(kFileTurnWait);
        EXPECT_EQ(FileTurnWait(), kFileTurnWait);
    }
    // A wait given up keeps the bound set, at its edge.
    const ShortTurnWait shortWait;
    Write("cal.cal", "held");
    const std::string path = Path("cal.cal");
    const int held = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadFileContents(path, text, 1 << 20).error, EWOULDBLOCK);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, kShortTurnWait);
    EXPECT_LT(waited, kLoadedShortTurnWait * kTimeFactor);
    ::close(held);
}

// The longest a wait lasts without a change of the file itself grows with
// the file: twice the wait for a held file, and once more for each 4 MB.
TEST(FileTurnWaitLimit, GrowsWithTheFilesSize) {
    const off_t mb = off_t(1) << 20;
    const struct {
        off_t size;
        int bounds;
    } cases[] = {{0, 2}, {-1, 2}, {4 * mb - 1, 2}, {4 * mb, 3}, {12 * mb, 5}, {256 * mb, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FileTurnWaitLimit(c.size), c.bounds * kFileTurnWait);
        const ShortTurnWait shortWait;
        EXPECT_EQ(FileTurnWaitLimit(c.size), c.bounds * kShortTurnWait);
    }
    // The largest file's does not wrap round.
    EXPECT_GT(FileTurnWaitLimit(std::numeric_limits<off_t>::max()), kFileTurnWait);
}

// Waits given up while one holder keeps the file leave nothing behind: a
// program that tries again and again (a script retrying a load) keeps no
// thread and no descriptor of them, and every try still ends as asked and
// still gets its turn once the holder is gone.
TEST_F(SaveFolder, WaitsGivenUpOnAFileKeptForLongLeaveNothingBehind) {
    Write("cal.cal", "the held text");
    const std::string path = Path("cal.cal");
    auto count = [](const char* folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    const int held = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto descriptors = count("/proc/self/fd"), threads = count("/proc/self/task");
    for (int attempt = 0; attempt < 64; ++attempt) {
        int asked = 0;
        std::string text;
        const FileReadOutcome read =
            ReadFileContents(path, text, 1 << 20, [&] { return ++asked == 3; });
        ASSERT_EQ(read.error, ECANCELED) << "attempt " << attempt;
        ASSERT_EQ(asked, 3);
    }
    EXPECT_EQ(count("/proc/self/fd"), descriptors);
    EXPECT_EQ(count("/proc/self/task"), threads);
    ::close(held);
    std::string text;
    EXPECT_EQ(ReadFileContents(path, text, 1 << 20).error, 0);
    EXPECT_EQ(text, "the held text");
}

// A file only read by another program (a reader, a back-up tool holding it)
// keeps a save in place waiting as a save would: the refusal says the file
// is in use, not that it is being written. It is read meanwhile.
TEST_F(SaveFolder, ASaveInPlaceOfAFileAnotherReadsSaysItIsInUse) {
    Write("cal.cal", "the read text");
    fs::create_hard_link(Path("cal.cal"), Path("bench.cal")); // saved in place
    const int held = ::open(Path("cal.cal").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0); // as a read under way holds it
    const std::string path = Path("cal.cal");
    std::string text;
    EXPECT_EQ(ReadFileContents(path, text, 1 << 20).error, 0);
    EXPECT_EQ(text, "the read text");
    const SaveOutcome saved = ReplaceFileContents(path, "new");
    EXPECT_EQ(saved.error, EWOULDBLOCK);
    EXPECT_EQ(DescribeSaveFailure(saved), "Cannot save " + ShownFileName(path) +
                                              ": it is in use by another program (" +
                                              HolderWords(::getpid(), ::geteuid()) + ")");
    EXPECT_EQ(Read("cal.cal"), "the read text");
    ::close(held);
}

} // namespace
} // namespace vesk
