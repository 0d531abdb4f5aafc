/*
 * Tests of the run-control handlers: starting and stopping a measurement, trigger modes, display
 * modes, averaging, smoothing and the six timer handlers. Each one drives an AppFixture's state
 * together with its fake host and services. Results are read from state flags, from the calls the
 * services record, and from the host's messages, window events, timers and panels. Whether a
 * button is lit is read from its colour through RunFixture.
 */
#include "AppTestSupport.h"

#include "app/RunControl.h"
#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// The plain button colour is 100 and the highlight is 200, so a button's colour alone tells
// whether it is lit.
struct RunFixture : AppFixture {
    RunFixture() {
        s.colourScheme.ColButton = 100;
        s.colourScheme.ColHighlight = 200;
    }
    // This works only while ColHighlight is 200 and ColButton differs from it.
    bool Highlighted(const char* button) const { return ButtonColour(s, button) == 200; }
};

// Each row clears one more flag, so the loop chosen is the first set flag in the order S11, S21,
// S11S21, 12-term. For example, row two has S11 off and S21 on, so the loop is MeasureS21 even
// though the S11S21 and 12-term flags are also on.
TEST(RunControl, StartPicksTheLoopOfTheCalibrationInForce) {
    struct Case {
        bool s11, s21, s11s21, twelve;
        const char* loop;
    };
    const Case cases[] = {{true, true, true, true, "MeasureS11"},
                          {false, true, true, true, "MeasureS21"},
                          {false, false, true, true, "MeasureS11S21"},
                          {false, false, false, true, "MeasureAll"}};
    for (const Case& c : cases) {
        RunFixture f;
        f.s.calibration.CalS11 = c.s11;
        f.s.calibration.CalS21 = c.s21;
        f.s.calibration.CalS11S21 = c.s11s21;
        f.s.calibration.Cal12Term = c.twelve;
        bool sawRunningState = false;
        // The running state can only be seen from inside the fake loop, so it is sampled there.
        f.services.loop = [&] {
            sawRunningState = !f.s.sweepControl.SweepIdle && !f.s.form1.TriggerButtonsEnabled &&
                              f.Highlighted("StartMeasurement") &&
                              !f.Highlighted("StopMeasurement");
            f.s.sweepControl.SweepIdle = true; // the loop ends
        };
        StartMeasurement_Click(f.s, f.services);
        EXPECT_EQ(f.services.calls, std::vector<std::string>{c.loop});
        EXPECT_TRUE(sawRunningState);
        // Timer4 runs at 300 while the loop is active.
        EXPECT_EQ(f.host.intervals[TimerId::Timer4], 300);
        EXPECT_TRUE(f.host.TimerEnabled(TimerId::Timer4));
    }
}

TEST(RunControl, StartRefusals) {
    // A fresh fixture has no calibration flag set, so START is refused with a message.
    RunFixture f;
    StartMeasurement_Click(f.s, f.services);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "No Calibration");
    EXPECT_EQ(f.host.messages[0].caption, "Start Measurement");
    EXPECT_EQ(f.host.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(f.host.TimerEnabled(TimerId::Timer4)); // stays on, does nothing
    EXPECT_TRUE(f.s.sweepControl.SweepIdle);

    // A second START while a loop is active is ignored.
    f.s.calibration.CalS11 = true;
    // A calibration now exists, but SweepIdle is false, so no loop is called. The idle check
    // applies on its own.
    f.s.sweepControl.SweepIdle = false;
    StartMeasurement_Click(f.s, f.services);
    EXPECT_TRUE(f.services.calls.empty());
}

// Starting clears SigGenActive and turns Timer1 back on.
TEST(RunControl, StartSwitchesThePeriodicTimerBackOnAfterTheSignalGenerator) {
    RunFixture f;
    f.s.sweepControl.SigGenActive = true;
    StartMeasurement_Click(f.s, f.services);
    EXPECT_FALSE(f.s.sweepControl.SigGenActive);
    EXPECT_TRUE(f.host.TimerEnabled(TimerId::Timer1));
}

TEST(RunControl, StopWhileIdleOnlyRecolours) {
    RunFixture f;
    f.s.form1.TriggerButtonsEnabled = false;
    StopMeasurement_Click(f.s);
    EXPECT_TRUE(f.s.form1.TriggerButtonsEnabled);
    EXPECT_FALSE(f.Highlighted("StartMeasurement"));
    EXPECT_TRUE(f.Highlighted("StopMeasurement"));
    // An idle stop only re-enables the trigger buttons and swaps which of START and STOP is lit.
    EXPECT_TRUE(f.host.windowEvents.empty()); // "Updating" is hidden only during a loop
}

