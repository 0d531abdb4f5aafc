#include "core/FileReplace.h"

#include "core/FileErrors.h"
#include "core/NumberText.h"
#include "core/OpenFile.h"
#include "core/UserHome.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk {

namespace {

constexpr std::string_view kSaveMarker = ".vesk-save-";
// The end of the name of the copy of a file's text a save in place keeps
// until the new text is whole.
constexpr std::string_view kBeforeSave = ".before-save";
constexpr std::size_t kRandomDigits = 16;
// The longest file name most Linux file systems take (NAME_MAX).
constexpr std::size_t kLongestName = 255;
// How much of a long name its compact temporaries keep: with the marker,
// the hash and the random digits, 108 bytes, which also fits file systems
// that take shorter names than kLongestName (eCryptfs: 143).
constexpr std::size_t kCompactPrefix = 64;
// The access list of a file, as the kernel keeps it (POSIX ACL).
constexpr const char* kAccessList = "system.posix_acl_access";
// The namespace of the attributes a file's user and programs give it.
constexpr std::string_view kUserAttributes = "user.";
// The attribute by which a save in place knows its copies of the text before
// it: the copy carries a mark of 16 random hexadecimal digits from the moment
// it is whole, and the file the same mark from before the save first touches
// it until its new text is whole. A copy whose mark the file does not carry
// is older than a whole save since; a file of that name without it is no copy
// a save made.
constexpr const char* kCopyMark = "user.vesk.before-save";

std::string HexDigits(std::uint64_t bits) {
    std::string digits;
    for (int shift = 60; shift >= 0; shift -= 4)
        digits += "0123456789abcdef"[(bits >> shift) & 0xF];
    return digits;
}

bool AllOf(std::string_view text, std::string_view chars) {
    return !text.empty() && text.find_first_not_of(chars) == std::string_view::npos;
}

bool Hex(std::string_view text) {
    return text.size() == kRandomDigits && AllOf(text, "0123456789abcdef");
}

// A file name's hash in a temporary's name: FNV-1a of its bytes, as 16
// hexadecimal digits. It must not change between versions of the program,
// whose sweeps recognise each other's temporaries by it.
std::string NameHash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return HexDigits(hash);
}

// The start of a long name that its compact temporaries keep, so that a
// person listing the folder still sees whose they are: at most
// kCompactPrefix bytes, not cut inside a UTF-8 character.
std::string_view CompactPrefix(std::string_view name) {
    return Utf8Prefix(name, kCompactPrefix);
}

// Whether `name` is a save's temporary: "<name>.vesk-save-<16 random hex>",
// or for a name too long for that, "<start of the name>.vesk-save-<hash of
// the name>-<16 random hex>". With `of`, only the temporaries of the file
// named `of`; without, those of any file. Names of earlier versions'
// temporaries (a process id and a count) are not recognised: a person's own
// file may be named like them.
bool TemporaryName(std::string_view name, std::string_view of) {
    if (!of.empty()) {
        const std::string plain = std::string(of) + std::string(kSaveMarker);
        if (name.size() == plain.size() + kRandomDigits && name.substr(0, plain.size()) == plain)
            return Hex(name.substr(plain.size()));
        const std::string compact =
            std::string(CompactPrefix(of)) + std::string(kSaveMarker) + NameHash(of) + "-";
        return name.size() == compact.size() + kRandomDigits &&
               name.substr(0, compact.size()) == compact && Hex(name.substr(compact.size()));
    }
    const std::size_t at = name.rfind(kSaveMarker);
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view suffix = name.substr(at + kSaveMarker.size());
    if (Hex(suffix)) return true;
    return suffix.size() == 2 * kRandomDigits + 1 && suffix[kRandomDigits] == '-' &&
           Hex(suffix.substr(0, kRandomDigits)) && Hex(suffix.substr(kRandomDigits + 1));
}

// The names in the folder `dir` that are temporaries of the file named `of`
// (of any file when empty), `TemporaryName`.
std::vector<std::string> TemporariesIn(int dir, std::string_view of) {
    std::vector<std::string> names;
    // A listing of its own, which closes what it opens.
    FileDescriptor opened(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(opened.get()), ::closedir);
    if (listing == nullptr) return names;
    opened.Release(); // closed with the listing
    while (const dirent* entry = ::readdir(listing.get()))
        if (TemporaryName(entry->d_name, of)) names.emplace_back(entry->d_name);
    return names;
}

// Removes from `folder` the temporaries of interrupted saves of the file
// named `of` (of any file when empty), owned by this user or by `owner`
// (the owner of the file saved, whose temporaries a save by root gives to
// it). Each is opened without following a link and locked before it is
// removed: a save holds the lock on its own from before it writes a byte
// until it has renamed the file, so a lock refused is a save under way,
// whichever process or namespace runs it.
int SweepTemporaries(const std::string& folder, std::string_view of, uid_t owner) {
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) return 0;
    const int dir = opened.get();
    const std::vector<std::string> names = TemporariesIn(dir, of);
    const uid_t self = ::geteuid();
    int removed = 0;
    for (const std::string& name : names) {
        struct stat seen{};
        if (::fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode) || (seen.st_uid != self && seen.st_uid != owner))
            continue;
        // Read, or else write: a save gives its temporary the permission bits
        // of the file it replaces, which may allow only one of them.
        constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        FileDescriptor fd(::openat(dir, name.c_str(), O_RDONLY | kOpen));
        if (fd.get() < 0 && errno == EACCES)
            fd = FileDescriptor(::openat(dir, name.c_str(), O_WRONLY | kOpen));
        if (fd.get() < 0) continue;
        struct stat held{}, now{};
        if (::fstat(fd.get(), &held) == 0 && held.st_dev == seen.st_dev &&
            held.st_ino == seen.st_ino && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
            ::unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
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
        struct stat link{};
        if (::lstat(out.file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        const fs::path folder = fs::path(out.file).parent_path();
        struct stat shared{};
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
            // No link any more: another program put something else there.
            out.replaced = out.error == EINVAL;
            return false;
        }
        out.file = (to.is_absolute() ? to : folder / to).string();
    }
    out.error = ELOOP;
    return false;
}

// Refuses a path that is there and is not a regular file: a folder (EISDIR),
// or a pipe, a device or a socket (EINVAL), none of which a save may replace
// or write into. Answers whether to go on.
bool RefuseUnlessPlain(SaveOutcome& out, const struct stat& st) {
    out.notPlain = NotPlainType(st.st_mode);
    if (out.notPlain == 0) return true;
    out.error = NotPlainError(out.notPlain);
    out.refused = true;
    return false;
}

// The file a save of `path` writes into `out.file`: `path`, or the file its
// links name. Answers false, `out.error` set, where there is none to write,
// or where its name is of the form of a save's temporary files, which the
// next save of the file it seems to belong to would remove.
bool FindFileToSave(const std::string& path, SaveOutcome& out) {
    out.file = path;
    if (std::filesystem::path(path).filename().empty()) {
        out.error = EISDIR;
        return false;
    }
    if (!FollowLinks(out)) return false;
    if (TemporaryName(std::filesystem::path(out.file).filename().native(), {})) {
        out.error = EINVAL;
        out.refused = true;
        out.temporaryName = true;
        return false;
    }
    return true;
}

