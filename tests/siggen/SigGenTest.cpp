// The signal generator window against the virtual instrument: what the boxes
// become, what reaches the CW point, and what the rest of the program sees.

#include "siggen/SigGen.h"
#include "SigGenBench.h"

#include "core/SigGenWindowNames.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "siggen/SigGenState.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class SigGenTest : public ::testing::Test {
protected:
    // Runs the same synthesiser set-up as start-up before any test plans a point.
    SigGenTest() { b.InitialiseSynthesisers(); }

    // The point the instrument's source sits on.
    sim::RealisedPoint Output() {
        // Moves the clock one unit and syncs, so that the instrument's status shows the point last
        // sent.
        b.clock.Advance(1);
        b.vi.Sync();
        const auto current = b.vi.Status().current;
        EXPECT_TRUE(current.has_value());
        // Returns an empty point when nothing is current, after the expectation above has already
        // failed.
        if (!current) return {};
        // The output must sit at the CW point's address, not at a point of a sweep plan.
        EXPECT_EQ(current->address, static_cast<std::uint32_t>(kCWPointAddress));
        return current->point;
    }
    bool LoadPlan(double start, double step, int points) { return b.LoadPlan(start, step, points); }

    SimBench b;
    FreqGenState window;
};

TEST_F(SigGenTest, ApplyCorrectsTheEntriesAndOutputsThemAtTheCWPoint) {
    struct Case {
        const char *freq, *level;
        const char *shownFreq, *shownLevel;
        double hz, loHz;
        float dbm;
        std::vector<std::string> boxes;
    };
    // Each row gives the typed frequency and level, what the boxes show after Apply, the Hz and LO
    // Hz expected, the level in dBm and the boxes expected. For example, 1234.56789 is shown as
    // 1234.5679 and output as 1234567900 Hz, so the rounded value is the one sent. A level of 5 is
    // held to 3 only at 5000 MHz, and at 4000 MHz it stays 5.
    const Case cases[] = {
        {"1234.56789", "0", "1234.5679", "0", 1234567900, 6.02e9, 0, {}},
        {"0.1", "-3", "0.3000", "-3", 300e3, 6.02e9, -3, {"Value < 0.3MHz not allowed"}},
        {"7000", "0", "6020.0000", "0", 6.02e9, 10e6, 0, {"Max frequency value exceeded"}},
        {"5000", "5", "5000.0000", "3", 5e9, 10e6, 3, {"Maximum level is +3 dBm above 4GHz"}},
        {"4000", "5", "4000.0000", "5", 4e9, 10e6, 5, {}},
        {"1000", "7", "1000.0000", "6", 1e9, 6.02e9, 6, {}},
        {"1000", "-25", "1000.0000", "-20", 1e9, 6.02e9, -20, {}},
        {"1000", "2.25", "1000.0000", "2.2", 1e9, 6.02e9, 2.2f, {}}, // halves to even
        {"1000", "level", "1000.0000", "0", 1e9, 6.02e9, 0, {}},
        {"3000", "0", "3000.0000", "0", 3e9, 10e6, 0, {}},
        {"2999.9999", "0", "2999.9999", "0", 2999999900, 6.02e9, 0, {}},
        {"1e3", "1.5", "1000.0000", "1.5", 1e9, 6.02e9, 1.5f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq + std::string(" MHz at ") + c.level);
        // Each case starts from a fresh window, so no earlier entry carries over.
        window = {};
        window.Text1 = c.freq;
        window.Text2 = c.level;
        b.host.messages.clear();
        // Set beforehand, so the test can see Apply turn Timer1 off.
        b.host.timers[TimerId::Timer1] = true;
        FreqGen_Apply(b.session, window);

        EXPECT_THAT(b.host.MessageTexts(), ElementsAreArray(c.boxes));
        EXPECT_EQ(window.Text1, c.shownFreq);
        EXPECT_EQ(window.Text2, c.shownLevel);
        EXPECT_EQ(b.session.sweepPlan.Port1Level, c.dbm);
        EXPECT_FALSE(b.host.TimerEnabled(TimerId::Timer1));
        EXPECT_EQ(window.Command3Caption, "ON");

        const sim::RealisedPoint p = Output();
        EXPECT_NEAR(p.rfHz, c.hz, 1.0);
        // The LO sits at 6.02 GHz below 3000 MHz and at 10 MHz from 3000 MHz upwards. For example,
        // 2999.9999 MHz gives 6.02e9 and 3000 MHz gives 10e6.
        EXPECT_EQ(c.hz + SigGenLoOffset(c.hz, false), c.loHz);
        // The virtual instrument reads an LO in its lowest bands only beside
        // an RF there too, so the 10 MHz LO is checked by its offset alone.
        if (c.loHz > 1e9) {
            EXPECT_NEAR(p.loHz, c.loHz, 1.0);
        }
        EXPECT_TRUE(p.outputOn && p.rfLocked && p.loLocked);
        EXPECT_THAT(p.faults, IsEmpty());
        // The level is compared through PointLevel at the frequency, rather than with the raw dBm.
        EXPECT_NEAR(p.levelDbm, PointLevel(c.dbm, c.hz), 0.25);
    }
    // Checked once after all the cases, so no case left the simulator in an anomalous state.
    EXPECT_THAT(b.vi.Anomalies(), IsEmpty());
}