TEST(RunControl, StopDuringALoopEndsItAfterItsSweep) {
    RunFixture f;
    f.s.calibration.CalS11 = true;
    // STOP is pressed from inside the loop. It clears SweepRunning and hides "Updating" at once,
    // but only setting SweepIdle ends the loop. After START returns, the trigger buttons are
    // enabled again.
    f.services.loop = [&] {
        f.s.sweepControl.SweepRunning = true;
        f.host.visible.insert(kUpdatingWindow);
        StopMeasurement_Click(f.s); // pressed between two points
        EXPECT_FALSE(f.s.sweepControl.SweepRunning);
        EXPECT_FALSE(f.host.WindowVisible(kUpdatingWindow));
        f.s.sweepControl.SweepIdle = true;
    };
    StartMeasurement_Click(f.s, f.services);
    EXPECT_TRUE(f.s.form1.TriggerButtonsEnabled);
}

TEST(RunControl, TriggerButtons) {
    RunFixture f;
    // Each of modes 1, 2, 4 and 0 lights exactly one button. The list ends on 0, which is why
    // TriggerMode is checked as 0 after the click made during a sweep.
    for (std::int16_t mode : {1, 2, 4, 0}) {
        TriggerModeButton_Click(f.s, f.services, mode);
        EXPECT_EQ(f.s.sweepPlan.TriggerMode, mode);
        EXPECT_EQ(f.Highlighted("AutoTrigButon"), mode == 0);
        EXPECT_EQ(f.Highlighted("PosExtTrigButton"), mode == 1);
        EXPECT_EQ(f.Highlighted("NegExtTrigButton"), mode == 2);
        EXPECT_EQ(f.Highlighted("ManTriggerButton"), mode == 4);
    }
    // One SetTriggerMode call is made per idle click; the click made during the sweep adds none.
    EXPECT_EQ(f.services.Count("SetTriggerMode"), 4);
    // During a sweep nothing happens; an unknown mode recolours nothing.
    f.s.sweepControl.SweepIdle = false;
    TriggerModeButton_Click(f.s, f.services, 2);
    EXPECT_EQ(f.s.sweepPlan.TriggerMode, 0);
    f.s.sweepPlan.TriggerMode = 3;
    UpdateTrigButtons(f.s);
    // The auto button stays lit from mode 0 because mode 3 has no button.
    EXPECT_TRUE(f.Highlighted("AutoTrigButon"));
    // The manual trigger is sent only in manual mode.
    TrigButton_Click(f.s, f.services);
    EXPECT_FALSE(f.services.Called("SendUSB:D"));
    // TrigButton looks at InstrumentTriggerMode, not TriggerMode, which is still 3 here.
    f.s.sweepPlan.InstrumentTriggerMode = 4;
    TrigButton_Click(f.s, f.services);
    EXPECT_TRUE(f.services.Called("SendUSB:D"));
}

TEST(RunControl, DisplayButtons) {
    // Without MemoryStored, both memory buttons only show a message under their own caption, and
    // the Data mode stays.
    RunFixture f;
    DataMemButton_Click(f.s, f.services);
    EXPECT_EQ(f.LastMessage(), "No Data in Memory");
    EXPECT_EQ(f.host.messages.back().caption, "Display Memory");
    MemMathButton_Click(f.s, f.services);
    EXPECT_EQ(f.host.messages.back().caption, "Memory Math");
    EXPECT_EQ(f.s.display.DisplayMode, "Data");
    EXPECT_TRUE(f.Highlighted("DataButton"));

    f.s.traces.MemoryStored = true;
    MemMathButton_Click(f.s, f.services);
    EXPECT_EQ(f.s.display.DisplayMode, "Memory+");
    EXPECT_TRUE(f.s.files.SaveMeas.Check5Enabled);
    EXPECT_TRUE(f.Highlighted("MemMathButton"));
    EXPECT_FALSE(f.Highlighted("DataButton"));
    DataMemButton_Click(f.s, f.services);
    EXPECT_EQ(f.s.display.DisplayMode, "Data+");
    EXPECT_FALSE(f.s.files.SaveMeas.Check5Enabled);
    EXPECT_TRUE(f.Highlighted("DataMemButton"));
    DataButton_Click(f.s, f.services);
    EXPECT_EQ(f.s.display.DisplayMode, "Data");
    // Three redraws, one for each click made after MemoryStored was set; the refused clicks add
    // none.
    EXPECT_EQ(f.services.Count("RedrawGraphs:keep"), 3);
    EXPECT_EQ(f.services.Count("ResetMarkerTraces"), 2);
}

