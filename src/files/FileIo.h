#pragma once

// Whole-file reading and writing for the measurement files, with failures
// raised as RuntimeError carrying a description for the user's message box.

#include <cstddef>
#include <string>

namespace vesk {

// The file's bytes (`ReadFileContents`): a path that is no regular file,
// or a file of more than `cap` bytes, is refused unread. Throws RuntimeError
// 53 "Cannot read <path>: File not found" and the like.
std::string ReadTextFile(const std::string& path, std::size_t cap);
// The same into `text`, whose room is reused (left empty on a failure).
void ReadTextFile(const std::string& path, std::size_t cap, std::string& text);

// Raises the RuntimeError of a failed read or write of `path` from its errno.
[[noreturn]] void RaiseFileError(const std::string& path, int err, bool reading);

// Writes `text` to a temporary file beside `path` and renames it over
// `path` (`ReplaceFileContents`), so that a failed write leaves an existing
// file as it was and no partial file behind. Where no temporary file may be
// made there (a folder the user may not write) the file is rewritten in
// place, and a failure part way may leave it incomplete; the error then says
// so. Throws RuntimeError when it fails.
void ReplaceFileText(const std::string& path, const std::string& text);

} // namespace vesk