// Whether this process may make a file of `size` bytes: a file-size limit
// (ulimit -f) would otherwise stop the write that crosses it part of the
// way, with SIGXFSZ, which ends a program that left it at its default.
bool WithinFileSizeLimit(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

std::string TempName(const std::string& path, bool compact, std::uint64_t bits) {
    if (!compact) return path + std::string(kSaveMarker) + HexDigits(bits);
    const std::filesystem::path file(path);
    const std::string name = file.filename().native();
    const std::string temp =
        std::string(CompactPrefix(name)) + std::string(kSaveMarker) + NameHash(name) + "-";
    return (file.parent_path() / (temp + HexDigits(bits))).string();
}

std::uint64_t RandomBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        // No random source: a name that is at least new; O_EXCL keeps it safe.
        static std::atomic<std::uint64_t> count{0};
        bits = static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++count * 0x9E3779B97F4A7C15ull);
    }
    return bits;
}

// Whether a temporary of `path` in the plain form would be too long a name.
bool NeedsCompactName(const std::string& path) {
    return std::filesystem::path(path).filename().native().size() + kSaveMarker.size() +
               kRandomDigits >
           kLongestName;
}

// Creates a temporary file for a save of `file` and locks it. Answers the
// descriptor, or none with the errno value in `error`.
FileDescriptor CreateTemporary(const std::string& file, std::string& temp, int& error) {
    bool compact = NeedsCompactName(file);
    // A name taken (by chance, or planted), or a temporary a sweep removed
    // between its creation and its lock: another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(file, compact, RandomBits());
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0) {
            error = errno;
            // A file system that takes shorter names than most.
            if (error == ENAMETOOLONG && !compact) {
                compact = true;
                continue;
            }
            if (error == EEXIST || error == EINTR) continue;
            return fd;
        }
        // A file system without locks (ENOLCK, EINVAL) leaves the save unguarded
        // from sweeps, whose removal then fails the rename, never the old file.
        struct stat held{};
        const bool taken = ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && ::fstat(fd.get(), &held) == 0 && held.st_nlink > 0) return fd;
        error = EEXIST; // the sweep that holds it, or has removed it, has it
    }
    return FileDescriptor();
}

// Runs `call(data, size)` (a getxattr or listxattr of one file) into
// `buffer`; where the buffer is too small (ERANGE) it grows to what
// `call(nullptr, 0)` asks for and the call runs again, a few times, since
// the value may grow in between. Answers the call's size, or -1 with errno.
template <class Call> ssize_t GrowingRead(std::vector<char>& buffer, Call call) {
    ssize_t size = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        size = call(buffer.data(), buffer.size());
        if (size >= 0 || errno != ERANGE) break;
        const ssize_t needed = call(nullptr, 0);
        if (needed < 0) break;
        buffer.resize(static_cast<std::size_t>(needed) + 256);
    }
    return size;
}

// The value of the attribute `name` of `file` into `value`: its size, or -1
// with errno.
ssize_t AttributeOf(const std::string& file, const char* name, std::vector<char>& value) {
    return GrowingRead(value, [&](char* data, std::size_t room) {
        return ::getxattr(file.c_str(), name, data, room);
    });
}

// Gives the temporary `fd` the user's attributes of `file` (`user.*`: a
// tag, a source, a checksum a program keeps there). Answers whether all
// could be given; a file system that keeps none has none to give.
bool GiveUserAttributes(int fd, const std::string& file) {
    std::vector<char> names(1024);
    const ssize_t size = GrowingRead(
        names, [&](char* data, std::size_t room) { return ::listxattr(file.c_str(), data, room); });
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
    std::vector<char> value(256);
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        // The mark of a save in place under way names no copy of the new text.
        if (name.compare(0, kUserAttributes.size(), kUserAttributes) != 0 || name == kCopyMark)
            continue;
        const ssize_t length = AttributeOf(file, name.c_str(), value);
        if (length < 0) {
            if (errno == ENODATA) continue; // removed since it was listed
            return false;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0)
            return false;
    }
    return true;
}

