#include "calibration/CalWindow.h"

#include "calibration/ApplyCal.h"
#include "calibration/CalBackup.h"
#include "calibration/CalibrationStore.h"
#include "calibration/Standards.h"
#include "core/AppState.h"
#include "core/Bytes.h"
#include "core/CalKitState.h"
#include "core/CalState.h"
#include "core/CalibrationWindowNames.h"
#include "core/CalibrationWindowState.h"
#include "core/DisplayState.h"
#include "core/EnhanceState.h"
#include "core/NumberText.h"
#include "core/SweepState.h"
#include "core/TraceState.h"
#include "core/WindowState.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "measure/SweepLoops.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vesk {

using enum CalibrationWindowState::TextBox;
using enum CalibrationWindowState::CheckBox;
using enum CalibrationWindowState::UnitButton;

namespace {

constexpr const char* kWindow = kCalibration;
constexpr double kLowestStart = 300000; // Hz
constexpr double kHighest = 6020000000; // Hz
constexpr double kMinStepHz = 100;      // smallest step without a question

// Time-domain counts whose start times the count would pass the highest
// frequency: fixed start (= step) and stop, Hz.
struct TdPlan {
    int points;
    double step, stop;
};
constexpr TdPlan kTdPlans[] = {{512, 11718750, 6000000000},
                               {1024, 5859370, 5999994880},
                               {2048, 2929680, 5999984640},
                               {4096, 1464840, 5999984640}};

bool IsTdCount(int n) {
    return n == 512 || n == 1024 || n == 2048 || n == 4096;
}

CalibrationWindowState& Win(Session& s) {
    return s.windows.Calibration;
}

std::optional<CalType> Type(const Session& s) {
    return SelectedCalType(s);
}
bool IsType(const Session& s, CalType t) {
    return Type(s) == t;
}

double Round10(double f) {
    return std::floor(f / 10 + 0.5) * 10;
}

void Info(Session& s, const std::string& text, const std::string& caption, MsgIcon icon) {
    s.host.MsgBox(text, caption, MsgButtons::OK, icon);
}

// Plan texts in the formats of the unit options and of Check1.
void ShowPlanTexts(Session& s) {
    CalibrationWindowState& w = Win(s);
    const SweepPlan& p = s.sweepPlan;
    const double unit = p.FreqUnit;
    const char* pattern = unit == 1e3 ? "#######.0" : "###0.0000";
    const char* stepPattern = unit == 1e3 ? "#######0.0" : "###0.0000";
    const bool centre = w.Check[CentreSpanCheck] == 1;
    w.Text[StartBox] = Format((centre ? p.CentreFreq : p.StartFreq) / unit, pattern);
    w.Text[StopBox] = Format((centre ? p.SpanFreq : p.StopFreq) / unit, pattern);
    w.Text[StepBox] = Format(p.StepFreq / unit, stepPattern);
}

void DefaultCaptions(CalibrationWindowState& w) {
    w.M_Cal.Caption = "Load";
    w.S_Cal.Caption = "Short";
    w.O_Cal.Caption = "Open";
    w.Iso_Cal.Caption = "Isolation";
    w.Thru_Cal.Caption = "Through";
}

void ClearDone(CalibrationStore& st) {
    st.LoadDone = st.ShortDone = st.OpenDone = st.IsoDone = st.ThruDone = false;
}

void ShortOpenCaptions(CalibrationWindowState& w) {
    w.ShortCal[1].Caption = "Port 1 Short, Port 2 Open";
    w.ShortCal[2].Caption = "Port 1 Open, Port 2 Short";
}

// The enabled states and captions of a type (shared by SetCalButtons and
// ResetCalStepButtons); `reset` is the latter, which ticks "Enhanced
// isolation" for S11+S21 and writes the thru window's caption.
void ButtonsForType(Session& s, bool reset) {
    CalibrationWindowState& w = Win(s);
    CalibrationStore& st = s.calStore;
    const std::optional<CalType> t = Type(s);
    if (!t) return;
    auto on = [&](bool iso, bool thru, bool loadShort, bool open) {
        w.IsoCalEnabled = iso;
        w.Thru_Cal.Enabled = thru;
        w.M_Cal.Enabled = w.S_Cal.Enabled = loadShort;
        w.O_Cal.Enabled = open;
    };
    switch (*t) {
    case CalType::OneKit:
    case CalType::UnknownThru:
        on(w.Check[EnhancedIsoCheck] != 1, true, true, false);
        w.Check3Enabled = true;
        w.Text5Enabled = false;
        w.S_Cal.Caption = "Short/Open";
        w.Thru_Cal.Caption = "Through";
        if (reset && *t == CalType::UnknownThru) w.ThruCalMeasure.Caption = "Measure";
        ShortOpenCaptions(w);
        st.ZoWarningDue = true;
        return; // the done flags are kept
    case CalType::Insertable:
        on(true, true, true, true);
        w.Check3Enabled = true;
        w.Text5Enabled = true;
        break;
    case CalType::S11:
        on(false, false, true, true);
        w.Check[EnhancedIsoCheck] = 0;
        w.Check3Enabled = false;
        w.Text5Enabled = false;
        break;
    case CalType::S21:
        on(true, true, false, false);
        w.Check[EnhancedIsoCheck] = 0;
        w.Check3Enabled = false;
        w.Text5Enabled = false;
        break;
    case CalType::S11S21:
        on(false, true, true, true);
        if (reset) {
            w.Check[EnhancedIsoCheck] = 1;
            w.Check3Enabled = false;
        } else {
            w.Check3Enabled = true;
        }
        w.Text5Enabled = false;
        break;
    }
    DefaultCaptions(w);
    ClearDone(st);
    st.ZoWarningDue = true;
}

void PointsFromList(Session& s) {
    const int i = Win(s).PntsCombo;
    if (i >= 0 && i < int(kSweepPoints.size())) s.sweepPlan.NumPoints = kSweepPoints[i];
}

bool CalInForce(const Session& s) {
    const CalibrationState& c = s.calibration;
    return c.Cal12Term || c.CalS21 || c.CalS11 || c.CalS11S21;
}

} // namespace

