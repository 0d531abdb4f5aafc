#pragma once

#include "sim/Dut.h"
#include "sim/SimTypes.h"

#include <array>
#include <functional>

namespace vesk::sim {

// The imperfect hardware between the virtual instrument's receivers and its
// test ports.
//
// The instrument has four receivers: a0 and b0 on port 1 (reference and
// measured), a3 and b3 on port 2. Each port's receiver pair sees the waves at
// the test port through an error two-port (linear, fixed at each frequency):
//
//   port 1:  b0 = e00 a0 + e01 b1      a1 = e10 a0 + e11 b1
//   port 2:  b3 = e33 a3 + e32 b2      a2 = e23 a3 + e22 b2
//
// a1, a2 are the waves travelling into the device under test, b1, b2 the waves
// leaving it, in sqrt(mW); receiver readings are in the receivers' own units
// (about 1 for a 0 dBm wave), as the decoded receiver words carry them. So
// e00 is the port-1 directivity, e11 its source match, e10 e01 its reflection
// tracking, and likewise e33, e22, e23 e32 on port 2.
//
// The source drives one port at a time. The port not driven is terminated
// inside the instrument, and its reference receiver reads the wave that
// termination sends back: in the forward direction a3 = gammaF * b3, in the
// reverse direction a0 = gammaR * b0 (the switch terms; readings without
// leakage). The source is levelled at the reference receiver: its level sets
// |a0| (forward) or |a3| (reverse) so that a matched load would receive the
// programmed power.
//
// Leakage (isolation) enters the measured receiver of the port not driven,
// after its coupler, so it never reaches the device:
//   forward  b3 += xf a0 + xf1 b0       reverse  b0 += xr a3 + xr2 b3
// The xf1 and xr2 paths make the crosstalk depend on the reflection at the
// driven port, the effect the enhanced-isolation correction models.
//
// Every receiver word is finally disturbed by noise (complex Gaussian, rms
// noiseRms at one sample per reading, falling as 1 / sqrt(samples), plus a
// relative trace noise) and limited at receiverClip (the ADC's full scale,
// beyond which the readers report an overload).
struct HardwareTerms {
    Cd e00{}, e11{}, e10{1.0, 0.0}, e01{1.0, 0.0}; // port-1 error two-port
    Cd e33{}, e22{}, e23{1.0, 0.0}, e32{1.0, 0.0}; // port-2 error two-port
    Cd gammaF{}, gammaR{};                         // switch terms
    Cd xf{}, xf1{}, xr{}, xr2{};                   // receiver leakage
};

// The default levelling: about +10 dBm at DAC 100 near 1 GHz, falling by
// some 4 dB towards 6 GHz, with a ripple and a dB less at 300 kHz.
double DefaultLevelAtDac100(double hz);
// The default sub-band centres (Hz) of the RF VCO (1.40 to 4.12 GHz) or the
// LO VCO (1.46 to 4.30 GHz): two different parts, some five sub-bands apart.
std::array<double, 128> DefaultVcoCentres(bool lo);

// The port-1 output level: the level DAC (0 to 1000; 1001 and above switch
// the output off) and the step attenuator (code 0 to 31, attStepDb per step)
// give the power a matched load receives, in dBm:
//   P = levelAtDac100(f) - dacSlopeDb (dac - 100) - dacCurveDb (dac - 100)^2
//       - attStepDb code,
// held at most headroomDb above levelAtDac100 (the levelling loop runs out of
// range there and reports it).
struct LevelModel {
    std::function<double(double hz)> levelAtDac100 = DefaultLevelAtDac100;
    double dacSlopeDb = 0.1;
    double dacCurveDb = 2e-5;
    double attStepDb = 2.0;
    double headroomDb = 4.0;

