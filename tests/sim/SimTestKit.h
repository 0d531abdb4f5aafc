/*
 * Provides the helpers these tests share for talking to the virtual instrument. Byte helpers build
 * big-endian command fields. Decoders turn little-endian receiver words and raw sample blocks into
 * one Record per direction, and Combine merges a forward and a reverse Record into a raw two-port.
 * TestPlanEncoder first reads four VCO tables from the instrument's EEPROM image, then turns each
 * frequency into a 60-byte point record; it remembers the previous point's settings, so points
 * must be encoded in plan order with `first` set on the first. Bench owns the manual clock and the
 * opened instrument, and wraps write, read, acknowledge and plan upload.
 */
#pragma once

// A bench for the virtual instrument's own tests: a manual clock, the
// instrument opened through its driver interface, and a plan encoder of the
// test's own, written from the instrument's documented register layout, so
// that the instrument is checked against something other than itself.

#include "core/Clock.h"
#include "instrument/FtDriver.h"
#include "sim/ReceiverWords.h"
#include "sim/VirtualInstrument.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::sim::test {

// Keeps only the low 8 bits of each int, one char per value.
inline std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}
// Writes the low n bytes of v, most significant first; any higher bytes are dropped. Example:
// Be(256, 3) gives 00 01 00.
inline std::string Be(std::uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
// Reads four bytes at `at`, least significant first, and reinterprets them as signed, so FF FF FF
// FF reads as -1.
inline std::int32_t Le32(const std::string& s, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<std::uint8_t>(s[at + i]);
    return static_cast<std::int32_t>(u);
}

// The program's decoding of a word pair: word / samples x 8.192 / 262144.
inline Cd DecodePair(const std::string& s, std::size_t at, int bw) {
    // The word is divided by the sample count, so wider averaging gives a finer step. Example:
    // with one sample, a word of 32000 decodes to 32000 × 8.192 / 262144 = 1.0.
    const double n = SamplesPerReading(bw);
    return {Le32(s, at) / n * 8.192 / 262144.0, Le32(s, at + 4) / n * 8.192 / 262144.0};
}

// The receiving end's raw-block demodulation, written here from its
// description (17-tap Blackman-windowed low-pass at 0.13 of the sample rate,
// two periods folded, quadrature sums) rather than taken from the instrument.
inline Cd DecodeRawBlock(const std::string& s, std::size_t at, int bw) {
    // A bw of 0 or 1 is scaled with the sample count of bw 2.
    const double n = SamplesPerReading(bw < 2 ? 2 : bw);
    // Each block holds 32 samples of 4 bytes, which is the 128-byte stride DecodeRecord uses.
    double x[32];
    for (int k = 0; k < 32; ++k)
        x[k] = Le32(s, at + 4 * k) / n * 8.192 / 262144.0;
    double h[17], sum = 0;
    // Builds a windowed-sinc kernel centred on tap 8. The centre tap takes the limit of sin(wc)/c,
    // which is w. Summing the taps allows normalisation to unit gain at DC.
    for (int i = 0; i <= 16; ++i) {
        const int c = i - 8;
        h[i] = (c == 0 ? 0.816814089 : std::sin(0.816814089 * c) / c) *
               (0.42 - 0.5 * std::cos(6.2831853 * i / 16) + 0.08 * std::cos(12.5663706 * i / 16));
        sum += h[i];
    }
    double y[32] = {};
    // Only outputs 16 to 31 are filtered, because only there do all 17 taps fall on real samples
    // (i - j >= 0).
    for (int i = 16; i < 32; ++i)
        for (int j = 0; j <= 16; ++j)
            y[i] += x[i - j] * h[j] / sum;
    double z[8];
    // Adds the two 8-sample periods of the settled output, point by point.
    for (int k = 0; k < 8; ++k)
        z[k] = y[16 + k] + y[24 + k];
    // In-phase and quadrature sums each add two pairs and subtract two pairs, so any constant in z
    // cancels. This is why the all-equal block in the receiver test demodulates to 0.
    return {(z[0] + z[1]) + (z[2] + z[3]) - (z[4] + z[5]) - (z[6] + z[7]),
            (z[2] + z[3]) - (z[6] + z[7]) - (z[0] + z[1]) + (z[4] + z[5])};
}

// Four receivers of one direction's record: a0, a3, b0, b3.
struct Record {
    // The field order is also the order of the four receiver blocks in a record.
    Cd a0, a3, b0, b3;
};
inline Record DecodeRecord(const std::string& s, std::size_t at, int bw, bool raw) {
    Record r;
    // Raw records place the receivers 128 bytes apart and word records 8 bytes apart, in the order
    // a0, a3, b0, b3.
    Cd* v[4] = {&r.a0, &r.a3, &r.b0, &r.b3};
    for (int k = 0; k < 4; ++k)
        *v[k] = raw ? DecodeRawBlock(s, at + 128 * k, bw) : DecodePair(s, at + 8 * k, bw);
    return r;
}

// Forward and reverse records combined into the raw two-port (the
// switch-corrected form), in receiver ratios.
inline SMatrix Combine(const Record& f, const Record& r) {
    // The two ratios are the waves seen at the undriven port's reference receiver in each
    // direction. When both are zero, d is 1 and every term reduces to the plain receiver ratio.
    const Cd d = 1.0 - (r.a0 / r.a3) * (f.a3 / f.a0);
    SMatrix m;
    m.s11 = (f.b0 / f.a0 - (r.b0 / r.a3) * (f.a3 / f.a0)) / d;
    m.s21 = (f.b3 / f.a0 - (r.b3 / r.a3) * (f.a3 / f.a0)) / d;
    m.s12 = (r.b0 / r.a3 - (f.b0 / f.a0) * (r.a0 / r.a3)) / d;
    m.s22 = (r.b3 / r.a3 - (f.b3 / f.a0) * (r.a0 / r.a3)) / d;
    return m;
}

// ---------------------------------------------------------------------------
// The test's plan encoder.

class TestPlanEncoder {
public:
    // The phase-detector frequency is kRef divided by the band's r (8 or 5).
    static constexpr double kRef = 335544320.0;

    // Reads four consecutive 128-entry tables, each 384 bytes (3 per entry): 63999 + 384 = 64383,
    // and so on.
    explicit TestPlanEncoder(const EepromImage& e) {
        Decode(e, 63999, kRef / 8, rf8_);
        Decode(e, 64383, kRef / 5, rf5_);
        Decode(e, 64767, kRef / 8, lo8_);
        Decode(e, 65151, 66708864.0, lo5_);
    }

    // band is 1 to 11, mult scales frequency to VCO, r is the reference divider, and w4/w5 are
    // copied straight into words 4/5 and 11/12.
    struct Band {
        int band;
        double mult;
        int r;
        std::uint32_t w4, w5;
    };
    // Lower frequency means a higher band number. For example, 1e9 is above 750e6, which gives
    // band 4 with mult 2 and r 5.
    static Band RfBand(double f) {
        static const std::uint32_t w5[12] = {0,      14716968, 14716968, 10522664, 4263976, 2232360,
                                             266280, 528424,   1052712,  266280,   266280,  266280};
        const int b = f >= 4.24e9    ? 1
                      : f > 3e9      ? 2
                      : f > 1.5e9    ? 3
                      : f > 750e6    ? 4
                      : f > 375e6    ? 5
                      : f > 187.5e6  ? 6
                      : f > 93.75e6  ? 7
                      : f > 46.875e6 ? 8
                      : f > 3e6      ? 9
                      : f > 1e6      ? 10
                                     : 11;
        return Make(b, w5[b]);
    }
    // Uses the same ladder as RfBand, except for the boundaries of bands 2 and 8 and the w5 stage
    // values.
    static Band LoBand(double g) {
        static const std::uint32_t w12[12] = {0,       14716968, 14716968, 10522664,
                                              4263976, 2232360,  2363432,  528424,
                                              1052712, 2363432,  2363432,  2363432};
        const int b = g >= 4.24e9       ? 1
                      : g > 3.0013375e9 ? 2
                      : g > 1.5e9       ? 3
                      : g > 750e6       ? 4
                      : g > 375e6       ? 5
                      : g > 187.5e6     ? 6
                      : g > 93.75e6     ? 7
                      : g > 48.2125e6   ? 8
                      : g > 3e6         ? 9
                      : g > 1e6         ? 10
                                        : 11;
        return Make(b, w12[b]);
    }
    // Example: band 4 at 1e9 gives a VCO of 2e9. Bands 9 to 11 take 8·(kRef − f) instead.
    static double Vco(const Band& b, double f) {
        if (b.band <= 2) return f / 2;
        if (b.band <= 8) return f * b.mult;
        return 8.0 * (kRef - f);
    }
    // The current ramps from 1.2 at 1.5 GHz up to at most 2.0, rounded through float. Example:
    // 2.5e9 gives y = 0.5715 and i = 1.7715, so c1 = round(44.29) = 44 and c2 = round(88.58) = 89.
    static std::uint32_t ChargePump(double hz) {
        const double x = hz < 1.5e9 ? 1.5e9 : hz;
        double y = (x - 1.5e9) / 2e8 * 0.1143;
        if (y > 0.8) y = 0.8;
        const double i = static_cast<float>(y + 1.2);
        const double c1 = std::nearbyint(i / 8 / 0.005), c2 = std::nearbyint(i / 0.02);
        return static_cast<std::uint32_t>(c1 * 4194304 + 1073741824 + c2 * 33024 + 72);
    }
    // Runs a six-step binary search from index 64, with steps 32, 16, 8, 4, 2, 1. It moves down
    // whenever v is above the entry and keeps the closest entry seen. The index e is encoded as
    // (e/32)·16384 + (e%32)·256, so e = 64 gives 32768.
    double SelectVcoBand(double v, bool r5, bool rf) const {
        const auto& t = rf ? (r5 ? rf5_ : rf8_) : (r5 ? lo5_ : lo8_);
        int e = 64, step = 32;
        double best = 1e24, result = 0;
        for (int k = 0; k < 6; ++k) {
            const double d = v - t[e];
            if (std::abs(d) < best) {
                best = std::abs(d);
                result = (e / 32) * 16384 + (e % 32) * 256;
            }
            e += d > 0 ? -step : step;
            step = static_cast<int>(std::nearbyint(step / 2.0));
        }
        return result;
    }

    // One point's 60 bytes. first: the first point of the plan.
    std::string Point(double f, double ifOffset, int dac, int attCode, bool first) {
        // g is the LO frequency, which is the RF frequency plus the IF offset. It may be nudged
        // below.
        double g = f + ifOffset;
        std::array<double, 17> w{};
        const Band rb = RfBand(f);
        const double v = Vco(rb, f);
        const double pfd = kRef / rb.r;
        const double n = std::floor(v / pfd);
        const std::uint32_t cp = ChargePump(f * rb.mult);
        // Each word carries its value shifted left by 8, with a small tag in the low byte.
        w[1] = rb.r * 256 + 16;
        w[2] = n * 256 + 24;
        w[3] = cp;
        w[4] = rb.w4;
        w[5] = rb.w5;
        w[6] = SelectVcoBand(v, rb.mult > 1, true) * 256 + 40;
        // The fractional part of the divide ratio, scaled to 24 bits.
        w[7] = (v / pfd - n) * 16777216.0 * 256 + 32;
        int mask = 0;
        int flags = 0;
        // Mask bits mark which RF settings differ from the previous point, or all of them on the
        // first. This makes the output depend on the order of calls.
        if (rb.band == 2 && (first || rfBandPrev_ != 2)) flags |= 4;
        if (first || rb.band != rfBandPrev_) mask |= 1;
        if (first || rb.r != rfRPrev_) mask |= 4;
        if (first || n != rfNPrev_) mask |= 8;
        if (first || cp != rfCpPrev_) mask |= 2;
        // Flag 1 marks points below 2.7 MHz, and flag 2 marks points at or below 900 kHz, the ones
        // that Sweep reads as raw sample blocks.
        if (f < 2.7e6) {
            flags |= 1;
            if (f <= 900e3) flags |= 2;
            // Within 20 kHz of a listed frequency, the LO moves so the offset clears that window.
            // Example: f = 1.34 MHz sits 2500 Hz above 1337500, so g drops by 17500.
            for (double fk : {1337500.0, 891700.0, 535000.0, 1190000.0, 2675000.0}) {
                const double d = f - fk;
                if (std::abs(d) < 20000) {
                    g = f >= fk ? g - (20000 - d) : g + (d + 20000);
                    break;
                }
            }
        }
        const Band lb = LoBand(g);
        const double vl = Vco(lb, g);
        const double pl = kRef / lb.r;
        const double nl = std::floor(vl / pl);
        const std::uint32_t cpl = ChargePump(f * lb.mult);
        w[8] = lb.r * 256 + 16;
        w[9] = nl * 256 + 24;
        w[10] = cpl;
        w[11] = lb.w4;
        w[12] = lb.w5;
        w[13] = SelectVcoBand(vl, lb.mult > 1, false) * 256 + 40;
        w[14] = (vl / pl - nl) * 16777216.0 * 256 + 32;
        if (first || lb.band != loBandPrev_) mask |= 1;
        if (first || lb.r != loRPrev_) mask |= 4;
        if (first || nl != loNPrev_) mask |= 8;
        if (first || cpl != loCpPrev_) mask |= 2;
        // These values are stored here for the next call's change masks.
        rfBandPrev_ = rb.band;
        rfRPrev_ = rb.r;
        rfNPrev_ = n;
        rfCpPrev_ = cp;
        loBandPrev_ = lb.band;
        loRPrev_ = lb.r;
        loNPrev_ = nl;
        loCpPrev_ = cpl;
        // Example: attCode 0 gives 31·2 = 62. Flag 8 is set whenever this byte changes.
        const int attByte = (attCode ^ 31) * 2;
        if (first || attByte != prevAtt_) flags |= 8;
        prevAtt_ = attByte;
        std::string rec;
        // The layout is 14 words of 4 bytes, plus the band/mask byte, the attenuator byte and a
        // 2-byte field, which makes the 60 bytes UploadPlan announces.
        for (int i = 1; i <= 14; ++i)
            rec += Be(static_cast<std::uint64_t>(std::llround(w[i])), 4);
        // The high nibble holds band − 1 and the low nibble holds the combined RF and LO change
        // mask.
        rec.push_back(static_cast<char>(((rb.band - 1) << 4) | mask));
        rec.push_back(static_cast<char>(attByte));
        // The DAC value sits above the 4 flag bits.
        const int w16 = dac * 16 | flags;
        rec += Be(static_cast<std::uint32_t>(w16), 2);
        return rec;
    }

private:
    static Band Make(int b, std::uint32_t stage) {
        static const double mult[12] = {0, 0.5, 0.5, 1, 2, 4, 8, 16, 32, 8, 8, 8};
        // r is 8 for bands 1 to 3 and 5 otherwise, and w4 takes one of two constants.
        return {b, mult[b], b <= 3 ? 8 : 5, b <= 2 ? 6184u : 563240u, stage};
    }
    static void Decode(const EepromImage& e, int at, double pfd, std::array<double, 128>& t) {
        for (int i = 0; i < 128; ++i) {
            // Three bytes per entry. The low 3 bits of the first byte and the next two bytes give
            // a magnitude m, and bit 3 selects the sign. With m = 0 the entry is 12800/256 = 50
            // times pfd.
            const int b1 = e[at + 3 * i] & 0x0F, b2 = e[at + 3 * i + 1], b3 = e[at + 3 * i + 2];
            const double m = (b1 & 7) * 65536.0 + b2 * 256.0 + b3;
            t[i] = (b1 & 8 ? 12800 - m : 12800 + m) * pfd / 256;
        }
    }
    // Indexed by SelectVcoBand: RF or LO tables, each for the divider-8 or divider-5 case.
    std::array<double, 128> rf8_{}, rf5_{}, lo8_{}, lo5_{};
    // These start at values no real point produces, though `first` forces every bit anyway.
    int rfBandPrev_ = -1, loBandPrev_ = -1, rfRPrev_ = -1, loRPrev_ = -1, prevAtt_ = 99;
    double rfNPrev_ = -1, loNPrev_ = -1;
    std::uint32_t rfCpPrev_ = 0, loCpPrev_ = 0;
};

// ---------------------------------------------------------------------------
// The bench.

class Bench {
public:
    // The clock is declared before vi, so it is built first and can be handed to the instrument.
    explicit Bench(HardwareModel hw = HardwareModel::Ideal(), SimOptions opt = {})
        : vi(clock, std::move(hw), std::move(opt)) {
        // Opens by description and leaves the handle in h for every later call.
        EXPECT_EQ(vi.OpenEx("VeskVNA Series Analyzer", FtOpenBy::Description, h), FtStatus::Ok);
        // With a 4000 ms read timeout, a short reply costs a read 4 s of clock time.
        EXPECT_EQ(vi.SetTimeouts(h, 4000, 4000), FtStatus::Ok);
    }

    void Send(const std::string& s) {
        // An ASSERT failure here returns only from Send; the test goes on.
        std::uint32_t written = 0;
        ASSERT_EQ(vi.Write(h, s.data(), static_cast<std::uint32_t>(s.size()), written),
                  FtStatus::Ok);
        ASSERT_EQ(written, s.size());
    }
    std::string Read(std::size_t n) {
        std::string s(n, '\0');
        std::uint32_t got = 0;
        EXPECT_EQ(vi.Read(h, s.data(), static_cast<std::uint32_t>(n), got), FtStatus::Ok);
        // Shrinks to what actually arrived, so a timed-out read returns fewer than n bytes.
        s.resize(got);
        return s;
    }
    std::uint32_t Queue() {
        std::uint32_t n = 0;
        EXPECT_EQ(vi.GetQueueStatus(h, n), FtStatus::Ok);
        return n;
    }
    // A single '*' byte is the acknowledgement.
    bool Ack() { return Read(1) == "*"; }
    // Lets the instrument finish what it was sent (commands without replies).
    void Settle(long long ms = 1) {
        // Advances the clock first, so deferred work comes due before Sync runs it.
        clock.Advance(ms);
        vi.Sync();
    }
    // Sent before any plan upload in these tests.
    void ConfigureSynths() { Send("YR" + Be(4736848, 4) + Be(4736848, 4)); }

    // Uploads the points (Hz) as one segment at the measurement plan's home.
    void UploadPlan(const std::vector<double>& f, int bw = 0, int dac = 200, int attCode = 0,
                    double ifOffset = 1337500.0) {
        // A fresh encoder per upload restarts the previous-point state, matching `first` on point
        // 0.
        TestPlanEncoder enc(vi.Eeprom());
        // The header gives the base address 256, a 2-byte point count and bw. Each piece of the
        // upload must be acknowledged with '*'.
        Send("W" + Bytes({8}) + Be(0, 3) + Bytes({1}) + Be(256, 3) + Be(f.size(), 2) +
             Bytes({0, bw}));
        EXPECT_TRUE(Ack());
        for (std::size_t k = 0; k < f.size(); ++k) {
            // Point k goes at 256 + 30·k.
            Send("B" + Bytes({60}) + Be(256 + 30 * k, 3) +
                 enc.Point(f[k], ifOffset, dac, attCode, k == 0));
            EXPECT_TRUE(Ack());
        }
        Send("YA" + Bytes({0}) + "Y9" + Bytes({0}));
        EXPECT_TRUE(Ack());
    }
    // A one-point plan at any plan address.
    void UploadPoint(std::uint32_t address, double f, double ifOffset, int dac, int attCode = 0) {
        // The point is encoded with `first` set, so every change bit is set.
        TestPlanEncoder enc(vi.Eeprom());
        Send("B" + Bytes({60}) + Be(address, 3) + enc.Point(f, ifOffset, dac, attCode, true));
        EXPECT_TRUE(Ack());
    }

    ManualClock clock;
    VirtualInstrument vi;
    FtHandle h = 0;
};

// Gives n evenly spaced values including both ends. n == 1 gives just start, avoiding the divide
// by zero, and n <= 0 gives an empty vector.
inline std::vector<double> Linear(double start, double stop, int n) {
    std::vector<double> f;
    for (int k = 0; k < n; ++k)
        f.push_back(n == 1 ? start : start + (stop - start) * k / (n - 1));
    return f;
}

} // namespace vesk::sim::test
