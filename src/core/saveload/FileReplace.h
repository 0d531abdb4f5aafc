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

// Writes `text` to `path`, the contract of every save of a whole file:
//
// What is saved. A symbolic link at `path` is followed to the file it names,
// which is written and keeps being linked, but in a folder others may write
// (its group or anyone, sticky or not) only a link of this user's, of
// root's or of the folder's owner's, the rule the kernel keeps in shared
// sticky folders: another is refused (EACCES, `foreignLink`), naming the
// link and where it leads. The same holds for a link at a folder's name on
// the way to the file (`linkAt`). A link another user than this one or root
// made, wherever it is, is followed only to a file its maker could open for
// writing themselves: one they may write (or, a new file, create), reached
// through folders they may each search up to the root; another is refused
// (EACCES, `beyondLinkOwner`), naming the link, where it leads and its maker. The
// path is walked once, each folder opened from the one before without
// following a link, a link followed only by those rules, and all the save
// does after is done relative to the folder so reached (`SaveTarget`,
// core/saveload/FileSaveParts.h): a folder on the way swapped for a link
// meanwhile does not turn it. A path naming no file (ending in a separator)
// answers EISDIR.
//
// What is refused, left as it is. What is there and is not a regular file: a
// folder with EISDIR, a pipe, a device or a socket with EINVAL, never
// replaced, written or waited on. An existing file this user may not write,
// as writing it would be. A name another program makes a link, or a file of
// another kind, between the save's look at it and its use of it (`replaced`):
// "its name was replaced ... during the save, and nothing was written". A
// file named as a save's temporary files are
// (`SaveTempPath`), which a later save of the file it seems to belong to
// would remove, with EINVAL. A text longer than the process's file-size limit
// (ulimit -f) fails with EFBIG before a byte is written; the save sets no
// signal disposition.
//
// Beside the file. The text goes to a temporary file of its own beside the
// file (created exclusively, open to its owner alone, and locked while it is
// written), which takes the file's owner and group, its access list, its
// user's attributes (`user.*`) and its permission bits before a byte is
// written, is flushed to the disk and is renamed over it; a failure then
// removes the temporary file and leaves an existing file as it was (a
// temporary its folder no longer lets go, made read-only meanwhile, is
// named, `leftTemporary`), and of two saves of one file at once the last
// rename wins, whole. Any failure to make the temporary other than those
// below (a full disk, no inode, too many open files) fails the save, the
// file kept. A new file takes what a file created in its folder takes: the
// folder's default access list, or else the umask's bits; a folder whose
// list cannot be read (EPERM, EIO) and that is not known to have none fails
// the save (`folderListUnread`), leaving no file.
//
// In place. Where no temporary file may be made there (EACCES, EPERM,
// ENAMETOOLONG), or none given the file's owner, group, access list or
// attributes (this user is not root and the file is another's, or of a group
// this user is not in), or the file has other names (hard links, which a
// rename would leave with the old text), or its folder is append-only
// (chattr +a: a temporary could be made but neither renamed nor removed), the
// file itself is rewritten, so it never changes hands or names: opened
// without waiting and without following a link, locked (flock, LOCK_EX) from
// before its first byte until the new text is flushed, the room for the
// whole text reserved first, so a full disk fails the save before the old
// text is touched. Before anything of the file changes, its old text is
// copied whole beside it ("<file>.before-save"; where the folder takes no new
// file, into the user's home folder or else a folder of the user's own in
// the temporary folder, see `BeforeSaveCopy`; another user's file beside it
// alone, and only where its owner may read the copy there: else the save is
// refused, `uncopied` and `copyForOwner`, the file as it was), created exclusively without
// following a link (a name there that is another's file or a link is left
// as it is and the next place tried), open to exactly whom the file is open
// and to no one its folder's default access list names (beside it, the
// file's access list or else its permission bits, a group's only for the
// file's own group, which the copy takes where its maker is of it; a copy
// another user than the file's owner makes there gives the owner an entry
// of the access list of their own, so a save killed part way leaves them a
// copy they can read; elsewhere its owner's alone), and flushed with its
// folder. It is written under a temporary name and takes its own only once
// whole. It and the file take one mark (an extended attribute), the file's
// from before its first change until its new text is whole; where either's
// file system keeps no marks (ramfs, many FUSE and network file systems,
// tmpfs before Linux 6.6) neither does, and the copy beside the file then
// takes the compact name it takes elsewhere (see `BeforeSaveCopy`), which
// tells a save's copy as "<file>.before-save" without a mark cannot. So a
// copy is named only for the save its mark names, or without marks only
// while the file holds a zero byte (a save in place cut it short). A file at
// a copy's name that no save made (by the plain name, without the mark), or
// that does not begin as the file's text does, is never written, named or
// removed. Where no copy can be made anywhere (no room) the save fails
// (`uncopied`, `copyTried` each place tried and why), the file as it was.
// Where the file holds a zero byte (a save in place cut it short), the whole
// copy an earlier save left is kept; where there is none, no copy is made
// and the save goes on: no copy holds a zero byte. The copy goes once the
// new text is whole, with every other copy of the file a save made that is
// found and reads as its kind (`FateOf`), which a save beside removes too,
// the parts of copies that killed saves left and the user's empty folders
// for copies in the temporary folder;
// a save that stops part way keeps it and names it. A file this user may
// write but not read is not written in place: no copy of its text can be
// made, so the save fails (`uncopied`, `unreadable`, EACCES), the file as
// it was. Where the file system
// cannot reserve room ahead (fallocate answers EOPNOTSUPP: NFS before 4.2,
// many FUSE file systems, ramfs), the room past the old text's end is
// written with zeros and flushed instead, and a full disk there cuts the
// file back to its old text (`unreserved`). Then no moment leaves a new
// text's start over an old text's end, which a reader could take for whole:
// the old text is cleared to zeros but for its
// first line, the file is cut or grown to the new length and flushed, the
// new text but its last line is written and flushed, and the last line
// last. A kill or a power cut at any moment leaves the old text, the new
// text, or the start of one of them followed by zeros, which no reader of
// the program's files takes for whole, with the copy beside it holding the
// old text. Saves in place of one file take turns
// on that lock, and a read (`ReadFileContents`) holds it shared while it
// reads: a save waits while the holder's work moves on, fails (`busy`,
// EWOULDBLOCK) once kFileTurnWait passes without it, or a bound from the
// file's size at the wait's start once that has passed since the wait began
// or the lock last passed to a save of this program's (`AwaitFileTurn`),
// and one that `stop` ends while it waits fails with ECANCELED,
// the file untouched either way. A failure once the old text is being
// cleared leaves the file incomplete, and says so (`partial`).
//
// Afterwards every save removes the temporary files of interrupted saves of
// that file (`RemoveStaleSaveFiles`), its owner's too.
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
// none. A save puts it, in this order where it can: beside the file as
// "<file>.before-save"; in the user's home folder ($HOME, else the password
// entry's), then in a folder of the user's own in the temporary folder
// ($TMPDIR, else /tmp), "vesk-before-save-<6 random characters>", made
// (0700) by the first save that needs it and found again by its owner and
// mode, as "<the name's first 64 bytes or fewer>.<16 hexadecimal digits of
// a hash of the file's whole path, links resolved>.before-save" (the name
// beside the file too where "<file>.before-save" would be too long; earlier
// versions' copies in the temporary folder itself are found too); a copy of
// another user's file beside it alone, where its owner may read it. Found by
// any of the file's names in its folder. Only a plain file of one name, of
// this user (for root, also of the file's owner, but in the temporary folder
// itself), is taken for one, the newest first, then one of another user's
// beside the file that this user may read (named at most as one that may be
// older: nothing but its mark, which any reader may copy, ties it); which of those is named is
// decided by `FateOf` (core/saveload/BeforeSaveNaming.cpp, and the table in
// docs/Architecture.md): with `ofKind`, only one whose whole text is what it
// takes for the kind the caller reads (a calibration file's header, a kit
// that reads), whatever marks it carries. `BeforeSaveNote` says whether the
// file's mark ties it to the save that cut the file short, or names it with
// its time as a copy that may be older than the file's last save.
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
