// The automation library's copy of the signal generator utility: its eight
// operations, which take their values as arguments. No method of the library
// calls them.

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

using namespace sigutil;

namespace {

// With exact set, only the exact text "ON" switches on. Otherwise case is ignored, so "on" and
// "On" also switch on. Any other text, including an empty one, counts as off.
bool SwitchOn(const std::string& onOff, bool exact) {
    if (exact) return onOff == "ON";
    std::string upper = onOff;
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "ON";
}

// This is the shared off path of the hop and level-sweep operations. Sweep option 0 goes out and
// the listed stop buttons are set back. The panel reads "Status: CW" only when showCW is set. The
// frequency hop and phase hop pass false and so leave the panel text as it was; the level hop,
// level sweep and complex sweep pass true.
void ListOff(Session& s, FreqGen2State& w, std::initializer_list<int> stops, bool showCW) {
    SendUSB(s, CmdSweepOption(0));
    StopsNormal(w, stops);
    if (showCW) w.Panel1 = "Status: CW";
}

// The free-run mode is stored in the sweep plan before SetTriggerMode runs, since that call is
// handed only the session. The window's free-run option is then selected to match.
void FreeRunFromOperation(Session& s, FreqGen2State& w) {
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
}

} // namespace

// This loads a frequency plan file for the automation caller. It returns false on an unreadable
// file, on a plan refused by its tags, on any value outside 0.3 MHz to kArgumentTopHz, or on fewer
// than 2 or more than kMaxSigGenEntries values.
bool ReadFreqPlan2(Session& s, FreqGen2State& w, const std::string& path) {
    const std::optional<std::string> text = ReadText(path);
    if (!text) return false;
    const SigGenPlan plan = ParseSigGenPlan(*text, SigGenPlanKind::Frequency, HeldFreqPlan(w.state),
                                            LimitsOf(s).planFrequencyMaxMHz);
    // This reader's own tag is "[FREQUENCY]"; a level plan's tag refuses.
    bool valid = false;
    // Tags are taken in order, and the last tag of the two kinds decides. For example, [FREQUENCY]
    // then [LEVELSWEEP] leaves valid false, while [LEVELSWEEP] then [FREQUENCY] leaves it true.
    for (const std::string& tag : plan.tags) {
        if (tag == "[LEVELSWEEP]") valid = false;
        if (tag == "[FREQUENCY]") valid = true;
    }
    // A single value below 300 kHz or above kArgumentTopHz refuses the whole file, whatever the
    // tags said.
    for (double hz : plan.values)
        if (hz < 0.3e6 || hz > kArgumentTopHz) valid = false;
    // A file with a single in-range frequency is still refused, because at least two values are
    // needed.
    if (!valid || plan.values.size() < 2 || plan.values.size() > std::size_t(kMaxSigGenEntries))
        return false;
    TakeFreqPlan(w.state, plan);
    // The flag is set only after the plan is taken, so a refused file leaves both the held plan
    // and FreqPlanLoaded as before.
    w.state.FreqPlanLoaded = true;
    return true;
}

// An empty path is refused before any file access. When ReadPlan returns no plan, the held level
// plan and LevelPlanLoaded stay untouched.
bool ReadLevelPlanFile(Session& s, FreqGen2State& w, const std::string& path) {
    if (path.empty()) return false;
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Level, HeldLevelPlan(w.state), {"", ""});
    if (!plan) return false;
    TakeLevelPlan(w.state, *plan);
    w.state.LevelPlanLoaded = true;
    return true;
}

