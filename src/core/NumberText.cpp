#include "core/NumberText.h"

#include "core/Errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vesk {

namespace {

constexpr int DoubleDigits = 15;
constexpr int SingleDigits = 7;

// A finite number as decimal digits: value = d1.d2d3... x 10^exponent.
// digits holds the significant digits without trailing zeros; empty is zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

void StripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) d.exponent = 0;
}

// v rounded to sigDigits significant digits (correctly rounded from the exact
// binary value by to_chars, which never looks at the locale).
Decimal ToDecimal(double v, int sigDigits) {
    Decimal d;
    if (v == 0) return d; // -0 is plain zero
    d.negative = v < 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                             sigDigits - 1);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t ePos = s.find('e');
    for (char c : s.substr(0, ePos))
        if (c != '.') d.digits += c;
    std::string_view expText = s.substr(ePos + 1);
    bool expNegative = !expText.empty() && expText.front() == '-';
    if (!expText.empty() && (expText.front() == '-' || expText.front() == '+'))
        expText.remove_prefix(1);
    int e = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), e);
    d.exponent = expNegative ? -e : e;
    StripTrailingZeros(d);
    return d;
}

Decimal IntegerDecimal(long long v) {
    Decimal d;
    if (v == 0) return d;
    d.negative = v < 0;
    // Magnitude in unsigned arithmetic so that the most negative value works.
    unsigned long long mag =
        d.negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    d.digits = std::to_string(mag);
    d.exponent = static_cast<int>(d.digits.size()) - 1;
    StripTrailingZeros(d);
    return d;
}

enum class Halves { AwayFromZero, ToEven };

