/*
 * Runs the signal generator utility window's events and holds the operations its other files call.
 * Command, option and check numbers are routed to handlers in the sibling files; button and option
 * clicks first pass the demo refusal, except Close. ProgramCWPointTo loads and outputs a one-point
 * plan, and RestoreCW uses it to put the window's CW values back. LoadBandChangeList,
 * SigGenPhaseWord and AMLevels turn list frequencies, phases and AM depths into plan-memory words
 * and levels. Load resets the list flags; the title-bar close goes through Close.
 */
#include "siggen/SigGenUtility.h"
#include "siggen/SigGenUtilityParts.h"

#include "core/Host.h"
#include "core/NumberText.h"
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

using namespace sigutil;

// --- Shared operations -------------------------------------------------------------

bool ProgramCWPointTo(Session& s, double hz, float levelDbm, double keptPort1Level) {
    // Port1Level carries the CW level while the point is loaded; it gets keptPort1Level back only
    // after the instrument answered, so on "No Response" it keeps levelDbm.
    s.sweepPlan.Port1Level = levelDbm;
    // The measurement plan's first low-frequency flag is its own, not the
    // CW point's.
    auto& flags = s.sweepPlan.LowFreqFlags;
    // On the desktop the flag LoadFreqPlan may change is put back afterwards; on Server it stays
    // as LoadFreqPlan leaves it.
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
    // The box is clamped to kSigGenMinHz to 8.192 GHz: "9000" gives 8.192e9 and is shown back as
    // "8192.00000".
    const double f = std::clamp(Val(w.Text[FrequencyBox]) * 1e6, kSigGenMinHz, 8.192e9);
    w.Text[FrequencyBox] = MHzText(f);
    // Read before the point is loaded, so ProgramCWPointTo can hand it back to Port1Level.
    const double kept = s.sweepPlan.Port1Level;
    // The level the CW handlers allow, without their box.
    const float level = HeldLevel(RoundHalfEven(static_cast<float>(Val(w.Text[LevelBox])), 1), f);
    w.Text[LevelBox] = Format(level, "#0.0");
    ProgramCWPointTo(s, f, level, kept);
}

// Each threshold belongs to the upper band: 300 kHz exactly is band 1, and 1.5 GHz is band 4.
std::int32_t SigGenBand(double hz) {
    if (hz >= 4e9) return 6;
    if (hz >= 2e9) return 5;
    if (hz >= 1e9) return 4;
    if (hz >= 500e6) return 3;
    if (hz >= 125e6) return 2;
    if (hz >= 300e3) return 1;
    return 0;
}

