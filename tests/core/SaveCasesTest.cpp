// Every way a save meets the path it is given, a row each. Rows that need
// another user run in a child that becomes `nobody`, and those that need a
// small file system mount one: both where the tests run as root.
// The rows of what the file has that a save keeps are in SaveKeepsTest.cpp.
#include "SaveCaseRows.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "support/Skips.h"
#include "support/UnixSocket.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk::test {

// The rows, each in a folder of its own (`d`). What their set-ups use is
// kept for as long as the process runs.
std::vector<SaveCase> SaveCaseRows::AllRows() {
    // A name one short of the longest: one with a temporary's suffix is too
    // long, and another that starts as it does.
    static const std::string longName = std::string(250, 'n') + ".s2p";
    static const std::string otherLongName = std::string(250, 'n') + ".s1p";
    static const std::string otherTemp = SaveTempPath(otherLongName);
    static const std::string gone = ".vesk-save-2147483000-3"; // as earlier versions named them
    static const std::string running = ".vesk-save-1-3";       // and a process that runs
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
            const int sock = BoundUnixSocket(p.string());
            if (sock < 0) return std::string("binding a socket: ") + std::strerror(errno);
            ::close(sock);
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
    const std::string notPlain = "Cannot save <file>: it is ";
    const std::string folderLocked = "Cannot save <file>: the folder <folder> cannot be written";
    const std::string linkRule = " in a folder others may write, and a save follows a link there "
                                 "only where it is the user's own, root's or the folder owner's";
    // A shared sticky folder of `nobody`'s, with a link of theirs to
    // "precious.txt" (root's, or where `theirs`, `nobody`'s).
    const auto ownersLink = [&](bool theirs) {
        return [&, theirs](const fs::path& d) {
            fs::create_directory(d / "shared");
            fs::permissions(d / "shared", fs::perms(01777));
            own(d / "shared", nobody);
            file(d / "precious.txt", "precious", 0644);
            if (theirs) own(d / "precious.txt", nobody);
            fs::create_symlink("../precious.txt", d / "shared" / "result.s2p");
            own(d / "shared" / "result.s2p", nobody);
            return (d / "shared" / "result.s2p").string();
        };
    };
    const std::string makerRule = " themselves, and a save follows another's link only to what "
                                  "its maker may write";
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
                 own(d / "locked" / "w.dat", 65534); // a copy of another's would need room beside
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
                 own(d / "a.s2p", 65534);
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
                 own(d / "a.s2p", 65534);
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
                 own(d / "a.s2p", 65534);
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
                 own(d / "a.s2p", 65534);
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
         .failure = "Cannot save <file>: it is a link to ../precious.txt (<row>/precious.txt) "
                    "made by user nobody (65534)" +
                    linkRule,
         .holds = "precious",
         .needs = Needs::Root},
        {.what = "there, a link the folder's owner made to a file of theirs is followed",
         .setUp = ownersLink(true),
         .written = "precious.txt",
         .mode = 0644,
         .names = {"shared", "shared/result.s2p", "precious.txt"},
         .needs = Needs::Root},
        {.what = "there, a link the folder's owner made to a file they may not write is refused",
         .setUp = ownersLink(false),
         .written = "precious.txt",
         .mode = 0644,
         .names = {"shared", "shared/result.s2p", "precious.txt"},
         .error = EACCES,
         .refused = true,
         .failure = "Cannot save <file>: it is a link to ../precious.txt (<row>/precious.txt) "
                    "made by user nobody (65534), who may not write <row>/precious.txt" +
                    makerRule,
         .holds = "precious",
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
    // A link at the name saved, in a folder of a third user's that others
    // may write or not, made by each user the rules tell apart; the save is
    // `nobody`'s, into a file of its own elsewhere, which others may write
    // or not. Another user's link where others may write is refused; so is
    // a link neither the saving user's nor root's to a file its maker may
    // not write.
    constexpr uid_t folderOwner = 4242, colleague = 4243;
    const struct {
        mode_t mode;
        const char* folder;
    } folders[] = {{01777, "sticky, anyone may write"},
                   {0777, "anyone may write, not sticky"},
                   {02775, "its group may write"},
                   {0755, "only its owner may write"}};
    const struct {
        uid_t owner;
        const char* whose;
    } links[] = {{colleague, "another user's"},
                 {nobody, "the saving user's own"},
                 {folderOwner, "the folder owner's"},
                 {0, "root's"}};
    // The link at the name saved, or at a folder's name on the way to it:
    // "shared/proj", leading to the saving user's folder, whose "p.cal" the
    // save of "shared/proj/p.cal" would write.
    const struct {
        const char* what;
        const char* link;    // its name in "shared"
        const char* leadsTo; // its text
        const char* saved;   // the path saved, in "shared"
        const char* file;    // the file it reaches, in "mine"
        const char* said;    // how a refusal names the link
    } places[] = {
        {"a link in a folder ", "p.cal", "../mine/notes.txt", "p.cal", "notes.txt", "it is"},
        {"a link to a folder, on the way, in a folder ", "proj", "../mine", "proj/p.cal", "p.cal",
         "the folder <folder> on its way is"}};
    for (const auto& p : places)
        for (const auto& f : folders)
            for (const auto& l : links)
                for (const mode_t mineMode : {mode_t(0644), mode_t(0666)}) {
                    const bool foreign = l.owner == colleague && (f.mode & 022) != 0;
                    const bool beyond =
                        !foreign && l.owner != nobody && l.owner != 0 && mineMode == 0644;
                    const bool refused = foreign || beyond;
                    const std::string mine = std::string("mine/") + p.file;
                    const std::string link =
                        "Cannot save <file>: " + std::string(p.said) + " a link to " + p.leadsTo +
                        " (<row>/" + (p.leadsTo + 3) + ") made by user " + std::to_string(l.owner);
                    cases.push_back(
                        {.what = p.what + std::string(f.folder) + ", " + l.whose +
                                 (mineMode == 0644 ? "" : ", to a file anyone may write") +
                                 (refused ? ", is refused" : ", is followed"),
                         .setUp =
                             [&, p, f, l, mine, mineMode](const fs::path& d) {
                                 fs::create_directory(d / "mine");
                                 own(d / "mine", nobody);
                                 file(d / mine, "notes", mineMode);
                                 own(d / mine, nobody);
                                 fs::create_directory(d / "shared");
                                 own(d / "shared", folderOwner);
                                 fs::permissions(d / "shared", fs::perms(f.mode));
                                 fs::create_symlink(p.leadsTo, d / "shared" / p.link);
                                 own(d / "shared" / p.link, l.owner);
                                 return (d / "shared" / p.saved).string();
                             },
                         .written = mine,
                         .mode = mineMode,
                         .names = {"mine", mine, "shared", std::string("shared/") + p.link},
                         .error = refused ? EACCES : 0,
                         .refused = refused,
                         .failure = foreign ? link + linkRule
                                    : beyond
                                        ? link + ", who may not write <row>/" + mine + makerRule
                                        : "",
                         .how = {.asUser = true},
                         .holds = refused ? "notes" : "",
                         .needs = Needs::Root,
                         .owner = std::pair{nobody, nobody}});
                }
    // A link in a folder of its maker's own (0755), which the rule of shared
    // folders lets a save follow, to `nobody`'s file, which its maker may
    // write by its group or an entry of its access list, or may not: at the
    // boundary of each. And to a new file in a folder its maker may write in
    // or not.
    static const std::string makerList = AccessListBytes(
        {{0x01, 6, ~0u}, {0x02, 6, colleague}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
    static const std::string maskedList = AccessListBytes(
        {{0x01, 6, ~0u}, {0x02, 6, colleague}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}});
    constexpr uid_t daemon = 1; // a user the system knows, of its group 1
    const struct {
        const char* what;
        uid_t maker;
        const char* file; // in "mine", "" where `nobody`'s notes
        mode_t mode;      // the file's, or the folder's for a new file
        gid_t group;
        const std::string* list;
        bool refused;
    } makers[] = {
        {"its maker's group may write", daemon, "notes.txt", 0664, daemon, nullptr, false},
        {"its maker's group may only read", daemon, "notes.txt", 0644, daemon, nullptr, true},
        {"an entry lets its maker write", colleague, "notes.txt", 0664, nobody, &makerList, false},
        {"an entry its mask keeps from writing", colleague, "notes.txt", 0644, nobody, &maskedList,
         true},
        {"a new file in a folder its maker may write in", colleague, "new.cal", 0777, nobody,
         nullptr, false},
        {"a new file in a folder its maker may not write in", colleague, "new.cal", 0755, nobody,
         nullptr, true}};
    for (const auto& m : makers) {
        const bool isNew = std::string(m.file) == "new.cal";
        const std::string mine = std::string("mine/") + m.file;
        cases.push_back(
            {.what = std::string("a link in its maker's own folder to a file ") + m.what +
                     (m.refused ? ", is refused" : ", is followed"),
             .setUp =
                 [&, m, mine, isNew](const fs::path& d) {
                     fs::create_directory(d / "mine");
                     own(d / "mine", nobody);
                     if (isNew) {
                         fs::permissions(d / "mine", fs::perms(m.mode));
                     } else {
                         file(d / mine, "notes", m.mode);
                         if (::lchown((d / mine).c_str(), nobody, m.group) != 0)
                             ADD_FAILURE() << errno;
                         if (m.list != nullptr &&
                             ::setxattr((d / mine).c_str(), "system.posix_acl_access",
                                        m.list->data(), m.list->size(), 0) != 0) {
                             unmakeable = std::string("an access list: ") + std::strerror(errno);
                             return std::string();
                         }
                     }
                     fs::create_directory(d / "theirs");
                     own(d / "theirs", m.maker);
                     fs::create_symlink("../" + mine, d / "theirs" / "p.cal");
                     own(d / "theirs" / "p.cal", m.maker);
                     return (d / "theirs" / "p.cal").string();
                 },
             .written = m.refused && isNew ? "" : mine,
             .mode = isNew ? created : m.mode,
             .names = m.refused && isNew
                          ? std::set<std::string>{"mine", "theirs", "theirs/p.cal"}
                          : std::set<std::string>{"mine", mine, "theirs", "theirs/p.cal"},
             .error = m.refused ? EACCES : 0,
             .refused = m.refused,
             .inPlace = !m.refused && m.group != nobody,
             .failure = m.refused ? "Cannot save <file>: it is a link to ../" + mine + " (<row>/" +
                                        mine + ") made by user " +
                                        (m.maker == daemon ? std::string("daemon (1)")
                                                           : std::to_string(m.maker)) +
                                        ", who may not write <row>/" +
                                        (isNew ? std::string("mine") : mine) + makerRule
                                  : "",
             .how = {.asUser = true},
             .holds = m.refused ? "notes" : "",
             .needs = Needs::Root,
             // Of a group the saving user is not in: in place.
             .keepsOwner = !m.refused && m.group != nobody,
             .owner = isNew ? std::nullopt
                            : std::optional<std::pair<uid_t, gid_t>>(std::pair{nobody, m.group}),
             .acl = m.list != nullptr ? *m.list : ""});
    }
    const std::vector<SaveCase> owners = KeptRows();
    cases.insert(cases.end(), owners.begin(), owners.end());
    return cases;
}

} // namespace vesk::test

