/*
 * Models simulated devices under test: a one-port returns its reflection at a frequency, a
 * two-port its S-matrix. Small wrappers turn functions into devices, join two one-ports on the two
 * ports, swap a two-port's ports, or put two in cascade by the star product. Ladders and line
 * sections build a chain (ABCD) matrix element by element, then AbcdToS converts it and S12 is set
 * equal to S21. AtDrive passes an estimate of the power reaching each part, so a cascade that
 * holds the Amplifier compresses at the right drive. Calibration-kit standards add fringing
 * capacitance or inductance, offset delay and loss to an ideal open or short.
 */
#include "sim/Dut.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vesk::sim {

namespace {

constexpr Cd kJ{0.0, 1.0};

// Every kit standard, fixed load and resistor is one of these, holding the callable that gives its
// reflection.
class FunctionOnePort final : public OnePort {
public:
    explicit FunctionOnePort(std::function<Cd(double)> f) : f_(std::move(f)) {}
    Cd Gamma(double hz) const override { return f_(hz); }

private:
    std::function<Cd(double)> f_;
};

// Thru, Attenuator and Constant are all built on this wrapper.
class FunctionDut final : public Dut {
public:
    explicit FunctionDut(std::function<SMatrix(double)> f) : f_(std::move(f)) {}
    SMatrix At(double hz) const override { return f_(hz); }

private:
    std::function<SMatrix(double)> f_;
};

// A port given nullptr reflects fully, as an open, so Connect(p1, nullptr) leaves port 2 open.
class ConnectedPorts final : public Dut {
public:
    ConnectedPorts(OnePortPtr p1, OnePortPtr p2) : p1_(std::move(p1)), p2_(std::move(p2)) {}
    SMatrix At(double hz) const override {
        SMatrix s;
        s.s11 = p1_ ? p1_->Gamma(hz) : Cd{1.0, 0.0};
        s.s22 = p2_ ? p2_->Gamma(hz) : Cd{1.0, 0.0};
        return s;
    }

private:
    OnePortPtr p1_, p2_;
};

class ReversedDut final : public Dut {
public:
    explicit ReversedDut(DutPtr d) : d_(std::move(d)) {}
    SMatrix At(double hz) const override { return Swap(d_->At(hz)); }
    // The drive powers are swapped as well, so the power at the outer port 2 reaches the inner
    // device's port 1.
    SMatrix AtDrive(double hz, double p1, double p2) const override {
        return Swap(d_->AtDrive(hz, p2, p1));
    }
    bool IsLinear() const override { return d_->IsLinear(); }

private:
    static SMatrix Swap(const SMatrix& s) { return {s.s22, s.s21, s.s12, s.s11}; }
    DutPtr d_;
};

// Two-ports in cascade by the star product of their S-matrices, which
// copes with a device that transmits nothing (where ABCD would divide by 0).
SMatrix Star(const SMatrix& a, const SMatrix& b) {
    // d sums the waves that bounce between the two parts. For example, if a is a flush thru (s11 =
    // s22 = 0, s21 = s12 = 1), then d = 1 and the result is b itself.
    const Cd d = 1.0 - a.s22 * b.s11;
    SMatrix s;
    s.s11 = a.s11 + a.s12 * b.s11 * a.s21 / d;
    s.s21 = a.s21 * b.s21 / d;
    s.s12 = a.s12 * b.s12 / d;
    s.s22 = b.s22 + b.s21 * a.s22 * b.s12 / d;
    return s;
}

// |t| = 0.1 gives dbm - 20. A transmission of zero gives -infinity, which the Amplifier treats as
// no drive, so its small-signal gain applies.
double PowerThrough(double dbm, Cd t) {
    const double m = std::abs(t);
    return m > 0 ? dbm + 20.0 * std::log10(m) : -std::numeric_limits<double>::infinity();
}

class CascadeDut final : public Dut {
public:
    CascadeDut(DutPtr a, DutPtr b) : a_(std::move(a)), b_(std::move(b)) {}
    SMatrix At(double hz) const override { return Star(a_->At(hz), b_->At(hz)); }
    // Each part is driven by the wave the other passes on to it (mismatch
    // between the parts neglected in that estimate only).
    SMatrix AtDrive(double hz, double p1, double p2) const override {
        // b's undriven matrix estimates what port 2's power delivers to a. a is therefore driven
        // first, and its driven S21 then sets b's drive from port 1.
        const SMatrix sb0 = b_->At(hz);
        const SMatrix sa = a_->AtDrive(hz, p1, PowerThrough(p2, sb0.s12));
        const SMatrix sb = b_->AtDrive(hz, PowerThrough(p1, sa.s21), p2);
        return Star(sa, sb);
    }
    bool IsLinear() const override { return a_->IsLinear() && b_->IsLinear(); }

private:
    DutPtr a_, b_;
};

// Chain matrices multiply in order from port 1 to port 2, so the order of the factors matters.
CMatrix2 Mul(const CMatrix2& x, const CMatrix2& y) {
    return {x.m11 * y.m11 + x.m12 * y.m21, x.m11 * y.m12 + x.m12 * y.m22,
            x.m21 * y.m11 + x.m22 * y.m21, x.m21 * y.m12 + x.m22 * y.m22};
}

// Every element of a ladder or a line is reciprocal, so the chain matrix's
// determinant is exactly 1; far from a filter's passband AD - BC loses its
// digits to cancellation, so S12 is taken as S21 rather than computed.
SMatrix Reciprocal(SMatrix s) {
    s.s12 = s.s21;
    return s;
}

CMatrix2 LineAbcd(const LineSection& s, double hz) {
    // Loss in dB becomes nepers through the factor 20/ln 10 (about 8.686) and grows as the square
    // root of frequency. For example, 0.05 dB at 1 GHz is 0.00576 Np, and 0.0115 Np at 4 GHz.
    const double alpha = s.lossDbAt1GHz / (20.0 / std::log(10.0)) * std::sqrt(hz / 1e9);
    const Cd gl{alpha, kTwoPi * hz * s.delay};
    const Cd ch = std::cosh(gl), sh = std::sinh(gl);
    // This is the chain matrix of a line of impedance z0 and propagation constant times length gl.
    return {ch, s.z0 * sh, sh / s.z0, ch};
}

class SteppedLineDut final : public Dut {
public:
    explicit SteppedLineDut(std::vector<LineSection> s) : s_(std::move(s)) {}
    SMatrix At(double hz) const override {
        // An empty list leaves the identity, whose AbcdToS gives den = 2, S21 = 1 and S11 = 0, a
        // flush thru.
        CMatrix2 m{1.0, 0.0, 0.0, 1.0};
        for (const auto& sec : s_)
            m = Mul(m, LineAbcd(sec, hz));
        return Reciprocal(AbcdToS(m));
    }

private:
    std::vector<LineSection> s_;
};

class LadderDut final : public Dut {
public:
    explicit LadderDut(std::vector<LadderElement> e) : e_(std::move(e)) {}
    SMatrix At(double hz) const override {
        const double w = kTwoPi * hz;
        CMatrix2 m{1.0, 0.0, 0.0, 1.0};
        for (const auto& el : e_) {
            // Inductor loss as a series resistance w L / Q.
            const Cd zl = kJ * w * el.l + (el.q > 0 ? w * el.l / el.q : 0.0);
            // With c of zero, zc stays 0, so a series LC with no capacitor is just its inductor.
            const Cd zc = el.c > 0 ? 1.0 / (kJ * w * el.c) : Cd{};
            CMatrix2 a{1.0, 0.0, 0.0, 1.0};
            using K = LadderElement::Kind;
            switch (el.kind) {
            case K::SeriesL:
                a.m12 = zl;
                break;
            case K::SeriesC:
                a.m12 = zc;
                break;
            case K::SeriesR:
                a.m12 = el.r;
                break;
            case K::ShuntL:
                // This case needs a nonzero inductance; DeviceNamed refuses 0 for shunt-l.
                a.m21 = 1.0 / zl;
                break;
            case K::ShuntC:
                a.m21 = kJ * w * el.c;
                break;
            case K::ShuntR:
                // This case needs a nonzero resistance; DeviceNamed refuses 0 for shunt-r.
                a.m21 = 1.0 / el.r;
                break;
            case K::SeriesLC:
                a.m12 = zl + zc;
                break;
            case K::ShuntParallelLC:
                a.m21 = 1.0 / zl + kJ * w * el.c;
                break;
            }
            m = Mul(m, a);
        }
        return Reciprocal(AbcdToS(m));
    }

private:
    std::vector<LadderElement> e_;
};

// The impedance step of a lossy offset line and the reflection seen through it.
Cd ThroughOffset(double hz, double loss, Cd g) {
    // Zero loss, or a frequency of zero or less, returns g unchanged and never divides by hz.
    if (loss == 0.0 || hz <= 0.0) return g;
    // x falls as 1/sqrt(f), so the impedance step of the offset line shrinks at high frequency.
    const double x = loss * 1e9 / (hz * 4.0 * kPi) * std::sqrt(hz / 1e9);
    const Cd zc{50.0 + x, -x};
    const Cd g1 = (zc - 50.0) / (zc + 50.0);
    return g1 + g / (1.0 + g1 * g);
}

Cd DelayedAndAttenuated(double hz, double delay, double loss, Cd gT) {
    // The phase is for the round trip, twice the delay. For example, 10 ps at 1 GHz turns the
    // reflection by -0.126 rad.
    const Cd rot = std::exp(Cd{0.0, -kTwoPi * hz * 2.0 * delay});
    const double x = loss * 1e9 * delay / 50.0;
    return gT * rot * std::exp(-x * std::sqrt(hz / 1e9));
}

} // namespace

