// Three real users, an owner, a colleague of the file's group and a
// stranger who may only read it, on the test's disk, a tmpfs and a ramfs:
// every wait for the owner's file ends within its one bound whatever the
// others' holders do; a colleague's save in place that can make no copy the
// owner may read is refused, the file as it was; a lock on a save's intent
// is named; a read-only file system is said to be one.

#include "SaveFixtures.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/TurnHolders.h"

#include "support/OtherUser.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

using namespace test;

constexpr uid_t kOwner = 65534, kColleague = 4243, kStranger = 4244;
constexpr gid_t kTeam = 4250;

std::string HeldText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The owner's file "p.cal" in a folder of the owner's, `files`, made now.
fs::path OwnersFile(const fs::path& files) {
    const fs::path file = files / "p.cal";
    fs::create_directory(files);
    std::ofstream(file, std::ios::binary) << "\"calfile04\"\r\n\"EOF\"\r\n";
    for (const fs::path& p : {files, file})
        EXPECT_EQ(::chown(p.c_str(), kOwner, kOwner), 0) << p;
    return file;
}

// Calls `round` with a folder on the test's disk, a tmpfs and a ramfs, each
// 0755 in `dir`.
void OnEachFileSystem(const fs::path& dir, const std::function<void(const fs::path&)>& round) {
    for (const char* system : {"", "tmpfs", "ramfs"}) {
        SCOPED_TRACE(system[0] ? system : "the test's disk");
        const fs::path top = dir / (std::string("on-") + (system[0] ? system : "disk"));
        std::optional<MountedFileSystem> mounted;
        if (!RoundFolder(mounted, top, system)) continue;
        fs::permissions(top, fs::perms(0755));
        round(top);
    }
}

