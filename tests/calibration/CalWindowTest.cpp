// The calibration window's procedures on the records: plan Apply, the type
// options and their button tables, the step buttons and the step windows,
// against the virtual instrument.

#include "calibration/CalWindow.h"
#include "calibration/ApplyCal.h"
#include "calibration/CalBackup.h"

#include "SimCalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/UsbLink.h"
#include "session/WindowStates.h"

#include <functional>
#include <string>

namespace vesk::test {
namespace {

// Every test starts from the same window: both ports carry the start-up kit and the window's load
// has run, so each case sees only the messages its own clicks raise.
class CalWindowTest : public SimCalTest {
protected:
    // The kits are set before CalibrationLoad so the load reads them. The message list is cleared
    // after it because the load may post messages of its own.
    CalWindowTest() {
        DefaultKitOn(S().calKit.Port[1]);
        DefaultKitOn(S().calKit.Port[2]);
        CalibrationLoad(S());
        host.messages.clear();
    }
    CalibrationWindowState& W() { return S().windows.Calibration; }
    // Types a plan into the two frequency boxes and the points list the way a user would, without
    // applying it. SweepPointsIndex turns a point count into the list's entry, and Text.at throws
    // on a box index out of range.
    void Entry(const std::string& t1, const std::string& t2, int points) {
        W().Text.at(1) = t1;
        W().Text.at(2) = t2;
        W().PntsCombo = SweepPointsIndex(points);
    }
    std::vector<std::string> Texts() { return host.MessageTexts(); }
};

// Each case gives the messages expected and the plan the instrument's range leaves. In a
// time-domain case the step equals the start, so the stop is 1024 times the start: 5859370 × 1024
// = 5999994880, which is under the 6020 MHz top.
TEST_F(CalWindowTest, PlanApplyHoldsTheEntryToTheInstrumentsRange) {
    const struct {
        bool centreSpan;
        const char *t1, *t2;
        int points;
        std::vector<std::string> messages;
        double start, stop;
    } cases[] = {
        // Start/stop in MHz.
        {false, "0.2", "100", 51, {"Start Freq < 300KHz"}, 300e3, 100e6 - 2e3 + 2e3},
        {false,
         "100",
         "100",
         51,
         {"Stop Frequency equal or less thant the Start Frequency"},
         6019e6,
         6020e6},
        {false, "100", "7000", 51, {"Stop Freq > max allowed"}, 100e6, 6020e6},
        {false,
         "7000",
         "8000",
         51,
         {"Start Freq > max allowed", "Stop Freq > max allowed"},
         6020e6,
         6020e6},
        // Centre/span: the start below the range moves, the stop stays.
        {true, "1", "2", 51, {"Resulting start Freq < 300KHz"}, 300e3, 2e6},
        {true, "6010", "40", 51, {"Resulting stop Freq > max allowed"}, 5990e6, 6020e6},
        // Time-domain counts: the step is the start; too high a start takes
        // the fixed plan.
        {false, "10", "500", 1024, {}, 5859370, 5999994880},
        {false, "1", "500", 1024, {}, 1e6, 1024e6},
    };
    // Check1Click picks centre/span (1) or start/stop (0) before the boxes are typed, since the
    // option decides what the two boxes mean.
    for (const auto& c : cases) {
        host.messages.clear();
        Check1Click(S(), c.centreSpan ? 1 : 0);
        Entry(c.t1, c.t2, c.points);
        // A single Yes is queued, so any step question that follows the range messages widens the
        // span rather than dropping points.
        host.msgAnswers = {MsgResult::Yes}; // a step question widens the span
        PlanApplyClick(S());
        const SweepPlan& p = S().sweepPlan;
        auto texts = Texts();
        // Whether the step question comes depends on the span left after clamping, so a trailing
        // step question is dropped before the texts are compared.
        if (!texts.empty() && texts.back().find("freq step required") != std::string::npos)
            texts.pop_back();
        EXPECT_EQ(texts, c.messages) << c.t1 << " " << c.t2;
        // A case whose expected start equals its stop marks both ends clamped to the top. The test
        // then expects a 100 Hz step ending 100 Hz below 6020 MHz.
        if (c.start == c.stop) {
            // Both held at the top: the span is widened below it, never a
            // division by zero.
            EXPECT_EQ(p.StopFreq, 6020e6 - 100);
            EXPECT_EQ(p.StepFreq, 100);
        } else {
            EXPECT_EQ(p.StartFreq, c.start) << c.t1 << " " << c.t2;
            // The tolerance is one step because the stop lands on the step grid counted from the
            // start, not exactly on the typed value.
            EXPECT_NEAR(p.StopFreq, c.stop, p.StepFreq) << c.t1 << " " << c.t2;
        }
        EXPECT_EQ(p.NumPoints, c.points);
        EXPECT_TRUE(p.SweepLoaded);
        // Panel 7 of the host shows the point count, whatever the case did to the frequencies.
        EXPECT_EQ(host.panels[7], "Pts: " + std::to_string(c.points));
    }
}

// With No, the list moves one entry down to 51 points, and 5000 Hz / 50 gives a 100 Hz step. With
// Yes the 101 points keep a 100 Hz step, so the span grows to 100 × 100 = 10000 Hz.
TEST_F(CalWindowTest, ATooSmallStepIsWidenedOrFewerPointsAreTaken) {
    // 101 points over 5 kHz: a 50 Hz step.
    Entry("100", "100.005", 101);
    host.msgAnswers = {MsgResult::No};
    PlanApplyClick(S());
    EXPECT_EQ(Texts().at(0), "The freq step required is too small. Click YES to increase the span "
                             "or NO to reduce number of sweep points.");
    EXPECT_EQ(S().sweepPlan.NumPoints, 51); // one entry towards the start
    EXPECT_EQ(S().sweepPlan.StepFreq, 100);

    Entry("100", "100.005", 101);
    host.msgAnswers = {MsgResult::Yes};
    PlanApplyClick(S());
    EXPECT_EQ(S().sweepPlan.NumPoints, 101);
    EXPECT_EQ(S().sweepPlan.StepFreq, 100);
    EXPECT_EQ(S().sweepPlan.SpanFreq, 10000);

    // Start and stop both held at the top: a 0 Hz step answered No.
    Entry("7000", "7000", 101);
    // The first two OKs acknowledge the start and stop range messages, and the No answers the step
    // question. Even then the step is 100 Hz, not 0.
    host.msgAnswers = {MsgResult::OK, MsgResult::OK, MsgResult::No};
    PlanApplyClick(S());
    EXPECT_EQ(S().sweepPlan.StepFreq, 100);
    EXPECT_EQ(S().sweepPlan.StopFreq, 6020e6 - 100);
}

// Channel 2 is in TD and a calibration is done. An odd count (1001) and a count above the one in
// force (2048 over 1024) are both refused before the keep question, so the plan and CalS11 stay.
TEST_F(CalWindowTest, TimeDomainCountsAreCheckedBeforeTheCalibrationIsTouched) {
    const struct {
        int inForce, listed;
        std::string message;
    } cases[] = {
        {1024, 1001,
         "Invalid number of sweep points for display #2. Use even number when a graph is set to "
         "time domain or change display type."},
        {1024, 2048,
         "Interpolating from a TD calibration (even number of sweep points) to another with a "
         "higher number of points is not supported."},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        S().display.Channel[2].Format = "TD";
        S().sweepPlan.NumPoints = c.inForce;
        S().calibration.CalS11 = S().calibration.CalDone = true;
        W().PntsCombo = SweepPointsIndex(c.listed);
        PlanApplyClick(S());
        // A vector of one message proves that "Keep existing Cal?" was never asked.
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}); // no "Keep existing Cal?"
        EXPECT_EQ(S().sweepPlan.NumPoints, c.inForce);
        EXPECT_TRUE(S().calibration.CalS11);
    }
}

