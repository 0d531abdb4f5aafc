#include "core/saveload/TurnHolders.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/OpenFile.h"

#include <algorithm>
#include <cerrno>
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

// Whether a lock holds others off: of a kind a wait meets, and not the mark
// of a wait (this look's own included).
bool Holding(const LockLine& line) {
    const bool kind = std::strcmp(line.kind, "FLOCK") == 0 ||
                      std::strcmp(line.kind, "POSIX") == 0 || std::strcmp(line.kind, "OFDLCK") == 0;
    return kind && line.start != TurnIntentByte() && line.start != ProbeByte();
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

// Whether process `pid` holds `lock`, as its descriptors' fdinfo list them.
HolderSeen Holds(long pid, const LockLine& lock) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fdinfo";
    DIR* list = ::opendir(folder.c_str());
    if (list == nullptr) return errno == ENOENT ? HolderSeen::no : HolderSeen::cannotTell;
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
// description's, which /proc/locks shows without its process). A walk of
// every process's descriptors, cut off after this many.
constexpr int kMostLooked = 1 << 16;

std::vector<long> HoldersOf(const LockLine& lock) {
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
        if (list == nullptr) continue;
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

// The effective user of process `pid`, from its status ("Uid:\t1000\t1000\t...").
std::optional<uid_t> UserOf(long pid) {
    std::FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
    if (in == nullptr) return std::nullopt;
    std::optional<uid_t> user;
    char text[256];
    while (std::fgets(text, sizeof text, in) != nullptr) {
        unsigned long real = 0, effective = 0;
        if (std::sscanf(text, "Uid: %lu %lu", &real, &effective) == 2) {
            user = static_cast<uid_t>(effective);
            break;
        }
    }
    std::fclose(in);
    return user;
}

TurnHolder HolderOf(const LockLine& line, long pid) {
    TurnHolder holder;
    holder.flock = std::strcmp(line.kind, "FLOCK") == 0;
    holder.write = std::strcmp(line.type, "WRITE") == 0;
    if (pid <= 0) return holder;
    holder.seen = Holds(pid, line);
    if (holder.seen == HolderSeen::no) return holder; // the id is no longer the holder's
    holder.pid = pid;
    if (const auto user = UserOf(pid)) {
        holder.userKnown = true;
        holder.user = *user;
    }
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
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return holders;
    std::vector<LockLine> exact, sameInode;
    char text[320];
    while (std::fgets(text, sizeof text, locks) != nullptr) {
        const auto line = ParseLockLine(text);
        if (!line || !Holding(*line) ||
            line->id.inode != static_cast<unsigned long long>(st.st_ino))
            continue;
        const LockedId fromStat{::major(st.st_dev), ::minor(st.st_dev), line->id.inode};
        if (kernelId ? line->id == *kernelId : line->id == fromStat)
            exact.push_back(*line);
        else if (!kernelId)
            sameInode.push_back(*line);
    }
    std::fclose(locks);
    // Told exactly where the kernel's name or fstat's device matched; else,
    // for the words of a failure alone, by inode, as lines of a file whose
    // device the kernel prints otherwise (Btrfs, overlay).
    holders.shown = kernelId.has_value() || !exact.empty();
    const std::vector<LockLine>& found = holders.shown || !lookHarder ? exact : sameInode;
    for (const LockLine& line : found) {
        if (line.pid > 0) {
            holders.held.push_back(HolderOf(line, line.pid));
            continue;
        }
        if (!lookHarder) {
            holders.held.push_back(HolderOf(line, 0));
            continue;
        }
        const std::vector<long> pids = HoldersOf(line);
        if (pids.empty()) holders.held.push_back(HolderOf(line, 0));
        for (const long pid : pids)
            holders.held.push_back(HolderOf(line, pid));
    }
    return holders;
}

std::string NameTurnHolders(const TurnHolders& holders) {
    constexpr std::size_t kMostNamed = 4;
    std::vector<std::string> named;
    std::vector<long> pids;
    for (const TurnHolder& holder : holders.held) {
        if (holder.pid <= 0 || std::find(pids.begin(), pids.end(), holder.pid) != pids.end())
            continue;
        pids.push_back(holder.pid);
        named.push_back("process " + std::to_string(holder.pid) +
                        (holder.userKnown ? " of user " + HolderUser(holder.user) : std::string()));
    }
    std::string words;
    for (std::size_t i = 0; i < named.size() && i < kMostNamed; ++i)
        words += (i == 0 ? "" : ", ") + named[i];
    if (named.size() > kMostNamed)
        words += " and " + std::to_string(named.size() - kMostNamed) + " more";
    return words;
}

} // namespace vesk
