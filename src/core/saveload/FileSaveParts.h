#pragma once

// The parts of a save of a whole file (core/saveload/FileReplace.h) that its files
// share, for those files alone: each part is described where it is defined.
//   FileReplace.cpp       what a save refuses, and its choice of a save beside or in place
//   SaveLinks.cpp         which file a save writes: the walk along its path, the links it follows
//   SaveFailures.cpp      the words of a failure
//   SaveTemporaries.cpp   the names of a save's temporaries, their creation and sweep
//   SaveBeside.cpp        a save to a temporary renamed over the file
//   SaveInPlace.cpp       a save written into the file itself
//   BeforeSavePlaces.cpp  where the copy of the text before a save in place goes and is found
//   BeforeSaveNaming.cpp  which copy a load names, and which copies a save made
//   BeforeSaveMaking.cpp  the making of the copy, and the removal of copies

#include "core/saveload/FileReplace.h"
#include "core/saveload/OpenFile.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace vesk::filesave {

inline constexpr std::string_view kSaveMarker = ".vesk-save-";
// The end of the name of the copy of a file's text a save in place keeps
// until the new text is whole.
inline constexpr std::string_view kBeforeSave = ".before-save";
inline constexpr std::size_t kRandomDigits = 16;
// The longest file name most Linux file systems take (NAME_MAX).
inline constexpr std::size_t kLongestName = 255;
// How much of a long name its compact temporaries keep: with the marker,
// the hash and the random digits, 108 bytes, which also fits file systems
// that take shorter names than kLongestName (eCryptfs: 143).
inline constexpr std::size_t kCompactPrefix = 64;
// The access list of a file, as the kernel keeps it (POSIX ACL).
inline constexpr const char* kAccessList = "system.posix_acl_access";
// The access list a folder gives the files created in it.
inline constexpr const char* kDefaultAccessList = "system.posix_acl_default";
// The namespace of the attributes a file's user and programs give it.
inline constexpr std::string_view kUserAttributes = "user.";
// The attribute by which a save in place knows its copies of the text before
// it: the copy carries a mark of 16 random hexadecimal digits from the moment
// it is whole, and the file the same mark from before the save first touches
// it until its new text is whole. A copy whose mark the file does not carry
// is older than a whole save since; a file of that name without it is no copy
// a save made.
inline constexpr const char* kCopyMark = "user.vesk.before-save";
// The copies in the temporary folder go in a folder of the user's own made
// there, "vesk-before-save-" and six random characters (mkdtemp), which no
// one else may enter: any other user may make a name in the temporary folder
// first, so none there is taken on trust.
inline constexpr std::string_view kPrivatePrefix = "vesk-before-save-";
inline constexpr std::size_t kPrivateRandom = 6; // the characters mkdtemp puts in place of "XXXXXX"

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
    // The folder, open, where a save holds it (the file's own, `SaveTarget`):
    // the copy is looked at, opened and removed through it, not by `folder`.
    int dir = -1;
    std::string Path() const { return (std::filesystem::path(folder) / name).string(); }
};

// A copy found, the copy's owner and its last change.
struct FoundCopy {
    std::string path;
    uid_t owner;
    timespec changed;
    CopyFolder in;
    bool byName;  // `CopyPlace::byName`
    int dir = -1; // `CopyPlace::dir`
};

// The file a save writes as the save holds it: the folder it is in, opened
// (O_PATH) as the path was walked, each folder on the way opened from the
// one before without following a link, a link followed only where the rule
// allows it (`FindFileToSave`); and its name there. Every later look at the
// file, open, creation, copy, rename and removal is made relative to `dir`,
// so no name changed on the way after the walk (a folder swapped for a
// link) turns the save elsewhere.
struct SaveTarget {
    FileDescriptor dir;
    std::string name;
};

// The attribute `name` of the open `fd` (a descriptor opened O_PATH too,
// read through /proc/self/fd) into `value`, or with `name` nullptr the
// names of its attributes: its size, or -1 with errno.
ssize_t AttributeAt(int fd, const char* name, std::vector<char>& value);
// The path of the open folder `dir` as the system tells it (links
// resolved), or "" where it cannot tell (no /proc).
std::string FolderPathOf(int dir);
// The groups of the user `uid` as the system lists them (its own and those
// it is a member of); none where the system knows no such user.
std::vector<gid_t> GroupsOf(uid_t uid);
// Whether the user `uid`, of the groups `groups`, may `want` (bits of 07:
// 4 read, 2 write, 1 search) what is open as `fd` (`st`), as the kernel
// decides it from its access list where it has one, else from its bits.
bool MayAs(uid_t uid, const std::vector<gid_t>& groups, int fd, const struct stat& st,
           unsigned want);

// A copy named for a file cut short, and whether the file's mark ties it to
// the file's last save (`CopyFate::Named`) or nothing does
// (`CopyFate::Earlier`); none where `path` is "".
struct CopyNamed {
    std::string path;
    bool tied = false;
    timespec changed{};
};

// What tells a copy of a file's text that a save may remove: the first
// lines of the file's text before the save and after it, and the mark the
// file carried before the save (a save in place cut it short), which ties
// the copy to it whatever its first line.
struct CopyKind {
    std::vector<std::string> firstLines;
    std::string mark;
};

