// A folder on the way to the file swapped, at any moment of a save, for a
// link another user made to a folder of the saving user's: the save writes
// the file it found or none, never the one the link leads to.
#include "SaveFixtures.h"
#include "core/saveload/FileReplace.h"
#include "support/FileCalls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace vesk {
namespace {

using namespace test;

// What a folder holds: its names.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

std::string TextOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `nobody` saves "shared/proj/p.cal"; "shared" is a third user's that anyone
// may write (0777), "mine" is `nobody`'s own, holding its notes at
// "mine/p.cal". Just before one of the calls by which the save looks a name
// up, opens, creates, renames or removes (the first, the second, ... until
// the save makes fewer), a colleague's step renames the real "proj" away
// and puts at its name a link of the colleague's to "../mine". A step
// before the save has walked past "proj" has the save refused, naming the
// link; a step after it, the save goes on in the folder it reached, now
// named "proj.real". Either way "mine" keeps its notes and no file of the
// save's. Beside (the folder "proj" anyone may write) and in place (only its
// owner may), "p.cal" the saving user's own, on the test's disk, a tmpfs and
// a ramfs.
TEST_F(SaveFolder, AFolderSwappedForALinkAtAnyCallNeverTurnsTheSave) {
    if (::geteuid() != 0) GTEST_SKIP() << "the saving user and a colleague's link need root";
    constexpr uid_t nobody = 65534, folderOwner = 4242, colleague = 4243;
    const std::string text = "\"calfile04\"\r\n\"new\"\r\n";
    for (const char* system : {"", "tmpfs", "ramfs"})
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(system[0] ? system : "the test's disk") +
                         (inPlace ? ", in place" : ", beside"));
            const fs::path top = dir / (std::string("on-") + (system[0] ? system : "disk"));
            std::optional<MountedFileSystem> mounted;
            if (!RoundFolder(mounted, top, system)) continue;
            fs::permissions(top, fs::perms(0755));
            const fs::path mine = top / "mine", shared = top / "shared";
            const fs::path proj = shared / "proj", real = shared / "proj.real";
            const auto setUp = [&] {
                for (const fs::path& p : {mine, shared})
                    fs::remove_all(p);
                fs::create_directory(mine);
                std::ofstream(mine / "p.cal") << "notes";
                ASSERT_EQ(::lchown(mine.c_str(), nobody, nobody), 0);
                ASSERT_EQ(::lchown((mine / "p.cal").c_str(), nobody, nobody), 0);
                fs::create_directory(shared);
                ASSERT_EQ(::lchown(shared.c_str(), folderOwner, folderOwner), 0);
                fs::permissions(shared, fs::perms(0777));
                fs::create_directory(proj);
                std::ofstream(proj / "p.cal") << "\"calfile04\"\r\n\"old\"\r\n";
                ASSERT_EQ(::lchown(proj.c_str(), folderOwner, folderOwner), 0);
                ASSERT_EQ(::lchown((proj / "p.cal").c_str(), nobody, nobody), 0);
                fs::permissions(proj, fs::perms(inPlace ? 0755 : 0777));
                fs::permissions(proj / "p.cal", fs::perms(0666));
                fs::create_symlink("../mine", shared / "colleague.link");
                ASSERT_EQ(::lchown((shared / "colleague.link").c_str(), colleague, colleague), 0);
            };
            int refused = 0, saved = 0, other = 0;
            bool past = false;
            for (long call = 1; call < 400 && !past; ++call) {
                SCOPED_TRACE("swapped before call " + std::to_string(call));
                setUp();
                // The step keeps the link's owner: a rename moves it whole.
                const pid_t child = InChildAs(nobody, [&] {
                    BeforeNamedCall("", "", call, [&] {
                        fs::rename(proj, real);
                        fs::rename(shared / "colleague.link", proj);
                    });
                    const SaveOutcome out = ReplaceFileContents((proj / "p.cal").string(), text);
                    const int answer = out.error == 0 ? 0 : out.foreignLink ? 1 : 2;
                    return PathCallStepRan() ? answer : 10 + answer;
                });
                const int exit = ExitOf(child);
                past = exit >= 10;
                const int answer = exit % 10;
                EXPECT_EQ(TextOf(mine / "p.cal"), "notes");
                EXPECT_EQ(NamesIn(mine), std::set<std::string>{"p.cal"});
                const fs::path folder = past ? proj : real;
                if (answer == 0) {
                    ++saved;
                    EXPECT_EQ(TextOf(folder / "p.cal"), text);
                } else {
                    ++(answer == 1 ? refused : other);
                    EXPECT_EQ(TextOf(folder / "p.cal"), "\"calfile04\"\r\n\"old\"\r\n");
                }
                EXPECT_LT(exit % 10, 3) << exit;
            }
            EXPECT_TRUE(past) << "the save never ended before the step";
            std::cout << (system[0] ? system : "disk") << (inPlace ? ", in place" : ", beside")
                      << ": " << refused << " refused, " << saved << " saved where the walk led, "
                      << other << " failed otherwise\n";
            // Swapped before the walk and after it.
            EXPECT_GE(refused, 1);
            EXPECT_GE(saved, 3);
        }
}

} // namespace
} // namespace vesk
