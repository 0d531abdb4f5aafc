/*
 * Plays the instrument's firmware for point records: it decodes each 60-byte record, loads it into
 * a RegisterState, and derives the frequencies, lock state and level the words actually produce.
 * ApplyRecord must run before Realise for every point, because Realise reads the registers, not
 * the record's synthesiser words. ApplyRecord carries state from one record to the next, so a
 * sweep has to be fed in plan order, starting with SweepFirst. Each inconsistency is appended as a
 * fault string rather than stopping the walk, so one record can report several problems.
 */
#include "sim/PlanDecoder.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace vesk::sim {

namespace {

// Output-stage words of the eleven bands (index band - 1).
constexpr std::array<std::uint32_t, 11> kRfStage{14716968, 14716968, 10522664, 4263976,
                                                 2232360,  266280,   528424,   1052712,
                                                 266280,   266280,   266280};
// These are compared by whole word: Realise only checks that the LO stage equals one of these
// entries, not the one for the current band.
constexpr std::array<std::uint32_t, 11> kLoStage{14716968, 14716968, 10522664, 4263976,
                                                 2232360,  2363432,  528424,   1052712,
                                                 2363432,  2363432,  2363432};
constexpr std::uint32_t kCtlDoubler = 6184;
constexpr std::uint32_t kCtlOther = 563240;

// Fault messages show mask values in hexadecimal, so a missing change flag is easy to read off.
std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// The divider the output-stage word selects (bits 15 to 20), 0 when the field
// is not a single divider.
int StageDivider(std::uint32_t stage) {
    // The six-bit field must equal exactly one power of two from 1 to 32. Any other pattern,
    // including 0 or two bits set, returns 0.
    const std::uint32_t d = (stage >> 15) & 0x3F;
    for (int k = 1; k <= 32; k *= 2)
        if (d == static_cast<std::uint32_t>(k)) return k;
    return 0;
}

// A result record for a single synthesiser.
struct SynthResult {
    double vco = 0, out = 0;
    int sub = -1;
    bool locked = false;
};

double VcoOf(const SynthRegs& r, std::vector<std::string>& faults, const char* name) {
    const std::uint32_t rDiv = r.r >> 8;
    // The low byte of each register word is its address. A word with the wrong address is still
    // decoded, but the mismatch is reported.
    if ((r.r & 0xFF) != 16) faults.push_back(std::string(name) + " R word low byte is not 16");
    if ((r.n & 0xFF) != 24) faults.push_back(std::string(name) + " N word low byte is not 24");
    if ((r.sub & 0xFF) != 40)
        faults.push_back(std::string(name) + " sub-band word low byte is not 40");
    // Returning 0 here also makes Locks reject the synthesiser, since it requires a positive VCO.
    if (rDiv == 0) {
        faults.push_back(std::string(name) + " reference divider is 0");
        return 0;
    }
    // The whole fraction word minus its address 32, divided by 256, keeps the 8 extra low bits as
    // a fractional part. For example, 0x80000020 gives 8388608, half of 2^24, so the VCO sits at N
    // + 0.5 steps.
    const double frac = (static_cast<double>(r.frac) - 32.0) / 256.0;
    if (frac < 0 || frac >= 16777216.0)
        faults.push_back(std::string(name) + " fraction outside 24 bits");
    const double n = static_cast<double>(r.n >> 8);
    // Each unit of N is kReferenceHz / R. With R = 8 that is 41943040 Hz, so N = 50 and a zero
    // fraction give 2097152000 Hz.
    return (n + frac / 16777216.0) * (kReferenceHz / rDiv);
}

bool Locks(const std::array<double, 128>& centres, double spacings, int sub, double vco) {
    // An invalid sub-band index (-1 from SubbandIndex) or a failed VCO computation counts as
    // unlocked, without indexing the table.
    if (sub < 0 || sub > 127 || vco <= 0) return false;
    // Interior sub-bands use both neighbours, so the spacing is the average of the two gaps.
    // Sub-bands 0 and 127 fall back to the single gap on their one side.
    const int lo = sub > 0 ? sub - 1 : sub, hi = sub < 127 ? sub + 1 : sub;
    const double spacing = std::abs(centres[lo] - centres[hi]) / (hi - lo);
    return std::abs(vco - centres[sub]) <= spacings * spacing;
}

} // namespace

