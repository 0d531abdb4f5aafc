// Saving by way of a temporary file, the removal of temporaries left by an
// interrupted save, and the limits of numbers in files. Cases that need
// another user run in a child that becomes `nobody`, and those that need a
// small file system mount one: both where the tests run as root.
#include "core/FileReplace.h"
#include "core/CalKitState.h"
#include "core/FileRead.h"
#include "core/FileValues.h"
#include "support/FileCalls.h"
#include "support/RowNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <limits>
#include <linux/fs.h>
#include <optional>
#include <random>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

namespace fs = std::filesystem;

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vesk_filereplace_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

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

// How a save in a child process is run.
struct ChildSave {
    bool asUser = false;          // as `nobody` (the tests may run as root, who may write anything)
    rlim_t sizeLimit = 0;         // a limit on the size of a file, SIGXFSZ left at its default
    bool noDescriptors = false;   // no file may be opened
    unsigned watchdog = 0;        // seconds after which an alarm ends the child, when not 0
    bool refuseFallocate = false; // fallocate fails as where room cannot be reserved ahead
};

// A save run in a child process. A child that a signal ended answers the
// error -1000 - the signal's number. `checked`, when given, is what
// `CheckSaveable` answered there just before the save.
SaveOutcome SaveInChild(const std::string& path, const std::string& text, const ChildSave& how,
                        SaveOutcome* checked = nullptr) {
    SaveOutcome saved;
    int fds[2];
    if (::pipe(fds) != 0) {
        saved.error = errno;
        return saved;
    }
    constexpr int kFields = 13;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (how.watchdog != 0) {
            std::signal(SIGALRM, SIG_DFL);
            ::alarm(how.watchdog);
        }
        // Root's own groups go too: the user is in its own group alone.
        if (how.asUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(1);
        // The save itself must keep the signal from ending the process.
        std::signal(SIGXFSZ, SIG_DFL);
        if (how.sizeLimit != 0) {
            const rlimit limit{how.sizeLimit, how.sizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
        }
        const rlimit none{0, 0};
        if (how.noDescriptors && ::setrlimit(RLIMIT_NOFILE, &none) != 0) ::_exit(1);
        test::RefuseFallocate(how.refuseFallocate);
        const SaveOutcome check = CheckSaveable(path);
        saved = ReplaceFileContents(path, text);
        const int answer[kFields] = {saved.error,        saved.refused,    int(saved.notPlain),
                                     saved.inPlace,      saved.keepsOwner, saved.inPlaceFor,
                                     saved.unreserved,   saved.partial,    check.error,
                                     check.refused,      saved.keepsNames, saved.appendOnly,
                                     saved.temporaryName};
        const bool sent = ::write(fds[1], answer, sizeof answer) == ssize_t(sizeof answer);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    int answer[kFields] = {-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0};
    const bool got = ::read(fds[0], answer, sizeof answer) == ssize_t(sizeof answer);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    saved.error = got ? answer[0] : WIFSIGNALED(status) ? -1000 - WTERMSIG(status) : -1;
    saved.refused = answer[1] != 0;
    saved.notPlain = mode_t(answer[2]);
    saved.inPlace = answer[3] != 0;
    saved.keepsOwner = answer[4] != 0;
    saved.inPlaceFor = answer[5];
    saved.unreserved = answer[6] != 0;
    saved.partial = answer[7] != 0;
    saved.keepsNames = answer[10] != 0;
    saved.appendOnly = answer[11] != 0;
    saved.temporaryName = answer[12] != 0;
    if (checked) {
        checked->error = answer[8];
        checked->refused = answer[9] != 0;
    }
    return saved;
}

// A POSIX access list as the kernel keeps it in a file's attribute: a
// version, then per entry its tag, permission and user or group.
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};
std::string AccessListBytes(std::initializer_list<AclEntry> entries) {
    std::string bytes;
    auto put = [&bytes](std::uint32_t v, int size) {
        for (int b = 0; b < size; ++b)
            bytes += char((v >> (8 * b)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return bytes;
}

// The access list of a file, or "" for none.
std::string AccessListOf(const std::string& path) {
    char bytes[512];
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
    return size > 0 ? std::string(bytes, std::size_t(size)) : std::string();
}

// What a row's set-up made that is undone after the row, and why a set-up
// could not be made, where it could not (the row is skipped then). Rows run
// one at a time in a process.
struct RowMade {
    std::string unmakeable;
    std::vector<fs::path> mounted; // small file systems mounted on the row's folder
};
RowMade& Made() {
    static RowMade made;
    return made;
}
void Unmount(RowMade& made) {
    for (const fs::path& m : made.mounted)
        ::umount2(m.c_str(), MNT_DETACH);
    made.mounted.clear();
}

// Sets or clears the flag of a folder that lets files be added, not removed:
// answers whether it could.
bool SetAppendOnly(const fs::path& p, bool set) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = set ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL,
                       ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    return done;
}

// A row of a table of saves, in a folder of its own in the test's: what the
// row made that removing the folder does not undo is undone first.
class SaveRow : public SaveFolder, public ::testing::WithParamInterface<std::size_t> {
protected:
    fs::path RowFolder() const { return dir / std::to_string(GetParam() + 1); }
    virtual void Undo(const fs::path& d) = 0;
    void TearDown() override {
        Undo(RowFolder());
        Unmount(Made());
        SaveFolder::TearDown();
    }
};

// The test name of a row, from the words that say what it tries ("a file
// keeps its mode": "AFileKeepsItsMode"); a name that repeats an earlier
// row's gets "_2", "_3", ... in table order.
template <class Row> std::string WhatName(const std::vector<Row>& rows, std::size_t index) {
    auto base = [](const Row& r) {
        std::string name;
        bool start = true;
        for (const char c : std::string(r.what)) {
            if (c == '\'') continue; // "user's": "Users"
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                start = true;
                continue;
            }
            name += start ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            start = false;
        }
        return name;
    };
    return test::UniqueRowName(rows, index, base);
}

using SetUp = std::function<std::string(const fs::path&)>; // answers the path saved, or ""
enum class Needs { Nothing, Root, Mount };
struct SaveCase {
    std::string what;
    SetUp setUp;
    std::string written; // the file that holds the new text after the save
    mode_t mode;         // its permission bits
    std::set<std::string> names;
    int error = 0;
    bool refused = false, inPlace = false, unreserved = false, partial = false;
    std::string failure = {}; // DescribeSaveFailure, "<file>" and "<folder>" for the file's
    ChildSave how = {};
    std::string holds = {};            // what `written` holds instead of the new text
    const std::string* text = nullptr; // the text saved, when not the short one
    Needs needs = Needs::Nothing;
    mode_t notPlain = 0;                               // refused as this, which the path stays
    bool keepsOwner = false;                           // in place to keep its owner
    std::optional<std::pair<uid_t, gid_t>> owner = {}; // `written`'s owner and group
    std::string acl = {};                              // `written`'s access list
    bool keepsNames = false;                           // in place to keep the file's other names
    bool appendOnly = false;                           // in place for an append-only folder
    bool temporaryName = false;                        // refused for a temporary's name
    std::string userAttribute = {}; // `written`'s "user.origin", where the case sets one
};

// The rows, each in a folder of its own (`d`). What their set-ups use is
// kept for as long as the process runs.
std::vector<SaveCase> MakeSaveCases() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t created = 0666 & ~mask;
    static const bool root = ::geteuid() == 0;
    static const uid_t nobody = 65534;
    // A name one short of the longest: one with a temporary's suffix is too
    // long, and another that starts as it does.
    static const std::string longName = std::string(250, 'n') + ".s2p";
    static const std::string otherLongName = std::string(250, 'n') + ".s1p";
    static const std::string otherTemp = SaveTempPath(otherLongName);
    static const std::string gone = ".vesk-save-2147483000-3"; // as earlier versions named them
    static const std::string running = ".vesk-save-1-3";       // and a process that runs
    static const std::string random = ".vesk-save-0123456789abcdef"; // as this version names them
    // A 300,000-byte file and a text longer than a 1 MB disk holds.
    static const std::string older(300000, 'o');
    static const std::string longer = [] {
        std::string text;
        for (int line = 0; text.size() < 1100000; ++line)
            text += std::to_string(line) + " 0.25 -0.5 0.125 0.75\n";
        return text;
    }();
    static auto file = [](const fs::path& p, const std::string& text, mode_t mode) {
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, fs::perms(mode));
    };
    static auto own = [&](const fs::path& p, uid_t uid) {
        if (root && ::lchown(p.c_str(), uid, uid) != 0) ADD_FAILURE() << p << ": " << errno;
    };
    // A small file system of its own on the case's folder: a tmpfs of `size`
    // and `inodes`, or a ramfs, which cannot reserve room.
    static std::string& unmakeable = Made().unmakeable;
    static std::vector<fs::path>& mounted = Made().mounted;
    static auto smallDisk = [&](const fs::path& d, const char* type, const std::string& options) {
        if (::mount(type, d.c_str(), type, 0, (options + "mode=0755").c_str()) != 0) {
            unmakeable = std::string("mounting a ") + type + ": " + std::strerror(errno);
            return false;
        }
        mounted.push_back(d);
        return true;
    };
    // A file there before the save, which is the one saved.
    static auto existing = [&](const std::string& name, const std::string& text, mode_t mode) {
        return [name, text, mode](const fs::path& d) {
            file(d / name, text, mode);
            return (d / name).string();
        };
    };
    // A file that is not a plain one, made at `p` (as root, devices): answers
    // why it could not be made, or "".
    static auto special = [&](const fs::path& p, mode_t type) -> std::string {
        if (type == S_IFDIR) {
            fs::create_directory(p);
            return "";
        }
        if (type == S_IFSOCK) {
            const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un at{};
            at.sun_family = AF_UNIX;
            std::strncpy(at.sun_path, p.c_str(), sizeof at.sun_path - 1);
            const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
            const int err = errno;
            ::close(sock);
            if (!bound) return std::string("binding a socket: ") + std::strerror(err);
        } else {
            // /dev/null and /dev/full are made anew, so no fault here can change the
            // system's own.
            const dev_t device = p.filename() == "full" ? makedev(1, 7) : makedev(1, 3);
            if (::mknod(p.c_str(), type | 0666, type == S_IFCHR ? device : 0) != 0)
                return std::string("making a special file: ") + std::strerror(errno);
        }
        ::chmod(p.c_str(), 0666);
        return "";
    };
    // A folder of this case the user may not write, as `nobody`, where a save
    // is made in place.
    static auto lockedFolder = [](const fs::path& d) {
        fs::create_directory(d / "locked");
        return d / "locked";
    };
    static auto lock = [](const fs::path& d) { fs::permissions(d / "locked", fs::perms(0555)); };
    static const std::string fileAcl = AccessListBytes(
        {{0x01, 6, ~0u}, {0x02, 6, 1234}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
    static const std::string folderAcl = AccessListBytes(
        {{0x01, 7, ~0u}, {0x02, 7, 1234}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}});
    static auto setAcl = [&](const fs::path& p, const char* which, const std::string& list) {
        if (::setxattr(p.c_str(), which, list.data(), list.size(), 0) == 0) return true;
        unmakeable = std::string("setting an access list: ") + std::strerror(errno);
        return false;
    };
    const std::string notPlain = "Cannot save <file>: it is ";
    const std::string folderLocked = "Cannot save <file>: the folder <folder> cannot be written";
    const std::string unreservedText = ", and no room could be reserved to write the file itself (";
    // Names of earlier versions' temporaries, another user's.
    static const std::set<std::string> planted = [] {
        std::set<std::string> names{"f.s2p"};
        for (int count = 1; count <= 100; ++count)
            names.insert("f.s2p.vesk-save-" + std::to_string(::getpid() + 1) + "-" +
                         std::to_string(count));
        return names;
    }();
    std::vector<SaveCase> cases = {
        {.what = "a file keeps its mode",
         .setUp = existing("a.s2p", "an older and longer text", 0640),
         .written = "a.s2p",
         .mode = 0640,
         .names = {"a.s2p"}},
        {.what = "a new file has the mode the user creates files with",
         .setUp = [&](const fs::path& d) { return (d / "new.cal").string(); },
         .written = "new.cal",
         .mode = created,
         .names = {"new.cal"}},
        {.what = "a relative link is written through and kept",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_directory(d / "kits");
                 file(d / "kits" / "t.kit", "old", 0600);
                 fs::create_symlink("kits/t.kit", d / "l.kit");
                 return (d / "l.kit").string();
             },
         .written = "kits/t.kit",
         .mode = 0600,
         .names = {"kits", "kits/t.kit", "l.kit"}},
        {.what = "a chain of links, one absolute",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "t.cal", "old", 0604);
                 fs::create_symlink(d / "t.cal", d / "one.cal");
                 fs::create_symlink("one.cal", d / "two.cal");
                 return (d / "two.cal").string();
             },
         .written = "t.cal",
         .mode = 0604,
         .names = {"t.cal", "one.cal", "two.cal"}},
        {.what = "a link to no file makes the file it names",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_symlink("made.cal", d / "l.cal");
                 return (d / "l.cal").string();
             },
         .written = "made.cal",
         .mode = created,
         .names = {"made.cal", "l.cal"}},
        {.what = "the file's own stale temporaries go, through a link too; others' and names "
                 "like earlier versions' stay",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_directory(d / "kits");
                 for (const std::string& name :
                      {"t.kit" + gone, "t.kit" + running, "t.kit" + random, "a.kit" + gone,
                       "b.cal" + random, std::string("notes.vesk-save-30000"),
                       std::string("report.txt.vesk-save-30000-7"), "t.kit.old" + gone})
                     file(d / "kits" / name, "half a file", 0644);
                 fs::create_symlink("kits/t.kit", d / "l.kit");
                 return (d / "l.kit").string();
             },
         .written = "kits/t.kit",
         .mode = created,
         .names = {"kits", "l.kit", "kits/t.kit", "kits/t.kit" + gone, "kits/t.kit" + running,
                   "kits/a.kit" + gone, "kits/b.cal" + random, "kits/notes.vesk-save-30000",
                   "kits/report.txt.vesk-save-30000-7", "kits/t.kit.old" + gone}},
        {.what = "what only looks like the file's temporary stays: another user's, a link, a "
                 "folder, another name",
         .setUp =
             [&](const fs::path& d) {
                 file(d / ("t.kit" + gone), "another user's", 0644);
                 own(d / ("t.kit" + gone), nobody);
                 file(d / "mine.txt", "the user's", 0644);
                 fs::create_symlink("mine.txt", d / ("t.kit" + random));
                 fs::create_directory(d / ("t.kit" + running));
                 file(d / "t.kit.vesk-save-12z", "the user's", 0644);
                 return (d / "t.kit").string();
             },
         .written = "t.kit",
         .mode = created,
         .names = {"t.kit", "t.kit" + gone, "mine.txt", "t.kit" + random, "t.kit" + running,
                   "t.kit.vesk-save-12z"},
         .needs = Needs::Root},
        {.what = "a name too long for the suffix gets a shorter temporary; the file's stale ones "
                 "go, another long name's stay",
         .setUp =
             [&](const fs::path& d) {
                 file(d / longName, "an older and longer text", 0604);
                 file(SaveTempPath((d / longName).string()), "half a file", 0644);
                 file(d / otherLongName, "another", 0644);
                 file(d / otherTemp, "half a file", 0644);
                 return (d / longName).string();
             },
         .written = longName,
         .mode = 0604,
         .names = {longName, otherLongName, otherTemp}},
        {.what = "a folder the user may not write: the file in it is written in place",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_directory(d / "locked");
                 file(d / "locked" / "w.dat", "an older and longer text", 0666);
                 fs::permissions(d / "locked", fs::perms(0555));
                 return (d / "locked" / "w.dat").string();
             },
         .written = "locked/w.dat",
         .mode = 0666,
         .names = {"locked", "locked/w.dat"},
         .inPlace = true,
         .how = {.asUser = true}},
        {.what = "a new file there fails, saying so",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_directory(d / "locked");
                 fs::permissions(d / "locked", fs::perms(0555));
                 return (d / "locked" / "w.dat").string();
             },
         .written = "",
         .mode = 0,
         .names = {"locked"},
         .error = EACCES,
         .inPlace = true,
         .failure = folderLocked + " (Permission denied)",
         .how = {.asUser = true}},
        {.what = "in place, a text over the file-size limit fails before a byte changes",
         .setUp =
             [&](const fs::path& d) {
                 file(lockedFolder(d) / "w.dat", "old", 0666);
                 lock(d);
                 return (d / "locked" / "w.dat").string();
             },
         .written = "locked/w.dat",
         .mode = 0666,
         .names = {"locked", "locked/w.dat"},
         .error = EFBIG,
         .failure = "Cannot write <file>: " + std::string(std::strerror(EFBIG)),
         .how = {.asUser = true, .sizeLimit = 8},
         .holds = "old"},
        {.what = "with a temporary, the same limit leaves the old file whole",
         .setUp = existing("a.s2p", "old", 0644),
         .written = "a.s2p",
         .mode = 0644,
         .names = {"a.s2p"},
         .error = EFBIG,
         .failure = "Cannot write <file>: " + std::string(std::strerror(EFBIG)),
         .how = {.sizeLimit = 8},
         .holds = "old"},
        {.what = "another user's file the user may not write is refused, untouched",
         .setUp =
             [&](const fs::path& d) {
                 fs::permissions(d, fs::perms(0777));
                 file(d / "theirs.s2p", "old", 0644);
                 return (d / "theirs.s2p").string();
             },
         .written = "theirs.s2p",
         .mode = 0644,
         .names = {"theirs.s2p"},
         .error = EACCES,
         .refused = true,
         .failure = "Cannot write <file>: Permission denied",
         .how = {.asUser = true},
         .holds = "old",
         .needs = Needs::Root},
        {.what = "the user's own read-only file is refused, untouched",
         .setUp =
             [&](const fs::path& d) {
                 fs::permissions(d, fs::perms(0777));
                 file(d / "kept.s2p", "old", 0444);
                 own(d / "kept.s2p", nobody);
                 return (d / "kept.s2p").string();
             },
         .written = "kept.s2p",
         .mode = 0444,
         .names = {"kept.s2p"},
         .error = EACCES,
         .refused = true,
         .failure = "Cannot write <file>: Permission denied",
         .how = {.asUser = true},
         .holds = "old"},
        {.what = "no inode left for a temporary fails the save, the file kept",
         .setUp =
             [&](const fs::path& d) {
                 if (!smallDisk(d, "tmpfs", "size=4m,nr_inodes=2,")) return std::string();
                 file(d / "a.s2p", older, 0644); // the second inode, after the folder
                 return (d / "a.s2p").string();
             },
         .written = "a.s2p",
         .mode = 0644,
         .names = {"a.s2p"},
         .error = ENOSPC,
         .failure = "Cannot write <file>: Disk full",
         .holds = older,
         .needs = Needs::Mount},
        {.what = "a disk that fills with the temporary fails the save, the file kept",
         .setUp =
             [&](const fs::path& d) {
                 if (!smallDisk(d, "tmpfs", "size=1m,")) return std::string();
                 file(d / "a.s2p", older, 0644);
                 return (d / "a.s2p").string();
             },
         .written = "a.s2p",
         .mode = 0644,
         .names = {"a.s2p"},
         .error = ENOSPC,
         .failure = "Cannot write <file>: Disk full",
         .holds = older,
         .text = &longer,
         .needs = Needs::Mount},
        {.what = "no descriptor left for a temporary fails the save, the file kept",
         .setUp = existing("a.s2p", "old", 0644),
         .written = "a.s2p",
         .mode = 0644,
         .names = {"a.s2p"},
         .error = EMFILE,
         .failure = "Cannot write <file>: " + std::string(std::strerror(EMFILE)),
         .how = {.noDescriptors = true},
         .holds = "old"},
        {.what = "in place on a full disk: the room is refused before a byte changes",
         .setUp =
             [&](const fs::path& d) {
                 if (!smallDisk(d, "tmpfs", "size=1m,")) return std::string();
                 file(d / "a.s2p", older, 0666); // in a folder only root may write
                 return (d / "a.s2p").string();
             },
         .written = "a.s2p",
         .mode = 0666,
         .names = {"a.s2p"},
         .error = ENOSPC,
         .inPlace = true,
         .unreserved = true,
         .failure = folderLocked + unreservedText + "Disk full): it was left as it was",
         .how = {.asUser = true},
         .holds = older,
         .text = &longer,
         .needs = Needs::Mount},
        {.what = "in place where no room can be reserved ahead (ramfs): written all the same",
         .setUp =
             [&](const fs::path& d) {
                 if (!smallDisk(d, "ramfs", "")) return std::string();
                 file(d / "a.s2p", "old", 0666); // in a folder only root may write
                 return (d / "a.s2p").string();
             },
         .written = "a.s2p",
         .mode = 0666,
         .names = {"a.s2p"},
         .inPlace = true,
         .how = {.asUser = true},
         .needs = Needs::Mount},
        {.what = "there, a text shorter than the old one",
         .setUp =
             [&](const fs::path& d) {
                 if (!smallDisk(d, "ramfs", "")) return std::string();
                 file(d / "a.s2p", older, 0666);
                 return (d / "a.s2p").string();
             },
         .written = "a.s2p",
         .mode = 0666,
         .names = {"a.s2p"},
         .inPlace = true,
         .how = {.asUser = true},
         .needs = Needs::Mount},
        {.what = "in place where no room can be reserved ahead, on a full disk: the room past "
                 "the old text is refused, the file left as it was",
         .setUp =
             [&](const fs::path& d) {
                 if (!smallDisk(d, "tmpfs", "size=1m,")) return std::string();
                 file(d / "a.s2p", older, 0666);
                 return (d / "a.s2p").string();
             },
         .written = "a.s2p",
         .mode = 0666,
         .names = {"a.s2p"},
         .error = ENOSPC,
         .inPlace = true,
         .unreserved = true,
         .failure = folderLocked + unreservedText + "Disk full): it was left as it was",
         .how = {.asUser = true, .refuseFallocate = true},
         .holds = older,
         .text = &longer,
         .needs = Needs::Mount},
        {.what = "a link another user planted in a shared sticky folder is refused",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_directory(d / "shared");
                 fs::permissions(d / "shared", fs::perms(01777));
                 file(d / "precious.txt", "precious", 0644);
                 fs::create_symlink("../precious.txt", d / "shared" / "result.s2p");
                 own(d / "shared" / "result.s2p", nobody);
                 return (d / "shared" / "result.s2p").string();
             },
         .written = "precious.txt",
         .mode = 0644,
         .names = {"shared", "shared/result.s2p", "precious.txt"},
         .error = EACCES,
         .refused = true,
         .failure = "Cannot write <file>: Permission denied",
         .holds = "precious",
         .needs = Needs::Root},
        {.what = "there, a link the folder's owner made is followed",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_directory(d / "shared");
                 fs::permissions(d / "shared", fs::perms(01777));
                 own(d / "shared", nobody);
                 file(d / "precious.txt", "precious", 0644);
                 fs::create_symlink("../precious.txt", d / "shared" / "result.s2p");
                 own(d / "shared" / "result.s2p", nobody);
                 return (d / "shared" / "result.s2p").string();
             },
         .written = "precious.txt",
         .mode = 0644,
         .names = {"shared", "shared/result.s2p", "precious.txt"},
         .needs = Needs::Root},
        {.what = "there, the user's own link is followed",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_directory(d / "shared");
                 fs::permissions(d / "shared", fs::perms(01777));
                 own(d / "shared", nobody);
                 file(d / "precious.txt", "precious", 0644);
                 fs::create_symlink("../precious.txt", d / "shared" / "result.s2p");
                 return (d / "shared" / "result.s2p").string();
             },
         .written = "precious.txt",
         .mode = 0644,
         .names = {"shared", "shared/result.s2p", "precious.txt"}},
        {.what = "names another user took beside the file do not turn the save in place",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "f.s2p", "old", 0644);
                 for (const std::string& name : planted)
                     if (name != "f.s2p") {
                         file(d / name, "", 0644);
                         own(d / name, nobody);
                     }
                 return (d / "f.s2p").string();
             },
         .written = "f.s2p",
         .mode = 0644,
         .names = planted,
         .needs = Needs::Root},
    };
    // What is not a plain file, beside which a temporary could be made, and
    // where the save would be made in place: refused at once, left as it is.
    const struct {
        mode_t type;
        const char* name;
        const char* kind;
    } kinds[] = {{S_IFIFO, "pipe.s2p", "a named pipe"},
                 {S_IFCHR, "null", "a device"},
                 {S_IFCHR, "full", "a device"},
                 {S_IFSOCK, "s.sock", "a socket"},
                 {S_IFDIR, "folder.cal", "a folder"}};
    for (const auto& k : kinds)
        for (const bool inPlace : {false, true}) {
            const std::string at = inPlace ? "locked/" + std::string(k.name) : k.name;
            cases.push_back({.what = std::string(k.kind) + (inPlace ? ", in place" : ", beside"),
                             .setUp =
                                 [&, k, inPlace](const fs::path& d) {
                                     const fs::path folder = inPlace ? lockedFolder(d) : d;
                                     unmakeable = special(folder / k.name, k.type);
                                     if (inPlace) lock(d);
                                     return unmakeable.empty() ? (folder / k.name).string()
                                                               : std::string();
                                 },
                             .written = "",
                             .mode = 0,
                             .names = inPlace ? std::set<std::string>{"locked", at} : std::set{at},
                             .error = k.type == S_IFDIR ? EISDIR : EINVAL,
                             .refused = true,
                             .failure = notPlain + k.kind + ", not a plain file",
                             // A pipe that nobody reads, written, would wait for ever.
                             .how = {.asUser = inPlace, .watchdog = 1},
                             .needs = k.type == S_IFCHR ? Needs::Root : Needs::Nothing,
                             .notPlain = k.type});
        }
    static const uid_t colleague = 1234;
    // A group-writable file of `uid` and `gid` in a folder anyone may write.
    static auto sharedFile = [&](const std::string& name, const std::string& text, uid_t uid,
                                 gid_t gid) {
        return [name, text, uid, gid](const fs::path& d) {
            fs::permissions(d, fs::perms(0777));
            file(d / name, text, 0664);
            if (::chown((d / name).c_str(), uid, gid) != 0) ADD_FAILURE() << errno;
            return (d / name).string();
        };
    };
    // A file of two names, "cal.cal" and "bench.cal", saved by the first;
    // on a ramfs, which cannot reserve room, where `ramfs`.
    static auto twoNames = [&](const std::string& text, mode_t mode, bool ramfs) {
        return [&, text, mode, ramfs](const fs::path& d) {
            if (ramfs && !smallDisk(d, "ramfs", "")) return std::string();
            file(d / "cal.cal", text, mode);
            fs::create_hard_link(d / "cal.cal", d / "bench.cal");
            return (d / "cal.cal").string();
        };
    };
    const std::vector<SaveCase> owners = {
        {.what = "root saving a user's file leaves it the user's, its stale temporary gone",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "u.cal", "old", 0640);
                 own(d / "u.cal", nobody);
                 file(d / ("u.cal" + random), "half a file", 0600);
                 own(d / ("u.cal" + random), nobody);
                 return (d / "u.cal").string();
             },
         .written = "u.cal",
         .mode = 0640,
         .names = {"u.cal"},
         .needs = Needs::Root,
         .owner = std::pair{nobody, gid_t(nobody)}},
        {.what = "a colleague's file the user may write is written in place, staying theirs",
         .setUp = sharedFile("shared.s2p", "an older and longer text", colleague, nobody),
         .written = "shared.s2p",
         .mode = 0664,
         .names = {"shared.s2p"},
         .inPlace = true,
         .how = {.asUser = true},
         .needs = Needs::Root,
         .keepsOwner = true,
         .owner = std::pair{colleague, gid_t(nobody)}},
        {.what = "the user's file of a group the user is not in is written in place, keeping it",
         .setUp = sharedFile("group.s2p", "old", nobody, colleague),
         .written = "group.s2p",
         .mode = 0664,
         .names = {"group.s2p"},
         .inPlace = true,
         .how = {.asUser = true},
         .needs = Needs::Root,
         .keepsOwner = true,
         .owner = std::pair{nobody, gid_t(colleague)}},
        {.what = "a file's access list is kept",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "acl.s2p", "old", 0664);
                 return setAcl(d / "acl.s2p", "system.posix_acl_access", fileAcl)
                            ? (d / "acl.s2p").string()
                            : std::string();
             },
         .written = "acl.s2p",
         .mode = 0664,
         .names = {"acl.s2p"},
         .acl = fileAcl},
        {.what = "a folder's default access list is not given to a file that had none",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "plain.s2p", "old", 0644);
                 return setAcl(d, "system.posix_acl_default", folderAcl)
                            ? (d / "plain.s2p").string()
                            : std::string();
             },
         .written = "plain.s2p",
         .mode = 0644,
         .names = {"plain.s2p"}},
        {.what = "a file's user attributes are kept",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "tagged.s2p", "old", 0644);
                 const std::string origin = "bench 3, port 1";
                 if (::setxattr((d / "tagged.s2p").c_str(), "user.origin", origin.data(),
                                origin.size(), 0) == 0)
                     return (d / "tagged.s2p").string();
                 unmakeable = std::string("setting a user attribute: ") + std::strerror(errno);
                 return std::string();
             },
         .written = "tagged.s2p",
         .mode = 0644,
         .names = {"tagged.s2p"},
         .userAttribute = "bench 3, port 1"},
        {.what = "a file of two names saved by one: the other name sees the new text",
         .setUp = twoNames("an older and longer text", 0640, false),
         .written = "bench.cal",
         .mode = 0640,
         .names = {"cal.cal", "bench.cal"},
         .inPlace = true,
         .keepsNames = true},
        {.what = "so too where no room can be reserved ahead (ramfs)",
         .setUp = twoNames("old", 0644, true),
         .written = "bench.cal",
         .mode = 0644,
         .names = {"cal.cal", "bench.cal"},
         .inPlace = true,
         .needs = Needs::Mount,
         .keepsNames = true},
        {.what = "so too where fallocate cannot reserve room (EOPNOTSUPP)",
         .setUp = twoNames("an older and longer text", 0644, false),
         .written = "bench.cal",
         .mode = 0644,
         .names = {"cal.cal", "bench.cal"},
         .inPlace = true,
         .how = {.refuseFallocate = true},
         .keepsNames = true},
        {.what = "there, on a full disk, a failure says why the file was written in place and "
                 "that it was left as it was",
         .setUp =
             [&](const fs::path& d) {
                 if (!smallDisk(d, "tmpfs", "size=1m,")) return std::string();
                 file(d / "cal.cal", older, 0644);
                 fs::create_hard_link(d / "cal.cal", d / "bench.cal");
                 return (d / "cal.cal").string();
             },
         .written = "bench.cal",
         .mode = 0644,
         .names = {"cal.cal", "bench.cal"},
         .error = ENOSPC,
         .inPlace = true,
         .unreserved = true,
         .failure = "Cannot save <file>: it has other names (hard links), which a new copy would "
                    "not have" +
                    unreservedText + "Disk full): it was left as it was",
         .how = {.refuseFallocate = true},
         .holds = older,
         .text = &longer,
         .needs = Needs::Mount,
         .keepsNames = true},
        {.what = "a folder that lets files be added, not removed: written in place, no temporary "
                 "left",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "a.s2p", "an older and longer text", 0644);
                 const int folder = ::open(d.c_str(), O_RDONLY | O_DIRECTORY);
                 int flags = 0;
                 const bool set =
                     ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_APPEND_FL, ::ioctl(folder, FS_IOC_SETFLAGS, &flags)) == 0;
                 const int err = errno;
                 ::close(folder);
                 if (set) return (d / "a.s2p").string();
                 unmakeable = std::string("making a folder append-only: ") + std::strerror(err);
                 return std::string();
             },
         .written = "a.s2p",
         .mode = 0644,
         .names = {"a.s2p"},
         .inPlace = true,
         .needs = Needs::Root,
         .appendOnly = true},
        {.what = "a name of a temporary's form is refused, nothing made",
         .setUp = [&](const fs::path& d) { return (d / ("report.cal" + random)).string(); },
         .written = "",
         .mode = 0,
         .names = {},
         .error = EINVAL,
         .refused = true,
         .failure = "Cannot save <file>: a name of that form is a save's temporary file, which "
                    "the next save there would remove",
         .temporaryName = true},
        {.what = "so is a link to one, the link kept",
         .setUp =
             [&](const fs::path& d) {
                 fs::create_symlink("report.cal" + random, d / "report.cal");
                 return (d / "report.cal").string();
             },
         .written = "",
         .mode = 0,
         .names = {"report.cal"},
         .error = EINVAL,
         .refused = true,
         .temporaryName = true},
        {.what = "one digit short of that form is a name like any other",
         .setUp =
             [&](const fs::path& d) {
                 return (d / ("report.cal" + random.substr(0, random.size() - 1))).string();
             },
         .written = "report.cal" + random.substr(0, random.size() - 1),
         .mode = created,
         .names = {"report.cal" + random.substr(0, random.size() - 1)}},
    };
    cases.insert(cases.end(), owners.begin(), owners.end());
    return cases;
}
const std::vector<SaveCase>& SaveCases() {
    static const std::vector<SaveCase> cases = MakeSaveCases();
    return cases;
}