// This runs a two-entry frequency list between f1 and f2 (MHz) at the given level, with the dwell
// in microseconds. The on/off test ignores case. The trigger is put into free run before any
// argument is checked, so a refused call has still changed the trigger mode.
std::string GoSigGenFHop(Session& s, FreqGen2State& w, double f1MHz, double f2MHz, float level,
                         std::int32_t dwellUs, const std::string& onOff) {
    if (!SwitchOn(onOff, false)) {
        ListOff(s, w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton},
                false);
        // The off path returns an empty string, where the phase hop, level hop and complex sweep
        // return "OK" and the level sweep returns "True".
        return "";
    }
    FreeRunFromOperation(s, w);
    // Both bounds are inclusive, and f2 must lie strictly above f1. For example, 100 and 100 MHz
    // are refused, while 100 and 100.1 MHz pass.
    if (f1MHz > kArgumentTopMHz || f1MHz < 0.3 || f2MHz > kArgumentTopMHz || f2MHz < 0.3 ||
        f2MHz <= f1MHz)
        return "Error. Invalid frequency value.";
    // The dwell must lie from kMinDwellUs to kMaxDwellUs inclusive.
    if (dwellUs < kMinDwellUs || dwellUs > kMaxDwellUs) return "Error. Invalid dwell time.";
    // The source gives at most +3 dBm above 4 GHz, here at the upper frequency.
    if (level < -20 || level > 6 || (level > kHighBandMaxLevel && f2MHz * 1e6 > kHighBandHz))
        return "Error. Invalid Level value.";
    SigGenUtilityState& st = w.state;
    // Port1Level is swapped to this call's level for the upload and put back at the end. The early
    // error returns all come before the swap, so the measurement's level is unchanged after any
    // call.
    const double kept = s.sweepPlan.Port1Level;
    s.sweepPlan.Port1Level = level;
    // The two frequencies are written into the utility state before LoadBandChangeList, which
    // receives the window holding that state.
    st.PlanFrequencies = {f1MHz * 1e6, f2MHz * 1e6};
    st.PlanPoints = 2;
    LoadBandChangeList(s, w);
    // This is one upload of two points, starting at f1 with step f2 - f1, so the second point
    // lands on f2. For example, 100 and 250 MHz give start 100e6 and step 150e6.
    LoadFreqPlan(s, kSigGenListAddress, 2, f1MHz * 1e6, (f2MHz - f1MHz) * 1e6, kListIfOffsetHz,
                 level);
    // The list command carries the dwell less kMinDwellUs, so the shortest allowed dwell is sent
    // as 0.
    SendUSB(s, CmdFrequencyList(kSigGenListAddress, 2, dwellUs - kMinDwellUs));
    w.Panel1 = "Status: Freq hop";
    StopBold(w, FreqHopStopButton, {FreqSweepStopButton, PhaseHopStopButton, LevelHopStopButton});
    s.sweepPlan.Port1Level = kept;
    return "";
}

// This runs a phase hop between two whole-degree phases, with the sign of each dropped. No plan
// memory is written: the whole hop is one command.
std::string GoSigGenPhHop(Session& s, FreqGen2State& w, std::int32_t phase1, std::int32_t phase2,
                          std::int32_t dwellUs, const std::string& onOff) {
    if (!SwitchOn(onOff, false)) {
        ListOff(s, w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton},
                false);
        return "OK";
    }
    FreeRunFromOperation(s, w);
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton});
    // The phases are widened to 64 bits before std::abs, so the most negative int32 does not
    // overflow.
    const std::int64_t p1 = std::abs(std::int64_t{phase1}), p2 = std::abs(std::int64_t{phase2});
    if (p1 > 360 || p2 > 350) return "Error. Incorret phasae value.";
    if (p1 == p2) return "Error. Phase values cannot be the same.";
    // The floor here is 25 µs, not kMinDwellUs; it is the same floor that PhaseHopStart clamps to.
    if (dwellUs < 25 || dwellUs > kMaxDwellUs) return "Error. Incorrect Dwell time.";
    // Each phase maps to a 14-bit word at 16384 per full turn. For example, 90 degrees gives 4096
    // and 180 degrees gives 8192. The dwell is sent less 7, as in PhaseHopStart.
    SendUSB(s, CmdPhaseHop(CLng(p1 * 16384.0 / 360), CLng(p2 * 16384.0 / 360), dwellUs - 7));
    w.Panel1 = "Status: Phase hop";
    StopBold(w, PhaseHopStopButton, {FreqHopStopButton, FreqSweepStopButton, LevelHopStopButton});
    return "OK";
}

