// Whole calibrations against the virtual instrument: the standards are
// measured through the steps (real link, plan and readers), Apply Cal solves
// them, and the solved terms must be the instrument's own, within its noise;
// a device measured afterwards must come out as its true S-parameters.

#include "calibration/ApplyCal.h"
#include "calibration/Standards.h"

#include "SimCalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/CalKitState.h"
#include "core/CalState.h"
#include "core/CalibrationWindowState.h"
#include "core/DisplayState.h"
#include "core/SweepState.h"
#include "core/TraceState.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureFixture.h"
#include "measure/SweepLoops.h"
#include "session/WindowStates.h"
#include "sim/VirtualInstrument.h"

#include <algorithm>
#include <cmath>

namespace vesk::test {
namespace {

// The instrument's noise at 15 kHz IF bandwidth is about 1e-4 on a ratio;
// terms and corrected results within 5e-4 show that nothing is wrong (a
// wrong model or a mixed-up array gives errors of 1e-2 and more).
constexpr double kTermTolerance = 5e-4;
constexpr double kDeviceTolerance = 5e-4;
// The error boxes are quotients by the tracking terms, which carry the
// noise of three standards: relative errors of about 1e-3.
constexpr double kBoxTolerance = 2e-3;

class CalEndToEnd : public MeasureTest {
protected:
    sim::VirtualInstrument vi{clock};
    sim::KitStandardParams kit = sim::DefaultKit();

    CalEndToEnd() {
        OpenVirtualInstrument(S(), vi);
        S().display.DisplayLayout = "all";
        DefaultKitOn(S().calKit.Port[1]);
        DefaultKitOn(S().calKit.Port[2]);
        Plan(50e6, 60e6, 51);
    }

    void Plan(double start, double step, int points) {
        SweepPlan& p = S().sweepPlan;
        p.StartFreq = start;
        p.StepFreq = step;
        p.StopFreq = start + (points - 1) * step;
        p.NumPoints = points;
        p.BandwidthIndex = p.BandwidthRequest = 3;
        p.Port1Level = -5;
        ASSERT_TRUE(SetBandwidth(S()));
        ASSERT_TRUE(LoadFreqSweep(S()));
        host.messages.clear();
    }
    double Freq(int k) { return S().sweepPlan.StartFreq + k * S().sweepPlan.StepFreq; }
    int Points() { return S().sweepPlan.NumPoints; }

    sim::OnePortPtr Load() { return sim::KitLoad(0.0); }
    sim::OnePortPtr Short() { return sim::KitShort(kit); }
    sim::OnePortPtr Open() { return sim::KitOpen(kit); }

    // Connects the standards, then runs the step; every prompt is answered OK.
    template <class F> void Step(sim::DutPtr dut, F&& step) {
        vi.SetDut(std::move(dut));
        step();
        ASSERT_FALSE(S().calStore.AbortCalRequested);
    }

    void Apply(CalType type) {
        CalibrationStore& st = S().calStore;
        S().windows.Calibration.CalTypeOption = CalTypeOption(type);
        st.LoadDone = st.ShortDone = st.OpenDone = st.ThruDone = true;
        AppCalClick(S());
    }

    double Worst(const std::function<double(int)>& error) {
        double worst = 0;
        for (int k = 0; k < Points(); ++k)
            worst = std::max(worst, error(k));
        return worst;
    }
    double TermError(const char* name, int k) {
        const sim::TwelveTerm t = vi.TwelveTermTruthAt(Freq(k));
        const ErrorTermSet& e = S().errorTerms;
        const std::string n = name;
        const auto d = [&](cd truth, const PlanArray<double>& re, const PlanArray<double>& im) {
            return std::abs(truth - Get(re, im, k));
        };
        if (n == "Edf") return d(t.Edf, e.EdfRe, e.EdfIm);
        if (n == "Esf") return d(t.Esf, e.EsfRe, e.EsfIm);
        if (n == "Erf") return d(t.Erf, e.ErfRe, e.ErfIm);
        if (n == "Elf") return d(t.Elf, e.ElfRe, e.ElfIm);
        if (n == "Etf") return d(t.Etf, e.EtfRe, e.EtfIm);
        if (n == "Edr") return d(t.Edr, e.EdrRe, e.EdrIm);
        if (n == "Esr") return d(t.Esr, e.EsrRe, e.EsrIm);
        if (n == "Err") return d(t.Err, e.ErrRe, e.ErrIm);
        if (n == "Elr") return d(t.Elr, e.ElrRe, e.ElrIm);
        return d(t.Etr, e.EtrRe, e.EtrIm);
    }
    void ExpectTerms(std::initializer_list<const char*> names) {
        for (const char* n : names)
            EXPECT_LT(Worst([&](int k) { return TermError(n, k); }), kTermTolerance) << n;
    }

