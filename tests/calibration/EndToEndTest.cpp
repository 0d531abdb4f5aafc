// Whole calibrations against the virtual instrument: the standards are
// measured through the steps (real link, plan and readers), Apply Cal solves
// them, and the solved terms must be the instrument's own, within its noise;
// a device measured afterwards must come out as its true S-parameters.

#include "calibration/ApplyCal.h"
#include "calibration/CalWindow.h"
#include "calibration/Standards.h"

#include "SimCalFixture.h"
#include "calibration/CalibrationStore.h"
#include "calibration/Solvers.h"
#include "core/SParams.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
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
#include <numbers>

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

    // One sweep of `loop` over the device, stopped once it has drawn.
    void Sweep(sim::DutPtr dut, void (*loop)(Session&)) {
        vi.SetDut(std::move(dut));
        graph.draws = 0;
        host.onDoEvents = [this] {
            if (graph.draws >= 1) StopMeasurementClick(S());
        };
        S().sweepControl.SweepIdle = false;
        loop(S());
        host.onDoEvents = {};
    }

    // A corrected parameter at plan index k.
    cd Corrected(SParam p, int k) {
        const MeasuredSParams& m = S().measured;
        switch (p) {
        case SParam::S11:
            return Get(m.CorrS11Re, m.CorrS11Im, k);
        case SParam::S21:
            return Get(m.CorrS21Re, m.CorrS21Im, k);
        case SParam::S12:
            return Get(m.CorrS12Re, m.CorrS12Im, k);
        case SParam::S22:
            return Get(m.CorrS22Re, m.CorrS22Im, k);
        }
        return {};
    }

    // The worst distance over the plan of the corrected parameters from
    // their truth.
    double WorstCorrected(const std::vector<SParam>& params,
                          const std::function<sim::SMatrix(int)>& truth) {
        return Worst([&](int k) {
            const sim::SMatrix s = truth(k);
            double w = 0;
            for (SParam p : params) {
                const cd t = p == SParam::S11   ? s.s11
                             : p == SParam::S21 ? s.s21
                             : p == SParam::S12 ? s.s12
                                                : s.s22;
                w = std::max(w, std::abs(t - Corrected(p, k)));
            }
            return w;
        });
    }

    std::vector<sim::DutPtr> Devices() {
        return {sim::Attenuator(20, 0.3e-9), sim::BandpassFilter(5, 1.5e9, 400e6, 0.1, 200),
                sim::Constant({cd(0.35, 0.2), cd(0.3, -0.1), cd(0.6, 0.25), cd(-0.2, 0.3)})};
    }

    // Leakage that follows the reflection at the driven port: only the
    // enhanced-isolation model describes it. Ticks "Enhanced isolation".
    void MakeLeaky() {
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

public:
    // Each kind's steps, its standards connected in turn, then Apply Cal.
    void CalibrateOnePort() {
        Step(sim::Connect(Load()), [&] { Load_CalS11(S()); });
        Step(sim::Connect(Short()), [&] { Short_Cal(S()); });
        Step(sim::Connect(Open()), [&] { Open_CalS11(S()); });
        Apply(CalType::S11);
    }
    void CalibrateResponseS21() {
        Step(sim::Thru(), [&] { ThruCalS21(S()); });
        Step(sim::Connect(Load(), Load()), [&] { IsoCalS21(S()); });
        S().calStore.IsoDone = true;
        Apply(CalType::S21);
    }
    void CalibrateS11S21() {
        Step(sim::Connect(Load()), [&] { Load_CalS11S21(S()); });
        Step(sim::Connect(Short()), [&] { Short_Cal3(S()); });
        Step(sim::Connect(Open()), [&] { Open_CalS11S21(S()); });
        Step(sim::Thru(), [&] { ThruCalS11S21(S()); });
        S().calStore.IsoDone = true; // the load step measured the leakage
        Apply(CalType::S11S21);
    }
    // Two kits and a flush thru; where "Enhanced isolation" is ticked, its
    // step (a short and an open) as well.
    void CalibrateInsertable() {
        Step(sim::Connect(Load(), Load()), [&] { Load_CalIns(S()); });
        Step(sim::Connect(Short(), Short()), [&] { Short_Cal2(S()); });
        Step(sim::Connect(Open(), Open()), [&] { Open_CalIns(S()); });
        if (S().windows.Calibration.Check.at(3) == 1)
            Step(sim::Connect(Short(), Open()), [&] { IsoCal2Port(S()); });
        Step(sim::Thru(), [&] { ThruCalIns(S()); });
        Apply(CalType::Insertable);
    }
    // One kit whose thru is a 40 ps line with a little loss, given by its table.
    void CalibrateDefinedThru() {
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
    }
    // An adapter of unknown length, 80 ps, mismatched and lossy; the
    // estimated length is accepted.
    void CalibrateUnknownThru() {
        Step(sim::Connect(Load(), Short()), [&] { Match_Cal5(S(), true); });
        Step(sim::Connect(Short(), Load()), [&] { Match_Cal5(S(), false); });
        Step(sim::Connect(Short(), Open()), [&] { ShortOpen_Cal2(S(), true); });
        Step(sim::Connect(Open(), Short()), [&] { ShortOpen_Cal2(S(), false); });
        const sim::DutPtr thru = sim::Cascade(sim::Line({45, 80e-12, 0.2}), sim::Thru());
        Step(thru, [&] { ThruCal5(S()); });
        host.messages.clear();
        host.msgAnswers = {MsgResult::Yes};
        Apply(CalType::UnknownThru);
    }
};

