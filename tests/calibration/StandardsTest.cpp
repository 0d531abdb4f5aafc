// The measuring steps against the virtual instrument (ideal hardware, so
// the raw ratios are the standards' own reflections and transmissions).

#include "calibration/Standards.h"

#include "CalFixture.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "sim/VirtualInstrument.h"

#include <algorithm>

namespace vesk::test {
namespace {

constexpr double kWordTolerance = 1e-4; // receiver words' resolution and rounding

class StandardsTest : public CalTest {
protected:
    sim::VirtualInstrument vi{clock, sim::HardwareModel::Ideal()};

    StandardsTest() {
        S().usbLink.driver = &vi;
        EXPECT_EQ(OpenUSB(S(), kUsbSeriesDescription), "OK");
        S().usbLink.InstrumentFound = true;
        InitFilterTables(S().receiverFilter);
        EXPECT_EQ(ReadVCOCalTables(S()), 0);
        EXPECT_EQ(ReadFactoryData(S()), 0);
        SendSynthConfig(S());
        SweepPlan& p = S().sweepPlan;
        Plan(100e6, 50e6, 21);
        p.BandwidthIndex = p.BandwidthRequest = 3;
        EXPECT_TRUE(SetBandwidth(S()));
        EXPECT_TRUE(LoadFreqSweep(S()));
        host.messages.clear();
        vi.ClearLogs();
    }

    int Count(const std::string& command) {
        const auto& log = vi.CommandLog();
        return int(std::count(log.begin(), log.end(), command));
    }
    bool Sent(const std::string& command) { return Count(command) > 0; }
};

TEST_F(StandardsTest, WithoutALoadedPlanNothingIsSent) {
    S().sweepPlan.SweepLoaded = false;
    S().calStore.AbortCalRequested = true;
    Load_CalIns(S());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Sweep Not Set");
    EXPECT_EQ(host.messages[0].caption, "Load Cal");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(S().calStore.AbortCalRequested); // cleared at the start
    EXPECT_TRUE(vi.CommandLog().empty());
}

TEST_F(StandardsTest, CancelAtThePromptStoresNothing) {
    S().calStore.Std.StdLoadP1.Re[3] = 0.5;
    host.msgAnswers = {MsgResult::Cancel};
    Load_CalIns(S());
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    EXPECT_EQ(host.messages[0].text, "Matched Load on Ports 1 & 2");
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::OKCancel);
    EXPECT_TRUE(Sent("YE"));
    EXPECT_TRUE(Sent("Q"));
    EXPECT_FALSE(Sent("A"));
    EXPECT_EQ(S().calStore.Std.StdLoadP1.Re[3], 0.5);
}

TEST_F(StandardsTest, ReflectionStepsStoreTheirStandards) {
    const cd g1(0.3, -0.2), g2(-0.4, 0.1), leak(0, 0);
    vi.SetDut(sim::Connect(sim::KitLoad(g1), sim::KitLoad(g2)));
    S().calKit.Port[1].ShortOffset = 0.01234f;
    Short_Cal2(S());
    EXPECT_EQ(host.messages[0].text, "Short Circuit on Ports 1 and 2 (12.34 / 0.00mm)");
    const StandardData& d = S().calStore.Std;
    for (int k = 0; k < 21; ++k) {
        EXPECT_NEAR(std::abs(Get(d.StdShortP1, k) - g1), 0, kWordTolerance) << k;
        EXPECT_NEAR(std::abs(Get(d.StdShortP2, k) - g2), 0, kWordTolerance) << k;
        EXPECT_NEAR(std::abs(Get(d.StdShortS21, k) - leak), 0, kWordTolerance) << k;
    }
    EXPECT_TRUE(Sent("A"));
    EXPECT_FALSE(S().calStore.AbortCalRequested);

    // The one-kit pair with the short on port 1 leaves the port-1 short alone.
    Set(S().calStore.Std.StdShortP1, 4, cd(9, 9));
    host.messages.clear();
    Match_Cal4(S(), false);
    EXPECT_EQ(host.messages[0].text, "Matched Load on Port 2 / Short on Port 1");
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::OK);
    EXPECT_EQ(Get(d.StdShortP1, 4), cd(9, 9));
    EXPECT_NEAR(std::abs(Get(d.StdLoadP2, 4) - g2), 0, kWordTolerance);
}

