#pragma once

// Builds text written item by item in print zones: the layout of the
// measurement tables, Touchstone files, result files, dumps and logs.
//
// Columns are counted from 1 at the start of each line, so the 14-character
// print zones begin at columns 1, 15, 29, ... (0, 14, 28 characters into the
// line). Items added one after another follow directly. ZoneBreak() pads
// with blanks to the start of the next zone, always at least one blank: an
// item that ends exactly on a zone start, or reaches or passes 14 characters,
// pushes what follows one zone further. Tab(n) pads to column n, or starts a
// new line and pads to column n there when the line is already past it.
// Lines end with carriage return and line feed.
//
//   PrintLine line;
//   line.Number(300.3).ZoneBreak().Item(Format(0.5, "#0.00###")).ZoneBreak().Item(" ");
//   file << line.Line();   // " 300.3        0.50          \r\n"

#include "core/NumberText.h"

#include <string>
#include <string_view>

namespace vesk {

class PrintLine {
public:
    static constexpr int ZoneWidth = 14;

    // Text written as it stands.
    PrintLine& Item(std::string_view text);
    // A number written as a number: PrintNumber's form (" .3 ", "-2.5 ").
    PrintLine& Number(double v) { return Item(PrintNumber(v)); }
    PrintLine& Number(float v) { return Item(PrintNumber(v)); }
    template <IntegerValue T> PrintLine& Number(T v) { return Item(PrintNumber(v)); }
    // Blanks up to the next zone start (at least one).
    PrintLine& ZoneBreak();
    // Move to column n (1-based; n below 1 counts as 1).
    PrintLine& Tab(int column);
    // Ends the current line with CR LF; later items start a new line.
    PrintLine& EndLine();

    // Current column (1-based) where the next character would go.
    int Column() const { return column_ + 1; }
    // Everything written so far, line ends included.
    const std::string& Str() const { return text_; }
    // Everything written so far followed by the closing CR LF.
    std::string Line() const { return text_ + "\r\n"; }
    void Clear() {
        text_.clear();
        column_ = 0;
    }

private:
    std::string text_;
    int column_ = 0; // characters since the start of the current line
};

} // namespace vesk