// Gives the temporary `fd` what the file `old` (at `file`) has beyond its
// text: its owner and group, its access list, its user's attributes and its
// permission bits, in that order (a change of owner clears the set-user-ID bits, and the bits
// are the access list's own entries). A folder's default access list, which
// a new file takes, is not kept where the file had none. Answers whether
// all of that could be given; where not, the file must not be replaced.
bool GiveAttributes(int fd, const std::string& file, const struct stat& old) {
    struct stat now{};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    std::vector<char> list(256);
    const ssize_t size = AttributeOf(file, kAccessList, list);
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

// A call of fallocate, again when a signal interrupts it: 0 or the errno value.
int Allocate(int fd, int mode, off_t at, off_t length) {
    int r;
    do
        r = ::fallocate(fd, mode, at, length);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// Writes `length` zero bytes at `at`, one 4 KiB page (or the part of one
// the range begins or ends in) at a time, from the range's end back to its
// start. A kill cuts a write only between pages, so no write of one page is
// cut: a save cut short anywhere here leaves zeros from some point of the
// range to its end and what was there before them, never old bytes between
// zeros. 0 or the errno value.
int WriteZeros(int fd, off_t at, off_t length) {
    constexpr off_t kPage = 4096;
    static const std::vector<char> zeros(static_cast<std::size_t>(kPage), 0);
    for (off_t end = at + length; end > at;) {
        const off_t begin = std::max(at, end % kPage == 0 ? end - kPage : end - end % kPage);
        for (off_t p = begin; p < end;) {
            const ssize_t n = ::pwrite(fd, zeros.data(), static_cast<std::size_t>(end - p), p);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return ENOSPC; // no byte taken, as a full disk answers
            p += n;
        }
        end = begin;
    }
    return 0;
}

// Whether fallocate's failure says the file system cannot reserve room
// ahead (NFS before 4.2, many FUSE file systems, ramfs), not that it has none.
bool CannotReserve(int err) {
    return err == EOPNOTSUPP || err == ENOSYS;
}

// Reserves the room for a text of `size` bytes in the file `fd`, which
// holds `oldSize`, without changing what the file holds: a full disk or
// quota then fails the save before the old text is touched. Where the file
// system cannot reserve room ahead, the room past the old text's end is
// written with zeros and flushed instead, and a failure there cuts the file
// back to its old text; a text no longer than the old one overwrites room
// the file has. 0 or the errno value; `restored` false where the file could
// not be cut back.
int ReserveRoom(int fd, off_t oldSize, off_t size, bool& restored) {
    restored = true;
    if (size == 0) return 0;
    int err = Allocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    if (!CannotReserve(err)) return err;
    if (size <= oldSize) return 0;
    err = WriteZeros(fd, oldSize, size - oldSize);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err != 0) restored = ::ftruncate(fd, oldSize) == 0 && ::fsync(fd) == 0;
    return err;
}

// Where the last line of `text` begins: past the line end before it, line
// ends after it aside. 0 for a text of one line.
std::size_t LastLineStart(std::string_view text) {
    const std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string_view::npos) return 0;
    const std::size_t lf = text.rfind('\n', end);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

// How much of the old text of `fd` (`oldSize` bytes) stays while a text of
// `size` bytes is written over it: its first line, by which a reader still
// knows the file's kind and finds it cut short rather than of no kind, where
// zeros still follow it once the file is cut to `size`; else nothing.
off_t KeptStart(int fd, off_t oldSize, off_t size) {
    char head[4096];
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    const std::string_view read(head, static_cast<std::size_t>(n));
    const std::size_t lf = read.find('\n');
    if (lf == std::string_view::npos) return 0;
    const off_t kept = static_cast<off_t>(lf + 1);
    return kept < std::min(oldSize, size) ? kept : 0;
}

// Clears the old text of `fd` (`oldSize` bytes) from `from` on to zeros, the
// room it takes kept: at once where the file system can (FALLOC_FL_ZERO_RANGE),
// else by writing zeros from its end back. 0 or the errno value.
int ClearOldText(int fd, off_t from, off_t oldSize) {
    if (from >= oldSize) return 0;
    if (Allocate(fd, FALLOC_FL_ZERO_RANGE, from, oldSize - from) == 0) return 0;
    return WriteZeros(fd, from, oldSize - from);
}

// Whether `folder` lets files be added but none removed or renamed over
// (chattr +a): a temporary made there could neither be renamed over the
// file nor removed. A file system that keeps no such flag answers false.
bool AppendOnlyFolder(const std::string& folder) {
    const FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    return dir.get() >= 0 && ::ioctl(dir.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & FS_APPEND_FL) != 0;
}

// ---- The copy of the text before a save in place ---------------------------

// What a refusal or a failure adds to name the copy.
std::string BeforeSaveText(const std::string& copy) {
    return "; the text before the save is in " + ShownFileName(copy);
}

// The file `path` names with its folder's links resolved, by which the copy
// of its text is found whatever link or relative name reached it.
std::string ResolvedFile(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::filesystem::absolute(path).lexically_normal().string();
    std::string file(resolved);
    std::free(resolved);
    return file;
}

// An absolute folder named by the environment variable `name`, or "".
std::string FolderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The temporary folder: $TMPDIR, else /tmp.
std::string TemporaryFolder() {
    const std::string temp = FolderFromEnvironment("TMPDIR");
    return temp.empty() ? std::string("/tmp") : temp;
}

// The copies in the temporary folder go in a folder of the user's own made
// there, "vesk-before-save-" and six random characters (mkdtemp), which no
// one else may enter: any other user may make a name in the temporary folder
// first, so none there is taken on trust.
constexpr std::string_view kPrivatePrefix = "vesk-before-save-";
constexpr std::size_t kPrivateRandom = 6; // the characters mkdtemp puts in place of "XXXXXX"

// Whether `st` (seen without following a link) is a folder of `owner`'s
// own that no one else may enter or list.
bool PrivateFolder(const struct stat& st, uid_t owner = ::geteuid()) {
    return S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 077) == 0;
}

// This user's own folders for copies in the temporary folder `temp`, by
// name, and for root those of `also` (the owner of the file, whose copies
// root's copies are) after them: a folder, a file or a link of another of
// such a name is passed over.
std::vector<std::string> PrivateFolders(const std::string& temp, uid_t also = ::geteuid()) {
    std::vector<std::string> folders;
    FileDescriptor opened(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0) return folders;
    const int dir = opened.get();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(dir), ::closedir);
    if (listing == nullptr) return folders;
    opened.Release(); // closed with the listing
    std::vector<std::string> others;
    const bool root = ::geteuid() == 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        struct stat st{};
        if (name.size() != kPrivatePrefix.size() + kPrivateRandom ||
            name.substr(0, kPrivatePrefix.size()) != kPrivatePrefix ||
            ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string folder = (std::filesystem::path(temp) / name).string();
        if (PrivateFolder(st))
            folders.push_back(folder);
        else if (root && PrivateFolder(st, also))
            others.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(others.begin(), others.end());
    folders.insert(folders.end(), others.begin(), others.end());
    return folders;
}

