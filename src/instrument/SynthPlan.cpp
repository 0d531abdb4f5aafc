#include "instrument/SynthPlan.h"

#include "instrument/Commands.h"
#include "instrument/PlanState.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <array>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

namespace vesk {

namespace {

constexpr double kFractionScale = 16777216.0; // 2^24: the fraction register's width

struct BandRow {
    double lowerHz;     // the band starts above this frequency...
    bool lowerIncluded; // ...or at it
    double mult;
    std::int16_t r;
    double word4;
    double outputWord;
    bool offsetVco;
};

// Rows from the top band down. A frequency on a boundary belongs to the lower
// band, except 4.24 GHz (band 1) and 300 kHz (band 11). The LO's band-2 and
// band-8 edges sit one IF above the RF's, and its bands 6 and 9 to 11 drive
// the output stage with an extra 2097152.
constexpr std::array<BandRow, 11> kRfBands{{
    {4.24e9, true, 0.5, 8, 6184, 14716968, false},
    {3e9, false, 0.5, 8, 6184, 14716968, false},
    {1.5e9, false, 1, 8, 563240, 10522664, false},
    {750e6, false, 2, 5, 563240, 4263976, false},
    {375e6, false, 4, 5, 563240, 2232360, false},
    {187.5e6, false, 8, 5, 563240, 266280, false},
    {93.75e6, false, 16, 5, 563240, 528424, false},
    {46.875e6, false, 32, 5, 563240, 1052712, false},
    {3e6, false, 8, 5, 563240, 266280, true},
    {1e6, false, 8, 5, 563240, 266280, true},
    {kMinSynthHz, true, 8, 5, 563240, 266280, true},
}};

constexpr std::array<BandRow, 11> kLoBands{{
    {4.24e9, true, 0.5, 8, 6184, 14716968, false},
    {3.0013375e9, false, 0.5, 8, 6184, 14716968, false},
    {1.5e9, false, 1, 8, 563240, 10522664, false},
    {750e6, false, 2, 5, 563240, 4263976, false},
    {375e6, false, 4, 5, 563240, 2232360, false},
    {187.5e6, false, 8, 5, 563240, 2363432, false},
    {93.75e6, false, 16, 5, 563240, 528424, false},
    {48.2125e6, false, 32, 5, 563240, 1052712, false},
    {3e6, false, 8, 5, 563240, 2363432, true},
    {1e6, false, 8, 5, 563240, 2363432, true},
    {kMinSynthHz, true, 8, 5, 563240, 2363432, true},
}};

SynthBand FindBand(const std::array<BandRow, 11>& rows, double hz, const char* which) {
    if (!(hz >= kMinSynthHz && hz <= kMaxSynthHz)) // also refuses NaN
        throw SynthRangeError(std::string(which) + " frequency " + HzText(hz) +
                              " Hz is outside the synthesiser range (300 kHz to 10 GHz)");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BandRow& row = rows[i];
        if (hz > row.lowerHz || (row.lowerIncluded && hz == row.lowerHz))
            return {static_cast<std::int16_t>(i + 1),
                    row.mult,
                    row.r,
                    row.word4,
                    row.outputWord,
                    row.offsetVco};
    }
    // Unreachable: the last row starts at the range's lower end.
    throw SynthRangeError(std::string(which) + " frequency has no band");
}

// One synthesiser's words, in the order of the point record.
struct SynthWords {
    double rWord, nWord, cpWord, word4, outputWord, subBandWord, fractionWord;
    std::int16_t n;
    std::int32_t chargePump;
};

SynthWords ComputeSynth(const VCOCalTables& vco, const SynthBand& band, double outHz, double cpHz,
                        std::string_view synth) {
    SynthWords s{};
    const double v = VCOFrequency(band, outHz);
    const double pfd = kReferenceHz / band.r;
    const double ratio = v / pfd;
    const double n = std::floor(ratio);
    // Kept unrounded: a frequency off the synthesiser's grid leaves a
    // fraction that the 4-byte packer rounds into the word's low byte.
    const double fraction = (ratio - n) * kFractionScale;
    s.n = static_cast<std::int16_t>(n);
    s.chargePump = ChargePumpWord(ChargePumpCurrent(cpHz));
    s.rWord = band.r * 256.0 + 16;
    s.nWord = n * 256.0 + 24;
    s.cpWord = s.chargePump;
    s.word4 = band.word4;
    s.outputWord = band.outputWord;
    s.subBandWord = SelectVCOBand(vco, v, band.mult > 1, synth) * 256.0 + 40;
    s.fractionWord = fraction * 256.0 + 32;
    return s;
}

} // namespace

