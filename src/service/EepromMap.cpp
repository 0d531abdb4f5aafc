/*
 * Decodes calibration and identity fields from an EEPROM image held by EepromMap. Reads normally
 * go through Byte, which throws a subscript-out-of-range error for an address outside the image,
 * and each accessor first checks its own record or entry index the same way. Wider fields are
 * assembled here: 16-bit values high byte first, levels as sign-and-magnitude hundredths, VCO
 * entries as offsets from a centre, and correction factors as four-byte floats, low byte first.
 * The checksum and serial checks let callers refuse an image before using it.
 */
#include "service/EepromMap.h"

#include "core/Errors.h"
#include "core/NumberText.h"

#include <bit>
#include <cmath>
#include <optional>

namespace vesk {
namespace {

void RequireRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value < low || value > high) throw RuntimeError::SubscriptOutOfRange("EepromMap");
}

// Characters `first` (from 1) to first + count - 1, as far as the text reaches.
std::string_view Mid(std::string_view text, std::size_t first, std::size_t count) {
    // `first` counts from 1; a `first` of 0 wraps to the largest size_t and so gives an empty
    // view, as does a start past the end.
    if (first - 1 >= text.size()) return {};
    return text.substr(first - 1, count);
}

} // namespace

std::int32_t VcoTableAddress(VcoTable table) {
    switch (table) {
    case VcoTable::RF8:
        return 63999;
    case VcoTable::RF5:
        return 64383;
    case VcoTable::LO8:
        return 64767;
    case VcoTable::LO5:
        return 65151;
    }
    // Reached only for a value outside the four enumerators; it falls back to RF8's address.
    return 63999;
}

std::int32_t DecodeLevelHundredths(std::uint8_t high, std::uint8_t low) {
    // Example: high 0x81, low 0x2C gives magnitude 1*256+44 = 300; the sign bit makes it -300,
    // which LevelEntry turns into -3.00 dBm.
    const std::int32_t magnitude = (high & 0x7F) * 256 + low;
    return (high & 0x80) ? -magnitude : magnitude;
}

std::int32_t DecodeVcoEntryValue(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    // Example: b1 0x09, b2 0, b3 5 gives m = 1*65536+5 = 65541; bit 0x08 is set, so the entry is
    // kVcoEntryCentre - 65541.
    const std::int32_t m = (b1 & 0x07) * 65536 + b2 * 256 + b3;
    return (b1 & 0x08) ? kVcoEntryCentre - m : kVcoEntryCentre + m;
}

namespace {
// The leading number of the serial field, when it is a serial at all.
std::optional<std::int32_t> SerialField(std::string_view record2) {
    // Five characters, but not always five digits: "1E+20" reads as 1e20.
    const double v = Val(Mid(record2, 6, 5));
    // The negated comparison also refuses NaN, and the floor test refuses fractions such as
    // "12.5".
    if (!(v >= 0 && v <= 99999) || v != std::floor(v)) return std::nullopt;
    return static_cast<std::int32_t>(v);
}
} // namespace

bool IdentitySerialValid(std::string_view record2) {
    return SerialField(record2).has_value();
}

std::int32_t SerialFromIdentity(std::string_view record2) {
    // A field that is no serial also gives 0, so only IdentitySerialValid tells it apart from
    // serial 0.
    return SerialField(record2).value_or(0);
}

std::uint8_t ComputeEepromChecksum(const EepromImage& image) {
    std::uint32_t sum = 0;
    // The stored checksum byte and everything after it are left out; only the low 8 bits are kept,
    // so a total of 0x1234 gives 0x34.
    for (std::int32_t a = 0; a < kChecksumAddress; ++a)
        sum += image[static_cast<std::size_t>(a)];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::uint8_t EepromMap::Byte(std::int32_t address) const {
    RequireRange(address, 0, kEepromBytes - 1);
    return image_[static_cast<std::size_t>(address)];
}

std::uint32_t EepromMap::Big16(std::int32_t address) const {
    // Byte checks address + 1 as well, so a field starting at the last byte throws.
    return static_cast<std::uint32_t>(Byte(address)) * 256u + Byte(address + 1);
}

std::string EepromMap::IdentityRecord(std::int32_t n) const {
    RequireRange(n, 1, kIdentityRecords);
    const auto first = image_.begin() + kIdentityAddress + kIdentityRecordBytes * (n - 1);
    return std::string(first, first + kIdentityRecordBytes);
}

std::int16_t EepromMap::CompressionOffsetRaw(std::int32_t i) const {
    RequireRange(i, 0, kCompressionEntries - 1);
    // Offset at +0, scale at +2, each read big-endian and taken as signed: 0xFFFF becomes -1.
    return static_cast<std::int16_t>(Big16(kCompressionAddress + kCompressionEntryBytes * i));
}

std::int16_t EepromMap::CompressionScaleRaw(std::int32_t i) const {
    RequireRange(i, 0, kCompressionEntries - 1);
    return static_cast<std::int16_t>(Big16(kCompressionAddress + kCompressionEntryBytes * i + 2));
}

CompressionEntry EepromMap::Compression(std::int32_t i) const {
    // Offset is in thousandths and scale in tenths: raw 1500 gives 1.5 and raw 25 gives 2.5.
    return {CompressionOffsetRaw(i) / 1000.0, CompressionScaleRaw(i) / 10.0};
}

std::string EepromMap::CompressionBlock() const {
    const auto first = image_.begin() + kCompressionAddress;
    // This copies straight from image_, without Byte's check.
    return std::string(first, first + kCompressionEntries * kCompressionEntryBytes);
}

std::int32_t EepromMap::LevelRecordAddress(std::int32_t k) {
    RequireRange(k, 1, kLevelTableRecords);
    return kLevelTableAddress + kLevelRecordBytes * (k - 1);
}

LevelCalEntry EepromMap::LevelEntry(std::int32_t k, std::int32_t j) const {
    RequireRange(j, 1, kLevelRecordEntries);
    // Within an entry, bytes +0 and +1 hold the level, +2 and +3 the DAC value, and +4 the
    // attenuator.
    const std::int32_t a = LevelRecordAddress(k) + kLevelEntryWidth * (j - 1);
    LevelCalEntry e;
    e.levelDbm = DecodeLevelHundredths(Byte(a), Byte(a + 1)) / 100.0;
    e.dac = static_cast<std::int32_t>(Big16(a + 2));
    e.attenuator = Byte(a + 4);
    return e;
}

CorrectionFactors EepromMap::Correction(std::int32_t k) const {
    RequireRange(k, 0, kCorrectionTableRecords - 1);
    const std::int32_t a = kCorrectionTableAddress + kCorrectionEntryBytes * k;
    auto single = [&](std::int32_t at) {
        // Assembled low byte first, unlike Big16, then its bits are reinterpreted as a float.
        const std::uint32_t bits = static_cast<std::uint32_t>(Byte(at)) |
                                   static_cast<std::uint32_t>(Byte(at + 1)) << 8 |
                                   static_cast<std::uint32_t>(Byte(at + 2)) << 16 |
                                   static_cast<std::uint32_t>(Byte(at + 3)) << 24;
        return std::bit_cast<float>(bits);
    };
    return {single(a), single(a + 4), single(a + 8), single(a + 12)};
}

std::int32_t EepromMap::VcoEntry(VcoTable table, std::int32_t b) const {
    RequireRange(b, 0, kVcoTableEntries - 1);
    const std::int32_t a = VcoTableAddress(table) + kVcoEntryBytes * b;
    return DecodeVcoEntryValue(Byte(a), Byte(a + 1), Byte(a + 2));
}

} // namespace vesk
