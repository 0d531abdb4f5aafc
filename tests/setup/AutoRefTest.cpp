/*
 * Tests AutoRef, the dialog form, and AutoRefParameter, the server form, which turn the phase
 * slope of corrected S-parameter data into a reference-plane length and delay. The fixture builds
 * a Session with a 12-term calibration, 101 points from 1 GHz in 10 MHz steps, and every channel
 * off; each test activates the channels it needs. FillPhase writes unit phasors from a phase
 * function, and Line gives an ideal delay's phase of -360·f·delay degrees, so a 1 ns line should
 * yield 0.299792458 m. Loops call SetUp again to start each case from a new Session.
 */
#include "setup/AutoRef.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/SParams.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

namespace vesk {
namespace {

// Speed of light in m/s, which turns a delay into an air-equivalent length.
constexpr double kC = 299792458;

class AutoRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        s = std::make_unique<Session>(host, clock);
        s->calibration.Cal12Term = true;
        s->sweepPlan.StartFreq = 1e9;
        s->sweepPlan.StepFreq = 10e6;
        s->sweepPlan.NumPoints = 101;
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Active = false;
        // Text box 4 is the dielectric entry that AutoRef reads and rewrites, as the dialog test
        // shows.
        s->windows.EnhancePara.Text.at(4) = "1";
    }

    void Activate(int channel, const std::string& param) {
        s->display.Channel[channel].Active = true;
        s->display.Channel[channel].Parameter = param;
    }

    // Phase in degrees at point index i (0-based) written into a parameter.
    void FillPhase(PlanArray<double>& re, PlanArray<double>& im,
                   const std::function<double(int)>& phaseDeg) {
        // Only the first NumPoints entries are written, so tests that change NumPoints must do so
        // before filling.
        for (int i = 0; i < s->sweepPlan.NumPoints; ++i) {
            double rad = phaseDeg(i) * std::numbers::pi / 180;
            re[i] = std::cos(rad);
            im[i] = std::sin(rad);
        }
    }

    std::function<double(int)> Line(double delay) {
        return [this, delay](int i) {
            double f = s->sweepPlan.StartFreq + i * s->sweepPlan.StepFreq;
            // At 1 ns the phase falls 3.6 degrees per 10 MHz step.
            return -360.0 * f * delay;
        };
    }

    test::FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> s;
};

TEST_F(AutoRefTest, OneNanosecondLineInTransmissionAndReflection) {
    Activate(2, "S21");
    FillPhase(s->measured.CorrS21Re, s->measured.CorrS21Im, Line(1e-9));
    AutoRef(*s);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_NEAR(s->refPlanes.RefPlaneS21, 0.299792458, 1e-5);
    EXPECT_NEAR(s->refPlanes.RefDelayS21, 1e-9, 1e-13);
    EXPECT_EQ(s->refPlanes.RefPlaneS11, 0.0);

    // SetUp rebuilds the Session, which discards the S21 result and channel 2. The fixture's host
    // is kept, so its messages persist.
    SetUp();
    Activate(1, "S11");
    FillPhase(s->measured.CorrS11Re, s->measured.CorrS11Im, Line(2e-9)); // round trip
    AutoRef(*s);
    // Reflection data are halved: the 2 ns round trip gives the same 0.2998 m as the 1 ns
    // transmission case.
    EXPECT_NEAR(s->refPlanes.RefPlaneS11, 0.299792458, 1e-5);
    EXPECT_NEAR(s->refPlanes.RefDelayS11, 1e-9, 1e-13);
}

TEST_F(AutoRefTest, FirstStepCountsTwice) {
    Activate(3, "S21");
    auto line = Line(1e-9);
    const double extra = 36; // degrees more in the first step only
    FillPhase(s->measured.CorrS21Re, s->measured.CorrS21Im,
              [&](int i) { return line(i) + (i == 0 ? extra : 0.0); });
    AutoRef(*s);
    double extraDelay = extra / 360 / 10e6; // s
    // 101 points give 100 steps, and counting the first step twice gives 101 weights over
    // NumPoints, so a straight line averages to one step. The extra 36 degrees counts twice,
    // adding 1e-8 s × 2/101 of delay.
    EXPECT_NEAR(s->refPlanes.RefPlaneS21, (1e-9 + extraDelay * 2 / 101) * kC, 1e-5);
}

