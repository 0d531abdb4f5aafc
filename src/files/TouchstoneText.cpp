#include "files/TouchstoneText.h"

#include "core/NumberText.h"
#include "core/PlainDecimal.h"
#include "core/WorkCrew.h"
#include "core/saveload/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vesk {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The line without its "!" comment and without blanks at either end.
std::string_view Content(std::string_view line) {
    const std::size_t bang = line.find('!');
    if (bang != std::string_view::npos) line = line.substr(0, bang);
    std::size_t b = 0, e = line.size();
    while (b < e && IsBlank(line[b]))
        ++b;
    while (e > b && IsBlank(line[e - 1]))
        --e;
    return line.substr(b, e - b);
}

// The next item of `rest` (items are separated by runs of blanks and tabs);
// empty when none is left.
std::string_view NextItem(std::string_view& rest) {
    std::size_t b = 0;
    while (b < rest.size() && IsBlank(rest[b]))
        ++b;
    std::size_t e = b;
    while (e < rest.size() && !IsBlank(rest[e]))
        ++e;
    const std::string_view item = rest.substr(b, e - b);
    rest.remove_prefix(e);
    return item;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// The unit an option names, or none.
const TouchstoneUnit* UnitNamed(std::string_view item) {
    for (const TouchstoneUnit& u : kTouchstoneUnits)
        if (EqualNoCase(item, u.name)) return &u;
    return nullptr;
}

// What a reason adds for an unknown option that reads as a unit: the units
// there are.
std::string UnitsNote(std::string_view item) {
    if (item.size() < 2 || !EqualNoCase(item.substr(item.size() - 2), "HZ")) return {};
    std::string out = " (the units are ";
    for (std::size_t i = 0; i < kTouchstoneUnits.size(); ++i) {
        if (i > 0) out += i + 1 < kTouchstoneUnits.size() ? ", " : " and ";
        out += kTouchstoneUnits[i].name;
    }
    return out + ")";
}

// A bad item as a reason quotes it: its start, with anything but printable
// ASCII as '?'.
std::string Quoted(std::string_view item) {
    constexpr std::size_t kShown = 20; // characters of a bad item shown to the user
    std::string out = "\"";
    out += PrintableText(item.substr(0, kShown));
    if (item.size() > kShown) out += "...";
    return out + "\"";
}

// Whether a data line, split at each single blank, gives three items or
// fewer (empty ones counted: each blank beyond the first of a run makes
// one), and has no tab in it.
bool FewSingleBlankItems(std::string_view line) {
    if (line.find('\t') != std::string_view::npos) return false;
    return std::count(line.begin(), line.end(), ' ') <= 2;
}

std::string LineText(long line) {
    return "line " + std::to_string(line);
}

// What the readers load, as a refusal of another file says it.
constexpr const char* kLoadablePorts = "one or two ports (.s1p, .s2p) can be loaded";

// The version a Touchstone 2 keyword line "[Version] 2.0" names ("2.0"; a
// line without one, "version ?"); nothing for any other line, and for one
// naming a version 1 ("[Version] 1.1"), which is what this reader reads and
// passes over as a line before the option line. Keywords are in any case.
std::optional<std::string> VersionKeyword(std::string_view content) {
    constexpr std::string_view kKeyword = "[version]";
    if (content.size() < kKeyword.size()) return std::nullopt;
    for (std::size_t i = 0; i < kKeyword.size(); ++i) {
        const char c = content[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != kKeyword[i]) return std::nullopt;
    }
    std::string_view rest = content.substr(kKeyword.size());
    const std::string_view version = NextItem(rest);
    if (version.starts_with('1')) return std::nullopt;
    return version.empty() ? std::string("version ?") : PrintableText(version.substr(0, 20));
}

// The ports of a square matrix of `values` real numbers (two a parameter)
// when they are more than two; 0 otherwise.
int PortsOfValues(long values) {
    if (values < 18 || values % 2 != 0) return 0;
    const long parameters = values / 2;
    int ports = 3;
    while (long(ports) * ports < parameters)
        ++ports;
    return long(ports) * ports == parameters ? ports : 0;
}

constexpr double kFloatMax = std::numeric_limits<float>::max();

// Whether a text's first line is of 16-bit characters: after a byte order
// mark (FF FE or FE FF), if any, its first characters (up to four) each a
// byte other than zero and a zero, the zero on the same side in each. Text
// of the Latin and ASCII range written as UTF-16 has that form; a line of
// 8-bit text that merely begins with the bytes of a mark (the Latin-1
// letters y and thorn) has no zero after them.
bool IsUtf16Line(std::string_view line) {
    if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) line.remove_prefix(2);
    const std::size_t pairs = std::min<std::size_t>(line.size() / 2, 4);
    std::size_t low = 0, high = 0; // characters whose zero is their second, their first byte
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool first = line[2 * i] != '\0', second = line[2 * i + 1] != '\0';
        low += first && !second;
        high += !first && second;
    }
    return pairs > 0 && (low == pairs || high == pairs);
}

} // namespace

