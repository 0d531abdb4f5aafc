// Whole measurements against the virtual instrument: the loops drive the
// real link, plan upload and readers; the error terms are the instrument's
// known equivalents, so the corrected results must be the devices' own
// S-parameters, within the noise.

#include "measure/SweepLoops.h"

#include "MeasureFixture.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "measure/ErrorCorrection.h"
#include "measure/MeasureState.h"
#include "sim/VirtualInstrument.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesk::test {
namespace {

using sim::SMatrix;

// Runs the real measurement loops against a simulated instrument and compares the corrected
// results with the device models. Each test first calls Plan, then loads calibration truth, then
// runs a loop; host.onDoEvents is how a test acts while a loop is running.
class SweepLoopTest : public MeasureTest {
protected:
    // Built on the fixture's clock, so the time the loops spend waiting moves the same clock the
    // tests read with clock.NowMs.
    sim::VirtualInstrument vi{clock};

    // The order matters here: the driver is attached before OpenUSB, and the tables and factory
    // data are read over the open link. The messages are cleared at the end, so setup output
    // cannot break a test's check for no messages.
    SweepLoopTest() {
        S().usbLink.driver = &vi;
        EXPECT_EQ(OpenUSB(S(), kUsbSeriesDescription), "OK");
        S().usbLink.InstrumentFound = true;
        InitFilterTables(S().receiverFilter);
        EXPECT_EQ(ReadVCOCalTables(S()), 0);
        EXPECT_EQ(ReadFactoryData(S()), 0);
        SendSynthConfig(S());
        S().display.DisplayLayout = "all";
        host.messages.clear();
    }

    // k counts from 0. With start 50e6 and step 30e6, Freq(100) is 3.05 GHz.
    double Freq(int k) { return S().sweepPlan.StartFreq + k * S().sweepPlan.StepFreq; }

    // BandwidthIndex and BandwidthRequest are set to the same value, so there is no bandwidth
    // change pending when a loop starts. An ASSERT in this void helper only returns from Plan, and
    // the calling test carries on after a failure.
    void Plan(double start, double step, int points, int bandwidthIndex = 3) {
        SweepPlan& p = S().sweepPlan;
        p.StartFreq = start;
        p.StepFreq = step;
        // Derived from start, step and count, in the same way as the point-path test.
        p.StopFreq = start + (points - 1) * step;
        p.NumPoints = points;
        p.BandwidthIndex = p.BandwidthRequest = bandwidthIndex;
        p.Port1Level = -5;
        ASSERT_TRUE(SetBandwidth(S()));
        ASSERT_TRUE(LoadFreqSweep(S()));
        host.messages.clear();
    }

    // The instrument's twelve terms and enhanced isolation at every point.
    void LoadTwelveTermTruth() {
        // Every term is taken from the simulated instrument at the frequency of each point, so a
        // correct processor should return the device itself to within the noise.
        ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            const sim::TwelveTerm t = vi.TwelveTermTruthAt(Freq(k));
            Set(e.EdfRe, e.EdfIm, k, t.Edf);
            Set(e.EsfRe, e.EsfIm, k, t.Esf);
            Set(e.ErfRe, e.ErfIm, k, t.Erf);
            Set(e.ElfRe, e.ElfIm, k, t.Elf);
            Set(e.EtfRe, e.EtfIm, k, t.Etf);
            Set(e.EdrRe, e.EdrIm, k, t.Edr);
            Set(e.EsrRe, e.EsrIm, k, t.Esr);
            Set(e.ErrRe, e.ErrIm, k, t.Err);
            Set(e.ElrRe, e.ElrIm, k, t.Elr);
            Set(e.EtrRe, e.EtrIm, k, t.Etr);
            const sim::EnhancedIsolationTruth iso = vi.EnhancedIsolationTruthAt(Freq(k));
            Set(e.Exf0Re, e.Exf0Im, k, iso.Exf0);
            Set(e.ExfK1Re, e.ExfK1Im, k, iso.ExfK1);
            Set(e.ExfK2Re, e.ExfK2Im, k, iso.ExfK2);
            Set(e.Exr0Re, e.Exr0Im, k, iso.Exr0);
            Set(e.ExrK1Re, e.ExrK1Im, k, iso.ExrK1);
            Set(e.ExrK2Re, e.ExrK2Im, k, iso.ExrK2);
        }
        // Isolation method 1 uses the enhanced isolation terms loaded above. CalDone has to be set
        // or the loops refuse to measure.
        S().calibration.IsolationMethod = 1;
        S().calibration.CalDone = true;
    }

