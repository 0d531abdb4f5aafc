// Saves written into the file itself, killed at every call they make and
// one after another: no kill leaves a mix of texts or loses the last whole one.
#include "SaveFixtures.h"
#include "core/FileReplace.h"
#include "support/OtherUser.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using namespace test;

// A save in place (of a file of two names) killed just before any one of
// its writes, cuts, flushes and reservations, including between pages of a
// long write (a sample of them): each name then shows the old text whole, the new
// text whole, or the start of one of them and zeros to the end, never a new
// text's start over an old text's end, which a reader could take for whole;
// and where it is neither text, the copy made before the file was touched,
// found by either name, holds the old text byte for byte. The next save
// removes it. A longer, a shorter and an equally long text, with the room
// reserved by fallocate and where it cannot be (EOPNOTSUPP).
TEST_F(SaveFolder, AnInPlaceSaveKilledAtAnyCallLeavesNoMixOfTexts) {
    auto lines = [](char c, int count) {
        std::string text = "\"calfile04\"\r\n";
        for (int i = 0; text.size() < std::size_t(count); ++i) {
            text.append(40, c);
            text += ',';
            text += std::to_string(i);
            text += "\r\n";
        }
        text += "\"EOF\"\r\n";
        return text;
    };
    const std::string older = lines('o', 200000);
    struct Case {
        const char* what;
        std::string newer;
        bool refuse;
    };
    const Case cases[] = {{"a longer text", lines('n', 300000), false},
                          {"a shorter text", lines('n', 90000), false},
                          {"a text as long", lines('n', 200000), false},
                          {"a longer text, no reservation", lines('n', 300000), true},
                          {"a shorter text, no reservation", lines('n', 90000), true}};
    const auto twoNames = [&] {
        Write("cal.cal", older);
        fs::remove(Path("bench.cal"));
        fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.newer == older, false);
        // The calls of a whole save from where each killed one starts.
        twoNames();
        test::RefuseFallocate(c.refuse);
        test::KillAtFileCall(1L << 40);
        ASSERT_EQ(ReplaceFileContents(Path("cal.cal"), c.newer).error, 0);
        ASSERT_LT(test::FileCallsMade(), 4096) << "more calls than are seen";
        const std::vector<FileCall> calls = test::FileCallsSeen();
        test::KillAtFileCall(0);
        test::RefuseFallocate(false);
        int kept = 0, cut = 0, replaced = 0;
        bool whole = false;
        for (const long call : KillPoints(calls)) {
            SCOPED_TRACE("killed before call " + std::to_string(call));
            twoNames();
            const pid_t child = ForkTied();
            if (child == 0) {
                test::RefuseFallocate(c.refuse);
                test::KillAtFileCall(call);
                const SaveOutcome saved = ReplaceFileContents(Path("cal.cal"), c.newer);
                test::KillAtFileCall(0);
                ::_exit(saved.error == 0 && saved.keepsNames ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const std::string now = Read("bench.cal");
            EXPECT_TRUE(Read("cal.cal") == now);
            if (WIFEXITED(status)) {
                // The save made fewer calls than that: it is whole.
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_TRUE(now == c.newer) << now.size() << " bytes";
                whole = true;
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            if (now == older) {
                ++kept;
            } else if (now == c.newer) {
                ++replaced;
            } else {
                EXPECT_TRUE(StartThenZeros(now, older) || StartThenZeros(now, c.newer))
                    << now.size() << " bytes, ending "
                    << now.substr(now.size() > 60 ? now.size() - 60 : 0);
                ++cut;
                for (const char* name : {"cal.cal", "bench.cal"}) {
                    EXPECT_EQ(BeforeSaveCopy(Path(name)), Path("cal.cal.before-save"));
                    EXPECT_TRUE(Read("cal.cal.before-save") == older);
                }
            }
            // The next save, in place as before, is not held up by the one killed.
            const SaveOutcome after = ReplaceFileContents(Path("cal.cal"), older);
            EXPECT_EQ(after.error, 0);
            EXPECT_TRUE(after.inPlace);
            EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
        }
        EXPECT_TRUE(whole) << "the save never ended";
        std::cout << c.what << ", killed saves in place: " << kept << " left the old text, " << cut
                  << " a text cut short, " << replaced << " the new text\n";
        // Killed before its first change, during the clearing and the writing.
        EXPECT_GE(kept, 1);
        EXPECT_GE(cut, 4);
        EXPECT_EQ(Names(), (std::set<std::string>{"cal.cal", "bench.cal"}));
    }
}

// Saves in place of one file of two names, by one name or the other, each
// killed at a random moment with no whole save between them: at a random call of the save, and
// after a random time, which may fall inside a call. After each the file is a whole text, the last
// one that stood whole or the one being saved, or else the copy named for it holds the last whole
// text byte for byte: no kill loses it, whichever save it cut. A whole save at the end leaves no
// copy.
TEST_F(SaveFolder, SavesInPlaceKilledOneAfterAnotherKeepTheLastWholeText) {
    auto text = [](int round, std::size_t size) {
        std::string t = "\"calfile04\"\r\n";
        for (int line = 0; t.size() < size; ++line)
            t += std::to_string(round) + "," + std::to_string(line) + ",0.125,-0.5\r\n";
        return t + "\"EOF\"\r\n";
    };
    std::mt19937 random(20261215);
    for (const bool byTime : {false, true}) {
        SCOPED_TRACE(byTime ? "killed after a random time" : "killed at a random call");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string whole = text(0, 200000);
        Write("cal.cal", whole);
        fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
        // A whole save's calls and time, the longer of two.
        long calls = 0;
        std::chrono::steady_clock::duration took{};
        for (int round = 0; round < 2; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = InChild(false, [&] {
                test::KillAtFileCall(1L << 40);
                const bool saved = ReplaceFileContents(Path("cal.cal"), whole).error == 0;
                const long made = test::FileCallsMade();
                test::KillAtFileCall(0);
                return saved ? int(std::min(made, 250L)) : 255;
            });
            calls = ExitOf(child);
            took = std::max(took, std::chrono::steady_clock::now() - start);
        }
        ASSERT_LT(calls, 250);
        int cut = 0;
        for (int round = 1; round <= 40; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::string next = text(round, round % 2 ? 300000 : 90000);
            const long killAt = std::uniform_int_distribution<long>(1, calls)(random);
            // By one name and the other in turn.
            const std::string name = round % 3 ? "cal.cal" : "bench.cal";
            const pid_t child = InChild(false, [&] {
                if (!byTime) test::KillAtFileCall(killAt);
                return ReplaceFileContents(Path(name), next).error == 0 ? 0 : 1;
            });
            if (byTime) {
                std::this_thread::sleep_for(
                    took * std::uniform_int_distribution<int>(0, 100)(random) / 100);
                ::kill(child, SIGKILL);
            }
            const int exit = ExitOf(child);
            EXPECT_TRUE(exit == 0 || exit == 200 + SIGKILL) << exit;
            const std::string now = Read("bench.cal");
            if (now == whole || now == next) {
                whole = now;
                continue;
            }
            ++cut;
            const std::string copy = BeforeSaveCopy(Path(round % 2 ? "bench.cal" : "cal.cal"));
            EXPECT_NE(copy, "");
            std::ifstream in(copy, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == whole)
                << now.size() << " bytes now";
        }
        std::cout << (byTime ? "by time" : "by call") << ": " << cut
                  << " of 40 kills left the file cut short\n";
        // A kill after a random time may miss every moment the file is cut.
        if (!byTime) {
            EXPECT_GE(cut, 5);
        }
        ASSERT_EQ(ReplaceFileContents(Path("cal.cal"), whole).error, 0);
        EXPECT_EQ(Names(), (std::set<std::string>{"cal.cal", "bench.cal"}));
    }
}

// A file its group may write but not read (0620), saved by a member of that
// group who is not its owner, so in place: no copy of its text can be made,
// so the save fails saying so before it makes any call that changes a file,
// and leaves the file byte for byte, its mode and owner too, with no copy
// anywhere, which its owner's load names none of. An empty file there holds
// no text to keep and is saved.
TEST_F(SaveFolder, AFileTheSaverMayWriteButNotReadIsLeftAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file and a group of theirs need root";
    const uid_t owner = 65534, sharer = 1234;
    const gid_t group = 4321;
    const std::string older = "\"calfile04\"\r\n\"old\",1\r\n\"EOF\"\r\n";
    const std::string newer = "\"calfile04\"\r\n\"new\",2\r\n\"EOF\"\r\n";
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", home = dir / "home", temp = dir / "tmp";
    for (const fs::path& folder : {files, home, temp})
        fs::create_directories(folder);
    // A folder the group may write: a copy could go beside the file, were
    // the file readable.
    ASSERT_EQ(::chown(files.c_str(), 0, group), 0);
    fs::permissions(files, fs::perms(0775));
    ASSERT_EQ(::chown(home.c_str(), sharer, sharer), 0);
    fs::permissions(temp, fs::perms(01777));
    const ScopedVariable homeVariable("HOME", home.string());
    const ScopedVariable tempVariable("TMPDIR", temp.string());
    const fs::path saved = files / "cal.cal";
    // The sharer's save: its outcome and what it says, through a pipe.
    struct Said {
        int error = -1;
        bool uncopied = false, unreadable = false;
        long calls = -1;
        std::string failure;
    };
    auto save = [&] {
        Said said;
        int fds[2];
        if (::pipe(fds) != 0) return said;
        const pid_t child = ForkTied();
        if (child == 0) {
            ::close(fds[0]);
            if (!test::BecomeMemberOf(sharer, group)) ::_exit(100);
            test::KillAtFileCall(0);
            const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
            const long calls = test::FileCallsMade();
            const std::string text = DescribeSaveFailure(out);
            const int head[4] = {out.error, out.uncopied, out.unreadable, int(calls)};
            const bool sent = ::write(fds[1], head, sizeof head) == ssize_t(sizeof head) &&
                              ::write(fds[1], text.data(), text.size()) == ssize_t(text.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(fds[1]);
        int head[4] = {-1, 0, 0, -1};
        if (::read(fds[0], head, sizeof head) == ssize_t(sizeof head)) {
            said = {head[0], head[1] != 0, head[2] != 0, head[3], {}};
            char buffer[512];
            for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
                said.failure.append(buffer, std::size_t(n));
        }
        ::close(fds[0]);
        EXPECT_EQ(ExitOf(child), 0);
        return said;
    };
    auto put = [&](const std::string& text) {
        fs::remove(saved);
        std::ofstream(saved, std::ios::binary) << text;
        ASSERT_EQ(::chown(saved.c_str(), owner, group), 0);
        fs::permissions(saved, fs::perms(0620));
    };
    // One byte or more: refused, untouched.
    for (const std::string& was : {older, std::string("x")}) {
        SCOPED_TRACE(was.size());
        put(was);
        const Said said = save();
        EXPECT_EQ(said.error, EACCES);
        EXPECT_TRUE(said.uncopied);
        EXPECT_TRUE(said.unreadable);
        EXPECT_EQ(said.calls, 0) << "a call that changes a file was made";
        EXPECT_EQ(said.failure,
                  "Cannot save " + ShownFileName(saved.string()) +
                      ": a new copy of it could not be given its owner, group, access list and "
                      "attributes, and no copy of its text could be made first (it may be "
                      "written but not read): it was left as it was");
        EXPECT_TRUE(Read("files/cal.cal") == was);
        struct stat st{};
        ASSERT_EQ(::stat(saved.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0620u);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        for (const fs::path& folder : {files, home, temp})
            EXPECT_EQ(CopiesIn(folder), std::set<std::string>{}) << folder;
        EXPECT_EQ(BeforeSaveCopy(saved.string()), "");
    }
    // Empty: nothing to lose, saved in place.
    put("");
    const Said said = save();
    EXPECT_EQ(said.error, 0) << said.failure;
    EXPECT_TRUE(Read("files/cal.cal") == newer);
    for (const fs::path& folder : {files, home, temp})
        EXPECT_EQ(CopiesIn(folder), std::set<std::string>{}) << folder;
}

} // namespace
} // namespace vesk
