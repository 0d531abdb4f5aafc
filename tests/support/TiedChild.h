#pragma once

// fork() for a test whose child must not outlive it: the child is killed
// (SIGKILL) when the test's process ends, however it ends (its time limit, a
// kill, a crash), so a child that hangs or loops is never left running.

#include <csignal>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace vesk::test {

namespace tied {
// In the child: the process it is tied to.
inline pid_t parent = 0;
} // namespace tied

// As fork(): the child's id in the parent, 0 in the child, -1 on failure. A
// parent that ended before the child was tied has already handed it to
// another process: the child then ends at once.
inline pid_t ForkTied() {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    tied::parent = parent;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    return 0;
}

// In a child of ForkTied whose user has just changed (which unties it): tied
// again, or ended at once where the test's process has already ended.
inline void TieAgain() {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != tied::parent) ::_exit(127);
}

// In a child of ForkTied that runs as root: goes on as the user `user`, in
// the group of that number alone (none of root's), tied again (a change of
// user unties it). False where the user could not be changed.
inline bool BecomeUser(uid_t user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) return false;
    TieAgain();
    return true;
}

// The same as `nobody` (65534).
inline bool BecomeNobody() {
    return BecomeUser(65534);
}

} // namespace vesk::test