    // Starts from the full twelve-term load, then switches to plain isolation and adds the two box
    // matrices and the transmission factor of the unknown-thru model.
    void LoadUnknownThruTruth() {
        LoadTwelveTermTruth();
        ErrorTermSet& e = S().errorTerms;
        S().calibration.IsolationMethod = 0; // plain: Exf = Exf0
        S().calibration.IsolationStepLatest = false;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            const sim::UnknownThruTruth u = vi.UnknownThruTruthAt(Freq(k));
            // Box arrays: 11, 21, 22, 12.
            const cd b1[4] = {u.box1.m11, u.box1.m21, u.box1.m22, u.box1.m12};
            const cd b2[4] = {u.box2.m11, u.box2.m21, u.box2.m22, u.box2.m12};
            for (int el = 0; el < 4; ++el) {
                // The box arrays are 1-based, with each element's real part at index 2el + 1 and
                // its imaginary part at 2el + 2. For example, el = 2 (the 22 element) goes to
                // indices 5 and 6.
                e.UtBox1[2 * el + 1][k] = b1[el].real();
                e.UtBox1[2 * el + 2][k] = b1[el].imag();
                e.UtBox2[2 * el + 1][k] = b2[el].real();
                e.UtBox2[2 * el + 2][k] = b2[el].imag();
            }
            Set(e.UtTransRe, e.UtTransIm, k, u.k);
        }
        S().calibration.CalUnknownThru = true;
        // Called after the unknown-thru terms are in place, using the plan's start, step and point
        // count.
        InterpolateHwCorrections(S(), S().sweepPlan.StartFreq, S().sweepPlan.StepFreq,
                                 S().sweepPlan.NumPoints);
    }

    // STOP once the graph has been drawn at the end of n sweeps (the last
    // point of a sweep always draws).
    void StopAfterSweeps(int n, std::function<void()> also = {}) {
        // n and also are captured by value because this lambda outlives the helper. also runs
        // first, so a test's own action on the last yield comes before the stop check.
        host.onDoEvents = [this, n, also] {
            if (also) also();
            if (graph.draws >= n) StopMeasurementClick(S());
        };
    }

    void Run(void (*loop)(Session&)) {
        // The loops are called directly rather than through START.
        S().sweepControl.SweepIdle = false; // as START leaves it
        loop(S());
    }

    // Any name other than S11, S21 or S12 falls through to the S22 arrays.
    cd Corr(const char* p, int k) {
        const MeasuredSParams& m = S().measured;
        const std::string s = p;
        if (s == "S11") return {m.CorrS11Re[k], m.CorrS11Im[k]};
        if (s == "S21") return {m.CorrS21Re[k], m.CorrS21Im[k]};
        if (s == "S12") return {m.CorrS12Re[k], m.CorrS12Im[k]};
        return {m.CorrS22Re[k], m.CorrS22Im[k]};
    }

    // Worst distance of a corrected parameter from the truth over the plan.
    double Worst(const char* p, const std::function<cd(int)>& truth) {
        double worst = 0;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k)
            worst = std::max(worst, std::abs(Corr(p, k) - truth(k)));
        return worst;
    }
};

struct Device {
    const char* name;
    sim::DutPtr dut;
};

// Builds new device models on every call. Tests that take a single entry by index depend on this
// order.
std::vector<Device> Devices() {
    return {
        {"20 dB attenuator", sim::Attenuator(20, 0.3e-9)},
        {"bandpass filter", sim::BandpassFilter(5, 1.5e9, 400e6, 0.1, 200)},
        {"lowpass filter", sim::LowpassFilter(7, 2e9, 0.2, 150)},
        {"mismatched two-port",
         sim::Constant({cd(0.35, 0.2), cd(0.3, -0.1), cd(0.6, 0.25), cd(-0.2, 0.3)})},
        {"lossy thru", sim::Thru(1.2e-9, 2)},
    };
}

// Corrected results lie within the instrument's noise of the truth: about
// 1e-4 at 15 kHz IF bandwidth here, so 5e-4 (-66 dB) leaves a margin without
// hiding a wrong term (those give errors of 1e-2 and more).
constexpr double kNoiseTolerance = 5e-4;

// Like Corr, anything other than the first three names maps to s22.
cd Param(const SMatrix& s, const std::string& p) {
    return p == "S11" ? s.s11 : p == "S21" ? s.s21 : p == "S12" ? s.s12 : s.s22;
}

