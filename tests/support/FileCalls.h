#pragma once

// The calls by which a save changes a file, seen from inside the process
// making them: a test can end the process (SIGKILL) just before any one of
// them, as a kill or a power cut may come between any two, and can make
// fallocate fail as file systems that cannot reserve room ahead make it fail
// (NFS before 4.2, many FUSE file systems). While a stop is armed, a write
// that crosses a page boundary of the file (kFileCallPiece bytes) writes up
// to it and answers so, as a write cut short by a signal is cut between
// pages, so a long text is written a page a call and a stop may fall
// between any two of its pages. It can also run a test's own step just
// before a call that looks a path up (open, lstat, readlink), as another
// program may change a name between a save's look at it and its use of it.
// Link tests/support/FileCalls.cpp into the test program to use it; not
// together with FullDisk.cpp, which takes `write` too.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace vesk::test {

inline constexpr std::size_t kFileCallPiece = 4096; // bytes, a page

// From now on in this process, the `n`th call (from 1) of write, pwrite,
// ftruncate, fsync or fallocate on a descriptor other than the standard
// streams ends the process with SIGKILL before it is made. 0 disarms it.
void KillAtFileCall(long n);
// Those calls made since `KillAtFileCall` was last called.
long FileCallsMade();
// One of them: which ("write", "pwrite", "ftruncate", "fsync",
// "fallocate"), on which descriptor.
struct FileCall {
    const char* name = "";
    int fd = -1;
};
// The first 4096 of them, in order: where a test may stop a save.
std::vector<FileCall> FileCallsSeen();
// The calls of a save (`calls`, numbered from 1) a test kills it before,
// where a kill before each would repeat itself: each one, but in a run of
// one call on one descriptor (the pages of a long write, a page a call) its
// first two, its last two and every `every`th between, since the pages
// between are killed alike; then one past the last, where the save ends
// whole. Every kind of call on every descriptor, in every run, is so killed
// before at least once.
std::vector<long> KillPoints(const std::vector<FileCall>& calls, std::size_t every = 4);
// From now on in this process, each of those calls on a descriptor other
// than the standard streams takes `delay` longer, as on a slow disk (a USB
// stick, a network file system). 0 makes them quick again.
void SlowFileCalls(std::chrono::milliseconds delay);
// While true, fallocate fails with EOPNOTSUPP and changes nothing.
void RefuseFallocate(bool refuse);

// The `n`th call (from 1, counted from now) of `call`, "open", "lstat" or
// "readlink" (readlinkat too), in this process first runs `step`, once. An empty `step`
// disarms it.
void BeforePathCall(const char* call, long n, std::function<void()> step);
// The same for the calls that look a name up relative to a folder or from
// the working folder: "openat", "fstatat", "renameat" (renameat2 too),
// "unlinkat", "linkat", "mkdirat" (mkdir, mkdtemp aside), besides those
// above; "" counts every one of them. With `name` given, only the calls
// whose path ends in that name count (a test arms a step for a call on
// the file's own name however deep the test's folder is).
void BeforeNamedCall(const char* call, const char* name, long n, std::function<void()> step);
// Whether the step armed last has run.
bool PathCallStepRan();

} // namespace vesk::test
