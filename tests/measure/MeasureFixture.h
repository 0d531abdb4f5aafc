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

// S-parameters of a two-port, and of the cascade A then B (port 2 of A to
// port 1 of B) by the wave equations rather than T-matrices, so that a
// cascade through a device that transmits nothing is formed as well.
struct Net {
    cd s11, s12, s21, s22;
};
inline Net Cascade(const Net& a, const Net& b) {
    const cd d = 1.0 - a.s22 * b.s11;
    return {a.s11 + a.s12 * a.s21 * b.s11 / d, a.s12 * b.s12 / d, a.s21 * b.s21 / d,
            b.s22 + b.s21 * b.s12 * a.s22 / d};
}

} // namespace vesk::test
