/*
 * Computes, checks and sends frequency plans to the instrument's plan memory. CheckFreqPlan
 * refuses a plan before anything goes out. UploadPlan then resets the cached synthesiser state
 * through BeginFreqPlan, builds each point's 60-byte record with PlanPointCommand and waits for a
 * "*" after every point. LoadFreqSweep writes a one-segment table and the session's plan at 256,
 * then keeps SweepLoaded and LoadedPlanPoints in step with what the instrument holds. LoadFreqPlan
 * writes plans at other addresses and marks the loaded plan as overwritten when their memory
 * overlaps it, which ReloadOverwrittenSweep later repairs.
 */
#include "instrument/PlanUpload.h"

#include "core/Bytes.h"
#include "core/Errors.h"
#include "core/PointArrays.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <cmath>

namespace vesk {

namespace {

// A level of exactly -100 dBm marks a point whose RF output is switched off:
// level DAC 1001 (word 16 bits 4 to 13) and no attenuator byte.
constexpr float kOutputOffLevel = -100.0f;
// The level DAC value shifted into bits 4 to 13: 1001 x 16 = 16016 = 0x3E90, ORed in so the point
// flags below bit 4 stay as computed.
constexpr std::int32_t kOutputOffBits = 0x3E90;
// Bit 3 of word 16, set on a point whose attenuator byte differs from the point before.
constexpr std::int32_t kAttenuatorChangedFlag = 0x08;
// Inclusive: a point at exactly 900 kHz gets LowFreqFlags 1.
constexpr double kLowFrequencyPointHz = 900e3; // read as raw sample blocks

bool PlanOnServer(const Session& s) {
    return s.usbLink.flavour == LinkFlavour::Server;
}

// Both the calibration window's stored value and the host's bar are updated, on a 0 to 100 scale.
void SetPlanProgress(Session& s, int value) {
    s.windows.Calibration.ProgressBar1 = value;
    s.host.SetProgress(kPlanProgressWindow, value, 100);
}

// Most words are whole numbers, whose packed form is plainly big-endian; the
// packer proper (with its rounding of a fraction into the low bytes) is kept
// for the rest. A whole plan of 10,001 points is packed in milliseconds.
void AppendWord4(std::string& out, double word) {
    // Example: a word of 300 packs as 00 00 01 2C. Negative, fractional or too-large words go to
    // SplitDouble4 instead.
    if (word >= 0 && word <= 4294967295.0 && word == std::floor(word)) {
        const auto v = static_cast<std::uint32_t>(word);
        out += static_cast<char>(v >> 24);
        out += static_cast<char>((v >> 16) & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
        out += static_cast<char>(v & 0xFF);
        return;
    }
    std::uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    SplitDouble4(word, b1, b2, b3, b4);
    out += static_cast<char>(b1);
    out += static_cast<char>(b2);
    out += static_cast<char>(b3);
    out += static_cast<char>(b4);
}

void AppendWord2(std::string& out, double word) {
    // Words 15 and 16 only take this path when they are whole and at most 65535; anything else
    // goes to SplitDouble2.
    if (word >= 0 && word <= 65535.0 && word == std::floor(word)) {
        const auto v = static_cast<std::uint32_t>(word);
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v & 0xFF);
        return;
    }
    std::uint8_t hi = 0, lo = 0;
    SplitDouble2(word, hi, lo);
    out += static_cast<char>(hi);
    out += static_cast<char>(lo);
}

// Whether words [address, address + 30 x points) meet the measurement plan
// that is loaded at 256.
bool MeetsLoadedPlan(const Session& s, std::int32_t address, std::int32_t points) {
    // Example: with 10,001 points loaded, loadedEnd is 256 + 300030 = 300286, so a one-point write
    // at 130064 meets it. With 4326 points loadedEnd is 130036 and it does not. With nothing
    // loaded, loadedEnd is 256 and no write at 256 or above can meet it.
    const std::int64_t loadedEnd =
        kPlanStartAddress + std::int64_t{kPlanWordsPerPoint} * s.synthesiserTables.LoadedPlanPoints;
    const std::int64_t end = address + std::int64_t{kPlanWordsPerPoint} * points;
    // Both ranges are half-open, so a write that starts exactly at loadedEnd does not count as
    // overlapping.
    return address < loadedEnd && end > kPlanStartAddress;
}

// Sends a plan that CheckFreqPlan has passed.
std::string UploadPlan(Session& s, std::int32_t planAddress, std::int32_t points, double startHz,
                       double stepHz, double ifOffsetHz, float levelDbm) {
    BeginFreqPlan(s);
    SetPlanProgress(s, 0);
    // One word array is reused for every point, and CalcSynthRegisters fills it afresh for each
    // point.
    PlanWords words{};
    for (std::int32_t k = 0; k < points; ++k) {
        const Command command =
            PlanPointCommand(s, planAddress, k, startHz, stepHz, ifOffsetHz, levelDbm, words);
        SendUSB(s, command);
        // A missing "*" has already cost a time-out, a recovery and another
        // time-out; the plan is broken either way, so stop rather than pay
        // that again for every point left.
        if (!WaitAck(s)) return "No Response";
        // Progress reports k, the point just acknowledged, so the bar lags by one point. Example:
        // with 10,001 points the last report is floor(10000 / 10001 x 100) = 99.
        SetPlanProgress(s, static_cast<int>(std::floor(static_cast<double>(k) / points * 100)));
    }
    const SweepPlan& plan = s.sweepPlan;
    // Any non-zero YA option is sent as 1, while return-to-start is sent as 1 only when its option
    // is exactly 1.
    SendUSB(s, CmdSweepOption(plan.SweepOptions[SweepPlan::SweepOptionYA] != 0 ? 1 : 0));
    SendUSB(s, CmdReturnToStart(plan.SweepOptions[SweepPlan::ReturnToStartOption] == 1 ? 1 : 0));
    if (!WaitAck(s)) return "No Response";
    return "OK";
}

void PlanFailed(Session& s, const std::string& text, MsgIcon icon) {
    s.host.MsgBox(text, kLoadFreqSweepCaption, MsgButtons::OK, icon);
}

} // namespace

void SetSegment(Session& session, std::int16_t count, std::int16_t index, std::int32_t points,
                std::int16_t mode, std::int16_t bandwidthIndex) {
    SynthesiserTables& t = session.synthesiserTables;
    t.SegmentCount = count;
    // The count is stored before this check, so an index outside 1 to 128 still changes
    // SegmentCount.
    if (index < 1 || index > kMaxSegments) return;
    t.SegmentTable[static_cast<std::size_t>(index)] = {kPlanStartAddress, points, mode,
                                                       bandwidthIndex};
}

std::string SegmentTableUpload(SynthesiserTables& tables) {
    std::int32_t n = tables.SegmentCount;
    if (n <= 0) return {};
    // The cut is written back so that SegmentCount matches the number of entries actually sent.
    if (n > kMaxSentSegments) {
        n = kMaxSentSegments;
        tables.SegmentCount = static_cast<std::int16_t>(n);
    }
    std::string data = Byte1(n);
    // Addresses come from the running sum of points, not from each entry's stored PlanAddress.
    // Example: segments of 101 and 51 points start at 256 and 256 + 3030 = 3286.
    std::int32_t address = kPlanStartAddress;
    for (std::int32_t i = 1; i <= n; ++i) {
        const SegmentEntry& e = tables.SegmentTable[static_cast<std::size_t>(i)];
        data += Bytes3(address);
        data += Bytes2(e.Points);
        data += Byte1(e.Mode);
        data += Byte1(e.BandwidthIndex);
        address += kPlanWordsPerPoint * e.Points;
    }
    return data;
}

bool SendSweepSegments(Session& session) {
    std::string data;
    try {
        data = SegmentTableUpload(session.synthesiserTables);
    } catch (const RuntimeError&) {
        // Nothing has been sent yet, so the instrument still holds its previous table.
        return false; // a field too large for the instrument: send nothing
    }
    // With SegmentCount 0 or less there is no write and so no "*" to wait for.
    if (data.empty()) return true;
    SendUSB(session, CmdPlanWrite(kSegmentTableAddress, data));
    return WaitAck(session);
}

std::string SweepPlanRecord(const PlanWords& words) {
    std::string record;
    // 14 words x 4 bytes + 2 words x 2 bytes = 60 bytes.
    record.reserve(kPlanRecordBytes);
    for (int i = 1; i <= 14; ++i)
        AppendWord4(record, words[static_cast<std::size_t>(i)]);
    AppendWord2(record, words[15]);
    AppendWord2(record, words[16]);
    return record;
}

std::string CheckFreqPlan(std::int32_t planAddress, std::int32_t points, double startHz,
                          double stepHz, double ifOffsetHz) {
    if (points < 1 || points > kMaxPlanPoints)
        return "Sweep plan refused: " + std::to_string(points) +
               " points (1 to 10001 can be loaded)";
    // Computed in 64 bits so that large point counts cannot overflow. Example: 10,001 points at
    // 256 put the last point at 256 + 300000 = 300256, well below 2^24. Only the last point's
    // start address is tested.
    const std::int64_t last = planAddress + std::int64_t{kPlanWordsPerPoint} * (points - 1);
    if (planAddress < 0 || last >= kPlanAddressLimit)
        return "Sweep plan refused: plan address " + std::to_string(planAddress) +
               " lies outside the plan memory";
    try {
        // The band lookups are called only for their SynthRangeError; their results are discarded.
        // The first point that fails ends the check.
        for (std::int32_t k = 0; k < points; ++k) {
            const double f = k * stepHz + startHz;
            RfBandFor(f);
            LoBandFor(ShiftedLoFrequency(f, f + ifOffsetHz));
        }
    } catch (const SynthRangeError& e) {
        return std::string("Sweep plan refused: ") + e.what();
    }
    return {};
}

void BeginFreqPlan(Session& session) {
    // Clearing the cache makes the first point's change mask treat every synthesiser setting as
    // new.
    ResetSynthState(session.synthesiserTables.synth);
    session.synthesiserTables.PrevAttenuatorByte = 99;
}

Command PlanPointCommand(Session& session, std::int32_t planAddress, std::int32_t k, double startHz,
                         double stepHz, double ifOffsetHz, float levelDbm, PlanWords& words) {
    SynthesiserTables& t = session.synthesiserTables;
    // f is the RF frequency and g is the LO frequency, the IF offset above it.
    const double f = k * stepHz + startHz;
    const double g = f + ifOffsetHz;
    session.sweepPlan.LowFreqFlags[static_cast<std::size_t>(k)] = f <= kLowFrequencyPointHz ? 1 : 0;

    CalcSynthRegisters(t, f, g, k == 0 ? 0 : 1, words);
    // An exact float comparison, so only -100.0 itself switches the output off; for example,
    // -99.99 is treated as a level.
    if (levelDbm == kOutputOffLevel)
        words[16] = static_cast<double>(static_cast<std::int32_t>(words[16]) | kOutputOffBits);
    else
        SetLevelWords(session, f, PointLevel(levelDbm, f), words);

    // Tell the instrument when the attenuator must switch, so it waits for
    // the relay only then.
    const std::int32_t attenuatorByte = static_cast<std::int32_t>(words[15]) & 0xFF;
    // Example: the first point's byte never equals 99, so bit 3 is set. A next point with the same
    // byte clears it, and any later change sets it again.
    std::int32_t flags = static_cast<std::int32_t>(words[16]);
    flags = attenuatorByte == t.PrevAttenuatorByte ? (flags & ~kAttenuatorChangedFlag)
                                                   : (flags | kAttenuatorChangedFlag);
    words[16] = flags;
    t.PrevAttenuatorByte = static_cast<std::int16_t>(attenuatorByte);

    // Example: point k = 2 of a plan at 256 goes to word address 256 + 60 = 316.
    return CmdPlanPoint(planAddress + kPlanWordsPerPoint * k, SweepPlanRecord(words));
}

std::string LoadFreqPlan(Session& session, std::int32_t planAddress, std::int32_t points,
                         double startHz, double stepHz, double ifOffsetHz, float levelDbm,
                         float /*unused*/) {
    const std::string refused = CheckFreqPlan(planAddress, points, startHz, stepHz, ifOffsetHz);
    if (!refused.empty()) return refused;
    SweepPlan& plan = session.sweepPlan;
    // The signal generator's and the diagnostics' points lie inside the
    // memory of a long measurement plan (past 4326 points for the CW point).
    // Once written, the instrument no longer holds that plan as loaded.
    if (plan.SweepLoaded && MeetsLoadedPlan(session, planAddress, points)) {
        plan.SweepLoaded = false;
        plan.SweepOverwritten = true;
    }
    return UploadPlan(session, planAddress, points, startHz, stepHz, ifOffsetHz, levelDbm);
}

bool LoadFreqSweep(Session& session) {
    SweepPlan& plan = session.sweepPlan;
    // CheckInstrument is expected to set NoResponse. Returning here leaves SweepLoaded untouched.
    CheckInstrument(session);
    if (session.usbLink.NoResponse) {
        PlanFailed(session, "No Response", MsgIcon::Critical);
        return false;
    }
    const std::string refused = CheckFreqPlan(kPlanStartAddress, plan.NumPoints, plan.StartFreq,
                                              plan.StepFreq, kPlanIfOffsetHz);
    if (!refused.empty()) {
        plan.SweepLoaded = false;
        PlanFailed(session, refused, MsgIcon::Exclamation);
        return false;
    }

    // From the first byte sent the old plan is gone from the instrument.
    plan.SweepLoaded = false;
    // Always a single segment covering the whole plan, at the plan's current IF bandwidth.
    SetSegment(session, 1, 1, plan.NumPoints, 0, static_cast<std::int16_t>(plan.BandwidthIndex));
    std::string result = SendSweepSegments(session) ? "OK" : "No Response";
    if (result == "OK")
        result = UploadPlan(session, kPlanStartAddress, plan.NumPoints, plan.StartFreq,
                            plan.StepFreq, kPlanIfOffsetHz, static_cast<float>(plan.Port1Level));
    if (result != "OK") {
        // Marked silent so that later calls see the failure; LoadedPlanPoints 0 makes
        // MeetsLoadedPlan report no overlap.
        session.usbLink.NoResponse = true;
        session.synthesiserTables.LoadedPlanPoints = 0;
        PlanFailed(session, result, MsgIcon::Critical);
        return false;
    }

    plan.SweepLoaded = true;
    plan.SweepOverwritten = false;
    session.synthesiserTables.LoadedPlanPoints = plan.NumPoints;
    // The hook is optional; an unset hook is skipped.
    if (session.instrumentEcho.PlanLoaded) session.instrumentEcho.PlanLoaded();
    // Server sessions skip the status panel. The panel is set only when PlanCalStatusText returns
    // a text.
    if (!PlanOnServer(session))
        if (auto text = PlanCalStatusText(plan, session.calibration))
            session.host.SetStatusPanel(3, *text);
    return true;
}

bool ReloadOverwrittenSweep(Session& session) {
    // No overwrite means the instrument already holds the session's plan, so there is nothing to
    // send.
    if (!session.sweepPlan.SweepOverwritten) return true;
    return LoadFreqSweep(session);
}

} // namespace vesk
