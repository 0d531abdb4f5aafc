#include "core/FileReplace.h"

#include "core/FileErrors.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vesk {

namespace {

constexpr std::string_view kSaveMarker = ".vesk-save-";
constexpr std::size_t kRandomDigits = 16;

bool AllOf(std::string_view text, std::string_view chars) {
    return !text.empty() && text.find_first_not_of(chars) == std::string_view::npos;
}

// Whether what follows the marker in a name is a save's: 16 hexadecimal
// digits, or "<process id>" or "<process id>-<count>" as earlier versions
// wrote them.
bool SaveSuffix(std::string_view suffix) {
    if (suffix.size() == kRandomDigits && AllOf(suffix, "0123456789abcdef")) return true;
    std::string_view digits = suffix;
    if (const std::size_t dash = suffix.find('-'); dash != std::string_view::npos) {
        if (!AllOf(suffix.substr(dash + 1), "0123456789")) return false;
        digits = suffix.substr(0, dash);
    }
    if (!AllOf(digits, "0123456789")) return false;
    long long pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    return ec == std::errc{} && end == digits.data() + digits.size() && pid > 0 &&
           pid <= 0x7fffffff;
}

// Whether `name` is a save's temporary file: of the file named `of`, or of
// any file when `of` is empty.
bool TemporaryName(std::string_view name, std::string_view of) {
    if (!of.empty()) {
        if (name.size() <= of.size() + kSaveMarker.size() || name.substr(0, of.size()) != of ||
            name.substr(of.size(), kSaveMarker.size()) != kSaveMarker)
            return false;
        return SaveSuffix(name.substr(of.size() + kSaveMarker.size()));
    }
    const std::size_t at = name.rfind(kSaveMarker);
    return at != std::string_view::npos && at != 0 &&
           SaveSuffix(name.substr(at + kSaveMarker.size()));
}

// Removes from `folder` the temporaries of interrupted saves of the file
// named `of` (of any file when empty). Each is opened without following a
// link and locked before it is removed: a save holds the lock on its own
// from before it writes a byte until it has renamed the file, so a lock
// refused is a save under way, whichever process or namespace runs it.
int SweepTemporaries(const std::string& folder, std::string_view of) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (TemporaryName(entry->d_name, of)) names.emplace_back(entry->d_name);
    const uid_t self = ::geteuid();
    int removed = 0;
    for (const std::string& name : names) {
        struct stat seen {};
        if (::fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode) || seen.st_uid != self)
            continue;
        // Read, or else write: a save gives its temporary the permission bits
        // of the file it replaces, which may allow only one of them.
        constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dir, name.c_str(), O_RDONLY | kOpen);
        if (fd < 0 && errno == EACCES) fd = ::openat(dir, name.c_str(), O_WRONLY | kOpen);
        if (fd < 0) continue;
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
            ::unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

// A file-size limit (ulimit -f) ends the process with SIGXFSZ at the write
// that crosses it; ignored, that write answers EFBIG and the save fails
// with it. Only a disposition left at its default is changed, and it is
// looked at every save, so one reset later is covered again.
void IgnoreFileSizeSignal() {
    struct sigaction now {};
    if (::sigaction(SIGXFSZ, nullptr, &now) != 0) return;
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)::sigaction(SIGXFSZ, &ignore, nullptr);
}

// Follows a symbolic link at `out.file` (and a link it names, and so on) to
// the file it names, which a save writes, as the kernel follows one where it
// protects shared folders: in a folder with the sticky bit that anyone may
// write, only a link this user or the folder's owner made. Another is
// refused with EACCES, `out.file` naming it. Answers whether to go on.
bool FollowLinks(SaveOutcome& out) {
    namespace fs = std::filesystem;
    const uid_t self = ::geteuid();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link {};
        if (::lstat(out.file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        const fs::path folder = fs::path(out.file).parent_path();
        struct stat shared {};
        if (link.st_uid != self && ::stat(folder.empty() ? "." : folder.c_str(), &shared) == 0 &&
            (shared.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
            shared.st_uid != link.st_uid) {
            out.error = EACCES;
            out.refused = true;
            return false;
        }
        std::error_code ec;
        const fs::path to = fs::read_symlink(out.file, ec);
        if (ec) {
            out.error = ec.value();
            return false;
        }
        out.file = (to.is_absolute() ? to : folder / to).string();
    }
    out.error = ELOOP;
    return false;
}

// The file a save of `path` writes into `out.file`: `path`, or the file its
// links name. Answers false, `out.error` set, where there is none to write.
bool FindFileToSave(const std::string& path, SaveOutcome& out) {
    out.file = path;
    if (std::filesystem::path(path).filename().empty()) {
        out.error = EISDIR;
        return false;
    }
    return FollowLinks(out);
}

// Writes all of `text` at the descriptor's offset: 0 or the errno value.
int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Creates a temporary file for a save of `file` and locks it. Answers the
// descriptor, or -1 with the errno value in `error`.
int CreateTemporary(const std::string& file, std::string& temp, int& error) {
    // A name taken (by chance, or planted), or a temporary a sweep removed
    // between its creation and its lock: another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = SaveTempPath(file);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST || error == EINTR) continue;
            return -1;
        }
        // A file system without locks (ENOLCK, EINVAL) leaves the save unguarded
        // from sweeps, whose removal then fails the rename, never the old file.
        struct stat held {};
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && ::fstat(fd, &held) == 0 && held.st_nlink > 0) return fd;
        ::close(fd); // the sweep that holds it, or has removed it, has it
        error = EEXIST;
    }
    return -1;
}