std::string SweepPointsEntry(int index) {
    const int n = kSweepPoints[std::size_t(index)];
    return std::to_string(n) + (IsTdCount(n) ? " (TD)" : "");
}

int SweepPointsIndex(int points) {
    for (std::size_t i = 0; i < kSweepPoints.size(); ++i)
        if (kSweepPoints[i] == points) return int(i);
    return -1;
}

// ---- Load, options and check boxes ------------------------------------------

void CalibrationLoad(Session& s) {
    CalibrationWindowState& w = Win(s);
    CalibrationStore& st = s.calStore;
    const SweepPlan& p = s.sweepPlan;
    const CalibrationState& cal = s.calibration;
    w.Loaded = true;
    w.BandwidthHintShown = false;
    st.AbortCalRequested = st.CalStepActive = false;
    w.PntsCombo = p.NumPoints == 0 ? 1 : SweepPointsIndex(p.NumPoints);
    // Interim texts: whatever the file reader or the plan Apply wrote stands.
    if (w.Text[StartBox].empty()) {
        if (p.StartFreq != 0) {
            w.Text[StartBox] = Format(p.StartFreq / 1e6, "###0.000");
            w.Text[StopBox] = Format(p.StopFreq / 1e6, "###0.000");
            w.Text[StepBox] = Format(p.StepFreq / 1e6, "##0.000");
        } else {
            w.Text[StartBox] = Format(0.3, "###0.000");
            w.Text[StopBox] = Format(8000.0, "###0.000");
            w.Text[StepBox] = Format(29.97, "##0.000");
        }
    }
    if (w.Text[LevelBox].empty()) w.Text[LevelBox] = "0.0";
    if (w.Text[DwellBox].empty()) w.Text[DwellBox] = "10";
    int option = 0;
    const std::optional<CalMeasMode> mode = CalMeasModeOf(cal.MeasMode);
    if (mode == CalMeasMode::Both) option = CalTypeOption(CalType::S11S21);
    if (mode == CalMeasMode::S21) option = CalTypeOption(CalType::S21);
    if (mode == CalMeasMode::S11) option = CalTypeOption(CalType::S11);
    if (mode == CalMeasMode::All || mode == CalMeasMode::Alln)
        option = CalTypeOption(CalType::Insertable);
    if (cal.CalS21) option = CalTypeOption(CalType::S21);
    if (cal.CalS11) option = CalTypeOption(CalType::S11);
    if (cal.CalS11S21) option = CalTypeOption(CalType::S11S21);
    // A two-port calibration selects its own type: the unknown thru by its
    // flag, the one-kit type by its measurement mode "Alln".
    if (cal.Cal12Term)
        option = CalTypeOption(cal.CalUnknownThru          ? CalType::UnknownThru
                               : mode == CalMeasMode::Alln ? CalType::OneKit
                                                           : CalType::Insertable);
    if (option != 0) CalTypeClick(s, option);
    DefaultCaptions(w);
    if (IsType(s, CalType::S11)) {
        w.Thru_Cal.Enabled = false;
        w.IsoCalEnabled = false;
    }
    if (IsType(s, CalType::Insertable)) {
        w.Thru_Cal.Enabled = true;
        w.IsoCalEnabled = false;
    }
    ClearDone(st);
    Check2Click(s, p.CWMode ? 1 : 0);
    if (p.CWMode) w.Text[DwellBox] = GeneralNumber(p.CWTime);
    if (s.sweepControl.AverageChangePending) {
        s.sweepPlan.AverageCount = s.sweepPlan.AverageRequest;
        ResetAveraging(s);
    }
    w.Text[Port1KitBox] = s.calKit.Port[1].KitName;
    w.Text[Port2KitBox] = s.calKit.Port[2].KitName;
    st.ZoWarningDue = true;
    w.IsoMethodChoice = 0;
}

