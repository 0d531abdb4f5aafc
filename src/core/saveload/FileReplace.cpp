// A save of a whole file: which file a path names, what is refused, the
// choice between a save beside the file and one in place, and the words
// a failure is reported with.

#include "core/saveload/FileReplace.h"
#include "core/saveload/FileSaveParts.h"

#include "core/saveload/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk {

using filesave::CopyKind;
using filesave::CopyNamed;
using filesave::CopyNote;
using filesave::FirstLine;
using filesave::FirstLineOf;
using filesave::MarkOf;
using filesave::RefuseUnlessPlain;
using filesave::RemoveCopies;
using filesave::SweepTemporaries;
using filesave::TemporaryName;
using filesave::WriteBeside;
using filesave::WriteInPlace;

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

// Refuses a link owned as `seen` says, leading to `to`, as another user's
// in a folder others may write.
bool RefuseLink(SaveOutcome& out, const struct stat& seen, std::string to) {
    out.error = EACCES;
    out.refused = true;
    out.foreignLink = true;
    out.linkOwner = seen.st_uid;
    out.linkTo = std::move(to);
    return false;
}

// Walks the folders on the way to `folder` as the kernel resolves them, a
// link's text in place of its name, and refuses (as `FollowLinks` does, the
// link in `out.linkAt`) where one of them is a link `MayFollow` does not
// allow: another user's link at a folder's name in a shared folder would
// otherwise turn the save into a folder of the saving user's. Each folder is
// opened from the one before, each link read from a descriptor of its own.
// Where a name cannot be opened, the save goes on to fail there as it
// would. Answers whether to go on.
bool FollowFolderLinks(const std::filesystem::path& folder, SaveOutcome& out) {
    namespace fs = std::filesystem;
    if (folder.empty()) return true;
    constexpr int kLook = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor at(::openat(AT_FDCWD, folder.is_absolute() ? "/" : ".", kLook | O_DIRECTORY));
    // The path to `at`: the folder as given, then as the links spell it.
    fs::path shown = folder.is_absolute() ? fs::path("/") : fs::path();
    std::vector<fs::path> left(folder.begin(), folder.end()); // in reverse order
    std::reverse(left.begin(), left.end());
    for (int hops = 0; !left.empty() && at.get() >= 0;) {
        const fs::path part = left.back();
        left.pop_back();
        if (part.empty() || part == "." || part == "/") continue;
        FileDescriptor next(::openat(at.get(), part.c_str(), kLook));
        struct stat seen{}, folderStat{};
        if (next.get() < 0 || ::fstat(next.get(), &seen) != 0) return true;
        if (!S_ISLNK(seen.st_mode)) {
            shown /= part;
            at = std::move(next);
            continue;
        }
        if (++hops > 40) {
            out.error = ELOOP;
            return false;
        }
        std::vector<char> text(256);
        ssize_t size = 0;
        while ((size = ::readlinkat(next.get(), "", text.data(), text.size())) >= 0 &&
               static_cast<std::size_t>(size) == text.size())
            text.resize(text.size() * 2);
        if (size < 0 || ::fstat(at.get(), &folderStat) != 0) return true;
        const fs::path to(std::string(text.data(), static_cast<std::size_t>(size)));
        if (!MayFollow(seen, folderStat)) {
            out.linkAt = (shown / part).string();
            return RefuseLink(out, seen, to.string());
        }
        if (to.is_absolute()) {
            at = FileDescriptor(::openat(AT_FDCWD, "/", kLook | O_DIRECTORY));
            shown = "/";
        }
        const std::size_t before = left.size();
        left.insert(left.end(), to.begin(), to.end());
        std::reverse(left.begin() + static_cast<std::ptrdiff_t>(before), left.end());
    }
    return true;
}