std::string TouchstoneNumberText(double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string TouchstoneLoadFailure(const std::string& description) {
    std::string text = "Invalid data. Check data is in Touchstone format.";
    if (description.empty()) return text;
    text += ' ';
    text += description;
    const std::size_t first = text.size() - description.size();
    if (text[first] >= 'a' && text[first] <= 'z') text[first] = char(text[first] - 'a' + 'A');
    return text;
}

std::optional<std::string> MultiPortNameFailure(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    // "sNp" in any letter case, N in decimal digits.
    if (extension.size() < 3 || (extension.front() | 0x20) != 's' ||
        (extension.back() | 0x20) != 'p')
        return std::nullopt;
    const std::string_view digits = extension.substr(1, extension.size() - 2);
    int ports = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ports);
    if (ec != std::errc() || end != digits.data() + digits.size() || ports <= 2)
        return std::nullopt;
    return "the file is named as one of " + std::to_string(ports) + " ports (\"." +
           PrintableText(extension) + "\"); only files of " + kLoadablePorts;
}

std::string TooManyRowsText(int limit) {
    const std::string n = std::to_string(limit);
    return "The file has more than " + n + " data rows; at most " + n + " can be loaded";
}

std::string TouchstoneTextFailure(std::string_view text, std::string description) {
    // Every other byte of a UTF-16 text is zero: it is refused as such.
    if (IsUtf16Line(text.substr(0, text.find_first_of("\r\n")))) return description;
    std::string zeros = ZeroBytesReason(text);
    return zeros.empty() ? description : zeros;
}

