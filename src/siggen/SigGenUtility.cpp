#include "siggen/SigGenUtility.h"

#include "core/AppState.h"
#include "core/FileRead.h"
#include "core/Host.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/SweepState.h"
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

namespace {

constexpr double kListIfOffsetHz = 1337500; // LO above each list entry, as in a sweep
constexpr const char* kPlanFilter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
constexpr const char* kDwellBox = "Dwell time must be between 26 and 65500 us.";
constexpr const char* kMaxLevelBox = "Maximum level is +3 dBm above 4GHz";
constexpr int kMinDwellUs = 26, kMaxDwellUs = 65500;

bool IsServer(const Session& s) {
    return s.usbLink.flavour == LinkFlavour::Server;
}

// The limits that differ between the desktop window and the automation
// library's copy.
struct Limits {
    double setFreqMaxHz; // Set frequency and its steps
    const char* setFreqBox;
    double levelFreqMaxHz; // Set level, its steps and FM
    const char* levelFreqBox;
    float levelMax;          // level entry
    double sweepStartMaxMHz; // MHz, the frames' frequency limits
    double sweepStopMaxMHz;
    double hopMaxMHz;
    double levelHopMaxMHz;
    double levelSweepMaxMHz;
    double amMaxMHz;
    double planFrequencyMaxMHz;
    bool waitAck; // after each plan-memory write
};

const Limits& LimitsOf(const Session& s) {
    static const Limits desktop{.setFreqMaxHz = 6.01e9,
                                .setFreqBox = "Value > 6.01GHz not allowed",
                                .levelFreqMaxHz = 8.192e9,
                                .levelFreqBox = "Value > 8.192GHz not allowed",
                                .levelMax = 6.0f,
                                .sweepStartMaxMHz = 8190,
                                .sweepStopMaxMHz = 8192,
                                .hopMaxMHz = 8192,
                                .levelHopMaxMHz = 8192,
                                .levelSweepMaxMHz = 8190,
                                .amMaxMHz = 8192,
                                .planFrequencyMaxMHz = 8192,
                                .waitAck = true};
    static const Limits server{.setFreqMaxHz = 6.08e9,
                               .setFreqBox = "Value > 6.08 GHz not allowed",
                               .levelFreqMaxHz = 6.08e9,
                               .levelFreqBox = "Value > 6.08 GHz not allowed",
                               .levelMax = 10.0f,
                               .sweepStartMaxMHz = 6080,
                               .sweepStopMaxMHz = 6080,
                               .hopMaxMHz = 6080,
                               .levelHopMaxMHz = 6080,
                               .levelSweepMaxMHz = 6080,
                               .amMaxMHz = 6080,
                               .planFrequencyMaxMHz = 6080,
                               .waitAck = false};
    return IsServer(s) ? server : desktop;
}

void Timer1(Session& s, bool on) {
    if (!IsServer(s)) s.host.SetTimerEnabled(TimerId::Timer1, on);
}

void Box(Session& s, const std::string& text) {
    s.host.MsgBox(text, "", MsgButtons::OK);
}

void SigGenBox(Session& s, const std::string& text) {
    s.host.MsgBox(text, kSigGenCaption, MsgButtons::OK, MsgIcon::Exclamation);
}

std::string MHzText(double hz) {
    return Format(hz / 1e6, "###0.00000");
}

// A whole number from a box, its size held where a 32-bit field cannot
// overflow.
std::int32_t WholeAbs(const std::string& text) {
    return CLng(std::min(std::abs(Val(text)), 1e9));
}

void StopsNormal(FreqGen2State& w, std::initializer_list<int> commands) {
    for (int c : commands)
        w.StopBold.at(std::size_t(c)) = false;
}

void StopBold(FreqGen2State& w, int bold, std::initializer_list<int> normal) {
    StopsNormal(w, normal);
    w.StopBold.at(std::size_t(bold)) = true;
}

// The first option of the group an option belongs to: FM, the two trigger
// frames and AM, three buttons each.
int GroupFirst(int n) {
    return n <= Fm1kHz         ? FmOff
           : n <= SweepFalling ? SweepFreeRun
           : n <= LevelFalling ? LevelFreeRun
                               : AmOff;
}

void MarkSelected(FreqGen2State& w, int n) {
    const int first = GroupFirst(n);
    for (int k = first; k < first + 3; ++k)
        w.Option.at(std::size_t(k)) = k == n;
}

// Selecting an option from code runs its handler when it was not selected,
// as a click would.
void SelectOption(Session& s, FreqGen2State& w, int n) {
    if (w.Option.at(std::size_t(n))) return;
    FreqGen2_Option(s, w, n);
}

void ClearCheck(Session& s, FreqGen2State& w, int n) {
    if (!w.Check.at(std::size_t(n))) return;
    FreqGen2_Check(s, w, n, false);
}

// A list started after a modulation has replaced it in the instrument: both
// modulation frames read Off, without their handlers, whose "YA" 0 would stop
// the list just started.
void ModulationShownOff(FreqGen2State& w) {
    MarkSelected(w, FmOff);
    MarkSelected(w, AmOff);
    w.state.ModulationOn = false;
}

// Plan-memory writes that do not go through the plan upload: a loaded
// measurement plan they reach is no longer in the instrument.
void NotePlanWrite(Session& s, std::int32_t address, std::int32_t bytes) {
    SweepPlan& plan = s.sweepPlan;
    const std::int64_t loadedEnd =
        kPlanStartAddress + std::int64_t{kPlanWordsPerPoint} * s.synthesiserTables.LoadedPlanPoints;
    if (plan.SweepLoaded && address < loadedEnd && address + (bytes + 1) / 2 > kPlanStartAddress) {
        plan.SweepLoaded = false;
        plan.SweepOverwritten = true;
    }
}

void PlanWrite(Session& s, std::int32_t address, const std::string& data) {
    NotePlanWrite(s, address, static_cast<std::int32_t>(data.size()));
    SendUSB(s, CmdPlanWrite(address, data));
    if (LimitsOf(s).waitAck) WaitAck(s);
}

std::string Word2(std::int32_t v) {
    return Bytes2(v & 0xFFFF);
}

// Why the synthesisers cannot make the list entries hz[0 .. n - 1] as the
// list starts upload them (one point each, LO at the sweep's IF above), "" when
// they can. `lines` names the file lines the entries came from, when given.
std::string ListRefusal(const std::vector<double>& hz, std::size_t n,
                        const std::vector<std::int32_t>& lines = {}) {
    for (std::size_t i = 0; i < n && i < hz.size(); ++i) {
        const std::string refused =
            CheckFreqPlan(kSigGenListAddress + kSigGenListSpacing * std::int32_t(i), 1, hz[i], 10,
                          kListIfOffsetHz);
        if (refused.empty()) continue;
        return i < lines.size() ? "Line " + std::to_string(lines[i]) + ": " + refused : refused;
    }
    return {};
}

// The level entry of the CW handlers: rounded to 0.1 dB, -20 to the
// window's maximum, +3 dBm above 4 GHz with its box; shown back "#0.0".
float LevelEntry(Session& s, FreqGen2State& w, int box, double hz, float max) {
    float level = RoundHalfEven(static_cast<float>(Val(w.Text.at(std::size_t(box)))), 1);
    level = std::clamp(level, -20.0f, max);
    if (level > kHighBandMaxLevel && hz > kHighBandHz) {
        Box(s, kMaxLevelBox);
        level = static_cast<float>(kHighBandMaxLevel);
    }
    w.Text.at(std::size_t(box)) = Format(level, "#0.0");
    return level;
}

// The instrument's level range at hz, without a box.
float HeldLevel(float level, double hz) {
    level = std::clamp(level, -20.0f, 6.0f);
    return hz > kHighBandHz ? std::min(level, static_cast<float>(kHighBandMaxLevel)) : level;
}

double SetFrequencyLimits(Session& s, double hz, double maxHz, const char* maxBox) {
    if (hz < kSigGenMinHz) {
        SigGenBox(s, "Value < 0.3MHz not allowed");
        hz = kSigGenMinHz;
    }
    if (hz > maxHz) {
        SigGenBox(s, maxBox);
        hz = maxHz;
    }
    return hz;
}

void FreeRunTriggers(Session& s, FreqGen2State& w) {
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
    SelectOption(s, w, LevelFreeRun);
}

void ListStarted(FreqGen2State& w) {
    w.state.ListRunning = true;
}

// --- CW handlers -------------------------------------------------------------------

void SetFrequency(Session& s, FreqGen2State& w) {
    const Limits& lim = LimitsOf(s);
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton,
                    LevelSweepStopButton});
    Timer1(s, false);
    const double f =
        SetFrequencyLimits(s, Val(w.Text[FrequencyBox]) * 1e6, lim.setFreqMaxHz, lim.setFreqBox);
    w.Text[FrequencyBox] = MHzText(f);
    const double kept = s.sweepPlan.Port1Level;
    const float level = LevelEntry(s, w, LevelBox, f, lim.levelMax);
    if (!ProgramCWPointTo(s, f, level, kept)) return;
    SelectOption(s, w, FmOff);
    SelectOption(s, w, AmOff);
}

