// The virtual instrument's receivers: ideal ratios, the twelve-term,
// enhanced-isolation and unknown-thru equivalents of the imperfect hardware,
// raw sample blocks, noise, overload, snapshots.

#include "sim/SimTestKit.h"

#include <random>

namespace vesk::sim::test {
namespace {

// Each of the four entries is drawn on its own, with a magnitude in [0.05, 0.9) and any phase, so
// no entry is zero; SToT divides by s21.
SMatrix RandomS(std::mt19937& rng) {
    std::uniform_real_distribution<double> m(0.05, 0.9), ph(-kPi, kPi);
    auto c = [&] { return std::polar(m(rng), ph(rng)); };
    return {c(), c(), c(), c()}; // not reciprocal
}

// One sweep of `command` ("F" or "A") read whole, decoded per point.
struct SweepData {
    // Entry k belongs to f[k]. rev stays empty for a one-port sweep.
    std::vector<Record> fwd, rev;
};
// The plan must already hold these frequencies at this bw. Each point's record is read and decoded
// in turn, forward before reverse.
SweepData Sweep(Bench& b, const std::vector<double>& f, int bw, bool twoPort) {
    b.Send(twoPort ? "A" : "F");
    SweepData d;
    for (double hz : f) {
        // Points at or below 900 kHz are the ones the plan encoder flags to send raw sample
        // blocks.
        const bool raw = hz <= 900e3;
        // 512 bytes is 4 receivers × 32 samples × 4 bytes; 32 bytes is 4 receivers × two 4-byte
        // words.
        const std::size_t len = raw ? 512 : 32;
        const std::string fr = b.Read(len);
        EXPECT_EQ(fr.size(), len);
        d.fwd.push_back(DecodeRecord(fr, 0, bw, raw));
        if (twoPort) {
            const std::string rr = b.Read(len);
            EXPECT_EQ(rr.size(), len);
            d.rev.push_back(DecodeRecord(rr, 0, bw, raw));
        }
    }
    // An empty queue shows the instrument sent exactly the bytes decoded, no more.
    EXPECT_EQ(b.Queue(), 0u);
    return d;
}

// Compares by the modulus of the complex difference, and prints both values with the label.
void ExpectNear(Cd got, Cd want, double tol, const char* what) {
    EXPECT_LT(std::abs(got - want), tol) << what << " got " << got << " want " << want;
}

TEST(SimReceivers, IdealHardwareRatiosAreTheDeviceSParameters) {
    std::mt19937 rng(7);
    const SMatrix s = RandomS(rng);
    for (int bw : {0, 10}) {
        SCOPED_TRACE(bw);
        Bench b;
        b.ConfigureSynths();
        b.vi.SetDut(Constant(s));
        // Covers raw points (350e3, 800e3, 900e3) and word points across several bands.
        const std::vector<double> f = {350e3, 800e3, 900e3, 1.2e6, 50e6, 1e9, 3e9, 6e9};
        b.UploadPlan(f, bw);
        // bw 0 averages fewer samples, so each word step is coarser once it is divided by the
        // sample count.
        const double tol = bw == 0 ? 2e-4 : 1e-6; // the words' resolution
        const auto d = Sweep(b, f, bw, true);
        for (std::size_t k = 0; k < f.size(); ++k) {
            SCOPED_TRACE(f[k]);
            // Forward drives port 1, so a0 is the reference for S11 and S21. Reverse uses a3 for
            // S22 and S12.
            ExpectNear(d.fwd[k].b0 / d.fwd[k].a0, s.s11, tol, "S11");
            ExpectNear(d.fwd[k].b3 / d.fwd[k].a0, s.s21, tol, "S21");
            ExpectNear(d.rev[k].b3 / d.rev[k].a3, s.s22, tol, "S22");
            ExpectNear(d.rev[k].b0 / d.rev[k].a3, s.s12, tol, "S12");
            // The switch-corrected combination must agree with the plain ratios too.
            const SMatrix m = Combine(d.fwd[k], d.rev[k]);
            ExpectNear(m.s21, s.s21, tol, "combined S21");
            ExpectNear(m.s12, s.s12, tol, "combined S12");
        }
    }
}

TEST(SimReceivers, RawSampleBlocksDemodulateToTheWordValues) {
    // The same reading through both paths: a point just above 900 kHz sends
    // words, one at 900 kHz sends samples; a flat device gives both the same
    // ratio and the same levels.
    Bench b;
    b.ConfigureSynths();
    const SMatrix s{Cd{0.3, -0.2}, Cd{0.5, 0.1}, Cd{-0.4, 0.6}, Cd{0.1, 0.1}};
    b.vi.SetDut(Constant(s));
    // bw 0 and 1 exercise the raw decoder's rule of scaling them as bw 2.
    for (int bw : {0, 1, 2, 6}) {
        // 900.001e3 lies just above the raw threshold, so the two points differ only in the path.
        b.UploadPlan({900e3, 900.001e3}, bw);
        const auto d = Sweep(b, {900e3, 900.001e3}, bw, false);
        ExpectNear(d.fwd[0].b3 / d.fwd[0].a0, s.s21, 3e-4, "raw S21");
        ExpectNear(d.fwd[1].b3 / d.fwd[1].a0, s.s21, 3e-4, "word S21");
        // The levels must match within 0.1%, so the raw path's scaling is checked as well as the
        // ratio.
        EXPECT_NEAR(std::abs(d.fwd[0].a0), std::abs(d.fwd[1].a0), 1e-3 * std::abs(d.fwd[1].a0));
    }
    // A constant added to every sample cancels; equal samples demodulate to 0.
    std::array<double, 32> flat{};
    flat.fill(0.7);
    EXPECT_LT(std::abs(DemodulateRawSamples(flat)), 1e-12);
}

// The raw ratios the twelve-term model gives, written out here.
SMatrix TwelveTermRaw(const TwelveTerm& e, const EnhancedIsolationTruth& x, const SMatrix& s) {
    SMatrix m;
    // This is the port-1 reflection with port 2 loaded by Elf; with Elf = 0 it is just s11.
    const Cd g = s.s11 + s.s21 * s.s12 * e.Elf / (1.0 - s.s22 * e.Elf);
    // Directivity plus tracking times reflection, divided by the source-match loop.
    m.s11 = e.Edf + e.Erf * g / (1.0 - e.Esf * g);
    const Cd gr = s.s22 + s.s12 * s.s21 * e.Elr / (1.0 - s.s11 * e.Elr);
    m.s22 = e.Edr + e.Err * gr / (1.0 - e.Esr * gr);
    // The crosstalk depends on the measured reflections, so m.s11 and m.s22 must be computed
    // first.
    const Cd exf = x.Exf0 + m.s11 * x.ExfK1 + m.s22 * x.ExfK2;
    const Cd exr = x.Exr0 + m.s11 * x.ExrK1 + m.s22 * x.ExrK2;
    // The transmission tracking is divided by the loop of source and load match. With Esf = Elf =
    // 0 this is exf + Etf·s21.
    m.s21 =
        exf + e.Etf * s.s21 /
                  ((1.0 - e.Esf * s.s11) * (1.0 - e.Elf * s.s22) - e.Esf * e.Elf * s.s21 * s.s12);
    m.s12 =
        exr + e.Etr * s.s12 /
                  ((1.0 - e.Esr * s.s22) * (1.0 - e.Elr * s.s11) - e.Esr * e.Elr * s.s12 * s.s21);
    return m;
}

// Takes a copy and zeroes noise and ADC offset, leaving only deterministic error terms to compare
// at 2e-6.
HardwareModel Quiet(HardwareModel h) {
    h.noiseRms = 0;
    h.traceNoise = 0;
    h.adcOffset = 0;
    return h;
}

TEST(SimReceivers, TwelveTermTruthReproducesForwardAndReverseRatios) {
    HardwareModel hw = Quiet(HardwareModel::Realistic());
    // Make the leakage big enough to matter at the words' resolution.
    auto base = hw.terms;
    // base is a copy captured by value; capturing hw.terms itself would make the new function call
    // itself.
    hw.terms = [base](double hz) {
        HardwareTerms t = base(hz);
        t.xf *= 1000.0;
        t.xf1 *= 1000.0;
        t.xr *= 1000.0;
        t.xr2 *= 1000.0;
        return t;
    };
    std::mt19937 rng(11);
    const std::vector<double> f = {400e3, 2e6, 100e6, 1e9, 2.5e9, 4.5e9, 6e9};
    // Each trial gets a fresh Bench and the next device from the same generator, so the four
    // devices differ.
    for (int trial = 0; trial < 4; ++trial) {
        Bench b(hw);
        b.ConfigureSynths();
        const SMatrix s = RandomS(rng);
        b.vi.SetDut(Constant(s));
        b.UploadPlan(f, 10);
        const auto d = Sweep(b, f, 10, true);
        for (std::size_t k = 0; k < f.size(); ++k) {
            SCOPED_TRACE(f[k]);
            const SMatrix m =
                TwelveTermRaw(b.vi.TwelveTermTruthAt(f[k]), b.vi.EnhancedIsolationTruthAt(f[k]), s);
            ExpectNear(d.fwd[k].b0 / d.fwd[k].a0, m.s11, 2e-6, "S11m");
            ExpectNear(d.fwd[k].b3 / d.fwd[k].a0, m.s21, 2e-6, "S21m");
            ExpectNear(d.rev[k].b3 / d.rev[k].a3, m.s22, 2e-6, "S22m");
            ExpectNear(d.rev[k].b0 / d.rev[k].a3, m.s12, 2e-6, "S12m");
            // The plain terms alone miss the reflection-dependent crosstalk.
            const TwelveTerm e = b.vi.TwelveTermTruthAt(f[k]);
            // The plain model's Exf equals only the constant part of the enhanced crosstalk.
            EXPECT_EQ(e.Exf, b.vi.EnhancedIsolationTruthAt(f[k]).Exf0);
        }
    }
}

// Cascade matrix as the program defines it: T11 = -det S / S21,
// T12 = S11 / S21, T21 = -S22 / S21, T22 = 1 / S21.
CMatrix2 SToT(const SMatrix& s) {
    const Cd det = s.s11 * s.s22 - s.s12 * s.s21;
    // The result is ordered m11, m12, m21, m22, as Mul and Inv read it.
    return {-det / s.s21, s.s11 / s.s21, -s.s22 / s.s21, 1.0 / s.s21};
}
CMatrix2 Mul(const CMatrix2& a, const CMatrix2& b) {
    // The plain 2×2 product a·b; the operand order matters.
    return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22,
            a.m21 * b.m11 + a.m22 * b.m21, a.m21 * b.m12 + a.m22 * b.m22};
}
CMatrix2 Inv(const CMatrix2& a) {
    const Cd d = a.m11 * a.m22 - a.m12 * a.m21;
    // The adjugate divided by the determinant.
    return {a.m22 / d, -a.m12 / d, -a.m21 / d, a.m11 / d};
}

TEST(SimReceivers, UnknownThruTruthCorrectsTheCombinedRawData) {
    HardwareModel hw = Quiet(HardwareModel::Realistic());
    auto base = hw.terms;
    hw.terms = [base](double hz) {
        HardwareTerms t = base(hz);
        // Leakage is removed because the error-box cascade below has no term for it.
        t.xf = t.xf1 = t.xr = t.xr2 = 0.0;
        return t;
    };
    std::mt19937 rng(5);
    const std::vector<double> f = {500e3, 30e6, 800e6, 2e9, 5e9};
    Bench b(hw);
    b.ConfigureSynths();
    const SMatrix s = RandomS(rng);
    b.vi.SetDut(Constant(s));
    b.UploadPlan(f, 10);
    const auto d = Sweep(b, f, 10, true);
    for (std::size_t k = 0; k < f.size(); ++k) {
        SCOPED_TRACE(f[k]);
        const UnknownThruTruth u = b.vi.UnknownThruTruthAt(f[k]);
        // Removes box1 on the left and box2 on the right. What remains is the device's cascade
        // matrix times the scalar u.k.
        const CMatrix2 t = Mul(Mul(Inv(u.box1), SToT(Combine(d.fwd[k], d.rev[k]))), u.box2);
        const CMatrix2 want = SToT(s);
        // A relative 2e-5 bound plus an absolute 1e-6 floor, so near-zero entries are not held to
        // a purely relative bound.
        ExpectNear(t.m11 / u.k, want.m11, 2e-5 * std::abs(want.m11) + 1e-6, "T11");
        ExpectNear(t.m12 / u.k, want.m12, 2e-5 * std::abs(want.m12) + 1e-6, "T12");
        ExpectNear(t.m21 / u.k, want.m21, 2e-5 * std::abs(want.m21) + 1e-6, "T21");
        ExpectNear(t.m22 / u.k, want.m22, 2e-5 * std::abs(want.m22) + 1e-6, "T22");
    }
}

TEST(SimReceivers, NoiseFallsWithTheSquareRootOfTheSamples) {
    HardwareModel hw = HardwareModel::Ideal();
    hw.noiseRms = 1e-3;
    auto rms = [&](int bw) {
        Bench b(hw);
        b.ConfigureSynths();
        b.vi.SetDut(Connect(KitLoad(), KitLoad()));
        // 400 readings at the same 1 GHz point give 400 independent noise draws.
        const std::vector<double> f(400, 1e9);
        b.UploadPlan(f, bw);
        const auto d = Sweep(b, f, bw, false);
        double sum = 0;
        for (const auto& r : d.fwd)
            sum += std::norm(r.b3);
        return std::sqrt(sum / d.fwd.size());
    };
    EXPECT_NEAR(rms(0), 1e-3, 1.5e-4);
    // bw 6 must cut the rms by sqrt(120): 1e-3/sqrt(120) ≈ 9.13e-5.
    EXPECT_NEAR(rms(6), 1e-3 / std::sqrt(120.0), 1.5e-5);
}

TEST(SimReceivers, AReceiverBeyondItsRangeReadsAsOverload) {
    Bench b;
    b.ConfigureSynths();
    const std::vector<double> f = {1e9, 2e9};
    b.UploadPlan(f, 10, 200);
    // A transmission of 3, read back as b3 = 3·a0.
    b.vi.SetDut(Constant({0.0, 0.0, 3.0, 0.0}));
    auto d = Sweep(b, f, 10, false);
    const double a0 = std::abs(d.fwd[0].a0);
    EXPECT_NEAR(std::abs(d.fwd[0].b3), 3.0 * a0, 1e-5); // within range: linear
    // A transmission of 30 pushes b3 past the receiver's range, so the reading clips.
    b.vi.SetDut(Constant({0.0, 0.0, 30.0, 0.0}));
    d = Sweep(b, f, 10, false);
    for (const auto& r : d.fwd) {
        EXPECT_GT(std::abs(r.b3), 4.99);       // the readers' limit
        EXPECT_LE(std::abs(r.b3), 5.5 + 1e-6); // clipped at the ADC's full scale
    }
}

TEST(SimReceivers, SnapshotsFollowTheSelectedPointAndDirection) {
    Bench b;
    b.ConfigureSynths();
    const SMatrix s{Cd{0.2, 0.1}, Cd{0.3, -0.3}, Cd{0.7, 0.2}, Cd{-0.5, 0.0}};
    b.vi.SetDut(Constant(s));
    b.UploadPlan({1e9, 2e9}, 8);
    b.Send("YW" + Bytes({8}));
    ASSERT_TRUE(b.Ack());
    b.Send("YN" + Be(2, 2) + "YL" + "YU");
    // A single 32-byte word record, decoded at the plan's bw 8.
    Record r = DecodeRecord(b.Read(32), 0, 8, false);
    ExpectNear(r.b3 / r.a0, s.s21, 1e-6, "forward snapshot");
    b.Send("YM" + std::string("YU"));
    r = DecodeRecord(b.Read(32), 0, 8, false);
    ExpectNear(r.b0 / r.a3, s.s12, 1e-6, "reverse snapshot");
    b.Send("YL" + std::string("Y0Y1") + "YZ" + Bytes({0}) + "Y2Y3");
    // Two word pairs, read at offsets 0 and 8.
    const std::string two = b.Read(16);
    ASSERT_EQ(two.size(), 16u);
    EXPECT_GT(std::abs(DecodePair(two, 0, 8)), 0.5);
    EXPECT_GT(std::abs(DecodePair(two, 8, 8)), 0.3);
    // The output off: only noise (none here) reaches the receivers.
    b.Send("YK" + Bytes({1}) + Be(2, 2) + Bytes({0}) + Be(1001 * 16, 2) + "YU");
    r = DecodeRecord(b.Read(32), 0, 8, false);
    EXPECT_EQ(std::abs(r.a0), 0.0);
}

TEST(SimReceivers, AnLoBelowTheRfConjugatesEveryReceiver) {
    Bench b;
    b.ConfigureSynths();
    const SMatrix s{std::polar(0.5, 0.5), Cd{}, std::polar(0.7, -1.0), Cd{}};
    b.vi.SetDut(Constant(s));
    // An IF offset of −1337500 puts the LO below the RF, which the plan marks as inverted.
    b.UploadPlan({1e9}, 10, 200, 0, -1337500.0);
    EXPECT_TRUE(b.vi.PlanPoints()[0].point.ifInverted);
    const auto d = Sweep(b, {1e9}, 10, false);
    ExpectNear(d.fwd[0].b0 / d.fwd[0].a0, std::conj(s.s11), 1e-6, "S11 conjugated");
    // An LO nowhere near the IF: nothing but noise.
    Bench c;
    c.ConfigureSynths();
    c.vi.SetDut(Constant(s));
    // A 5 MHz offset makes the point's IF invalid, so a0 reads exactly zero.
    c.UploadPlan({1e9}, 10, 200, 0, 5e6);
    EXPECT_FALSE(c.vi.PlanPoints()[0].point.ifValid);
    const auto e = Sweep(c, {1e9}, 10, false);
    EXPECT_EQ(std::abs(e.fwd[0].a0), 0.0);
}

// A whole one-port measurement on the realistic hardware, noise and all:
// the default kit's standards measured, the three terms solved (by the test's
// own three-standard solution), a device corrected.
TEST(SimReceivers, OnePortCalibrationWithTheDefaultKitRecoversTheTruth) {
    const KitStandardParams kit = DefaultKit();
    // 31 points from 1 MHz to 6 GHz, with a step of (6e9 − 1e6)/30 ≈ 199.97 MHz.
    const std::vector<double> f = Linear(1e6, 6e9, 31);
    Bench b(HardwareModel::Realistic());
    b.ConfigureSynths();
    b.UploadPlan(f, 6);
    // Puts the standard on port 1 and a load on port 2, then returns b0/a0 for each point of the
    // one shared plan.
    auto s11 = [&](OnePortPtr std) {
        b.vi.SetDut(Connect(std, KitLoad()));
        std::vector<Cd> m;
        for (const auto& r : Sweep(b, f, 6, false).fwd)
            m.push_back(r.b0 / r.a0);
        return m;
    };
    const auto ml = s11(KitLoad()), ms = s11(KitShort(kit)), mo = s11(KitOpen(kit));
    const auto dut = s11(Resistor(75));
    for (std::size_t k = 0; k < f.size(); ++k) {
        SCOPED_TRACE(f[k]);
        // The ideal reflections: 0 for the load, and the kit's models for short and open.
        const Cd g[3] = {0.0, KitShortGamma(kit, f[k]), KitOpenGamma(kit, f[k])};
        const Cd m[3] = {ml[k], ms[k], mo[k]};
        // Rows [1, G M, -G] . [Edf, Esf, D] = M, by Cramer's rule.
        auto det = [](const Cd a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        Cd a[3][3], x[3];
        // Cramer's rule: for each unknown c, column c is replaced by M and the determinant is
        // taken.
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r) {
                const Cd row[3] = {1.0, g[r] * m[r], -g[r]};
                for (int j = 0; j < 3; ++j)
                    a[r][j] = j == c ? m[r] : row[j];
            }
            x[c] = det(a);
        }
        // Rebuilds the unmodified matrix for the common denominator.
        for (int r = 0; r < 3; ++r) {
            const Cd row[3] = {1.0, g[r] * m[r], -g[r]};
            for (int j = 0; j < 3; ++j)
                a[r][j] = row[j];
        }
        const Cd d = det(a);
        // Expanding M = Edf + Erf·G/(1 − Esf·G) gives D = Edf·Esf − Erf, so Erf = Edf·Esf − D.
        const Cd edf = x[0] / d, esf = x[1] / d, erf = edf * esf - x[2] / d;
        const TwelveTerm t = b.vi.TwelveTermTruthAt(f[k]);
        ExpectNear(edf, t.Edf, 2e-4, "Edf");
        ExpectNear(esf, t.Esf, 2e-4, "Esf");
        ExpectNear(erf, t.Erf, 2e-4, "Erf");
        // Inverts the same bilinear form: G = (M − Edf)/(Erf + Esf·(M − Edf)).
        const Cd corrected = (dut[k] - edf) / (erf + esf * (dut[k] - edf));
        // 75 Ω against a 50 Ω reference gives (75 − 50)/(75 + 50) = 0.2.
        ExpectNear(corrected, 0.2, 2e-4, "corrected 75 ohm");
    }
}

TEST(SimReceivers, SameSeedSameBytes) {
    auto run = [](std::uint32_t seed) {
        SimOptions o;
        o.seed = seed;
        Bench b(HardwareModel::Realistic(), o);
        b.ConfigureSynths();
        b.vi.SetDut(DemoSteppedLine());
        b.UploadPlan(Linear(1e6, 3e9, 21), 2);
        b.Send("A");
        // 21 two-port points × two 32-byte word records each. Every point lies above 900 kHz.
        return b.Read(21 * 64);
    };
    EXPECT_EQ(run(3), run(3));
    // A different seed changes the noise, so the bytes must differ.
    EXPECT_NE(run(3), run(4));
}

} // namespace
} // namespace vesk::sim::test
