// A save's temporaries (the new text beside the file, the copy of the old
// text under its temporary name) as others see them: no user the file keeps
// out may open one at any moment, and one its folder no longer lets go is
// named.

#include "SaveFixtures.h"

#include "support/FileCalls.h"
#include "support/KillAtEveryCall.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A step this process runs before each of its flock calls while armed: a
// save locks each temporary it makes right after it creates it, before it
// gives it any access or writes a byte, so the step sees each as it is at
// its creation, and again at each later lock.
std::atomic<bool> flockStepArmed{false};
std::function<void()> flockStep;

} // namespace

// The call of acl_get_entry (from 1, counted from when it is set) that
// fails with EINVAL, as on a list the library finds damaged; 0 none.
std::atomic<int> aclEntryFailsAt{0};

extern "C" int acl_get_entry(acl_t list, int which, acl_entry_t* entry) {
    using Fn = int (*)(acl_t, int, acl_entry_t*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "acl_get_entry"));
    if (aclEntryFailsAt > 0 && --aclEntryFailsAt == 0) {
        errno = EINVAL;
        return -1;
    }
    return real(list, which, entry);
}

extern "C" int flock(int fd, int operation) {
    using Fn = int (*)(int, int);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "flock"));
    if (flockStepArmed.exchange(false)) {
        flockStep();
        flockStepArmed = true;
    }
    return real(fd, operation);
}

namespace vesk {
namespace {

using test::ExitOf;
using test::ForkTied;
using test::Made;
using test::SaveFolder;
using test::ScopedVariable;
namespace fs = std::filesystem;

constexpr uid_t kOwner = 65534;   // the file's owner, who saves it
constexpr uid_t kOutsider = 1234; // a user the file keeps out
constexpr gid_t kOwnersGroup = 65534;

// A process of the outsider that tries to open, for reading, each path the
// test hands it through a pipe and answers 'o' where it could, 'n' where
// not, until the pipe is closed.
class Outsider {
public:
    Outsider() {
        int ask[2], answer[2];
        if (::pipe(ask) != 0 || ::pipe(answer) != 0) return;
        pid_ = ForkTied();
        if (pid_ == 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            if (!test::BecomeUser(kOutsider)) ::_exit(100);
            char path[4096];
            for (std::size_t size = 0; ::read(ask[0], &size, sizeof size) == sizeof size;) {
                if (size >= sizeof path || ::read(ask[0], path, size) != ssize_t(size)) break;
                path[size] = '\0';
                const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                const char said = fd >= 0 ? 'o' : 'n';
                if (fd >= 0) ::close(fd);
                if (::write(answer[1], &said, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        ask_ = ask[1];
        answer_ = answer[0];
    }
    ~Outsider() {
        if (ask_ >= 0) ::close(ask_);
        if (answer_ >= 0) ::close(answer_);
        if (pid_ > 0) ExitOf(pid_);
    }
    Outsider(const Outsider&) = delete;
    Outsider& operator=(const Outsider&) = delete;

    // Whether the outsider could open `path` (from any process that has
    // this object, a save's child among them).
    bool Opens(const std::string& path) const {
        const std::size_t size = path.size();
        char said = 0;
        return ::write(ask_, &size, sizeof size) == sizeof size &&
               ::write(ask_, path.data(), size) == ssize_t(size) &&
               ::read(answer_, &said, 1) == 1 && said == 'o';
    }

private:
    pid_t pid_ = -1;
    int ask_ = -1, answer_ = -1;
};

// The save's temporaries in `folders`: the names of the form of a save's
// temporary files, whatever file they are of.
std::vector<std::string> TemporariesIn(const std::vector<fs::path>& folders) {
    std::vector<std::string> found;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().find(".vesk-save-") != std::string::npos)
                found.push_back(it->path().string());
    }
    return found;
}

struct TemporaryCase {
    const char* what;
    const char* fileSystem; // "" for the test's own (ext4 where the tests run), "tmpfs", "ramfs"
    bool twoNames;          // the file has a second name: saved in place, its copy beside it
    bool closedFolder;      // its folder is root's: saved in place, its copy in the owner's home
};

const std::vector<TemporaryCase>& TemporaryCases() {
    static const std::vector<TemporaryCase> cases = [] {
        std::vector<TemporaryCase> rows;
        for (const char* system : {"", "tmpfs", "ramfs"}) {
            rows.push_back({"saved beside", system, false, false});
            rows.push_back({"a file of two names, its copy beside it", system, true, false});
            rows.push_back({"a closed folder, the copy in the home folder", system, false, true});
        }
        return rows;
    }();
    return cases;
}

class SaveTemporaryCase : public SaveFolder, public ::testing::WithParamInterface<std::size_t> {};

// A file of its owner's alone (0600) in a folder anyone may list (0755),
// saved by its owner (umask 022): at the moment each temporary of the save
// is made, and at each lock after, a user the file keeps out who lists the
// folder tries to open it, and never can. The save ends whole.
TEST_P(SaveTemporaryCase, NoOneTheFileKeepsOutOpensATemporary) {
    const TemporaryCase& c = TemporaryCases()[GetParam()];
    if (::geteuid() != 0) GTEST_SKIP() << "a user the file keeps out needs root";
    fs::permissions(dir, fs::perms(0755));
    const fs::path files = dir / "files", home = dir / "home", saved = files / "cal.cal";
    std::optional<test::MountedFileSystem> mounted;
    if (c.fileSystem[0] != '\0') {
        mounted.emplace(files, c.fileSystem);
        if (!mounted->ok) GTEST_SKIP() << mounted->why;
    }
    fs::create_directories(files);
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), kOwner, kOwnersGroup), 0);
    fs::permissions(home, fs::perms(0755));
    if (!c.closedFolder) {
        ASSERT_EQ(::chown(files.c_str(), kOwner, kOwnersGroup), 0);
    }
    fs::permissions(files, fs::perms(0755));
    const std::string older = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
    const std::string newer = "\"calfile04\"\r\n\"newer, and longer\"\r\n\"EOF\"\r\n";
    std::ofstream(saved, std::ios::binary) << older;
    ASSERT_EQ(::chown(saved.c_str(), kOwner, kOwnersGroup), 0);
    fs::permissions(saved, fs::perms(0600));
    if (c.twoNames) fs::create_hard_link(saved, files / "bench.cal");
    const ScopedVariable tempVariable("TMPDIR", (dir / "tmp").string());
    fs::create_directories(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms(01777));