// What of a file tells which copy is named for it (`FileStateOf`).
struct FileState {
    std::string mark;        // the mark it carries, or ""
    bool keepsMarks = false; // its file system keeps marks
    bool cut = false;        // it carries none and holds a zero byte: a save in place cut it short
};

// What is known of a copy found (`CopyFactsOf`), for `FateOf`.
struct CopyFacts {
    bool plain = true;      // a regular file that could be opened
    std::string mark;       // the mark it carries, or ""
    bool keepsMarks = true; // its file system keeps marks
    bool holdsZero = false; // it holds a zero byte: no whole text
    bool byName = false;    // `CopyPlace::byName`
    bool ownFolder = false; // in a folder of the user's own the saves made (`CopyFolder::Private`)
    bool ofKind = true;     // it reads as the file's kind: for a save, it begins with a first
                        // line of `CopyKind` or carries its mark; for a load, its whole text is of
                        // the kind the load reads (true where the load gives none)
    bool toldUnmarked = false; // `ToldUnmarked`, where the file is cut and neither carries a mark
    bool thisSave = false;     // the copy the ending save made or kept
};

// When a copy's fate is decided.
enum class CopyMoment {
    Load,      // a load refused as cut short names a copy
    SaveCut,   // a save in place begins on a file a save in place cut short
    SaveWhole, // a save in place begins on a whole file, before it makes its copy
    SaveDone,  // a save's new text is whole
};

// What becomes of a copy found.
enum class CopyFate {
    Named,   // holds the text before the save the file's state comes from (the file carries
             // its mark): named by a load, kept by a save that begins on the file cut short
    Earlier, // holds a text before a save, which nothing ties to the file's last save (no
             // marks): a load names it with its time, as one that may be older
    Left,    // stays as it is, unnamed: may be a person's own file
    Removed, // made by a save and of no more use: the save removes it
};

// Decides a copy's fate from what is known of the file and of the copy
// alone, touching nothing: the one place the rules of copies live.
CopyFate FateOf(const FileState& file, const CopyFacts& copy, CopyMoment when);

// SaveTemporaries.cpp
std::string HexDigits(std::uint64_t bits);
std::string NameHash(std::string_view name);
std::string_view CompactPrefix(std::string_view name);
bool TemporaryName(std::string_view name, std::string_view of);
std::vector<std::string> TemporariesIn(int dir, std::string_view of);
int SweepTemporaries(const std::string& folder, std::string_view of, uid_t owner);
int SweepTemporariesIn(int dir, std::string_view of, uid_t owner);
std::string TempName(const std::string& path, bool compact, std::uint64_t bits);
std::uint64_t RandomBits();
bool NeedsCompactName(const std::string& path);
FileDescriptor CreateTemporary(int dir, const std::string& name, std::string& temp, int& error);

// FileReplace.cpp
bool RefuseUnlessPlain(SaveOutcome& out, const struct stat& st);

// SaveLinks.cpp
bool FindFileToSave(const std::string& path, SaveOutcome& out, SaveTarget& at);

// SaveBeside.cpp
bool WriteBeside(SaveOutcome& out, const SaveTarget& at, std::string_view text,
                 const struct stat* old, int oldFile);

// SaveInPlace.cpp
bool AppendOnlyFolder(int dir);
void WriteInPlace(SaveOutcome& out, const SaveTarget& at, std::string_view text,
                  const FileStop& stop);

// BeforeSavePlaces.cpp
std::string ResolvedFile(const std::string& path, int dir = -1);
std::string TemporaryFolder();
std::vector<std::string> PrivateFolders(const std::string& temp, uid_t also = ::geteuid());
FileDescriptor OpenPrivateFolder(const std::string& folder);
std::string CopyName(const std::string& file, bool beside);
std::string CopyHome();
std::vector<CopyPlace> CopyPlaces(const std::string& file, uid_t owner, int beside = -1);
bool OwnCopy(const struct stat& there, const struct stat& of, CopyFolder in);
std::vector<std::string> FileNames(const std::string& path, const struct stat& file, int dir = -1);
std::vector<FoundCopy> FindCopies(const std::string& path, const struct stat& file,
                                  bool anyOwner = false, int dir = -1);

// BeforeSaveNaming.cpp
std::string CopyNote(const CopyNamed& copy);
bool HoldsZero(int fd, off_t size = -1);
std::string MarkOf(int fd, bool* kept = nullptr);
bool IsMark(std::string_view mark);
FileState FileStateOf(int fd);
std::string NewMark();
std::string FirstLine(std::string_view text);
std::string FirstLineOf(int fd);
CopyFacts CopyFactsOf(const std::string& copy, bool byName, bool ownFolder, int file,
                      const FileState& state, const CopyKind* kind, int dir = -1);

// BeforeSaveMaking.cpp
bool RemoveCopy(const std::string& copy, CopyFolder in, int dir = -1);
void SweepCopyTemporaries(const std::string& path, const struct stat& file, int dir = -1);
CopyNamed SettleCopies(const std::vector<FoundCopy>& found, int file, const FileState& state,
                       const CopyKind& kind, CopyMoment when, const std::string& thisSave = {});
void RemoveCopies(const std::string& path, const struct stat& file, const CopyKind& kind,
                  const std::string& thisSave = {}, int dir = -1);
int CopyOldText(int fd, const struct stat& old, const CopyKind& kind, SaveOutcome& out,
                std::optional<CopyFolder>& made, int dir);

} // namespace vesk::filesave
