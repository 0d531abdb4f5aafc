#include "core/FileErrors.h"

#include <cerrno>
#include <cstring>

namespace vesk {

std::string DescribeFileError(int err, bool reading) {
    switch (err) {
    case ENOENT:
        return reading ? "File not found" : "Path not found";
    case ENOTDIR:
        return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
        return "Permission denied";
    case ENOSPC:
    case EDQUOT:
        return "Disk full";
    case EISDIR:
    case EEXIST:
        return "Path/File access error";
    default:
        return std::strerror(err);
    }
}

std::string DescribePathError(const std::string& failed, const std::string& path, int err,
                              bool reading) {
    return failed + " " + path + ": " + DescribeFileError(err, reading);
}

} // namespace vesk