    const Outsider outsider;
    // The child answers how many temporaries the outsider opened, in the
    // low byte, and whether it saw any at all.
    const pid_t saver = ForkTied();
    if (saver == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::umask(022);
        if (!test::BecomeMemberOf(kOwner, kOwnersGroup)) ::_exit(100);
        int opened = 0, seen = 0;
        flockStep = [&] {
            for (const std::string& temp : TemporariesIn({files, home})) {
                ++seen;
                if (outsider.Opens(temp)) {
                    ++opened;
                    std::fprintf(stderr, "the outsider opened %s\n", temp.c_str());
                }
            }
        };
        flockStepArmed = true;
        const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
        flockStepArmed = false;
        if (out.error != 0) ::_exit(101);
        if (out.inPlace != (c.twoNames || c.closedFolder)) ::_exit(102);
        ::_exit(seen == 0 ? 103 : std::min(opened, 99));
    }
    EXPECT_EQ(ExitOf(saver), 0) << "101: failed, 102: not saved as the case says, 103: no "
                                   "temporary seen; else how many the outsider opened";
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), newer);
    EXPECT_TRUE(TemporariesIn({files, home}).empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaveTemporaryCase,
                         ::testing::Range<std::size_t>(0, TemporaryCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             const TemporaryCase& c = TemporaryCases()[info.index];
                             return test::WhatName(std::vector<TemporaryCase>{c}, 0) + "_" +
                                    (c.fileSystem[0] == '\0' ? "own" : c.fileSystem);
                         });

