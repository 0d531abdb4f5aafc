#pragma once

// What the tests of saving share: a folder of its own for each test, a save
// or other work run in a child process (as another user where the tests run
// as root), the rows of a table of cases each in a folder of its own, and
// what tells the copies of a text before a save.

#include "core/Clock.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/OpenFile.h"
#include "support/FileCalls.h"
#include "support/Leftovers.h"
#include "support/RowNames.h"
#include "support/TempRoot.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <optional>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk::test {

namespace fs = std::filesystem;

// The longest a wait for a file's turn may take, once its holder lets go or
// once kFileTurnWait has passed without a change, on a loaded machine
// (beside a parallel build, under a sanitizer): several times the bound, so
// that a wait that gives up far later than promised fails.
inline constexpr std::chrono::milliseconds kLoadedTurnWait = 4 * kFileTurnWait;

// The wait for a held file the tests of waits that move on or give up set
// (`ShortTurnWait`), a third of the program's, so that each case takes a
// second or two instead of several; the holders' steps in them are scaled
// to it. The program's own 3 s is kept by the tests of a wait's bound.
inline constexpr std::chrono::milliseconds kShortTurnWait{1000};
inline constexpr std::chrono::milliseconds kLoadedShortTurnWait = 4 * kShortTurnWait;

// Sets this process's wait for a held file (and its children's, forked
// meanwhile) to kShortTurnWait for as long as it lives.
class ShortTurnWait {
public:
    ShortTurnWait() { SetFileTurnWaitForTests(kShortTurnWait); }
    ~ShortTurnWait() { SetFileTurnWaitForTests(kFileTurnWait); }
    ShortTurnWait(const ShortTurnWait&) = delete;
    ShortTurnWait& operator=(const ShortTurnWait&) = delete;
};

// A clock on which the holders' steps happen at the times a test set: each
// pause of a wait moves it on at once, taking first every step due by then
// at its own time. Set for this process's waits while it lives.
class StepClock final : public Clock {
public:
    StepClock() { SetFileTurnClockForTests(this); }
    ~StepClock() override { SetFileTurnClockForTests(nullptr); }
    StepClock(const StepClock&) = delete;
    StepClock& operator=(const StepClock&) = delete;

    std::int64_t NowMs() override { return now_; }
    void WaitUntilMs(std::int64_t ms) override {
        for (;;) {
            Step* due = nullptr;
            for (Step& step : steps_)
                if (step.next <= ms && step.next <= step.until && (!due || step.next < due->next))
                    due = &step;
            if (due == nullptr) break;
            now_ = std::max(now_, due->next);
            due->next += due->every;
            due->work(now_);
        }
        now_ = std::max(now_, ms);
    }
    // `work` at `from` ms of this clock, then every `every` ms up to `until`.
    void Every(std::int64_t from, std::int64_t every, std::int64_t until,
               std::function<void(std::int64_t)> work) {
        steps_.push_back({from, every, until, std::move(work)});
    }

private:
    struct Step {
        std::int64_t next, every, until;
        std::function<void(std::int64_t)> work;
    };
    std::int64_t now_ = 0;
    std::vector<Step> steps_;
};

