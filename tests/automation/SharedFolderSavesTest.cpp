// SaveCal where others may write the folder, as real users: a link a
// colleague puts at the name of the owner's calibration never turns the
// owner's save onto another file of the owner's, while links the owner made
// keep working; and a new file whose folder's default access list cannot be
// read.
#include "AutomationFixture.h"

#include "core/saveload/FileErrors.h"
#include "support/OtherUser.h"
#include "support/TiedChild.h"
#include "support/UnreadableAttribute.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

class SharedFolderSavesTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        OpenWithPlan();
        ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    }
};

std::string TextOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// On the work disk, a tmpfs and a ramfs: the owner (`nobody`) keeps
// "p.cal" in a folder of its own that its group may write (2775), and
// another in a folder anyone may write without the sticky bit (0777). A
// colleague of the group renames each away and puts a link at its name to
// the owner's notes; the owner's SaveCal of each is refused, naming the
// link and where it leads, and the notes stay. A link the owner made in
// the same folder to its own file is followed and kept.
TEST_F(SharedFolderSavesTest, AColleaguesLinkNeverTurnsTheOwnersSaveOntoAnotherFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner and a colleague of real users need root";
    constexpr uid_t owner = 65534, colleague = 4243;
    constexpr gid_t team = 4250;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    for (const char* disk : {"ext4", "tmpfs", "ramfs"}) {
        SCOPED_TRACE(disk);
        const fs::path top = dir.path() / disk;
        fs::create_directory(top);
        const bool mounted = std::string(disk) != "ext4";
        if (mounted && ::mount(disk, top.c_str(), disk, 0, "mode=0755") != 0) {
            ADD_FAILURE() << "mounting a " << disk << ": " << std::strerror(errno);
            continue;
        }
        const fs::path home = top / "home", group = top / "group", open = top / "open";
        for (const fs::path& p : {home, group, open})
            fs::create_directory(p);
        std::ofstream(home / "notes.txt") << "notes";
        for (const fs::path& p : {home, home / "notes.txt", group, open})
            ASSERT_EQ(::lchown(p.c_str(), owner, p == group ? team : owner), 0) << p;
        fs::permissions(group, fs::perms(02775));
        fs::permissions(open, fs::perms(0777));
        // The owner's calibrations, and a link of the owner's own.
        const std::string made = SaysAs(owner, owner, [&] {
            std::string report;
            for (const fs::path& folder : {group, open})
                report += vna.SaveCal((folder / "p.cal").string());
            std::error_code ec;
            fs::create_symlink("../home/own.cal", group / "mine.cal", ec);
            return report + ec.message();
        });
        ASSERT_EQ(made, "OKOKSuccess");
        const std::string planted = SaysAs(colleague, team, [&] {
            std::error_code ec;
            for (const fs::path& folder : {group, open}) {
                fs::rename(folder / "p.cal", folder / "p.cal.old", ec);
                if (!ec) fs::create_symlink("../home/notes.txt", folder / "p.cal", ec);
                if (ec) return (folder / "p.cal").string() + ": " + ec.message();
            }
            return std::string();
        });
        ASSERT_EQ(planted, "");
        const std::string saved = SaysAs(owner, owner, [&] {
            std::string report;
            for (const fs::path& folder : {group, open}) {
                report += vna.SaveCal((folder / "p.cal").string()) + "\n";
                report += vna.LastRefusal() + "\n";
            }
            return report + vna.SaveCal((group / "mine.cal").string());
        });
        std::string expected;
        for (const fs::path& folder : {group, open})
            expected += "Error reading data\nCannot save " +
                        ShownFileName((folder / "p.cal").string()) +
                        ": it is a link to ../home/notes.txt (" +
                        ShownFileName((fs::canonical(top) / "home/notes.txt").string()) +
                        ") made by user 4243 in a folder others may write, and a save follows a "
                        "link there only where it is the user's own, root's or the folder "
                        "owner's\n";
        EXPECT_EQ(saved, expected + "OK");
        EXPECT_EQ(TextOf(home / "notes.txt"), "notes");
        for (const fs::path& folder : {group, open})
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "p.cal")));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(group / "mine.cal")));
        EXPECT_EQ(TextOf(home / "own.cal"), TextOf(group / "p.cal.old"));
        EXPECT_GT(TextOf(home / "own.cal").size(), 1000u);
        if (mounted) ::umount2(top.c_str(), MNT_DETACH);
    }
}

