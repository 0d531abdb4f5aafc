#pragma once

// Folders a test made that go even when its process is killed (its time
// limit, a kill by hand, Ctrl-C of the whole run), when no destructor runs.
// A small process of their own, started with the first folder named to it,
// in a session of its own and no child of the test's (so a kill of the test,
// its process tree or its terminal's process group does not reach it),
// waits until every process of the test has ended (its channel then closes)
// and removes the folders still named to it. A folder the test removed
// itself is named no more (`Forget`), so a later folder of the same name,
// another's, is never touched.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {

namespace leftovers {

// The remover: lines "+<folder>" name a folder, "-<folder>" forget it; at
// the end of its input it removes those still named (again a second later
// where a process of the test that was ending still wrote there). The test
// programs are given the build's own (LeftoversRemover.cpp, `SpawnRemover`),
// a start of 4-5 ms of processor time against some 14 ms for a shell, a
// second shell for its loop and awk, in nearly every test; this shell text,
// which does the same, serves where that program is missing or will not start.
inline constexpr const char* kRemover =
    "awk '/^[+]/ { k[substr($0, 2)] = 1 } /^-/ { delete k[substr($0, 2)] } "
    "END { for (p in k) print p }' | while IFS= read -r p; do "
    "rm -rf -- \"$p\" 2>/dev/null || { sleep 1; rm -rf -- \"$p\"; }; done";

// Names, to a run of this program a test started (on an X server, see
// XServer.h), the starting test's channel it inherited, as
// "<descriptor>:<device>:<inode>" of the socket (`InheritedChannel`): its
// folders go with that test's processes, and a run starts no remover of its
// own.
inline constexpr const char* kInheritedChannel = "VESK_LEFTOVERS_CHANNEL";

// What kInheritedChannel says of the channel `fd`, "" where it is none.
inline std::string InheritedChannel(int fd) {
    struct stat file{};
    if (fd < 0 || ::fstat(fd, &file) != 0) return {};
    return std::to_string(fd) + ":" + std::to_string(file.st_dev) + ":" +
           std::to_string(file.st_ino);
}

// Starts the build's remover (LeftoversRemover.cpp) on `channel`, its input,
// with /dev/null for its output, as a process that makes its own session
// and leaves itself to the system (`--detach`), and waits for that first
// process. posix_spawn starts it without copying this process's page
// tables as fork() does: a test's session holds tens of megabytes, and a
// fork and the copy-on-write faults after it cost a short test about 20 ms
// of processor time. False where it could not be started.
inline bool SpawnRemover([[maybe_unused]] int channel) {
#ifdef VESK_LEFTOVERS_REMOVER
    if (::access(VESK_LEFTOVERS_REMOVER, X_OK) != 0) return false;
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // Default dispositions and no blocked signal, whatever the test set:
    // the remover ends as any process does.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, s);
    bool ready = ::posix_spawn_file_actions_adddup2(&actions, channel, 0) == 0 &&
                 ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                 ::posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
                 ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
#endif
                 ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                 ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
                 ::posix_spawnattr_setflags(&attributes,
                                            POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid = -1;
    if (ready) {
        char program[] = VESK_LEFTOVERS_REMOVER;
        char detach[] = "--detach";
        char* argv[] = {program, detach, nullptr};
        ready = ::posix_spawn(&pid, program, &actions, &attributes, argv, environ) == 0;
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (!ready) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    return false;
#endif
}

// This process's end of the remover's channel, -1 where none could be
// started (the folders then go only as the tests remove them).
inline int Channel() {
    static const int channel = [] {
        if (const char* inherited = std::getenv(kInheritedChannel)) {
            char* end = nullptr;
            const long fd = std::strtol(inherited, &end, 10);
            // Only the socket it was handed: a process that took the name but
            // not the descriptor (a child of the run) starts its own, even
            // where another socket has that number.
            if (end != inherited && *end == ':' && fd > 2 && fd <= INT_MAX &&
                InheritedChannel(int(fd)) == inherited &&
                ::fcntl(int(fd), F_SETFD, FD_CLOEXEC) == 0)
                return int(fd);
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
        if (SpawnRemover(ends[1])) {
            ::close(ends[1]);
            return ends[0];
        }
        // The shell's remover, where the build's is missing or would not start.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only calls that are safe after a fork of a process with threads.
            // The first child leaves the remover to the system at once.
            if (::setsid() < 0 || ::fork() != 0) ::_exit(0);
            const int null = ::open("/dev/null", O_RDWR);
            if (::dup2(ends[1], 0) < 0 || null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
                ::_exit(127);
            ::close_range(3, ~0U, 0);
            ::execl("/bin/sh", "sh", "-c", kRemover, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            return -1;
        }
        ::waitpid(pid, nullptr, 0);
        return ends[0];
    }();
    return channel;
}

inline void Send(char what, const std::string& folder) {
    static std::mutex lock;
    const std::string line = what + folder + "\n";
    const std::lock_guard<std::mutex> guard(lock);
    const int channel = Channel();
    // Never waits, and a remover gone costs nothing but its removals.
    if (channel >= 0) (void)::send(channel, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace leftovers

// `folder` (a full path, no line break) goes with the test's processes
// unless forgotten first.
inline void RemoveWhenKilled(const std::string& folder) {
    leftovers::Send('+', folder);
}
// `folder`, removed (or kept on purpose): named no more.
inline void Forget(const std::string& folder) {
    leftovers::Send('-', folder);
}

} // namespace vesk::test
