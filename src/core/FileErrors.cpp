/*
 * Turns errno values and file-type bits into the short phrases that file failures are reported
 * with, and builds the full messages around them.
 */
#include "core/FileErrors.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace vesk {

std::string DescribeFileError(int err, bool reading) {
    switch (err) {
    // A missing entry while reading is taken as the file itself being missing; otherwise, as when
    // writing or creating, as a missing folder on the path.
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

// The offset is zero-based and shown one-based: at = 0 gives "from byte 1 on".
std::string ZeroBytesReason(std::size_t at) {
    return "the file holds zero bytes from byte " + std::to_string(at + 1) +
           " on and may have been cut short";
}

std::string DescribeFileKind(mode_t type) {
    switch (type & S_IFMT) {
    case S_IFREG:
        return "a plain file";
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a symbolic link";
    default:
        return "of an unknown kind";
    }
}

} // namespace vesk
