/*
 * Tests the per-point correction routines of the measurement engine: isolation-term updates, the
 * electrical-delay phase turn and de-embedding of the port networks. Each test writes inputs into
 * session arrays at a zero-based index, calls the routine and reads the arrays back. The isolation
 * and delay routines take the one-based point number, while the de-embedding routines take the
 * zero-based index. The de-embedding cases build a measurement by cascading known networks around
 * a known device with the fixture's Cascade, then expect the routine to give back the device.
 */
#include "measure/PointCorrection.h"

#include "MeasureFixture.h"
#include "core/Complex.h"
#include "core/Errors.h"
#include "core/PointArrays.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <cmath>

namespace vesk::test {
namespace {

using PointCorrectionTest = MeasureTest;

TEST_F(PointCorrectionTest, IsolationTermsFollowTheMethodAndTheLatestStep) {
    ErrorTermSet& e = S().errorTerms;
    const int k = 4; // point 5
    // `stored` is a marker written into Exf and Exr before each case, so a case in which the
    // routine leaves a term alone shows up as (9, 9).
    const cd x0f(1e-3, 2e-3), x0r(-3e-3, 1e-3), k1f(0.1, 0.2), k2f(-0.3, 0.1), k1r(0.05, -0.1),
        k2r(0.2, 0.3), stored(9, 9);
    Set(e.Exf0Re, e.Exf0Im, k, x0f);
    Set(e.Exr0Re, e.Exr0Im, k, x0r);
    Set(e.ExfK1Re, e.ExfK1Im, k, k1f);
    Set(e.ExfK2Re, e.ExfK2Im, k, k2f);
    Set(e.ExrK1Re, e.ExrK1Im, k, k1r);
    Set(e.ExrK2Re, e.ExrK2Im, k, k2r);
    const cd s11(0.4, -0.2), s22(-0.1, 0.5);

    // By the expected values, method 1 adds the reflection-weighted K1 (times S11) and K2 (times
    // S22) terms to the base crosstalk, while method 0 uses the base crosstalk alone. Method 0
    // with the isolation step latest keeps the stored term. The forward-only routine never touches
    // Exr, and it ignores the latest flag.
    struct Case {
        int method;
        bool isolationLatest;
        bool forwardOnly;
        cd exf, exr;
    } cases[] = {
        {1, false, false, x0f + s11 * k1f + s22 * k2f, x0r + s11 * k1r + s22 * k2r},
        {1, true, false, x0f + s11 * k1f + s22 * k2f, x0r + s11 * k1r + s22 * k2r},
        {0, false, false, x0f, x0r},
        {0, true, false, stored, stored}, // the isolation step's value stays
        {1, false, true, x0f + s11 * k1f, stored},
        {0, true, true, x0f, stored}, // forward-only copies whatever came last
    };
    // Both terms are reset to the marker first, so no earlier case's result can pass for this
    // one's.
    for (const Case& c : cases) {
        Set(e.ExfRe, e.ExfIm, k, stored);
        Set(e.ExrRe, e.ExrIm, k, stored);
        S().calibration.IsolationMethod = static_cast<std::int16_t>(c.method);
        S().calibration.IsolationStepLatest = c.isolationLatest;
        // The routines take the one-based point k + 1, while the arrays are read at k.
        if (c.forwardOnly)
            UpdateIsolationTermsFwd(S(), s11.real(), s11.imag(), k + 1);
        else
            UpdateIsolationTerms(S(), s11.real(), s11.imag(), s22.real(), s22.imag(), k + 1);
        const std::string what = "method " + std::to_string(c.method) + " latest " +
                                 std::to_string(c.isolationLatest) + " fwd " +
                                 std::to_string(c.forwardOnly);
        ExpectNear(c.exf, e.ExfRe[k], e.ExfIm[k], 1e-15, what.c_str());
        ExpectNear(c.exr, e.ExrRe[k], e.ExrIm[k], 1e-15, what.c_str());
    }
    // Enhanced isolation with zero reflections is the measured crosstalk.
    S().calibration.IsolationMethod = 1;
    // With all reflections 0, the K1 and K2 products are exactly 0, so a tolerance of 0 holds.
    UpdateIsolationTerms(S(), 0, 0, 0, 0, k + 1);
    ExpectNear(x0f, e.ExfRe[k], e.ExfIm[k], 0);
    ExpectNear(x0r, e.ExrRe[k], e.ExrIm[k], 0);
}

// The isolation routines accept points 1 to kMaxPlanPoints, so 0 and kMaxPlanPoints + 1 lie just
// outside. DeembedAll accepts indices 0 to kMaxPlanPoints - 1, so -1 and kMaxPlanPoints lie just
// outside.
TEST_F(PointCorrectionTest, PointsOutsideThePlanArraysAreSubscriptErrors) {
    for (int p : {0, kMaxPlanPoints + 1}) {
        EXPECT_THROW(UpdateIsolationTerms(S(), 0, 0, 0, 0, p), RuntimeError);
        EXPECT_THROW(UpdateIsolationTermsFwd(S(), 0, 0, p), RuntimeError);
    }
    for (int i : {-1, kMaxPlanPoints})
        EXPECT_THROW(DeembedAll(S(), i), RuntimeError);
}

TEST_F(PointCorrectionTest, DelayTurnsThePhaseAtThePointsFrequency) {
    SweepPlan& plan = S().sweepPlan;
    plan.StartFreq = 50e6;
    // The point's frequency is StartFreq + (point - 1) * StepFreq, so 50 MHz + 5 * 10 MHz = 100
    // MHz. The turn is -360 f d degrees: -360 * 1e8 * 3e-9 = -108, and -20 - 108 = -128.
    plan.StepFreq = 10e6; // point 6 is at 100 MHz
    const double mag = 0.5;
    struct Case {
        double phaseIn, delay;
        int point;
        double phaseOut;
    } cases[] = {
        {10, -2e-9, 6, 82},    // reflection plane of 1 ns: +72 degrees
        {10, -1e-9, 6, 46},    // transmission plane of 1 ns: +36 degrees
        {170, -1e-9, 6, -154}, // past 180 wraps round
        {-20, 3e-9, 6, -128},  // a positive delay lags
        {0, -2.5e-8, 6, 180},  // 900 degrees: whole turns removed
        {30, 0, 6, 30},
    };
    for (const Case& c : cases) {
        const cd in = std::polar(mag, c.phaseIn * M_PI / 180);
        double re, im;
        ApplyDelay(S(), in.real(), in.imag(), c.delay, re, im, c.point);
        // A delay only rotates the value, so the magnitude must come out unchanged.
        EXPECT_NEAR(std::hypot(re, im), mag, 1e-12) << c.phaseIn << " " << c.delay;
        const double got = std::atan2(im, re) * 180 / M_PI;
        // std::remainder folds the difference into [-180, 180], so an output of -180 still matches
        // the expected 180 in the 900-degree case.
        double diff = std::remainder(got - c.phaseOut, 360.0);
        EXPECT_NEAR(diff, 0, 2e-4) << c.phaseIn << " " << c.delay << " got " << got;
    }
}

TEST_F(PointCorrectionTest, DelayAtExactlyNinetyDegreesTakesTheNegativeBranch) {
    S().sweepPlan.StartFreq = 100e6;
    S().sweepPlan.StepFreq = 0;
    // 0 degrees turned by -360 f d = +90 degrees: d = -90 / (360 * 100 MHz).
    double re, im;
    // With a step of 0, every point sits at 100 MHz. This delay gives exactly +90 degrees in real
    // arithmetic, so the sign of the tiny real part pins the branch the routine lands on at the
    // boundary.
    ApplyDelay(S(), 1, 0, -90.0 / (360 * 100e6), re, im, 1);
    EXPECT_LT(re, 0);
    EXPECT_GT(re, -1e-6);
    EXPECT_NEAR(im, 1, 1e-12);
}

TEST_F(PointCorrectionTest, DelayInCwModeUsesTheStartFrequencyForEveryPoint) {
    SweepPlan& plan = S().sweepPlan;
    plan.StartFreq = 100e6;
    plan.StepFreq = 1e6;
    plan.CWMode = true;
    double re1, im1, re2, im2;
    // Without CW mode, point 500 would sit 499 MHz higher. Exact equality shows that both points
    // use StartFreq.
    ApplyDelay(S(), 0.3, 0.4, -1e-9, re1, im1, 1);
    ApplyDelay(S(), 0.3, 0.4, -1e-9, re2, im2, 500);
    EXPECT_EQ(re1, re2);
    EXPECT_EQ(im1, im2);
}

// The eight arrays hold re/im pairs in the order S11, S21, S12, S22 (indices 0-1, 2-3, 4-5, 6-7),
// which differs from the member order of Net.
void LoadNetwork(std::array<PlanArray<double>, 8>& arrays, int k, const Net& n) {
    const cd v[4] = {n.s11, n.s21, n.s12, n.s22}; // Touchstone column order
    for (int i = 0; i < 4; ++i) {
        arrays[2 * i][k] = v[i].real();
        arrays[2 * i + 1][k] = v[i].imag();
    }
}

// The fixed index is k = 17. Both port networks are reciprocal (S12 equals S21), while the device
// is not, so a swap of S12 and S21 would show.
class DeembedTest : public PointCorrectionTest {
protected:
    const int k = 17;
    const Net net1{cd(0.1, 0.05), cd(0.8, -0.3), cd(0.8, -0.3), cd(-0.05, 0.12)};
    const Net net2{cd(-0.08, 0.02), cd(0.7, 0.4), cd(0.7, 0.4), cd(0.15, -0.1)};
    const Net dut{cd(0.3, -0.2), cd(0.2, 0.1), cd(0.6, 0.3), cd(-0.25, 0.05)};

