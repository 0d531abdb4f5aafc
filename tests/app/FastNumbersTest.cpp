#include "app/FastNumbers.h"

#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vesk {
namespace {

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
    for (int k = -310; k <= 310; ++k) {
        const double p = std::pow(10.0, k);
        v.push_back(p);
        v.push_back(std::nextafter(p, 0.0));
        v.push_back(std::nextafter(p, HUGE_VAL));
        // Midpoints at 15 and 7 digits, and the doubles either side of them.
        for (double m : {1.000000000000005, 1.2345678901234565, 9.999999999999995, 1.0000005,
                         4.4444445, 9.9999995}) {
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
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
    }
    int mismatches = 0;
    for (double v : values) {
        for (int digits : {15, 7, 12}) {
            const std::string expected = GeneralNumber(v, digits), got = Fast(v, digits);
            if (expected != got && ++mismatches < 10)
                ADD_FAILURE() << std::hexfloat << v << " at " << digits << ": " << got
                              << " instead of " << expected;
        }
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
        texts.push_back(GeneralNumber(std::ldexp(double(rng() % 1000000), -int(rng() % 40)), 15));
    }
    int mismatches = 0;
    for (const std::string& t : texts) {
        const auto expected = ParseNumber(t), got = ParseNumberFast(t);
        const bool same = expected.has_value() == got.has_value() &&
                          (!expected || std::memcmp(&*expected, &*got, sizeof(double)) == 0 ||
                           (*expected == 0 && *got == 0));
        if (!same && ++mismatches < 10)
            ADD_FAILURE() << "\"" << t << "\": " << (got ? std::to_string(*got) : "none")
                          << " instead of " << (expected ? std::to_string(*expected) : "none");
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace vesk
