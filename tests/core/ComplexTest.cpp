/*
 * Tests the complex helpers against fixed cases: division with its floor on the divisor's squared
 * magnitude and its two ways of meeting an arithmetic error, multiplication, square roots, phase
 * in degrees as a Single, polar to rectangular, and magnitude, SWR and log magnitude. Where the
 * two numeric flavours differ, a test calls each and compares; a call without a flavour gives the
 * Desktop answers. The last test holds PhaseDeg bit for bit to a reference built on the library's
 * double arctangent, over edge values, random values across 24 decades and ratios next to Single
 * rounding midpoints.
 */
#include "core/Complex.h"
#include "core/Errors.h"
#include "core/NumericFlavour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// One division case: dividend a, divisor b and the expected quotient, each as real and imaginary
// parts.
struct DivCase {
    double aRe, aIm, bRe, bIm, re, im;
};

// For 1/(2e-6) the real part is 1 * 2e-6 divided by the floored 1e-11, which gives 200000; the
// zero divisor gets the same floor over a zero numerator.
TEST(CDiv, FloorsTheDivisorAtExactly1e11) {
    const DivCase cases[] = {
        {1, 0, 0, 0, 0, 0},                                   // zero divisor: zero quotient
        {1, 0, 2e-6, 0, 200000, 0},                           // 4e-12 floored to 1e-11, not 500000
        {0, 1, 0, 2e-6, 200000, 0},                           // same floor, the imaginary way round
        {3, 4, 1, 2, 2.2, -0.4},    {1, 0, 1e-3, 0, 1000, 0}, // above the floor: the true quotient
    };
    for (const auto& c : cases) {
        // Outputs start at -99, so a call that left them unwritten fails every case.
        double re = -99, im = -99;
        CDiv(c.aRe, c.aIm, c.bRe, c.bIm, re, im);
        // The real tolerance scales with the quotient, since quotients here reach 200000.
        EXPECT_NEAR(re, c.re, 1e-9 * std::max(1.0, std::fabs(c.re))) << c.aRe << "/" << c.bRe;
        EXPECT_NEAR(im, c.im, 1e-9) << c.aRe << "/" << c.bRe;
    }
    // The largest quotient: |b| = sqrt(1e-11) gives about 316,228 |a|.
    double re, im;
    // Here the squared magnitude sits exactly on the floor, so floored and true division agree.
    CDiv(1, 0, std::sqrt(1e-11), 0, re, im);
    EXPECT_NEAR(re, 316228, 1);
}

TEST(CDiv, UpdatesInPlace) {
    double re = 3, im = 4;
    // The outputs alias the inputs: (3+4j)/(1+2j) = (11-2j)/5 comes out right only if both parts
    // are read before either is written.
    CDiv(re, im, 1, 2, re, im);
    EXPECT_NEAR(re, 2.2, 1e-12);
    EXPECT_NEAR(im, -0.4, 1e-12);
}

TEST(CDiv, ArithmeticErrorGivesTheFixedResultOnTheDesktop) {
    const DivCase overflowing[] = {
        {1e308, 0, 1e-5, 0, 0, 0},         // the real part overflows
        {1e308, 1e308, 1e-5, -1e-5, 0, 0}, // only the imaginary part does
        {1, 0, 1e200, 0, 0, 0},            // the divisor's squared magnitude does
        {NAN, 0, 1, 0, 0, 0},              // an invalid operand
    };
    for (const auto& c : overflowing) {
        // Outputs start at 7, so the fixed pair 1e-6 and 1e-9 must be written by the call itself.
        double re = 7, im = 7;
        EXPECT_NO_THROW(CDiv(c.aRe, c.aIm, c.bRe, c.bIm, re, im));
        EXPECT_EQ(re, 1e-6) << c.aRe << "/" << c.bRe;
        EXPECT_EQ(im, 1e-9) << c.aRe << "/" << c.bRe;
    }
}