TEST_F(CalEndToEnd, OnePortCalibrationFindsThePortOneTerms) {
    CalibrateOnePort();
    ExpectTerms({"Edf", "Esf", "Erf"});
    EXPECT_TRUE(S().calibration.CalS11);
    EXPECT_EQ(host.panels[3], "S11 Cal");
    EXPECT_EQ(host.panels[4], "P1 Level: -5dBm");
}

TEST_F(CalEndToEnd, InsertableTwelveTermCalibrationFindsTheTerms) {
    CalibrateInsertable();
    EXPECT_TRUE(host.messages.size() == 4u) << host.messages.size(); // the four prompts
    ExpectTerms({"Edf", "Esf", "Erf", "Elf", "Etf", "Edr", "Esr", "Err", "Elr", "Etr"});
    EXPECT_TRUE(S().calibration.Cal12Term);
    EXPECT_EQ(S().calibration.MeasMode, "All");
}

TEST_F(CalEndToEnd, DefinedThruCalibrationWithTheKitsThru) {
    CalibrateDefinedThru();
    ExpectTerms({"Edf", "Esf", "Erf", "Elf", "Etf", "Edr", "Esr", "Err", "Elr", "Etr"});
}

TEST_F(CalEndToEnd, UnknownThruCalibrationFindsTheBoxes) {
    CalibrateUnknownThru();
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
}

TEST_F(CalEndToEnd, ResponseCalibrations) {
    const MeasuredSParams& m = S().measured;
    {
        SCOPED_TRACE("S21");
        CalibrateResponseS21();
        EXPECT_TRUE(S().calibration.CalS21);
    }
    {
        SCOPED_TRACE("S11+S21");
        CalibrateS11S21();
        ExpectTerms({"Edf", "Esf", "Erf"});
        Sweep(sim::Thru(), MeasureS11S21);
        // Through the thru, port 1 sees the instrument's port-2 match.
        EXPECT_LT(Worst([&](int k) {
                      return std::abs(Get(m.CorrS11Re, m.CorrS11Im, k) -
                                      vi.TwelveTermTruthAt(Freq(k)).Elf);
                  }),
                  kDeviceTolerance);
    }
}

