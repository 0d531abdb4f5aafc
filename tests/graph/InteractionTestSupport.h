/*
 * Test support for graph interaction: a session whose graph draws on a canvas that records what it
 * is asked to draw. TextCanvas reports a fixed 1000 by 800 scale, keeps every printed string with
 * the colour and font size in force when it was printed, keeps every filled rectangle, and counts
 * clears, freezes and refreshes; line, ellipse and arc calls leave no record. FakeGraphDialogs
 * counts the refresh calls made on it and tracks whether the adjusting markers are shown.
 * InteractionGraphTest owns the host, clock, session, canvas and dialogs, attaches the canvas to
 * the session's graph and resets its pens; its helpers then lay out panes and place markers
 * directly in the graph state.
 */
#pragma once

// A session whose graph draws on a canvas that records text and counts
// clears, for the read-out, mouse, colour, label and hard-copy tests.

#include "core/Clock.h"
#include "graph/Graph.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphInteraction.h"
#include "graph/GraphState.h"
#include "session/Session.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

// Text is 6 pixels per character and 12 pixels high at 10 points.
class TextCanvas : public GraphCanvas {
public:
    struct Text {
        std::int32_t x, y;
        std::string text;
        std::int32_t colour;
        int size;
    };
    struct Fill {
        std::int32_t l, t, r, b, colour;
    };

    double ScaleLeft() const override { return 0; }
    double ScaleTop() const override { return 0; }
    double ScaleWidth() const override { return 1000; }
    double ScaleHeight() const override { return 800; }
    // Only the text record is emptied, so fills from earlier draws stay in fills across clears.
    void Cls() override {
        ++clsCount;
        texts.clear();
    }
    void Freeze() override { ++freezeCount; }
    void Refresh() override { ++refreshCount; }
    void DrawLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DrawPolyline(const std::int32_t*, int) override {}
    void DrawRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DrawEllipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DrawArc(double, double, double, double, double) override {}
    void FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                       std::int32_t colour) override {
        fills.push_back({l, t, r, b, colour});
    }
    void PrintText(std::int32_t x, std::int32_t y, std::string_view text) override {
        // Colour and size are read at print time, so a later change of pen or font leaves this
        // entry unchanged.
        texts.push_back({x, y, std::string(text), ForeColour(), FontSize()});
    }
    double TextWidth(std::string_view text) override {
        // At 10 points, "abc" is 0.6 * 10 * 3 = 18 pixels wide and 12 pixels high.
        return 0.6 * FontSize() * static_cast<double>(text.size());
    }
    double TextHeight(std::string_view) override { return 1.2 * FontSize(); }

    // Returns the first exact match; the pointer points into texts, so a later print or clear can
    // leave it dangling.
    const Text* Find(const std::string& t) const {
        for (const Text& x : texts)
            if (x.text == t) return &x;
        return nullptr;
    }

    std::vector<Text> texts;
    std::vector<Fill> fills;
    int clsCount = 0, freezeCount = 0, refreshCount = 0;
};

// The windows the graph's editing refreshes, recorded.
class FakeGraphDialogs : public GraphDialogs {
public:
    void MarkersSetLoad() override { ++markersSetLoads; }
    void RestoreDisplay() override { ++restoreDisplays; }
    bool AdjMarkersVisible() override { return adjVisible; }
    // Visibility changes only through these two calls, and only showing is counted.
    void ShowAdjMarkers() override {
        adjVisible = true;
        ++adjShows;
    }
    void HideAdjMarkers() override { adjVisible = false; }

    int markersSetLoads = 0, restoreDisplays = 0, adjShows = 0;
    bool adjVisible = false;
};

class InteractionGraphTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    // Declared after host and clock, so both exist when the session is built from them.
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    TextCanvas canvas;
    FakeGraphDialogs dialogs;

    InteractionGraphTest() {
        session->graph.Canvas = &canvas;
        // Runs after the canvas is attached, so the pens are reset for the recording canvas.
        ResetGraphPens(*session);
    }

    Session& S() { return *session; }
    GraphState& G() { return session->graph; }

    // A visible rectangular pane at (100, 100)-(600, 500) with 101 points from
    // 1 MHz in 1 MHz steps, 10 dB per division.
    void SetRectPane(int pane, int points = 101) {
        SetPaneAxis(G(), pane, false, true, 1e6, 1e6, 0, 10, 5, points, "dB", false, false, false);
        // Set after SetPaneAxis, so these pixel bounds are the ones the tests see.
        PaneAxis& a = G().PaneAxes[pane];
        a.Left = 100;
        a.Top = 100;
        a.Right = 600;
        a.Bottom = 500;
    }
    // A visible chart pane at (100, 100)-(500, 500).
    void SetChartPane(int pane, bool smith, int points = 101) {
        SetPaneAxis(G(), pane, false, true, 1e6, 1e6, 0, 0.1, 5, points, "U", smith, false, !smith);
        // Unlike the rectangular pane, the chart pane is square, 400 by 400 pixels.
        PaneAxis& a = G().PaneAxes[pane];
        a.Left = 100;
        a.Top = 100;
        a.Right = 500;
        a.Bottom = 500;
    }
    // A marker standing at a point with the given value pair and pixel.
    MarkerRec& PlaceMarker(int pane, int marker, int mode, int point, double value = 0,
                           double im = 0) {
        MarkerRec& m = G().Markers[pane][marker];
        // The marker index is zero-based and Number one-based, so marker 0 gets Number 1; mode and
        // point are narrowed to 16 bits.
        m.Number = static_cast<std::int16_t>(marker + 1);
        m.Mode = static_cast<std::int16_t>(mode);
        m.Point = static_cast<std::int16_t>(point);
        m.Value = value;
        m.ValueIm = im;
        return m;
    }
};

} // namespace vesk::test