// Follows a symbolic link at `out.file` (and a link it names, and so on) to
// the file it names, which a save writes, where `MayFollow` allows it;
// another is refused with EACCES, `out.file` naming it and `out.linkTo`
// where it leads. A link seen by name is opened (O_NOFOLLOW, from its
// folder opened once), and its owner, its text and its folder's mode are
// read from those opened: a name another program points elsewhere
// meanwhile, the opened link not the one seen or no longer at the name once
// read, is `replaced`. Answers whether to go on.
bool FollowLinks(SaveOutcome& out) {
    namespace fs = std::filesystem;
    const auto replaced = [&out] {
        out.error = EINVAL;
        out.replaced = true;
        return false;
    };
    for (int hop = 0; hop < 40; ++hop) {
        const fs::path file(out.file);
        const fs::path folder = file.parent_path();
        if (!FollowFolderLinks(folder, out)) return false;
        struct stat seen{};
        if (::lstat(out.file.c_str(), &seen) != 0 || !S_ISLNK(seen.st_mode)) return true;
        const FileDescriptor dir(
            ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat folderStat{}, linkStat{}, still{};
        if (dir.get() < 0 || ::fstat(dir.get(), &folderStat) != 0) {
            out.error = errno;
            return false;
        }
        const FileDescriptor link(
            ::openat(dir.get(), file.filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (link.get() < 0 || ::fstat(link.get(), &linkStat) != 0) return replaced();
        if (!S_ISLNK(linkStat.st_mode) || linkStat.st_ino != seen.st_ino ||
            linkStat.st_dev != seen.st_dev)
            return replaced();
        std::vector<char> text(256);
        ssize_t size = 0;
        while ((size = ::readlinkat(link.get(), "", text.data(), text.size())) >= 0 &&
               static_cast<std::size_t>(size) == text.size())
            text.resize(text.size() * 2);
        if (size < 0) {
            out.error = errno;
            return false;
        }
        if (::fstatat(dir.get(), file.filename().c_str(), &still, AT_SYMLINK_NOFOLLOW) != 0 ||
            still.st_ino != linkStat.st_ino || still.st_dev != linkStat.st_dev)
            return replaced();
        const fs::path to(std::string(text.data(), static_cast<std::size_t>(size)));
        if (!MayFollow(linkStat, folderStat)) return RefuseLink(out, linkStat, to.string());
        out.file = (to.is_absolute() ? to : folder / to).string();
    }
    out.error = ELOOP;
    return false;
}

// The file a save of `path` writes into `out.file`: `path`, or the file its
// links name. Answers false, `out.error` set, where there is none to write,
// or where its name is of the form of a save's temporary files, which the
// next save of the file it seems to belong to would remove.
bool FindFileToSave(const std::string& path, SaveOutcome& out) {
    out.file = path;
    if (std::filesystem::path(path).filename().empty()) {
        out.error = EISDIR;
        return false;
    }
    if (!FollowLinks(out)) return false;
    if (TemporaryName(std::filesystem::path(out.file).filename().native(), {})) {
        out.error = EINVAL;
        out.refused = true;
        out.temporaryName = true;
        return false;
    }
    return true;
}

// The user `uid` as a failure names them: "user alice (1000)", or
// "user 1000" where the system knows no name for the number.
std::string UserName(uid_t uid) {
    const std::string name = UserNameOf(uid), number = std::to_string(uid);
    return name.empty() ? "user " + number : "user " + name + " (" + number + ")";
}

// Whether this process may make a file of `size` bytes: a file-size limit
// (ulimit -f) would otherwise stop the write that crosses it part of the
// way, with SIGXFSZ, which ends a program that left it at its default.
bool WithinFileSizeLimit(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

} // namespace

namespace filesave {

// Refuses a path that is there and is not a regular file: a folder (EISDIR),
// or a pipe, a device or a socket (EINVAL), none of which a save may replace
// or write into. Answers whether to go on.
bool RefuseUnlessPlain(SaveOutcome& out, const struct stat& st) {
    out.notPlain = NotPlainType(st.st_mode);
    if (out.notPlain == 0) return true;
    out.error = NotPlainError(out.notPlain);
    out.refused = true;
    return false;
}

} // namespace filesave

SaveOutcome ReplaceFileContents(const std::string& path, std::string_view text,
                                const FileStop& stop) {
    SaveOutcome out;
    if (!FindFileToSave(path, out)) return out;
    struct stat old{};
    const bool exists = ::lstat(out.file.c_str(), &old) == 0;
    // The links were followed to a name that was no link: one now is.
    out.replaced = exists && S_ISLNK(old.st_mode);
    if (exists && !RefuseUnlessPlain(out, old)) return out;
    // Renaming over a file needs leave to write the folder only: the file's
    // own permission is asked here, as writing into it would.
    if (exists && ::faccessat(AT_FDCWD, out.file.c_str(), W_OK, AT_EACCESS) != 0) {
        out.error = errno;
        out.refused = true;
        return out;
    }
    // A file of several names (hard links) is written in place so that they
    // all keep naming it; a rename would give the new text to one alone.
    out.keepsNames = exists && old.st_nlink > 1;
    // The first line of its text, by which a save beside knows the copies of
    // it that saves in place left (`FateOf`).
    CopyKind kind;
    if (exists) {
        const FileDescriptor was(
            ::open(out.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (was.get() >= 0) {
            kind.firstLines.push_back(FirstLineOf(was.get()));
            kind.mark = MarkOf(was.get());
        }
    }
    kind.firstLines.push_back(FirstLine(text));
    std::erase(kind.firstLines, std::string());
    if (!WithinFileSizeLimit(text.size()))
        out.error = EFBIG;
    else if (out.keepsNames || !WriteBeside(out, text, exists ? &old : nullptr))
        WriteInPlace(out, text, stop);
    // A whole text beside: what an interrupted save in place kept goes too.
    struct stat now{};
    if (out.error == 0 && !out.inPlace && ::stat(out.file.c_str(), &now) == 0)
        RemoveCopies(out.file, now, kind);
    // A link naming a folder leaves no file name, whose sweep would take
    // the temporaries of every file there.
    const std::filesystem::path file(out.file);
    const std::filesystem::path folder = file.parent_path();
    if (!file.filename().empty())
        SweepTemporaries(folder.empty() ? "." : folder.string(), file.filename().native(),
                         exists ? old.st_uid : ::geteuid());
    return out;
}

SaveOutcome CheckSaveable(const std::string& path) {
    SaveOutcome out;
    if (!FindFileToSave(path, out)) return out;
    struct stat old{};
    if (::lstat(out.file.c_str(), &old) == 0) {
        // An existing file the user may write is saved beside it or, in a
        // folder the user may not write, in place; what is not a plain file
        // is refused as the save refuses it.
        if (!RefuseUnlessPlain(out, old)) return out;
        if (::faccessat(AT_FDCWD, out.file.c_str(), W_OK, AT_EACCESS) != 0) {
            out.error = errno;
            out.refused = true;
        }
        return out;
    }
    if (errno != ENOENT) {
        out.error = errno;
        return out;
    }
    // A new file is created in its folder, which must be there.
    const std::filesystem::path folder = std::filesystem::path(out.file).parent_path();
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        out.error = errno;
    return out;
}

std::string DescribeSaveFailure(const SaveOutcome& outcome) {
    if (outcome.error == 0) return {};
    const std::string cannot = "Cannot save " + ShownFileName(outcome.file) + ": ";
    if (outcome.replaced)
        return cannot + "its name was replaced (by a link or a file of another kind) during the "
                        "save, and nothing was written";
    if (outcome.foreignLink)
        return cannot +
               (outcome.linkAt.empty()
                    ? std::string("it is")
                    : "the folder " + ShownFileName(outcome.linkAt) + " on its way is") +
               " a link to " + ShownFileName(outcome.linkTo) + " made by " +
               UserName(outcome.linkOwner) +
               " in a folder others may write, and a save follows a link there only where it "
               "is the user's own, root's or the folder owner's";
    if (outcome.folderListUnread) {
        const std::string folder = std::filesystem::path(outcome.file).parent_path().string();
        return cannot + "the default access list of the folder " +
               (folder.empty() ? std::string(".") : ShownFileName(folder)) +
               ", which a new file there takes, could not be read (" +
               DescribeFileError(outcome.error, false) + "): no file was made";
    }
    if (outcome.notPlain != 0)
        return DescribeNotPlain("Cannot save", outcome.file, outcome.notPlain);
    if (outcome.temporaryName)
        return cannot + "a name of that form is a save's temporary file, which the next save "
                        "there would remove";
    if (outcome.busy) return DescribeBusy("Cannot save", outcome.file, outcome.holders);
    if (!outcome.inPlace || (outcome.error == ECANCELED && !outcome.partial))
        return DescribePathError("Cannot write", outcome.file, outcome.error, false) +
               (outcome.leftTemporary.empty()
                    ? std::string()
                    : "; a temporary file of the save, " + FoundFileName(outcome.leftTemporary) +
                          ", could not be removed and may hold the new text or part of it");
    const std::string what = DescribeFileError(outcome.error, false);
    std::string folder = std::filesystem::path(outcome.file).parent_path().string();
    folder = folder.empty() ? std::string(".") : ShownFileName(folder);
    std::string why;
    if (outcome.keepsNames)
        why = "it has other names (hard links), which a new copy would not have";
    else if (outcome.keepsOwner)
        why = "a new copy of it could not be given its owner, group, access list and attributes";
    else if (outcome.appendOnly)
        why = "the folder " + folder + " lets files be added but not removed (append-only)";
    else if (outcome.inPlaceFor == ENAMETOOLONG)
        why = "the folder " + folder + " takes no other file of a name that long";
    else
        why = "the folder " + folder + " cannot be written";
    if (outcome.unreadable)
        return cannot + why + ", and no copy of its text could be made first (it may be written " +
               "but not read): it was left as it was";
    if (outcome.uncopied) {
        // Each place tried, and why it took no copy.
        std::string places;
        for (const auto& [place, err] : outcome.copyTried)
            places += (places.empty() ? "in " : "; in ") + ShownFileName(place) + ": " +
                      (err == EEXIST ? "that name there is another's file or a link"
                                     : DescribeFileError(err, false));
        return cannot + why + ", and no copy of its text could be made first (" +
               (places.empty() ? what : places) + "): it was left as it was";
    }
    if (outcome.partial)
        return cannot + why + ", and writing the file itself failed (" + what +
               "): it may be incomplete" +
               (outcome.copy.empty()
                    ? std::string()
                    : CopyNote(CopyNamed{outcome.copy, !outcome.copyUntied, outcome.copyChanged}));
    if (outcome.unreserved)
        return cannot + why + ", and no room could be reserved to write the file itself (" + what +
               "): it was left as it was";
    return cannot + why + " (" + what + ")";
}

} // namespace vesk
