// Which copy of the text before a save in place a load names: by the
// mark a save gives the copy and the file, or for an unmarked copy by its
// name or its text; and which copies a save made.

#include "core/saveload/FileSaveParts.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk {

using namespace filesave;

namespace {

// How a note naming a copy begins (`CopyNote`).
constexpr std::string_view kTiedNote = "; the text before the save is in ";
constexpr std::string_view kUntiedNote = "; a copy of its text before a save, made ";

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
// file's zeros (a file of zeros alone tells nothing). Never where it is the
// start of the file itself that more of its text follows: a copy of a text
// already cut short that an earlier version stopped part way. (A whole old
// text followed by zeros is the file a save in place cut short while it
// made room by writing zeros past the old text's end.)
bool ToldUnmarked(int copy, off_t size, int file, bool byName) {
    struct stat st{};
    if (::fstat(file, &st) != 0) return false;
    char next = 0;
    if (size < st.st_size && ReadAt(file, size, &next, 1) == 1 && next != '\0' &&
        SameStart(copy, file, size))
        return false;
    if (byName) return true;
    char head[4096], copyHead[4096];
    const std::string_view first(head, ReadAt(file, 0, head, sizeof head));
    std::size_t end = first.find_first_of(std::string_view("\n\0", 2));
    if (end == std::string_view::npos) return false;
    if (first[end] == '\n') ++end;
    return end > 0 && ReadAt(copy, 0, copyHead, end) == end &&
           std::memcmp(head, copyHead, end) == 0;
}

// Whether the whole text of the copy at `path` is of the kind `ofKind`
// tells. A copy that cannot be read is of none.
bool OfKindText(const std::string& path, const TextKind& ofKind) {
    // A copy is no larger than the file it is of, which its reader caps.
    constexpr std::size_t kCopyCap = std::size_t(4) << 30; // bytes
    std::string text;
    return ReadFileContents(path, text, kCopyCap).error == 0 && ofKind(text);
}

// The copy named for the file `file` (open) of the copies `found`: the
// first that `FateOf` names for a load, its text read whole for the kind
// `ofKind` tells (where it is given) only once the rest would name it; or
// none ("").
CopyNamed NamedCopy(const std::vector<FoundCopy>& found, int file, const struct stat& st,
                    const TextKind& ofKind) {
    const FileState state = FileStateOf(file);
    const auto named = [](CopyFate fate) {
        return fate == CopyFate::Named || fate == CopyFate::Earlier;
    };
    for (const FoundCopy& copy : found) {
        CopyFacts facts = CopyFactsOf(copy.path, copy.byName, copy.in == CopyFolder::Private, file,
                                      state, nullptr);
        if (!named(FateOf(state, facts, CopyMoment::Load))) continue;
        if (ofKind) facts.ofKind = OfKindText(copy.path, ofKind);
        // Another user's copy is named as one that may hold the text before
        // a save: nothing but its mark, which any reader of the file may
        // copy, would tie it to the last save.
        const bool own =
            copy.owner == ::geteuid() ||
            (::geteuid() == 0 && copy.in != CopyFolder::Temporary && copy.owner == st.st_uid);
        if (const CopyFate fate = FateOf(state, facts, CopyMoment::Load); named(fate))
            return {copy.path, fate == CopyFate::Named && own, copy.changed};
    }
    return {};
}

// The local date and time `at`, "2024-05-31 14:02:07".
std::string LocalTime(const timespec& at) {
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&at.tv_sec, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The copy a load of `path` names, as `BeforeSaveCopy` tells it.
CopyNamed LoadCopyOf(const std::string& path, const TextKind& ofKind) {
    struct stat file{};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
    // Another user's copy beside the file too, which a save in place of the
    // file by that user (who may write it) makes there, where this user may
    // read it (`CopyFactsOf` opens it to read): elsewhere (the temporary
    // folder, which anyone may write) only this user's own.
    std::vector<FoundCopy> found = FindCopies(path, file, true);
    std::erase_if(found, [&](const FoundCopy& copy) {
        struct stat there{};
        if (::lstat(copy.path.c_str(), &there) != 0) return true;
        if (OwnCopy(there, file, copy.in)) return false;
        return copy.in != CopyFolder::Beside || there.st_nlink != 1;
    });
    return NamedCopy(found, fd.get(), file, ofKind);
}

} // namespace

namespace filesave {

// What a refusal or a failure adds to name the copy `copy`: as the text
// before the save where the file's mark ties it to the save that cut the
// file short; else with its time, since nothing tells which save made it (a
// save by another user, whose copy this user cannot see, may have replaced
// a later text since).
std::string CopyNote(const CopyNamed& copy) {
    // Named whole, its bytes escaped as they read back (`FoundFileName`):
    // the user must find it.
    if (copy.tied) return std::string(kTiedNote) + FoundFileName(copy.path);
    return std::string(kUntiedNote) + LocalTime(copy.changed) + ", is in " +
           FoundFileName(copy.path) + ", and may be older than the file's last save";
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

// The mark (kCopyMark) `fd` carries, or "" for none, or where its file
// system keeps none; `kept`, when given, says whether it keeps them. A
// value no save gives (longer than a mark) answers "?", which is no mark.
std::string MarkOf(int fd, bool* kept) {
    char value[64];
    const ssize_t n = ::fgetxattr(fd, kCopyMark, value, sizeof value);
    const int err = n < 0 ? errno : 0;
    if (kept != nullptr) *kept = n >= 0 || err == ENODATA || err == ERANGE;
    if (err == ERANGE) return "?";
    return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

// Whether `mark` is one a save gives: 16 hexadecimal digits.
bool IsMark(std::string_view mark) {
    return mark.size() == kRandomDigits &&
           mark.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// What of the file `fd` (open) tells which copy is named for it.
FileState FileStateOf(int fd) {
    FileState state;
    state.mark = MarkOf(fd, &state.keepsMarks);
    // Read only where it tells: a file that carries a mark is judged by it.
    if (state.mark.empty()) state.cut = HoldsZero(fd);
    return state;
}

// A new mark: 16 random hexadecimal digits.
std::string NewMark() {
    return HexDigits(RandomBits());
}

// The first line of `text` without its line end, up to 4 KiB of it; "" for
// one holding a zero byte (cut short), or none.
std::string FirstLine(std::string_view text) {
    text = text.substr(0, 4096);
    const std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
    if (end != std::string_view::npos && text[end] == '\0') return {};
    return std::string(text.substr(0, end));
}

// The first line of the open file `fd`, as `FirstLine` takes it.
std::string FirstLineOf(int fd) {
    char head[4096];
    return FirstLine(std::string_view(head, ReadAt(fd, 0, head, sizeof head)));
}

// What is known of the copy at `copy` (by its name in `dir`, its folder
// open, where one is given; `byName`: `CopyPlace::byName`) of
// the file `file` (open; `state` what it carries), read without following
// a link or waiting. `kind` for a save: whether it begins with one of the
// file's first lines or carries the file's mark; for a load (null) its kind
// is left to the load. What
// tells an unmarked copy (`ToldUnmarked`) is read only where it can tell:
// the file cut short, neither carrying a mark.
CopyFacts CopyFactsOf(const std::string& copy, bool byName, bool ownFolder, int file,
                      const FileState& state, const CopyKind* kind, int dir) {
    CopyFacts facts;
    facts.byName = byName;
    facts.ownFolder = ownFolder;
    constexpr int kOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const FileDescriptor fd(
        dir >= 0 ? ::openat(dir, std::filesystem::path(copy).filename().c_str(), kOpen)
                 : ::open(copy.c_str(), kOpen));
    struct stat st{};
    facts.plain = fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    if (!facts.plain) {
        facts.ofKind = false;
        return facts;
    }
    facts.mark = MarkOf(fd.get(), &facts.keepsMarks);
    facts.holdsZero = HoldsZero(fd.get());
    if (kind != nullptr) {
        // Some kinds change their first line at every save (a Touchstone
        // file's date and time): a copy carrying the file's own mark is of
        // its kind whatever its first line.
        const std::string first = FirstLineOf(fd.get());
        facts.ofKind =
            (!first.empty() && std::find(kind->firstLines.begin(), kind->firstLines.end(), first) !=
                                   kind->firstLines.end()) ||
            (IsMark(kind->mark) && facts.mark == kind->mark);
    }
    if (state.cut && state.mark.empty() && facts.mark.empty() && !facts.holdsZero)
        facts.toldUnmarked = ToldUnmarked(fd.get(), st.st_size, file, byName);
    return facts;
}

// A save gives a copy and the file one mark, or neither (where either's
// file system keeps none), and a whole save takes the file's off. A copy is
// named only whole (no zero byte), of the file's kind (`CopyFacts::ofKind`)
// whatever it carries, and:
// - where the file carries a mark, carrying the same: the text the save the
//   file's state comes from replaced;
// - where it carries none, only where a save in place cut it short (it
//   holds a zero byte; a truncation, an interrupted copy leave none), and
//   then as an earlier text, which nothing ties to the last save: a copy
//   that carries a mark where the file's file system keeps none (an earlier
//   version marked the copy alone), or one that carries none, told by
//   `ToldUnmarked`, where the file's or the copy's file system keeps none (a
//   save there marks neither), or by the hashed name. A marked copy there
//   is older than a whole save since; an unmarked one by the plain name
//   where both keep marks no save of this version made, and may be a
//   person's own.
// A save removes the copy it made or kept once its text is whole, and one
// that reads as the file's kind and that a save made: one its name tells (a
// hash of the path), or one by the plain name that carries a mark (in a
// folder of the user's own in the temporary folder, which only saves make
// and fill, one by the hashed name whatever it holds); where the
// file is cut short, only those older than a whole save since (another mark
// than the file's, a mark where the file's file system keeps them and it
// carries none) or not whole. A file of the plain name without a mark (a
// person's own), or of another kind whatever its name or mark (another
// program's file, one planted there), is left.
CopyFate FateOf(const FileState& file, const CopyFacts& copy, CopyMoment when) {
    if (when == CopyMoment::SaveDone && copy.thisSave) return CopyFate::Removed;
    // In a folder only saves put files in, a copy by the hashed name is one
    // a save made, whatever its text begins with.
    const bool removable = copy.plain && (copy.byName || IsMark(copy.mark)) &&
                           (copy.ofKind || (copy.byName && copy.ownFolder));
    if (when == CopyMoment::SaveWhole || when == CopyMoment::SaveDone)
        return removable ? CopyFate::Removed : CopyFate::Left;
    enum class Standing { Tied, Untied, Other, Stale };
    const bool marked = !copy.mark.empty(), made = marked || copy.byName;
    const Standing standing = [&] {
        if (!copy.plain) return Standing::Other;
        if (copy.holdsZero) return made ? Standing::Stale : Standing::Other;
        if (!file.mark.empty() && marked)
            return copy.mark == file.mark && IsMark(copy.mark) ? Standing::Tied : Standing::Stale;
        if (!file.mark.empty()) return made ? Standing::Stale : Standing::Other;
        if (marked && file.keepsMarks) return Standing::Stale;
        if (!file.cut) return Standing::Other;
        if (marked) return Standing::Untied;
        // A save that could not mark its copy (a full disk) gives it the
        // hashed name: by the plain name, where marks are kept, it is none.
        if (file.keepsMarks && copy.keepsMarks && !copy.byName) return Standing::Other;
        return copy.toldUnmarked ? Standing::Untied : Standing::Other;
    }();
    const bool named = (standing == Standing::Tied || standing == Standing::Untied) && copy.ofKind;
    if (named) return standing == Standing::Tied ? CopyFate::Named : CopyFate::Earlier;
    if (when == CopyMoment::Load) return CopyFate::Left;
    return standing == Standing::Stale && removable ? CopyFate::Removed : CopyFate::Left;
}

} // namespace filesave

std::string BeforeSaveCopy(const std::string& path, const TextKind& ofKind) {
    return LoadCopyOf(path, ofKind).path;
}

std::size_t CopyNoteAt(std::string_view reason) {
    return std::min(reason.find(kTiedNote), reason.find(kUntiedNote));
}

std::string BeforeSaveNote(const std::string& path, const TextKind& ofKind) {
    const CopyNamed copy = LoadCopyOf(path, ofKind);
    return copy.path.empty() ? std::string() : CopyNote(copy);
}

} // namespace vesk
