// record-demo: writes the Demo folder the desktop program plays when no
// instrument is attached.
//
//   record-demo <folder> [--seed N]
//
// Run at build time next to the program; the same seed gives the same bytes.
#include "DemoRecorder.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string folder;
    std::uint32_t seed = vesk::kDemoDefaultSeed;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            try {
                seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
            } catch (const std::exception&) {
                std::cerr << "record-demo: --seed wants a whole number\n";
                return 2;
            }
        } else if (folder.empty() && !arg.empty() && arg[0] != '-') {
            folder = arg;
        } else {
            std::cerr << "usage: record-demo <folder> [--seed N]\n";
            return 2;
        }
    }
    if (folder.empty()) {
        std::cerr << "usage: record-demo <folder> [--seed N]\n";
        return 2;
    }
    try {
        const vesk::DemoFiles files = vesk::RecordDemoFolder(seed);
        const std::string failure = vesk::WriteDemoFolder(files, folder);
        if (!failure.empty()) {
            std::cerr << "record-demo: " << failure << "\n";
            return 1;
        }
        std::cout << "record-demo: " << files.size() << " files in " << folder << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "record-demo: " << e.what() << "\n";
        return 1;
    }
}