// How a failed wait names a holder of the file: "process 1234 of user
// nobody", a user without a name by its number.
inline std::string HolderWords(pid_t pid, uid_t user) {
    const passwd* entry = ::getpwuid(user);
    return "process " + std::to_string(pid) + " of user " +
           (entry != nullptr ? std::string(entry->pw_name) : std::to_string(user));
}

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A name of its own even in a folder shared with other users (/tmp
        // as root), where another could have planted a link at a name known
        // in advance; open to others as a folder made with the umask is.
        std::string name =
            (TestTempRoot() / ("vesk_filereplace_test_" + std::to_string(::getpid()) + "_XXXXXX"))
                .string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << "no temporary folder " << name;
        dir = name;
        RemoveWhenKilled(dir.string());
        const mode_t mask = ::umask(0);
        ::umask(mask);
        fs::permissions(dir, fs::perms(0777 & ~mask));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
        Forget(dir.string());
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
inline SaveOutcome SaveInChild(const std::string& path, const std::string& text,
                               const ChildSave& how, SaveOutcome* checked = nullptr) {
    SaveOutcome saved;
    int fds[2];
    if (::pipe(fds) != 0) {
        saved.error = errno;
        return saved;
    }
    constexpr int kFields = 16;
    const pid_t child = ForkTied();
    if (child == 0) {
        ::close(fds[0]);
        if (how.watchdog != 0) {
            std::signal(SIGALRM, SIG_DFL);
            ::alarm(how.watchdog);
        }
        // Root's own groups go too: the user is in its own group alone.
        if (how.asUser && ::geteuid() == 0 && !BecomeNobody()) ::_exit(1);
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
        const int answer[kFields] = {
            saved.error,         saved.refused,     int(saved.notPlain),  saved.inPlace,
            saved.keepsOwner,    saved.inPlaceFor,  saved.unreserved,     saved.partial,
            check.error,         check.refused,     saved.keepsNames,     saved.appendOnly,
            saved.temporaryName, saved.foreignLink, int(saved.linkOwner), saved.beyondLinkOwner};
        // Where a refused link leads (its text, and the path a relative one
        // leads to), where it is if a folder on the way, and what it would
        // have written, follow the numbers, a zero byte (which no path
        // holds) between each.
        const std::string links =
            saved.linkTo + '\0' + saved.linkLeads + '\0' + saved.linkAt + '\0' + saved.linkWrites;
        const bool sent = ::write(fds[1], answer, sizeof answer) == ssize_t(sizeof answer) &&
                          ::write(fds[1], links.data(), links.size()) == ssize_t(links.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    int answer[kFields] = {-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0};
    const bool got = ::read(fds[0], answer, sizeof answer) == ssize_t(sizeof answer);
    char buffer[256];
    for (ssize_t n; got && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        saved.linkTo.append(buffer, std::size_t(n));
    ::close(fds[0]);
    {
        // Split back in order: text, leads, at, writes.
        std::vector<std::string> fields(1);
        for (const char c : saved.linkTo) {
            if (c == '\0')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        fields.resize(4);
        saved.linkTo = fields[0];
        saved.linkLeads = fields[1];
        saved.linkAt = fields[2];
        saved.linkWrites = fields[3];
    }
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
    saved.foreignLink = answer[13] != 0;
    saved.linkOwner = uid_t(answer[14]);
    saved.beyondLinkOwner = answer[15] != 0;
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

inline std::string AccessListBytes(std::initializer_list<AclEntry> entries) {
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
inline std::string AccessListOf(const std::string& path) {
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

inline RowMade& Made() {
    static RowMade made;
    return made;
}

inline void Unmount(RowMade& made) {
    for (const fs::path& m : made.mounted)
        ::umount2(m.c_str(), MNT_DETACH);
    made.mounted.clear();
}

// A file system of `type` ("tmpfs", "ramfs") mounted on `at` (made first)
// while it lives, unmounted with `Made()`'s others; `why` says why it could
// not be, where not.
struct MountedFileSystem {
    MountedFileSystem(const fs::path& at, const char* type) {
        fs::create_directories(at);
        ok = ::mount(type, at.c_str(), type, 0, "mode=0755") == 0;
        if (!ok)
            why = std::string("mounting a ") + type + ": " + std::strerror(errno);
        else
            Made().mounted.push_back(at);
    }
    ~MountedFileSystem() { Unmount(Made()); }
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;
    bool ok = false;
    std::string why;
};

// For a round of a test on the file system `system` ("" for the test's
// own, else "tmpfs", "ramfs"): the folder `at`, made, with such a file
// system mounted on it in `mounted` where one is asked for. Where it cannot
// be (as a plain user, or refused) it says why the round is not tried and
// answers false.
inline bool RoundFolder(std::optional<MountedFileSystem>& mounted, const fs::path& at,
                        const char* system) {
    if (system[0] != '\0') {
        if (::geteuid() != 0) {
            std::printf("not tried on a %s: mounting one needs root\n", system);
            return false;
        }
        mounted.emplace(at, system);
        if (!mounted->ok) {
            std::printf("not tried: %s\n", mounted->why.c_str());
            return false;
        }
    }
    fs::create_directories(at);
    return true;
}

// Sets or clears the flag of a folder that lets files be added, not removed:
// answers whether it could.
inline bool SetAppendOnly(const fs::path& p, bool set) {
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

// Runs `work` in a child process, as the user `user` (and the group of that
// number) where the tests run as root and `user` is given: answers the
// child's process id; it ends with what `work` answers, or with its test.
inline pid_t InChildAs(std::optional<uid_t> user, const std::function<int()>& work) {
    const pid_t child = ForkTied();
    if (child != 0) return child;
    if (user && ::geteuid() == 0 && !BecomeUser(*user)) ::_exit(100);
    ::_exit(work());
}

// The same, as `nobody` where `asNobody`.
inline pid_t InChild(bool asNobody, const std::function<int()>& work) {
    return InChildAs(asNobody ? std::optional<uid_t>(65534) : std::nullopt, work);
}

inline int ExitOf(pid_t child) {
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
inline std::set<std::string> CopiesIn(const fs::path& folder) {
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
inline fs::path CopyFolderOf(const std::string& copy, uid_t user) {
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
inline std::string CompactCopyName(const std::string& file) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : file) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return fs::path(file).filename().string() + "." + digits + ".before-save";
}

// Whether `now` is the start of `text` (nothing of it, or more) followed by
// zeros to its end, at least one: what a save in place cut short leaves.
inline bool StartThenZeros(const std::string& now, const std::string& text) {
    const std::size_t end = now.find_last_not_of('\0');
    const std::size_t start = end == std::string::npos ? 0 : end + 1;
    return start < now.size() && start <= text.size() && now.compare(0, start, text, 0, start) == 0;
}

// The old text of a file of the copies' tests and the new one saved over it:
// 20,000 and 30,000 bytes of lines of comma-separated values, after a
// calibration file's first line.
struct CopyTexts {
    std::string older, newer;
};

inline const CopyTexts& Texts() {
    static const CopyTexts texts = [] {
        // Both begin as a calibration file does, by which a save knows its
        // copies of either for the file's kind.
        CopyTexts t{"\"calfile04\"\r\n", "\"calfile04\"\r\n"};
        for (int line = 0; t.older.size() < 20000; ++line)
            t.older += "\"old\"," + std::to_string(line) + "\r\n";
        for (int line = 0; t.newer.size() < 30000; ++line)
            t.newer += "\"new\"," + std::to_string(line) + "\r\n";
        return t;
    }();
    return texts;
}

} // namespace vesk::test
