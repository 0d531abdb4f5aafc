#include "files/FileIo.h"

#include "core/Errors.h"
#include "core/FileErrors.h"
#include "core/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vesk {

namespace {
int NumberFor(int err) {
    switch (err) {
    case ENOENT:
        return 53;
    case ENOTDIR:
        return 76;
    case EACCES:
    case EPERM:
    case EROFS:
        return 70;
    case ENOSPC:
    case EDQUOT:
        return 61;
    default:
        return 75;
    }
}
} // namespace

void RaiseFileError(const std::string& path, int err, bool reading) {
    throw RuntimeError(
        NumberFor(err), "File",
        DescribePathError(reading ? "Cannot read" : "Cannot write", path, err, reading));
}

InputFile::InputFile(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) RaiseFileError(path, errno, true);
}

InputFile::~InputFile() {
    std::fclose(file_);
}

std::string ReadTextFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) RaiseFileError(path, errno, true);
    std::string text;
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    // A folder opens on Linux but cannot be read.
    if (failed) RaiseFileError(path, err == 0 ? EIO : err, true);
    return text;
}

void ReplaceFileText(const std::string& path, const std::string& text) {
    const SaveOutcome saved = ReplaceFileContents(path, text);
    if (saved.error != 0)
        throw RuntimeError(NumberFor(saved.error), "File", DescribeSaveFailure(saved));
}

} // namespace vesk
