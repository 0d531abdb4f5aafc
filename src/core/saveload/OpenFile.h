#pragma once

// What the reader (core/saveload/FileRead.h), the writer (core/saveload/FileReplace.h) and the
// appender (core/saveload/FileAppend.h) share: a descriptor closed however the work
// on it ends, a write of a whole text, the turn a read or a save in place
// waits for while another program saves the same file in place, and the
// words a path that is no plain file is refused with.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vesk {

class Clock;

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

// How long a read, or a save written into the file itself, waits for the
// file's turn while whoever holds the file does nothing to it, before it
// fails.
inline constexpr std::chrono::milliseconds kFileTurnWait{3000};

// The wait this process's reads and saves in place give a held file:
// kFileTurnWait, or a shorter one a test set so that its cases of a wait
// that moves on or gives up take a second each rather than several. Nothing
// in the program sets it. A wait of 0 or less, or longer than kFileTurnWait, puts kFileTurnWait
// back. A wait already under way keeps the bound it started with.
std::chrono::milliseconds FileTurnWait();
void SetFileTurnWaitForTests(std::chrono::milliseconds wait);

// The clock this process's waits for a file's turn begun from now on take
// their time from and pause by, a test's (core/Clock.h's ManualClock), so
// that what a holder does happens at the times the test chose and nothing
// sleeps; nullptr puts the steady clock back. Nothing in the program sets it.
void SetFileTurnClockForTests(Clock* clock);

// The longest a wait for a file's turn lasts, whatever its holders do
// (touch, write or grow the file, grow a copy, take a lock whole only to
// read, hand the lock between them): twice FileTurnWait(), and one more for
// each 4 MB of `size`, the file's size at the wait's start (6 s for a
// calibration of a few kilobytes, 15 s for 12 MB, which a save in place
// copies and writes in well under a second on a local disk).
std::chrono::milliseconds FileTurnWaitLimit(off_t size);

// Takes the file's lock, `operation` LOCK_SH to read or LOCK_EX to write it
// in place; `path` is the name the file was opened by. The kernel keeps no
// order among those who wait for a lock, so a wait may see others take
// their turns before its own; it goes on while the holders' work moves on,
// as seen in the file and in the copy of its text a save in place keeps
// (`BeforeSaveCopy`, core/saveload/FileReplace.h), whoever's file is at its
// name: a change of either's length, modification time or change time, or
// the copy coming or going. A POSIX or open file description lock over the
// text holds a wait as flock's would: a write lock a load and a save, a
// read lock a save. It fails with EWOULDBLOCK once FileTurnWait() has
// passed with nothing changing (also during one step of the holder's that
// lasts longer: a flush of a slow disk), or FileTurnWaitLimit since the
// wait began or the lock last passed to a save in place of this program's
// (none of the holders of one look at /proc/locks, 200 ms apart, holds it
// at the next, and a save's mark is held, `SaveMarkByte`, which a save
// holds from just before its turn until it closes the file), and then sets
// `holders`, where given, to the holders as `NameTurnHolders` words them, a
// lock on the byte of a save's intent included ("" where none can be
// told); and with ECANCELED where `stop`, asked on the calling thread at
// most 50 ms apart, ends it.
int AwaitFileTurn(int fd, int operation, const std::string& path, const FileStop& stop,
                  std::string* holders = nullptr);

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
// that a save in place waits for; followed by " (<holders>)" where some
// holder is named (`AwaitFileTurn`).
std::string DescribeBusy(const std::string& failed, const std::string& path,
                         const std::string& holders = {});

} // namespace vesk
