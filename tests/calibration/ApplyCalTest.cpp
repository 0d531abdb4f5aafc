// Apply Cal: the completeness checks of each type and what an applied
// calibration leaves behind.

#include "calibration/ApplyCal.h"

#include "CalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/CalibrationWindowNames.h"
#include "core/NumberText.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "instrument/Levels.h"
#include "instrument/UsbLink.h"
#include "measure/PointCorrection.h"
#include "session/WindowStates.h"

#include <deque>

namespace vesk::test {
namespace {

// Fixture for Apply Cal on a 51-point plan of 20 MHz steps from 100 MHz, with a kit that defines
// its thru. The store's two callbacks are replaced by counters, so a test can see how many times
// apply wrote its log line and reset the step buttons without any real log or window.
class ApplyCalTest : public CalTest {
protected:
    // These counters only grow across a test, so each check compares them with a value taken
    // before the click, or with a total at the end.
    int logLines = 0, buttonResets = 0;

    ApplyCalTest() {
        // The plan comes first because the loop below fills exactly its 51 points.
        Plan(100e6, 20e6, 51);
        DefaultKitOn(S().calKit.Port[1]);
        S().calKit.ThruDataOn = true; // a kit that defines its thru
        // Apply stores this -5.5 dBm as the level -6: rounding halves to even, and -6 is the even
        // neighbour.
        S().sweepPlan.Port1Level = -5.5;
        S().calStore.WriteCalCompleteLog = [this] { ++logLines; };
        S().calStore.ResetCalStepButtons = [this] { ++buttonResets; };
        // Plausible raw standards on both ports.
        StandardData& d = S().calStore.Std;
        for (int k = 0; k < 51; ++k) {
            Set(d.StdLoadP1, k, cd(0.02, 0.01));
            Set(d.StdShortP1, k, cd(-0.9, 0.1));
            Set(d.StdOpenP1, k, cd(0.9, -0.2));
            Set(d.StdLoadP2, k, cd(0.01, 0.02));
            Set(d.StdShortP2, k, cd(-0.85, 0.2));
            Set(d.StdOpenP2, k, cd(0.88, -0.1));
            // The forward and reverse tracking terms get magnitude 0.8 and a phase that falls 0.1
            // rad a point, so point 10 sits at -1 rad.
            Set(S().errorTerms.EtfRe, S().errorTerms.EtfIm, k, std::polar(0.8, -0.1 * k));
            Set(S().errorTerms.EtrRe, S().errorTerms.EtrIm, k, std::polar(0.8, -0.1 * k));
        }
    }

