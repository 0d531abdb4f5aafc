/*
 * Appends each item to one string while counting characters since the last line end, so that zone
 * breaks and tabs pad with the right number of blanks.
 */
#include "core/PrintLine.h"

#include <algorithm>

namespace vesk {

PrintLine& PrintLine::Item(std::string_view text) {
    text_ += text;
    // A text that carries its own line end restarts the column count.
    std::size_t lineEnd = text.find_last_of('\n');
    if (lineEnd == std::string_view::npos)
        column_ += static_cast<int>(text.size());
    else
        column_ = static_cast<int>(text.size() - lineEnd - 1);
    return *this;
}

PrintLine& PrintLine::ZoneBreak() {
    // Rounds up to the next multiple of 14 strictly past the column: at 5 it pads 9 blanks to
    // reach 14, and at 14 it pads 14 to reach 28.
    int next = (column_ / ZoneWidth + 1) * ZoneWidth;
    text_.append(static_cast<std::size_t>(next - column_), ' ');
    column_ = next;
    return *this;
}

PrintLine& PrintLine::Tab(int column) {
    int target = std::max(column, 1) - 1;
    // A passed target, e.g. Tab(15) at column_ 20, is reached on a fresh line, so the pad count is
    // never negative.
    if (column_ > target) {
        text_ += "\r\n";
        column_ = 0;
    }
    text_.append(static_cast<std::size_t>(target - column_), ' ');
    column_ = target;
    return *this;
}

PrintLine& PrintLine::EndLine() {
    text_ += "\r\n";
    column_ = 0;
    return *this;
}

} // namespace vesk
