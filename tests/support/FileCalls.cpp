/*
 * Stands between the program and the C library for the calls a save changes a file with and the
 * calls that look a path up. Each function here has the library's name and C linkage, does its
 * test work, then calls the next definition of that name, which it finds once through
 * dlsym(RTLD_NEXT). The change calls go through CountFileCall, which sleeps, counts, records and
 * kills as the atomics set by KillAtFileCall, SlowFileCalls and RefuseFallocate say; while
 * counting is on, a write is cut at the file's next page boundary. The path calls go through
 * BeforeCall, which runs the one step BeforeNamedCall armed, under pathStepMutex.
 */
#include "support/FileCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace {

// The number of the counted call to kill at; 0 turns counting, recording and killing off together.
std::atomic<long> fileCallKillAt{0};
std::atomic<long> fileCallsMade{0};
std::atomic<bool> fallocateRefused{false};
std::atomic<long> fileCallDelayMs{0};

template <class Fn> Fn RealFileCall(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// The step to run before a path call, and which.
std::mutex pathStepMutex;
std::function<void()> pathStep;
const char* pathStepCall = nullptr;
std::string pathStepName; // "" for any
// Matching calls still to see; the match that brings it to 0 or below runs the step, so 3 runs it
// at the third match and 0 or 1 at the first.
long pathStepCountdown = 0;
// pathStepArmed lets BeforeCall skip the lock on every path call while nothing is armed.
std::atomic<bool> pathStepArmed{false}, pathStepRan{false};

// Whether `path` ends in the name `name` (after a separator or whole).
bool EndsInName(const char* path, const std::string& name) {
    if (name.empty()) return true;
    if (path == nullptr) return false;
    const std::string_view p(path);
    // For example, "/tmp/t/data.txt" ends in "data.txt", but "/tmp/t/mydata.txt" does not, since
    // the character before the name is 'y' and not '/'.
    return p.size() >= name.size() && p.substr(p.size() - name.size()) == name &&
           (p.size() == name.size() || p[p.size() - name.size() - 1] == '/');
}

void BeforeCall(const char* call, const char* path = nullptr) {
    if (!pathStepArmed) return;
    std::function<void()> step;
    {
        const std::lock_guard<std::mutex> hold(pathStepMutex);
        // The countdown is decremented only after the call and the name match, so only matching
        // calls count; a call without a path never matches a named step.
        if (!pathStep || (pathStepCall[0] != '\0' && std::strcmp(call, pathStepCall) != 0) ||
            (path != nullptr && !EndsInName(path, pathStepName)) ||
            (path == nullptr && !pathStepName.empty()) || --pathStepCountdown > 0)
            return;
        // The step is taken out and disarmed under the lock, then run outside it. A step that
        // itself opens or stats a path therefore neither deadlocks on pathStepMutex nor runs
        // itself again, and two threads never both run it.
        step = std::move(pathStep);
        pathStep = nullptr;
        pathStepArmed = false;
    }
    step();
    // Set only after the step returns, so PathCallStepRan answers false while the step is still
    // running.
    pathStepRan = true;
}

// The first calls counted since KillAtFileCall, as FileCallsSeen gives them.
constexpr long kSeenCalls = 4096;
// CountFileCall fills this at index count - 1; calls past 4096 are still counted but not kept.
vesk::test::FileCall seenCalls[kSeenCalls];

// Counts a call `name` on `fd` and ends the process where it is the one to
// stop at. Answers whether calls are being counted.
bool CountFileCall(int fd, const char* name) {
    // The delay applies whether or not counting is armed, and never to descriptors 0 to 2.
    if (fd > STDERR_FILENO && fileCallDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fileCallDelayMs.load()));
    if (fd <= STDERR_FILENO || fileCallKillAt == 0) return false;
    const long n = ++fileCallsMade;
    if (n <= kSeenCalls) seenCalls[n - 1] = {name, fd};
    // Each wrapper makes the real call only after this, so the nth call never reaches the file.
    if (n == fileCallKillAt) ::raise(SIGKILL);
    return true;
}

