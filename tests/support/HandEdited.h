#pragma once

// A text the program wrote as a person leaves it who edits it by hand: its
// check section (core/TextCheck.h), which an edit would no longer match,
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

} // namespace vesk::test
