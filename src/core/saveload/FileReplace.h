#pragma once

// Saving a whole file safely: the program's one way to write a file whole.
// What a save does and answers is stated once, at `ReplaceFileContents`.

#include "core/saveload/OpenFile.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vesk {

// A name for a temporary file for one save of `path`:
// "<path>.vesk-save-<16 random hexadecimal digits>", new at every call, so
// two saves of one file at once never share one and no other user can take
// the name first. For a name too long for that suffix (over 228 bytes), a
// shorter one in the same folder: "<the name's first 64 bytes or
// fewer>.vesk-save-<16 hexadecimal digits of a hash of the whole
// name>-<16 random hexadecimal digits>", by which a save still knows its
// own file's temporaries from any other's.
std::string SaveTempPath(const std::string& path);

// How a save went.
struct SaveOutcome {
    int error = 0;        // 0, or the errno value of the failure
    bool refused = false; // the user may not write `file`, or follow the link `file`, or it is
                          // not a regular file, or its name is a temporary's: untouched
    mode_t notPlain = 0;  // refused for being of this type (S_IFDIR, S_IFIFO, ...); else 0
    bool temporaryName = false; // refused for a name of the form of a save's temporary files
    bool replaced = false;      // its name was made a link or a file of another kind while the
                                // save ran (after it was looked at): untouched, nothing written
    bool inPlace = false;       // written into the file itself, with no temporary file
    bool keepsOwner = false;    // in place because a temporary could not be given the file's owner,
                                // group, access list or user's attributes
    bool keepsNames = false;    // in place because the file has other names (hard links)
    bool appendOnly = false;    // in place because its folder lets files be added, not removed
    int inPlaceFor = 0;         // else the errno value the temporary's creation failed with
    bool busy = false;          // in place: another program wrote the file all the wait; untouched
    std::string holders;        // busy: who held the file, as far as the system shows it
    bool unreserved = false;    // in place: room for the text could not be reserved; file as it was
    bool uncopied = false;      // in place: no copy of the old text could be made; untouched
    bool unreadable = false;    // uncopied: the user may write the file but not read it
    std::vector<std::pair<std::string, int>> copyTried; // uncopied: each folder a copy was tried
                                                        // in, and the errno value it failed with
    bool copyForOwner = false; // uncopied: the file is another's, `copyFor`'s, whom the copy must
    uid_t copyFor = 0;         // be readable by, so it was tried beside the file alone
    bool copyHidden = false;   // uncopied: the copy made beside it could not be given to `copyFor`
                               // to read, and went
    bool partial = false;      // written in place and failed after it was opened: may be incomplete
    std::string copy;          // in place and partial: the copy of the text before the save
    bool copyUntied = false;   // `copy` an earlier save left that nothing ties to the text the
                               // last save replaced: it may be older
    timespec copyChanged{};    // copyUntied: when `copy` was last changed
    // Refused: `file` is a link another user made in a folder others may
    // write, `linkOwner`'s, leading to `linkTo` (as written in it).
    bool foreignLink = false;
    uid_t linkOwner = 0;
    std::string linkTo;
    std::string linkLeads; // where `linkTo`, relative, leads from the link's folder; else ""
    std::string linkAt;    // the link, where it is a folder on the way to `file`; else ""
    // Refused: `file` (or `linkAt`) is a link of `linkOwner`'s, neither this
    // user nor root, that leads to `linkWrites`, which `linkOwner` may not
    // write (or, not there, create) themselves.
    bool beyondLinkOwner = false;
    std::string linkWrites;
    // A new file: its folder's default access list, which it would take,
    // could not be read (`error` says why). No file was made.
    bool folderListUnread = false;
    std::string file; // the file written or refused: `path`, or the file or link a link names
    std::string leftTemporary; // a temporary of the save that could not be removed (its folder
                               // made read-only during the save), holding what it was given
};

