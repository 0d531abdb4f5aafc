// Which copy of the text before a save in place a load names, and which
// copies a whole save removes.
#include "SaveFixtures.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/FileReplace.h"
#include "support/KillAtEveryCall.h"
#include "support/OtherUser.h"
#include "support/SaveMark.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vesk {
namespace {

using namespace test;

// Saves in place cut short while they clear the old text, one after another
// under different home folders (sudo, a cron job, a service), each its own
// user's process: the first copies the whole old text into its home; the
// later ones find the file holding zeros and no whole copy of it, make none
// (and keep none holding zeros, as an earlier version made one), name none
// and go on, so a whole save under any of them ends it. Under the first
// home the copy named holds the old text byte for byte, named until a whole
// save under another home ends, and a whole save there removes it.
TEST_F(SaveFolder, NoCopyIsMadeOrNamedOfATextCutShort) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files and folders need root";
    const uid_t nobody = 65534;
    std::string older = "\"calfile04\"\r\n", newer = older;
    for (int line = 0; older.size() < 300000; ++line)
        older += "\"old\"," + std::to_string(line) + "\r\n";
    for (int line = 0; newer.size() < 200000; ++line)
        newer += "\"new\"," + std::to_string(line) + "\r\n";
    older += "\"EOF\"\r\n";
    newer += "\"EOF\"\r\n";
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", saved = files / "cal.cal";
    const fs::path homes[3] = {dir / "sudo", dir / "cron", dir / "service"};
    for (const fs::path& home : homes) {
        fs::create_directories(home);
        ASSERT_EQ(::chown(home.c_str(), nobody, nobody), 0);
    }
    fs::create_directories(files);
    fs::create_directories(dir / "tmp"); // root's: no copy goes there
    std::ofstream(saved, std::ios::binary) << older;
    ASSERT_EQ(::chown(saved.c_str(), nobody, nobody), 0);
    fs::permissions(files, fs::perms(0555)); // so the save is in place
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    auto now = [&] {
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto put = [&](const std::string& text) {
        std::ofstream(saved, std::ios::binary | std::ios::in) << text;
        fs::resize_file(saved, text.size());
    };
    // A save as nobody under `home`, killed before its file call `killAt` (0: never).
    const auto saveNewer = [&] {
        const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
        return out.error == 0 && out.inPlace ? 0 : 1;
    };
    // Nobody's process under `home`.
    const auto asNobodyIn = [&](const fs::path& home) {
        return [&, home](const std::function<int()>& work) {
            const ScopedVariable homeVariable("HOME", home.string());
            return InChild(true, work);
        };
    };
    auto save = [&](const fs::path& home, long killAt) {
        return test::RunKilledAt(killAt, saveNewer, asNobodyIn(home));
    };
    // What a refusal as cut short adds, as nobody under `home`, "<none>" for nothing.
    auto note = [&](const fs::path& home) {
        const ScopedVariable homeVariable("HOME", home.string());
        int fds[2];
        if (::pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
        const pid_t child = InChild(true, [&] {
            const std::string said = BeforeSaveNote(saved.string());
            return ::write(fds[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 1;
        });
        ::close(fds[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(n));
        ::close(fds[0]);
        ExitOf(child);
        return said.empty() ? std::string("<none>") : said;
    };
    // The first, killed at the first call that leaves the file neither text:
    // the first on the file, after the pages of the copy, of which a sample
    // is killed (`KillPoints`, from the calls of a whole save from there).
    std::string cut;
    const auto checkFirst = [&](test::KilledRun& run) {
        ASSERT_TRUE(run.killed) << run.exit;
        if (now() != older) cut = now();
        run.enough = !cut.empty();
    };
    test::KillAtEveryCall({.setUp = [&] { put(older); },
                           .work = saveNewer,
                           .check = checkFirst,
                           .inChild = asNobodyIn(homes[0]),
                           .sampled = true});
    ASSERT_TRUE(StartThenZeros(cut, older) || StartThenZeros(cut, newer));
    const std::set<std::string> first = CopiesIn(homes[0]);
    ASSERT_EQ(first.size(), 1u);
    const fs::path copy = homes[0] / *first.begin();
    const std::string named = "; the text before the save is in " + FoundFileName(copy.string());
    EXPECT_EQ(note(homes[0]), named);
    // What an earlier version made under the second home: a copy of the text cut short.
    std::ofstream(homes[1] / copy.filename(), std::ios::binary) << cut;
    ASSERT_EQ(::chown((homes[1] / copy.filename()).c_str(), nobody, nobody), 0);
    // Once a save under the second home has ended whole, the first home's
    // copy is older than a whole save since: a text cut short after it (put
    // back by hand here) names it no more.
    bool wholeSince = false;
    for (const fs::path& home : {homes[1], homes[2]}) {
        SCOPED_TRACE(home.string());
        int kills = 0;
        const auto check = [&](const test::KilledRun& run) {
            if (!run.killed) {
                EXPECT_EQ(run.exit, 0);
                return;
            }
            ++kills;
            EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
            if (now() != newer) {
                EXPECT_EQ(note(home), "<none>");
                EXPECT_EQ(note(homes[0]), wholeSince ? "<none>" : named);
            }
        };
        test::KillAtEveryCall({.setUp = [&] { put(cut); },
                               .work = saveNewer,
                               .check = check,
                               .inChild = asNobodyIn(home),
                               .limit = 2000});
        EXPECT_GE(kills, 2);
        EXPECT_TRUE(now() == newer);
        EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
        wholeSince = true;
    }
    std::ifstream kept(copy, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == older);
    put(cut);
    EXPECT_EQ(save(homes[0], 0), 0);
    EXPECT_TRUE(now() == newer);
    EXPECT_EQ(CopiesIn(homes[0]), std::set<std::string>{});
    fs::permissions(files, fs::perms(0755));
}

// A whole save, beside the file or in place, removes every copy of the file
// it finds that is the user's: beside it, in the home folder, in a folder
// of the user's own in the temporary folder and in the temporary folder
// itself, where earlier versions put them. Another user's copy is left.
TEST_F(SaveFolder, AWholeSaveRemovesEveryCopyOfTheFileItFinds) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files and folders need root";
    const uid_t nobody = 65534, colleague = 1234;
    fs::permissions(dir, fs::perms(0755));
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "beside");
        const fs::path d = dir / (inPlace ? "in" : "beside");
        const fs::path files = d / "files", home = d / "home", temp = d / "tmp";
        for (const fs::path& folder : {files, home, temp}) {
            fs::create_directories(folder);
            ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
        }
        fs::permissions(d, fs::perms(0755));
        fs::permissions(temp, fs::perms(01777));
        const fs::path saved = files / "cal.cal";
        std::ofstream(saved) << "\"calfile04\"\r\n\"EOF\"\r\n";
        ASSERT_EQ(::chown(saved.c_str(), nobody, nobody), 0);
        if (inPlace) fs::create_hard_link(saved, files / "bench.cal");
        const std::string compact = CompactCopyName(fs::canonical(saved).string());
        auto plant = [&](const fs::path& folder, const fs::path& name, uid_t owner) {
            if (folder.filename().string().rfind("vesk-before-save-", 0) == 0) {
                fs::create_directories(folder);
                ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
                fs::permissions(folder, fs::perms(0700));
            }
            std::ofstream(folder / name) << "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
            ASSERT_EQ(::chown((folder / name).c_str(), owner, owner), 0);
        };
        plant(files, "cal.cal.before-save", nobody);
        // Beside the file by its plain name, the mark a save gives its copy.
        ASSERT_EQ(::setxattr((files / "cal.cal.before-save").c_str(), "user.vesk.before-save",
                             "0123456789abcdef", 16, 0),
                  0);
        plant(home, compact, nobody);
        plant(temp, compact, nobody);
        plant(temp / "vesk-before-save-Ab3dE9", compact, nobody);
        plant(temp / "vesk-before-save-Zz0000", compact, colleague);
        const ScopedVariable homeVariable("HOME", home.string());
        const ScopedVariable tempVariable("TMPDIR", temp.string());
        EXPECT_EQ(ExitOf(InChild(true,
                                 [&] {
                                     const SaveOutcome out = ReplaceFileContents(
                                         saved.string(), "\"calfile04\"\r\n\"new\"\r\n\"EOF\"\r\n");
                                     return out.error == 0 && out.inPlace == inPlace ? 0 : 1;
                                 })),
                  0);
        EXPECT_EQ(CopiesIn(files), std::set<std::string>{});
        EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
        EXPECT_EQ(CopiesIn(temp), std::set<std::string>{"vesk-before-save-Zz0000/" + compact});
    }
}

// The text of a calibration file of `lines` lines of `what`, first line
// "calfile04" as every calibration file's.
std::string CalLines(const std::string& what, int lines) {
    std::string text = "\"calfile04\"\r\n";
    for (int line = 0; line < lines; ++line)
        text += what + "," + std::to_string(line) + ",0.125,-0.5\r\n";
    return text + "\"EOF\"\r\n";
}

// A save killed at its last step, removing the emptied folder of the
// user's own in the temporary folder, leaves that folder empty: the next
// whole save of any file removes this user's empty ones, and leaves one
// holding a file, one others may enter, another user's, and a file of such
// a name.
TEST_F(SaveFolder, AWholeSaveRemovesTheUsersEmptyFoldersForCopies) {
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    const ScopedVariable homeVariable("HOME", (dir / "home").string());
    const ScopedVariable tempVariable("TMPDIR", temp.string());
    auto folder = [&](const char* name, mode_t mode) {
        fs::create_directories(temp / name);
        fs::permissions(temp / name, fs::perms(mode));
    };
    folder("vesk-before-save-Ab3dE9", 0700); // the killed save's
    folder("vesk-before-save-Cd4eF0", 0700); // another's, before a restart
    folder("vesk-before-save-Held01", 0700);
    std::ofstream(temp / "vesk-before-save-Held01" / "x.before-save") << "kept\n";
    folder("vesk-before-save-Open01", 0755);
    std::ofstream(temp / "vesk-before-save-File01") << "";
    std::set<std::string> stay = {"vesk-before-save-Held01", "vesk-before-save-Open01",
                                  "vesk-before-save-File01"};
    if (::geteuid() == 0) {
        folder("vesk-before-save-Them01", 0700);
        ASSERT_EQ(::chown((temp / "vesk-before-save-Them01").c_str(), 65534, 65534), 0);
        stay.insert("vesk-before-save-Them01");
    }
    Write("cal.cal", CalLines("old", 3));
    ASSERT_EQ(ReplaceFileContents(Path("cal.cal"), CalLines("new", 3)).error, 0);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, stay);
}

// A file of a copy's name that no save made ("notes" of the user's own, the
// file's own backup by that name) stays byte for byte through every save of
// the file: a new file, one replaced beside it, one saved in place, one cut
// short, and saves in place killed at each call; and no load names it. The
// copy those saves make goes elsewhere (the home folder), is named while the
// file is cut short and goes once it is whole. A copy of the file's text by
// the plain name without a mark, the file cut short later, is neither named
// (where marks are kept) nor removed.
TEST_F(SaveFolder, AFileOfACopysNameThatNoSaveMadeIsLeftAndNeverNamed) {
    const std::string older = CalLines("old", 3000), newer = CalLines("new", 2000);
    const std::size_t firstLine = older.find('\n') + 1;
    const std::string cut = older.substr(0, firstLine) + std::string(8192, '\0');
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    const ScopedVariable homeVariable("HOME", (dir / "home").string());
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    struct Case {
        const char* what;
        std::string notes; // what the file of the copy's name holds
        std::function<void()> setUp;
        bool inPlace;
    };
    auto twoNames = [&](const std::string& text) {
        return [&, text] {
            Write("cal.cal", text);
            fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
        };
    };
    const Case cases[] = {
        {"a new file, notes by the copy's name", "notes\n", [] {}, false},
        {"a file replaced beside, notes", "notes\n", [&] { Write("cal.cal", older); }, false},
        {"a file saved in place, notes", "notes\n", twoNames(older), true},
        {"a file cut short saved in place, notes", "notes\n", twoNames(cut), true},
        {"a file replaced beside, its own backup by that name", older,
         [&] { Write("cal.cal", older); }, false},
        {"a file saved in place, its own backup by that name", older, twoNames(older), true},
        {"a file saved in place, a byte order mark and no line end", "\xEF\xBB\xBFnotes",
         twoNames(older), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Path("cal.cal"));
        fs::remove(Path("bench.cal"));
        c.setUp();
        Write("cal.cal.before-save", c.notes);
        const SaveOutcome saved = ReplaceFileContents(Path("cal.cal"), newer);
        EXPECT_EQ(saved.error, 0);
        EXPECT_EQ(saved.inPlace, c.inPlace);
        EXPECT_TRUE(Read("cal.cal") == newer);
        EXPECT_TRUE(Read("cal.cal.before-save") == c.notes);
        EXPECT_EQ(CopiesIn(dir / "home"), std::set<std::string>{});
        // Cut short since, by no save of the program: nothing names the notes.
        Write("cal.cal", cut);
        if (c.notes != older) {
            EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
        }
    }
    // Saves in place killed before each call: the notes stay, never named.
    int cuts = 0;
    const auto saveNewerInPlace = [&] {
        const SaveOutcome out = ReplaceFileContents(Path("cal.cal"), newer);
        return out.error == 0 && out.inPlace ? 0 : 1;
    };
    const auto setUp = [&] {
        fs::remove(Path("bench.cal"));
        twoNames(older)();
        Write("cal.cal.before-save", "notes\n");
    };
    const auto check = [&](const test::KilledRun& run) {
        EXPECT_TRUE(Read("cal.cal.before-save") == "notes\n");
        const std::string now = Read("cal.cal");
        if (now != older && now != newer) {
            ++cuts;
            const std::string copy = BeforeSaveCopy(Path("cal.cal"));
            EXPECT_EQ(fs::path(copy).parent_path(), dir / "home");
            std::ifstream in(copy, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == older);
        }
        EXPECT_EQ(ReplaceFileContents(Path("cal.cal"), older).error, 0);
        EXPECT_TRUE(Read("cal.cal.before-save") == "notes\n");
        EXPECT_EQ(CopiesIn(dir / "home"), std::set<std::string>{});
        if (!run.killed) {
            EXPECT_EQ(run.exit, 0);
        }
    };
    test::KillAtEveryCall({.setUp = setUp, .work = saveNewerInPlace, .check = check});
    EXPECT_GE(cuts, 3);
    // A copy of the file's text by the plain name without a mark (the
    // user's own `cp`, or an earlier version's), the file cut short later
    // (zeros after its start, or after its whole text as `truncate -s +N`
    // or delayed allocation after a crash leave): where marks are kept, a
    // save's copy carries one, so this one is neither named nor removed.
    const std::string zerosAfterStart =
        older.substr(0, firstLine) + std::string(8192, '\0') + older.substr(firstLine + 8192);
    for (const std::string& cutText : {zerosAfterStart, older + std::string(4096, '\0')}) {
        fs::remove(Path("bench.cal"));
        twoNames(cutText)();
        Write("cal.cal.before-save", older);
        if (KeepsMarks(Path("cal.cal.before-save"))) {
            EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
            EXPECT_EQ(BeforeSaveCopy(Path("bench.cal")), "");
        }
        const SaveOutcome whole = ReplaceFileContents(Path("cal.cal"), newer);
        EXPECT_EQ(whole.error, 0);
        EXPECT_TRUE(whole.inPlace);
        EXPECT_TRUE(Read("cal.cal.before-save") == older);
        EXPECT_EQ(Names(), (std::set<std::string>{"cal.cal", "bench.cal", "cal.cal.before-save",
                                                  "home", "tmp"}));
    }
}

// A save in place of a file cut short before (zeros after a start of its
// text, and no copy of its text), killed while it copies that start, and a
// save of a whole file killed while it copies it, each before its first
// calls and every ninth after: no copy is found under a copy's name until it
// is whole, none is named for the file cut short, and the next whole save
// leaves no part of a copy. An earlier version's copy of such a start,
// stopped part way (shorter than the file and its start), is not named
// either.
TEST_F(SaveFolder, NoCopyIsFoundUntilItIsWhole) {
    // A start longer than the pieces a copy is read in (1 MiB), as a copy
    // of a long text cut short writes its start before it meets the zeros.
    const std::string longer = CalLines("old", 62000), older = CalLines("old", 8000);
    const std::string newer = CalLines("new", 2000);
    ASSERT_GT(longer.size(), 1300000u);
    const std::string cut = longer.substr(0, 1250000) + std::string(4096, '\0');
    for (const bool cutBefore : {true, false}) {
        SCOPED_TRACE(cutBefore ? "a file cut short before" : "a whole file");
        const std::string was = cutBefore ? cut : older;
        int copying = 0;
        // Each of the first calls, then every ninth: a page of the copy
        // apart, at a different place of each.
        const auto setUp = [&] {
            fs::remove(Path("bench.cal"));
            Write("cal.cal", was);
            fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
        };
        const auto save = [&] {
            const SaveOutcome out = ReplaceFileContents(Path("cal.cal"), newer);
            return out.error == 0 && out.inPlace ? 0 : 1;
        };
        const auto check = [&](const test::KilledRun& run) {
            const std::string now = Read("cal.cal");
            // Still copying: the file as it was, a part of a copy under way.
            if (now == was && run.exit != 0) ++copying;
            for (const std::string& name : CopiesIn(dir))
                EXPECT_TRUE(Read(name) == was) << name << ", " << Read(name).size() << " bytes";
            if (cutBefore) {
                EXPECT_EQ(CopiesIn(dir), std::set<std::string>{});
                EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
            } else if (now != older && now != newer) {
                EXPECT_EQ(BeforeSaveCopy(Path("bench.cal")), Path("cal.cal.before-save"));
            }
            EXPECT_EQ(ReplaceFileContents(Path("cal.cal"), newer).error, 0);
            EXPECT_EQ(Names(), (std::set<std::string>{"cal.cal", "bench.cal"}));
            if (!run.killed) {
                EXPECT_EQ(run.exit, 0);
            }
        };
        test::KillAtEveryCall({.setUp = setUp,
                               .work = save,
                               .check = check,
                               .next = [](long call) { return call + (call < 8 ? 1 : 9); },
                               .limit = 2000});
        // Killed between the pages of the copy.
        EXPECT_GE(copying, 10);
    }
    // An earlier version's part of a copy of the file's own start.
    Write("cal.cal", cut);
    Write("cal.cal.before-save", cut.substr(0, 100000));
    EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
}

// One file in a folder its owner may not write (so saved in place), saved
// by its owner under two home folders in turn (another user's save of it
// would find no place beside it for a copy the owner may read, and is
// refused), each save killed in turn. A load names only the copy of the text the save it cut
// short was replacing: after the first user's save is cut short and the
// second user's save of the file ends whole, a save of the second user cut
// short (at any of several moments) leaves the first user's copy, two saves
// old, unnamed, and the second user's named, holding the text it replaced.
// With no whole save between them (the second save cut short too, on the
// file cut short), the first user's copy is still the one named.
TEST_F(SaveFolder, ASharedFileNamesOnlyTheCopyOfTheTextItsCutSaveReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder its user may not write needs root";
    const uid_t first = 65534, second = first;
    const std::string texts[] = {CalLines("zero", 800), CalLines("one", 1200), CalLines("two", 700),
                                 CalLines("three", 1000)};
    fs::permissions(dir, fs::perms(0755));
    const fs::path shared = dir / "shared", saved = shared / "cal.cal";
    const fs::path homes[2] = {dir / "first", dir / "second"};
    fs::create_directories(shared);
    fs::create_directories(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms(01777));
    for (int i = 0; i < 2; ++i) {
        fs::create_directories(homes[i]);
        ASSERT_EQ(::chown(homes[i].c_str(), i ? second : first, i ? second : first), 0);
    }
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    auto now = [&] {
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A save of `text` by user `who` (0 or 1), killed before call `killAt` (0: never).
    const auto saveText = [&](const std::string& text) {
        const SaveOutcome out = ReplaceFileContents(saved.string(), text);
        return out.error == 0 && out.inPlace ? 0 : 1;
    };
    // User `who`'s process under their home.
    const auto as = [&](int who) {
        return [&, who](const std::function<int()>& work) {
            const ScopedVariable homeVariable("HOME", homes[who].string());
            return InChildAs(who ? second : first, work);
        };
    };
    auto save = [&](int who, const std::string& text, long killAt) {
        return test::RunKilledAt(killAt, [&] { return saveText(text); }, as(who));
    };
    // What user `who` finds named: 0 none, 1 + i for a copy holding texts[i],
    // 9 for a copy holding anything else.
    auto named = [&](int who) {
        const ScopedVariable homeVariable("HOME", homes[who].string());
        return ExitOf(InChildAs(who ? second : first, [&] {
            const std::string copy = BeforeSaveCopy(saved.string());
            if (copy.empty()) return 0;
            std::ifstream in(copy, std::ios::binary);
            const std::string held(std::istreambuf_iterator<char>(in), {});
            for (int i = 0; i < 4; ++i)
                if (held == texts[i]) return 1 + i;
            return 9;
        }));
    };
    auto fresh = [&] {
        for (const fs::path& home : homes)
            for (const std::string& name : CopiesIn(home))
                fs::remove(home / name);
        fs::remove(saved);
        std::ofstream(saved, std::ios::binary) << texts[0];
        ASSERT_EQ(::chown(saved.c_str(), first, first), 0);
        ASSERT_EQ(::chmod(saved.c_str(), 0666), 0);
    };
    // The first user's save of texts[1] cut short, at the first call that
    // leaves the file neither text (found once, the same each time after a
    // fresh start): answers whether it was.
    long firstCut = 0;
    auto cutFirst = [&] {
        if (firstCut != 0) {
            fresh();
            return save(0, texts[1], firstCut) == 200 + SIGKILL && now() != texts[0] &&
                   now() != texts[1];
        }
        const auto check = [&](test::KilledRun& run) {
            if (run.killed && now() != texts[0] && now() != texts[1]) {
                firstCut = run.call;
                run.enough = true;
            }
        };
        test::KillAtEveryCall({.setUp = fresh,
                               .work = [&] { return saveText(texts[1]); },
                               .check = check,
                               .inChild = as(0),
                               .limit = 499});
        return firstCut != 0;
    };
    // The second user's save, killed at a sample of its calls (`KillPoints`,
    // from the calls of a whole one from the same start).
    const auto setUp = [&] {
        ASSERT_TRUE(cutFirst());
        EXPECT_EQ(named(0), 1);
        ASSERT_EQ(save(1, texts[2], 0), 0);
        ASSERT_TRUE(now() == texts[2]);
    };
    int cuts = 0;
    const auto check = [&](const test::KilledRun& run) {
        if (now() != texts[2] && now() != texts[3]) {
            ++cuts;
            EXPECT_EQ(named(0), 0);
            EXPECT_EQ(named(1), 3);
        }
        if (!run.killed) {
            EXPECT_EQ(run.exit, 0);
        }
    };
    test::KillAtEveryCall({.setUp = setUp,
                           .work = [&] { return saveText(texts[3]); },
                           .check = check,
                           .inChild = as(1),
                           .sampled = true});
    EXPECT_GE(cuts, 3);
    // No whole save between: the first user's copy stays the one named, and
    // the second user, who has no copy of that text, names none.
    for (const long call : {1L, 3L, 6L}) {
        SCOPED_TRACE("killed again before call " + std::to_string(call));
        ASSERT_TRUE(cutFirst());
        EXPECT_EQ(save(1, texts[2], call), 200 + SIGKILL);
        if (now() == texts[2]) continue;
        EXPECT_EQ(named(0), 1);
        EXPECT_EQ(named(1), 0);
    }
    ASSERT_EQ(save(0, texts[2], 0), 0);
    EXPECT_EQ(CopiesIn(homes[0]), std::set<std::string>{});
    EXPECT_EQ(CopiesIn(homes[1]), std::set<std::string>{});
}

// Files at a copy's name that no save of the file made since its last whole
// save: a file of another kind carrying a mark (planted, or another
// program's) beside a file saved in place, and another user's copy beside a
// file its group shares, left by that user's save cut short before the
// owner's whole save. None is named, whatever cuts the file short after,
// and none is removed by the saves; the copy a save makes meanwhile goes
// elsewhere (the home folder), is named, and goes once the file is whole.
TEST_F(SaveFolder, ACopysNameHeldByAFileNoSaveOfTheFileMadeIsNeverNamedNorRemoved) {
    const std::string older = CalLines("old", 3000), newer = CalLines("new", 2000);
    auto calibration = [](std::string_view text) { return text.starts_with("\"calfile04\""); };
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    const ScopedVariable homeVariable("HOME", (dir / "home").string());
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    // Junk carrying a mark, by the plain name beside a file of two names.
    Write("cal.cal", older);
    fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
    Write("cal.cal.before-save", "junk\n");
    const std::string forged = "0123456789abcdef";
    ASSERT_EQ(::setxattr(Path("cal.cal.before-save").c_str(), kSaveMarkAttribute, forged.data(),
                         forged.size(), 0),
              0);
    EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
    int cuts = 0;
    const auto save = [&] {
        const SaveOutcome out = ReplaceFileContents(Path("cal.cal"), newer);
        return out.error == 0 && out.inPlace ? 0 : 1;
    };
    const auto check = [&](const test::KilledRun& run) {
        EXPECT_EQ(Read("cal.cal.before-save"), "junk\n");
        const std::string now = Read("cal.cal");
        if (now != older && now != newer) {
            ++cuts;
            const std::string copy = BeforeSaveCopy(Path("cal.cal"), calibration);
            EXPECT_EQ(fs::path(copy).parent_path(), dir / "home");
            EXPECT_TRUE(Read("home/" + fs::path(copy).filename().string()) == older);
        }
        EXPECT_EQ(ReplaceFileContents(Path("cal.cal"), older).error, 0);
        EXPECT_EQ(Read("cal.cal.before-save"), "junk\n");
        EXPECT_EQ(CopiesIn(dir / "home"), std::set<std::string>{});
        if (!run.killed) {
            EXPECT_EQ(run.exit, 0);
        }
    };
    test::KillAtEveryCall({.work = save, .check = check});
    EXPECT_GE(cuts, 3);
    // Cut short by a truncation: no save's mark, no zeros, nothing named.
    fs::resize_file(Path("cal.cal"), older.size() / 2);
    EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
    // Junk by the name with the path's hash (as on a file system that keeps
    // no marks), the file cut short by a save in place: the name tells a
    // save's copy, its text no calibration, so a calibration's load names it not.
    Write("cal.cal", older.substr(0, older.find('\n') + 1) + std::string(4096, '\0'));
    const std::string hashed = CompactCopyName(fs::canonical(Path("cal.cal")).string());
    Write("home/" + hashed, "junk\n");
    if (!KeepsMarks(dir / "home" / hashed)) {
        EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), (dir / "home" / hashed).string());
    }
    EXPECT_EQ(BeforeSaveCopy(Path("cal.cal"), calibration), "");
    // Nor does a whole save remove it, which may be the user's own file.
    EXPECT_EQ(ReplaceFileContents(Path("cal.cal"), older).error, 0);
    EXPECT_EQ(Read("home/" + hashed), "junk\n");
    fs::remove(dir / "home" / hashed);
    if (::geteuid() != 0) GTEST_SKIP() << "another user's copy needs root";
    // Another user's copy, of their save in place cut short, beside a file
    // the group shares; then the owner's whole save, and a truncation.
    const uid_t owner = 65534, colleague = 1234;
    const gid_t group = 4321;
    fs::permissions(dir, fs::perms(0755));
    const fs::path shared = dir / "shared", saved = shared / "cal.cal";
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), 0, group), 0);
    fs::permissions(shared, fs::perms(0775));
    std::ofstream(saved, std::ios::binary) << older;
    ASSERT_EQ(::chown(saved.c_str(), owner, group), 0);
    fs::permissions(saved, fs::perms(0660));
    // A process of `who`, a member of the group.
    const auto startAs = [&](uid_t who) {
        return [&, who](const std::function<int()>& work) {
            const pid_t child = ForkTied();
            if (child == 0) ::_exit(test::BecomeMemberOf(who, group) ? work() : 100);
            return child;
        };
    };
    auto as = [&](uid_t who, const std::function<int()>& work) {
        return ExitOf(startAs(who)(work));
    };
    std::string cut;
    const auto putOlder = [&] {
        std::ofstream(saved, std::ios::binary | std::ios::in) << older;
        fs::resize_file(saved, older.size());
    };
    const auto checkCut = [&](test::KilledRun& run) {
        ASSERT_TRUE(run.killed) << run.exit;
        std::ifstream in(saved, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        if (now != older) cut = now;
        run.enough = !cut.empty();
    };
    test::KillAtEveryCall({.setUp = putOlder,
                           .work =
                               [&] {
                                   ReplaceFileContents(saved.string(), newer);
                                   return 0;
                               },
                           .check = checkCut,
                           .inChild = startAs(colleague),
                           .limit = 499});
    ASSERT_NE(cut, "");
    const fs::path theirs = shared / "cal.cal.before-save";
    struct stat st{};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, colleague);
    EXPECT_EQ(as(colleague, [&] { return BeforeSaveCopy(saved.string()) == theirs ? 0 : 1; }), 0);
    EXPECT_EQ(as(owner, [&] { return ReplaceFileContents(saved.string(), newer).error; }), 0);
    EXPECT_TRUE(fs::exists(theirs));
    fs::resize_file(saved, newer.size() / 2);
    for (const uid_t who : {owner, colleague})
        EXPECT_EQ(as(who, [&] { return BeforeSaveCopy(saved.string()).empty() ? 0 : 1; }), 0)
            << who;
}