TEST_F(AutoRefTest, PhaseStepsWrapAbove180Only) {
    struct Case {
        double first, second, expectedStepDeg;
    };
    // The expected value is minus the wrapped phase step. From 95 to -95 is a -190 step that wraps
    // to +170, and -95 to 95 wraps the other way. From 90 to -90 is exactly -180 and is not
    // wrapped.
    const Case cases[] = {{95, -95, -170}, {90, -90, 180}, {-95, 95, 170}, {10, 20, -10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedStepDeg);
        SetUp();
        s->sweepPlan.NumPoints = 2;
        Activate(1, "S21");
        FillPhase(s->measured.CorrS21Re, s->measured.CorrS21Im,
                  [&](int i) { return i == 0 ? c.first : c.second; });
        AutoRef(*s);
        double expected = c.expectedStepDeg / 360 / 10e6 * kC; // two of one step over 2
        EXPECT_NEAR(s->refPlanes.RefPlaneS21, expected, std::fabs(expected) * 1e-5);
    }
}

TEST_F(AutoRefTest, OnePointGivesZeroLength) {
    s->sweepPlan.NumPoints = 1;
    Activate(1, "S21");
    // With one point there is no step: the length is zero, no warning appears, and the list input
    // is still set to 1.
    AutoRef(*s);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(s->refPlanes.RefPlaneS21, 0.0);
    EXPECT_EQ(s->windows.EnhancePara.ListRefPlaneInput, 1);
}

TEST_F(AutoRefTest, RefusalsChangeNoPlane) {
    struct Case {
        const char* name;
        std::function<void(Session&)> prepare;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"no calibration", [](Session& x) { x.calibration.Cal12Term = false; }, "No Calibration",
         "AutoRef"},
        {"one-port cal, S21 active",
         [](Session& x) {
             x.calibration.Cal12Term = false;
             x.calibration.CalS11 = true;
         },
         "Warning: No Cal for Active Graph", "AutoRef"},
        {"plane already set", [](Session& x) { x.refPlanes.RefPlaneS21 = 0.005; },
         "Set Ref Plane value to 0mm and Apply first", "AutoRef Start Value"},
        {"no active channel", [](Session& x) { x.display.Channel[2].Active = false; },
         "Warning: No Cal for Active Graph", "AutoRef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The host outlives each SetUp, so its messages must be cleared by hand.
        host.messages.clear();
        Activate(2, "S21");
        FillPhase(s->measured.CorrS21Re, s->measured.CorrS21Im, Line(1e-9));
        // Starting the list input at 3 shows that a refusal leaves the dialog's selection alone,
        // whereas a success sets it to 1.
        s->windows.EnhancePara.ListRefPlaneInput = 3;
        c.prepare(*s);
        const double before = s->refPlanes.RefPlaneS21;
        AutoRef(*s);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.text);
        EXPECT_EQ(host.messages[0].caption, c.caption);
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(s->refPlanes.RefPlaneS21, before);
        EXPECT_EQ(s->refPlanes.RefDelayS21, 0.0);
        EXPECT_EQ(s->windows.EnhancePara.ListRefPlaneInput, 3);
    }
}

TEST_F(AutoRefTest, DialogShowsPhysicalLengthInMillimetres) {
    struct Case {
        const char* text4;
        float eff;
        const char* shown;
        const char* physical;
    };
    const Case cases[] = {
        {"4", 4, "4.00", "149.896"}, {"0.5", 1, "1.00", "299.792"}, {"60", 50, "50.00", "42.397"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text4);
        SetUp();
        Activate(2, "S21");
        FillPhase(s->measured.CorrS21Re, s->measured.CorrS21Im, Line(1e-9));
        s->windows.EnhancePara.Text.at(4) = c.text4;
        s->windows.EnhancePara.ListRefPlaneInput = 2;
        AutoRef(*s);
        EXPECT_EQ(s->windows.EnhancePara.ListRefPlaneInput, 1);
        EXPECT_EQ(s->refPlanes.EffDielectric, c.eff);
        EXPECT_EQ(s->windows.EnhancePara.Text.at(4), c.shown);
        EXPECT_EQ(s->windows.EnhancePara.TimeInput, c.physical);
        // The stored length stays electrical.
        EXPECT_NEAR(s->refPlanes.RefPlaneS21, 0.299792458, 1e-5);
    }
}

