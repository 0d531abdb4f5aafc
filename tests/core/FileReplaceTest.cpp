// Saving by way of a temporary file: its name, a save killed at any
// moment, a name replaced during a save, and the removal of temporaries
// left by an interrupted save.
#include "core/saveload/FileReplace.h"
#include "SaveFixtures.h"
#include "support/Skips.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sched.h>
#include <set>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using namespace test;

TEST_F(SaveFolder, ReplacesTheFileAndLeavesNoTemporary) {
    Write("DefCal.cal", "old");
    EXPECT_EQ(ReplaceFileContents(Path("DefCal.cal"), "new state").error, 0);
    EXPECT_EQ(Read("DefCal.cal"), "new state");
    EXPECT_EQ(Names(), std::set<std::string>{"DefCal.cal"});
    // Sixteen random hexadecimal digits: no other user can take the name first.
    const std::string prefix = Path("a.kit") + ".vesk-save-";
    const std::string first = SaveTempPath(Path("a.kit")), second = SaveTempPath(Path("a.kit"));
    for (const std::string& temp : {first, second}) {
        ASSERT_EQ(temp.rfind(prefix, 0), 0u) << temp;
        const std::string suffix = temp.substr(prefix.size());
        EXPECT_EQ(suffix.size(), 16u) << temp;
        EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos) << temp;
    }
    EXPECT_NE(first, second);
    // A name too long for that suffix: a shorter name in the same folder,
    // random too, with the start of the name the user knows it by.
    const std::string longName = std::string(200, 'x') + std::string(50, 'y') + ".s2p";
    const std::string longFirst = SaveTempPath(Path(longName));
    const std::string longSecond = SaveTempPath(Path(longName));
    for (const std::string& temp : {longFirst, longSecond}) {
        EXPECT_EQ(fs::path(temp).parent_path(), dir) << temp;
        const std::string name = fs::path(temp).filename().string();
        EXPECT_LE(name.size(), 255u) << temp;
        EXPECT_EQ(name.rfind(std::string(64, 'x') + ".vesk-save-", 0), 0u) << temp;
    }
    EXPECT_NE(longFirst, longSecond);
}

