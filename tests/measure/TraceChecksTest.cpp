/*
 * Exercises three trace checks on the shared measurement fixture: point-by-point smoothing of a
 * formatted channel into its smoothed store, limit testing of channels against their limit lines
 * by test mode, and the calibration status text. Each test writes formatted values straight into
 * the session's display arrays, calls the check, then reads back the smoothed data, the limit
 * flags and failure points, the status panel, the alarm timer and the points the fake graph
 * recorded. Smoothing is driven one point at a time in sweep order, because a smoothed value
 * reaches the graph only once the later points of its window exist.
 */
#include "measure/TraceChecks.h"

#include "MeasureFixture.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <cmath>
#include <vector>

namespace vesk::test {
namespace {

class SmoothingTest : public MeasureTest {
protected:
    // Formats a rising, curved trace into channel 2 and smooths it as the
    // formatters would, point by point.
    void Run(int percent, int points) {
        // Both planes get a value, a curved one in plane 1 and a linear one in plane 2, and
        // SmoothTrace runs right after each point is stored, as it would during a live sweep.
        SweepPlan& plan = S().sweepPlan;
        plan.NumPoints = points;
        plan.SmoothingOn = true;
        plan.SmoothingPercent = static_cast<std::int16_t>(percent);
        for (int p = 1; p <= points; ++p) {
            S().traces.DisplayData(2, p, 1) = Value(p);
            S().traces.DisplayData(2, p, 2) = -2 * p;
            SmoothTrace(S(), 2, p, 0);
        }
    }
    // A parabola, so a window that was not symmetric or not weighted as expected shows up as a
    // measurable offset from the expected mean.
    static double Value(int p) { return 0.01 * p * p; }
    // Smoothed values are stored as float, which is why the checks use relative tolerances or cast
    // the expected value to float.
    float Smoothed(int p, int plane = 1) { return S().traces.SmoothedData(2, p, plane); }
};

TEST_F(SmoothingTest, TenPercentOf101PointsIsAWeightedWindowOfNine) {
    Run(10, 101);
    // Nine symmetric weights, flat over the middle three and tapering to 0.2 at the ends; they sum
    // to 5.8, which divides the weighted sum.
    const double w[9] = {0.2, 7.0 / 15, 11.0 / 15, 1, 1, 1, 11.0 / 15, 7.0 / 15, 0.2};
    auto expected = [&](int centre) {
        double s = 0, ws = 0;
        for (int i = 0; i < 9; ++i) {
            s += w[i] * Value(centre - 4 + i);
            ws += w[i];
        }
        return s / ws;
    };
    // Centres 5 to 97 have four neighbours on each side, so their full window lies inside points 1
    // to 101.
    for (int q = 5; q <= 97; ++q)
        EXPECT_NEAR(Smoothed(q), expected(q), 1e-4 * expected(q)) << q;
    // Points that have no full window copy the nearest fully smoothed value: 1 to 4 take point 5,
    // and 98 to 101 take point 97.
    for (int j = 1; j <= 4; ++j)
        EXPECT_EQ(Smoothed(j), Smoothed(5));
    for (int j = 98; j <= 101; ++j)
        EXPECT_EQ(Smoothed(j), Smoothed(97));
    EXPECT_NEAR(Smoothed(50, 2), -100, 1e-4); // both planes are smoothed
    // Nothing for points 1 to 8; then 5 and 1 to 4 at point 9; one per point
    // up to 101, which adds 98 to 101.
    ASSERT_EQ(graph.points.size(), 5u + 92u + 4u);
    // Point 5 is handed to the graph first, as the first point with a full window, and only then
    // the copied points 1 to 4; pane 1 is channel 2 less one.
    EXPECT_EQ(graph.points[0].point, 5);
    EXPECT_EQ(graph.points[1].point, 1);
    EXPECT_EQ(graph.points[0].pane, 1);
    EXPECT_EQ(graph.points.back().point, 101);
}

TEST_F(SmoothingTest, SmallWindows) {
    // 2 % of 101: two points, plain mean, one point back.
    Run(2, 101);
    // 2% of 101 is 2.02, which rounds down to 2, giving the mean of each point and the next one
    // rather than a centred window.
    for (int q = 1; q <= 100; ++q)
        EXPECT_NEAR(Smoothed(q), (Value(q) + Value(q + 1)) / 2, 1e-5) << q;
    // Point 101 has no next point, so it copies point 100.
    EXPECT_EQ(Smoothed(101), Smoothed(100));
    // 1 % of 50 rounds down to 0, raised to 1: the trace as formatted.
    graph.points.clear();
    Run(1, 50);
    // A window of 1 changes nothing, so each value equals the formatted one cast to float, and
    // every point reaches the graph as it arrives.
    for (int q = 1; q <= 50; ++q)
        EXPECT_EQ(Smoothed(q), static_cast<float>(Value(q)));
    EXPECT_EQ(graph.points.size(), 50u);
}

// An even window from 4 up is made odd, one point narrower: 4 % of 101 is
// 4 points, smoothed over 3 (a plain mean about each point); 6 % is 6,
// smoothed over 5 weighing 0.2, 1, 1, 1, 0.2.
TEST_F(SmoothingTest, EvenWindowsFromFourUpAreMadeOdd) {
    // 4% of 101 is 4.04, giving 4, which is narrowed to 3.
    Run(4, 101);
    for (int q = 2; q <= 100; ++q)
        EXPECT_NEAR(Smoothed(q), (Value(q - 1) + Value(q) + Value(q + 1)) / 3, 1e-5) << q;
    EXPECT_EQ(Smoothed(1), Smoothed(2));
    EXPECT_EQ(Smoothed(101), Smoothed(100));
    // 6% gives 6, narrowed to 5 with end weights of 0.2; the weights sum to 3.4. The graph is not
    // cleared before this second run.
    Run(6, 101);
    for (int q = 3; q <= 99; ++q) {
        const double sum =
            0.2 * Value(q - 2) + Value(q - 1) + Value(q) + Value(q + 1) + 0.2 * Value(q + 2);
        EXPECT_NEAR(Smoothed(q), sum / 3.4, 1e-5 * sum) << q;
    }
    // The ends copy the nearest full window, which here lies two points in from each end.
    EXPECT_EQ(Smoothed(1), Smoothed(3));
    EXPECT_EQ(Smoothed(101), Smoothed(99));
}

class LimitTestTest : public MeasureTest {
protected:
    LimitTestTest() {
        S().sweepPlan.NumPoints = 11;
        S().calibration.CalS11 = true;
        for (int c = 1; c <= 4; ++c) {
            S().display.Channel[c].LimitsOn = true;
            for (int p = 1; p <= 11; ++p) {
                S().limits.LimitData(c, p, 1) = 1;
                S().limits.LimitData(c, p, 2) = -1;
                S().traces.DisplayData(c, p, 1) = 0;
            }
        }
    }
    void Channel(int c, const std::string& param, const std::string& format) {
        S().display.Channel[c].Parameter = param;
        S().display.Channel[c].Format = format;
    }
};

// The cases show which channels each mode tests. ALL skips the Smith channels, S11 tests only its
// LogMag channel, S21 and S121 do test the S21 Smith channel, S22 is tested only under ALL, and an
// unknown mode tests nothing.
TEST_F(LimitTestTest, ChannelsTestedPerMode) {
    Channel(1, "S11", "Smith");
    Channel(2, "S11", "LogMag");
    Channel(3, "S21", "Smith");
    Channel(4, "S22", "Phase");
    // Every channel fails at point 4 (above) and point 9 (below).
    for (int c = 1; c <= 4; ++c) {
        S().traces.DisplayData(c, 4, 1) = 1.5;
        S().traces.DisplayData(c, 9, 1) = -1.5;
    }
    struct Case {
        std::string mode;
        // Indexed by channel 1 to 4, so entry 0 is unused.
        std::array<bool, 5> failed;
        std::string panel;
    } cases[] = {
        {"ALL", {false, false, true, false, true}, "S22 fail, Ch  4"},
        {"S11", {false, false, true, false, false}, "S11 fail, Ch  2"},
        {"S21", {false, false, false, true, false}, "S21 fail, Ch  3"},
        {"S121", {false, false, true, true, false}, "S21 fail, Ch  3"},
        {"other", {false, false, false, false, false}, "S11 Cal"},
    };
    for (const Case& c : cases) {
        LimitTest(S(), c.mode);
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_EQ(S().limits.LimitFailGraph[ch], c.failed[ch]) << c.mode << " ch " << ch;
        EXPECT_EQ(host.panels[3], c.panel) << c.mode;
        // Channel 3 fails at both 4 and 9, and the recorded point is 9, the later one.
        if (c.failed[3]) {
            EXPECT_EQ(S().limits.LimitFailPoint[3], 9) << c.mode;
        }
    }
}

// A value equal to a limit passes, and a channel with limits off is not tested even far outside
// its lines.
TEST_F(LimitTestTest, OnTheLineIsAPassAndLimitsOffIsNotTested) {
    Channel(1, "S21", "LogMag");
    S().traces.DisplayData(1, 3, 1) = 1;
    S().traces.DisplayData(1, 5, 1) = -1;
    S().display.Channel[2].LimitsOn = false;
    S().traces.DisplayData(2, 5, 1) = 50;
    LimitTest(S(), "ALL");
    EXPECT_FALSE(S().limits.LimitFailed);
    EXPECT_EQ(host.panels[3], "S11 Cal");
    EXPECT_EQ(host.beepCount, 0);
}

TEST_F(LimitTestTest, AlarmBeepsOnceThenTheTimerTakesOver) {
    Channel(1, "S21", "LogMag");
    Channel(3, "S21", "LogMag");
    S().traces.DisplayData(1, 2, 1) = 5;
    S().traces.DisplayData(3, 6, 1) = 5;
    LimitTest(S(), "ALL");
    EXPECT_TRUE(S().limits.LimitFailed);
    EXPECT_EQ(host.panels[3], "S21 fail, Ch  3"); // the highest failing channel
    EXPECT_EQ(S().limits.LimitFailText[1], "S21");
    EXPECT_EQ(S().limits.LimitFailPoint[1], 2);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer3));
    // After two failing sweeps the beep count is still one.
    LimitTest(S(), "ALL");
    EXPECT_EQ(host.beepCount, 1);
    // A passing sweep clears it all and stops the alarm timer.
    S().traces.DisplayData(1, 2, 1) = 0;
    S().traces.DisplayData(3, 6, 1) = 0;
    LimitTest(S(), "ALL");
    EXPECT_FALSE(S().limits.LimitFailGraph[1]);
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer3));
    EXPECT_EQ(S().limits.LimitFailPoint[1], 2); // kept for the graph
}

