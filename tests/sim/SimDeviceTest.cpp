// Devices under test: calibration standards against the kit definition,
// lines, filters, the amplifier, and swapping devices between sweeps.

#include "core/OffsetStandard.h"
#include "sim/SimTestKit.h"

namespace vesk::sim::test {
namespace {

// The kit definition of an offset standard, built from the program's own
// offset-line functions.
Cd KitModel(double f, Cd gT, double delay, double loss) {
    const Cd g = gT * std::exp(Cd{0.0, -kTwoPi * f * 2 * delay}) * OffsetLossFactor(f, loss, delay);
    double re = 0, im = 0;
    OffsetStdGamma(f, loss, g.real(), g.imag(), re, im);
    return {re, im};
}

TEST(SimDevices, StandardsPresentTheirKitDefinition) {
    KitStandardParams kit;
    kit.c0 = 50e-15;
    kit.c1 = -300e-27;
    kit.c2 = 20e-36;
    kit.c3 = 1e-45;
    kit.openDelay = 30e-12;
    kit.openLoss = 2.2;
    kit.shortL = 5e-12;
    kit.shortDelay = 35e-12;
    kit.shortLoss = 2.5;
    for (double f : {300e3, 10e6, 1e9, 3e9, 6e9}) {
        const double w = kTwoPi * f;
        const double c = kit.c0 + kit.c1 * f + kit.c2 * f * f + kit.c3 * f * f * f;
        const Cd zo = 1.0 / (Cd{0, 1} * w * c), zs = Cd{0, w * kit.shortL};
        EXPECT_LT(std::abs(KitOpen(kit)->Gamma(f) -
                           KitModel(f, (zo - 50.0) / (zo + 50.0), kit.openDelay, kit.openLoss)),
                  1e-9)
            << f;
        EXPECT_LT(std::abs(KitShort(kit)->Gamma(f) -
                           KitModel(f, (zs - 50.0) / (zs + 50.0), kit.shortDelay, kit.shortLoss)),
                  1e-9)
            << f;
    }
    EXPECT_EQ(KitOpen()->Gamma(1e9), Cd(1.0, 0.0));
    EXPECT_EQ(KitShort()->Gamma(1e9), Cd(-1.0, 0.0));
    EXPECT_EQ(KitLoad()->Gamma(1e9), Cd(0.0, 0.0));
    EXPECT_NEAR(Resistor(75)->Gamma(1e9).real(), 0.2, 1e-15);
    const SMatrix two = Connect(KitShort(), nullptr)->At(1e9);
    EXPECT_EQ(two.s11, Cd(-1.0, 0.0));
    EXPECT_EQ(two.s22, Cd(1.0, 0.0)); // nothing on port 2: an open connector
    EXPECT_EQ(two.s21, Cd(0.0, 0.0));
}

TEST(SimDevices, ThruAndAttenuator) {
    const SMatrix t = Thru(100e-12, 2.0)->At(1e9);
    EXPECT_NEAR(std::abs(t.s21), std::sqrt(OffsetLossFactor(1e9, 2.0, 100e-12)), 1e-12);
    EXPECT_NEAR(std::arg(t.s21), -kTwoPi * 1e9 * 100e-12, 1e-12);
    EXPECT_EQ(t.s12, t.s21);
    EXPECT_EQ(Thru()->At(5e9).s21, Cd(1.0, 0.0));
    EXPECT_NEAR(std::abs(Attenuator(20)->At(1e9).s21), 0.1, 1e-15);
    const SMatrix two = Cascade(Attenuator(3), Attenuator(7))->At(1e9);
    EXPECT_NEAR(20 * std::log10(std::abs(two.s21)), -10, 1e-12);
    const SMatrix s{Cd{0.1, 0}, Cd{0.2, 0}, Cd{0.3, 0}, Cd{0.4, 0}};
    const SMatrix r = Reversed(Constant(s))->At(1e9);
    EXPECT_EQ(r.s11, s.s22);
    EXPECT_EQ(r.s21, s.s12);
}

TEST(SimDevices, LaddersMatchTheirTransferFunctions) {
    // Lossless Butterworth: |S21|^2 = 1 / (1 + (f / fc)^(2n)), power conserved.
    const auto lp = LowpassFilter(5, 1e9);
    for (double f : {1e8, 5e8, 1e9, 1.5e9, 3e9}) {
        const SMatrix s = lp->At(f);
        EXPECT_NEAR(std::norm(s.s21), 1.0 / (1.0 + std::pow(f / 1e9, 10)), 1e-9) << f;
        EXPECT_NEAR(std::norm(s.s11) + std::norm(s.s21), 1.0, 1e-9);
        EXPECT_LT(std::abs(s.s12 - s.s21), 1e-12);
    }
    // Chebyshev band-pass, 0.1 dB ripple: flat to the ripple across the band,
    // steep outside; with lossy inductors some loss at the centre.
    const auto bp = BandpassFilter(5, 1e9, 100e6, 0.1);
    for (double f : {0.96e9, 1e9, 1.03e9})
        EXPECT_GT(20 * std::log10(std::abs(bp->At(f).s21)), -0.11);
    EXPECT_LT(20 * std::log10(std::abs(bp->At(0.8e9).s21)), -40);
    EXPECT_LT(20 * std::log10(std::abs(bp->At(1.25e9).s21)), -40);
    const double lossy =
        20 * std::log10(std::abs(BandpassFilter(5, 1e9, 100e6, 0.1, 100)->At(1e9).s21));
    EXPECT_LT(lossy, -0.5);
    EXPECT_GT(lossy, -6);
}

TEST(SimDevices, SteppedLineShowsItsSections) {
    // A quarter-wave 25 ohm section into 50 ohm reads 12.5 ohm: -0.6.
    const auto q = SteppedLine({{25, 0.25e-9, 0}});
    EXPECT_LT(std::abs(q->At(1e9).s11 - Cd(-0.6, 0)), 1e-12);
    // The demonstration line: matched at DC, reciprocal, nearly lossless.
    const auto d = DemoSteppedLine();
    EXPECT_LT(std::abs(d->At(1e3).s11), 1e-3);
    const SMatrix s = d->At(700e6);
    EXPECT_LT(std::abs(s.s12 - s.s21), 1e-12);
    EXPECT_NEAR(std::norm(s.s11) + std::norm(s.s21), 1.0, 0.05);
    // Its first step (50 to 25 ohm after 0.5 ns) is a reflection of -1/3:
    // the sum of a band of frequencies (a crude time-domain view) peaks there.
    Cd sum;
    const double t = 2 * 0.5e-9; // round trip to the step
    for (int k = 1; k <= 2000; ++k) {
        const double f = k * 3e6;
        sum += d->At(f).s11 * std::exp(Cd{0, kTwoPi * f * t});
    }
    EXPECT_NEAR(sum.real() / 2000, -1.0 / 3.0, 0.05);
}

TEST(SimDevices, AmplifierCompressesAtItsP1dB) {
    AmplifierParams p;
    p.gainDb = 20;
    p.p1dBOutDbm = 10;
    p.amPmDegAtP1dB = 6;
    const auto amp = MakeAmplifier(p);
    const double pin = amp->InputP1dB();
    EXPECT_NEAR(pin, -9.0, 1e-9); // 10 dBm out at 19 dB gain
    EXPECT_NEAR(20 * std::log10(amp->GainFactor(-60)), 20.0, 1e-3);
    EXPECT_NEAR(20 * std::log10(amp->GainFactor(pin)), 19.0, 1e-9);
    EXPECT_NEAR(amp->PhaseShift(pin) * 180 / kPi, 6.0, 1e-9);
    EXPECT_NEAR(20 * std::log10(std::abs(amp->At(1e9).s21)), 20.0, 1e-12);

    // Through the instrument: the source stepped with "YK", the ratio read
    // with "YU", an attenuator after the amplifier to spare the receiver.
    Bench b;
    b.ConfigureSynths();
    b.vi.SetDut(Cascade(amp, Attenuator(20)));
    b.UploadPlan({1e9}, 6, 300);
    b.Send("YW" + Bytes({6})); // the snapshots' bandwidth
    ASSERT_TRUE(b.Ack());
    const auto& lm = b.vi.Hardware().level;
    auto measure = [&](double dbm) {
        // The DAC that gives dbm at 1 GHz, from the levelling law.
        int dac = 100;
        while (lm.RawDbm(1e9, dac + 1, 0) >= dbm && dac < 1000)
            ++dac;
        b.Send("YK" + Bytes({1}) + Be(1, 2) + Bytes({62}) + Be(dac * 16, 2) + "YN" + Be(1, 2) +
               "YL" + "YU");
        const Record r = DecodeRecord(b.Read(32), 0, 6, false);
        return std::make_pair(lm.RawDbm(1e9, dac, 0), r.b3 / r.a0);
    };
    const auto small = measure(-30);
    const auto big = measure(pin);
    // The DAC steps put the levels within 0.1 dB of those asked for; the
    // amplifier's own law at the levels set is the reference.
    EXPECT_NEAR(big.first, pin, 0.1);
    const double gainDrop = 20 * std::log10(std::abs(small.second) / std::abs(big.second));
    EXPECT_NEAR(gainDrop,
                20 * std::log10(amp->GainFactor(small.first) / amp->GainFactor(big.first)), 1e-4);
    EXPECT_NEAR(gainDrop, 1.0, 0.05);
    EXPECT_NEAR(std::arg(big.second / small.second),
                amp->PhaseShift(big.first) - amp->PhaseShift(small.first), 1e-4);
}

TEST(SimDevices, DemonstrationDevicesArePassiveAndReciprocal) {
    for (int set = 1; set <= 4; ++set) {
        const auto d = DemoDevice(set);
        for (double f : {300e3, 100e6, 1e9, 1.5e9, 3e9, 6e9}) {
            const SMatrix s = d->At(f);
            EXPECT_LT(std::abs(s.s12 - s.s21), 1e-12) << set << " " << f;
            EXPECT_LE(std::norm(s.s11) + std::norm(s.s21), 1.0 + 1e-12) << set << " " << f;
        }
    }
    EXPECT_NEAR(20 * std::log10(std::abs(DemoDevice(1)->At(1e9).s21)), -10, 0.1);
    EXPECT_GT(20 * std::log10(std::abs(DemoDevice(2)->At(1e9).s21)), -3);
    EXPECT_LT(20 * std::log10(std::abs(DemoDevice(2)->At(3e9).s21)), -60);
    EXPECT_LT(20 * std::log10(std::abs(DemoDevice(3)->At(4e9).s21)), -60);
}

TEST(SimDevices, DevicesSwapBetweenSweeps) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan({1e9, 2e9}, 6);
    b.vi.SetDut(Connect(KitOpen(), KitShort()));
    b.Send("F");
    std::string s = b.Read(64);
    Record r = DecodeRecord(s, 0, 6, false);
    EXPECT_LT(std::abs(r.b0 / r.a0 - 1.0), 1e-6);
    b.vi.SetDut(Connect(KitShort(), KitShort()));
    b.Send("F");
    s = b.Read(64);
    r = DecodeRecord(s, 32, 6, false);
    EXPECT_LT(std::abs(r.b0 / r.a0 + 1.0), 1e-6);
}

} // namespace
} // namespace vesk::sim::test