TEST_F(SigGenTest, OnOffSwitchesTheOutputOnAtTheBoxesAndOffAgain) {
    // Before anything was sent the button does not claim an output.
    FreqGen_Load(b.session, window);
    EXPECT_EQ(window.Command3Caption, "OFF");
    EXPECT_EQ(window.OutputOn, 0);
    // No "YI" command has gone out yet.
    EXPECT_EQ(b.CommandsStartingWith("YI"), 0);

    window.Text1 = "2400";
    FreqGen_OnOff(b.session, window);
    EXPECT_EQ(window.Command3Caption, "ON");
    EXPECT_EQ(window.OutputOn, 1);
    sim::RealisedPoint p = Output();
    EXPECT_TRUE(p.outputOn);
    EXPECT_NEAR(p.rfHz, 2.4e9, 1.0);

    FreqGen_OnOff(b.session, window);
    EXPECT_EQ(window.Command3Caption, "OFF");
    EXPECT_EQ(window.OutputOn, 0);
    p = Output();
    EXPECT_FALSE(p.outputOn);
    // When the output is off, the LO is found at 100 MHz.
    EXPECT_NEAR(p.loHz, 100e6, 1.0);
}

TEST_F(SigGenTest, ALongSweepPlanUnderTheCWPointIsMarkedForReloading) {
    // 4326 points end just below the CW point; one more reaches it.
    ASSERT_TRUE(LoadPlan(1e6, 1e6, 4326));
    FreqGen_Apply(b.session, window);
    EXPECT_TRUE(b.session.sweepPlan.SweepLoaded);
    EXPECT_FALSE(b.session.sweepPlan.SweepOverwritten);

    ASSERT_TRUE(LoadPlan(1e6, 1e6, 4400));
    FreqGen_Apply(b.session, window);
    // The longer plan is marked as overwritten and not loaded, until ReloadOverwrittenSweep puts
    // it back.
    EXPECT_FALSE(b.session.sweepPlan.SweepLoaded);
    EXPECT_TRUE(b.session.sweepPlan.SweepOverwritten);

    ASSERT_TRUE(ReloadOverwrittenSweep(b.session));
    EXPECT_TRUE(b.session.sweepPlan.SweepLoaded);
    const auto freqs = b.vi.PlanFrequencies();
    ASSERT_EQ(freqs.size(), 4400u);
    // Index 4300 holds 1 MHz + 4300 × 1 MHz = 4301 MHz.
    EXPECT_NEAR(freqs[4300], 4301e6, 1.0); // the point the CW output had replaced
}

TEST_F(SigGenTest, TheMeasurementPlansFirstLowFrequencyFlagSurvives) {
    ASSERT_TRUE(LoadPlan(300e3, 1e6, 11));
    // A plan that starts at 300 kHz sets the first low-frequency flag.
    ASSERT_EQ(b.session.sweepPlan.LowFreqFlags[0], 1);
    FreqGen_Apply(b.session, window); // 1000 MHz, no raw samples
    EXPECT_EQ(b.session.sweepPlan.LowFreqFlags[0], 1);
    // An empty window applies 0 dBm, which becomes Port1Level.
    EXPECT_EQ(b.session.sweepPlan.Port1Level, 0);

    // The next plan upload uses the level set here.
    window.Text2 = "-7.5";
    FreqGen_Apply(b.session, window);
    // The plan loaded after this Apply carries the -7.5 dBm that Apply stored.
    ASSERT_TRUE(LoadPlan(10e6, 1e6, 11));
    for (const auto& pt : b.vi.PlanPoints())
        EXPECT_NEAR(pt.point.levelDbm, -7.5, 0.25);
}