Cd KitOpenGamma(const KitStandardParams& k, double hz) {
    // The fringing capacitance is a cubic in frequency. A result of zero or less leaves an ideal
    // open, gT = 1.
    const double c = k.c0 + k.c1 * hz + k.c2 * hz * hz + k.c3 * hz * hz * hz;
    Cd gT{1.0, 0.0};
    if (c > 0.0) {
        // With DefaultKit at 1 GHz, c is about 2.78 fF and z is about -j57.2 kohm, so gT lies just
        // below 1 in magnitude's angle, slightly negative in phase.
        const Cd z = 1.0 / (kJ * kTwoPi * hz * c);
        gT = (z - k.z0) / (z + k.z0);
    }
    return ThroughOffset(hz, k.openLoss, DelayedAndAttenuated(hz, k.openDelay, k.openLoss, gT));
}

Cd KitShortGamma(const KitStandardParams& k, double hz) {
    // A shortL of 0 gives z = 0 and so gT = -1.
    const Cd z = kJ * kTwoPi * hz * k.shortL;
    const Cd gT = (z - k.z0) / (z + k.z0);
    return ThroughOffset(hz, k.shortLoss, DelayedAndAttenuated(hz, k.shortDelay, k.shortLoss, gT));
}

KitStandardParams DefaultKit() {
    // Only the capacitance coefficients are set here; every other field keeps KitStandardParams'
    // defaults.
    KitStandardParams k;
    k.c0 = 2.5e-15;
    k.c1 = 2.9e-25;
    k.c2 = -1e-35;
    k.c3 = 2.4e-46;
    return k;
}