// The twelve-term truth is loaded once because it comes from the instrument, not from the device.
// After each stopped run the loop must leave the sweep off, idle and not running, with no
// messages.
TEST_F(SweepLoopTest, TwoPortLoopCorrectsToTheDevice) {
    Plan(50e6, 30e6, 101);
    LoadTwelveTermTruth();
    for (const Device& d : Devices()) {
        vi.SetDut(d.dut);
        graph.draws = 0;
        StopAfterSweeps(1);
        Run(MeasureAll);
        for (const char* p : {"S11", "S21", "S12", "S22"})
            EXPECT_LT(Worst(p, [&](int k) { return Param(d.dut->At(Freq(k)), p); }),
                      kNoiseTolerance)
                << d.name << " " << p;
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(S().sweepPlan.SweepStatusText, "Sweep Off");
    EXPECT_TRUE(S().sweepControl.SweepIdle);
    EXPECT_FALSE(S().sweepControl.SweepRunning);
}

TEST_F(SweepLoopTest, UnknownThruProcessorCorrectsToTheDevice) {
    Plan(50e6, 60e6, 101); // up to 6.05 GHz: the hardware factors apply above 2 GHz
    LoadUnknownThruTruth();
    // Each setting of the factors runs every device again on the same loaded terms.
    for (bool factorsOff : {false, true}) {
        // The instrument's factory factors are 1, so switching them off
        // changes nothing here.
        S().hardwareCorrections.HardwareCorrectionsOff = factorsOff;
        for (const Device& d : Devices()) {
            vi.SetDut(d.dut);
            graph.draws = 0;
            StopAfterSweeps(1);
            Run(MeasureAll);
            for (const char* p : {"S11", "S21", "S12", "S22"})
                EXPECT_LT(Worst(p, [&](int k) { return Param(d.dut->At(Freq(k)), p); }),
                          kNoiseTolerance)
                    << d.name << " " << p << " factors off " << factorsOff;
        }
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SweepLoopTest, FactoryTransmissionFactorsDivideTheRawTransmissions) {
    // Factory tables that this hardware does not need: the program reads
    // them from the EEPROM, splines them onto the plan above 2 GHz and
    // divides the unknown-thru transmissions by them, unless switched off.
    sim::HardwareModel hw = sim::HardwareModel::Realistic();
    // Constant factory factors, one per direction, that differ from 1 in both magnitude and phase.
    const cd fwd(1.1, 0.05), rev(0.95, -0.1);
    hw.factoryCorrFwd = [fwd](double) { return fwd; };
    hw.factoryCorrRev = [rev](double) { return rev; };
    vi.SetHardware(hw);
    // Read again after the hardware is replaced, because the constructor read the earlier tables.
    ASSERT_EQ(ReadFactoryData(S()), 0);
    // 41 points at 50 MHz steps: k = 20 is exactly 2 GHz, the first point counted as above because
    // the comparison is >=.
    Plan(1e9, 50e6, 41); // 1 GHz to 3 GHz
    LoadUnknownThruTruth();
    vi.SetDut(sim::Attenuator(6, 0.1e-9));
    auto sweep = [&](bool off) {
        S().hardwareCorrections.HardwareCorrectionsOff = off;
        graph.draws = 0;
        StopAfterSweeps(1);
        Run(MeasureAll);
        std::vector<cd> s21, s12;
        for (int k = 0; k < 41; ++k) {
            const MeasuredSParams& m = S().measured;
            s21.emplace_back(m.RawS21Re[k], m.RawS21Im[k]);
            s12.emplace_back(m.RawS12Re[k], m.RawS12Im[k]);
        }
        return std::make_pair(s21, s12);
    };
    // Two runs with the same device, factors on and then off. With them on, a raw transmission
    // above 2 GHz times the factor should give back the value measured with them off; below 2 GHz
    // the two should match directly.
    const auto on = sweep(false), off = sweep(true);
    for (int k = 0; k < 41; ++k) {
        const bool above = Freq(k) >= 2e9;
        EXPECT_LT(std::abs(on.first[k] * (above ? fwd : 1.0) - off.first[k]), kNoiseTolerance) << k;
        EXPECT_LT(std::abs(on.second[k] * (above ? rev : 1.0) - off.second[k]), kNoiseTolerance)
            << k;
    }
}

TEST_F(SweepLoopTest, OnePortLoopCorrectsTheReflectionAtPortOne) {
    Plan(100e6, 50e6, 101);
    LoadTwelveTermTruth();
    S().calibration.CalS11 = true;
    for (const Device& d : Devices()) {
        vi.SetDut(d.dut);
        graph.draws = 0;
        StopAfterSweeps(1);
        Run(MeasureS11);
        // A one-port calibration sees port 1 with the device's port 2 on the
        // instrument's port 2, whose match is the load match Elf.
        const double worst = Worst("S11", [&](int k) {
            const SMatrix s = d.dut->At(Freq(k));
            const cd elf = vi.TwelveTermTruthAt(Freq(k)).Elf;
            // Port 1 reflection with port 2 terminated in Elf. With a matched load (Elf = 0) this
            // reduces to s11.
            return s.s11 + s.s21 * s.s12 * elf / (1.0 - s.s22 * elf);
        });
        EXPECT_LT(worst, kNoiseTolerance) << d.name;
    }
    // The S11 loop keeps its own point index, which ends at the point count.
    EXPECT_EQ(S().sweepControl.S11PointIndex, 101);
}

TEST_F(SweepLoopTest, ResponseAndEnhancedResponseLoops) {
    Plan(100e6, 50e6, 101);
    LoadTwelveTermTruth();
    S().calibration.ThruCalDone = true;
    ErrorTermSet& e = S().errorTerms;
    auto terms = [&](int k) { return vi.TwelveTermTruthAt(Freq(k)); };
    // What the response and enhanced-response calibrations measure with a
    // flush thru, whose S21m - Exf is Etf / (1 - Esf Elf) and whose corrected
    // S11 is Elf.
    auto loadTracking = [&](bool enhanced) {
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            const sim::TwelveTerm t = terms(k);
            // What a flush-thru response calibration stores as forward tracking.
            cd etf = t.Etf / (1.0 - t.Esf * t.Elf);
            // The enhanced response also removes the 1 + Elf Esf factor.
            if (enhanced) etf /= 1.0 + t.Elf * t.Esf;
            Set(e.EtfRe, e.EtfIm, k, etf);
        }
    };
    // Neither corrects the device's own mismatch: with D the determinant of
    // the twelve-term model, a response calibration reports
    // S21 (1 - Esf Elf) / D, the enhanced response additionally removes the
    // source match seen through the port-1 reflection G.
    auto oneport = [&](const SMatrix& s, const sim::TwelveTerm& t) {
        return s.s11 + s.s21 * s.s12 * t.Elf / (1.0 - s.s22 * t.Elf);
    };
    auto det = [](const SMatrix& s, const sim::TwelveTerm& t) {
        return (1.0 - t.Esf * s.s11) * (1.0 - t.Elf * s.s22) - t.Esf * t.Elf * s.s21 * s.s12;
    };
    for (const Device& d : Devices()) {
        vi.SetDut(d.dut);
        // Etf is overwritten before each run: the S21 loop needs the plain tracking and the
        // S11+S21 loop needs the enhanced one, so the order of the two loads and runs must stay as
        // it is.
        loadTracking(false);
        graph.draws = 0;
        StopAfterSweeps(1);
        Run(MeasureS21);
        EXPECT_LT(Worst("S21",
                        [&](int k) {
                            const SMatrix s = d.dut->At(Freq(k));
                            const sim::TwelveTerm t = terms(k);
                            return s.s21 * (1.0 - t.Esf * t.Elf) / det(s, t);
                        }),
                  kNoiseTolerance)
            << d.name << " S21 loop";
        // The S21 loop counts points in its own index, and the combined loop in PointIndex.
        EXPECT_EQ(S().sweepControl.S21PointIndex, 101);

        loadTracking(true);
        graph.draws = 0;
        StopAfterSweeps(1);
        Run(MeasureS11S21);
        EXPECT_LT(Worst("S11", [&](int k) { return oneport(d.dut->At(Freq(k)), terms(k)); }),
                  kNoiseTolerance)
            << d.name << " S11+S21 loop";
        EXPECT_LT(Worst("S21",
                        [&](int k) {
                            const SMatrix s = d.dut->At(Freq(k));
                            const sim::TwelveTerm t = terms(k);
                            return s.s21 * (1.0 - t.Esf * t.Elf) * (1.0 + t.Elf * t.Esf) /
                                   (det(s, t) * (1.0 + oneport(s, t) * t.Esf));
                        }),
                  kNoiseTolerance)
            << d.name << " S11+S21 loop";
        EXPECT_EQ(S().sweepControl.PointIndex, 101);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SweepLoopTest, PointsAtOrBelow900kHzComeAsRawSampleBlocks) {
    Plan(300e3, 100e3, 21);                      // 0.3 to 2.3 MHz
    ASSERT_EQ(S().sweepPlan.LowFreqFlags[6], 1); // 900 kHz
    ASSERT_EQ(S().sweepPlan.LowFreqFlags[7], 0); // 1 MHz
    LoadTwelveTermTruth();
    // Element 3 is the constant mismatched two-port, whose parameters do not change with
    // frequency.
    const Device d = Devices()[3];
    vi.SetDut(d.dut);
    // Two sweeps, so the corrected arrays come from a second sweep through the low-frequency
    // points.
    StopAfterSweeps(2);
    Run(MeasureAll);
    for (const char* p : {"S11", "S21", "S12", "S22"})
        EXPECT_LT(Worst(p, [&](int k) { return Param(d.dut->At(Freq(k)), p); }), kNoiseTolerance)
            << p;
}

// The stop comes from onDoEvents at point 150 of 401. The checks then cover the command log, the
// instrument state, the timer, the time taken, the status panel and a redraw.
TEST_F(SweepLoopTest, StopInTheMiddleOfASweepAbortsIt) {
    Plan(100e6, 10e6, 401);
    LoadTwelveTermTruth();
    vi.SetDut(sim::Attenuator(6));
    // Enabled beforehand so the test can show the stop turns it off.
    host.SetTimerEnabled(TimerId::Timer4, true);
    std::int64_t stoppedAt = 0;
    host.onDoEvents = [&] {
        if (stoppedAt == 0 && S().sweepControl.PointIndex >= 150) {
            stoppedAt = clock.NowMs();
            StopMeasurementClick(S());
        }
    };
    int redraws = host.redrawCount;
    Run(MeasureAll);
    ASSERT_GT(stoppedAt, 0);
    const auto& log = vi.CommandLog();
    // An "O" command appears in the log after the stop.
    EXPECT_NE(std::find(log.begin(), log.end(), "O"), log.end());
    EXPECT_FALSE(vi.Status().sweepRunning);
    EXPECT_EQ(S().sweepControl.PointIndex, 401); // no running-point tick left
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer4));
    // 1100 ms of handshake plus 50 ms of slack for the loop's own steps.
    EXPECT_LE(clock.NowMs() - stoppedAt, 1100 + 50);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.panels[5], "Sweep Off");
    EXPECT_GT(host.redrawCount, redraws);
    // The source is parked about two thirds into the plan ("YN", 267).
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("YN") + char(1) + char(11));
    EXPECT_EQ(S().sweepControl.SweepIdle, true);
}

