// The back-up of an applied calibration and its re-interpolation onto a
// new plan.

#include "calibration/CalBackup.h"

#include "CalFixture.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "session/WindowStates.h"

#include <cmath>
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

} // namespace
} // namespace vesk::test