// The file systems the tests below try, each mounted on a folder of its
// own in `top` but the work disk's: calls `round` with the folder.
void OnEachDisk(const fs::path& top, const std::function<void(const fs::path&)>& round) {
    for (const char* disk : {"ext4", "tmpfs", "ramfs"}) {
        SCOPED_TRACE(disk);
        const fs::path at = top / disk;
        fs::create_directory(at);
        const bool mounted = std::string(disk) != "ext4";
        if (mounted && ::mount(disk, at.c_str(), disk, 0, "mode=0755") != 0) {
            ADD_FAILURE() << "mounting a " << disk << ": " << std::strerror(errno);
            continue;
        }
        round(at);
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
}

// In a shared folder its group may write (2775), a colleague makes a folder
// of their own (0755) with links in it to files of the owner's: one the
// colleague may not write ("precious.txt", 0644), one anyone may
// ("open.cal", 0666). Each link is the colleague's in a folder only they
// may write, which the rule of shared folders lets a save follow; but the
// owner's SaveCal through the first is refused, naming the link, where it
// leads and its maker, and the notes stay; through the second it saves.
TEST_F(SharedFolderSavesTest, AColleaguesOwnFolderNeverTurnsTheOwnersSaveOntoTheirFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner and a colleague of real users need root";
    constexpr uid_t owner = 65534, colleague = 4243;
    constexpr gid_t team = 4250;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    OnEachDisk(dir.path(), [&](const fs::path& top) {
        const fs::path keep = top / "keep", shared = top / "shared", theirs = shared / "theirs";
        fs::create_directory(keep);
        fs::create_directory(shared);
        std::ofstream(keep / "precious.txt") << "precious";
        std::ofstream(keep / "open.cal") << "open";
        for (const fs::path& p : {keep, keep / "precious.txt", keep / "open.cal"})
            ASSERT_EQ(::lchown(p.c_str(), owner, owner), 0) << p;
        fs::permissions(keep / "open.cal", fs::perms(0666));
        ASSERT_EQ(::lchown(shared.c_str(), owner, team), 0);
        fs::permissions(shared, fs::perms(02775));
        const std::string planted = SaysAs(colleague, team, [&] {
            std::error_code ec;
            fs::create_directory(theirs, ec);
            if (!ec) fs::permissions(theirs, fs::perms(0755), ec);
            if (!ec) fs::create_symlink("../../keep/precious.txt", theirs / "p.cal", ec);
            if (!ec) fs::create_symlink("../../keep/open.cal", theirs / "open.cal", ec);
            return ec.message();
        });
        ASSERT_EQ(planted, "Success");
        const std::string saved = SaysAs(owner, owner, [&] {
            std::string report = vna.SaveCal((theirs / "p.cal").string()) + "\n";
            report += vna.LastRefusal() + "\n";
            return report + vna.SaveCal((theirs / "open.cal").string());
        });
        const std::string precious = (fs::canonical(keep) / "precious.txt").string();
        EXPECT_EQ(saved,
                  "Error reading data\nCannot save " + ShownFileName((theirs / "p.cal").string()) +
                      ": it is a link to ../../keep/precious.txt (" + ShownFileName(precious) +
                      ") made by user 4243, who may not write " + ShownFileName(precious) +
                      " themselves, and a save follows another's link only to what its "
                      "maker may write\nOK");
        EXPECT_EQ(TextOf(keep / "precious.txt"), "precious");
        EXPECT_GT(TextOf(keep / "open.cal").size(), 1000u);
    });
}

// An access list of the entries `entries` (tag, permission, id) as the
// kernel keeps it in an attribute.
std::string AccessListOf(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t v, int size) {
        for (int b = 0; b < size; ++b)
            bytes += char((v >> (8 * b)) & 0xFF);
    };
    put(2, 4); // the version
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

// The owner keeps files a colleague may write, or could create, but not
// reach: behind a home of 0700 ("keep/precious.txt" 0666, "keep/listed.cal"
// with an access-list entry of the colleague's, "keep/new.cal" not yet
// there), and in a group folder (2770) of the colleague's group inside a
// home of 0750 of a group the colleague is not in ("team/t.cal" 0660). In a
// folder of their own the colleague links to each, and to "keep" itself as a
// folder on the way; the owner's SaveCal through each link, and SaveKit
// through one, is refused naming the link and its maker, and nothing of the
// owner's changes; through a link to a file the colleague may reach and
// write ("pub/open.cal"), the save goes on. A third user, a stranger, makes
// the shared folder's owner. On the work disk, a tmpfs and a ramfs.
TEST_F(SharedFolderSavesTest, ALinkToAFileItsMakerCannotReachNeverTurnsTheOwnersSave) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner, a colleague and a stranger need root";
    constexpr uid_t owner = 65534, colleague = 4243, stranger = 4244;
    constexpr gid_t team = 4250;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    OnEachDisk(dir.path(), [&](const fs::path& top) {
        const bool lists = top.filename() != "ramfs";
        const fs::path home = top / "home", keep = home / "keep", ghome = top / "ghome",
                       teamDir = ghome / "team", pub = top / "pub", shared = top / "shared",
                       theirs = shared / "theirs";
        for (const fs::path& p : {home, keep, ghome, teamDir, pub, shared})
            fs::create_directory(p);
        std::ofstream(keep / "precious.txt") << "precious";
        std::ofstream(keep / "listed.cal") << "listed";
        std::ofstream(keep / "kit.kit") << "kit";
        std::ofstream(teamDir / "t.cal") << "team";
        std::ofstream(pub / "open.cal") << "open";
        for (const fs::path& p : {home, keep, keep / "precious.txt", keep / "listed.cal",
                                  keep / "kit.kit", ghome, pub, pub / "open.cal"})
            ASSERT_EQ(::lchown(p.c_str(), owner, owner), 0) << p;
        for (const fs::path& p : {teamDir, teamDir / "t.cal"})
            ASSERT_EQ(::lchown(p.c_str(), owner, team), 0) << p;
        ASSERT_EQ(::lchown(shared.c_str(), stranger, stranger), 0);
        fs::permissions(home, fs::perms(0700));
        fs::permissions(keep, fs::perms(0777));
        fs::permissions(ghome, fs::perms(0750));
        fs::permissions(teamDir, fs::perms(02770));
        fs::permissions(shared, fs::perms(01777));
        for (const fs::path& p : {keep / "precious.txt", keep / "kit.kit", pub / "open.cal"})
            fs::permissions(p, fs::perms(0666));
        fs::permissions(teamDir / "t.cal", fs::perms(0660));
        fs::permissions(keep / "listed.cal", fs::perms(0600));
        if (lists) {
            const std::string list = AccessListOf({{0x01, 6, ~0u},
                                                   {0x02, 6, colleague},
                                                   {0x04, 0, ~0u},
                                                   {0x10, 6, ~0u},
                                                   {0x20, 0, ~0u}});
            ASSERT_EQ(::setxattr((keep / "listed.cal").c_str(), "system.posix_acl_access",
                                 list.data(), list.size(), 0),
                      0)
                << std::strerror(errno);
        }
        // The colleague's links, in a folder of their own.
        const std::vector<std::pair<std::string, fs::path>> links = {
            {"p.cal", keep / "precious.txt"},
            {"n.cal", keep / "new.cal"},
            {"t.cal", teamDir / "t.cal"},
            {"l.cal", keep / "listed.cal"},
            {"keep", keep},
            {"k.kit", keep / "kit.kit"},
            {"o.cal", pub / "open.cal"}};
        const std::string planted = SaysAs(colleague, team, [&] {
            std::error_code ec;
            fs::create_directory(theirs, ec);
            if (!ec) fs::permissions(theirs, fs::perms(0755), ec);
            for (const auto& [name, to] : links)
                if (!ec) fs::create_symlink(to, theirs / name, ec);
            // What the colleague may do without the links: nothing here.
            const int fd = ::open((keep / "precious.txt").c_str(), O_WRONLY);
            if (fd >= 0) ::close(fd);
            return ec.message() + (fd >= 0 ? " and the colleague reached the file" : "");
        });
        ASSERT_EQ(planted, "Success");
        std::vector<std::string> refused = {"p.cal", "n.cal", "t.cal", "keep/precious.txt"};
        if (lists) refused.push_back("l.cal");
        const std::string saved = SaysAs(owner, owner, [&] {
            std::string report;
            for (const std::string& name : refused) {
                const std::string answer = vna.SaveCal((theirs / name).string());
                report += name + ": " + answer.substr(0, 5) + " " + vna.LastRefusal() + "\n";
            }
            // SaveKit's refusal is an exception carrying its words.
            try {
                const std::string kit = vna.SaveKit((theirs / "k.kit").string(), 1);
                report += "k.kit: " + kit + "\n";
            } catch (const std::exception& refusal) {
                report += std::string("k.kit: Error ") + refusal.what() + "\n";
            }
            return report + "o.cal: " + vna.SaveCal((theirs / "o.cal").string());
        });
        std::istringstream lines(saved);
        std::string line;
        int refusals = 0;
        while (std::getline(lines, line) && !line.starts_with("o.cal")) {
            ++refusals;
            EXPECT_NE(line.find(": Error "), std::string::npos) << line;
            EXPECT_NE(line.find("made by user 4243, who may not write "), std::string::npos)
                << line;
        }
        EXPECT_EQ(refusals, int(refused.size()) + 1) << saved;
        EXPECT_EQ(line, "o.cal: OK") << saved;
        EXPECT_EQ(TextOf(keep / "precious.txt"), "precious");
        EXPECT_EQ(TextOf(keep / "listed.cal"), "listed");
        EXPECT_EQ(TextOf(keep / "kit.kit"), "kit");
        EXPECT_EQ(TextOf(teamDir / "t.cal"), "team");
        EXPECT_FALSE(fs::exists(keep / "new.cal"));
        EXPECT_GT(TextOf(pub / "open.cal").size(), 1000u);
    });
}

