#pragma once

#include "sim/HardwareModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::sim {

// How the virtual instrument turns the 60-byte point records that the
// program uploads into synthesiser settings, the way the instrument's
// firmware does: it does no frequency arithmetic of its own, it loads the
// register words into the two synthesisers and the level bits into the
// levelling loop. So the frequencies below are what the words really make;
// a fault in the words shows up as a wrong frequency, a wrong level or an
// unlocked synthesiser.
//
// Record layout (bytes, most significant first): words 1 to 7 the RF
// synthesiser, 8 to 14 the LO synthesiser, 4 bytes each (R x 256 + 16,
// N x 256 + 24, charge pump, output control, output-stage word, sub-band
// value x 256 + 40, 24-bit fraction x 256 + 32); byte 56 the RF band code
// (upper nibble, band - 1) and the change mask (lower nibble: 0x01 band,
// 0x02 charge pump, 0x04 R, 0x08 N); byte 57 (attenuator code XOR 31) x 2;
// bytes 58-59 the level DAC x 16 with the flags 0x01 (below 2.7 MHz), 0x02
// (raw samples, at or below 900 kHz), 0x04 (RF entering band 2), 0x08
// (attenuator changed) in the low nibble.
//
// Within a sweep the firmware only rewrites what the change mask names (R,
// N, charge pump, band and output stage); the sub-band and the fraction are
// written at every point, the attenuator only when flag 0x08 is set. A
// single point selected on its own is programmed in full.
//
// Frequencies: VCO = (N + fraction / 2^24) x 335544320 / R, with the
// fraction taken from the whole fraction word (its low byte carries 8 more
// bits of fraction above the 32 of the register address). The RF output is
// 2 VCO in bands 1-2 (doubler), VCO / d in bands 3-8 and 335544320 - VCO / d
// in bands 9-11 (mixed with the reference), d being the divider of the
// output-stage word (bits 15-20). The LO doubles when its output-control word
// is 6184 and mixes when the RF is in bands 9-11 and its output stage selects
// divide-by-8 with stage code 1; otherwise it divides.
inline constexpr double kReferenceHz = 335544320.0;
inline constexpr double kNominalIfHz = 1337500.0;
// The IF the receivers accept: the nominal IF within the LO's spur-avoiding
// shifts (20 kHz) and a little more.
inline constexpr double kIfToleranceHz = 25000.0;
inline constexpr std::uint32_t kPlanRecordBytes = 60;
inline constexpr std::uint32_t kPlanRecordWords = 30;
inline constexpr std::uint32_t kPlanBaseWord = 256;

// One record as stored in plan memory.
struct PlanRecord {
    std::array<std::uint32_t, 15> w{}; // w[1] ... w[14]; w[0] unused
    std::uint8_t b56 = 0, b57 = 0, b58 = 0, b59 = 0;
};
PlanRecord ParseRecord(const std::uint8_t* bytes60);

// What one synthesiser's registers hold.
struct SynthRegs {
    std::uint32_t r = 0, n = 0, cp = 0, ctl = 0, stage = 0, sub = 0, frac = 0;
    bool rWritten = false, nWritten = false, cpWritten = false, stageWritten = false;
};

// The firmware's view of the hardware between points.
struct RegisterState {
    SynthRegs rf, lo;
    int bandCode = -1;     // -1: never written
    int attByte = -1;      // -1: never written
    int prevPlanBand = -1; // band of the previous point of the plan walk, for flag checks
    int prevAttByte = -1;  // attenuator byte of the previous record of the walk
};

// One point as the hardware realises it.
struct RealisedPoint {
    double rfHz = 0, loHz = 0, ifHz = 0;
    double rfVcoHz = 0, loVcoHz = 0;
    int rfBand = 0; // 1 to 11, 0 when the band code is not valid
    int rfSubband = -1, loSubband = -1;
    bool rfLocked = false, loLocked = false;
    bool ifInverted = false; // LO below RF: the receivers see conjugate phasors
    bool ifValid = false;    // the IF lies where the receivers expect it
    bool outputOn = false;
    bool alcOk = true; // the levelling loop reached the level
    int dac = 0, attCode = 31;
    double levelDbm = 0;     // power into a matched load, -inf when off
    bool rawSamples = false; // flag 0x02: the point answers raw sample blocks
    std::uint8_t flags = 0;  // low nibble of byte 59
    std::vector<std::string> faults;
};

// How a record is loaded: in full (a point selected on its own), or as a
// sweep step that rewrites what the change mask names. The first point of a
// sweep is checked for a complete mask; the sweep steps' flags are checked
// against the previous record of the same walk.
enum class LoadMode { Full, SweepFirst, SweepNext };

// Loads a record into the registers. Appends what is inconsistent to faults.
void ApplyRecord(RegisterState& state, const PlanRecord& rec, LoadMode mode,
                 std::vector<std::string>& faults);

// The realised point from the registers and the record's level and flags.
RealisedPoint Realise(const RegisterState& state, const PlanRecord& rec, const HardwareModel& hw,
                      bool synthConfigured);

// The sub-band index encoded in a sub-band word (value x 256 + 40); -1 when
// the word is no valid sub-band.
int SubbandIndex(std::uint32_t word);

} // namespace vesk::sim
