#pragma once

#include <array>
#include <cstdint>

namespace vesk {

// The register words of one plan point, numbered 1 to 16 as the instrument's
// point record lists them (element 0 is unused). Words 1 to 7 drive the RF
// synthesiser, 8 to 14 the LO synthesiser; 15 carries the RF band code, the
// change mask and the attenuator byte, 16 the level DAC and the point flags.
// Whole numbers except the fraction words 7 and 14.
using PlanWords = std::array<double, 17>;

// Sub-band centre frequencies (Hz) of the two VCOs, as calibrated at the
// factory: one table per synthesiser and reference divider. Frequencies fall
// as the index rises.
struct VCOCalTables {
    std::array<double, 128> VCOCalRF8{};
    std::array<double, 128> VCOCalRF5{};
    std::array<double, 128> VCOCalLO8{};
    std::array<double, 128> VCOCalLO5{};
};

// The synthesiser settings of the point computed last, from which the next
// point's change mask is built. The FM plan keeps its own band numbers 0 to 2
// in RfBand and LoBand.
struct SynthState {
    std::int16_t RfBand = 0;
    std::int16_t LoBand = 0;
    std::int16_t RfR = 0;
    std::int16_t LoR = 0;
    std::int16_t RfN = 0;
    std::int16_t LoN = 0;
    std::int16_t RfBandPrev = -1;
    std::int16_t LoBandPrev = -1;
    std::int16_t RfRPrev = -1;
    std::int16_t LoRPrev = -1;
    std::int16_t RfNPrev = -1;
    std::int16_t LoNPrev = -1;
    std::int32_t RfChargePumpPrev = -1;
    std::int32_t LoChargePumpPrev = -1;
};

// One entry of the instrument's segment table. The plan address is kept at
// 256 for reference only; the upload lays the segments out itself.
struct SegmentEntry {
    std::int32_t PlanAddress = 0;
    std::int32_t Points = 0;
    std::int32_t Mode = 0;
    std::int32_t BandwidthIndex = 0;
};

inline constexpr int kMaxSegments = 128;    // entries held
inline constexpr int kMaxSentSegments = 16; // entries the instrument takes

// What the plan code keeps between plan points and between uploads: the VCO
// tables read from the EEPROM at start-up, the segment table and the cached
// state that the change flags of the next point are built from.
struct SynthesiserTables {
    VCOCalTables vco;
    std::array<SegmentEntry, kMaxSegments + 1> SegmentTable{}; // entries 1 to 128
    std::int16_t SegmentCount = 0;
    SynthState synth;
    // Low byte of word 15 of the point sent last; 99 is no attenuator byte
    // (those are even and at most 62), so each upload's first point is
    // flagged as changed.
    std::int16_t PrevAttenuatorByte = 99;
    // Points of the measurement plan last loaded at its home address, so a
    // later single-point upload can tell whether it writes over that plan.
    std::int32_t LoadedPlanPoints = 0;
};

} // namespace vesk