TEST_F(SweepLoopTest, NoResponseEndsTheLoop) {
    Plan(100e6, 10e6, 101);
    LoadTwelveTermTruth();
    vi.SetDut(sim::Attenuator(6));
    std::int64_t silentAt = 0;
    host.onDoEvents = [&] {
        // Silence starts at the first draw, so the second sweep waits for data until the allowance
        // runs out.
        if (silentAt == 0 && graph.draws == 1) {
            vi.InjectSilence(true);
            silentAt = clock.NowMs();
        }
    };
    Run(MeasureAll);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "No Response");
    EXPECT_EQ(host.messages[0].caption, "Measure All");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(S().usbLink.NoResponse);
    EXPECT_TRUE(S().sweepControl.SweepIdle);
    EXPECT_FALSE(S().sweepControl.SweepRunning);
    EXPECT_EQ(host.panels[5], "Sweep Off");
    // The allowance at 15 kHz with 101 points is 750 + 1010 ms.
    EXPECT_GE(clock.NowMs() - silentAt, 1760);
    EXPECT_LE(clock.NowMs() - silentAt, 1760 + 100);

    // STOP during the silence: the loop ends the same way without the box.
    host.messages.clear();
    // The silence is lifted and the counters reset before the second part.
    vi.InjectSilence(false);
    graph.draws = 0;
    silentAt = 0;
    host.onDoEvents = [&] {
        if (silentAt == 0 && graph.draws == 1) {
            vi.InjectSilence(true);
            silentAt = clock.NowMs();
        }
        // STOP while the next sweep waits for data that never come.
        if (graph.draws == 1 && S().sweepControl.PointIndex == 0) StopMeasurementClick(S());
    };
    Run(MeasureAll);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.panels[5], "Sweep Off");
    EXPECT_GE(clock.NowMs() - silentAt, 1760);
}

