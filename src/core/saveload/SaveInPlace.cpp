// A save written into the file itself: the room reserved first, the old
// text cleared and the new written in an order that no kill leaves as a
// mix of the two, the file locked all the while.

#include "core/saveload/FileSaveParts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk {

using namespace filesave;

namespace {

// A call of fallocate, again when a signal interrupts it: 0 or the errno value.
int Allocate(int fd, int mode, off_t at, off_t length) {
    int r;
    do
        r = ::fallocate(fd, mode, at, length);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// Writes `length` zero bytes at `at`, one 4 KiB page (or the part of one
// the range begins or ends in) at a time, from the range's end back to its
// start. A kill cuts a write only between pages, so no write of one page is
// cut: a save cut short anywhere here leaves zeros from some point of the
// range to its end and what was there before them, never old bytes between
// zeros. 0 or the errno value.
int WriteZeros(int fd, off_t at, off_t length) {
    constexpr off_t kPage = 4096;
    static const std::vector<char> zeros(static_cast<std::size_t>(kPage), 0);
    for (off_t end = at + length; end > at;) {
        const off_t begin = std::max(at, end % kPage == 0 ? end - kPage : end - end % kPage);
        for (off_t p = begin; p < end;) {
            const ssize_t n = ::pwrite(fd, zeros.data(), static_cast<std::size_t>(end - p), p);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return ENOSPC; // no byte taken, as a full disk answers
            p += n;
        }
        end = begin;
    }
    return 0;
}

// Whether fallocate's failure says the file system cannot reserve room
// ahead (NFS before 4.2, many FUSE file systems, ramfs), not that it has none.
bool CannotReserve(int err) {
    return err == EOPNOTSUPP || err == ENOSYS;
}

// Reserves the room for a text of `size` bytes in the file `fd`, which
// holds `oldSize`, without changing what the file holds: a full disk or
// quota then fails the save before the old text is touched. Where the file
// system cannot reserve room ahead, the room past the old text's end is
// written with zeros and flushed instead, and a failure there cuts the file
// back to its old text; a text no longer than the old one overwrites room
// the file has. 0 or the errno value; `restored` false where the file could
// not be cut back.
int ReserveRoom(int fd, off_t oldSize, off_t size, bool& restored) {
    restored = true;
    if (size == 0) return 0;
    int err = Allocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    if (!CannotReserve(err)) return err;
    if (size <= oldSize) return 0;
    err = WriteZeros(fd, oldSize, size - oldSize);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err != 0) restored = ::ftruncate(fd, oldSize) == 0 && ::fsync(fd) == 0;
    return err;
}

// Where the last line of `text` begins: past the line end before it, line
// ends after it aside. 0 for a text of one line.
std::size_t LastLineStart(std::string_view text) {
    const std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string_view::npos) return 0;
    const std::size_t lf = text.rfind('\n', end);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

// How much of the old text of `fd` (`oldSize` bytes) stays while a text of
// `size` bytes is written over it: its first line, by which a reader still
// knows the file's kind and finds it cut short rather than of no kind, where
// zeros still follow it once the file is cut to `size`; else nothing.
off_t KeptStart(int fd, off_t oldSize, off_t size) {
    char head[4096];
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    const std::string_view read(head, static_cast<std::size_t>(n));
    const std::size_t lf = read.find('\n');
    if (lf == std::string_view::npos) return 0;
    const off_t kept = static_cast<off_t>(lf + 1);
    return kept < std::min(oldSize, size) ? kept : 0;
}

// Clears the old text of `fd` (`oldSize` bytes) from `from` on to zeros, the
// room it takes kept: at once where the file system can (FALLOC_FL_ZERO_RANGE),
// else by writing zeros from its end back. 0 or the errno value.
int ClearOldText(int fd, off_t from, off_t oldSize) {
    if (from >= oldSize) return 0;
    if (Allocate(fd, FALLOC_FL_ZERO_RANGE, from, oldSize - from) == 0) return 0;
    return WriteZeros(fd, from, oldSize - from);
}

// The old text stays whole where the user finds it until the new one is,
// so a save in place first copies it. A file this user may write but not
// read (`readable` false) cannot be copied: one that holds a text
// (`oldSize` bytes) is left as it was, since a save cut short would leave
// no text of it anywhere; an empty one, or one this save `created`, has
// none to lose. Answers whether the save is refused, `out` saying why.
bool RefuseUnreadable(SaveOutcome& out, bool readable, bool created, off_t oldSize) {
    if (readable || created || oldSize == 0) return false;
    out.error = EACCES;
    out.uncopied = true;
    out.unreadable = true;
    return true;
}

} // namespace

