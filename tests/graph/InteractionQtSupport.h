/*
 * Gives the graph tests a session that draws on a real QtGraphCanvas of 937 x 529 pixels.
 * QtGraphTest builds the canvas and a TraceSink, attaches both to the session, fills the session
 * with a measured 201-point sweep through SetUpMeasuredGraph, and draws the graph once, so each
 * test starts from a finished picture. TearDown detaches the canvas from the session before the
 * members are destroyed. DifferentPixels counts the pixels where two such pictures disagree.
 */
#pragma once

// A session drawing on a real Qt picture of the graph, on the offscreen
// platform, with a measured S21 and S11 and two markers.

#include "core/Clock.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/Graph.h"
#include "graph/GraphState.h"
#include "graph/TraceSink.h"
#include "graph/ui/QtGraphCanvas.h"
#include "measure/MeasureState.h"
#include "session/Session.h"
#include "support/FakeHost.h"
#include "support/QtApp.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

namespace vesk::test {

// Sets up the session's graph state; the picture is attached by the caller.
inline void SetUpMeasuredGraph(Session& s) {
    // 201 points from 1 MHz in 1 MHz steps end at 1e6 + 200 x 1e6 = 201 MHz, so point p lies at p
    // MHz.
    s.sweepPlan.NumPoints = 201;
    s.sweepPlan.StartFreq = 1e6;
    s.sweepPlan.StepFreq = 1e6;
    s.sweepPlan.StopFreq = 201e6;
    for (int i = 0; i < 201; ++i) {
        // S21 falls from magnitude 1 at index 0 to 10^-2 (-40 dB) at index 200, while its phase
        // turns from 0 to -pi. S11 keeps magnitude 0.5 on the same phase.
        const double mag = std::pow(10.0, -2.0 * i / 200);
        const double a = -std::numbers::pi * i / 200;
        s.measured.CorrS21Re[i] = mag * std::cos(a);
        s.measured.CorrS21Im[i] = mag * std::sin(a);
        s.measured.CorrS11Re[i] = 0.5 * std::cos(a);
        s.measured.CorrS11Im[i] = 0.5 * std::sin(a);
    }
    DisplaySettings& d = s.display;
    d.DisplayLayout = "one";
    // Channels are indexed from 1 to 4. Only channel 1, showing S21, is active, drawn at 10 dB per
    // division with reference 0 at position 1.
    for (int c = 1; c <= 4; ++c) {
        DisplayRecord& r = d.Channel[c];
        r.Parameter = c == 1 ? "S21" : "S11";
        r.Format = "LogMag";
        r.Scale = 10;
        r.RefValue = 0;
        r.RefPos = 1;
        r.Units = "dB";
        r.Active = c == 1;
    }
    d.ActiveChannel = 1;
    s.markers.ShowMarkerTable = true;
    // Two markers, at points 21 and 101, with the marker table shown.
    s.markers.MarkerSettings[0] = {true, false, false, 21};
    s.markers.MarkerSettings[1] = {true, false, false, 101};
}

class QtGraphTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    // Declared after host and clock, so it is destroyed before the objects it was built with.
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    std::unique_ptr<QtGraphCanvas> canvas;
    std::unique_ptr<TraceSink> sink;
    TempDir dir;

    void SetUp() override {
        // App() is called before the first Qt object is made.
        App();
        canvas = std::make_unique<QtGraphCanvas>(QSize(937, 529));
        sink = std::make_unique<TraceSink>(*session);
        session->graph.Canvas = canvas.get();
        session->measure.Graph = sink.get();
        SetUpMeasuredGraph(*session);
        // The first draw, keeping nothing from before, gives the canvas a complete picture.
        RedrawGraphs(*session, false);
    }
    // The canvas pointer is cleared so the session never holds it after the canvas member has been
    // destroyed.
    void TearDown() override { session->graph.Canvas = nullptr; }
    Session& S() { return *session; }
    std::string File(const std::string& name) const { return dir.File(name); }
};

// Pixels that differ between two images of the same size.
inline int DifferentPixels(const QImage& a, const QImage& b, int tolerance = 0) {
    // Images of different sizes count as w x h + 1 differing pixels, more than any pair of equal
    // size can reach, so any check on the count fails.
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel counts when any of its three colour channels differs by more than the
            // tolerance; alpha is ignored.
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    return n;
}

} // namespace vesk::test
