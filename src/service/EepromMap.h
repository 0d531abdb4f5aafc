#pragma once

// The instrument's 64 KiB EEPROM: its identity, the factory tables the PC
// computes levels, absolute power, hardware corrections and synthesiser bands
// from, and a checksum byte. This is the one description of its layout; the
// readers in instrument/ fetch the same ranges over the link, the back-up and
// restore copy all of it.
//
// Byte addresses (a range includes both ends):
//       0 -   164  identity: 15 records of 11 text bytes
//     165 -  1149  not used by the PC (copied by back-up and restore only)
//    1150 -  8149  compression table: 1750 entries of 4 bytes
//    8150 -  8151  not used by the PC
//    8152 - 31371  level table: 129 records of 180 bytes
//   31372 - 32987  correction table: 101 records of 16 bytes
//   32988 - 63998  not used by the PC
//   63999 - 64382  VCO table, RF synthesiser, reference divider 8
//   64383 - 64766  VCO table, RF synthesiser, reference divider 5
//   64767 - 65150  VCO table, LO synthesiser, reference divider 8
//   65151 - 65534  VCO table, LO synthesiser, reference divider 5
//   65535          checksum: low byte of the sum of bytes 0 to 65534
//
// Multi-byte integers are most significant byte first; the correction
// table's floats are stored least significant byte first.

#include "instrument/Identity.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::int32_t kEepromBytes = 65536;
using EepromImage = std::array<std::uint8_t, kEepromBytes>;

// The identity's address, records and record length: instrument/Identity.h.

inline constexpr std::int32_t kCompressionAddress = 1150;
inline constexpr std::int32_t kCompressionEntries = 1750;
inline constexpr std::int32_t kCompressionEntryBytes = 4;

inline constexpr std::int32_t kLevelTableAddress = 8152;
inline constexpr std::int32_t kLevelTableRecords = 129;
inline constexpr std::int32_t kLevelRecordBytes = 180;
inline constexpr std::int32_t kLevelRecordEntries = 36;
inline constexpr std::int32_t kLevelEntryWidth = 5;

inline constexpr std::int32_t kCorrectionTableAddress = 31372;
inline constexpr std::int32_t kCorrectionTableRecords = 101; // 2 GHz + 40 MHz k
inline constexpr std::int32_t kCorrectionEntryBytes = 16;

inline constexpr std::int32_t kVcoTableEntries = 128;
inline constexpr std::int32_t kVcoEntryBytes = 3;
// Every VCO entry is 12800 plus or minus a 19-bit magnitude, in 1/256 of
// the table's phase-detector comparison frequency.
inline constexpr std::int32_t kVcoEntryCentre = 12800;

inline constexpr std::int32_t kChecksumAddress = 65535;

// The four VCO calibration tables, by synthesiser and reference divider.
enum class VcoTable { RF8, RF5, LO8, LO5 };
// The byte address of a table's entry 0. The program's synthesiser set-up
// reads the RF tables first in the EEPROM (63999, 64383) and the LO tables
// after them (64767, 65151); this map follows that order.
std::int32_t VcoTableAddress(VcoTable table);

// One level calibration entry.
struct LevelCalEntry {
    double levelDbm = 0;         // port-1 output level
    std::int32_t dac = 0;        // level DAC setting that gives it (0 to 1000 used)
    std::int32_t attenuator = 0; // step-attenuator code used with it
};

// One hardware correction record: forward and reverse factors.
struct CorrectionFactors {
    float forwardRe = 0, forwardIm = 0, reverseRe = 0, reverseIm = 0;
};

// One compression entry as the amplifier tests use it.
struct CompressionEntry {
    double offsetDb = 0; // first field / 1000
    double scale = 0;    // second field / 10
};

// Level in hundredths of a dBm stored as sign and 15-bit magnitude: bit 7 of
// the first byte is the sign. 0x85 0xDC is -1500; 0x80 0x00 is 0.
std::int32_t DecodeLevelHundredths(std::uint8_t high, std::uint8_t low);
// A VCO entry's value, 12800 + m or 12800 - m (bit 3 of the first byte set),
// m the 19-bit magnitude; bits 4 to 7 of the first byte carry nothing.
std::int32_t DecodeVcoEntryValue(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
// The numeric value of characters 6 to 10 of identity record 2 (their
// leading number; 0 when they hold none, or a number that is no serial: not
// whole, or outside 0 to 99999).
std::int32_t SerialFromIdentity(std::string_view record2);
// False when characters 6 to 10 hold a number that is no serial (as above).
bool IdentitySerialValid(std::string_view record2);
// SerialTextFromIdentity(record2): instrument/Identity.h.

// Low byte of the sum of bytes 0 to 65534.
std::uint8_t ComputeEepromChecksum(const EepromImage& image);

// Typed read-only access to an EEPROM image. Record and entry numbers follow
// the instrument's numbering; an out-of-range number throws RuntimeError 9.
class EepromMap {
public:
    explicit EepromMap(const EepromImage& image) : image_(image) {}

    const EepromImage& Image() const { return image_; }
    std::uint8_t Byte(std::int32_t address) const;

    // Identity record n (1 to 15): its 11 bytes as they stand.
    std::string IdentityRecord(std::int32_t n) const;
    std::int32_t InstrumentSerial() const { return SerialFromIdentity(IdentityRecord(2)); }
    std::string SerialText() const { return SerialTextFromIdentity(IdentityRecord(2)); }

    // Compression entry i (0 to 1749): two signed 16-bit fields.
    std::int16_t CompressionOffsetRaw(std::int32_t i) const;
    std::int16_t CompressionScaleRaw(std::int32_t i) const;
    CompressionEntry Compression(std::int32_t i) const;
    // The 7000 bytes of the table, one char per byte, as the factory-data
    // read holds them.
    std::string CompressionBlock() const;

    // Entry j (1 to 36) of level record k (1 to 129).
    LevelCalEntry LevelEntry(std::int32_t k, std::int32_t j) const;
    // The byte address of level record k.
    static std::int32_t LevelRecordAddress(std::int32_t k);

    // Correction record k (0 to 100), at 2000 MHz + 40 MHz k.
    CorrectionFactors Correction(std::int32_t k) const;

    // Entry b (0 to 127) of a VCO table.
    std::int32_t VcoEntry(VcoTable table, std::int32_t b) const;

    std::uint8_t StoredChecksum() const { return image_[kChecksumAddress]; }
    std::uint8_t ComputedChecksum() const { return ComputeEepromChecksum(image_); }
    bool ChecksumValid() const { return StoredChecksum() == ComputedChecksum(); }

private:
    std::uint32_t Big16(std::int32_t address) const;

    const EepromImage& image_;
};

} // namespace vesk
