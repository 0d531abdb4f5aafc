#include "core/TextCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace vesk {

namespace {

// Eight tables of 256 entries: table k gives the CRC of a byte followed by k
// zero bytes, so eight bytes are taken per step (a calibration file of
// 10,001 points is some 20 MB, read and written whole).
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

constexpr std::string_view kHeaderLine = "\"[textcheck]\"";

// The two lines of the section of `text` that begin at `at`, and their values.
struct Section {
    std::size_t begin = 0, end = 0; // [begin, end) in the text
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
};

// After a line's content at `p`: its line end, CR LF or LF, passed over.
bool LineEnd(std::string_view text, std::size_t& p) {
    if (text.substr(p, 2) == "\r\n") {
        p += 2;
        return true;
    }
    if (p < text.size() && text[p] == '\n') {
        ++p;
        return true;
    }
    return false;
}

// Decimal digits alone at `p` (no sign, no blank), as the writer writes them.
template <class Number> bool Digits(std::string_view text, std::size_t& p, Number& value) {
    const char* first = text.data() + p;
    const char* last = text.data() + text.size();
    if (first == last || *first < '0' || *first > '9') return false;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc()) return false;
    p += std::size_t(end - first);
    return true;
}

// The first line holding the header alone that a line of the two numbers
// follows. A text item of the user's (a label, a kit name) may read
// "[textcheck]" too, but is followed by another item of the file.
bool FindSection(std::string_view text, Section& s) {
    for (std::size_t at = text.find(kHeaderLine); at != std::string_view::npos;
         at = text.find(kHeaderLine, at + 1)) {
        if (at == 0 || text[at - 1] != '\n') continue;
        std::size_t p = at + kHeaderLine.size();
        if (!LineEnd(text, p) || !Digits(text, p, s.length) || p >= text.size() ||
            text[p++] != ',' || !Digits(text, p, s.crc) || !LineEnd(text, p))
            continue;
        s.begin = at;
        s.end = p;
        return true;
    }
    return false;
}

// Where the bytes a check covers end: after the last line's content, not
// counting what may follow it (its line end, blanks, blank lines, 0x1A).
std::size_t CoveredEnd(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n\x1A");
    return last == std::string_view::npos ? 0 : last + 1;
}

std::string Hex8(std::uint32_t v) {
    char digits[8];
    for (int i = 7; i >= 0; --i, v >>= 4)
        digits[i] = "0123456789ABCDEF"[v & 0xF];
    return std::string(digits, 8);
}

// The CRC-32 of `bytes` without their carriage returns, carried on from
// `crc`, and their number added to `count`: a file whose line ends were
// converted (CR LF to LF, or back) still holds the text it was saved with.
std::uint32_t CoveredCrc(std::string_view bytes, std::uint32_t crc, std::uint64_t& count) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t cr = bytes.find('\r', at);
        if (cr == std::string_view::npos) cr = bytes.size();
        crc = Crc32(bytes.substr(at, cr - at), crc);
        count += cr - at;
        at = cr + 1;
    }
    return crc;
}

std::string Mismatch(const std::string& detail) {
    return "the file's text does not match the check saved with it (" + detail +
           ") and may have been cut short or mixed with another text";
}

} // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    const CrcTables& t = kCrcTables;
    std::uint32_t c = ~crc;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        std::uint32_t lo = 0, hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        if constexpr (std::endian::native == std::endian::big) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        lo ^= c;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; --n, ++p)
        c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
    return ~c;
}

void InsertTextCheck(std::string& text, std::size_t at) {
    const std::string_view all(text);
    const std::size_t end = CoveredEnd(all);
    std::uint64_t covered = 0;
    const std::uint32_t crc = CoveredCrc(all.substr(at, end - std::min(at, end)),
                                         CoveredCrc(all.substr(0, at), 0, covered), covered);
    std::string section(kHeaderLine);
    section += "\r\n";
    section += std::to_string(covered);
    section += ',';
    section += std::to_string(crc);
    section += "\r\n";
    text.insert(at, section);
}

std::string TextCheckFailure(std::string_view text) {
    Section s;
    if (!FindSection(text, s)) return {};
    // The covered bytes: those before the section and those after it, to
    // the end of the last line's content.
    const std::string_view before = text.substr(0, s.begin);
    std::string_view after = text.substr(s.end);
    after = after.substr(0, CoveredEnd(after));
    std::uint64_t covered = 0;
    const std::uint32_t crc = CoveredCrc(after, CoveredCrc(before, 0, covered), covered);
    if (s.length != covered)
        return Mismatch("it is " + std::to_string(covered) + " bytes long, the check says " +
                        std::to_string(s.length));
    if (crc != s.crc)
        return Mismatch("its CRC-32 is " + Hex8(crc) + ", the check says " + Hex8(s.crc));
    return {};
}

} // namespace vesk