void FrequencyStep(Session& s, FreqGen2State& w, bool up) {
    const Limits& lim = LimitsOf(s);
    StopsNormal(w, {FreqSweepStopButton});
    Timer1(s, false);
    const double f0 = Int(Val(w.Text[FrequencyBox]) * 1e6 / 10 + 0.5) * 10;
    const double step = Int(std::abs(Val(w.Text[FrequencyStepBox])) * 1e6 / 10 + 0.5) * 10;
    const double f =
        SetFrequencyLimits(s, up ? f0 + step : f0 - step, lim.setFreqMaxHz, lim.setFreqBox);
    w.Text[FrequencyBox] = MHzText(f);
    const double kept = s.sweepPlan.Port1Level;
    ProgramCWPointTo(s, f, LevelEntry(s, w, LevelBox, f, lim.levelMax), kept);
}

void SetPhase(Session& s, FreqGen2State& w) {
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton,
                    LevelSweepStopButton});
    Timer1(s, false);
    const float p = std::min(static_cast<float>(std::abs(Val(w.Text[PhaseBox]))), 360.0f);
    w.Text[PhaseBox] = Format(p, "##0.00");
    SendUSB(s, CmdOutputPhase(SigGenPhaseWord(p, Val(w.Text[FrequencyBox]))));
    SelectOption(s, w, FmOff);
    SelectOption(s, w, AmOff);
}

void PhaseStep(Session& s, FreqGen2State& w, bool up) {
    std::int32_t p = std::min(WholeAbs(w.Text[PhaseBox]), 360);
    const std::int32_t step = std::min(WholeAbs(w.Text[PhaseStepBox]), 180);
    w.Text[PhaseStepBox] = Format(step, "#0.00");
    if (up) {
        p += step;
        if (p > 360) p -= 360;
    } else {
        p -= step;
        if (p < 0) p += 360;
    }
    w.Text[PhaseBox] = Format(p, "##0.00");
    SendUSB(s, CmdOutputPhase(SigGenPhaseWord(p, Val(w.Text[FrequencyBox]))));
    StopsNormal(w, {FreqSweepStopButton});
}

double LevelFrequency(Session& s, FreqGen2State& w, double hz) {
    const Limits& lim = LimitsOf(s);
    hz = SetFrequencyLimits(s, hz, lim.levelFreqMaxHz, lim.levelFreqBox);
    w.Text[FrequencyBox] = MHzText(hz);
    return hz;
}

void SetLevel(Session& s, FreqGen2State& w) {
    Timer1(s, false);
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton,
                    LevelSweepStopButton});
    const double f = LevelFrequency(s, w, Val(w.Text[FrequencyBox]) * 1e6);
    const double kept = s.sweepPlan.Port1Level;
    const float level = LevelEntry(s, w, LevelBox, f, LimitsOf(s).levelMax);
    if (!ProgramCWPointTo(s, f, level, kept)) return;
    SelectOption(s, w, FmOff);
    SelectOption(s, w, AmOff);
}

void LevelStep(Session& s, FreqGen2State& w, bool up) {
    Timer1(s, false);
    const double f = LevelFrequency(s, w, Int(Val(w.Text[FrequencyBox]) * 1e6 / 10 + 0.5) * 10);
    const double kept = s.sweepPlan.Port1Level;
    float level = RoundHalfEven(static_cast<float>(Val(w.Text[LevelBox])), 1);
    const float step = std::min(static_cast<float>(std::abs(Val(w.Text[LevelStepBox]))), 10.0f);
    w.Text[LevelStepBox] = Format(step, "#0.0");
    w.Text[LevelBox] = Format(up ? level + step : level - step, "#0.0");
    level = LevelEntry(s, w, LevelBox, f, LimitsOf(s).levelMax);
    if (ProgramCWPointTo(s, f, level, kept)) StopsNormal(w, {FreqSweepStopButton});
}