    // Measures the device with the two-port loop and compares every
    // corrected parameter with its truth.
    void ExpectDeviceCorrected(sim::DutPtr dut, const char* what) {
        vi.SetDut(dut);
        graph.draws = 0;
        host.onDoEvents = [this] {
            if (graph.draws >= 1) StopMeasurementClick(S());
        };
        S().sweepControl.SweepIdle = false;
        MeasureAll(S());
        host.onDoEvents = {};
        const MeasuredSParams& m = S().measured;
        const double worst = Worst([&](int k) {
            const sim::SMatrix s = dut->At(Freq(k));
            return std::max({std::abs(s.s11 - Get(m.CorrS11Re, m.CorrS11Im, k)),
                             std::abs(s.s21 - Get(m.CorrS21Re, m.CorrS21Im, k)),
                             std::abs(s.s12 - Get(m.CorrS12Re, m.CorrS12Im, k)),
                             std::abs(s.s22 - Get(m.CorrS22Re, m.CorrS22Im, k))});
        });
        EXPECT_LT(worst, kDeviceTolerance) << what;
    }

    std::vector<sim::DutPtr> Devices() {
        return {sim::Attenuator(20, 0.3e-9), sim::BandpassFilter(5, 1.5e9, 400e6, 0.1, 200),
                sim::Constant({cd(0.35, 0.2), cd(0.3, -0.1), cd(0.6, 0.25), cd(-0.2, 0.3)})};
    }
};

TEST_F(CalEndToEnd, OnePortCalibrationFindsThePortOneTerms) {
    Step(sim::Connect(Load()), [&] { Load_CalS11(S()); });
    Step(sim::Connect(Short()), [&] { Short_Cal(S()); });
    Step(sim::Connect(Open()), [&] { Open_CalS11(S()); });
    Apply(CalType::S11);
    ExpectTerms({"Edf", "Esf", "Erf"});
    EXPECT_TRUE(S().calibration.CalS11);
    EXPECT_EQ(host.panels[3], "S11 Cal");
    EXPECT_EQ(host.panels[4], "P1 Level: -5dBm");
}

TEST_F(CalEndToEnd, InsertableTwelveTermCalibrationCorrectsDevices) {
    Step(sim::Connect(Load(), Load()), [&] { Load_CalIns(S()); });
    Step(sim::Connect(Short(), Short()), [&] { Short_Cal2(S()); });
    Step(sim::Connect(Open(), Open()), [&] { Open_CalIns(S()); });
    Step(sim::Thru(), [&] { ThruCalIns(S()); });
    Apply(CalType::Insertable);
    EXPECT_TRUE(host.messages.size() == 4u) << host.messages.size(); // the four prompts
    ExpectTerms({"Edf", "Esf", "Erf", "Elf", "Etf", "Edr", "Esr", "Err", "Elr", "Etr"});
    EXPECT_TRUE(S().calibration.Cal12Term);
    EXPECT_EQ(S().calibration.MeasMode, "All");
    for (const sim::DutPtr& d : Devices())
        ExpectDeviceCorrected(d, "insertable");
}

TEST_F(CalEndToEnd, DefinedThruCalibrationWithTheKitsThru) {
    // The kit defines its thru: a 40 ps line with a little loss.
    const sim::DutPtr thru = sim::Thru(40e-12, 1);
    CalKitPort& kits = S().calKit;
    kits.ThruDataOn = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        const double f = 1e6 + r * 30e6;
        const sim::SMatrix s = thru->At(f);
        kits.ThruTable[r].Freq = f;
        const cd v[4] = {s.s11, s.s21, s.s12, s.s22};
        for (int c = 0; c < 4; ++c) {
            kits.ThruTable[r].Values[2 * c] = float(v[c].real());
            kits.ThruTable[r].Values[2 * c + 1] = float(v[c].imag());
        }
    }
    Step(sim::Connect(Load(), Short()), [&] { Match_Cal4(S(), true); });
    Step(sim::Connect(Short(), Load()), [&] { Match_Cal4(S(), false); });
    Step(sim::Connect(Short(), Open()), [&] { ShortOpen_Cal(S(), true); });
    Step(sim::Connect(Open(), Short()), [&] { ShortOpen_Cal(S(), false); });
    Step(thru, [&] { ThruCal4(S()); });
    Apply(CalType::OneKit);
    ExpectTerms({"Edf", "Esf", "Erf", "Elf", "Etf", "Edr", "Esr", "Err", "Elr", "Etr"});
    for (const sim::DutPtr& d : Devices())
        ExpectDeviceCorrected(d, "defined thru");
}

TEST_F(CalEndToEnd, UnknownThruCalibrationCorrectsDevices) {
    Step(sim::Connect(Load(), Short()), [&] { Match_Cal5(S(), true); });
    Step(sim::Connect(Short(), Load()), [&] { Match_Cal5(S(), false); });
    Step(sim::Connect(Short(), Open()), [&] { ShortOpen_Cal2(S(), true); });
    Step(sim::Connect(Open(), Short()), [&] { ShortOpen_Cal2(S(), false); });
    // An adapter of unknown length: 80 ps, mismatched and lossy.
    const sim::DutPtr thru = sim::Cascade(sim::Line({45, 80e-12, 0.2}), sim::Thru());
    Step(thru, [&] { ThruCal5(S()); });
    host.messages.clear();
    host.msgAnswers = {MsgResult::Yes};
    Apply(CalType::UnknownThru);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages[0].text.find("equvalent free space length is = "), std::string::npos);
    EXPECT_NEAR(S().calibration.UnknownThruLength, 80e-12 * 299792458, 2e-3);
    EXPECT_TRUE(S().calibration.CalUnknownThru);
    EXPECT_EQ(host.panels[3], "12 Term Cal (U/T)");
    ExpectTerms({"Edf", "Esf", "Erf", "Edr", "Esr", "Err"});
    const ErrorTermSet& e = S().errorTerms;
    EXPECT_LT(Worst([&](int k) {
                  const sim::UnknownThruTruth u = vi.UnknownThruTruthAt(Freq(k));
                  const cd box1[4] = {u.box1.m11, u.box1.m21, u.box1.m22, u.box1.m12};
                  const cd box2[4] = {u.box2.m11, u.box2.m21, u.box2.m22, u.box2.m12};
                  double w = std::abs(u.k - Get(e.UtTransRe, e.UtTransIm, k)) / std::abs(u.k);
                  for (int el = 0; el < 4; ++el) {
                      w = std::max(w, std::abs(box1[el] - cd(e.UtBox1[2 * el + 1][k],
                                                             e.UtBox1[2 * el + 2][k])) /
                                          std::abs(box1[el] + 1.0));
                      w = std::max(w, std::abs(box2[el] - cd(e.UtBox2[2 * el + 1][k],
                                                             e.UtBox2[2 * el + 2][k])) /
                                          std::abs(box2[el] + 1.0));
                  }
                  return w;
              }),
              kBoxTolerance);
    for (const sim::DutPtr& d : Devices())
        ExpectDeviceCorrected(d, "unknown thru");
}

