// The temporary files of a save: their names, by which every version of
// the program knows its own file's temporaries from any other file's,
// their creation, and the sweep of those interrupted saves left.

#include "core/saveload/FileSaveParts.h"

#include "core/NumberText.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

using namespace filesave;

namespace {

bool AllOf(std::string_view text, std::string_view chars) {
    return !text.empty() && text.find_first_not_of(chars) == std::string_view::npos;
}

bool Hex(std::string_view text) {
    return text.size() == kRandomDigits && AllOf(text, "0123456789abcdef");
}

} // namespace

namespace filesave {

std::string HexDigits(std::uint64_t bits) {
    std::string digits;
    for (int shift = 60; shift >= 0; shift -= 4)
        digits += "0123456789abcdef"[(bits >> shift) & 0xF];
    return digits;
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
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return opened.get() < 0 ? 0 : SweepTemporariesIn(opened.get(), of, owner);
}

// The same in the open folder `dir`.
int SweepTemporariesIn(int dir, std::string_view of, uid_t owner) {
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

// Creates a temporary for the file `name` in the folder `dir` (a save's
// file, or a copy of its old text), exclusively, without following a link,
// open to its owner alone (0600, and no entry of its folder's default access
// list in effect), and locks it, so that no sweep takes it while it is
// written and a user the file keeps out who lists the folder meanwhile
// cannot open it. Its user gives it the file's access before it writes a
// byte. Answers the descriptor, its name in `temp`, or none with the errno
// value in `error`.
FileDescriptor CreateTemporary(int dir, const std::string& name, std::string& temp, int& error) {
    bool compact = NeedsCompactName(name);
    // A name taken (by chance, or planted), or a temporary a sweep removed
    // between its creation and its lock: another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(name, compact, RandomBits());
        FileDescriptor fd(::openat(dir, temp.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR));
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

} // namespace filesave

std::string SaveTempPath(const std::string& path) {
    return TempName(path, NeedsCompactName(path), RandomBits());
}

int RemoveStaleSaveFiles(const std::string& folder) {
    return SweepTemporaries(folder, {}, ::geteuid());
}

} // namespace vesk
