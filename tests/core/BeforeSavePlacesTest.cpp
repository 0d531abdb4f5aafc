// Where the copy of the text before a save in place goes, who may open it,
// and whose copies a save takes for its own.
#include "SaveFixtures.h"
#include "core/saveload/FileReplace.h"
#include "support/KillAtEveryCall.h"
#include "support/Skips.h"

#include <acl/libacl.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using namespace test;

struct CopyCase {
    const char* what;
    std::function<fs::path(const fs::path&)> setUp; // the file saved, or "" where unmakeable
    bool asNobody = true;
    const char* copyIn = "";  // the folder of the copy, under the case's: ".", "home", "tmp"
    std::string failure = {}; // where the save fails, what it says; "<file>" for the file
};

// The rows, each in a folder of its own (`d`). What their set-ups use is
// kept for as long as the process runs.
std::vector<CopyCase> MakeCopyCases() {
    static const uid_t nobody = 65534, colleague = 1234;
    static const std::string& older = Texts().older;
    static auto own = [](const fs::path& p, uid_t uid) {
        if (::lchown(p.c_str(), uid, uid) != 0) ADD_FAILURE() << p << ": " << errno;
    };
    static auto folder = [&](const fs::path& p, mode_t mode, uid_t uid) {
        fs::create_directories(p);
        own(p, uid);
        fs::permissions(p, fs::perms(mode));
    };
    // The file of nobody, "cal.cal", with a second name "bench.cal" where
    // `twoNames`, in `in`.
    static auto file = [&](const fs::path& in, bool twoNames) {
        std::ofstream(in / "cal.cal", std::ios::binary) << older;
        own(in / "cal.cal", nobody);
        if (twoNames) fs::create_hard_link(in / "cal.cal", in / "bench.cal");
        return in / "cal.cal";
    };
    static std::vector<fs::path>& mounted = Made().mounted;
    static std::string& unmakeable = Made().unmakeable;
    static auto smallDisk = [&](const fs::path& d, const std::string& options) {
        fs::create_directories(d);
        if (::mount("tmpfs", d.c_str(), "tmpfs", 0, (options + ",mode=0777").c_str()) != 0) {
            unmakeable = std::string("mounting a tmpfs: ") + std::strerror(errno);
            return false;
        }
        mounted.push_back(d);
        return true;
    };
    std::vector<CopyCase> cases = {
        {"a file of two names: beside it",
         [&](const fs::path& d) {
             folder(d / "home", 0755, nobody);
             folder(d / "files", 0755, nobody);
             return file(d / "files", true);
         },
         true, "files"},
        {"a name too long for the copy's suffix: beside it, by a shorter name",
         [&](const fs::path& d) {
             folder(d / "home", 0755, nobody);
             folder(d / "files", 0755, nobody);
             const fs::path saved = d / "files" / (std::string(250, 'n') + ".cal");
             fs::rename(file(d / "files", false), saved);
             fs::create_hard_link(saved, d / "files" / "bench.cal");
             return saved;
         },
         true, "files"},
        {"a folder the user may not write: in the home folder",
         [&](const fs::path& d) {
             folder(d / "home", 0755, nobody);
             fs::create_directories(d / "files");
             const fs::path saved = file(d / "files", false);
             fs::permissions(d / "files", fs::perms(0555));
             return saved;
         },
         true, "home"},
        {"and a home folder the user may not write either: in the temporary folder",
         [&](const fs::path& d) {
             folder(d / "home", 0755, 0);
             folder(d / "tmp", 01777, 0);
             fs::create_directories(d / "files");
             const fs::path saved = file(d / "files", false);
             fs::permissions(d / "files", fs::perms(0555));
             return saved;
         },
         true, "tmp"},
        {"and another user's file, pipe, folder and links planted in the temporary folder: in a "
         "folder of the user's own made there",
         [&](const fs::path& d) {
             folder(d / "home", 0755, 0);
             folder(d / "tmp", 01777, 0);
             folder(d / "decoy", 0700, nobody);
             fs::create_directories(d / "files");
             const fs::path saved = file(d / "files", false);
             fs::permissions(d / "files", fs::perms(0555));
             // The name earlier versions gave the copy there, which anyone could compute.
             const fs::path old = d / "tmp" / CompactCopyName(fs::canonical(saved).string());
             std::ofstream(old) << "precious";
             own(old, colleague);
             // Names of the form of a folder of the user's own: a link to
             // a folder of the user's that the other user chose, a folder
             // of the other user's that anyone may write, a pipe, a file.
             fs::create_directory_symlink(d / "decoy", d / "tmp" / "vesk-before-save-aaaaaa");
             own(d / "tmp" / "vesk-before-save-aaaaaa", colleague);
             folder(d / "tmp" / "vesk-before-save-bbbbbb", 0777, colleague);
             folder(d / "tmp" / "vesk-before-save-cccccc", 0700, colleague);
             if (::mkfifo((d / "tmp" / "vesk-before-save-dddddd").c_str(), 0666) != 0)
                 ADD_FAILURE() << errno;
             own(d / "tmp" / "vesk-before-save-dddddd", colleague);
             std::ofstream(d / "tmp" / "vesk-before-save-eeeeee") << "precious";
             own(d / "tmp" / "vesk-before-save-eeeeee", colleague);
             return saved;
         },
         true, "tmp"},
        {"no place the user may write: the save fails naming each place tried",
         [&](const fs::path& d) {
             folder(d / "home", 0755, 0);
             folder(d / "tmp", 0755, 0);
             fs::create_directories(d / "files");
             const fs::path saved = file(d / "files", false);
             fs::permissions(d / "files", fs::perms(0555));
             return saved;
         },
         true, "",
         "Cannot save <file>: the folder <d>/files cannot be written, and no copy of its text "
         "could be made first (in <d>/files: Permission denied; in <d>/home: Permission denied; "
         "in <d>/tmp: Permission denied): it was left as it was"},
        {"another user's link at the copy's name in a shared folder: in the home folder",
         [&](const fs::path& d) {
             folder(d / "home", 0755, nobody);
             folder(d / "files", 01777, 0);
             std::ofstream(d / "precious.txt") << "precious";
             fs::permissions(d / "precious.txt", fs::perms(0666));
             fs::create_symlink(d / "precious.txt", d / "files" / "cal.cal.before-save");
             own(d / "files" / "cal.cal.before-save", colleague);
             return file(d / "files", true);
         },
         true, "home"},
        {"another user's file there: in the home folder",
         [&](const fs::path& d) {
             folder(d / "home", 0755, nobody);
             folder(d / "files", 01777, 0);
             std::ofstream(d / "files" / "cal.cal.before-save") << "precious";
             fs::permissions(d / "files" / "cal.cal.before-save", fs::perms(0666));
             own(d / "files" / "cal.cal.before-save", colleague);
             return file(d / "files", true);
         },
         true, "home"},
        {"an append-only folder: in the home folder",
         [&](const fs::path& d) {
             folder(d / "home", 0755, 0);
             fs::create_directories(d / "files");
             const fs::path saved = file(d / "files", false);
             own(saved, 0); // root's own: a copy of another's goes beside it alone
             if (SetAppendOnly(d / "files", true)) return saved;
             unmakeable = std::string("making a folder append-only: ") + std::strerror(errno);
             return fs::path();
         },
         false, "home"},
        {"a full disk: in the home folder",
         [&](const fs::path& d) {
             folder(d / "home", 0755, nobody);
             if (!smallDisk(d / "files", "size=64k")) return fs::path();
             const fs::path saved = file(d / "files", true);
             // 16 pages: the file 5, this 8; room for the new text's 3 more,
             // none for a copy of 5.
             std::ofstream(d / "files" / "filler", std::ios::binary) << std::string(30000, 'f');
             return saved;
         },
         true, "home"},
        {"no room anywhere: the save fails, the file as it was",
         [&](const fs::path& d) {
             if (!smallDisk(d / "files", "size=64k")) return fs::path();
             folder(d / "files" / "home", 0755, nobody);
             folder(d / "files" / "tmp", 01777, 0);
             const fs::path saved = file(d / "files", true);
             std::ofstream(d / "files" / "filler", std::ios::binary) << std::string(40000, 'f');
             return saved;
         },
         true, "",
         "Cannot save <file>: it has other names (hard links), which a new copy would not have, "
         "and no copy of its text could be made first (in <d>/files: Disk full; in "
         "<d>/files/home: Disk full; in <d>/files/tmp: Disk full): it was left as it was"},
    };
    return cases;
}

