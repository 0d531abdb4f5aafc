#pragma once

// Appending to a file: the logs' one way to add lines to a file they keep.
// What the path names is looked at before it is opened, as a read looks
// (core/saveload/FileRead.h): only a regular file is appended to (a link is followed
// to one), and a missing one is made. A pipe, a device, a socket or a
// folder is refused unopened, and what was opened must be a regular file
// too, so nothing is waited on (a pipe's open would wait for a reader) and
// a device is never written.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vesk {

// How an append went.
struct AppendOutcome {
    // 0, or the errno value of the failure: ENOENT, EACCES, ENOSPC ... as the
    // look, the open, the write or the close met them, EISDIR or EINVAL with
    // `notPlain`.
    int error = 0;
    // The path names what is not a regular file, of this type (S_IFDIR,
    // S_IFIFO, S_IFCHR, ...): refused unwritten; else 0.
    mode_t notPlain = 0;
    // The file was opened, so part of the text may be in it: an append
    // that failed after this must not be made again.
    bool opened = false;
};

// Whether the append failed only because the file's folder is missing
// (nothing was opened, nothing written), the one failure after which it is
// tried again once the folder is made.
bool AppendFoundNoFolder(const AppendOutcome& outcome);

// Appends `text` to the file at `path`, made (with the permission bits the
// umask leaves of 0666) when it is missing. Where the file's last line was
// cut short (an earlier append stopped part way by a full disk), that line
// is ended first, so the text starts on a line of its own: "\n" after a
// carriage return, else the line end `text` uses ("\r\n" or "\n").
AppendOutcome AppendFileText(const std::string& path, std::string_view text);

// What a failed append is reported with: "Cannot write <path>: Disk full",
// "... it is a named pipe, not a plain file" and the like; "" for none.
std::string DescribeAppendFailure(const std::string& path, const AppendOutcome& outcome);

} // namespace vesk