    // The routines read the corrected arrays and leave their result there, so each check reads
    // back the same arrays.
    void SetCorrected(const Net& n) {
        MeasuredSParams& m = S().measured;
        Set(m.CorrS11Re, m.CorrS11Im, k, n.s11);
        Set(m.CorrS12Re, m.CorrS12Im, k, n.s12);
        Set(m.CorrS21Re, m.CorrS21Im, k, n.s21);
        Set(m.CorrS22Re, m.CorrS22Im, k, n.s22);
    }
    Net Corrected() {
        MeasuredSParams& m = S().measured;
        return {Get(m.CorrS11Re, m.CorrS11Im, k), Get(m.CorrS12Re, m.CorrS12Im, k),
                Get(m.CorrS21Re, m.CorrS21Im, k), Get(m.CorrS22Re, m.CorrS22Im, k)};
    }
    // Both networks are always written to their arrays. Only the loaded flags decide which ones
    // the routines remove.
    void Networks(bool port1, bool port2) {
        EmbeddingNetworks& e = S().embedding;
        LoadNetwork(e.Port1Network, k, net1);
        // The port-2 network's port 1 faces the device.
        LoadNetwork(e.Port2Network, k, net2);
        e.Port1NetworkLoaded = port1;
        e.Port2NetworkLoaded = port2;
        e.DeembedOn = true;
    }
};

// The measurement cascades only the networks flagged as loaded, so the device comes back only if
// the routine removes exactly those. With neither loaded, the device must pass through unchanged.
TEST_F(DeembedTest, TwoPortDeembeddingRecoversTheDevice) {
    struct Case {
        bool p1, p2;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        Networks(c.p1, c.p2);
        Net measured = dut;
        if (c.p1) measured = Cascade(net1, measured);
        if (c.p2) measured = Cascade(measured, net2);
        SetCorrected(measured);
        DeembedAll(S(), k);
        const Net r = Corrected();
        const std::string what = std::to_string(c.p1) + std::to_string(c.p2);
        ExpectNear(dut.s11, r.s11.real(), r.s11.imag(), 1e-12, what.c_str());
        ExpectNear(dut.s12, r.s12.real(), r.s12.imag(), 1e-12, what.c_str());
        ExpectNear(dut.s21, r.s21.real(), r.s21.imag(), 1e-12, what.c_str());
        ExpectNear(dut.s22, r.s22.real(), r.s22.imag(), 1e-12, what.c_str());
    }
}

TEST_F(DeembedTest, OneParameterVariantsFollowTheirClosedForms) {
    Networks(true, true);
    // S11 mode: only the port-1 network, S11' = (I11 S11 + I12) / (I21 S11 + I22) with
    // I = inverse(T1); for a one-port load that is the reflection behind net1.
    const cd gammaBehind(0.25, -0.4);
    // This is the reflection of gammaBehind seen through net1, by the same wave equation that
    // Cascade uses, with a one-port load.
    const cd seen = net1.s11 + net1.s12 * net1.s21 * gammaBehind / (1.0 - net1.s22 * gammaBehind);
    SetCorrected({seen, 0, 0, 0});
    DeembedS11(S(), k);
    ExpectNear(gammaBehind, S().measured.CorrS11Re[k], S().measured.CorrS11Im[k], 1e-12, "S11");

    // S21 mode: S21' = S21 / (I22 J22) with I, J the inverse T-matrices;
    // element 22 of the inverse of T is -det(S) / S12.
    const cd s21(0.3, 0.2);
    // For the reciprocal networks used here, this equals element 22 of the inverse T-matrix by the
    // definition in the comment above.
    auto inv22 = [](const Net& n) { return -(n.s11 * n.s22 - n.s12 * n.s21) / n.s12; };
    SetCorrected({0, 0, s21, 0});
    DeembedS21(S(), k);
    ExpectNear(s21 / (inv22(net1) * inv22(net2)), S().measured.CorrS21Re[k],
               S().measured.CorrS21Im[k], 1e-12, "S21");

    // S11+S21 mode: both at once, S12 and S22 entering as 0.
    const cd s11(0.2, -0.1);
    SetCorrected({s11, 0, s21, 0});
    DeembedS11S21(S(), k);
    // The corrected arrays are set again because DeembedS11S21 has just overwritten them. The
    // tolerance of 0 requires results bit-identical to DeembedAll given the same zeros for S12 and
    // S22.
    const Net viaAll = [&] {
        SetCorrected({s11, 0, s21, 0});
        DeembedAll(S(), k);
        return Corrected();
    }();
    ExpectNear(viaAll.s11, S().measured.CorrS11Re[k], S().measured.CorrS11Im[k], 0);
    ExpectNear(viaAll.s21, S().measured.CorrS21Re[k], S().measured.CorrS21Im[k], 0);
}

// With S11 and S22 of both networks at 0, a reflection passes through its own port's network
// twice, and a transmission passes through each network once.
TEST_F(DeembedTest, MatchedNetworksScaleByTheirTransmission) {
    const cd t1(0.9, -0.2), t2(0.6, 0.5);
    EmbeddingNetworks& e = S().embedding;
    LoadNetwork(e.Port1Network, k, {0, t1, t1, 0});
    LoadNetwork(e.Port2Network, k, {0, t2, t2, 0});
    e.Port1NetworkLoaded = e.Port2NetworkLoaded = true;
    SetCorrected(dut);
    DeembedAll(S(), k);
    const Net r = Corrected();
    ExpectNear(dut.s11 / (t1 * t1), r.s11.real(), r.s11.imag(), 1e-12);
    ExpectNear(dut.s21 / (t1 * t2), r.s21.real(), r.s21.imag(), 1e-12);
    ExpectNear(dut.s12 / (t1 * t2), r.s12.real(), r.s12.imag(), 1e-12);
    ExpectNear(dut.s22 / (t2 * t2), r.s22.real(), r.s22.imag(), 1e-12);
}

TEST_F(DeembedTest, NoNetworkLoaded) {
    Networks(false, false);
    // The S11 variant returns at once.
    SetCorrected({cd(0.3, 0.3), 0, cd(1e-7, 0), 0});
    DeembedS11(S(), k);
    // Exact equality holds because, with no network loaded, the S11 variant returns before any
    // arithmetic.
    EXPECT_EQ(S().measured.CorrS11Re[k], 0.3);
    // The others change nothing, a transmission at the noise (-140 dB) included.
    DeembedS21(S(), k);
    EXPECT_EQ(S().measured.CorrS21Re[k], 1e-7);
    EXPECT_EQ(S().measured.CorrS21Im[k], 0);
    SetCorrected(dut);
    DeembedAll(S(), k);
    const Net r = Corrected();
    ExpectNear(dut.s11, r.s11.real(), r.s11.imag(), 1e-14);
    ExpectNear(dut.s22, r.s22.real(), r.s22.imag(), 1e-14);
}

// A device that isolates, between the two networks: its reflections come
// out de-embedded whatever its transmission (exactly 0 as a receiver word of
// 0 gives it, or the noise of an isolation measurement), and the
// transmission stays what it is, taken through the networks, not folded.
TEST_F(DeembedTest, AnIsolatingDeviceKeepsItsReflectionsAndItsTransmission) {
    const cd shortG(-1, 0), openG(1, 0), loadG(0.01, -0.005);
    const struct {
        const char* what;
        cd g1, g2;
    } devices[] = {{"short,short", shortG, shortG},
                   {"load,load", loadG, loadG},
                   {"short,open", shortG, openG}};
    const cd leaks[] = {0, cd(1e-8, -2e-8), cd(-3e-6, 1e-6)}; // 0, -153 dB, -110 dB
    Networks(true, true);
    for (const auto& d : devices) {
        for (const cd leak : leaks) {
            const std::string what = std::string(d.what) + ", leak " + std::to_string(abs(leak));
            // The device is non-reciprocal (S21 is half of S12). With a leak of 0, the tolerance
            // scales to 0, so the transmission must come out exactly 0.
            const Net device{d.g1, leak, 0.5 * leak, d.g2};
            SetCorrected(Cascade(Cascade(net1, device), net2));
            DeembedAll(S(), k);
            const Net r = Corrected();
            ExpectNear(device.s11, r.s11.real(), r.s11.imag(), 1e-12, what.c_str());
            ExpectNear(device.s22, r.s22.real(), r.s22.imag(), 1e-12, what.c_str());
            ExpectNear(device.s21, r.s21.real(), r.s21.imag(), 1e-12 * abs(leak), what.c_str());
            ExpectNear(device.s12, r.s12.real(), r.s12.imag(), 1e-12 * abs(leak), what.c_str());

            // The S11+S21 mode, its S12 and S22 entering as 0: the port-1
            // network alone, which it removes exactly.
            S().embedding.Port2NetworkLoaded = false;
            // The measurement is formed from a device whose S12 and S22 are 0, matching what the
            // S11+S21 mode assumes.
            SetCorrected(Cascade(net1, {d.g1, 0, device.s21, 0}));
            DeembedS11S21(S(), k);
            S().embedding.Port2NetworkLoaded = true;
            const Net f = Corrected();
            ExpectNear(device.s11, f.s11.real(), f.s11.imag(), 1e-12, what.c_str());
            ExpectNear(device.s21, f.s21.real(), f.s21.imag(), 1e-12 * abs(leak), what.c_str());
        }
    }
}

} // namespace
} // namespace vesk::test