// A colleague swaps a folder on the way to the owner's calibration, in a
// folder anyone may write, between the real folder and a link of theirs to
// a folder of the owner's, as fast as they can, while the owner saves it
// again and again: no save writes the owner's file of that name there, nor
// leaves anything there, whatever it answers.
TEST_F(SharedFolderSavesTest, AFolderSwappedDuringSavesNeverTurnsThemOntoTheOwnersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "an owner and a colleague of real users need root";
    constexpr uid_t owner = 65534, colleague = 4243;
    constexpr int kSaves = 150;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    OnEachDisk(dir.path(), [&](const fs::path& top) {
        const fs::path mine = top / "mine", shared = top / "shared";
        fs::create_directory(mine);
        std::ofstream(mine / "p.cal") << "notes";
        for (const fs::path& p : {mine, mine / "p.cal"})
            ASSERT_EQ(::lchown(p.c_str(), owner, owner), 0) << p;
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms(0777));
        const std::string made = SaysAs(owner, owner, [&] {
            std::error_code ec;
            fs::create_directory(shared / "proj", ec);
            return ec.message() + vna.SaveCal((shared / "proj" / "p.cal").string());
        });
        ASSERT_EQ(made, "SuccessOK");
        // The colleague's loop, until it is ended.
        const pid_t swapper = ForkTied();
        if (swapper == 0) {
            if (!BecomeMemberOf(colleague, colleague)) ::_exit(1);
            std::error_code ec;
            fs::create_symlink("../mine", shared / "link", ec);
            for (;;) {
                fs::rename(shared / "proj", shared / "proj.real", ec);
                fs::rename(shared / "link", shared / "proj", ec);
                fs::rename(shared / "proj", shared / "link", ec);
                fs::rename(shared / "proj.real", shared / "proj", ec);
            }
        }
        const std::string saved = SaysAs(owner, owner, [&] {
            int ok = 0;
            for (int save = 0; save < kSaves; ++save)
                ok += vna.SaveCal((shared / "proj" / "p.cal").string()) == "OK";
            return std::to_string(ok);
        });
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        std::cout << "saves answered OK: " << saved << " of " << kSaves << "\n";
        EXPECT_EQ(TextOf(mine / "p.cal"), "notes");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(mine))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"p.cal"});
    });
}