void EnsureCalibrationLoaded(Session& s) {
    if (!Win(s).Loaded) CalibrationLoad(s);
}

void UnitOptionClick(Session& s, int option) {
    Win(s).UnitOption = option;
    s.sweepPlan.FreqUnit = option == KHzOption ? 1e3 : option == GHzOption ? 1e9 : 1e6;
    ShowPlanTexts(s);
}

void CalTypeClick(Session& s, int option) {
    s.host.DoEvents();
    if (option == CalTypeOption(CalType::OneKit) && !s.calKit.ThruDataOn) {
        s.host.MsgBox(kNoThruDataText, kWindow, MsgButtons::OK, MsgIcon::Exclamation);
        option = CalTypeOption(CalType::Insertable);
    }
    Win(s).CalTypeOption = option;
    ResetCalStepButtons(s);
}

void Check1Click(Session& s, int value) {
    CalibrationWindowState& w = Win(s);
    w.Check[CentreSpanCheck] = value;
    w.Label1 = value == 1 ? "Centre" : "Start";
    w.Label2 = value == 1 ? "Span" : "Stop";
    ShowPlanTexts(s);
}

void Check2Click(Session& s, int value) {
    CalibrationWindowState& w = Win(s);
    w.Check[CWModeCheck] = value;
    w.Text7Enabled = value == 1;
    if (w.CWWarningArmed && CalInForce(s)) {
        const bool cw = s.sweepPlan.CWMode;
        if (value == 1 && !cw)
            s.host.MsgBox("Warning: Selecting CW mode will delete existing calibration");
        else if (value != 1 && cw)
            s.host.MsgBox("Warning: De-selecting CW mode will delete existing calibration");
    }
    w.CWWarningArmed = true;
}

void Check3Click(Session& s, int value) {
    CalibrationWindowState& w = Win(s);
    w.Check[EnhancedIsoCheck] = value;
    if (value == 1) {
        if (IsType(s, CalType::OneKit) || IsType(s, CalType::UnknownThru)) w.IsoCalEnabled = false;
    } else if (!IsType(s, CalType::S11)) {
        w.IsoCalEnabled = true;
    }
}

// ---- Button tables and small operations ---------------------------------------

void ResetCalStepButtons(Session& s) {
    CalibrationWindowState& w = Win(s);
    for (StepButton* b : {&w.Thru_Cal, &w.M_Cal, &w.S_Cal, &w.O_Cal, &w.Iso_Cal, &w.ShortCal[1],
                          &w.ShortCal[2], &w.MatchCal[1], &w.MatchCal[2], &w.ThruCalMeasure})
        b->Highlighted = false;
    w.MatchCal[1].Caption = "Port 1 Load, Port 2 Short";
    w.MatchCal[2].Caption = "Port 1 Short, Port 2 Load";
    ButtonsForType(s, true);
}

void SetCalButtons(Session& s) {
    ButtonsForType(s, false);
}

void UpdateCalFreqParameters(Session& s) {
    CalibrationWindowState& w = Win(s);
    const SweepPlan& p = s.sweepPlan;
    const int entry = SweepPointsIndex(p.NumPoints);
    if (entry >= 0) w.PntsCombo = entry;
    const char *pattern = nullptr, *stepPattern = nullptr;
    if (p.FreqUnit == 1e9 || p.FreqUnit == 1e6) {
        w.UnitOption = p.FreqUnit == 1e9 ? GHzOption : MHzOption;
        pattern = stepPattern = "###0.00000";
    } else if (p.FreqUnit == 1e3) {
        w.UnitOption = KHzOption;
        pattern = "#######.00";
        stepPattern = "#######0.00";
    }
    if (pattern) {
        w.Text[StartBox] = Format(p.StartFreq / p.FreqUnit, pattern);
        w.Text[StopBox] = Format(p.StopFreq / p.FreqUnit, pattern);
        w.Text[StepBox] = Format(p.StepFreq / p.FreqUnit, stepPattern);
    }
    w.Check[CentreSpanCheck] = 0;
    w.Label1 = "Start";
    w.Label2 = "Stop";
}

void DelCal(Session& s) {
    CalibrationState& c = s.calibration;
    c.Cal12Term = c.CalS21 = c.CalS11 = c.CalS11S21 = false;
    s.host.SetStatusPanel(3, "UnCal");
}

bool TestAbortCal(const Session& s) {
    return s.calStore.AbortCalRequested;
}

void CloseCalibration(Session& s) {
    s.form1.ButtonHighlighted["SetCal"] = false;
    s.host.HideWindow(kWindow);
    if (s.calStore.CalibrationClosed) s.calStore.CalibrationClosed();
}

// ---- Plan Apply ----------------------------------------------------------------

