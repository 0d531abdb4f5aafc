#include "setup/NewLimitsSet.h"

#include "setup/LimitsReload.h"

#include "SetupTestSupport.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "measure/TraceChecks.h"
#include "session/WindowStates.h"

namespace vesk {
namespace {

// 100 MHz start in 1 MHz steps, 101 points.
class NewLimitsSetTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        s->sweepPlan.StartFreq = 100e6;
        s->sweepPlan.StepFreq = 1e6;
        s->sweepPlan.StopFreq = 200e6;
        NewLimitsSetLoad(*s);
        W().Check.at(1) = 1; // Show Limits, channel 1
        W().Check.at(37) = 1;
    }
    NewLimitsSetState& W() { return s->windows.NewLimitsSet; }
    void Segment(int c, int n, const char* start, const char* stop, const char* upper,
                 const char* lower) {
        const int b = kLimitTextBase[std::size_t(c)] + 4 * n;
        W().Text[std::size_t(b - 3)] = start;
        W().Text[std::size_t(b - 2)] = stop;
        W().Text[std::size_t(b - 1)] = upper;
        W().Text[std::size_t(b)] = lower;
    }
    float Upper(int c, int p) { return s->limits.LimitData(c, p, 1); }
};

TEST_F(NewLimitsSetTest, SegmentRefusals) {
    struct Case {
        int segment;
        const char *start, *stop, *upper, *lower;
        const char* message;
    };
    const Case cases[] = {
        {1, "150", "120", "1", "-1", "Seg 1: Stop Freq must be > Start Freq"},
        {2, "50", "120", "1", "-1", "Seg 2: Invalid Start Freq"},
        {3, "120", "250", "1", "-1", "Seg 3: Invalid StopFreq"},
        {4, "120", "130", "", "-1", "Seg 4: Invalid Limit Value(s)"},
        {4, "120", "130", "1", "1", "Seg 4: Invalid Seg1 Limit Values(s)"},
        {6, "120", "130", "abc", "-1", nullptr}, // "abc" is 0, above -1
        {1, "200", "200", "1", "-1", nullptr},   // the sweep stop is inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : c.start);
        SetUp();
        Segment(1, 1, "110", "115", "5", "-5"); // before the refused one
        if (c.segment == 1) Segment(1, 1, "0", "0", "1000", "-1000");
        Segment(1, c.segment, c.start, c.stop, c.upper, c.lower);
        const bool ok = ApplyLimitChannel(*s, 1);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(LastMessage(), c.message);
            EXPECT_EQ(host.messages.back().caption, "Limit Lines Set");
        }
        if (c.segment != 1) {
            EXPECT_EQ(Upper(1, 11), 5); // segment 1 stays applied
        }
        EXPECT_FALSE(s->display.Channel[1].LimitsOn);
    }
}

// A plan of several points without a step (a calibration file saved before
// any plan was set) has no point for a frequency: refused with the segment
// named, the table left without limits.
TEST_F(NewLimitsSetTest, PlanWithoutStepIsRefused) {
    s->sweepPlan.StepFreq = 0;
    Segment(1, 1, "110", "115", "5", "-5");
    EXPECT_FALSE(ApplyLimitChannel(*s, 1));
    EXPECT_EQ(LastMessage(), "Seg 1: Sweep plan has no frequency step");
    EXPECT_EQ(Upper(1, 11), 1000);
    EXPECT_FALSE(W().SegmentsApplied[1]);
}

