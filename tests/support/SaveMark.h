#pragma once

// The mark a save in place gives the file it rewrites and the copy of its
// text it keeps (core/saveload/FileReplace.h), for tests that lay out by hand what
// such a save cut short leaves: a file and the copy a load names for it.

#include <cerrno>
#include <string>
#include <sys/xattr.h>

namespace vesk::test {

inline constexpr const char* kSaveMarkAttribute = "user.vesk.before-save";

// Gives `file` and `copy` one mark, as a save in place gives both before it
// first changes the file. Answers whether their file systems took it.
inline bool MarkAsSavesCopy(const std::string& file, const std::string& copy,
                            const std::string& mark = "0123456789abcdef") {
    return ::setxattr(file.c_str(), kSaveMarkAttribute, mark.data(), mark.size(), 0) == 0 &&
           ::setxattr(copy.c_str(), kSaveMarkAttribute, mark.data(), mark.size(), 0) == 0;
}

// The mark `path` carries, or "" for none.
inline std::string SaveMarkOf(const std::string& path) {
    char value[64];
    const ssize_t n = ::getxattr(path.c_str(), kSaveMarkAttribute, value, sizeof value);
    return n > 0 ? std::string(value, std::size_t(n)) : std::string();
}

// Whether the file system of `path` keeps marks (user's attributes).
inline bool KeepsMarks(const std::string& path) {
    char value[64];
    return ::getxattr(path.c_str(), kSaveMarkAttribute, value, sizeof value) >= 0 ||
           errno == ENODATA || errno == ERANGE;
}

} // namespace vesk::test