namespace {

// Whether the exponent [e, end) (after its mark) is one sign at most and then
// digits only.
bool WellFormedExponent(const char* e, const char* const end) {
    if (e != end && (*e == '+' || *e == '-')) ++e;
    if (e == end) return false;
    for (; e != end; ++e)
        if (!plain::IsDigit(*e)) return false;
    return true;
}

// Whether a number out of the double range, its digits [q, mark) and its
// exponent (if any) after mark up to end, is too large rather than too small:
// whether it is at least 1, from the place of its first digit other than 0
// moved by its exponent. A digit's place is worth `exponentPerPlace` of the
// exponent: 1 for decimals (powers of ten), 4 for hex (powers of two).
bool TooLarge(const char* q, const char* const mark, const char* const end, int exponentPerPlace) {
    // Integer digits from the first one other than 0, and zeros after the point before it.
    std::int64_t whole = 0, leadingZeros = 0;
    bool point = false, any = false;
    for (; q != mark; ++q) {
        if (*q == '.') {
            point = true;
        } else if (any || *q != '0') {
            any = true;
            if (!point) ++whole;
        } else if (point) {
            ++leadingZeros;
        }
    }
    if (!any) return false;
    // Held far beyond any double's exponent: the sign of the sum is all that counts.
    constexpr std::int64_t kFar = 1'000'000'000'000;
    std::int64_t exponent = 0;
    const char* e = mark == end ? end : mark + 1;
    const bool negative = e != end && *e == '-';
    if (e != end && (*e == '+' || *e == '-')) ++e;
    for (; e != end && exponent < kFar; ++e)
        exponent = exponent * 10 + (*e - '0');
    const std::int64_t place = whole > 0 ? whole - 1 : -(leadingZeros + 1);
    return place * exponentPerPlace + (negative ? -exponent : exponent) >= 0;
}

// Reads the number that starts at p (no blanks before it) and moves p past
// it; false when no number starts there, or it is infinite, NaN or beyond the
// double range. What follows the number is the caller's to check.
bool ReadNumberAt(const char*& p, const char* const end, double& value) {
    const char* q = p;
    bool negative = false;
    if (q != end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    // from_chars takes neither a sign before its digits nor a "0x" prefix.
    if (q == end || *q == '+' || *q == '-') return false;
    auto format = std::chars_format::general;
    if (end - q > 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
        q += 2;
        format = std::chars_format::hex;
        if (*q == '+' || *q == '-') return false;
    } else {
        // Nearly every number of a file is a short plain decimal: read in place,
        // it has the value from_chars gives it (both round correctly).
        double plainValue = 0;
        if (plain::ReadPlainDecimal(q, end, plainValue)) {
            value = negative ? -plainValue : plainValue;
            p = q;
            return true;
        }
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(q, end, v, format);
    const bool hex = format == std::chars_format::hex;
    const char* mark = q;
    while (mark != ptr && (*mark | 0x20) != (hex ? 'p' : 'e'))
        ++mark;
    // The hex reading takes "p+-3" as the exponent -3.
    if (mark != ptr && !WellFormedExponent(mark + 1, ptr)) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as zero, as C's reading gives it; too large is
        // refused, wherever its digits stand against the point.
        if (TooLarge(q, mark, ptr, hex ? 4 : 1)) return false;
        v = 0;
    } else if (ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    value = negative ? -v : v;
    p = ptr;
    return true;
}

} // namespace

std::optional<double> ParseTouchstoneNumber(std::string_view item) {
    const char* p = item.data();
    const char* const end = p + item.size();
    double v = 0;
    if (!ReadNumberAt(p, end, v) || p != end) return std::nullopt;
    return v;
}

std::optional<std::string> ParseTouchstoneOptions(std::string_view line, TouchstoneOptions& out) {
    TouchstoneOptions o;
    std::string_view rest = Content(line);
    if (rest.empty() || rest.front() != '#') return "no option line";
    rest.remove_prefix(1);
    for (std::string_view item = NextItem(rest); !item.empty(); item = NextItem(rest)) {
        if (const TouchstoneUnit* unit = UnitNamed(item)) {
            o.scale = unit->hz;
        } else if (EqualNoCase(item, "MA")) {
            o.format = TouchstoneFormat::MA;
        } else if (EqualNoCase(item, "DB")) {
            o.format = TouchstoneFormat::DB;
        } else if (EqualNoCase(item, "RI")) {
            o.format = TouchstoneFormat::RI;
        } else if (item.size() == 1 && std::strchr("SYZHGsyzhg", item[0]) != nullptr) {
            o.parameter = item[0] >= 'a' ? char(item[0] - 32) : item[0];
        } else if (EqualNoCase(item, "R")) {
            const std::string_view value = NextItem(rest);
            const std::optional<double> z = ParseTouchstoneNumber(value);
            if (!z || !(*z > 0))
                return "reference impedance " + Quoted(value) + " in the option line";
            o.impedance = *z;
        } else {
            return "unknown option " + Quoted(item) + UnitsNote(item);
        }
    }
    out = o;
    return std::nullopt;
}

// ---- Other parameters -----------------------------------------------------

bool ToScattering(char parameter, int ports, double* values) {
    using C = std::complex<double>;
    if (parameter == 'S') return true;
    C out[4];
    if (ports == 1) {
        const C n(values[0], values[1]);
        if (parameter == 'Z')
            out[0] = (n - 1.0) / (n + 1.0);
        else if (parameter == 'Y')
            out[0] = (1.0 - n) / (1.0 + n);
        else
            return false;
    } else {
        // File order 11, 21, 12, 22.
        const C a(values[0], values[1]), c(values[2], values[3]), b(values[4], values[5]),
            d(values[6], values[7]);
        C s11, s21, s12, s22, delta;
        switch (parameter) {
        case 'Z': // S = (z - I)(z + I)^-1
            delta = (a + 1.0) * (d + 1.0) - b * c;
            s11 = (a - 1.0) * (d + 1.0) - b * c;
            s12 = 2.0 * b;
            s21 = 2.0 * c;
            s22 = (a + 1.0) * (d - 1.0) - b * c;
            break;
        case 'Y': // S = (I - y)(I + y)^-1
            delta = (1.0 + a) * (1.0 + d) - b * c;
            s11 = (1.0 - a) * (1.0 + d) + b * c;
            s12 = -2.0 * b;
            s21 = -2.0 * c;
            s22 = (1.0 + a) * (1.0 - d) + b * c;
            break;
        case 'H':
            delta = (a + 1.0) * (d + 1.0) - b * c;
            s11 = (a - 1.0) * (d + 1.0) - b * c;
            s12 = 2.0 * b;
            s21 = -2.0 * c;
            s22 = (1.0 + a) * (1.0 - d) + b * c;
            break;
        case 'G':
            delta = (1.0 + a) * (1.0 + d) - b * c;
            s11 = (1.0 - a) * (1.0 + d) + b * c;
            s12 = -2.0 * b;
            s21 = 2.0 * c;
            s22 = (1.0 + a) * (d - 1.0) - b * c;
            break;
        default:
            return false;
        }
        if (delta == 0.0) return false;
        out[0] = s11 / delta;
        out[1] = s21 / delta;
        out[2] = s12 / delta;
        out[3] = s22 / delta;
    }
    for (int p = 0; p < ports * ports; ++p)
        if (!std::isfinite(out[p].real()) || !std::isfinite(out[p].imag())) return false;
    for (int p = 0; p < ports * ports; ++p) {
        values[2 * p] = out[p].real();
        values[2 * p + 1] = out[p].imag();
    }
    return true;
}

// ---- Lines -----------------------------------------------------------------

bool TextLines::Refill() {
    if (eof_ || file_ == nullptr) return false;
    // Keep what is left of the last block at the front, then read the next
    // block after it. The buffer grows only for a line longer than a block.
    const std::size_t kept = data_.size();
    if (kept > 0 && data_.data() != buffer_.data())
        std::memmove(buffer_.data(), data_.data(), kept);
    if (buffer_.size() < kept + kBlock) buffer_.resize(kept + kBlock);
    const std::size_t got = std::fread(buffer_.data() + kept, 1, kBlock, file_);
    data_ = std::string_view(buffer_.data(), kept + got);
    lf_ = nullptr;
    if (got < kBlock) {
        eof_ = true;
        if (std::ferror(file_) != 0) readError_ = errno != 0 ? errno : EIO;
    }
    return got > 0;
}

bool TextLines::Next(std::string_view& line) {
    for (;;) {
        if (skipLf_ && !data_.empty()) {
            if (data_.front() == '\n') data_.remove_prefix(1);
            skipLf_ = false;
        }
        const char* const begin = data_.data();
        const char* const end = begin + data_.size();
        // The next LF is remembered (or that there is none before `end`), so
        // that a file of CR line ends is not searched for LF line by line.
        if (lf_ == nullptr || lf_ < begin) {
            const void* found = data_.empty() ? nullptr : std::memchr(begin, '\n', data_.size());
            lf_ = found != nullptr ? static_cast<const char*>(found) : end;
        }
        const void* cr =
            lf_ == begin ? nullptr : std::memchr(begin, '\r', std::size_t(lf_ - begin));
        const char* const stop = cr != nullptr ? static_cast<const char*>(cr) : lf_;
        // The whole lines read before a failed read still count; what
        // follows the last of them is not known to be a whole line.
        if (stop == end && readError_ != 0) return false;
        if (stop < end || (eof_ && !data_.empty())) {
            line = std::string_view(begin, std::size_t(stop - begin));
            if (stop < end) {
                skipLf_ = *stop == '\r';
                data_.remove_prefix(std::size_t(stop - begin) + 1);
            } else {
                data_ = {};
                lf_ = nullptr;
            }
            ++lineNumber_;
            return true;
        }
        if (data_.size() > kMaxLine) {
            readError_ = EFBIG;
            return false;
        }
        if (!Refill()) {
            if (readError_ != 0 || data_.empty()) return false;
        }
    }
}

// ---- Scanner -----------------------------------------------------------------

namespace {

// A data line's frequency as written: its first item.
std::string_view FrequencyItem(std::string_view content) {
    return NextItem(content);
}

} // namespace

bool TouchstoneScanner::Fail(std::string description) {
    if (error_.empty()) error_ = std::move(description);
    ended_ = true;
    return false;
}

bool TouchstoneScanner::PortsFailed(long values) {
    const int ports = PortsOfValues(values);
    if (ports == 0) return false;
    ports_ = ports;
    Fail("the file holds " + std::to_string(ports) + " ports (" + std::to_string(values) +
         " values for each frequency, from " + LineText(firstLine_) + "); only files of " +
         kLoadablePorts);
    return true;
}

bool TouchstoneScanner::SplitRowFailed(long line, long numbers, std::size_t from, int lines) {
    // Touchstone 1 keeps a two-port's frequency and eight values on one line;
    // only the rows of three ports or more go on over lines.
    constexpr long kTwoPortRowNumbers = 9;
    if (lines == 0) {
        long total = numbers;
        for (std::size_t k = from; k < usable_ && total < kTwoPortRowNumbers; ++k, ++lines)
            total += readings_[k].count + 1;
        if (total != kTwoPortRowNumbers || lines == 0) return false;
    }
    Fail(LineText(line) +
         (numbers == 1 ? std::string(" holds its frequency alone")
                       : " has " + std::to_string(numbers) + " numbers") +
         ", its row going on over the " +
         (lines == 1 ? std::string("next line") : "next " + std::to_string(lines) + " lines") +
         ": a two-port row holds its frequency and eight numbers on one line");
    return true;
}

bool TouchstoneScanner::LineFailed() {
    readError_ = lines_.ReadError();
    if (lines_.ReadError() == EFBIG)
        return Fail(LineText(lines_.LineNumber() + 1) + " is too long");
    if (lines_.ReadError() != 0) return Fail(std::strerror(lines_.ReadError()));
    return false;
}

bool TouchstoneScanner::ReadOptionLine() {
    std::string_view line;
    while (lines_.Next(line)) {
        // Editors and tools of Windows may begin a UTF-8 text with its byte
        // order mark, which is no part of the first line; a text of 16-bit
        // characters, with its mark or without, has every other byte zero and
        // is no Touchstone text.
        if (lines_.LineNumber() == 1) {
            if (const std::size_t mark = ByteOrderMarkSize(line); mark > 0)
                line.remove_prefix(mark);
            else if (IsUtf16Line(line))
                return Fail("the file is UTF-16 text");
        }
        const std::string_view content = Content(line);
        // Touchstone 2 opens with its version, before the option line.
        if (const std::optional<std::string> version = VersionKeyword(content))
            return Fail("the file is Touchstone " + *version + " (" + Quoted(content) + ", " +
                        LineText(lines_.LineNumber()) + "); only Touchstone 1 files of " +
                        kLoadablePorts);
        if (content.empty() || content.front() != '#') continue;
        if (const auto failure = ParseTouchstoneOptions(content, options_))
            return Fail(*failure + " (" + LineText(lines_.LineNumber()) + ")");
        return true;
    }
    if (LineFailed()) return false;
    return Fail("no option line (\"#\") before the end of the file");
}

bool TouchstoneScanner::ReadLine(std::string_view content, long number, double scale,
                                 TouchstoneRow& row, std::string& failure) {
    auto fail = [&](std::string description) {
        failure = std::move(description);
        return false;
    };
    // Items are read where they stand: a number must end at a blank or at
    // the end of the line.
    const char* p = content.data();
    const char* const end = p + content.size();
    auto readItem = [&](double& v) {
        const char* start = p;
        if (ReadNumberAt(p, end, v) && (p == end || IsBlank(*p))) return true;
        p = start;
        return false;
    };
    auto itemAt = [&] {
        std::string_view left(p, std::size_t(end - p));
        return NextItem(left);
    };
    auto skipBlanks = [&] {
        while (p != end && IsBlank(*p))
            ++p;
    };
    row = TouchstoneRow{};
    double f = 0;
    if (!readItem(f))
        return fail(Quoted(itemAt()) + " is not a frequency (" + LineText(number) + ")");
    const double hz = f * scale;
    if (!(std::fabs(hz) <= kFloatMax))
        return fail("frequency " + Quoted(FrequencyItem(content)) + " out of range (" +
                    LineText(number) + ")");
    row.frequency = hz;
    row.line = number;
    for (skipBlanks(); p != end; skipBlanks()) {
        double v = 0;
        const char* const start = p;
        if (!readItem(v))
            return fail(Quoted(itemAt()) + " is not a number (" + LineText(number) + ")");
        if (!(std::fabs(v) <= kFloatMax))
            return fail(Quoted(std::string_view(start, std::size_t(p - start))) +
                        " out of range (" + LineText(number) + ")");
        if (row.count < TouchstoneRow::kMaxValues) row.values[std::size_t(row.count)] = v;
        ++row.count;
    }
    return true;
}

void TouchstoneScanner::ReadBatch() {
    text_.clear();
    batch_.clear();
    next_ = 0;
    usable_ = 0;

    // The data lines, taken on this thread: a line without data (blank, a
    // comment, a later option line) costs no more than taking it. Which it
    // is shows at its first character that is not a blank.
    std::string_view line;
    while (batch_.size() < kBatchLines && text_.size() < kBatchBytes) {
        if (!lines_.Next(line)) {
            linesEnded_ = true;
            break;
        }
        std::size_t first = 0;
        while (first < line.size() && IsBlank(line[first]))
            ++first;
        if (first == line.size() || line[first] == '!' || line[first] == '#') continue;
        batch_.push_back({text_.size(), line.size(), lines_.LineNumber()});
        text_.insert(text_.end(), line.begin(), line.end());
    }

    // Then their numbers: those of a large batch in parts side by side, each
    // part a run of lines that ends at its first failure. A part waits on
    // nothing: it reads its own lines into its own rows.
    const std::size_t count = batch_.size();
    if (readings_.size() < count) readings_.resize(count);
    struct PartEnd {
        bool failed = false;
        std::size_t at = 0; // the failed line
        std::string failure;
        std::exception_ptr thrown; // out of memory while describing a failure
    };
    std::vector<PartEnd> ends((count + kPartLines - 1) / kPartLines);
    const double scale = options_.scale;
    const bool twoPortFile = shortLines_ == ShortLines::TwoPortFile;
    auto part = [&](int k) {
        PartEnd& partEnd = ends[std::size_t(k)];
        const std::size_t to = std::min(count, std::size_t(k + 1) * kPartLines);
        std::size_t i = std::size_t(k) * kPartLines;
        try {
            for (; i < to; ++i) {
                const BatchLine& at = batch_[i];
                const std::string_view line(text_.data() + at.offset, at.size);
                // A number alone is no one-port row misread: a frequency
                // whose values went on to the next line, refused for that.
                if (twoPortFile && FewSingleBlankItems(line) &&
                    Content(line).find_first_of(" \t") != std::string_view::npos) {
                    partEnd.failure = Quoted(Content(line)) +
                                      ": a row of three items or fewer apart by single blanks, "
                                      "which a two-port (.s2p) file does not hold (" +
                                      LineText(at.number) + ")";
                    break;
                }
                if (!ReadLine(Content(line), at.number, scale, readings_[i], partEnd.failure))
                    break;
            }
        } catch (...) {
            partEnd.thrown = std::current_exception();
        }
        partEnd.failed = i < to;
        partEnd.at = i;
    };
    FileCrew().Run(int(ends.size()), part, count >= kParallelLines ? kMaxCrewThreads : 1);

    // The rows before the batch's first failure are handed out, then the failure.
    usable_ = count;
    for (PartEnd& partEnd : ends)
        if (partEnd.failed) {
            usable_ = partEnd.at;
            batchFailed_ = true;
            failure_ = std::move(partEnd.failure);
            thrown_ = partEnd.thrown;
            break;
        }
}

bool TouchstoneScanner::NextRow(TouchstoneRow& row) {
    if (ended_) return false;
    while (next_ == usable_) {
        if (batchFailed_) {
            ended_ = true;
            if (thrown_) std::rethrow_exception(thrown_);
            return Fail(std::move(failure_));
        }
        if (linesEnded_) {
            ended_ = true;
            if (rows_ == 1 && PortsFailed(firstCount_)) return false;
            return LineFailed();
        }
        ReadBatch();
    }
    const BatchLine& line = batch_[next_];
    row = readings_[next_++];
    const long at = row.line;
    // The values of the first frequency: the first row's, and, where the line
    // after it holds no frequency (an even number of items: a row holds a
    // frequency and value pairs), those of the lines up to the next row. A
    // file of three ports or more writes them so, a line for each row of its
    // matrix (four pairs a line at most); a file of one or two ports never.
    if (rows_ == 1) {
        long values = firstCount_;
        int continued = 0; // lines after the first row's without a frequency
        if (row.count % 2 == 1) {
            values += row.count + 1;
            ++continued;
            for (std::size_t k = next_; k < usable_ && readings_[k].count % 2 == 1; ++k) {
                values += readings_[k].count + 1;
                ++continued;
            }
        }
        if (PortsFailed(values)) return false;
        // A two-port's eight values run over lines as the rows of a larger
        // matrix do, the next line's first number no frequency; or parted
        // after an odd value, or after the frequency, so that the next line
        // reads as a row of its own. No whole row of any file holds an odd
        // number of values, or none.
        constexpr long kTwoPortRowValues = 8;
        if (continued > 0 && values == kTwoPortRowValues)
            return !SplitRowFailed(firstLine_, firstCount_ + 1, next_ - 1, continued);
        if ((firstCount_ % 2 == 1 || firstCount_ == 0) &&
            SplitRowFailed(firstLine_, firstCount_ + 1, next_ - 1))
            return false;
    }

    const float stored = static_cast<float>(row.frequency);
    if (rows_ > 0 && !(stored > lastFrequency_)) {
        // Noise parameters follow a two-port's data from a frequency not
        // above its last: minimum noise figure, optimum reflection
        // (magnitude, angle) and noise resistance, four values a row.
        constexpr int kTwoPortValues = 8, kNoiseValues = 4;
        if (firstCount_ == kTwoPortValues &&
            (stored < lastFrequency_ || row.count == kNoiseValues)) {
            noise_ = true;
            ended_ = true;
            return false;
        }
        repeated_ = stored == lastFrequency_;
        const std::string_view content = Content({text_.data() + line.offset, line.size});
        return Fail("frequency " + Quoted(FrequencyItem(content)) +
                    " does not rise above the row before (" + LineText(at) + ")");
    }
    // A later two-port row parted over lines.
    constexpr int kTwoPortCount = 8;
    if (rows_ > 0 && row.count != firstCount_ && firstCount_ == kTwoPortCount &&
        SplitRowFailed(at, row.count + 1, next_))
        return false;
    if (rows_ > 0 && row.count != firstCount_)
        return Fail(std::to_string(row.count) + " values where the first row has " +
                    std::to_string(firstCount_) + " (" + LineText(at) + ")");
    if (rows_ == 0) {
        firstCount_ = row.count;
        firstLine_ = at;
    }
    lastFrequency_ = stored;
    ++rows_;
    return true;
}

WorkCrew& FileCrew() {
    thread_local WorkCrew crew;
    return crew;
}

} // namespace vesk
