// A save beside the file: its text written to a temporary that takes
// what the file has beyond its text (owner, group, access list, user's
// attributes, permission bits) and is renamed over it.

#include "core/saveload/FileSaveParts.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vesk {

using namespace filesave;

namespace {

// Gives the temporary `fd` the user's attributes of the file `file` (open;
// `user.*`: a tag, a source, a checksum a program keeps there). Answers
// whether all could be given; a file system that keeps none has none to give.
bool GiveUserAttributes(int fd, int file) {
    std::vector<char> names(1024);
    const ssize_t size = AttributeAt(file, nullptr, names);
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
    std::vector<char> value(256);
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        // The mark of a save in place under way names no copy of the new text.
        if (name.compare(0, kUserAttributes.size(), kUserAttributes) != 0 || name == kCopyMark)
            continue;
        const ssize_t length = AttributeAt(file, name.c_str(), value);
        if (length < 0) {
            if (errno == ENODATA) continue; // removed since it was listed
            return false;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0)
            return false;
    }
    return true;
}

// Gives the temporary `fd` what the file `old` (open as `file`) has beyond its
// text: its owner and group, its access list, its user's attributes and its
// permission bits, in that order (a change of owner clears the set-user-ID bits, and the bits
// are the access list's own entries). A folder's default access list, which
// a new file takes, is not kept where the file had none. Answers whether
// all of that could be given; where not, the file must not be replaced.
bool GiveAttributes(int fd, int file, const struct stat& old) {
    struct stat now{};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    std::vector<char> list(256);
    const ssize_t size = AttributeAt(file, kAccessList, list);
    if (size > 0) {
        if (::fsetxattr(fd, kAccessList, list.data(), static_cast<std::size_t>(size), 0) != 0)
            return false;
    } else if (size < 0 && errno != ENODATA && errno != ENOTSUP && errno != ENOSYS) {
        return false; // a list that is there and cannot be read
    } else if (::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP &&
               errno != ENOSYS) {
        return false;
    }
    if (!GiveUserAttributes(fd, file)) return false;
    // A file system without permission bits (FAT) refuses them; the save goes on.
    (void)::fchmod(fd, old.st_mode & 07777);
    return true;
}

// The bits a file this process creates with mode 0666 takes (0666 less the
// umask), the umask read where the kernel shows it; where it cannot be read
// (no /proc), the owner's alone: setting a umask to read it would change it
// for the other threads meanwhile.
mode_t NewFileMode() {
    constexpr mode_t kOwner = S_IRUSR | S_IWUSR;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        } catch (const std::exception&) {
            return kOwner;
        }
    }
    return kOwner;
}

// Whether `folder`, whose default access list could not be read (some
// FUSE file systems answer EPERM or EIO), is known to have none, so that a
// file created there takes the umask's bits: its attributes' names, listed,
// name none; where they cannot be listed either, the kernel gave the
// temporary `fd`, created there moments ago, no access list of the
// folder's. Either way a folder with a list the save cannot read is not
// taken for one without.
bool KnownWithoutDefaultList(int fd, int folder) {
    std::vector<char> names(1024);
    const ssize_t size = AttributeAt(folder, nullptr, names);
    if (size >= 0) {
        for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
            const std::string name(names.data() + at);
            if (name == kDefaultAccessList) return false;
            at += name.size() + 1;
        }
        return true;
    }
    if (errno == ENOTSUP || errno == ENOSYS) return true; // no attributes at all
    return ::fgetxattr(fd, kAccessList, nullptr, 0) < 0 &&
           (errno == ENODATA || errno == ENOTSUP || errno == ENOSYS);
}

