#pragma once

// A Unix socket bound at a path of any length. A socket's address holds 107
// bytes of path, and a test's folder under a long $TMPDIR passes that: the
// socket is then bound through the folder's descriptor (/proc/self/fd/<n>/,
// which names the folder itself), so it is made at the path all the same.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk::test {

// A stream socket bound at `path`: its descriptor, or -1 with errno set.
inline int BoundUnixSocket(const std::string& path) {
    const auto bindAt = [](int sock, const std::string& name) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return false;
        }
        name.copy(address.sun_path, name.size());
        return ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    bool bound = false;
    if (path.size() < sizeof sockaddr_un{}.sun_path) {
        bound = bindAt(sock, path);
    } else {
        const std::filesystem::path p(path);
        const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
        const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            bound =
                bindAt(sock, "/proc/self/fd/" + std::to_string(dir) + "/" + p.filename().string());
            const int error = errno;
            ::close(dir);
            errno = error;
        }
    }
    if (!bound) {
        const int error = errno;
        ::close(sock);
        errno = error;
        return -1;
    }
    return sock;
}

} // namespace vesk::test
