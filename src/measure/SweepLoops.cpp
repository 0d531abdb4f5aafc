#include "measure/SweepLoops.h"

#include "core/Bytes.h"
#include "core/CalibrationWindowNames.h"
#include "core/DisplayChoices.h"
#include "core/MovingAver.h"
#include "core/WindowNames.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "measure/PointProcessors.h"
#include "measure/TraceChecks.h"
#include "session/Session.h"

#include <string>

namespace vesk {

namespace {

constexpr int kLoopStatusSweep = 5;
constexpr int kLoopStatusAverages = 9;
constexpr std::int64_t kAbortReplyMs = 1000;
constexpr int kAfterAbortMs = 100;

enum class Mode { S11, S11S21, S21, All };

// Where the loops differ.
struct LoopTraits {
    const char* refusalText;
    const char* refusalCaption;
    const char* readyCaption;
    MsgIcon readyIcon;
    Command (*sweepCommand)(); // the sweep's command builder
    const char* limitMode;
    const char* noResponseCaption;
    MsgIcon noResponseIcon;
};

const LoopTraits& TraitsOf(Mode mode) {
    static const LoopTraits traits[] = {
        {"No Calibration", "Measure S11", "Measure S11", MsgIcon::Exclamation, CmdSweepOneDirection,
         "S11", "Measure S11", MsgIcon::Exclamation},
        {"No Calibration", "Measure All", "Measure All", MsgIcon::Critical, CmdSweepOneDirection,
         "S121", "Measure S11+S21", MsgIcon::Critical},
        {"No Thru Calibration", "Measure S21.", "Measure S21..", MsgIcon::Critical,
         CmdSweepOneDirection, "S21", "Measure S21...", MsgIcon::Critical},
        {"No Calibration", "Measure All", "Measure All", MsgIcon::Critical, CmdSweepTwoPort, "ALL",
         "Measure All", MsgIcon::Critical},
    };
    return traits[static_cast<int>(mode)];
}

std::int32_t& CounterOf(Session& s, Mode mode) {
    SweepControl& sc = s.sweepControl;
    switch (mode) {
    case Mode::S11:
        return sc.S11PointIndex;
    case Mode::S21:
        return sc.S21PointIndex;
    case Mode::S11S21:
    case Mode::All:
        break;
    }
    return sc.PointIndex;
}

void RunProcessor(Session& s, Mode mode) {
    switch (mode) {
    case Mode::S11:
        ProcessS11Point(s);
        break;
    case Mode::S11S21:
        ProcessS11S21Point(s);
        break;
    case Mode::S21:
        ProcessS21Point(s);
        break;
    case Mode::All:
        if (s.calibration.CalUnknownThru)
            ProcessAllPointUT(s);
        else
            ProcessAllPoint(s);
        break;
    }
}

// (Re)starts the moving averages of the mode for the plan and the averages
// in force, creating those that do not exist yet.
void PrepareAverages(Session& s, Mode mode) {
    MeasureState& ms = s.measure;
    std::optional<MovingAver>* avers[] = {&ms.Aver1, &ms.Aver2, &ms.Aver3, &ms.Aver4};
    const int count = mode == Mode::S11 ? 1 : mode == Mode::All ? 4 : 2;
    for (int i = 0; i < count; ++i) {
        if (!*avers[i]) avers[i]->emplace();
        (*avers[i])->init(s.sweepPlan.NumPoints, s.sweepPlan.AverageCount);
    }
}

void ShowSweepStatus(Session& s) {
    s.host.SetStatusPanel(kLoopStatusSweep, s.sweepPlan.SweepStatusText);
}

void SweepOff(Session& s) {
    s.sweepPlan.SweepStatusText = "Sweep Off";
    ShowSweepStatus(s);
}

// Between two sweeps: the changes asked for while the sweep ran, and the
// limit test.
void BetweenSweeps(Session& s, Mode mode) {
    SweepControl& sc = s.sweepControl;
    SweepPlan& plan = s.sweepPlan;
    Host& host = s.host;
    // Only these loops look at the periodic tick.
    if (mode != Mode::All) sc.PeriodicTick = false;

    if (sc.AverageChangePending) {
        if (sc.AverageOn) {
            plan.AverageCount = plan.AverageRequest;
            ResetAveraging(s);
        } else if (sc.AverageOffPending) {
            plan.AverageCount = 1;
            ResetAveraging(s);
            sc.AverageOffPending = false;
        }
        // Nothing more to apply (for instance averaging asked for with a
        // request of 1): the change is settled, so that the averages are not
        // restarted after every sweep from now on.
        sc.AverageChangePending = false;
        if (plan.AverageCount > 1) PrepareAverages(s, mode);
    }
    if (plan.TriggerMode != plan.InstrumentTriggerMode) SetTriggerMode(s);
    if (static_cast<float>(plan.CWTimeRequest) != static_cast<float>(plan.CWTime) && plan.CWMode) {
        SetCWMode(s, true, static_cast<float>(plan.CWTimeRequest));
        host.RedrawGraphs();
    }
    host.HideWindow(kUpdatingWindow);
    if (s.limits.LimitsAlarm && s.limits.LimitsOn) LimitTest(s, TraitsOf(mode).limitMode);
    if (sc.BandwidthChangePending) {
        SetBandwidth(s);
        sc.BandwidthChangePending = false;
    }
    if (sc.LevelChangePending) {
        SetPort1Level(s, plan.LevelRequest);
        sc.LevelChangePending = false;
    }
    // A maximum or minimum trace hold updates the held memory in the redraw.
    if (DisplayModeOf(s.display.DisplayMode) == DisplayModeKind::DataPlus && !s.display.Holdoff)
        host.RedrawGraphs();
}

// STOP in the middle of a sweep: abort it and wait up to a second for the
// instrument's "XX". Answers false when there is nothing to abort yet (auto
// trigger, nothing waiting): the wait goes on.
bool AbortSweep(Session& s, Mode mode) {
    Clock& clock = s.clock;
    if (USBQueueCount(s) > 0) {
        PurgeUSB(s);
        SendUSB(s, CmdAbort());
    } else if (s.sweepPlan.InstrumentTriggerMode > kTriggerFree) {
        // The instrument waits for a trigger: nothing to purge.
        SendUSB(s, CmdAbort());
    } else {
        return false;
    }
    const std::int64_t deadline = clock.NowMs() + kAbortReplyMs;
    std::string reply;
    for (;;) {
        if (USBQueueCount(s) > 0) reply += ReadUSB(s, 1);
        if (reply.size() > 1 && reply.compare(reply.size() - 2, 2, "XX") == 0) break;
        if (clock.NowMs() > deadline) break;
    }
    // The sweep is abandoned: no running-point tick remains on the graph.
    CounterOf(s, mode) = s.sweepPlan.NumPoints;
    s.host.SetTimerEnabled(TimerId::Timer4, false);
    PurgeUSB(s);
    Delay(clock, kAfterAbortMs);
    return true;
}

// No data within the allowance: the loop ends without parking or redrawing.
void NoResponseEnd(Session& s, Mode mode) {
    SweepControl& sc = s.sweepControl;
    s.usbLink.NoResponse = true;
    PurgeUSB(s);
    // After STOP the user expects the end, not a message.
    if (sc.SweepRunning) {
        const LoopTraits& traits = TraitsOf(mode);
        s.host.MsgBox("No Response", traits.noResponseCaption, MsgButtons::OK,
                      traits.noResponseIcon);
    }
    PurgeUSB(s);
    sc.SweepRunning = false;
    sc.SweepIdle = true;
    SweepOff(s);
    StopMeasurementClick(s);
}

void RunLoop(Session& s, Mode mode) {
    const LoopTraits& traits = TraitsOf(mode);
    SweepControl& sc = s.sweepControl;
    SweepPlan& plan = s.sweepPlan;
    Host& host = s.host;
    Clock& clock = s.clock;

    const bool calibrated = mode == Mode::S21 ? s.calibration.ThruCalDone : s.calibration.CalDone;
    if (!calibrated) {
        host.MsgBox(traits.refusalText, traits.refusalCaption, MsgButtons::OK,
                    MsgIcon::Exclamation);
        sc.SweepIdle = true;
        return;
    }

    // Ready check, and the plan again if a single-point upload overwrote it.
    host.SetTimerEnabled(TimerId::Timer1, false);
    CheckInstrument(s);
    const bool ready = !s.usbLink.NoResponse;
    if (ready) {
        if (!ReloadOverwrittenSweep(s)) {
            host.SetTimerEnabled(TimerId::Timer1, true);
            sc.SweepIdle = true;
            SweepOff(s);
            StopMeasurementClick(s);
            return;
        }
    } else {
        host.MsgBox("No Response", traits.readyCaption, MsgButtons::OK, traits.readyIcon);
        host.SetTimerEnabled(TimerId::Timer1, true);
        sc.SweepIdle = true;
        if (mode == Mode::All) {
            PurgeUSB(s);
            sc.SweepRunning = false;
        }
        if (mode == Mode::S11 || mode == Mode::All) SweepOff(s);
        StopMeasurementClick(s);
        return;
    }

    // The receivers' set-up for the mode, once per run (relays settle).
    if (mode == Mode::S21) {
        SendUSB(s, CmdSetupOneDirection());
        Delay(clock, 500);
    } else if (mode == Mode::All) {
        SendUSB(s, CmdSetupTwoPort());
        Delay(clock, plan.BandwidthIndex >= kBandwidth1kHz ? 1000 : 350);
    }

    host.SetTimerEnabled(TimerId::Timer1, true);
    sc.SweepRunning = true;
    plan.SweepStatusText = "SWEEP ON";
    ShowSweepStatus(s);
    if (plan.AverageCount > 1) PrepareAverages(s, mode);

    std::int32_t& counter = CounterOf(s, mode);
    while (sc.SweepRunning) {
        SendUSB(s, traits.sweepCommand());
        const std::int64_t allowance = ResponseAllowanceMs(s);
        counter = 0;
        std::int64_t deadline = clock.NowMs() + allowance;
        s.usbLink.NoResponse = false;

        for (;;) {
            const bool triggered = plan.InstrumentTriggerMode > kTriggerFree;
            if (USBQueueCount(s) > 0) {
                RunProcessor(s, mode);
                deadline = clock.NowMs() + allowance;
                ShowSweepStatus(s); // replaces "Trig?"
            } else if (triggered) {
                host.SetStatusPanel(kLoopStatusSweep, "Trig?");
            }
            // Under a trigger the loop waits for it as long as it takes.
            if (triggered) deadline = clock.NowMs() + allowance;
            if (clock.NowMs() > deadline) {
                NoResponseEnd(s, mode);
                return;
            }
            if (counter >= plan.NumPoints) break;
            host.DoEvents();
            if (!sc.SweepRunning && AbortSweep(s, mode)) break;
        }
        BetweenSweeps(s, mode);
    }

    sc.SweepIdle = true;
    SweepOff(s);
    host.RedrawGraphs();
    // Every loop, the S21 one included, rests the source between runs.
    host.SetTimerEnabled(TimerId::Timer1, false);
    ParkSource(s);
    host.SetTimerEnabled(TimerId::Timer1, true);
    if (sc.OpenCalAfterStop) {
        sc.OpenCalAfterStop = false;
        if (s.measure.ShowCalibration)
            s.measure.ShowCalibration();
        else
            host.ShowWindow(kCalibration);
    }
}

} // namespace

std::int64_t ResponseAllowanceMs(const Session& session) {
    return static_cast<std::int64_t>(session.sweepPlan.BandwidthIndex) * 1000 / 4 +
           static_cast<std::int64_t>(session.sweepPlan.NumPoints) * 10;
}

void StopMeasurementClick(Session& session) {
    if (session.measure.StopMeasurementClick) {
        session.measure.StopMeasurementClick();
        return;
    }
    session.sweepControl.SweepRunning = false;
    if (!session.sweepControl.SweepIdle) session.host.HideWindow(kUpdatingWindow);
}

void ResetAveraging(Session& session) {
    Host& host = session.host;
    SweepControl& sc = session.sweepControl;
    host.SetTimerEnabled(TimerId::Timer1, false);
    session.sweepPlan.AverageWasReset = true;
    sc.AverageChangePending = false;
    host.SetTimerEnabled(TimerId::Timer1, true);
    host.SetStatusPanel(kLoopStatusAverages,
                        "Averages: " + std::to_string(session.sweepPlan.AverageCount));
    if (session.sweepPlan.AverageCount == 1) {
        // The Average button shows AverageOff: back to its normal colour.
        sc.AverageOff = true;
        sc.AverageOn = false;
    }
}

void MeasureS11(Session& session) {
    RunLoop(session, Mode::S11);
}
void MeasureS11S21(Session& session) {
    RunLoop(session, Mode::S11S21);
}
void MeasureS21(Session& session) {
    RunLoop(session, Mode::S21);
}
void MeasureAll(Session& session) {
    RunLoop(session, Mode::All);
}

} // namespace vesk
