// The signal generator utility's CW output: frequency, phase and level, their
// steps, and the close.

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

// --- CW handlers -------------------------------------------------------------------

void SetFrequency(Session& s, FreqGen2State& w) {
    // This sets the CW point. Every list's stop button is set back and Timer1 is stopped. The
    // frequency is then corrected and written back, and only after that is the level read.
    const Limits& lim = LimitsOf(s);
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton,
                    LevelSweepStopButton});
    Timer1(s, false);
    const double f =
        SetFrequencyLimits(s, Val(w.Text[FrequencyBox]) * 1e6, lim.setFreqMaxHz, lim.setFreqBox);
    w.Text[FrequencyBox] = MHzText(f);
    const double kept = s.sweepPlan.Port1Level;
    // LevelEntry receives the corrected frequency, so the level limit follows it. kept holds
    // Port1Level from before the entry and is handed to ProgramCWPointTo.
    const float level = LevelEntry(s, w, LevelBox, f, lim.levelMax);
    // A failed upload returns before the modulation options, so FM and AM stay as they were.
    if (!ProgramCWPointTo(s, f, level, kept)) return;
    SelectOption(s, w, FmOff);
    SelectOption(s, w, AmOff);
}

void FrequencyStep(Session& s, FreqGen2State& w, bool up) {
    const Limits& lim = LimitsOf(s);
    StopsNormal(w, {FreqSweepStopButton});
    Timer1(s, false);
    // The frequency and step are rounded to 10 Hz. For example, 100.000004 MHz becomes 100000000
    // Hz, and a step box of -0.5 counts as 0.5 MHz.
    const double f0 = Int(Val(w.Text[FrequencyBox]) * 1e6 / 10 + 0.5) * 10;
    const double step = Int(std::abs(Val(w.Text[FrequencyStepBox])) * 1e6 / 10 + 0.5) * 10;
    // Stepping past either end is corrected with a box, not refused.
    const double f =
        SetFrequencyLimits(s, up ? f0 + step : f0 - step, lim.setFreqMaxHz, lim.setFreqBox);
    w.Text[FrequencyBox] = MHzText(f);
    const double kept = s.sweepPlan.Port1Level;
    // Unlike SetFrequency, only the frequency sweep stop is set back and the modulation options
    // stay as they are.
    ProgramCWPointTo(s, f, LevelEntry(s, w, LevelBox, f, lim.levelMax), kept);
}

void SetPhase(Session& s, FreqGen2State& w) {
    StopsNormal(w, {FreqSweepStopButton, FreqHopStopButton, PhaseHopStopButton, LevelHopStopButton,
                    LevelSweepStopButton});
    Timer1(s, false);
    // The sign is dropped and the value capped at 360 degrees; for example, -45 is shown as 45.00.
    const float p = std::min(static_cast<float>(std::abs(Val(w.Text[PhaseBox]))), 360.0f);
    w.Text[PhaseBox] = Format(p, "##0.00");
    // The phase word also depends on the frequency box, which is read as MHz text and not
    // corrected here.
    SendUSB(s, CmdOutputPhase(SigGenPhaseWord(p, Val(w.Text[FrequencyBox]))));
    SelectOption(s, w, FmOff);
    SelectOption(s, w, AmOff);
}

void PhaseStep(Session& s, FreqGen2State& w, bool up) {
    // Phase and step are taken as whole numbers, capped at 360 and 180, and the result wraps. For
    // example, 300 + 90 gives 30 and 20 - 90 gives 290; exactly 360 is kept, not turned into 0.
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

// hz is checked against the level limits, levelFreqMaxHz and its box, rather than the
// set-frequency limits.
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
    // The frequency is used unrounded here, while LevelStep first rounds it to 10 Hz.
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
    // The current level is rounded to 0.1 dB and the step capped at 10 dB. The stepped sum goes
    // back into the box, so LevelEntry reads and corrects the stepped value.
    float level = RoundHalfEven(static_cast<float>(Val(w.Text[LevelBox])), 1);
    const float step = std::min(static_cast<float>(std::abs(Val(w.Text[LevelStepBox]))), 10.0f);
    w.Text[LevelStepBox] = Format(step, "#0.0");
    w.Text[LevelBox] = Format(up ? level + step : level - step, "#0.0");
    level = LevelEntry(s, w, LevelBox, f, LimitsOf(s).levelMax);
    // The sweep stop is set back only when the point was programmed.
    if (ProgramCWPointTo(s, f, level, kept)) StopsNormal(w, {FreqSweepStopButton});
}

// titleBar selects the title-bar close. That path leaves the level free-run option and the two
// level stop buttons alone, and sets FM off only when modulation was on. It also forgets both
// loaded plan files.
void Close(Session& s, FreqGen2State& w, bool titleBar) {
    SigGenUtilityState& st = w.state;
    if (st.ModulationOn) {
        // The answered ready query goes out before FM off, as PhaseHopStop uses an answered
        // command to end a running hop.
        SendRead(s, CmdReady(), kReadyReplyBytes);
        SelectOption(s, w, FmOff);
    }
    s.sweepControl.SigGenActive = false;
    // The lists write over the measurement plan from word 1024.
    SweepPlan& plan = s.sweepPlan;
    // Both conditions are needed: the sweep is uploaded again only when a list ran and there is a
    // loaded or overwritten measurement plan to restore.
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
    // Timer1 runs again on both close paths.
    Timer1(s, true);
    st.ListRunning = false;
    // The button path keeps both loaded flags for the next opening.
    if (titleBar) st.FreqPlanLoaded = st.LevelPlanLoaded = false;
    s.host.HideWindow(kFreqGen2);
}

} // namespace sigutil
} // namespace vesk
