#pragma once

#include "instrument/PlanState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

struct Session;
struct SweepPlan;
struct CalibrationState;

// Factory tables in the instrument's EEPROM (byte addresses).
inline constexpr std::int32_t kLevelCalAddress = 8152;
inline constexpr std::int32_t kLevelCalRecords = 129;    // 300 kHz to 6 GHz
inline constexpr std::int32_t kLevelCalChunkBytes = 180; // read as 108 + 72
inline constexpr std::int32_t kLevelCalFirstRead = 108;
inline constexpr std::int32_t kLevelCalSecondRead = 72;
inline constexpr std::int32_t kLevelEntryBytes = 5;
inline constexpr std::int32_t kLevelEntries = 36; // highest level first
inline constexpr std::int32_t kCompressionCalAddress = 1150;
inline constexpr std::int32_t kCompressionBlocks = 70;
inline constexpr std::int32_t kCompressionBlockBytes = 100;
inline constexpr std::int32_t kCorrectionAddress = 31372;
inline constexpr std::int32_t kCorrectionRecords = 101; // 2 GHz + k x 40 MHz
inline constexpr std::int32_t kCorrectionRecordBytes = 16;
// One level-table entry is 15 DAC steps apart from the next.
inline constexpr float kDacStepsPerEntry = 15.0f;
inline constexpr std::int32_t kMaxLevelDac = 1000;
// Above 4 GHz the port-1 level is held to +3 dBm.
inline constexpr double kHighBandHz = 4e9;
inline constexpr double kHighBandMaxLevel = 3.0;

// What the start-up reads from the EEPROM for level control and the
// amplifier tests. (The correction table goes to HardwareCorrections.)
struct FactoryTables {
    // The level records, one after the other (180 bytes each), one char per byte.
    std::string LevelCalData;
    // 1750 entries of 4 bytes: a 16-bit value in thousandths, then one in
    // tenths, most significant first. Read by the amplifier tests.
    std::string CompressionCalData;
    bool FactoryDataLoaded = false;
    // EEPROM reads of the last table read that came back short. Their missing
    // bytes are stored as zeros so that every later record stays where it
    // belongs.
    std::int32_t ShortReplies = 0;
};

// Reads the level, compression and correction tables (the last into
// session.hardwareCorrections.FactoryCorr1 to 4), advancing the
// progress window on the desktop. Answers the number of short replies (0 when
// all was well).
std::int32_t ReadFactoryData(Session& session);

// The calibration frequency of level record k (1 to 129), Hz.
double LevelCalFreq(std::int32_t k);
// The level record at or below frequency f (Hz).
std::int32_t LevelCalIndex(double f);
// Attenuator code x 65536 + level DAC for a level (dBm) within one record.
// `entries` is the record's entry count (36). A record that is
// short counts its missing bytes as 0.
std::int32_t LevelRecordLookup(const std::string& record, float level,
                               std::int32_t entries = kLevelEntries);
// The same, interpolated between the records around frequency f (Hz). Reads
// the factory tables first when they have not been read.
std::int32_t LevelToDAC(Session& session, double f, float level);
// Adds the level bits for f and level to words 15 (attenuator) and 16 (DAC).
void SetLevelWords(Session& session, double f, float level, PlanWords& words);
// The three level bytes of a point: word 15 low, word 16 high, word 16 low.
std::string LevelBytes(Session& session, double f, float level);
// The level a plan point is sent at: Port1Level, held to +3 dBm above 4 GHz.
float PointLevel(double port1Level, double f);

// Sends the level of every plan point ("N"). Port is always 1.
void SetPort1Level(Session& session, std::int32_t port);
// Sends the level of one plan point ("YK"), index counted from 0.
void SetPointLevel(Session& session, std::int32_t pointIndex);

// The calibration status after the plan or its level changed: the text of
// the last calibration flag set, with "?" when the level differs from the
// calibration's or the calibration was interpolated; nothing without a
// calibration.
std::optional<std::string> PlanCalStatusText(const SweepPlan& plan, const CalibrationState& cal);
// The level a calibration records (whole dBm, halves to even: the file keeps
// an integer) and whether the level in force differs from it. Both round the
// same way, so a calibration taken at -2.5 dBm is not doubtful at -2.5 dBm.
std::int16_t CalLevelOf(double port1Level);
bool LevelDiffersFromCal(double port1Level, std::int16_t calLevel);

// The compression table for the amplifier tests.
double CompressionCalParam(const Session& session);
const std::string& GetCompressionCalData(const Session& session);
std::int16_t CompressionCalIndex(double f);

} // namespace vesk
