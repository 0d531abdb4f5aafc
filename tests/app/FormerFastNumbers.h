#pragma once

// The state files' number writer and reader as they stood before they were
// made faster, kept as the reference the present ones must match byte for
// byte and bit for bit.

#include "core/NumberText.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vesk::former {

// Powers of ten 1e-300 to 1e+300 as unevaluated sums hi + lo of two
// doubles, from their correctly rounded extended values: good to about one
// part in 1e19.
constexpr int kPowBias = 300;
struct PowerTable {
    std::array<double, 2 * kPowBias + 1> hi{}, lo{};
    PowerTable() {
        static_assert(std::numeric_limits<long double>::digits >= 64,
                      "the power table needs an extended long double");
        for (int i = 0; i <= 2 * kPowBias; ++i) {
            const long double p =
                std::strtold(("1e" + std::to_string(i - kPowBias)).c_str(), nullptr);
            hi[std::size_t(i)] = static_cast<double>(p);
            lo[std::size_t(i)] =
                static_cast<double>(p - static_cast<long double>(hi[std::size_t(i)]));
        }
    }
};

inline const PowerTable& Powers() {
    static const PowerTable table; // read-only once built
    return table;
}

constexpr std::uint64_t kTens[] = {1ULL,
                                   10ULL,
                                   100ULL,
                                   1000ULL,
                                   10000ULL,
                                   100000ULL,
                                   1000000ULL,
                                   10000000ULL,
                                   100000000ULL,
                                   1000000000ULL,
                                   10000000000ULL,
                                   100000000000ULL,
                                   1000000000000ULL,
                                   10000000000000ULL,
                                   100000000000000ULL,
                                   1000000000000000ULL,
                                   10000000000000000ULL};

// a * b exactly as hi + lo (Dekker), for operands well inside the range.
inline void TwoProduct(double a, double b, double& hi, double& lo) {
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    const double ta = kSplit * a, tb = kSplit * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// |v| rounded to `digits` significant digits as an integer n (10^(digits-1)
// <= n < 10^digits) and the decimal exponent e of its first digit. False
// when the value lies so close to a rounding midpoint that the product of
// about 19 digits cannot decide (about one value in 500), or outside
// 1e-280 to 1e280: those go the exact way.
inline bool RoundedDigits(double v, int digits, std::uint64_t& n, int& e) {
    const double a = std::fabs(v);
    if (!(a >= 1e-280 && a <= 1e280)) return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int binExp = int((bits >> 52) & 0x7FF) - 1022; // |v| in [2^(binExp-1), 2^binExp)
    const PowerTable& pw = Powers();
    // floor((binExp - 1) log10 2) is the decimal exponent or one below it;
    // the power table tells which (the checks after scaling catch a value
    // within an ulp of a power of ten).
    e = ((binExp - 1) * 78913) >> 18;
    if (a >= pw.hi[std::size_t(e + 1 + kPowBias)]) ++e;
    const double lo = double(kTens[digits - 1]), hi = double(kTens[digits]);
    double sh = 0, sl = 0;
    auto scale = [&] {
        const std::size_t i = std::size_t(digits - 1 - e + kPowBias);
        TwoProduct(a, pw.hi[i], sh, sl);
        sl += a * pw.lo[i];
    };
    scale();
    if (sh + sl >= hi) {
        ++e;
        scale();
    }
    if (sh + sl < lo) {
        --e;
        scale();
    }
    // sh is positive and below 2^63: truncation is its floor, and the
    // difference is exact.
    std::int64_t whole = static_cast<std::int64_t>(sh);
    double frac = (sh - static_cast<double>(whole)) + sl;
    while (frac < 0) {
        whole -= 1;
        frac += 1;
    }
    while (frac >= 1) {
        whole += 1;
        frac -= 1;
    }
    // At 15 digits the product is good to about 1e-4 of the last digit:
    // anything near a half goes the exact way.
    if (std::fabs(frac - 0.5) < 1e-3) return false;
    n = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
    if (n == kTens[digits]) {
        n = kTens[digits - 1];
        ++e;
    }
    return n >= kTens[digits - 1] && n < kTens[digits];
}

constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                          "25262728293031323334353637383940414243444546474849"
                          "50515253545556575859606162636465666768697071727374"
                          "75767778798081828384858687888990919293949596979899";

// The 16 decimal digits of n < 10^16, leading zeros included.
inline void WriteDigits16(char* out, std::uint64_t n) {
    std::uint32_t parts[2] = {static_cast<std::uint32_t>(n / 100000000u),
                              static_cast<std::uint32_t>(n % 100000000u)};
    for (int half = 0; half < 2; ++half) {
        std::uint32_t part = parts[half];
        char* p = out + 8 * half + 8;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t pair = part % 100;
            part /= 100;
            p -= 2;
            p[0] = kPairs[2 * pair];
            p[1] = kPairs[2 * pair + 1];
        }
    }
}

