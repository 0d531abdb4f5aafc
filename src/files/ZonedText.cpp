#include "files/ZonedText.h"

#include "core/NumberText.h"

#include <cmath>
#include <cstdint>

namespace vesk {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22; // 10^22 is the largest power of ten a double holds exactly

// y rounded half away from zero to a whole number, or false when y lies so
// near a half that the decimal text Format rounds from (`digits` significant
// digits of the value) could fall on the other side of it.
bool RoundClearOfTie(double y, int digits, std::uint64_t& r) {
    // Rounding a value to `digits` significant digits moves it by at most
    // half a unit of its last digit; y's own rounding error is far below.
    const double margin = y * (digits >= 15 ? 2e-14 : 2e-6) + 1e-9;
    const double whole = std::floor(y);
    const double fraction = y - whole;
    if (std::fabs(fraction - 0.5) <= margin) return false;
    r = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    return true;
}

// Writes the `count` lowest decimal digits of v, leading zeros included.
char* PutDigits(std::uint64_t v, int count, char* at) {
    for (int i = count - 1; i >= 0; --i) {
        at[i] = char('0' + v % 10);
        v /= 10;
    }
    return at + count;
}

int DigitCount(std::uint64_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// The decimals of `frac` (maxFrac of them) with zeros beyond minFrac dropped.
char* PutFraction(std::uint64_t frac, int minFrac, int maxFrac, char* at) {
    int shown = maxFrac;
    while (shown > minFrac && frac % 10 == 0) {
        frac /= 10;
        --shown;
    }
    return PutDigits(frac, shown, at);
}

} // namespace

FilePattern::FilePattern(std::string_view pattern) : pattern_(pattern) {
    // Placeholders before the point, the point, placeholders after it, and
    // for the scientific form "E-" and exponent placeholders; nothing else.
    std::size_t i = 0;
    int intZeros = 0, intCount = 0;
    bool seenZero = false;
    for (; i < pattern.size() && (pattern[i] == '#' || pattern[i] == '0'); ++i) {
        if (pattern[i] == '0') seenZero = true;
        if (seenZero) ++intZeros;
        ++intCount;
        if (pattern[i] == '#' && seenZero) return; // "0#" is left to Format
    }
    if (i >= pattern.size() || pattern[i] != '.') return;
    ++i;
    int fracZeros = 0, fracCount = 0;
    bool seenHash = false;
    for (; i < pattern.size() && (pattern[i] == '#' || pattern[i] == '0'); ++i) {
        if (pattern[i] == '#') seenHash = true;
        if (pattern[i] == '0') {
            if (seenHash) return; // "#0" after the point is left to Format
            ++fracZeros;
        }
        ++fracCount;
    }
    minFrac_ = fracZeros;
    maxFrac_ = fracCount;
    if (i == pattern.size()) {
        minInt_ = intZeros;
        quick_ = intCount > 0;
        return;
    }
    // Scientific: exactly one "0" before the point, then "E-" (no "E+").
    if (intCount != 1 || intZeros != 1 || pattern.substr(i, 2) != "E-") return;
    i += 2;
    int expZeros = 0;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '0')
            ++expZeros;
        else if (pattern[i] != '#')
            return;
    }
    minExp_ = expZeros > 0 ? expZeros : 1;
    scientific_ = true;
    quick_ = true;
}

void FilePattern::AppendSlow(double v, int digits, std::string& out) const {
    out += digits >= 15 ? Format(v, pattern_) : Format(static_cast<float>(v), pattern_);
}

void FilePattern::AppendValue(double v, int digits, std::string& out) const {
    const double a = std::fabs(v);
    if (!quick_ || !(a > 0) || !std::isfinite(a)) return AppendSlow(v, digits, out);
    // Sign, at most 15 digits, point and exponent fit with room to spare.
    char text[64];
    char* at = text;

    if (!scientific_) {
        if (maxFrac_ > kMaxExactPower) return AppendSlow(v, digits, out);
        const double y = a * kPow10[maxFrac_];
        // The rounded value must stay below the digits the text keeps.
        if (y >= kPow10[digits - 1]) return AppendSlow(v, digits, out);
        std::uint64_t r = 0;
        if (!RoundClearOfTie(y, digits, r)) return AppendSlow(v, digits, out);
        if (v < 0 && r != 0) *at++ = '-';
        const std::uint64_t scale = static_cast<std::uint64_t>(kPow10[maxFrac_]);
        const std::uint64_t whole = r / scale;
        const int wholeDigits = whole != 0 ? DigitCount(whole) : 0;
        at = PutDigits(whole, wholeDigits > minInt_ ? wholeDigits : minInt_, at);
        *at++ = '.';
        at = PutFraction(r % scale, minFrac_, maxFrac_, at);
        out.append(text, std::size_t(at - text));
        return;
    }

    // Scientific: `kept` significant digits, y scaled into [10^(kept-1), 10^kept).
    const int kept = 1 + maxFrac_;
    if (kept > digits) return AppendSlow(v, digits, out);
    int e = static_cast<int>(std::floor(std::log10(a)));
    double y = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int shift = kept - 1 - e;
        if (shift > kMaxExactPower || -shift > kMaxExactPower) return AppendSlow(v, digits, out);
        y = shift >= 0 ? a * kPow10[shift] : a / kPow10[-shift];
        if (y < kPow10[kept - 1])
            --e;
        else if (y >= kPow10[kept])
            ++e;
        else
            break;
    }
    if (y < kPow10[kept - 1] || y >= kPow10[kept]) return AppendSlow(v, digits, out);
    std::uint64_t r = 0;
    if (!RoundClearOfTie(y, digits, r)) return AppendSlow(v, digits, out);
    if (r >= static_cast<std::uint64_t>(kPow10[kept])) {
        r /= 10;
        ++e;
    }
    if (v < 0) *at++ = '-';
    const std::uint64_t lead = static_cast<std::uint64_t>(kPow10[kept - 1]);
    *at++ = char('0' + r / lead);
    *at++ = '.';
    at = PutFraction(r % lead, minFrac_, maxFrac_, at);
    *at++ = 'E';
    if (e < 0) *at++ = '-';
    const std::uint64_t magnitude = std::uint64_t(e < 0 ? -e : e);
    const int expDigits = DigitCount(magnitude);
    at = PutDigits(magnitude, expDigits > minExp_ ? expDigits : minExp_, at);
    out.append(text, std::size_t(at - text));
}

} // namespace vesk