TEST_F(CalEndToEnd, ResponseCalibrationsCorrectTheirThru) {
    const auto sweep = [&](void (*loop)(Session&)) {
        vi.SetDut(sim::Thru());
        graph.draws = 0;
        host.onDoEvents = [this] {
            if (graph.draws >= 1) StopMeasurementClick(S());
        };
        S().sweepControl.SweepIdle = false;
        loop(S());
        host.onDoEvents = {};
    };
    const MeasuredSParams& m = S().measured;
    {
        SCOPED_TRACE("S21");
        Step(sim::Thru(), [&] { ThruCalS21(S()); });
        Step(sim::Connect(Load(), Load()), [&] { IsoCalS21(S()); });
        S().calStore.IsoDone = true;
        Apply(CalType::S21);
        EXPECT_TRUE(S().calibration.CalS21);
        sweep(MeasureS21);
        EXPECT_LT(Worst([&](int k) { return std::abs(Get(m.CorrS21Re, m.CorrS21Im, k) - 1.0); }),
                  kDeviceTolerance);
    }
    {
        SCOPED_TRACE("S11+S21");
        Step(sim::Connect(Load()), [&] { Load_CalS11S21(S()); });
        Step(sim::Connect(Short()), [&] { Short_Cal3(S()); });
        Step(sim::Connect(Open()), [&] { Open_CalS11S21(S()); });
        Step(sim::Thru(), [&] { ThruCalS11S21(S()); });
        S().calStore.IsoDone = true; // the load step measured the leakage
        Apply(CalType::S11S21);
        ExpectTerms({"Edf", "Esf", "Erf"});
        sweep(MeasureS11S21);
        EXPECT_LT(Worst([&](int k) { return std::abs(Get(m.CorrS21Re, m.CorrS21Im, k) - 1.0); }),
                  kDeviceTolerance);
        // Through the thru, port 1 sees the instrument's port-2 match.
        EXPECT_LT(Worst([&](int k) {
                      return std::abs(Get(m.CorrS11Re, m.CorrS11Im, k) -
                                      vi.TwelveTermTruthAt(Freq(k)).Elf);
                  }),
                  kDeviceTolerance);
    }
}

