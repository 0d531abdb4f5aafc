// The back-up of an applied calibration and its re-interpolation onto a
// new plan.

#include "calibration/CalBackup.h"
#include "calibration/TermSpline.h"

#include "CalFixture.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "measure/ErrorCorrection.h"
#include "session/WindowStates.h"
#include "sim/HardwareModel.h"

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace vesk::test {
namespace {

// A smooth term: a straight line in frequency (Hz) that a cubic spline
// reproduces exactly, different for every array.
double Term(int array, double f) {
    return 0.1 * array + 1e-10 * (array + 1) * f;
}

std::vector<PlanArray<double>*> Arrays(ErrorTermSet& e) {
    std::vector<PlanArray<double>*> a = {
        &e.EdfRe,   &e.EdfIm,     &e.ErfRe,    &e.ErfIm,   &e.EsfRe,   &e.EsfIm,   &e.ExfRe,
        &e.ExfIm,   &e.EtfRe,     &e.EtfIm,    &e.EdrRe,   &e.EdrIm,   &e.ErrRe,   &e.ErrIm,
        &e.EsrRe,   &e.EsrIm,     &e.ExrRe,    &e.ExrIm,   &e.EtrRe,   &e.EtrIm,   &e.ElfRe,
        &e.ElfIm,   &e.ElrRe,     &e.ElrIm,    &e.Exf0Re,  &e.Exf0Im,  &e.Exr0Re,  &e.Exr0Im,
        &e.ExfK1Re, &e.ExfK1Im,   &e.ExrK1Re,  &e.ExrK1Im, &e.ExfK2Re, &e.ExfK2Im, &e.ExrK2Re,
        &e.ExrK2Im, &e.UtTransRe, &e.UtTransIm};
    for (int k = 1; k <= 8; ++k)
        a.push_back(&e.UtBox1[k]);
    for (int k = 1; k <= 8; ++k)
        a.push_back(&e.UtBox2[k]);
    return a;
}

class BackupTest : public CalTest {
protected:
    // Terms on a plan, and the plan made the back-up.
    void Calibrate(double start, double step, int points) {
        Plan(start, step, points);
        const auto arrays = Arrays(S().errorTerms);
        for (std::size_t a = 0; a < arrays.size(); ++a)
            for (int k = 0; k < points; ++k)
                (*arrays[a])[k] = Term(int(a), Freq(k));
        CopyTerms(S());
    }
    // Worst relative distance of every array from its term over the plan.
    double Worst() {
        const auto arrays = Arrays(S().errorTerms);
        double worst = 0;
        for (std::size_t a = 0; a < arrays.size(); ++a)
            for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
                const double t = Term(int(a), Freq(k));
                worst = std::max(worst, std::abs((*arrays[a])[k] - t) / std::abs(t));
            }
        return worst;
    }
};

TEST_F(BackupTest, CopyTermsKeepsThePlanAndThePoints) {
    S().backupTerms.EtfRe[51] = 42; // beyond the plan: left as it was
    Calibrate(100e6, 20e6, 51);
    const CalibrationState& c = S().calibration;
    EXPECT_EQ(c.BackupStart, 100e6);
    EXPECT_EQ(c.BackupStop, 1.1e9);
    EXPECT_EQ(c.BackupStep, 20e6);
    EXPECT_EQ(c.BackupPoints, 51);
    EXPECT_EQ(S().backupTerms.UtBox2[8][50], S().errorTerms.UtBox2[8][50]);
    EXPECT_EQ(S().backupTerms.EtfRe[51], 42);
}

TEST_F(BackupTest, ReinterpolationOntoOtherPlans) {
    Calibrate(100e6, 20e6, 51); // 100 MHz to 1.1 GHz
    const struct {
        const char* what;
        double start, step;
        int points;
        double tol;
    } plans[] = {
        {"the same plan, to single precision", 100e6, 20e6, 51, 1e-6},
        {"more points than the back-up", 100e6, 2e6, 501, 1e-6},
        {"a part of the span", 300e6, 1e6, 101, 1e-6},
        {"slightly beyond both ends: the end cubics", 95e6, 10.1e6, 101, 1e-6},
    };
    for (const auto& p : plans) {
        Plan(p.start, p.step, p.points);
        S().errorTerms.EdfRe[p.points] = -5;
        host.progress.clear();
        AllNewTerms(S());
        EXPECT_LT(Worst(), p.tol) << p.what;
        EXPECT_EQ(S().errorTerms.EdfRe[p.points], -5) << p.what;
        EXPECT_EQ(host.progress["Calibration"], std::make_pair(100, 100)) << p.what;
        EXPECT_EQ(S().windows.Calibration.ProgressBar1, 100);
    }
    // The hardware factors follow the plan (1 below 2 GHz).
    EXPECT_EQ(S().hardwareCorrections.HwCorrFwdRe[100], 1);
}

TEST_F(BackupTest, RestoreGivesBackTheAppliedCalibrationExactly) {
    Calibrate(100e6, 20e6, 51);
    ErrorTermSet applied = S().errorTerms;
    for (int n : {201, 11, 401}) {
        Plan(200e6, 800e6 / (n - 1), n);
        AllNewTerms(S()); // each from the back-up, never from the last one
    }
    RestoreTerms(S());
    const SweepPlan& p = S().sweepPlan;
    EXPECT_EQ(p.StartFreq, 100e6);
    EXPECT_EQ(p.StopFreq, 1.1e9);
    EXPECT_EQ(p.StepFreq, 20e6);
    EXPECT_EQ(p.NumPoints, 51);
    const auto a = Arrays(S().errorTerms), b = Arrays(applied);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 51; ++k)
            ASSERT_EQ((*a[i])[k], (*b[i])[k]) << i << " " << k;
}

