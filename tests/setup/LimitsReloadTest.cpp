/*
 * Tests LimitsReLoad, which rebuilds the limit window's segment boxes from the per-point limit
 * table. Apply writes upper and lower limits over inclusive point ranges. Box maps a channel, a
 * segment and a field to that window's Text array. Runs of points with equal limits come back as
 * segments with MHz bounds; at most six are shown, and unused boxes are reset. A last test checks
 * that the limit and alarm switches follow the window's check boxes, and that reloading hides the
 * window, clears the button highlight and redraws once.
 */
#include "setup/LimitsReload.h"

#include "core/Clock.h"
#include "core/SetupWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// first and last are inclusive point numbers, and upper and lower are the limits written at every
// point between them.
struct Seg {
    int first, last;
    float upper, lower;
};

class LimitsReloadTest : public ::testing::Test {
protected:
    // Replacing host and the session gives each case an empty limit table, fresh window texts and
    // zeroed counters.
    void SetUp() override {
        host = test::FakeHost{};
        s = std::make_unique<Session>(host, clock);
        s->sweepPlan.StartFreq = 1e6; // point p lies at p MHz
        s->sweepPlan.StepFreq = 1e6;
        s->sweepPlan.NumPoints = 100;
    }

    // Field 1 of LimitData holds the upper limit and field 2 the lower; points outside the
    // segments keep their defaults.
    void Apply(int channel, const std::vector<Seg>& segs) {
        for (const auto& g : segs)
            for (int p = g.first; p <= g.last; ++p) {
                s->limits.LimitData(channel, p, 1) = g.upper;
                s->limits.LimitData(channel, p, 2) = g.lower;
            }
    }

    // Each channel has a block of 32 texts, four per segment: start MHz, stop MHz, upper and
    // lower. For example, channel 2, segment 1, field 1 gives 32 + 4 - 4 + 1 = 33.
    std::string& Box(int channel, int segment, int field) { // field 1..4
        const int base[] = {0, 0, 32, 64, 96};
        return s->windows.NewLimitsSet.Text[base[channel] + 4 * segment - 4 + field];
    }

    test::FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> s;
};

// With a 1 MHz start and step, point p is p MHz, shown with four decimals.
std::string MHz(int p) {
    return std::to_string(p) + ".0000";
}

// The limits used below as the boxes show them.
std::string Shown(float v) {
    if (v == -3.5f) return "-3.5";
    if (v == -10) return "-10";
    if (v == -1000) return "-1000";
    return std::to_string(static_cast<int>(v));
}

TEST_F(LimitsReloadTest, InfersSegmentsFromTheTable) {
    struct Case {
        const char* name;
        std::vector<Seg> applied;
        std::vector<Seg> expected; // limits shown as general numbers
    };
    // Equal limits on separate runs merge into one segment, from the first run's start to the last
    // run's end. In "A B A" the first segment spans 10..40, and the third is listed separately as
    // well.
    const std::vector<Case> cases = {
        {"one segment", {{10, 20, -3.5f, -10}}, {{10, 20, -3.5f, -10}}},
        {"two different", {{10, 20, 1, -1}, {30, 40, 2, -2}}, {{10, 20, 1, -1}, {30, 40, 2, -2}}},
        {"two equal merge", {{10, 20, 1, -1}, {30, 40, 1, -1}}, {{10, 40, 1, -1}}},
        {"A B A",
         {{10, 20, 1, -1}, {21, 30, 2, -2}, {31, 40, 1, -1}},
         {{10, 40, 1, -1}, {21, 30, 2, -2}, {31, 40, 1, -1}}},
        {"only an upper limit", {{5, 6, 10, -1000}}, {{5, 6, 10, -1000}}},
        {"seven segments, six come back",
         {{1, 2, 1, -1},
          {3, 4, 2, -1},
          {5, 6, 3, -1},
          {7, 8, 4, -1},
          {9, 10, 5, -1},
          {11, 12, 6, -1},
          {13, 14, 7, -1}},
         {{1, 2, 1, -1},
          {3, 4, 2, -1},
          {5, 6, 3, -1},
          {7, 8, 4, -1},
          {9, 10, 5, -1},
          {11, 12, 6, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Apply(2, c.applied);
        LimitsReLoad(*s);
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            const int n = int(k) + 1;
            const auto& e = c.expected[k];
            EXPECT_EQ(Box(2, n, 1), MHz(e.first)) << n;
            EXPECT_EQ(Box(2, n, 2), MHz(e.last)) << n;
            EXPECT_EQ(Box(2, n, 3), Shown(e.upper)) << n;
            EXPECT_EQ(Box(2, n, 4), Shown(e.lower)) << n;
        }
        // Segments past those found are reset to start "0", upper "1000" and lower "-1000".
        for (int n = int(c.expected.size()) + 1; n <= 6; ++n) {
            EXPECT_EQ(Box(2, n, 1), "0") << n;
            EXPECT_EQ(Box(2, n, 3), "1000") << n;
            EXPECT_EQ(Box(2, n, 4), "-1000") << n;
        }
        EXPECT_TRUE(s->windows.NewLimitsSet.SegmentsApplied[2]);
        EXPECT_FALSE(s->windows.NewLimitsSet.SegmentsApplied[1]);
        EXPECT_EQ(Box(1, 1, 1), "0"); // other channels untouched
    }
}

// A table holding only 1000 and -1000 has no segments to infer, so channel 3's boxes and its
// applied flag stay as they were.
TEST_F(LimitsReloadTest, ChannelWithoutLimitsKeepsItsTexts) {
    Box(3, 1, 1) = "12.5";
    s->windows.NewLimitsSet.SegmentsApplied[3] = true;
    Apply(3, {{10, 20, 1000, -1000}});
    LimitsReLoad(*s);
    EXPECT_EQ(Box(3, 1, 1), "12.5");
    EXPECT_TRUE(s->windows.NewLimitsSet.SegmentsApplied[3]);
}

TEST_F(LimitsReloadTest, SwitchesFollowTheBoxes) {
    struct Case {
        const char* name;
        int enable, alarm, show2;
        bool alarmBefore;
        bool limitsOn, alarmAfter;
    };
    // Limits stay on only when both the enable box (37) and the show box (3) are set. The alarm
    // turns on when the enable and alarm boxes (37, 38) are both set, and an alarm that was
    // already on stays on when the alarm box is clear.
    const Case cases[] = {
        {"enabled and shown", 1, 0, 1, false, true, false},
        {"not enabled", 0, 1, 1, false, false, false},
        {"not shown", 1, 0, 0, false, false, false},
        {"alarm clear keeps alarm on", 1, 0, 1, true, true, true},
        {"alarm and enable set", 1, 1, 0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Apply(2, {{10, 20, 1, -1}});
        auto& w = s->windows.NewLimitsSet;
        w.Check.at(37) = c.enable;
        w.Check.at(38) = c.alarm;
        w.Check.at(3) = c.show2;
        s->limits.LimitsOn = true;
        s->limits.LimitsAlarm = c.alarmBefore;
        s->form1.ButtonHighlighted["LimiLines"] = true;
        host.visible.insert("NewLimitsSet");
        LimitsReLoad(*s);
        EXPECT_EQ(s->limits.LimitsOn, c.limitsOn);
        EXPECT_EQ(s->limits.LimitsAlarm, c.alarmAfter);
        EXPECT_FALSE(host.WindowVisible(kNewLimitsSet));
        EXPECT_FALSE(s->form1.ButtonHighlighted["LimiLines"]);
        EXPECT_EQ(host.redrawCount, 1);
    }
}

} // namespace
} // namespace vesk