PlanRecord ParseRecord(const std::uint8_t* b) {
    PlanRecord r;
    // Words 1 to 14 sit at byte offsets 0 to 52, big-endian. w[0] stays zero so the indices match
    // the record layout's numbering.
    for (int i = 1; i <= 14; ++i) {
        const std::uint8_t* p = b + 4 * (i - 1);
        r.w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                 (std::uint32_t{p[2]} << 8) | p[3];
    }
    r.b56 = b[56];
    r.b57 = b[57];
    r.b58 = b[58];
    r.b59 = b[59];
    return r;
}

int SubbandIndex(std::uint32_t word) {
    // Rejects a word whose address byte is not 40, before its value is decoded.
    if ((word & 0xFF) != 40) return -1;
    const std::uint32_t value = word >> 8;
    // The sub-band value must be a multiple of 256. Bits above 16384 give a group of 32 and the
    // next five bits the entry within it. For example, value 2 x 16384 + 5 x 256 decodes to index
    // 69.
    if (value % 256 != 0) return -1;
    const std::uint32_t hi = value / 16384, lo = (value % 16384) / 256;
    // Caps the index at 127, the last entry of the 128-entry VCO tables.
    if (hi > 3 || lo > 31) return -1;
    return static_cast<int>(hi * 32 + lo);
}

void ApplyRecord(RegisterState& s, const PlanRecord& rec, LoadMode mode,
                 std::vector<std::string>& faults) {
    const bool full = mode == LoadMode::Full;
    // A full load behaves as if every change bit were set, whatever the record's mask holds.
    const int mask = full ? 0x0F : (rec.b56 & 0x0F);
    const int code = rec.b56 >> 4;
    if (mode == LoadMode::SweepFirst && mask != 0x0F)
        faults.push_back("first point's change mask " + Hex(mask) + " is not complete");

    // A register the mask leaves alone keeps what it holds; a record that
    // wants a different value there has lost a change flag.
    auto load = [&](bool flagged, std::uint32_t& reg, bool& written, std::uint32_t value,
                    const char* name) {
        // A register never written is loaded even when unflagged, so a sweep that starts mid-state
        // still gets a value. The missing flag is reported as a fault.
        if (flagged || !written) {
            if (!flagged)
                faults.push_back(std::string(name) +
                                 " never written before; taken from the record");
            reg = value;
            written = true;
        } else if (reg != value) {
            faults.push_back(std::string(name) + " changed without its change flag");
        }
    };
    // Output control and output stage share one written flag. Both loads start from the flag as it
    // stood before this record, and only the stage's result is stored back.
    bool stageW = s.rf.stageWritten;
    load(mask & 0x01, s.rf.ctl, stageW, rec.w[4], "RF output control");
    stageW = s.rf.stageWritten;
    load(mask & 0x01, s.rf.stage, stageW, rec.w[5], "RF output stage");
    s.rf.stageWritten = stageW;
    stageW = s.lo.stageWritten;
    load(mask & 0x01, s.lo.ctl, stageW, rec.w[11], "LO output control");
    stageW = s.lo.stageWritten;
    load(mask & 0x01, s.lo.stage, stageW, rec.w[12], "LO output stage");
    s.lo.stageWritten = stageW;
    // The band code has no written flag of its own: -1 in bandCode marks it as never written.
    if ((mask & 0x01) || s.bandCode < 0) {
        if (!(mask & 0x01)) faults.push_back("RF band never written before; taken from the record");
        s.bandCode = code;
    } else if (s.bandCode != code) {
        faults.push_back("RF band changed without its change flag");
    }
    load(mask & 0x02, s.rf.cp, s.rf.cpWritten, rec.w[3], "RF charge pump");
    load(mask & 0x02, s.lo.cp, s.lo.cpWritten, rec.w[10], "LO charge pump");
    load(mask & 0x04, s.rf.r, s.rf.rWritten, rec.w[1], "RF R");
    load(mask & 0x04, s.lo.r, s.lo.rWritten, rec.w[8], "LO R");
    load(mask & 0x08, s.rf.n, s.rf.nWritten, rec.w[2], "RF N");
    load(mask & 0x08, s.lo.n, s.lo.nWritten, rec.w[9], "LO N");
    // The sub-band and fraction words are loaded at every point, so they need no flag check.
    s.rf.sub = rec.w[6];
    s.rf.frac = rec.w[7];
    s.lo.sub = rec.w[13];
    s.lo.frac = rec.w[14];

    const bool attFlag = (rec.b59 & 0x08) != 0;
    if (full || attFlag || s.attByte < 0) {
        if (!full && !attFlag)
            faults.push_back("attenuator never written before; taken from the record");
        s.attByte = rec.b57;
    } else if (s.attByte != rec.b57) {
        faults.push_back("attenuator changed without its flag");
    }

    if (!full) {
        // The first point of a sweep has no predecessor. With -1, a first point in band 2 must
        // carry the band-2 entry flag and must always carry the attenuator flag.
        const int prevBand = mode == LoadMode::SweepFirst ? -1 : s.prevPlanBand;
        const int prevAtt = mode == LoadMode::SweepFirst ? -1 : s.prevAttByte;
        // The flag is expected only on the step into band 2, not on later points that stay in band
        // 2.
        const bool enteringBand2 = code + 1 == 2 && prevBand != 2;
        if (((rec.b59 & 0x04) != 0) != enteringBand2)
            faults.push_back("band-2 entry flag does not match the band sequence");
        if (attFlag != (rec.b57 != prevAtt))
            faults.push_back("attenuator flag does not match the attenuator sequence");
    }
    // Updated after every record, full loads included, so a following SweepNext compares against
    // the last point realised.
    s.prevPlanBand = code + 1;
    s.prevAttByte = rec.b57;
}

