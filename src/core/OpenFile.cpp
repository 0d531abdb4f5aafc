#include "core/OpenFile.h"

#include "core/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vesk {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileDescriptor::Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

int FileDescriptor::Release() {
    return std::exchange(fd_, -1);
}

int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO; // no progress: it would go round for ever
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int AwaitFileTurn(int fd, int operation, const FileStop& stop) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + kFileTurnWait;
    // Short tries at first, a writer's turn being mostly milliseconds.
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        // A file system that keeps no locks (ENOLCK, EINVAL, EOPNOTSUPP)
        // leaves the file to be used as it was before there were any.
        if (errno != EWOULDBLOCK) return 0;
        if (Clock::now() >= until) return EWOULDBLOCK;
        if (stop && stop()) return ECANCELED;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

mode_t NotPlainType(mode_t mode) {
    return S_ISREG(mode) ? 0 : mode & S_IFMT;
}

int NotPlainError(mode_t type) {
    return S_ISDIR(type) ? EISDIR : EINVAL;
}

std::string DescribeNotPlain(const std::string& failed, const std::string& path, mode_t type) {
    return failed + " " + ShownFileName(path) + ": it is " + DescribeFileKind(type) +
           ", not a plain file";
}

std::string DescribeBusy(const std::string& failed, const std::string& path) {
    return failed + " " + ShownFileName(path) + ": it is in use by another program";
}

} // namespace vesk
