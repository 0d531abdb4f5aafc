#pragma once

// What the reader (core/FileRead.h), the writer (core/FileReplace.h) and the
// appender (core/FileAppend.h) share: a descriptor closed however the work
// on it ends, a write of a whole text, the turn a read or a save in place
// waits for while another program saves the same file in place, and the
// words a path that is no plain file is refused with.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vesk {

// Asked while a read or a save waits its turn, and between the chunks of a
// long read: true ends the work, which then fails with ECANCELED. It may
// also throw, which ends the work the same way (the file closed) and passes
// the exception on.
using FileStop = std::function<bool()>;

// A descriptor, closed when the guard goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes it now: 0, or the errno value close answered (a network file
    // system may report a failed write only there).
    int Close();
    // Gives the descriptor up to what closes it otherwise (a folder listing).
    int Release();

private:
    int fd_ = -1;
};

// Writes all of `text` at the descriptor's offset (at the file's end for
// one opened to append), again after a signal or a short write: 0 or the
// errno value.
int WriteAll(int fd, std::string_view text);

// How long a read, or a save written into the file itself, waits while
// another program writes that file in place, before it fails.
inline constexpr std::chrono::milliseconds kFileTurnWait{3000};

// Takes the file's lock, `operation` LOCK_SH to read or LOCK_EX to write it
// in place, waiting at most kFileTurnWait and asking `stop` every few
// milliseconds (up to 50 ms apart) on the calling thread. A lock held is
// waited for in the kernel's queue (a blocking lock asked on a thread of its
// own), so waiters have their turns in the order they asked, however close
// the holders follow one another. Answers 0 (also on a file system without
// locks), EWOULDBLOCK where the holders before it kept the file the whole
// wait, or ECANCELED where the stop ended it. The lock goes with the
// descriptor's last close.
int AwaitFileTurn(int fd, int operation, const FileStop& stop);

// The most waits for a file's turn a process keeps queued at once. A queued
// wait that ends unanswered (its bound passed, or stopped) holds its thread
// and a descriptor of the file until the holder lets go; with a holder that
// keeps the file for hours, a program trying again and again would
// otherwise run out of descriptors. Beyond these, a wait tries between
// pauses (1 to 50 ms) instead.
inline constexpr int kMostQueuedWaits = 16;

// The type of what `mode` describes where it is no regular file, or 0; and
// the errno value a read or a save is refused with for it: EISDIR for a
// folder, EINVAL for a pipe, a device or a socket.
mode_t NotPlainType(mode_t mode);
int NotPlainError(mode_t type);

// "<failed> <path>: it is a named pipe, not a plain file" and the like, for
// `failed` "Cannot read" or "Cannot save".
std::string DescribeNotPlain(const std::string& failed, const std::string& path, mode_t type);

// "<failed> <path>: it is in use by another program": its lock is held,
// by a save in place under way or by a read (a reader, a back-up tool)
// that a save in place waits for.
std::string DescribeBusy(const std::string& failed, const std::string& path);

} // namespace vesk
