#pragma once

// A text the program wrote as a person leaves it who edits it by hand: its
// check section (core/saveload/TextCheck.h), which an edit would no longer match,
// taken out. What a reader then says is what it says of the edit itself.

#include <string>
#include <string_view>

namespace vesk::test {

inline std::string WithoutTextCheck(std::string text) {
    constexpr std::string_view kHeader = "\r\n\"[textcheck]\"\r\n";
    const std::size_t at = text.find(kHeader);
    if (at == std::string::npos) return text;
    const std::size_t values = at + kHeader.size();
    text.erase(at + 2, text.find("\r\n", values) + 2 - (at + 2));
    return text;
}

// The text with each CR LF made `end`: line ends as another system writes
// them ("\n", "\r"), or as a second conversion leaves them ("\r\r\n", "\n\r").
inline std::string WithLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t crlf = text.find("\r\n", at);
        if (crlf == std::string::npos) return out + text.substr(at);
        out += text.substr(at, crlf - at) + end;
        at = crlf + 2;
    }
}

} // namespace vesk::test
