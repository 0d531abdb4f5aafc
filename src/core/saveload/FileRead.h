#pragma once

// Reading a whole file: the program's one way to take a file's text into
// memory (every load of a calibration, status, kit, Touchstone, table or
// plan file). What the path names is looked at before it is opened, and
// only a regular file is opened and read (a link is followed to one): a
// pipe, a device (the endless zero device among them), a socket or a folder
// is refused unopened, and what was opened must be the file looked at. A
// file larger than its caller's cap for its kind is refused too, also one
// that grows past the cap while it is read. The read takes its turn with
// the saves written into the file itself (core/saveload/FileReplace.h): it holds a
// shared lock on the file while it reads, which such a save waits for, and
// waits for one under way, as long as that save's work moves on and at
// most kFileTurnWait after it stops (`AwaitFileTurn`), so it never answers a
// text half written. The text goes into one buffer sized from the file's
// length, then whatever the file gained meanwhile is read after it.

#include "core/saveload/OpenFile.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace vesk {

// Asked while the read waits its turn and between the chunks of a long
// read (every kFileReadChunk bytes); see FileStop.
using FileReadStop = FileStop;

inline constexpr std::size_t kFileReadChunk = std::size_t(1) << 20; // bytes

// How a read went.
struct FileReadOutcome {
    // 0, or the errno value of the failure: ENOENT, EACCES ... as the look
    // or the open met them, EISDIR or EINVAL with `notPlain`, EFBIG for a
    // file larger than the cap, EWOULDBLOCK with `busy`, ECANCELED for a
    // read the stop check ended.
    int error = 0;
    // The path names what is not a regular file, of this type (S_IFDIR,
    // S_IFIFO, S_IFCHR, ...): refused unread; else 0.
    mode_t notPlain = 0;
    // Another program was writing the file in place for all of the wait.
    bool busy = false;
    // busy: who held the file, as far as the system shows it.
    std::string holders;
    // With EFBIG: the cap the file is larger than, in bytes.
    std::size_t cap = 0;
};

// Reads the whole file at `path` into `text` (its room is reused; on a
// failure it is left empty). `cap` is the most bytes a file of the caller's
// kind may hold; `stop`, when given, is asked while the read waits its turn
// and between chunks.
FileReadOutcome ReadFileContents(const std::string& path, std::string& text, std::size_t cap,
                                 const FileReadStop& stop = {});

// What a failed read is reported with: "Cannot read <path>: File not found",
// "... it is a named pipe, not a plain file", "... it is larger than 16 MB",
// "... it is in use by another program" and the like.
std::string DescribeReadFailure(const std::string& path, const FileReadOutcome& outcome);

} // namespace vesk