namespace {

// The point count against the time-domain displays, checked first so that a
// refused count leaves the calibration in force as it was. Answers whether it
// was refused (the count is then the one in force before).
bool TimeDomainRefusesCount(Session& s) {
    SweepPlan& p = s.sweepPlan;
    p.FreqUnit = Win(s).UnitOption == KHzOption ? 1e3 : Win(s).UnitOption == GHzOption ? 1e9 : 1e6;
    const int keptPoints = p.NumPoints;
    PointsFromList(s);
    for (int ch = 1; ch <= 4; ++ch) {
        if (TraceFormatOf(s.display.Channel[ch].Format) != TraceFormatKind::Td) continue;
        std::string refusal;
        if (!IsTdCount(p.NumPoints))
            refusal = "Invalid number of sweep points for display #" + std::to_string(ch) +
                      ". Use even number when a graph is set to time domain or change display "
                      "type.";
        else if (p.NumPoints > keptPoints)
            refusal = "Interpolating from a TD calibration (even number of sweep points) to "
                      "another with a higher number of points is not supported.";
        if (!refusal.empty()) {
            s.host.MsgBox(refusal);
            p.NumPoints = keptPoints;
            return true;
        }
    }
    return false;
}

// A calibration in force is kept (to be interpolated onto the new plan) when
// the user says so and the CW mode stays as it was; otherwise it is dropped.
void KeepOrDropCalibration(Session& s) {
    CalibrationState& cal = s.calibration;
    CalibrationWindowState& w = Win(s);
    cal.CalInterpolated = false;
    if (!CalInForce(s)) return;
    const bool cwUnchanged = (w.Check[CWModeCheck] == 1) == s.sweepPlan.CWMode;
    if (cwUnchanged && s.host.MsgBox("Keep existing Cal (interpolate new points)?", "Test Signals",
                                     MsgButtons::YesNo, MsgIcon::None) == MsgResult::Yes) {
        cal.CalInterpolated = true;
        return;
    }
    s.sweepControl.SweepRunning = false;
    DelCal(s);
    if (cwUnchanged && !w.BandwidthHintShown) {
        Info(s,
             "The bandwidth setting during calibration determines the ultimate "
             "measurement dynamic range. Use the lowest setting you are likely to need. "
             "Click on enhancement to set the bandwith.",
             "", MsgIcon::Information);
        w.BandwidthHintShown = true;
    }
}

struct FreqRange {
    double start = 0, stop = 0; // Hz
};

// The start and stop (Hz) of the entries, centre and span or start and stop,
// held within what the instrument sweeps, with a warning for each change.
FreqRange ClampedFrequencies(Session& s) {
    CalibrationWindowState& w = Win(s);
    SweepPlan& p = s.sweepPlan;
    const char* kCaption = "Sweep Freq Set";
    auto warn = [&](const char* text) { Info(s, text, kCaption, MsgIcon::Exclamation); };
    double start = 0, stop = 0;
    if (w.Check[CentreSpanCheck] == 1) {
        auto roundCs = [](double f) { return f > 125e6 ? Round10(f) : std::floor(f + 0.5); };
        p.CentreFreq = roundCs(Val(w.Text[StartBox]) * p.FreqUnit);
        p.SpanFreq = roundCs(Val(w.Text[StopBox]) * p.FreqUnit);
        start = p.CentreFreq - p.SpanFreq / 2;
        stop = start + p.SpanFreq;
        if (start < kLowestStart) {
            warn("Resulting start Freq < 300KHz");
            start = kLowestStart;
        }
        if (start > kHighest) {
            warn("Resulting start Freq > max allowed.");
            start = kHighest;
        }
        if (stop > kHighest) {
            warn("Resulting stop Freq > max allowed");
            stop = kHighest;
        }
        if (start >= stop) {
            warn("Stop frequency must be greater than start frequency");
            stop = kHighest;
        }
    } else {
        start = Round10(Val(w.Text[StartBox]) * p.FreqUnit);
        if (start < kLowestStart) {
            // The instrument starts at 300 kHz: that is the lowest start.
            warn("Start Freq < 300KHz");
            start = kLowestStart;
        }
        if (start > kHighest) {
            warn("Start Freq > max allowed");
            start = kHighest;
        }
        stop = Round10(Val(w.Text[StopBox]) * p.FreqUnit);
        if (stop <= start) {
            warn("Stop Frequency equal or less thant the Start Frequency");
            start = 6019000000;
            stop = kHighest;
        }
        if (stop > kHighest) {
            warn("Stop Freq > max allowed");
            stop = kHighest;
        }
    }
    return {start, stop};
}

// A step under 100 Hz widens the span or takes fewer points, as the user
// chooses; then the plan's start, step, stop, span and centre, shown in the
// plan boxes. Answers the point count of the plan.
int CheckStepAndSetPlan(Session& s, FreqRange range) {
    CalibrationWindowState& w = Win(s);
    SweepPlan& p = s.sweepPlan;
    double start = range.start, stop = range.stop;
    int n = p.NumPoints;
    bool widen = false;
    const double roughStep = n > 1 ? (stop - start) / (n - 1) : 0;
    if (roughStep < kMinStepHz && !IsTdCount(n)) {
        widen = s.host.MsgBox("The freq step required is too small. Click YES to increase the span "
                              "or NO to reduce number of sweep points.",
                              "Test Signals", MsgButtons::YesNo, MsgIcon::None) == MsgResult::Yes;
        // A step of 0 Hz (start and stop both held at the top) cannot be
        // cured by fewer points: the span is widened instead.
        if (!widen && roughStep <= 0) widen = true;
        if (!widen) {
            const int k = int(std::floor(std::sqrt(kMinStepHz / roughStep) + 0.5));
            w.PntsCombo = std::max(0, w.PntsCombo - k);
        }
    }
    PointsFromList(s);
    n = p.NumPoints;
    if (widen) {
        const double middle = (stop + start) / 2;
        start = RoundHalfEven((middle - std::floor(n / 2.0) * kMinStepHz) / 100) * 100;
        if (start < kLowestStart) start = kLowestStart;
        stop = start + n * kMinStepHz;
        if (stop > kHighest) {
            stop = kHighest;
            start = kHighest - n * kMinStepHz;
        }
    }
    double step;
    if (IsTdCount(n)) {
        step = start;
        if (start * n > kHighest)
            for (const TdPlan& t : kTdPlans)
                if (t.points == n) start = step = t.step;
    } else {
        step = n > 1 ? Round10((stop - start) / (n - 1)) : 0;
    }
    p.StartFreq = start;
    p.StepFreq = step;
    p.StopFreq = (n - 1) * step + start;
    p.SpanFreq = (n - 1) * step;
    p.CentreFreq = std::floor(n / 2.0 - 0.5) * step + start;
    const bool centre = w.Check[CentreSpanCheck] == 1;
    const char *pattern = "###0.00000", *stepPattern = "###0.00000";
    if (p.FreqUnit == 1e3) {
        pattern = "#######.00";
        stepPattern = "#######0.00";
    } else if (p.FreqUnit == 1e6 && centre) {
        pattern = stepPattern = "###0.0000";
    }
    w.Text[StartBox] = Format((centre ? p.CentreFreq : p.StartFreq) / p.FreqUnit, pattern);
    w.Text[StopBox] = Format((centre ? p.SpanFreq : p.StopFreq) / p.FreqUnit, pattern);
    w.Text[StepBox] = Format(p.StepFreq / p.FreqUnit, stepPattern);
    return n;
}

// What was shown or tested on the old plan's points starts again: the step
// buttons, the stored memory, the trace hold and the limit tests.
void ResetDisplaysAndLimits(Session& s) {
    DefaultCaptions(Win(s));
    ClearDone(s.calStore);
    ResetCalStepButtons(s);
    s.traces.MemoryStored = false;
    s.display.DisplayMode = "Data";
    if (s.calStore.UpdateDisplayButtons) s.calStore.UpdateDisplayButtons();
    for (int ch = 1; ch <= 4; ++ch)
        s.display.Channel[ch].MemValid = false;
    // The memory dialog's trace hold back to "Off": a held trace of the old
    // plan would be compared point by point with the new one.
    s.display.Holdoff = true;
    s.display.Holdmax = s.display.Holdmin = false;
    // The sweeps stop testing limits and the four-segment editor's "Show
    // Limits" is cleared; the limit tables and each channel's own switch stay
    // for the user to show again.
    s.limits.LimitsOn = false;
    s.windows.LimitsSet.Check[LimitsSetState::ShowLimitsCheck] = 0;
}

// A kept calibration is interpolated onto the new plan when the plan lies
// within the calibrated span and differs from it; otherwise the calibration's
// own terms and plan come back.
void ReinterpolateCalibration(Session& s) {
    CalibrationState& cal = s.calibration;
    SweepPlan& p = s.sweepPlan;
    if (!cal.CalInterpolated) return;
    if (cal.BackupStart * 0.999 > p.StartFreq) {
        s.host.MsgBox("Start frequency outside existing calibration span. Calibration values "
                      "will be restored");
        cal.CalInterpolated = false;
        RestoreTerms(s);
    } else if (p.StopFreq > cal.BackupStop * 1.001) {
        // The same 0.1 % margin on both sides of the calibrated span.
        s.host.MsgBox("Stop frequency outside existing calibration span. Calibration values "
                      "will be restored");
        cal.CalInterpolated = false;
        RestoreTerms(s);
    } else if (cal.BackupPoints != p.NumPoints || cal.BackupStart != p.StartFreq ||
               cal.BackupStop != p.StopFreq) {
        AllNewTerms(s);
    } else {
        cal.CalInterpolated = false;
        RestoreTerms(s);
    }
    if (!cal.CalInterpolated) {
        // The plan is the calibration's own again, shown in MHz.
        CalibrationWindowState& w = Win(s);
        p.FreqUnit = 1e6;
        p.SpanFreq = p.StopFreq - p.StartFreq;
        p.CentreFreq = p.StartFreq + p.SpanFreq / 2;
        UpdateCalFreqParameters(s);
        w.Text[StartBox] = Format(p.StartFreq / 1e6, "###0.0000");
        w.Text[StopBox] = Format(p.StopFreq / 1e6, "###0.0000");
        w.Text[StepBox] = Format(p.StepFreq / 1e6, "###0.0000");
    }
}

// The digits after the decimal point of a number's text; -1 for no text.
int DecimalsShown(const std::string& text) {
    if (text.empty()) return -1;
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return 0;
    int digits = 0;
    for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++digits;
    return digits;
}

// The plan in force shown again (UpdateCalFreqParameters), its start, stop
// and step in as many decimals as the window showed them in: the step box,
// which the user cannot edit, still has them, as the start and stop had
// before the user typed over them.
void ShowPlanInForceAsShown(Session& s) {
    CalibrationWindowState& w = Win(s);
    const int decimals = DecimalsShown(w.Text[StepBox]);
    UpdateCalFreqParameters(s);
    const SweepPlan& p = s.sweepPlan;
    if (decimals < 0 || (p.FreqUnit != 1e9 && p.FreqUnit != 1e6 && p.FreqUnit != 1e3)) return;
    const std::string pattern = "###0" + (decimals > 0 ? "." + std::string(decimals, '0') : "");
    w.Text[StartBox] = Format(p.StartFreq / p.FreqUnit, pattern);
    w.Text[StopBox] = Format(p.StopFreq / p.FreqUnit, pattern);
    w.Text[StepBox] = Format(p.StepFreq / p.FreqUnit, pattern);
}

// The CW mode and dwell, the level above 4 GHz and the time-domain span,
// then the plan to the instrument and the status bar. `n` is the point count
// the plan was laid out for.
void UploadPlan(Session& s, int n) {
    CalibrationWindowState& w = Win(s);
    SweepPlan& p = s.sweepPlan;
    Host& host = s.host;
    if (w.Check[CWModeCheck] == 1) {
        const double dwell = std::clamp(RoundHalfEven(Val(w.Text[DwellBox]), 1), 0.5, 65.0);
        SetCWMode(s, true, float(dwell));
        w.Text[DwellBox] = GeneralNumber(dwell);
        s.windows.EnhancePara.Text[EnhanceParaState::CWDwellBox] = w.Text[DwellBox];
    } else {
        SetCWMode(s, false, 10);
    }
    if (p.CWMode)
        host.SetStatusPanel(6, " CW");
    else if (p.StepFreq > 100000)
        host.SetStatusPanel(6, Format(p.StepFreq / 1e6, "###0.0000") + " MHz");
    else
        host.SetStatusPanel(6, Format(p.StepFreq / 1e3, "###0.0000") + " kHz");

    if (p.Port1Level > 3 && p.StartFreq > 4e9) p.Port1Level = 3;
    if (p.Port1Level > 3 && p.StopFreq > 4e9)
        host.MsgBox("Note! above 4GHz a test level of +3dBm will be used.");

    if (IsTdCount(n)) {
        TimeDomainSettings& t = s.timeDomain;
        t.TdStart = -5;
        t.TdStop = 50;
        const double span = p.StopFreq - p.StartFreq;
        if (span > 0) t.TdSpan = (n - 1) / span / 1e-9;
        if (p.StartFreq > 0) t.TdStep = 1e9 / (2.0 * n * p.StartFreq);
        s.windows.TDR_Opts.Text[TdrOptsState::T1Box] = Format(t.TdStart, "0.00");
        s.windows.TDR_Opts.Text[TdrOptsState::T2Box] = Format(t.TdStop, "0.00");
    }

    host.SetTimerEnabled(TimerId::Timer1, false);
    // A plan the instrument did not take is not loaded: the steps refuse
    // until one is.
    p.SweepLoaded = LoadFreqSweep(s);
    ParkSource(s);
    host.SetTimerEnabled(TimerId::Timer1, true);
    SetBandwidth(s);
    host.RedrawGraphs();

    s.windows.EnhancePara.Text[EnhanceParaState::LevelBox] = Format(p.Port1Level, "#0.0");
    w.Text[LevelBox] = s.windows.EnhancePara.Text[EnhanceParaState::LevelBox];
    host.SetStatusPanel(4, "P1 Level: " + Format(p.Port1Level, "#0.0") + "dBm");
    host.SetStatusPanel(7, "Pts: " + std::to_string(p.NumPoints));
}

} // namespace

