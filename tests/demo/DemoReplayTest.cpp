// The desktop program's engine in demo mode on the build's Demo folder: the
// start-up, START with the two-port loop, and Load Cal, with the emulator
// answering from the recorded files. The corrected S-parameters must be the
// demonstration device's own, within the noise recorded at each bandwidth.

#include "DemoRecorder.h"

#include "app/FileCommands.h"
#include "app/InstrumentServices.h"
#include "app/RunControl.h"
#include "app/StartUp.h"
#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "instrument/Demo.h"
#include "instrument/DemoState.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "measure/SweepLoops.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "sim/ReceiverWords.h"
#include "sim/VirtualInstrument.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <memory>

namespace vesk::test {
namespace {

using cd = std::complex<double>;

// The main window's services with the demonstration picked in DemoSelect,
// the build's program folder and a home folder of the test's own.
class DemoServices final : public InstrumentServices {
public:
    DemoServices(Session& s, std::string home) : InstrumentServices(s), home_(std::move(home)) {}
    std::int16_t choice = 2;
    std::string HomeFolder() override { return home_; }
    std::string ProgramFolder() override { return VESK_PROGRAM_DIR; }
    void ShowModal(const std::string& window) override {
        if (window == kDemoSelect) session_.demoState.DemoChoice[0] = choice;
    }

private:
    std::string home_;
};

// STOP at the end of the n-th sweep, and a look at every finished sweep.
class SweepWatch final : public GraphSink {
public:
    explicit SweepWatch(Session& s) : s_(s) {}
    int stopAfter = 1;
    int sweeps = 0;
    std::function<void()> onSweep;
    void SetTracePoint(int, int, int, double, double) override {}
    void DrawTracesAndMarkers() override {
        ++sweeps;
        if (onSweep) onSweep();
        if (sweeps >= stopAfter) StopMeasurementClick(s_);
    }

private:
    Session& s_;
};

// How far a corrected value may lie from the truth: the receivers' noise and
// trace noise and the words' resolution at the bandwidth, as recorded, with
// the margin of a few standard deviations over a whole plan.
double Tolerance(int bandwidthIndex, double magnitude) {
    const sim::HardwareModel hw = sim::HardwareModel::Realistic();
    const double n = sim::SamplesPerReading(bandwidthIndex);
    const double sigma = (hw.noiseRms + hw.traceNoise * magnitude) / std::sqrt(n) + 3.2e-5 / n;
    return 8 * sigma + 1e-6;
}

class DemoProgram {
public:
    explicit DemoProgram(int set)
        : session_(std::make_unique<Session>(host, clock)), emulator_(*session_),
          services(*session_, home_.str()), watch(*session_) {
        s().usbLink.demo = &emulator_;
        s().measure.Graph = &watch;
        services.choice = static_cast<std::int16_t>(set);
        host.onDoEvents = [this] {
            if (s().sweepControl.SweepRunning && host.panels[5] == "SWEEP ON") sawSweepOn = true;
        };
    }

    Session& s() { return *session_; }

    // No instrument: Ignore, pick the demonstration.
    StartUpResult Start() {
        host.msgAnswers = {MsgResult::Ignore};
        return Form_Load(s(), services);
    }

    // START until n sweeps have ended.
    void Sweep(int n) {
        watch.sweeps = 0;
        watch.stopAfter = n;
        StartMeasurement_Click(s(), services);
    }

    // The bandwidth as the enhancement dialog sets it.
    void SetBandwidthIndex(int bw) {
        s().sweepPlan.BandwidthRequest = bw;
        SetBandwidth(s());
    }

    // Worst corrected error against the device over the plan, in units of
    // the tolerance, and the rms error; every S-parameter of every point.
    struct Errors {
        double worstRatio = 0, rms = 0;
    };
    Errors CompareWithDevice(int set) {
        const sim::DutPtr device = sim::DemoDevice(set);
        const SweepPlan& p = s().sweepPlan;
        const MeasuredSParams& m = s().measured;
        Errors e;
        double sum = 0;
        for (int k = 0; k < p.NumPoints; ++k) {
            const double f = p.StartFreq + k * p.StepFreq;
            const sim::SMatrix t = device->At(f);
            const cd measured[4] = {{m.CorrS11Re[k], m.CorrS11Im[k]},
                                    {m.CorrS21Re[k], m.CorrS21Im[k]},
                                    {m.CorrS12Re[k], m.CorrS12Im[k]},
                                    {m.CorrS22Re[k], m.CorrS22Im[k]}};
            const cd truth[4] = {t.s11, t.s21, t.s12, t.s22};
            for (int i = 0; i < 4; ++i) {
                const double err = std::abs(measured[i] - truth[i]);
                sum += err * err;
                e.worstRatio =
                    std::max(e.worstRatio, err / Tolerance(p.BandwidthIndex, std::abs(truth[i])));
            }
        }
        e.rms = std::sqrt(sum / (4.0 * p.NumPoints));
        return e;
    }