std::string HzText(double hz) {
    std::ostringstream out;
    out << std::setprecision(12) << hz;
    return out.str();
}

SynthBand RfBandFor(double f) {
    return FindBand(kRfBands, f, "RF");
}
SynthBand LoBandFor(double g) {
    return FindBand(kLoBands, g, "LO");
}

double VCOFrequency(const SynthBand& b, double f) {
    // Low bands mix: the VCO runs at 8 x (reference - f) and the output is
    // the difference product.
    return b.offsetVco ? (kReferenceHz - f) * 8 : f * b.mult;
}

float ChargePumpCurrent(double hz) {
    double x = hz < 1.5e9 ? 1.5e9 : hz;
    double y = (x - 1.5e9) / 2e8 * 0.1143;
    if (y > 0.8) y = 0.8;
    return static_cast<float>(y + 1.2);
}

std::int32_t ChargePumpWord(float currentMa) {
    // Two current fields: c1 in 5 mA/8 steps at bit 22, c2 in 20 uA steps
    // at bits 8 and 15; 0x40000000 and 0x48 are fixed bits of the register.
    const double c1 = std::nearbyint(static_cast<double>(currentMa) / 8 / 0.005);
    const double c2 = std::nearbyint(static_cast<double>(currentMa) / 0.02);
    return static_cast<std::int32_t>(c1 * 4194304 + 1073741824 + c2 * 33024 + 72);
}

double SelectVCOBand(const VCOCalTables& tables, double vcoHz, bool useR5, std::string_view synth) {
    const std::array<double, 128>& table = synth == "RF"
                                               ? (useR5 ? tables.VCOCalRF5 : tables.VCOCalRF8)
                                               : (useR5 ? tables.VCOCalLO5 : tables.VCOCalLO8);
    int e = 64;
    int step = 32;
    double best = 1e24;
    double result = 0;
    // Six probes from the middle; the tables fall as the index rises, so a
    // VCO above the probed entry moves the probe down. Only even indices 2 to
    // 126 are reached, and a tie keeps the earlier probe.
    for (int probe = 0; probe < 6; ++probe) {
        const double d = vcoHz - table[static_cast<std::size_t>(e)];
        if (std::fabs(d) < best) {
            best = std::fabs(d);
            result = (e / 32) * 16384.0 + (e % 32) * 256.0;
        }
        e = d > 0 ? e - step : e + step;
        step = static_cast<int>(std::nearbyint(step / 2.0)); // 1 halves to 0
    }
    return result;
}

double DecodeVCOEntry(std::string_view entry, double pfd) {
    auto byteAt = [&](std::size_t i) {
        return i < entry.size() ? static_cast<unsigned char>(entry[i]) : 0u;
    };
    unsigned b1 = byteAt(0) & 0x0F; // the upper four bits carry nothing
    const bool negative = b1 >= 8;
    if (negative) b1 &= 0x07;
    const double m = b1 * 65536.0 + byteAt(1) * 256.0 + byteAt(2);
    // An N of 50 plus or minus m / 256, times the phase-detector frequency.
    return negative ? (12800 - m) * pfd / 256 : (12800 + m) * pfd / 256;
}

double ShiftedLoFrequency(double rfHz, double loHz) {
    if (!(rfHz < 2.7e6)) return loHz;
    // The LO steps out of a 20 kHz window round each of these RF frequencies,
    // by 20 kHz less the distance: down at and above, up below. The windows
    // do not overlap.
    constexpr std::array<double, 5> kSpurs{1337500, 891700, 535000, 1190000, 2675000};
    for (double fk : kSpurs) {
        const double d = rfHz - fk;
        if (std::fabs(d) < 20000) loHz = rfHz >= fk ? loHz - (20000 - d) : loHz + (d + 20000);
    }
    return loHz;
}

