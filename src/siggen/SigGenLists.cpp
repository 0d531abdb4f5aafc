// The signal generator utility's lists: frequency sweep and hop, level sweep
// and hop, the phase hop and the complex sweep.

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

// Why the synthesisers cannot make the list entries hz[0 .. n - 1] as the
// list starts upload them (one point each, LO at the sweep's IF above), "" when
// they can. `lines` names the file lines the entries came from, when given.
std::string ListRefusal(const std::vector<double>& hz, std::size_t n,
                        const std::vector<std::int32_t>& lines) {
    for (std::size_t i = 0; i < n && i < hz.size(); ++i) {
        const std::string refused =
            CheckFreqPlan(kSigGenListAddress + kSigGenListSpacing * std::int32_t(i), 1, hz[i], 10,
                          kListIfOffsetHz);
        if (refused.empty()) continue;
        // An entry with no line number, because lines holds fewer than i + 1 values, gets the bare
        // reason.
        return i < lines.size() ? "Line " + std::to_string(lines[i]) + ": " + refused : refused;
    }
    return {};
}

// A list started after a modulation has replaced it in the instrument: both
// modulation frames read Off, without their handlers, whose "YA" 0 would stop
// the list just started.
void ModulationShownOff(FreqGen2State& w) {
    MarkSelected(w, FmOff);
    MarkSelected(w, AmOff);
    // Clearing ModulationOn keeps Close from sending its ready query and FM off for the replaced
    // modulation.
    w.state.ModulationOn = false;
}

void ListStarted(FreqGen2State& w) {
    // Close reads this flag to decide whether the measurement sweep must be uploaded again, and
    // clears it.
    w.state.ListRunning = true;
}

// --- Frequency sweep and hop -------------------------------------------------------