class SavesKeepWhatTheFileWas : public SaveRow {
protected:
    void Undo(const fs::path& d) override {
        std::error_code ec;
        fs::permissions(d / "locked", fs::perms(0755), ec); // to be removed
        if (SaveCases()[GetParam()].appendOnly) SetAppendOnly(d, false);
    }
};

// Every way a save meets the path it is given: through links, keeping the
// file's mode, owner, group and access list, refusing what the user may not
// write or follow and what is not a plain file (a pipe, a device, a socket,
// a folder), in place where no temporary file may be made beside the file
// or given what the file has, failing with the old file kept where one
// cannot be made for want of room or descriptors or the text is over the
// file-size limit, and removing what interrupted saves of that file left
// there. Each case on the path beside the file and on the path in place.
TEST_P(SavesKeepWhatTheFileWas, AndLeaveNoTemporaries) {
    const bool root = ::geteuid() == 0;
    const SaveCase& c = SaveCases()[GetParam()];
    const std::string text = "! the new text\n1 2 3\n";
    SCOPED_TRACE(c.what);
    if (c.needs == Needs::Root && !root)
        GTEST_SKIP() << c.what << ": another user's files need root";
    const fs::path d = RowFolder();
    fs::create_directory(d);
    Made().unmakeable.clear();
    const std::string path = c.setUp(d);
    if (path.empty()) GTEST_SKIP() << c.what << ": " << Made().unmakeable;
    const std::string& saving = c.text ? *c.text : text;
    const bool link = fs::is_symlink(fs::symlink_status(path));
    SaveOutcome checked;
    SaveOutcome saved = SaveInChild(path, saving, c.how, &checked);
    EXPECT_EQ(saved.error, c.error) << std::strerror(saved.error);
    // The check made before a long gathering of text fails as the save
    // does, but where only writing finds it out: room, descriptors, size.
    const std::set<int> foundByWriting{ENOSPC, EDQUOT, EMFILE, ENFILE, EFBIG, EOPNOTSUPP};
    EXPECT_EQ(checked.error, foundByWriting.count(saved.error) ? 0 : saved.error)
        << std::strerror(checked.error);
    EXPECT_EQ(checked.refused, saved.refused);
    EXPECT_EQ(saved.refused, c.refused);
    EXPECT_EQ(saved.notPlain, c.notPlain);
    EXPECT_EQ(saved.inPlace, c.inPlace);
    EXPECT_EQ(saved.keepsOwner, c.keepsOwner);
    EXPECT_EQ(saved.unreserved, c.unreserved);
    EXPECT_EQ(saved.partial, c.partial);
    EXPECT_EQ(saved.keepsNames, c.keepsNames);
    EXPECT_EQ(saved.appendOnly, c.appendOnly);
    EXPECT_EQ(saved.temporaryName, c.temporaryName);
    if (c.notPlain != 0) {
        struct stat now{};
        EXPECT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & S_IFMT, c.notPlain);
    }
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(d))
        names.insert(e.path().lexically_relative(d).string());
    EXPECT_EQ(names, c.names);
    if (!c.written.empty()) {
        std::ifstream in(d / c.written, std::ios::binary);
        std::ostringstream got;
        got << in.rdbuf();
        const std::string& expected = c.holds.empty() ? saving : c.holds;
        EXPECT_TRUE(got.str() == expected)
            << got.str().size() << " bytes: " << got.str().substr(0, 40);
        EXPECT_EQ(fs::status(d / c.written).permissions(), fs::perms(c.mode));
        EXPECT_TRUE(AccessListOf(d / c.written) == c.acl);
        char origin[64] = {};
        const ssize_t size =
            ::getxattr((d / c.written).c_str(), "user.origin", origin, sizeof origin);
        EXPECT_EQ(std::string(origin, std::size_t(std::max<ssize_t>(size, 0))), c.userAttribute);
        struct stat now{};
        if (c.owner && ::stat((d / c.written).c_str(), &now) == 0) {
            EXPECT_EQ(now.st_uid, c.owner->first);
            EXPECT_EQ(now.st_gid, c.owner->second);
        }
    }
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), link);
    if (!c.failure.empty()) {
        saved.file = path;
        std::string failure = c.failure;
        if (const std::size_t at = failure.find("<file>"); at != std::string::npos)
            failure.replace(at, 6, path);
        if (const std::size_t at = failure.find("<folder>"); at != std::string::npos)
            failure.replace(at, 8, fs::path(path).parent_path().string());
        EXPECT_EQ(DescribeSaveFailure(saved), failure);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SavesKeepWhatTheFileWas,
                         ::testing::Range<std::size_t>(0, SaveCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return WhatName(SaveCases(), info.index);
                         });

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
            std::cout << "[  SKIPPED ] " << c.what << ": another user's files need root\n";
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
            const pid_t child = ::fork();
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