// Keeps the first `keep` significant digits (keep may be zero or negative:
// the rounding place then lies above the first digit) and rounds the rest.
void RoundDigits(Decimal& d, int keep, Halves halves) {
    int n = static_cast<int>(d.digits.size());
    if (keep >= n) return;
    if (keep < 0) { // every digit is at least two places below the rounding place
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    char next = d.digits[static_cast<std::size_t>(keep)];
    bool more = n > keep + 1; // digits carry no trailing zeros
    bool up;
    if (next != '5' || more) {
        up = next >= '5';
    } else if (halves == Halves::AwayFromZero) {
        up = true;
    } else { // an exact half: up only when the kept last digit is odd
        up = keep > 0 && (d.digits[static_cast<std::size_t>(keep - 1)] - '0') % 2 == 1;
    }
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    StripTrailingZeros(d);
}

// The digit at decimal place p (p = 0 units, 1 tens, -1 tenths ...).
char DigitAt(const Decimal& d, int place) {
    int index = d.exponent - place;
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

std::string ExponentDigits(int e, std::size_t minDigits) {
    std::string s = std::to_string(e < 0 ? -e : e);
    if (s.size() < minDigits) s.insert(0, minDigits - s.size(), '0');
    return s;
}

// General notation of a rounded decimal; leadingZero false drops the zero
// before the point of a plain number below 1 in size (".3").
std::string GeneralText(const Decimal& d, int maxDigits, bool leadingZero) {
    if (d.digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    int e = d.exponent;
    if (e < -4 || e >= maxDigits) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        out += 'E';
        out += e < 0 ? '-' : '+';
        out += ExponentDigits(e, 2);
    } else if (e >= 0) {
        for (int place = e; place >= 0; --place)
            out += DigitAt(d, place);
        if (static_cast<int>(d.digits.size()) > e + 1) {
            out += '.';
            out.append(d.digits, static_cast<std::size_t>(e + 1));
        }
    } else {
        if (leadingZero) out += '0';
        out += '.';
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out += d.digits;
    }
    return out;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-Inf" : "Inf";
}

int ClampDigits(int maxDigits) {
    return std::clamp(maxDigits, 1, 17);
}

std::string General(double v, int maxDigits, bool leadingZero) {
    if (!std::isfinite(v)) return NonFinite(v);
    maxDigits = ClampDigits(maxDigits);
    return GeneralText(ToDecimal(v, maxDigits), maxDigits, leadingZero);
}

std::string StrFromGeneral(std::string s) {
    return s.front() == '-' ? s : " " + s;
}

// ---- Picture patterns ------------------------------------------------------

struct Pattern {
    std::string prefix;  // literal text before the number
    std::string intPart; // '0' and '#' placeholders before the point
    bool hasPoint = false;
    std::string fracPart; // placeholders after the point
    bool scientific = false;
    char expLetter = 'E';
    bool expPlus = false; // "E+": the sign is written for positive exponents too
    std::string expPart;  // placeholders of the exponent
    std::string suffix;   // literal text after the number
    bool hasNumber = false;
};

bool IsPlaceholder(char c) {
    return c == '0' || c == '#';
}

// Copies one literal element (a plain character, a backslash escape or a
// double-quoted run) starting at i and returns the index after it.
std::size_t TakeLiteral(std::string_view p, std::size_t i, std::string& out) {
    if (p[i] == '\\') {
        if (i + 1 < p.size()) out += p[i + 1];
        return i + 2;
    }
    if (p[i] == '"') {
        std::size_t close = p.find('"', i + 1);
        if (close == std::string_view::npos) close = p.size();
        out.append(p.substr(i + 1, close - i - 1));
        return close + 1;
    }
    out += p[i];
    return i + 1;
}

Pattern ParsePattern(std::string_view p) {
    Pattern pat;
    std::size_t i = 0;
    while (i < p.size() && !IsPlaceholder(p[i]) && p[i] != '.')
        i = TakeLiteral(p, i, pat.prefix);
    if (i < p.size()) pat.hasNumber = true;
    while (i < p.size() && (IsPlaceholder(p[i]) || (p[i] == ',' && !pat.intPart.empty()))) {
        if (p[i] != ',') pat.intPart += p[i];
        ++i;
    }
    if (i < p.size() && p[i] == '.') {
        pat.hasPoint = true;
        ++i;
        while (i < p.size() && IsPlaceholder(p[i]))
            pat.fracPart += p[i++];
    }
    if (i + 1 < p.size() && (p[i] == 'E' || p[i] == 'e') && (p[i + 1] == '+' || p[i + 1] == '-')) {
        pat.scientific = true;
        pat.expLetter = p[i];
        pat.expPlus = p[i + 1] == '+';
        i += 2;
        while (i < p.size() && IsPlaceholder(p[i]))
            pat.expPart += p[i++];
    }
    while (i < p.size())
        i = TakeLiteral(p, i, pat.suffix);
    return pat;
}

// Fraction digits for places -1 .. -maxFrac, "#" places dropped when zero.
std::string Fraction(const Decimal& d, const std::string& fracPart) {
    std::string frac;
    for (int k = 1; k <= static_cast<int>(fracPart.size()); ++k)
        frac += DigitAt(d, -k);
    std::size_t lastZero = fracPart.find_last_of('0');
    std::size_t minFrac = lastZero == std::string::npos ? 0 : lastZero + 1;
    while (frac.size() > minFrac && frac.back() == '0')
        frac.pop_back();
    return frac;
}

std::string FormatDecimal(Decimal d, std::string_view patternText, int generalDigits) {
    if (patternText.empty()) return GeneralText(d, generalDigits, true);
    Pattern pat = ParsePattern(patternText);
    if (!pat.hasNumber) return pat.prefix + pat.suffix;

    std::string number;
    if (!pat.scientific) {
        int maxFrac = static_cast<int>(pat.fracPart.size());
        if (!d.digits.empty()) RoundDigits(d, d.exponent + 1 + maxFrac, Halves::AwayFromZero);
        std::string intDigits; // no leading zeros: zero has none at all
        if (!d.digits.empty())
            for (int place = d.exponent; place >= 0; --place)
                intDigits += DigitAt(d, place);
        std::size_t firstZero = pat.intPart.find('0');
        std::size_t minInt = firstZero == std::string::npos ? 0 : pat.intPart.size() - firstZero;
        if (intDigits.size() < minInt) intDigits.insert(0, minInt - intDigits.size(), '0');
        number = intDigits;
        if (pat.hasPoint) number += '.' + Fraction(d, pat.fracPart);
    } else {
        int intDigitCount =
            std::max(1, static_cast<int>(std::count(pat.intPart.begin(), pat.intPart.end(), '0')));
        int maxFrac = static_cast<int>(pat.fracPart.size());
        int exponent = 0;
        if (!d.digits.empty()) {
            RoundDigits(d, intDigitCount + maxFrac, Halves::AwayFromZero);
            exponent = d.exponent - (intDigitCount - 1);
            d.exponent = intDigitCount - 1; // the mantissa, exponent carried separately
        }
        for (int place = intDigitCount - 1; place >= 0; --place)
            number += DigitAt(d, place);
        if (pat.hasPoint) number += '.' + Fraction(d, pat.fracPart);
        number += pat.expLetter;
        if (exponent < 0)
            number += '-';
        else if (pat.expPlus)
            number += '+';
        auto minExp =
            static_cast<std::size_t>(std::count(pat.expPart.begin(), pat.expPart.end(), '0'));
        number += ExponentDigits(exponent, std::max<std::size_t>(1, minExp));
    }
    // Rounded to nothing but zeros, a tiny negative value shows no sign.
    bool negative = d.negative && !d.digits.empty();
    return pat.prefix + (negative ? "-" : "") + number + pat.suffix;
}

// ---- Reading ---------------------------------------------------------------

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest beginning of s (blanks already removed) that is a
// decimal number; 0 when there is none.
std::size_t LeadingNumberLength(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return 0;
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            end = j;
        }
    }
    return end;
}