OnePortPtr KitOpen(const KitStandardParams& kit) {
    return OnePortFromFunction([kit](double hz) { return KitOpenGamma(kit, hz); });
}
OnePortPtr KitShort(const KitStandardParams& kit) {
    return OnePortFromFunction([kit](double hz) { return KitShortGamma(kit, hz); });
}
OnePortPtr KitLoad(Cd gamma) {
    return OnePortFromFunction([gamma](double) { return gamma; });
}
OnePortPtr Resistor(double ohms) {
    // For example, 100 ohm gives 1/3 and 0 ohm gives -1, a short. DeviceNamed admits only values
    // of 0 or more.
    return KitLoad((ohms - 50.0) / (ohms + 50.0));
}
OnePortPtr OpenConnector() {
    return KitLoad(1.0);
}
OnePortPtr OnePortFromFunction(std::function<Cd(double)> gamma) {
    return std::make_shared<FunctionOnePort>(std::move(gamma));
}

DutPtr Connect(OnePortPtr port1, OnePortPtr port2) {
    return std::make_shared<ConnectedPorts>(std::move(port1), std::move(port2));
}

DutPtr Thru(double delay, double loss) {
    return FromFunction([delay, loss](double hz) {
        const double x = loss * 1e9 * delay / 50.0;
        // The thru never reflects. The transmission has amplitude exp(-x/2 * sqrt(f/1 GHz)) and
        // phase -2 pi f delay.
        const Cd t = std::exp(Cd{-x / 2.0 * std::sqrt(hz / 1e9), -kTwoPi * hz * delay});
        return SMatrix{0.0, t, t, 0.0};
    });
}

DutPtr Attenuator(double db, double delay) {
    // For example, 10 dB gives an amplitude of 0.316, the same both ways at every frequency.
    const double a = std::pow(10.0, -db / 20.0);
    return FromFunction([a, delay](double hz) {
        const Cd t = a * std::exp(Cd{0.0, -kTwoPi * hz * delay});
        return SMatrix{0.0, t, t, 0.0};
    });
}