// The desktop's plan Apply that keeps a calibration ("Keep existing Cal
// (interpolate new points)?" answered Yes) re-interpolates its terms: a
// sub-plan between the calibration's first two points or its last two reads
// a thru and a pair of opens as truly as one inside, on the realistic
// hardware whose terms turn by about 2 ns (the natural spline's
// zero-curvature ends left a thru 0.22 dB off there, 2.6e-2), and the
// status still marks the calibration interpolated.
TEST_F(CalEndToEnd, AKeptCalibrationReadsTheEndIntervalsAsTheInside) {
    Plan(50e6, 59.5e6, 101); // 50 to 6000 MHz
    CalibrateInsertable();
    CalibrationLoad(S());
    CalibrationWindowState& w = S().windows.Calibration;
    const struct {
        const char *what, *start, *stop;
        double startHz;
    } plans[] = {
        {"the first interval", "50", "109.5", 50e6},
        {"inside", "1009", "1068.5", 1009e6},
        {"the last interval", "5940.5", "6000", 5940.5e6},
    };
    const sim::DutPtr opens = sim::Connect(Open(), Open());
    for (const auto& p : plans) {
        SCOPED_TRACE(p.what);
        Check1Click(S(), 0);
        w.Text.at(1) = p.start;
        w.Text.at(2) = p.stop;
        w.PntsCombo = SweepPointsIndex(51);
        host.messages.clear();
        host.msgAnswers = {MsgResult::Yes};
        PlanApplyClick(S());
        ASSERT_EQ(host.MessageTexts().at(0), "Keep existing Cal (interpolate new points)?");
        ASSERT_TRUE(S().calibration.CalInterpolated);
        EXPECT_EQ(S().sweepPlan.StartFreq, p.startHz);
        EXPECT_EQ(S().sweepPlan.NumPoints, 51);
        EXPECT_NE(host.panels[3].find('?'), std::string::npos) << host.panels[3];
        Sweep(sim::Thru(), MeasureAll);
        EXPECT_LT(WorstCorrected({SParam::S11, SParam::S21, SParam::S12, SParam::S22},
                                 [](int) { return sim::Thru()->At(1e9); }),
                  kDeviceTolerance);
        Sweep(opens, MeasureAll);
        EXPECT_LT(
            WorstCorrected({SParam::S11, SParam::S22}, [&](int k) { return opens->At(Freq(k)); }),
            kDeviceTolerance);
    }
}

// Leakage that follows the reflection at the driven port.
class CalEndToEndLeaky : public CalEndToEnd {
protected:
    CalEndToEndLeaky() { MakeLeaky(); }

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
    CalibrateInsertable();
    EXPECT_EQ(S().calibration.IsolationMethod, 1); // the enhanced step was measured
    EXPECT_LT(WorstModelError(), kTermTolerance);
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

// ---- Every calibration kind, every property ----------------------------------

// What a kind corrects, and so the loop that measures a device under it.
enum class Corrects { S11, S21, S11S21, All };

// A calibration kind as the properties take it: a new kind is one row.
struct CalKind {
    const char* name;
    void (CalEndToEnd::*calibrate)();
    Corrects corrects;
    bool leaky = false;     // leakage that follows the reflections, "Enhanced isolation" ticked
    bool flushThru = false; // its thru standard is a flush thru
    double minOpenC = kTwoPortMinOpenC; // the open capacitance floor of its solve
    double tolerance = kDeviceTolerance;
};

const CalKind kCalKinds[] = {
    {.name = "OnePort",
     .calibrate = &CalEndToEnd::CalibrateOnePort,
     .corrects = Corrects::S11,
     .minOpenC = kOnePortMinOpenC},
    {.name = "ResponseS21",
     .calibrate = &CalEndToEnd::CalibrateResponseS21,
     .corrects = Corrects::S21,
     .flushThru = true},
    {.name = "S11S21",
     .calibrate = &CalEndToEnd::CalibrateS11S21,
     .corrects = Corrects::S11S21,
     .flushThru = true,
     .minOpenC = kOnePortMinOpenC},
    {.name = "TwelveTermTwoKits",
     .calibrate = &CalEndToEnd::CalibrateInsertable,
     .corrects = Corrects::All,
     .flushThru = true},
    {.name = "TwelveTermDefinedThru",
     .calibrate = &CalEndToEnd::CalibrateDefinedThru,
     .corrects = Corrects::All},
    {.name = "UnknownThru",
     .calibrate = &CalEndToEnd::CalibrateUnknownThru,
     .corrects = Corrects::All},
    {.name = "EnhancedIsolationTwoKits",
     .calibrate = &CalEndToEnd::CalibrateInsertable,
     .corrects = Corrects::All,
     .leaky = true,
     .flushThru = true},
    // The error boxes take the leakage in with the device's reflections: a
    // device reads up to about 8e-4 from its truth.
    {.name = "EnhancedIsolationUnknownThru",
     .calibrate = &CalEndToEnd::CalibrateUnknownThru,
     .corrects = Corrects::All,
     .leaky = true,
     .tolerance = 1e-3},
};

void PrintTo(const CalKind& kind, std::ostream* os) {
    *os << kind.name;
}

class CalProperties : public CalEndToEnd, public ::testing::WithParamInterface<CalKind> {
protected:
    // A device and the parameters the kind gives of it.
    struct Device {
        sim::DutPtr dut;
        std::vector<SParam> params;
        bool matchedOnly; // the kind ignores a network's mismatch around it
    };