// A POSIX default access list as the kernel keeps it in a folder's
// attribute: the owner rw, a named user (65533) r, the group r, the mask
// rw, others nothing.
std::string DefaultListBytes() {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t v, int size) {
        for (int b = 0; b < size; ++b)
            bytes += char((v >> (8 * b)) & 0xFF);
    };
    put(2, 4); // the version
    const std::uint32_t none = 0xFFFFFFFF;
    const std::uint32_t entries[][3] = {
        {0x01, 6, none}, {0x02, 4, 65533}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}};
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

// A new calibration file in a folder whose default access list cannot be
// read (EPERM, or EIO as on some FUSE file systems): where the folder has
// no list, SaveCal makes it with the bits a file created there gets (0666
// less the umask); where it has one, which the file would take, the save
// fails saying so and leaves no file.
TEST_F(SharedFolderSavesTest, ANewFileWhereTheFoldersAccessListCannotBeRead) {
    TempDir dir;
    const fs::path plain = dir.path() / "plain", listed = dir.path() / "listed";
    fs::create_directory(plain);
    fs::create_directory(listed);
    const std::string list = DefaultListBytes();
    if (::setxattr(listed.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "a default access list: " << std::strerror(errno);
    const mode_t mask = ::umask(027);
    for (const int error : {EPERM, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        const std::string name = "new" + std::to_string(error) + ".cal";
        std::string made, refused;
        long failedReads = 0;
        {
            const UnreadableAttribute unreadable("system.posix_acl_default", error);
            made = vna.SaveCal((plain / name).string());
            refused = vna.SaveCal((listed / name).string()) + "\n";
            refused += vna.LastRefusal();
            failedReads = unreadable.Failed();
        }
        EXPECT_EQ(failedReads, 2);
        EXPECT_EQ(made, "OK");
        EXPECT_EQ(fs::status(plain / name).permissions(), fs::perms(0640));
        EXPECT_GT(TextOf(plain / name).size(), 1000u);
        EXPECT_EQ(refused,
                  "Error reading data\nCannot save " + ShownFileName((listed / name).string()) +
                      ": the default access list of the folder " + ShownFileName(listed.string()) +
                      ", which a new file there takes, could not be read (" +
                      (error == EPERM ? "Permission denied" : std::strerror(error)) +
                      "): no file was made");
    }
    ::umask(mask);
    EXPECT_TRUE(fs::is_empty(listed));
    // Readable again, the list is what a new file takes.
    EXPECT_EQ(vna.SaveCal((listed / "after.cal").string()), "OK");
    char bytes[256];
    EXPECT_GT(
        ::getxattr((listed / "after.cal").c_str(), "system.posix_acl_access", bytes, sizeof bytes),
        0);
}

} // namespace
} // namespace vesk::test