// Whether `now` is the start of `text` (nothing of it, or more) followed by
// zeros to its end, at least one: what a save in place cut short leaves.
bool StartThenZeros(const std::string& now, const std::string& text) {
    const std::size_t end = now.find_last_not_of('\0');
    const std::size_t start = end == std::string::npos ? 0 : end + 1;
    return start < now.size() && start <= text.size() && now.compare(0, start, text, 0, start) == 0;
}

// A save in place (of a file of two names) killed just before any one of
// its writes, cuts, flushes and reservations, including between any two
// pages of a long write: each name then shows the old text whole, the new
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.newer == older, false);
        int kept = 0, cut = 0, replaced = 0;
        for (long call = 1;; ++call) {
            SCOPED_TRACE("killed before call " + std::to_string(call));
            Write("cal.cal", older);
            fs::remove(Path("bench.cal"));
            fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
            const pid_t child = ::fork();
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
            ASSERT_LT(call, 1000) << "the save never ended";
        }
        std::cout << c.what << ", killed saves in place: " << kept << " left the old text, " << cut
                  << " a text cut short, " << replaced << " the new text\n";
        // Killed before its first change, during the clearing and the writing.
        EXPECT_GE(kept, 1);
        EXPECT_GE(cut, 4);
        EXPECT_EQ(Names(), (std::set<std::string>{"cal.cal", "bench.cal"}));
    }
}

