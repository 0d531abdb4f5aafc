// The amplifier tests against the virtual instrument's amplifier model: the
// thru calibration and the device sweep run through the real link, level
// commands and receiver reads, and the measured P1dB, gain and AM-to-PM
// coefficient must be the model's within the instrument's noise.

#include "AmpBenchSupport.h"
#include "files/FilesTestSupport.h"

#include "amplifier/AmpmTest.h"
#include "amplifier/P1dBTest.h"

#include "core/NumberText.h"
#include "core/records/AmpTestState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk::test {
namespace {

// A host that can make the instrument fall silent when a level sweep starts
// (it writes the sweep status into panel 5 just before its first level).
class SweepHookHost : public FakeHost {
public:
    std::function<void()> onSweepStart;
    void SetStatusPanel(int panel, const std::string& text) override {
        FakeHost::SetStatusPanel(panel, text);
        if (panel == 5 && onSweepStart) onSweepStart();
    }
};

class AmpEndToEnd : public ::testing::Test {
protected:
    SweepHookHost host;
    ManualClock clock;
    sim::VirtualInstrument vi{clock};
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    sim::AmplifierParams amp;

    Session& S() { return *session; }

    AmpEndToEnd() {
        ConnectBench(S(), vi);
        BenchPlan(S(), vi, 500e6, 500e6, 5);
        host.messages.clear();
        amp.gainDb = 15;
        amp.p1dBOutDbm = 10;
        amp.amPmDegAtP1dB = 8;
        // Matched, so that a response calibration sees its gain exactly.
        amp.s11 = amp.s22 = 0;
    }

    std::shared_ptr<const sim::Amplifier> Amp() const { return sim::MakeAmplifier(amp); }

    // The model's output power (dBm) at input power pin (dBm).
    static double OutDbm(const sim::Amplifier& a, double pin) {
        return pin + 20 * std::log10(a.GainFactor(pin));
    }
};

TEST_F(AmpEndToEnd, P1dBSinglePointAndSweepPlanMatchTheModel) {
    const auto device = Amp();
    P1dBForm_Load(S());
    P1dBState& t = S().files.P1dB;
    t.Text.at(1) = "1000";
    vi.SetDut(sim::Thru());
    P1dBCalibrate_Click(S());
    EXPECT_TRUE(t.CalMade);
    EXPECT_EQ(t.Command5Caption, "Calibrate*");
    EXPECT_EQ(t.CalPoint, 1);

    vi.SetDut(device);
    P1dBStart_Click(S());
    EXPECT_EQ(S().sweepPlan.Port1Level, -5); // put back
    EXPECT_NEAR(Val(t.Text.at(4)), amp.p1dBOutDbm, 0.1) << t.Text.at(4);
    EXPECT_EQ(t.Text.at(4).find('?'), std::string::npos);
    EXPECT_NEAR(Val(t.Text.at(6)), amp.gainDb, 0.15) << t.Text.at(6);
    // The level plot: gain and output power against the input power.
    ASSERT_EQ(t.Plot.Lines.size(), 2u);
    EXPECT_EQ(t.Plot.Lines[1].Name, "Pout");
    ASSERT_EQ(t.Plot.Lines[0].Points.size(), std::size_t(kP1dBLevels));
    const auto& low = t.Plot.Lines[1].Points.front(); // -20 dBm source
    EXPECT_NEAR(low[1], OutDbm(*device, low[0]), 0.2);

    // The whole plan, with 3 dB of input and 2 dB of output attenuation
    // typed in: the device gain shown carries them, P1dB the output's.
    P1dBCheck1_Click(S(), true);
    t.Text.at(2) = "3";
    t.Text.at(3) = "2";
    vi.SetDut(sim::Thru());
    P1dBCalibrate_Click(S());
    ASSERT_TRUE(t.CalMade);
    vi.SetDut(device);
    P1dBStart_Click(S());
    for (int p = 0; p < 5; ++p) {
        EXPECT_NEAR(t.PointP1dB[std::size_t(p)], amp.p1dBOutDbm + 2, 0.1) << p;
        EXPECT_NEAR(t.PointGain[std::size_t(p)], amp.gainDb, 0.15) << p;
    }
    EXPECT_NEAR(Val(t.Text.at(6)), amp.gainDb + 5, 0.15);
    EXPECT_EQ(t.Plot.XCaption, "Freq (MHz)");
    EXPECT_EQ(t.Plot.Lines[1].Points.size(), 5u);
    EXPECT_EQ(t.ProgressBar1, 100);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
}

TEST_F(AmpEndToEnd, AmToPmReadoutMatchesTheModel) {
    const auto device = Amp();
    AMtoPM_Load(S());
    AmToPmState& t = S().files.Ampm;
    t.Text.at(1) = "1500";
    vi.SetDut(sim::Thru());
    AmpmCalibrate_Click(S());
    ASSERT_TRUE(t.CalMade);
    EXPECT_EQ(t.CalPoint, 2);
    vi.SetDut(device);
    for (double x : {-12.0, -8.0}) {
        t.Text.at(6) = Format(x, "#0.00");
        AmpmStart_Click(S());
        // The coefficient over the 2-dB step below x, from the model.
        const double dPhase =
            (device->PhaseShift(x) - device->PhaseShift(x - 2)) * 180 / std::numbers::pi;
        const double truth = dPhase / (OutDbm(*device, x) - OutDbm(*device, x - 2));
        EXPECT_NEAR(Val(t.Text.at(4)), truth, 0.02 + 0.03 * std::fabs(truth)) << x;
        EXPECT_EQ(t.Text.at(4).find('?'), std::string::npos);
    }
    EXPECT_TRUE(t.CalMade);
    EXPECT_EQ(S().sweepPlan.Port1Level, -5);
    ASSERT_EQ(t.Plot.Lines.size(), 1u);
    EXPECT_EQ(t.Plot.Lines[0].Points.size(), std::size_t(kAmpmLevels));
}

TEST_F(AmpEndToEnd, SilenceInsideASweepLeavesNoCalibrationAndNoReadout) {
    P1dBForm_Load(S());
    AMtoPM_Load(S());
    P1dBState& p = S().files.P1dB;
    AmToPmState& a = S().files.Ampm;
    vi.SetDut(sim::Thru());

    // The whole plan; the instrument falls silent at the third point.
    P1dBCheck1_Click(S(), true);
    int sweeps = 0;
    host.onSweepStart = [&] {
        if (++sweeps == 3) vi.InjectSilence(true);
    };
    P1dBCalibrate_Click(S());
    EXPECT_FALSE(p.CalMade);
    EXPECT_EQ(p.Command5Caption, "Calibrate");
    EXPECT_EQ(S().sweepPlan.Port1Level, -5);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "No Response");
    EXPECT_EQ(host.messages.back().caption, "P1dB Test");