    // The power before the levelling loop's limit.
    double RawDbm(double hz, int dac, int attCode) const;
    double MaxDbm(double hz) const;
};

// The sub-band centre frequencies (Hz) of the two VCOs, index 0 highest. A
// synthesiser locks when its VCO frequency lies within lockSpacings
// sub-band spacings of the centre of the sub-band it was told to use.
struct VcoModel {
    std::array<double, 128> rf = DefaultVcoCentres(false);
    std::array<double, 128> lo = DefaultVcoCentres(true);
    double lockSpacings = 3.0;
};

// A default-constructed model is the ideal one.
struct HardwareModel {
    std::function<HardwareTerms(double hz)> terms = [](double) { return HardwareTerms{}; };
    double noiseRms = 0;   // receiver units, at one sample per reading
    double traceNoise = 0; // relative, at one sample per reading
    double adcOffset = 0;  // DC offset of the raw samples, receiver units
    double receiverClip = 5.5;
    LevelModel level;
    VcoModel vco;
    // The factory's transmission correction factors for 2 to 6 GHz (forward,
    // reverse). This hardware is exactly described by the two error
    // two-ports, so the factory stores 1; a test may store other values to
    // see the program read and apply them, knowing that the hardware has no
    // such effect.
    std::function<Cd(double hz)> factoryCorrFwd = [](double) { return Cd{1.0, 0.0}; };
    std::function<Cd(double hz)> factoryCorrRev = [](double) { return Cd{1.0, 0.0}; };

    // Perfect hardware: no error terms, no leakage, no noise (receiver
    // ratios equal the device's S-parameters, up to the words' resolution).
    static HardwareModel Ideal();
    // A plausible instrument: directivity -36 to -29 dB, source match about
    // -25 dB, tracking with a nanosecond of cable, coupler roll-off below
    // 1 MHz, switch terms near -20 dB, leakage -114 to -80 dB, noise floor
    // about -86 dB at 140 kHz.
    static HardwareModel Realistic();

    HardwareTerms TermsAt(double hz) const { return terms(hz); }
};

// The waves of one measurement, noiseless.
struct Waves {
    Cd a0, a3, b0, b3; // receiver readings
    Cd a1, b1, a2, b2; // at the device's ports, sqrt(mW)
};

enum class Direction { Forward, Reverse };

// Solves the network for one direction. sourceWave is the reading of the
// driven port's reference receiver (a0 forward, a3 reverse). Nonlinear
// devices are solved by iterating on their drive levels.
Waves SolveWaves(const HardwareTerms& t, const Dut& dut, double hz, Direction dir, Cd sourceWave);

// ---------------------------------------------------------------------------
// The truth, in the program's own error-term definitions.

// The twelve terms: forward directivity, source match, reflection tracking,
// crosstalk, load match and transmission tracking, then the reverse ones.
// Raw ratios follow from them as
//   S11m = Edf + Erf G / (1 - Esf G),  G = S11 + S21 S12 Elf / (1 - S22 Elf)
//   S21m = Exf + Etf S21 / ((1 - Esf S11)(1 - Elf S22) - Esf Elf S21 S12)
// and likewise in reverse. Exf and Exr are the plain crosstalk (xf, xr); with
// xf1 or xr2 non-zero the crosstalk depends on the reflections (below).
struct TwelveTerm {
    Cd Edf, Esf, Erf, Exf, Elf, Etf;
    Cd Edr, Esr, Err, Exr, Elr, Etr;
};
TwelveTerm TwelveTermTruth(const HardwareTerms& t);

// Enhanced isolation: Exf = Exf0 + S11m ExfK1 + S22m ExfK2 and
// Exr = Exr0 + S11m ExrK1 + S22m ExrK2, S11m and S22m the raw reflections.
struct EnhancedIsolationTruth {
    Cd Exf0, ExfK1, ExfK2, Exr0, ExrK1, ExrK2;
};
EnhancedIsolationTruth EnhancedIsolationTerms(const HardwareTerms& t);

// The unknown-thru error boxes and transmission factor: with Tm the cascade
// matrix of the raw two-port (forward and reverse receivers combined), the
// device's cascade matrix is box1^-1 Tm box2 / k. box1 is the cascade matrix
// of an adapter with S11 = Edf, S21 = Erf, S12 = 1, S22 = Esf; box2 the
// inverse of the cascade matrix of an adapter with S11 = Esr, S12 = Err,
// S21 = 1, S22 = Edr; k = e01 / e32. Exact without leakage (leakage makes the
// crosstalk in that combined form depend on the device).
struct UnknownThruTruth {
    CMatrix2 box1, box2;
    Cd k;
};
UnknownThruTruth UnknownThruTerms(const HardwareTerms& t);

// The magnitude the port-2 measured receiver reads, forward, for a wave of
// 1 sqrt(mW) (0 dBm) leaving the device's port 2: what the factory
// compression table calibrates.
double PortTwoReceiverGain(const HardwareTerms& t);

} // namespace vesk::sim
