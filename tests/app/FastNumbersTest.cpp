/*
 * Checks the fast number writers and readers against reference routines over large tables of hard
 * values. AppendGeneralNumber and WriteGeneralNumber must produce exactly the text that
 * GeneralNumber and former::WriteGeneralNumber produce. ParseNumberFast and ParsePlainNumber must
 * match ParseNumber and former::ParsePlainNumber in success, stop position and every bit of the
 * double. EdgeValues and HardValues build the shared value tables, and each test adds values from
 * a fixed seed, so every run checks the same inputs and a failure reproduces.
 */
#include "app/FastNumbers.h"

#include "core/NumberText.h"

#include "FormerFastNumbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Collects the appending writer's output in a fresh string so it can be compared with
// GeneralNumber's string as a whole.
std::string Fast(double v, int digits) {
    std::string out;
    AppendGeneralNumber(out, v, digits);
    return out;
}

std::string Fast(float v) {
    std::string out;
    AppendGeneralNumber(out, v);
    return out;
}

// Values where a fast path is most likely to slip: powers of ten and their
// neighbours, rounding midpoints at 15 and 7 digits, the ends of the plain
// form, the extremes of the range, non-finite values.
std::vector<double> EdgeValues() {
    // 999999999999999.4 and 999999999999999.5 sit either side of a carry: at 15 digits the first
    // rounds to 999999999999999, the second carries up to 1E+15.
    std::vector<double> v = {0.0,
                             -0.0,
                             1,
                             -1,
                             0.1,
                             0.3,
                             1e-5,
                             1e-4,
                             9.99999999999999e-5,
                             0.0001,
                             123456789012345.0,
                             999999999999999.0,
                             999999999999999.4,
                             999999999999999.5,
                             1e15,
                             1e16,
                             0.5e-15,
                             2.5,
                             0.125,
                             1.0000000000000005,
                             5.0000000000000005e-7,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             DBL_TRUE_MIN,
                             1e-280,
                             1e280,
                             1e-300,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             59997000,
                             6000000000,
                             2.29657642567319e-09};
    // Past 1e308 pow overflows to infinity, so this loop also adds infinity and, through nextafter
    // toward zero, DBL_MAX. Below about 1e-308 the powers are subnormal.
    for (int k = -310; k <= 310; ++k) {
        const double p = std::pow(10.0, k);
        v.push_back(p);
        v.push_back(std::nextafter(p, 0.0));
        v.push_back(std::nextafter(p, HUGE_VAL));
        // Midpoints at 15 and 7 digits, and the doubles either side of them.
        for (double m : {1.000000000000005, 1.2345678901234565, 9.999999999999995, 1.0000005,
                         4.4444445, 9.9999995}) {
            // The product is rounded, so x is the double nearest the decimal midpoint rather than
            // the midpoint itself; the two neighbours cover both sides whichever way it rounded.
            // For example, 1.000000000000005 lies halfway between 1.00000000000000 and
            // 1.00000000000001.
            const double x = m * p;
            v.push_back(x);
            v.push_back(std::nextafter(x, 0.0));
            v.push_back(std::nextafter(x, HUGE_VAL));
        }
    }
    return v;
}