void PlanApplyClick(Session& s) {
    SweepPlan& p = s.sweepPlan;
    if (s.usbLink.DemoModeOn) {
        s.host.MsgBox("This function is not available in demo mode. Using default sweep plan.");
        ShowPlanInForceAsShown(s);
        return;
    }
    if (TimeDomainRefusesCount(s)) return;
    KeepOrDropCalibration(s);
    p.Port1Level = std::clamp(RoundHalfEven(Val(Win(s).Text[LevelBox]), 1), -20.0, 6.0);
    const FreqRange range = ClampedFrequencies(s);
    const int n = CheckStepAndSetPlan(s, range);
    ResetDisplaysAndLimits(s);
    ReinterpolateCalibration(s);
    UploadPlan(s, n);
}

// ---- Step buttons --------------------------------------------------------------

namespace {

struct StepInfo {
    StepButton CalibrationWindowState::* button;
    const char* caption; // of the refusals
    const char* done;    // the done caption
    bool CalibrationStore::* flag;
};

StepInfo InfoOf(CalStep step) {
    switch (step) {
    case CalStep::Load:
        return {&CalibrationWindowState::M_Cal, "Load Cal", "Load *", &CalibrationStore::LoadDone};
    case CalStep::Short:
        return {&CalibrationWindowState::S_Cal, "Short Cal", "Short *",
                &CalibrationStore::ShortDone};
    case CalStep::Open:
        return {&CalibrationWindowState::O_Cal, "Open Cal", "Open *", &CalibrationStore::OpenDone};
    case CalStep::Isolation:
        return {&CalibrationWindowState::Iso_Cal, "Isolation Cal", "Isolation *",
                &CalibrationStore::IsoDone};
    case CalStep::Through:
        break;
    }
    return {&CalibrationWindowState::Thru_Cal, "Through Cal", "Through *",
            &CalibrationStore::ThruDone};
}

bool Marked(const StepButton& b) {
    return b.Caption.size() >= 2 && b.Caption.compare(b.Caption.size() - 2, 2, " *") == 0;
}

void ShowStepWindow(Session& s, const char* name) {
    if (s.calStore.ShowModal) s.calStore.ShowModal(name);
}

// Runs the measurement of a step; answers false when the type has no
// measurement for it.
bool Dispatch(Session& s, CalStep step, CalType t) {
    CalibrationStore& st = s.calStore;
    CalibrationWindowState& w = Win(s);
    auto window = [&](const char* name, std::array<StepButton, 3>& buttons) {
        ShowStepWindow(s, name);
        st.AbortCalRequested = !(Marked(buttons[1]) && Marked(buttons[2]));
    };
    switch (step) {
    case CalStep::Load:
        switch (t) {
        case CalType::S11:
            Load_CalS11(s);
            return true;
        case CalType::S11S21:
            Load_CalS11S21(s);
            return true;
        case CalType::Insertable:
            Load_CalIns(s);
            return true;
        case CalType::OneKit:
        case CalType::UnknownThru:
            window(kMatchCal, w.MatchCal);
            return true;
        case CalType::S21:
            return false;
        }
        break;
    case CalStep::Short:
        switch (t) {
        case CalType::S11:
            Short_Cal(s);
            return true;
        case CalType::S11S21:
            Short_Cal3(s);
            return true;
        case CalType::Insertable:
            Short_Cal2(s);
            return true;
        case CalType::OneKit:
        case CalType::UnknownThru:
            window(kShortCal, w.ShortCal);
            return true;
        case CalType::S21:
            return false;
        }
        break;
    case CalStep::Open:
        switch (t) {
        case CalType::S11:
            Open_CalS11(s);
            return true;
        case CalType::S11S21:
            Open_CalS11S21(s);
            return true;
        case CalType::Insertable:
            Open_CalIns(s);
            return true;
        case CalType::OneKit:
            window(kOpenCal, w.OpenCal);
            return true;
        case CalType::S21:
        case CalType::UnknownThru:
            return false;
        }
        break;
    case CalStep::Isolation:
        switch (t) {
        case CalType::S21:
            IsoCalS21(s);
            return true;
        case CalType::S11S21:
            IsoCalS11S21(s);
            return true;
        case CalType::Insertable:
        case CalType::OneKit:
        case CalType::UnknownThru:
            IsoCal2Port(s);
            return true;
        case CalType::S11:
            return false;
        }
        break;
    case CalStep::Through:
        switch (t) {
        case CalType::Insertable:
            ThruCalIns(s);
            return true;
        case CalType::S21:
            ThruCalS21(s);
            return true;
        case CalType::S11S21:
            ThruCalS11S21(s);
            return true;
        case CalType::OneKit:
            ThruCal4(s);
            return true;
        case CalType::UnknownThru:
            ShowStepWindow(s, kThruCalForm);
            st.AbortCalRequested = w.ThruCalMeasure.Caption != "Measure *";
            return true;
        case CalType::S11:
            return false;
        }
        break;
    }
    return false;
}

void MarkDone(Session& s, CalStep step, CalType t) {
    CalibrationStore& st = s.calStore;
    const StepInfo info = InfoOf(step);
    StepButton& b = Win(s).*info.button;
    const bool pairType = t == CalType::OneKit || t == CalType::UnknownThru;
    b.Caption = step == CalStep::Short && pairType ? "Short/Open *" : info.done;
    b.Highlighted = true;
    st.*info.flag = true;
    if (step == CalStep::Load && t == CalType::S11S21) st.IsoDone = true;
    if (step == CalStep::Short && pairType) st.OpenDone = true;
}

void ClearDoneOf(Session& s, CalStep step, CalType t) {
    CalibrationStore& st = s.calStore;
    st.*InfoOf(step).flag = false;
    if (step == CalStep::Load && t == CalType::S11S21) st.IsoDone = false;
    if (step == CalStep::Short && (t == CalType::OneKit || t == CalType::UnknownThru))
        st.OpenDone = false;
}

} // namespace

