#include "measure/ErrorCorrection.h"

#include "MeasureFixture.h"
#include "core/records/CalState.h"

#include <random>

namespace vesk::test {
namespace {

// Random complex numbers of magnitude up to `r`.
struct Rng {
    std::mt19937 gen{12345};
    cd Next(double r) {
        std::uniform_real_distribution<double> mag(0, r), ang(-3.14159, 3.14159);
        return std::polar(mag(gen), ang(gen));
    }
};

struct Terms {
    cd edf, erf, esf, exf, etf, elf, edr, err, esr, exr, etr, elr;
};

Terms RandomTerms(Rng& rng) {
    Terms t;
    t.edf = rng.Next(0.2);
    t.erf = cd(0.8, 0.1) + rng.Next(0.2);
    t.esf = rng.Next(0.3);
    t.exf = rng.Next(0.01);
    t.etf = cd(0.7, -0.2) + rng.Next(0.2);
    t.elf = rng.Next(0.3);
    t.edr = rng.Next(0.2);
    t.err = cd(0.9, -0.1) + rng.Next(0.2);
    t.esr = rng.Next(0.3);
    t.exr = rng.Next(0.01);
    t.etr = cd(0.6, 0.3) + rng.Next(0.2);
    t.elr = rng.Next(0.3);
    return t;
}

void Load(Session& s, int k, const Terms& t) {
    ErrorTermSet& e = s.errorTerms;
    Set(e.EdfRe, e.EdfIm, k, t.edf);
    Set(e.ErfRe, e.ErfIm, k, t.erf);
    Set(e.EsfRe, e.EsfIm, k, t.esf);
    Set(e.ExfRe, e.ExfIm, k, t.exf);
    Set(e.EtfRe, e.EtfIm, k, t.etf);
    Set(e.ElfRe, e.ElfIm, k, t.elf);
    Set(e.EdrRe, e.EdrIm, k, t.edr);
    Set(e.ErrRe, e.ErrIm, k, t.err);
    Set(e.EsrRe, e.EsrIm, k, t.esr);
    Set(e.ExrRe, e.ExrIm, k, t.exr);
    Set(e.EtrRe, e.EtrIm, k, t.etr);
    Set(e.ElrRe, e.ElrIm, k, t.elr);
}

// What an analyser with these error terms measures on a device (the forward
// and reverse signal-flow graphs solved for the receiver ratios).
SParams Measure(const Terms& t, cd s11, cd s21, cd s12, cd s22) {
    const cd ds = s11 * s22 - s12 * s21;
    const cd df = 1.0 - t.esf * s11 - t.elf * s22 + t.esf * t.elf * ds;
    const cd dr = 1.0 - t.esr * s22 - t.elr * s11 + t.esr * t.elr * ds;
    const cd m11 = t.edf + t.erf * (s11 - t.elf * ds) / df;
    const cd m21 = t.exf + t.etf * s21 / df;
    const cd m22 = t.edr + t.err * (s22 - t.elr * ds) / dr;
    const cd m12 = t.exr + t.etr * s12 / dr;
    return {m11.real(), m11.imag(), m21.real(), m21.imag(),
            m12.real(), m12.imag(), m22.real(), m22.imag()};
}

using ErrorCorrectionTest = MeasureTest;

TEST_F(ErrorCorrectionTest, TwelveTermCorrectionInvertsTheErrorModel) {
    Rng rng;
    for (int k = 0; k < 300; ++k) {
        const Terms t = RandomTerms(rng);
        Load(S(), k, t);
        const cd s11 = rng.Next(0.9), s21 = rng.Next(1.0), s12 = rng.Next(1.0), s22 = rng.Next(0.9);
        const SParams c = Correct12Term(S(), k, Measure(t, s11, s21, s12, s22));
        ExpectNear(s11, c.s11Re, c.s11Im, 1e-9, "S11");
        ExpectNear(s21, c.s21Re, c.s21Im, 1e-9, "S21");
        ExpectNear(s12, c.s12Re, c.s12Im, 1e-9, "S12");
        ExpectNear(s22, c.s22Re, c.s22Im, 1e-9, "S22");
    }
}

TEST_F(ErrorCorrectionTest, IdealTermsLeaveRawValuesUnchanged) {
    Load(S(), 7, Terms{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
    const SParams raw{0.3, -0.2, 0.5, 0.1, -0.4, 0.05, 0.2, 0.6};
    const SParams c = Correct12Term(S(), 7, raw);
    EXPECT_DOUBLE_EQ(c.s11Re, raw.s11Re);
    EXPECT_DOUBLE_EQ(c.s11Im, raw.s11Im);
    EXPECT_DOUBLE_EQ(c.s21Re, raw.s21Re);
    EXPECT_DOUBLE_EQ(c.s21Im, raw.s21Im);
    EXPECT_DOUBLE_EQ(c.s12Re, raw.s12Re);
    EXPECT_DOUBLE_EQ(c.s12Im, raw.s12Im);
    EXPECT_DOUBLE_EQ(c.s22Re, raw.s22Re);
    EXPECT_DOUBLE_EQ(c.s22Im, raw.s22Im);
}

TEST_F(ErrorCorrectionTest, OnePortAndResponseCorrections) {
    Rng rng;
    for (int k = 0; k < 100; ++k) {
        const Terms t = RandomTerms(rng);
        Load(S(), k, t);
        const cd s11 = rng.Next(0.95), s21 = rng.Next(1.0);
        // One-port: S11m = Edf + Erf S11 / (1 - Esf S11).
        const cd m11 = t.edf + t.erf * s11 / (1.0 - t.esf * s11);
        double re, im;
        CorrectOnePort(S(), k, m11.real(), m11.imag(), re, im);
        ExpectNear(s11, re, im, 1e-10, "one-port");
        // Response: S21m = Exf + Etf S21.
        const cd m21 = t.exf + t.etf * s21;
        CorrectResponse(S(), k, m21.real(), m21.imag(), re, im);
        ExpectNear(s21, re, im, 1e-10, "response");
        // Enhanced response divides out (1 + S11c Esf) as well.
        const cd s11c = rng.Next(0.5);
        const cd e21 = t.exf + t.etf * s21 * (1.0 + s11c * t.esf);
        CorrectEnhancedResponse(S(), k, e21.real(), e21.imag(), s11c.real(), s11c.imag(), re, im);
        ExpectNear(s21, re, im, 1e-10, "enhanced response");
    }
}

TEST_F(ErrorCorrectionTest, UnsetTermsGiveFiniteValues) {
    // A calibration that never set a term divides by zero: the floor of the
    // complex division turns that into 0, never a fault.
    double re = 1, im = 1;
    CorrectOnePort(S(), 3, 0.5, 0.5, re, im);
    EXPECT_EQ(re, 0);
    EXPECT_EQ(im, 0);
    const SParams c = Correct12Term(S(), 3, {0.5, 0.1, 0.2, 0.3, 0.2, 0.1, 0.4, 0.4});
    for (double v : {c.s11Re, c.s11Im, c.s21Re, c.s21Im, c.s12Re, c.s12Im, c.s22Re, c.s22Im})
        EXPECT_TRUE(std::isfinite(v));
}

// The cascade matrix with the T-parameter definitions T11 = -det(S)/S21,
// T12 = S11/S21, T21 = -S22/S21, T22 = 1/S21, and the way back.
using M2 = std::array<cd, 4>; // 11, 12, 21, 22
M2 TOf(cd s11, cd s12, cd s21, cd s22) {
    return {-(s11 * s22 - s12 * s21) / s21, s11 / s21, -s22 / s21, 1.0 / s21};
}
M2 Mul(const M2& a, const M2& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}
M2 Inv(const M2& a) {
    const cd d = a[0] * a[3] - a[1] * a[2];
    return {a[3] / d, -a[1] / d, -a[2] / d, a[0] / d};
}

// Random error boxes and factor of an unknown-thru calibration at index k.
struct Boxes {
    M2 b1, b2;
    cd kf;
};
Boxes RandomBoxes(Rng& rng, ErrorTermSet& e, int k) {
    const Boxes x{
        {cd(1, 0) + rng.Next(0.3), rng.Next(0.3), rng.Next(0.3), cd(0.8, 0.2) + rng.Next(0.2)},
        {cd(0.9, -0.1) + rng.Next(0.3), rng.Next(0.3), rng.Next(0.3), cd(1, 0.3) + rng.Next(0.2)},
        cd(0.7, 0.4) + rng.Next(0.2)};
    // Box arrays hold the elements as 11, 21, 22, 12.
    const std::array<int, 4> order = {0, 2, 3, 1};
    for (int el = 0; el < 4; ++el) {
        e.UtBox1[2 * el + 1][k] = x.b1[order[el]].real();
        e.UtBox1[2 * el + 2][k] = x.b1[order[el]].imag();
        e.UtBox2[2 * el + 1][k] = x.b2[order[el]].real();
        e.UtBox2[2 * el + 2][k] = x.b2[order[el]].imag();
    }
    e.UtTransRe[k] = x.kf.real();
    e.UtTransIm[k] = x.kf.imag();
    return x;
}

TEST_F(ErrorCorrectionTest, UnknownThruRemovesBothBoxesAndTheFactor) {
    Rng rng;
    ErrorTermSet& e = S().errorTerms;
    for (int k = 0; k < 100; ++k) {
        const auto [b1, b2, kf] = RandomBoxes(rng, e, k);
        const cd s11 = rng.Next(0.9), s12 = cd(0.3, 0.1) + rng.Next(0.5),
                 s21 = cd(0.5, -0.2) + rng.Next(0.4), s22 = rng.Next(0.9);
        // The analyser measures K B1 T inverse(B2).
        M2 tm = Mul(Mul(b1, TOf(s11, s12, s21, s22)), Inv(b2));
        for (cd& v : tm)
            v *= kf;
        const cd m11 = tm[1] / tm[3], m12 = (tm[0] * tm[3] - tm[1] * tm[2]) / tm[3],
                 m21 = 1.0 / tm[3], m22 = -tm[2] / tm[3];
        const SParams c = CorrectUnknownThru(S(), k,
                                             {m11.real(), m11.imag(), m21.real(), m21.imag(),
                                              m12.real(), m12.imag(), m22.real(), m22.imag()});
        ExpectNear(s11, c.s11Re, c.s11Im, 1e-9, "S11");
        ExpectNear(s21, c.s21Re, c.s21Im, 1e-9, "S21");
        ExpectNear(s12, c.s12Re, c.s12Im, 1e-9, "S12");
        ExpectNear(s22, c.s22Re, c.s22Im, 1e-9, "S22");
    }
}

// A device that isolates, measured through the boxes: its reflections are
// corrected whatever its transmission (exactly 0, as a receiver word of 0
// leaves it once the crosstalk is taken off, or the noise of an isolation
// measurement), and the transmission reads as what it is, not folded by the
// division's floor into a value the larger the less the device transmits.
TEST_F(ErrorCorrectionTest, UnknownThruCorrectsADeviceThatIsolates) {
    Rng rng;
    ErrorTermSet& e = S().errorTerms;
    // S of a cascade matrix: 11 = T12 / T22, 12 = det T / T22, 21 = 1 / T22,
    // 22 = -T21 / T22.
    auto sOf = [](const M2& t) {
        return Net{t[1] / t[3], (t[0] * t[3] - t[1] * t[2]) / t[3], 1.0 / t[3], -t[2] / t[3]};
    };
    const cd shortG(-1, 0), openG(1, 0), loadG(0.01, -0.005);
    const cd reflections[][2] = {{shortG, shortG}, {loadG, shortG}, {shortG, openG}};
    const cd leaks[] = {0, cd(1e-8, -2e-8), cd(-3e-6, 1e-6)}; // 0, -153 dB, -110 dB
    int k = 0;
    for (const auto& g : reflections) {
        for (const cd leak : leaks) {
            const auto [b1, b2, kf] = RandomBoxes(rng, e, k);
            const Net device{g[0], 0.5 * leak, leak, g[1]};
            // The analyser measures K B1 T inverse(B2): the waves through the
            // two adapters, then the factor (S21 / K, S12 K).
            Net m = Cascade(Cascade(sOf(b1), device), sOf(Inv(b2)));
            m.s21 /= kf;
            m.s12 *= kf;
            const SParams c =
                CorrectUnknownThru(S(), k,
                                   {m.s11.real(), m.s11.imag(), m.s21.real(), m.s21.imag(),
                                    m.s12.real(), m.s12.imag(), m.s22.real(), m.s22.imag()});
            const std::string what = "point " + std::to_string(k);
            ExpectNear(device.s11, c.s11Re, c.s11Im, 1e-9, what.c_str());
            ExpectNear(device.s22, c.s22Re, c.s22Im, 1e-9, what.c_str());
            ExpectNear(device.s21, c.s21Re, c.s21Im, 1e-9 * abs(leak), what.c_str());
            ExpectNear(device.s12, c.s12Re, c.s12Im, 1e-9 * abs(leak), what.c_str());
            ++k;
        }
    }
}

TEST_F(ErrorCorrectionTest, HardwareFactorsAreSplinedFromTwoGigahertz) {
    HardwareCorrections& hw = S().hardwareCorrections;
    // Straight lines in frequency, so the spline is exact between the knots.
    for (int j = 0; j < kFactoryCorrPoints; ++j) {
        hw.FactoryCorr1[j] = 1.0f + 0.001f * j;
        hw.FactoryCorr2[j] = -0.002f * j;
        hw.FactoryCorr3[j] = 0.9f;
        hw.FactoryCorr4[j] = 0.001f * j;
    }
    // 1 GHz to 6.02 GHz in 20 MHz steps: below 2 GHz, on the knot, between
    // knots and past the last knot.
    InterpolateHwCorrections(S(), 1e9, 2e7, 252);
    for (int i = 0; i < 252; ++i) {
        const double f = 1e9 + i * 2e7;
        const double j = (f - 2e9) / 4e7;
        if (f < 2e9) {
            EXPECT_EQ(hw.HwCorrFwdRe[i], 1);
            EXPECT_EQ(hw.HwCorrFwdIm[i], 0);
            EXPECT_EQ(hw.HwCorrRevRe[i], 1);
            EXPECT_EQ(hw.HwCorrRevIm[i], 0);
        } else {
            EXPECT_NEAR(hw.HwCorrFwdRe[i], 1 + 0.001 * j, 1e-5) << f;
            EXPECT_NEAR(hw.HwCorrFwdIm[i], -0.002 * j, 1e-5) << f;
            EXPECT_NEAR(hw.HwCorrRevRe[i], 0.9, 1e-5) << f;
            EXPECT_NEAR(hw.HwCorrRevIm[i], 0.001 * j, 1e-5) << f;
        }
    }
    EXPECT_EQ(hw.HwCorrFwdRe[50], static_cast<double>(hw.FactoryCorr1[0])); // exactly 2 GHz
}

} // namespace
} // namespace vesk::test
