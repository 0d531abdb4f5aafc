// Which file a save writes: its path walked a name at a time, each from
// the folder held before it, and the rule of the links the walk follows
// (whose link, in which folder, and only to what its maker may write).

#include "core/saveload/FileSaveParts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk {

namespace filesave {

std::vector<gid_t> GroupsOf(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
            return {entry.pw_gid};
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

bool MayAs(uid_t uid, const std::vector<gid_t>& groups, int fd, const struct stat& st,
           unsigned want) {
    const auto member = [&](gid_t gid) {
        return std::find(groups.begin(), groups.end(), gid) != groups.end();
    };
    const auto has = [want](unsigned perm) { return (perm & want) == want; };
    std::vector<char> list(256);
    const ssize_t size = filesave::AttributeAt(fd, filesave::kAccessList, list);
    // A list as the kernel keeps it: a version (4 bytes), then entries of a
    // tag (2), a permission (2) and an id (4), little-endian.
    constexpr std::size_t kHead = 4, kEntry = 8;
    if (size < static_cast<ssize_t>(kHead + kEntry)) {
        if (st.st_uid == uid) return has((st.st_mode >> 6) & 07);
        if (member(st.st_gid)) return has((st.st_mode >> 3) & 07);
        return has(st.st_mode & 07);
    }
    const std::size_t end = static_cast<std::size_t>(size);
    const auto field = [&](std::size_t at, int bytes) {
        unsigned v = 0;
        for (int b = bytes - 1; b >= 0; --b)
            v = (v << 8) | static_cast<unsigned char>(list[at + static_cast<std::size_t>(b)]);
        return v;
    };
    constexpr unsigned kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                       kOther = 0x20;
    unsigned mask = 07, other = 0;
    for (std::size_t at = kHead; at + kEntry <= end; at += kEntry) {
        if (field(at, 2) == kMask) mask = field(at + 2, 2);
        if (field(at, 2) == kOther) other = field(at + 2, 2);
    }
    bool inGroup = false, groupMay = false;
    for (std::size_t at = kHead; at + kEntry <= end; at += kEntry) {
        const unsigned tag = field(at, 2), perm = field(at + 2, 2), id = field(at + 4, 4);
        if (tag == kUserObj && st.st_uid == uid) return has(perm);
        if (tag == kUser && id == uid && st.st_uid != uid) return has(perm & mask);
        if ((tag == kGroupObj && member(st.st_gid)) || (tag == kGroup && member(id))) {
            inGroup = true;
            groupMay = groupMay || has(perm & mask);
        }
    }
    return inGroup ? groupMay : has(other);
}

} // namespace filesave

using namespace filesave;

namespace {

// Whether a save may follow the link `link` in the folder `folder`: always
// where no one but the folder's owner may write there; where others may
// (its group or anyone, sticky or not), only a link of this user's, of
// root's or of the folder's owner's. A link another user plants where a
// file was would otherwise turn the save onto a file of the saving user's.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == folder.st_uid;
}

// Reads the text of the link open (O_PATH) as `link` into `to`: false,
// errno set, where it cannot be read.
bool LinkText(int link, std::filesystem::path& to) {
    std::vector<char> text(256);
    ssize_t size = 0;
    while ((size = ::readlinkat(link, "", text.data(), text.size())) >= 0 &&
           static_cast<std::size_t>(size) == text.size())
        text.resize(text.size() * 2);
    if (size < 0) return false;
    to = std::string(text.data(), static_cast<std::size_t>(size));
    return true;
}

// A link the walk followed that neither this user nor root made: the save
// may write only what its maker may (`WithinLinkOwners`).
struct OthersLink {
    uid_t maker;
    std::string link;  // the link, as the path reaches it
    std::string to;    // its text
    std::string leads; // where a relative text leads, else ""
    bool folder;       // a folder's name on the way, not the file's
};

// Names the link refused in `out`: its maker, its text, where a relative
// text leads and, for a folder on the way, the link itself.
void NameLink(SaveOutcome& out, const OthersLink& link) {
    out.error = EACCES;
    out.refused = true;
    out.linkOwner = link.maker;
    out.linkTo = link.to;
    out.linkLeads = link.leads;
    if (link.folder)
        out.linkAt = link.link;
    else
        out.file = link.link;
}

// Where the relative link text `to` in the open folder `dir` (reached as
// `shown`) leads: the folder's path, links resolved, and the text, as one
// path; "" for an absolute text, which says it itself.
std::string LinkLeads(int dir, const std::filesystem::path& shown,
                      const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    if (to.is_absolute()) return {};
    std::string folder = filesave::FolderPathOf(dir);
    if (folder.empty()) {
        std::error_code ec;
        folder = fs::absolute(shown.empty() ? fs::path(".") : shown, ec).string();
    }
    return (fs::path(folder) / to).lexically_normal().string();
}

// Walks `path` as the kernel resolves it, a link's text in place of its
// name, each name opened (O_PATH, without following a link) from the folder
// before it, into `at`: the folder of the file the save writes, held open,
// and its name there. A link met, at a folder's name on the way or at the
// file's, is read from a descriptor of its own and followed only where
// `MayFollow` allows it; another is refused (`foreignLink`, the link in
// `out.file`, or `out.linkAt` for a folder's), naming where it leads. The
// links followed that neither this user nor root made go to `others`.
// `out.file` ends as the path to the file as the links at the file's name
// spell it. Where a folder on the way cannot be opened, the save fails
// there with the errno value. Answers whether to go on.
bool WalkToFile(const std::string& path, SaveOutcome& out, SaveTarget& at,
                std::vector<OthersLink>& others) {
    namespace fs = std::filesystem;
    constexpr int kLook = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    const fs::path given(path);
    FileDescriptor dir(
        ::openat(AT_FDCWD, given.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        out.error = errno;
        return false;
    }
    // The path to `dir`: the folder as given, then as the links spell it.
    fs::path shown = given.is_absolute() ? fs::path("/") : fs::path();
    std::vector<fs::path> left(given.begin(), given.end()); // in reverse order
    std::reverse(left.begin(), left.end());
    out.file = path;
    const uid_t self = ::geteuid();
    for (int hops = 0; !left.empty();) {
        fs::path part = left.back();
        left.pop_back();
        const bool last = left.empty();
        if (part == "/" || ((part.empty() || part == ".") && !last)) continue;
        if (part.empty()) part = "."; // a link's text ending in a separator: a folder
        FileDescriptor next(::openat(dir.get(), part.c_str(), kLook));
        struct stat seen{};
        if (next.get() < 0 || ::fstat(next.get(), &seen) != 0) {
            // A file not there yet is made in its folder.
            if (last && errno == ENOENT) break;
            out.error = errno;
            return false;
        }
        if (!S_ISLNK(seen.st_mode)) {
            if (last) break;
            if (!S_ISDIR(seen.st_mode)) {
                out.error = ENOTDIR;
                return false;
            }
            shown /= part;
            dir = std::move(next);
            continue;
        }
        if (++hops > 40) {
            out.error = ELOOP;
            return false;
        }
        fs::path to;
        struct stat folderStat{};
        if (!LinkText(next.get(), to) || ::fstat(dir.get(), &folderStat) != 0) {
            out.error = errno;
            return false;
        }
        OthersLink link{seen.st_uid, last ? out.file : (shown / part).string(), to.string(),
                        LinkLeads(dir.get(), shown, to), !last};
        if (!MayFollow(seen, folderStat)) {
            NameLink(out, link);
            out.foreignLink = true;
            return false;
        }
        if (seen.st_uid != self && seen.st_uid != 0) others.push_back(std::move(link));
        if (last)
            out.file = (to.is_absolute() ? to : fs::path(out.file).parent_path() / to).string();
        if (to.is_absolute()) {
            dir = FileDescriptor(::openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            shown = "/";
        }
        const std::size_t before = left.size();
        left.insert(left.end(), to.begin(), to.end());
        std::reverse(left.begin() + static_cast<std::ptrdiff_t>(before), left.end());
    }
    at.dir = std::move(dir);
    at.name = fs::path(out.file).filename().native();
    if (at.name.empty()) at.name = ".";
    return true;
}

// Whether the user `uid` (of `groups`) may search the open folder `dir` and
// every folder above it up to the root, as opening a file there by its
// path would need: each found from the one below by "..", never by a name.
bool MayReachAs(uid_t uid, const std::vector<gid_t>& groups, int dir) {
    FileDescriptor held;
    for (int at = dir;;) {
        struct stat st{};
        if (::fstat(at, &st) != 0 || !MayAs(uid, groups, at, st, 01)) return false;
        FileDescriptor up(::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above{};
        if (up.get() < 0 || ::fstat(up.get(), &above) != 0) return false;
        if (above.st_dev == st.st_dev && above.st_ino == st.st_ino) return true; // the root
        held = std::move(up);
        at = held.get();
    }
}

// Refuses the save where a link in `others` leads to a file its maker could
// not open for writing themselves: one they may not write (or, where the
// file is not there, a folder they may not create it in), or one behind a
// folder on the way they may not search (a home of 0700). Another's link,
// even where its folder's rule lets it be followed (a colleague's own
// folder), would otherwise turn the save onto a file of this user's that
// its maker could never touch. Asked of the file, or its folder, reached
// through `at`, and of the folders above it. Answers whether to go on.
bool WithinLinkOwners(const SaveTarget& at, const std::vector<OthersLink>& others,
                      SaveOutcome& out) {
    if (others.empty()) return true;
    const FileDescriptor file(
        ::openat(at.dir.get(), at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    const bool there = file.get() >= 0 && ::fstat(file.get(), &st) == 0;
    if (!there && ::fstat(at.dir.get(), &st) != 0) return true; // the save fails as it would
    const int fd = there ? file.get() : at.dir.get();
    for (const OthersLink& link : others) {
        const std::vector<gid_t> groups = GroupsOf(link.maker);
        if (MayAs(link.maker, groups, fd, st, there ? 02 : 03) &&
            MayReachAs(link.maker, groups, at.dir.get()))
            continue;
        const std::string written = ResolvedFile(out.file, at.dir.get());
        NameLink(out, link);
        out.beyondLinkOwner = true;
        out.linkWrites = there ? written : std::filesystem::path(written).parent_path().string();
        return false;
    }
    return true;
}

} // namespace

namespace filesave {

// The file a save of `path` writes, reached as `WalkToFile` walks to it,
// into `at`, and its path into `out.file`. Answers false, `out.error` set,
// where there is none to write, where a link on the way is refused, or
// where its name is of the form of a save's temporary files, which the next
// save of the file it seems to belong to would remove.
bool FindFileToSave(const std::string& path, SaveOutcome& out, SaveTarget& at) {
    out.file = path;
    if (std::filesystem::path(path).filename().empty()) {
        out.error = EISDIR;
        return false;
    }
    std::vector<OthersLink> others;
    if (!WalkToFile(path, out, at, others) || !WithinLinkOwners(at, others, out)) return false;
    if (TemporaryName(at.name, {})) {
        out.error = EINVAL;
        out.refused = true;
        out.temporaryName = true;
        return false;
    }
    return true;
}

} // namespace filesave

} // namespace vesk
