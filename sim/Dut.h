#pragma once

#include "sim/SimTypes.h"

#include <functional>
#include <memory>
#include <vector>

namespace vesk::sim {

// Devices under test of the virtual instrument.
//
// A device is a two-port seen from the instrument's test ports at their
// reference planes, 50 ohm reference impedance. The instrument asks for its
// S-parameters at every measured frequency, at the moment the point is
// measured, so a test can swap devices between sweeps (or in the middle of
// one, as a user pulling a cable would).
//
// Nonlinear devices (the amplifier) answer AtDrive(): the instrument solves
// the network with the incident power at each device port, in dBm (|a|^2 in
// mW, a being the wave travelling into the device port).
class Dut {
public:
    virtual ~Dut() = default;
    // Small-signal S-parameters at hz.
    virtual SMatrix At(double hz) const = 0;
    // Large-signal S-parameters with incidentDbm1 / incidentDbm2 travelling
    // into port 1 / port 2 (-inf for no wave). Linear devices answer At().
    virtual SMatrix AtDrive(double hz, double incidentDbm1, double incidentDbm2) const {
        (void)incidentDbm1;
        (void)incidentDbm2;
        return At(hz);
    }
    virtual bool IsLinear() const { return true; }
};
using DutPtr = std::shared_ptr<const Dut>;

// A one-port termination (a calibration standard, a load, nothing at all).
class OnePort {
public:
    virtual ~OnePort() = default;
    // Reflection coefficient at hz, 50 ohm reference.
    virtual Cd Gamma(double hz) const = 0;
};
using OnePortPtr = std::shared_ptr<const OnePort>;

// ---------------------------------------------------------------------------
// Calibration standards, defined the way a cal kit record defines them: an
// open (fringing capacitance polynomial) or a short (inductance) at the end
// of a lossy 50 ohm offset line with a one-way delay (s) and a loss in
// Gohm/s. The reflection presented is exactly the one the kit definition
// gives, so a calibration with a matching kit record solves back to the
// hardware's true error terms:
//   terminal reflection gT = (Z - z0) / (Z + z0) with Z = 1 / (j w C(f)) or
//   j w L, C(f) = c0 + c1 f + c2 f^2 + c3 f^3, w = 2 pi f;
//   delayed and attenuated g = gT exp(-j 2 w delay) exp(-x sqrt(f / 1 GHz)),
//   x = loss * 1e9 * delay / 50 (round trip, nepers at 1 GHz);
//   seen through the offset's impedance step g1 (Zc = (50 + X) - jX,
//   X = loss * 1e9 / (4 pi f) sqrt(f / 1 GHz)): g1 + g / (1 + g1 g).
// A capacitance of 0 is an ideal open (reflection 1), an inductance of 0 an
// ideal short (-1).
struct KitStandardParams {
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0; // F, F/Hz, F/Hz^2, F/Hz^3
    double openDelay = 0;                  // s, one way
    double openLoss = 0;                   // Gohm/s
    double shortL = 0;                     // H
    double shortDelay = 0;                 // s, one way
    double shortLoss = 0;                  // Gohm/s
    double z0 = 50;                        // ohm the lumped terminations refer to
};

// The kit record the program starts with: an open of 2.5 fF + 2.9e-25 F/Hz
// - 1e-35 F/Hz^2 + 2.4e-46 F/Hz^3 on no offset, a short of no inductance.
KitStandardParams DefaultKit();

OnePortPtr KitOpen(const KitStandardParams& kit = {});
OnePortPtr KitShort(const KitStandardParams& kit = {});
// A load of the given reflection (0: the ideal load of a kit without load data).
OnePortPtr KitLoad(Cd gamma = 0);
// A resistor of r ohm.
OnePortPtr Resistor(double ohms);
// Nothing connected: an open connector (reflection 1).
OnePortPtr OpenConnector();
OnePortPtr OnePortFromFunction(std::function<Cd(double)> gamma);

// The offset-line reflection of a kit standard at hz (what KitOpen and
// KitShort present), for tests that compare against the kit definition.
Cd KitOpenGamma(const KitStandardParams& kit, double hz);
Cd KitShortGamma(const KitStandardParams& kit, double hz);

// Two one-ports, one on each test port (no transmission between the ports).
// nullptr means nothing connected there (an open connector).
DutPtr Connect(OnePortPtr port1, OnePortPtr port2 = nullptr);

// ---------------------------------------------------------------------------
// Two-ports.

// A thru of one-way delay (s) and offset loss (Gohm/s, the kit convention:
// one-way amplitude factor exp(-x/2 sqrt(f / 1 GHz))), matched at both ends.
// Delay 0 and loss 0 is the flush thru.
DutPtr Thru(double delay = 0, double lossGohmPerS = 0);
// A matched attenuator of db (positive) and one-way delay (s).
DutPtr Attenuator(double db, double delay = 0);
// Any S-matrix as a function of frequency.
DutPtr FromFunction(std::function<SMatrix(double)> s);
// The same S-matrix at every frequency.
DutPtr Constant(const SMatrix& s);
// The device turned round: its port 2 on the instrument's port 1.
DutPtr Reversed(DutPtr dut);
// a followed by b (a's port 2 to b's port 1). A nonlinear part is driven by
// the power the other part passes on to it (an amplifier behind an input
// attenuator compresses at the attenuated level).
DutPtr Cascade(DutPtr a, DutPtr b);

// A uniform transmission-line section: characteristic impedance (ohm),
// one-way delay (s) and loss in dB at 1 GHz, growing as sqrt(f) (skin effect).
struct LineSection {
    double z0 = 50;
    double delay = 0;
    double lossDbAt1GHz = 0;
};
DutPtr Line(const LineSection& section);
// Line sections in cascade: a stepped-impedance line, whose time-domain step
// response shows each section's impedance.
DutPtr SteppedLine(const std::vector<LineSection>& sections);
// The stepped line of the time-domain demonstration: 50, 25, 75, 50 ohm
// sections of 0.5 ns each.
DutPtr DemoSteppedLine();
// The devices of the four demonstrations: 1 a 10 dB attenuator with a little
// mismatch, 2 a band-pass filter (5th order, 0.1 dB ripple, 1 GHz, 200 MHz
// wide, Q 150), 3 a low-pass filter (7th order, 0.1 dB ripple, 1.5 GHz, Q
// 120), 4 the stepped line. Any other number gives the band-pass filter.
DutPtr DemoDevice(int set);

// Lumped ladder networks, element by element from port 1 to port 2.
struct LadderElement {
    enum class Kind {
        SeriesL,        // series inductor
        SeriesC,        // series capacitor
        SeriesR,        // series resistor
        ShuntL,         // inductor to ground
        ShuntC,         // capacitor to ground
        ShuntR,         // resistor to ground
        SeriesLC,       // series-resonant L and C in the series arm
        ShuntParallelLC // parallel-resonant L and C to ground
    };
    Kind kind = Kind::SeriesL;
    double l = 0; // H
    double c = 0; // F
    double r = 0; // ohm
    double q = 0; // unloaded Q of the inductor at the evaluated frequency (0: lossless)
};
DutPtr Ladder(std::vector<LadderElement> elements);

// Filters from the classical low-pass prototypes: Butterworth when rippleDb
// is 0, Chebyshev otherwise (odd orders are matched to 50 ohm at both ends;
// even Chebyshev orders are not, as the prototype says). inductorQ 0 makes
// them lossless.
DutPtr LowpassFilter(int order, double cutoffHz, double rippleDb = 0, double inductorQ = 0);
DutPtr BandpassFilter(int order, double centreHz, double bandwidthHz, double rippleDb = 0,
                      double inductorQ = 0);
// The element values of the low-pass prototype (g1 ... gn, then the load g(n+1)).
std::vector<double> PrototypeValues(int order, double rippleDb);

// An amplifier with gain compression (Rapp model) and AM-to-PM conversion.
// The transmission at input wave power Pin (dBm) is
//   S21 = G c(Pin) exp(j (phi(Pin) - 2 pi f delay)),
// with the output amplitude v = G u / (1 + (G u / vsat)^(2p))^(1/(2p))
// (u = sqrt of Pin in mW) and phi = phiMax r^2 / (1 + r^2), r = G u / vsat;
// vsat and phiMax are set from the 1 dB compression point (output power, dBm)
// and the phase shift there (degrees).
struct AmplifierParams {
    double gainDb = 15;
    double p1dBOutDbm = 10;   // output power at 1 dB compression
    double smoothness = 2;    // Rapp p: large = hard limiting
    double amPmDegAtP1dB = 5; // phase change from small signal to the P1dB point
    double delay = 0.4e-9;    // s
    Cd s11 = {0.1, -0.05};
    Cd s22 = {0.08, 0.06};
    double isolationDb = 40; // |S12| = -isolationDb
};
class Amplifier final : public Dut {
public:
    explicit Amplifier(const AmplifierParams& p);
    SMatrix At(double hz) const override;
    SMatrix AtDrive(double hz, double incidentDbm1, double incidentDbm2) const override;
    bool IsLinear() const override { return false; }
    // Gain (linear amplitude factor, with compression) and AM-to-PM phase
    // (rad) at input power pinDbm.
    double GainFactor(double pinDbm) const;
    double PhaseShift(double pinDbm) const;
    // The input power (dBm) at which the gain is 1 dB down.
    double InputP1dB() const;

private:
    AmplifierParams p_;
    double g_ = 1;      // small-signal amplitude gain
    double vsat_ = 1;   // saturation amplitude, sqrt(mW)
    double phiMax_ = 0; // rad
};
std::shared_ptr<const Amplifier> MakeAmplifier(const AmplifierParams& p = {});

// ABCD (chain) matrix of a two-port to S-parameters referred to z0.
SMatrix AbcdToS(const CMatrix2& abcd, double z0 = 50);

} // namespace vesk::sim
