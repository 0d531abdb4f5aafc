#include "core/saveload/FileRead.h"

#include "core/BulkRoom.h"
#include "core/saveload/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// Reads up to `size` bytes at the descriptor's offset, again after a signal:
// the count read (0 at the end of the file), or -1 with errno.
ssize_t ReadSome(int fd, char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Reads the open regular file, `expected` bytes long when it was looked at,
// to its end into `text`. Answers 0 or the errno value.
int ReadToEnd(int fd, std::size_t expected, std::size_t cap, std::string& text,
              const FileReadStop& stop) {
    std::size_t sinceAsked = 0;
    auto stopped = [&](std::size_t got) {
        sinceAsked += got;
        if (sinceAsked < kFileReadChunk) return false;
        sinceAsked = 0;
        return stop && stop();
    };
    // Room for the length the file had, taken once, in 2 MB pages where the
    // system allows; the fresh pages of each chunk are mapped in by one call
    // rather than one fault a page.
    const bool fresh = text.capacity() < expected;
    text.reserve(expected);
    if (fresh) AdviseLargePages(text.data(), expected);
    while (text.size() < expected) {
        const std::size_t have = text.size();
        const std::size_t want = std::min(kFileReadChunk, expected - have);
        if (fresh) MapInAtOnce(text.data() + have, want);
        text.resize(have + want);
        const ssize_t n = ReadSome(fd, text.data() + have, want);
        if (n < 0) return errno;
        text.resize(have + std::size_t(n));
        if (n == 0) return 0; // cut short since it was looked at
        if (stopped(std::size_t(n))) return ECANCELED;
    }
    // Whatever the file gained meanwhile, up to its kind's cap.
    char more[1 << 16];
    for (;;) {
        const ssize_t n = ReadSome(fd, more, sizeof more);
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (std::size_t(n) > cap - text.size()) return EFBIG;
        text.append(more, std::size_t(n));
        if (stopped(std::size_t(n))) return ECANCELED;
    }
}

// How often the path is looked at again where what was opened is not what
// was looked at: a save renaming a new file over it meanwhile, each time.
constexpr int kLooks = 8;

// Opens the regular file at `path` for reading into `file`, its status in
// `st`, after looking at what the path names: what is no regular file is
// refused unopened (opening some devices has effects), and what was opened
// must be the file looked at. Answers false with `out` saying why.
bool OpenRegularFile(const std::string& path, FileDescriptor& file, struct stat& st,
                     FileReadOutcome& out) {
    // Whether `mode` is no regular file's, which `out` then refuses.
    const auto notPlain = [&out](mode_t mode) {
        out.notPlain = NotPlainType(mode);
        if (out.notPlain != 0) out.error = NotPlainError(out.notPlain);
        return out.notPlain != 0;
    };
    for (int look = 0; look < kLooks; ++look) {
        struct stat seen{};
        if (::stat(path.c_str(), &seen) != 0) {
            out.error = errno;
            return false;
        }
        if (notPlain(seen.st_mode)) return false;
        // Without waiting, should a pipe have been put there since: its open
        // would wait for a writer. Not made the controlling terminal.
        file = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0) {
            out.error = errno;
            return false;
        }
        if (st.st_dev == seen.st_dev && st.st_ino == seen.st_ino) return true;
        if (notPlain(st.st_mode)) return false;
    }
    out.error = EWOULDBLOCK;
    out.busy = true;
    return false;
}

// A cap as the user reads it: "256 MB", "64 KB", "9 bytes".
std::string CapText(std::size_t cap) {
    constexpr std::size_t kKilo = 1024, kMega = kKilo * kKilo;
    if (cap >= kMega && cap % kMega == 0) return std::to_string(cap / kMega) + " MB";
    if (cap >= kKilo && cap % kKilo == 0) return std::to_string(cap / kKilo) + " KB";
    return std::to_string(cap) + (cap == 1 ? " byte" : " bytes");
}

} // namespace

FileReadOutcome ReadFileContents(const std::string& path, std::string& text, std::size_t cap,
                                 const FileReadStop& stop) {
    text.clear();
    FileReadOutcome out;
    FileDescriptor file;
    struct stat st{};
    if (!OpenRegularFile(path, file, st, out)) return out;
    // A save writing the file in place holds it from before its first byte
    // until it is cut to length and flushed; its length is looked at again
    // once the turn is taken.
    if (const int err = AwaitFileTurn(file.get(), LOCK_SH, path, stop, &out.holders); err != 0) {
        out.error = err;
        out.busy = err == EWOULDBLOCK;
        return out;
    }
    if (::fstat(file.get(), &st) != 0) {
        out.error = errno;
        return out;
    }
    if (st.st_size < 0 || std::uintmax_t(st.st_size) > cap) {
        out.error = EFBIG;
        out.cap = cap;
        return out;
    }
    try {
        out.error = ReadToEnd(file.get(), std::size_t(st.st_size), cap, text, stop);
    } catch (...) {
        text.clear();
        throw;
    }
    if (out.error == EFBIG) out.cap = cap;
    if (out.error != 0) text.clear();
    return out;
}

std::string DescribeReadFailure(const std::string& path, const FileReadOutcome& outcome) {
    if (outcome.error == 0) return {};
    if (outcome.notPlain != 0) return DescribeNotPlain("Cannot read", path, outcome.notPlain);
    if (outcome.busy) return DescribeBusy("Cannot read", path, outcome.holders);
    if (outcome.error == EFBIG)
        return "Cannot read " + ShownFileName(path) + ": it is larger than " + CapText(outcome.cap);
    return DescribePathError("Cannot read", path, outcome.error, true);
}

} // namespace vesk