// Each case covers one loop's refusal without calibration, then its failed ready check. The
// columns record the text and caption of each box, the icon of the ready failure and whether the
// status panel is reset.
TEST_F(SweepLoopTest, RefusalsAndFailedReadyChecks) {
    Plan(100e6, 10e6, 51);
    struct Case {
        void (*loop)(Session&);
        std::string refusal, refusalCaption, readyCaption;
        MsgIcon readyIcon;
        bool sweepOff;
    } cases[] = {
        {MeasureS11, "No Calibration", "Measure S11", "Measure S11", MsgIcon::Exclamation, true},
        {MeasureS11S21, "No Calibration", "Measure All", "Measure All", MsgIcon::Critical, false},
        {MeasureS21, "No Thru Calibration", "Measure S21.", "Measure S21..", MsgIcon::Critical,
         false},
        {MeasureAll, "No Calibration", "Measure All", "Measure All", MsgIcon::Critical, true},
    };
    int stops = 0;
    S().measure.StopMeasurementClick = [&] {
        ++stops;
        S().sweepControl.SweepRunning = false;
    };
    for (const Case& c : cases) {
        // No calibration (the S21 loop looks at the thru step alone).
        S().calibration.CalDone = c.loop == MeasureS21;
        S().calibration.ThruCalDone = false;
        host.messages.clear();
        Run(c.loop);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.refusal);
        EXPECT_EQ(host.messages[0].caption, c.refusalCaption);
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_TRUE(S().sweepControl.SweepIdle);

        // Calibrated, but the instrument does not answer the ready check.
        S().calibration.CalDone = S().calibration.ThruCalDone = true;
        host.messages.clear();
        // Set beforehand, so the sweepOff column shows which loops write "Sweep Off" on a ready
        // failure.
        host.panels[5] = "SWEEP ON";
        vi.InjectSilence(true);
        const int stopsBefore = stops;
        Run(c.loop);
        vi.InjectSilence(false);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "No Response");
        EXPECT_EQ(host.messages[0].caption, c.readyCaption);
        EXPECT_EQ(host.messages[0].icon, c.readyIcon);
        EXPECT_TRUE(S().sweepControl.SweepIdle);
        EXPECT_EQ(stops, stopsBefore + 1);
        EXPECT_EQ(host.panels[5], c.sweepOff ? "Sweep Off" : "SWEEP ON");
        // Timer1 is enabled after each ready failure.
        EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
    }
    // The instrument answers again: START works without a restart.
    host.messages.clear();
    // Restored to nullptr so the final run goes through the real stop path.
    S().measure.StopMeasurementClick = nullptr;
    StopAfterSweeps(1);
    Run(MeasureAll);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(graph.draws, 1);
}

