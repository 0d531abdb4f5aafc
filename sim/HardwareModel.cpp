/*
 * Builds the simulated instrument's error model and solves the wave network through it. Smooth and
 * HighPass shape complex terms that vary with frequency. Realistic combines them into a generator
 * of HardwareTerms per frequency, and the level and VCO defaults feed LevelModel and VcoModel.
 * SolveWaves takes one frequency's terms, a device and the driven port's reference wave, and
 * returns all eight waves, iterating when the device is nonlinear. The truth functions map the
 * same terms onto the twelve-term, enhanced-isolation and unknown-thru forms, so a calibration's
 * results can be checked against what the hardware holds.
 */
#include "sim/HardwareModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::sim {

namespace {

// A smooth term: magnitude with a slope per GHz and a ripple, phase from a
// fixed angle and a delay (ns).
Cd Smooth(double hz, double mag, double slopePerGHz, double delayNs, double phaseDeg,
          double ripple = 0, double ripplePeriodGHz = 1) {
    // Working in GHz keeps the slope and ripple period in readable units. For example, with
    // slopePerGHz -0.026 the magnitude 1.30 falls to 1.144 at 6 GHz before ripple.
    const double x = hz / 1e9;
    // The ripple is relative: ripple 0.2 swings the magnitude between 0.8 and 1.2 times the sloped
    // value. It completes one cycle every ripplePeriodGHz.
    const double m =
        (mag + slopePerGHz * x) * (1.0 + ripple * std::cos(kTwoPi * x / ripplePeriodGHz));
    // The delay turns into a linear phase lag. For example, 1 ns at 1 GHz subtracts a full 2 pi,
    // and 0.35 ns at 1 GHz subtracts 126 degrees.
    const double ph = phaseDeg * kPi / 180.0 - kTwoPi * hz * delayNs * 1e-9;
    return std::polar(m, ph);
}

// A first-order high-pass corner (a coupler's low-frequency roll-off).
Cd HighPass(double hz, double cornerHz) {
    // With s = j f / fc, s / (1 + s) tends to 1 far above the corner and to 0 at DC. At the corner
    // itself it gives magnitude 1/sqrt(2) with a 45 degree phase lead.
    const Cd s{0.0, hz / cornerHz};
    return s / (1.0 + s);
}

// Gives geometric spacing from top at index 0 to bottom at index 127, so every step is the same
// ratio (bottom/top)^(1/127). A 0.1 % sine or cosine ripple keeps the steps from being perfectly
// uniform.
std::array<double, 128> VcoTable(double top, double bottom, double ripplePhaseStep, bool cosine) {
    std::array<double, 128> t{};
    for (int i = 0; i < 128; ++i) {
        const double ripple =
            cosine ? std::cos(ripplePhaseStep * i) : std::sin(ripplePhaseStep * i);
        t[i] = top * std::pow(bottom / top, i / 127.0) * (1.0 + 0.001 * ripple);
    }
    return t;
}

} // namespace

double DefaultLevelAtDac100(double hz) {
    const double x = hz / 1e9;
    // The exp term costs about 0.47 dB at 300 kHz and vanishes above a few MHz. At 1 GHz the sum
    // is 10.5 - 0.7 - 0.6 sin(1.7), about 9.2 dBm.
    return 10.5 - 0.7 * x - 0.6 * std::sin(1.7 * x) - 1.0 * std::exp(-hz / 400e3);
}

std::array<double, 128> DefaultVcoCentres(bool lo) {
    return lo ? VcoTable(4.30e9, 1.46e9, 0.5, true) : VcoTable(4.12e9, 1.40e9, 0.7, false);
}

double LevelModel::RawDbm(double hz, int dac, int attCode) const {
    // The curve is centred on DAC 100, so the slope and curvature terms vanish there. At DAC 200
    // (d = 100) the level is 10 + 0.2 = 10.2 dB below levelAtDac100, less a further attStepDb per
    // attenuator code.
    const double d = dac - 100.0;
    return levelAtDac100(hz) - dacSlopeDb * d - dacCurveDb * d * d - attStepDb * attCode;
}

double LevelModel::MaxDbm(double hz) const {
    // Realise clamps RawDbm to this ceiling and reports alcOk false when the raw value exceeds it.
    return levelAtDac100(hz) + headroomDb;
}

HardwareModel HardwareModel::Ideal() {
    return HardwareModel{};
}

