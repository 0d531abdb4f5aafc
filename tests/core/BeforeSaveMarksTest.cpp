// Saves in place where the copy of the old text, or the file itself, is on
// a file system that keeps no marks (no `user.*` attributes: ramfs here; on
// older kernels tmpfs, and many FUSE and network file systems): the copy
// and the file carry no mark then, beside the file the copy takes a name
// with a hash of the path, and a load names it while the file is cut short.
#include "SaveFixtures.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "support/KillAtEveryCall.h"
#include "support/OtherUser.h"
#include "support/SaveMark.h"
#include "support/Skips.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using namespace test;

struct MarklessCase {
    const char* what;
    std::function<fs::path(const fs::path&)> setUp; // the file saved, or "" where unmakeable
    const char* copyIn; // the folder of the copy, under the case's: "files", "home", "tmp"
};

// Mounts a ramfs, which keeps no user's attributes, on `p` (made first), to
// be unmounted with the row's `Made()`; answers whether it could, else
// `Made().unmakeable` says why.
bool MountRamfs(const fs::path& p) {
    fs::create_directories(p);
    if (::mount("ramfs", p.c_str(), "ramfs", 0, "mode=0755") != 0) {
        Made().unmakeable = std::string("mounting a ramfs: ") + std::strerror(errno);
        return false;
    }
    Made().mounted.push_back(p);
    return true;
}

// A ramfs mounted on a folder (`MountRamfs`) while it lives.
struct MountedRamfs {
    explicit MountedRamfs(const fs::path& at) : mounted(MountRamfs(at)) {}
    ~MountedRamfs() { Unmount(Made()); }
    MountedRamfs(const MountedRamfs&) = delete;
    MountedRamfs& operator=(const MountedRamfs&) = delete;
    const bool mounted;
};

// The rows, each in a folder of its own (`d`) with "files", "home" and
// "tmp"; the saves are `nobody`'s.
std::vector<MarklessCase> MakeMarklessCases() {
    static const uid_t nobody = 65534;
    static auto folder = [](const fs::path& p, mode_t mode, uid_t uid) {
        fs::create_directories(p);
        if (::chown(p.c_str(), uid, uid) != 0) ADD_FAILURE() << p << ": " << errno;
        fs::permissions(p, fs::perms(mode));
    };
    // The file of nobody, "cal.cal", with a second name where `twoNames`.
    static auto file = [](const fs::path& in, bool twoNames) {
        std::ofstream(in / "cal.cal", std::ios::binary) << Texts().older;
        if (::chown((in / "cal.cal").c_str(), nobody, nobody) != 0) ADD_FAILURE() << errno;
        if (twoNames) fs::create_hard_link(in / "cal.cal", in / "bench.cal");
        return in / "cal.cal";
    };
    return {
        {"a home folder that keeps no marks",
         [](const fs::path& d) {
             if (!MountRamfs(d / "home")) return fs::path();
             folder(d / "home", 0755, nobody);
             folder(d / "tmp", 01777, 0);
             fs::create_directories(d / "files");
             const fs::path saved = file(d / "files", false);
             fs::permissions(d / "files", fs::perms(0555));
             return saved;
         },
         "home"},
        {"a temporary folder that keeps none",
         [](const fs::path& d) {
             if (!MountRamfs(d / "tmp")) return fs::path();
             folder(d / "tmp", 01777, 0);
             folder(d / "home", 0755, 0);
             fs::create_directories(d / "files");
             const fs::path saved = file(d / "files", false);
             fs::permissions(d / "files", fs::perms(0555));
             return saved;
         },
         "tmp"},
        {"the file's own folder keeps none: beside it, by a name with a hash",
         [](const fs::path& d) {
             if (!MountRamfs(d / "files")) return fs::path();
             folder(d / "files", 0755, nobody);
             folder(d / "home", 0755, nobody);
             folder(d / "tmp", 01777, 0);
             return file(d / "files", true);
         },
         "files"},
        {"the file's keeps none, a home folder that keeps them",
         [](const fs::path& d) {
             if (!MountRamfs(d / "files")) return fs::path();
             folder(d / "home", 0755, nobody);
             folder(d / "tmp", 01777, 0);
             const fs::path saved = file(d / "files", false);
             fs::permissions(d / "files", fs::perms(0555));
             return saved;
         },
         "home"},
    };
}

const std::vector<MarklessCase>& MarklessCases() {
    static const std::vector<MarklessCase> cases = MakeMarklessCases();
    return cases;
}

class ACopyWithoutMarks : public SaveRow {
protected:
    void Undo(const fs::path& d) override {
        std::error_code ec;
        fs::permissions(d / "files", fs::perms(0755), ec);
    }
};