// A file with an access list (another user may read it), saved in place
// (it has a second name), where reading the list fails part way through
// (the second, or the third, entry): the copy of its old text is its
// owner's alone (0600, no list), never a list half edited. Killed before
// each of the save's calls, every copy or temporary there is so; the save
// ends whole.
TEST_F(SaveFolder, ACopyWhoseListCannotBeReadWholeIsItsOwnersAlone) {
    for (const int failsAt : {2, 3}) {
        SCOPED_TRACE("acl_get_entry fails at call " + std::to_string(failsAt));
        const fs::path files = dir / ("files" + std::to_string(failsAt)), saved = files / "cal.cal";
        fs::create_directories(files);
        const std::string older = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
        const std::string newer = "\"calfile04\"\r\n\"newer\"\r\n\"EOF\"\r\n";
        const auto setUp = [&] {
            std::error_code ec;
            for (const std::string& temp : TemporariesIn({files}))
                fs::remove(temp, ec);
            fs::remove(files / "cal.cal.before-save", ec);
            fs::remove(files / "bench.cal", ec);
            std::ofstream(saved, std::ios::binary) << older;
            fs::create_hard_link(saved, files / "bench.cal");
            // Owner rw, user 1234 r, group r, mask r, others none.
            const std::string list = test::AccessListBytes({{0x01, 6, 0xFFFFFFFF},
                                                            {0x02, 4, 1234},
                                                            {0x04, 4, 0xFFFFFFFF},
                                                            {0x10, 4, 0xFFFFFFFF},
                                                            {0x20, 0, 0xFFFFFFFF}});
            ASSERT_EQ(
                ::setxattr(saved.c_str(), "system.posix_acl_access", list.data(), list.size(), 0),
                0)
                << std::strerror(errno);
        };
        // The copy and every temporary there: its owner's alone.
        const auto check = [&](test::KilledRun&) {
            std::error_code ec;
            for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name == "cal.cal" || name == "bench.cal") continue;
                struct stat st{};
                ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
                EXPECT_EQ(test::AccessListOf(it->path().string()), "") << name;
            }
        };
        const test::KilledRun last =
            test::KillAtEveryCall({.setUp = setUp,
                                   .work =
                                       [&] {
                                           aclEntryFailsAt = failsAt;
                                           const SaveOutcome out =
                                               ReplaceFileContents(saved.string(), newer);
                                           return out.error != 0 ? 1 : out.inPlace ? 0 : 2;
                                       },
                                   .check = check});
        EXPECT_EQ(last.exit, 0);
        std::ifstream in(saved, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), newer);
    }
}

