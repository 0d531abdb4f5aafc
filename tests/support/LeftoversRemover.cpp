// The remover of support/Leftovers.h: reads lines "+<folder>" (remove this
// folder at the end) and "-<folder>" (no longer) until its input ends, which
// happens once every process of the test that named them has ended, however
// it ended; then removes the folders still named. A folder that cannot be
// removed at once (a process of the test that was ending still wrote there)
// is tried again a second later.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>

int main() {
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
        std::filesystem::remove_all(folder, ec);
        if (ec) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::filesystem::remove_all(folder, ec);
        }
    }
    return 0;
}