    // AM-PM: a calibration cut short is no calibration; a measurement cut
    // short shows no readout.
    vi.InjectSilence(false);
    host.onSweepStart = [&] { vi.InjectSilence(true); };
    a.Text.at(1) = "1000";
    AmpmCalibrate_Click(S());
    EXPECT_FALSE(a.CalMade);
    EXPECT_EQ(a.Command5Caption, "Calibrate");
    vi.InjectSilence(false);
    host.onSweepStart = {};
    AmpmCalibrate_Click(S());
    ASSERT_TRUE(a.CalMade);
    host.onSweepStart = [&] { vi.InjectSilence(true); };
    host.messages.clear();
    AmpmStart_Click(S());
    EXPECT_EQ(a.AmpmReadout, 100.0);
    EXPECT_EQ(a.Text.at(4), "0.00");
    EXPECT_EQ(host.messages.back().text, "No Response");
    EXPECT_EQ(host.messages.back().caption, "AM-PM Test");
    EXPECT_EQ(S().sweepPlan.Port1Level, -5);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

TEST_F(AmpEndToEnd, RemoteEntriesCalibrateMeasureAndRefuse) {
    // P1dB: refusals before any traffic, then one point and the whole plan.
    EXPECT_EQ(RemP1dBMeas(S()), "No cal");
    EXPECT_TRUE(S().files.P1dB.Loaded);
    EXPECT_EQ(RemP1dBCal(S(), 0, 0, 0.2999), "Error (invalid freq)");
    EXPECT_EQ(RemP1dBCal(S(), 0, 0, 6080.001), "Error (invalid freq)");
    EXPECT_EQ(RemP1dBCal(S(), 0, 0, 4000), "Error (freq outside current cal span)");
    EXPECT_TRUE(S().files.P1dB.RemoteSinglePoint);
    vi.SetDut(sim::Thru());
    EXPECT_EQ(RemP1dBCal(S(), 3.456f, 2, 1000), "OK");
    EXPECT_EQ(S().files.P1dB.InputAttenuation, 3.46);
    vi.SetDut(Amp());
    EXPECT_NEAR(Val(RemP1dBMeas(S())), amp.p1dBOutDbm + 2, 0.1);
    vi.SetDut(sim::Thru());
    EXPECT_EQ(RemP1dBCal(S(), 0, 0, -5), "OK");
    EXPECT_FALSE(S().files.P1dB.RemoteSinglePoint);
    vi.SetDut(Amp());
    const std::string plan = RemP1dBMeas(S());
    EXPECT_EQ(plan.rfind("500.000, ", 0), 0u) << plan;
    EXPECT_EQ(plan.substr(plan.size() - 2), ", ");
    EXPECT_EQ(std::count(plan.begin(), plan.end(), ','), 10);

    // AM-PM.
    EXPECT_EQ(RemAMPMMeas(S(), -60.01f), "Invalid level (AM to PM)");
    EXPECT_EQ(RemAMPMMeas(S(), -6), "No calibration (AM to PM)");
    EXPECT_EQ(RemAMPMCal(S(), 0, 0, 6080.001), "Error");
    EXPECT_EQ(RemAMPMCal(S(), 0, 0, 0.299), "Error");
    vi.SetDut(sim::Thru());
    EXPECT_EQ(RemAMPMCal(S(), 0, 0, 1000), "OK");
    const auto device = Amp();
    vi.SetDut(device);
    const double x = -10;
    const double truth = (device->PhaseShift(x) - device->PhaseShift(x - 2)) * 180 /
                         std::numbers::pi / (OutDbm(*device, x) - OutDbm(*device, x - 2));
    EXPECT_NEAR(Val(RemAMPMMeas(S(), -10)), truth, 0.02 + 0.03 * std::fabs(truth));
    EXPECT_EQ(RemAMPMCal(S(), 0, 0, 5000), "Error"); // outside the plan: the point moves
    EXPECT_EQ(RemAMPMMeas(S(), -6), "No valid cal (AM to PM)");
}

} // namespace
} // namespace vesk::test
