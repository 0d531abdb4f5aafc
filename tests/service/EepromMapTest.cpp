// The EEPROM layout read from a factory image, checked against the bytes by
// hand and against what the program's own table readers fetch over the link.

#include "service/EepromMap.h"
#include "siggen/SigGenBench.h"

#include "core/Errors.h"
#include "core/records/CalState.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "sim/FactoryEeprom.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

// The level cases show a sign-magnitude word. The top bit of the high byte is the sign and the
// other fifteen bits are the size in hundredths. So 0x05DC is 1500, 0x85DC is -1500, and 0x8000 is
// zero.
TEST(EepromMap, FieldDecodersFollowTheirBitLayouts) {
    struct LevelCase {
        std::uint8_t high, low;
        std::int32_t hundredths;
    };
    for (const LevelCase& c :
         {LevelCase{0x80, 0x00, 0}, LevelCase{0x05, 0xDC, 1500}, LevelCase{0x85, 0xDC, -1500},
          LevelCase{0x7F, 0xFF, 32767}, LevelCase{0xFF, 0xFF, -32767}}) {
        SCOPED_TRACE(c.hundredths);
        EXPECT_EQ(DecodeLevelHundredths(c.high, c.low), c.hundredths);
    }
    struct VcoCase {
        std::uint8_t b1, b2, b3;
        std::int32_t value;
    };
    // The VCO cases show twenty bits around 12800. Bit 19 is the sign, the lower nineteen bits are
    // the size, and the top nibble of the first byte counts for nothing. So 0x080010 gives 12800 -
    // 16 = 12784, and 0xF00010 gives 12816.
    for (const VcoCase& c :
         {VcoCase{0x08, 0x00, 0x10, 12784}, VcoCase{0xF0, 0x00, 0x10, 12816},
          VcoCase{0x07, 0xFF, 0xFF, 12800 + 524287}, VcoCase{0xFF, 0xFF, 0xFF, 12800 - 524287}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DecodeVcoEntryValue(c.b1, c.b2, c.b3), c.value);
    }
}