// What a write of `bytes` at `at` takes while calls are counted: up to the
// next page boundary of the file, where a kill may cut it.
std::size_t ToPageEnd(std::size_t bytes, off_t at) {
    constexpr auto kPage = static_cast<off_t>(vesk::test::kFileCallPiece);
    // For example, at offset 5000 the room is 4096 - 904 = 3192, so a 10000-byte write stores 3192
    // bytes and answers so; at 8192 the room is a full page. A negative offset, where lseek
    // failed, also allows a full page.
    const auto room = static_cast<std::size_t>(at < 0 ? kPage : kPage - at % kPage);
    return bytes < room ? bytes : room;
}

} // namespace

// The program's own calls resolve to these before the C library's.
extern "C" ssize_t write(int fd, const void* data, std::size_t bytes) {
    using Fn = ssize_t (*)(int, const void*, std::size_t);
    static const Fn real = RealFileCall<Fn>("write");
    // The offset is asked of lseek only while counting, so an uncounted write costs no extra call.
    if (CountFileCall(fd, "write")) bytes = ToPageEnd(bytes, ::lseek(fd, 0, SEEK_CUR));
    return real(fd, data, bytes);
}

extern "C" ssize_t pwrite(int fd, const void* data, std::size_t bytes, off_t at) {
    using Fn = ssize_t (*)(int, const void*, std::size_t, off_t);
    static const Fn real = RealFileCall<Fn>("pwrite");
    if (CountFileCall(fd, "pwrite")) bytes = ToPageEnd(bytes, at);
    return real(fd, data, bytes, at);
}

extern "C" int ftruncate(int fd, off_t length) {
    using Fn = int (*)(int, off_t);
    static const Fn real = RealFileCall<Fn>("ftruncate");
    // ftruncate and fsync are counted and may be killed before, but are passed on unchanged.
    CountFileCall(fd, "ftruncate");
    return real(fd, length);
}

extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static const Fn real = RealFileCall<Fn>("fsync");
    CountFileCall(fd, "fsync");
    return real(fd);
}

extern "C" int fallocate(int fd, int mode, off_t at, off_t length) {
    using Fn = int (*)(int, int, off_t, off_t);
    static const Fn real = RealFileCall<Fn>("fallocate");
    // Counted, and possibly killed at, before the refusal, so a refused fallocate still takes its
    // place in the numbering.
    CountFileCall(fd, "fallocate");
    if (fallocateRefused) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(fd, mode, at, length);
}

// The mode an open's caller gave after `flags`, where it gives one.
#define VESK_OPEN_MODE(flags, mode)                                                                \
    if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) {                          \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        (mode) = static_cast<mode_t>(va_arg(args, int));                                           \
        va_end(args);                                                                              \
    }