DutPtr FromFunction(std::function<SMatrix(double)> s) {
    return std::make_shared<FunctionDut>(std::move(s));
}
DutPtr Constant(const SMatrix& s) {
    return FromFunction([s](double) { return s; });
}
DutPtr Reversed(DutPtr dut) {
    return std::make_shared<ReversedDut>(std::move(dut));
}
DutPtr Cascade(DutPtr a, DutPtr b) {
    return std::make_shared<CascadeDut>(std::move(a), std::move(b));
}

DutPtr Line(const LineSection& section) {
    return SteppedLine({section});
}
DutPtr SteppedLine(const std::vector<LineSection>& sections) {
    return std::make_shared<SteppedLineDut>(sections);
}
DutPtr DemoSteppedLine() {
    return SteppedLine(
        {{50, 0.5e-9, 0.05}, {25, 0.5e-9, 0.05}, {75, 0.5e-9, 0.05}, {50, 0.5e-9, 0.05}});
}

DutPtr DemoDevice(int set) {
    // Set 1 is the mismatched pad, 3 the low-pass filter and 4 the stepped line. Set 2 and every
    // other value give the band-pass filter.
    switch (set) {
    case 1:
        return Cascade(Cascade(Line({48, 60e-12, 0.02}), Attenuator(10, 120e-12)),
                       Line({52, 60e-12, 0.02}));
    case 3:
        return LowpassFilter(7, 1.5e9, 0.1, 120);
    case 4:
        return DemoSteppedLine();
    default:
        return BandpassFilter(5, 1e9, 200e6, 0.1, 150);
    }
}

DutPtr Ladder(std::vector<LadderElement> elements) {
    return std::make_shared<LadderDut>(std::move(elements));
}

std::vector<double> PrototypeValues(int n, double rippleDb) {
    if (n < 1) throw std::invalid_argument("filter order must be at least 1");
    // g has n + 1 entries: the n element values, then the load value at g[n].
    std::vector<double> g(static_cast<size_t>(n) + 1);
    // A ripple of zero or less gives maximally flat values with a matched load.
    if (rippleDb <= 0) {
        for (int k = 1; k <= n; ++k)
            g[k - 1] = 2.0 * std::sin((2.0 * k - 1.0) * kPi / (2.0 * n));
        g[n] = 1.0;
        return g;
    }
    // These are the Chebyshev prototype values. Each g depends on the one before it, and g[n] is 1
    // for an odd order but a mismatched load for an even one.
    const double beta = std::log(1.0 / std::tanh(rippleDb / 17.37));
    const double gamma = std::sinh(beta / (2.0 * n));
    auto a = [&](int k) { return std::sin((2.0 * k - 1.0) * kPi / (2.0 * n)); };
    auto b = [&](int k) { return gamma * gamma + std::pow(std::sin(k * kPi / n), 2); };
    g[0] = 2.0 * a(1) / gamma;
    for (int k = 2; k <= n; ++k)
        g[k - 1] = 4.0 * a(k - 1) * a(k) / (b(k - 1) * g[k - 2]);
    g[n] = (n % 2 == 1) ? 1.0 : std::pow(1.0 / std::tanh(beta / 4.0), 2);
    return g;
}

DutPtr LowpassFilter(int order, double cutoffHz, double rippleDb, double inductorQ) {
    const auto g = PrototypeValues(order, rippleDb);
    const double wc = kTwoPi * cutoffHz, z0 = 50.0;
    std::vector<LadderElement> e;
    for (int k = 1; k <= order; ++k) {
        LadderElement el;
        // Odd positions are shunt capacitors and even ones series inductors, so an odd order both
        // starts and ends with a capacitor. For example, g = 1 at 1.5 GHz gives 2.12 pF.
        if (k % 2 == 1) {
            el.kind = LadderElement::Kind::ShuntC;
            el.c = g[k - 1] / (z0 * wc);
        } else {
            el.kind = LadderElement::Kind::SeriesL;
            el.l = g[k - 1] * z0 / wc;
            el.q = inductorQ;
        }
        e.push_back(el);
    }
    return Ladder(std::move(e));
}

DutPtr BandpassFilter(int order, double centreHz, double bandwidthHz, double rippleDb,
                      double inductorQ) {
    const auto g = PrototypeValues(order, rippleDb);
    // d is the fractional bandwidth; 200 MHz at 1 GHz gives d = 0.2.
    const double w0 = kTwoPi * centreHz, d = bandwidthHz / centreHz, z0 = 50.0;
    std::vector<LadderElement> e;
    for (int k = 1; k <= order; ++k) {
        LadderElement el;
        // Every inductor gets the same Q, and the capacitors stay lossless.
        el.q = inductorQ;
        // In each resonator, L times C equals 1/w0 squared, so every branch resonates at the
        // centre frequency.
        if (k % 2 == 1) {
            el.kind = LadderElement::Kind::ShuntParallelLC;
            el.c = g[k - 1] / (z0 * w0 * d);
            el.l = z0 * d / (w0 * g[k - 1]);
        } else {
            el.kind = LadderElement::Kind::SeriesLC;
            el.l = g[k - 1] * z0 / (w0 * d);
            el.c = d / (w0 * g[k - 1] * z0);
        }
        e.push_back(el);
    }
    return Ladder(std::move(e));
}