    FakeHost host;
    ManualClock clock;

private:
    TempDir home_;
    std::unique_ptr<Session> session_;
    DemoEmulator emulator_;

public:
    DemoServices services;
    SweepWatch watch;
    bool sawSweepOn = false;
};

// What the start-up reads from an instrument directly, for comparison.
struct InstrumentTables {
    VCOCalTables vco;
    std::string levels, compression;
};
InstrumentTables ReadFromInstrument() {
    FakeHost host;
    ManualClock clock;
    sim::VirtualInstrument vi(clock);
    auto s = std::make_unique<Session>(host, clock);
    s->usbLink.driver = &vi;
    EXPECT_EQ(OpenUSB(*s, kUsbSeriesDescription), "OK");
    s->usbLink.InstrumentFound = true;
    EXPECT_EQ(ReadVCOCalTables(*s), 0);
    EXPECT_EQ(ReadFactoryData(*s), 0);
    return {s->synthesiserTables.vco, s->factoryTables.LevelCalData,
            s->factoryTables.CompressionCalData};
}

TEST(DemoMode, StartsOnEveryDemonstrationFromTheRecordedStartUp) {
    const InstrumentTables direct = ReadFromInstrument();
    for (int set = 1; set <= 4; ++set) {
        SCOPED_TRACE(set);
        DemoProgram p(set);
        ASSERT_EQ(p.Start(), StartUpResult::Started);
        Session& s = p.s();
        EXPECT_TRUE(s.usbLink.DemoModeOn);
        EXPECT_EQ(s.demoState.DemoSet, set);
        EXPECT_FALSE(p.host.endRequested);
        // Only the two boxes of the way into demo mode.
        EXPECT_EQ(p.host.messages.size(), 2u);

        // The start-up read the image to its end, no more and no less, and
        // took the instrument's own tables from it.
        EXPECT_FALSE(s.demoState.DemoFailed);
        EXPECT_FALSE(s.demoState.DemoEepromFileOpen);
        EXPECT_EQ(s.synthesiserTables.vco.VCOCalRF8, direct.vco.VCOCalRF8);
        EXPECT_EQ(s.synthesiserTables.vco.VCOCalLO5, direct.vco.VCOCalLO5);
        EXPECT_EQ(s.factoryTables.LevelCalData, direct.levels);
        EXPECT_EQ(s.factoryTables.CompressionCalData, direct.compression);
        EXPECT_EQ(s.instrumentInfo.InstrumentSerial, 1234);
        EXPECT_EQ(s.instrumentInfo.SerialText, "Q6A19/01234");
        EXPECT_EQ(s.instrumentInfo.FirmwareVersion, "1.7");
        EXPECT_EQ(s.windows.HardwareInfo.Text1.rfind(" Model: \t\tVeskVNA Q6\r\n", 0), 0u);

        // The demonstration's calibration file is in force.
        const Demonstration& d = DemonstrationFor(set);
        EXPECT_EQ(s.sweepPlan.NumPoints, d.points);
        EXPECT_DOUBLE_EQ(s.sweepPlan.StartFreq, d.startHz);
        EXPECT_DOUBLE_EQ(s.sweepPlan.StepFreq, d.stepHz);
        EXPECT_EQ(s.sweepPlan.BandwidthIndex, d.bandwidthIndex);
        EXPECT_TRUE(s.calibration.Cal12Term);
        EXPECT_EQ(p.host.panels[2], "USB, 4 Mb/s");
        EXPECT_EQ(p.host.panels[3], "12 Term Cal");
        EXPECT_EQ(p.host.panels[5], "Sweep Off");
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_EQ(s.display.Channel[ch].Format, d.channels[ch - 1].format);
    }
}

class DemoSweeps : public ::testing::TestWithParam<int> {};

TEST_P(DemoSweeps, CorrectedTracesAreTheDevicesResponseWithinTheRecordedNoise) {
    const int set = GetParam();
    DemoProgram p(set);
    ASSERT_EQ(p.Start(), StartUpResult::Started);
    const int ownBandwidth = p.s().sweepPlan.BandwidthIndex;

    // Every sweep of the file at the calibration's bandwidth, then every
    // sweep at a bandwidth a hundred times narrower: the file ran out after
    // its last sweep, so the new bandwidth's file plays next.
    double rms[2] = {};
    const int bandwidths[2] = {ownBandwidth, 8};
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(bandwidths[b]);
        if (b > 0) p.SetBandwidthIndex(bandwidths[b]);
        double worst = 0, sum = 0;
        p.watch.onSweep = [&] {
            const auto e = p.CompareWithDevice(set);
            worst = std::max(worst, e.worstRatio);
            sum += e.rms;
        };
        p.Sweep(kDemoSweepsPerFile);
        EXPECT_EQ(p.watch.sweeps, kDemoSweepsPerFile);
        EXPECT_LT(worst, 1.0);
        rms[b] = sum / kDemoSweepsPerFile;
        EXPECT_FALSE(p.s().demoState.DemoSweepFileOpen);
    }
    // The noise shrinks with the bandwidth.
    EXPECT_LT(rms[1], rms[0] / 3);
    EXPECT_TRUE(p.sawSweepOn);
    EXPECT_EQ(p.host.panels[5], "Sweep Off");
    EXPECT_EQ(p.host.messages.size(), 2u);
    EXPECT_FALSE(p.s().demoState.DemoFailed);
}

// Named by the demonstration's device, from its caption in DemoSelect
// ("3: Lowpass filter" is LowpassFilter).
INSTANTIATE_TEST_SUITE_P(EachDemonstration, DemoSweeps, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const std::string caption = DemoSelectState{}.OptionCaption.at(
                                 static_cast<std::size_t>(info.param));
                             std::string name;
                             bool wordStart = true;
                             for (char c :
                                  caption.substr(caption.find(':') + 1,
                                                 caption.find('(') - caption.find(':') - 1)) {
                                 if (std::isalpha(static_cast<unsigned char>(c)))
                                     name += wordStart ? static_cast<char>(std::toupper(c)) : c;
                                 wordStart = c == ' ';
                             }
                             return name;
                         });

