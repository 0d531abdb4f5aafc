// The signal generator utility's FM and AM lists.

#include "siggen/SigGenUtility.h"
#include "siggen/SigGenUtilityParts.h"

#include "core/Host.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileRead.h"
#include "instrument/Commands.h"
#include "instrument/FMPlan.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanUpload.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenUtilityState.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vesk {

using enum FreqGen2State::TextBox;
using enum FreqGen2State::OptionButton;
using enum FreqGen2State::PlanCheck;
using enum FreqGen2State::CommandButton;

namespace sigutil {

// --- Modulation --------------------------------------------------------------------

namespace {

// Writes the FM list: one record of RF and LO synthesiser words and level
// words per point, 14 words apart from `address`. False, with the reason,
// when a point lies outside the synthesisers' range.
bool BuildFMList(Session& s, std::int32_t address, int n, double hz, double deviationHz,
                 double offsetHz, float rfLevel, float loLevel) {
    // The server flag picks the spur window, the padding of the written bytes and the high-band
    // level cap.
    const bool server = IsServer(s);
    s.host.SetProgress(kPlanProgressWindow, 0, 100);
    // One sine period over n points, for example a step of about 0.063 rad when n is 100.
    const double theta = 6.2832 / n;
    for (int i = 0; i < n; ++i) {
        // With a 1000 MHz carrier, a deviation of 100 kHz and i = n/4, the sine is close to 1 and
        // the point is about 1000.1 MHz.
        const double fi = std::sin(i * theta) * deviationHz + hz;
        // The LO starts offsetHz above the point before the steps below move it.
        double lo = fi + offsetHz;
        // The LO steps aside where the IF would meet the sampling spurs.
        if (std::abs(fi - offsetHz) <= 50e3) lo += fi > offsetHz ? -50e3 : 50e3;
        // Within 50 kHz of 8.2 MHz or 2.05 MHz the LO moves 30 kHz, downward when the point lies
        // above: 8.22 MHz gives lo minus 30 kHz.
        if (std::abs(fi - 8.2e6) <= 50e3) lo += fi > 8.2e6 ? -30e3 : 30e3;
        if (std::abs(fi - 2.05e6) <= 50e3) lo += fi > 2.05e6 ? -30e3 : 30e3;
        // Only points below 70 MHz go through FMSpurAvoid, with a wider or narrower window by
        // mode.
        if (fi < 70e6) FMSpurAvoid(fi, lo, server ? kFMSpurWindowServerHz : kFMSpurWindowHz);
        FMPointRecord record{};
        CalcFMRegisters(s.synthesiserTables.synth, hz, fi, lo, 0, record);
        // rfLevel is the by-value parameter, so once a point caps it the cap holds for every later
        // point.
        if (!server && rfLevel > kHighBandMaxLevel && fi > kHighBandHz)
            rfLevel = static_cast<float>(kHighBandMaxLevel);
        if (server && rfLevel > 6 && fi > 3e9) rfLevel = 6;
        // Each level word is masked to 16 bits and split into bytes, so 0x1234 gives 0x12 and
        // 0x34.
        const std::int32_t rf = LevelToDAC(s, fi, rfLevel) & 0xFFFF;
        const std::int32_t loWord = LevelToDAC(s, lo, loLevel) & 0xFFFF;
        record[6] = static_cast<std::int16_t>(rf >> 8);
        record[7] = static_cast<std::int16_t>(rf & 0xFF);
        record[13] = static_cast<std::int16_t>(loWord >> 8);
        record[14] = static_cast<std::int16_t>(loWord & 0xFF);
        std::string bytes;
        // Words 1 to 14 go out as their low bytes, and word 0 is never sent.
        for (int k = 1; k <= 14; ++k)
            bytes += static_cast<char>(record[std::size_t(k)] & 0xFF);
        if (!server) bytes.append(16, '\0'); // the library sends the 14 that carry data
        // Point i lands kSigGenListSpacing * i past the list's address.
        PlanWrite(s, address + kSigGenListSpacing * i, bytes);
    }
    return true;
}

} // namespace

// Clears the frequency-plan flag and its check, restores the boxes' default text, and re-enables
// start, stop and step.
void DropFreqPlanBoxes(FreqGen2State& w) {
    w.state.FreqPlanLoaded = false;
    w.Check[FreqPlanFile] = false;
    w.Text[SweepStartBox] = "1000.000";
    w.Text[SweepStopBox] = "2000.000";
    w.Text[SweepStepBox] = "10.00";
    w.Text[SweepDwellBox] = "100";
    w.Text[LevelBox] = "0.0";
    for (std::size_t b : {SweepStartBox, SweepStopBox, SweepStepBox})
        w.TextEnabled.at(b) = true;
}

void DropLevelPlanBoxes(FreqGen2State& w) {
    w.state.LevelPlanLoaded = false;
    w.Check[LevelPlanFile] = false;
    w.Text[LevelSweepStartBox] = "0.0";
    w.Text[LevelSweepStopBox] = "-10.0  ";
    w.Text[LevelSweepStepBox] = "1.00";
    w.Text[LevelSweepDwellBox] = "100";
    w.Text[FrequencyBox] = "1000.00";
    for (std::size_t b : {LevelSweepStartBox, LevelSweepStopBox, LevelSweepStepBox})
        w.TextEnabled.at(b) = true;
}

namespace {

// After a modulation start: the plans are dropped, without the stops their
// boxes' handlers would send into the list just started.
void ModulationDropsPlans(Session& s, FreqGen2State& w) {
    // Only the non-server mode resets the frequency and level plan boxes, while the complex plan
    // is cleared in both modes.
    if (!IsServer(s)) {
        if (w.Check[FreqPlanFile]) DropFreqPlanBoxes(w);
        if (w.Check[LevelPlanFile]) DropLevelPlanBoxes(w);
    }
    ClearCheck(s, w, ComplexPlanFile);
}

} // namespace

// Builds and starts the FM list in this order: timer off, level entry, list upload, sweep option
// 1, free-run triggers, timer off again, then the list command.
void FMStart(Session& s, FreqGen2State& w, int n, int code, const char* status) {
    const Limits& lim = LimitsOf(s);
    const double f = LevelFrequency(s, w, Val(w.Text[FrequencyBox]) * 1e6);
    Timer1(s, false);
    const double kept = s.sweepPlan.Port1Level;
    s.sweepControl.SigGenActive = true;
    const float level = LevelEntry(s, w, LevelBox, f, lim.levelMax);
    // The entered level sits in Port1Level only while the list is built, and `kept` is put back on
    // both exits.
    s.sweepPlan.Port1Level = level;
    // The deviation is in kHz and capped at 200, so -250 becomes "200.000".
    const double deviationKHz = std::min(std::abs(Val(w.Text[DeviationBox])), 200.0);
    w.Text[DeviationBox] = Format(deviationKHz, "##0.000");
    try {
        // The LO level argument is fixed at 3.0 for every point.
        BuildFMList(s, kSigGenListAddress, n, f, deviationKHz * 1000, kListIfOffsetHz, level, 3.0f);
    } catch (const SynthRangeError& e) {
        // A carrier so low that the deviation leaves the synthesisers' range.
        s.sweepPlan.Port1Level = kept;
        SigGenBox(s, e.what());
        MarkSelected(w, FmOff);
        return;
    }
    SendUSB(s, CmdSweepOption(1));
    FreeRunTriggers(s, w);
    Timer1(s, false);
    // The list command runs n entries from the list's address, using the caller's code.
    SendUSB(s, CmdLevelList(kSigGenListAddress, n, code));
    s.sweepPlan.Port1Level = kept;
    w.state.ListRunning = w.state.ModulationOn = true;
    w.Panel1 = status;
    StopsNormal(w, {LevelSweepStopButton, LevelHopStopButton, PhaseHopStopButton, FreqHopStopButton,
                    FreqSweepStopButton});
    if (IsServer(s))
        w.Option[AmOff] = false;
    else
        MarkSelected(w, AmOff); // AM Off shown, its "YA" 0 not sent
    ModulationDropsPlans(s, w);
}

// Builds an AM list of n level entries at one frequency, then starts it with the same command
// order as FMStart.
void AMStart(Session& s, FreqGen2State& w, int n, int code, const char* status) {
    const Limits& lim = LimitsOf(s);
    // The frequency is held between 0.3 MHz and the mode's AM limit and written back, so -0.1
    // gives "0.30000".
    const double mhz = std::clamp(std::abs(Val(w.Text[FrequencyBox])), 0.3, lim.amMaxMHz);
    w.Text[FrequencyBox] = Format(mhz, "###0.00000");
    const double f = mhz * 1e6;
    Timer1(s, false);
    s.sweepControl.SigGenActive = true;
    // Depth is held to 5-90 % with a notice, then rounded to one decimal.
    float depth = static_cast<float>(std::min(std::abs(Val(w.Text[AmDepthBox])), 1e6));
    if (depth < 5) {
        Box(s, "Minimum modulation depth is 5%. Value reset.");
        depth = 5;
    }
    if (depth > 90) {
        Box(s, "Maximum modulation depth is 90%. Value reset.");
        depth = 90;
    }
    depth = RoundHalfEven(depth, 1);
    w.Text[AmDepthBox] = Format(depth, "#0.0");
    float carrier = static_cast<float>(Val(w.Text[LevelBox]));
    // The carrier is held to -20..10 dBm, and to 6 dBm above 3 GHz, so 8 at 4 GHz gives 6.
    if (carrier < -20) carrier = -20;
    if (carrier > 6 && f > 3e9) carrier = 6;
    if (carrier > 10) carrier = 10;
    const std::vector<float> levels = AMLevels(f, carrier, depth, n);
    // Each entry is one plan point at the same frequency, carrying its own level from AMLevels.
    for (int i = 0; i < n; ++i)
        LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1, f, 100, kListIfOffsetHz,
                     levels[std::size_t(i)]);
    SendUSB(s, CmdSweepOption(1));
    FreeRunTriggers(s, w);
    Timer1(s, false);
    SendUSB(s, CmdLevelList(kSigGenListAddress, n, code));
    w.Panel1 = status;
    StopsNormal(w, {LevelSweepStopButton, LevelHopStopButton, PhaseHopStopButton, FreqHopStopButton,
                    FreqSweepStopButton});
    w.state.ListRunning = w.state.ModulationOn = true;
    w.Option[FmOff] = false; // FM Off unselected, its handler not run
    ModulationDropsPlans(s, w);
}

// Turns modulation off with sweep option 0; the level sweep stop returns to normal only when `am`
// is set, and ListRunning is left as it was.
void ModulationOff(Session& s, FreqGen2State& w, bool am) {
    SendUSB(s, CmdSweepOption(0));
    w.state.ModulationOn = false;
    StopsNormal(w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton});
    if (am) StopsNormal(w, {LevelSweepStopButton});
    w.Panel1 = "Status: CW";
}

} // namespace sigutil
} // namespace vesk
