/*
 * Stands in for fwrite and write to fail a write as a full disk does. A FullDisk object sets
 * shared atomics: the writes to let through, whether the fault stays, and, set last, armed.
 * TakeFault decides each write to a descriptor above 2. With Once, the first failing writer
 * disarms by compare-and-swap, so only one write fails; with Stays, each write fails until the
 * destructor runs.
 */
#include "support/FullDisk.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> stays{false};
std::atomic<bool> hit{false};
std::atomic<int> passing{0};

bool TakeFault(int fd) {
    if (fd <= STDERR_FILENO || !armed) return false;
    // passing-- answers the old value, so with through = 2 the first two writes pass and the third
    // fails.
    if (passing > 0 && passing-- > 0) return false;
    if (stays) {
        hit = true;
        return true;
    }
    bool expected = true;
    if (!armed.compare_exchange_strong(expected, false)) return false;
    hit = true;
    return true;
}

template <class Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The program's own calls resolve to these before the C library's.
extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count,
                              std::FILE* stream) {
    using Fn = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
    static const Fn real = Next<Fn>("fwrite");
    if (!TakeFault(::fileno(stream))) return real(data, size, count, stream);
    // Stores half the items, rounded down: a count of 10 stores 5, and a count of 1 stores none.
    const std::size_t stored = real(data, size, count / 2, stream);
    errno = ENOSPC;
    return stored;
}

extern "C" ssize_t write(int fd, const void* data, std::size_t bytes) {
    using Fn = ssize_t (*)(int, const void*, std::size_t);
    static const Fn real = Next<Fn>("write");
    if (!TakeFault(fd)) return real(fd, data, bytes);
    // Half stored, then the failure the caller has to see.
    if (bytes / 2 > 0 && real(fd, data, bytes / 2) < 0) return -1;
    errno = ENOSPC;
    return -1;
}

namespace vesk::test {

FullDisk::FullDisk(int through, Lasting lasting) {
    hit = false;
    passing = through;
    stays = lasting == Stays;
    // Armed last, after the settings TakeFault reads.
    armed = true;
}

FullDisk::~FullDisk() {
    armed = false;
    stays = false;
}

bool FullDisk::Hit() const {
    return hit;
}

} // namespace vesk::test
