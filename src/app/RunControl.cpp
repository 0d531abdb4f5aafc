/*
 * Handlers for the main window's front panel buttons and timers. Each one reads and writes the
 * session's records and asks AppServices to measure, redraw or talk to the instrument. Button
 * highlights are kept as flags by control name in form1.ButtonHighlighted and turned into colours
 * only when ButtonColour is asked. START runs the whole measuring loop inside its own call. Exit,
 * the close box and Re-Start only leave requests while that loop runs, and AfterLoopRequests
 * carries them out once it returns. Most timers only set a session flag or restore a panel.
 */
#include "app/RunControl.h"

#include "app/AppServices.h"
#include "app/ShutDown.h"

#include "core/DisplayChoices.h"
#include "core/NumberText.h"
#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/ColourSchemeState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Commands.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

namespace vesk {

// Average and Smooth are worked out from the sweep state. All other buttons use their stored flag.
std::int32_t ButtonColour(const Session& s, const char* button) {
    const std::string name = button;
    // Each lights only while it changes the trace: one average is the
    // sweep itself and a 0 % aperture smooths nothing.
    if (name == "AverButton")
        return !s.sweepControl.AverageOff && s.sweepPlan.AverageCount > 1
                   ? s.colourScheme.ColHighlight
                   : s.colourScheme.ColButton;
    if (name == "SmoothButton")
        return s.sweepPlan.SmoothingOn && s.sweepPlan.SmoothingPercent > 0
                   ? s.colourScheme.ColHighlight
                   : s.colourScheme.ColButton;
    // A name that was never set counts as not highlighted.
    auto it = s.form1.ButtonHighlighted.find(name);
    const bool highlighted = it != s.form1.ButtonHighlighted.end() && it->second;
    return highlighted ? s.colourScheme.ColHighlight : s.colourScheme.ColButton;
}

// Only the flag is stored. The colour is read from the current scheme each time, so a change of
// scheme recolours every button without touching these flags.
void SetButtonColour(Session& s, const char* button, bool highlighted) {
    s.form1.ButtonHighlighted[button] = highlighted;
}

// ---- START and STOP ------------------------------------------------------------

void StartMeasurement_Click(Session& s, AppServices& services) {
    SweepControl& sc = s.sweepControl;
    // Refused while a loop is active, so a second click made during DoEvents in the loop cannot
    // start another loop.
    if (!sc.SweepIdle || sc.SweepRunning) return;
    if (sc.SigGenActive) {
        sc.SigGenActive = false;
        s.host.SetTimerEnabled(TimerId::Timer1, true);
    }
    // While the sweep runs, Timer4 marks a redraw as due every 300 ms.
    s.host.SetTimerInterval(TimerId::Timer4, 300);
    s.host.SetTimerEnabled(TimerId::Timer4, true);
    const CalibrationState& c = s.calibration;
    // With no calibration nothing is measured. The signal generator has still been left and Timer4
    // is still enabled.
    if (!c.CalS11 && !c.CalS21 && !c.Cal12Term && !c.CalS11S21) {
        s.host.MsgBox("No Calibration", "Start Measurement", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // SweepIdle is cleared before measuring, so Exit, Re-Start and the close box, reached through
    // DoEvents, see the loop as active and leave requests instead.
    sc.SweepIdle = false;
    s.timeDomain.TdReady = true;
    s.form1.TriggerButtonsEnabled = false;
    SetButtonColour(s, "StartMeasurement", true);
    SetButtonColour(s, "StopMeasurement", false);
    // The first set flag picks the loop. For example, CalS11 with CalS11S21 measures S11 only. The
    // last branch runs only for Cal12Term.
    if (c.CalS11)
        services.MeasureS11();
    else if (c.CalS21)
        services.MeasureS21();
    else if (c.CalS11S21)
        services.MeasureS11S21();
    else
        services.MeasureAll();
    // The loop has ended: Exit, the close box or Re-Start asked during it
    // take effect now.
    AfterLoopRequests(s, services);
}

void StopMeasurement_Click(Session& s) {
    // Only asks the loop to end. SweepIdle is left for the loop itself to set when it returns.
    s.sweepControl.SweepRunning = false;
    s.form1.TriggerButtonsEnabled = true;
    if (!s.sweepControl.SweepIdle) s.host.HideWindow(kUpdatingWindow);
    SetButtonColour(s, "StartMeasurement", false);
    SetButtonColour(s, "StopMeasurement", true);
}

// ---- Trigger row -----------------------------------------------------------------

void TriggerModeButton_Click(Session& s, AppServices& services, std::int16_t mode) {
    // The trigger mode changes only between loops.
    if (!s.sweepControl.SweepIdle) return;
    s.sweepPlan.TriggerMode = mode;
    services.SetTriggerMode();
    UpdateTrigButtons(s);
}

void TrigButton_Click(Session& s, AppServices& services) {
    // Sent only while the instrument itself is in manual mode, whatever TriggerMode holds.
    if (s.sweepPlan.InstrumentTriggerMode == kTriggerManual) services.SendUSB(CmdManualTrigger());
}

void UpdateTrigButtons(Session& s) {
    const int mode = s.sweepPlan.TriggerMode;
    // Any other mode, such as 3, leaves the buttons as they are.
    if (mode != 0 && mode != 1 && mode != 2 && mode != 4) return;
    SetButtonColour(s, "AutoTrigButon", mode == 0);
    SetButtonColour(s, "PosExtTrigButton", mode == 1);
    SetButtonColour(s, "NegExtTrigButton", mode == 2);
    SetButtonColour(s, "ManTriggerButton", mode == 4);
}

// ---- Display row -----------------------------------------------------------------

void DataButton_Click(Session& s, AppServices& services) {
    s.display.DisplayMode = "Data";
    services.ResetMarkerTraces();
    services.RedrawGraphs(true);
    // Check5 is enabled only in Memory+ mode.
    s.files.SaveMeas.Check5Enabled = false;
    UpdateDisplayButtons(s);
}

void DataMemButton_Click(Session& s, AppServices& services) {
    // Without stored memory, the display falls back to Data and the buttons are updated to match.
    if (s.traces.MemoryStored) {
        s.display.DisplayMode = "Data+";
        services.RedrawGraphs(true);
        s.files.SaveMeas.Check5Enabled = false;
    } else {
        s.host.MsgBox("No Data in Memory", "Display Memory", MsgButtons::OK, MsgIcon::Exclamation);
        s.display.DisplayMode = "Data";
    }
    UpdateDisplayButtons(s);
}

void MemMathButton_Click(Session& s, AppServices& services) {
    if (s.traces.MemoryStored) {
        s.display.DisplayMode = "Memory+";
        services.ResetMarkerTraces();
        services.RedrawGraphs(true);
        s.files.SaveMeas.Check5Enabled = true;
    } else {
        s.host.MsgBox("No Data in Memory", "Memory Math", MsgButtons::OK, MsgIcon::Exclamation);
        s.display.DisplayMode = "Data";
    }
    UpdateDisplayButtons(s);
}

void UpdateDisplayButtons(Session& s) {
    // Text that is not a known mode gives an empty optional. It equals neither kind, so DataButton
    // lights.
    const std::optional<DisplayModeKind> mode = DisplayModeOf(s.display.DisplayMode);
    SetButtonColour(s, "DataMemButton", mode == DisplayModeKind::DataPlus);
    SetButtonColour(s, "MemMathButton", mode == DisplayModeKind::MemoryPlus);
    SetButtonColour(s, "DataButton",
                    mode != DisplayModeKind::DataPlus && mode != DisplayModeKind::MemoryPlus);
}

// ---- Average and Smooth --------------------------------------------------------

void AverButton_Click(Session& s, AppServices& services) {
    SweepControl& sc = s.sweepControl;
    SweepPlan& p = s.sweepPlan;
    // Turning averaging on. When idle, AverageRequest takes effect at once. While running, the
    // change waits for the loop. A request of 1 leaves averaging off.
    if (sc.AverageOff) {
        if (sc.SweepIdle) {
            p.AverageCount = p.AverageRequest;
            services.ResetAveraging();
        } else {
            sc.AverageChangePending = true;
            if (p.AverageRequest == 1)
                s.host.MsgBox("Averages currently set to 1", "Set Averages", MsgButtons::OK,
                              MsgIcon::Exclamation);
            else
                s.host.ShowWindow(kUpdatingWindow);
        }
        if (p.AverageRequest > 1) {
            sc.AverageOff = false;
            sc.AverageOn = true;
        } else {
            sc.AverageOff = true;
            sc.AverageOn = false;
        }
        return;
    }
    // Turning averaging off. The same split applies: at once when idle, pending while running.
    if (sc.SweepIdle) {
        p.AverageCount = 1;
        services.ResetAveraging();
    } else {
        sc.AverageOffPending = true;
        sc.AverageChangePending = true;
        s.host.ShowWindow(kUpdatingWindow);
    }
    sc.AverageOff = true;
    sc.AverageOn = false;
}

void SmoothButton_Click(Session& s, AppServices& services) {
    SweepPlan& p = s.sweepPlan;
    const bool running = s.sweepControl.SweepRunning;
    if (p.SmoothingOn) {
        p.SmoothingOn = false;
        services.RedrawGraphs(true);
        s.form1.SmoothDeferred = false;
        return;
    }
    // While a deferral is already in place, further clicks do nothing, so the message is not shown
    // again.
    if (running && s.form1.SmoothDeferred) return;
    p.SmoothingOn = true;
    // For example, 2002 points while running defers smoothing, but 2001 points redraws now.
    if (running && p.NumPoints > 2001) {
        // Recomputing every trace of a large plan would stall the sweep; the
        // following sweeps are smoothed as they are routed.
        s.host.MsgBox("Using a large number of sweep points, please stop sweep first.");
        s.form1.SmoothDeferred = true;
        return;
    }
    s.host.ShowWindow(kUpdating2Window);
    // Lets the Updating window paint before the long redraw.
    s.host.DoEvents();
    services.RedrawGraphs(true);
    s.form1.SmoothDeferred = false;
    s.host.HideWindow(kUpdating2Window);
}

// ---- Timers ----------------------------------------------------------------------

void Timer1_Timer(Session& s) {
    SweepControl& sc = s.sweepControl;
    // Updated on every tick, including after the interval has changed.
    sc.PeriodicTick = !sc.SweepIdle;
    // The count stops at 60. With the 10 s start interval, tick 59 switches to one minute.
    if (sc.Timer1Ticks >= 60) return;
    // Every 10 s for the first 60 ticks, then once a minute.
    if (sc.Timer1Ticks == 59) s.host.SetTimerInterval(TimerId::Timer1, 60000);
    ++sc.Timer1Ticks;
}

void RestoreCalStatusPanel(Session& s) {
    const CalibrationState& c = s.calibration;
    // With CalS21 and CalInterpolated set, the panel reads "S21 Cal?".
    std::string text = "UNCAL";
    if (c.CalS21) text = "S21 Cal";
    if (c.CalS11) text = "S11 Cal";
    if (c.Cal12Term) text = c.CalUnknownThru ? "12 Term Cal (U/T)" : "12 Term Cal";
    if (c.CalS11S21) text = "S11+S21 Cal";
    if (c.CalInterpolated) text += "?";
    s.host.SetStatusPanel(3, text);
}

void Timer2_Timer(Session& s) {
    RestoreCalStatusPanel(s);
    // Disables itself, so each enabling restores the panel once, one interval (5 s from the
    // start-up) later.
    s.host.SetTimerEnabled(TimerId::Timer2, false);
}

void Timer3_Timer(Session& s) {
    if (s.sweepControl.SweepRunning) s.host.Beep();
}

void Timer4_Timer(Session& s) {
    if (s.sweepControl.SweepRunning) s.sweepControl.RedrawDue = true;
}

void Timer5_Timer(Session& s) {
    // Alternates between 0 and 1.
    s.form1.CursorBlink = s.form1.CursorBlink == 0 ? 1 : 0;
}

void Timer6_Timer(Session& s) {
    s.timeDomain.TdReady = true;
}

} // namespace vesk