// Runs `work` in a child process, as the user `user` (and the group of that
// number) where the tests run as root and `user` is given: answers the
// child's process id; it ends with what `work` answers.
pid_t InChildAs(std::optional<uid_t> user, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (user && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
        ::_exit(100);
    ::_exit(work());
}

// The same, as `nobody` where `asNobody`.
pid_t InChild(bool asNobody, const std::function<int()>& work) {
    return InChildAs(asNobody ? std::optional<uid_t>(65534) : std::nullopt, work);
}

int ExitOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Sets an environment variable for as long as it lives, then puts back what
// was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (was_)
            ::setenv(name_, was_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> was_;
};

// The names in `folder` and its subfolders (the user's own folders for
// copies in a temporary folder among them) that end as a copy of a text
// before a save does, relative to `folder`.
std::set<std::string> CopiesIn(const fs::path& folder) {
    std::set<std::string> copies;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 12 && name.compare(name.size() - 12, 12, ".before-save") == 0)
            copies.insert(it->path().lexically_relative(folder).string());
    }
    return copies;
}

// The folder a copy is in, as a case names it: its own folder, or for one in
// a folder of the user's own in a temporary folder ("vesk-before-save-" and
// six characters, 0700, the user's), that temporary folder.
fs::path CopyFolderOf(const std::string& copy, uid_t user) {
    const fs::path folder = fs::path(copy).parent_path();
    const std::string name = folder.filename().string();
    struct stat st{};
    if (name.size() == 23 && name.rfind("vesk-before-save-", 0) == 0 &&
        ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user &&
        (st.st_mode & 07777) == 0700)
        return folder.parent_path();
    return folder;
}

