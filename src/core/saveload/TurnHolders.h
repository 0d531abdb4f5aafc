#pragma once

// Who holds a file's lock, as the system shows it: /proc/locks for the
// locks, a process's fdinfo for whether it really holds one (a process id
// is reused once its process ends), its status for its user. Used by the
// wait for a file's turn (core/saveload/OpenFile.cpp), for which copies may
// be a holder's work and for the words of a wait given up.

#include <string>
#include <sys/types.h>
#include <vector>

namespace vesk {

// Whether a process is seen holding a lock (its fdinfo lists it), seen not
// to (its fdinfo lists no such lock: the id is another process's now, or
// the lock went on with a child), or cannot be seen (another user's
// process, /proc hidden).
enum class HolderSeen { yes, no, cannotTell };

struct TurnHolder {
    bool flock = false; // a flock lock; else a POSIX or open file description lock
    bool write = false; // held whole: LOCK_EX, a write lock
    long listed = 0;    // the process /proc/locks lists for it: -1 or 0 where none
                        // (an open file description's lock, another namespace)
    long pid = 0;       // the process named for it: `listed`, or one a look harder
                        // found holding it; 0 where none can be told
    HolderSeen seen = HolderSeen::cannotTell;
    bool hidden = false;     // `pid` lives but /proc hides it from this user (hidepid)
    bool userKnown = false;  // `user` read from the process's status (without
                             // `pid`: the user of the ended process that took it)
    uid_t user = 0;          // the process's effective user
    bool othersOnly = false; // no process this user may look at holds it
};

struct TurnHolders {
    // /proc/locks was read and the file's identity in it told; `held` is
    // then every lock on the file but the marks of waits for its turn.
    bool shown = false;
    std::vector<TurnHolder> held;
};

// The locks held on the file open at `fd`, of any kind. The file is found
// in /proc/locks by the device and inode the kernel prints for it, learned
// from a lock of this descriptor's own on a byte no text reaches, as
// /proc/self/fdinfo lists it (the device fstat gives differs on Btrfs
// subvolumes and overlay mounts); where no such lock can be taken, by
// fstat's. `lookHarder` also finds, among the processes this user may look
// at, the holders of open file description locks (whose process /proc/locks
// never shows) and of locks whose listed process no longer holds them (one
// that ended, a zombie whose child holds the file on): a walk of every
// process's descriptors, for a failure's words alone, and the holders of
// the byte of a save's intent (`TurnIntentByte`), which hold saves off.
TurnHolders TurnHoldersOf(int fd, bool lookHarder = false);

// The holders as a failure names them: "process 1234 of user alice, process
// 1240 of user 1001" (a user without a name by its number, a process whose
// user cannot be read without one), "process 1250, hidden from this user",
// "a process of user bob" (one whose process is not shown, taken by a
// process of bob's since ended), "a lock of another user" (one no process
// this user may look at holds), at most four and then "and 2 more"; those
// that cannot be told (seen not to be held by any process) left out; ""
// where none is left.
std::string NameTurnHolders(const TurnHolders& holders);

// The byte of a save's mark that it waits for a file's turn (`AwaitFileTurn`),
// far past any text.
off_t TurnIntentByte();

// The byte this program's save in place holds a write lock on while it has
// its turn (`AwaitFileTurn`): only a writer of the file can take one, so a
// waiter knows the save as this program's, through whose turns it waits on.
off_t SaveMarkByte();

// Whether the file open at `fd` is on a local file system whose flock locks
// are a space of their own beside its open file description locks (ext4,
// XFS, Btrfs, tmpfs ...): not NFS, SMB or a file system in user space.
bool LocalLocks(int fd);

} // namespace vesk