void FreqSweepStart(Session& s, FreqGen2State& w) {
    // The sweep comes from the plan file or from the start, stop and step boxes. Start and stop
    // have their sign dropped and are clamped before the stop > start test, so a stop of -50 MHz
    // counts as 50 MHz.
    const Limits& lim = LimitsOf(s);
    SigGenUtilityState& st = w.state;
    s.sweepControl.SigGenActive = true;
    Timer1(s, false);
    const double startMHz =
        std::clamp(std::abs(Val(w.Text[SweepStartBox])), 0.3, lim.sweepStartMaxMHz);
    w.Text[SweepStartBox] = Format(startMHz, "###0.00000");
    const double start = startMHz * 1e6;
    double stop = std::clamp(std::abs(Val(w.Text[SweepStopBox])), 0.3, lim.sweepStopMaxMHz) * 1e6;
    // Equal start and stop values are refused, as is a reversed pair.
    if (stop <= start) {
        Box(s, "Invalid stop frequency.Check and try again.");
        return;
    }
    w.Text[SweepStopBox] = MHzText(stop);

    // The plan file is used only when it is both loaded and ticked. A loaded plan with its box
    // unticked falls back to the step boxes, and its held frequencies are overwritten below.
    const bool fromPlan = st.FreqPlanLoaded && w.Check[FreqPlanFile];
    std::int32_t n = st.PlanPoints;
    if (fromPlan) {
        // Nothing goes to the instrument unless every entry can be uploaded:
        // a refused entry would leave stale plan memory in the list.
        if (const std::string refused = ListRefusal(st.PlanFrequencies, std::size_t(n));
            !refused.empty()) {
            SigGenBox(s, refused);
            return;
        }
    }
    double step = 0;
    if (!fromPlan) {
        step = std::abs(Val(w.Text[SweepStepBox])) * 1e6;
        // A step below 10 Hz is refused, as is a zero step, before the division below.
        if (step < 10) {
            Box(s, "Frequency step must be 10Hz or greater. Check and try again.");
            return;
        }
        // A step that passes the stop on its first move is refused; for example, start 100 MHz,
        // stop 150 MHz, step 60 MHz.
        if (step + start > stop) {
            Box(s, "Step size too large for start/stop values given. Check and try again.");
            return;
        }
        // The point count is the span over the step, rounded half-even, and the stop is then moved
        // onto the grid. For example, start 100, stop 200 and step 30 MHz give h = 3, n = 4 and a
        // stop of 190 MHz written back.
        const double h = RoundHalfEven((stop - start) / step);
        if (h + 1 > kMaxSigGenEntries) {
            Box(s, "Step size too small resulting in more than 10001 sweep points. Check and "
                   "try again.");
            return;
        }
        n = static_cast<std::int32_t>(h) + 1;
        stop = h * step + start;
        w.Text[SweepStopBox] = MHzText(stop);
    }

    // The +3 dBm limit holds at the list's highest frequency.
    const double kept = s.sweepPlan.Port1Level;
    // With a plan, the level limit follows the largest entry. From the boxes, the grid's stop is
    // the largest point.
    const double highest =
        fromPlan ? *std::max_element(st.PlanFrequencies.begin(), st.PlanFrequencies.begin() + n)
                 : stop;
    const float level = LevelEntry(s, w, LevelBox, highest, lim.levelMax);

    // A plan is uploaded one point per entry, at the addresses ListRefusal checked. The step grid
    // goes up in one upload of n points from start.
    if (fromPlan) {
        LoadBandChangeList(s, w);
        for (std::int32_t i = 0; i < n; ++i)
            LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1,
                         st.PlanFrequencies[std::size_t(i)], 10, kListIfOffsetHz, level);
    } else {
        // The generated grid replaces the held plan frequencies before LoadBandChangeList, which
        // receives the window holding them.
        st.PlanFrequencies.resize(std::size_t(n));
        for (std::int32_t i = 0; i < n; ++i)
            st.PlanFrequencies[std::size_t(i)] = i * step + start;
        st.PlanPoints = n;
        LoadBandChangeList(s, w);
        LoadFreqPlan(s, kSigGenListAddress, n, start, step, kListIfOffsetHz, level);
    }
    // The dwell is clamped rather than refused, then written back; the list command carries it
    // less kMinDwellUs.
    const std::int32_t dwell =
        std::clamp(WholeAbs(w.Text[SweepDwellBox]), kMinDwellUs, kMaxDwellUs);
    w.Text[SweepDwellBox] = GeneralNumber(dwell);
    SendUSB(s, CmdFrequencyList(kSigGenListAddress, n, dwell - kMinDwellUs));

    w.Panel1 = "Status: Freq sweep";
    StopBold(w, FreqSweepStopButton, {FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton});
    ModulationShownOff(w);
    ClearCheck(s, w, ComplexPlanFile);
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
}

// The hop refuses, rather than corrects, out-of-range frequencies and dwell, each with its own
// box. Nothing is uploaded until all pass, but the trigger is put into free run first.
void FreqHopStart(Session& s, FreqGen2State& w) {
    const Limits& lim = LimitsOf(s);
    SigGenUtilityState& st = w.state;
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
    Timer1(s, false);
    s.sweepControl.SigGenActive = true;
    const double f1 = std::abs(Val(w.Text[HopFrequency1Box])),
                 f2 = std::abs(Val(w.Text[HopFrequency2Box]));
    if (f1 > lim.hopMaxMHz || f1 < 0.3) {
        Box(s, "Invalid Frequency 1 value.");
        return;
    }
    // f2 must lie strictly above f1 and within 0.3 MHz..hopMaxMHz.
    if (!(f2 >= 0.3 && f2 <= lim.hopMaxMHz && f2 > f1)) {
        Box(s, "Invalid Frequency 2 value.");
        return;
    }
    const std::int32_t dwell = WholeAbs(w.Text[HopDwellBox]);
    if (dwell < kMinDwellUs || dwell > kMaxDwellUs) {
        Box(s, kDwellBox);
        return;
    }
    w.Text[HopFrequency1Box] = Format(f1, "###0.00000");
    w.Text[HopFrequency2Box] = Format(f2, "###0.00000");
    const double kept = s.sweepPlan.Port1Level;
    // The level limit is checked at f2, the higher of the two hop frequencies.
    const float level = LevelEntry(s, w, LevelBox, f2 * 1e6, lim.levelMax);
    st.PlanFrequencies = {f1 * 1e6, f2 * 1e6};
    st.PlanPoints = 2;
    LoadBandChangeList(s, w);
    // Two points go up from f1 with step f2 - f1; for example, 100 and 400 MHz give points at 100
    // and 400 MHz.
    LoadFreqPlan(s, kSigGenListAddress, 2, f1 * 1e6, (f2 - f1) * 1e6, kListIfOffsetHz, level);
    SendUSB(s, CmdFrequencyList(kSigGenListAddress, 2, dwell - kMinDwellUs));
    w.Panel1 = "Status: Freq hop";
    StopBold(w, FreqHopStopButton, {FreqSweepStopButton, PhaseHopStopButton, LevelHopStopButton});
    ClearCheck(s, w, ComplexPlanFile);
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
}