void StepClick(Session& s, CalStep step) {
    CalibrationStore& st = s.calStore;
    CalibrationWindowState& w = Win(s);
    Host& host = s.host;
    const std::optional<CalType> type = Type(s);
    if (!type) return;
    const StepInfo info = InfoOf(step);
    if (s.usbLink.DemoModeOn) {
        for (int v = 1; v <= 100; ++v) {
            Win(s).ProgressBar1 = v;
            host.SetProgress(kWindow, v, 100);
            Delay(s.clock, 5);
        }
        const bool pairType = *type == CalType::OneKit || *type == CalType::UnknownThru;
        (w.*info.button).Caption = step == CalStep::Short && pairType ? "Short/Open *" : info.done;
        return;
    }
    if (st.CalStepActive) return;
    if (!s.sweepPlan.SweepLoaded) {
        Info(s, "Set Freq Sweep First", info.caption, MsgIcon::Exclamation);
        return;
    }
    if (s.sweepPlan.InstrumentTriggerMode != kTriggerFree) {
        Info(s, "Set Trigger to Free Run First", info.caption, MsgIcon::Exclamation);
        return;
    }
    if (st.ZoWarningDue && s.zo.SysZo != 50) {
        Info(s, "System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen.",
             kWindow, MsgIcon::Information);
        st.ZoWarningDue = false;
    }
    w.App_Cal = "Abort Cal";
    st.CalStepActive = true;
    st.AbortCalRequested = false;
    if (st.StepStateChanged) st.StepStateChanged();
    host.SetTimerEnabled(TimerId::Timer1, false);
    CWTimeForCal(s);

    // A type without a measurement for this button measures nothing and so
    // has nothing to mark done.
    const bool measured = Dispatch(s, step, *type);
    if (st.AbortCalRequested || !measured) {
        Win(s).ProgressBar1 = 0;
        host.SetProgress(kWindow, 0, 100);
        // An abandoned step leaves no done flag from an earlier measurement
        // behind: part of the standard (a pair) may have been measured anew.
        if (measured) ClearDoneOf(s, step, *type);
    } else {
        MarkDone(s, step, *type);
    }

    w.App_Cal = "Apply Cal";
    st.AbortCalRequested = false;
    st.CalStepActive = false;
    CWTimeRestore(s);
    host.SetTimerEnabled(TimerId::Timer1, true);
    if (st.StepStateChanged) st.StepStateChanged();
}