TEST(DemoMode, TheSteppedLineShowsEachSectionInTheTimeDomain) {
    DemoProgram p(4);
    ASSERT_EQ(p.Start(), StartUpResult::Started);
    p.Sweep(1);
    const Session& s = p.s();
    ASSERT_EQ(s.display.Channel[1].Format, "TD");
    ASSERT_EQ(s.display.Channel[1].Units, "mU");
    // The value shown at a time (ns from the reference plane).
    auto at = [&](double ns) {
        const TimeDomainSettings& td = s.timeDomain;
        const int i = 1 + static_cast<int>(std::lround((ns - td.TdStart) / td.TdStep));
        return s.traces.DisplayData(1, i, 1);
    };
    // The 50 ohm lead-in reflects nothing; the step down to 25 ohm reflects
    // -1/3 of the step until the echo of the next step arrives 1 ns later;
    // the 75 ohm section pulls the response up; the far end is matched.
    EXPECT_NEAR(at(0.5), 0, 10);
    EXPECT_NEAR(at(1.5), -1000.0 / 3, 10);
    EXPECT_GT(at(2.5), 50);
    EXPECT_NEAR(at(5.5), 0, 20);
}

TEST(DemoMode, LoadCalCyclesThroughTheFourDemonstrations) {
    DemoProgram p(4);
    ASSERT_EQ(p.Start(), StartUpResult::Started);
    // A sweep leaves the stepped line's file open part-way.
    p.Sweep(1);
    ASSERT_TRUE(p.s().demoState.DemoSweepFileOpen);

    for (int expected : {1, 2, 3, 4}) {
        SCOPED_TRACE(expected);
        p.host.messages.clear();
        p.host.fileAnswers = {"whatever the user picked.cal"};
        LoadCal_Click(p.s(), p.services);
        ASSERT_EQ(p.host.messages.size(), 1u);
        EXPECT_EQ(p.host.messages[0].text,
                  DemoInsteadText("whatever the user picked.cal", expected));
        EXPECT_EQ(p.s().demoState.DemoSet, expected);
        const Demonstration& d = DemonstrationFor(expected);
        EXPECT_EQ(p.s().sweepPlan.NumPoints, d.points);
        EXPECT_DOUBLE_EQ(p.s().sweepPlan.StartFreq, d.startHz);
        EXPECT_EQ(p.host.panels[3], "12 Term Cal");
        EXPECT_FALSE(p.s().demoState.DemoSweepFileOpen);

        // The next sweep plays the new demonstration from its beginning.
        double worst = 0;
        p.watch.onSweep = [&] { worst = p.CompareWithDevice(expected).worstRatio; };
        p.Sweep(1);
        EXPECT_LT(worst, 1.0);
        EXPECT_FALSE(p.s().demoState.DemoFailed);
    }
}

} // namespace
} // namespace vesk::test