TEST(CDiv, ServerLetsTheOverflowThroughButOtherwiseAgrees) {
    double re = 0, im = 0;
    try {
        // Under Server an overflow throws RuntimeError numbered Overflow, where Desktop gives the
        // fixed pair.
        CDiv(1e308, 0, 1e-5, 0, re, im, NumericFlavour::Server);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, ErrorNumber::Overflow);
    }
    // A divisor of 1e200 squares past the double range, so the squared magnitude alone raises the
    // error.
    EXPECT_THROW(CDiv(1, 0, 1e200, 0, re, im, NumericFlavour::Server), RuntimeError);
    // A zero divisor and the 1e-11 floor give the same answers under Server as under Desktop.
    CDiv(1, 0, 0, 0, re, im, NumericFlavour::Server);
    EXPECT_EQ(re, 0);
    EXPECT_EQ(im, 0);
    CDiv(1, 0, 2e-6, 0, re, im, NumericFlavour::Server);
    EXPECT_DOUBLE_EQ(re, 200000);
}

TEST(CMul, MultipliesAndUpdatesInPlace) {
    double re = 1, im = 2;
    // (1+2j)(3+4j) = 3 + 4j + 6j - 8 = -5+10j, written back over the inputs.
    CMul(re, im, 3, 4, re, im);
    EXPECT_EQ(re, -5);
    EXPECT_EQ(im, 10);
}

TEST(CSqrt, GivesThePrincipalRootAndItsNegative) {
    struct Case {
        double re, im, r1Re, r1Im;
    };
    const Case cases[] = {
        {-4, 1e-9, 0, 2},
        {4, 1e-30, 2, 1e-12}, // imaginary part floored in size at 1e-12
        {3, -4, 2, -1},       // the root's imaginary part has the sign of im
        {3, 4, 2, 1},
        // im exactly 0 counts as positive: the principal root, not a failure.
        {4, 0, 2, 1e-12},
        {-4, 0, 0, 2},
        {-4, -0.0, 0, 2},
        {0, 0, 0, 1e-12},
    };
    for (const auto& c : cases) {
        double r1Re, r1Im, r2Re, r2Im;
        // The second root is always the exact negation of the first, and both must be finite.
        CSqrt(c.re, c.im, r1Re, r1Im, r2Re, r2Im);
        EXPECT_NEAR(r1Re, c.r1Re, 1e-12) << c.re << "," << c.im;
        // An absolute term is added because some expected imaginary parts are the 1e-12 floor
        // itself.
        EXPECT_NEAR(r1Im, c.r1Im, 1e-15 + 1e-12 * std::fabs(c.r1Im)) << c.re << "," << c.im;
        EXPECT_EQ(r2Re, -r1Re);
        EXPECT_EQ(r2Im, -r1Im);
        EXPECT_TRUE(std::isfinite(r1Re) && std::isfinite(r1Im));
    }
}

TEST(PhaseDeg, IsASingleWithTheGuardNearTheImaginaryAxis) {
    // The return type must be float, not double.
    static_assert(std::is_same_v<decltype(PhaseDeg(0, 0)), float>);
    struct Case {
        double re, im, deg, tol;
    };
    const Case cases[] = {
        {-1, 0, 180, 0}, // negative real axis: +180
        {-1, -0.0001, -179.99427, 1e-4},
        {5e-10, 1, 90, 1e-4},    // arctan(1e9)
        {-5e-10, 1, 90, 1e-4},   // below the guard: no quadrant correction,
        {-5e-10, -1, -90, 1e-4}, // so not +-180 - 90
        {0, 0, 0, 0},
        {1, 1, 45, 1e-5},
        {-1, 1, 135, 1e-4},
        {-1, -1, -135, 1e-4},
    };
    // The tolerances of 1e-4 cover the two flavours' values of pi; the exact cases come out the
    // same under both.
    for (auto flavour : {NumericFlavour::Desktop, NumericFlavour::Server}) {
        for (const auto& c : cases) {
            // A tolerance of 0 asks for the exact Single of the expected degrees.
            if (c.tol == 0)
                EXPECT_EQ(PhaseDeg(c.re, c.im, flavour), static_cast<float>(c.deg));
            else
                EXPECT_NEAR(PhaseDeg(c.re, c.im, flavour), c.deg, c.tol) << c.re << "," << c.im;
        }
    }
}