TEST_F(BackupTest, FineStepsNear6GHzInterpolateWithoutSplineErrors) {
    // 200 Hz steps at 6 GHz: as Singles the absolute frequencies would
    // coincide (512 Hz apart there).
    Calibrate(5.99999e9, 200, 101);
    Plan(5.999995e9, 100, 101);
    AllNewTerms(S());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_LT(Worst(), 1e-6);
}

// The terms of the virtual instrument's realistic hardware (sim/), which turn
// with frequency by the delay of its paths (about 2 ns in the tracking terms,
// 0.15 to 2.6 ns in the others), every one of the 27 complex terms filled.
struct TermPointers {
    PlanArray<double>*re, *im;
};
std::vector<TermPointers> ComplexTerms(ErrorTermSet& e) {
    std::vector<TermPointers> t = {
        {&e.EdfRe, &e.EdfIm},        {&e.EsfRe, &e.EsfIm},     {&e.ErfRe, &e.ErfIm},
        {&e.ExfRe, &e.ExfIm},        {&e.ElfRe, &e.ElfIm},     {&e.EtfRe, &e.EtfIm},
        {&e.EdrRe, &e.EdrIm},        {&e.EsrRe, &e.EsrIm},     {&e.ErrRe, &e.ErrIm},
        {&e.ExrRe, &e.ExrIm},        {&e.ElrRe, &e.ElrIm},     {&e.EtrRe, &e.EtrIm},
        {&e.Exf0Re, &e.Exf0Im},      {&e.ExfK1Re, &e.ExfK1Im}, {&e.ExfK2Re, &e.ExfK2Im},
        {&e.Exr0Re, &e.Exr0Im},      {&e.ExrK1Re, &e.ExrK1Im}, {&e.ExrK2Re, &e.ExrK2Im},
        {&e.UtTransRe, &e.UtTransIm}};
    for (int k = 1; k <= 7; k += 2) {
        t.push_back({&e.UtBox1[k], &e.UtBox1[k + 1]});
        t.push_back({&e.UtBox2[k], &e.UtBox2[k + 1]});
    }
    return t;
}
const char* const kTermNames[] = {
    "Edf",       "Esf",       "Erf",       "Exf",       "Elf",       "Etf",       "Edr",
    "Esr",       "Err",       "Exr",       "Elr",       "Etr",       "Exf0",      "ExfK1",
    "ExfK2",     "Exr0",      "ExrK1",     "ExrK2",     "UtTrans",   "UtBox1 11", "UtBox2 11",
    "UtBox1 21", "UtBox2 21", "UtBox1 22", "UtBox2 22", "UtBox1 12", "UtBox2 12"};