// With the Server flavour, a sweep is ended by an answered ready query; every other case sends
// sweep option 0. Only the desktop restores the CW output afterwards.
void FreqListStop(Session& s, FreqGen2State& w, bool sweep) {
    if (IsServer(s) && sweep) {
        SendRead(s, CmdReady(), kReadyReplyBytes);
    } else {
        SendUSB(s, CmdSweepOption(0));
    }
    StopsNormal(w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton});
    if (!IsServer(s)) RestoreCW(s, w);
    w.Panel1 = "Status: CW";
}

// --- Level, phase and complex lists ------------------------------------------------

void LevelHopStart(Session& s, FreqGen2State& w) {
    // The frequency and dwell are refused when out of range. Each level is read through LevelEntry
    // at that frequency and uploaded into its own entry.
    const Limits& lim = LimitsOf(s);
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
    Timer1(s, false);
    s.sweepControl.SigGenActive = true;
    const double mhz = std::abs(Val(w.Text[FrequencyBox]));
    if (mhz > lim.levelHopMaxMHz || mhz < 0.3) {
        Box(s, "Invalid set frequency value.");
        return;
    }
    w.Text[FrequencyBox] = Format(mhz, "###0.00000");
    const double f = mhz * 1e6;
    const std::int32_t dwell = WholeAbs(w.Text[LevelHopDwellBox]);
    if (dwell < kMinDwellUs || dwell > kMaxDwellUs) {
        Box(s, kDwellBox);
        return;
    }
    const double kept = s.sweepPlan.Port1Level;
    // Level 1 is uploaded before level 2 is read, and Port1Level is put back to kept once the list
    // runs.
    const float l1 = LevelEntry(s, w, HopLevel1Box, f, LimitsOf(s).levelMax);
    LoadFreqPlan(s, kSigGenListAddress, 1, f, 100, kListIfOffsetHz, l1);
    const float l2 = LevelEntry(s, w, HopLevel2Box, f, LimitsOf(s).levelMax);
    LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing, 1, f, 100, kListIfOffsetHz, l2);
    SendUSB(s, CmdSweepOption(15));
    SendUSB(s, CmdLevelList(kSigGenListAddress, 2, dwell - kMinDwellUs));
    w.Panel1 = "Status: Level hop";
    StopBold(w, LevelHopStopButton, {PhaseHopStopButton, FreqHopStopButton, FreqSweepStopButton});
    ClearCheck(s, w, ComplexPlanFile);
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
}