// Opens `folder` where it is a folder of this user's own that no one else
// may enter (`PrivateFolder`), seen through the descriptor itself, so that
// nothing put at its name between a look and the open is used.
FileDescriptor OpenPrivateFolder(const std::string& folder) {
    FileDescriptor dir(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (dir.get() >= 0 && (::fstat(dir.get(), &st) != 0 || !PrivateFolder(st)))
        return FileDescriptor();
    return dir;
}

// Where a copy of the text of a file may be.
enum class CopyFolder {
    Beside,    // the file's own folder
    Home,      // the user's home folder
    Private,   // a folder of the user's own in the temporary folder
    Temporary, // the temporary folder itself, where earlier versions put copies: looked in only
};

struct CopyPlace {
    std::string folder;
    std::string name;
    CopyFolder kind;
    // Its name holds a hash of the file's path, which tells a copy a save
    // made (as "<file>.before-save", a name a person may give a file, does not).
    bool byName;
    std::string Path() const { return (std::filesystem::path(folder) / name).string(); }
};

// The name of the copy of the text of `file` (resolved, `ResolvedFile`)
// beside it, "<name>.before-save", or where that name is too long, the
// compact form that the other places take: "<the name's first 64 bytes or
// fewer>.<16 hexadecimal digits of a hash of the whole path>.before-save",
// by which files of one name in different folders keep apart.
std::string CopyName(const std::string& file, bool beside) {
    const std::string name = std::filesystem::path(file).filename().native();
    if (beside && name.size() + kBeforeSave.size() <= kLongestName)
        return name + std::string(kBeforeSave);
    return std::string(CompactPrefix(name)) + "." + NameHash(file) + std::string(kBeforeSave);
}

// An absolute home folder alone: a relative $HOME would name a folder below
// wherever the program was started. "" for none.
std::string CopyHome() {
    const std::string home = ProfileHome();
    return !home.empty() && home[0] == '/' ? home : std::string();
}

// Where copies of the text of `file` (resolved; `owner` its owner) are
// looked for: beside it, in the home folder, in each of the user's own
// folders in the temporary folder (`PrivateFolders`) and in the temporary
// folder itself.
std::vector<CopyPlace> CopyPlaces(const std::string& file, uid_t owner) {
    const std::string compact = CopyName(file, false), beside = CopyName(file, true);
    std::vector<CopyPlace> places{{std::filesystem::path(file).parent_path().string(), beside,
                                   CopyFolder::Beside, beside == compact}};
    if (const std::string home = CopyHome(); !home.empty())
        places.push_back({home, compact, CopyFolder::Home, true});
    const std::string temp = TemporaryFolder();
    for (const std::string& folder : PrivateFolders(temp, owner))
        places.push_back({folder, compact, CopyFolder::Private, true});
    places.push_back({temp, compact, CopyFolder::Temporary, true});
    return places;
}

// Whether `there` (seen without following a link) in a place of kind `in`
// may be a copy a save of the file `of` made: a plain file of one name, of
// this user; for root, whose copies take the file's owner, also the owner's,
// but for those in the temporary folder itself, which anyone may write. Another's
// file, a link or a file of other names is never taken for one, so never
// written, named or removed.
bool OwnCopy(const struct stat& there, const struct stat& of, CopyFolder in) {
    const uid_t self = ::geteuid();
    return S_ISREG(there.st_mode) && there.st_nlink == 1 &&
           (there.st_uid == self ||
            (self == 0 && in != CopyFolder::Temporary && there.st_uid == of.st_uid));
}

// Whether the `size` bytes of `fd` from its start (all of them, for -1) hold
// a zero byte, which no text the program writes holds and a save in place
// cut short leaves; a failure to read answers true, as the text is not known
// to be whole.
bool HoldsZero(int fd, off_t size = -1) {
    constexpr std::size_t kChunk = std::size_t(1) << 20; // bytes read at a time
    std::vector<char> chunk(kChunk);
    for (off_t at = 0; size < 0 || at < size;) {
        const std::size_t want =
            size < 0 ? kChunk : static_cast<std::size_t>(std::min<off_t>(size - at, off_t(kChunk)));
        const ssize_t n = ::pread(fd, chunk.data(), want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;
        if (n == 0) return false;
        if (std::memchr(chunk.data(), 0, static_cast<std::size_t>(n)) != nullptr) return true;
        at += n;
    }
    return false;
}

// A copy found, the copy's owner and its last change.
struct FoundCopy {
    std::string path;
    uid_t owner;
    timespec changed;
    CopyFolder in;
    bool byName; // `CopyPlace::byName`
};

// The names of the file `path` names (`file`, its status), resolved
// (`ResolvedFile`): its own, then its other names in the same folder (hard
// links), whose saves put copies by their own names.
std::vector<std::string> FileNames(const std::string& path, const struct stat& file) {
    const std::string resolved = ResolvedFile(path);
    std::vector<std::string> names{resolved};
    if (file.st_nlink > 1) {
        const std::filesystem::path folder = std::filesystem::path(resolved).parent_path();
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            struct stat st{};
            const std::string other = it->path().string();
            if (other != resolved && ::lstat(other.c_str(), &st) == 0 && st.st_dev == file.st_dev &&
                st.st_ino == file.st_ino)
                names.push_back(other);
        }
    }
    return names;
}

// The copies of the text before a save in place that are there for the file
// `path` names (`file`, its status), by its own name and its other names in
// the same folder (hard links): this user's own first, the newest first of
// each owner (of one age, those of its own name first, each in the order of
// `CopyPlaces`). Only root ever finds another's, the file owner's, which
// root's own copies take: no other user can give a copy a date before this
// user's. With `anyOwner`, every plain file at a copy's name is found,
// whoever made it.
std::vector<FoundCopy> FindCopies(const std::string& path, const struct stat& file,
                                  bool anyOwner = false) {
    std::vector<FoundCopy> found;
    for (const std::string& name : FileNames(path, file))
        for (const CopyPlace& place : CopyPlaces(name, file.st_uid)) {
            struct stat there{};
            const std::string copy = place.Path();
            if (::lstat(copy.c_str(), &there) == 0 &&
                (anyOwner ? S_ISREG(there.st_mode) : OwnCopy(there, file, place.kind)) &&
                std::none_of(found.begin(), found.end(),
                             [&](const FoundCopy& f) { return f.path == copy; }))
                found.push_back({copy, there.st_uid, there.st_mtim, place.kind, place.byName});
        }
    // The newest first: a copy an earlier save left that could not be
    // removed (in a folder since made read-only) holds an older text than
    // the one a later save made elsewhere.
    const uid_t self = ::geteuid();
    std::stable_sort(found.begin(), found.end(), [self](const FoundCopy& a, const FoundCopy& b) {
        if ((a.owner == self) != (b.owner == self)) return a.owner == self;
        return a.changed.tv_sec != b.changed.tv_sec ? a.changed.tv_sec > b.changed.tv_sec
                                                    : a.changed.tv_nsec > b.changed.tv_nsec;
    });
    return found;
}

// The mark (kCopyMark) the file `fd` carries, or "" for none, or where its
// file system keeps none.
std::string MarkOf(int fd) {
    char value[64];
    const ssize_t n = ::fgetxattr(fd, kCopyMark, value, sizeof value);
    return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

// A new mark: 16 random hexadecimal digits.
std::string NewMark() {
    return HexDigits(RandomBits());
}

// Reads up to `size` bytes of `fd` from `at` into `into`: the bytes read.
std::size_t ReadAt(int fd, off_t at, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Whether the first `size` bytes of `a` and `b` are the same.
bool SameStart(int a, int b, off_t size) {
    constexpr std::size_t kChunk = std::size_t(1) << 16; // bytes compared at a time
    std::vector<char> left(kChunk), right(kChunk);
    for (off_t at = 0; at < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(size - at, off_t(kChunk)));
        if (ReadAt(a, at, left.data(), want) != want || ReadAt(b, at, right.data(), want) != want ||
            std::memcmp(left.data(), right.data(), want) != 0)
            return false;
        at += static_cast<off_t>(want);
    }
    return true;
}

// Whether the copy `copy` (open, `size` bytes), which carries no mark, can
// be told to be one a save of the file `file` (open) made: an earlier
// version's, or one on a file system that keeps no marks. By its name where
// that holds a hash of the file's path; by the plain name
// "<file>.before-save", which a person may give a file of their own, only
// where it begins with the file's first line, which a save in place keeps
// until it writes the new text, or with what is left of it before the
// file's zeros (a file of zeros alone tells nothing). Never where it is the start of the file
// itself, shorter than the file: a copy of a text already cut short that an
// earlier version stopped part way.
bool ToldUnmarked(int copy, off_t size, int file, bool byName) {
    struct stat st{};
    if (::fstat(file, &st) != 0) return false;
    if (size < st.st_size && SameStart(copy, file, size)) return false;
    if (byName) return true;
    char head[4096], copyHead[4096];
    const std::string_view first(head, ReadAt(file, 0, head, sizeof head));
    std::size_t end = first.find_first_of(std::string_view("\n\0", 2));
    if (end == std::string_view::npos) return false;
    if (first[end] == '\n') ++end;
    return end > 0 && ReadAt(copy, 0, copyHead, end) == end &&
           std::memcmp(head, copyHead, end) == 0;
}

// How a copy found stands to the file it is of.
enum class CopyStanding {
    Named, // holds the text before the save the file's state comes from
    Other, // not to be named, and may be a person's own file: left
    Stale, // made by a save, and not to be named: older than a whole save since, or not whole
};

// How the copy `found` stands to the file `file` (open; `fileMark` its
// mark). Named only whole (no zero byte), and carrying the file's mark, or,
// where the file carries none (cut short by an earlier version, or on a
// file system that keeps no marks), a mark of its own or else told by
// `ToldUnmarked`. A copy that carries another mark than the file's, a copy
// told as a save's that holds a zero byte, is stale.
CopyStanding StandingOf(const FoundCopy& found, int file, const std::string& fileMark) {
    const FileDescriptor fd(
        ::open(found.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st{};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return CopyStanding::Other;
    const std::string mark = MarkOf(fd.get());
    const bool made = !mark.empty() || found.byName;
    if (HoldsZero(fd.get())) return made ? CopyStanding::Stale : CopyStanding::Other;
    if (!fileMark.empty() && !mark.empty())
        return mark == fileMark ? CopyStanding::Named : CopyStanding::Stale;
    if (!fileMark.empty()) return made ? CopyStanding::Stale : CopyStanding::Other;
    if (!mark.empty() || ToldUnmarked(fd.get(), st.st_size, file, found.byName))
        return CopyStanding::Named;
    return CopyStanding::Other;
}

// The copy named for the file `file` (open) of the copies `found`, the
// first that `StandingOf` names, or "".
std::string NamedCopy(const std::vector<FoundCopy>& found, int file) {
    const std::string fileMark = MarkOf(file);
    for (const FoundCopy& copy : found)
        if (StandingOf(copy, file, fileMark) == CopyStanding::Named) return copy.path;
    return {};
}

// Whether the copy at `copy` was made by a save: its name tells it, or it
// carries a mark.
bool MadeBySave(const FoundCopy& copy) {
    char value[64];
    return copy.byName || ::lgetxattr(copy.path.c_str(), kCopyMark, value, sizeof value) > 0;
}

// Removes the copy `copy`, and a folder of the user's own in the temporary
// folder that it leaves empty (a save that opened it meanwhile makes
// another). Answers whether the copy went.
bool RemoveCopy(const std::string& copy, CopyFolder in) {
    if (::unlink(copy.c_str()) != 0) return false;
    if (in == CopyFolder::Private) ::rmdir(std::filesystem::path(copy).parent_path().c_str());
    return true;
}

// Removes the temporaries of copies that saves of the file `path` names
// (`file`, its status) stopped while they wrote them, in each place a save
// puts a copy.
void SweepCopyTemporaries(const std::string& path, const struct stat& file) {
    for (const std::string& name : FileNames(path, file))
        for (const CopyPlace& place : CopyPlaces(name, file.st_uid))
            if (place.kind != CopyFolder::Temporary)
                SweepTemporaries(place.folder, place.name, file.st_uid);
}

// Removes the copies of the text before a save of the file `path` names
// (`file`, its status), now that its text is whole: those a save made
// (`MadeBySave`), and `also`, the copy the save that ends kept or made. A file
// of a copy's name that cannot be told to be one is left.
void RemoveCopies(const std::string& path, const struct stat& file, const std::string& also = {}) {
    for (const FoundCopy& copy : FindCopies(path, file))
        if (copy.path == also || MadeBySave(copy)) RemoveCopy(copy.path, copy.in);
    SweepCopyTemporaries(path, file);
}

// The permission bits the copy `to` of the file `old` (its status) is given
// where the file has no access list: never more than the file gives. Beside
// the file, reached by the same folders, the file's own bits, but a group's
// only where the copy is of the file's group; elsewhere (the home or the
// temporary folder, which others may enter where they could not reach the
// file) the owner's alone.
mode_t CopyMode(int to, const struct stat& old, bool beside) {
    constexpr mode_t kOwner = S_IRUSR | S_IWUSR;
    if (!beside) return kOwner;
    mode_t mode = (old.st_mode & 0666) | kOwner;
    struct stat copy{};
    if (::fstat(to, &copy) != 0 || copy.st_gid != old.st_gid) mode &= ~mode_t(S_IRWXG);
    return mode;
}

// An access list as the kernel keeps it (a version, then per entry a tag, a
// permission and an id, little-endian) made the copy's: its owner, who made
// the copy and may read and write the file, may read and write it; the
// owning group's entry holds only where the copy is of the file's group.
// Answers false for a list of another form.
bool CopyAccessList(std::vector<char>& list, std::size_t size, bool sameGroup) {
    constexpr std::size_t kHeader = 4, kEntry = 8;
    constexpr unsigned kOwnerEntry = 0x01, kGroupEntry = 0x04, kReadWrite = 6;
    if (size < kHeader || (size - kHeader) % kEntry != 0 || list[0] != 2 || list[1] != 0 ||
        list[2] != 0 || list[3] != 0)
        return false;
    for (std::size_t at = kHeader; at < size; at += kEntry) {
        const unsigned tag =
            static_cast<unsigned char>(list[at]) | (static_cast<unsigned char>(list[at + 1]) << 8);
        if (tag == kOwnerEntry) list[at + 2] = static_cast<char>(list[at + 2] | kReadWrite);
        if (tag == kGroupEntry && !sameGroup) list[at + 2] = list[at + 3] = 0;
    }
    return true;
}

// Gives the copy `to` of the file `from` (`old`, its status) exactly the
// access the file gives, and never what its folder's default access list
// would: beside the file, the file's access list (`CopyAccessList`) or,
// where it has none, the bits of `CopyMode` and no list; elsewhere its
// owner alone. A list that cannot be given leaves the copy its owner's
// alone. 0 or the errno value.
int GiveCopyAccess(int from, int to, const struct stat& old, bool beside) {
    constexpr mode_t kOwner = S_IRUSR | S_IWUSR;
    bool ownerAlone = !beside;
    if (beside) {
        std::vector<char> list(256);
        const ssize_t size = GrowingRead(list, [&](char* data, std::size_t room) {
            return ::fgetxattr(from, kAccessList, data, room);
        });
        const int listError = size < 0 ? errno : 0;
        struct stat copy{};
        if (size > 0 && ::fstat(to, &copy) == 0 &&
            CopyAccessList(list, static_cast<std::size_t>(size), copy.st_gid == old.st_gid) &&
            ::fsetxattr(to, kAccessList, list.data(), static_cast<std::size_t>(size), 0) == 0)
            return 0;
        // A list there that could not be read or given: the owner alone.
        ownerAlone = size > 0 || (size < 0 && listError != ENODATA && listError != ENOTSUP &&
                                  listError != ENOSYS);
    }
    // The list the copy took from its folder's default, whose entries the
    // bits given next would open.
    if (::fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP &&
        errno != ENOSYS)
        return errno;
    // A file system without permission bits (FAT) refuses them; the copy goes on.
    (void)::fchmod(to, ownerAlone ? kOwner : CopyMode(to, old, beside));
    return 0;
}

// Creates, in the folder `dir`, a temporary for the copy `name`
// (`TempName`: a later save's sweep knows it), exclusively, without
// following a link, open to its owner alone, and locked while it is
// written, so no sweep takes it meanwhile. Its name in `temp`; none with
// the errno value in `error`.
FileDescriptor CreateCopyTemporary(int dir, const std::string& name, std::string& temp,
                                   int& error) {
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(name, NeedsCompactName(name), RandomBits());
        FileDescriptor fd(::openat(dir, temp.c_str(), kCreate, S_IRUSR | S_IWUSR));
        if (fd.get() < 0) {
            error = errno;
            if (error == EEXIST || error == EINTR) continue;
            return fd;
        }
        struct stat held{};
        const bool taken = ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && ::fstat(fd.get(), &held) == 0 && held.st_nlink > 0) return fd;
        error = EEXIST; // a sweep has it
    }
    return FileDescriptor();
}

// Gives the whole copy `temp` in the folder `dir` its name `name`, never in
// place of a file there. 0 or the errno value (EEXIST where the name is
// taken).
int NameCopy(int dir, const std::string& temp, const std::string& name) {
    if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second name,
    // which a link never takes in place of a file, then the first goes.
    if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0) return errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return 0;
}

// Copies the first `size` bytes of `from` into a new file `name` in the
// folder `dir`: written whole under a temporary name (`CreateCopyTemporary`)
// until it has the access of `GiveCopyAccess` (and for root the owner and
// group of `old`), flushed, given `mark` (where its file system keeps
// marks) and only then its name, never in place of a file there, and its
// folder flushed; so no copy is found under its name until it is whole. A
// copy that could not be finished is removed; so is one of a text that
// holds a zero byte (`cutShort` then true, answer 0), which is no whole
// text. 0 or the errno value (EEXIST where the name is taken).
int WriteCopy(int from, off_t size, int dir, const std::string& name, const struct stat& old,
              bool beside, const std::string& mark, bool& cutShort) {
    cutShort = false;
    // A name taken is found before any copying; the rename below never
    // takes it either.
    struct stat taken{};
    if (::fstatat(dir, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    std::string temp;
    int openError = 0;
    FileDescriptor to = CreateCopyTemporary(dir, name, temp, openError);
    if (to.get() < 0) return openError;
    if (::geteuid() == 0) (void)::fchown(to.get(), old.st_uid, old.st_gid);
    int err = GiveCopyAccess(from, to.get(), old, beside);
    constexpr std::size_t kChunk = std::size_t(1) << 20; // bytes read at a time
    std::vector<char> chunk(std::min(kChunk, static_cast<std::size_t>(size)));
    for (off_t at = 0; err == 0 && at < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(size - at, off_t(kChunk)));
        const ssize_t n = ::pread(from, chunk.data(), want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO; // the file shrank under its lock: no whole copy
            break;
        }
        if (std::memchr(chunk.data(), 0, static_cast<std::size_t>(n)) != nullptr) {
            cutShort = true;
            break;
        }
        err = WriteAll(to.get(), std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        at += n;
    }
    if (cutShort) {
        ::unlinkat(dir, temp.c_str(), 0);
        return 0;
    }
    if (err == 0 && ::fsync(to.get()) != 0) err = errno;
    // A file system that keeps no marks: a copy told by its name or text.
    if (err == 0) (void)::fsetxattr(to.get(), kCopyMark, mark.data(), mark.size(), 0);
    if (err == 0) err = NameCopy(dir, temp, name);
    const bool named = err == 0;
    if (!named) ::unlinkat(dir, temp.c_str(), 0);
    if (err == 0 && ::fsync(dir) != 0 && errno != EINVAL) err = errno;
    if (const int closed = to.Close(); err == 0) err = closed;
    if (err != 0 && named) ::unlinkat(dir, name.c_str(), 0);
    return err;
}

// Opens the folder of this user's own in the temporary folder `temp` that
// copies go in, the first found, else one made now (0700): `folder` its
// path. None where it can be neither found nor made, with `folder` `temp`
// and the errno value in `error`.
FileDescriptor OpenCopyFolder(const std::string& temp, std::string& folder, int& error) {
    for (const std::string& found : PrivateFolders(temp)) {
        FileDescriptor dir = OpenPrivateFolder(found);
        if (dir.get() >= 0) {
            folder = found;
            return dir;
        }
    }
    std::string made =
        (std::filesystem::path(temp) / (std::string(kPrivatePrefix) + "XXXXXX")).string();
    folder = temp;
    if (::mkdtemp(made.data()) == nullptr) {
        error = errno;
        return FileDescriptor();
    }
    FileDescriptor dir = OpenPrivateFolder(made);
    if (dir.get() < 0) {
        error = EACCES; // a file system that keeps no owner or bits: no folder of the user's own
        ::rmdir(made.c_str());
        return dir;
    }
    folder = made;
    return dir;
}

// Makes the copy of the old text of the file `fd` (`old`, its status) that a
// save in place keeps until its new text is whole, before the file is
// touched: beside it, else in the home folder, else in the user's own
// folder in the temporary folder, never beside a file in an append-only
// folder (where it could not be removed). A name there that is no copy of
// this file (another's file, a link) is left as it is and the next place
// tried. Where the file holds a zero byte (a save in place cut it short),
// the copy named for it (`StandingOf`; by any of the file's names) stays
// `out.copy`, the file keeps its mark and the stale copies go; where there
// is none, no copy is made: the file holds no whole text to keep. Where the
// file is whole, every copy a save left goes (`MadeBySave`) and the copy is
// made anew (`made`: where), with a new mark, which the file is given once
// the copy is whole. Partial copies that killed saves left go either way.
// Answers 0, or the errno value of the failure, one of no room first, with
// each place tried and its failure in `out.copyTried`.
int CopyOldText(int fd, const struct stat& old, SaveOutcome& out, std::optional<CopyFolder>& made) {
    made.reset();
    // By whichever of the file's names that save was made.
    const std::vector<FoundCopy> left = FindCopies(out.file, old);
    SweepCopyTemporaries(out.file, old);
    if (!left.empty() && HoldsZero(fd, old.st_size)) {
        const std::string fileMark = MarkOf(fd);
        for (const FoundCopy& copy : left) {
            const CopyStanding standing = StandingOf(copy, fd, fileMark);
            if (standing == CopyStanding::Named && out.copy.empty())
                out.copy = copy.path;
            else if (standing == CopyStanding::Stale)
                RemoveCopy(copy.path, copy.in);
        }
        return 0;
    }
    // The file is whole: what a save left is of no use, or a part of a copy.
    for (const FoundCopy& stale : left)
        if (MadeBySave(stale)) RemoveCopy(stale.path, stale.in);
    const std::string mark = NewMark();
    const std::string file = ResolvedFile(out.file);
    const std::string beside = std::filesystem::path(file).parent_path().string();
    const std::string home = CopyHome();
    int failure = 0;
    for (const CopyFolder kind : {CopyFolder::Beside, CopyFolder::Home, CopyFolder::Private}) {
        if (kind == CopyFolder::Beside && AppendOnlyFolder(beside)) continue;
        if (kind == CopyFolder::Home && home.empty()) continue;
        const std::string name = CopyName(file, kind == CopyFolder::Beside);
        std::string folder = kind == CopyFolder::Beside ? beside : home;
        int err = 0;
        bool cutShort = false;
        // A folder of the user's own that a whole save of another file
        // removed, empty, once this one had opened it: another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            err = 0;
            FileDescriptor dir;
            if (kind == CopyFolder::Private)
                dir = OpenCopyFolder(TemporaryFolder(), folder, err);
            else
                dir = FileDescriptor(
                    ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
            if (dir.get() < 0) {
                if (err == 0) err = errno;
                break;
            }
            const bool beside = kind == CopyFolder::Beside;
            err = WriteCopy(fd, old.st_size, dir.get(), name, old, beside, mark, cutShort);
            struct stat there{};
            // A copy an interrupted save left of a text that is whole again,
            // put there since the look: one a person's own file may be is left.
            const FoundCopy at{(std::filesystem::path(folder) / name).string(),
                               ::geteuid(),
                               {},
                               kind,
                               !beside || name == CopyName(file, false)};
            if (err == EEXIST &&
                ::fstatat(dir.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                OwnCopy(there, old, kind) && MadeBySave(at) &&
                ::unlinkat(dir.get(), name.c_str(), 0) == 0)
                err = WriteCopy(fd, old.st_size, dir.get(), name, old, beside, mark, cutShort);
            if (err != ENOENT || kind != CopyFolder::Private) break;
        }
        // The folder of the user's own, left holding no copy of this save's:
        // removed where it is empty (as a whole save removes it).
        if (kind == CopyFolder::Private && (err != 0 || cutShort) && folder != TemporaryFolder())
            ::rmdir(folder.c_str());
        if (err == 0) {
            // A text cut short with no whole copy of it: nothing to keep.
            if (!cutShort) {
                made = kind;
                out.copy = (std::filesystem::path(folder) / name).string();
                // Where the file takes no mark, none it carried names an older copy.
                if (::fsetxattr(fd, kCopyMark, mark.data(), mark.size(), 0) != 0)
                    (void)::fremovexattr(fd, kCopyMark);
            }
            return 0;
        }
        // The temporary folder by its own name: a folder of the user's own
        // there is gone once empty.
        out.copyTried.emplace_back(kind == CopyFolder::Private ? TemporaryFolder() : folder, err);
        if (failure == 0 ||
            ((err == ENOSPC || err == EDQUOT) && failure != ENOSPC && failure != EDQUOT))
            failure = err;
    }
    return failure;
}

// Rewrites the file itself, where no temporary file may be made beside it
// or given what the file has, or the file has other names. The room for the
// whole text is reserved first (`ReserveRoom`), so a full disk or quota
// fails the save before the old text is touched. Then the file is never an
// old text's end after a new text's start, which a reader could take for
// whole: the old text is cleared to zeros but for its first line, the file
// is cut or grown to the new text's length and flushed, the new text but its
// last line is written and flushed, and the last line last. A save cut short
// at any moment (a kill, a power cut) leaves the old text, the new text, or
// the start of one of them and zeros to the end, which no reader of the
// program's files takes for whole. A failure once the old text is being
// cleared may leave the file incomplete, and says so. A file this save
// created and could not finish is removed. The open neither waits (a pipe
// put there since the checks) nor follows a link put there since; what it
// opened must be a regular file. The file is locked from before the room is
// reserved until the new text is flushed, so saves in place and reads
// (core/FileRead.h) take turns.
void WriteInPlace(SaveOutcome& out, std::string_view text, const FileStop& stop) {
    out.inPlace = true;
    bool created = false;
    constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Read too, for the old text's first line (`KeptStart`); a file this
    // user may write and not read is written all the same.
    FileDescriptor fd(::open(out.file.c_str(), O_RDWR | kOpen));
    bool readable = fd.get() >= 0;
    if (fd.get() < 0 && errno == EACCES)
        fd = FileDescriptor(::open(out.file.c_str(), O_WRONLY | kOpen));
    if (fd.get() < 0 && errno == ENOENT) {
        fd = FileDescriptor(::open(out.file.c_str(), O_WRONLY | kOpen | O_CREAT | O_EXCL, 0666));
        created = fd.get() >= 0;
    }
    // What was looked at was a regular file or nothing: a link (which the
    // open does not follow), a folder, a socket, a pipe or a device there now
    // was put there since.
    if (fd.get() < 0) {
        out.error = errno;
        out.replaced = out.error == ELOOP || out.error == EISDIR || out.error == ENXIO;
        return;
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
        out.error = errno;
        return;
    }
    if (!RefuseUnlessPlain(out, st)) {
        out.replaced = true;
        return;
    }
    // Another's turn that lasts, or a stop: the file untouched, and left
    // even if this save made it, as the other may be writing it.
    if (const int err = AwaitFileTurn(fd.get(), LOCK_EX, out.file, stop); err != 0) {
        out.error = err;
        out.busy = err == EWOULDBLOCK;
        return;
    }
    // Its length now that this save has its turn.
    if (::fstat(fd.get(), &st) != 0) {
        out.error = errno;
        return;
    }
    const off_t oldSize = st.st_size;
    const off_t size = static_cast<off_t>(text.size());
    // The old text stays whole where the user finds it until the new one
    // is: a file this user cannot read holds none of theirs to keep.
    std::optional<CopyFolder> copied; // where this save made its copy
    if (readable && !created && oldSize > 0) {
        if (const int err = CopyOldText(fd.get(), st, out, copied); err != 0) {
            out.error = err;
            out.uncopied = true;
            return;
        }
    }
    bool restored = true;
    int err = ReserveRoom(fd.get(), oldSize, size, restored);
    out.unreserved = err != 0;
    out.partial = !restored;
    // The file as it was: a copy of it made now goes, one an earlier save
    // left of a text it cut short stays.
    if (err != 0 && restored && copied && RemoveCopy(out.copy, *copied)) {
        out.copy.clear();
        (void)::fremovexattr(fd.get(), kCopyMark);
    }
    if (err == 0) {
        out.partial = true; // until the new text is whole and flushed
        err = ClearOldText(fd.get(), KeptStart(fd.get(), oldSize, size), oldSize);
        if (err == 0 && ::ftruncate(fd.get(), size) != 0) err = errno;
        if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
        const std::size_t last = LastLineStart(text);
        if (err == 0 && last > 0) {
            err = WriteAll(fd.get(), text.substr(0, last));
            if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
        }
        if (err == 0) err = WriteAll(fd.get(), text.substr(last));
        if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
        // Still held, so that no other save has made its own copy yet. The
        // file whole, no copy made before is of its text before a save.
        if (err == 0) {
            (void)::fremovexattr(fd.get(), kCopyMark);
            RemoveCopies(out.file, st, out.copy);
            out.copy.clear();
        }
    }
    // Removed while still held, so no other save or read finds it half made.
    if (err != 0 && created && ::unlink(out.file.c_str()) == 0) out.partial = false;
    if (const int closed = fd.Close(); err == 0) err = closed;
    out.error = err;
    if (err == 0) out.partial = false;
}

// Writes `text` to a temporary beside the file, gives it what the file has
// and renames it over the file. Answers false, having written nothing, where
// the save must be made in place instead.
bool WriteBeside(SaveOutcome& out, std::string_view text, const struct stat* old) {
    if (AppendOnlyFolder(std::filesystem::path(out.file).parent_path().string())) {
        out.inPlaceFor = EPERM;
        out.appendOnly = true;
        return false;
    }
    std::string temp;
    int openError = 0;
    FileDescriptor fd = CreateTemporary(out.file, temp, openError);
    if (fd.get() < 0) {
        if (openError == EACCES || openError == EPERM || openError == ENAMETOOLONG) {
            out.inPlaceFor = openError;
            return false;
        }
        out.error = openError; // no room, no folder, no descriptor: the old file stays
        return true;
    }
    if (old != nullptr && !GiveAttributes(fd.get(), out.file, *old)) {
        // Replaced, the file would change hands or lose its access list.
        ::unlink(temp.c_str());
        out.inPlaceFor = 0;
        out.keepsOwner = true;
        return false;
    }
    int err = WriteAll(fd.get(), text);
    // On the disk before the rename, or a power loss could leave an empty
    // file where the old one was.
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), out.file.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp.c_str());
    out.error = err;
    return true; // the lock goes with the descriptor, once the file has its name
}

} // namespace

std::string SaveTempPath(const std::string& path) {
    return TempName(path, NeedsCompactName(path), RandomBits());
}

SaveOutcome ReplaceFileContents(const std::string& path, std::string_view text,
                                const FileStop& stop) {
    SaveOutcome out;
    if (!FindFileToSave(path, out)) return out;
    struct stat old{};
    const bool exists = ::lstat(out.file.c_str(), &old) == 0;
    // The links were followed to a name that was no link: one now is.
    out.replaced = exists && S_ISLNK(old.st_mode);
    if (exists && !RefuseUnlessPlain(out, old)) return out;
    // Renaming over a file needs leave to write the folder only: the file's
    // own permission is asked here, as writing into it would.
    if (exists && ::faccessat(AT_FDCWD, out.file.c_str(), W_OK, AT_EACCESS) != 0) {
        out.error = errno;
        out.refused = true;
        return out;
    }
    // A file of several names (hard links) is written in place so that they
    // all keep naming it; a rename would give the new text to one alone.
    out.keepsNames = exists && old.st_nlink > 1;
    if (!WithinFileSizeLimit(text.size()))
        out.error = EFBIG;
    else if (out.keepsNames || !WriteBeside(out, text, exists ? &old : nullptr))
        WriteInPlace(out, text, stop);
    // A whole text beside: what an interrupted save in place kept goes too.
    struct stat now{};
    if (out.error == 0 && !out.inPlace && ::stat(out.file.c_str(), &now) == 0)
        RemoveCopies(out.file, now);
    // A link naming a folder leaves no file name, whose sweep would take
    // the temporaries of every file there.
    const std::filesystem::path file(out.file);
    const std::filesystem::path folder = file.parent_path();
    if (!file.filename().empty())
        SweepTemporaries(folder.empty() ? "." : folder.string(), file.filename().native(),
                         exists ? old.st_uid : ::geteuid());
    return out;
}

SaveOutcome CheckSaveable(const std::string& path) {
    SaveOutcome out;
    if (!FindFileToSave(path, out)) return out;
    struct stat old{};
    if (::lstat(out.file.c_str(), &old) == 0) {
        // An existing file the user may write is saved beside it or, in a
        // folder the user may not write, in place; what is not a plain file
        // is refused as the save refuses it.
        if (!RefuseUnlessPlain(out, old)) return out;
        if (::faccessat(AT_FDCWD, out.file.c_str(), W_OK, AT_EACCESS) != 0) {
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
    const std::string cannot = "Cannot save " + ShownFileName(outcome.file) + ": ";
    if (outcome.replaced)
        return cannot + "its name was replaced (by a link or a file of another kind) during the "
                        "save, and nothing was written";
    if (outcome.notPlain != 0)
        return DescribeNotPlain("Cannot save", outcome.file, outcome.notPlain);
    if (outcome.temporaryName)
        return cannot + "a name of that form is a save's temporary file, which the next save "
                        "there would remove";
    if (outcome.busy) return DescribeBusy("Cannot save", outcome.file);
    if (!outcome.inPlace || (outcome.error == ECANCELED && !outcome.partial))
        return DescribePathError("Cannot write", outcome.file, outcome.error, false);
    const std::string what = DescribeFileError(outcome.error, false);
    std::string folder = std::filesystem::path(outcome.file).parent_path().string();
    folder = folder.empty() ? std::string(".") : ShownFileName(folder);
    std::string why;
    if (outcome.keepsNames)
        why = "it has other names (hard links), which a new copy would not have";
    else if (outcome.keepsOwner)
        why = "a new copy of it could not be given its owner, group, access list and attributes";
    else if (outcome.appendOnly)
        why = "the folder " + folder + " lets files be added but not removed (append-only)";
    else if (outcome.inPlaceFor == ENAMETOOLONG)
        why = "the folder " + folder + " takes no other file of a name that long";
    else
        why = "the folder " + folder + " cannot be written";
    if (outcome.uncopied) {
        // Each place tried, and why it took no copy.
        std::string places;
        for (const auto& [place, err] : outcome.copyTried)
            places += (places.empty() ? "in " : "; in ") + ShownFileName(place) + ": " +
                      (err == EEXIST ? "that name there is another's file or a link"
                                     : DescribeFileError(err, false));
        return cannot + why + ", and no copy of its text could be made first (" +
               (places.empty() ? what : places) + "): it was left as it was";
    }
    if (outcome.partial)
        return cannot + why + ", and writing the file itself failed (" + what +
               "): it may be incomplete" +
               (outcome.copy.empty() ? std::string() : BeforeSaveText(outcome.copy));
    if (outcome.unreserved)
        return cannot + why + ", and no room could be reserved to write the file itself (" + what +
               "): it was left as it was";
    return cannot + why + " (" + what + ")";
}

std::string BeforeSaveCopy(const std::string& path) {
    struct stat file{};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    return NamedCopy(FindCopies(path, file), fd.get());
}

std::vector<std::string> CopiesUnderWay(const std::string& path) {
    struct stat file{};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    std::vector<std::string> paths;
    for (const FoundCopy& copy : FindCopies(path, file, true))
        paths.push_back(copy.path);
    // And the copies still being written, under their temporary names.
    for (const std::string& name : FileNames(path, file))
        for (const CopyPlace& place : CopyPlaces(name, file.st_uid)) {
            const FileDescriptor dir(
                ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
            if (dir.get() >= 0)
                for (const std::string& temp : TemporariesIn(dir.get(), place.name))
                    paths.push_back((std::filesystem::path(place.folder) / temp).string());
        }
    return paths;
}

std::string BeforeSaveNote(const std::string& path) {
    const std::string copy = BeforeSaveCopy(path);
    return copy.empty() ? std::string() : BeforeSaveText(copy);
}

int RemoveStaleSaveFiles(const std::string& folder) {
    return SweepTemporaries(folder, {}, ::geteuid());
}

} // namespace vesk