HardwareModel HardwareModel::Realistic() {
    HardwareModel h;
    // The lambda captures nothing, so each call rebuilds the terms from hz alone.
    h.terms = [](double hz) {
        const double x = hz / 1e9;
        // lowF is 1 at DC, 0.5 at 1 MHz and near 0 at GHz. It only raises the two directivities at
        // the bottom of the range.
        const double lowF = 1.0 / (1.0 + hz / 1e6); // poorer couplers near 300 kHz
        HardwareTerms t;
        t.e00 = Smooth(hz, 0.012 + 0.03 * lowF, 0.004, 0.35, 25, 0.2, 1.7);
        t.e11 = Smooth(hz, 0.05, 0.012, 0.15, 40, 0.3, 1.3);
        t.e10 = Smooth(hz, 1.30, -0.026, 0.9, 10);
        // Only the couplers' return paths (e01, e32) carry the 150 kHz roll-off, so tracking
        // products such as e10 e01 lose about 3 dB at that corner.
        t.e01 = Smooth(hz, 0.80, -0.024, 1.1, -20) * HighPass(hz, 150e3);
        t.e33 = Smooth(hz, 0.010 + 0.03 * lowF, 0.005, 0.4, 120, 0.2, 2.1);
        t.e22 = Smooth(hz, 0.06, 0.015, 0.18, -70, 0.25, 1.1);
        t.e23 = Smooth(hz, 1.25, -0.031, 0.95, 5);
        t.e32 = Smooth(hz, 0.95, -0.033, 1.05, -35) * HighPass(hz, 150e3);
        t.gammaF = Smooth(hz, 0.10, 0.01, 0.6, 30);
        t.gammaR = Smooth(hz, 0.12, 0.008, 0.7, -50);
        // Leakage grows with the square of (1 + f/GHz), so it is 49 times larger at 6 GHz than at
        // DC.
        const double leak = (1.0 + x) * (1.0 + x);
        t.xf = Smooth(hz, 2.0e-6 * leak, 0, 0.3, 57);
        t.xf1 = Smooth(hz, 1.0e-6 * leak, 0, 0.5, 115);
        t.xr = Smooth(hz, 2.5e-6 * leak, 0, 0.35, -29);
        t.xr2 = Smooth(hz, 1.2e-6 * leak, 0, 0.45, 40);
        return t;
    };
    h.noiseRms = 5e-5;
    h.traceNoise = 1e-4;
    h.adcOffset = 0.002;
    return h;
}

Waves SolveWaves(const HardwareTerms& t, const Dut& dut, double hz, Direction dir, Cd source) {
    // Minus infinity marks "no drive yet". It is also what dbm returns for a zero wave, instead of
    // log10(0).
    const double none = -std::numeric_limits<double>::infinity();
    auto dbm = [none](Cd a) {
        const double p = std::norm(a);
        return p > 0 ? 10.0 * std::log10(p) : none;
    };
    Waves w;
    double p1 = none, p2 = none;
    // A linear device needs one pass. A nonlinear one is re-evaluated at the drive levels of the
    // previous pass, for up to 40 passes.
    const int passes = dut.IsLinear() ? 1 : 40;
    for (int pass = 0; pass < passes; ++pass) {
        // On the first pass p1 and p2 are still minus infinity, so AtDrive sees the device
        // undriven.
        const SMatrix s = dut.IsLinear() ? dut.At(hz) : dut.AtDrive(hz, p1, p2);
        if (dir == Direction::Forward) {
            // The termination's reflection gammaF bounces between the port-2 coupler and the
            // termination. Folding that loop into loadMatch gives the reflection the device's port
            // 2 sees.
            const Cd den3 = 1.0 - t.e33 * t.gammaF;
            const Cd loadMatch = t.e22 + t.e23 * t.e32 * t.gammaF / den3;
            // The device's input reflection with port 2 closed by loadMatch is the usual
            // terminated two-port formula.
            const Cd gin = s.s11 + s.s12 * s.s21 * loadMatch / (1.0 - s.s22 * loadMatch);
            w.a0 = source;
            // The source match e11 re-reflects gin, hence the 1 / (1 - e11 gin) loop gain on the
            // incident wave.
            w.a1 = t.e10 * source / (1.0 - t.e11 * gin);
            w.b1 = gin * w.a1;
            w.b2 = s.s21 * w.a1 / (1.0 - s.s22 * loadMatch);
            w.a2 = loadMatch * w.b2;
            w.b0 = t.e00 * source + t.e01 * w.b1;
            const Cd b3 = t.e32 * w.b2 / den3;
            w.a3 = t.gammaF * b3;
            // a3 is taken from b3 before the leakage is added, so gammaF acts only on the coupled
            // wave. The crosstalk reaches the receiver but never the device.
            w.b3 = b3 + t.xf * source + t.xf1 * w.b0;
        } else {
            // Mirrors the forward branch with the ports swapped: gammaR closes port 1 through the
            // port-1 coupler loop.
            const Cd den0 = 1.0 - t.e00 * t.gammaR;
            const Cd loadMatch = t.e11 + t.e10 * t.e01 * t.gammaR / den0;
            const Cd gout = s.s22 + s.s21 * s.s12 * loadMatch / (1.0 - s.s11 * loadMatch);
            w.a3 = source;
            w.a2 = t.e23 * source / (1.0 - t.e22 * gout);
            w.b2 = gout * w.a2;
            w.b1 = s.s12 * w.a2 / (1.0 - s.s11 * loadMatch);
            w.a1 = loadMatch * w.b1;
            w.b3 = t.e33 * source + t.e32 * w.b2;
            const Cd b0 = t.e01 * w.b1 / den0;
            w.a0 = t.gammaR * b0;
            w.b0 = b0 + t.xr * source + t.xr2 * w.b3;
        }
        // Convergence is judged on the incident waves' power in dB, the same quantities AtDrive
        // consumes.
        const double n1 = dbm(w.a1), n2 = dbm(w.a2);
        // Both levels must move by less than 1e-9 dB between passes. Pass 0 never counts as
        // settled, because p1 and p2 are still minus infinity then.
        const bool settled = pass > 0 && std::abs(n1 - p1) < 1e-9 && std::abs(n2 - p2) < 1e-9;
        p1 = n1;
        p2 = n2;
        if (settled) break;
    }
    return w;
}

