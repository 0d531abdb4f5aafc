#include "graph/MarkerSearch.h"

#include "core/Clock.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

class MarkerSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = test::FakeHost{};
        s = std::make_unique<Session>(host, clock);
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Active = false;
        s->display.Channel[3].Active = true;
        for (auto& m : s->markers.MarkerSettings)
            m = Marker{};
    }

    void Trace(const std::string& format, const std::vector<double>& values,
               const std::vector<double>& plane2 = {}) {
        s->display.Channel[3].Format = format;
        s->sweepPlan.NumPoints = static_cast<std::int32_t>(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            s->traces.DisplayData(3, int(i) + 1, 1) = values[i];
            s->traces.DisplayData(3, int(i) + 1, 2) = i < plane2.size() ? plane2[i] : 0.0;
        }
    }

    const Marker& M(int n) const { return s->markers.MarkerSettings[n - 1]; }

    test::FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> s;
};

TEST_F(MarkerSearchTest, BandMarkersOnNearestPointsToTheLevel) {
    struct Case {
        const char* name;
        SearchKind kind;
        int band;
        const char* format;
        std::vector<double> values;
        int extreme, lower, upper;
    };
    const std::vector<Case> cases = {
        {"LogMag peak -3 dB",
         SearchKind::Peak,
         3,
         "LogMag",
         {-20, -12, -5, -2.8, -1.5, 0, -1, -3.5, -6, -10, -20},
         6,
         4,
         8},
        // The lobe beyond a dip deeper than 4.5 dB is not searched (point 1
        // lies exactly 3 dB down).
        {"LogMag dip stops side",
         SearchKind::Peak,
         3,
         "LogMag",
         {-3, -6, -1, 0, -2, -3, -9},
         4,
         3,
         6},
        {"LinMag peak -6 dB",
         SearchKind::Peak,
         6,
         "LinMag",
         {0.3, 0.45, 0.9, 1.0, 0.6, 0.5, 0.2},
         4,
         2,
         6},
        {"LogMag minimum +3 dB",
         SearchKind::Minimum,
         3,
         "LogMag",
         {0, -5, -9.5, -10, -8, -6.8, 0},
         4,
         2,
         6},
        // As a ratio: past 1.5 band levels (0.355 for 6 dB) the side ends,
        // though point 1 lies on the level.
        {"LinMag dip stops side",
         SearchKind::Peak,
         6,
         "LinMag",
         {0.5, 0.3, 0.9, 1.0, 0.8, 0.7, 0.2},
         4,
         2,
         6},
        // A flat top: the point level with the peak is no band edge.
        {"LogMag flat top", SearchKind::Peak, 3, "LogMag", {-9, -2, 0, 0, -9}, 3, 2, 5},
        // No point on the lower side: marker 2 stays with the extreme.
        {"peak on first point", SearchKind::Peak, 3, "LogMag", {0, -1, -3.2, -9}, 1, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s->markers.MarkerSettings[5].Reference = true; // another active marker
        Trace(c.format, c.values);
        auto r = MarkerSearch(*s, c.kind, c.band);
        EXPECT_TRUE(r.placed);
        EXPECT_FALSE(r.clearBandBoxes);
        EXPECT_EQ(M(1).Point, c.extreme);
        EXPECT_EQ(M(2).Point, c.lower);
        EXPECT_EQ(M(3).Point, c.upper);
        for (int m = 1; m <= 8; ++m) {
            EXPECT_EQ(M(m).Reference, m == 3) << m;
            EXPECT_EQ(M(m).Delta, m == 2) << m;
        }
        EXPECT_TRUE(M(1).Enabled && M(2).Enabled && M(3).Enabled);
        EXPECT_TRUE(s->markers.ShowMarkerTable);
        EXPECT_EQ(host.redrawCount, 1);
    }
}

// A format whose value runs down against the reflection (return loss, minus
// the LogMag) is searched on the values it shows, in dB as every format shown
// in dB: the peak of its trace, with its -3 dB band, is the dip of the
// reflection's LogMag with its +3 dB band, the same three points.
TEST_F(MarkerSearchTest, AReturnLossPeakAndItsBandAreTheReflectionsDip) {
    // A resonance: -25 dB at point 6, rising either side.
    const std::vector<double> logMag = {-1, -2, -6, -14, -21, -25, -20, -15, -9, -4, -1};
    std::vector<double> returnLoss;
    for (double v : logMag)
        returnLoss.push_back(-v);
    Trace("LogMag", logMag);
    MarkerSearch(*s, SearchKind::Minimum, 3);
    const int dip[3] = {M(1).Point, M(2).Point, M(3).Point};
    EXPECT_EQ(dip[0], 6);
    EXPECT_EQ(dip[1], 5); // -21 dB, 4 dB above the dip: the nearest to +3 dB
    EXPECT_EQ(dip[2], 7); // -20 dB
    SetUp();
    Trace("LogMag", returnLoss); // a row of return loss searches its band in dB
    MarkerSearch(*s, SearchKind::Peak, 3);
    EXPECT_EQ(M(1).Point, dip[0]);
    EXPECT_EQ(M(2).Point, dip[1]);
    EXPECT_EQ(M(3).Point, dip[2]);
}

TEST_F(MarkerSearchTest, WithoutBandTheActiveMarkerTakesTheFirstExtreme) {
    s->markers.MarkerSettings[1].Reference = true;
    Trace("Phase", {1, 5, 5, 2});
    auto r = MarkerSearch(*s, SearchKind::Peak, 0);
    EXPECT_EQ(M(2).Point, 2);
    EXPECT_FALSE(M(1).Enabled); // the peak search shows marker 1 only for a band
    EXPECT_TRUE(r.placed);

    // Of two markers marked active, the later one moves.
    SetUp();
    s->markers.MarkerSettings[1].Reference = true;
    s->markers.MarkerSettings[4].Reference = true;
    Trace("Phase", {1, 5, 5, 2});
    MarkerSearch(*s, SearchKind::Peak, 0);
    EXPECT_EQ(M(2).Point, 0);
    EXPECT_EQ(M(5).Point, 2);

    SetUp();
    s->markers.MarkerSettings[1].Reference = true;
    Trace("TD", {3, -1, -1, 2});
    MarkerSearch(*s, SearchKind::Minimum, 0);
    EXPECT_EQ(M(2).Point, 2);
    EXPECT_TRUE(M(1).Enabled);
}

TEST_F(MarkerSearchTest, SmithBandSearchMarksLargestReflectionAndClearsTheBand) {
    Trace("Smith", {0.9, 0.6, 0.1}, {0.0, 0.8, 0.1});
    s->markers.MarkerSettings[1].Point = 7;
    auto r = MarkerSearch(*s, SearchKind::Peak, 3);
    EXPECT_TRUE(r.clearBandBoxes);
    EXPECT_EQ(r.extremePoint, 2);
    EXPECT_EQ(M(1).Point, 2);
    EXPECT_EQ(M(2).Point, 7);
    EXPECT_EQ(host.redrawCount, 1);
}

TEST_F(MarkerSearchTest, LinMagZeroMinimumPlacesOnlyMarkerOne) {
    Trace("LinMag", {0.5, 0.0, 0.5});
    s->markers.MarkerSettings[1].Point = 7;
    s->markers.MarkerSettings[2].Point = 7;
    auto r = MarkerSearch(*s, SearchKind::Minimum, 3);
    EXPECT_EQ(M(1).Point, 2);
    EXPECT_EQ(M(2).Point, 7);
    EXPECT_EQ(M(3).Point, 7);
    EXPECT_TRUE(r.placed);
}

TEST_F(MarkerSearchTest, NothingToSearchOrMoveEndsWithoutRedraw) {
    struct Case {
        const char* name;
        bool activeChannel, activeMarker;
    };
    const Case cases[] = {{"no active channel", false, true}, {"no active marker", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s->display.Channel[3].Active = c.activeChannel;
        s->markers.MarkerSettings[3].Reference = c.activeMarker;
        Trace("LogMag", {1, 5, 2});
        auto r = MarkerSearch(*s, SearchKind::Peak, 0);
        EXPECT_FALSE(r.placed);
        EXPECT_EQ(M(4).Point, 0);
        EXPECT_EQ(host.redrawCount, 0);
        EXPECT_TRUE(s->markers.ShowMarkerTable);
    }
}

} // namespace
} // namespace vesk