TEST_F(SigGenTest, TheAutomationCopyStopsLowerAndParksItsLOAtSixGigahertz) {
    // The server flavour with the link open behaves as the automation copy does.
    b.session.usbLink.flavour = LinkFlavour::Server;
    b.session.usbLink.UsbOpen = true;
    ASSERT_TRUE(LoadPlan(300e3, 1e6, 11));
    b.host.timers[TimerId::Timer1] = true;
    window.Text1 = "6015";
    FreqGen_Apply(b.session, window);
    EXPECT_THAT(b.host.MessageTexts(), ElementsAreArray({"Value > 6.01 GHz not allowed"}));
    // This copy holds frequencies to 6010 MHz, where the window copy holds them to 6020 MHz, and
    // it leaves Timer1 enabled.
    EXPECT_EQ(window.Text1, "6010.0000");
    EXPECT_TRUE(b.host.TimerEnabled(TimerId::Timer1));
    EXPECT_NEAR(Output().rfHz, 6.01e9, 1.0);

    window.Text1 = "1000";
    FreqGen_Apply(b.session, window);
    EXPECT_NEAR(Output().loHz, 6e9, 1.0);
    // Unlike the window copy, this copy does not keep the first low-frequency flag.
    EXPECT_EQ(b.session.sweepPlan.LowFreqFlags[0], 0); // not kept by this copy
}

TEST_F(SigGenTest, ASilentInstrumentGetsNoOutputCommand) {
    FreqGen_Apply(b.session, window);
    // Apply switches the output on, and this press switches it off while the instrument still
    // answers.
    FreqGen_OnOff(b.session, window); // off, with an answering instrument
    b.vi.ClearLogs();
    b.vi.InjectSilence();
    // This press asks for the output to come on, but the instrument is silent, so it brings up a
    // critical "No Response" box and no "YI" is sent.
    FreqGen_OnOff(b.session, window);
    ASSERT_FALSE(b.host.messages.empty());
    EXPECT_EQ(b.host.messages.back().text, "No Response");
    EXPECT_EQ(b.host.messages.back().caption, kSigGenCaption);
    EXPECT_EQ(b.host.messages.back().icon, MsgIcon::Critical);
    EXPECT_EQ(b.CommandsStartingWith("YI"), 0);
    // The button was pressed for on, and reads so.
    EXPECT_EQ(window.Command3Caption, "ON");
    EXPECT_EQ(window.OutputOn, 1);
}

TEST_F(SigGenTest, DemoModeRefusesWithoutTouchingAnything) {
    b.session.usbLink.DemoModeOn = true;
    // Timer1 is set, so the test can see that the refusals leave it as it was.
    b.host.timers[TimerId::Timer1] = true;
    b.vi.ClearLogs();
    FreqGen_Apply(b.session, window);
    FreqGen_OnOff(b.session, window);
    EXPECT_THAT(b.host.MessageTexts(), ElementsAreArray({kDemoRefusal, kDemoRefusal}));
    EXPECT_TRUE(b.host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(window.OutputOn, 0);
    EXPECT_EQ(window.Command3Caption, "OFF");
    // No command reaches the instrument at all.
    EXPECT_TRUE(b.vi.CommandLog().empty());
}

TEST_F(SigGenTest, LoadAndCloseKeepTheActiveFlagAndTimer) {
    b.session.sweepControl.SigGenActive = false;
    FreqGen_Load(b.session, window);
    EXPECT_TRUE(b.session.sweepControl.SigGenActive);
    EXPECT_EQ(window.OutputOn, 0);
    // Marked visible, so that Close hiding the window can be seen.
    b.host.visible.insert(kFreqGen);
    FreqGen_Close(b.session, window);
    EXPECT_FALSE(b.session.sweepControl.SigGenActive);
    EXPECT_TRUE(b.host.TimerEnabled(TimerId::Timer1));
    EXPECT_FALSE(b.host.WindowVisible(kFreqGen));
}

} // namespace
} // namespace vesk::test
