/*
 * Tests the measurement enhancement window. SetUp loads the panel and marks the sweep loop as
 * running, so Apply only records pending changes and does not send them. Text boxes are clamped
 * and rounded silently and then show the stored value. The tests also cover the smoothing
 * aperture, the progress windows, the reference plane conversion for the active parameter, the
 * de-embedding guard and the impedance refusal. A last test runs Apply on an idle SimBench and
 * reads the virtual instrument's status.
 */
#include "setup/EnhancePara.h"

#include "SetupTestSupport.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "instrument/PlanUpload.h"
#include "session/WindowStates.h"
#include "siggen/SigGenBench.h"

#include <cmath>

namespace vesk {
namespace {

// Apply while a loop runs: nothing is sent, changes wait for the loop.
class EnhanceParaTest : public test::SetupFixture {
protected:
    // SweepIdle false stands for a running loop. Every table case calls SetUp again, so each
    // starts with that state and with no messages.
    void SetUp() override {
        SetupFixture::SetUp();
        EnhanceParaLoad(*s);
        s->sweepControl.SweepIdle = false;
        host.messages.clear();
    }
    EnhanceParaState& W() { return s->windows.EnhancePara; }
};

TEST_F(EnhanceParaTest, BoxesAreClampedAndShowWhatWasTaken) {
    struct Case {
        // The Text indices are 5 for settling, 2 for the port 1 level and 4 for the dielectric
        // constant.
        const char* box; // "avg", "smooth", "settle", "level", "diel"
        const char* typed;
        double startFreq;
        double stored;
        const char* shown;
    };
    // Averages round half to even (2.5 to 2, 3.5 to 4) and are clamped to 1..255. Smoothing stops
    // at 10 and settling at 255. The level stops at 6 at 300 kHz and 4 GHz but at 3 at 4.5 GHz,
    // never goes below -20, and is shown to one decimal (2.25 to 2.2, 2.35 to 2.4). The dielectric
    // is kept within 1..50 and shown with two decimals.
    const Case cases[] = {
        {"avg", "0", 300e3, 1, "1"},          {"avg", "300", 300e3, 255, "255"},
        {"avg", "2.5", 300e3, 2, "2"},        {"avg", "3.5", 300e3, 4, "4"},
        {"avg", "100000", 300e3, 255, "255"}, {"avg", "-70000", 300e3, 1, "1"},
        {"smooth", "12", 300e3, 10, "10"},    {"smooth", "99999", 300e3, 10, "10"},
        {"settle", "300", 300e3, 255, "255"}, {"settle", "1e9", 300e3, 255, "255"},
        {"level", "8", 300e3, 6, "6.0"},      {"level", "8", 4.5e9, 3, "3.0"},
        {"level", "8", 4e9, 6, "6.0"},        {"level", "-25", 300e3, -20, "-20.0"},
        {"level", "2.25", 300e3, 2.2, "2.2"}, {"level", "2.35", 300e3, 2.4, "2.4"},
        {"diel", "0.5", 300e3, 1, "1.00"},    {"diel", "60", 300e3, 50, "50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        SetUp();
        s->sweepPlan.StartFreq = c.startFreq;
        const std::string box = c.box;
        std::string& text = box == "avg"      ? W().InputAverages
                            : box == "smooth" ? W().InputSmoothing
                            : box == "settle" ? W().Text.at(5)
                            : box == "level"  ? W().Text.at(2)
                                              : W().Text.at(4);
        text = c.typed;
        ApplyEnhance(*s);
        const double stored = box == "avg"      ? s->sweepPlan.AverageRequest
                              : box == "smooth" ? s->sweepPlan.SmoothingPercent
                              : box == "settle" ? s->sweepPlan.ExtraSynthSettling
                              : box == "level"  ? s->sweepPlan.Port1Level
                                                : s->refPlanes.EffDielectric;
        EXPECT_NEAR(stored, c.stored, 1e-6);
        EXPECT_EQ(text, c.shown);
        // Clamping shows no message.
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(EnhanceParaTest, SmoothingApertureFollowsThePlan) {
    struct Case {
        int percent, points, aperture;
    };
    // Worked apertures for 101 points: 10% gives 9, 4% gives 3, 2% gives 2, and 0% still gives 1.
    for (const Case& c : {Case{10, 101, 9}, Case{3, 101, 3}, Case{1, 101, 1}, Case{0, 101, 1},
                          Case{4, 101, 3}, Case{2, 101, 2}})
        EXPECT_EQ(SmoothingPoints(c.percent, c.points), c.aperture) << c.percent;
    W().InputSmoothing = "10";
    ApplyEnhance(*s);
    // Apply with 10% shows "9", the same as the 101-point case above.
    EXPECT_EQ(W().SmoothAper, "9");
}

// While the loop runs, the average count stays 1 and the request 8 waits under a pending flag; the
// level and bandwidth changes wait the same way. The level still reaches status panel 4 and the
// calibration window's box 6.
TEST_F(EnhanceParaTest, ChangesDuringASweepWaitForTheLoop) {
    s->sweepControl.AverageOn = true;
    W().InputAverages = "8";
    W().Text.at(2) = "-5";
    W().ListDwell = 3;
    ApplyEnhance(*s);
    EXPECT_EQ(s->sweepPlan.AverageCount, 1);
    EXPECT_EQ(s->sweepPlan.AverageRequest, 8);
    EXPECT_TRUE(s->sweepControl.AverageChangePending);
    EXPECT_TRUE(s->sweepControl.LevelChangePending);
    EXPECT_TRUE(s->sweepControl.BandwidthChangePending);
    EXPECT_EQ(s->sweepPlan.BandwidthRequest, 3);
    EXPECT_EQ(host.panels[4], "P1 Level: -5.0dBm");
    EXPECT_EQ(s->windows.Calibration.Text.at(6), "-5.0");
    // 101 points: the loop hides "Updating at end of sweep" itself.
    EXPECT_TRUE(host.WindowVisible("Updating at end of sweep"));
    EXPECT_EQ(host.redrawCount, 1);

    // Averaging off: a new count is only remembered.
    SetUp();
    W().InputAverages = "8";
    ApplyEnhance(*s);
    EXPECT_FALSE(s->sweepControl.AverageChangePending);
    EXPECT_EQ(s->sweepPlan.AverageRequest, 8);
}

// "Updating, please wait" appears for 4001 points, or for 2001 points with a level change, and
// never for 2001 alone. Apply always hides it again before it returns.
TEST_F(EnhanceParaTest, LargePlansShowTheSecondProgressWindowUntilApplyEnds) {
    struct Case {
        int points;
        bool levelChange;
        bool showed2;
    };
    for (const Case& c :
         {Case{2001, false, false}, Case{2001, true, true}, Case{4001, false, true}}) {
        SetUp();
        s->sweepPlan.NumPoints = c.points;
        if (c.levelChange) W().Text.at(2) = "1";
        ApplyEnhance(*s);
        int shows = 0;
        for (const std::string& e : host.windowEvents)
            if (e == "show:Updating, please wait") ++shows;
        EXPECT_EQ(shows, c.showed2 ? 1 : 0) << c.points;
        EXPECT_FALSE(host.WindowVisible("Updating, please wait"));
    }
}

TEST_F(EnhanceParaTest, ReferencePlaneOfTheActiveParameterOnly) {
    struct Case {
        // The unit indices are 0 cm, 1 mm, 2 ns and 3 ps.
        int unit; // "cm", "mm", "ns", "ps"
        const char *value, *dielectric;
        double length;
    };
    // Worked lengths: 10 mm times sqrt(4) gives 0.02 m, and 1 ns times c times sqrt(4) gives
    // 0.599584916 m.
    const Case cases[] = {
        {1, "10", "4", 0.02}, {2, "1", "1", 0.299792458}, {2, "1", "4", 0.599584916},
        {0, "1", "1", 0.01},  {-1, "5", "1", 0.005}, // a typed unit that is no entry keeps "mm"
    };
    for (const Case& c : cases) {
        SetUp();
        // Channel 1 measures S21, so only the S21 plane and delay change, and the delay is the
        // length divided by c. The S11 plane keeps its 0.5.
        s->display.Channel[1].Parameter = "S21";
        s->refPlanes.RefPlaneS11 = 0.5;
        W().ListRefPlaneInput = c.unit;
        W().TimeInput = c.value;
        W().Text.at(4) = c.dielectric;
        ApplyEnhance(*s);
        EXPECT_NEAR(s->refPlanes.RefPlaneS21, c.length, 1e-7) << c.unit;
        EXPECT_NEAR(s->refPlanes.RefDelayS21, c.length / 299792458, 1e-15);
        EXPECT_EQ(s->refPlanes.RefPlaneS11, 0.5);
    }
}

// With no network loaded, turning de-embedding on is refused with a message, and the option goes
// back to entry 2.
TEST_F(EnhanceParaTest, DeembeddingNeedsANetwork) {
    DeembedOn_Click(*s);
    EXPECT_EQ(LastMessage(), "No embedding networks loaded");
    EXPECT_EQ(host.messages.back().caption, "Measurement enhancement");
    EXPECT_FALSE(s->embedding.DeembedOn);
    EXPECT_EQ(W().DeembedOption, 2);

    s->embedding.Port2NetworkLoaded = true;
    DeembedOn_Click(*s);
    EXPECT_TRUE(s->embedding.DeembedOn);
    EXPECT_EQ(W().DeembedOption, 1);
}

// The system impedance must lie strictly between 10 and 200. This refusal ends Apply before the
// redraw, but steps done earlier, such as the averages, remain stored.
TEST_F(EnhanceParaTest, AnInvalidImpedanceEndsApplyWithoutARedraw) {
    W().Check.at(3) = 1;
    W().Text.at(1) = "9.99";
    W().InputAverages = "7";
    ApplyEnhance(*s);
    EXPECT_EQ(LastMessage(), "Invalid System Impedance (valid range is 10 < Zsys < 200)");
    EXPECT_EQ(host.redrawCount, 0);
    EXPECT_EQ(s->sweepPlan.AverageRequest, 7); // the earlier steps stay applied
}

// With no loop running the settings reach the virtual instrument at once.
TEST(EnhanceParaInstrument, IdleApplySendsBandwidthSettlingLevelAndAverages) {
    test::SimBench bench;
    Session& s = bench.session;
    bench.InitialiseSynthesisers();
    s.sweepPlan.NumPoints = 101;
    s.sweepPlan.StartFreq = 1e6;
    s.sweepPlan.StepFreq = 1e6;
    s.sweepPlan.StopFreq = 101e6;
    ASSERT_TRUE(LoadFreqSweep(s));
    EnhanceParaLoad(s);
    EnhanceParaState& w = s.windows.EnhancePara;
    s.sweepControl.AverageOn = true;
    w.InputAverages = "4";
    w.ListDwell = 6; // 1kHz
    w.Text.at(5) = "12";
    w.Text.at(2) = "-10";
    // Counting "N" commands before Apply makes the later check see exactly one level command sent
    // by Apply itself.
    const int levelsBefore = bench.CommandsStartingWith("N");
    ApplyEnhance(s);
    // The instrument's status is read only after this call.
    bench.vi.Sync();
    EXPECT_EQ(bench.vi.Status().bandwidthIndex, 6);
    EXPECT_EQ(bench.vi.Status().extraSettling, 12);
    EXPECT_EQ(bench.host.panels[8], "BW: 1kHz");
    EXPECT_EQ(bench.CommandsStartingWith("N"), levelsBefore + 1);
    EXPECT_EQ(s.sweepPlan.Port1Level, -10);
    EXPECT_EQ(s.sweepPlan.AverageCount, 4);
    EXPECT_EQ(bench.host.panels[9], "Averages: 4");
    EXPECT_FALSE(s.sweepControl.LevelChangePending);
    EXPECT_FALSE(s.sweepControl.BandwidthChangePending);
}

} // namespace
} // namespace vesk