TEST(RunControl, AverageButton) {
    RunFixture f;
    f.s.sweepPlan.AverageRequest = 8;
    // Each idle click flips averaging between on (AverageCount taken from AverageRequest, 8 here)
    // and off (AverageCount 1). Each flip resets the averaging once, giving the count of 2.
    AverButton_Click(f.s, f.services); // on, idle
    EXPECT_EQ(f.s.sweepPlan.AverageCount, 8);
    EXPECT_TRUE(f.s.sweepControl.AverageOn);
    EXPECT_TRUE(f.Highlighted("AverButton"));
    AverButton_Click(f.s, f.services); // off, idle
    EXPECT_EQ(f.s.sweepPlan.AverageCount, 1);
    EXPECT_TRUE(f.s.sweepControl.AverageOff);
    EXPECT_FALSE(f.Highlighted("AverButton"));
    EXPECT_EQ(f.services.Count("ResetAveraging"), 2);

    // During a sweep the change waits for the end of the sweep.
    f.s.sweepControl.SweepIdle = false;
    // During a sweep, the first click only marks AverageChangePending and shows "Updating",
    // leaving AverageCount at 1. The next click marks AverageOffPending instead.
    AverButton_Click(f.s, f.services);
    EXPECT_TRUE(f.s.sweepControl.AverageChangePending);
    EXPECT_TRUE(f.host.WindowVisible(kUpdatingWindow));
    EXPECT_EQ(f.s.sweepPlan.AverageCount, 1);
    AverButton_Click(f.s, f.services);
    EXPECT_TRUE(f.s.sweepControl.AverageOffPending);

    // A request of 1 is refused with a message, and averaging is left off.
    f.s.sweepPlan.AverageRequest = 1;
    AverButton_Click(f.s, f.services);
    EXPECT_EQ(f.LastMessage(), "Averages currently set to 1");
    EXPECT_EQ(f.host.messages.back().caption, "Set Averages");
    EXPECT_TRUE(f.s.sweepControl.AverageOff);
}

TEST(RunControl, SmoothDuringALargeSweepIsDeferred) {
    RunFixture f;
    // With 4001 points and a sweep running, smoothing is switched on but deferred, and nothing is
    // redrawn. The next click clears both SmoothingOn and SmoothDeferred.
    f.s.sweepPlan.SmoothingPercent = 3;
    f.s.sweepPlan.NumPoints = 4001;
    f.s.sweepControl.SweepRunning = true;
    SmoothButton_Click(f.s, f.services);
    EXPECT_EQ(f.LastMessage(), "Using a large number of sweep points, please stop sweep first.");
    EXPECT_TRUE(f.s.sweepPlan.SmoothingOn);
    EXPECT_TRUE(f.s.form1.SmoothDeferred);
    EXPECT_TRUE(f.Highlighted("SmoothButton"));
    EXPECT_FALSE(f.services.Called("RedrawGraphs:keep"));
    SmoothButton_Click(f.s, f.services);
    EXPECT_FALSE(f.s.sweepPlan.SmoothingOn);
    EXPECT_FALSE(f.s.form1.SmoothDeferred);
    EXPECT_FALSE(f.Highlighted("SmoothButton"));

    // Small plans are recomputed at once behind "Updating, please wait".
    f.s.sweepPlan.NumPoints = 2001;
    SmoothButton_Click(f.s, f.services);
    EXPECT_EQ(f.host.windowEvents,
              (std::vector<std::string>{std::string("show:") + kUpdating2Window,
                                        std::string("hide:") + kUpdating2Window}));
    // The total of two redraws covers the clicks at 317 and 324.
    EXPECT_EQ(f.services.Count("RedrawGraphs:keep"), 2);
}