std::vector<cd> TruthAt(double hz) {
    const sim::HardwareTerms h = sim::HardwareModel::Realistic().terms(hz);
    const sim::TwelveTerm t = sim::TwelveTermTruth(h);
    const sim::EnhancedIsolationTruth x = sim::EnhancedIsolationTerms(h);
    const sim::UnknownThruTruth u = sim::UnknownThruTerms(h);
    std::vector<cd> v = {t.Edf,   t.Esf,  t.Erf,   t.Exf,   t.Elf, t.Etf,  t.Edr,
                         t.Esr,   t.Err,  t.Exr,   t.Elr,   t.Etr, x.Exf0, x.ExfK1,
                         x.ExfK2, x.Exr0, x.ExrK1, x.ExrK2, u.k};
    // The boxes' arrays hold 11, 21, 22, 12.
    for (const cd* el : {&u.box1.m11, &u.box2.m11, &u.box1.m21, &u.box2.m21, &u.box1.m22,
                         &u.box2.m22, &u.box1.m12, &u.box2.m12})
        v.push_back(*el);
    return v;
}

class RealisticTermsTest : public BackupTest {
protected:
    // The terms of a calibration on 101 points, 50 to 6000 MHz (59.5 MHz
    // steps).
    void CalibrateOnTheHardware() {
        Plan(50e6, 59.5e6, 101);
        const auto terms = ComplexTerms(S().errorTerms);
        for (int k = 0; k < 101; ++k) {
            const std::vector<cd> truth = TruthAt(Freq(k));
            for (std::size_t t = 0; t < terms.size(); ++t) {
                (*terms[t].re)[k] = truth[t].real();
                (*terms[t].im)[k] = truth[t].imag();
            }
        }
        CopyTerms(S());
    }
    // The worst distance of each term from the hardware's over the plan in
    // force, relative to the term's size (1 at least).
    std::vector<double> WorstPerTerm(double hz) {
        const auto terms = ComplexTerms(S().errorTerms);
        std::vector<double> worst(terms.size(), 0.0);
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            const std::vector<cd> truth = TruthAt(S().sweepPlan.CWMode ? hz : Freq(k));
            for (std::size_t t = 0; t < terms.size(); ++t)
                worst[t] = std::max(worst[t],
                                    std::abs(cd((*terms[t].re)[k], (*terms[t].im)[k]) - truth[t]) /
                                        std::max(std::abs(truth[t]), 1.0));
        }
        return worst;
    }
    // What a 12-term correction with the terms in force makes of point k,
    // measured at hz on a device of S-parameters s: the raw ratios from the
    // hardware's terms.
    SParams Corrected(int k, double hz, cd s11, cd s21, cd s12, cd s22) {
        const std::vector<cd> t = TruthAt(hz);
        const cd edf = t[0], esf = t[1], erf = t[2], exf = t[3], elf = t[4], etf = t[5];
        const cd edr = t[6], esr = t[7], err = t[8], exr = t[9], elr = t[10], etr = t[11];
        const cd df = (1.0 - esf * s11) * (1.0 - elf * s22) - esf * elf * s21 * s12;
        const cd dr = (1.0 - esr * s22) * (1.0 - elr * s11) - esr * elr * s12 * s21;
        const cd m11 = edf + erf * (s11 - elf * (s11 * s22 - s21 * s12)) / df;
        const cd m21 = exf + etf * s21 / df;
        const cd m22 = edr + err * (s22 - elr * (s11 * s22 - s21 * s12)) / dr;
        const cd m12 = exr + etr * s12 / dr;
        return Correct12Term(S(), k,
                             {m11.real(), m11.imag(), m21.real(), m21.imag(), m12.real(),
                              m12.imag(), m22.real(), m22.imag()});
    }
};