TEST_F(StandardsTest, AveragingTakesTheMeanOfTheSweeps) {
    S().sweepPlan.AverageCount = 3;
    // A different load in each sweep: 0.1, 0.2 and 0.6, mean 0.3. The
    // instrument asks for the reflection as it measures each point.
    const double gammas[] = {0.1, 0.2, 0.6};
    vi.SetDut(sim::Connect(sim::OnePortFromFunction(
        [&](double) { return cd(gammas[std::clamp(Count("F"), 1, 3) - 1], 0); })));
    std::vector<std::string> panel9;
    host.onDoEvents = [&] {
        if (!host.panels[9].empty() && (panel9.empty() || panel9.back() != host.panels[9]))
            panel9.push_back(host.panels[9]);
    };
    Load_CalS11(S());
    EXPECT_EQ(Count("F"), 3);
    EXPECT_EQ(S().calibration.CalAverages, 3);
    for (int k = 0; k < 21; ++k)
        EXPECT_NEAR(std::abs(Get(S().calStore.Std.StdLoadP1, k) - 0.3), 0, kWordTolerance) << k;
    // The forward transmission holds the last sweep only.
    EXPECT_EQ(panel9, (std::vector<std::string>{"Averages: 1", "Averages: 2", "Averages: 3"}));
}

TEST_F(StandardsTest, AbortDuringTheSweepsStopsTheInstrument) {
    S().sweepPlan.AverageCount = 2;
    vi.SetDut(sim::Connect(sim::KitLoad(0.25)));
    Set(S().calStore.Std.StdLoadP1, 15, cd(7, 7));
    int points = 0;
    host.onDoEvents = [&] {
        if (++points == 10) S().calStore.AbortCalRequested = true; // "Abort Cal"
    };
    Load_CalS11S21(S());
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    EXPECT_TRUE(Sent("O"));
    EXPECT_EQ(Count("F"), 1);
    EXPECT_EQ(Get(S().calStore.Std.StdLoadP1, 15), cd(7, 7)); // not reached
    EXPECT_NEAR(std::abs(Get(S().calStore.Std.StdLoadP1, 5) - 0.25), 0, kWordTolerance);
}

TEST_F(StandardsTest, APairStepStartedAfterAnAbandonedOneReadsOnePoint) {
    // The step windows clear the flag, not the pair steps: left set, the
    // next pair is abandoned after its first point.
    vi.SetDut(sim::Connect(sim::KitLoad(0.25), sim::KitShort()));
    S().calStore.AbortCalRequested = true;
    Set(S().calStore.Std.StdLoadP1, 0, cd(7, 7));
    Set(S().calStore.Std.StdLoadP1, 1, cd(7, 7));
    Match_Cal5(S(), true);
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    EXPECT_EQ(Count("A"), 1);
    EXPECT_TRUE(Sent("O"));
    EXPECT_NEAR(std::abs(Get(S().calStore.Std.StdLoadP1, 0) - 0.25), 0, kWordTolerance);
    EXPECT_EQ(Get(S().calStore.Std.StdLoadP1, 1), cd(7, 7));
}

TEST_F(StandardsTest, OneKitOpenOnOnePort) {
    vi.SetDut(sim::Connect(sim::KitLoad(0.5), sim::KitLoad(-0.5)));
    StandardData& d = S().calStore.Std;
    Set(d.StdOpenP2, 3, cd(7, 7));
    S().sweepPlan.AverageCount = 2;
    host.panels[9] = "x";
    Open_Cal4(S(), true);
    EXPECT_EQ(host.messages[0].text, "Open Circuit on Port 1  (0.00mm)");
    EXPECT_NEAR(std::abs(Get(d.StdOpenP1, 3) - 0.5), 0, kWordTolerance);
    EXPECT_EQ(Get(d.StdOpenP2, 3), cd(7, 7));
    EXPECT_EQ(host.panels[9], "x"); // the port-1 open writes no panel
    Open_Cal4(S(), false);
    EXPECT_NEAR(std::abs(Get(d.StdOpenP2, 3) + 0.5), 0, kWordTolerance);
    EXPECT_EQ(host.panels[9], "Averages: 2");
}