// A file of its owner's that another user may write (0666), in a folder
// anyone may write (sticky): the other user's save in place, killed before
// each of its calls. Wherever it leaves the file cut short, the owner's
// load names the other user's copy beside it, which the owner may read and
// which holds the old text, as a copy that may hold the text before a save
// (with its time), never as "the text before the save", which only a copy
// of the loading user's own is: nothing but a mark any reader of the file
// may copy would tie it to the last save. On the test's own file system, a
// tmpfs and a ramfs (which keeps no marks).
TEST_F(SaveFolder, AnotherUsersCopyTheOwnerMayReadIsNamedAsOneThatMayHoldTheText) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    const uid_t owner = 65534, other = 1234;
    const std::string &older = Texts().older, &newer = Texts().newer;
    fs::permissions(dir, fs::perms(0755));
    fs::create_directories(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms(01777));
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    for (const char* system : {"", "tmpfs", "ramfs"}) {
        SCOPED_TRACE(system[0] == '\0' ? "the test's own file system" : system);
        const fs::path files = dir / (std::string("files") + system), saved = files / "cal.cal";
        std::optional<MountedFileSystem> mounted;
        if (!RoundFolder(mounted, files, system)) continue;
        fs::permissions(files, fs::perms(01777));
        const auto now = [&] {
            std::ifstream in(saved, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const auto setUp = [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(files))
                fs::remove(e.path(), ec);
            std::ofstream(saved, std::ios::binary) << older;
            ASSERT_EQ(::chown(saved.c_str(), owner, owner), 0);
            fs::permissions(saved, fs::perms(0666));
        };
        const auto asOther = [&](const std::function<int()>& work) {
            return InChildAs(other, [&] {
                ::setenv("HOME", "/nonexistent", 1);
                return work();
            });
        };
        int cut = 0;
        const auto check = [&](KilledRun& run) {
            if (!run.killed || now().find('\0') == std::string::npos) return;
            ++cut;
            const std::set<std::string> copies = CopiesIn(files);
            ASSERT_EQ(copies.size(), 1u);
            const std::string copy = (files / *copies.begin()).string();
            std::ifstream in(copy, std::ios::binary);
            ASSERT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == older);
            const pid_t load = InChildAs(owner, [&] {
                const std::string note = BeforeSaveNote(saved.string());
                const bool says = note.starts_with("; a copy of its text before a save, made ") &&
                                  note.ends_with(", is in " + FoundFileName(copy) +
                                                 ", and may be older than the file's last save");
                if (!says) std::fprintf(stderr, "the owner's load: \"%s\"\n", note.c_str());
                return says ? 0 : 1;
            });
            EXPECT_EQ(ExitOf(load), 0);
        };
        const KilledRun last = KillAtEveryCall(
            {.setUp = setUp,
             .work = [&] { return ReplaceFileContents(saved.string(), newer).inPlace ? 0 : 1; },
             .check = check,
             .inChild = asOther,
             .sampled = true});
        EXPECT_EQ(last.exit, 0);
        EXPECT_GT(cut, 0);
        EXPECT_TRUE(now() == newer);
    }
}