// The name of the copy of the text of `file` (its whole path, links
// resolved) in the home or the temporary folder: its name (short here), the
// FNV-1a hash of the path as 16 hexadecimal digits, ".before-save".
std::string CompactCopyName(const std::string& file) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : file) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return fs::path(file).filename().string() + "." + digits + ".before-save";
}

// The old text of the file of a row below and the new one saved over it:
// 20,000 and 30,000 bytes of lines of comma-separated values.
struct CopyTexts {
    std::string older, newer;
};
const CopyTexts& Texts() {
    static const CopyTexts texts = [] {
        CopyTexts t;
        for (int line = 0; t.older.size() < 20000; ++line)
            t.older += "\"old\"," + std::to_string(line) + "\r\n";
        for (int line = 0; t.newer.size() < 30000; ++line)
            t.newer += "\"new\"," + std::to_string(line) + "\r\n";
        return t;
    }();
    return texts;
}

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
    if (saved.empty()) GTEST_SKIP() << c.what << ": " << Made().unmakeable;
    const bool noRoom = !c.failure.empty();
    // The places this case gives the save, and the loads after it.
    const bool onTheDisk = fs::exists(d / "files" / "home");
    const fs::path home = onTheDisk ? d / "files" / "home" : d / "home";
    const fs::path temp = onTheDisk ? d / "files" / "tmp" : d / "tmp";
    const std::set<std::string> planted = CopiesIn(saved.parent_path()),
                                plantedTemp = CopiesIn(temp);
    const ScopedVariable homeVariable("HOME", home.string());
    const ScopedVariable tempVariable("TMPDIR", temp.string());
    auto save = [&](long killAt) {
        return InChild(c.asNobody, [&] {
            test::KillAtFileCall(killAt);
            const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
            test::KillAtFileCall(0);
            if (out.error == 0) return out.inPlace ? 0 : 1;
            std::string failure = DescribeSaveFailure(out);
            failure.replace(failure.find(saved.string()), saved.string().size(), "<file>");
            for (std::size_t at; (at = failure.find(d.string())) != std::string::npos;)
                failure.replace(at, d.string().size(), "<d>");
            return failure == c.failure && out.uncopied ? 2 : 3;
        });
    };
    int cut = 0;
    for (long call = 1;; ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call));
        const int exit = ExitOf(save(call));
        std::ifstream in(saved, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        if (noRoom) {
            // Killed while a copy is made, or failed for want of room.
            EXPECT_TRUE(exit == 2 || exit == 200 + SIGKILL) << exit;
            EXPECT_TRUE(now == older);
            if (exit != 200 + SIGKILL) break;
            ASSERT_LT(call, 500) << "the save never ended";
            continue;
        }
        if (exit == 0) {
            EXPECT_TRUE(now == newer);
            break;
        }
        ASSERT_EQ(exit, 200 + SIGKILL);
        if (now != older && now != newer) {
            ++cut;
            const std::string copy = BeforeSaveCopy(saved.string());
            EXPECT_EQ(CopyFolderOf(copy, c.asNobody ? nobody : 0), d / c.copyIn);
            std::ifstream kept(copy, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == older);
        }
        // Back to the old text, for the next kill: the copy goes.
        std::ofstream(saved, std::ios::binary | std::ios::in) << older;
        fs::resize_file(saved, older.size());
        ASSERT_EQ(ExitOf(save(0)), 0);
        std::ofstream(saved, std::ios::binary | std::ios::in) << older;
        fs::resize_file(saved, older.size());
        ASSERT_LT(call, 500) << "the save never ended";
    }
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
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(2);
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
            std::cout << "[  SKIPPED ] " << c.what << ": " << std::strerror(errno) << "\n";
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

