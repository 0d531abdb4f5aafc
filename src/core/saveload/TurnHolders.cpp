#include "core/saveload/TurnHolders.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/OpenFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace vesk {

namespace {

// The byte of this process's look at the kernel's name for a file, next to
// a waiting save's mark; neither is a holder.
off_t ProbeByte() {
    return TurnIntentByte() - 1;
}

// The device and inode as the kernel prints them in its lists of locks.
struct LockedId {
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    bool operator==(const LockedId&) const = default;
};

// A line of /proc/locks or an fdinfo's "lock:" line:
// "1: FLOCK  ADVISORY  WRITE 1234 08:02:131090 0 EOF"; a waiter's has "->"
// after the number.
struct LockLine {
    char kind[16]{}, type[16]{};
    long pid = 0;
    LockedId id;
    long long start = 0;
};

std::optional<LockLine> ParseLockLine(const char* text) {
    LockLine line;
    char mode[16];
    if (std::strstr(text, "->") != nullptr ||
        std::sscanf(text, "%*d: %15s %15s %15s %ld %x:%x:%llu %lld", line.kind, mode, line.type,
                    &line.pid, &line.id.major, &line.id.minor, &line.id.inode, &line.start) != 8)
        return std::nullopt;
    return line;
}

// Whether a lock holds others off: of a kind a wait meets, and not this
// program's mark of a save having its turn nor a look's probe. A lock on the
// byte of a save's intent holds saves off too (`withIntent`): anyone who may
// read the file can take one, so a failure names its holder.
bool Holding(const LockLine& line, bool withIntent) {
    const bool kind = std::strcmp(line.kind, "FLOCK") == 0 ||
                      std::strcmp(line.kind, "POSIX") == 0 || std::strcmp(line.kind, "OFDLCK") == 0;
    return kind && (withIntent || line.start != TurnIntentByte()) && line.start != ProbeByte() &&
           line.start != SaveMarkByte();
}

// The "lock:" lines of one fdinfo file.
std::vector<LockLine> FdinfoLocks(const std::string& file) {
    std::vector<LockLine> locks;
    std::FILE* in = std::fopen(file.c_str(), "re");
    if (in == nullptr) return locks;
    char text[320];
    while (std::fgets(text, sizeof text, in) != nullptr)
        if (std::strncmp(text, "lock:", 5) == 0)
            if (const auto line = ParseLockLine(text + 5)) locks.push_back(*line);
    std::fclose(in);
    return locks;
}

// The kernel's name for the file open at `fd`: a read (or, on a descriptor
// opened to write only, a write) lock of its own on a byte no text reaches,
// as /proc/self/fdinfo lists it, then let go. None where such a lock cannot
// be taken (another's write lock over the whole file, a file system whose
// locks are a server's).
std::optional<LockedId> KernelIdOf(int fd) {
    if (!LocalLocks(fd)) return std::nullopt;
    const int access = ::fcntl(fd, F_GETFL);
    if (access < 0) return std::nullopt;
    struct flock range{};
    range.l_type = (access & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = ProbeByte();
    range.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &range) != 0)
        if (errno != EINTR) return std::nullopt;
    std::optional<LockedId> id;
    for (const LockLine& line : FdinfoLocks("/proc/self/fdinfo/" + std::to_string(fd)))
        if (std::strcmp(line.kind, "OFDLCK") == 0 && line.start == ProbeByte()) id = line.id;
    range.l_type = F_UNLCK;
    while (::fcntl(fd, F_OFD_SETLK, &range) != 0 && errno == EINTR) {
    }
    return id;
}

bool SameLock(const LockLine& a, const LockLine& b) {
    return std::strcmp(a.kind, b.kind) == 0 && std::strcmp(a.type, b.type) == 0 && a.id == b.id &&
           a.start == b.start;
}

// What a process's status shows: whether it is a zombie (it ended, its
// parent has not yet learned so: it holds no file), and its effective user
// ("Uid:\t1000\t1000\t...").
struct ProcessStatus {
    bool zombie = false;
    std::optional<uid_t> user;
};

ProcessStatus StatusOf(long pid) {
    ProcessStatus status;
    std::FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
    if (in == nullptr) return status;
    char text[256];
    while (std::fgets(text, sizeof text, in) != nullptr) {
        char state = 0;
        unsigned long real = 0, effective = 0;
        if (std::sscanf(text, "State: %c", &state) == 1) status.zombie = state == 'Z';
        if (std::sscanf(text, "Uid: %lu %lu", &real, &effective) == 2) {
            status.user = static_cast<uid_t>(effective);
            break;
        }
    }
    std::fclose(in);
    return status;
}