void Close(Session& s, FreqGen2State& w, bool titleBar) {
    SigGenUtilityState& st = w.state;
    if (st.ModulationOn) {
        SendRead(s, CmdReady(), kReadyReplyBytes);
        SelectOption(s, w, FmOff);
    }
    s.sweepControl.SigGenActive = false;
    // The lists write over the measurement plan from word 1024.
    SweepPlan& plan = s.sweepPlan;
    if ((plan.SweepLoaded || plan.SweepOverwritten) && st.ListRunning) {
        LoadFreqSweep(s);
        ParkSource(s);
    }
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
    if (!titleBar) SelectOption(s, w, LevelFreeRun);
    w.Panel1 = "Status: CW";
    if (titleBar) {
        StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton});
    } else {
        StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton,
                        LevelHopStopButton, LevelSweepStopButton});
        SelectOption(s, w, FmOff);
        SelectOption(s, w, AmOff);
    }
    Timer1(s, true);
    st.ListRunning = false;
    if (titleBar) st.FreqPlanLoaded = st.LevelPlanLoaded = false;
    s.host.HideWindow(kFreqGen2);
}

// --- Modulation --------------------------------------------------------------------

// Writes the FM list: one record of RF and LO synthesiser words and level
// words per point, 14 words apart from `address`. False, with the reason,
// when a point lies outside the synthesisers' range.
bool BuildFMList(Session& s, std::int32_t address, int n, double hz, double deviationHz,
                 double offsetHz, float rfLevel, float loLevel) {
    const bool server = IsServer(s);
    s.host.SetProgress(kPlanProgressWindow, 0, 100);
    const double theta = 6.2832 / n;
    for (int i = 0; i < n; ++i) {
        const double fi = std::sin(i * theta) * deviationHz + hz;
        double lo = fi + offsetHz;
        // The LO steps aside where the IF would meet the sampling spurs.
        if (std::abs(fi - offsetHz) <= 50e3) lo += fi > offsetHz ? -50e3 : 50e3;
        if (std::abs(fi - 8.2e6) <= 50e3) lo += fi > 8.2e6 ? -30e3 : 30e3;
        if (std::abs(fi - 2.05e6) <= 50e3) lo += fi > 2.05e6 ? -30e3 : 30e3;
        if (fi < 70e6) FMSpurAvoid(fi, lo, server ? kFMSpurWindowServerHz : kFMSpurWindowHz);
        FMPointRecord record{};
        CalcFMRegisters(s.synthesiserTables.synth, hz, fi, lo, 0, record);
        if (!server && rfLevel > kHighBandMaxLevel && fi > kHighBandHz)
            rfLevel = static_cast<float>(kHighBandMaxLevel);
        if (server && rfLevel > 6 && fi > 3e9) rfLevel = 6;
        const std::int32_t rf = LevelToDAC(s, fi, rfLevel) & 0xFFFF;
        const std::int32_t loWord = LevelToDAC(s, lo, loLevel) & 0xFFFF;
        record[6] = static_cast<std::int16_t>(rf >> 8);
        record[7] = static_cast<std::int16_t>(rf & 0xFF);
        record[13] = static_cast<std::int16_t>(loWord >> 8);
        record[14] = static_cast<std::int16_t>(loWord & 0xFF);
        std::string bytes;
        for (int k = 1; k <= 14; ++k)
            bytes += static_cast<char>(record[std::size_t(k)] & 0xFF);
        if (!server) bytes.append(16, '\0'); // the library sends the 14 that carry data
        PlanWrite(s, address + kSigGenListSpacing * i, bytes);
    }
    return true;
}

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

// After a modulation start: the plans are dropped, without the stops their
// boxes' handlers would send into the list just started.
void ModulationDropsPlans(Session& s, FreqGen2State& w) {
    if (!IsServer(s)) {
        if (w.Check[FreqPlanFile]) DropFreqPlanBoxes(w);
        if (w.Check[LevelPlanFile]) DropLevelPlanBoxes(w);
    }
    ClearCheck(s, w, ComplexPlanFile);
}

