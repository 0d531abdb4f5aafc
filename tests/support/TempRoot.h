#pragma once

// The folder the tests make their own folders in.

#include "support/TiedChild.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {

// Whether the user `nobody` may enter `folder` (and every folder above it)
// and make files in it, asked of a child that becomes that user, so that
// access lists count too.
inline bool NobodyMayMakeFilesIn(const std::filesystem::path& folder) {
    const pid_t child = ForkTied();
    if (child < 0) return false;
    if (child == 0) ::_exit(BecomeNobody() && ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The system's temporary folder ($TMPDIR, else /tmp). Run as root, a test
// hands its folder to other users (the tests of files shared by users and
// groups), whose saves in place copy the old text into the temporary
// folder: a TMPDIR of root's own keeps them out (mode 0700, as pam_tmpdir
// sets) or keeps their copies out (0755, as mkdir makes one). Root's tests
// then make their folders in /tmp, where others may do both, and TMPDIR
// names /tmp for the test's children too, as where TMPDIR is not set.
// Elsewhere, and where others may use neither, the temporary folder
// stands.
inline const std::filesystem::path& TestTempRoot() {
    static const std::filesystem::path root = [] {
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        const std::filesystem::path shared = "/tmp";
        if (::geteuid() != 0 || temp == shared || NobodyMayMakeFilesIn(temp) ||
            !NobodyMayMakeFilesIn(shared))
            return temp;
        ::setenv("TMPDIR", shared.c_str(), 1);
        return shared;
    }();
    return root;
}

// Chosen before main(), while the test's process has one thread (setenv).
// A temporary folder that is no folder fails the tests that make theirs.
inline const bool kTestTempRootChosen = [] {
    try {
        return !TestTempRoot().empty();
    } catch (const std::exception&) {
        return false;
    }
}();

} // namespace vesk::test
