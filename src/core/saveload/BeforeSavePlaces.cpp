// Where the copy of the text before a save in place goes and is looked
// for: its names beside the file, in the home folder and in a folder of
// the user's own in the temporary folder, and the copies found there.

#include "core/saveload/FileSaveParts.h"

#include "core/UserHome.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vesk {

using namespace filesave;

namespace {

// An absolute folder named by the environment variable `name`, or "".
std::string FolderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// Whether `st` (seen without following a link) is a folder of `owner`'s
// own that no one else may enter or list.
bool PrivateFolder(const struct stat& st, uid_t owner = ::geteuid()) {
    return S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 077) == 0;
}

} // namespace

namespace filesave {

std::string FolderPathOf(int dir) {
    std::vector<char> text(256);
    const std::string self = "/proc/self/fd/" + std::to_string(dir);
    for (;;) {
        const ssize_t size = ::readlink(self.c_str(), text.data(), text.size());
        if (size <= 0 || text[0] != '/') return {};
        if (static_cast<std::size_t>(size) < text.size())
            return std::string(text.data(), static_cast<std::size_t>(size));
        text.resize(text.size() * 2);
    }
}

// The file `path` names with its folder's links resolved, by which the copy
// of its text is found whatever link or relative name reached it: where its
// folder is held open (`dir`, `SaveTarget`), that folder's path and its
// name, never looked up again by the path's text.
std::string ResolvedFile(const std::string& path, int dir) {
    if (dir >= 0) {
        const std::string folder = FolderPathOf(dir);
        const std::string name = std::filesystem::path(path).filename().native();
        if (!folder.empty() && !name.empty())
            return (std::filesystem::path(folder) / name).string();
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::filesystem::absolute(path).lexically_normal().string();
    std::string file(resolved);
    std::free(resolved);
    return file;
}

// The temporary folder: $TMPDIR, else /tmp.
std::string TemporaryFolder() {
    const std::string temp = FolderFromEnvironment("TMPDIR");
    return temp.empty() ? std::string("/tmp") : temp;
}

// This user's own folders for copies in the temporary folder `temp`, by
// name, and for root those of `also` (the owner of the file, whose copies
// root's copies are) after them: a folder, a file or a link of another of
// such a name is passed over.
std::vector<std::string> PrivateFolders(const std::string& temp, uid_t also) {
    std::vector<std::string> folders;
    FileDescriptor opened(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0) return folders;
    const int dir = opened.get();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(dir), ::closedir);
    if (listing == nullptr) return folders;
    opened.Release(); // closed with the listing
    std::vector<std::string> others;
    const bool root = ::geteuid() == 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        struct stat st{};
        if (name.size() != kPrivatePrefix.size() + kPrivateRandom ||
            name.substr(0, kPrivatePrefix.size()) != kPrivatePrefix ||
            ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string folder = (std::filesystem::path(temp) / name).string();
        if (PrivateFolder(st))
            folders.push_back(folder);
        else if (root && PrivateFolder(st, also))
            others.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(others.begin(), others.end());
    folders.insert(folders.end(), others.begin(), others.end());
    return folders;
}

// Opens `folder` where it is a folder of this user's own that no one else
// may enter (`PrivateFolder`), seen through the descriptor itself, so that
// nothing put at its name between a look and the open is used.
FileDescriptor OpenPrivateFolder(const std::string& folder) {
    FileDescriptor dir(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (dir.get() >= 0 && (::fstat(dir.get(), &st) != 0 || !PrivateFolder(st)))
        return FileDescriptor();
    return dir;
}

// The name of the copy of the text of `file` (resolved, `ResolvedFile`)
// beside it, "<name>.before-save", or where that name is too long, the
// compact form that the other places take: "<the name's first 64 bytes or
// fewer>.<16 hexadecimal digits of a hash of the whole path>.before-save",
// by which files of one name in different folders keep apart.
std::string CopyName(const std::string& file, bool beside) {
    const std::string name = std::filesystem::path(file).filename().native();
    if (beside && name.size() + kBeforeSave.size() <= kLongestName)
        return name + std::string(kBeforeSave);
    return std::string(CompactPrefix(name)) + "." + NameHash(file) + std::string(kBeforeSave);
}

// An absolute home folder alone: a relative $HOME would name a folder below
// wherever the program was started. "" for none.
std::string CopyHome() {
    const std::string home = ProfileHome();
    return !home.empty() && home[0] == '/' ? home : std::string();
}

// Where copies of the text of `file` (resolved; `owner` its owner) are
// looked for: beside it (by both names: the compact one is a copy's that
// carries no mark), in the home folder, in each of the user's own folders in
// the temporary folder (`PrivateFolders`) and in the temporary folder
// itself. The places beside it are looked at through `beside`, its folder
// open, where one is given.
std::vector<CopyPlace> CopyPlaces(const std::string& file, uid_t owner, int beside) {
    const std::string compact = CopyName(file, false), plain = CopyName(file, true);
    const std::string its = std::filesystem::path(file).parent_path().string();
    std::vector<CopyPlace> places{{its, plain, CopyFolder::Beside, plain == compact, beside}};
    if (plain != compact) places.push_back({its, compact, CopyFolder::Beside, true, beside});
    if (const std::string home = CopyHome(); !home.empty())
        places.push_back({home, compact, CopyFolder::Home, true});
    const std::string temp = TemporaryFolder();
    for (const std::string& folder : PrivateFolders(temp, owner))
        places.push_back({folder, compact, CopyFolder::Private, true});
    places.push_back({temp, compact, CopyFolder::Temporary, true});
    return places;
}

// Whether `there` (seen without following a link) in a place of kind `in`
// may be a copy a save of the file `of` made: a plain file of one name, of
// this user; for root, whose copies take the file's owner, also the owner's,
// but for those in the temporary folder itself, which anyone may write. Another's
// file, a link or a file of other names is never taken for one, so never
// written, named or removed.
bool OwnCopy(const struct stat& there, const struct stat& of, CopyFolder in) {
    const uid_t self = ::geteuid();
    return S_ISREG(there.st_mode) && there.st_nlink == 1 &&
           (there.st_uid == self ||
            (self == 0 && in != CopyFolder::Temporary && there.st_uid == of.st_uid));
}

// The names of the file `path` names (`file`, its status), resolved
// (`ResolvedFile`): its own, then its other names in the same folder (hard
// links), whose saves put copies by their own names; listed through `dir`,
// its folder open, where one is given.
std::vector<std::string> FileNames(const std::string& path, const struct stat& file, int dir) {
    const std::string resolved = ResolvedFile(path, dir);
    std::vector<std::string> names{resolved};
    if (file.st_nlink <= 1) return names;
    const std::filesystem::path folder = std::filesystem::path(resolved).parent_path();
    FileDescriptor opened(dir >= 0 ? ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                   : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) return names;
    const int at = opened.get();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(at), ::closedir);
    if (listing == nullptr) return names;
    opened.Release(); // closed with the listing
    const std::string own = std::filesystem::path(resolved).filename().native();
    while (const dirent* entry = ::readdir(listing.get())) {
        struct stat st{};
        if (entry->d_name != own && ::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            names.push_back((folder / entry->d_name).string());
    }
    return names;
}

// The copies of the text before a save in place that are there for the file
// `path` names (`file`, its status), by its own name and its other names in
// the same folder (hard links): this user's own first, the newest first of
// each owner (of one age, those of its own name first, each in the order of
// `CopyPlaces`). Only root ever finds another's, the file owner's, which
// root's own copies take: no other user can give a copy a date before this
// user's. With `anyOwner`, every plain file at a copy's name is found,
// whoever made it.
std::vector<FoundCopy> FindCopies(const std::string& path, const struct stat& file, bool anyOwner,
                                  int dir) {
    std::vector<FoundCopy> found;
    for (const std::string& name : FileNames(path, file, dir))
        for (const CopyPlace& place : CopyPlaces(name, file.st_uid, dir)) {
            struct stat there{};
            const std::string copy = place.Path();
            const bool seen = place.dir >= 0 ? ::fstatat(place.dir, place.name.c_str(), &there,
                                                         AT_SYMLINK_NOFOLLOW) == 0
                                             : ::lstat(copy.c_str(), &there) == 0;
            if (seen && (anyOwner ? S_ISREG(there.st_mode) : OwnCopy(there, file, place.kind)) &&
                std::none_of(found.begin(), found.end(),
                             [&](const FoundCopy& f) { return f.path == copy; }))
                found.push_back(
                    {copy, there.st_uid, there.st_mtim, place.kind, place.byName, place.dir});
        }
    // The newest first: a copy an earlier save left that could not be
    // removed (in a folder since made read-only) holds an older text than
    // the one a later save made elsewhere.
    const uid_t self = ::geteuid();
    std::stable_sort(found.begin(), found.end(), [self](const FoundCopy& a, const FoundCopy& b) {
        if ((a.owner == self) != (b.owner == self)) return a.owner == self;
        return a.changed.tv_sec != b.changed.tv_sec ? a.changed.tv_sec > b.changed.tv_sec
                                                    : a.changed.tv_nsec > b.changed.tv_nsec;
    });
    return found;
}

} // namespace filesave

std::vector<std::string> CopiesUnderWay(const std::string& path) {
    struct stat file{};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    std::vector<std::string> paths;
    for (const FoundCopy& copy : FindCopies(path, file, true))
        paths.push_back(copy.path);
    // And the copies still being written, under their temporary names.
    for (const std::string& name : FileNames(path, file))
        for (const CopyPlace& place : CopyPlaces(name, file.st_uid)) {
            const FileDescriptor dir(
                ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
            if (dir.get() >= 0)
                for (const std::string& temp : TemporariesIn(dir.get(), place.name))
                    paths.push_back((std::filesystem::path(place.folder) / temp).string());
        }
    return paths;
}

} // namespace vesk