void FMStart(Session& s, FreqGen2State& w, int n, int code, const char* status) {
    const Limits& lim = LimitsOf(s);
    const double f = LevelFrequency(s, w, Val(w.Text[FrequencyBox]) * 1e6);
    Timer1(s, false);
    const double kept = s.sweepPlan.Port1Level;
    s.sweepControl.SigGenActive = true;
    const float level = LevelEntry(s, w, LevelBox, f, lim.levelMax);
    s.sweepPlan.Port1Level = level;
    const double deviationKHz = std::min(std::abs(Val(w.Text[DeviationBox])), 200.0);
    w.Text[DeviationBox] = Format(deviationKHz, "##0.000");
    try {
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

void AMStart(Session& s, FreqGen2State& w, int n, int code, const char* status) {
    const Limits& lim = LimitsOf(s);
    const double mhz = std::clamp(std::abs(Val(w.Text[FrequencyBox])), 0.3, lim.amMaxMHz);
    w.Text[FrequencyBox] = Format(mhz, "###0.00000");
    const double f = mhz * 1e6;
    Timer1(s, false);
    s.sweepControl.SigGenActive = true;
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
    if (carrier < -20) carrier = -20;
    if (carrier > 6 && f > 3e9) carrier = 6;
    if (carrier > 10) carrier = 10;
    const std::vector<float> levels = AMLevels(f, carrier, depth, n);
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

void ModulationOff(Session& s, FreqGen2State& w, bool am) {
    SendUSB(s, CmdSweepOption(0));
    w.state.ModulationOn = false;
    StopsNormal(w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton});
    if (am) StopsNormal(w, {LevelSweepStopButton});
    w.Panel1 = "Status: CW";
}

// --- Frequency sweep and hop -------------------------------------------------------

void FreqSweepStart(Session& s, FreqGen2State& w) {
    const Limits& lim = LimitsOf(s);
    SigGenUtilityState& st = w.state;
    s.sweepControl.SigGenActive = true;
    Timer1(s, false);
    const double startMHz =
        std::clamp(std::abs(Val(w.Text[SweepStartBox])), 0.3, lim.sweepStartMaxMHz);
    w.Text[SweepStartBox] = Format(startMHz, "###0.00000");
    const double start = startMHz * 1e6;
    double stop = std::clamp(std::abs(Val(w.Text[SweepStopBox])), 0.3, lim.sweepStopMaxMHz) * 1e6;
    if (stop <= start) {
        Box(s, "Invalid stop frequency.Check and try again.");
        return;
    }
    w.Text[SweepStopBox] = MHzText(stop);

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
        if (step < 10) {
            Box(s, "Frequency step must be 10Hz or greater. Check and try again.");
            return;
        }
        if (step + start > stop) {
            Box(s, "Step size too large for start/stop values given. Check and try again.");
            return;
        }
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
    const double highest =
        fromPlan ? *std::max_element(st.PlanFrequencies.begin(), st.PlanFrequencies.begin() + n)
                 : stop;
    const float level = LevelEntry(s, w, LevelBox, highest, lim.levelMax);

    if (fromPlan) {
        LoadBandChangeList(s, w);
        for (std::int32_t i = 0; i < n; ++i)
            LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1,
                         st.PlanFrequencies[std::size_t(i)], 10, kListIfOffsetHz, level);
    } else {
        st.PlanFrequencies.resize(std::size_t(n));
        for (std::int32_t i = 0; i < n; ++i)
            st.PlanFrequencies[std::size_t(i)] = i * step + start;
        st.PlanPoints = n;
        LoadBandChangeList(s, w);
        LoadFreqPlan(s, kSigGenListAddress, n, start, step, kListIfOffsetHz, level);
    }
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
    const float level = LevelEntry(s, w, LevelBox, f2 * 1e6, lim.levelMax);
    st.PlanFrequencies = {f1 * 1e6, f2 * 1e6};
    st.PlanPoints = 2;
    LoadBandChangeList(s, w);
    LoadFreqPlan(s, kSigGenListAddress, 2, f1 * 1e6, (f2 - f1) * 1e6, kListIfOffsetHz, level);
    SendUSB(s, CmdFrequencyList(kSigGenListAddress, 2, dwell - kMinDwellUs));
    w.Panel1 = "Status: Freq hop";
    StopBold(w, FreqHopStopButton, {FreqSweepStopButton, PhaseHopStopButton, LevelHopStopButton});
    ClearCheck(s, w, ComplexPlanFile);
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
}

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
    if (st.LevelPlanLoaded && w.Check[LevelPlanFile]) {
        n = st.LevelPlanPoints;
        for (std::int32_t i = 0; i < n; ++i)
            LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1, f, 100, kListIfOffsetHz,
                         st.PlanLevels[std::size_t(i)]);
    } else {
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
        n = static_cast<std::int32_t>(Int(std::abs(startLevel - stopLevel) / step + 0.5)) + 1;
        if (n <= 1) {
            Box(s, "Too few sweep points. Check values.");
            return;
        }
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
    SendUSB(s, CmdPhaseHop(CLng(p * 16384.0 / 360), CLng(q * 16384.0 / 360), dwell - 7));
    w.Panel1 = "Status: Phase hop";
    StopBold(w, PhaseHopStopButton, {FreqHopStopButton, FreqSweepStopButton, LevelHopStopButton});
}

void PhaseHopStop(Session& s, FreqGen2State& w) {
    SendRead(s, CmdReady(), kReadyReplyBytes); // any answered command ends the hop
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton});
    w.Panel1 = "Status: CW";
}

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
    const std::int16_t keptFlag = flags[0];
    LoadFreqPlan(s, kCWPointAddress, 1, fc, 1000, kListIfOffsetHz,
                 static_cast<float>(s.sweepPlan.Port1Level));
    if (!IsServer(s)) flags[0] = keptFlag;
    SendUSB(s, CmdOutputPoint(kCWPointAddress));
    for (std::int32_t i = 0; i < st.ComplexPlanPoints; ++i) {
        const float phase = std::min(st.ComplexPhases[std::size_t(i)], 360.0f);
        const std::int32_t word = SigGenPhaseWord(phase, fc / 1e6);
        const std::int32_t level = LevelToDAC(s, fc, st.ComplexLevels[std::size_t(i)]) & 0xFFFF;
        PlanWrite(s, kSigGenListAddress + 4 * i, Word2(word) + Word2(level));
    }
    Timer1(s, false);
    SendUSB(s, CmdSweepOption(1));
    SendUSB(s, CmdComplexList(kSigGenListAddress, st.ComplexPlanPoints, st.ComplexPlanDwell - 15));
    ListStarted(w);
    w.Panel1 = "Status: CPLX";
}

void ComplexStop(Session& s, FreqGen2State& w) {
    SendUSB(s, CmdSweepOption(0));
    Timer1(s, true);
    w.Panel1 = "Status: CW";
}

// --- Plan files --------------------------------------------------------------------

// A plan file's text; none when there is no name or it cannot be read, the
// read's description then in `failure` when it is given.
std::optional<std::string> ReadText(const std::string& path, std::string* failure = nullptr) {
    // 9,001 entries of a few numbers each are some 300 kB: 16 MiB is no plan.
    constexpr std::size_t kPlanCap = std::size_t(16) << 20; // bytes
    std::string text;
    if (path.empty()) return std::nullopt;
    const FileReadOutcome read = ReadFileContents(path, text, kPlanCap);
    if (read.error == 0) return text;
    if (failure) *failure = DescribeReadFailure(path, read);
    return std::nullopt;
}

// The file a reader takes: the given one, or the user's choice.
std::string PlanFileName(Session& s, const std::string& path) {
    if (!path.empty()) return path;
    return s.host.OpenFileDialog("Open", kPlanFilter, 2, s.paths.UserDataDir);
}

