// The enhanced-isolation fits: closed-form coefficients from the leakage
// of the standard pairs, and the numeric refinement above 100 MHz.

#include "calibration/IsolationModel.h"

#include "CalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/records/CalState.h"

#include <cmath>

namespace vesk::test {
namespace {

struct Model {
    cd x0, k1, k2;
    cd At(cd g1, cd g2) const { return x0 + k1 * g1 + k2 * g2; }
};
const Model kFwd{cd(2e-4, -1e-4), cd(3e-3, 1e-3), cd(-1e-3, 2e-3)};
const Model kRev{cd(-1e-4, 3e-4), cd(1e-3, -2e-3), cd(2e-3, 5e-4)};

class IsolationModelTest : public CalTest {
protected:
    // Raw reflections of the standards at each port.
    const cd load1{0.02, -0.01}, short1{-0.9, 0.2}, open1{0.85, 0.3};
    const cd load2{-0.015, 0.02}, short2{-0.8, -0.35}, open2{0.9, -0.15};

    IsolationModelTest() {
        Plan(50e6, 50e6, 3); // 50, 100 and 150 MHz
        S().calibration.IsolationMethod = 1;
    }

    // Every reflection and the leakage the model gives for every pair.
    void MeasurePairs() {
        StandardData& d = S().calStore.Std;
        ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < 3; ++k) {
            Set(d.StdLoadP1, k, load1);
            Set(d.StdShortP1, k, short1);
            Set(d.StdOpenP1, k, open1);
            Set(d.StdLoadP2, k, load2);
            Set(d.StdShortP2, k, short2);
            Set(d.StdOpenP2, k, open2);
            const struct {
                RatioArray *fwd, *rev;
                cd g1, g2;
            } pairs[] = {
                {&d.StdOpenS21, &d.StdOpenS12, open1, open2},
                {&d.StdShortS21, &d.StdShortS12, short1, short2},
                {&d.StdShortOpenS21, &d.StdShortOpenS12, short1, open2},
                {&d.StdOpenShortS21, &d.StdOpenShortS12, open1, short2},
                {&d.StdLoadShortS21, &d.StdLoadShortS12, load1, short2},
                {&d.StdShortLoadS21, &d.StdShortLoadS12, short1, load2},
            };
            for (const auto& p : pairs) {
                Set(*p.fwd, k, kFwd.At(p.g1, p.g2));
                Set(*p.rev, k, kRev.At(p.g1, p.g2));
            }
            // The insertable load step: loads on both ports.
            Set(e.Exf0Re, e.Exf0Im, k, kFwd.At(load1, load2));
            Set(e.Exr0Re, e.Exr0Im, k, kRev.At(load1, load2));
        }
    }