// Two threads saving one file at once, each its own text: every save
// succeeds, the file is always one whole text, and no temporary is left.
TEST_F(SaveFolder, TwoSavesOfOneFileAtOnceLeaveOneWholeVersion) {
    const std::string texts[2] = {std::string(200000, 'a'), std::string(150000, 'b')};
    std::atomic<int> failures{0};
    auto saver = [&](int which) {
        for (int round = 0; round < 100; ++round)
            if (ReplaceFileContents(Path("DefCal.cal"), texts[which]).error != 0) ++failures;
    };
    std::thread a(saver, 0), b(saver, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    const std::string last = Read("DefCal.cal");
    EXPECT_TRUE(last == texts[0] || last == texts[1]) << last.size() << " bytes";
    EXPECT_EQ(Names(), std::set<std::string>{"DefCal.cal"});
}

TEST_F(SaveFolder, AFailedSaveKeepsTheOldFileAndRemovesItsTemporary) {
    Write("DefCal.cal", "old");
    fs::create_directory(dir / "Busy.cal"); // the rename over a folder fails
    EXPECT_NE(ReplaceFileContents(Path("Busy.cal"), "text").error, 0);
    EXPECT_EQ(ReplaceFileContents(Path("none/DefCal.cal"), "x").error, ENOENT);
    EXPECT_EQ(ReplaceFileContents(Path("") + "/", "x").error, EISDIR);
    // A check before the text is gathered finds each of these first.
    EXPECT_EQ(CheckSaveable(Path("Busy.cal")).error, EISDIR);
    EXPECT_EQ(CheckSaveable(Path("none/DefCal.cal")).error, ENOENT);
    EXPECT_EQ(CheckSaveable(Path("DefCal.cal/x")).error, ENOTDIR);
    EXPECT_EQ(CheckSaveable(Path("") + "/").error, EISDIR);
    EXPECT_EQ(Names(), (std::set<std::string>{"Busy.cal", "DefCal.cal"}));
    EXPECT_EQ(Read("DefCal.cal"), "old");
}

// A save locks its temporary file while it writes it: a save killed at any
// moment leaves the file whole, old or new, and its temporary, which no
// process holds any more, goes at the next save of that file. So too for a
// name too long for the temporary's usual suffix, and for root saving a
// user's file, whose temporary is the user's from before its first byte.
TEST_F(SaveFolder, ASaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
    const std::string older(2000000, 'o'), newer(3000000, 'n');
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    struct Case {
        const char* what;
        std::string name;
        bool another = false; // the file is `nobody`'s, saved by root
    };
    const Case cases[] = {{"a file", "DefCal.cal"},
                          {"a long name", std::string(250, 'n') + ".cal"},
                          {"another user's file, saved by root", "theirs.cal", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.another && !root) {
            SkipCase("another user's files need root", c.what);
            continue;
        }
        const std::string path = Path(c.name);
        auto writeOld = [&] {
            Write(c.name, older);
            if (c.another && ::chown(path.c_str(), nobody, nobody) != 0) ADD_FAILURE() << errno;
        };
        // The longer of two saves, the first of which may find the disk idle.
        std::chrono::steady_clock::duration whole{};
        for (int round = 0; round < 2; ++round) {
            writeOld();
            const auto start = std::chrono::steady_clock::now();
            ASSERT_EQ(ReplaceFileContents(path, newer).error, 0);
            whole = std::max(whole, std::chrono::steady_clock::now() - start);
        }
        constexpr int kMoments = 32; // spread over a little more than one save
        int kept = 0, replaced = 0;
        for (int k = 0; k < kMoments; ++k) {
            SCOPED_TRACE("killed at " + std::to_string(k) + "/28 of a save");
            writeOld();
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ForkTied();
            if (child == 0) {
                ::close(ready[0]);
                const char go = 1;
                if (::write(ready[1], &go, 1) != 1) ::_exit(1);
                ::_exit(ReplaceFileContents(path, newer).error == 0 ? 0 : 1);
            }
            ::close(ready[1]);
            char go = 0;
            ASSERT_EQ(::read(ready[0], &go, 1), 1);
            ::close(ready[0]);
            std::this_thread::sleep_for(whole * k / 28);
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::string now = Read(c.name);
            EXPECT_TRUE(now == older || now == newer) << now.size() << " bytes";
            ++(now == older ? kept : replaced);
            ASSERT_EQ(ReplaceFileContents(path, "after").error, 0);
            EXPECT_EQ(Names(), std::set<std::string>{c.name});
            struct stat st{};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.another ? nobody : ::geteuid());
        }
        std::cout << c.what << ", killed saves: " << kept << " left the old file, " << replaced
                  << " the new one\n";
        fs::remove(path);
    }
}

// Another save renaming its whole text over the name between the walk's
// look at it and the save's hold on it leaves a plain file there, as a save
// that came a moment later would have found: the save goes on over it,
// where a look and a hold taken apart had called the name replaced.
TEST_F(SaveFolder, AnotherSavesFileRenamedOverTheNameAsItIsLookedAtIsSavedOver) {
    Write("cal.cal", "old text");
    test::BeforeNamedCall("openat", "cal.cal", 2, [&] {
        Write("other.tmp", "the other save's text");
        fs::rename(Path("other.tmp"), Path("cal.cal"));
    });
    const SaveOutcome saved = ReplaceFileContents(Path("cal.cal"), "new text");
    ASSERT_TRUE(test::PathCallStepRan());
    EXPECT_EQ(saved.error, 0) << DescribeSaveFailure(saved);
    EXPECT_FALSE(saved.replaced);
    EXPECT_EQ(Read("cal.cal"), "new text");
    EXPECT_EQ(Names(), std::set<std::string>{"cal.cal"});
}