// Gives the temporary `fd` of a new file in the open `folder` the access a file
// created there would have: its folder's default access list, which takes
// the place of the umask, or else the bits of `NewFileMode`; in either case
// none of 0666's execute bits. Answers 0, or the errno value of what failed,
// `listUnread` set where that was the read of the folder's list.
int GiveNewFileAccess(int fd, int folder, bool& listUnread) {
    std::vector<char> list(256);
    const ssize_t size = AttributeAt(folder, kDefaultAccessList, list);
    if (size > 0) {
        if (::fsetxattr(fd, kAccessList, list.data(), static_cast<std::size_t>(size), 0) != 0)
            return errno;
        struct stat now{};
        // The list's entries for the owner, the mask and others, as 0666 masks them.
        if (::fstat(fd, &now) != 0 || ::fchmod(fd, now.st_mode & 0666) != 0) return errno;
        return 0;
    }
    if (size < 0 && errno != ENODATA && errno != ENOTSUP && errno != ENOSYS) {
        const int unread = errno;
        if (!KnownWithoutDefaultList(fd, folder)) {
            listUnread = true;
            return unread;
        }
    }
    // A file system without permission bits (FAT) refuses them; the save goes on.
    (void)::fchmod(fd, NewFileMode());
    return 0;
}

} // namespace

namespace filesave {

// A descriptor opened O_PATH takes no fgetxattr (EBADF): its attributes
// are read through its name in /proc/self/fd, which leads to it alone.
// Where the buffer is too small (ERANGE) it grows to what the call asks for
// and the call runs again, a few times, since the value may grow meanwhile.
ssize_t AttributeAt(int fd, const char* name, std::vector<char>& value) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool bySelf = false;
    // A getxattr, or with no `name` a listxattr, of the file.
    const auto call = [&](char* data, std::size_t room) {
        if (!bySelf) {
            const ssize_t n =
                name != nullptr ? ::fgetxattr(fd, name, data, room) : ::flistxattr(fd, data, room);
            if (n >= 0 || errno != EBADF) return n;
            bySelf = true;
        }
        return name != nullptr ? ::getxattr(self.c_str(), name, data, room)
                               : ::listxattr(self.c_str(), data, room);
    };
    ssize_t size = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        size = call(value.data(), value.size());
        if (size >= 0 || errno != ERANGE) break;
        const ssize_t needed = call(nullptr, 0);
        if (needed < 0) break;
        value.resize(static_cast<std::size_t>(needed) + 256);
    }
    return size;
}

// Writes `text` to a temporary beside the file `at` names (`old` its
// status and `oldFile` it open, where it is there), gives it what the file
// has and renames it over the file, all in the folder `at` holds. Answers
// false, having written nothing, where the save must be made in place
// instead.
bool WriteBeside(SaveOutcome& out, const SaveTarget& at, std::string_view text,
                 const struct stat* old, int oldFile) {
    const int dir = at.dir.get();
    if (AppendOnlyFolder(dir)) {
        out.inPlaceFor = EPERM;
        out.appendOnly = true;
        return false;
    }
    std::string temp;
    int openError = 0;
    FileDescriptor fd = CreateTemporary(dir, at.name, temp, openError);
    if (fd.get() < 0) {
        if (openError == EACCES || openError == EPERM || openError == ENAMETOOLONG) {
            out.inPlaceFor = openError;
            return false;
        }
        out.error = openError; // no room, no folder, no descriptor: the old file stays
        return true;
    }
    // A temporary that cannot be removed (its folder made read-only since it
    // was made) is named in the failure, so that the user can find it.
    const auto drop = [&] {
        if (::unlinkat(dir, temp.c_str(), 0) != 0 && errno != ENOENT)
            out.leftTemporary = (std::filesystem::path(out.file).parent_path() / temp).string();
    };
    if (old == nullptr) {
        if (const int err = GiveNewFileAccess(fd.get(), dir, out.folderListUnread); err != 0) {
            out.error = err;
            drop();
            return true; // no file was there: nothing is left
        }
    }
    if (old != nullptr && (oldFile < 0 || !GiveAttributes(fd.get(), oldFile, *old))) {
        // Replaced, the file would change hands or lose its access list.
        drop();
        out.inPlaceFor = 0;
        out.keepsOwner = true;
        return false;
    }
    int err = WriteAll(fd.get(), text);
    // On the disk before the rename, or a power loss could leave an empty
    // file where the old one was.
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (err == 0 && ::renameat(dir, temp.c_str(), dir, at.name.c_str()) != 0) err = errno;
    if (err != 0) drop();
    out.error = err;
    return true; // the lock goes with the descriptor, once the file has its name
}

} // namespace filesave

} // namespace vesk
