#pragma once

#include "core/Clock.h"
#include "measure/MeasureState.h"
#include "session/Session.h"
#include "support/FakeHost.h"
#include "support/PlanValues.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <vector>

namespace vesk::test {

using cd = std::complex<double>;

// The graph as the engine sees it: every handed point in order, and the
// number of full draws.
class RecordingGraph : public GraphSink {
public:
    struct Point {
        int point, pane, trace;
        double value, value2;
    };
    std::vector<Point> points;
    int draws = 0;

    void SetTracePoint(int point, int pane, int trace, double value, double value2) override {
        points.push_back({point, pane, trace, value, value2});
    }
    void DrawTracesAndMarkers() override { ++draws; }
};

// A session on a scripted host and a manual clock, with a recording graph.
class MeasureTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    RecordingGraph graph;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);

    MeasureTest() { session->measure.Graph = &graph; }

    Session& S() { return *session; }
};

inline void ExpectNear(cd expected, double re, double im, double tol, const char* what = "") {
    EXPECT_NEAR(re, expected.real(), tol) << what;
    EXPECT_NEAR(im, expected.imag(), tol) << what;
}

} // namespace vesk::test
