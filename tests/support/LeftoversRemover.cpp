// The remover of support/Leftovers.h: reads lines "+<folder>" (remove this
// folder at the end) and "-<folder>" (no longer) until its input ends, which
// happens once every process of the test that named them has ended, however
// it ended; then removes the folders still named. A folder that cannot be
// removed at once (a process of the test that was ending still wrote there)
// is tried again a second later.
//
// A folder the test left unwritable (0555, a case of a folder a save may
// not write) is made writable on the way down (RemoveTree.h).
//
// With `--detach` (how the tests start it) it first makes a session of its
// own and leaves a process of its own to do the work, so that it is no child
// of the test's: a kill of the test, its process tree or its terminal's
// process group does not reach it. The first process ends 0 once the second
// is started, 1 where it could not be.
#include "RemoveTree.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
    // Nothing but its input and output: a descriptor of the test's left open
    // (a pipe's end another process waits to see closed) is not held here.
    ::close_range(3, ~0U, 0);
    if (argc > 1 && std::string_view(argv[1]) == "--detach") {
        ::setsid();
        const pid_t pid = ::fork();
        if (pid < 0) return 1;
        if (pid > 0) ::_exit(0);
    }
    std::set<std::string> named;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.size() < 2) continue;
        if (line.front() == '+')
            named.insert(line.substr(1));
        else if (line.front() == '-')
            named.erase(line.substr(1));
    }
    for (const std::string& folder : named) {
        std::error_code ec;
        vesk::test::RemoveTree(folder, ec);
        if (ec) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            vesk::test::RemoveTree(folder, ec);
        }
    }
    return 0;
}
