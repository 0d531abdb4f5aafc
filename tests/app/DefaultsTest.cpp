#include "AppTestSupport.h"
#include "StateFileFixtures.h"

#include "app/Defaults.h"
#include "app/RunControl.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "session/WindowStates.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

TEST(Defaults, EverySettingTakesItsStartValue) {
    AppFixture f;
    Session& s = f.s;
    // Scribble over what the defaults must set, and over what they must keep.
    s.sweepPlan.NumPoints = 401;
    s.sweepPlan.CWMode = true;
    s.sweepPlan.TriggerMode = 4;
    s.sweepControl.SweepIdle = false;
    s.sweepControl.Timer1Ticks = 60;
    s.calibration.CalDone = s.calibration.Cal12Term = s.calibration.CalUnknownThru = true;
    s.calibration.CalLevel = -7;
    s.errorTerms.EdfRe[10000] = 3;
    s.errorTerms.UtBox1[3][5] = 4;
    s.measured.RawS11Re[2] = 5;
    s.display.Channel[2].Active = true;
    s.display.Channel[2].MemParam = "S21";
    s.display.DisplayLayout = "all";
    s.display.MemoryMath = "Divide";
    s.limits.LimitData(3, 10001, 2) = 7;
    s.limits.LimitData(3, 0, 1) = 9;
    s.markers.MarkerSettings[4].Enabled = true;
    s.markers.MarkerSettings[4].Point = 33;
    s.calKit.Port[1].ShortL = 1e-12;
    s.colourScheme.ColData = 1;
    s.colourScheme.ColButton = 2;
    s.embedding.Port2Network[4][9999] = 0.5;
    s.traces.MemorySParams[3][17] = 8;
    s.instrumentInfo.InstrumentSerial = 1234;

    InitialiseDefaults(s, f.services);

    EXPECT_EQ(s.sweepPlan.NumPoints, 101);
    EXPECT_EQ(s.sweepPlan.StartFreq, 300000);
    EXPECT_EQ(s.sweepPlan.StopFreq, 6e9);
    EXPECT_EQ(s.sweepPlan.StepFreq, 59997000);
    EXPECT_EQ(s.sweepPlan.CentreFreq, 3000150000.0);
    EXPECT_EQ(s.sweepPlan.CWTime, 2);
    EXPECT_EQ(s.sweepPlan.CWTimeRequest, 2);
    EXPECT_FALSE(s.sweepPlan.CWMode);
    EXPECT_EQ(s.sweepPlan.TriggerMode, 0);
    EXPECT_EQ(s.sweepPlan.LevelRequest, 1);
    EXPECT_TRUE(s.sweepControl.SweepIdle);
    EXPECT_EQ(s.sweepControl.Timer1Ticks, 0);
    EXPECT_FALSE(s.calibration.CalDone);
    EXPECT_FALSE(s.calibration.Cal12Term);
    EXPECT_EQ(s.calibration.MeasMode, "both");
    EXPECT_EQ(s.calibration.IsolationMethod, 0);
    EXPECT_EQ(s.calibration.BackupStart, 3e6);
    EXPECT_EQ(s.calibration.BackupStep, 59997000);
    EXPECT_EQ(s.errorTerms.EdfRe[10000], 0);
    EXPECT_EQ(s.measured.CorrS11Re[10000], 0.000001);
    EXPECT_EQ(s.measured.CorrS21Re[0], 0);
    EXPECT_EQ(s.display.Channel[2].RefPos, 4);
    EXPECT_FALSE(s.display.Channel[2].Active);
    EXPECT_EQ(s.display.LabelHistory[4], " ");
    EXPECT_EQ(s.traces.DisplayComplex(4, 10001, 1), 1);
    EXPECT_EQ(s.traces.MemorySParams[3][17], 0);
    EXPECT_EQ(s.traces.MemorySParams[2][17], 0.000001);
    EXPECT_EQ(s.limits.LimitData(3, 10001, 2), -1000);
    EXPECT_FALSE(s.markers.MarkerSettings[4].Enabled);
    EXPECT_EQ(s.embedding.Port2Network[4][9999], 1);
    EXPECT_EQ(s.timeDomain.TdStop, 57.5);
    EXPECT_DOUBLE_EQ(s.timeDomain.TdStep, 62.5 / 1023);
    EXPECT_TRUE(s.timeDomain.TdReady);
    EXPECT_EQ(s.colourScheme.ColData, ColourScheme::Rgb(0, 0, 128));
    EXPECT_EQ(s.colourScheme.ColButton, ColourScheme::SystemColour(15));
    EXPECT_EQ(s.colourScheme.ColHighlight, 13872765);
    EXPECT_EQ(s.calKit.Port[1].C1, 2.9e-25);
    EXPECT_TRUE(s.calKit.Port[1].KitMale);
    EXPECT_FALSE(s.calKit.Port[2].KitMale);
    // What the defaults leave alone.
    EXPECT_TRUE(s.calibration.CalUnknownThru);
    EXPECT_EQ(s.calibration.CalLevel, -7);
    EXPECT_EQ(s.errorTerms.UtBox1[3][5], 4);
    EXPECT_EQ(s.measured.RawS11Re[2], 5);
    EXPECT_EQ(s.display.Channel[2].MemParam, "S21");
    EXPECT_EQ(s.display.DisplayLayout, "all");
    EXPECT_EQ(s.display.MemoryMath, "Divide");
    EXPECT_EQ(s.limits.LimitData(3, 0, 1), 9);
    EXPECT_EQ(s.markers.MarkerSettings[4].Point, 33);
    EXPECT_EQ(s.calKit.Port[1].ShortL, 1e-12);
    EXPECT_EQ(s.instrumentInfo.InstrumentSerial, 1234);
    // The window side.
    EXPECT_EQ(f.host.intervals[TimerId::Timer6], 1000);
    EXPECT_FALSE(f.host.TimerEnabled(TimerId::Timer6));
    EXPECT_EQ(ButtonColour(s, "DataButton"), s.colourScheme.ColHighlight);
    EXPECT_EQ(ButtonColour(s, "MemMathButton"), s.colourScheme.ColButton);
}