TEST(PhaseDeg, ServerTakesPiAs3_1415927) {
    // The two values of pi move the Single result by an ulp or so.
    EXPECT_EQ(PhaseDeg(0.6751559513251457, 0.11290864530486688), 9.493915557861328f);
    EXPECT_EQ(PhaseDeg(0.6751559513251457, 0.11290864530486688, NumericFlavour::Server),
              9.493914604187012f);
    EXPECT_EQ(PhaseDeg(-0.5424755574590947, 0.8905413911078446), 121.34779357910156f);
    EXPECT_EQ(PhaseDeg(-0.5424755574590947, 0.8905413911078446, NumericFlavour::Server),
              121.34778594970703f);
}

// The outputs are floats; cos(pi/2) in double is about 6e-17, well within 1e-7 of zero.
TEST(PolarToRect, GivesSingles) {
    float re = -1, im = -1;
    PolarToRect(2, 0, re, im);
    EXPECT_EQ(re, 2.0f);
    EXPECT_EQ(im, 0.0f);
    PolarToRect(1, 3.14159265358979 / 2, re, im);
    EXPECT_NEAR(re, 0, 1e-7);
    EXPECT_EQ(im, 1.0f);
}

// SWR is (1+|G|)/(1-|G|): |G| = 0.5 gives 1.5/0.5 = 3, and the clamp at 0.99 gives 1.99/0.01 =
// 199.
TEST(TraceQuantities, MagnitudeSwrAndLogMag) {
    EXPECT_EQ(Magnitude(3, 4), 5);
    EXPECT_EQ(SwrOf(0, 0), 1);
    EXPECT_DOUBLE_EQ(SwrOf(0, 0.5), 3);
    // Clamped at |G| = 0.99: 199 at most, also for an active reflection.
    for (double g : {0.99, 1.0, 1.5, 1e6}) {
        EXPECT_NEAR(SwrOf(g, 0), 199, 1e-9) << g;
        EXPECT_NEAR(SwrOf(0, -g), 199, 1e-9) << g;
    }
    // A zero reflection is floored before the logarithm: 20 * log10(1e-11) = -220 on Desktop, 20 *
    // log10(1e-10) = -200 on Server.
    EXPECT_NEAR(LogMagDb(0, 0), -220, 1e-9);
    EXPECT_NEAR(LogMagDb(0, 0, NumericFlavour::Server), -200, 1e-9);
    EXPECT_NEAR(LogMagDb(3e-6, 4e-6), -106.0206, 1e-4); // |G| = 5e-6
    EXPECT_NEAR(LogMagDb(0.1, 0), -20, 1e-12);
    EXPECT_EQ(LogMagDb(1, 0), 0);
    // Between the two floors the flavours differ.
    EXPECT_NEAR(LogMagDb(5e-11, 0), -206.0206, 1e-4);
    EXPECT_NEAR(LogMagDb(5e-11, 0, NumericFlavour::Server), -200, 1e-9);
}

TEST(Log10Floor, WritesTheFloorBackToTheCallersVariable) {
    struct Case {
        NumericFlavour flavour;
        double x, after, result;
    };
    const Case cases[] = {
        {NumericFlavour::Desktop, 0, 1e-11, -11},
        {NumericFlavour::Desktop, -5, 1e-11, -11},
        {NumericFlavour::Desktop, 5e-11, 5e-11, -10.30103},
        {NumericFlavour::Desktop, 100, 100, 2},
        {NumericFlavour::Server, 0, 1e-10, -10},
        {NumericFlavour::Server, 5e-11, 1e-10, -10},
        {NumericFlavour::Server, 100, 100, 2},
    };
    for (const auto& c : cases) {
        // Each case takes a fresh copy, because Log10Floor raises a value below its floor in the
        // variable it is given, negatives included.
        double x = c.x;
        EXPECT_NEAR(Log10Floor(x, c.flavour), c.result, 1e-5) << c.x;
        EXPECT_EQ(x, c.after) << c.x;
    }
}