// The two buttons light only while they change the trace.
TEST(RunControl, AverageAndSmoothLightOnlyWhenTheyAct) {
    RunFixture f;
    struct Case {
        bool averageOn;
        int count;
        bool smoothOn;
        int percent;
        bool averageLit, smoothLit;
    };
    // The fixture is reused, so every row sets all the flags again. Averaging is lit only when it
    // is on with a count above 1, and smoothing only when it is on with a percent above 0. Row
    // three shows 8 and 5 count for nothing while both are off.
    for (const Case& c : {Case{true, 1, true, 0, false, false}, Case{true, 2, true, 1, true, true},
                          Case{false, 8, false, 5, false, false}}) {
        // The count tells the three rows apart.
        SCOPED_TRACE(c.count);
        f.s.sweepControl.AverageOff = !c.averageOn;
        f.s.sweepControl.AverageOn = c.averageOn;
        f.s.sweepPlan.AverageCount = c.count;
        f.s.sweepPlan.SmoothingOn = c.smoothOn;
        f.s.sweepPlan.SmoothingPercent = std::int16_t(c.percent);
        EXPECT_EQ(f.Highlighted("AverButton"), c.averageLit);
        EXPECT_EQ(f.Highlighted("SmoothButton"), c.smoothLit);
    }
}

TEST(RunControl, PeriodicTimerSlowsDownAfterSixtyTicks) {
    RunFixture f;
    f.s.sweepControl.SweepIdle = false;
    // Fifty-nine busy ticks set PeriodicTick but leave Timer1's interval untouched.
    for (int tick = 1; tick <= 59; ++tick)
        Timer1_Timer(f.s);
    EXPECT_TRUE(f.s.sweepControl.PeriodicTick);
    EXPECT_EQ(f.host.intervals.count(TimerId::Timer1), 0u);
    // The sixtieth tick sets the interval to 60000, and the count stops at 60.
    Timer1_Timer(f.s);
    EXPECT_EQ(f.host.intervals[TimerId::Timer1], 60000);
    EXPECT_EQ(f.s.sweepControl.Timer1Ticks, 60);
    f.s.sweepControl.SweepIdle = true;
    // An idle tick is not counted, and it clears PeriodicTick.
    Timer1_Timer(f.s);
    EXPECT_EQ(f.s.sweepControl.Timer1Ticks, 60);
    EXPECT_FALSE(f.s.sweepControl.PeriodicTick);
}

TEST(RunControl, OtherTimers) {
    RunFixture f;
    struct Case {
        bool s11, s21, twelve, ut, s11s21, interpolated;
        const char* text;
    };
    // Timer2 writes the calibration label to panel 3 and turns itself off. The rows show the order
    // of precedence: S11S21 beats 12-term (row five), 12-term beats S11 (row four), and S11 beats
    // S21 (row two). An unknown thru adds "(U/T)", interpolation adds "?", and no flags at all
    // gives "UNCAL".
    const Case cases[] = {{false, false, false, false, false, false, "UNCAL"},
                          {true, true, false, false, false, false, "S11 Cal"},
                          {false, true, false, false, false, true, "S21 Cal?"},
                          {true, false, true, true, false, false, "12 Term Cal (U/T)"},
                          {false, false, true, false, true, false, "S11+S21 Cal"}};
    for (const Case& c : cases) {
        f.s.calibration.CalS11 = c.s11;
        f.s.calibration.CalS21 = c.s21;
        f.s.calibration.Cal12Term = c.twelve;
        f.s.calibration.CalUnknownThru = c.ut;
        f.s.calibration.CalS11S21 = c.s11s21;
        f.s.calibration.CalInterpolated = c.interpolated;
        // Timer2 is switched on again before each call, so each row checks that the handler turns
        // it off.
        f.host.SetTimerEnabled(TimerId::Timer2, true);
        Timer2_Timer(f.s);
        EXPECT_EQ(f.host.panels[3], c.text);
        EXPECT_FALSE(f.host.TimerEnabled(TimerId::Timer2));
    }
    // While idle, Timer3 does not beep.
    Timer3_Timer(f.s);
    EXPECT_EQ(f.host.beepCount, 0);
    f.s.sweepControl.SweepRunning = true;
    Timer3_Timer(f.s);
    Timer4_Timer(f.s);
    // With a sweep running, Timer3 and Timer4 together give one beep, and Timer4 marks a redraw as
    // due.
    EXPECT_EQ(f.host.beepCount, 1);
    EXPECT_TRUE(f.s.sweepControl.RedrawDue);
    // Timer5 flips CursorBlink between 1 and 0 on each call.
    Timer5_Timer(f.s);
    EXPECT_EQ(f.s.form1.CursorBlink, 1);
    Timer5_Timer(f.s);
    EXPECT_EQ(f.s.form1.CursorBlink, 0);
    f.s.timeDomain.TdReady = false;
    // Timer6 sets TdReady.
    Timer6_Timer(f.s);
    EXPECT_TRUE(f.s.timeDomain.TdReady);
}

} // namespace
} // namespace vesk::test
