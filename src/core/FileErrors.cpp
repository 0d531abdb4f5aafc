#include "core/FileErrors.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

long LineOfOffset(std::string_view text, std::size_t offset) {
    text = text.substr(0, offset);
    long line = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++line;
    return line;
}

} // namespace vesk