// ---- Step windows --------------------------------------------------------------

namespace {

void PairClick(Session& s, std::array<StepButton, 3>& buttons, int button,
               const std::function<void(bool)>& measure) {
    StepButton& b = buttons[std::size_t(button)];
    b.Enabled = false;
    measure(button == 1);
    // Marked only when the measurement finished: a half-measured pair must
    // not let the step count as done.
    if (!TestAbortCal(s)) {
        if (!Marked(b)) b.Caption += " *";
        b.Highlighted = true;
    }
    b.Enabled = true;
}

bool PairClose(Session& s, const std::array<StepButton, 3>& buttons, const char* question,
               const char* caption) {
    if (Marked(buttons[1]) && Marked(buttons[2])) return true;
    return s.host.MsgBox(question, caption, MsgButtons::YesNo, MsgIcon::None) == MsgResult::Yes;
}

bool OneKit(const Session& s) {
    return IsType(s, CalType::OneKit);
}

} // namespace

void MatchCalClick(Session& s, int button) {
    PairClick(s, Win(s).MatchCal, button, [&s](bool first) {
        if (OneKit(s))
            Match_Cal4(s, first);
        else
            Match_Cal5(s, first);
    });
}

bool MatchCalClose(Session& s) {
    return PairClose(s, Win(s).MatchCal, "Match load cal not complete. Exit anyway?", "Match Cal");
}

void ShortCalClick(Session& s, int button) {
    PairClick(s, Win(s).ShortCal, button, [&s](bool first) {
        if (OneKit(s))
            ShortOpen_Cal(s, first);
        else
            ShortOpen_Cal2(s, first);
    });
}

bool ShortCalClose(Session& s) {
    return PairClose(s, Win(s).ShortCal, "Open/Short cal not complete. Exit anyway?",
                     "Open/Short Cal");
}

void OpenCalClick(Session& s, int button) {
    PairClick(s, Win(s).OpenCal, button, [&s](bool first) { Open_Cal4(s, first); });
}

bool OpenCalClose(Session& s) {
    return PairClose(s, Win(s).OpenCal, "Open cal not complete. Exit anyway?", "Open Cal");
}

void ThruCalFormMeasure(Session& s) {
    CalibrationStore& st = s.calStore;
    st.ThruMeasured = false;
    ThruCal5(s);
    if (st.ThruMeasured) {
        StepButton& b = Win(s).ThruCalMeasure;
        b.Caption = "Measure *";
        b.Highlighted = true;
    }
}

} // namespace vesk