RealisedPoint Realise(const RegisterState& s, const PlanRecord& rec, const HardwareModel& hw,
                      bool synthConfigured) {
    RealisedPoint p;
    auto& faults = p.faults;
    if (!synthConfigured) faults.push_back("synthesisers not configured");

    // RF.
    const double rfVco = VcoOf(s.rf, faults, "RF");
    // The band code is the upper nibble of byte 56, so values 11 to 15 are possible. Those, and -1
    // before any load, give band 0.
    const int band = s.bandCode >= 0 && s.bandCode <= 10 ? s.bandCode + 1 : 0;
    if (band == 0) faults.push_back("RF band code " + std::to_string(s.bandCode) + " is no band");
    int d = StageDivider(s.rf.stage);
    if (d == 0) {
        faults.push_back("RF output stage " + std::to_string(s.rf.stage) + " selects no divider");
        // Falls back to divide-by-1 so that a frequency can still be computed alongside the fault.
        d = 1;
    }
    if (band > 0) {
        if (s.rf.stage != kRfStage[band - 1])
            faults.push_back("RF output stage word does not belong to band " +
                             std::to_string(band));
        if (s.rf.ctl != (band <= 2 ? kCtlDoubler : kCtlOther))
            faults.push_back("RF output control word does not belong to band " +
                             std::to_string(band));
        // Compares the R divider, the register word shifted right by 8, with 8 in bands 1 to 3 and
        // 5 above.
        if ((s.rf.r >> 8) != static_cast<std::uint32_t>(band <= 3 ? 8 : 5))
            faults.push_back("RF reference divider does not belong to band " +
                             std::to_string(band));
    }
    double rf = 0;
    if (band >= 1 && band <= 2)
        rf = 2.0 * rfVco / d;
    else if (band >= 3 && band <= 8)
        rf = rfVco / d;
    else if (band >= 9)
        rf = kReferenceHz - rfVco / d;
    p.rfBand = band;
    p.rfVcoHz = rfVco;
    p.rfHz = rf;
    p.rfSubband = SubbandIndex(s.rf.sub);
    // Locking needs the synthesisers configured and a valid band as well as the VCO landing near
    // its sub-band centre.
    p.rfLocked =
        synthConfigured && band > 0 && Locks(hw.vco.rf, hw.vco.lockSpacings, p.rfSubband, rfVco);

    // LO.
    const double loVco = VcoOf(s.lo, faults, "LO");
    int dl = StageDivider(s.lo.stage);
    if (dl == 0) {
        faults.push_back("LO output stage " + std::to_string(s.lo.stage) + " selects no divider");
        dl = 1;
    }
    const std::uint32_t stageCode = (s.lo.stage >> 21) & 7;
    bool loStageKnown = false;
    for (auto w : kLoStage)
        loStageKnown = loStageKnown || w == s.lo.stage;
    if (!loStageKnown) faults.push_back("LO output stage word belongs to no band");
    if (s.lo.ctl != kCtlDoubler && s.lo.ctl != kCtlOther)
        faults.push_back("LO output control word is neither doubler nor direct");
    double lo = 0;
    if (s.lo.ctl == kCtlDoubler)
        lo = 2.0 * loVco / dl;
    else if (band >= 9 && dl == 8 && stageCode == 1)
        lo = kReferenceHz - loVco / dl;
    else
        lo = loVco / dl;
    p.loVcoHz = loVco;
    p.loHz = lo;
    p.loSubband = SubbandIndex(s.lo.sub);
    p.loLocked = synthConfigured && Locks(hw.vco.lo, hw.vco.lockSpacings, p.loSubband, loVco);

    // IF.
    p.ifHz = lo - rf;
    if (std::abs(p.ifHz - kNominalIfHz) <= kIfToleranceHz)
        p.ifValid = true;
    else if (std::abs(p.ifHz + kNominalIfHz) <= kIfToleranceHz)
        p.ifValid = p.ifInverted = true;

    // Level.
    const int word16 = (rec.b58 << 8) | rec.b59;
    // The DAC occupies bits 4 to 13 of bytes 58-59. The low nibble holds the flags, read below.
    p.dac = (word16 >> 4) & 0x3FF;
    // The record's own byte is used only when the register has never been loaded.
    const int attByte = s.attByte >= 0 ? s.attByte : rec.b57;
    if (attByte & 1) faults.push_back("attenuator byte is odd");
    // The bit shift undoes the times-2, and XOR 31 undoes the inversion. For example, byte 52
    // gives 26, and 26 XOR 31 gives code 5.
    p.attCode = ((attByte >> 1) ^ 31) & 31;
    // Any DAC value above 1000, up to the field's 1023, switches the output off, and the level
    // becomes minus infinity.
    p.outputOn = p.dac <= 1000;
    if (p.outputOn) {
        const double raw = hw.level.RawDbm(rf, p.dac, p.attCode);
        const double max = hw.level.MaxDbm(rf);
        // Above the levelling ceiling the output holds at MaxDbm and alcOk reports the shortfall.
        p.alcOk = raw <= max;
        p.levelDbm = p.alcOk ? raw : max;
    } else {
        p.levelDbm = -std::numeric_limits<double>::infinity();
    }

    // Flags. A hertz of slack: the words resolve the frequency to about
    // 0.01 Hz, the flags were set from the frequency meant.
    p.flags = rec.b59 & 0x0F;
    p.rawSamples = (p.flags & 0x02) != 0;
    // A set flag requires RF at or below 2.7 MHz, and a clear flag requires it at or above, each
    // with 1 Hz of slack.
    if ((p.flags & 0x01) ? rf > 2.7e6 + 1 : rf < 2.7e6 - 1)
        faults.push_back("low-frequency flag does not match the frequency");
    if (p.rawSamples ? rf > 900e3 + 1 : rf < 900e3 - 1)
        faults.push_back("raw-sample flag does not match the frequency");
    return p;
}

} // namespace vesk::sim