TEST(FastNumbers, WritesWhatGeneralNumberWrites) {
    std::mt19937_64 rng(12345);
    std::vector<double> values = EdgeValues();
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 400000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (int i = 0; i < 200000; ++i) {
        // Raw 64-bit patterns reach every exponent, including subnormals, infinities and NaNs with
        // arbitrary payloads.
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
    }
    int mismatches = 0;
    for (double v : values) {
        for (int digits : {15, 7, 12}) {
            const std::string expected = GeneralNumber(v, digits), got = Fast(v, digits);
            // Every mismatch is counted but only the first nine are printed; the final EXPECT_EQ
            // fails on the total.
            if (expected != got && ++mismatches < 10)
                ADD_FAILURE() << std::hexfloat << v << " at " << digits << ": " << got
                              << " instead of " << expected;
        }
        // Narrowing sends doubles beyond float range to infinity and tiny ones to float subnormals
        // or zero, so the float writer sees those cases too.
        const float f = static_cast<float>(v);
        const std::string expected = GeneralNumber(f), got = Fast(f);
        if (expected != got && ++mismatches < 10)
            ADD_FAILURE() << std::hexfloat << f << ": " << got << " instead of " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FastNumbers, ReadsWhatParseNumberReads) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "1",
                                      "-2.5",
                                      ".5",
                                      "5.",
                                      "-.5",
                                      "1E-05",
                                      "1e5",
                                      "1E+20",
                                      "2.5E-300",
                                      "1E400",
                                      "1E-400",
                                      "abc",
                                      "",
                                      "-",
                                      ".",
                                      "1e",
                                      "1e+",
                                      "+5",
                                      " 5 ",
                                      "1.2.3",
                                      "12abc",
                                      "0x10",
                                      "inf",
                                      "-inf",
                                      "nan",
                                      "00012.50",
                                      "1234567890123456789",
                                      "0.000000000000000000000001",
                                      "9007199254740993",
                                      "123456789012345",
                                      "1234567890123456",
                                      "1E22",
                                      "1E23",
                                      "4.9E-324"};
    std::mt19937_64 rng(99);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        texts.push_back(GeneralNumber(d, 15));
        texts.push_back(GeneralNumber(static_cast<float>(d)));
        // An integer below 1e6 scaled by 2 to a power from 0 down to -39 is an exact binary
        // fraction whose decimal form can run past 15 digits, so the text is rounded. For example,
        // 3 and -2 give 0.75.
        texts.push_back(GeneralNumber(std::ldexp(double(rng() % 1000000), -int(rng() % 40)), 15));
    }
    int mismatches = 0;
    for (const std::string& t : texts) {
        const auto expected = ParseNumber(t), got = ParseNumberFast(t);
        // Both results agree when both fail, when their bits are identical, or when both are zeros
        // of either sign. Comparing bits lets two NaNs match where == never would.
        const bool same = expected.has_value() == got.has_value() &&
                          (!expected || std::memcmp(&*expected, &*got, sizeof(double)) == 0 ||
                           (*expected == 0 && *got == 0));
        if (!same && ++mismatches < 10)
            ADD_FAILURE() << "\"" << t << "\": " << (got ? std::to_string(*got) : "none")
                          << " instead of " << (expected ? std::to_string(*expected) : "none");
    }
    EXPECT_EQ(mismatches, 0);
}

// Reinterprets the bits through memcpy, which is well-defined where a pointer cast is not.
double FromBits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A table of values where a writer or reader is most likely to slip, beyond
// EdgeValues: doubles either side of every power of ten and of rounding
// midpoints at 15 and 7 digits (exact 16- and 8-digit decimals ending in 5),
// subnormals, negative zero, integers, single-precision values.
std::vector<double> HardValues(std::mt19937_64& rng) {
    std::vector<double> v = EdgeValues();
    // 1e-323 is the smallest power of ten pow returns as nonzero (a subnormal), and 1e308 the
    // largest below DBL_MAX.
    for (int k = -323; k <= 308; ++k) {
        double p = std::pow(10.0, k);
        // Pushes p and -p for p and its next two doubles toward zero; the loop after it adds the
        // three doubles above p, positive only.
        for (int step = 0; step < 3; ++step) {
            v.push_back(p);
            v.push_back(-p);
            p = std::nextafter(p, 0.0);
        }
        p = std::pow(10.0, k);
        for (int step = 0; step < 3; ++step)
            v.push_back(p = std::nextafter(p, HUGE_VAL));
    }
    for (int i = 0; i < 200000; ++i) {
        // A 16-digit (or 8-digit) decimal ending in 5, scaled: the double
        // nearest it and its neighbours.
        const bool single = i % 4 == 0;
        // Appending "5" makes an 8- or 16-digit decimal ending in 5. For example, head 1234567
        // with exponent -3 reads as 12345.675, halfway between 12345.67 and 12345.68 at 7 digits.
        const std::uint64_t head =
            single ? 1000000 + rng() % 9000000 : 100000000000000ULL + rng() % 900000000000000ULL;
        const std::string text = std::to_string(head) + "5E" + std::to_string(int(rng() % 80) - 40);
        double x = std::strtod(text.c_str(), nullptr);
        // Single cases are rounded to float first, so the neighbours are the doubles around a
        // float value.
        if (single) x = static_cast<float>(x);
        v.push_back(x);
        v.push_back(std::nextafter(x, 0.0));
        v.push_back(std::nextafter(x, HUGE_VAL));
    }
    for (int i = 0; i < 100000; ++i) {
        // Keeping only the 52 mantissa bits leaves the exponent zero: a subnormal, or zero when
        // those bits are all zero. Odd i also sets the sign bit.
        std::uint64_t bits = rng() & ((1ULL << 52) - 1); // subnormal
        if (i % 2) bits |= 1ULL << 63;
        v.push_back(FromBits(bits));
        // Integers in [-1e15, 1e15), up to 16 digits, so the largest need rounding at 15 digits.
        v.push_back(double(std::int64_t(rng() % 2000000000000000ULL) - 1000000000000000LL));
    }
    return v;
}

