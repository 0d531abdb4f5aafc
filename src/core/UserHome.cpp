/*
 * Finds the home folder: $HOME when it is set and non-empty, otherwise the account entry of the
 * real user id, read with the reentrant getpwuid_r.
 */
#include "core/UserHome.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vesk {

std::string ProfileHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it sets no size, so 16384 bytes are used then.
    std::vector<char> buf(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return {};
}

} // namespace vesk