// A copy at the name beside the file that this user may not remove, the
// file's owner's in a shared folder with the sticky bit (one an earlier save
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
        ASSERT_EQ(::chown(saved.c_str(), owner, owner), 0);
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
        auto save = [&](long killAt) {
            return ExitOf(InChild(true, [&] {
                test::KillAtFileCall(killAt);
                const SaveOutcome out = ReplaceFileContents(saved.string(), saving);
                test::KillAtFileCall(0);
                return out.error == 0 && out.inPlace ? 0 : 1;
            }));
        };
        bool cut = false;
        for (long call = 1; call < 200 && !cut; ++call) {
            SCOPED_TRACE("killed before call " + std::to_string(call));
            std::ofstream(saved, std::ios::binary | std::ios::in) << before;
            fs::resize_file(saved, before.size());
            for (const std::string& name : CopiesIn(home))
                fs::remove(home / name);
            if (save(call) == 0) break;
            if (now() == before || now() == saving) continue;
            cut = true;
            EXPECT_EQ(namesTheUsersCopy(), 0);
            // The next save cut short at the same call takes up from the same copy.
            EXPECT_EQ(save(call), 200 + SIGKILL);
            EXPECT_TRUE(now() != before && now() != saving);
            EXPECT_EQ(namesTheUsersCopy(), 0);
            EXPECT_EQ(save(0), 0);
            EXPECT_TRUE(now() == saving);
        }
        EXPECT_TRUE(cut) << "no kill cut the save short";
        EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
        std::ifstream kept(left, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == c.left);
    }
}