// A holder of another user's, in a child of its own, doing what it is told
// through a pipe, one step at a time, and saying when it is done: take the
// file's whole lock (waiting for it), let it go, touch a file's times, grow
// the file by 4 MB (sparse: no room taken). Ends with the test.
class Holder {
public:
    Holder(uid_t uid, gid_t group, const fs::path& file, int flags, const fs::path& touched) {
        int command[2], done[2];
        if (::pipe(command) != 0 || ::pipe(done) != 0) return;
        pid_ = ForkTied();
        if (pid_ == 0) {
            ::close(command[1]);
            ::close(done[0]);
            if (!BecomeMemberOf(uid, group)) ::_exit(100);
            const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
            for (char c = 0; fd >= 0 && ::read(command[0], &c, 1) == 1;) {
                struct stat st{};
                const bool ok = c == 't'   ? ::flock(fd, LOCK_EX) == 0
                                : c == 'r' ? ::flock(fd, LOCK_UN) == 0
                                : c == 'u'
                                    ? ::utimensat(AT_FDCWD, touched.c_str(), nullptr, 0) == 0
                                    : ::fstat(fd, &st) == 0 &&
                                          ::ftruncate(fd, st.st_size + (off_t(4) << 20)) == 0;
                if (::write(done[1], ok ? "k" : "f", 1) != 1) break;
            }
            ::_exit(1);
        }
        ::close(command[0]);
        ::close(done[1]);
        command_ = command[1];
        done_ = done[0];
    }
    ~Holder() {
        ::close(command_);
        ::close(done_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ExitOf(pid_);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Asks for a step; `Done` answers whether it was done.
    void Ask(char step) const { (void)::write(command_, &step, 1); }
    bool Done() const {
        char said = 0;
        return ::read(done_, &said, 1) == 1 && said == 'k';
    }
    bool Do(char step) const {
        Ask(step);
        return Done();
    }

private:
    pid_t pid_ = -1;
    int command_ = -1, done_ = -1;
};

// What the others' holders do while the owner waits.
enum class Holders {
    handedTouchingTheFile, // two of the colleague's hand the lock on, touching the file
    oneGrowingTheFile,     // one of the colleague's keeps it, growing it 4 MB a step
    handedTouchingACopy,   // two of the stranger's hand it on, touching a copy's name
};

// The owner's file "p.cal" (with a second name, so saved in place) in a
// folder anyone may write (sticky), 0664 of the colleague's group. Others'
// holders keep it (see `Holders`), a step every 300 ms of the wait's clock,
// while the owner loads it and (but the grown file) saves it: each wait
// gives up at FileTurnWaitLimit of the file's size at its start, counted
// from its start, to the pause, whatever the holders do, naming the holder.
TEST_F(SaveFolder, EveryWaitEndsWithinItsBoundWhateverOthersHoldersDo) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner, a colleague and a stranger need root";
    fs::permissions(dir, fs::perms(0755));
    const std::string text = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
    OnEachFileSystem(dir, [&](const fs::path& top) {
        for (const Holders holders : {Holders::handedTouchingTheFile, Holders::oneGrowingTheFile,
                                      Holders::handedTouchingACopy})
            for (const bool save : {false, true}) {
                if (save && holders == Holders::oneGrowingTheFile) continue; // gigabytes to clear
                SCOPED_TRACE(std::to_string(int(holders)) + (save ? ", a save" : ", a load"));
                const fs::path files = top / "files", file = files / "p.cal";
                const fs::path copy = files / "p.cal.before-save";
                fs::remove_all(files);
                fs::create_directory(files);
                fs::permissions(files, fs::perms(01777));
                std::ofstream(file, std::ios::binary) << text;
                ASSERT_EQ(::chown(file.c_str(), kOwner, kTeam), 0);
                fs::permissions(file, fs::perms(0664));
                fs::create_hard_link(file, files / "bench.cal");
                const bool stranger = holders == Holders::handedTouchingACopy;
                if (stranger) {
                    std::ofstream(copy, std::ios::binary) << text;
                    ASSERT_EQ(::chown(copy.c_str(), kStranger, kStranger), 0);
                }
                const uid_t user = stranger ? kStranger : kColleague;
                const gid_t group = stranger ? kStranger : kTeam;
                const int flags = stranger ? O_RDONLY : O_RDWR;
                const fs::path touched = stranger ? copy : file;
                const Holder first(user, group, file, flags, touched);
                const Holder second(user, group, file, flags, touched);
                ASSERT_TRUE(first.Do('t')) << "the holder took no lock";
                const std::int64_t limit = FileTurnWaitLimit(off_t(text.size())).count();
                const std::string said = SaysAs(kOwner, kOwner, [&] {
                    StepClock clock;
                    int holding = 0;
                    bool steps = true;
                    clock.Every(300, 300, 10 * limit, [&](std::int64_t) {
                        const Holder* const both[2] = {&first, &second};
                        if (holders == Holders::oneGrowingTheFile) {
                            steps = steps && first.Do('g');
                            return;
                        }
                        // The other asks first, so the lock goes straight to it.
                        both[1 - holding]->Ask('t');
                        steps = steps && both[holding]->Do('r') && both[1 - holding]->Done();
                        holding = 1 - holding;
                        steps = steps && both[holding]->Do('u');
                    });
                    // A wait that goes on past four times its limit is stopped.
                    const FileStop tooLong = [&] { return clock.NowMs() > 4 * limit; };
                    std::string words;
                    int error = 0;
                    if (save) {
                        const SaveOutcome out = ReplaceFileContents(file.string(), text, tooLong);
                        error = out.error;
                        words = DescribeSaveFailure(out);
                    } else {
                        std::string read;
                        const FileReadOutcome out =
                            ReadFileContents(file.string(), read, 1 << 20, tooLong);
                        error = out.error;
                        words = DescribeReadFailure(file.string(), out);
                    }
                    const std::int64_t gaveUp = clock.NowMs();
                    // At the first look after the limit: pauses are 50 ms at most.
                    const bool atLimit = gaveUp >= limit && gaveUp <= limit + 50;
                    const bool named =
                        words.find(": it is in use by another program (") != std::string::npos;
                    return std::string(error == EWOULDBLOCK ? "gave up" : std::strerror(error)) +
                           (atLimit ? " at its limit" : " at " + std::to_string(gaveUp) + " ms") +
                           (named ? ", named" : ", not named: " + words) +
                           (steps ? "" : ", a holder's step failed");
                });
                EXPECT_EQ(said, "gave up at its limit, named");
            }
    });
}

// The owner's file a colleague may write, where no copy the owner may read
// can go beside it: in the owner's own folder (0755), and in a folder anyone
// may write (sticky) where a stranger put a file of their own at the copy's
// name. The colleague's save in place (the file has a second name) is
// refused, saying why, and leaves the file and the stranger's file as they
// were and no copy in the colleague's home or the temporary folder.
TEST_F(SaveFolder, AColleaguesSaveInPlaceWithNoCopyTheOwnerMayReadIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner, a colleague and a stranger need root";
    fs::permissions(dir, fs::perms(0755));
    const std::string text = "\"calfile04\"\r\n\"older\"\r\n\"EOF\"\r\n";
    OnEachFileSystem(dir, [&](const fs::path& top) {
        const fs::path home = top / "home", temp = top / "tmp";
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), kColleague, kTeam), 0);
        fs::create_directory(temp);
        fs::permissions(temp, fs::perms(01777));
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(sticky ? "a sticky folder, the copy's name a stranger's"
                                : "the owner's folder");
            const fs::path files = top / (sticky ? "shared" : "owners"), file = files / "p.cal";
            const fs::path planted = files / "p.cal.before-save";
            fs::create_directory(files);
            if (!sticky) {
                ASSERT_EQ(::chown(files.c_str(), kOwner, kOwner), 0);
            }
            fs::permissions(files, fs::perms(sticky ? 01777 : 0755));
            std::ofstream(file, std::ios::binary) << text;
            ASSERT_EQ(::chown(file.c_str(), kOwner, kTeam), 0);
            fs::permissions(file, fs::perms(0664));
            fs::create_hard_link(file, files / "bench.cal");
            if (sticky) {
                std::ofstream(planted) << "the stranger's";
                ASSERT_EQ(::chown(planted.c_str(), kStranger, kStranger), 0);
            }
            const std::string said = SaysAs(kColleague, kTeam, [&] {
                ::setenv("HOME", home.c_str(), 1);
                ::setenv("TMPDIR", temp.c_str(), 1);
                SaveOutcome out =
                    ReplaceFileContents(file.string(), "\"calfile04\"\r\n\"EOF\"\r\n");
                return std::string(out.uncopied ? "uncopied " : "") + DescribeSaveFailure(out);
            });
            const std::string place =
                sticky ? "that name there is another's file or a link" : "Permission denied";
            // "user nobody (65534)", or the number alone where the system names none.
            const std::string owner = UserNameOf(kOwner).empty()
                                          ? "user 65534"
                                          : "user " + UserNameOf(kOwner) + " (65534)";
            EXPECT_EQ(said, "uncopied Cannot save " + ShownFileName(file.string()) +
                                ": it has other names (hard links), which a new copy would not "
                                "have, and no copy of its text that its owner, " +
                                owner + ", may read could be made beside it first (in " +
                                ShownFileName(files.string()) + ": " + place +
                                "): it was left as it was");
            EXPECT_EQ(HeldText(file), text);
            if (sticky) {
                EXPECT_EQ(HeldText(planted), "the stranger's");
            }
            EXPECT_TRUE(CopiesIn(home).empty());
            EXPECT_TRUE(CopiesIn(temp).empty());
        }
    });
}