TEST_F(StandardsTest, AShortRecordIsACommsError) {
    vi.SetDut(sim::Connect(sim::KitLoad(0.25)));
    vi.CutNextReply(100); // three points and a bit of the fourth
    Open_CalS11(S());
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    const auto texts = host.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Comms error, repeat cal step");
    EXPECT_EQ(host.messages[1].caption, "Open Cal");
    EXPECT_TRUE(Sent("O"));
}

TEST_F(StandardsTest, ThruAndIsolationFlags) {
    CalibrationState& cal = S().calibration;
    vi.SetDut(sim::Thru());
    cal.IsolationStepLatest = true;
    ThruCalIns(S()); // the insertable thru leaves the isolation flag alone
    EXPECT_TRUE(cal.ThruCalDone);
    EXPECT_TRUE(cal.IsolationStepLatest);
    const ErrorTermSet& e = S().errorTerms;
    EXPECT_NEAR(std::abs(Get(e.EtfRe, e.EtfIm, 10) - 1.0), 0, kWordTolerance);
    EXPECT_NEAR(std::abs(Get(e.EtrRe, e.EtrIm, 10) - 1.0), 0, kWordTolerance);
    ThruCal5(S());
    EXPECT_FALSE(cal.IsolationStepLatest);
    EXPECT_EQ(host.messages.back().caption, "Unknown through calibration");

    // Enhanced two-port isolation: the short/open leakage is kept as well.
    const cd g1(-1, 0), g2(1, 0);
    vi.SetDut(sim::Connect(sim::KitLoad(g1), sim::KitLoad(g2)));
    S().windows.Calibration.Check[3] = 1;
    host.messages.clear();
    IsoCal2Port(S());
    EXPECT_EQ(host.messages[0].text, "Short on Port 1, Open on Port 2 ");
    EXPECT_EQ(cal.IsolationMethod, 1);
    EXPECT_TRUE(cal.IsolationStepLatest);
    const StandardData& d = S().calStore.Std;
    for (int k = 0; k < 21; ++k) {
        EXPECT_EQ(Get(d.StdShortOpenS21, k), Get(e.ExfRe, e.ExfIm, k));
        EXPECT_EQ(Get(d.StdShortOpenS12, k), Get(e.ExrRe, e.ExrIm, k));
    }
    // Plain: the method follows the box even when the step is cancelled.
    S().windows.Calibration.Check[3] = 0;
    host.messages.clear();
    host.msgAnswers = {MsgResult::Cancel};
    IsoCal2Port(S());
    EXPECT_EQ(host.messages[0].text, "Termination or DUT on Port 1, Termination or DUT on Port 2 ");
    EXPECT_EQ(cal.IsolationMethod, 0);
    EXPECT_TRUE(S().calStore.AbortCalRequested);
}

TEST_F(StandardsTest, AnAbandonedThruLeavesTheFlagsAsTheyWere) {
    CalibrationState& cal = S().calibration;
    cal.ThruCalDone = false; // as the unknown-thru window leaves it
    cal.IsolationStepLatest = true;
    vi.SetDut(sim::Thru());
    host.onDoEvents = [&] { S().calStore.AbortCalRequested = true; };
    ThruCal5(S());
    EXPECT_FALSE(cal.ThruCalDone);
    EXPECT_TRUE(cal.IsolationStepLatest);
    EXPECT_TRUE(Sent("O"));
}

TEST_F(StandardsTest, ASilentInstrumentFailsTheReadyCheck) {
    vi.InjectSilence();
    IsoCalS11S21(S());
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages[0].text, "No Response");
    EXPECT_EQ(host.messages[0].caption, "Iso Cal");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(host.messages.size(), 1u); // no prompt
}

} // namespace
} // namespace vesk::test