// Writes `text` to `path`, the contract of every save of a whole file. Each
// rule is kept by one function, named in the table of docs/Architecture.md
// ("Reading and saving a file"), whose comment gives the detail.
//
// What is saved. The path is walked once, each folder opened from the one
// before without following a link, and all the save does after is done
// relative to the folder reached (`SaveTarget`): a folder on the way
// swapped for a link meanwhile does not turn it. A link, at the file's name
// or at a folder's on the way (`linkAt`), is followed, the file keeping
// being linked, but in a folder others may write (its group or anyone,
// sticky or not) only a link of this user's, root's or the folder owner's
// (else EACCES, `foreignLink`, naming the link and where it leads), and
// anywhere a link another user than this one or root made only to a file
// its maker could open for writing themselves (or, a new file, create),
// through folders they may each search up to the root (else EACCES,
// `beyondLinkOwner`, naming its maker too). A path ending in a separator
// answers EISDIR.
//
// What is refused, left as it is: a folder (EISDIR), a pipe, a device or a
// socket (EINVAL), never written or waited on; an existing file this user
// may not write; a name made a link or a file of another kind between the
// save's look at it and its use of it (`replaced`); a file named as a
// save's temporaries are (`SaveTempPath`: EINVAL, `temporaryName`); a text
// longer than the file-size limit (ulimit -f: EFBIG, before a byte is
// written; the save sets no signal disposition).
//
// Beside the file. The text goes to a temporary of its own beside the file,
// open to its owner alone and locked while written, that takes the file's
// owner and group, access list, user's attributes (`user.*`) and permission
// bits before a byte is written, is flushed and is renamed over the file;
// of two saves of one file at once the last rename wins, whole. A failure
// (a full disk, no inode, too many open files) removes the temporary (one
// its folder, made read-only meanwhile, keeps is named, `leftTemporary`)
// and leaves the file as it was. A new file takes its folder's default
// access list, or else the umask's bits; a folder whose list cannot be read
// and is not known to have none fails the save (`folderListUnread`), leaving
// no file.
//
// In place (`inPlace`). Where no temporary may be made there (EACCES,
// EPERM, ENAMETOOLONG: `inPlaceFor`) or given what the file has
// (`keepsOwner`), or the file has other names (`keepsNames`), or its folder
// is append-only (`appendOnly`), the file itself is rewritten, so it never
// changes hands or names: locked (flock, LOCK_EX) from before its first
// byte until its new text is flushed, the room for the whole text reserved
// first (a full disk fails the save before the old text is touched,
// `unreserved`). Before anything of it changes, its old text is copied
// whole (`BeforeSaveCopy` says where), open to exactly whom the file is;
// where no copy can be made (no room anywhere, `copyTried`; a file this user
// may write but not read, `unreadable`; another user's file whose owner
// could not read a copy beside it, `copyForOwner`) the save fails
// (`uncopied`), the file as it was. A file at a copy's name that no save
// made, or that does not begin as the file's text does, is never written,
// named or removed. Where the file holds a zero byte (a save in place cut
// it short) the copy an earlier save left is kept. A kill or a power cut at
// any moment leaves the old text, the new, or the start of one of them
// followed by zeros, which no reader of the program's files takes for
// whole, with the copy holding the old text; a failure once the old text is
// being cleared says so (`partial`, naming `copy`). Saves in place and reads
// (`ReadFileContents`) take turns on the lock (`AwaitFileTurn`): a wait
// fails with EWOULDBLOCK (`busy`), or ECANCELED where `stop` ends it, the
// file untouched either way.
//
// Afterwards. A whole text removes the copy and every other copy of the
// file a save made that reads as its kind (`FateOf`), whether saved beside
// or in place; every save removes the temporaries of interrupted saves of
// the file, its owner's too (`RemoveStaleSaveFiles`).
SaveOutcome ReplaceFileContents(const std::string& path, std::string_view text,
                                const FileStop& stop = {});

// Whether `ReplaceFileContents(path, ...)` may write the file, asked without
// touching it, for work that gathers a file's text over a long time (a
// sweep) and should fail before it starts rather than at its end: the
// links followed as a save follows them, an existing file the user may
// write, or else a folder the user may write and enter to create it in.
// Answers as a save would have failed (`DescribeSaveFailure` describes it);
// what only the writing finds out (a full disk, a device) fails the save.
SaveOutcome CheckSaveable(const std::string& path);

// What a failed save is reported with: the file's name and the description
// of its errno value; for what is not a plain file, what it is; for a file
// being written in place, why, and what became of it, naming the copy of
// its text as `BeforeSaveNote` names it for a load.
std::string DescribeSaveFailure(const SaveOutcome& outcome);

// The copy of the text before a save in place of the file `path` names that
// did not end (a kill, a crash, a failure part way), or "" where there is
// none. A save puts it, where it can, beside the file as
// "<file>.before-save"; else in the user's home folder ($HOME, else the
// password entry's), then in a folder of the user's own (0700) in the
// temporary folder ($TMPDIR, else /tmp), "vesk-before-save-<6 random
// characters>", as "<the name's first 64 bytes or fewer>.<16 hexadecimal
// digits of a hash of the file's whole path, links resolved>.before-save"
// (that name beside the file too where the other would be too long, or its
// file system keeps no marks); a copy of another user's file beside it
// alone. Found by any of the file's names, and in the temporary folder
// itself, where earlier versions put copies. Only a plain file of one name
// is taken for one: this user's (for root, the file owner's too), the
// newest first, then another's beside the file that this user may read,
// named at most as one that may be older. Which is named is decided by
// `FateOf` (the table of copies in docs/Architecture.md): with `ofKind`,
// only one whose whole text is of the kind the caller reads.
// `BeforeSaveNote` says whether the file's mark ties it to the save that
// cut the file short, or names it with its time as maybe older.
using TextKind = std::function<bool(std::string_view text)>;
std::string BeforeSaveCopy(const std::string& path, const TextKind& ofKind = {});
// The copies at the names a save in place of `path` gives its copy, in the
// places `BeforeSaveCopy` looks, and those still being written there under
// a temporary name, whoever made them and whatever they hold: for a wait to
// see another's save move on (its copy growing), never to be named or read.
std::vector<std::string> CopiesUnderWay(const std::string& path);
// "; the text before the save is in <copy>" for a refusal of `path` as cut
// short, or "" where there is no copy.
std::string BeforeSaveNote(const std::string& path, const TextKind& ofKind = {});
// Where in `reason` a note naming a copy (`BeforeSaveNote`, or a failed
// save's in `DescribeSaveFailure`) begins, or npos for none: the copy's name
// there is whole, as the user must find it (`FoundFileName`), and is not to
// be shortened as other names in a reason are.
std::size_t CopyNoteAt(std::string_view reason);

// Removes the temporary files of interrupted saves from `folder` (not its
// subfolders): regular files, not links, that this user owns, named as this
// version's temporaries ("<file>.vesk-save-<16 hexadecimal digits>", or the
// shorter form for long names; not the process-id names of earlier
// versions, which a person's own file may have), and that no save holds (a
// save locks its temporary while it writes it, which tells a running save in
// any process, in any process namespace). Answers how many were removed; a
// missing folder removes none.
int RemoveStaleSaveFiles(const std::string& folder);

} // namespace vesk