// This runs a two-level hop at one frequency. An out-of-range dwell shows kDwellBox and still
// returns "OK" with nothing sent. Each level is rounded, corrected and written back into its own
// hop box.
std::string GoSigGenLevelHop(Session& s, FreqGen2State& w, double fMHz, float level1, float level2,
                             std::int32_t dwellUs, const std::string& onOff) {
    if (!SwitchOn(onOff, false)) {
        ListOff(s, w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton},
                true);
        return "OK";
    }
    FreeRunFromOperation(s, w);
    // SigGenActive is set before the frequency check, so a refused frequency leaves it set.
    s.sweepControl.SigGenActive = true;
    if (fMHz > kArgumentTopMHz || fMHz < 0.3) return "Error. Invalid frequency value.";
    const double f = fMHz * 1e6;
    if (dwellUs < kMinDwellUs || dwellUs > kMaxDwellUs) {
        Box(s, kDwellBox);
        return "OK";
    }
    const double kept = s.sweepPlan.Port1Level;
    // Level 1 is rounded half-even to 0.1 dB and clamped to -20..+6 dBm. It is then held to
    // kHighBandMaxLevel above kHighBandHz, with a box. For example, 5.0 dBm at 4.5 GHz becomes
    // kHighBandMaxLevel.
    float l1 = std::clamp(RoundHalfEven(level1, 1), -20.0f, 6.0f);
    if (l1 > kHighBandMaxLevel && f > kHighBandHz) {
        Box(s, kMaxLevelBox);
        l1 = static_cast<float>(kHighBandMaxLevel);
    }
    s.sweepPlan.Port1Level = l1;
    w.Text[HopLevel1Box] = Format(l1, "#0.0");
    // Entry 0 sits at kSigGenListAddress and entry 1 sits kSigGenListSpacing after it. Port1Level
    // is set to each level just before its upload.
    LoadFreqPlan(s, kSigGenListAddress, 1, f, 100, kListIfOffsetHz, l1);
    // Level 2 has its own bounds: up to +10 dBm, held to +6 dBm above 3 GHz with its own box.
    float l2 = std::clamp(RoundHalfEven(level2, 1), -20.0f, 10.0f);
    if (l2 > 6 && f > 3e9) {
        Box(s, "Maximum level is +6 dBm above 3GHz");
        l2 = 6;
    }
    s.sweepPlan.Port1Level = l2;
    w.Text[HopLevel2Box] = Format(l2, "#0.0");
    LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing, 1, f, 100, kListIfOffsetHz, l2);
    // Sweep option 15 goes out before the level list command here, as in the window's level hop
    // and level sweep. The off paths send option 0.
    SendUSB(s, CmdSweepOption(15));
    SendUSB(s, CmdLevelList(kSigGenListAddress, 2, dwellUs - kMinDwellUs));
    w.Panel1 = "Status: Level hop";
    StopBold(w, LevelHopStopButton, {PhaseHopStopButton, FreqHopStopButton, FreqSweepStopButton});
    s.sweepPlan.Port1Level = kept;
    // ListStarted marks a list as running, which Close checks before it uploads the measurement
    // sweep again.
    ListStarted(w);
    return "OK";
}

// This starts a frequency sweep from the held plan file. It uses the exact "ON" test, so "on"
// stops the list through FreqListStop with sweep set. ReadFreqPlan must succeed and the last
// frequency must lie above the first.
std::string GoSigGenFreqSweep(Session& s, FreqGen2State& w, const std::string& onOff) {
    if (!SwitchOn(onOff, true)) {
        FreqListStop(s, w, true);
        return "OK";
    }
    SigGenUtilityState& st = w.state;
    s.sweepControl.SigGenActive = true;
    if (!ReadFreqPlan(s, w)) return "Error. No freq plan.";
    const std::int32_t n = st.PlanPoints;
    // Only the first and last entries are compared here. The level checks below use the largest of
    // the n entries, since the entries between need not rise.
    if (st.PlanFrequencies[std::size_t(n - 1)] <= st.PlanFrequencies.front())
        return "Error. Incorrect Start/Stop freq values.";
    w.Text[SweepStopBox] = MHzText(st.PlanFrequencies[std::size_t(n - 1)]);
    const double highest =
        *std::max_element(st.PlanFrequencies.begin(), st.PlanFrequencies.begin() + n);
    // The plan's level is rounded to 0.1 dB and clamped to -20..+10 dBm. The checks below then
    // refuse the call rather than correct the level.
    const float level = std::clamp(RoundHalfEven(st.PlanLevel, 1), -20.0f, 10.0f);
    // What the source gives at the list's highest frequency.
    if (level > 6 && highest > 3e9) return "Error. Incorrect power level.";
    if (level > kHighBandMaxLevel && highest > kHighBandHz) return "Error. Invalid Level value.";
    const double kept = s.sweepPlan.Port1Level;
    w.Text[LevelBox] = Format(level, "#0.0");
    LoadBandChangeList(s, w);
    // Each entry is uploaded as its own one-point plan, so the entries need not be evenly spaced.
    for (std::int32_t i = 0; i < n; ++i)
        LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1,
                     st.PlanFrequencies[std::size_t(i)], 10, kListIfOffsetHz, level);
    // A plan without its own dwell runs at the shortest the list takes, as the
    // window's start holds its dwell box, rather than sending a negative dwell.
    const std::int32_t dwell = std::clamp(std::abs(st.PlanDwell), kMinDwellUs, kMaxDwellUs);
    // The dwell is written back, so the box shows the dwell that is actually sent.
    w.Text[SweepDwellBox] = GeneralNumber(dwell);
    SendUSB(s, CmdFrequencyList(kSigGenListAddress, n, dwell - kMinDwellUs));
    w.Panel1 = "Status: Freq sweep";
    StopBold(w, FreqSweepStopButton, {FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton});
    // Unlike FreqSweepStart, this path leaves the complex plan check as it is.
    ModulationShownOff(w);
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
    return "OK";
}