// A Touchstone file, whose first line carries the date and time of each
// save, saved in place (it has a second name), that save killed before
// each of its calls in turn. Wherever a kill leaves the file cut short, the
// next save (a later time on its first line) keeps the copy the file's own
// mark ties to it, whatever its first line, and removes it once whole; no
// copy is left beside the file nor put in the home or the temporary
// folder. On the test's own file system and, where root may mount one, a
// tmpfs.
TEST_F(SaveFolder, ACopyTheFilesMarkTiesToItIsOfItsKindWhateverItsFirstLine) {
    const auto touchstone = [](const char* time, const char* values) {
        std::string text = std::string("! Created ") + time + "\r\n# GHZ S RI R 50\r\n";
        for (int row = 0; text.size() < 20000; ++row)
            text += std::to_string(row + 1) + " " + values + " 0.5 -0.25\r\n";
        return text;
    };
    const std::string older = touchstone("2026-05-31 14:02:07", "0.125"),
                      newer = touchstone("2026-05-31 14:05:11", "0.375"),
                      later = touchstone("2026-05-31 14:09:42", "0.625");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    const ScopedVariable homeVariable("HOME", (dir / "home").string());
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    for (const char* system : {"", "tmpfs"}) {
        SCOPED_TRACE(system[0] == '\0' ? "the test's own file system" : system);
        const fs::path files = dir / (std::string("files") + system), saved = files / "a.s2p";
        std::optional<MountedFileSystem> mounted;
        if (!RoundFolder(mounted, files, system)) continue;
        const auto now = [&] {
            std::ifstream in(saved, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const auto setUp = [&] {
            std::error_code ec;
            for (const fs::path& folder : {files, dir / "home", dir / "tmp"})
                for (const auto& e : fs::directory_iterator(folder))
                    fs::remove_all(e.path(), ec);
            std::ofstream(saved, std::ios::binary) << older;
            fs::create_hard_link(saved, files / "bench.s2p");
        };
        const auto copiesLeft = [&] {
            std::set<std::string> all;
            for (const fs::path& folder : {files, dir / "home", dir / "tmp"})
                for (const std::string& copy : CopiesIn(folder))
                    all.insert(copy);
            return all;
        };
        int cut = 0;
        const auto check = [&](KilledRun& run) {
            if (!run.killed || now().find('\0') == std::string::npos) return;
            ++cut;
            const SaveOutcome out = ReplaceFileContents(saved.string(), later);
            EXPECT_EQ(out.error, 0);
            EXPECT_TRUE(out.inPlace);
            EXPECT_TRUE(now() == later);
            EXPECT_EQ(copiesLeft(), std::set<std::string>());
        };
        const KilledRun last = KillAtEveryCall(
            {.setUp = setUp,
             .work = [&] { return ReplaceFileContents(saved.string(), newer).inPlace ? 0 : 1; },
             .check = check,
             .sampled = true});
        EXPECT_EQ(last.exit, 0);
        EXPECT_GT(cut, 0);
    }
}

// `shown` with each "\xHH" and "\\" read back as the byte it stands for.
std::string ReadBack(const std::string& shown) {
    std::string bytes;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] == '\\' && at + 1 < shown.size() && shown[at + 1] == '\\') {
            bytes += '\\';
            ++at;
        } else if (shown[at] == '\\' && at + 3 < shown.size() && shown[at + 1] == 'x') {
            bytes += char(std::stoi(shown.substr(at + 2, 2), nullptr, 16));
            at += 3;
        } else {
            bytes += shown[at];
        }
    }
    return bytes;
}