// The calibration's own plan is 1000 to 2000 MHz. A start 0.5 MHz below it and a stop 1.5 MHz
// above it are interpolated, while 10 MHz out on either side is restored.
TEST_F(CalWindowTest, AKeptCalibrationIsInterpolatedOrRestoredWithTheSameMarginOnBothSides) {
    const struct {
        const char *t1, *t2;
        bool interpolated;
        const char* message;
    } cases[] = {
        {"999.5", "2000", true, nullptr},
        {"990", "2000", false,
         "Start frequency outside existing calibration span. Calibration "
         "values will be restored"},
        {"1000", "2001.5", true, nullptr},
        {"1000", "2010", false,
         "Stop frequency outside existing calibration span. Calibration "
         "values will be restored"},
        {"1000", "2000", false, nullptr}, // the calibration's own plan
    };
    for (const auto& c : cases) {
        // The plan and the calibration flags are set again for each case, because a restoring case
        // puts the plan back and an interpolating one changes it.
        Plan(1e9, 20e6, 51);
        S().calibration.CalS11 = S().calibration.CalDone = true;
        CopyTerms(S());
        Check1Click(S(), 0);
        Entry(c.t1, c.t2, 51);
        host.messages.clear();
        host.msgAnswers = {MsgResult::Yes};
        PlanApplyClick(S());
        EXPECT_EQ(Texts().at(0), "Keep existing Cal (interpolate new points)?");
        EXPECT_EQ(S().calibration.CalInterpolated, c.interpolated) << c.t1 << " " << c.t2;
        // On a restore the plan returns to 1 GHz, and the start box shows it as MHz with four
        // decimals.
        if (c.message) {
            EXPECT_EQ(Texts().at(1), c.message);
            EXPECT_EQ(S().sweepPlan.StartFreq, 1e9);
            EXPECT_EQ(W().Text.at(1), "1000.0000");
        }
        EXPECT_TRUE(S().calibration.CalS11);
    }
    // No: the calibration is deleted, and the bandwidth hint comes once.
    for (int round = 0; round < 2; ++round) {
        // CalS11 is set again each round because the No answer clears it. Panel 3 then reads
        // "UnCal".
        S().calibration.CalS11 = true;
        host.messages.clear();
        host.msgAnswers = {MsgResult::No};
        PlanApplyClick(S());
        EXPECT_FALSE(S().calibration.CalS11);
        EXPECT_EQ(host.panels[3], "UnCal");
        EXPECT_EQ(Texts().size(), round == 0 ? 2u : 1u);
    }
}