// The terms between the calibration's first two points and its last two are
// interpolated about as well as those inside (they were 40 times worse: the
// natural spline's zero-curvature ends on terms that turn fast with
// frequency), on a swept sub-plan and on a CW plan alike: a thru reads 0 dB
// there (it read +0.224 dB at 79.75 MHz), an open 1.
TEST_F(RealisticTermsTest, TheEndIntervalsAreInterpolatedAsWellAsTheInside) {
    CalibrateOnTheHardware();
    const struct {
        const char* what;
        double start, step;
        int points;
        bool cw;
    } plans[] = {
        {"a sub-plan over the first interval", 50e6, 1.19e6, 51, false},
        {"a sub-plan inside", 1011e6, 1.19e6, 51, false},
        {"a sub-plan over the last interval", 5940.5e6, 1.19e6, 51, false},
        {"a CW point in the first interval", 79.75e6, 10, 11, true},
        {"a CW point inside", 1020.25e6, 10, 11, true},
        {"a CW point in the last interval", 5970.25e6, 10, 11, true},
    };
    // Every term within 5e-4 of the hardware's, relative to its size (1 at
    // least): the most the load matches leave, sums of two paths of 0.2 and
    // 2.6 ns that no one delay straightens (3e-5 to 5e-5 inside, the
    // transmission terms 1e-7 there); the natural spline left the tracking
    // terms 3e-2 off in the end intervals and 1e-3 inside.
    constexpr double kTermTolerance = 5e-4;
    // A thru within 0.002 dB and 0.02 degrees, an open's reflection within 5e-4.
    constexpr double kThruDb = 0.002, kThruDegrees = 0.02, kOpen = 5e-4;
    for (const auto& p : plans) {
        Plan(p.start, p.step, p.points);
        S().sweepPlan.CWMode = p.cw;
        if (p.cw)
            AllNewTermsHeldInSpan(S());
        else
            AllNewTerms(S());
        const std::vector<double> worst = WorstPerTerm(p.start);
        for (std::size_t t = 0; t < worst.size(); ++t)
            EXPECT_LT(worst[t], kTermTolerance) << p.what << ": " << kTermNames[t];
        for (int k = 0; k < p.points; ++k) {
            const double hz = p.cw ? p.start : Freq(k);
            const SParams thru = Corrected(k, hz, 0, 1, 1, 0);
            const cd s21(thru.s21Re, thru.s21Im);
            EXPECT_NEAR(20 * std::log10(std::abs(s21)), 0, kThruDb)
                << p.what << " at " << hz / 1e6 << " MHz";
            EXPECT_NEAR(std::arg(s21) * 180 / std::numbers::pi, 0, kThruDegrees)
                << p.what << " at " << hz / 1e6 << " MHz";
            const SParams open = Corrected(k, hz, 1, 0, 0, 1);
            EXPECT_NEAR(std::abs(cd(open.s11Re, open.s11Im) - 1.0), 0, kOpen)
                << p.what << " at " << hz / 1e6 << " MHz";
        }
        S().sweepPlan.CWMode = false;
    }
}

// The spline of one term: its delay out, not-a-knot ends.
TEST(TermSplineTest, ATurningTermAndACubicAreReadExactlyBetweenAndBeyondTheirSamples) {
    const auto read = [](const std::function<cd(double)>& term, int points) {
        std::vector<double> re(static_cast<std::size_t>(points)), im(re.size());
        for (int k = 0; k < points; ++k) {
            re[std::size_t(k)] = term(k).real();
            im[std::size_t(k)] = term(k).imag();
        }
        const TermSpline spline(re.data(), im.data(), points);
        double worst = 0;
        for (double t = -0.5; t <= points - 0.5; t += 0.05)
            worst = std::max(worst, std::abs(spline.At(t) - term(t)));
        return std::make_pair(worst, spline.TurnPerStep());
    };
    // A delay that turns 0.7 rad a step (2 ns at 59.5 MHz steps) on a
    // magnitude that falls in a straight line: taken out, what is left is
    // the line, which the spline reads exactly; the natural ends bent it.
    const auto delayed = [](double t) { return std::polar(1.3 - 0.002 * t, 0.4 - 0.7 * t); };
    const auto [delayError, turn] = read(delayed, 101);
    EXPECT_LT(delayError, 1e-12);
    EXPECT_NEAR(turn, -0.7, 1e-12);
    // A cubic that does not turn: the not-a-knot ends follow it to its ends
    // and beyond (a natural end would bend it straight there).
    const auto cubic = [](double t) {
        return cd(0.1 + 0.02 * t - 3e-4 * t * t + 2e-6 * t * t * t, -0.3 + 1e-5 * t * t * t);
    };
    const auto [cubicError, cubicTurn] = read(cubic, 51);
    EXPECT_LT(cubicError, 1e-12);
    EXPECT_EQ(cubicTurn, 0); // it bends less as it stands
    // Four points are one cubic, three a parabola, two a line, one a constant.
    EXPECT_LT(read(cubic, 4).first, 1e-12);
    const auto parabola = [](double t) { return cd(1 + t - 0.5 * t * t, 2 * t * t); };
    EXPECT_LT(read(parabola, 3).first, 1e-12);
    const auto line = [](double t) { return cd(1 + t, -2 * t); };
    EXPECT_LT(read(line, 2).first, 1e-12);
    EXPECT_LT(read([](double) { return cd(0.5, -0.25); }, 1).first, 1e-15);
    // A term of zeros stays 0 and does not turn.
    const auto [zeroError, zeroTurn] = read([](double) { return cd(); }, 21);
    EXPECT_EQ(zeroError, 0);
    EXPECT_EQ(zeroTurn, 0);
}

} // namespace
} // namespace vesk::test