TEST(FastNumbers, WritesByteForByteWhatTheFormerWriterWrote) {
    std::mt19937_64 rng(2026);
    std::vector<double> values = HardValues(rng);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 2000000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (int i = 0; i < 300000; ++i) {
        values.push_back(FromBits(rng()));
    }
    // The writer copies in fixed-size pieces: nothing may land past the room
    // it is given.
    constexpr char kUntouched = '\x7f';
    // got has 16 spare bytes past kMaxNumberChars, all preset to kUntouched, so any write past the
    // stated room shows up in the loop below.
    char got[kMaxNumberChars + 16], expected[64];
    int mismatches = 0;
    auto compare = [&](double v, int digits, bool asSingle) {
        std::memset(got, kUntouched, sizeof got);
        const char* end = asSingle ? WriteGeneralNumber(got, static_cast<float>(v))
                                   : WriteGeneralNumber(got, v, digits);
        // In the single case v is already double(f), so the float writer must match the reference
        // writer at 7 digits on that double.
        const char* expectedEnd = former::WriteGeneralNumber(expected, v, digits);
        const std::string a(got, std::size_t(end - got)),
            b(expected, std::size_t(expectedEnd - expected));
        bool same = a == b;
        // Only bytes from kMaxNumberChars on must stay untouched; the writer may use the room
        // between end and kMaxNumberChars.
        for (std::size_t i = kMaxNumberChars; i < sizeof got; ++i)
            same = same && got[i] == kUntouched;
        if (!same && ++mismatches < 10)
            ADD_FAILURE() << std::hexfloat << v << " at " << digits << ": " << a << " instead of "
                          << b;
    };
    for (double v : values) {
        compare(v, 15, false);
        compare(v, 7, false);
        const float f = static_cast<float>(v);
        // Skips finite doubles that overflow float to infinity, while non-finite doubles still get
        // the float check.
        if (std::isfinite(f) || !std::isfinite(v)) compare(double(f), 7, true);
    }
    // Every digit count from 1 to 17 runs on every 37th value only, to keep the run short.
    for (int digits = 1; digits <= 17; ++digits)
        for (std::size_t i = 0; i < values.size(); i += 37)
            compare(values[i], digits, false);
    EXPECT_EQ(mismatches, 0);
}

TEST(FastNumbers, ReadsBitForBitWhatTheFormerReaderRead) {
    std::mt19937_64 rng(1213);
    std::vector<std::string> texts;
    for (double v : HardValues(rng)) {
        texts.push_back(GeneralNumber(v, 15));
        texts.push_back(GeneralNumber(static_cast<float>(v)));
    }
    for (int i = 0; i < 400000; ++i) {
        // Scaling random bits by 1e-290 moves most finite values toward the subnormal range or to
        // zero; infinities and NaNs stay as they are.
        texts.push_back(GeneralNumber(FromBits(rng()) * 1e-290, 15));
        // Anything made of the characters of numbers and items.
        static constexpr char kAlphabet[] = "0123456789.-+eE ,x";
        std::string junk;
        const std::size_t length = rng() % 24;
        // Every third string draws from all 18 characters (sizeof counts the terminating nul,
        // hence the minus one); the rest draw from the first 11, digits and point only.
        const std::size_t letters = i % 3 == 0 ? sizeof kAlphabet - 1 : 11;
        for (std::size_t k = 0; k < length; ++k)
            junk += kAlphabet[rng() % letters];
        texts.push_back(junk);
        // Digit runs of every length, points, zeros before and after, exponents.
        std::string digits(std::size_t(rng() % 28), '0');
        for (char& c : digits)
            if (rng() % 3 != 0) c = char('0' + rng() % 10);
        if (rng() % 2) digits.insert(std::size_t(rng() % (digits.size() + 1)), ".");
        // Exponents up to 419 go past the double range in both directions.
        if (rng() % 3 == 0) digits += (rng() % 2 ? "E-" : "e+") + std::to_string(rng() % 420);
        if (rng() % 4 == 0) digits.insert(0, "-");
        texts.push_back(digits);
    }
    int mismatches = 0;
    for (const std::string& text : texts) {
        // On its own, and followed by more of a line (the reader stops there).
        for (const std::string& t : {text, text + "  ,-1.5\r\n"}) {
            const char *p = t.data(), *q = t.data();
            const char* const end = t.data() + t.size();
            // got and expected start different, so a reader that reports success must have stored
            // its value.
            double got = 1, expected = 2;
            const bool read = ParsePlainNumber(p, end, got);
            const bool formerRead = former::ParsePlainNumber(q, end, expected);
            // Both readers must also stop at the same character, and this is checked even when
            // both fail.
            const bool same = read == formerRead && p == q &&
                              (!read || std::memcmp(&got, &expected, sizeof got) == 0);
            if (!same && ++mismatches < 10)
                ADD_FAILURE() << '"' << t << "\": " << read << " " << got << " instead of "
                              << formerRead << " " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace vesk
