// Saves written into the file itself, killed at every call they make and
// one after another: no kill leaves a mix of texts or loses the last whole one.
#include "SaveFixtures.h"
#include "core/saveload/FileReplace.h"
#include "support/KillAtEveryCall.h"
#include "support/OtherUser.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>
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
        int kept = 0, cut = 0, replaced = 0;
        bool whole = false;
        const auto save = [&] {
            test::RefuseFallocate(c.refuse);
            const SaveOutcome saved = ReplaceFileContents(Path("cal.cal"), c.newer);
            return saved.error == 0 && saved.keepsNames ? 0 : 1;
        };
        const auto check = [&](const test::KilledRun& run) {
            const std::string now = Read("bench.cal");
            EXPECT_TRUE(Read("cal.cal") == now);
            if (!run.killed) {
                // The save made fewer calls than that: it is whole.
                EXPECT_EQ(run.exit, 0);
                EXPECT_TRUE(now == c.newer) << now.size() << " bytes";
                whole = true;
                return;
            }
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
        };
        // Killed before a sample of the calls of a whole save from where each
        // killed one starts.
        test::KillAtEveryCall({.setUp = twoNames, .work = save, .check = check, .sampled = true});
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

} // namespace
} // namespace vesk

namespace vesk {
namespace {

using namespace test;

// A colleague's save in place of the owner's file, in a shared folder
// without the set-group-ID bit (so a file the colleague makes there takes
// the colleague's own group), killed part way at each call until a few
// kills have left the file cut short: the copy of the old text beside it
// is the colleague's, yet the owner may read it (an access-list entry of
// their own; on a ramfs, which keeps none, the file's group and bits, the
// owner being of that group), and a load by the owner names it. The file
// is 0660, so the bits alone give the owner's access to no other. On the
// test's disk, a tmpfs and a ramfs; in a sticky folder anyone may write and
// in one its group may write.
TEST_F(SaveFolder, AColleaguesSaveKilledInPlaceLeavesTheOwnerACopyToRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner and a colleague of real users need root";
    constexpr uid_t owner = 65534, colleague = 4243, reader = 4244, teammate = 4245;
    constexpr gid_t team = 4250;
    const CopyTexts& texts = Texts();
    for (const char* system : {"", "tmpfs", "ramfs"})
        for (const mode_t mode : {mode_t(01777), mode_t(0775), mode_t(0)}) {
            // 0: the group's folder, the file with an access list that lets
            // the colleague write it and a reader (4244) and the group read it.
            const bool listed = mode == 0;
            if (listed && std::string(system) == "ramfs") continue; // it keeps no lists
            const std::string round = std::string(system[0] ? system : "disk") + "-" +
                                      (mode == 01777 ? "sticky"
                                       : listed      ? "listed"
                                                     : "group");
            SCOPED_TRACE(round);
            const fs::path top = dir / round;
            std::optional<MountedFileSystem> mounted;
            if (!RoundFolder(mounted, top, system)) continue;
            fs::permissions(top, fs::perms(0755));
            const fs::path shared = top / "shared", file = shared / "p.cal";
            // Without an access list the owner reads the copy as one of the group.
            const gid_t ownersGroup = std::string(system) == "ramfs" ? team : gid_t(owner);
            int cut = 0;
            bool ended = false;
            for (long call = 1; call < 400 && cut < 3 && !ended; ++call) {
                SCOPED_TRACE("killed before call " + std::to_string(call));
                fs::remove_all(shared);
                fs::create_directory(shared);
                ASSERT_EQ(::chown(shared.c_str(), owner, team), 0);
                fs::permissions(shared, fs::perms(listed ? 0775 : mode));
                std::ofstream(file, std::ios::binary) << texts.older;
                ASSERT_EQ(::chown(file.c_str(), owner, team), 0);
                fs::permissions(file, fs::perms(0660));
                if (listed) {
                    const std::string list = AccessListBytes({{0x01, 6, ~0u},
                                                              {0x02, 4, reader},
                                                              {0x02, 6, colleague},
                                                              {0x04, 4, ~0u},
                                                              {0x10, 6, ~0u},
                                                              {0x20, 0, ~0u}});
                    ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", list.data(),
                                         list.size(), 0),
                              0)
                        << std::strerror(errno);
                }
                const pid_t saver = ForkTied();
                if (saver == 0) {
                    if (!BecomeMemberOf(colleague, team)) ::_exit(100);
                    KillAtFileCall(call);
                    const SaveOutcome out = ReplaceFileContents(file.string(), texts.newer);
                    ::_exit(out.error == 0 && out.inPlace ? 0 : 1);
                }
                const int exit = ExitOf(saver);
                ended = exit != 200 + SIGKILL;
                EXPECT_TRUE(exit == 0 || exit == 200 + SIGKILL) << exit;
                const std::string now = Read(fs::relative(file, dir).string());
                if (now == texts.older || now == texts.newer) continue;
                ++cut;
                const pid_t loader = ForkTied();
                if (loader == 0) {
                    if (!BecomeMemberOf(owner, ownersGroup)) ::_exit(100);
                    const std::string copy = BeforeSaveCopy(file.string());
                    if (copy.empty()) ::_exit(1);
                    std::ifstream in(copy, std::ios::binary);
                    if (!in) ::_exit(2);
                    const std::string held(std::istreambuf_iterator<char>(in), {});
                    if (held != texts.older) ::_exit(3);
                    const std::string note = BeforeSaveNote(file.string());
                    ::_exit(note.find(FoundFileName(copy)) == std::string::npos ? 4 : 0);
                }
                EXPECT_EQ(ExitOf(loader), 0)
                    << "1: no copy named, 2: the copy unreadable, 3: not the old text, 4: the "
                       "note names it not";
                // No one else may do more to the copy than to the file: the
                // reader and another of the group read it, and write it not.
                for (const auto& [user, group] :
                     {std::pair{reader, reader}, std::pair{teammate, team}}) {
                    if (!listed) break;
                    const std::string copy = (shared / "p.cal.before-save").string();
                    const pid_t other = ForkTied();
                    if (other == 0) {
                        if (!BecomeMemberOf(user, group)) ::_exit(100);
                        const bool reads = ::access(copy.c_str(), R_OK) == 0;
                        const bool writes = ::access(copy.c_str(), W_OK) == 0;
                        ::_exit(reads && !writes ? 0 : reads ? 1 : 2);
                    }
                    EXPECT_EQ(ExitOf(other), 0) << user << " (1: writes it, 2: reads it not)";
                }
            }
            EXPECT_GE(cut, 1) << "no kill left the file cut short";
        }
}

} // namespace
} // namespace vesk
