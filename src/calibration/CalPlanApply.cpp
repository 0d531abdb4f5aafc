// "Apply" of the calibration window's plan: the count, the frequencies and
// the step checked, the calibration kept or dropped, the plan uploaded.

#include "calibration/CalWindow.h"

#include "calibration/ApplyCal.h"
#include "calibration/CalBackup.h"
#include "calibration/CalWindowParts.h"
#include "calibration/Standards.h"
#include "core/Bytes.h"
#include "core/CalibrationWindowNames.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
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

using namespace calwin;

namespace {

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

double Round10(double f) {
    return std::floor(f / 10 + 0.5) * 10;
}

void PointsFromList(Session& s) {
    const int i = Win(s).PntsCombo;
    if (i >= 0 && i < int(kSweepPoints.size())) s.sweepPlan.NumPoints = kSweepPoints[i];
}

} // namespace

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

} // namespace vesk