// A stranger who may only read the owner's file holds an open file
// description's read lock on the byte of a save's intent: the owner's save
// in place waits its bound and fails naming the stranger's process, as it
// names any other holder.
TEST_F(SaveFolder, ALockOnASavesIntentIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner and a stranger need root";
    const ShortTurnWait shortWait;
    fs::permissions(dir, fs::perms(0755));
    OnEachFileSystem(dir, [&](const fs::path& top) {
        const fs::path files = top / "files", file = OwnersFile(files);
        fs::permissions(file, fs::perms(0644));
        fs::create_hard_link(file, files / "bench.cal");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t stranger = ForkTied();
        if (stranger == 0) {
            ::close(ready[0]);
            if (!BecomeMemberOf(kStranger, kStranger)) ::_exit(100);
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct flock intent{};
            intent.l_type = F_RDLCK;
            intent.l_whence = SEEK_SET;
            intent.l_start = TurnIntentByte();
            intent.l_len = 1;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &intent) != 0) ::_exit(1);
            (void)::write(ready[1], "h", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char got = 0;
        ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the stranger took no lock";
        ::close(ready[0]);
        const std::string said = SaysAs(kOwner, kOwner, [&] {
            const SaveOutcome out = ReplaceFileContents(file.string(), "\"calfile04\"\r\n");
            return DescribeSaveFailure(out);
        });
        ::kill(stranger, SIGKILL);
        ExitOf(stranger);
        // Named as another user's lock of any kind is to a user who may not
        // look at the stranger's processes.
        EXPECT_EQ(said, "Cannot save " + ShownFileName(file.string()) +
                            ": it is in use by another program (a lock of another user)");
        fs::remove_all(files);
    });
}

// A file on a read-only file system (the test's disk bound read-only, a
// tmpfs and a ramfs remounted so): the owner's save says the file system is
// read-only, not that permission is denied.
TEST_F(SaveFolder, AReadOnlyFileSystemIsSaidToBeOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system read-only needs root";
    fs::permissions(dir, fs::perms(0755));
    OnEachFileSystem(dir, [&](const fs::path& top) {
        const fs::path files = top / "files", file = OwnersFile(files);
        ASSERT_EQ(::mount(files.c_str(), files.c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        Made().mounted.push_back(files);
        ASSERT_EQ(
            ::mount(nullptr, files.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        const std::string said = SaysAs(kOwner, kOwner, [&] {
            return DescribeSaveFailure(ReplaceFileContents(file.string(), "\"calfile04\"\r\n")) +
                   "\n" +
                   DescribeSaveFailure(ReplaceFileContents((files / "new.cal").string(), "new"));
        });
        EXPECT_EQ(said, "Cannot write " + ShownFileName(file.string()) +
                            ": Read-only file system\nCannot write " +
                            ShownFileName((files / "new.cal").string()) +
                            ": Read-only file system");
        ::umount2(files.c_str(), MNT_DETACH);
    });
}

} // namespace
} // namespace vesk