// Why a plan that reads as its own kind still cannot run. A complex plan's
// frequency and dwell go to the instrument as the read leaves them: a file
// without its own takes those an earlier file set, but before any file set
// them they are still 0 (0 Hz, and a dwell of -15 us in the list command);
// frequency and level plans run at the level and dwell their start takes from
// the window's boxes, and the entries of a frequency plan must be frequencies
// the synthesisers can make.
std::string PlanRefusal(const SigGenPlan& plan, SigGenPlanKind kind) {
    switch (kind) {
    case SigGenPlanKind::Frequency:
        return ListRefusal(plan.values, plan.values.size(), plan.entryLines);
    case SigGenPlanKind::Complex:
        if (!plan.frequencyRead && plan.frequencyHz == 0)
            return "No [FREQUENCY] value before [PLAN].";
        if (!plan.dwellRead && plan.dwellUs == 0) return "No [DWELL] value before [PLAN].";
        return ListRefusal({plan.frequencyHz}, 1);
    case SigGenPlanKind::Level:
        break; // the level list runs at the frame's frequency, held to range at its start
    }
    return {};
}

struct ReaderTexts {
    const char* tooFew; // "" reads silently
    const char* error;
};

// Reads a plan of `kind` into a scratch copy; nothing of the state changes
// unless the plan is whole and valid.
std::optional<SigGenPlan> ReadPlan(Session& s, const std::string& path, SigGenPlanKind kind,
                                   const SigGenPlanHeader& held, const ReaderTexts& texts) {
    std::string failure;
    const std::optional<std::string> text = ReadText(PlanFileName(s, path), &failure);
    if (!text) {
        // The reader's box, with what failed for a file it could not read.
        if (*texts.error) Box(s, failure.empty() ? texts.error : texts.error + ("\n" + failure));
        return std::nullopt;
    }
    SigGenPlan plan = ParseSigGenPlan(*text, kind, held, LimitsOf(s).planFrequencyMaxMHz);
    if (!plan.valid) return std::nullopt;
    if (plan.values.size() < 2) {
        if (*texts.tooFew) Box(s, texts.tooFew);
        return std::nullopt;
    }
    if (plan.values.size() > std::size_t(kMaxSigGenEntries)) {
        if (*texts.error) Box(s, texts.error);
        return std::nullopt;
    }
    if (const std::string refused = PlanRefusal(plan, kind); !refused.empty()) {
        if (*texts.error) Box(s, std::string(texts.error) + "\n" + refused);
        return std::nullopt;
    }
    return plan;
}

std::vector<float> Floats(const std::vector<double>& v) {
    return std::vector<float>(v.begin(), v.end());
}

// The header values each reader holds in the window's state.
SigGenPlanHeader HeldFreqPlan(const SigGenUtilityState& st) {
    return {.level = st.PlanLevel, .frequencyHz = 0, .dwellUs = st.PlanDwell};
}
SigGenPlanHeader HeldLevelPlan(const SigGenUtilityState& st) {
    return {.level = 0, .frequencyHz = st.LevelPlanFrequency, .dwellUs = st.LevelPlanDwell};
}

void TakeFreqPlan(SigGenUtilityState& st, const SigGenPlan& plan) {
    st.PlanFrequencies = plan.values;
    st.PlanPoints = static_cast<std::int32_t>(plan.values.size());
    st.PlanLevel = static_cast<float>(plan.level);
    st.PlanDwell = plan.dwellUs;
}

void TakeLevelPlan(SigGenUtilityState& st, const SigGenPlan& plan) {
    st.PlanLevels = Floats(plan.values);
    st.LevelPlanPoints = static_cast<std::int32_t>(plan.values.size());
    st.LevelPlanFrequency = plan.frequencyHz;
    st.LevelPlanDwell = plan.dwellUs;
}

} // namespace

// --- Shared operations -------------------------------------------------------------

bool ProgramCWPointTo(Session& s, double hz, float levelDbm, double keptPort1Level) {
    s.sweepPlan.Port1Level = levelDbm;
    // The measurement plan's first low-frequency flag is its own, not the
    // CW point's.
    auto& flags = s.sweepPlan.LowFreqFlags;
    const std::int16_t keptFlag = flags[0];
    LoadFreqPlan(s, kCWPointAddress, 1, hz, 1000, kListIfOffsetHz, levelDbm);
    if (!IsServer(s)) flags[0] = keptFlag;
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        s.host.MsgBox("No Response", kSigGenCaption, MsgButtons::OK, MsgIcon::Critical);
        return false;
    }
    SendUSB(s, CmdOutputPoint(kCWPointAddress));
    s.sweepPlan.Port1Level = keptPort1Level;
    return true;
}

void RestoreCW(Session& s, FreqGen2State& w) {
    const double f = std::clamp(Val(w.Text[FrequencyBox]) * 1e6, kSigGenMinHz, 8.192e9);
    w.Text[FrequencyBox] = MHzText(f);
    const double kept = s.sweepPlan.Port1Level;
    // The level the CW handlers allow, without their box.
    const float level = HeldLevel(RoundHalfEven(static_cast<float>(Val(w.Text[LevelBox])), 1), f);
    w.Text[LevelBox] = Format(level, "#0.0");
    ProgramCWPointTo(s, f, level, kept);
}

std::int32_t SigGenBand(double hz) {
    if (hz >= 4e9) return 6;
    if (hz >= 2e9) return 5;
    if (hz >= 1e9) return 4;
    if (hz >= 500e6) return 3;
    if (hz >= 125e6) return 2;
    if (hz >= 300e3) return 1;
    return 0;
}

