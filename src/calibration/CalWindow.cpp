/*
 * Keeps the calibration window's controls in step with the sweep plan, the calibration record and
 * the chosen calibration type. CalibrationLoad fills the window once and picks a type option from
 * the calibration record. It passes that option through CalTypeClick, which goes through
 * ResetCalStepButtons to ButtonsForType to set which step buttons are enabled and what they read.
 * The unit option and the centre/span box both redraw the frequency texts from the sweep plan
 * through ShowPlanTexts. Each type change arms the store's ZoWarningDue and clears the done flags,
 * except for the one-kit and unknown-thru types, which keep them.
 */
#include "calibration/CalWindow.h"

#include "calibration/ApplyCal.h"
#include "calibration/CalBackup.h"
#include "calibration/CalWindowParts.h"
#include "calibration/CalibrationStore.h"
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

// Plan texts in the formats of the unit options and of Check1.
void ShowPlanTexts(Session& s) {
    // The kHz unit uses its own patterns; every other unit shares the four-decimal patterns.
    CalibrationWindowState& w = Win(s);
    const SweepPlan& p = s.sweepPlan;
    const double unit = p.FreqUnit;
    const char* pattern = unit == 1e3 ? "#######.0" : "###0.0000";
    const char* stepPattern = unit == 1e3 ? "#######0.0" : "###0.0000";
    // With the centre/span box ticked, the Start and Stop boxes show the centre and span
    // frequencies instead of the start and stop frequencies.
    const bool centre = w.Check[CentreSpanCheck] == 1;
    w.Text[StartBox] = Format((centre ? p.CentreFreq : p.StartFreq) / unit, pattern);
    w.Text[StopBox] = Format((centre ? p.SpanFreq : p.StopFreq) / unit, pattern);
    w.Text[StepBox] = Format(p.StepFreq / unit, stepPattern);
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
    // Load and Short always share one enabled state. Iso_Cal's enabled state is kept in
    // IsoCalEnabled rather than on the button.
    auto on = [&](bool iso, bool thru, bool loadShort, bool open) {
        w.IsoCalEnabled = iso;
        w.Thru_Cal.Enabled = thru;
        w.M_Cal.Enabled = w.S_Cal.Enabled = loadShort;
        w.O_Cal.Enabled = open;
    };
    switch (*t) {
    case CalType::OneKit:
    case CalType::UnknownThru:
        // Isolation is enabled only while enhanced isolation is unticked. Open stays disabled
        // because the Short/Open step measures both standards.
        on(w.Check[EnhancedIsoCheck] != 1, true, true, false);
        w.Check3Enabled = true;
        w.Text5Enabled = false;
        w.S_Cal.Caption = "Short/Open";
        w.Thru_Cal.Caption = "Through";
        if (reset && *t == CalType::UnknownThru) w.ThruCalMeasure.Caption = "Measure";
        ShortOpenCaptions(w);
        st.ZoWarningDue = true;
        // The early return skips DefaultCaptions and ClearDone, so the pair captions written above
        // and the done flags survive.
        return; // the done flags are kept
    case CalType::Insertable:
        on(true, true, true, true);
        w.Check3Enabled = true;
        w.Text5Enabled = true;
        break;
    case CalType::S11:
        on(false, false, true, true);
        // S11 and S21 untick enhanced isolation and disable its box.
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
        // A reset ticks enhanced isolation and locks the box. SetCalButtons leaves the tick as it
        // is and enables the box.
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

} // namespace

// The index is used unchecked, so it must lie within kSweepPoints. Counts that IsTdCount accepts
// get " (TD)" added.
std::string SweepPointsEntry(int index) {
    const int n = kSweepPoints[std::size_t(index)];
    return std::to_string(n) + (IsTdCount(n) ? " (TD)" : "");
}

// Linear search that returns -1 when the count is not in the table.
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
    // A count of zero selects entry 1. A nonzero count missing from the table gives -1.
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
    // Each later assignment overrides the earlier ones, so the order of precedence is Cal12Term,
    // then CalS11S21, CalS11, CalS21, and the measurement mode last. Option 0 means no type was
    // found, and CalTypeClick is skipped.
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
    // These run after CalTypeClick and override its result, for pair types too. For Insertable
    // this leaves isolation disabled even though ButtonsForType enabled it.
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
    // This first call also arms CWWarningArmed, so later ticks by the user can warn.
    Check2Click(s, p.CWMode ? 1 : 0);
    if (p.CWMode) w.Text[DwellBox] = GeneralNumber(p.CWTime);
    // An average count requested earlier takes effect only when the window loads.
    if (s.sweepControl.AverageChangePending) {
        s.sweepPlan.AverageCount = s.sweepPlan.AverageRequest;
        ResetAveraging(s);
    }
    w.Text[Port1KitBox] = s.calKit.Port[1].KitName;
    w.Text[Port2KitBox] = s.calKit.Port[2].KitName;
    st.ZoWarningDue = true;
    w.IsoMethodChoice = 0;
}

