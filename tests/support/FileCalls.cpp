#include "support/FileCalls.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<long> fileCallKillAt{0};
std::atomic<long> fileCallsMade{0};
std::atomic<bool> fallocateRefused{false};

template <class Fn> Fn RealFileCall(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// Counts a call on `fd` and ends the process where it is the one to stop at.
// Answers whether calls are being counted.
bool CountFileCall(int fd) {
    if (fd <= STDERR_FILENO || fileCallKillAt == 0) return false;
    if (++fileCallsMade == fileCallKillAt) ::raise(SIGKILL);
    return true;
}

// What a write of `bytes` at `at` takes while calls are counted: up to the
// next page boundary of the file, where a kill may cut it.
std::size_t ToPageEnd(std::size_t bytes, off_t at) {
    constexpr auto kPage = static_cast<off_t>(vesk::test::kFileCallPiece);
    const auto room = static_cast<std::size_t>(at < 0 ? kPage : kPage - at % kPage);
    return bytes < room ? bytes : room;
}

} // namespace

// The program's own calls resolve to these before the C library's.
extern "C" ssize_t write(int fd, const void* data, std::size_t bytes) {
    using Fn = ssize_t (*)(int, const void*, std::size_t);
    static const Fn real = RealFileCall<Fn>("write");
    if (CountFileCall(fd)) bytes = ToPageEnd(bytes, ::lseek(fd, 0, SEEK_CUR));
    return real(fd, data, bytes);
}

extern "C" ssize_t pwrite(int fd, const void* data, std::size_t bytes, off_t at) {
    using Fn = ssize_t (*)(int, const void*, std::size_t, off_t);
    static const Fn real = RealFileCall<Fn>("pwrite");
    if (CountFileCall(fd)) bytes = ToPageEnd(bytes, at);
    return real(fd, data, bytes, at);
}

extern "C" int ftruncate(int fd, off_t length) {
    using Fn = int (*)(int, off_t);
    static const Fn real = RealFileCall<Fn>("ftruncate");
    CountFileCall(fd);
    return real(fd, length);
}

extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static const Fn real = RealFileCall<Fn>("fsync");
    CountFileCall(fd);
    return real(fd);
}

extern "C" int fallocate(int fd, int mode, off_t at, off_t length) {
    using Fn = int (*)(int, int, off_t, off_t);
    static const Fn real = RealFileCall<Fn>("fallocate");
    CountFileCall(fd);
    if (fallocateRefused) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(fd, mode, at, length);
}

namespace vesk::test {

void KillAtFileCall(long n) {
    fileCallsMade = 0;
    fileCallKillAt = n;
}

long FileCallsMade() {
    return fileCallsMade;
}

void RefuseFallocate(bool refuse) {
    fallocateRefused = refuse;
}

} // namespace vesk::test