TEST_F(SweepLoopTest, ExternalTriggerWaitsAsLongAsItTakes) {
    Plan(100e6, 10e6, 101);
    LoadTwelveTermTruth();
    vi.SetDut(sim::Attenuator(3));
    // External trigger mode, checked against the mode the instrument reports back.
    S().sweepPlan.TriggerMode = 1;
    ASSERT_TRUE(SetTriggerMode(S()));
    ASSERT_EQ(S().sweepPlan.InstrumentTriggerMode, 1);
    const std::int64_t start = clock.NowMs();
    bool sawTrig = false, triggered = false;
    host.onDoEvents = [&] {
        if (host.panels[5] == "Trig?") sawTrig = true;
        // Long past the 1.76 s allowance, the trigger edge comes.
        if (!triggered && clock.NowMs() - start > 20000) {
            vi.ExternalTrigger(true);
            triggered = true;
        }
        if (graph.draws >= 1) StopMeasurementClick(S());
    };
    Run(MeasureAll);
    EXPECT_TRUE(sawTrig);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(graph.draws, 1);
    EXPECT_LT(Worst("S21", [&](int k) { return vi.Device()->At(Freq(k)).s21; }), kNoiseTolerance);
}

TEST_F(SweepLoopTest, ManualTriggerAndStopWhileWaiting) {
    Plan(100e6, 10e6, 101);
    LoadTwelveTermTruth();
    vi.SetDut(sim::Attenuator(3));
    // Mode 4 makes each sweep wait for a manual trigger.
    S().sweepPlan.TriggerMode = 4;
    ASSERT_TRUE(SetTriggerMode(S()));
    std::int64_t stoppedAt = 0;
    int passes = 0;
    host.onDoEvents = [&] {
        // The user presses Trigger once, after a while.
        if (++passes == 500) SendUSB(S(), CmdManualTrigger());
        // During the second sweep's wait, STOP.
        if (graph.draws == 1 && stoppedAt == 0 && host.panels[5] == "Trig?") {
            stoppedAt = clock.NowMs();
            StopMeasurementClick(S());
        }
    };
    Run(MeasureAll);
    ASSERT_GT(stoppedAt, 0);
    EXPECT_EQ(graph.draws, 1);
    EXPECT_TRUE(host.messages.empty());
    const auto& log = vi.CommandLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "O"), log.end());
    // The abort handshake takes at most 1000 ms, then 100 ms.
    EXPECT_LE(clock.NowMs() - stoppedAt, 1100 + 50);
    EXPECT_EQ(host.panels[5], "Sweep Off");
}

