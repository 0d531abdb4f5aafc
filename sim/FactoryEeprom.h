#pragma once

#include "sim/HardwareModel.h"

#include <array>
#include <cstdint>
#include <string>

namespace vesk::sim {

// The instrument's 64 KiB EEPROM as the factory leaves it, built from the
// hardware model so that every table describes the hardware that the
// instrument really simulates. Byte addresses:
//
//       0 -   164  identity: 15 records of 11 ASCII bytes
//     165 -  1149  unused (0xFF)
//    1150 -  8149  compression table: 1750 entries of 4 bytes
//    8150 -  8151  unused
//    8152 - 31371  level table: 129 records of 180 bytes
//   31372 - 32987  correction table: 101 records of 16 bytes
//   32988 - 63998  unused
//   63999 - 64382  VCO table, RF synthesiser, R = 8
//   64383 - 64766  VCO table, RF synthesiser, R = 5
//   64767 - 65150  VCO table, LO synthesiser, R = 8
//   65151 - 65534  VCO table, LO synthesiser, R = 5
//   65535          checksum: low byte of the sum of bytes 0 to 65534
//
// Multi-byte integers are most significant byte first, the correction
// table's floats least significant byte first.
using EepromImage = std::array<std::uint8_t, 65536>;

inline constexpr std::uint32_t kEepromIdentity = 0;
inline constexpr std::uint32_t kEepromCompression = 1150;
inline constexpr int kCompressionEntries = 1750;
inline constexpr std::uint32_t kEepromLevel = 8152;
inline constexpr int kLevelRecords = 129;
inline constexpr int kLevelRecordBytes = 180;
inline constexpr int kLevelEntries = 36;
inline constexpr std::uint32_t kEepromCorrection = 31372;
inline constexpr int kCorrectionRecords = 101;
inline constexpr std::uint32_t kEepromVcoRf8 = 63999;
inline constexpr std::uint32_t kEepromVcoRf5 = 64383;
inline constexpr std::uint32_t kEepromVcoLo8 = 64767;
inline constexpr std::uint32_t kEepromVcoLo5 = 65151;
inline constexpr std::uint32_t kEepromChecksum = 65535;

// Comparison frequencies the VCO tables are written for (Hz): entries are
// 12800 +- m in units of 1/256 of it. The LO divide-by-5 table is written
// for 66.708864 MHz, the value the reading software decodes it with.
inline constexpr double kVcoPfdRf8 = 335544320.0 / 8;
inline constexpr double kVcoPfdRf5 = 335544320.0 / 5;
inline constexpr double kVcoPfdLo8 = 335544320.0 / 8;
inline constexpr double kVcoPfdLo5 = 66708864.0;

// The identity records. Each text is cut or blank-padded to 11 bytes.
struct Identity {
    std::string model = "VK24-10-07 ";            // record 1: drawing number of the model
    std::string batch = "Q6A19";                  // record 2, characters 1 to 5
    int serial = 1234;                            // record 2, characters 6 to 10 (5 digits)
    std::string drawing = "VK24-10-07";           // record 3
    std::string issue = "C";                      // record 4
    std::string mainBoard = "MB19-04417";         // record 5
    std::string controllerDrawing = "VK24-11-03"; // record 8
    std::string controllerIssue = "B";            // record 9
    std::string software = "1.7";                 // record 10
    std::string buildDate = "2019-02-14";         // record 14
    std::string hardwareSerial = "HW012345";      // record 15
};

// The calibration frequency (Hz) of level record k (1 to 129): 300 to
// 600 kHz in 100 kHz steps, 1, 2, 4, 8, 16 MHz, then 50 MHz to 6 GHz in
// 50 MHz steps.
double LevelRecordFrequency(int k);
// The frequency (Hz) compression entry i (0 to 1749) is calibrated at:
// 275 kHz + 26 kHz i up to entry 68, 100 kHz i - 4.9 MHz up to entry 219,
// 20 MHz + 3.86 MHz (i - 200) above.
double CompressionEntryFrequency(int i);
// The level DAC value of entry j (1 to 36) of every level record: 15 DAC
// steps (about 1.5 dB) apart, entry 1 the highest level.
int LevelEntryDac(int j);

EepromImage BuildFactoryEeprom(const HardwareModel& hw, const Identity& id);
std::uint8_t EepromChecksum(const EepromImage& image);

// One VCO table entry for a sub-band centre (Hz) at comparison frequency pfd.
// `spare` goes into the unused upper nibble of the first byte.
std::array<std::uint8_t, 3> EncodeVcoEntry(double centreHz, double pfd, std::uint8_t spare = 0);

} // namespace vesk::sim
