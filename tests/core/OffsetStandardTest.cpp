#include "core/OffsetStandard.h"
#include "core/NumericFlavour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace vesk {
namespace {

TEST(OffsetLossFactor, RoundTripAmplitudeOfTheLine) {
    EXPECT_EQ(OffsetLossFactor(1e9, 0, 5e-11), 1);
    EXPECT_NEAR(OffsetLossFactor(1e9, 2, 5e-11), 0.998002, 5e-7);          // exp(-0.002)
    EXPECT_NEAR(OffsetLossFactor(4e9, 2, 5e-11), std::exp(-0.004), 1e-15); // grows as sqrt(f)
    EXPECT_EQ(OffsetLossFactor(0, 2, 5e-11), 1);
}

TEST(OffsetLossFactor, ServerCopyIsAboutTheSquareRoot) {
    const double server = OffsetLossFactor(1e9, 2, 5e-11, NumericFlavour::Server);
    EXPECT_NEAR(server, std::pow(10.0, -0.002 * 4.3429 / 20), 1e-15);
    EXPECT_NEAR(server, std::sqrt(OffsetLossFactor(1e9, 2, 5e-11)), 1e-7);
}

TEST(OffsetStdGamma, ModelOpenAndShort) {
    struct Case {
        double f, loss, gRe, gIm, re, im;
    };
    const Case cases[] = {
        {1e9, 0, 0.3, -0.4, 0.3, -0.4}, // no loss: no impedance step
        // The model open can exceed magnitude 1 by a few parts in 1e8: the
        // second term has no (1 - g1^2) factor.
        {1e9, 2, 1, 0, 1.0000000240, -0.0000050419},
        {1e9, 2, -1, 0, -1.0000000080, 0.0000050580},
    };
    for (const auto& c : cases) {
        double re = 9, im = 9;
        OffsetStdGamma(c.f, c.loss, c.gRe, c.gIm, re, im);
        EXPECT_NEAR(re, c.re, 5e-11) << c.gRe;
        EXPECT_NEAR(im, c.im, 5e-11) << c.gRe;
    }
}

TEST(OffsetStdGamma, StepGrowsTowardsLowFrequencies) {
    // With g = 0 the result is the step's own reflection g1.
    double re, im;
    OffsetStdGamma(1e9, 2, 0, 0, re, im);
    EXPECT_NEAR(std::hypot(re, im), 2.2e-3, 0.1e-3);
    OffsetStdGamma(300e3, 2, 0, 0, re, im);
    EXPECT_NEAR(std::hypot(re, im), 0.12, 0.01);
    // The step in full, worked out here from the line: the skin effect's
    // resistance and reactance X = loss / (4 pi f) * sqrt(f / 1 GHz) ohm
    // (loss in ohm/s) make the line's impedance (50 + X) - jX, whose
    // reflection against 50 ohm the step is. Behind it a matched line (g =
    // 0) and a short (g = -1) seen through the step: g1 + g / (1 + g1 g).
    for (double f : {300e3, 10e6, 1e9, 6e9}) {
        for (double loss : {0.5, 2.0}) {
            const double x = loss * 1e9 / (4 * M_PI * f) * std::sqrt(f / 1e9);
            const std::complex<double> zc(50 + x, -x);
            const std::complex<double> g1 = (zc - 50.0) / (zc + 50.0);
            for (std::complex<double> g : {std::complex<double>(0, 0), std::complex<double>(-1, 0),
                                           std::complex<double>(0.3, -0.6)}) {
                SCOPED_TRACE(testing::Message() << f << " Hz, " << loss << " Gohm/s, g " << g);
                const std::complex<double> want = g1 + g / (1.0 + g1 * g);
                for (auto flavour : {NumericFlavour::Desktop, NumericFlavour::Server}) {
                    OffsetStdGamma(f, loss, g.real(), g.imag(), re, im, flavour);
                    EXPECT_NEAR(re, want.real(), 1e-7);
                    EXPECT_NEAR(im, want.imag(), 1e-7);
                }
            }
        }
    }
}

TEST(OffsetStdGamma, AtZeroFrequencyTheStepIsAbsent) {
    // The skin-effect impedance is unbounded at DC; rather than divide by
    // zero, the standard keeps its own reflection there.
    for (auto flavour : {NumericFlavour::Desktop, NumericFlavour::Server}) {
        double re = 9, im = 9;
        EXPECT_NO_THROW(OffsetStdGamma(0, 2, 0.5, -0.5, re, im, flavour));
        EXPECT_EQ(re, 0.5);
        EXPECT_EQ(im, -0.5);
    }
}

TEST(ScaleLevelPair, FactorIsOneWithTheHeldValues) {
    double a = 3, b = -4;
    ScaleLevelPair(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, -4);
    ScaleLevelPair(a, b, LevelScale{0.01, 46});
    EXPECT_DOUBLE_EQ(a, 3.3);
    EXPECT_DOUBLE_EQ(b, -4.4);
}

} // namespace
} // namespace vesk
