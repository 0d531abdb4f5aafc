#include "core/TextCheck.h"

#include "core/WorkCrew.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where the bytes a check covers end: after the last line's content, not
// counting what may follow it (its line end, blanks, blank lines, 0x1A).
std::size_t CoveredEnd(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n\x1A");
    return last == std::string_view::npos ? 0 : last + 1;
}

// ---- Counting ----------------------------------------------------------------

// The bytes of [begin, end) of a text as the check counts them, fed to
// zlib's crc32 in runs of a buffer's length: a CR before an LF dropped, a
// CR alone made an LF, blanks before a line end dropped. Where a byte goes
// depends only on the text around it, so a text may be counted in pieces
// cut anywhere and the pieces' CRCs joined.
class Counter {
public:
    explicit Counter(std::string_view text) : text_(text) {}

    void Count(std::size_t begin, std::size_t end) {
        std::size_t p = begin;
#if defined(__SSE2__)
        // Sixteen bytes a step: most steps hold nothing but content and at
        // most a CR LF or two, whose CRs are left out by copying the runs
        // between them (16-byte loads and stores: the buffer has room past
        // its end, and the text is read no further than its own end).
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
        const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
        const char* const t = text_.data();
        while (p + 16 <= end && p + 32 <= text_.size()) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p + 1));
            const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
            const unsigned lfsAfter = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
            const unsigned blanks = unsigned(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))));
            if (blanks != 0 || (crs & ~lfsAfter) != 0) {
                for (std::size_t i = p; i < p + 16; ++i)
                    Byte(i);
            } else if (std::popcount(crs) <= 1) {
                // No CR, or one: the bytes before it, then those after it
                // over its place, without a branch on where it stands.
                Room();
                const auto k = std::size_t(std::countr_zero(crs | 0x10000u));
                std::memcpy(out_ + used_, t + p, 16);
                std::memcpy(out_ + used_ + k, t + p + k + 1, 16);
                used_ += 16 - std::size_t(crs != 0);
            } else {
                Room();
                unsigned left = crs;
                std::size_t from = 0;
                while (left != 0) {
                    const std::size_t k = std::size_t(std::countr_zero(left));
                    std::memcpy(out_ + used_, t + p + from, 16);
                    used_ += k - from;
                    from = k + 1;
                    left &= left - 1;
                }
                std::memcpy(out_ + used_, t + p + from, 16);
                used_ += 16 - from;
            }
            p += 16;
        }
#endif
        for (; p < end; ++p)
            Byte(p);
    }

    // The CRC and the number of the bytes counted.
    std::uint32_t Crc() {
        Flush();
        return crc_;
    }
    std::uint64_t Length() const { return length_ + used_; }

private:
    static constexpr std::size_t kRun = 64 * 1024;

    void Byte(std::size_t i) {
        const char c = text_[i];
        if (c == '\r') {
            if (i + 1 < text_.size() && text_[i + 1] == '\n') return;
            Put('\n');
        } else if (IsBlank(c)) {
            if (i >= blanksEnd_) {
                blanksEnd_ = i;
                while (blanksEnd_ < text_.size() && IsBlank(text_[blanksEnd_]))
                    ++blanksEnd_;
                blanksEndLine_ = blanksEnd_ == text_.size() || IsLineEnd(text_[blanksEnd_]);
            }
            if (!blanksEndLine_) Put(c);
        } else {
            Put(c);
        }
    }
    void Put(char c) {
        Room();
        out_[used_++] = c;
    }
    // Room for a step of 16 bytes and the 16-byte store past it.
    void Room() {
        if (used_ + 32 > kRun) Flush();
    }
    void Flush() {
        crc_ = std::uint32_t(crc32(crc_, reinterpret_cast<const Bytef*>(out_), uInt(used_)));
        length_ += used_;
        used_ = 0;
    }

    std::string_view text_;
    std::uint32_t crc_ = 0;
    std::uint64_t length_ = 0;
    std::size_t blanksEnd_ = 0; // the end of the last run of blanks looked at
    bool blanksEndLine_ = false;
    std::size_t used_ = 0;
    char out_[kRun + 16];
};

// The check's values of the text `text` without [hole, holeEnd): its bytes
// from `start` to the end of its last line's content, counted in pieces of
// some megabytes on the crew's threads where there is a crew.
struct Count {
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
};

constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

Count CountText(std::string_view text, std::size_t start, std::size_t hole, std::size_t holeEnd,
                WorkCrew* crew) {
    const std::size_t end = std::max(CoveredEnd(text), start);
    hole = std::clamp(hole, start, end);
    holeEnd = std::clamp(holeEnd, hole, end);
    struct Piece {
        std::size_t begin, end;
        Count count;
    };
    std::vector<Piece> pieces;
    for (const auto& [from, to] : {std::pair{start, hole}, std::pair{holeEnd, end}})
        for (std::size_t p = from; p < to; p += kPieceBytes)
            pieces.push_back({p, std::min(to, p + kPieceBytes), {}});
    auto count = [&](int i) {
        Piece& piece = pieces[std::size_t(i)];
        auto counter = std::make_unique<Counter>(text);
        counter->Count(piece.begin, piece.end);
        piece.count = {counter->Length(), counter->Crc()};
    };
    if (crew && pieces.size() > 1)
        crew->Run(int(pieces.size()), count);
    else
        for (std::size_t i = 0; i < pieces.size(); ++i)
            count(int(i));
    Count all;
    for (const Piece& piece : pieces) {
        all.crc =
            std::uint32_t(crc32_combine(all.crc, piece.count.crc, z_off_t(piece.count.length)));
        all.length += piece.count.length;
    }
    return all;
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
std::string ValuesLine(const Count& c) {
    std::string length = std::to_string(c.length), crc = std::to_string(c.crc);
    constexpr std::size_t kWidth = 10;
    if (length.size() < kWidth) length.insert(0, kWidth - length.size(), '0');
    if (crc.size() < kWidth) crc.insert(0, kWidth - crc.size(), '0');
    return length + "," + crc + "\r\n";
}

} // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    uLong c = crc;
    // zlib takes at most 4 GB a call.
    constexpr std::size_t kCall = std::size_t(1) << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kCall) {
        const std::size_t n = std::min(kCall, bytes.size() - at);
        c = crc32(c, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(n));
    }
    return std::uint32_t(c);
}

void FillTextCheck(std::string& text, std::size_t at, WorkCrew* crew) {
    const Count c = CountText(text, TextStart(text), at, at + kTextCheckSpace.size(), crew);
    const std::size_t valuesAt = at + kHeaderLine.size() + 2;
    text.replace(valuesAt, kTextCheckSpace.size() - (kHeaderLine.size() + 2), ValuesLine(c));
}

void InsertTextCheck(std::string& text, std::size_t at, WorkCrew* crew) {
    const Count c = CountText(text, TextStart(text), at, at, crew);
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
    const Count c = CountText(text, start, s.begin, s.end, crew);
    if (s.length != c.length)
        return Mismatch("it is " + std::to_string(c.length) + " bytes long, the check says " +
                        std::to_string(s.length));
    if (c.crc != s.crc)
        return Mismatch("its CRC-32 is " + Hex8(c.crc) + ", the check says " + Hex8(s.crc));
    return {};
}

} // namespace vesk
