#pragma once

// Saving a whole file safely: the text goes to a temporary file beside the
// target, is flushed to the disk and then renamed over the target, so a save
// that fails or is interrupted never leaves a truncated file. A save cut off
// by a crash or a power loss leaves its temporary file behind; the next start
// removes those from the program's own folders.

#include <string>
#include <string_view>

namespace vesk {

// The temporary file a save of `path` by this process writes first:
// "<path>.vesk-save-<process id>".
std::string SaveTempPath(const std::string& path);

// Writes `text` to `path` by way of its temporary file. Answers 0, or the
// errno value of the failure (the temporary file is then removed and an
// existing file at `path` is left as it was). A path naming no file (ending
// in a separator) answers EISDIR.
int ReplaceFileContents(const std::string& path, std::string_view text);

// Removes the temporary files of interrupted saves from `folder` (not its
// subfolders): those whose process no longer runs, and any of this process
// (at start-up no save of ours is under way). Answers how many were removed;
// a missing folder removes none.
int RemoveStaleSaveFiles(const std::string& folder);

} // namespace vesk
