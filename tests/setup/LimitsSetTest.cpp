#include "setup/LimitsSet.h"

#include "SetupTestSupport.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/WindowStates.h"

namespace vesk {
namespace {

// 100 MHz start in 1 MHz steps, 101 points.
class LimitsSetTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        s->sweepPlan.StartFreq = 100e6;
        s->sweepPlan.StepFreq = 1e6;
        s->sweepPlan.StopFreq = 200e6;
        W().Check.at(5) = 1;
    }
    LimitsSetState& W() { return s->windows.LimitsSet; }
    // Segment n (1 to 4) with its texts and the channel boxes ticked.
    void Segment(int n, const char* start, const char* stop, const char* upper, const char* lower,
                 std::initializer_list<int> channels) {
        static const int kText[] = {0, 1, 5, 9, 13};
        static const int kCheck[] = {0, 1, 6, 11, 16};
        W().Text[std::size_t(kText[n])] = start;
        W().Text[std::size_t(kText[n] + 1)] = stop;
        W().Text[std::size_t(kText[n] + 2)] = upper;
        W().Text[std::size_t(kText[n] + 3)] = lower;
        for (int c : channels)
            W().Check.at(std::size_t(kCheck[n] + c - 1)) = 1;
    }
};

TEST_F(LimitsSetTest, RefusalsNameSegmentsOneAndTwoOnly) {
    struct Case {
        int segment;
        const char *start, *stop, *upper, *lower;
        const char* message;
    };
    const Case cases[] = {
        {1, "50", "120", "1", "-1", "Seg 1: Invalid Start Freq"},
        {3, "50", "120", "1", "-1", "Invalid Start Freq"},
        {2, "150", "120", "1", "-1", "Seg 2: Stop Freq must be > Start Freq"},
        {4, "120", "250", "1", "-1", "Invalid StopFreq"},
        {2, "120", "130", "", "-1", "Invalid Limit Value(s)"},
        {2, "120", "130", "1", "1", "Invalid Limit Values(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetUp();
        if (c.segment != 1) Segment(1, "110", "115", "5", "-5", {2});
        Segment(c.segment, c.start, c.stop, c.upper, c.lower, {1});
        EXPECT_FALSE(UpLimits(*s));
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(host.messages.back().caption, "Limit Lines Set");
        if (c.segment != 1) {
            EXPECT_EQ(s->limits.LimitData(2, 11, 1), 5); // the earlier segment stays
        }
        EXPECT_EQ(host.redrawCount, 0);
    }
}

// A plan of several points without a step (a calibration file saved before
// any plan was set) has no point for a frequency: refused, the earlier
// segment kept. A one-point plan has no step either and takes its one point.
TEST_F(LimitsSetTest, PlanWithoutStepIsRefused) {
    s->sweepPlan.StepFreq = 0;
    s->sweepPlan.NumPoints = 1;
    s->sweepPlan.StopFreq = 100e6;
    Segment(1, "100", "100", "5", "-5", {2});
    ASSERT_TRUE(UpLimits(*s)) << LastMessage();
    EXPECT_EQ(s->limits.LimitData(2, 1, 1), 5);

    SetUp();
    s->sweepPlan.StepFreq = 0;
    Segment(1, "110", "115", "5", "-5", {2});
    EXPECT_FALSE(UpLimits(*s));
    EXPECT_EQ(LastMessage(), "Seg 1: Sweep plan has no frequency step");
    EXPECT_EQ(s->limits.LimitData(2, 11, 1), 100000);
}

TEST_F(LimitsSetTest, SegmentsFillTheirChannelsAndSwitchTheLinesOn) {
    Segment(1, "100.03", "150.99", "3", "-3", {1, 3});
    Segment(2, "140", "140", "2", "-2", {3});
    ASSERT_TRUE(UpLimits(*s));
    EXPECT_EQ(W().Text[1], "100.0000");
    EXPECT_EQ(W().Text[2], "150.0000");
    EXPECT_EQ(s->limits.LimitData(1, 1, 1), 3);
    EXPECT_EQ(s->limits.LimitData(1, 51, 2), -3);
    EXPECT_EQ(s->limits.LimitData(1, 52, 1), 100000);
    EXPECT_EQ(s->limits.LimitData(3, 41, 1), 2); // the later segment stands
    EXPECT_EQ(s->limits.LimitData(2, 1, 1), 100000);
    EXPECT_TRUE(s->display.Channel[3].LimitsOn);
    EXPECT_FALSE(s->display.Channel[2].LimitsOn);
    EXPECT_TRUE(s->limits.LimitsOn);
    EXPECT_EQ(host.redrawCount, 1);

    // "Show Limits" clear: every channel loses its limits.
    W().Check.at(5) = 0;
    ASSERT_TRUE(UpLimits(*s));
    EXPECT_FALSE(s->limits.LimitsOn);
    EXPECT_FALSE(s->display.Channel[1].LimitsOn);
    EXPECT_EQ(s->limits.LimitData(1, 1, 1), 100000);
}

// A CW sweep measures every point at the plan's start frequency: a segment
// holding it limits every point, one elsewhere in the plan none. The ends are
// still shown at the plan's points.
TEST_F(LimitsSetTest, InCWModeASegmentLimitsEveryPointOrNone) {
    s->sweepPlan.CWMode = true;
    Segment(1, "100", "100", "3", "-3", {1});
    Segment(2, "100", "100.3", "2", "-2", {2});
    Segment(3, "150", "160.5", "1", "-1", {3});
    ASSERT_TRUE(UpLimits(*s));
    for (int p : {1, 2, 60, 101}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(s->limits.LimitData(1, p, 1), 3);
        EXPECT_EQ(s->limits.LimitData(2, p, 2), -2);
        EXPECT_EQ(s->limits.LimitData(3, p, 1), 100000);
    }
    EXPECT_EQ(W().Text[9], "150.0000");
    EXPECT_EQ(W().Text[10], "160.0000");
}

} // namespace
} // namespace vesk