TEST_F(NewLimitsSetTest, SegmentsExpandIntoTheTableAndApplyAndCloseSwitchesThemOn) {
    Segment(1, 1, "100.03", "150.99", "3", "-3"); // nearest point for segment 1
    Segment(1, 2, "140.6", "160", "2", "-2");     // the point at or below for the others
    ASSERT_TRUE(ApplyLimitChannel(*s, 1));
    EXPECT_EQ(W().Text[1], "100.0000");
    EXPECT_EQ(W().Text[2], "150.0000");
    EXPECT_EQ(W().Text[5], "140.0000");
    EXPECT_EQ(Upper(1, 1), 3);
    EXPECT_EQ(Upper(1, 41), 2); // the later segment wins on shared points
    EXPECT_EQ(Upper(1, 61), 2);
    EXPECT_EQ(Upper(1, 62), 1000);
    EXPECT_TRUE(W().SegmentsApplied[1]);

    W().Check.at(38) = 1;
    s->form1.ButtonHighlighted["LimiLines"] = true;
    ApplyAndCloseLimits(*s);
    EXPECT_TRUE(s->limits.LimitsOn);
    EXPECT_TRUE(s->limits.LimitsAlarm);
    EXPECT_TRUE(s->display.Channel[1].LimitsOn);
    EXPECT_FALSE(s->form1.ButtonHighlighted["LimiLines"]);
    EXPECT_EQ(host.windowEvents.back(), "hide:NewLimitsSet");

    // "Enable Limits" cleared: nothing is drawn or tested.
    W().Check.at(37) = 0;
    ApplyAndCloseLimits(*s);
    EXPECT_FALSE(s->limits.LimitsOn);
    EXPECT_FALSE(s->limits.LimitsAlarm);

    // Clearing the Show box resets the channel without a message.
    LimitShow_Click(*s, 1, 0);
    EXPECT_EQ(Upper(1, 1), 1000);
    EXPECT_FALSE(W().SegmentsApplied[1]);
}

TEST_F(NewLimitsSetTest, ASegmentWithoutPointsAndAPlanChangeDoNotCountAsApplied) {
    // Start and stop between points 11 and 12, the start nearer point 12.
    Segment(1, 1, "110.7", "110.9", "3", "-3");
    ASSERT_TRUE(ApplyLimitChannel(*s, 1));
    EXPECT_FALSE(W().SegmentsApplied[1]);
    ApplyAndCloseLimits(*s);
    EXPECT_FALSE(s->limits.LimitsOn);

    Segment(1, 1, "110", "120", "3", "-3");
    ASSERT_TRUE(ApplyLimitChannel(*s, 1));
    s->sweepPlan.StepFreq = 2e6; // a new plan: the table's points mean other frequencies
    ApplyAndCloseLimits(*s);
    EXPECT_FALSE(s->limits.LimitsOn);
    EXPECT_FALSE(W().SegmentsApplied[1]);

    // A reload on the new plan counts again.
    LimitsReLoad(*s);
    EXPECT_TRUE(W().SegmentsApplied[1]);
    EXPECT_TRUE(s->limits.LimitsOn);
}

// A CW sweep measures every point at the plan's start frequency: a segment
// holding it limits every point, and the sweep's limit test fails at a late
// point outside it; a segment elsewhere in the plan limits none.
TEST_F(NewLimitsSetTest, InCWModeASegmentLimitsEveryPointOrNone) {
    s->sweepPlan.CWMode = true;
    const struct {
        const char *start, *stop;
        bool held;
    } cases[] = {{"100", "100", true}, {"100", "100.2", true}, {"150", "160", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + std::string(" to ") + c.stop);
        Segment(1, 1, c.start, c.stop, "3", "-3");
        ASSERT_TRUE(ApplyLimitChannel(*s, 1));
        for (int p : {1, 60, 101})
            EXPECT_EQ(Upper(1, p), c.held ? 3 : 1000) << p;
        EXPECT_EQ(W().SegmentsApplied[1], c.held);
    }

    Segment(1, 1, "100", "100", "3", "-3");
    ASSERT_TRUE(ApplyLimitChannel(*s, 1));
    ApplyAndCloseLimits(*s);
    s->display.Channel[1].Parameter = "S21";
    s->display.Channel[1].Format = "LogMag";
    for (int p = 1; p <= 101; ++p)
        s->traces.DisplayData(1, p, 1) = p == 60 ? 5 : 0;
    LimitTest(*s, "ALL");
    EXPECT_TRUE(s->limits.LimitFailGraph[1]);
    EXPECT_EQ(s->limits.LimitFailPoint[1], 60);
}

} // namespace
} // namespace vesk