// Whether process `pid` lives, though /proc shows nothing of it: it hides
// other users' processes where mounted with hidepid=2.
bool HiddenProcess(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Whether process `pid` holds `lock`, as its descriptors' fdinfo list them;
// `hidden` set where it lives but /proc hides it.
HolderSeen Holds(long pid, const LockLine& lock, bool& hidden) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fdinfo";
    DIR* list = ::opendir(folder.c_str());
    if (list == nullptr) {
        if (errno != ENOENT) return HolderSeen::cannotTell;
        hidden = HiddenProcess(pid);
        return hidden ? HolderSeen::cannotTell : HolderSeen::no;
    }
    HolderSeen seen = HolderSeen::no;
    while (const dirent* entry = ::readdir(list)) {
        if (entry->d_name[0] == '.') continue;
        const std::vector<LockLine> locks = FdinfoLocks(folder + "/" + entry->d_name);
        if (std::any_of(locks.begin(), locks.end(),
                        [&](const LockLine& l) { return SameLock(l, lock); })) {
            seen = HolderSeen::yes;
            break;
        }
    }
    ::closedir(list);
    return seen;
}

// The processes this user may look at that hold `lock` (an open file
// description's, which /proc/locks shows without its process, or one whose
// listed process holds it no longer). A walk of every process's
// descriptors, cut off after this many; `unseen` set where it met a process
// it may not look at.
constexpr int kMostLooked = 1 << 16;

std::vector<long> HoldersOf(const LockLine& lock, bool& unseen) {
    std::vector<long> pids;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return pids;
    int looked = 0;
    while (const dirent* process = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string folder = "/proc/" + std::string(process->d_name) + "/fdinfo";
        DIR* list = ::opendir(folder.c_str());
        if (list == nullptr) {
            unseen = unseen || errno == EACCES;
            continue;
        }
        while (const dirent* entry = ::readdir(list)) {
            if (entry->d_name[0] == '.') continue;
            if (++looked > kMostLooked) break;
            const std::vector<LockLine> locks = FdinfoLocks(folder + "/" + entry->d_name);
            if (std::any_of(locks.begin(), locks.end(),
                            [&](const LockLine& l) { return SameLock(l, lock); })) {
                pids.push_back(pid);
                break;
            }
        }
        ::closedir(list);
        if (looked > kMostLooked) break;
    }
    ::closedir(processes);
    return pids;
}

// The lines of /proc/locks for `inode` that hold others off (`Holding`),
// gathered over `reads` reads of the list: the kernel lists it a page at a
// time by position, and a lock taken or let go on another file meanwhile
// shifts the rest, so that one read may pass over a lock held all along (a
// machine busy with locks did so about once in twenty failed waits).
std::vector<LockLine> ListedLocks(unsigned long long inode, bool withIntent, int reads) {
    std::vector<LockLine> listed;
    char text[320];
    for (int read = 0; read < reads; ++read) {
        std::FILE* locks = std::fopen("/proc/locks", "re");
        if (locks == nullptr) break;
        while (std::fgets(text, sizeof text, locks) != nullptr) {
            const auto line = ParseLockLine(text);
            if (!line || !Holding(*line, withIntent) || line->id.inode != inode) continue;
            if (std::none_of(listed.begin(), listed.end(), [&](const LockLine& l) {
                    return SameLock(l, *line) && l.pid == line->pid;
                }))
                listed.push_back(*line);
        }
        std::fclose(locks);
    }
    return listed;
}

// Whether /proc/locks still lists `lock`: one a walk of the processes found
// no holder of may have been let go meanwhile (a waiting save giving up at
// the same moment), and is then no holder to name.
bool StillListed(const LockLine& lock) {
    const std::vector<LockLine> listed = ListedLocks(lock.id.inode, true, 3);
    return std::any_of(listed.begin(), listed.end(),
                       [&](const LockLine& l) { return SameLock(l, lock); });
}

TurnHolder HolderOf(const LockLine& line, long pid) {
    TurnHolder holder;
    holder.flock = std::strcmp(line.kind, "FLOCK") == 0;
    holder.write = std::strcmp(line.type, "WRITE") == 0;
    holder.listed = line.pid;
    if (pid <= 0) return holder;
    const ProcessStatus status = StatusOf(pid);
    // A zombie holds no file, though /proc may not let this user see so:
    // the lock lives on in a child that took the file with it.
    holder.seen = status.zombie ? HolderSeen::no : Holds(pid, line, holder.hidden);
    if (holder.seen == HolderSeen::no) return holder; // the id is no longer the holder's
    holder.pid = pid;
    if (status.user) {
        holder.userKnown = true;
        holder.user = *status.user;
    }
    return holder;
}

