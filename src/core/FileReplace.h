#pragma once

// Saving a whole file safely: the text goes to a temporary file beside the
// target, is flushed to the disk and then renamed over the target, so a save
// that fails or is interrupted leaves the old file as it was. Only where no
// temporary file may be made beside the file (a folder the user may not
// write, a name too long for the suffix) is the file itself rewritten: the
// room for the whole text is reserved first, so a full disk fails that save
// before the old text is touched, but a failure or a kill part way through
// the writing can leave that file incomplete, and a failure says so. A save
// cut off by a crash or a power loss leaves its temporary file behind; the
// next save of that file, and the next start in the program's own folders,
// remove it.

#include <string>
#include <string_view>

namespace vesk {

// A name for a temporary file for one save of `path`:
// "<path>.vesk-save-<16 random hexadecimal digits>", new at every call, so
// two saves of one file at once never share one and no other user can take
// the name first.
std::string SaveTempPath(const std::string& path);

// How a save went.
struct SaveOutcome {
    int error = 0;           // 0, or the errno value of the failure
    bool refused = false;    // the user may not write `file`, or follow the link `file`: untouched
    bool inPlace = false;    // no temporary file could be made beside the file: written into it
    bool unreserved = false; // in place: room for the text could not be reserved; file untouched
    bool partial = false;    // written in place and failed after it was opened: may be incomplete
    std::string file; // the file written or refused: `path`, or the file or link a link names
};

// Writes `text` to `path`. A symbolic link at `path` is followed to the file
// it names, which is written and keeps being linked, but only where the
// kernel's protection of shared folders would follow it: in a folder anyone
// may write that has the sticky bit, a link made by neither this user nor
// the folder's owner is refused (EACCES). An existing file this user may not
// write is refused as writing it would be, and left as it was. The text goes
// to a temporary file of its own beside the file (created exclusively and
// locked while it is written), which takes the file's permission bits and is
// renamed over it; a failure then removes the temporary file and leaves an
// existing file as it was, and of two saves of one file at once the last
// rename wins, whole. Only where no temporary file may be made there (EACCES,
// EPERM, ENAMETOOLONG) is the file itself rewritten; any other failure to
// make one (a full disk, no inode, too many open files) fails the save. Every
// save then removes the temporary files of interrupted saves of that file
// (`RemoveStaleSaveFiles`). A path naming no file (ending in a separator)
// answers EISDIR. A file-size limit makes the save fail with EFBIG: SIGXFSZ,
// which would end the program, is ignored wherever it is left at its default.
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
// of its errno value, and for a file being written in place, what became of it.
std::string DescribeSaveFailure(const SaveOutcome& outcome);

// Removes the temporary files of interrupted saves from `folder` (not its
// subfolders): regular files, not links, that this user owns, named as a
// save's temporaries ("<file>.vesk-save-..."), and that no save holds (a
// save locks its temporary while it writes it, which tells a running save in
// any process, in any process namespace). Answers how many were removed; a
// missing folder removes none.
int RemoveStaleSaveFiles(const std::string& folder);

} // namespace vesk