// The level sweep runs at one frequency, from the loaded and ticked level plan or from the start,
// stop and step boxes. The frequency is clamped rather than refused, while the dwell is refused
// when out of range.
void LevelSweepStart(Session& s, FreqGen2State& w) {
    const Limits& lim = LimitsOf(s);
    SigGenUtilityState& st = w.state;
    Timer1(s, false);
    s.sweepControl.SigGenActive = true;
    const double mhz = std::clamp(std::abs(Val(w.Text[FrequencyBox])), 0.3, lim.levelSweepMaxMHz);
    w.Text[FrequencyBox] = Format(mhz, "###0.00000");
    const double f = mhz * 1e6;
    const double kept = s.sweepPlan.Port1Level;
    const float startLevel = LevelEntry(s, w, LevelSweepStartBox, f, lim.levelMax);
    const std::int32_t dwell = WholeAbs(w.Text[LevelSweepDwellBox]);
    if (dwell < kMinDwellUs || dwell > kMaxDwellUs) {
        Box(s, kDwellBox);
        return;
    }
    std::int32_t n = 0;
    // From a plan, each level goes into its own point at f, and the step and stop boxes are not
    // read.
    if (st.LevelPlanLoaded && w.Check[LevelPlanFile]) {
        n = st.LevelPlanPoints;
        for (std::int32_t i = 0; i < n; ++i)
            LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1, f, 100, kListIfOffsetHz,
                         st.PlanLevels[std::size_t(i)]);
    } else {
        // The step has its sign dropped, is capped at 1e6 before the float cast, rounded to 0.1 dB
        // and held to 0.1..10 dB.
        const float step = std::clamp(
            RoundHalfEven(
                static_cast<float>(std::min(std::abs(Val(w.Text[LevelSweepStepBox])), 1e6)), 1),
            0.1f, 10.0f);
        w.Text[LevelSweepStepBox] = Format(step, "#0.0");
        // The stop level is held to what the source gives at f, as the start is.
        const float stopLevel =
            HeldLevel(RoundHalfEven(static_cast<float>(Val(w.Text[LevelSweepStopBox])), 1), f);
        w.Text[LevelSweepStopBox] = Format(stopLevel, "#0.0");
        if (stopLevel == startLevel) {
            Box(s, "Stop and start levels cannot be the same.");
            return;
        }
        // The point count comes from the level span over the step, rounded. For example, start
        // -10, stop 0 and step 3 give Int(3.83) = 3 and n = 4, so the sweep runs -10, -7, -4, -1.
        n = static_cast<std::int32_t>(Int(std::abs(startLevel - stopLevel) / step + 0.5)) + 1;
        // n is 1 when the span is under half a step; for example, start 0.0, stop 0.1, step 1.0.
        if (n <= 1) {
            Box(s, "Too few sweep points. Check values.");
            return;
        }
        // The step's sign follows the direction, so a falling sweep counts down from the start.
        const float signedStep = stopLevel < startLevel ? -step : step;
        for (std::int32_t i = 0; i < n; ++i)
            LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1, f, 100, kListIfOffsetHz,
                         static_cast<float>(i) * signedStep + startLevel);
    }
    SendUSB(s, CmdSweepOption(15));
    SendUSB(s, CmdLevelList(kSigGenListAddress, n, dwell - kMinDwellUs));
    w.Panel1 = "Status: Level sweep";
    StopBold(w, LevelSweepStopButton,
             {LevelHopStopButton, PhaseHopStopButton, FreqHopStopButton, FreqSweepStopButton});
    ModulationShownOff(w);
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
    ClearCheck(s, w, ComplexPlanFile);
}

// sweep selects which stop buttons are set back: the sweep path includes LevelSweepStopButton and
// the hop path does not.
void LevelListStop(Session& s, FreqGen2State& w, bool sweep) {
    SendUSB(s, CmdSweepOption(0));
    if (sweep)
        StopsNormal(w, {LevelSweepStopButton, LevelHopStopButton, PhaseHopStopButton,
                        FreqHopStopButton, FreqSweepStopButton});
    else
        StopsNormal(
            w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton});
    if (!IsServer(s)) RestoreCW(s, w);
    w.Panel1 = "Status: CW";
}