    void ExpectModel(int k, double tol) {
        const ErrorTermSet& e = S().errorTerms;
        EXPECT_NEAR(std::abs(Get(e.Exf0Re, e.Exf0Im, k) - kFwd.x0), 0, tol);
        EXPECT_NEAR(std::abs(Get(e.ExfK1Re, e.ExfK1Im, k) - kFwd.k1), 0, tol);
        EXPECT_NEAR(std::abs(Get(e.ExfK2Re, e.ExfK2Im, k) - kFwd.k2), 0, tol);
        EXPECT_NEAR(std::abs(Get(e.Exr0Re, e.Exr0Im, k) - kRev.x0), 0, tol);
        EXPECT_NEAR(std::abs(Get(e.ExrK1Re, e.ExrK1Im, k) - kRev.k1), 0, tol);
        EXPECT_NEAR(std::abs(Get(e.ExrK2Re, e.ExrK2Im, k) - kRev.k2), 0, tol);
    }
};

TEST_F(IsolationModelTest, ClosedFormsRecoverAConsistentModel) {
    MeasurePairs();
    for (int point = 1; point <= 3; ++point)
        IsoCoeffsNonInsertable(S(), point);
    for (int k = 0; k < 3; ++k)
        ExpectModel(k, 1e-15);
    EXPECT_LT(IsoResidual(S(), 3, kIsoNonInsertable), 1e-15);

    MeasurePairs();
    for (int point = 1; point <= 3; ++point)
        IsoCoeffsInsertable(S(), point);
    for (int k = 0; k < 3; ++k)
        ExpectModel(k, 1e-15);
    // The load step's leakage is kept as measured.
    const StandardData& d = S().calStore.Std;
    EXPECT_EQ(Get(d.StdLoadS21, 2), kFwd.At(load1, load2));
    EXPECT_EQ(Get(d.StdLoadS12, 2), kRev.At(load1, load2));
}

TEST_F(IsolationModelTest, S11S21KeepsTheLoadLeakageAndLeavesTheReverseAlone) {
    MeasurePairs();
    ErrorTermSet& e = S().errorTerms;
    // Port 2 is not involved in this type: its forward model is Exf0 + K1 G1.
    for (int k = 0; k < 3; ++k) {
        Set(S().calStore.Std.StdOpenS21, k, kFwd.x0 + kFwd.k1 * open1);
        Set(S().calStore.Std.StdShortS21, k, kFwd.x0 + kFwd.k1 * short1);
        Set(e.Exf0Re, e.Exf0Im, k, kFwd.x0 + kFwd.k1 * load1);
        Set(e.ExrK1Re, e.ExrK1Im, k, cd(7, 7));
    }
    IsoCoeffsS11S21(S(), 3);
    EXPECT_NEAR(std::abs(Get(e.ExfK1Re, e.ExfK1Im, 2) - kFwd.k1), 0, 1e-15);
    EXPECT_NEAR(std::abs(Get(e.Exf0Re, e.Exf0Im, 2) - kFwd.x0), 0, 1e-15);
    EXPECT_EQ(Get(e.ExfK2Re, e.ExfK2Im, 2), kFwd.x0 + kFwd.k1 * load1);
    EXPECT_EQ(Get(e.ExrK1Re, e.ExrK1Im, 2), cd(7, 7));
    EXPECT_EQ(Get(e.Exr0Re, e.Exr0Im, 2), kRev.At(load1, load2));
}

TEST_F(IsolationModelTest, RefinementOnlyAbove100MHzAndOnlyWhenItHelps) {
    MeasurePairs();
    // One pair's leakage off the model: the closed form no longer fits all.
    StandardData& d = S().calStore.Std;
    for (int k = 0; k < 3; ++k)
        Set(d.StdShortLoadS21, k, Get(d.StdShortLoadS21, k) + cd(4e-4, 0));
    for (int point = 1; point <= 3; ++point)
        IsoCoeffsNonInsertable(S(), point);
    const ErrorTermSet& e = S().errorTerms;
    // 50 and 100 MHz keep the closed form (identical data, identical terms).
    EXPECT_EQ(Get(e.ExfK1Re, e.ExfK1Im, 0), Get(e.ExfK1Re, e.ExfK1Im, 1));
    EXPECT_EQ(Get(e.Exf0Re, e.Exf0Im, 0), Get(e.Exf0Re, e.Exf0Im, 1));
    // 150 MHz was refined: a better fit than the closed form's.
    const double refined = IsoResidual(S(), 3, kIsoNonInsertable);
    const double closed = IsoResidual(S(), 2, kIsoNonInsertable);
    EXPECT_LT(refined, closed);
    EXPECT_NE(Get(e.ExfK2Re, e.ExfK2Im, 2), Get(e.ExfK2Re, e.ExfK2Im, 1));
}

TEST_F(IsolationModelTest, LineSearchNeverMakesTheFitWorse) {
    MeasurePairs();
    for (int point = 1; point <= 3; ++point)
        IsoCoeffsNonInsertable(S(), point);
    ErrorTermSet& e = S().errorTerms;
    // At the exact optimum every vertex is no better: nothing moves.
    const double before = e.ExfK1Re[2];
    IsoLineSearch(S(), e.ExfK1Re[2], 3, kIsoNonInsertable);
    EXPECT_NEAR(e.ExfK1Re[2], before, 1e-12);
    // A parameter of exactly 0 stays 0 (its probes are all 0).
    e.Exf0Im[2] = 0;
    IsoLineSearch(S(), e.Exf0Im[2], 3, kIsoNonInsertable);
    EXPECT_EQ(e.Exf0Im[2], 0);
    // A parameter off the optimum moves towards it.
    e.ExfK1Re[2] = before * 1.3;
    const double off = IsoResidual(S(), 3, kIsoNonInsertable);
    IsoLineSearch(S(), e.ExfK1Re[2], 3, kIsoNonInsertable);
    EXPECT_LT(IsoResidual(S(), 3, kIsoNonInsertable), off);
}

TEST_F(IsolationModelTest, EqualReflectionsGiveLargeFiniteCoefficients) {
    MeasurePairs();
    StandardData& d = S().calStore.Std;
    for (int k = 0; k < 3; ++k)
        Set(d.StdOpenP1, k, load1); // open reads like the load
    for (int point = 1; point <= 3; ++point)
        IsoCoeffsNonInsertable(S(), point);
    const ErrorTermSet& e = S().errorTerms;
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(e.ExfK1Re[k]) && std::isfinite(e.Exf0Re[k])) << k;
        EXPECT_TRUE(std::isfinite(e.Exr0Re[k]) && std::isfinite(e.ExrK1Im[k])) << k;
    }
}

TEST(ParabolaVertex, VertexAndFloors) {
    double xv = 0, yv = 0;
    // y = 2 (x - 3)^2 + 1
    ParabolaVertex(1, 2, 4, 9, 3, 3, xv, yv);
    EXPECT_NEAR(xv, 3, 1e-12);
    EXPECT_NEAR(yv, 1, 1e-12);
    // A downward parabola's vertex is taken too: y = -(x - 1)^2.
    ParabolaVertex(0, 1, 2, -1, 0, -1, xv, yv);
    EXPECT_NEAR(xv, 1, 1e-12);
    EXPECT_NEAR(yv, 0, 1e-12);
    // Coincident abscissae and a straight line stay finite.
    ParabolaVertex(1, 1, 1, 1, 2, 3, xv, yv);
    EXPECT_TRUE(std::isfinite(xv) && std::isfinite(yv));
    ParabolaVertex(0, 1, 2, 0, 1, 2, xv, yv);
    EXPECT_TRUE(std::isfinite(xv) && std::isfinite(yv));
}

} // namespace
} // namespace vesk::test
