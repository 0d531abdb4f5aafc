#pragma once

// A child process of a test run as root that becomes another user, for
// tests of files shared by users and groups.

#include "support/TiedChild.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {

// In a child of ForkTied: makes this process the user `uid`, of the group of
// that number and, as a member, of `group`, tied again to the test's process
// (a test that dies leaves no child behind). Answers whether it could.
inline bool BecomeMemberOf(uid_t uid, gid_t group) {
    if (::setgroups(1, &group) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) return false;
    TieAgain();
    return true;
}

// Runs `work` in a child that becomes the user `uid`, a member of `group`,
// and answers what it wrote to its pipe, or why it could not run.
inline std::string SaysAs(uid_t uid, gid_t group, const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ForkTied();
    if (child == 0) {
        ::close(fds[0]);
        if (!BecomeMemberOf(uid, group)) ::_exit(1);
        const std::string report = work();
        const bool sent = ::write(fds[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the user " + std::to_string(uid) +
                  "'s process failed: " + std::to_string(status) + ")";
    return report;
}

} // namespace vesk::test
