#pragma once

// Touchstone files of other tools for the readers' tests: a file of any
// number of ports laid out as Touchstone 1 has it, and the files the Debian
// package python3-scikit-rf installs with its tests and data (one to nine
// ports, and one Touchstone 2.0 file), found where it puts them.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vesk::test {

// A Touchstone 1 file of `ports` ports at 1, 2, ... `frequencies` GHz: each
// frequency's matrix a row to a line, four value pairs at most to a line
// (the rest on lines of their own), the first line led by the frequency and
// the others by blanks, as network analysers and simulators write them.
inline std::string MultiPortTouchstone(int ports, int frequencies) {
    std::string text = "! " + std::to_string(ports) + " ports\r\n# GHz S RI R 50\r\n";
    for (int f = 1; f <= frequencies; ++f)
        for (int row = 1; row <= ports; ++row)
            for (int column = 1; column <= ports; ++column) {
                const bool lineStart = (column - 1) % 4 == 0;
                if (lineStart) text += row == 1 && column == 1 ? std::to_string(f) : "   ";
                const double re = row == column ? 0.1 * f : 0.9 / ports;
                text += " " + std::to_string(re) + " " + std::to_string(-0.01 * column);
                if (column % 4 == 0 || column == ports) text += "\r\n";
            }
    return text;
}

// The folder python3-scikit-rf installs its package in, or "" where it is
// not installed.
inline std::filesystem::path ShippedTouchstoneFolder() {
    const std::filesystem::path folder = "/usr/lib/python3/dist-packages/skrf";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

// Every file of that package named as a Touchstone file (".s1p" to ".s9p"),
// sorted; none where it is not installed.
inline std::vector<std::filesystem::path> ShippedTouchstoneFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = ShippedTouchstoneFolder();
    if (folder.empty()) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (entry.is_regular_file() && extension.size() == 4 && extension[1] == 's' &&
            extension[2] >= '1' && extension[2] <= '9' && extension[3] == 'p')
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The ports a file is named for: 4 for ".s4p".
inline int NamedPorts(const std::filesystem::path& file) {
    return file.extension().string()[2] - '0';
}

} // namespace vesk::test