Amplifier::Amplifier(const AmplifierParams& p) : p_(p) {
    // 15 dB gives a voltage gain of 5.62.
    g_ = std::pow(10.0, p.gainDb / 20.0);
    const double sp = p.smoothness;
    // The gain falls as g / (1 + r^(2p))^(1/(2p)). r1 is the normalised drive at which that
    // denominator reaches 1 dB, because r1^(2p) = 10^(p/10) - 1.
    const double r1 = std::pow(std::pow(10.0, sp / 10.0) - 1.0, 1.0 / (2.0 * sp));
    const double vout1 = std::sqrt(std::pow(10.0, p.p1dBOutDbm / 10.0));
    // vsat is chosen so that the output at r1, r1 * vsat / 10^(1/20), equals the stated 1 dB
    // compression power, amplitudes being square roots of milliwatts.
    vsat_ = vout1 * std::pow(10.0, 1.0 / 20.0) / r1;
    // phiMax is scaled so that PhaseShift at r1, phiMax * r1^2/(1 + r1^2), is exactly the given
    // AM-to-PM in radians.
    phiMax_ = p.amPmDegAtP1dB * kPi / 180.0 * (1.0 + r1 * r1) / (r1 * r1);
}

double Amplifier::GainFactor(double pinDbm) const {
    // A drive of -infinity, from At or from PowerThrough, gives the small-signal gain.
    if (!std::isfinite(pinDbm)) return g_;
    const double u = std::sqrt(std::pow(10.0, pinDbm / 10.0));
    const double r = g_ * u / vsat_;
    return g_ / std::pow(1.0 + std::pow(r, 2.0 * p_.smoothness), 1.0 / (2.0 * p_.smoothness));
}

double Amplifier::PhaseShift(double pinDbm) const {
    if (!std::isfinite(pinDbm)) return 0.0;
    const double u = std::sqrt(std::pow(10.0, pinDbm / 10.0));
    const double r = g_ * u / vsat_;
    // The phase grows from 0 towards phiMax as the drive rises.
    return phiMax_ * r * r / (1.0 + r * r);
}

double Amplifier::InputP1dB() const {
    const double sp = p_.smoothness;
    const double r1 = std::pow(std::pow(10.0, sp / 10.0) - 1.0, 1.0 / (2.0 * sp));
    // This converts the input amplitude that reaches r1 back to dBm.
    return 20.0 * std::log10(r1 * vsat_ / g_);
}

SMatrix Amplifier::At(double hz) const {
    return AtDrive(hz, -std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity());
}

// Only the power incident on port 1 compresses the amplifier. The reflections and the reverse
// isolation stay fixed, and all terms share one delay.
SMatrix Amplifier::AtDrive(double hz, double incidentDbm1, double) const {
    const Cd delay = std::exp(Cd{0.0, -kTwoPi * hz * p_.delay});
    SMatrix s;
    s.s11 = p_.s11;
    s.s22 = p_.s22;
    s.s12 = std::pow(10.0, -p_.isolationDb / 20.0) * delay;
    s.s21 = GainFactor(incidentDbm1) * std::exp(Cd{0.0, PhaseShift(incidentDbm1)}) * delay;
    return s;
}

std::shared_ptr<const Amplifier> MakeAmplifier(const AmplifierParams& p) {
    return std::make_shared<Amplifier>(p);
}

SMatrix AbcdToS(const CMatrix2& m, double z0) {
    const Cd a = m.m11, b = m.m12, c = m.m21, d = m.m22;
    const Cd den = a + b / z0 + c * z0 + d;
    SMatrix s;
    s.s11 = (a + b / z0 - c * z0 - d) / den;
    // S12 is twice the determinant over den; Reciprocal overwrites it for reciprocal networks.
    s.s12 = 2.0 * (a * d - b * c) / den;
    s.s21 = 2.0 / den;
    s.s22 = (-a + b / z0 - c * z0 + d) / den;
    return s;
}

} // namespace vesk::sim