// A name another program makes a link, a pipe or a folder while a save runs,
// between the save's look at it and its use of it: the save says the name
// was replaced and writes nothing, neither at the name nor where it leads.
// (A link made a file once the save has read it is no such case: the save
// writes the file the link it read names, reached through its folder.)
TEST_F(SaveFolder, ANameReplacedDuringASaveIsSaidSoAndNothingIsWritten) {
    struct Case {
        const char* what;
        const char* saved; // the name saved by
        const char* call;  // the path call on the name before which it is replaced
        long nth;
        std::function<void(const fs::path&)> replace; // what is put at the name
    };
    const auto link = [](const fs::path& at) {
        fs::create_symlink("target.txt", at.string() + ".new");
        fs::rename(at.string() + ".new", at);
    };
    const Case cases[] = {
        // The walk's look, then the file held and looked at by one open.
        {"a file made a link once the links are followed", "cal.cal", "openat", 2, link},
        // The walk's look, the file held, its first line read, then the open.
        {"a file of two names made a link before it is opened", "cal.cal", "openat", 4, link},
        {"a file of two names made a named pipe before it is opened", "cal.cal", "openat", 4,
         [](const fs::path& at) {
             ASSERT_EQ(::mkfifo((at.string() + ".new").c_str(), 0600), 0);
             fs::rename(at.string() + ".new", at);
         }},
        {"a file of two names made a folder before it is opened", "cal.cal", "openat", 4,
         [](const fs::path& at) {
             fs::remove(at);
             fs::create_directory(at);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        Write("cal.cal", "old text");
        Write("target.txt", "the link's target");
        fs::create_hard_link(Path("cal.cal"), Path("bench.cal")); // saved in place
        fs::create_symlink("cal.cal", dir / "link.cal");
        const fs::path at = dir / c.saved;
        test::BeforeNamedCall(c.call, c.saved, c.nth, [&] { c.replace(at); });
        const SaveOutcome saved = ReplaceFileContents(at.string(), "new text");
        ASSERT_TRUE(test::PathCallStepRan());
        EXPECT_TRUE(saved.replaced);
        EXPECT_FALSE(saved.partial);
        EXPECT_EQ(DescribeSaveFailure(saved),
                  "Cannot save " + ShownFileName(at.string()) +
                      ": its name was replaced (by a link or a file of another kind) during the "
                      "save, and nothing was written");
        EXPECT_EQ(Read("bench.cal"), "old text");
        EXPECT_EQ(Read("target.txt"), "the link's target");
        EXPECT_EQ(Names(),
                  (std::set<std::string>{"cal.cal", "bench.cal", "link.cal", "target.txt"}));
    }
    // Unarmed, the same saves go through.
    test::BeforePathCall("open", 0, {});
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write("cal.cal", "old text");
    fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
    fs::create_symlink("cal.cal", dir / "link.cal");
    EXPECT_EQ(ReplaceFileContents(Path("link.cal"), "new text").error, 0);
    EXPECT_EQ(Read("bench.cal"), "new text");
}

// A save under way in another process, the first of a process namespace of
// its own (its process id means nothing here), keeps its temporary file
// through a save of the same file and a sweep of the folder, and finishes.
TEST_F(SaveFolder, ASaveUnderWayInAnotherNamespaceKeepsItsTemporary) {
    const std::string path = Path("shared.s2p");
    const std::string theirs(32 << 20, 't');
    const std::string prefix = "shared.s2p.vesk-save-";
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        Write("shared.s2p", "old");
        int told[2], answered[2];
        ASSERT_EQ(::pipe(told), 0);
        ASSERT_EQ(::pipe(answered), 0);
        const pid_t child = ForkTied();
        if (child == 0) {
            const int ownNamespace = ::unshare(CLONE_NEWPID) == 0;
            const pid_t saver = ::fork();
            if (saver == 0) {
                // Gone with the process that made it, which waits for it (its
                // id reads 0 here, from outside the namespace: no check of it).
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // The first process of a namespace takes only the signals it handles.
                std::signal(SIGCONT, [](int) {});
                const int error = ReplaceFileContents(path, theirs).error;
                ::_exit(::write(answered[1], &error, sizeof error) == sizeof error ? 0 : 1);
            }
            const int said[2] = {saver, ownNamespace};
            if (::write(told[1], said, sizeof said) != sizeof said) ::_exit(1);
            int status = 0;
            ::waitpid(saver, &status, 0);
            ::_exit(0);
        }
        ::close(told[1]);
        ::close(answered[1]);
        int said[2] = {0, 0};
        ASSERT_EQ(::read(told[0], said, sizeof said), ssize_t(sizeof said));
        ::close(told[0]);
        if (!said[1]) std::cout << "no process namespace of its own: the saver shares ours\n";
        // Stopped once its temporary holds text, and so its lock; unless it
        // has already renamed it over the file.
        std::string temp;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code ec;
        while (temp.empty() && fs::file_size(path, ec) == 3 &&
               std::chrono::steady_clock::now() < until) {
            for (const std::string& name : Names())
                if (name.rfind(prefix, 0) == 0 && fs::file_size(Path(name), ec) > 0 && !ec)
                    temp = name;
            if (temp.empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (!temp.empty()) {
            ::kill(said[0], SIGSTOP);
            stopped = fs::exists(Path(temp)) && fs::file_size(path, ec) == 3;
        }
        if (stopped) {
            EXPECT_EQ(ReplaceFileContents(path, "ours").error, 0);
            EXPECT_EQ(RemoveStaleSaveFiles(dir.string()), 0);
            EXPECT_TRUE(fs::exists(Path(temp)));
        }
        ::kill(said[0], SIGCONT);
        int error = -1;
        EXPECT_EQ(::read(answered[0], &error, sizeof error), ssize_t(sizeof error));
        ::close(answered[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(error, 0) << std::strerror(error);
        EXPECT_TRUE(Read("shared.s2p") == theirs); // its rename came last
        EXPECT_EQ(Names(), std::set<std::string>{"shared.s2p"});
    }
    EXPECT_TRUE(stopped) << "the save always finished before it could be stopped";
}

TEST_F(SaveFolder, StaleTemporariesAreRemovedAndNothingElse) {
    const std::vector<std::string> notOurs = {
        "DefCal.cal", "notes.tmp12", "x.vesk-save-", "y.vesk-save-12z", ".vesk-save-5",
        "z.vesk-save-99999999999", "c.cal.vesk-save-12-", "d.cal.vesk-save-12-3x",
        "e.cal.vesk-save--3", "f.cal.vesk-save-0123456789ABCDEF", "g.cal.vesk-save-0123456789abcde",
        "h.cal.vesk-save-0123456789abcdef-0123456789abcde",
        "i.cal.vesk-save-0123456789abcdef0123456789abcdef",
        // as earlier versions named them (a process id,
        // and a count), and as a person may
        "DefCal.cal.vesk-save-2147483000", "m.kit.vesk-save-2147483000-17", "a.kit.vesk-save-1",
        "notes.vesk-save-30000", "cal.s2p.vesk-save-30000-2"};
    for (const std::string& name : notOurs)
        Write(name, "text");
    // Names as this version writes them, for a short name and a long one:
    // none of these is held.
    const std::vector<std::string> stale = {
        "o.sta.vesk-save-0123456789abcdef",
        fs::path(SaveTempPath(Path(std::string(250, 'l') + ".cal"))).filename().string()};
    for (const std::string& name : stale)
        Write(name, "text");
    // One a save holds, a folder and a link named as temporaries.
    Write("held.kit.vesk-save-fedcba9876543210", "text");
    const int held = ::open(Path("held.kit.vesk-save-fedcba9876543210").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fs::create_directory(dir / "folder.vesk-save-0123456789abcdef");
    fs::create_symlink("DefCal.cal", dir / "link.cal.vesk-save-0123456789abcdef");
    std::set<std::string> kept(notOurs.begin(), notOurs.end());
    kept.insert({"held.kit.vesk-save-fedcba9876543210", "folder.vesk-save-0123456789abcdef",
                 "link.cal.vesk-save-0123456789abcdef"});

    EXPECT_EQ(RemoveStaleSaveFiles(dir.string()), int(stale.size()));
    EXPECT_EQ(Names(), kept);
    ::close(held); // the save has ended: its temporary goes at the next sweep
    EXPECT_EQ(RemoveStaleSaveFiles(dir.string()), 1);
    EXPECT_EQ(RemoveStaleSaveFiles(Path("missing")), 0);
}

} // namespace
} // namespace vesk
