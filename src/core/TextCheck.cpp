#include "core/TextCheck.h"

#include "core/TextCheckCounting.h"

#include <charconv>
#include <string>

namespace vesk {

namespace {

constexpr std::string_view kHeaderLine = "\"[textcheck]\"";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The line of `text` that begins at `at`: its content up to `end`, the
// blanks before its line end not counted, and where the next line begins.
struct Line {
    std::size_t end = 0, next = 0;
    bool ended = false; // by a line end, not by the end of the text
};

Line LineAt(std::string_view text, std::size_t at) {
    Line line;
    std::size_t e = text.find_first_of("\r\n", at);
    if (e == std::string_view::npos) e = text.size();
    line.next = e;
    if (e < text.size()) {
        line.ended = true;
        line.next += text.compare(e, 2, "\r\n") == 0 ? 2 : 1;
    }
    while (e > at && IsBlank(text[e - 1]))
        --e;
    line.end = e;
    return line;
}

// The check section found in a text: [begin, end) its two lines, line ends
// included, and their values.
struct Section {
    std::size_t begin = 0, end = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
};

enum class Found { None, Section, Damaged };

// Decimal digits alone, as the writer writes them (no sign, no blank).
template <class Number> bool Digits(std::string_view text, std::size_t& p, Number& value) {
    const char* first = text.data() + p;
    const char* last = text.data() + text.size();
    if (first == last || *first < '0' || *first > '9') return false;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc()) return false;
    p += std::size_t(end - first);
    return true;
}

// Whether a line begins as the check's values line does: digits, a comma.
bool LooksLikeValues(std::string_view line) {
    const std::size_t digits = line.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string_view::npos && line[digits] == ',';
}

// The values line `line` (its content), read into `s`.
bool Values(std::string_view line, Section& s) {
    std::size_t p = 0;
    return Digits(line, p, s.length) && p < line.size() && line[p++] == ',' &&
           Digits(line, p, s.crc) && p == line.size();
}

// The section whose header line begins at `at` (a line start): found, or
// damaged where its values line is not two numbers in range.
Found SectionAt(std::string_view text, std::size_t at, const Line& header, Section& s) {
    const Line values = LineAt(text, header.next);
    if (!header.ended || !Values(text.substr(header.next, values.end - header.next), s))
        return Found::Damaged;
    s.begin = at;
    s.end = values.next;
    return Found::Section;
}

// The check section of a text whose first line begins at `start`. Where
// this build writes it, the second line, a header line is the check's and
// must be followed by its values. Elsewhere (an earlier build's file), a
// header line followed by a line of the two numbers is one; a label or kit
// name reading "[textcheck]" is followed by another item, not by digits and
// a comma. A header line followed by digits and a comma but no two numbers
// in range, or glued to the end of another line, is a damaged check: the
// start of one text and the rest of another can leave it so.
Found FindSection(std::string_view text, std::size_t start, Section& s) {
    const Line first = LineAt(text, start);
    if (first.ended) {
        const Line second = LineAt(text, first.next);
        if (text.substr(first.next, second.end - first.next) == kHeaderLine)
            return SectionAt(text, first.next, second, s);
    }
    for (std::size_t at = text.find(kHeaderLine, start); at != std::string_view::npos;
         at = text.find(kHeaderLine, at + 1)) {
        const Line header = LineAt(text, at);
        if (header.end != at + kHeaderLine.size() || !header.ended) continue;
        const Line values = LineAt(text, header.next);
        if (!LooksLikeValues(text.substr(header.next, values.end - header.next))) continue;
        if (at != start && !IsLineEnd(text[at - 1])) return Found::Damaged;
        return SectionAt(text, at, header, s);
    }
    return Found::None;
}

std::size_t TextStart(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

std::string Hex8(std::uint32_t v) {
    char digits[8];
    for (int i = 7; i >= 0; --i, v >>= 4)
        digits[i] = "0123456789ABCDEF"[v & 0xF];
    return std::string(digits, 8);
}

// What may have made a text and its check differ, and the way to load a file
// edited on purpose.
constexpr std::string_view kCauses =
    ": it may have been cut short or mixed with another text, or edited by hand; to load a file "
    "edited by hand, delete its two check lines, \"[textcheck]\" and the length and CRC-32 on the "
    "line after it";

std::string Mismatch(const std::string& detail) {
    return "the file's text does not match the check saved with it (" + detail + ")" +
           std::string(kCauses);
}

constexpr std::string_view kDamaged = "the check saved with the file is damaged";

// The values line as the writer writes it: digits of at least the width
// kTextCheckSpace gives them.
std::string ValuesLine(const textcheck::Count& c) {
    std::string length = std::to_string(c.length), crc = std::to_string(c.crc);
    constexpr std::size_t kWidth = 10;
    if (length.size() < kWidth) length.insert(0, kWidth - length.size(), '0');
    if (crc.size() < kWidth) crc.insert(0, kWidth - crc.size(), '0');
    return length + "," + crc + "\r\n";
}

} // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    return textcheck::Ways().front().crc(crc, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size());
}

void FillTextCheck(std::string& text, std::size_t at, WorkCrew* crew) {
    const textcheck::Count c =
        textcheck::CountText(text, TextStart(text), at, at + kTextCheckSpace.size(), crew);
    const std::size_t valuesAt = at + kHeaderLine.size() + 2;
    text.replace(valuesAt, kTextCheckSpace.size() - (kHeaderLine.size() + 2), ValuesLine(c));
}

void InsertTextCheck(std::string& text, std::size_t at, WorkCrew* crew) {
    const textcheck::Count c = textcheck::CountText(text, TextStart(text), at, at, crew);
    std::string section(kHeaderLine);
    section += "\r\n";
    section += std::to_string(c.length);
    section += ',';
    section += std::to_string(c.crc);
    section += "\r\n";
    text.insert(at, section);
}

std::string TextCheckFailure(std::string_view text, WorkCrew* crew) {
    const std::size_t start = TextStart(text);
    Section s;
    switch (FindSection(text, start, s)) {
    case Found::None:
        return {};
    case Found::Damaged:
        return std::string(kDamaged) + std::string(kCauses);
    case Found::Section:
        break;
    }
    const textcheck::Count c = textcheck::CountText(text, start, s.begin, s.end, crew);
    if (s.length != c.length)
        return Mismatch("it is " + std::to_string(c.length) + " bytes long, the check says " +
                        std::to_string(s.length));
    if (c.crc != s.crc)
        return Mismatch("its CRC-32 is " + Hex8(c.crc) + ", the check says " + Hex8(s.crc));
    return {};
}

} // namespace vesk