// A lock whose process cannot be told, after a walk of the processes this
// user may look at found none holding it: what is known of it. The listed
// process, where it is a zombie, is a user's whose process took the file on;
// a lock no process this user may look at holds (one of a process this user
// may not look at, or none are hidden from root) is another user's.
TurnHolder UnfoundHolder(const LockLine& line, bool unseen) {
    TurnHolder holder = HolderOf(line, 0);
    if (line.pid > 0) {
        const ProcessStatus status = StatusOf(line.pid);
        if (status.zombie && status.user) {
            holder.userKnown = true;
            holder.user = *status.user;
            return holder;
        }
    }
    holder.othersOnly = unseen || ::geteuid() != 0;
    return holder;
}

// "nobody", or the number where the system knows no name for it.
std::string HolderUser(uid_t user) {
    const std::string name = UserNameOf(user);
    return name.empty() ? std::to_string(user) : name;
}

} // namespace

off_t TurnIntentByte() {
    return std::numeric_limits<off_t>::max() - 1;
}

off_t SaveMarkByte() {
    return TurnIntentByte() - 2;
}

bool LocalLocks(int fd) {
    struct statfs fs{};
    if (::fstatfs(fd, &fs) != 0) return false;
    // ext2/3/4, XFS, Btrfs, tmpfs, ramfs, F2FS, ZFS, overlay, bcachefs.
    constexpr unsigned long kLocal[] = {0xEF53,     0x58465342, 0x9123683E, 0x01021994, 0x858458F6,
                                        0xF2F52010, 0x2FC12FC1, 0x794C7630, 0xCA451A4E};
    const auto type = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

TurnHolders TurnHoldersOf(int fd, bool lookHarder) {
    TurnHolders holders;
    struct stat st{};
    if (::fstat(fd, &st) != 0) return holders;
    const std::optional<LockedId> kernelId = KernelIdOf(fd);
    std::vector<LockLine> exact, sameInode;
    // A failure's words read the list three times, a wait's look twice.
    const auto inode = static_cast<unsigned long long>(st.st_ino);
    for (const LockLine& line : ListedLocks(inode, lookHarder, lookHarder ? 3 : 2)) {
        const LockedId fromStat{::major(st.st_dev), ::minor(st.st_dev), line.id.inode};
        if (kernelId ? line.id == *kernelId : line.id == fromStat)
            exact.push_back(line);
        else if (!kernelId)
            sameInode.push_back(line);
    }
    // Told exactly where the kernel's name or fstat's device matched; else,
    // for the words of a failure alone, by inode, as lines of a file whose
    // device the kernel prints otherwise (Btrfs, overlay).
    holders.shown = kernelId.has_value() || !exact.empty();
    const std::vector<LockLine>& found = holders.shown || !lookHarder ? exact : sameInode;
    for (const LockLine& line : found) {
        const TurnHolder listed = HolderOf(line, line.pid);
        if (!lookHarder || (line.pid > 0 && listed.seen != HolderSeen::no)) {
            holders.held.push_back(listed);
            continue;
        }
        bool unseen = false;
        const std::vector<long> pids = HoldersOf(line, unseen);
        if (pids.empty() && StillListed(line)) holders.held.push_back(UnfoundHolder(line, unseen));
        for (const long pid : pids)
            holders.held.push_back(HolderOf(line, pid));
    }
    return holders;
}

std::string NameTurnHolders(const TurnHolders& holders) {
    constexpr std::size_t kMostNamed = 4;
    std::vector<std::string> named;
    for (const TurnHolder& holder : holders.held) {
        std::string words;
        if (holder.pid > 0 && holder.hidden)
            words = "process " + std::to_string(holder.pid) + ", hidden from this user";
        else if (holder.pid > 0)
            words = "process " + std::to_string(holder.pid) +
                    (holder.userKnown ? " of user " + HolderUser(holder.user) : std::string());
        else if (holder.userKnown)
            words = "a process of user " + HolderUser(holder.user);
        else if (holder.othersOnly)
            words = "a lock of another user";
        if (!words.empty() && std::find(named.begin(), named.end(), words) == named.end())
            named.push_back(words);
    }
    std::string words;
    for (std::size_t i = 0; i < named.size() && i < kMostNamed; ++i)
        words += (i == 0 ? "" : ", ") + named[i];
    if (named.size() > kMostNamed)
        words += " and " + std::to_string(named.size() - kMostNamed) + " more";
    return words;
}

} // namespace vesk
