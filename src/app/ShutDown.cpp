#include "app/ShutDown.h"

#include "app/AppServices.h"
#include "app/FileCommands.h"
#include "app/Logs.h"
#include "app/RunControl.h"
#include "app/StartUp.h"

#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <exception>

namespace vesk {

void Exit_Click(Session& s, AppServices& services) {
    s.host.SetTimerEnabled(TimerId::Timer1, false);
    // Esc answers No: the program runs on as it was.
    if (s.host.MsgBox("Close Program and Exit?", "VeskVNA 2 Control Exit",
                      MsgButtons::YesNoEscNo) != MsgResult::Yes) {
        s.host.SetTimerEnabled(TimerId::Timer1, true);
        return;
    }
    s.sweepControl.SweepRunning = false;
    s.sweepControl.ExitRequested = true;
    s.host.HideWindow(kUpdatingWindow);
    s.host.ShowWindow(kShuttingDownWindow);
    // With a loop active, START runs the shut-down once the loop has returned.
    if (s.sweepControl.SweepIdle) ShutDown(s, services);
}

void ShutDown(Session& s, AppServices& services) {
    s.sweepPlan.SweepStatusText = "Sweep Off";
    if (!s.usbLink.DemoModeOn) {
        services.CloseUSB();
        SaveDefaultCal(s, services);
    }
    // Said as the start-up's log failure is, before the program ends.
    if (const std::string failure = WriteShutDownLog(s); !failure.empty())
        s.host.MsgBox(failure, "System Log", MsgButtons::OK, MsgIcon::Exclamation);
    s.host.EndProgram();
}

bool Form_QueryUnload(Session& s, AppServices& services) {
    if (!s.usbLink.DemoModeOn &&
        s.host.MsgBox("This will exit the program without saving the current calibration. "
                      "Continue? ",
                      {}, MsgButtons::YesNo) != MsgResult::Yes)
        return true;
    if (!s.sweepControl.SweepIdle) {
        // The loop still reads from the link: it stops first, and START
        // closes the link and ends the program when it has returned.
        s.form1.CloseRequested = true;
        s.sweepControl.SweepRunning = false;
        return true;
    }
    services.CloseUSB();
    s.host.EndProgram();
    return false;
}

namespace {
void Restart(Session& s, AppServices& services) {
    services.CloseUSB();
    s.form1.RestartFlag = true;
    Form_Load(s, services);
}
} // namespace

void ReStart_Click(Session& s, AppServices& services) {
    if (s.usbLink.DemoModeOn) {
        s.host.MsgBox("This function is not available in demo mode.");
        return;
    }
    if (s.host.MsgBox("This will re-start the program and any Cal data will be lost. Continue?",
                      "Re-Start Program", MsgButtons::YesNo) != MsgResult::Yes)
        return;
    s.host.SetTimerEnabled(TimerId::Timer1, false);
    s.host.SetTimerEnabled(TimerId::Timer2, false);
    if (s.host.MsgBox("Disconnect and re-connect the USB lead. Click OK when Ready",
                      "Re-Start Program", MsgButtons::OKCancel) != MsgResult::OK) {
        s.host.SetTimerEnabled(TimerId::Timer1, true);
        s.host.SetTimerEnabled(TimerId::Timer2, true);
        return;
    }
    StopMeasurement_Click(s);
    if (!s.sweepControl.SweepIdle) {
        // Never restart underneath a running loop: START restarts once the
        // loop has returned.
        s.form1.RestartRequested = true;
        return;
    }
    Restart(s, services);
}

void ViewLog_Click(Session& s, AppServices& services) {
    try {
        services.ShellOpen(SystemLogName(s));
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), "System Log", MsgButtons::OK, MsgIcon::Exclamation);
    }
}

void AfterLoopRequests(Session& s, AppServices& services) {
    if (s.sweepControl.ExitRequested) {
        s.host.HideWindow(kShuttingDownWindow);
        ShutDown(s, services);
    } else if (s.form1.CloseRequested) {
        s.form1.CloseRequested = false;
        services.CloseUSB();
        s.host.EndProgram();
    } else if (s.form1.RestartRequested) {
        s.form1.RestartRequested = false;
        Restart(s, services);
    }
}

} // namespace vesk
