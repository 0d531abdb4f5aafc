// What the file has that a save keeps, a row each of the table that
// SaveCasesTest.cpp runs: its owner and group, its access list and user
// attributes, its other names (hard links), and a folder that lets files be
// added, not removed; and names of a temporary's form, refused.
#include "SaveCaseRows.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::test {

// Each row's setUp builds its folder's state and returns the path the save is given, or an empty
// string when that state cannot be made; most failures also leave their reason in `unmakeable`.
// The fields after it give what the case expects.
std::vector<SaveCase> SaveCaseRows::KeptRows() {
    // Static, so each list is built once, on the first call, and shared by every later call; the
    // folder's list differs from the file's only in its permission values.
    static const std::string fileAcl = AccessListBytes(
        {{0x01, 6, ~0u}, {0x02, 6, 1234}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
    static const std::string folderAcl = AccessListBytes(
        {{0x01, 7, ~0u}, {0x02, 7, 1234}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}});
    // Returns false, with strerror's reason in `unmakeable`, when the list cannot be set, so the
    // row's setUp can hand back an empty string. A flags value of 0 lets setxattr create the
    // attribute or replace it.
    static auto setAcl = [&](const fs::path& p, const char* which, const std::string& list) {
        if (::setxattr(p.c_str(), which, list.data(), list.size(), 0) == 0) return true;
        unmakeable = std::string("setting an access list: ") + std::strerror(errno);
        return false;
    };
    // The same id that both access lists name, so the owner and group rows use an id the lists
    // also know.
    static const uid_t colleague = 1234;
    // A group-writable file of `uid` and `gid` in a folder anyone may write.
    static auto sharedFile = [&](const std::string& name, const std::string& text, uid_t uid,
                                 gid_t gid) {
        // Copies its arguments because setUp runs after this call has returned, when the
        // referenced strings may be gone.
        return [name, text, uid, gid](const fs::path& d) {
            fs::permissions(d, fs::perms(0777));
            file(d / name, text, 0664);
            // A failed chown is reported but the path is still returned, so the row runs and its
            // owner check shows what went wrong.
            if (::chown((d / name).c_str(), uid, gid) != 0) ADD_FAILURE() << errno;
            return (d / name).string();
        };
    };
    // A file of two names, "cal.cal" and "bench.cal", saved by the first;
    // on a ramfs, which cannot reserve room, where `ramfs`.
    static auto twoNames = [&](const std::string& text, mode_t mode, bool ramfs) {
        // The text, mode and flag are copied in, since the row keeps this lambda and runs it after
        // this call has returned.
        return [&, text, mode, ramfs](const fs::path& d) {
            // An empty string when the ramfs cannot be made.
            if (ramfs && !smallDisk(d, "ramfs", "")) return std::string();
            file(d / "cal.cal", text, mode);
            // The second name is linked only after the first holds its text and mode, so both
            // names share one file with the same content.
            fs::create_hard_link(d / "cal.cal", d / "bench.cal");
            return (d / "cal.cal").string();
        };
    };
    // Every row of the table is held here, not only the owner rows.
    const std::vector<SaveCase> owners = {
        {.what = "root saving a user's file leaves it the user's, its stale temporary gone",
         .setUp =
             [&](const fs::path& d) {
                 file(d / "u.cal", "old", 0640);
                 own(d / "u.cal", nobody);
                 // A leftover temporary of the save's own name form (the file's name plus
                 // `random`), owned by the same user; the expected names list only "u.cal", so the
                 // save must remove it.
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
                 // Written to the file, so the saved file is expected to carry `fileAcl` again.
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
                 // The list is set on the folder, not the file. The row expects no .acl, so a
                 // newly made file must not take up the folder's default.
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
                 // The same value as the row's .userAttribute, which the save's result is checked
                 // against.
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
                 // A tmpfs of 1 MiB, so writing the longer text in place runs out of room. With
                 // fallocate refused the room cannot be reserved ahead, and the row expects ENOSPC
                 // with the file still holding `older`.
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
                 // If open fails, `folder` is -1, the first ioctl then fails, and `set` stays
                 // false.
                 const int folder = ::open(d.c_str(), O_RDONLY | O_DIRECTORY);
                 int flags = 0;
                 // The && means SETFLAGS runs only when GETFLAGS succeeded. The comma operator
                 // adds the append-only bit to the flags read before they are written back.
                 const bool set =
                     ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_APPEND_FL, ::ioctl(folder, FS_IOC_SETFLAGS, &flags)) == 0;
                 // errno is kept before close, which could overwrite it, so the reason given is
                 // that of the failed ioctl.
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
                 // The link's target has a temporary's name form. The link itself stays, as the
                 // row's names list expects, and nothing else is made.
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
                 // The same name with the last character of `random` dropped. The row expects the
                 // save to create it with the `created` mode under exactly that name.
                 return (d / ("report.cal" + random.substr(0, random.size() - 1))).string();
             },
         .written = "report.cal" + random.substr(0, random.size() - 1),
         .mode = created,
         .names = {"report.cal" + random.substr(0, random.size() - 1)}},
    };
    return owners;
}

} // namespace vesk::test