// The corrected data hold what the plane in force left of the line: that
// slope, already an air-equivalent length, goes onto the plane as it stands
// (halved for a reflection, the plane itself not), in any medium.
TEST_F(AutoRefTest, ServerVariantAddsWhatIsLeftOfTheSlopeToThePlaneInForce) {
    struct Case {
        const char* name;
        const char* param;
        double leftDelay; // s of slope still in the data (round trip for S11, S22)
        double startPlane;
        float eff;
        double expected;
    };
    // The dielectric never changes the result. A reflection's round-trip slope is halved before
    // adding, so 2 ns in S22 adds 0.2998 m, and -0.2e-9 in S11 takes 0.02998 m off the 0.1 m
    // plane.
    const Case cases[] = {
        {"from zero", "S21", 1e-9, 0, 1, 0.299792458},
        {"from an existing plane", "S21", 1e-9, 0.1, 1, 0.399792458},
        {"dielectric 4", "S12", 1e-9, 0, 4, 0.299792458},
        {"dielectric 2 from a plane", "S21", 1e-9, 0.1, 2, 0.399792458},
        {"reflection from zero, dielectric 2", "S22", 2e-9, 0, 2, 0.299792458},
        {"reflection from a plane", "S11", 2e-9, 0.1, 1, 0.399792458},
        {"reflection past the line", "S11", -0.2e-9, 0.1, 4, 0.1 - 0.0299792458},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::optional<SParam> p = SParamOf(c.param);
        ASSERT_TRUE(p.has_value());
        const auto arrays = s->measured.Corrected(*p);
        FillPhase(*arrays.re, *arrays.im, Line(c.leftDelay));
        double* plane = PlaneLength(s->refPlanes, c.param);
        *plane = c.startPlane;
        s->refPlanes.EffDielectric = c.eff;
        std::string lower = c.param; // the name is taken in any case
        lower[0] = 's';
        auto length = AutoRefParameter(*s, lower);
        ASSERT_TRUE(length.has_value());
        EXPECT_NEAR(*length, c.expected, 1e-5);
        EXPECT_NEAR(*plane, c.expected, 1e-5);
        EXPECT_NEAR(*PlaneDelay(s->refPlanes, c.param), c.expected / kC, 1e-13);
        // RefPlaneDistance takes the new length of the parameter just set.
        EXPECT_EQ(s->refPlanes.RefPlaneDistance, *plane);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(AutoRefTest, ServerVariantLimits) {
    s->calibration.Cal12Term = false;
    EXPECT_FALSE(AutoRefParameter(*s, "S11").has_value());

    SetUp();
    // 1024 points at 1 MHz steps is accepted; one more point raises SubscriptOutOfRange below.
    s->sweepPlan.StepFreq = 1e6;
    s->sweepPlan.NumPoints = 1024;
    FillPhase(s->measured.CorrS11Re, s->measured.CorrS11Im, Line(2e-9));
    EXPECT_NEAR(AutoRefParameter(*s, "S11").value_or(0), 0.299792458, 1e-5);

    // The successful call above moved the S11 plane. Resetting it to zero lets the final check
    // show that the failing call left it alone.
    s->refPlanes.RefPlaneS11 = 0;
    s->sweepPlan.NumPoints = 1025;
    try {
        // The server form raises the fault as a RuntimeError instead of returning an empty result.
        AutoRefParameter(*s, "S11");
        ADD_FAILURE() << "no fault raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, ErrorNumber::SubscriptOutOfRange);
    }
    EXPECT_EQ(s->refPlanes.RefPlaneS11, 0.0);
}

} // namespace
} // namespace vesk