// Each save killed before any one call: once the file is cut short, a load
// names the copy of the old text, which neither the copy nor the file
// carries a mark for; a second save killed at that call keeps it named (or,
// ending whole, removes it); the file put back by hand and cut short by a
// truncation names none, and a whole save removes it.
TEST_P(ACopyWithoutMarks, IsNamedUntilAWholeSave) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    const uid_t nobody = 65534;
    const std::string &older = Texts().older, &newer = Texts().newer;
    const MarklessCase& c = MarklessCases()[GetParam()];
    SCOPED_TRACE(c.what);
    const fs::path d = RowFolder();
    fs::create_directories(d);
    fs::permissions(d, fs::perms(0755));
    Made().unmakeable.clear();
    const fs::path saved = c.setUp(d);
    if (saved.empty()) GTEST_SKIP() << CaseSkipped(Made().unmakeable, c.what);
    const ScopedVariable homeVariable("HOME", (d / "home").string());
    const ScopedVariable tempVariable("TMPDIR", (d / "tmp").string());
    const auto saveNewer = [&] {
        const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
        return out.error == 0 && out.inPlace ? 0 : 1;
    };
    const auto asNobody = [&](const std::function<int()>& work) { return InChild(true, work); };
    auto save = [&](long killAt) { return test::RunKilledAt(killAt, saveNewer, asNobody); };
    auto now = [&] {
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto put = [&](const std::string& text) {
        std::ofstream(saved, std::ios::binary | std::ios::in) << text;
        fs::resize_file(saved, text.size());
    };
    auto copies = [&] {
        std::set<std::string> all;
        for (const char* in : {"files", "home", "tmp"})
            for (const std::string& name : CopiesIn(d / in))
                all.insert(std::string(in) + "/" + name);
        return all;
    };
    int cuts = 0;
    const auto check = [&](const test::KilledRun& run) {
        if (!run.killed) {
            EXPECT_EQ(run.exit, 0);
            return;
        }
        // No file carries a mark its copy does not.
        for (const std::string& copy : copies())
            EXPECT_EQ(SaveMarkOf(d / copy), SaveMarkOf(saved)) << copy;
        // Either text whole: nothing to name (a copy left goes at the next save).
        if (now() == older || now() == newer) return;
        ++cuts;
        const std::string copy = BeforeSaveCopy(saved.string());
        ASSERT_NE(copy, "");
        EXPECT_EQ(CopyFolderOf(copy, nobody), d / c.copyIn);
        EXPECT_EQ(SaveMarkOf(copy), "");
        EXPECT_EQ(SaveMarkOf(saved), "");
        std::ifstream kept(copy, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == older);
        // Killed again at that call: the copy stays named while the file is
        // cut short.
        if (save(run.call) != 0 && now() != newer) {
            EXPECT_EQ(BeforeSaveCopy(saved.string()), copy);
            std::ifstream still(copy, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(still), {}) == older);
            // Copied back by hand and then cut short by what leaves no
            // zeros (a truncation): the copy, still there, is not named.
            put(older);
            fs::resize_file(saved, older.size() / 2);
            EXPECT_NE(copies(), std::set<std::string>{});
            EXPECT_EQ(BeforeSaveCopy(saved.string()), "");
        }
        ASSERT_EQ(save(0), 0);
        EXPECT_TRUE(now() == newer);
        EXPECT_EQ(copies(), std::set<std::string>{});
    };
    test::KillAtEveryCall({.setUp = [&] { put(older); },
                           .work = saveNewer,
                           .check = check,
                           .inChild = asNobody,
                           .limit = 499});
    EXPECT_GE(cuts, 3);
    EXPECT_EQ(copies(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, ACopyWithoutMarks,
                         ::testing::Range<std::size_t>(0, MarklessCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return WhatName(MarklessCases(), info.index);
                         });

// A file on a file system that keeps no marks, saved in place by its owner
// under two home folders, A and B (another user's save of it would find no
// place beside it for a copy the owner may read, and is refused): A's save
// is killed once the file is cut short (A's copy goes to A's home), B's save
// then ends whole, and B's next is killed (B's copy, of the later text, in
// B's home, which a load under A does not look in). Nothing
// ties A's copy to the last save, so A's load names it with its time, as a
// copy that may be older than the file's last save, never as the text
// before the save.
TEST_F(SaveFolder, WithoutMarksALoadNamesACopyAsOneThatMayBeOlder) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    // Two homes of one user, told apart by the label.
    const uid_t userA = 65534, userB = 1234;
    const gid_t group = 4321;
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", saved = files / "cal.cal";
    const MountedRamfs ramfs(files);
    if (!ramfs.mounted) GTEST_SKIP() << Made().unmakeable;
    for (const fs::path& home : {dir / "homeA", dir / "homeB"}) {
        fs::create_directories(home);
        ASSERT_EQ(::chown(home.c_str(), userA, userA), 0);
        fs::permissions(home, fs::perms(0700));
    }
    fs::create_directories(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms(01777));
    const std::string &older = Texts().older, &newer = Texts().newer;
    const std::string later = newer + "\"later\"\r\n";
    std::ofstream(saved, std::ios::binary) << older;
    ASSERT_EQ(::chown(saved.c_str(), userA, group), 0);
    fs::permissions(saved, fs::perms(0660));
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    // A process of `who`, a member of the group, under their home.
    const auto startAs = [&](uid_t who) {
        return [&, who](const std::function<int()>& work) {
            const pid_t child = ForkTied();
            if (child == 0) {
                ::setenv("HOME", (dir / (who == userA ? "homeA" : "homeB")).c_str(), 1);
                ::_exit(test::BecomeMemberOf(userA, group) ? work() : 100);
            }
            return child;
        };
    };
    auto as = [&](uid_t who, const std::function<int()>& work) {
        return ExitOf(startAs(who)(work));
    };
    auto now = [&] {
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // `who`'s save of `text` killed at each call in turn until it leaves
    // the file cut short.
    auto cutShort = [&](uid_t who, const std::string& was, const std::string& text) {
        const auto putWas = [&] {
            std::ofstream(saved, std::ios::binary | std::ios::in) << was;
            fs::resize_file(saved, was.size());
        };
        const auto save = [&] { return ReplaceFileContents(saved.string(), text).inPlace ? 0 : 1; };
        bool cut = false;
        const auto check = [&](test::KilledRun& run) {
            cut = run.enough = run.killed && now() != was && now() != text;
        };
        test::KillAtEveryCall(
            {.setUp = putWas, .work = save, .check = check, .inChild = startAs(who), .limit = 499});
        return cut;
    };
    ASSERT_TRUE(cutShort(userA, older, newer));
    ASSERT_EQ(as(userB, [&] { return ReplaceFileContents(saved.string(), newer).error; }), 0);
    ASSERT_TRUE(now() == newer);
    ASSERT_TRUE(cutShort(userB, newer, later));
    const std::set<std::string> copiesA = CopiesIn(dir / "homeA");
    ASSERT_EQ(copiesA.size(), 1u);
    ASSERT_EQ(CopiesIn(dir / "homeB").size(), 1u);
    const std::string copyA = (dir / "homeA" / *copiesA.begin()).string();
    EXPECT_EQ(as(userA,
                 [&] {
                     const std::string note = BeforeSaveNote(saved.string());
                     const bool says = note.starts_with("; a copy of its text before a save, "
                                                        "made ") &&
                                       note.ends_with(", is in " + FoundFileName(copyA) +
                                                      ", and may be older than the file's last "
                                                      "save");
                     if (!says) std::fprintf(stderr, "%s\n", note.c_str());
                     return says ? 0 : 1;
                 }),
              0);
}

// A save in place that starts on a file a killed save cut short, on a file
// system that keeps no marks, keeps the copy that save left, which nothing
// ties to the file's last save. Failing part way (past the process's file
// size limit, `ulimit -f`), it names that copy as a load does: with its
// time, as one that may be older than the file's last save, never as the
// text before the save. The copy stays until a whole save.
TEST_F(SaveFolder, WithoutMarksAFailedSaveNamesTheCopyItKeptAsOneThatMayBeOlder) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    const std::string &older = Texts().older, &newer = Texts().newer;
    const std::string shorter = "\"calfile04\"\r\n\"shorter\"\r\n\"EOF\"\r\n";
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", saved = files / "cal.cal";
    const MountedRamfs ramfs(files);
    if (!ramfs.mounted) GTEST_SKIP() << Made().unmakeable;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    const ScopedVariable homeVariable("HOME", (dir / "home").string());
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    auto now = [&] {
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Two names, so that it is saved in place; cut short by a save killed at
    // each call in turn.
    const auto twoNames = [&] {
        fs::remove(files / "bench.cal");
        std::ofstream(saved, std::ios::binary) << older;
        fs::create_hard_link(saved, files / "bench.cal");
    };
    const auto save = [&] { return ReplaceFileContents(saved.string(), newer).error == 0 ? 0 : 1; };
    bool cut = false;
    const auto check = [&](test::KilledRun& run) {
        cut = run.enough = run.killed && now().find('\0') != std::string::npos;
    };
    test::KillAtEveryCall({.setUp = twoNames, .work = save, .check = check});
    ASSERT_TRUE(cut);
    const std::string copy = BeforeSaveCopy(saved.string()), note = BeforeSaveNote(saved.string());
    ASSERT_NE(copy, "");
    ASSERT_TRUE(note.starts_with("; a copy of its text before a save, made ")) << note;
    // A limit the text is within, not the file: a write that clears the old
    // text past it fails (the text shorter, so the room is the file's own).
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    ASSERT_GT(now().size(), 2 * shorter.size());
    const rlimit limit{shorter.size(), was.rlim_max};
    const auto signalWas = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const SaveOutcome failed = ReplaceFileContents(saved.string(), shorter);
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, signalWas);
    EXPECT_TRUE(failed.inPlace && failed.partial);
    EXPECT_EQ(failed.error, EFBIG);
    const std::string failure = DescribeSaveFailure(failed);
    EXPECT_TRUE(failure.ends_with("): it may be incomplete" + note)) << failure;
    EXPECT_EQ(BeforeSaveCopy(saved.string()), copy);
    std::ifstream kept(copy, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == older);
    EXPECT_EQ(ReplaceFileContents(saved.string(), shorter).error, 0);
    EXPECT_FALSE(fs::exists(copy));
}

} // namespace
} // namespace vesk
