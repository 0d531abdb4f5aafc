/*
 * Turns the errno values of failed whole-file reads and writes into RuntimeError with the
 * user-facing description built by the save/load helpers. The read and replace wrappers check the
 * outcome's error field, and NumberFor maps it to the error number.
 */
#include "files/FileIo.h"

#include "core/Errors.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/FileReplace.h"

#include <cerrno>

namespace vesk {

namespace {
// Any errno not listed here, including zero, maps to PathFileAccess. For example, both ENOSPC and
// EDQUOT map to DiskFull.
ErrorNumber NumberFor(int err) {
    switch (err) {
    case ENOENT:
        return ErrorNumber::FileNotFound;
    case ENOTDIR:
        return ErrorNumber::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorNumber::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
        return ErrorNumber::DiskFull;
    default:
        return ErrorNumber::PathFileAccess;
    }
}
} // namespace

void RaiseFileError(const std::string& path, int err, bool reading) {
    throw RuntimeError(
        NumberFor(err), "File",
        DescribePathError(reading ? "Cannot read" : "Cannot write", path, err, reading));
}

std::string ReadTextFile(const std::string& path, std::size_t cap) {
    std::string text;
    // Delegates to the overload that fills a caller's string, so both read paths raise the same
    // errors.
    ReadTextFile(path, cap, text);
    return text;
}

void ReadTextFile(const std::string& path, std::size_t cap, std::string& text) {
    const FileReadOutcome read = ReadFileContents(path, text, cap);
    // A nonzero error is the only failure signal; the description comes from the whole outcome,
    // not just the errno.
    if (read.error != 0)
        throw RuntimeError(NumberFor(read.error), "File", DescribeReadFailure(path, read));
}

void ReplaceFileText(const std::string& path, const std::string& text) {
    const SaveOutcome saved = ReplaceFileContents(path, text);
    if (saved.error != 0)
        throw RuntimeError(NumberFor(saved.error), "File", DescribeSaveFailure(saved));
}

} // namespace vesk
