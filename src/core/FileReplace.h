#pragma once

// Saving a whole file safely: the text goes to a temporary file beside the
// target, is given the target's owner, group, access list and permission
// bits, flushed to the disk and then renamed over the target, so a save
// that fails or is interrupted leaves the old file as it was. Only where no
// temporary file may be made beside the file (a folder the user may not
// write), or none given what the file has (another user's file, a group
// the user is not in), is the file itself rewritten: the room for the whole
// text is reserved first, so a full disk fails that save before the old
// text is touched, but a failure or a kill part way through the writing
// can leave that file incomplete, and a failure says so. A path that is
// there and is not a regular file (a folder, a pipe, a device, a socket) is
// refused, never replaced, written or waited on. A save cut off by a crash
// or a power loss leaves its temporary file behind; the next save of that
// file, and the next start in the program's own folders, remove it.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vesk {

// A name for a temporary file for one save of `path`:
// "<path>.vesk-save-<16 random hexadecimal digits>", new at every call, so
// two saves of one file at once never share one and no other user can take
// the name first. For a name too long for that suffix (over 228 bytes), a
// shorter one in the same folder: "<the name's first 64 bytes or
// fewer>.vesk-save-<16 hexadecimal digits of a hash of the whole
// name>-<16 random hexadecimal digits>", by which a save still knows its
// own file's temporaries from any other's.
std::string SaveTempPath(const std::string& path);

// How a save went.
struct SaveOutcome {
    int error = 0;           // 0, or the errno value of the failure
    bool refused = false;    // the user may not write `file`, or follow the link `file`, or it is
                             // not a regular file: untouched
    mode_t notPlain = 0;     // refused for being of this type (S_IFDIR, S_IFIFO, ...); else 0
    bool inPlace = false;    // written into the file itself, with no temporary file
    bool keepsOwner = false; // in place because a temporary could not be given the file's owner,
                             // group or access list
    int inPlaceFor = 0;      // else the errno value the temporary's creation failed with
    bool unreserved = false; // in place: room for the text could not be reserved; file untouched
    bool partial = false;    // written in place and failed after it was opened: may be incomplete
    std::string file; // the file written or refused: `path`, or the file or link a link names
};

// Writes `text` to `path`. A symbolic link at `path` is followed to the file
// it names, which is written and keeps being linked, but only where the
// kernel's protection of shared folders would follow it: in a folder anyone
// may write that has the sticky bit, a link made by neither this user nor
// the folder's owner is refused (EACCES). What is there and is not a regular
// file is refused and left as it is: a folder with EISDIR, a pipe, a device
// or a socket with EINVAL. An existing file this user may not write is
// refused as writing it would be, and left as it was. A text longer than the
// process's file-size limit (ulimit -f) fails with EFBIG before a byte is
// written; the save sets no signal disposition. The text goes to a temporary
// file of its own beside the file (created exclusively and locked while it
// is written), which takes the file's owner and group, its access list and
// its permission bits and is renamed over it; a failure then removes the
// temporary file and leaves an existing file as it was, and of two saves of
// one file at once the last rename wins, whole. Only where no temporary file
// may be made there (EACCES, EPERM, ENAMETOOLONG), or none given the file's
// owner, group or access list (this user is not root and the file is
// another's, or of a group this user is not in), is the file itself
// rewritten, opened without waiting and without following a link; any other
// failure to make one (a full disk, no inode, too many open files) fails the
// save. Every save then removes the temporary files of interrupted saves of
// that file (`RemoveStaleSaveFiles`), its owner's too. A path naming no file
// (ending in a separator) answers EISDIR.
SaveOutcome ReplaceFileContents(const std::string& path, std::string_view text);

// Whether `ReplaceFileContents(path, ...)` may write the file, asked without
// touching it, for work that gathers a file's text over a long time (a
// sweep) and should fail before it starts rather than at its end: the
// links followed as a save follows them, an existing file the user may
// write, or else a folder the user may write and enter to create it in.
// Answers as a save would have failed (`DescribeSaveFailure` describes it);
// what only the writing finds out (a full disk, a device) fails the save.
SaveOutcome CheckSaveable(const std::string& path);

// What a failed save is reported with: the file's name and the description
// of its errno value; for what is not a plain file, what it is; for a file
// being written in place, why, and what became of it.
std::string DescribeSaveFailure(const SaveOutcome& outcome);

// Removes the temporary files of interrupted saves from `folder` (not its
// subfolders): regular files, not links, that this user owns, named as this
// version's temporaries ("<file>.vesk-save-<16 hexadecimal digits>", or the
// shorter form for long names; not the process-id names of earlier
// versions, which a person's own file may have), and that no save holds (a
// save locks its temporary while it writes it, which tells a running save in
// any process, in any process namespace). Answers how many were removed; a
// missing folder removes none.
int RemoveStaleSaveFiles(const std::string& folder);

} // namespace vesk