TwelveTerm TwelveTermTruth(const HardwareTerms& t) {
    TwelveTerm e;
    const Cd den3 = 1.0 - t.e33 * t.gammaF;
    const Cd den0 = 1.0 - t.e00 * t.gammaR;
    e.Edf = t.e00;
    e.Esf = t.e11;
    e.Erf = t.e10 * t.e01;
    e.Exf = t.xf;
    // Elf is the same loadMatch SolveWaves uses forward, so raw ratios built from these terms
    // reproduce the solver's receivers when leakage is zero.
    e.Elf = t.e22 + t.e23 * t.e32 * t.gammaF / den3;
    // Transmission tracking carries the termination loop's 1 / (1 - e33 gammaF), because b3
    // includes the wave re-reflected by the port-2 termination.
    e.Etf = t.e10 * t.e32 / den3;
    e.Edr = t.e33;
    e.Esr = t.e22;
    e.Err = t.e23 * t.e32;
    e.Exr = t.xr;
    e.Elr = t.e11 + t.e10 * t.e01 * t.gammaR / den0;
    e.Etr = t.e23 * t.e01 / den0;
    return e;
}

// Only the driven port's measured wave feeds the extra crosstalk. So the term on the other port's
// reflection is zero in both directions: ExfK2 forward and ExrK1 reverse.
EnhancedIsolationTruth EnhancedIsolationTerms(const HardwareTerms& t) {
    // b3 += xf a0 + xf1 b0, so S21m gains xf + xf1 S11m; reverse likewise.
    return {t.xf, t.xf1, Cd{}, t.xr, Cd{}, t.xr2};
}

UnknownThruTruth UnknownThruTerms(const HardwareTerms& t) {
    const TwelveTerm e = TwelveTermTruth(t);
    UnknownThruTruth u;
    // Every entry is divided by Erf (and box2 by Err), so zero tracking is not allowed here. With
    // ideal terms (Edf = Esf = 0, Erf = 1) box1 is the identity matrix.
    u.box1 = {(e.Erf - e.Edf * e.Esf) / e.Erf, e.Edf / e.Erf, -e.Esf / e.Erf, 1.0 / e.Erf};
    u.box2 = {1.0 / e.Err, -e.Esr / e.Err, e.Edr / e.Err, (e.Err - e.Edr * e.Esr) / e.Err};
    // With ideal terms k = 1, so box1^-1 Tm box2 / k reduces to the raw cascade matrix.
    u.k = t.e01 / t.e32;
    return u;
}

double PortTwoReceiverGain(const HardwareTerms& t) {
    // Counts b3 per unit b2, including the termination loop and excluding leakage. Ideal terms
    // give exactly 1.
    return std::abs(t.e32 / (1.0 - t.e33 * t.gammaF));
}

} // namespace vesk::sim
