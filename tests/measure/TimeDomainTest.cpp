#include "measure/TimeDomain.h"

#include "MeasureFixture.h"
#include "core/NumericFlavour.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/MeasureState.h"
#include "measure/TraceFormat.h"

#include <algorithm>
#include <cmath>

namespace vesk::test {
namespace {

class TimeDomainTest : public MeasureTest {
protected:
    TimeDomainWork& Td() { return S().measure.Td; }

    // A line with two reflections (at 2 ns and 7 ns, the second inverted) on
    // a harmonic plan of `points` steps of `step` Hz, turned 5 ns early as
    // the formatters store it.
    void FillReflections(int points, double step) {
        S().sweepPlan.NumPoints = points;
        for (int k = 1; k <= points; ++k) {
            const double f = k * step;
            const cd g = 0.3 * std::polar(1.0, -2 * M_PI * f * 2e-9) -
                         0.2 * std::polar(1.0, -2 * M_PI * f * 7e-9) +
                         0.05 * std::polar(1.0, -2 * M_PI * f * 15e-9);
            const cd rotated = g * std::polar(1.0, 2 * M_PI * f * 5e-9);
            Td().TdResultRe[k] = rotated.real();
            Td().TdResultIm[k] = rotated.imag();
        }
    }
    void FillFlat(int points, cd value) {
        S().sweepPlan.NumPoints = points;
        for (int k = 1; k <= points; ++k) {
            Td().TdResultRe[k] = value.real();
            Td().TdResultIm[k] = value.imag();
        }
    }
};

// The impulse response summed directly, term by term, as
// sum over i = 0 to M of Re X(i) cos(a i j / N) + Im X(i) sin(a i j / N),
// a = 6.2831853, from the prepared spectrum.
std::vector<double> DirectSum(const TimeDomainWork& td, int n) {
    const int m = n / 2;
    std::vector<double> h(n, 0.0);
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j < n; ++j) {
            const double a = 6.2831853 * i * j / n;
            h[j] += td.SpectrumRe[i] * std::cos(a) + td.SpectrumIm[i] * std::sin(a);
        }
    return h;
}

double MaxAbs(const std::vector<double>& v, int from, int to) {
    double m = 0;
    for (int i = from; i < to; ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

TEST_F(TimeDomainTest, FftAgreesWithTheDirectSum) {
    struct Case {
        int points;
        std::string window;
    } cases[] = {{512, "Rect"}, {512, "KaiserB"}, {4096, "RaisedCos"}};
    for (const Case& c : cases) {
        FillReflections(c.points, 1e9 / c.points * 6); // to about 6 GHz
        TimeDomainTransform(S(), c.window, "Auto", 6, 50);
        const int n = 2 * c.points;
        const std::vector<double> h = DirectSum(Td(), n);
        const double scale = MaxAbs(h, 0, n);
        double worst = 0;
        for (int j = 0; j < n; ++j)
            worst = std::max(worst, std::fabs(Td().FFTWork[j] - h[j]));
        EXPECT_LT(worst, 1e-6 * scale) << c.points << " " << c.window;
        // The step response is the running sum of the directly summed impulses.
        std::vector<double> step(n + 1);
        step[1] = h[0];
        for (int k = 2; k <= n; ++k)
            step[k] = step[k - 1] + h[k - 1];
        const double stepScale = MaxAbs(step, 1, n + 1);
        worst = 0;
        for (int k = 1; k <= n; ++k)
            worst = std::max(worst, std::fabs(Td().TdInput[k] - step[k]));
        EXPECT_LT(worst, 1e-6 * stepScale) << c.points << " " << c.window;
    }
}

TEST_F(TimeDomainTest, DcTermByTermination) {
    struct Case {
        std::string termination;
        double r;
        cd x1, x2, x3;
        double dc;
    } cases[] = {
        {"Auto", 0, 0.5, 0.4, 0.3, 0.6},
        {"Auto", 0, 1.0, 0.5, 0.1, 1},   // 1.6 held at 1
        {"Auto", 0, -1.0, 0.0, 0.1, -1}, // -2.9 held at -1
        // A curved start extrapolates as a parabola (a line would give 0.7).
        {"Auto", 0, 0.5, 0.3, 0.2, 0.8},
        // A point that is not a number gives the held -1, not a NaN.
        {"Auto", 0, std::nan(""), 0.4, 0.3, -1},
        {"Short", 0, 0.5, 0.4, 0.3, -1},
        {"Open", 0, 0.5, 0.4, 0.3, 1},
        {"Res", 50, 0.5, 0.4, 0.3, 0},
        {"Res", 150, 0.5, 0.4, 0.3, 0.5},
    };
    for (const Case& c : cases) {
        FillFlat(512, 0.2);
        Td().TdResultRe[1] = c.x1.real();
        Td().TdResultRe[2] = c.x2.real();
        Td().TdResultRe[3] = c.x3.real();
        TimeDomainTransform(S(), "Rect", c.termination, 0, c.r);
        // The dc bin is scaled by 1 / M and halved.
        EXPECT_NEAR(Td().SpectrumRe[0] * 512 * 2, c.dc, 1e-12) << c.termination << " " << c.r;
        EXPECT_EQ(Td().SpectrumIm[0], 0);
    }
    // An unknown keyword keeps the dc term the working spectrum holds.
    const double before = Td().SpectrumRe[0];
    TimeDomainTransform(S(), "Rect", "Whatever", 0, 0);
    EXPECT_NEAR(Td().SpectrumRe[0], before / 512 / 2, 1e-15);
}

TEST_F(TimeDomainTest, Windows) {
    const int m = 512;
    auto window = [&](const std::string& name, int beta) {
        FillFlat(m, 1);
        TimeDomainTransform(S(), name, "Open", static_cast<std::int16_t>(beta), 0);
        std::vector<double> w(m + 1);
        for (int i = 0; i <= m; ++i)
            w[i] = Td().SpectrumRe[i] * m;
        w[0] *= 2;
        w[m] *= 2;
        return w;
    };
    const auto rect = window("Rect", 0);
    for (double v : rect)
        EXPECT_NEAR(v, 1, 1e-15);
    const auto hann = window("RaisedCos", 0);
    EXPECT_NEAR(hann[0], 1, 1e-15);
    EXPECT_NEAR(hann[m], 0.8536, 1e-4);
    EXPECT_EQ(window("KaiserB", 0), rect);
    const auto kaiser = window("KaiserB", 5);
    EXPECT_NEAR(kaiser[0], 1, 1e-12);
    EXPECT_NEAR(kaiser[m], 0.0367, 1e-4);
    EXPECT_NEAR(BesselI0(5), 27.239871823604, 1e-9);
    EXPECT_EQ(BesselI0(0), 1);
    // The imaginary parts are conjugated and scaled.
    FillFlat(m, cd(0, 1));
    TimeDomainTransform(S(), "Rect", "Open", 0, 0);
    EXPECT_NEAR(Td().SpectrumIm[7], -1.0 / m, 1e-15);
    EXPECT_NEAR(Td().SpectrumIm[m], -1.0 / m, 1e-15); // not halved
}

TEST_F(TimeDomainTest, FlatSpectrumWithOpenEndIsAUnitStep) {
    FillFlat(1024, 1);
    TimeDomainTransform(S(), "Rect", "Open", 0, 0);
    EXPECT_EQ(TdTransformSize(S()), 2048);
    EXPECT_NEAR(Td().FFTWork[0], 1, 1e-12);
    for (int j = 1; j < 2048; ++j)
        ASSERT_NEAR(Td().FFTWork[j], 0, 1e-4) << j;
    for (int k = 1; k <= 2048; ++k)
        ASSERT_NEAR(Td().TdInput[k], 1, 1e-3) << k;
}

TEST_F(TimeDomainTest, SplineThroughTheStepResponse) {
    FillReflections(512, 1e9 / 512 * 6);
    TimeDomainTransform(S(), "Rect", "Auto", 0, 0);
    S().timeDomain.TdSpan = 0;
    ASSERT_TRUE(TDSplineSetup(S()));
    EXPECT_EQ(S().timeDomain.TdSpan, 10); // the set-up fills in 10 ns
    // Samples run from -5 ns to +5 ns over 1024 knots; the spline meets them.
    const double dt = 10e-9 / 1023;
    for (int k : {1, 2, 300, 1023, 1024})
        EXPECT_NEAR(TDSplineValue(S(), (k - 1) * dt - 5e-9), Td().TdInput[k], 1e-12) << k;
    // Between two knots, a value between (nearly) their values on a smooth run.
    const double mid = TDSplineValue(S(), 299.5 * dt - 5e-9);
    EXPECT_NEAR(mid, (Td().TdInput[300] + Td().TdInput[301]) / 2,
                std::fabs(Td().TdInput[300] - Td().TdInput[301]) + 1e-9);
}

TEST_F(TimeDomainTest, PlanSizeWithoutATimeAxisGivesNoTrace) {
    FillFlat(1000, 1);
    TimeDomainTransform(S(), "Rect", "Open", 0, 0); // runs at N = 2048 all the same
    EXPECT_EQ(TdTransformSize(S()), 2048);
    EXPECT_FALSE(TDSplineSetup(S()));
    EXPECT_EQ(TDSplineValue(S(), 0), 0);

    S().display.DisplayLayout = "one";
    S().display.Channel[1].Parameter = "S11";
    S().display.Channel[1].Format = "TD";
    S().display.Channel[1].Units = "U";
    S().timeDomain.TdReady = true;
    for (int p = 1; p <= 1000; ++p)
        RouteToChannels(S(), 0.1, 0, p, "S11", 0);
    EXPECT_TRUE(graph.points.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(TimeDomainTest, TimeDomainChannelAtTheEndOfASweep) {
    SweepPlan& plan = S().sweepPlan;
    plan.NumPoints = 512;
    plan.StartFreq = plan.StepFreq = 6e9 / 512;
    plan.SweepStatusText = "SWEEP ON";
    TimeDomainSettings& tds = S().timeDomain;
    tds.TdSpan = 1e9 / plan.StepFreq * 1e-9 * 1e9; // 1 / step, in ns
    tds.TdStart = -2;
    tds.TdStep = 0.05;
    tds.TdReady = true;
    S().display.DisplayLayout = "one-two";
    for (int c : {1, 2}) {
        S().display.Channel[c].Parameter = "S11";
        S().display.Channel[c].Format = "TD";
    }
    S().display.Channel[1].Units = "mU";
    S().display.Channel[2].Units = "dB"; // not a time-domain unit: zeros
    auto sweep = [&](double delay) {
        for (int p = 1; p <= 512; ++p) {
            const cd g = 0.5 * std::polar(1.0, -2 * M_PI * p * plan.StepFreq * delay);
            RouteToChannels(S(), g.real(), g.imag(), p, "S11", 0);
        }
    };
    sweep(3e-9);
    EXPECT_FALSE(tds.TdReady);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer6));
    EXPECT_EQ(host.panels[5], "SWEEP ON");
    for (int i = 1; i <= 512; ++i) {
        const double t = static_cast<float>((tds.TdStart + tds.TdStep * (i - 1)) * 1e-9);
        ASSERT_NEAR(S().traces.DisplayData(1, i, 1), 1000 * TDSplineValue(S(), t), 1e-9) << i;
        ASSERT_EQ(S().traces.DisplayData(2, i, 1), 0) << i;
    }
    // The step of 0.5 shows from about 3 ns on, in mU.
    EXPECT_NEAR(S().traces.DisplayData(1, 1, 1), 0, 30);     // -2 ns
    EXPECT_NEAR(S().traces.DisplayData(1, 200, 1), 500, 30); // 7.95 ns
    EXPECT_EQ(graph.points.size(), 2u * 512u);

    // Until Timer6 allows it, the next sweep reuses the last transform.
    const std::vector<double> before = S().measure.Td.FFTWork;
    sweep(6e-9);
    EXPECT_EQ(S().measure.Td.FFTWork, before);
    tds.TdReady = true;
    sweep(6e-9);
    EXPECT_NE(S().measure.Td.FFTWork, before);
}

TEST_F(TimeDomainTest, ServerUsesAFixedSizeAndThePlansStep) {
    S().measure.Flavour = NumericFlavour::Server;
    FillFlat(4096, 1);
    S().sweepPlan.StepFreq = 5e6;
    EXPECT_EQ(TdTransformSize(S()), 2048);
    TimeDomainTransform(S(), "Rect", "Open", 0, 0);
    // The running sum starts at index 0 and includes h(k) at k.
    EXPECT_NEAR(Td().TdInput[0], Td().FFTWork[0], 1e-15);
    EXPECT_NEAR(Td().TdInput[5], Td().TdInput[4] + Td().FFTWork[5], 1e-15);
    S().timeDomain.TdSpan = 0;
    ASSERT_TRUE(TDSplineSetup(S()));
    EXPECT_EQ(S().timeDomain.TdSpan, 0); // the server's axis does not use it
    // The knots lie 1 / (2048 step) apart, from -5 ns.
    const double dt = 1 / (2048 * S().sweepPlan.StepFreq);
    EXPECT_NEAR(TDSplineValue(S(), 10 * dt - 5e-9), Td().TdInput[11], 1e-12);
}

} // namespace
} // namespace vesk::test