// Saves in place cut short while they clear the old text, one after another
// under different home folders (sudo, a cron job, a service), each its own
// user's process: the first copies the whole old text into its home; the
// later ones find the file holding zeros and no whole copy of it, make none
// (and keep none holding zeros, as an earlier version made one), name none
// and go on, so a whole save under any of them ends it. Under the first
// home the copy named holds the old text byte for byte, and a whole save
// there removes it.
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
    auto save = [&](const fs::path& home, long killAt) {
        const ScopedVariable homeVariable("HOME", home.string());
        return ExitOf(InChild(true, [&] {
            test::KillAtFileCall(killAt);
            const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
            test::KillAtFileCall(0);
            return out.error == 0 && out.inPlace ? 0 : 1;
        }));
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
    // The first, killed at the first call that leaves the file neither text.
    std::string cut;
    for (long call = 1; cut.empty() && call < 2000; ++call) {
        put(older);
        ASSERT_EQ(save(homes[0], call), 200 + SIGKILL) << "killed before call " << call;
        if (now() != older) cut = now();
    }
    ASSERT_TRUE(StartThenZeros(cut, older) || StartThenZeros(cut, newer));
    const std::set<std::string> first = CopiesIn(homes[0]);
    ASSERT_EQ(first.size(), 1u);
    const fs::path copy = homes[0] / *first.begin();
    const std::string named = "; the text before the save is in " + copy.string();
    EXPECT_EQ(note(homes[0]), named);
    // What an earlier version made under the second home: a copy of the text cut short.
    std::ofstream(homes[1] / copy.filename(), std::ios::binary) << cut;
    ASSERT_EQ(::chown((homes[1] / copy.filename()).c_str(), nobody, nobody), 0);
    for (const fs::path& home : {homes[1], homes[2]}) {
        SCOPED_TRACE(home.string());
        int kills = 0;
        for (long call = 1;; ++call) {
            SCOPED_TRACE("killed before call " + std::to_string(call));
            put(cut);
            if (save(home, call) == 0) break;
            ++kills;
            EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
            if (now() != newer) {
                EXPECT_EQ(note(home), "<none>");
                EXPECT_EQ(note(homes[0]), named);
            }
            ASSERT_LT(call, 2000) << "the save never ended";
        }
        EXPECT_GE(kills, 2);
        EXPECT_TRUE(now() == newer);
        EXPECT_EQ(CopiesIn(home), std::set<std::string>{});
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

// A file of a copy's name that no save made ("notes" of the user's own, the
// file's own backup by that name) stays byte for byte through every save of
// the file: a new file, one replaced beside it, one saved in place, one cut
// short, and saves in place killed at each call; and no load names it. The
// copy those saves make goes elsewhere (the home folder), is named while the
// file is cut short and goes once it is whole. A copy an earlier version
// left by the plain name, of the text before a save it cut short, is still
// named, and a whole save in place removes it.
TEST_F(SaveFolder, AFileOfACopysNameThatNoSaveMadeIsLeftAndNeverNamed) {
    const std::string older = CalLines("old", 3000), newer = CalLines("new", 2000);
    const std::size_t firstLine = older.find('\n') + 1;
    const std::string cut = older.substr(0, firstLine) + std::string(8192, '\0');
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    const ScopedVariable homeVariable("HOME", (dir / "home").string());
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    const std::string copyName = Path("cal.cal.before-save");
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
    for (long call = 1;; ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call));
        fs::remove(Path("bench.cal"));
        twoNames(older)();
        Write("cal.cal.before-save", "notes\n");
        const int exit = ExitOf(InChild(false, [&] {
            test::KillAtFileCall(call);
            const SaveOutcome out = ReplaceFileContents(Path("cal.cal"), newer);
            test::KillAtFileCall(0);
            return out.error == 0 && out.inPlace ? 0 : 1;
        }));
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
        if (exit == 0) break;
        ASSERT_LT(call, 1000) << "the save never ended";
    }
    EXPECT_GE(cuts, 3);
    // An earlier version's copy by the plain name, of the text its save cut
    // short: named, and gone once a save in place makes the file whole.
    fs::remove(Path("bench.cal"));
    twoNames(older.substr(0, firstLine) + std::string(8192, '\0') +
             older.substr(firstLine + 8192))();
    Write("cal.cal.before-save", older);
    EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), copyName);
    EXPECT_EQ(BeforeSaveCopy(Path("bench.cal")), copyName);
    const SaveOutcome whole = ReplaceFileContents(Path("cal.cal"), newer);
    EXPECT_EQ(whole.error, 0);
    EXPECT_TRUE(whole.inPlace);
    EXPECT_EQ(Names(), (std::set<std::string>{"cal.cal", "bench.cal", "home", "tmp"}));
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
        for (long call = 1;; call += call < 8 ? 1 : 9) {
            SCOPED_TRACE("killed before call " + std::to_string(call));
            fs::remove(Path("bench.cal"));
            Write("cal.cal", was);
            fs::create_hard_link(Path("cal.cal"), Path("bench.cal"));
            const int exit = ExitOf(InChild(false, [&] {
                test::KillAtFileCall(call);
                const SaveOutcome out = ReplaceFileContents(Path("cal.cal"), newer);
                test::KillAtFileCall(0);
                return out.error == 0 && out.inPlace ? 0 : 1;
            }));
            const std::string now = Read("cal.cal");
            // Still copying: the file as it was, a part of a copy under way.
            if (now == was && exit != 0) ++copying;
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
            if (exit == 0) break;
            ASSERT_LT(call, 2000) << "the save never ended";
        }
        // Killed between the pages of the copy.
        EXPECT_GE(copying, 10);
    }
    // An earlier version's part of a copy of the file's own start.
    Write("cal.cal", cut);
    Write("cal.cal.before-save", cut.substr(0, 100000));
    EXPECT_EQ(BeforeSaveCopy(Path("cal.cal")), "");
}

// One file others may write, in a folder they may not (so saved in place),
// saved by two users each under a home folder of their own, each save
// killed in turn. A load names only the copy of the text the save it cut
// short was replacing: after the first user's save is cut short and the
// second user's save of the file ends whole, a save of the second user cut
// short (at any of several moments) leaves the first user's copy, two saves
// old, unnamed, and the second user's named, holding the text it replaced.
// With no whole save between them (the second save cut short too, on the
// file cut short), the first user's copy is still the one named.
TEST_F(SaveFolder, ASharedFileNamesOnlyTheCopyOfTheTextItsCutSaveReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users' saves need root";
    const uid_t first = 65534, second = 1234;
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
    auto save = [&](int who, const std::string& text, long killAt) {
        const ScopedVariable homeVariable("HOME", homes[who].string());
        return ExitOf(InChildAs(who ? second : first, [&] {
            test::KillAtFileCall(killAt);
            const SaveOutcome out = ReplaceFileContents(saved.string(), text);
            test::KillAtFileCall(0);
            return out.error == 0 && out.inPlace ? 0 : 1;
        }));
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
        ASSERT_EQ(::chmod(saved.c_str(), 0666), 0);
    };
    // The first user's save of texts[1] cut short: answers whether it was.
    auto cutFirst = [&] {
        for (long call = 1; call < 500; ++call) {
            fresh();
            if (save(0, texts[1], call) != 200 + SIGKILL) return false;
            if (now() != texts[0] && now() != texts[1]) return true;
        }
        return false;
    };
    int cuts = 0;
    for (long call = 1;; ++call) {
        SCOPED_TRACE("the second user's save killed before call " + std::to_string(call));
        ASSERT_TRUE(cutFirst());
        EXPECT_EQ(named(0), 1);
        ASSERT_EQ(save(1, texts[2], 0), 0);
        ASSERT_TRUE(now() == texts[2]);
        const int exit = save(1, texts[3], call);
        if (now() != texts[2] && now() != texts[3]) {
            ++cuts;
            EXPECT_EQ(named(0), 0);
            EXPECT_EQ(named(1), 3);
        }
        if (exit == 0) break;
        ASSERT_LT(call, 1000) << "the save never ended";
    }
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.names[0], texts[0]);
        ::chmod(Path(c.names[0]).c_str(), 0666);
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

