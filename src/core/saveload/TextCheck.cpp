#include "core/saveload/TextCheck.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/TextCheckCounting.h"

#include <charconv>
#include <string>
#include <utility>

namespace vesk {

namespace {

constexpr std::string_view kHeaderLine = "\"[textcheck]\"";

bool IsBlankInLine(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEndInText(char c) {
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
    while (e > at && IsBlankInLine(text[e - 1]))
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

// The header between its quotes, as a damaged one is measured against.
constexpr std::string_view kBracketedName = "[textcheck]";

// `line` as a damaged header is measured: its blanks left out, its letters
// in lower case, a bracket of another kind, "(", "{" or "<" (")", "}", ">"),
// taken for "[" ("]"), and a character of several bytes (UTF-8: an accented
// letter typed for a plain one) taken as one, unlike any of the header's.
std::string Folded(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    bool inCharacter = false; // after the first byte of a character of several
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const bool continues = (byte & 0xC0) == 0x80 && inCharacter;
            if (!continues) out += '\x80';
            inCharacter = true;
            continue;
        }
        inCharacter = false;
        if (IsBlankInLine(c)) continue;
        if (c >= 'A' && c <= 'Z')
            out += char(c - 'A' + 'a');
        else if (c == '(' || c == '{' || c == '<')
            out += '[';
        else if (c == ')' || c == '}' || c == '>')
            out += ']';
        else
            out += c;
    }
    return out;
}

// Whether `a` becomes `b` by at most one character lost, added or changed.
bool WithinOneEdit(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    // The rest alike once the first difference is passed over: one changed
    // (same lengths), or one added to `b`.
    const std::size_t skipA = a.size() == b.size() ? 1 : 0;
    return i == a.size() || a.substr(i + skipA) == b.substr(i + 1);
}

// Whether `line`, a line's content (blanks before its line end left out),
// is plainly the check's header, damaged: "[textcheck]" in other letter
// case, without its quotes or with more of them, with blanks inside it,
// with brackets of another kind ("(textcheck)"), with one character lost,
// added or changed besides (a bracket or a letter: "[textchek]",
// "[texttcheck]", "textcheck]"), or with bytes after its closing bracket
// ("[textcheck]" followed by an "x"); blanks may lead it. Its quotes, its
// blanks, its letter case and its kind of brackets count as no character:
// a line that differs from the header in those and in one character more
// is damaged ("[textchek]" without its first quote, "[text chek]"). The
// header as written is not, nor is a line that differs from it in two
// characters besides those ("[texdchecc]", "[textchk]").
bool DamagedHeader(std::string_view line) {
    while (!line.empty() && IsBlankInLine(line.front()))
        line.remove_prefix(1);
    if (line == kHeaderLine) return false;
    const std::string folded = Folded(line);
    std::string_view name = folded;
    while (name.starts_with('"'))
        name.remove_prefix(1);
    if (name.starts_with(kBracketedName)) return true;
    while (name.ends_with('"'))
        name.remove_suffix(1);
    return WithinOneEdit(name, kBracketedName);
}

// Whether a line from `start` on is plainly the check's header, damaged,
// and followed by a line of the check's two values: a check that was there
// and has been edited. Such a header without its values line (a label or
// a kit name reading "[TEXTCHECK]", followed by another item) is no check,
// but `candidate` is set, as for any line that may be a header.
bool DamagedHeaderAt(std::string_view text, std::size_t start, bool& candidate) {
    // One bracket at least, of one kind or another, stands in a damaged
    // header, and no number holds one: few lines are looked at, each at most
    // once for each kind.
    for (const char bracket : {'[', ']', '(', ')', '{', '}', '<', '>'}) {
        for (std::size_t at = text.find(bracket, start); at != std::string_view::npos;) {
            const std::size_t before = text.find_last_of("\r\n", at);
            const std::size_t lineStart =
                before == std::string_view::npos || before < start ? start : before + 1;
            const Line line = LineAt(text, lineStart);
            at = text.find(bracket, line.next);
            if (!DamagedHeader(text.substr(lineStart, line.end - lineStart))) continue;
            candidate = true;
            const Line values = LineAt(text, line.next);
            Section unused;
            if (line.ended && Values(text.substr(line.next, values.end - line.next), unused))
                return true;
        }
    }
    return false;
}

// The check section of a text whose first line begins at `start`. Where
// this build writes it, the second line, a header line is the check's and
// must be followed by its values. Elsewhere (an earlier build's file), a
// header line followed by a line of the two numbers is one; a label or kit
// name reading "[textcheck]" is followed by another item, not by digits and
// a comma. A header line followed by digits and a comma but no two numbers
// in range, or glued to the end of another line, is a damaged check: the
// start of one text and the rest of another can leave it so; so is a line
// plainly the header, damaged (DamagedHeader), followed by the two numbers.
// `candidate` is set where a line holds the header, or one damaged, that
// is not taken as a check: a text's blank lines may stand between it and
// its values.
Found FindSection(std::string_view text, std::size_t start, Section& s, bool& candidate) {
    const Line first = LineAt(text, start);
    if (first.ended) {
        const Line second = LineAt(text, first.next);
        if (text.substr(first.next, second.end - first.next) == kHeaderLine)
            return SectionAt(text, first.next, second, s);
    }
    for (std::size_t at = text.find(kHeaderLine, start); at != std::string_view::npos;
         at = text.find(kHeaderLine, at + 1)) {
        candidate = true;
        const Line header = LineAt(text, at);
        if (header.end != at + kHeaderLine.size() || !header.ended) continue;
        const Line values = LineAt(text, header.next);
        if (!LooksLikeValues(text.substr(header.next, values.end - header.next))) continue;
        if (at != start && !IsLineEndInText(text[at - 1])) return Found::Damaged;
        return SectionAt(text, at, header, s);
    }
    return DamagedHeaderAt(text, start, candidate) ? Found::Damaged : Found::None;
}

std::size_t TextStart(std::string_view text) {
    return ByteOrderMarkSize(text);
}

// Whether a line of the text from `start` up to the end of what the check
// covers holds nothing but blanks: the readers take the text as if it were
// not there. A byte at a time: a large text's lines are a few dozen bytes.
bool HasBlankLine(std::string_view text, std::size_t start) {
    const std::size_t end = textcheck::CoveredEnd(text);
    bool blank = true; // nothing but blanks since the line began
    for (std::size_t i = start; i < end; ++i) {
        const char c = text[i];
        if (IsLineEndInText(c)) {
            if (blank) return true;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            blank = true;
        } else if (!IsBlankInLine(c)) {
            blank = false;
        }
    }
    return false;
}

// The text without its lines that hold nothing but blanks, each with its
// line end. A kept line begins with a byte that ends no line, so no CR and
// LF of two line ends come together as one.
std::string WithoutBlankLines(std::string_view text, std::size_t start) {
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, start));
    std::size_t line = start; // where the line under way began
    bool blank = true;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (IsLineEndInText(c)) {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (!blank) out.append(text.substr(line, i + 1 - line));
            line = i + 1;
            blank = true;
        } else if (!IsBlankInLine(c)) {
            blank = false;
        }
    }
    if (!blank) out.append(text.substr(line));
    return out;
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
    bool candidate = false;
    std::string failure;
    const Found found = FindSection(text, start, s, candidate);
    if (found == Found::Section) {
        const textcheck::Count c = textcheck::CountText(text, start, s.begin, s.end, crew);
        if (s.length != c.length)
            failure = Mismatch("it is " + std::to_string(c.length) +
                               " bytes long, the check says " + std::to_string(s.length));
        else if (c.crc != s.crc)
            failure = Mismatch("its CRC-32 is " + Hex8(c.crc) + ", the check says " + Hex8(s.crc));
        if (failure.empty()) return failure;
    } else if (found == Found::Damaged) {
        failure = std::string(kDamaged) + std::string(kCauses);
    }
    // The readers pass blank lines over, and so does the check: line ends
    // doubled by a second conversion ("\r\r\n") or turned round ("\n\r")
    // leave one between every two lines, also between the check's header and
    // its values. The text without them (which holds none) is judged instead.
    if ((found != Found::None || candidate) && HasBlankLine(text, start))
        return TextCheckFailure(WithoutBlankLines(text, start), crew);
    return failure;
}

} // namespace vesk
