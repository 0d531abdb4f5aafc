#pragma once

// Saving a whole file safely: the text goes to a temporary file beside the
// target, is flushed to the disk and then renamed over the target, so a save
// that fails or is interrupted never leaves a truncated file. A save cut off
// by a crash or a power loss leaves its temporary file behind; the next start
// removes those from the program's own folders.

#include <string>
#include <string_view>

namespace vesk {

// A temporary file for one save of `path` by this process:
// "<path>.vesk-save-<process id>-<count>", the count new at every call, so
// two saves of one file at once (two threads) never share one.
std::string SaveTempPath(const std::string& path);

// Writes `text` to `path` by way of a temporary file of its own (created
// exclusively). Answers 0, or the errno value of the failure (the temporary
// file is then removed and an existing file at `path` is left as it was).
// Of two saves of one file at once the last rename wins, whole. A path
// naming no file (ending in a separator) answers EISDIR.
int ReplaceFileContents(const std::string& path, std::string_view text);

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