// Neither the phase nor the step is refused; both are corrected and written back. A zero step
// becomes 0.1 degrees, so the two phases differ, and a dwell under 25 µs becomes 25.
void PhaseHopStart(Session& s, FreqGen2State& w) {
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton});
    Timer1(s, false);
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
    const float p = std::min(static_cast<float>(std::abs(Val(w.Text[PhaseBox]))), 360.0f);
    w.Text[PhaseBox] = Format(p, "##0.00");
    float q = std::min(static_cast<float>(std::abs(Val(w.Text[PhaseHopStepBox]))), 350.0f);
    if (q == 0) q = 0.1f;
    w.Text[PhaseHopStepBox] = Format(q, "##0.00");
    std::int32_t dwell = WholeAbs(w.Text[PhaseHopDwellBox]);
    if (dwell < 25) dwell = 25;
    if (dwell > kMaxDwellUs) dwell = 65000;
    w.Text[PhaseHopDwellBox] = GeneralNumber(dwell);
    // Phase and step both map to the 14-bit word at 16384 per turn; for example, 45 and 90 degrees
    // send 2048 and 4096.
    SendUSB(s, CmdPhaseHop(CLng(p * 16384.0 / 360), CLng(q * 16384.0 / 360), dwell - 7));
    w.Panel1 = "Status: Phase hop";
    StopBold(w, PhaseHopStopButton, {FreqHopStopButton, FreqSweepStopButton, LevelHopStopButton});
}

void PhaseHopStop(Session& s, FreqGen2State& w) {
    SendRead(s, CmdReady(), kReadyReplyBytes); // any answered command ends the hop
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton});
    w.Panel1 = "Status: CW";
}

// ListRefusal checks the centre frequency before anything is sent. The CW point is set to the
// centre frequency, and then each entry's phase word and level value is written from
// kSigGenListAddress, 4 apart, before the complex list starts.
void ComplexStart(Session& s, FreqGen2State& w) {
    SigGenUtilityState& st = w.state;
    if (!st.ComplexPlanLoaded) {
        Box(s, "Please load plan by clicking on 'Get plan from file'");
        return;
    }
    const double fc = st.ComplexPlanFrequency;
    if (const std::string refused = ListRefusal({fc}, 1); !refused.empty()) {
        SigGenBox(s, refused);
        return;
    }
    w.Text[FrequencyBox] = Format(fc / 1e6, "###0.0000");
    auto& flags = s.sweepPlan.LowFreqFlags;
    // The low-frequency flag of point 0 is kept around the upload on the desktop only, as in the
    // signal generator's CW point.
    const std::int16_t keptFlag = flags[0];
    LoadFreqPlan(s, kCWPointAddress, 1, fc, 1000, kListIfOffsetHz,
                 static_cast<float>(s.sweepPlan.Port1Level));
    if (!IsServer(s)) flags[0] = keptFlag;
    SendUSB(s, CmdOutputPoint(kCWPointAddress));
    for (std::int32_t i = 0; i < st.ComplexPlanPoints; ++i) {
        // Phases above 360 are capped at 360; negative phases pass unchanged.
        const float phase = std::min(st.ComplexPhases[std::size_t(i)], 360.0f);
        const std::int32_t word = SigGenPhaseWord(phase, fc / 1e6);
        // Only the low 16 bits of the level value are kept, and each entry is the phase word's
        // Word2 followed by the level's.
        const std::int32_t level = LevelToDAC(s, fc, st.ComplexLevels[std::size_t(i)]) & 0xFFFF;
        PlanWrite(s, kSigGenListAddress + 4 * i, Word2(word) + Word2(level));
    }
    // Timer1 is stopped only after the CW point and all entries are written.
    Timer1(s, false);
    SendUSB(s, CmdSweepOption(1));
    SendUSB(s, CmdComplexList(kSigGenListAddress, st.ComplexPlanPoints, st.ComplexPlanDwell - 15));
    ListStarted(w);
    w.Panel1 = "Status: CPLX";
}

// Unlike the other stops, no stop buttons are set back and the CW point is not restored; Timer1
// runs again.
void ComplexStop(Session& s, FreqGen2State& w) {
    SendUSB(s, CmdSweepOption(0));
    Timer1(s, true);
    w.Panel1 = "Status: CW";
}

} // namespace sigutil
} // namespace vesk
