#pragma once

// A child process of a test run as root that becomes another user, for
// tests of files shared by users and groups.

#include "support/TiedChild.h"

#include <grp.h>
#include <sys/types.h>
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

} // namespace vesk::test