void LoadBandChangeList(Session& s, FreqGen2State& w) {
    const SigGenUtilityState& st = w.state;
    const std::int32_t n = st.PlanPoints;
    if (n < 1) return;
    std::vector<std::int32_t> band(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        band[std::size_t(i)] = SigGenBand(st.PlanFrequencies[std::size_t(i)]);
    const std::string end = "\xFF\xFF";
    std::int32_t r = kBandChangeAddress;
    if (band.front() != band.back()) {
        PlanWrite(s, r, Word2(0) + end);
        r += 2;
    }
    for (std::int32_t j = 1; j < n; ++j) {
        if (band[std::size_t(j - 1)] != band[std::size_t(j)]) {
            PlanWrite(s, r, Word2(j) + end);
            r += 2;
        }
        if (r > 131068) {
            Box(s, "Error generating sweep plan. Too many band changes.");
            PlanWrite(s, r, end);
            return;
        }
    }
}

std::int32_t SigGenPhaseWord(double degrees, double cwMHz) {
    std::int32_t word = CLng(degrees * 16384 / 360);
    if (cwMHz <= 125) return word;
    const double f = std::abs(cwMHz);
    const double d = f >= 4000   ? 200
                     : f >= 2000 ? 100
                     : f >= 1000 ? 50
                     : f >= 500  ? 25
                     : f >= 250  ? 12.5
                                 : 6.25;
    return static_cast<std::int32_t>(Int(word / d + 0.5));
}

std::vector<float> AMLevels(double hz, float carrierDbm, float depthPercent, int n) {
    const float m = depthPercent / 100;
    // Peak-to-peak volts into 50 ohm; 2 V, 1.2619 V and 0.06325 V are +10,
    // +6 and -20 dBm.
    float v = std::sqrt(std::pow(10.0f, carrierDbm / 10) * 0.05f) * 2.8284f;
    if (hz > 3e9 && (1 + m) * v > 2.0f) v = 2.0f / (1 + m);
    if (hz <= 3e9 && (1 + m) * v > 1.2619f) v = 1.2619f / (1 + m);
    if ((1 - m) * v < 0.06325f) v = 0.06325f / (1 - m);
    const double theta = 6.2832 / n;
    std::vector<float> levels(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float vi = static_cast<float>((m * std::sin(i * theta) + 1) * v);
        const float watts = vi * vi / 400;
        levels[std::size_t(i)] =
            static_cast<float>(10 * std::log10(std::max(watts / 0.001, 1e-11)));
    }
    return levels;
}

bool ReadFreqPlan(Session& s, FreqGen2State& w, const std::string& path) {
    const char* tooFew = IsServer(s) ? "Too few points in plan." : "Too few sweep points.";
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Frequency, HeldFreqPlan(w.state),
                               {tooFew, "Error reading freq sweep plan."});
    if (!plan) return false;
    TakeFreqPlan(w.state, *plan);
    return true;
}

bool ReadLevelPlan(Session& s, FreqGen2State& w, const std::string& path) {
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Level, HeldLevelPlan(w.state),
                               {"Too few sweep points.", "Error reading level sweep plan."});
    if (!plan) return false;
    TakeLevelPlan(w.state, *plan);
    return true;
}

bool ReadComplexPlan(Session& s, FreqGen2State& w, const std::string& path) {
    const SigGenPlanHeader held{.level = 0,
                                .frequencyHz = w.state.ComplexPlanFrequency,
                                .dwellUs = w.state.ComplexPlanDwell};
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Complex, held,
                               {"Too few sweep points.", "Error reading complex sweep plan."});
    if (!plan) return false;
    SigGenUtilityState& st = w.state;
    st.ComplexPhases = Floats(plan->phases);
    st.ComplexLevels = Floats(plan->values);
    st.ComplexPlanPoints = static_cast<std::int32_t>(plan->values.size());
    st.ComplexPlanFrequency = plan->frequencyHz;
    st.ComplexPlanDwell = plan->dwellUs;
    return true;
}

// --- Window events -----------------------------------------------------------------

void FreqGen2_Load(Session& s, FreqGen2State& w) {
    SigGenUtilityState& st = w.state;
    st.FreqPlanLoaded = st.LevelPlanLoaded = st.ListRunning = st.ModulationOn = false;
    if (!IsServer(s)) st.ComplexPlanLoaded = false;
    st.PlanPoints = 0;
    s.sweepControl.SigGenActive = true;
    w.Panel1 = "Status: CW";
}

void FreqGen2_QueryUnload(Session& s, FreqGen2State& w) {
    Close(s, w, true);
}

void FreqGen2_Command(Session& s, FreqGen2State& w, int n) {
    // A number that is no button's does nothing.
    switch (static_cast<FreqGen2State::CommandButton>(n)) {
    case SetFrequencyButton:
        return SetFrequency(s, w);
    case FrequencyUpButton:
        return FrequencyStep(s, w, true);
    case FrequencyDownButton:
        return FrequencyStep(s, w, false);
    case SetPhaseButton:
        return SetPhase(s, w);
    case PhaseUpButton:
        return PhaseStep(s, w, true);
    case PhaseDownButton:
        return PhaseStep(s, w, false);
    case SetLevelButton:
        return SetLevel(s, w);
    case LevelUpButton:
        return LevelStep(s, w, true);
    case LevelDownButton:
        return LevelStep(s, w, false);
    case CloseButton:
        return Close(s, w, false);
    case FreqSweepStartButton:
        return FreqSweepStart(s, w);
    case FreqSweepStopButton:
        return FreqListStop(s, w, true);
    case FreqHopStartButton:
        return FreqHopStart(s, w);
    case FreqHopStopButton:
        return FreqListStop(s, w, false);
    case PhaseHopStartButton:
        return PhaseHopStart(s, w);
    case PhaseHopStopButton:
        return PhaseHopStop(s, w);
    case LevelHopStartButton:
        return LevelHopStart(s, w);
    case LevelHopStopButton:
        return LevelListStop(s, w, false);
    case LevelSweepStartButton:
        return LevelSweepStart(s, w);
    case LevelSweepStopButton:
        return LevelListStop(s, w, true);
    case ComplexStartButton:
        return ComplexStart(s, w);
    case ComplexStopButton:
        return ComplexStop(s, w);
    }
}

void FreqGen2_Option(Session& s, FreqGen2State& w, int n) {
    if (n < FmOff || n > Am1kHz) return;
    MarkSelected(w, n);
    switch (static_cast<FreqGen2State::OptionButton>(n)) {
    case FmOff:
        return ModulationOff(s, w, false);
    case AmOff:
        return ModulationOff(s, w, true);
    case Fm400Hz:
        return FMStart(s, w, 72, 9, "Status: FM 400Hz");
    case Fm1kHz:
        return FMStart(s, w, 36, 3, "Status: FM 1kHz");
    case Am400Hz:
        return AMStart(s, w, 72, 9, "Status: AM 400Hz");
    case Am1kHz:
        return AMStart(s, w, 36, 3, "Status: AM 1kHz");
    case SweepFreeRun:
    case LevelFreeRun:
        FreeRunTriggers(s, w);
        Timer1(s, false);
        w.Panel2 = "Trig: Free run";
        return;
    case SweepRising:
    case SweepFalling:
    case LevelRising:
    case LevelFalling: {
        // Either trigger frame's external edge; each mirrors the other frame.
        const bool rising = n == SweepRising || n == LevelRising;
        const bool sweepFrame = n <= SweepFalling;
        s.sweepPlan.TriggerMode = rising ? kTriggerPositive : kTriggerNegative;
        SetTriggerMode(s);
        Timer1(s, false);
        SelectOption(s, w, sweepFrame ? n + 3 : n - 3);
        StopsNormal(w, {sweepFrame ? FreqSweepStopButton : LevelSweepStopButton});
        w.Panel2 = rising ? "Trig: Ext +edge" : "Trig: Ext -edge";
        return;
    }
    }
}

