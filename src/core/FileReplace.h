#pragma once

// Saving a whole file safely: the text goes to a temporary file beside the
// target, is flushed to the disk and then renamed over the target, so a save
// that fails or is interrupted never leaves a truncated file. A save cut off
// by a crash or a power loss leaves its temporary file behind; the next save
// beside it, and the next start in the program's own folders, remove it.

#include <string>
#include <string_view>

namespace vesk {

// A temporary file for one save of `path` by this process:
// "<path>.vesk-save-<process id>-<count>", the count new at every call, so
// two saves of one file at once (two threads) never share one.
std::string SaveTempPath(const std::string& path);

// How a save went.
struct SaveOutcome {
    int error = 0;        // 0, or the errno value of the failure
    bool inPlace = false; // no temporary file could be made beside the file: written into it
    bool partial = false; // written in place and failed after it was opened: may be incomplete
    std::string file;     // the file written: `path`, or the file a link at `path` names
};

// Writes `text` to `path`. A symbolic link at `path` is followed to the file
// it names, which is written and keeps being linked. The text goes to a
// temporary file of its own beside that file (created exclusively), which
// takes the file's permission bits and is renamed over it; a failure then
// removes the temporary file and leaves an existing file as it was, and of two
// saves of one file at once the last rename wins, whole. Where no temporary
// file can be made there (a folder the user may not write, a name too long
// for one) the file itself is rewritten. Every save then removes the
// temporary files that ended processes left beside the file. A path naming
// no file (ending in a separator) answers EISDIR.
SaveOutcome ReplaceFileContents(const std::string& path, std::string_view text);

// What a failed save is reported with: the file's name and the description
// of its errno value, and for a file being written in place, what became of it.
std::string DescribeSaveFailure(const SaveOutcome& outcome);

// Whose temporary files a sweep removes besides those of ended processes.
enum class OwnSaves {
    Remove, // at start-up: no save of this process is under way
    Keep,   // while running: another thread of ours may be saving
};

// Removes the temporary files of interrupted saves from `folder` (not its
// subfolders): those whose process no longer runs and, unless kept, those of
// this process. Answers how many were removed; a missing folder removes none.
int RemoveStaleSaveFiles(const std::string& folder, OwnSaves own = OwnSaves::Remove);

} // namespace vesk