// A flag and a count that several processes share (a mapping that fork
// keeps shared), gone with the guard.
struct SharedCounts {
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> value[4]{};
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
// write and flush 500 ms), each by a name of its own, while six others load
// it now and then: each save holds the file longer than kFileTurnWait for
// its copy, its clearing, its writing and its flushes, and the kernel keeps
// no order among those waiting, so a waiter may sit through several of the
// others' turns. Yet no save and no load fails, as the holder's work on the
// file moves on all the while. The file is small: a load changes nothing a
// waiter sees, and a large one (16 MB) took a loaded machine's
// ThreadSanitizer build longer than kFileTurnWait to read.
TEST_F(SaveFolder, SavesBackToBackFailNoWaiterWhileTheirWorkMovesOn) {
    const std::string texts[2] = {std::string(64 << 10, 'a'), std::string(48 << 10, 'b')};
    const std::string names[2] = {"cal.cal", "bench.cal"};
    Write(names[0], texts[0]);
    ::chmod(Path(names[0]).c_str(), 0666);
    fs::create_hard_link(Path(names[0]), Path(names[1])); // saved in place
    fs::permissions(dir, fs::perms(0755));
    SharedPage shared;
    ASSERT_TRUE(shared.Ok());
    constexpr int kSaves = 2, kLoaders = 6;
    // Each child's exit: its failed saves or loads (at most 90), 99 where
    // it did none.
    auto saver = [&](int which) {
        return InChild(true, [&, which] {
            test::SlowFileCalls(std::chrono::milliseconds(500));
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
                if (got.error != 0 || (text != texts[0] && text != texts[1])) ++failed;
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
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!shared->done && std::chrono::steady_clock::now() < until) {
                const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
                if (fd.get() < 0) return 1;
                const int got = AwaitFileTurn(fd.get(), LOCK_SH, path, {});
                if (got != 0 && got != EWOULDBLOCK) return 1;
                if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return 0;
        });
    };
    std::vector<pid_t> loaders;
    for (int which = 0; which < kLoaders; ++which)
        loaders.push_back(loader(which));
    // The loads under way before the save asks.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const SaveOutcome out = ReplaceFileContents(Path("bench.cal"), "the new text\n");
    shared->done = true;
    for (const pid_t child : loaders)
        EXPECT_EQ(ExitOf(child), 0);
    EXPECT_EQ(out.error, 0) << DescribeSaveFailure(out);
    EXPECT_TRUE(out.inPlace);
    EXPECT_EQ(Read("cal.cal"), "the new text\n");
}

// Another program holds the file, as a save in place under way holds it, and
// its work moves on, seen in one of the places a waiter looks at: a load and
// a save in place waiting for it wait on past kFileTurnWait, and have their
// turn once it lets go. One that then keeps the file without a change makes
// them fail kFileTurnWait after its last change, not before, and by
// themselves.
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
    const auto moving = kFileTurnWait + std::chrono::seconds(1);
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
        {"the file growing, then held unchanged", [&] { return path; }, true,
         std::chrono::milliseconds(1500), true},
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
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const std::string page(c.append ? 4096 : held.size(), char('a' + round % 26));
            ASSERT_EQ(c.append ? ::write(to, page.data(), page.size())
                               : ::pwrite(to, page.data(), page.size(), 0),
                      ssize_t(page.size()));
            lastChange = Clock::now();
        }
        ::close(to);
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
            } else {
                EXPECT_EQ(shared->value[which], 0);
                EXPECT_GE(answered - start, kFileTurnWait);
            }
        }
    }
}

// A name another program makes a link, a pipe or a folder while a save runs,
// between the save's look at it and its use of it: the save says the name
// was replaced and writes nothing, neither at the name nor where it leads.
TEST_F(SaveFolder, ANameReplacedDuringASaveIsSaidSoAndNothingIsWritten) {
    struct Case {
        const char* what;
        const char* saved; // the name saved by
        const char* call;  // the path call before which the name is replaced
        long nth;
        std::function<void(const fs::path&)> replace; // what is put at the name
    };
    const auto link = [](const fs::path& at) {
        fs::create_symlink("target.txt", at.string() + ".new");
        fs::rename(at.string() + ".new", at);
    };
    const Case cases[] = {
        {"a link made a file while it is followed", "link.cal", "readlink", 1,
         [](const fs::path& at) {
             std::ofstream(at.string() + ".new") << "another file";
             fs::rename(at.string() + ".new", at);
         }},
        {"a file made a link once the links are followed", "cal.cal", "lstat", 2, link},
        {"a file of two names made a link before it is opened", "cal.cal", "open", 1, link},
        {"a file of two names made a named pipe before it is opened", "cal.cal", "open", 1,
         [](const fs::path& at) {
             ASSERT_EQ(::mkfifo((at.string() + ".new").c_str(), 0600), 0);
             fs::rename(at.string() + ".new", at);
         }},
        {"a file of two names made a folder before it is opened", "cal.cal", "open", 1,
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
        test::BeforePathCall(c.call, c.nth, [&] { c.replace(at); });
        const SaveOutcome saved = ReplaceFileContents(at.string(), "new text");
        ASSERT_TRUE(test::PathCallStepRan());
        EXPECT_TRUE(saved.replaced);
        EXPECT_FALSE(saved.partial);
        EXPECT_EQ(DescribeSaveFailure(saved),
                  "Cannot save " + at.string() +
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
                  "Cannot write " + path + ": " + std::strerror(ECANCELED));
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
    // them answer.
    EXPECT_GE(waited, kFileTurnWait);
    EXPECT_EQ(saved.error, EWOULDBLOCK);
    EXPECT_TRUE(saved.busy && saved.inPlace && !saved.partial);
    EXPECT_EQ(DescribeSaveFailure(saved),
              "Cannot save " + path + ": it is in use by another program");
    EXPECT_EQ(read.error, EWOULDBLOCK);
    EXPECT_TRUE(read.busy);
    EXPECT_EQ(DescribeReadFailure(path, read),
              "Cannot read " + path + ": it is in use by another program");
    EXPECT_EQ(Read("cal.cal"), "the held text");
    // The turn given back, both go on.
    ::close(held);
    EXPECT_EQ(ReplaceFileContents(path, "new").error, 0);
    EXPECT_EQ(ReadFileContents(Path("bench.cal"), text, 1 << 20).error, 0);
    EXPECT_EQ(text, "new");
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
    EXPECT_EQ(DescribeSaveFailure(saved),
              "Cannot save " + path + ": it is in use by another program");
    EXPECT_EQ(Read("cal.cal"), "the read text");
    ::close(held);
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
        const pid_t child = ::fork();
        if (child == 0) {
            const int ownNamespace = ::unshare(CLONE_NEWPID) == 0;
            const pid_t saver = ::fork();
            if (saver == 0) {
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

TEST(FileValues, WritersKeepNumbersWithinWhatReadersAccept) {
    const double dmax = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FileDouble(dmax), kFileDoubleLimit);
    EXPECT_EQ(FileDouble(-inf), -kFileDoubleLimit);
    EXPECT_EQ(FileDouble(nan), 0);
    for (double v : {0.0, -0.0, DBL_MIN, 4.9e-324, -1e30, 123.5})
        EXPECT_EQ(FileDouble(v), v);
    EXPECT_TRUE(std::signbit(FileDouble(-0.0)));
    EXPECT_EQ(FileSingle(FLT_MAX), float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(-std::numeric_limits<float>::infinity()), -float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    for (float v : {0.0f, FLT_MIN, 1.4e-45f, -2.5f})
        EXPECT_EQ(FileSingle(v), v);
    EXPECT_TRUE(SaneDouble(FileDouble(dmax)));
    EXPECT_TRUE(SaneSingle(FileSingle(FLT_MAX)));
    EXPECT_FALSE(SaneDouble(nan));
    EXPECT_FALSE(SaneSingle(std::numeric_limits<float>::quiet_NaN()));
}

TEST(FileValues, TablesRiseByAtLeastOneHertzOnceTheyHoldData) {
    using Table = std::array<StandardTableRow, kStandardTableRows>;
    Table good{};
    for (int r = 0; r < kStandardTableRows; ++r)
        good[r] = {300e3 + 30e6 * r, 0.5f, -0.5f};
    EXPECT_TRUE(SaneTable(good));
    EXPECT_TRUE(SaneTable(Table{})); // never filled
    struct Case {
        const char* what;
        int row;
        double freq;
        float re;
    };
    const Case cases[] = {
        {"equal rows", 7, good[6].Freq, 0.5f},
        {"falling rows", 7, good[6].Freq - 1, 0.5f},
        {"half a hertz apart", 7, good[6].Freq + 0.5, 0.5f},
        {"1e303 MHz in hertz", 200, std::numeric_limits<double>::infinity(), 0.5f},
        {"1e293 MHz", 200, 1e299, 0.5f},
        {"beyond 1 THz", 200, 1.1e12, 0.5f},
        {"a negative frequency", 0, -1, 0.5f},
        {"a value beyond the single limit", 3, good[3].Freq, 1e20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = good;
        t[c.row].Freq = c.freq;
        t[c.row].Re = c.re;
        EXPECT_FALSE(SaneTable(t));
    }
    Table nearZero = good;
    nearZero[0].Freq = 0;
    nearZero[1].Freq = 1e-300; // two rows 1e-300 Hz apart
    EXPECT_FALSE(SaneTable(nearZero));
    std::array<ThruTableRow, kStandardTableRows> thru{};
    EXPECT_TRUE(SaneTable(thru));
    thru[0].Freq = 1e6;
    EXPECT_FALSE(SaneTable(thru)); // data in the first row only: the next rows fall
}

} // namespace
} // namespace vesk