void FreqGen2_Check(Session& s, FreqGen2State& w, int n, bool ticked) {
    SigGenUtilityState& st = w.state;
    w.Check.at(std::size_t(n)) = ticked;
    switch (static_cast<FreqGen2State::PlanCheck>(n)) {
    case FreqPlanFile:
        if (!ticked) {
            DropFreqPlanBoxes(w);
            FreqListStop(s, w, true);
        } else if (ReadFreqPlan(s, w)) {
            w.Text[SweepStartBox] = Format(st.PlanFrequencies.front() / 1e6, "###0.000");
            w.Text[SweepStopBox] =
                Format(st.PlanFrequencies[std::size_t(st.PlanPoints - 1)] / 1e6, "###0.000");
            w.Text[SweepStepBox] = "-";
            w.Text[LevelBox] = StrNumber(st.PlanLevel);
            w.Text[SweepDwellBox] = StrNumber(st.PlanDwell);
            st.FreqPlanLoaded = true;
            for (std::size_t b : {SweepStartBox, SweepStopBox, SweepStepBox})
                w.TextEnabled.at(b) = false;
        } else {
            st.FreqPlanLoaded = false;
            ClearCheck(s, w, FreqPlanFile);
        }
        return;
    case LevelPlanFile:
        if (!ticked) {
            DropLevelPlanBoxes(w);
            LevelListStop(s, w, true);
        } else if (ReadLevelPlan(s, w)) {
            w.Text[LevelSweepStartBox] = Format(st.PlanLevels.front(), "#0.0");
            w.Text[LevelSweepStopBox] =
                Format(st.PlanLevels[std::size_t(st.LevelPlanPoints - 1)], "#0.0");
            w.Text[LevelSweepStepBox] = "-";
            w.Text[FrequencyBox] = Format(st.LevelPlanFrequency / 1e6, "###0.0000");
            w.Text[LevelSweepDwellBox] = StrNumber(st.LevelPlanDwell);
            st.LevelPlanLoaded = true;
            for (std::size_t b : {LevelSweepStartBox, LevelSweepStopBox, LevelSweepStepBox})
                w.TextEnabled.at(b) = false;
        } else {
            st.LevelPlanLoaded = false;
            ClearCheck(s, w, LevelPlanFile);
        }
        return;
    case ComplexPlanFile:
        if (!ticked) {
            st.ComplexPlanLoaded = false;
            return;
        }
        st.ComplexPlanLoaded = ReadComplexPlan(s, w, "");
        if (!st.ComplexPlanLoaded) ClearCheck(s, w, ComplexPlanFile);
        return;
    }
}

// --- The automation library's operations -------------------------------------------

namespace {

bool SwitchOn(const std::string& onOff, bool exact) {
    if (exact) return onOff == "ON";
    std::string upper = onOff;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "ON";
}

void ListOff(Session& s, FreqGen2State& w, std::initializer_list<int> stops, bool showCW) {
    SendUSB(s, CmdSweepOption(0));
    StopsNormal(w, stops);
    if (showCW) w.Panel1 = "Status: CW";
}

void FreeRunFromOperation(Session& s, FreqGen2State& w) {
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
}

} // namespace

bool ReadFreqPlan2(Session& s, FreqGen2State& w, const std::string& path) {
    const std::optional<std::string> text = ReadText(path);
    if (!text) return false;
    const SigGenPlan plan = ParseSigGenPlan(*text, SigGenPlanKind::Frequency, HeldFreqPlan(w.state),
                                            LimitsOf(s).planFrequencyMaxMHz);
    // This reader's own tag is "[FREQUENCY]"; a level plan's tag refuses.
    bool valid = false;
    for (const std::string& tag : plan.tags) {
        if (tag == "[LEVELSWEEP]") valid = false;
        if (tag == "[FREQUENCY]") valid = true;
    }
    for (double hz : plan.values)
        if (hz < 0.3e6 || hz > 6080e6) valid = false;
    if (!valid || plan.values.size() < 2 || plan.values.size() > std::size_t(kMaxSigGenEntries))
        return false;
    TakeFreqPlan(w.state, plan);
    w.state.FreqPlanLoaded = true;
    return true;
}

bool ReadLevelPlanFile(Session& s, FreqGen2State& w, const std::string& path) {
    if (path.empty()) return false;
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Level, HeldLevelPlan(w.state), {"", ""});
    if (!plan) return false;
    TakeLevelPlan(w.state, *plan);
    w.state.LevelPlanLoaded = true;
    return true;
}

std::string GoSigGenFHop(Session& s, FreqGen2State& w, double f1MHz, double f2MHz, float level,
                         std::int32_t dwellUs, const std::string& onOff) {
    if (!SwitchOn(onOff, false)) {
        ListOff(s, w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton},
                false);
        return "";
    }
    FreeRunFromOperation(s, w);
    if (f1MHz > 6080 || f1MHz < 0.3 || f2MHz > 6080 || f2MHz < 0.3 || f2MHz <= f1MHz)
        return "Error. Invalid frequency value.";
    if (dwellUs < kMinDwellUs || dwellUs > kMaxDwellUs) return "Error. Invalid dwell time.";
    // The source gives at most +3 dBm above 4 GHz, here at the upper frequency.
    if (level < -20 || level > 6 || (level > kHighBandMaxLevel && f2MHz * 1e6 > kHighBandHz))
        return "Error. Invalid Level value.";
    SigGenUtilityState& st = w.state;
    const double kept = s.sweepPlan.Port1Level;
    s.sweepPlan.Port1Level = level;
    st.PlanFrequencies = {f1MHz * 1e6, f2MHz * 1e6};
    st.PlanPoints = 2;
    LoadBandChangeList(s, w);
    LoadFreqPlan(s, kSigGenListAddress, 2, f1MHz * 1e6, (f2MHz - f1MHz) * 1e6, kListIfOffsetHz,
                 level);
    SendUSB(s, CmdFrequencyList(kSigGenListAddress, 2, dwellUs - kMinDwellUs));
    w.Panel1 = "Status: Freq hop";
    StopBold(w, FreqHopStopButton, {FreqSweepStopButton, PhaseHopStopButton, LevelHopStopButton});
    s.sweepPlan.Port1Level = kept;
    return "";
}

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
    const std::int64_t p1 = std::abs(std::int64_t{phase1}), p2 = std::abs(std::int64_t{phase2});
    if (p1 > 360 || p2 > 350) return "Error. Incorret phasae value.";
    if (p1 == p2) return "Error. Phase values cannot be the same.";
    if (dwellUs < 25 || dwellUs > kMaxDwellUs) return "Error. Incorrect Dwell time.";
    SendUSB(s, CmdPhaseHop(CLng(p1 * 16384.0 / 360), CLng(p2 * 16384.0 / 360), dwellUs - 7));
    w.Panel1 = "Status: Phase hop";
    StopBold(w, PhaseHopStopButton, {FreqHopStopButton, FreqSweepStopButton, LevelHopStopButton});
    return "OK";
}