    // Sets the five step flags that AppCalClick checks for completeness; isolation is always the
    // last argument.
    void Done(bool load, bool shortStd, bool open, bool thru, bool iso) {
        CalibrationStore& st = S().calStore;
        st.LoadDone = load;
        st.ShortDone = shortStd;
        st.OpenDone = open;
        st.ThruDone = thru;
        st.IsoDone = iso;
    }
};

// Each case leaves out one step its type needs, such as the open for S11 or the thru for S21. The
// test expects one exclamation box with the case's text and caption "Apply Calibration", no
// calibration in force and no log line.
TEST_F(ApplyCalTest, IncompleteStepsAreReportedAndChangeNothing) {
    const struct {
        CalType type;
        bool load, shortStd, open, thru;
        const char* message;
    } cases[] = {
        {CalType::S11, true, true, false, true, "S11 Calibration Not Complete"},
        {CalType::S21, true, true, true, false, "Through Cal Not Done"},
        {CalType::S11S21, true, true, true, false, "Calibration Not Complete"},
        {CalType::Insertable, false, true, true, true, "Calibration Not Complete"},
        {CalType::OneKit, true, false, true, true, "Calibration Not Complete"},
        {CalType::UnknownThru, true, true, true, false, "Calibration Not Complete"},
    };
    for (const auto& c : cases) {
        // Cleared each pass so the size check counts this case's box alone.
        host.messages.clear();
        S().windows.Calibration.CalTypeOption = CalTypeOption(c.type);
        // Isolation is passed as done so the isolation question cannot be the box seen here.
        Done(c.load, c.shortStd, c.open, c.thru, true);
        AppCalClick(S());
        ASSERT_EQ(host.messages.size(), 1u) << c.message;
        EXPECT_EQ(host.messages[0].text, c.message);
        EXPECT_EQ(host.messages[0].caption, "Apply Calibration");
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_FALSE(S().calibration.CalDone) << c.message;
        EXPECT_EQ(logLines, 0);
    }
}

// For S21 and S11+S21, a missing isolation step brings a Yes/No question: No leaves nothing
// applied, and Yes applies.
TEST_F(ApplyCalTest, MissingIsolationIsAskedAboutForTheResponseTypes) {
    for (CalType type : {CalType::S21, CalType::S11S21}) {
        host.messages.clear();
        S().windows.Calibration.CalTypeOption = CalTypeOption(type);
        Done(true, true, true, true, false);
        // The answer the host gives to the isolation question.
        host.msgAnswers = {MsgResult::No};
        AppCalClick(S());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "Isolation Not Done. Continue?");
        EXPECT_EQ(host.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_FALSE(S().calibration.CalDone);

        // The step flags are still set here because the refused click before it applied nothing.
        host.msgAnswers = {MsgResult::Yes};
        AppCalClick(S());
        EXPECT_TRUE(S().calibration.CalDone);
        // Cleared by hand so the next type's refused click starts with no calibration in force.
        S().calibration.CalDone = false;
    }
    // The two-port types apply without an isolation step and without asking.
    host.messages.clear();
    S().windows.Calibration.CalTypeOption = CalTypeOption(CalType::Insertable);
    Done(true, true, true, true, false);
    AppCalClick(S());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(S().calibration.Cal12Term);
}

// For each type, apply must leave its own type flag as the only one of the four. It must also set
// the mode and panel texts, store a back-up of the plan, clear the steps and the interpolated
// flag, zero the reference planes and time input, log once, redraw once and hide the Calibration
// window.
TEST_F(ApplyCalTest, AnAppliedCalibrationIsInForceAndBackedUp) {
    const struct {
        CalType type;
        const char* panel;
        const char* measMode;
        // Pointer to the one type flag of CalibrationState that must survive this case.
        bool CalibrationState::* flag;
        bool unknownThru;
    } cases[] = {
        {CalType::S11, "S11 Cal", "S11", &CalibrationState::CalS11, false},
        {CalType::S21, "S21 Cal", "S21", &CalibrationState::CalS21, false},
        {CalType::S11S21, "S11+S21 Cal", "both", &CalibrationState::CalS11S21, false},
        {CalType::Insertable, "12 Term Cal", "All", &CalibrationState::Cal12Term, false},
        {CalType::OneKit, "12 Term Cal", "Alln", &CalibrationState::Cal12Term, false},
        {CalType::UnknownThru, "12 Term Cal (U/T)", "All", &CalibrationState::Cal12Term, true},
    };
    for (const auto& c : cases) {
        CalibrationState& cal = S().calibration;
        // Reset to defaults so no earlier case's type, mode or level carries over.
        cal = CalibrationState{};
        cal.CalS11 = cal.CalS21 = cal.CalS11S21 = cal.Cal12Term = true; // all but one cleared
        cal.CalInterpolated = true;
        // Nonzero reference values and time input, so the checks below show that apply zeroed
        // them.
        S().refPlanes.RefPlaneS21 = 0.01;
        S().refPlanes.RefDelayS11 = 1e-10;
        S().windows.EnhancePara.TimeInput = "12";
        S().windows.Calibration.CalTypeOption = CalTypeOption(c.type);
        S().calStore.ZoWarningDue = false;
        S().calStore.CalStepActive = false;
        Done(true, true, true, true, true);
        // Marked visible so the last check shows that apply hid the window.
        host.visible.insert("Calibration");
        // Taken before the click because the counters accumulate over all six cases.
        const int logsBefore = logLines, redrawsBefore = host.redrawCount;
        // Only the unknown-thru case reads these two answers.
        host.inputAnswers = {"30", "1"}; // the unknown thru's length, constant raw data
        AppCalClick(S());

        EXPECT_TRUE(cal.CalDone) << c.panel;
        EXPECT_TRUE(cal.*c.flag) << c.panel;
        // The cast to int turns the four bools into a count, which must be exactly one.
        EXPECT_EQ(int(cal.CalS11) + cal.CalS21 + cal.CalS11S21 + cal.Cal12Term, 1) << c.panel;
        EXPECT_EQ(cal.CalUnknownThru, c.unknownThru) << c.panel;
        EXPECT_EQ(cal.MeasMode, c.measMode);
        EXPECT_EQ(host.panels[3], c.panel);
        EXPECT_EQ(host.panels[4], "P1 Level: -6dBm"); // -5.5 shown as "#0"
        EXPECT_EQ(cal.CalLevel, -6);                  // halves to even
        EXPECT_FALSE(cal.CalInterpolated);
        EXPECT_EQ(cal.BackupPoints, 51);
        EXPECT_EQ(cal.BackupStart, 100e6);
        const CalibrationStore& st = S().calStore;
        EXPECT_FALSE(st.LoadDone || st.ShortDone || st.OpenDone || st.ThruDone || st.IsoDone);
        EXPECT_TRUE(st.ZoWarningDue);
        EXPECT_EQ(S().refPlanes.RefPlaneS21, 0);
        EXPECT_EQ(S().refPlanes.RefDelayS11, 0);
        EXPECT_EQ(S().windows.EnhancePara.TimeInput, "0");
        EXPECT_EQ(logLines, logsBefore + 1);
        EXPECT_EQ(host.redrawCount, redrawsBefore + 1);
        EXPECT_FALSE(host.WindowVisible(kCalibration));
    }
    // One reset of the step buttons per applied case, six cases.
    EXPECT_EQ(buttonResets, 6);
}

// CalTypeOption and SelectedCalType are round-trip inverses for the six types; the unknown thru is
// option 9. Option 8 maps to no type, so apply does nothing and shows no box even with every step
// done.
TEST_F(ApplyCalTest, TheTypeComesFromTheOptionButtons) {
    for (CalType t : {CalType::S11, CalType::S21, CalType::S11S21, CalType::Insertable,
                      CalType::OneKit, CalType::UnknownThru}) {
        S().windows.Calibration.CalTypeOption = CalTypeOption(t);
        EXPECT_EQ(SelectedCalType(S()), t);
    }
    EXPECT_EQ(CalTypeOption(CalType::UnknownThru), 9);
    S().windows.Calibration.CalTypeOption = 8; // no such option: nothing is applied
    Done(true, true, true, true, true);
    EXPECT_EQ(SelectedCalType(S()), std::nullopt);
    AppCalClick(S());
    EXPECT_FALSE(S().calibration.CalDone);
    EXPECT_TRUE(host.messages.empty());
}

// In demo mode the click shows only the demo text. With a step running it asks that step to abort,
// applies nothing and adds no box, so the count stays at the demo's one.
TEST_F(ApplyCalTest, DemoModeAndARunningStep) {
    S().windows.Calibration.CalTypeOption = CalTypeOption(CalType::S11);
    Done(true, true, true, false, false);
    S().usbLink.DemoModeOn = true;
    AppCalClick(S());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kDemoApplyCalText);
    S().usbLink.DemoModeOn = false;
    S().calStore.CalStepActive = true;
    AppCalClick(S());
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    EXPECT_FALSE(S().calibration.CalDone);
    EXPECT_EQ(host.messages.size(), 1u);
}

// Seven is put in the first hardware factor. With corrections switched off it stays 7; otherwise
// the unknown thru replaces it with 1 at the plan's 100 MHz first point.
TEST_F(ApplyCalTest, UnknownThruSplinesTheHardwareFactorsUnlessSwitchedOff) {
    for (bool off : {true, false}) {
        S().windows.Calibration.CalTypeOption = CalTypeOption(CalType::UnknownThru);
        Done(true, true, true, true, false);
        S().hardwareCorrections.HardwareCorrectionsOff = off;
        S().hardwareCorrections.HwCorrFwdRe[0] = 7;
        AppCalClick(S());
        EXPECT_EQ(S().hardwareCorrections.HwCorrFwdRe[0], off ? 7 : 1) << off;
    }
}

// Three ways to cancel: an empty first answer (one prompt), a length of 30 then an empty second
// answer (two prompts), and a refused -5 asked again and answered empty (two prompts). Each must
// leave the earlier S11 calibration, its mode, its error terms and the step flags as they were,
// with no log line.
TEST_F(ApplyCalTest, CancelInTheUnknownThruQuestionsKeepsTheCalibrationInForce) {
    // Cancel (an empty answer) in either box ends Apply Cal; a refused value
    // is asked again first.
    const struct {
        std::deque<std::string> inputs;
        std::size_t prompts;
    } cases[] = {{{""}, 1}, {{"30", ""}, 2}, {{"-5", ""}, 2}};
    for (const auto& c : cases) {
        S().calibration = CalibrationState{};
        S().calibration.CalS11 = S().calibration.CalDone = true;
        S().calibration.MeasMode = "S11";
        // A marker value, so the comparison with the copy shows the terms were not rewritten.
        S().errorTerms.EdfRe[3] = 0.125;
        const ErrorTermSet termsBefore = S().errorTerms;
        S().windows.Calibration.CalTypeOption = CalTypeOption(CalType::UnknownThru);
        Done(true, true, true, true, false);
        host.msgAnswers = {MsgResult::No}; // the estimate, when offered, is refused
        host.inputAnswers = c.inputs;
        host.inputPrompts.clear();
        AppCalClick(S());
        EXPECT_EQ(host.inputPrompts.size(), c.prompts);
        const CalibrationState& cal = S().calibration;
        EXPECT_TRUE(cal.CalS11 && !cal.Cal12Term && !cal.CalUnknownThru);
        EXPECT_EQ(cal.MeasMode, "S11");
        EXPECT_EQ(S().errorTerms.EdfRe, termsBefore.EdfRe);
        EXPECT_EQ(S().errorTerms.EtfRe, termsBefore.EtfRe);
        EXPECT_EQ(S().errorTerms.UtTransRe, termsBefore.UtTransRe);
        EXPECT_TRUE(S().calStore.LoadDone); // the steps can be applied again
        EXPECT_EQ(logLines, 0);
    }
}

// For each level the stored CalLevel is CInt of it, so -2.5 gives -2, -3.5 gives -4, 1.4 gives 1
// and -0.6 gives -1. The status panel shows that same number, and the plan's status marks the
// calibration doubtful once the level moves 1.5 dB away.
TEST_F(ApplyCalTest, TheLevelIsRoundedOnceForStoreStatusAndComparison) {
    S().windows.Calibration.CalTypeOption = CalTypeOption(CalType::S11);
    for (double level : {-2.5, -3.5, 1.4, -0.6}) {
        S().sweepPlan.Port1Level = level;
        // Re-marked each pass because every apply clears the steps.
        Done(true, true, true, false, false);
        AppCalClick(S());
        const std::int16_t stored = S().calibration.CalLevel;
        EXPECT_EQ(stored, CInt(level)) << level;
        EXPECT_EQ(host.panels[4], "P1 Level: " + std::to_string(stored) + "dBm") << level;
        // The level the calibration was taken at is not doubtful.
        EXPECT_EQ(PlanCalStatusText(S().sweepPlan, S().calibration), "S11 Cal") << level;
        S().sweepPlan.Port1Level = level - 1.5;
        EXPECT_EQ(PlanCalStatusText(S().sweepPlan, S().calibration), "S11 Cal ?") << level;
    }
}

// What measured the crosstalk of a calibration is that calibration's own
// steps; leftovers of an earlier one (here 9 + 9j everywhere) never count.
TEST_F(ApplyCalTest, TheIsolationInForceFollowsThisCalibrationsSteps) {
    // The stale 9+9j in the crosstalk arrays and the stale method 1 must be overwritten. The
    // isolation standard and the load leakage get distinct values, so the crosstalk read back
    // shows which one apply chose, or zero when neither was measured.
    const cd stale(9, 9), iso(0.001, 0.002), leak(0.003, -0.001);
    const struct {
        CalType type;
        bool isoMeasured, isoEnhanced, leakMeasured, ticked;
        int method;
        cd exf; // the crosstalk in force at a point (plain isolation)
    } cases[] = {
        {CalType::Insertable, false, false, true, false, 0, leak},
        {CalType::Insertable, true, false, true, true, 0, iso},
        // "Enhanced isolation" ticked without an enhanced isolation step: plain.
        {CalType::Insertable, false, false, true, true, 0, leak},
        {CalType::OneKit, false, false, false, false, 0, cd(0, 0)},
        {CalType::OneKit, true, false, false, false, 0, iso},
        {CalType::UnknownThru, false, false, false, false, 0, cd(0, 0)},
    };
    for (const auto& c : cases) {
        ErrorTermSet& e = S().errorTerms;
        CalibrationStore& st = S().calStore;
        for (int k = 0; k < 51; ++k) {
            Set(e.ExfRe, e.ExfIm, k, stale);
            Set(e.Exf0Re, e.Exf0Im, k, stale);
            Set(st.Std.StdIsoS21, k, iso);
            Set(st.Std.StdLoadS21, k, leak);
        }
        S().calibration.IsolationMethod = 1; // stale as well
        S().calibration.IsolationStepLatest = !c.isoMeasured;
        st.IsoMeasured = c.isoMeasured;
        st.IsoEnhanced = c.isoEnhanced;
        st.LoadLeakMeasured = c.leakMeasured;
        // The box at index 3 is ticked or cleared per case; at() throws if the list has fewer than
        // four entries.
        S().windows.Calibration.Check.at(3) = c.ticked ? 1 : 0;
        S().windows.Calibration.CalTypeOption = CalTypeOption(c.type);
        Done(true, true, true, true, c.isoMeasured);
        host.msgAnswers = {MsgResult::Yes};
        host.inputAnswers = {"30", "1"}; // should the thru's length be asked
        AppCalClick(S());
        ASSERT_TRUE(S().calibration.Cal12Term);
        EXPECT_EQ(S().calibration.IsolationMethod, c.method);
        // The crosstalk a corrected point uses.
        UpdateIsolationTerms(S(), 0.1, 0, 0.1, 0, 10);
        EXPECT_LT(std::abs(Get(e.ExfRe, e.ExfIm, 9) - c.exf), 1e-12)
            << int(c.type) << c.isoMeasured << c.leakMeasured;
        // Apply clears both measured flags, so every case sets them anew.
        EXPECT_FALSE(st.IsoMeasured || st.LoadLeakMeasured); // used up
    }
}

} // namespace
} // namespace vesk::test
