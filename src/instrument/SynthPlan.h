#pragma once

#include "instrument/PlanState.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk {

struct Session;

// The synthesisers' reference: 5 x 2^26 Hz. The phase detector runs at the
// reference divided by R (8 or 5).
inline constexpr double kReferenceHz = 335544320.0;
// LO above RF in the measurement plan: the receivers' IF.
inline constexpr double kPlanIfOffsetHz = 1337500.0;
// Lowest frequency either synthesiser has a band for.
inline constexpr double kMinSynthHz = 300e3;
// Highest frequency accepted: well above anything the instrument makes
// (6 GHz plus the LO's IF) and low enough that N stays a small integer.
inline constexpr double kMaxSynthHz = 10e9;
// Phase-detector frequency the LO5 table was calibrated against. Deliberately
// 66708864, not 67108864: the factory tables are decoded with it.
inline constexpr double kVCOCalLO5Pfd = 66708864.0;

// A frequency the synthesisers have no band for (below 300 kHz, above
// 10 GHz or not a number). Raised before anything is computed or sent.
class SynthRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A frequency for messages: plain Hz, up to 12 significant digits.
std::string HzText(double hz);

// One row of a synthesiser band table.
struct SynthBand {
    std::int16_t band = 0;  // 1 to 11
    double mult = 0;        // output to VCO factor (charge pump, table choice)
    std::int16_t r = 0;     // reference divider, 8 or 5
    double word4 = 0;       // 6184 or 563240
    double outputWord = 0;  // word 5 (RF) or 12 (LO)
    bool offsetVco = false; // bands 9 to 11: VCO at 8 x (reference - f)
};

// Band rows for an RF frequency f and an LO frequency g (Hz). Throw
// SynthRangeError outside 300 kHz to 10 GHz.
SynthBand RfBandFor(double f);
SynthBand LoBandFor(double g);
// The frequency the VCO locks to for output frequency f in band b.
double VCOFrequency(const SynthBand& b, double f);

// Charge-pump current (mA) for a frequency (Hz): 1.2 mA up to 1.5 GHz,
// rising to 2.0 mA from about 2.9 GHz.
float ChargePumpCurrent(double hz);
// The charge-pump register word for a current in mA.
std::int32_t ChargePumpWord(float currentMa);

// The sub-band value (index \ 32) x 16384 + (index mod 32) x 256 of the table
// entry nearest vcoHz, by a six-probe halving search. useR5 picks the R = 5
// table; synth "RF" picks the RF tables, any other text the LO tables.
double SelectVCOBand(const VCOCalTables& tables, double vcoHz, bool useR5, std::string_view synth);

// A 3-byte VCO table entry (4-bit sign and high bits, then 16 bits) as a
// sub-band frequency in Hz for phase-detector frequency pfd. Missing bytes of
// a short entry count as 0.
double DecodeVCOEntry(std::string_view entry, double pfd);

// Fills words 1 to 16 of one point (all but the level bits) for RF frequency
// rfHz and nominal LO frequency loHz, and moves the point into the cached
// state. notFirst is 0 for the first point of a plan. Throws SynthRangeError,
// leaving words and state untouched, when either frequency has no band.
void CalcSynthRegisters(SynthesiserTables& tables, double rfHz, double loHz, int notFirst,
                        PlanWords& words);

// The LO frequency after the low-frequency spur shifts near 535 kHz,
// 891.7 kHz, 1.19 MHz, 1.3375 MHz and 2.675 MHz (only below 2.7 MHz).
double ShiftedLoFrequency(double rfHz, double loHz);

// Forgets the cached point so the next plan starts with a complete register set.
void ResetSynthState(SynthState& state);

// "YR" and the synthesiser configuration word twice; no acknowledgement.
void SendSynthConfig(Session& session);

// Reads the four VCO tables (512 EEPROM reads of 3 bytes) into
// session.synthesiserTables. Returns the number of entries whose reply came
// short; those entries are stored as 0 Hz, so the sub-band search passes
// them over in favour of any real entry.
int ReadVCOCalTables(Session& session);

} // namespace vesk