// With smoothing on and a nonzero percentage, the limits read the smoothed store, which is written
// here directly.
TEST_F(LimitTestTest, SmoothedTraceIsTestedWhenSmoothingIsInUse) {
    Channel(1, "S21", "LogMag");
    S().traces.DisplayData(1, 2, 1) = 5;     // formatted value fails...
    S().traces.SmoothedData(1, 2, 1) = 0.5f; // ...its smoothed value does not
    S().sweepPlan.SmoothingOn = true;
    S().sweepPlan.SmoothingPercent = 5;
    LimitTest(S(), "ALL");
    EXPECT_FALSE(S().limits.LimitFailed);
    // With a percentage of 0 nothing is smoothed, so the formatted trace counts.
    S().sweepPlan.SmoothingPercent = 0;
    LimitTest(S(), "ALL");
    EXPECT_TRUE(S().limits.LimitFailed);
}

// The cases show the text's priority: S11+S21 wins over 12-term and S11 over S21, a trailing ?
// marks interpolation and (U/T) an unknown thru. Every call also clears the limit failure and
// stops Timer3, both of which are set before each case.
TEST_F(MeasureTest, CalibrationStatusText) {
    struct Case {
        bool s11, s21, s11s21, twelve, unknownThru, interpolated;
        std::string text;
    } cases[] = {
        {false, false, false, false, false, false, "UNCAL"},
        {true, false, false, false, false, false, "S11 Cal"},
        {false, true, false, false, false, false, "S21 Cal"},
        {true, true, false, false, false, false, "S11 Cal"},
        {false, false, true, false, false, true, "S11+S21 Cal?"},
        {false, false, false, true, false, false, "12 Term Cal"},
        {false, false, false, true, true, true, "12 Term Cal (U/T)?"},
        {false, false, true, true, false, false, "S11+S21 Cal"},
    };
    for (const Case& c : cases) {
        CalibrationState& cal = S().calibration;
        cal.CalS11 = c.s11;
        cal.CalS21 = c.s21;
        cal.CalS11S21 = c.s11s21;
        cal.Cal12Term = c.twelve;
        cal.CalUnknownThru = c.unknownThru;
        cal.CalInterpolated = c.interpolated;
        S().limits.LimitFailed = true;
        host.SetTimerEnabled(TimerId::Timer3, true);
        ShowCalStatus(S());
        EXPECT_EQ(host.panels[3], c.text);
        EXPECT_FALSE(S().limits.LimitFailed);
        EXPECT_FALSE(host.TimerEnabled(TimerId::Timer3));
    }
}

} // namespace
} // namespace vesk::test