    void SetUp() override {
        if (GetParam().leaky) MakeLeaky();
        (this->*GetParam().calibrate)();
        ASSERT_TRUE(S().calibration.CalDone);
    }

    void Measure(sim::DutPtr dut) {
        switch (GetParam().corrects) {
        case Corrects::S11:
            return Sweep(std::move(dut), MeasureS11);
        case Corrects::S21:
            return Sweep(std::move(dut), MeasureS21);
        case Corrects::S11S21:
            return Sweep(std::move(dut), MeasureS11S21);
        case Corrects::All:
            return Sweep(std::move(dut), MeasureAll);
        }
    }

    // One-port devices on port 1 give their reflection and no transmission;
    // a response calibration gives the transmission of a matched device.
    std::vector<Device> DevicesOfTheKind() {
        using enum SParam;
        const sim::DutPtr resistor = sim::Connect(sim::Resistor(30));
        const sim::DutPtr delayed = sim::Connect(sim::OnePortFromFunction(
            [](double hz) { return std::polar(0.6, -2 * std::numbers::pi * hz * 0.4e-9); }));
        const Device matched = {sim::Attenuator(20, 0.3e-9), {S21}, true};
        switch (GetParam().corrects) {
        case Corrects::S11:
            return {{resistor, {S11}, false}, {delayed, {S11}, false}};
        case Corrects::S21:
            return {matched};
        case Corrects::S11S21:
            return {{resistor, {S11, S21}, false}, {delayed, {S11, S21}, false}, matched};
        case Corrects::All:
            break;
        }
        std::vector<Device> all;
        for (const sim::DutPtr& d : Devices())
            all.push_back({d, {S11, S21, S12, S22}, false});
        return all;
    }

    // What the kind gives for the device measured: the device itself, but
    // under a response calibration its transmission relative to the flush
    // thru's, each through the instrument's source and load match.
    sim::SMatrix Seen(const sim::DutPtr& measured, int k) {
        const sim::SMatrix s = measured->At(Freq(k));
        if (GetParam().corrects != Corrects::S21) return s;
        const sim::TwelveTerm t = vi.TwelveTermTruthAt(Freq(k));
        const cd d = (1.0 - t.Esf * s.s11) * (1.0 - t.Elf * s.s22) - t.Esf * t.Elf * s.s21 * s.s12;
        return {.s21 = s.s21 * (1.0 - t.Esf * t.Elf) / d};
    }

