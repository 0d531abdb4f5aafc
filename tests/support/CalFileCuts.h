#pragma once

// A calibration or status file as an interrupted copy leaves it: its text up
// to each of its section lines ("[name]" in quotes) and up to its last line
// "EOF", each cut at the start of that line.

#include <string>
#include <vector>

namespace vesk::test {

inline std::vector<std::string> CutsAtEverySection(const std::string& text) {
    std::vector<std::string> heads;
    for (std::size_t at = text.find("\r\n\""); at != std::string::npos;
         at = text.find("\r\n\"", at + 2))
        if (text.compare(at + 3, 1, "[") == 0 || text.compare(at + 3, 4, "EOF\"") == 0)
            heads.push_back(text.substr(0, at + 2));
    return heads;
}

} // namespace vesk::test