namespace filesave {

// Whether the open folder `dir` lets files be added but none removed or
// renamed over (chattr +a): a temporary made there could neither be renamed
// over the file nor removed. A file system that keeps no such flag answers
// false. Asked of the folder itself, opened again to read from `dir` (which
// may be O_PATH, which takes no ioctl).
bool AppendOnlyFolder(int dir) {
    const FileDescriptor folder(
        ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    return folder.get() >= 0 && ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & FS_APPEND_FL) != 0;
}

// Rewrites the file itself, where no temporary file may be made beside it
// or given what the file has, or the file has other names. The room for the
// whole text is reserved first (`ReserveRoom`), so a full disk or quota
// fails the save before the old text is touched. Then the file is never an
// old text's end after a new text's start, which a reader could take for
// whole: the old text is cleared to zeros but for its first line, the file
// is cut or grown to the new text's length and flushed, the new text but its
// last line is written and flushed, and the last line last. A save cut short
// at any moment (a kill, a power cut) leaves the old text, the new text, or
// the start of one of them and zeros to the end, which no reader of the
// program's files takes for whole. A failure once the old text is being
// cleared may leave the file incomplete, and says so. A file this save
// created and could not finish is removed. The open neither waits (a pipe
// put there since the checks) nor follows a link put there since; what it
// opened must be a regular file. The file is locked from before the room is
// reserved until the new text is flushed, so saves in place and reads
// (core/saveload/FileRead.h) take turns.
void WriteInPlace(SaveOutcome& out, const SaveTarget& at, std::string_view text,
                  const FileStop& stop) {
    out.inPlace = true;
    bool created = false;
    const int dir = at.dir.get();
    const char* name = at.name.c_str();
    constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Read too, for the copy of the old text and its first line
    // (`KeptStart`); a file this user may write and not read is opened to
    // say so.
    FileDescriptor fd(::openat(dir, name, O_RDWR | kOpen));
    bool readable = fd.get() >= 0;
    if (fd.get() < 0 && errno == EACCES) fd = FileDescriptor(::openat(dir, name, O_WRONLY | kOpen));
    if (fd.get() < 0 && errno == ENOENT) {
        fd = FileDescriptor(::openat(dir, name, O_WRONLY | kOpen | O_CREAT | O_EXCL, 0666));
        created = fd.get() >= 0;
    }
    // What was looked at was a regular file or nothing: a link (which the
    // open does not follow), a folder, a socket, a pipe or a device there now
    // was put there since.
    if (fd.get() < 0) {
        out.error = errno;
        out.replaced = out.error == ELOOP || out.error == EISDIR || out.error == ENXIO;
        return;
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
        out.error = errno;
        return;
    }
    if (!RefuseUnlessPlain(out, st)) {
        out.replaced = true;
        return;
    }
    // Another's turn that lasts, or a stop: the file untouched, and left
    // even if this save made it, as the other may be writing it.
    if (const int err = AwaitFileTurn(fd.get(), LOCK_EX, out.file, stop, &out.holders); err != 0) {
        out.error = err;
        out.busy = err == EWOULDBLOCK;
        return;
    }
    // Its length now that this save has its turn.
    if (::fstat(fd.get(), &st) != 0) {
        out.error = errno;
        return;
    }
    const off_t oldSize = st.st_size;
    const off_t size = static_cast<off_t>(text.size());
    if (RefuseUnreadable(out, readable, created, oldSize)) return;
    // What tells the copies of this file's text a save may remove: its
    // text's first line before the save and after it, and its mark.
    CopyKind kind;
    for (const std::string& line : {readable ? FirstLineOf(fd.get()) : "", FirstLine(text)})
        if (!line.empty()) kind.firstLines.push_back(line);
    kind.mark = MarkOf(fd.get());
    std::optional<CopyFolder> copied; // where this save made its copy
    if (!created && oldSize > 0) {
        if (const int err = CopyOldText(fd.get(), st, kind, out, copied, dir); err != 0) {
            out.error = err;
            out.uncopied = true;
            return;
        }
    }
    bool restored = true;
    int err = ReserveRoom(fd.get(), oldSize, size, restored);
    out.unreserved = err != 0;
    out.partial = !restored;
    // The file as it was: a copy of it made now goes, one an earlier save
    // left of a text it cut short stays.
    if (err != 0 && restored && copied &&
        RemoveCopy(out.copy, *copied, *copied == CopyFolder::Beside ? dir : -1)) {
        out.copy.clear();
        (void)::fremovexattr(fd.get(), kCopyMark);
    }
    if (err == 0) {
        out.partial = true; // until the new text is whole and flushed
        err = ClearOldText(fd.get(), KeptStart(fd.get(), oldSize, size), oldSize);
        if (err == 0 && ::ftruncate(fd.get(), size) != 0) err = errno;
        if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
        const std::size_t last = LastLineStart(text);
        if (err == 0 && last > 0) {
            err = WriteAll(fd.get(), text.substr(0, last));
            if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
        }
        if (err == 0) err = WriteAll(fd.get(), text.substr(last));
        if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
        // Still held, so that no other save has made its own copy yet. The
        // file whole, no copy made before is of its text before a save.
        if (err == 0) {
            (void)::fremovexattr(fd.get(), kCopyMark);
            RemoveCopies(out.file, st, kind, out.copy, dir);
            out.copy.clear();
        }
    }
    // Removed while still held, so no other save or read finds it half made.
    if (err != 0 && created && ::unlinkat(dir, name, 0) == 0) out.partial = false;
    if (const int closed = fd.Close(); err == 0) err = closed;
    out.error = err;
    if (err == 0) out.partial = false;
}

} // namespace filesave

} // namespace vesk