extern "C" int open(const char* path, int flags, ...) {
    using Fn = int (*)(const char*, int, ...);
    static const Fn real = RealFileCall<Fn>("open");
    mode_t mode = 0;
    // The mode is read from the variadic arguments only when O_CREAT or O_TMPFILE is given, since
    // only then does a caller pass one. O_TMPFILE is more than one bit, hence the comparison with
    // its whole value. Otherwise 0 is passed on, and the real open ignores it.
    VESK_OPEN_MODE(flags, mode)
    BeforeCall("open", path);
    return real(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    using Fn = int (*)(int, const char*, int, ...);
    static const Fn real = RealFileCall<Fn>("openat");
    mode_t mode = 0;
    VESK_OPEN_MODE(flags, mode)
    BeforeCall("openat", path);
    return real(dir, path, flags, mode);
}

extern "C" int lstat(const char* path, struct stat* st) {
    using Fn = int (*)(const char*, struct stat*);
    static const Fn real = RealFileCall<Fn>("lstat");
    BeforeCall("lstat", path);
    return real(path, st);
}

extern "C" int fstatat(int dir, const char* path, struct stat* st, int flags) {
    using Fn = int (*)(int, const char*, struct stat*, int);
    static const Fn real = RealFileCall<Fn>("fstatat");
    BeforeCall("fstatat", path);
    return real(dir, path, st, flags);
}

extern "C" int renameat(int from, const char* old, int to, const char* name) {
    using Fn = int (*)(int, const char*, int, const char*);
    static const Fn real = RealFileCall<Fn>("renameat");
    // Only the new name is matched against an armed name.
    BeforeCall("renameat", name);
    return real(from, old, to, name);
}

extern "C" int renameat2(int from, const char* old, int to, const char* name, unsigned flags) {
    using Fn = int (*)(int, const char*, int, const char*, unsigned);
    static const Fn real = RealFileCall<Fn>("renameat2");
    // Counted as "renameat", so a step armed for renameat also runs before renameat2.
    BeforeCall("renameat", name);
    return real(from, old, to, name, flags);
}

extern "C" int unlinkat(int dir, const char* path, int flags) {
    using Fn = int (*)(int, const char*, int);
    static const Fn real = RealFileCall<Fn>("unlinkat");
    BeforeCall("unlinkat", path);
    return real(dir, path, flags);
}

extern "C" int linkat(int from, const char* old, int to, const char* name, int flags) {
    using Fn = int (*)(int, const char*, int, const char*, int);
    static const Fn real = RealFileCall<Fn>("linkat");
    BeforeCall("linkat", name);
    return real(from, old, to, name, flags);
}

extern "C" int mkdirat(int dir, const char* path, mode_t mode) {
    using Fn = int (*)(int, const char*, mode_t);
    static const Fn real = RealFileCall<Fn>("mkdirat");
    BeforeCall("mkdirat", path);
    return real(dir, path, mode);
}

extern "C" ssize_t readlink(const char* path, char* to, std::size_t size) {
    using Fn = ssize_t (*)(const char*, char*, std::size_t);
    static const Fn real = RealFileCall<Fn>("readlink");
    BeforeCall("readlink", path);
    return real(path, to, size);
}

// A link read through a descriptor of it, as from its name.
extern "C" ssize_t readlinkat(int dir, const char* path, char* to, std::size_t size) {
    using Fn = ssize_t (*)(int, const char*, char*, std::size_t);
    static const Fn real = RealFileCall<Fn>("readlinkat");
    // Counted as "readlink", so a step armed for readlink also runs before readlinkat.
    BeforeCall("readlink", path);
    return real(dir, path, to, size);
}

namespace vesk::test {

void KillAtFileCall(long n) {
    // Zeroed before the stop is set, so the new stop counts from this call.
    fileCallsMade = 0;
    fileCallKillAt = n;
}

long FileCallsMade() {
    return fileCallsMade;
}

std::vector<FileCall> FileCallsSeen() {
    // Capped because only the first kSeenCalls calls are stored.
    const long n = std::min<long>(fileCallsMade, kSeenCalls);
    return std::vector<FileCall>(seenCalls, seenCalls + n);
}

std::vector<long> KillPoints(const std::vector<FileCall>& calls, std::size_t every) {
    std::vector<long> points;
    // Each pass takes one run of consecutive calls with the same descriptor and name, from start
    // up to end.
    for (std::size_t start = 0; start < calls.size();) {
        std::size_t end = start;
        while (end < calls.size() && calls[end].fd == calls[start].fd &&
               std::strcmp(calls[end].name, calls[start].name) == 0)
            ++end;
        for (std::size_t k = start; k < end; ++k)
            if (k - start < 2 || end - k <= 2 || (k - start) % every == 0)
                points.push_back(long(k) + 1);
        start = end;
    }
    // One past the last call, where the save runs whole and is not killed.
    points.push_back(long(calls.size()) + 1);
    return points;
}

void SlowFileCalls(std::chrono::milliseconds delay) {
    fileCallDelayMs = static_cast<long>(delay.count());
}

void RefuseFallocate(bool refuse) {
    fallocateRefused = refuse;
}

void BeforePathCall(const char* call, long n, std::function<void()> step) {
    BeforeNamedCall(call, "", n, std::move(step));
}

void BeforeNamedCall(const char* call, const char* name, long n, std::function<void()> step) {
    const std::lock_guard<std::mutex> hold(pathStepMutex);
    pathStep = std::move(step);
    // Keeps the pointer, not a copy, so `call` must stay valid while the step is armed.
    pathStepCall = call;
    pathStepName = name;
    pathStepCountdown = n;
    pathStepRan = false;
    // An empty step leaves the state disarmed, which is how an empty step disarms an earlier one.
    pathStepArmed = static_cast<bool>(pathStep);
}

bool PathCallStepRan() {
    return pathStepRan;
}

} // namespace vesk::test