// A file cut short by a save in place, with the copy its mark ties to it
// beside it, under names a message cannot show as they are: bytes that are
// not UTF-8 (Latin-1), a control character, a backslash, a name of 230
// bytes. A load's refusal names the copy whole, each such byte escaped as
// "\xHH" (a backslash as "\\"), so that the name read back is the copy's.
TEST_F(SaveFolder, ALoadNamesACopyByANameThatReadsBackToIt) {
    const std::string& older = Texts().older;
    const std::string names[] = {"cal\xe9.cal", "cal\x1b[31m.cal", "back\\slash.cal",
                                 std::string(226, 'n') + ".cal"};
    for (const std::string& name : names) {
        SCOPED_TRACE(FoundFileName(name));
        const std::string file = Path(name), copy = file + ".before-save";
        std::ofstream(file, std::ios::binary) << older.substr(0, 5000) << std::string(100, '\0');
        std::ofstream(copy, std::ios::binary) << older;
        if (!MarkAsSavesCopy(file, copy)) GTEST_SKIP() << "a file system that keeps no marks";
        const std::string note = BeforeSaveNote(file);
        const std::string lead = "; the text before the save is in ";
        ASSERT_TRUE(note.starts_with(lead)) << note;
        const std::string shown = note.substr(lead.size());
        EXPECT_EQ(ReadBack(shown), copy);
        // Nothing in it a terminal or a log would take for other than text:
        // these names' other bytes are printable ASCII.
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char c) {
            return c >= 0x20 && c < 0x7F;
        })) << shown;
        fs::remove(file);
        fs::remove(copy);
    }
    EXPECT_EQ(FoundFileName("caf\xc3\xa9\xe2\x80\xae.cal"), "caf\xc3\xa9\\xe2\\x80\\xae.cal");
}

} // namespace
} // namespace vesk
