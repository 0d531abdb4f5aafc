#pragma once

// Reading the plain decimal numbers that make up nearly all of the program's
// text files ("0.0123456789012345", "1.5E-07", "59997000") in place, without
// the general number reading: digits, an optional point and digits, an
// optional exponent. With at most 15 significant digits and a decimal scale
// within 1e22 the mantissa and the power of ten are exact doubles, so one
// division or product gives the correctly rounded value, the value any
// correct reading of the same text gives. Everything else is left to the
// caller's general reading.

#include <cstddef>
#include <cstdint>

namespace vesk::plain {

inline bool IsDigit(char c) {
    return unsigned(c - '0') < 10;
}

// Appends the run of digits at q (up to end) to m; answers how many there were.
inline std::ptrdiff_t TakeDigits(const char*& q, const char* end, std::uint64_t& m) {
    const char* const start = q;
    for (; q < end && IsDigit(*q); ++q)
        m = m * 10 + std::uint64_t(*q - '0');
    return q - start;
}

// Skips a run of zeros; answers how many there were.
inline std::ptrdiff_t SkipZeros(const char*& q, const char* end) {
    const char* const start = q;
    while (q < end && *q == '0')
        ++q;
    return q - start;
}

// Reads an unsigned plain decimal at p: on success p is moved past it. False
// (p unmoved) when there is none, when an exponent mark is not followed by
// digits, or when the text has more than 15 significant digits or a scale
// beyond 1e22 either way.
inline bool ReadPlainDecimal(const char*& p, const char* end, double& value) {
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* q = p;
    // Leading zeros are not significant; every digit after the first other
    // one is (trailing zeros too). The digits are taken in without a check
    // each and counted after: more than 15 (the mantissa may then have
    // wrapped) sends the text the general way.
    std::uint64_t mantissa = 0;
    const std::ptrdiff_t wholeZeros = SkipZeros(q, end);
    std::ptrdiff_t significant = TakeDigits(q, end, mantissa);
    std::ptrdiff_t scale = 0;
    bool anyDigit = wholeZeros + significant > 0;
    if (q < end && *q == '.') {
        ++q;
        if (significant == 0) scale = -SkipZeros(q, end);
        const std::ptrdiff_t decimals = TakeDigits(q, end, mantissa);
        significant += decimals;
        scale -= decimals;
        anyDigit = anyDigit || scale < 0;
    }
    if (!anyDigit || significant > 15) return false;
    if (q < end && (*q == 'E' || *q == 'e')) {
        ++q;
        bool negative = false;
        if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
        if (q == end || !IsDigit(*q)) return false;
        int exponent = 0;
        for (; q < end && IsDigit(*q); ++q) {
            exponent = exponent * 10 + (*q - '0');
            if (exponent > 400) return false;
        }
        scale += negative ? -exponent : exponent;
    }
    if (scale < -22 || scale > 22) return false;
    const double m = double(mantissa);
    value = scale < 0 ? m / kExact[-scale] : m * kExact[scale];
    p = q;
    return true;
}

} // namespace vesk::plain