// The lines of a file's "[display]" section after its header.
std::vector<std::string> DisplaySection(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    for (int k = 0; k < int(lines.size()); ++k)
        if (lines[std::size_t(k)] == "\"[display]\"")
            return {lines.begin() + k + 1, lines.begin() + SectionEnd(lines, k)};
    ADD_FAILURE() << "no [display] section";
    return {};
}

// Every value of "[display]" takes its start value: the defaults over a
// session whose filed values differ from their start (FillState) give the
// section a fresh session's defaults give, line for line. A value appended
// to the section (the desktop's alone: the library's reader stops before the
// window colours) that the defaults leave as it was fails here, naming its
// line. The label window's box and ticks are the window's own, which the
// defaults leave to it: they are the fresh session's on both sides.
TEST(Defaults, EveryDisplayValueOfTheFilesTakesItsStartValue) {
    AppFixture fresh, used;
    InitialiseDefaults(fresh.s, fresh.services);
    FillState(used.s, 5, 0, false);
    used.s.windows.LabelGraphics = fresh.s.windows.LabelGraphics;
    const std::vector<std::string> filled = DisplaySection(StatusFileText(used.s));
    InitialiseDefaults(used.s, used.services);
    const std::vector<std::string> want = DisplaySection(StatusFileText(fresh.s));
    const std::vector<std::string> got = DisplaySection(StatusFileText(used.s));
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(filled.size(), want.size());
    ASSERT_FALSE(want.empty());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1 << " of [display] after its header: "
                                   << "the defaults (app/Defaults.cpp) leave it as it was";
    // The value appended last has a value of its own in FillState, so that
    // the defaults are seen to set it.
    EXPECT_NE(filled.back(), want.back())
        << "the last line of [display]: FillState (tests/app/StateFileFixtures.h) gives it no "
           "value of its own";
}

TEST(Defaults, TheLibraryStartsWithEnhancedIsolationAndKeepsItsWindowColours) {
    AppFixture f;
    f.s.colourScheme.ColButton = 2;
    InitialiseDefaults(f.s, f.services, AppFlavour::Server);
    EXPECT_EQ(f.s.calibration.IsolationMethod, 1);
    EXPECT_EQ(f.s.colourScheme.ColButton, 2);
    EXPECT_TRUE(f.host.intervals.empty());
    EXPECT_TRUE(f.s.windows.CalKitForm.Text.at(1).empty());
}

TEST(Defaults, CalKitDialogShowsTheKits) {
    AppFixture f;
    InitialiseDefaults(f.s, f.services);
    const CalKitFormState& k = f.s.windows.CalKitForm;
    EXPECT_EQ(k.Text.at(1), "Default");
    EXPECT_EQ(k.Port1SexOption, 2);
    EXPECT_EQ(k.Port2SexOption, 3); // port 2 female, as KitMale2 says
    EXPECT_EQ(k.Text.at(2), "0.000");
    EXPECT_EQ(k.Text.at(4), "2.5E+00");
    EXPECT_EQ(k.Text.at(5), "2.9E+02");
    EXPECT_EQ(k.Text.at(6), "-1.0E+01");
    EXPECT_EQ(k.Text.at(7), "2.4E-01");
    EXPECT_EQ(k.Check.at(1) + k.Check.at(2) + k.Check.at(3), 0);
    EXPECT_EQ(f.s.windows.Calibration.Text.at(4), "Default");
    f.s.calKit.Port[2].KitMale = true;
    ShowCalKitSettings(f.s);
    EXPECT_EQ(f.s.windows.CalKitForm.Port2SexOption, 4);
}

TEST(Defaults, StartRefusesWithoutCalibrationAfterDefaults) {
    AppFixture f;
    InitialiseDefaults(f.s, f.services);
    StartMeasurement_Click(f.s, f.services);
    EXPECT_EQ(f.LastMessage(), "No Calibration");
    for (const auto& c : f.s.display.Channel)
        EXPECT_FALSE(c.Active);
}

} // namespace
} // namespace vesk::test