    // The program's model of a port's kit standard at plan index k.
    cd Model(int port, Cx StandardModels::* standard, int k) {
        const StandardModels m =
            ModelStandards(S(), S().calKit.Port[port], k + 1, GetParam().minOpenC);
        const Cx g = m.*standard;
        return {g.re, g.im};
    }
};

TEST_P(CalProperties, ACorrectedDeviceIsTheDeviceWithinTheNoise) {
    for (const Device& d : DevicesOfTheKind()) {
        Measure(d.dut);
        EXPECT_LT(WorstCorrected(d.params, [&](int k) { return Seen(d.dut, k); }),
                  GetParam().tolerance);
    }
}

// A device measured behind networks at its ports, corrected and the loaded
// networks removed, reads as the bare device.
TEST_P(CalProperties, ADeviceBehindNetworksReadsAsTheBareDeviceOnceTheyAreRemoved) {
    const sim::DutPtr mismatched1 = sim::Line({40, 60e-12, 0.3}),
                      mismatched2 = sim::Line({60, 35e-12, 0.2});
    const sim::DutPtr matched1 = sim::Attenuator(3, 60e-12), matched2 = sim::Attenuator(2, 35e-12);
    for (const Device& d : DevicesOfTheKind()) {
        const sim::DutPtr n1 = d.matchedOnly ? matched1 : mismatched1;
        const sim::DutPtr n2 = d.matchedOnly ? matched2 : mismatched2;
        EmbeddingNetworks& e = S().embedding;
        for (int k = 0; k < Points(); ++k) {
            for (auto [net, array] : {std::pair{n1, &e.Port1Network}, {n2, &e.Port2Network}}) {
                const sim::SMatrix s = net->At(Freq(k));
                const cd v[4] = {s.s11, s.s21, s.s12, s.s22}; // Touchstone order
                for (int c = 0; c < 4; ++c) {
                    (*array)[2 * c][k] = v[c].real();
                    (*array)[2 * c + 1][k] = v[c].imag();
                }
            }
        }
        e.Port1NetworkLoaded = e.Port2NetworkLoaded = e.DeembedOn = true;
        const sim::DutPtr embedded = sim::Cascade(sim::Cascade(n1, d.dut), n2);
        Measure(embedded);
        EXPECT_LT(WorstCorrected(d.params,
                                 [&](int k) {
                                     if (GetParam().corrects != Corrects::S21)
                                         return d.dut->At(Freq(k));
                                     // The networks' transmission divided out.
                                     const cd through = n1->At(Freq(k)).s21 * n2->At(Freq(k)).s21;
                                     return sim::SMatrix{.s21 = Seen(embedded, k).s21 / through};
                                 }),
                  GetParam().tolerance);
    }
}

// The standards the kind knows, measured as devices, read as the program
// models them: the kits' load, short and open at each port it corrects, and
// a flush thru.
TEST_P(CalProperties, AStandardMeasuredAsADeviceReadsAsItsModel) {
    using enum SParam;
    using M = StandardModels;
    const Corrects kind = GetParam().corrects;
    if (kind != Corrects::S21) {
        const bool two = kind == Corrects::All;
        for (auto [standard, dut] :
             {std::pair{&M::load, Load()}, {&M::shortStd, Short()}, {&M::open, Open()}}) {
            Measure(sim::Connect(dut, two ? dut : nullptr));
            EXPECT_LT(WorstCorrected(
                          {S11}, [&](int k) { return sim::SMatrix{.s11 = Model(1, standard, k)}; }),
                      GetParam().tolerance);
            if (two) {
                EXPECT_LT(
                    WorstCorrected(
                        {S22}, [&](int k) { return sim::SMatrix{.s22 = Model(2, standard, k)}; }),
                    GetParam().tolerance);
            }
        }
    }
    if (GetParam().flushThru) {
        Measure(sim::Thru());
        const std::vector<SParam> params =
            kind == Corrects::All ? std::vector<SParam>{S11, S21, S12, S22} : std::vector{S21};
        EXPECT_LT(WorstCorrected(params, [](int) { return sim::SMatrix{.s12 = 1, .s21 = 1}; }),
                  GetParam().tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CalProperties, ::testing::ValuesIn(kCalKinds),
                         [](const ::testing::TestParamInfo<CalKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vesk::test