TEST(EepromMap, SerialComesFromCharactersSixToTenOfRecordTwo) {
    struct Case {
        std::string record;
        std::int32_t serial;
        std::string text;
    };
    // Characters six to ten (1-based) give the number, and the text puts a slash after the fifth
    // character. A field of plain digits is read; any other content leaves the serial at zero.
    const Case cases[] = {
        {"AB12301234 ", 1234, "AB123/01234"},
        {"AB123ABCDE ", 0, "AB123/ABCDE"}, // not numeric: the instrument did not identify
        {"AB12399999 ", 99999, "AB123/99999"},
        {"AB1", 0, "AB1/"}, // a short record gives what it holds
        // Numbers that are no serial: no overflow, no serial.
        {"AB1231E+20 ", 0, "AB123/1E+20"},
        {"AB123-0001 ", 0, "AB123/-0001"},
        {"AB12312.50 ", 0, "AB123/12.50"},
        {"AB1239E999 ", 0, "AB123/9E999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(SerialFromIdentity(c.record), c.serial);
        EXPECT_EQ(SerialTextFromIdentity(c.record), c.text);
    }
    // Letters in the serial field, or a record too short to hold one, still count as valid. Only
    // fields that parse as numbers without being plain digits are refused.
    for (const char* record : {"AB12301234 ", "AB123ABCDE ", "AB12399999 ", "AB1"})
        EXPECT_TRUE(IdentitySerialValid(record)) << record;
    for (const char* record : {"AB1231E+20 ", "AB123-0001 ", "AB12312.50 ", "AB1239E999 "})
        EXPECT_FALSE(IdentitySerialValid(record)) << record;
}

TEST(EepromMap, ReadsTheFactoryImageAsTheProgramsTableReadersDo) {
    // InitialiseSynthesisers runs the start-up reads. The session's factory and synthesiser tables
    // then hold what the program fetched from the same image the map parses.
    SimBench b;
    b.InitialiseSynthesisers();
    const EepromImage image = b.vi.Eeprom();
    const EepromMap map(image);

    EXPECT_EQ(map.IdentityRecord(1), "VK24-10-07 ");
    EXPECT_EQ(map.IdentityRecord(14), "2019-02-14 ");
    EXPECT_EQ(map.InstrumentSerial(), 1234);
    EXPECT_EQ(map.SerialText(), "Q6A19/01234");
    EXPECT_TRUE(map.ChecksumValid());

    // Compression and level tables: the same bytes the start-up fetched.
    EXPECT_EQ(map.CompressionBlock(), b.session.factoryTables.CompressionCalData);
    const std::string& levels = b.session.factoryTables.LevelCalData;
    // Each level entry takes five bytes, and each k row holds 36 entries, which is 180 bytes. k =
    // 129, j = 36 starts at 180*128 + 5*35 = 23215, the last entry of the table.
    for (int k : {1, 5, 10, 129}) {
        for (int j : {1, 18, 36}) {
            SCOPED_TRACE(k * 100 + j);
            const LevelCalEntry e = map.LevelEntry(k, j);
            const std::size_t at = static_cast<std::size_t>(180 * (k - 1) + 5 * (j - 1));
            const auto byte = [&](std::size_t i) {
                return static_cast<std::uint8_t>(levels[at + i]);
            };
            // An entry's bytes are two bytes of level, then a big-endian DAC word, then the
            // attenuator byte.
            EXPECT_EQ(e.dac, byte(2) * 256 + byte(3));
            EXPECT_EQ(e.dac, sim::LevelEntryDac(j));
            EXPECT_EQ(e.attenuator, byte(4));
            EXPECT_DOUBLE_EQ(e.levelDbm, DecodeLevelHundredths(byte(0), byte(1)) / 100.0);
        }
    }
    // Indices 0 and 1749 are the ends of the compression table. The raw offset counts thousandths
    // of a dB and the raw scale counts tenths.
    for (int i : {0, 1, 1749}) {
        const std::int16_t offset = map.CompressionOffsetRaw(i);
        EXPECT_DOUBLE_EQ(map.Compression(i).offsetDb, offset / 1000.0);
        EXPECT_DOUBLE_EQ(map.Compression(i).scale, map.CompressionScaleRaw(i) / 10.0);
    }

    // Correction factors: little-endian singles, in the program's four tables.
    const auto& hc = b.session.hardwareCorrections;
    // Exact equality is required, so the map's decoding of each single must match the program's
    // bit for bit.
    for (int k : {0, 50, 100}) {
        SCOPED_TRACE(k);
        const CorrectionFactors c = map.Correction(k);
        EXPECT_EQ(c.forwardRe, hc.FactoryCorr1[static_cast<std::size_t>(k)]);
        EXPECT_EQ(c.forwardIm, hc.FactoryCorr2[static_cast<std::size_t>(k)]);
        EXPECT_EQ(c.reverseRe, hc.FactoryCorr3[static_cast<std::size_t>(k)]);
        EXPECT_EQ(c.reverseIm, hc.FactoryCorr4[static_cast<std::size_t>(k)]);
    }

    // VCO tables: RF first in the EEPROM, then LO, each at its comparison
    // frequency, as the synthesiser set-up reads them.
    const auto& vco = b.session.synthesiserTables.vco;
    struct Table {
        VcoTable table;
        const std::array<double, 128>& hz;
        double pfd;
    };
    const Table tables[] = {{VcoTable::RF8, vco.VCOCalRF8, sim::kVcoPfdRf8},
                            {VcoTable::RF5, vco.VCOCalRF5, sim::kVcoPfdRf5},
                            {VcoTable::LO8, vco.VCOCalLO8, sim::kVcoPfdLo8},
                            {VcoTable::LO5, vco.VCOCalLO5, sim::kVcoPfdLo5}};
    // Each stored VCO value times the comparison frequency over 256 must give the frequency in Hz
    // that the synthesiser set-up stored. This is checked at the first, middle and last of the 128
    // entries.
    for (const Table& t : tables)
        for (int e : {0, 64, 127})
            EXPECT_DOUBLE_EQ(map.VcoEntry(t.table, e) * t.pfd / 256,
                             t.hz[static_cast<std::size_t>(e)]);
}

TEST(EepromMap, ChecksumCoversEveryByteButTheLast) {
    EepromImage image{};
    image[0] = 200;
    image[65534] = 100;
    image[65535] = 44; // (200 + 100) mod 256
    EXPECT_TRUE(EepromMap(image).ChecksumValid());
    // Changing any covered byte breaks the match: the sum becomes 301, which is 45 mod 256, while
    // the stored byte stays 44.
    image[1] = 1;
    EXPECT_FALSE(EepromMap(image).ChecksumValid());
    EXPECT_EQ(EepromMap(image).ComputedChecksum(), 45);
}

// The valid ranges are identity records 1 to 15, compression 0 to 1749, level rows 1 to 129 and
// columns 1 to 36, corrections 0 to 100, VCO entries 0 to 127 and bytes 0 to 65535. Any number
// just outside a range throws RuntimeError.
TEST(EepromMap, NumbersOutsideTheTablesAreRefused) {
    const EepromImage image{};
    const EepromMap map(image);
    EXPECT_THROW(map.IdentityRecord(0), RuntimeError);
    EXPECT_THROW(map.IdentityRecord(16), RuntimeError);
    EXPECT_THROW(map.Compression(1750), RuntimeError);
    EXPECT_THROW(map.LevelEntry(130, 1), RuntimeError);
    EXPECT_THROW(map.LevelEntry(1, 37), RuntimeError);
    EXPECT_THROW(map.Correction(101), RuntimeError);
    EXPECT_THROW(map.VcoEntry(VcoTable::LO5, 128), RuntimeError);
    EXPECT_THROW(map.Byte(65536), RuntimeError);
}

} // namespace
} // namespace vesk::test