TEST_F(SweepLoopTest, AveragingChangedWhileRunning) {
    Plan(100e6, 10e6, 51);
    LoadTwelveTermTruth();
    vi.SetDut(sim::Attenuator(3));
    SweepControl& sc = S().sweepControl;
    std::vector<std::string> panel9;
    // Only changes are recorded, so panel9 lists the transitions of the averages panel rather than
    // one entry per yield.
    auto record = [&] {
        if (panel9.empty() || panel9.back() != host.panels[9]) panel9.push_back(host.panels[9]);
    };
    // The Average button pressed during the first sweep, asking for 4.
    StopAfterSweeps(6, [&] {
        record();
        // The request is made at point 10 of the first sweep, and the guard keeps it from being
        // made again.
        if (graph.draws == 0 && sc.PointIndex == 10 && !sc.AverageChangePending) {
            S().sweepPlan.AverageRequest = 4;
            sc.AverageChangePending = true;
            sc.AverageOn = true;
            sc.AverageOff = false;
            EXPECT_EQ(S().sweepPlan.AverageCount, 1); // not before the sweep ends
        }
    });
    Run(MeasureAll);
    EXPECT_EQ(S().sweepPlan.AverageCount, 4);
    EXPECT_FALSE(sc.AverageChangePending);
    // The panel starts empty, shows the new count of 4, then counts up from 1 again as averaging
    // restarts, one step per sweep.
    EXPECT_EQ(panel9, (std::vector<std::string>{"", "Averages: 4", "Averages: 1", "Averages: 2",
                                                "Averages: 3", "Averages: 4"}));

    // Switched off during a sweep: back to 1 at its end, the button off.
    graph.draws = 0;
    StopAfterSweeps(2, [&] {
        if (graph.draws == 0 && sc.PointIndex == 10 && !sc.AverageChangePending) {
            // Switching off sets both the off-pending and change-pending flags; at the end of the
            // sweep the count returns to 1.
            sc.AverageOffPending = sc.AverageChangePending = true;
            sc.AverageOn = false;
            sc.AverageOff = true;
        }
    });
    Run(MeasureAll);
    EXPECT_EQ(S().sweepPlan.AverageCount, 1);
    EXPECT_EQ(host.panels[9], "Averages: 1");
    EXPECT_TRUE(sc.AverageOff);
    EXPECT_FALSE(sc.AverageOffPending);
}

TEST_F(SweepLoopTest, AChangeWithNothingToApplyDoesNotRestartAveragingEverySweep) {
    Plan(100e6, 10e6, 51);
    LoadTwelveTermTruth();
    vi.SetDut(sim::Attenuator(3));
    // Averaging is already at 3 when the change is pressed.
    S().sweepPlan.AverageCount = 3;
    SweepControl& sc = S().sweepControl;
    std::vector<std::string> perSweep;
    int lastDraws = 0;
    // Average pressed with a request of 1: marked pending, nothing to apply.
    StopAfterSweeps(4, [&] {
        if (graph.draws == 0 && sc.PointIndex == 5) sc.AverageChangePending = true;
        // Records the averages panel once per finished sweep, at the first yield after each draw.
        if (graph.draws != lastDraws) {
            lastDraws = graph.draws;
            perSweep.push_back(host.panels[9]);
        }
    });
    Run(MeasureAll);
    EXPECT_FALSE(sc.AverageChangePending);
    // Restarted once at the end of the first sweep, then accumulating.
    EXPECT_EQ(perSweep, (std::vector<std::string>{"Averages: 1", "Averages: 1", "Averages: 2",
                                                  "Averages: 3"}));
}

