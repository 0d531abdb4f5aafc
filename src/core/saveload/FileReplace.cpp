// A save of a whole file: which file a path names, what is refused, the
// choice between a save beside the file and one in place, and the words
// a failure is reported with.

#include "core/saveload/FileReplace.h"
#include "core/saveload/FileSaveParts.h"

#include "core/saveload/FileErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

// Follows a symbolic link at `out.file` (and a link it names, and so on) to
// the file it names, which a save writes, as the kernel follows one where it
// protects shared folders: in a folder with the sticky bit that anyone may
// write, only a link this user or the folder's owner made. Another is
// refused with EACCES, `out.file` naming it. Answers whether to go on.
bool FollowLinks(SaveOutcome& out) {
    namespace fs = std::filesystem;
    const uid_t self = ::geteuid();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link{};
        if (::lstat(out.file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        const fs::path folder = fs::path(out.file).parent_path();
        struct stat shared{};
        if (link.st_uid != self && ::stat(folder.empty() ? "." : folder.c_str(), &shared) == 0 &&
            (shared.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
            shared.st_uid != link.st_uid) {
            out.error = EACCES;
            out.refused = true;
            return false;
        }
        std::error_code ec;
        const fs::path to = fs::read_symlink(out.file, ec);
        if (ec) {
            out.error = ec.value();
            // No link any more: another program put something else there.
            out.replaced = out.error == EINVAL;
            return false;
        }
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
