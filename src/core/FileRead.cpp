#include "core/FileRead.h"

#include "core/BulkRoom.h"
#include "core/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// Closes the descriptor however the read ends (a stop check may throw).
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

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

} // namespace

FileReadOutcome ReadFileContents(const std::string& path, std::string& text, std::size_t cap,
                                 const FileReadStop& stop) {
    text.clear();
    FileReadOutcome out;
    // Without waiting: the open of a named pipe nobody writes would wait for
    // a writer. Not made the controlling terminal, should it be one.
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0) {
        out.error = errno;
        // A socket, or a device without its driver, cannot be opened at all.
        out.notAFile = out.error == ENXIO || out.error == ENODEV;
        if (out.notAFile) out.error = EINVAL;
        return out;
    }
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) {
        out.error = errno;
        return out;
    }
    if (S_ISDIR(st.st_mode)) {
        out.error = EISDIR;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = EINVAL;
        out.notAFile = true;
        return out;
    }
    if (st.st_size < 0 || std::uintmax_t(st.st_size) > cap) {
        out.error = EFBIG;
        return out;
    }
    try {
        out.error = ReadToEnd(file.fd(), std::size_t(st.st_size), cap, text, stop);
    } catch (...) {
        text.clear();
        throw;
    }
    if (out.error != 0) text.clear();
    return out;
}

std::string DescribeReadFailure(const std::string& path, const FileReadOutcome& outcome) {
    if (outcome.error == 0) return {};
    if (outcome.notAFile) return "Cannot read " + path + ": Not a regular file";
    return DescribePathError("Cannot read", path, outcome.error, true);
}

} // namespace vesk
