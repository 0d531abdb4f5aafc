// A save of a file the saver may write but not read: no copy of its text
// can be made, so it is left as it was.
#include "SaveFixtures.h"
#include "core/saveload/FileReplace.h"
#include "support/OtherUser.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

using namespace test;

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
