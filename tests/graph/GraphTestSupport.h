/*
 * Provides gtest fixtures for graph drawing code that record what is drawn rather than painting
 * it. RecordingCanvas implements GraphCanvas by appending each line, polyline, shape, arc, fill
 * and text call to public vectors, along with the fore colour, style, font or clip in force at
 * that moment, and it counts clears, freezes and refreshes. Tests read those vectors directly, or
 * use FindText and CountText. GraphTest builds a Session on a FakeHost and a ManualClock. It
 * points the graph's Canvas at the recording canvas and the measurement's Graph at a TraceSink,
 * then resets the pens. SetRectPane gives one pane a fixed pixel rectangle.
 */
#pragma once

#include "core/Clock.h"
#include "graph/Graph.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphState.h"
#include "graph/TraceSink.h"
#include "measure/MeasureState.h"
#include "session/Session.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

// A picture that records what is drawn on it. Text is measured as 0.6 of the
// font size per character and 1.2 font sizes high (6 and 12 pixels at 10 pt).
class RecordingCanvas : public GraphCanvas {
public:
    // Each record keeps the fore colour and draw style in force at the call, so tests can check
    // how a line was drawn as well as where.
    struct Line {
        std::int32_t x1, y1, x2, y2, colour, style;
    };
    struct Text {
        std::int32_t x, y;
        std::string text;
        std::int32_t colour;
        int size;
        bool bold;
    };
    struct Shape {
        std::int32_t l, t, r, b, colour;
    };
    struct Arc {
        double cx, cy, r, start, end;
    };
    // A clip of all zeros means no clip. ClipOff resets to this default, and the defaulted == lets
    // a test compare a polyline's clip with {} or with given bounds.
    struct Clip {
        std::int32_t l = 0, t = 0, r = 0, b = 0; // all 0: none
        bool operator==(const Clip&) const = default;
    };
    // Only polylines store the clip in force; lines, shapes, fills and text don't.
    struct Polyline {
        std::vector<std::int32_t> xy;
        std::int32_t colour;
        Clip clip; // the clip it was drawn in
    };

    explicit RecordingCanvas(double width = 1000, double height = 800)
        : width_(width), height_(height) {}

    // The scale starts at (0, 0) and spans the whole picture, so scale units are pixels.
    double ScaleLeft() const override { return 0; }
    double ScaleTop() const override { return 0; }
    double ScaleWidth() const override { return width_; }
    double ScaleHeight() const override { return height_; }

    // Cls clears the drawing lists but not the counters, so clsCount keeps growing across redraws.
    void Cls() override {
        ++clsCount;
        Clear();
    }
    void Freeze() override { ++freezeCount; }
    void Refresh() override { ++refreshCount; }

    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override {
        lines.push_back({x1, y1, x2, y2, ForeColour(), DrawStyle()});
    }
    // xy holds count (x, y) pairs, so 2 × count values are copied: a count of 3 takes six ints.
    void DrawPolyline(const std::int32_t* xy, int count) override {
        polylines.push_back({std::vector<std::int32_t>(xy, xy + 2 * count), ForeColour(), clip_});
    }
    // Only the stored bounds and the clipped flag change; nothing already recorded is touched.
    void ClipTo(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        clip_ = {l, t, r, b};
        clipped = true;
    }
    void ClipOff() override {
        clip_ = {};
        clipped = false;
    }
    void DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        rects.push_back({l, t, r, b, ForeColour()});
    }
    void DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        ellipses.push_back({l, t, r, b, ForeColour()});
    }
    void DrawArc(double cx, double cy, double r, double start, double end) override {
        arcs.push_back({cx, cy, r, start, end});
    }
    // A fill takes its colour from the call, not from the fore colour.
    void FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                       std::int32_t colour) override {
        fills.push_back({l, t, r, b, colour});
    }
    void PrintText(std::int32_t x, std::int32_t y, std::string_view text) override {
        texts.push_back({x, y, std::string(text), ForeColour(), FontSize(), FontBold()});
    }
    // At 10 pt, "abc" measures 0.6 × 10 × 3 = 18 pixels; the height ignores the text and comes to
    // 12 pixels.
    double TextWidth(std::string_view text) override {
        return 0.6 * FontSize() * static_cast<double>(text.size());
    }
    double TextHeight(std::string_view) override { return 1.2 * FontSize(); }

    // Everything drawn since the last clear.
    void Clear() {
        // The counters, the clip and the clipped flag survive a clear.
        lines.clear();
        polylines.clear();
        rects.clear();
        ellipses.clear();
        arcs.clear();
        fills.clear();
        texts.clear();
    }
    // Returns the first text equal to t, or nullptr. The pointer goes stale after any later draw
    // or clear, because texts may reallocate.
    const Text* FindText(const std::string& t) const {
        for (const Text& x : texts)
            if (x.text == t) return &x;
        return nullptr;
    }
    // Each equal text adds the comparison's true as 1.
    int CountText(const std::string& t) const {
        int n = 0;
        for (const Text& x : texts)
            n += x.text == t;
        return n;
    }

    std::vector<Line> lines;
    std::vector<Polyline> polylines;
    std::vector<Shape> rects, ellipses, fills;
    std::vector<Arc> arcs;
    std::vector<Text> texts;
    int clsCount = 0, freezeCount = 0, refreshCount = 0;
    bool clipped = false; // a clip is in force

private:
    double width_, height_;
    Clip clip_;
};

// A session whose graph draws on a recording canvas of 1000 x 800 pixels and
// receives the measurement engine's points.
class GraphTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    // Declared before canvas and sink, because members are built in declaration order and sink's
    // initializer dereferences session; moving session below sink would dereference an empty
    // pointer.
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    RecordingCanvas canvas;
    TraceSink sink{*session};

    // The wiring happens in the body, once every member exists, and the pens are reset only after
    // canvas and sink are attached.
    GraphTest() {
        session->graph.Canvas = &canvas;
        session->measure.Graph = &sink;
        ResetGraphPens(*session);
    }

    Session& S() { return *session; }
    GraphState& G() { return session->graph; }

    // A visible rectangular pane at (100, 100)-(600, 500) with 101 points,
    // 10 dB per division and 0 dB five divisions below the top.
    void SetRectPane(int pane, int vertDivisions = 10) {
        // The division count is set before the axis, so it is already in place when SetPaneAxis
        // runs.
        G().VertDivisions = static_cast<std::int16_t>(vertDivisions);
        SetPaneAxis(G(), pane, false, true, 1e6, 1e6, 0, 10, 5, 101, "dB", false, false, false);
        PaneAxis& a = G().PaneAxes[pane];
        // These bounds are written after SetPaneAxis, so they are what the pane keeps, whatever
        // that call set.
        a.Left = 100;
        a.Top = 100;
        a.Right = 600;
        a.Bottom = 500;
    }
};

} // namespace vesk::test