// Leakage that follows the reflection at the driven port: only the
// enhanced-isolation model describes it.
class CalEndToEndLeaky : public CalEndToEnd {
protected:
    CalEndToEndLeaky() {
        sim::HardwareModel hw = sim::HardwareModel::Realistic();
        const auto base = hw.terms;
        hw.terms = [base](double hz) {
            sim::HardwareTerms t = base(hz);
            t.xf = cd(1e-3, 2e-4);
            t.xf1 = cd(5e-3, -2e-3);
            t.xr = cd(-8e-4, 3e-4);
            t.xr2 = cd(2e-3, 4e-3);
            return t;
        };
        vi.SetHardware(hw);
        EXPECT_EQ(ReadFactoryData(S()), 0);
        S().windows.Calibration.Check.at(3) = 1; // "Enhanced isolation"
    }

    double WorstModelError() {
        const ErrorTermSet& e = S().errorTerms;
        return Worst([&](int k) {
            const sim::EnhancedIsolationTruth t = vi.EnhancedIsolationTruthAt(Freq(k));
            return std::max({std::abs(t.Exf0 - Get(e.Exf0Re, e.Exf0Im, k)),
                             std::abs(t.ExfK1 - Get(e.ExfK1Re, e.ExfK1Im, k)),
                             std::abs(t.ExfK2 - Get(e.ExfK2Re, e.ExfK2Im, k)),
                             std::abs(t.Exr0 - Get(e.Exr0Re, e.Exr0Im, k)),
                             std::abs(t.ExrK1 - Get(e.ExrK1Re, e.ExrK1Im, k)),
                             std::abs(t.ExrK2 - Get(e.ExrK2Re, e.ExrK2Im, k))});
        });
    }
};

TEST_F(CalEndToEndLeaky, InsertableWithEnhancedIsolation) {
    Step(sim::Connect(Load(), Load()), [&] { Load_CalIns(S()); });
    Step(sim::Connect(Short(), Short()), [&] { Short_Cal2(S()); });
    Step(sim::Connect(Open(), Open()), [&] { Open_CalIns(S()); });
    Step(sim::Connect(Short(), Open()), [&] { IsoCal2Port(S()); });
    Step(sim::Thru(), [&] { ThruCalIns(S()); });
    Apply(CalType::Insertable);
    EXPECT_EQ(S().calibration.IsolationMethod, 1); // the enhanced step was measured
    EXPECT_LT(WorstModelError(), kTermTolerance);
    for (const sim::DutPtr& d : Devices())
        ExpectDeviceCorrected(d, "insertable, enhanced");
}

TEST_F(CalEndToEndLeaky, UnknownThruWithEnhancedIsolation) {
    Step(sim::Connect(Load(), Short()), [&] { Match_Cal5(S(), true); });
    Step(sim::Connect(Short(), Load()), [&] { Match_Cal5(S(), false); });
    Step(sim::Connect(Short(), Open()), [&] { ShortOpen_Cal2(S(), true); });
    Step(sim::Connect(Open(), Short()), [&] { ShortOpen_Cal2(S(), false); });
    Step(sim::Thru(50e-12), [&] { ThruCal5(S()); });
    Apply(CalType::UnknownThru);
    EXPECT_EQ(S().calibration.IsolationMethod, 1);
    ExpectTerms({"Edf", "Esf", "Erf", "Edr", "Esr", "Err"});
}

} // namespace
} // namespace vesk::test