const std::vector<CopyCase>& CopyCases() {
    static const std::vector<CopyCase> cases = MakeCopyCases();
    return cases;
}

class TheCopyOfTheOldText : public SaveRow {
protected:
    void Undo(const fs::path& d) override {
        std::error_code ec;
        fs::permissions(d / "files", fs::perms(0755), ec);
        if (std::string(CopyCases()[GetParam()].what).find("append-only") != std::string::npos)
            SetAppendOnly(d / "files", false);
    }
};

// Where the copy of the old text goes, killed before any one call of a save
// in place: beside the file; where its folder takes no new file (a folder
// the user may not write, an append-only one, a full disk), in the home
// folder; where that takes none either, in a folder of the user's own in
// the temporary folder. A file or a link of another user at the copy's name
// in a shared folder, or a file, pipe, folder or link another user planted
// in the temporary folder, is neither written through nor removed, nor
// named as the copy, and blocks no save. Each time the file is the old text
// or the new, or the copy named for it holds the old text byte for byte;
// after a whole save no copy is left anywhere. Where no place takes a copy,
// the save fails naming each place tried and why.
TEST_P(TheCopyOfTheOldText, GoesWhereTheUserFindsIt) {
    const bool root = ::geteuid() == 0;
    if (!root) GTEST_SKIP() << "other users' files and folders need root";
    const uid_t nobody = 65534, colleague = 1234;
    const std::string &older = Texts().older, &newer = Texts().newer;
    const CopyCase& c = CopyCases()[GetParam()];
    SCOPED_TRACE(c.what);
    const fs::path d = RowFolder();
    fs::create_directories(d);
    fs::permissions(d, fs::perms(0755));
    Made().unmakeable.clear();
    const fs::path saved = c.setUp(d);
    if (saved.empty()) GTEST_SKIP() << CaseSkipped(Made().unmakeable, c.what);
    const bool noRoom = !c.failure.empty();
    // The places this case gives the save, and the loads after it.
    const bool onTheDisk = fs::exists(d / "files" / "home");
    const fs::path home = onTheDisk ? d / "files" / "home" : d / "home";
    const fs::path temp = onTheDisk ? d / "files" / "tmp" : d / "tmp";
    const std::set<std::string> planted = CopiesIn(saved.parent_path()),
                                plantedTemp = CopiesIn(temp);
    const ScopedVariable homeVariable("HOME", home.string());
    const ScopedVariable tempVariable("TMPDIR", temp.string());
    const auto saveNewer = [&] {
        const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
        if (out.error == 0) return out.inPlace ? 0 : 1;
        // The row's reason with its file and places named as a reason
        // names them (a long name by its start and its length).
        std::string failure = c.failure;
        failure.replace(failure.find("<file>"), 6, ShownFileName(saved.string()));
        for (std::size_t at; (at = failure.find("<d>")) != std::string::npos;) {
            const std::size_t end = failure.find_first_of(": ", at);
            failure.replace(at, end - at,
                            ShownFileName(d.string() + failure.substr(at + 3, end - at - 3)));
        }
        return DescribeSaveFailure(out) == failure && out.uncopied ? 2 : 3;
    };
    const auto putOlder = [&] {
        std::ofstream(saved, std::ios::binary | std::ios::in) << older;
        fs::resize_file(saved, older.size());
    };
    const auto asSaver = [&](const std::function<int()>& work) {
        return InChild(c.asNobody, work);
    };
    int cut = 0;
    const auto check = [&](const test::KilledRun& run) {
        std::ifstream in(saved, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        if (noRoom) {
            // Killed while a copy is made, or failed for want of room.
            EXPECT_TRUE(run.exit == 2 || run.killed) << run.exit;
            EXPECT_TRUE(now == older);
            return;
        }
        if (run.exit == 0) {
            EXPECT_TRUE(now == newer);
            return;
        }
        ASSERT_TRUE(run.killed) << run.exit;
        if (now != older && now != newer) {
            ++cut;
            const std::string copy = BeforeSaveCopy(saved.string());
            EXPECT_EQ(CopyFolderOf(copy, c.asNobody ? nobody : 0), d / c.copyIn);
            std::ifstream kept(copy, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == older);
        }
        // Back to the old text, for the next kill: the copy goes.
        putOlder();
        ASSERT_EQ(ExitOf(asSaver(saveNewer)), 0);
    };
    // Killed before a sample of the calls of a whole save (or of one failing
    // for want of room): the copy's and the file's pages alike.
    test::KillAtEveryCall({.setUp = putOlder,
                           .work = saveNewer,
                           .check = check,
                           .inChild = asSaver,
                           .sampled = true});
    if (!noRoom) {
        EXPECT_GE(cut, 3);
    }
    EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
    EXPECT_EQ(CopiesIn(temp), plantedTemp);
    EXPECT_EQ(CopiesIn(saved.parent_path()), planted);
    // Nothing another user planted was written, removed or followed.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp, ec)) {
        struct stat st{};
        if (::lstat(e.path().c_str(), &st) == 0 && st.st_uid == colleague) {
            EXPECT_TRUE(!S_ISREG(st.st_mode) || fs::file_size(e.path()) == 8) << e.path();
        }
    }
    if (fs::exists(d / "decoy")) {
        EXPECT_TRUE(fs::is_empty(d / "decoy"));
    }
    if (fs::exists(d / "precious.txt")) {
        std::ifstream precious(d / "precious.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
        EXPECT_TRUE(fs::is_symlink(d / "files" / "cal.cal.before-save"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TheCopyOfTheOldText,
                         ::testing::Range<std::size_t>(0, CopyCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return WhatName(CopyCases(), info.index);
                         });

// The copy of the text before a save in place is open to exactly whom the
// file is open, and to no one its folder's default access list names: in
// the home or the temporary folder, which others may enter where they could
// not reach the file, to its owner alone, with no access list; beside the
// file, the file's access list where it has one (its owning group's entry
// only for the file's own group), else its bits, a group's only for the
// file's own group. A process of another user reads the copy exactly where
// it reads the file. The save is killed at its first write, the copy's,
// leaving the copy made as the save runs.
TEST_F(SaveFolder, TheCopyOfTheOldTextIsOpenToExactlyWhomTheFileIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files and folders need root";
    const uid_t nobody = 65534, reader = 1234, stranger = 1235;
    const gid_t otherGroup = 1236;              // neither nobody's group nor the reader's
    constexpr std::uint32_t kNoId = 0xFFFFFFFF; // the id of an entry that names no one
    // Lists as `setfacl -m` would make them: the owner rw, one named user r,
    // the owning group none or r, the mask r, others none.
    const std::string readerList = AccessListBytes(
        {{1, 6, kNoId}, {2, 4, reader}, {4, 0, kNoId}, {16, 4, kNoId}, {32, 0, kNoId}});
    const std::string groupList = AccessListBytes(
        {{1, 6, kNoId}, {2, 4, reader}, {4, 4, kNoId}, {16, 4, kNoId}, {32, 0, kNoId}});
    const std::string strangerList = AccessListBytes(
        {{1, 6, kNoId}, {2, 4, stranger}, {4, 0, kNoId}, {16, 4, kNoId}, {32, 0, kNoId}});
    // A folder's default list as `setfacl -d -m u:<reader>:r` makes it on a
    // folder of mode 0755.
    const std::string defaultList = AccessListBytes(
        {{1, 7, kNoId}, {2, 4, reader}, {4, 5, kNoId}, {16, 5, kNoId}, {32, 5, kNoId}});
    struct Case {
        const char* what;
        mode_t folderMode; // of "files", nobody's: 0500 takes no new file
        mode_t fileMode;
        gid_t group;
        std::string fileList; // the file's access list, "" for none
        bool folderDefault;   // "files" and "home" have `defaultList`
        const char* copyIn;   // "files", "home" or "tmp"
        mode_t copyMode;
        std::string copyList; // the copy's access list, "" for none
        bool readerReads;     // the reader may read the copy, and the file
    };
    const Case cases[] = {
        {"a file others may read in a folder they may not enter: the temporary folder's copy is "
         "the owner's",
         0500, 0644, nobody, "", false, "tmp", 0600, "", false},
        {"and the home folder's, its default access list not taken", 0500, 0644, nobody, "", true,
         "home", 0600, "", false},
        {"beside a file of another group: the group's bits go", 0755, 0640, otherGroup, "", false,
         "files", 0600, "", false},
        {"beside a file of the copy's group: the file's bits", 0755, 0664, nobody, "", false,
         "files", 0664, "", true},
        {"beside a file in a folder whose default access list names the reader: the file's bits, "
         "no list",
         0755, 0640, nobody, "", true, "files", 0640, "", false},
        {"beside a file with an access list: the file's list, its mask too", 0755, 0640, nobody,
         readerList, false, "files", 0640, readerList, true},
        {"and there a default list naming the reader: the file's list alone", 0755, 0640, nobody,
         strangerList, true, "files", 0640, strangerList, false},
        {"beside a file of another group with an access list: the owning group's entry goes", 0755,
         0640, otherGroup, groupList, false, "files", 0640, readerList, true},
    };
    // Whether a process of `user` may open `path` to read it.
    auto readsAs = [](uid_t user, const fs::path& path) {
        const pid_t child = ForkTied();
        if (child == 0) {
            if (!BecomeUser(user)) ::_exit(2);
            ::_exit(::open(path.c_str(), O_RDONLY | O_NONBLOCK) >= 0 ? 0 : 1);
        }
        return ExitOf(child) == 0;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path d = dir / std::to_string(++n);
        fs::create_directories(d / "files");
        fs::create_directories(d / "home");
        fs::create_directories(d / "tmp");
        fs::permissions(d, fs::perms(0755));
        fs::permissions(d / "tmp", fs::perms(01777));
        const uid_t homeOwner = std::string(c.copyIn) == "home" ? nobody : 0;
        ASSERT_EQ(::chown((d / "home").c_str(), homeOwner, homeOwner), 0);
        fs::permissions(d / "home", fs::perms(0755));
        const fs::path saved = d / "files" / "cal.cal";
        std::ofstream(saved, std::ios::binary) << "\"calfile04\"\r\n\"old\"\r\n\"EOF\"\r\n";
        ASSERT_EQ(::chown(saved.c_str(), nobody, c.group), 0);
        ASSERT_EQ(::chmod(saved.c_str(), c.fileMode), 0);
        bool made = c.fileList.empty() || ::setxattr(saved.c_str(), "system.posix_acl_access",
                                                     c.fileList.data(), c.fileList.size(), 0) == 0;
        for (const char* folder : {"files", "home"})
            made = made &&
                   (!c.folderDefault || ::setxattr((d / folder).c_str(), "system.posix_acl_default",
                                                   defaultList.data(), defaultList.size(), 0) == 0);
        if (!made) {
            const int error = errno;
            SkipCase(std::string("setting an access list: ") + std::strerror(error), c.what);
            continue;
        }
        // Two names, so that a folder nobody may write still sees a save in place.
        fs::create_hard_link(saved, d / "files" / "bench.cal");
        ASSERT_EQ(::chown((d / "files").c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod((d / "files").c_str(), c.folderMode), 0);
        const ScopedVariable homeVariable("HOME", (d / "home").string());
        const ScopedVariable tempVariable("TMPDIR", (d / "tmp").string());
        // Killed once the copy is whole (its write and flush, its folder's
        // flush), before the file's first change.
        const int exit = ExitOf(InChild(true, [&] {
            test::KillAtFileCall(4);
            ReplaceFileContents(saved.string(), "\"calfile04\"\r\n\"new\"\r\n\"EOF\"\r\n");
            return 0;
        }));
        EXPECT_EQ(exit, 200 + SIGKILL);
        const std::string copy = BeforeSaveCopy(saved.string());
        EXPECT_EQ(CopyFolderOf(copy, nobody), d / c.copyIn);
        struct stat st{};
        ASSERT_EQ(::lstat(copy.c_str(), &st), 0) << copy;
        EXPECT_EQ(st.st_uid, nobody);
        EXPECT_EQ(st.st_mode & 07777, c.copyMode) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(AccessListOf(copy), c.copyList);
        EXPECT_EQ(readsAs(reader, saved), c.readerReads);
        EXPECT_EQ(readsAs(reader, copy), c.readerReads);
        ::chmod((d / "files").c_str(), 0755);
    }
}

// The copy beside a file with an access list (as `setfacl -m u:<id>:r`
// makes it) has the file's list, entry for entry, whoever saves. The save is
// killed once the copy is whole (its write and flush, its folder's flush),
// before the file's first change. A file system that keeps no lists has
// nothing to try.
TEST_F(SaveFolder, TheCopyBesideAFileWithAnAccessListHasTheFilesList) {
    const std::string path = Path("cal.cal");
    Write("cal.cal", "\"calfile04\"\r\n\"old\"\r\n\"EOF\"\r\n");
    const acl_t list = ::acl_from_text("u::rw-,u:12345:r--,g::r--,m::r--,o::---");
    ASSERT_NE(list, nullptr);
    const bool set = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, list) == 0;
    const int setError = errno;
    ::acl_free(list);
    if (!set)
        GTEST_SKIP() << "no access list in the tests' temporary folder: "
                     << std::strerror(setError);
    // Two names, so that it is saved in place.
    fs::create_hard_link(path, Path("bench.cal"));
    fs::create_directories(dir / "home");
    const ScopedVariable homeVariable("HOME", (dir / "home").string());
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    const auto save = [&] {
        ReplaceFileContents(path, "\"calfile04\"\r\n\"new\"\r\n\"EOF\"\r\n");
        return 0;
    };
    ASSERT_EQ(test::RunKilledAt(4, save), 200 + SIGKILL);
    // The list in its text form, "" where there is none.
    auto listText = [](const std::string& of) {
        const acl_t got = ::acl_get_file(of.c_str(), ACL_TYPE_ACCESS);
        if (got == nullptr) return std::string();
        char* text = ::acl_to_text(got, nullptr);
        const std::string answer = text != nullptr ? text : "";
        ::acl_free(text);
        ::acl_free(got);
        return answer;
    };
    const std::string copy = BeforeSaveCopy(path);
    ASSERT_EQ(copy, Path("cal.cal.before-save"));
    EXPECT_NE(listText(path).find("user:12345:r--"), std::string::npos) << listText(path);
    EXPECT_EQ(listText(copy), listText(path));
}

// A copy at the name beside the user's file that this user may not remove,
// another user's in a shared folder with the sticky bit (one an earlier save
// of the owner's left, or one the owner planted, of five bytes dated a year
// ahead): a save in place cut short makes its own copy elsewhere, and that
// one, the text before the save, is the copy named, whatever the other's
// date. The next save, cut short too while the file holds no whole text,
// keeps that copy, and the one after, whole, removes it.
TEST_F(SaveFolder, AnotherUsersCopyIsNeverNamedNorTakenForTheUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files and folders need root";
    const uid_t nobody = 65534, owner = 1234;
    auto text = [](const char* what) {
        std::string t = "\"calfile04\"\r\n";
        for (int line = 0; line < 400; ++line)
            t += std::string(what) + "," + std::to_string(line) + "\r\n";
        return t + "\"EOF\"\r\n";
    };
    const std::string before = text("before"), saving = text("saving");
    struct Case {
        const char* what;
        std::string left;
        time_t when;
    };
    const Case cases[] = {
        {"an older whole text, an hour old", text("older"), ::time(nullptr) - 3600},
        {"five bytes dated a year ahead", "fake\n", ::time(nullptr) + 366 * 86400}};
    fs::permissions(dir, fs::perms(0755));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path d = dir / std::to_string(++n);
        const fs::path shared = d / "shared", home = d / "home";
        fs::create_directories(shared);
        fs::permissions(d, fs::perms(0755));
        fs::permissions(shared, fs::perms(01777));
        fs::create_directories(home);
        ASSERT_EQ(::chown(home.c_str(), nobody, nobody), 0);
        const fs::path saved = shared / "cal.cal";
        std::ofstream(saved, std::ios::binary) << before;
        ASSERT_EQ(::chown(saved.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(saved.c_str(), 0666), 0);
        fs::create_hard_link(saved, shared / "bench.cal");
        const fs::path left = shared / "cal.cal.before-save";
        std::ofstream(left, std::ios::binary) << c.left;
        ASSERT_EQ(::chown(left.c_str(), owner, owner), 0);
        const timespec when[2] = {{c.when, 0}, {c.when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), when, 0), 0);
        const ScopedVariable homeVariable("HOME", home.string());
        const ScopedVariable tempVariable("TMPDIR", (d / "tmp").string());
        auto now = [&] {
            std::ifstream in(saved, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // Looked for as the user who saves it: 0 where the copy named is the
        // one in the home folder and holds the text before the save.
        auto namesTheUsersCopy = [&] {
            return ExitOf(InChild(true, [&] {
                const std::string copy = BeforeSaveCopy(saved.string());
                std::ifstream kept(copy, std::ios::binary);
                if (fs::path(copy).parent_path() != home) return 1;
                return std::string(std::istreambuf_iterator<char>(kept), {}) == before ? 0 : 2;
            }));
        };
        const auto saveSaving = [&] {
            const SaveOutcome out = ReplaceFileContents(saved.string(), saving);
            return out.error == 0 && out.inPlace ? 0 : 1;
        };
        const auto asNobody = [&](const std::function<int()>& work) { return InChild(true, work); };
        auto save = [&](long killAt) { return test::RunKilledAt(killAt, saveSaving, asNobody); };
        const auto putBefore = [&] {
            std::ofstream(saved, std::ios::binary | std::ios::in) << before;
            fs::resize_file(saved, before.size());
            for (const std::string& name : CopiesIn(home))
                fs::remove(home / name);
        };
        bool cut = false;
        const auto check = [&](test::KilledRun& run) {
            if (!run.killed || now() == before || now() == saving) return;
            cut = run.enough = true;
            EXPECT_EQ(namesTheUsersCopy(), 0);
            // The next save cut short at the same call takes up from the same copy.
            EXPECT_EQ(save(run.call), 200 + SIGKILL);
            EXPECT_TRUE(now() != before && now() != saving);
            EXPECT_EQ(namesTheUsersCopy(), 0);
            EXPECT_EQ(save(0), 0);
            EXPECT_TRUE(now() == saving);
        };
        test::KillAtEveryCall({.setUp = putBefore,
                               .work = saveSaving,
                               .check = check,
                               .inChild = asNobody,
                               .limit = 199});
        EXPECT_TRUE(cut) << "no kill cut the save short";
        EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
        std::ifstream kept(left, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == c.left);
    }
}

// Saves in place of two files at once, by one user whose copies go to the
// folder of the user's own in the temporary folder: a whole save that
// leaves that folder empty removes it while the other save may have just
// opened it, and that save makes another; every save succeeds, and once
// all are whole neither a copy nor the folder is left.
TEST_F(SaveFolder, SavesInPlaceOfTwoFilesShareTheUsersOwnFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder the user may not write needs another user";
    const uid_t nobody = 65534;
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", temp = dir / "tmp";
    fs::create_directories(files);
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms(01777));
    for (const char* name : {"a.cal", "b.cal"}) {
        std::ofstream(files / name) << "\"calfile04\"\r\n\"EOF\"\r\n";
        ASSERT_EQ(::chown((files / name).c_str(), nobody, nobody), 0);
    }
    fs::permissions(files, fs::perms(0555));
    const ScopedVariable homeVariable("HOME", (dir / "nowhere").string());
    const ScopedVariable tempVariable("TMPDIR", temp.string());
    const int failures = ExitOf(InChild(true, [&] {
        std::atomic<int> failed{0};
        auto saver = [&](const char* name) {
            for (int round = 0; round < 200; ++round) {
                const std::string text =
                    "\"calfile04\"\r\n\"" + std::to_string(round) + "\"\r\n\"EOF\"\r\n";
                const SaveOutcome out = ReplaceFileContents((files / name).string(), text);
                if (out.error != 0 || !out.inPlace) ++failed;
            }
        };
        std::thread a(saver, "a.cal"), b(saver, "b.cal");
        a.join();
        b.join();
        return std::min(failed.load(), 99);
    }));
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(fs::is_empty(temp));
    fs::permissions(files, fs::perms(0755));
}

} // namespace
} // namespace vesk
