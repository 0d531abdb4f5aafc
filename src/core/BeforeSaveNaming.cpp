// Which copy of the text before a save in place a load names: by the
// mark a save gives the copy and the file, or for an unmarked copy by its
// name or its text; and which copies a save made.

#include "core/FileSaveParts.h"

#include "core/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk {

using filesave::BeforeSaveText;
using filesave::CopyStanding;
using filesave::FindCopies;
using filesave::FoundCopy;
using filesave::HexDigits;
using filesave::HoldsZero;
using filesave::kCopyMark;
using filesave::MadeBySave;
using filesave::MarkOf;
using filesave::NewMark;
using filesave::RandomBits;
using filesave::StandingOf;

namespace {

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

// The copy named for the file `file` (open) of the copies `found`, the
// first that `StandingOf` names, or "".
std::string NamedCopy(const std::vector<FoundCopy>& found, int file) {
    const std::string fileMark = MarkOf(file);
    for (const FoundCopy& copy : found)
        if (StandingOf(copy, file, fileMark) == CopyStanding::Named) return copy.path;
    return {};
}

} // namespace

namespace filesave {

// What a refusal or a failure adds to name the copy.
std::string BeforeSaveText(const std::string& copy) {
    return "; the text before the save is in " + ShownFileName(copy);
}

// Whether the `size` bytes of `fd` from its start (all of them, for -1) hold
// a zero byte, which no text the program writes holds and a save in place
// cut short leaves; a failure to read answers true, as the text is not known
// to be whole.
bool HoldsZero(int fd, off_t size) {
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

// Whether the copy at `copy` was made by a save: its name tells it, or it
// carries a mark.
bool MadeBySave(const FoundCopy& copy) {
    char value[64];
    return copy.byName || ::lgetxattr(copy.path.c_str(), kCopyMark, value, sizeof value) > 0;
}

} // namespace filesave

std::string BeforeSaveCopy(const std::string& path) {
    struct stat file{};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    return NamedCopy(FindCopies(path, file), fd.get());
}

std::string BeforeSaveNote(const std::string& path) {
    const std::string copy = BeforeSaveCopy(path);
    return copy.empty() ? std::string() : BeforeSaveText(copy);
}

} // namespace vesk