// Rewrites the file itself, where no temporary file may be made beside it.
// The room for the whole text is reserved first, beyond the file's end and
// without changing its length, so a full disk or quota fails the save before
// the old text is touched; a file system that cannot reserve room fails it
// the same way rather than risk a file cut short. Once the text is being
// written a failure may leave the file incomplete, and says so. A file this
// save created and could not finish is removed.
void WriteInPlace(SaveOutcome& out, std::string_view text) {
    out.inPlace = true;
    bool created = false;
    int fd = ::open(out.file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(out.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) {
        out.error = errno;
        return;
    }
    int err = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) err = errno;
    if (err == 0 && S_ISREG(st.st_mode) && !text.empty()) {
        int r;
        do
            r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size()));
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            err = errno;
            out.unreserved = true;
        }
    }
    if (err == 0) {
        out.partial = true; // until the text is whole and flushed
        err = WriteAll(fd, text);
        if (err == 0 && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) err = errno;
        if (err == 0 && ::fsync(fd) != 0) err = errno;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    out.error = err;
    if (err == 0) out.partial = false;
    if (err != 0 && created) {
        ::unlink(out.file.c_str());
        out.partial = false;
    }
}

} // namespace

std::string SaveTempPath(const std::string& path) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        // No random source: a name that is at least new; O_EXCL keeps it safe.
        static std::atomic<std::uint64_t> count{0};
        bits = static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++count * 0x9E3779B97F4A7C15ull);
    }
    std::string name = path + std::string(kSaveMarker);
    for (int shift = 60; shift >= 0; shift -= 4)
        name += "0123456789abcdef"[(bits >> shift) & 0xF];
    return name;
}

SaveOutcome ReplaceFileContents(const std::string& path, std::string_view text) {
    IgnoreFileSizeSignal();
    SaveOutcome out;
    if (!FindFileToSave(path, out)) return out;
    struct stat old {};
    const bool exists = ::stat(out.file.c_str(), &old) == 0;
    // Renaming over a file needs leave to write the folder only: the file's
    // own permission is asked here, as writing into it would.
    if (exists && ::faccessat(AT_FDCWD, out.file.c_str(), W_OK, AT_EACCESS) != 0) {
        out.error = errno;
        out.refused = true;
        return out;
    }
    std::string temp;
    int openError = 0;
    const int fd = CreateTemporary(out.file, temp, openError);
    if (fd >= 0) {
        // The new file has the old one's permission bits, set before any text
        // is in it; a file system without them (FAT) refuses, and the save
        // goes on.
        if (exists && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);
        int err = WriteAll(fd, text);
        // On the disk before the rename, or a power loss could leave an empty
        // file where the old one was.
        if (err == 0 && ::fsync(fd) != 0) err = errno;
        if (err == 0 && ::rename(temp.c_str(), out.file.c_str()) != 0) err = errno;
        if (err != 0) ::unlink(temp.c_str());
        ::close(fd); // the lock goes with it, once the file has its name
        out.error = err;
    } else if (openError == EACCES || openError == EPERM || openError == ENAMETOOLONG) {
        WriteInPlace(out, text);
    } else {
        out.error = openError; // no room, no folder, no descriptor: the old file stays
    }
    // A link naming a folder leaves no file name, whose sweep would take
    // the temporaries of every file there.
    const std::filesystem::path file(out.file);
    const std::filesystem::path folder = file.parent_path();
    if (!file.filename().empty())
        SweepTemporaries(folder.empty() ? "." : folder.string(), file.filename().native());
    return out;
}

SaveOutcome CheckSaveable(const std::string& path) {
    SaveOutcome out;
    if (!FindFileToSave(path, out)) return out;
    struct stat old {};
    if (::stat(out.file.c_str(), &old) == 0) {
        // An existing file the user may write is saved beside it or, in a
        // folder the user may not write, in place.
        if (S_ISDIR(old.st_mode)) {
            out.error = EISDIR;
        } else if (::faccessat(AT_FDCWD, out.file.c_str(), W_OK, AT_EACCESS) != 0) {
            out.error = errno;
            out.refused = true;
        }
        return out;
    }
    if (errno != ENOENT) {
        out.error = errno;
        return out;
    }
    // A new file is created in its folder, which must be there.
    const std::filesystem::path folder = std::filesystem::path(out.file).parent_path();
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        out.error = errno;
    return out;
}

std::string DescribeSaveFailure(const SaveOutcome& outcome) {
    if (outcome.error == 0) return {};
    if (!outcome.inPlace)
        return DescribePathError("Cannot write", outcome.file, outcome.error, false);
    std::string text = DescribeFileError(outcome.error, false);
    text += ": no temporary file could be made beside " + outcome.file;
    if (outcome.partial) return text + ", which was written in place and may be incomplete";
    if (outcome.unreserved)
        return text + ", nor room reserved to write it in place; it was left as it was";
    return text + ", nor could it be written in place";
}

int RemoveStaleSaveFiles(const std::string& folder) {
    return SweepTemporaries(folder, {});
}

} // namespace vesk
