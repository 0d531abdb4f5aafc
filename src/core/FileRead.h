#pragma once

// Reading a whole file: the program's one way to take a file's text into
// memory (every load of a calibration, status, kit, Touchstone, table or
// plan file). The file is opened without waiting (a named pipe nobody writes
// does not hold the open), and only a regular file is read: a pipe, a device
// (the endless zero device among them), a socket or a folder is refused
// unread. A file larger than its caller's cap for its kind is refused too,
// also one that grows past the cap while it is read. The text goes into one
// buffer sized from the file's length, then whatever the file gained
// meanwhile is read after it.

#include <cstddef>
#include <functional>
#include <string>

namespace vesk {

// Asked between the chunks of a long read (every kFileReadChunk bytes):
// true ends the read, which then fails with ECANCELED. It may also throw,
// which ends the read the same way (the file is closed, the text left
// empty) and passes the exception on.
using FileReadStop = std::function<bool()>;

inline constexpr std::size_t kFileReadChunk = std::size_t(1) << 20; // bytes

// How a read went.
struct FileReadOutcome {
    // 0, or the errno value of the failure: ENOENT, EACCES ... as the open
    // met them, EISDIR for a folder, EFBIG for a file larger than the cap,
    // ECANCELED for a read the stop check ended, EINVAL with `notAFile`.
    int error = 0;
    // The path names a pipe, a device or a socket: refused unread.
    bool notAFile = false;
};

// Reads the whole file at `path` into `text` (its room is reused; on a
// failure it is left empty). `cap` is the most bytes a file of the caller's
// kind may hold; `stop`, when given, is asked between chunks.
FileReadOutcome ReadFileContents(const std::string& path, std::string& text, std::size_t cap,
                                 const FileReadStop& stop = {});

// What a failed read is reported with: "Cannot read <path>: File not found",
// "... Not a regular file", "... File too large" and the like.
std::string DescribeReadFailure(const std::string& path, const FileReadOutcome& outcome);

} // namespace vesk
