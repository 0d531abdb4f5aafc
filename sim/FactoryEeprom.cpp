/*
 * Builds the factory EEPROM image from the hardware model: identity text, then compression, level,
 * correction and VCO tables, each written at its fixed address by small byte-packing helpers, with
 * the checksum last. BuildFactoryEeprom evaluates the model at each table's frequencies and packs
 * the results; the table-frequency and encoding functions are also exported so readers of the
 * image can decode the same way.
 */
#include "sim/FactoryEeprom.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vesk::sim {

namespace {

// Always writes exactly 11 bytes: longer text is cut, shorter text padded with spaces.
void PutText(EepromImage& e, std::uint32_t at, const std::string& text) {
    for (int i = 0; i < 11; ++i)
        e[at + i] = static_cast<std::uint8_t>(i < static_cast<int>(text.size()) ? text[i] : ' ');
}

void PutI16(EepromImage& e, std::uint32_t at, long v) {
    if (v < -32768 || v > 32767) throw std::out_of_range("factory table value beyond 16 bits");
    // Two's complement, most significant byte first: -1 becomes 0xFF 0xFF.
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    e[at] = static_cast<std::uint8_t>(u >> 8);
    e[at + 1] = static_cast<std::uint8_t>(u & 0xFF);
}

void PutFloatLe(EepromImage& e, std::uint32_t at, float f) {
    // The float's bit pattern, written least significant byte first.
    const auto u = std::bit_cast<std::uint32_t>(f);
    for (int i = 0; i < 4; ++i)
        e[at + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

} // namespace

// k = 4 gives 600 kHz, k = 5 gives 1 MHz (2^0), k = 9 gives 16 MHz, k = 10 gives 50 MHz, k = 129
// gives 6 GHz.
double LevelRecordFrequency(int k) {
    if (k <= 4) return 200e3 + k * 100e3;
    if (k <= 9) return std::ldexp(1e6, k - 5);
    return (50.0 * k - 450.0) * 1e6;
}

// i = 0 gives 275 kHz, i = 100 gives 5.1 MHz, i = 1749 gives 5999.14 MHz.
double CompressionEntryFrequency(int i) {
    if (i <= 68) return 275e3 + 26e3 * i;
    if (i <= 219) return 100e3 * i - 4.9e6;
    return 20e6 + 3.86e6 * (i - 200);
}

int LevelEntryDac(int j) {
    // j = 1 gives 100, j = 36 gives 625.
    return 100 + 15 * (j - 1);
}

std::array<std::uint8_t, 3> EncodeVcoEntry(double centreHz, double pfd, std::uint8_t spare) {
    // Sign-magnitude offset from 12800 in 1/256 units: a centre of 51 x pfd gives v = 256, so m =
    // 256 and bytes {spare << 4, 0x01, 0x00}.
    const double v = centreHz / pfd * 256.0 - 12800.0;
    const long m = std::lround(std::abs(v));
    if (m > 0x7FFFF) throw std::out_of_range("VCO centre beyond the table's range");
    // 0x08 is the sign bit; a magnitude that rounds to 0 is written unsigned. The magnitude's top
    // 3 bits share the first byte.
    const std::uint8_t sign = v < 0 && m != 0 ? 0x08 : 0x00;
    return {static_cast<std::uint8_t>((spare << 4) | sign | ((m >> 16) & 0x07)),
            static_cast<std::uint8_t>((m >> 8) & 0xFF), static_cast<std::uint8_t>(m & 0xFF)};
}

std::uint8_t EepromChecksum(const EepromImage& image) {
    unsigned sum = 0;
    // Covers every byte except the checksum byte itself.
    for (std::uint32_t i = 0; i < kEepromChecksum; ++i)
        sum += image[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

EepromImage BuildFactoryEeprom(const HardwareModel& hw, const Identity& id) {
    EepromImage e;
    // Leaves every byte no table writes at 0xFF.
    e.fill(0xFF);

    // Identity.
    char serial[16];
    // "%05d" zero-pads: serial 1234 becomes "01234", completing record 2 as 5 + 5 + 1 = 11 bytes.
    std::snprintf(serial, sizeof serial, "%05d", id.serial % 100000);
    const std::string blanks(11, ' ');
    auto fit = [](std::string t, std::size_t n) {
        t.resize(n, ' ');
        return t;
    };
    const std::string records[15] = {id.model,
                                     fit(id.batch, 5) + serial + " ",
                                     id.drawing,
                                     id.issue,
                                     id.mainBoard,
                                     blanks,
                                     blanks,
                                     id.controllerDrawing,
                                     id.controllerIssue,
                                     id.software,
                                     blanks,
                                     blanks,
                                     blanks,
                                     id.buildDate,
                                     id.hardwareSerial};
    for (int r = 0; r < 15; ++r)
        PutText(e, kEepromIdentity + 11 * r, records[r]);

    // Compression table: the port-2 receiver's reading per sqrt(mW), as a
    // scale in tenths (1000 x the gain) and a residual offset in thousandths
    // of a dB, so that 20 log10(|rx| x 1000 / scale) + offset is the power.
    for (int i = 0; i < kCompressionEntries; ++i) {
        const double g = PortTwoReceiverGain(hw.TermsAt(CompressionEntryFrequency(i)));
        // The offset absorbs the rounding of the scale: g = 0.1234567 gives scale 1235, offset 20
        // log10(123.5 / 123.4567), about 0.003 dB, stored as 3.
        const long scaleTenths = std::lround(10000.0 * g);
        const double offsetDb = 20.0 * std::log10(scaleTenths / 10.0 / (1000.0 * g));
        PutI16(e, kEepromCompression + 4 * i, std::lround(offsetDb * 1000.0));
        PutI16(e, kEepromCompression + 4 * i + 2, scaleTenths);
    }

    // Level table: 36 entries per frequency at DAC values 15 apart, all with
    // the attenuator at 0 dB, levels falling strictly.
    for (int k = 1; k <= kLevelRecords; ++k) {
        const double f = LevelRecordFrequency(k);
        for (int j = 1; j <= kLevelEntries; ++j) {
            const std::uint32_t at = kEepromLevel + kLevelRecordBytes * (k - 1) + 5 * (j - 1);
            const int dac = LevelEntryDac(j);
            const long hundredths = std::lround(hw.level.RawDbm(f, dac, 0) * 100.0);
            const long mag = std::labs(hundredths);
            if (mag > 0x7FFF) throw std::out_of_range("level beyond the table's range");
            // Sign-magnitude hundredths of a dBm: -12.34 dBm gives 0x84 0xD2.
            e[at] = static_cast<std::uint8_t>((hundredths < 0 ? 0x80 : 0x00) | (mag >> 8));
            e[at + 1] = static_cast<std::uint8_t>(mag & 0xFF);
            e[at + 2] = static_cast<std::uint8_t>(dac >> 8);
            // Five bytes per entry, 36 entries: the 180-byte record stride.
            e[at + 3] = static_cast<std::uint8_t>(dac & 0xFF);
            e[at + 4] = 0; // attenuator code 0: 0 dB
        }
    }

    // Correction table, 2 GHz to 6 GHz in 40 MHz steps.
    for (int k = 0; k < kCorrectionRecords; ++k) {
        const double f = 2e9 + 40e6 * k;
        // A model without a correction function stores unity.
        const Cd fwd = hw.factoryCorrFwd ? hw.factoryCorrFwd(f) : Cd{1.0, 0.0};
        const Cd rev = hw.factoryCorrRev ? hw.factoryCorrRev(f) : Cd{1.0, 0.0};
        const std::uint32_t at = kEepromCorrection + 16 * k;
        PutFloatLe(e, at, static_cast<float>(fwd.real()));
        PutFloatLe(e, at + 4, static_cast<float>(fwd.imag()));
        PutFloatLe(e, at + 8, static_cast<float>(rev.real()));
        PutFloatLe(e, at + 12, static_cast<float>(rev.imag()));
    }

    // VCO tables. The unused upper nibble of each entry's first byte carries
    // whatever the factory tool left there.
    struct Table {
        const std::array<double, 128>* centres;
        std::uint32_t at;
        double pfd;
    };
    // Both RF tables use the same RF centres and both LO tables the same LO centres; only the
    // comparison frequency differs. 128 entries of 3 bytes fill each 384-byte table.
    const Table tables[4] = {{&hw.vco.rf, kEepromVcoRf8, kVcoPfdRf8},
                             {&hw.vco.rf, kEepromVcoRf5, kVcoPfdRf5},
                             {&hw.vco.lo, kEepromVcoLo8, kVcoPfdLo8},
                             {&hw.vco.lo, kEepromVcoLo5, kVcoPfdLo5}};
    for (const auto& t : tables) {
        for (int i = 0; i < 128; ++i) {
            const auto b =
                EncodeVcoEntry((*t.centres)[i], t.pfd, static_cast<std::uint8_t>(i % 16));
            std::memcpy(&e[t.at + 3 * i], b.data(), 3);
        }
    }

    // Must come after every other write, since the sum covers all preceding bytes.
    e[kEepromChecksum] = EepromChecksum(e);
    return e;
}

} // namespace vesk::sim