// A new file saved, its temporary made its owner's alone: it ends with the
// access a file the program creates there takes (0666 less the umask, or
// the folder's default access list in its place), the same bits and list
// as one made by open(2) beside it, under umasks 022 and 027.
TEST_F(SaveFolder, ANewFileTakesTheAccessAFileCreatedThereTakes) {
    const std::string list = test::AccessListBytes({{0x01, 7, 0xFFFFFFFF},
                                                    {0x02, 4, 1234},
                                                    {0x04, 5, 0xFFFFFFFF},
                                                    {0x10, 5, 0xFFFFFFFF},
                                                    {0x20, 1, 0xFFFFFFFF}});
    for (const bool withList : {false, true}) {
        for (const mode_t mask : {mode_t(022), mode_t(027)}) {
            SCOPED_TRACE(std::string(withList ? "a default access list" : "no list") + ", umask 0" +
                         std::to_string(mask >> 3 & 7) + std::to_string(mask & 7));
            const fs::path files =
                dir / ("files" + std::to_string(withList) + "_" + std::to_string(mask));
            fs::create_directories(files);
            if (withList && ::setxattr(files.c_str(), "system.posix_acl_default", list.data(),
                                       list.size(), 0) != 0) {
                std::printf("not tried with a default access list: %s\n", std::strerror(errno));
                continue;
            }
            const mode_t was = ::umask(mask);
            const SaveOutcome out = ReplaceFileContents((files / "new.cal").string(), "new\n");
            const int made =
                ::open((files / "made.cal").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            ::umask(was);
            ASSERT_EQ(out.error, 0);
            ASSERT_GE(made, 0);
            ::close(made);
            struct stat saved{}, created{};
            ASSERT_EQ(::stat((files / "new.cal").c_str(), &saved), 0);
            ASSERT_EQ(::stat((files / "made.cal").c_str(), &created), 0);
            EXPECT_EQ(saved.st_mode & 07777, created.st_mode & 07777);
            EXPECT_EQ(test::AccessListOf((files / "new.cal").string()),
                      test::AccessListOf((files / "made.cal").string()));
            if (!withList) {
                EXPECT_EQ(saved.st_mode & 07777, 0666 & ~mask);
            }
        }
    }
}

// A folder made read-only (0555) while a save beside writes its temporary:
// the rename fails and so does the temporary's removal. The old text stays,
// and the failure names the temporary left, by a name that finds it; once
// the folder may be written again, the next save ends whole and removes it.
// On the test's own file system, a tmpfs and a ramfs, where root may mount
// them.
TEST_F(SaveFolder, AFolderMadeReadOnlyDuringASaveNamesTheTemporaryLeft) {
    const bool root = ::geteuid() == 0;
    for (const char* system : {"", "tmpfs", "ramfs"}) {
        SCOPED_TRACE(system[0] == '\0' ? "the test's own file system" : system);
        const fs::path files = dir / (std::string("files") + system), saved = files / "cal.cal";
        std::optional<test::MountedFileSystem> mounted;
        if (!test::RoundFolder(mounted, files, system)) continue;
        const std::string older = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
        const std::string newer = "\"calfile04\"\r\n\"newer\"\r\n\"EOF\"\r\n";
        std::ofstream(saved, std::ios::binary) << older;
        // Root writes any folder: the save runs as nobody, in a folder of its own.
        if (root) {
            fs::permissions(dir, fs::perms(0755));
            ASSERT_EQ(::chown(files.c_str(), kOwner, kOwnersGroup), 0);
            ASSERT_EQ(::chown(saved.c_str(), kOwner, kOwnersGroup), 0);
        }
        fs::permissions(files, fs::perms(0755));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t saver = ForkTied();
        if (saver == 0) {
            ::close(fds[0]);
            if (root && !test::BecomeNobody()) ::_exit(100);
            // Each write a fifth of a second long; the folder is closed as
            // soon as the temporary is there, long before its rename.
            test::SlowFileCalls(std::chrono::milliseconds(200));
            std::thread closer([&] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (TemporariesIn({files}).empty() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ::chmod(files.c_str(), 0555);
            });
            const SaveOutcome out = ReplaceFileContents(saved.string(), newer);
            closer.join();
            test::SlowFileCalls(std::chrono::milliseconds(0));
            const std::string said = DescribeSaveFailure(out) + "\n" + out.leftTemporary;
            const bool sent = ::write(fds[1], said.data(), said.size()) == ssize_t(said.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(fds[1]);
        std::string said;
        char chunk[512];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
            said.append(chunk, std::size_t(n));
        ::close(fds[0]);
        ASSERT_EQ(ExitOf(saver), 0);
        const std::string message = said.substr(0, said.rfind('\n'));
        const std::string left = said.substr(said.rfind('\n') + 1);
        EXPECT_TRUE(message.starts_with("Cannot write " + ShownFileName(saved.string()) +
                                        ": Permission denied"))
            << message;
        std::ifstream in(saved, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), older);
        const std::vector<std::string> temporaries = TemporariesIn({files});
        ASSERT_EQ(temporaries.size(), 1u);
        EXPECT_EQ(left, temporaries[0]);
        EXPECT_NE(message.find("; a temporary file of the save, " + FoundFileName(left) +
                               ", could not be removed"),
                  std::string::npos)
            << message;
        fs::permissions(files, fs::perms(0755));
        const pid_t again =
            test::InChild(root, [&] { return ReplaceFileContents(saved.string(), newer).error; });
        EXPECT_EQ(ExitOf(again), 0);
        EXPECT_TRUE(TemporariesIn({files}).empty());
    }
}

} // namespace
} // namespace vesk