// Writes the exponent part "E+05", "E-324"; returns the end.
inline char* PutExponent(char* p, int e) {
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
    int m = e < 0 ? -e : e;
    if (m >= 100) {
        *p++ = char('0' + m / 100);
        m %= 100;
    }
    *p++ = kPairs[2 * m];
    *p++ = kPairs[2 * m + 1];
    return p;
}

inline char* PutGeneral(char* p, double v, int maxDigits) {
    if (v == 0) {
        *p++ = '0';
        return p;
    }
    std::uint64_t n = 0;
    int e = 0;
    if (!std::isfinite(v) || maxDigits < 1 || maxDigits > 15 ||
        !RoundedDigits(v, maxDigits, n, e)) {
        const std::string exact = GeneralNumber(v, maxDigits);
        std::memcpy(p, exact.data(), exact.size());
        return p + exact.size();
    }
    // 16 digits and room for the 16-byte copies below to read past them.
    char all[32];
    WriteDigits16(all, n);
    std::memset(all + 16, '0', 16);
    const char* digits = all + 16 - maxDigits;
    int len = maxDigits;
    while (len > 1 && digits[len - 1] == '0')
        --len;
    // The digits are copied 16 at a time: the room behind p takes the
    // overrun, and only `len` of them count.
    if (v < 0) *p++ = '-';
    if (e < -4 || e >= maxDigits) {
        p[0] = digits[0];
        p[1] = '.';
        std::memcpy(p + 2, digits + 1, 16 - 1);
        p += len > 1 ? len + 1 : 1;
        return PutExponent(p, e);
    }
    if (e >= 0) {
        // e < maxDigits: the integer part's digits are all in the buffer
        // (its zeros included).
        std::memcpy(p, digits, 16);
        p += e + 1;
        if (len > e + 1) {
            *p = '.';
            std::memcpy(p + 1, digits + e + 1, 16 - 1);
            p += len - e;
        }
        return p;
    }
    std::memcpy(p, "0.0000", 6);
    p += 1 - e;
    std::memcpy(p, digits, 16);
    return p + len;
}

inline char* WriteGeneralNumber(char* p, double v, int maxDigits) {
    return PutGeneral(p, v, maxDigits);
}

inline bool ParsePlainNumber(const char*& p, const char* end, double& value) {
    // The plain decimal form the writer uses, with at most 15 significant
    // digits and a decimal scale within 1e22: then the mantissa and the power
    // of ten are exact doubles and one division or product rounds correctly.
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    std::uint64_t mantissa = 0;
    int significant = 0, scale = 0;
    bool anyDigit = false;
    for (; q < end && unsigned(*q - '0') < 10; ++q) {
        anyDigit = true;
        if (mantissa == 0 && *q == '0') continue;
        mantissa = mantissa * 10 + std::uint64_t(*q - '0');
        if (++significant > 15) return false;
    }
    if (q < end && *q == '.') {
        for (++q; q < end && unsigned(*q - '0') < 10; ++q) {
            anyDigit = true;
            --scale;
            if (mantissa == 0 && *q == '0') continue;
            mantissa = mantissa * 10 + std::uint64_t(*q - '0');
            if (++significant > 15) return false;
        }
    }
    if (!anyDigit) return false;
    if (q < end && (*q == 'E' || *q == 'e')) {
        ++q;
        bool expNegative = false;
        if (q < end && (*q == '+' || *q == '-')) expNegative = *q++ == '-';
        if (q == end || unsigned(*q - '0') >= 10) return false;
        int exponent = 0;
        for (; q < end && unsigned(*q - '0') < 10; ++q) {
            exponent = exponent * 10 + (*q - '0');
            if (exponent > 400) return false;
        }
        scale += expNegative ? -exponent : exponent;
    }
    if (scale < -22 || scale > 22) return false;
    value = double(mantissa);
    value = scale < 0 ? value / kExact[-scale] : value * kExact[scale];
    if (negative) value = -value;
    p = q;
    return true;
}

} // namespace vesk::former
