#include "app/FastNumbers.h"

#include "core/NumberText.h"
#include "core/PlainDecimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vesk {

namespace {

// Powers of ten 1e-300 to 1e+300, 10^k ~ mant * 2^exp with a 64-bit mant
// (top bit set), from their correctly rounded extended values: good to one
// part in 2^64. `nearest` holds each as the nearest double.
constexpr int kPowBias = 300;
struct PowerTable {
    std::array<std::uint64_t, 2 * kPowBias + 1> mant{};
    std::array<int, 2 * kPowBias + 1> exp{};
    std::array<double, 2 * kPowBias + 1> nearest{};
    PowerTable() {
        static_assert(std::numeric_limits<long double>::digits >= 64,
                      "the power table needs an extended long double");
        for (int i = 0; i <= 2 * kPowBias; ++i) {
            const long double p =
                std::strtold(("1e" + std::to_string(i - kPowBias)).c_str(), nullptr);
            int e2 = 0;
            const long double f = std::frexp(p, &e2); // p = f * 2^e2, f in [0.5, 1)
            mant[std::size_t(i)] = static_cast<std::uint64_t>(std::ldexp(f, 64));
            exp[std::size_t(i)] = e2 - 64;
            nearest[std::size_t(i)] = static_cast<double>(p);
        }
    }
};

const PowerTable& Powers() {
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

// The high 64 bits of a * b.
inline std::uint64_t HighProduct(std::uint64_t a, std::uint64_t b) {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<std::uint64_t>((Wide(a) * b) >> 64);
}

// |v| rounded to `digits` significant digits as an integer n (10^(digits-1)
// <= n < 10^digits) and the decimal exponent e of its first digit. False
// when the value lies so close to a rounding midpoint that the product
// cannot decide (about one value in 500), or outside 1e-280 to 1e280: those
// go the exact way.
bool RoundedDigits(double v, int digits, std::uint64_t& n, int& e) {
    const double a = std::fabs(v);
    if (!(a >= 1e-280 && a <= 1e280)) return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = int(bits >> 52);
    // a = m * 2^(biased - 1086) exactly, m of 64 bits with the top one set
    // (a is normal here).
    const std::uint64_t m = ((bits & ((1ULL << 52) - 1)) | (1ULL << 52)) << 11;
    const PowerTable& pw = Powers();
    // floor(log2 a) * log10 2, floored, is the decimal exponent or one below
    // it; the nearest double of the next power tells which. A value within an
    // ulp of a power that no double holds may be judged one off: its digits
    // then fall outside the range checked at the end, and it goes the exact
    // way.
    e = ((biased - 1023) * 78913) >> 18;
    e += a >= pw.nearest[std::size_t(e + 1 + kPowBias)] ? 1 : 0;
    const std::size_t i = std::size_t(digits - 1 - e + kPowBias);
    // a * 10^(digits-1-e) ~ hi * 2^-shift, hi in [2^62, 2^64): the whole
    // part below 10^digits leaves at least 13 bits of fraction at 15 digits.
    // hi is short of the exact product by less than one unit of the
    // fraction and the power's own error: together under 3e-4 of the last
    // digit.
    const std::uint64_t hi = HighProduct(m, pw.mant[i]);
    const int shift = 1086 - 64 - biased - pw.exp[i];
    if (shift < 12 || shift > 63) return false;
    const std::uint64_t whole = hi >> shift;
    const std::uint64_t frac = hi & ((1ULL << shift) - 1);
    const std::uint64_t half = 1ULL << (shift - 1);
    // Anything within about 1e-3 of a half goes the exact way (one unsigned
    // comparison: the fraction is as likely below the half as above it).
    const std::uint64_t margin = half >> 9;
    if (frac - (half - margin) < 2 * margin) return false;
    n = whole + (frac > half ? 1 : 0);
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

// The eight decimal digits of x < 10^8 as eight bytes, the first digit in
// the lowest byte: halved into lanes of four digits, then two, then one, by
// products that stand for divisions by 10000, 100 and 10 (exact below 10^4,
// 10^4 and 180; no lane carries into the next).
std::uint64_t EightDigits(std::uint32_t x) {
    const std::uint64_t high4 = x / 10000u;
    std::uint64_t v = high4 | (std::uint64_t(x - std::uint32_t(high4) * 10000u) << 32);
    const std::uint64_t hundreds = ((v * 5243) >> 19) & 0x0000007F0000007FULL;
    v = hundreds | ((v - hundreds * 100) << 16);
    const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000FULL;
    v = tens | ((v - tens * 10) << 8);
    return v + 0x3030303030303030ULL;
}

// The 16 decimal digits of n < 10^16, leading zeros included.
void WriteDigits16(char* out, std::uint64_t n) {
    const std::uint64_t first = EightDigits(std::uint32_t(n / 100000000u));
    const std::uint64_t second = EightDigits(std::uint32_t(n % 100000000u));
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 8);
}

// Writes the exponent part "E+05", "E-324"; returns the end.
char* PutExponent(char* p, int e) {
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

char* PutGeneral(char* p, double v, int maxDigits) {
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
    // The digits behind a run of zeros (for "0.000ddd") and before another
    // (for integer parts longer than the digits left after trailing zeros
    // go), so that the fixed-size copies below read only digits and zeros.
    char all[64];
    std::memset(all, '0', sizeof all);
    WriteDigits16(all + 16, n);
    const char* digits = all + 32 - maxDigits;
    int len = maxDigits;
    while (len > 1 && digits[len - 1] == '0')
        --len;
    // The three forms ("d.dddE+xx", "ddd.ddd", "0.000ddd") come mixed in the
    // files, so they are laid out alike and chosen without branches: `zeros`
    // zeros (the integer part's "0" among them) and the digits make one run,
    // its first `whole` characters go before the point and the rest, if any,
    // after it; the exponent part is written always and kept only by its form.
    *p = '-';
    p += v < 0 ? 1 : 0;
    const bool exponentForm = e < -4 || e >= maxDigits;
    const int zeros = exponentForm || e >= 0 ? 0 : -e;
    const int whole = exponentForm || e < 0 ? 1 : e + 1;
    const char* run = digits - zeros;
    const int runLength = zeros + len;
    std::memcpy(p, run, 16);
    p += whole;
    *p = '.';
    std::memcpy(p + 1, run + whole, 24);
    p += runLength > whole ? runLength - whole + 1 : 0;
    char* const afterExponent = PutExponent(p, e);
    return exponentForm ? afterExponent : p;
}

} // namespace

char* WriteGeneralNumber(char* p, double v, int maxDigits) {
    return PutGeneral(p, v, maxDigits);
}

// A single keeps 7 digits of its own value (not of its widened double).
char* WriteGeneralNumber(char* p, float v) {
    return PutGeneral(p, static_cast<double>(v), 7);
}

void AppendGeneralNumber(std::string& out, double v, int maxDigits) {
    char buf[kMaxNumberChars];
    out.append(buf, WriteGeneralNumber(buf, v, maxDigits));
}

void AppendGeneralNumber(std::string& out, float v) {
    char buf[kMaxNumberChars];
    out.append(buf, WriteGeneralNumber(buf, v));
}

bool ParsePlainNumber(const char*& p, const char* end, double& value) {
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    double magnitude = 0;
    if (!plain::ReadPlainDecimal(q, end, magnitude)) return false;
    value = negative ? -magnitude : magnitude;
    p = q;
    return true;
}

std::optional<double> ParseNumberFast(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    double value = 0;
    if (ParsePlainNumber(p, end, value) && p == end) return value;
    return ParseNumber(text);
}

} // namespace vesk