void CalcSynthRegisters(SynthesiserTables& tables, double rfHz, double loHz, int notFirst,
                        PlanWords& words) {
    const double f = rfHz;
    // Every check before any state moves, so a refused point changes nothing.
    const SynthBand rf = RfBandFor(f);
    const double g = ShiftedLoFrequency(f, loHz);
    const SynthBand lo = LoBandFor(g);

    SynthState& s = tables.synth;
    const bool first = notFirst == 0;

    // The charge pumps of both synthesisers follow the RF frequency, each
    // scaled by its own band's multiplier (8 f in the mixing bands).
    const SynthWords rw = ComputeSynth(tables.vco, rf, f, f * rf.mult, "RF");
    const SynthWords lw = ComputeSynth(tables.vco, lo, g, f * lo.mult, "LO");

    words[1] = rw.rWord;
    words[2] = rw.nWord;
    words[3] = rw.cpWord;
    words[4] = rw.word4;
    words[5] = rw.outputWord;
    words[6] = rw.subBandWord;
    words[7] = rw.fractionWord;
    words[8] = lw.rWord;
    words[9] = lw.nWord;
    words[10] = lw.cpWord;
    words[11] = lw.word4;
    words[12] = lw.outputWord;
    words[13] = lw.subBandWord;
    words[14] = lw.fractionWord;

    std::int32_t flags = 0;
    // The instrument needs extra settling when the RF VCO enters band 2.
    if (rf.band == 2 && s.RfBandPrev != 2) flags = 4;

    unsigned mask = 0;
    s.RfBand = rf.band;
    s.RfR = rf.r;
    s.RfN = rw.n;
    if (s.RfBand != s.RfBandPrev || first) mask |= 0x01;
    if (s.RfR != s.RfRPrev || first) mask |= 0x04;
    if (s.RfN != s.RfNPrev || first) mask |= 0x08;
    if (rw.chargePump != s.RfChargePumpPrev) mask |= 0x02;
    s.RfChargePumpPrev = rw.chargePump;

    if (f < 2.7e6) {
        flags |= 0x01;
        if (f <= 900e3) flags |= 0x02; // read as raw sample blocks
    }

    s.LoBand = lo.band;
    s.LoR = lo.r;
    s.LoN = lw.n;
    if (s.LoBand != s.LoBandPrev || first) mask |= 0x01;
    if (s.LoR != s.LoRPrev || first) mask |= 0x04;
    if (s.LoN != s.LoNPrev || first) mask |= 0x08;
    if (lw.chargePump != s.LoChargePumpPrev || first) mask |= 0x02;
    s.LoChargePumpPrev = lw.chargePump;

    const unsigned bandCode = 16u * static_cast<unsigned>(rf.band - 1);
    words[15] = static_cast<double>((bandCode | mask) * 256u);
    words[16] = flags;

    s.RfBandPrev = s.RfBand;
    s.LoBandPrev = s.LoBand;
    s.RfRPrev = s.RfR;
    s.LoRPrev = s.LoR;
    s.RfNPrev = s.RfN;
    s.LoNPrev = s.LoN;
}

void ResetSynthState(SynthState& state) {
    // LoN and LoNPrev are left as they are: the first point of a plan sets
    // every mask bit regardless.
    state.RfBandPrev = -1;
    state.LoBandPrev = -1;
    state.RfRPrev = -1;
    state.LoRPrev = -1;
    state.RfNPrev = -1;
    state.RfChargePumpPrev = -1;
    state.LoChargePumpPrev = -1;
    state.RfBand = 0;
    state.LoBand = 0;
    state.RfR = 0;
    state.LoR = 0;
    state.RfN = 0;
}

void SendSynthConfig(Session& session) {
    // The same configuration word for both synthesisers.
    constexpr std::uint32_t kSynthConfigWord = 4736848; // 0x00484750
    SendUSB(session, CmdSynthConfig(kSynthConfigWord));
}

int ReadVCOCalTables(Session& session) {
    VCOCalTables& vco = session.synthesiserTables.vco;
    struct Table {
        std::array<double, 128>& entries;
        std::int32_t firstByte; // EEPROM address of entry 0
        double pfd;             // phase-detector frequency of the calibration
    };
    // Three bytes an entry, the four tables one after the other, ending just
    // below the EEPROM checksum; read in this order.
    const Table tables[] = {
        {vco.VCOCalRF8, 63999, kReferenceHz / 8},
        {vco.VCOCalLO8, 64767, kReferenceHz / 8},
        {vco.VCOCalRF5, 64383, kReferenceHz / 5},
        {vco.VCOCalLO5, 65151, kVCOCalLO5Pfd},
    };
    session.host.DoEvents();
    int shortReplies = 0;
    for (const Table& t : tables) {
        for (std::int32_t i = 0; i < 128; ++i) {
            const std::string reply = SendRead(session, CmdEepromRead(3, t.firstByte + 3 * i), 3);
            if (reply.size() < 3) {
                // Half an entry is no frequency: leave the sub-band out of
                // the search rather than tune to a made-up value.
                t.entries[static_cast<std::size_t>(i)] = 0;
                ++shortReplies;
            } else {
                t.entries[static_cast<std::size_t>(i)] = DecodeVCOEntry(reply, t.pfd);
            }
        }
    }
    return shortReplies;
}

} // namespace vesk