TEST_F(CalWindowTest, APlanTheInstrumentDidNotTakeIsNotLoaded) {
    Entry("100", "200", 51);
    // While silenced the instrument does not answer, so Apply leaves the plan unloaded. A later
    // Load step is refused with a box captioned "Load Cal".
    vi.InjectSilence();
    PlanApplyClick(S());
    EXPECT_FALSE(S().sweepPlan.SweepLoaded);
    host.messages.clear();
    vi.InjectSilence(false);
    StepClick(S(), CalStep::Load);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Set Freq Sweep First"});
    EXPECT_EQ(host.messages[0].caption, "Load Cal");

    // In demo mode Apply is refused outright with the default-plan message.
    S().usbLink.DemoModeOn = true;
    host.messages.clear();
    PlanApplyClick(S());
    EXPECT_EQ(Texts(),
              std::vector<std::string>{
                  "This function is not available in demo mode. Using default sweep plan."});
}

// For each type option the table lists which step buttons are enabled, the state of box 3 and
// whether a done load survives the click. Box 3 is ticked before every click, and only options 3
// and 4 clear it.
TEST_F(CalWindowTest, TheTypeOptionsSetTheStepButtons) {
    const struct {
        int option;
        bool iso, thru, loadShort, open, check3Enabled, text5;
        int check3; // after the reset, with the box ticked before
        const char* shortCaption;
        bool doneKept;
    } cases[] = {
        {3, false, false, true, true, false, false, 0, "Short", false},
        {4, true, true, false, false, false, false, 0, "Short", false},
        {6, false, true, true, true, false, false, 1, "Short", false},
        {5, true, true, true, true, true, true, 1, "Short", false},
        {7, false, true, true, false, true, false, 1, "Short/Open", true},
        {9, false, true, true, false, true, false, 1, "Short/Open", true},
    };
    // The kit's thru is set so option 7 is accepted inside the table. The refusal case below turns
    // it off.
    S().calKit.ThruDataOn = true;
    for (const auto& c : cases) {
        W().Check.at(3) = 1;
        S().calStore.LoadDone = true;
        S().calStore.ZoWarningDue = false;
        CalTypeClick(S(), c.option);
        EXPECT_EQ(W().CalTypeOption, c.option);
        EXPECT_EQ(W().IsoCalEnabled, c.iso) << c.option;
        EXPECT_EQ(W().Thru_Cal.Enabled, c.thru) << c.option;
        EXPECT_EQ(W().M_Cal.Enabled && W().S_Cal.Enabled, c.loadShort) << c.option;
        EXPECT_EQ(W().O_Cal.Enabled, c.open) << c.option;
        EXPECT_EQ(W().Check3Enabled, c.check3Enabled) << c.option;
        EXPECT_EQ(W().Check.at(3), c.check3) << c.option;
        EXPECT_EQ(W().Text5Enabled, c.text5) << c.option;
        EXPECT_EQ(W().S_Cal.Caption, c.shortCaption) << c.option;
        // Only options 7 and 9, which follow each other here and share the Short/Open caption,
        // keep LoadDone. Every other click clears it.
        EXPECT_EQ(S().calStore.LoadDone, c.doneKept) << c.option;
        EXPECT_TRUE(S().calStore.ZoWarningDue);
    }
    // The one-kit type needs the kit's thru: without it the insertable type,
    // and the refusal says what else to choose.
    S().calKit.ThruDataOn = false;
    host.messages.clear();
    CalTypeClick(S(), 7);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].starts_with(
        "Cal kit (Port 1/2) does not have calibrated Thru Standard.\nChoose \"Non-insertable DUT "
        "(unknown thru cal)\""))
        << Texts()[0];
    // The refused one-kit type falls back to option 5, the insertable type.
    EXPECT_EQ(W().CalTypeOption, 5);

    // "Enhanced isolation": the pair types lose their isolation step.
    for (int option : {9, 5, 3}) {
        CalTypeClick(S(), option);
        Check3Click(S(), 1);
        Check3Click(S(), 0);
        EXPECT_EQ(W().IsoCalEnabled, option != 3) << option;
        Check3Click(S(), 1);
        EXPECT_EQ(W().IsoCalEnabled, option == 5) << option;
    }
}

