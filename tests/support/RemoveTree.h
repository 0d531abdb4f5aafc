#pragma once

// Removes a test's folder whole, also where the test left a folder in it
// that its user may not write (a case of a folder a save may not write,
// 0555, its test killed or failed before it gave the mode back): a plain
// user can unlink nothing in such a folder, so each folder of the user's
// own is made readable, writable and searchable by its owner on the way
// down, before what is in it goes. Only folders change; links are never
// followed, nor other file systems entered, and a folder of another user's
// is left as it is (root, who may remove anything, needs no change).
// Used by the remover of a killed test's folders (LeftoversRemover.cpp) and
// by TempDir.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::test {

namespace remove_tree {

// Opens up the folder `name` of the folder `parent` (a descriptor) and
// every folder under it on the file system `device`.
inline void OpenUp(int parent, const char* name, dev_t device) {
    struct stat folder{};
    if (::fstatat(parent, name, &folder, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_dev != device)
        return;
    if ((folder.st_mode & S_IRWXU) != S_IRWXU && folder.st_uid == ::geteuid())
        (void)::fchmodat(parent, name, (folder.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* entries = ::fdopendir(fd);
    if (entries == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..") continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
            OpenUp(::dirfd(entries), entry->d_name, device);
    }
    ::closedir(entries);
}

} // namespace remove_tree

// Removes `folder` and what it holds (a link itself, not what it names),
// its own folders opened up first; `ec` says why where something is left.
inline void RemoveTree(const std::string& folder, std::error_code& ec) {
    struct stat top{};
    if (::lstat(folder.c_str(), &top) == 0 && S_ISDIR(top.st_mode))
        remove_tree::OpenUp(AT_FDCWD, folder.c_str(), top.st_dev);
    std::filesystem::remove_all(folder, ec);
}

} // namespace vesk::test
