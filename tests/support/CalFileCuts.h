#pragma once

// A calibration or status file as an interrupted copy leaves it: its text up
// to each of its section lines ("[name]" in quotes) and up to its last line
// "EOF", each cut at the start of that line. And where a copy taken while a
// save rewrote a file in place may hold the start of the new text and the
// rest of the old.

#include <algorithm>
#include <set>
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

// Where to cut a mix of the start of `a` and the rest of `b`: at every byte
// of their first three lines (the header and the check's lines), at the
// start of each section line of either and a byte either side of it, and at
// the start and in the middle of every 50th line.
inline std::vector<std::size_t> MixCuts(const std::string& a, const std::string& b) {
    const std::size_t end = std::min(a.size(), b.size());
    std::set<std::size_t> cuts{end};
    for (const std::string* text : {&a, &b}) {
        std::size_t line = 0;
        for (std::size_t at = 0; at < end; ++line) {
            const std::size_t lf = text->find('\n', at);
            const std::size_t next = lf == std::string::npos ? end : std::min(lf + 1, end);
            if (line < 3)
                for (std::size_t c = at; c < next; ++c)
                    cuts.insert(c);
            if (text->compare(at, 2, "\"[") == 0) cuts.insert({at - 1, at, at + 1});
            if (line % 50 == 0) cuts.insert({at, (at + next) / 2});
            at = next;
        }
    }
    return {cuts.begin(), cuts.end()};
}

} // namespace vesk::test