// The window loads only once; later openings only reset the progress bar.
void EnsureCalibrationLoaded(Session& s) {
    if (!Win(s).Loaded) CalibrationLoad(s);
}

void OpenCalibration(Session& s) {
    EnsureCalibrationLoaded(s);
    Win(s).ProgressBar1 = 0;
}

// Empty outside demo mode.
std::string DemoStepsNote(const Session& s) {
    if (!s.usbLink.DemoModeOn) return "";
    return "Demo mode: the standards are simulated. A step measures nothing, and the "
           "demonstration's calibration stays in force.";
}

void UnitOptionClick(Session& s, int option) {
    Win(s).UnitOption = option;
    // Any option other than kHz or GHz selects MHz (1e6).
    s.sweepPlan.FreqUnit = option == KHzOption ? 1e3 : option == GHzOption ? 1e9 : 1e6;
    ShowPlanTexts(s);
}

// DoEvents runs first so pending host events are handled. Choosing the one-kit type without kit
// thru data shows the message and falls back to Insertable.
void CalTypeClick(Session& s, int option) {
    s.host.DoEvents();
    if (option == CalTypeOption(CalType::OneKit) && !s.calKit.ThruDataOn) {
        s.host.MsgBox(std::string(kNoThruDataText) +
                          "\nChoose \"Non-insertable DUT (unknown thru cal)\", which needs no "
                          "characterised thru, or load a kit with one (Tools, \"Calibration "
                          "Kit\"). \"Insertable DUT(2 cal kits)\" is selected meanwhile.",
                      kWindow, MsgButtons::OK, MsgIcon::Exclamation);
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
    // Warns only once armed, only while a calibration is in force, and only when the tick differs
    // from the plan's CWMode. It only shows the message; nothing is deleted here.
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
    // Ticking disables isolation only for the pair types. Unticking enables it for every type
    // except S11.
    if (value == 1) {
        if (IsType(s, CalType::OneKit) || IsType(s, CalType::UnknownThru)) w.IsoCalEnabled = false;
    } else if (!IsType(s, CalType::S11)) {
        w.IsoCalEnabled = true;
    }
}

// ---- Button tables and small operations ---------------------------------------

void ResetCalStepButtons(Session& s) {
    CalibrationWindowState& w = Win(s);
    // Clears every step highlight and resets the match pair captions. The short pair captions are
    // rewritten only for pair types, through ShortOpenCaptions.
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

// A point count missing from the table leaves the combo as it is. Units other than 1e3, 1e6 and
// 1e9 leave the texts untouched, but the centre/span box is still unticked.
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

// Clears the four type flags. CalUnknownThru and the measurement mode are left as they are, and
// status panel 3 reads "UnCal".
void DelCal(Session& s) {
    CalibrationState& c = s.calibration;
    c.Cal12Term = c.CalS21 = c.CalS11 = c.CalS11S21 = false;
    s.host.SetStatusPanel(3, "UnCal");
}

bool TestAbortCal(const Session& s) {
    return s.calStore.AbortCalRequested;
}

// The main window's SetCal highlight is cleared before the window hides. The CalibrationClosed
// callback runs last, and only when it is set.
void CloseCalibration(Session& s) {
    s.form1.ButtonHighlighted["SetCal"] = false;
    s.host.HideWindow(kWindow);
    if (s.calStore.CalibrationClosed) s.calStore.CalibrationClosed();
}

} // namespace vesk