// Converts a text that LeadingNumberLength accepted whole. Out of the double
// range: +/-infinity when too large, 0 when too small.
double ConvertNumber(std::string_view s) {
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    double value = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the place of the first
        // significant digit and the written exponent.
        std::size_t point = s.find('.');
        std::size_t mantEnd = s.find_first_of("eE");
        if (mantEnd == std::string_view::npos) mantEnd = s.size();
        if (point == std::string_view::npos || point > mantEnd) point = mantEnd;
        long long lead = 0;
        bool found = false;
        for (std::size_t k = 0; k < mantEnd && !found; ++k) {
            if (s[k] >= '1' && s[k] <= '9') {
                found = true;
                lead = k < point ? static_cast<long long>(point - k) - 1
                                 : -static_cast<long long>(k - point);
            }
        }
        long long exp = 0;
        if (mantEnd < s.size()) {
            std::size_t k = mantEnd + 1;
            bool expNegative = s[k] == '-';
            if (s[k] == '+' || s[k] == '-') ++k;
            for (; k < s.size(); ++k)
                exp = std::min<long long>(exp * 10 + (s[k] - '0'), 1000000);
            if (expNegative) exp = -exp;
        }
        value = found && lead + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Nearest integer, halves to even, on the exact binary value.
double NearestEven(double x) {
    double lower = std::floor(x);
    double diff = x - lower; // exact for every double
    if (diff > 0.5) return lower + 1;
    if (diff < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

Decimal RoundedDecimal(double x, int decimals, int sigDigits, bool& changed) {
    Decimal d = ToDecimal(x, sigDigits);
    changed = false;
    if (d.digits.empty()) return d;
    int keep = d.exponent + 1 + decimals;
    if (keep >= static_cast<int>(d.digits.size())) return d;
    changed = true;
    RoundDigits(d, keep, Halves::ToEven);
    return d;
}

template <typename F> F DecimalValue(const Decimal& d) {
    if (d.digits.empty()) return F(0);
    // digits x 10^(exponent - digits + 1), e.g. "235" and exponent 0 -> 235e-2
    std::string text =
        d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
    F value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return d.negative ? -value : value;
}

} // namespace

// ---- detail ------------------------------------------------------------------

namespace detail {

std::string GeneralInteger(long long v) {
    return std::to_string(v);
}

std::string FormatInteger(long long v, std::string_view pattern) {
    return FormatDecimal(IntegerDecimal(v), pattern, 19);
}

} // namespace detail

// ---- Numbers without a pattern ---------------------------------------------

std::string GeneralNumber(double v, int maxDigits) {
    return General(v, maxDigits, true);
}

std::string GeneralNumber(float v) {
    return General(v, SingleDigits, true);
}

std::string StrNumber(double v, int maxDigits) {
    return StrFromGeneral(General(v, maxDigits, false));
}

std::string StrNumber(float v) {
    return StrFromGeneral(General(v, SingleDigits, false));
}

std::string PrintNumber(double v, int maxDigits) {
    return StrNumber(v, maxDigits) + " ";
}

std::string PrintNumber(float v) {
    return StrNumber(v) + " ";
}

// ---- Picture patterns ------------------------------------------------------

std::string Format(double value, std::string_view pattern) {
    if (!std::isfinite(value)) return NonFinite(value);
    return FormatDecimal(ToDecimal(value, DoubleDigits), pattern, DoubleDigits);
}

std::string Format(float value, std::string_view pattern) {
    if (!std::isfinite(value)) return NonFinite(value);
    return FormatDecimal(ToDecimal(value, SingleDigits), pattern, SingleDigits);
}

// ---- Reading numbers -------------------------------------------------------

double Val(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (!IsBlank(c)) compact += c;
    std::size_t length = LeadingNumberLength(compact);
    if (length == 0) return 0;
    return ConvertNumber(std::string_view(compact).substr(0, length));
}

std::optional<double> ParseNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty() || LeadingNumberLength(text) != text.size()) return std::nullopt;
    double value = ConvertNumber(text);
    if (std::isinf(value)) return std::nullopt;
    return value;
}

// ---- Rounding --------------------------------------------------------------

double RoundHalfEven(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    bool changed = false;
    Decimal d = RoundedDecimal(x, decimals, DoubleDigits, changed);
    return changed ? DecimalValue<double>(d) : x;
}

float RoundHalfEven(float x, int decimals) {
    if (!std::isfinite(x)) return x;
    bool changed = false;
    Decimal d = RoundedDecimal(x, decimals, SingleDigits, changed);
    return changed ? DecimalValue<float>(d) : x;
}

std::int16_t CInt(double x) {
    double r = std::isnan(x) ? x : NearestEven(x);
    if (!(r >= -32768.0 && r <= 32767.0)) throw RuntimeError::Overflow("CInt");
    return static_cast<std::int16_t>(r);
}

std::int32_t CLng(double x) {
    double r = std::isnan(x) ? x : NearestEven(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw RuntimeError::Overflow("CLng");
    return static_cast<std::int32_t>(r);
}

double Int(double x) {
    return std::floor(x);
}

double Fix(double x) {
    return std::trunc(x);
}

std::string_view Utf8Prefix(std::string_view text, std::size_t most) {
    std::size_t size = std::min(text.size(), most);
    // A continuation byte (10xxxxxx) at the cut belongs to the character before it.
    if (size < text.size())
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
            --size;
    return text.substr(0, size);
}

std::string ListText(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

std::string PrintableText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (c < 0x20 || c > 0x7e) c = '?';
    return shown;
}

} // namespace vesk
