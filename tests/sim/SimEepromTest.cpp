// The factory EEPROM image: identity, factory tables consistent with the
// hardware model, checksum.

#include "sim/SimTestKit.h"

#include <bit>

namespace vesk::sim::test {
namespace {

// Copies n bytes starting at offset at into a string, with no bounds check, so at + n must stay
// within the image.
std::string Text(const EepromImage& e, int at, int n) {
    return std::string(e.begin() + at, e.begin() + at + n);
}
// Reads two bytes big-endian and casts them to a signed 16-bit value, so a high byte of 0xFF with
// a low byte of 0x38 gives -200.
int I16(const EepromImage& e, int at) {
    return static_cast<std::int16_t>((e[at] << 8) | e[at + 1]);
}

TEST(SimEeprom, IdentityRecords) {
    SimOptions opt;
    opt.identity.serial = 42;
    opt.identity.batch = "AB123";
    ManualClock clock;
    VirtualInstrument vi(clock, HardwareModel::Realistic(), opt);
    const auto& e = vi.Eeprom();
    EXPECT_EQ(Text(e, 0, 11), "VK24-10-07 ");
    EXPECT_EQ(Text(e, 11, 11), "AB12300042 ");
    EXPECT_EQ(Text(e, 22, 11), "VK24-10-07 ");
    EXPECT_EQ(Text(e, 99, 11), "1.7        ");
    EXPECT_EQ(Text(e, 154, 8), "HW012345");
    EXPECT_EQ(e[165], 0xFF); // unused space is erased
    // The image's final byte holds the checksum that EepromChecksum computes over the image.
    EXPECT_EQ(e[65535], EepromChecksum(e));
}

TEST(SimEeprom, VcoTablesDecodeToTheVcoSubbands) {
    ManualClock clock;
    VirtualInstrument vi(clock);
    const auto& hw = vi.Hardware();
    struct T {
        int at;
        double pfd;
        const std::array<double, 128>* centres;
    };
    // Each table is 128 entries of 3 bytes, 384 bytes in all, so the four tables sit back to back:
    // 63999 + 384 = 64383, and so on.
    const T tables[] = {{63999, 335544320.0 / 8, &hw.vco.rf},
                        {64383, 335544320.0 / 5, &hw.vco.rf},
                        {64767, 335544320.0 / 8, &hw.vco.lo},
                        {65151, 66708864.0, &hw.vco.lo}};
    for (const auto& t : tables) {
        double prev = 1e30;
        for (int i = 0; i < 128; ++i) {
            const auto& e = vi.Eeprom();
            // Only the low nibble of the first byte counts: bit 3 is a sign, and bits 0 to 2 are
            // the top bits of the magnitude m.
            const int b1 = e[t.at + 3 * i] & 0x0F;
            const double m = (b1 & 7) * 65536.0 + e[t.at + 3 * i + 1] * 256.0 + e[t.at + 3 * i + 2];
            // The entry is an offset m from 12800, in steps of pfd / 256; the tolerance is half a
            // step plus 1 Hz.
            const double f = (b1 & 8 ? 12800 - m : 12800 + m) * t.pfd / 256;
            EXPECT_NEAR(f, (*t.centres)[i], t.pfd / 256 / 2 + 1) << t.at << " " << i;
            // Centres must fall strictly as the index rises.
            EXPECT_LT(f, prev);
            prev = f;
        }
    }
    // The two VCOs are different parts: a table read for the wrong one would
    // pick sub-bands several steps off, beyond the lock range.
    EXPECT_GT(hw.vco.lo[64] / hw.vco.rf[64], 1.03);
}

TEST(SimEeprom, LevelTableDescribesTheLevelling) {
    ManualClock clock;
    VirtualInstrument vi(clock);
    const auto& e = vi.Eeprom();
    const auto& lm = vi.Hardware().level;
    const int ks[] = {1, 4, 5, 9, 10, 70, 129};
    const double fs[] = {300e3, 600e3, 1e6, 16e6, 50e6, 3050e6, 6000e6};
    for (int i = 0; i < 7; ++i) {
        const int k = ks[i];
        EXPECT_DOUBLE_EQ(LevelRecordFrequency(k), fs[i]);
        double prev = 1e9;
        for (int j = 1; j <= 36; ++j) {
            // Records are 180 bytes each, 36 entries of 5 bytes, starting at 8152; record 1 entry
            // 1 is at 8152, record 2 at 8332.
            const int at = 8152 + 180 * (k - 1) + 5 * (j - 1);
            // Bit 7 of the first byte is the sign; the other 15 bits are the level in hundredths
            // of a dB.
            const double mag = ((e[at] & 0x7F) << 8 | e[at + 1]) / 100.0;
            const double level = e[at] & 0x80 ? -mag : mag;
            const int dac = e[at + 2] << 8 | e[at + 3];
            // The DAC runs from 100 to 625 in steps of 15.
            EXPECT_EQ(dac, 100 + 15 * (j - 1));
            EXPECT_EQ(e[at + 4], 0);
            EXPECT_NEAR(level, lm.RawDbm(fs[i], dac, 0), 0.005);
            EXPECT_LT(level, prev); // strictly falling within the record
            prev = level;
        }
    }
}

TEST(SimEeprom, CompressionTableGivesThePortTwoPower) {
    ManualClock clock;
    VirtualInstrument vi(clock);
    const auto& e = vi.Eeprom();
    for (int i : {0, 1, 68, 70, 200, 219, 220, 1000, 1749}) {
        const double f = CompressionEntryFrequency(i);
        // Four-byte entries from 1150: a signed offset in thousandths, then a signed scale in
        // tenths.
        const double offset = I16(e, 1150 + 4 * i) / 1000.0;
        const double scale = I16(e, 1150 + 4 * i + 2) / 10.0;
        // The measured receiver's reading for a 0 dBm wave into port 2.
        const double rx = PortTwoReceiverGain(vi.TermsAt(f));
        // The entry is right when the offset cancels the dB value of the receiver gain scaled by
        // 1000 / scale.
        EXPECT_NEAR(20 * std::log10(rx * 1000 / scale) + offset, 0.0, 0.001) << i;
    }
    EXPECT_DOUBLE_EQ(CompressionEntryFrequency(1), 301e3);
    EXPECT_DOUBLE_EQ(CompressionEntryFrequency(200), 15.1e6);
    EXPECT_NEAR(CompressionEntryFrequency(1749), 5999.14e6, 1);
}

TEST(SimEeprom, CorrectionTableHoldsTheFactoryFactors) {
    HardwareModel hw = HardwareModel::Realistic();
    // The forward factor is 1.0 + 0.01j at 2 GHz, and its real part rises by 0.02 per 4 GHz.
    hw.factoryCorrFwd = [](double f) { return Cd{1.0 + (f - 2e9) / 4e9 * 0.02, 0.01}; };
    ManualClock clock;
    VirtualInstrument vi(clock, hw);
    const auto& e = vi.Eeprom();
    // Assembles four bytes little-endian, with the byte at at + 3 highest, and reinterprets them
    // as a float.
    auto f32 = [&](int at) {
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | e[at + i];
        return std::bit_cast<float>(u);
    };
    // Entries are 16 bytes each; entry 0 matches the override at 2 GHz, and entry 100 matches it
    // at 6 GHz.
    EXPECT_FLOAT_EQ(f32(31372), 1.0f);
    EXPECT_FLOAT_EQ(f32(31372 + 4), 0.01f);
    EXPECT_FLOAT_EQ(f32(31372 + 8), 1.0f);
    EXPECT_FLOAT_EQ(f32(31372 + 12), 0.0f);
    EXPECT_FLOAT_EQ(f32(31372 + 16 * 100), 1.02f);
}

} // namespace
} // namespace vesk::sim::test