// This starts a level sweep from the held level plan at the plan's own frequency. Both the on and
// off paths return "True"; otherwise an error text comes back. The sign of the plan frequency and
// of its dwell is dropped before they are checked.
std::string GoSigGenLevSweep(Session& s, FreqGen2State& w, const std::string& onOff) {
    if (!SwitchOn(onOff, false)) {
        ListOff(s, w,
                {LevelSweepStopButton, LevelHopStopButton, PhaseHopStopButton, FreqHopStopButton,
                 FreqSweepStopButton},
                true);
        return "True";
    }
    SigGenUtilityState& st = w.state;
    s.sweepControl.SigGenActive = true;
    const double f = std::abs(st.LevelPlanFrequency);
    if (f < kSigGenMinHz || f > kArgumentTopHz) return "Error. Incorrect freq value.";
    w.Text[FrequencyBox] = MHzText(f);
    // Every level is checked before anything is uploaded, so one bad entry leaves the instrument
    // untouched. Here levels are refused, not corrected.
    for (std::int32_t i = 0; i < st.LevelPlanPoints; ++i) {
        const float level = RoundHalfEven(st.PlanLevels[std::size_t(i)], 1);
        if (level < -20 || level > 6 || (level > kHighBandMaxLevel && f > kHighBandHz))
            return "Error. Incorrect level value.";
    }
    // The start box shows the first level only when the plan has at least one point.
    if (st.LevelPlanPoints > 0)
        w.Text[LevelSweepStartBox] = Format(RoundHalfEven(st.PlanLevels.front(), 1), "#0.0");
    const std::int32_t dwell = std::abs(st.LevelPlanDwell);
    // The dwell bounds are inclusive, and the list command carries the dwell less kMinDwellUs.
    if (dwell < kMinDwellUs || dwell > kMaxDwellUs) return "Error. Incorrect dwell value.";
    // All entries use the same frequency f, each at its own address kSigGenListSpacing apart.
    for (std::int32_t i = 0; i < st.LevelPlanPoints; ++i)
        LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1, f, 100, kListIfOffsetHz,
                     st.PlanLevels[std::size_t(i)]);
    SendUSB(s, CmdSweepOption(15));
    SendUSB(s, CmdLevelList(kSigGenListAddress, st.LevelPlanPoints, dwell - kMinDwellUs));
    w.Panel1 = "Status: Level sweep";
    StopBold(w, LevelSweepStopButton,
             {LevelHopStopButton, PhaseHopStopButton, FreqHopStopButton, FreqSweepStopButton});
    ModulationShownOff(w);
    ListStarted(w);
    return "True";
}

// This starts a complex sweep of the held complex plan, using the exact "ON" test. The off path
// sends option 0 with no stop buttons reset and shows the CW status. Without a loaded plan it
// returns an error text before ComplexStart would show its own box.
std::string GoSigGenCplxSweep(Session& s, FreqGen2State& w, const std::string& onOff) {
    if (!SwitchOn(onOff, true)) {
        ListOff(s, w, {}, true);
        return "OK";
    }
    if (!w.state.ComplexPlanLoaded) return "Error. No plan.";
    ComplexStart(s, w);
    return "OK";
}

} // namespace vesk