TEST_F(SweepLoopTest, SettingsChangedWhileRunningAreSentBetweenSweeps) {
    Plan(100e6, 10e6, 51);
    LoadTwelveTermTruth();
    vi.SetDut(sim::Attenuator(3));
    // CW mode with a 1.0 ms dwell, so the later dwell change to 2.5 can be seen in the
    // instrument's dwellUs.
    ASSERT_TRUE(SetCWMode(S(), true, 1.0f));
    SweepControl& sc = S().sweepControl;
    SweepPlan& plan = S().sweepPlan;
    bool asked = false;
    StopAfterSweeps(2, [&] {
        // Bandwidth, level and dwell changes are all requested at point 20 of the first sweep,
        // once.
        if (graph.draws == 0 && sc.PointIndex == 20 && !asked) {
            asked = true;
            plan.BandwidthRequest = 5;
            sc.BandwidthChangePending = true;
            sc.LevelChangePending = true;
            plan.CWTimeRequest = 2.5;
        }
        if (graph.draws == 0) {
            // Nothing reaches the instrument during the sweep.
            EXPECT_EQ(plan.BandwidthIndex, 3);
            EXPECT_FLOAT_EQ(static_cast<float>(plan.CWTime), 1.0f);
        }
    });
    const int redraws = host.redrawCount;
    Run(MeasureAll);
    EXPECT_EQ(plan.BandwidthIndex, 5);
    EXPECT_EQ(host.panels[8], "BW: 5kHz");
    EXPECT_FLOAT_EQ(static_cast<float>(plan.CWTime), 2.5f);
    // 2.5 ms of dwell appears as 2500 microseconds in the instrument.
    EXPECT_EQ(vi.Status().dwellUs, 2500);
    EXPECT_FALSE(sc.BandwidthChangePending);
    EXPECT_FALSE(sc.LevelChangePending);
    EXPECT_GE(host.redrawCount, redraws + 2); // after the dwell change, and at the end
    // The level was sent ("N") after the first sweep command.
    const auto& log = vi.CommandLog();
    // The first "A" command marks the first sweep; the level command must come somewhere after it.
    const auto firstA = std::find(log.begin(), log.end(), "A");
    ASSERT_NE(firstA, log.end());
    EXPECT_NE(std::find_if(firstA, log.end(), [](const std::string& c) { return c[0] == 'N'; }),
              log.end());
}

TEST_F(SweepLoopTest, OverloadIsShownAndTheSweepGoesOn) {
    Plan(100e6, 10e6, 51);
    LoadTwelveTermTruth();
    S().sweepPlan.Port1Level = 0;
    // The plan is loaded again because the port 1 level changed after Plan.
    ASSERT_TRUE(LoadFreqSweep(S()));
    // A linear gain of 12 is 20 log10(12), about 21.6 dB.
    vi.SetDut(sim::Constant({0, 0.01, cd(12, 0), 0})); // +21.6 dB gain
    S().calibration.CalS11 = true;
    StopAfterSweeps(2);
    Run(MeasureAll);
    EXPECT_EQ(graph.draws, 2);
    EXPECT_EQ(host.panels[3], "Port 2 Overload!");
    // One beep over two overloaded sweeps, with Timer2 still running at the end.
    EXPECT_EQ(host.beepCount, 1); // Timer2 kept running
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer2));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SweepLoopTest, LimitTestAndCalibrationWindowAfterTheSweep) {
    Plan(100e6, 10e6, 51);
    LoadTwelveTermTruth();
    S().calibration.Cal12Term = true;
    vi.SetDut(sim::Attenuator(10));
    S().display.Channel[2].Parameter = "S21";
    S().display.Channel[2].Format = "LogMag";
    S().display.Channel[2].LimitsOn = true;
    for (int p = 1; p <= 51; ++p)
        S().limits.LimitData(2, p, 1) = -12; // -10 dB fails
    S().limits.LimitsOn = S().limits.LimitsAlarm = true;
    bool shown = false;
    // The hook checks that the calibration window opens only after the loop has ended.
    S().measure.ShowCalibration = [&] {
        shown = true;
        EXPECT_TRUE(S().sweepControl.SweepIdle); // the loop has ended
        EXPECT_EQ(host.panels[5], "Sweep Off");
    };
    // The flag is set on every yield. The loop must still open the window once, after the stop,
    // and clear the flag.
    StopAfterSweeps(1, [&] { S().sweepControl.OpenCalAfterStop = true; });
    Run(MeasureAll);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(S().sweepControl.OpenCalAfterStop);
    EXPECT_EQ(host.panels[3], "S21 fail, Ch  2");
    EXPECT_TRUE(S().limits.LimitFailGraph[2]);
}

// The cases fit 10 ms per point plus a base set by the bandwidth index: 0 ms at index 0, 750 at
// index 3 and 2500 at index 10. For example, index 3 with 51 points gives 750 + 510 = 1260.
TEST(SweepLoopAllowance, GrowsWithBandwidthIndexAndPoints) {
    FakeHost host;
    ManualClock clock;
    // ResponseAllowanceMs only reads the plan, so a bare session with no instrument is enough.
    auto s = std::make_unique<Session>(host, clock);
    struct Case {
        int bw, points;
        std::int64_t ms;
    } cases[] = {{0, 101, 1010}, {10, 10001, 102510}, {3, 51, 1260}};
    for (const Case& c : cases) {
        s->sweepPlan.BandwidthIndex = c.bw;
        s->sweepPlan.NumPoints = c.points;
        EXPECT_EQ(ResponseAllowanceMs(*s), c.ms);
    }
}

} // namespace
} // namespace vesk::test