TEST_F(CalWindowTest, StepButtonsMarkWhatWasMeasured) {
    CalTypeClick(S(), 6); // S11 + S21
    vi.SetDut(sim::Connect(sim::KitLoad(0.0)));
    StepClick(S(), CalStep::Load);
    EXPECT_EQ(W().M_Cal.Caption, "Load *");
    EXPECT_TRUE(W().M_Cal.Highlighted);
    // The single load step marks isolation done as well as load.
    EXPECT_TRUE(S().calStore.LoadDone && S().calStore.IsoDone); // the load measures the leakage
    EXPECT_EQ(W().App_Cal, "Apply Cal");
    EXPECT_FALSE(S().calStore.CalStepActive);

    // Abandoned at the prompt: not marked, and the earlier load no longer
    // counts.
    host.msgAnswers = {MsgResult::Cancel};
    StepClick(S(), CalStep::Load);
    EXPECT_FALSE(S().calStore.LoadDone);
    EXPECT_EQ(W().ProgressBar1, 0);

    // A button whose type has no measurement marks nothing done.
    CalTypeClick(S(), 4); // S21
    host.messages.clear();
    StepClick(S(), CalStep::Load);
    EXPECT_FALSE(S().calStore.LoadDone);
    EXPECT_EQ(W().M_Cal.Caption, "Load");
    EXPECT_TRUE(host.messages.empty());

    // The system-impedance note once per calibration.
    S().zo.SysZo = 75;
    vi.SetDut(sim::Thru());
    for (int i = 0; i < 2; ++i) {
        host.messages.clear();
        StepClick(S(), CalStep::Through);
        EXPECT_EQ(host.messages[0].text == "System impedance not set to 50 ohms. Ensure your cal "
                                           "kit suits the value chosen.",
                  i == 0);
    }
    EXPECT_EQ(W().Thru_Cal.Caption, "Through *");
}