// Writes the point indexes at which the band changes, each word followed by the end marker. For
// example, bands {1,1,2} give entries 0 and 2.
void LoadBandChangeList(Session& s, FreqGen2State& w) {
    const SigGenUtilityState& st = w.state;
    const std::int32_t n = st.PlanPoints;
    // An empty plan writes nothing, not even the end marker.
    if (n < 1) return;
    std::vector<std::int32_t> band(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        band[std::size_t(i)] = SigGenBand(st.PlanFrequencies[std::size_t(i)]);
    const std::string end = "\xFF\xFF";
    std::int32_t r = kBandChangeAddress;
    // Index 0 is listed only when the first and last points lie in different bands.
    if (band.front() != band.back()) {
        PlanWrite(s, r, Word2(0) + end);
        r += 2;
    }
    for (std::int32_t j = 1; j < n; ++j) {
        if (band[std::size_t(j - 1)] != band[std::size_t(j)]) {
            PlanWrite(s, r, Word2(j) + end);
            r += 2;
        }
        // Past this address the list stops with an end marker written at r. The entries already
        // written stay.
        if (r > 131068) {
            Box(s, "Error generating sweep plan. Too many band changes.");
            PlanWrite(s, r, end);
            return;
        }
    }
}

// 16384 words make 360 degrees, so 90 degrees gives 4096. At 1500 MHz the divisor is 50, and
// Int(81.92 + 0.5) gives 82.
std::int32_t SigGenPhaseWord(double degrees, double cwMHz) {
    std::int32_t word = CLng(degrees * 16384 / 360);
    // The test uses the signed frequency, and the divisor then uses its magnitude.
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

// At 0 dBm the carrier is sqrt(0.001 * 50) * 2.8284 = 0.6325 V peak-to-peak. With 50 % depth the
// peak is 0.949 V and the trough 0.316 V, both inside the limits.
std::vector<float> AMLevels(double hz, float carrierDbm, float depthPercent, int n) {
    const float m = depthPercent / 100;
    // Peak-to-peak volts into 50 ohm; 2 V, 1.2619 V and 0.06325 V are +10,
    // +6 and -20 dBm.
    float v = std::sqrt(std::pow(10.0f, carrierDbm / 10) * 0.05f) * 2.8284f;
    if (hz > 3e9 && (1 + m) * v > 2.0f) v = 2.0f / (1 + m);
    if (hz <= 3e9 && (1 + m) * v > 1.2619f) v = 1.2619f / (1 + m);
    // Applied after the peak caps, so a depth too large for both limits ends at the trough limit.
    if ((1 - m) * v < 0.06325f) v = 0.06325f / (1 - m);
    // 6.2832 approximates 2 pi, so the n points cover one period from its mean level.
    const double theta = 6.2832 / n;
    std::vector<float> levels(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float vi = static_cast<float>((m * std::sin(i * theta) + 1) * v);
        // Vpp squared over 400 equals the RMS power into 50 ohm, so 0.6325 V gives 0.001 W, which
        // is 0 dBm. The 1e-11 floor keeps the log finite, at -80 dBm at the least.
        const float watts = vi * vi / 400;
        levels[std::size_t(i)] =
            static_cast<float>(10 * std::log10(std::max(watts / 0.001, 1e-11)));
    }
    return levels;
}

// --- Window events -----------------------------------------------------------------

void FreqGen2_Load(Session& s, FreqGen2State& w) {
    SigGenUtilityState& st = w.state;
    // On Server a loaded complex plan survives the window's load.
    st.FreqPlanLoaded = st.LevelPlanLoaded = st.ListRunning = st.ModulationOn = false;
    if (!IsServer(s)) st.ComplexPlanLoaded = false;
    st.PlanPoints = 0;
    s.sweepControl.SigGenActive = true;
    w.Panel1 = "Status: CW";
}

void FreqGen2_QueryUnload(Session& s, FreqGen2State& w) {
    Close(s, w, true);
}

// Numbers outside 1 to 22 match no case and do nothing.
void FreqGen2_Command(Session& s, FreqGen2State& w, int n) {
    // Every button but Close talks to the generator.
    if (n >= SetFrequencyButton && n <= ComplexStopButton && n != CloseButton &&
        SigGenRefusedInDemo(s))
        return;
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
    // Modulation and trigger choices program the generator; refused, the
    // choice stays as it was.
    if (SigGenRefusedInDemo(s)) return;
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
        // The other frame's matching option is three further on: SweepRising 5 mirrors LevelRising
        // 8. That option's own handler mirrors back through SelectOption, which stops because this
        // option is already selected.
        const bool sweepFrame = n <= SweepFalling;
        s.sweepPlan.TriggerMode = rising ? kTriggerPositive : kTriggerNegative;
        SetTriggerMode(s);
        Timer1(s, false);
        SelectOption(s, w, sweepFrame ? n + 3 : n - 3);
        // The Stop button of the clicked frame's list loses its bold caption.
        StopsNormal(w, {sweepFrame ? FreqSweepStopButton : LevelSweepStopButton});
        w.Panel2 = rising ? "Trig: Ext +edge" : "Trig: Ext -edge";
        return;
    }
    }
}

void FreqGen2_Check(Session& s, FreqGen2State& w, int n, bool ticked) {
    SigGenUtilityState& st = w.state;
    // The tick is recorded first, so ClearCheck on a failed read finds it set.
    w.Check.at(std::size_t(n)) = ticked;
    switch (static_cast<FreqGen2State::PlanCheck>(n)) {
    case FreqPlanFile:
        // Unticking drops the plan's boxes and stops the frequency list.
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
            // Start, stop and step come from the file and are locked until the box is unticked.
            st.FreqPlanLoaded = true;
            for (std::size_t b : {SweepStartBox, SweepStopBox, SweepStepBox})
                w.TextEnabled.at(b) = false;
        } else {
            st.FreqPlanLoaded = false;
            // This re-enters with ticked false, which drops the boxes and stops the list, as an
            // untick would.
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
            // The level check is unticked the same way, dropping the level boxes and stopping the
            // level list.
            ClearCheck(s, w, LevelPlanFile);
        }
        return;
    case ComplexPlanFile:
        if (!ticked) {
            st.ComplexPlanLoaded = false;
            return;
        }
        // The empty path makes the reader ask with the file dialog.
        st.ComplexPlanLoaded = ReadComplexPlan(s, w, "");
        if (!st.ComplexPlanLoaded) ClearCheck(s, w, ComplexPlanFile);
        return;
    }
}

} // namespace vesk
