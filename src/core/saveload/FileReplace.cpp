// A save of a whole file: what it refuses of the file its path names, and
// its choice between a save beside the file and one in place.

#include "core/saveload/FileReplace.h"
#include "core/saveload/FileSaveParts.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk {

using namespace filesave;

namespace {

// Whether this process may make a file of `size` bytes: a file-size limit
// (ulimit -f) would otherwise stop the write that crosses it part of the
// way, with SIGXFSZ, which ends a program that left it at its default.
bool WithinFileSizeLimit(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

// Refuses an existing file that is not plain (`RefuseUnlessPlain`) or that
// this user may not write: renaming over a file needs leave to write the
// folder only, so the file's own permission is asked here, as writing into
// it would. Answers whether to go on.
bool RefuseUnwritable(SaveOutcome& out, int dir, const char* name, const struct stat& st) {
    if (!RefuseUnlessPlain(out, st)) return false;
    if (::faccessat(dir, name, W_OK, AT_EACCESS) == 0) return true;
    out.error = errno;
    out.refused = true;
    return false;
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
    SaveTarget at;
    if (!FindFileToSave(path, out, at)) return out;
    const int dir = at.dir.get();
    const char* name = at.name.c_str();
    // The file as it is looked at, held for what a save beside gives the
    // new file (owner, access list, attributes). Opened first and looked at
    // through the descriptor: another save renaming its whole text over the
    // name in between leaves a file like any other, not a replaced name.
    struct stat old{};
    FileDescriptor was(::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const bool exists = was.get() >= 0 && ::fstat(was.get(), &old) == 0;
    if (!exists) was = FileDescriptor();
    // The links were followed to a name that was no link: one now is.
    out.replaced = exists && S_ISLNK(old.st_mode);
    if (exists && !RefuseUnwritable(out, dir, name, old)) return out;
    // A file of several names (hard links) is written in place so that they
    // all keep naming it; a rename would give the new text to one alone.
    out.keepsNames = exists && old.st_nlink > 1;
    // The first line of its text, by which a save beside knows the copies of
    // it that saves in place left (`FateOf`).
    CopyKind kind;
    if (exists) {
        const FileDescriptor text(
            ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (text.get() >= 0) {
            kind.firstLines.push_back(FirstLineOf(text.get()));
            kind.mark = MarkOf(text.get());
        }
    }
    kind.firstLines.push_back(FirstLine(text));
    std::erase(kind.firstLines, std::string());
    if (!WithinFileSizeLimit(text.size()))
        out.error = EFBIG;
    else if (out.keepsNames || !WriteBeside(out, at, text, exists ? &old : nullptr, was.get()))
        WriteInPlace(out, at, text, stop);
    // A whole text beside: what an interrupted save in place kept goes too.
    struct stat now{};
    if (out.error == 0 && !out.inPlace && ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(now.st_mode))
        RemoveCopies(out.file, now, kind, {}, dir);
    // A link naming a folder leaves no file name, whose sweep would take
    // the temporaries of every file there.
    if (at.name != "." && at.name != "..")
        SweepTemporariesIn(dir, at.name, exists ? old.st_uid : ::geteuid());
    return out;
}

SaveOutcome CheckSaveable(const std::string& path) {
    SaveOutcome out;
    SaveTarget at;
    if (!FindFileToSave(path, out, at)) return out;
    const int dir = at.dir.get();
    struct stat old{};
    if (::fstatat(dir, at.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // An existing file the user may write is saved beside it or, in a
        // folder the user may not write, in place; what is not a plain file
        // is refused as the save refuses it.
        RefuseUnwritable(out, dir, at.name.c_str(), old);
        return out;
    }
    if (errno != ENOENT) {
        out.error = errno;
        return out;
    }
    // A new file is created in its folder, which must be there.
    if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) out.error = errno;
    return out;
}
} // namespace vesk