TEST_F(CalWindowTest, PairWindowsCountOnlyFinishedMeasurements) {
    S().calKit.ThruDataOn = true;
    CalTypeClick(S(), 7);
    // The load window: the first pair is aborted half-way, the second
    // measured, then the window is left.
    S().calStore.LoadDone = true; // from an earlier, complete load step
    // ShowModal is replaced by a lambda that drives the named step window in place of showing it.
    // onDoEvents counts yields only once "A" has been sent, and asks for an abort on the third.
    S().calStore.ShowModal = [this](const std::string& name) {
        ASSERT_EQ(name, "MatchCal");
        int points = 0;
        host.onDoEvents = [&] {
            // The third point of the sweep, after the set-up has settled.
            if (Sent("A") && ++points == 3) S().calStore.AbortCalRequested = true;
        };
        MatchCalClick(S(), 1);
        host.onDoEvents = {};
        MatchCalClick(S(), 2);
        // No to the exit question keeps the window, so MatchCalClose returns false.
        host.msgAnswers = {MsgResult::No};
        EXPECT_FALSE(MatchCalClose(S()));
        EXPECT_EQ(host.messages.back().text, "Match load cal not complete. Exit anyway?");
    };
    StepClick(S(), CalStep::Load);
    EXPECT_EQ(W().MatchCal[1].Caption, "Port 1 Load, Port 2 Short");
    EXPECT_EQ(W().MatchCal[2].Caption, "Port 1 Short, Port 2 Load *");
    // Only the second pair is starred, and the load is not done.
    EXPECT_FALSE(S().calStore.LoadDone);
    EXPECT_EQ(W().M_Cal.Caption, "Load");

    // Both pairs measured: done.
    S().calStore.ShowModal = [this](const std::string&) {
        MatchCalClick(S(), 1);
        EXPECT_TRUE(MatchCalClose(S()));
    };
    StepClick(S(), CalStep::Load);
    EXPECT_TRUE(S().calStore.LoadDone);
    EXPECT_EQ(W().M_Cal.Caption, "Load *");

    // Short/open: one pair, then the close box.
    S().calStore.ShowModal = [this](const std::string& name) {
        // Only the second pair is measured and the window is left without closing, so neither
        // short nor open counts as done.
        ASSERT_EQ(name, "ShortCal");
        ShortCalClick(S(), 2);
    };
    StepClick(S(), CalStep::Short);
    EXPECT_FALSE(S().calStore.ShortDone || S().calStore.OpenDone);
    EXPECT_EQ(W().ShortCal[2].Caption, "Port 1 Open, Port 2 Short *");

    // The unknown thru's window.
    CalTypeClick(S(), 9);
    S().calStore.ShowModal = [this](const std::string& name) {
        ASSERT_EQ(name, "ThruCalForm");
        ThruCalFormMeasure(S());
    };
    vi.SetDut(sim::Thru());
    StepClick(S(), CalStep::Through);
    EXPECT_EQ(W().ThruCalMeasure.Caption, "Measure *");
    EXPECT_TRUE(S().calStore.ThruDone);
}

} // namespace
} // namespace vesk::test