// PhaseDeg as it has always been computed, through the library's double
// arctangent: the quick path must give the very same Single everywhere.
float PhaseDegReference(double re, double im, NumericFlavour flavour) {
    // The reference uses the same two values of pi as the quick path, chosen by flavour.
    const double pi = flavour == NumericFlavour::Server ? 3.1415927 : 3.14159265;
    double a;
    // Near the imaginary axis re is replaced by +1e-9 whatever its sign, so no quadrant correction
    // follows.
    if (std::fabs(re) < 1e-9) {
        a = std::atan(im / 1e-9);
    } else {
        a = std::atan(im / re);
        if (re < 0) a += im >= 0 ? pi : -pi;
    }
    // The radians are rounded to a Single before scaling, then the degrees are rounded again.
    const float aSingle = static_cast<float>(a);
    return static_cast<float>(static_cast<double>(aSingle) * 180 / pi);
}

// Compares bit patterns, so +0 and -0 count as different; NaNs are matched separately below.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PhaseDeg, QuickArctangentGivesTheLibrarySingleBitForBit) {
    // Signed zeros, subnormals, infinities, NaN and ratios that overflow or underflow.
    std::vector<std::pair<double, double>> values = {
        {0, 0},       {-0.0, 0},  {0, -0.0},      {-0.0, -0.0},    {1, 0},        {1, -0.0},
        {-1, 0},      {-1, -0.0}, {0, 1},         {0, -1},         {1e-10, 5},    {-1e-10, 5},
        {-1e-10, -5}, {5e-10, 0}, {1e-9, 1e-9},   {-1e-9, 1e-9},   {1, 1},        {-1, -1},
        {1e300, 1},   {1, 1e300}, {1e-300, 1},    {1, 1e-300},     {1e-320, 1},   {3, 4e-320},
        {2e-310, -1}, {1, 1e305}, {-1, 1e305},    {INFINITY, 1},   {1, INFINITY}, {-INFINITY, -1},
        {NAN, 1},     {1, NAN},   {1e308, 1e308}, {-1e308, 1e-308}};
    // A fixed seed makes every run test the same values.
    std::mt19937_64 rng(18);
    std::uniform_real_distribution<double> unit(-1, 1), decade(-12, 12);
    // Each part gets a magnitude between 1e-12 and 1e12 and either sign.
    for (int i = 0; i < 400000; ++i)
        values.push_back(
            {unit(rng) * std::pow(10.0, decade(rng)), unit(rng) * std::pow(10.0, decade(rng))});
    // Ratios whose arctangent lies on or next to a rounding midpoint of the
    // Single, where the library's last bits decide.
    for (int i = 0; i < 20000; ++i) {
        const float f = static_cast<float>(unit(rng) * 1.5707);
        // mid lies halfway between f and the next Single above it.
        const double mid = (double(f) + double(std::nextafter(f, 2.0f))) / 2;
        // Steps of -3 to +3 of 2^-52 relative to mid test the midpoint and the doubles around it.
        const double nudge = mid * (i % 7 - 3) * 0x1p-52;
        values.push_back({1, std::tan(mid + nudge)});
        values.push_back({-1, std::tan(mid + nudge)});
        // A real part below the guard routes the ratio through im / 1e-9 instead.
        values.push_back({1e-10, 1e-9 * std::tan(mid + nudge)});
    }
    for (auto flavour : {NumericFlavour::Desktop, NumericFlavour::Server}) {
        int differences = 0;
        for (auto [re, im] : values) {
            const float quick = PhaseDeg(re, im, flavour),
                        reference = PhaseDegReference(re, im, flavour);
            // Every mismatch is counted, but only the first five are reported.
            if (!SameBits(quick, reference) && !(std::isnan(quick) && std::isnan(reference)) &&
                ++differences <= 5)
                ADD_FAILURE() << re << " + j" << im << ": " << quick << " vs " << reference;
        }
        EXPECT_EQ(differences, 0);
    }
}

} // namespace
} // namespace vesk
