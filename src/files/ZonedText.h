#pragma once

// Fast text of the measurement files: rows of fields in 14-character print
// zones, numbers by picture pattern, appended to one buffer that is written
// with one call. The bytes are exactly those of PrintLine and Format (the
// writer's tests compare the two on tables of values and plans); only the
// time differs, about ten times less, because a pattern is compiled once and
// a number that lies clear of a rounding tie is laid out from one integer.

#include <string>
#include <string_view>

namespace vesk {

// A picture pattern compiled once: plain ("###0.0000", "#0.00###", "##0.00")
// or scientific with one digit before the point ("0.00#E-#", "0.0000E-00").
// Other patterns, and values a quick layout cannot settle (ties at the last
// place, zeros, non-finite and very large values), go through Format.
class FilePattern {
public:
    explicit FilePattern(std::string_view pattern);

    // Appends Format(v, pattern): a double keeps 15 significant digits
    // before rounding, a float 7.
    void Append(double v, std::string& out) const { AppendValue(v, 15, out); }
    void Append(float v, std::string& out) const { AppendValue(v, 7, out); }

private:
    void AppendValue(double v, int digits, std::string& out) const;
    void AppendSlow(double v, int digits, std::string& out) const;

    std::string pattern_;
    bool quick_ = false;
    bool scientific_ = false;
    int minInt_ = 0;  // integer digits always shown (plain)
    int minFrac_ = 0; // decimals always shown
    int maxFrac_ = 0; // decimals shown when significant
    int minExp_ = 1;  // exponent digits always shown (scientific)
};

// Rows of a text file in 14-character print zones, with CR LF line ends.
class ZonedRows {
public:
    static constexpr int kZone = 14;

    explicit ZonedRows(std::string& out) : out_(out), lineStart_(out.size()) {}

    // A field and the blanks up to the next zone (at least one).
    void Field(std::string_view text) {
        out_.append(text);
        ZoneBreak();
    }
    void Field(double v, const FilePattern& p) {
        p.Append(v, out_);
        ZoneBreak();
    }
    void Field(float v, const FilePattern& p) {
        p.Append(v, out_);
        ZoneBreak();
    }
    // Ends a data row: one blank, then CR LF.
    void EndRow() {
        out_.append(" \r\n");
        lineStart_ = out_.size();
    }

private:
    void ZoneBreak() {
        const std::size_t column = out_.size() - lineStart_;
        out_.append(kZone - column % kZone, ' ');
    }

    std::string& out_;
    std::size_t lineStart_;
};

} // namespace vesk