namespace vesk {
namespace {

using namespace test;

const std::vector<SaveCase>& SaveCases() {
    static const std::vector<SaveCase> cases = SaveCaseRows::AllRows();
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
        GTEST_SKIP() << CaseSkipped("another user's files need root", c.what);
    const fs::path d = RowFolder();
    fs::create_directory(d);
    Made().unmakeable.clear();
    const std::string path = c.setUp(d);
    if (path.empty()) GTEST_SKIP() << CaseSkipped(Made().unmakeable, c.what);
    const std::string& saving = c.text ? *c.text : text;
    const bool link = fs::is_symlink(fs::symlink_status(path));
    SaveOutcome checked;
    SaveOutcome saved = SaveInChild(path, saving, c.how, &checked);
    EXPECT_EQ(saved.error, c.error) << std::strerror(saved.error);
    // The check made before a long gathering of text fails as the save
    // does, but where only writing finds it out: room, size. (It walks the
    // path through descriptors as the save does, so it finds none left too.)
    const std::set<int> foundByWriting{ENOSPC, EDQUOT, EFBIG, EOPNOTSUPP};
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
            failure.replace(at, 6, ShownFileName(path));
        if (const std::size_t at = failure.find("<folder>"); at != std::string::npos)
            failure.replace(at, 8, ShownFileName(fs::path(path).parent_path().string()));
        // The row's folder as the system names it, links resolved.
        for (std::size_t at; (at = failure.find("<row>")) != std::string::npos;)
            failure.replace(at, 5, fs::canonical(d).string());
        EXPECT_EQ(DescribeSaveFailure(saved), failure);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SavesKeepWhatTheFileWas,
                         ::testing::Range<std::size_t>(0, SaveCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return WhatName(SaveCases(), info.index);
                         });

} // namespace
} // namespace vesk