std::string GoSigGenLevelHop(Session& s, FreqGen2State& w, double fMHz, float level1, float level2,
                             std::int32_t dwellUs, const std::string& onOff) {
    if (!SwitchOn(onOff, false)) {
        ListOff(s, w,
                {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton},
                true);
        return "OK";
    }
    FreeRunFromOperation(s, w);
    s.sweepControl.SigGenActive = true;
    if (fMHz > 6080 || fMHz < 0.3) return "Error. Invalid frequency value.";
    const double f = fMHz * 1e6;
    if (dwellUs < kMinDwellUs || dwellUs > kMaxDwellUs) {
        Box(s, kDwellBox);
        return "OK";
    }
    const double kept = s.sweepPlan.Port1Level;
    float l1 = std::clamp(RoundHalfEven(level1, 1), -20.0f, 6.0f);
    if (l1 > kHighBandMaxLevel && f > kHighBandHz) {
        Box(s, kMaxLevelBox);
        l1 = static_cast<float>(kHighBandMaxLevel);
    }
    s.sweepPlan.Port1Level = l1;
    w.Text[HopLevel1Box] = Format(l1, "#0.0");
    LoadFreqPlan(s, kSigGenListAddress, 1, f, 100, kListIfOffsetHz, l1);
    float l2 = std::clamp(RoundHalfEven(level2, 1), -20.0f, 10.0f);
    if (l2 > 6 && f > 3e9) {
        Box(s, "Maximum level is +6 dBm above 3GHz");
        l2 = 6;
    }
    s.sweepPlan.Port1Level = l2;
    w.Text[HopLevel2Box] = Format(l2, "#0.0");
    LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing, 1, f, 100, kListIfOffsetHz, l2);
    SendUSB(s, CmdSweepOption(15));
    SendUSB(s, CmdLevelList(kSigGenListAddress, 2, dwellUs - kMinDwellUs));
    w.Panel1 = "Status: Level hop";
    StopBold(w, LevelHopStopButton, {PhaseHopStopButton, FreqHopStopButton, FreqSweepStopButton});
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
    return "OK";
}

std::string GoSigGenFreqSweep(Session& s, FreqGen2State& w, const std::string& onOff) {
    if (!SwitchOn(onOff, true)) {
        FreqListStop(s, w, true);
        return "OK";
    }
    SigGenUtilityState& st = w.state;
    s.sweepControl.SigGenActive = true;
    if (!ReadFreqPlan(s, w)) return "Error. No freq plan.";
    const std::int32_t n = st.PlanPoints;
    if (st.PlanFrequencies[std::size_t(n - 1)] <= st.PlanFrequencies.front())
        return "Error. Incorrect Start/Stop freq values.";
    w.Text[SweepStopBox] = MHzText(st.PlanFrequencies[std::size_t(n - 1)]);
    const double highest =
        *std::max_element(st.PlanFrequencies.begin(), st.PlanFrequencies.begin() + n);
    const float level = std::clamp(RoundHalfEven(st.PlanLevel, 1), -20.0f, 10.0f);
    // What the source gives at the list's highest frequency.
    if (level > 6 && highest > 3e9) return "Error. Incorrect power level.";
    if (level > kHighBandMaxLevel && highest > kHighBandHz) return "Error. Invalid Level value.";
    const double kept = s.sweepPlan.Port1Level;
    w.Text[LevelBox] = Format(level, "#0.0");
    LoadBandChangeList(s, w);
    for (std::int32_t i = 0; i < n; ++i)
        LoadFreqPlan(s, kSigGenListAddress + kSigGenListSpacing * i, 1,
                     st.PlanFrequencies[std::size_t(i)], 10, kListIfOffsetHz, level);
    // A plan without its own dwell runs at the shortest the list takes, as the
    // window's start holds its dwell box, rather than sending a negative dwell.
    const std::int32_t dwell = std::clamp(std::abs(st.PlanDwell), kMinDwellUs, kMaxDwellUs);
    w.Text[SweepDwellBox] = GeneralNumber(dwell);
    SendUSB(s, CmdFrequencyList(kSigGenListAddress, n, dwell - kMinDwellUs));
    w.Panel1 = "Status: Freq sweep";
    StopBold(w, FreqSweepStopButton, {FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton});
    ModulationShownOff(w);
    s.sweepPlan.Port1Level = kept;
    ListStarted(w);
    return "OK";
}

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
    if (f < kSigGenMinHz || f > 6.08e9) return "Error. Incorrect freq value.";
    w.Text[FrequencyBox] = MHzText(f);
    for (std::int32_t i = 0; i < st.LevelPlanPoints; ++i) {
        const float level = RoundHalfEven(st.PlanLevels[std::size_t(i)], 1);
        if (level < -20 || level > 6 || (level > kHighBandMaxLevel && f > kHighBandHz))
            return "Error. Incorrect level value.";
    }
    if (st.LevelPlanPoints > 0)
        w.Text[LevelSweepStartBox] = Format(RoundHalfEven(st.PlanLevels.front(), 1), "#0.0");
    const std::int32_t dwell = std::abs(st.LevelPlanDwell);
    if (dwell < kMinDwellUs || dwell > kMaxDwellUs) return "Error. Incorrect dwell value.";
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
