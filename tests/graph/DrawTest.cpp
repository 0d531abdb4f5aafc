/*
 * Exercises the graph drawing routines against the recording canvas of the GraphTest fixture. Each
 * test sets up pane geometry, trace data, markers or limit settings through S() and G(), then
 * calls one drawing function. It then checks the lines, polylines, texts, rects, ellipses and arcs
 * recorded, and the coordinates written back into display and marker records. The expected pixels
 * assume pane 0 spans x 100 to 600 and y 100 to 500, as the asserted values show: point 1 lands at
 * x 100, point 101 at x 600, and a value v at y 300 - 4v. Tests that loop over cases call
 * DataTrace each time, which clears the canvas so that only one call's output is counted.
 */
#include "GraphTestSupport.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/GraphState.h"

#include <algorithm>

namespace vesk::test {
namespace {

class DrawTest : public GraphTest {
protected:
    // Pane 0 shows channel 1 with a valid data trace of 101 points at -20 dB.
    void DataTrace(double value = -20) {
        // The rectangular pane is set first, so that TracePixel and the marker code map the 101
        // points across x 100 to 600.
        SetRectPane(0);
        // The sweep plan's point count and the slot's Points are both 101, so point 51 is the
        // middle and 1 and 101 are the pane's sides.
        S().sweepPlan.NumPoints = 101;
        for (int i = 1; i <= 101; ++i)
            SetTracePoint(G(), i, 0, kSlotData, value, 0);
        G().TraceProps[0][kSlotData].Valid = true;
        G().TraceProps[0][kSlotData].Points = 101;
        // Clearing comes last so that anything recorded during setup is dropped, and assertions
        // count only what the drawing call adds.
        canvas.Clear();
    }
    // Keeps the recorded lines whose two ends both sit on column x, that is, the vertical lines at
    // that pixel.
    std::vector<RecordingCanvas::Line> VerticalLinesAt(std::int32_t x) const {
        std::vector<RecordingCanvas::Line> out;
        for (const auto& l : canvas.lines)
            if (l.x1 == x && l.x2 == x) out.push_back(l);
        return out;
    }
};

// The sweep tick at the running point appears only when three things hold: the index is within
// 1..101, some calibration is on, and the calibration covers the channel's parameter. S11
// calibration alone covers only S11, while the two-port term covers S21 as well.
TEST_F(DrawTest, RunningPointTick) {
    struct Case {
        const char* what;
        bool calS11, cal12;
        const char* param;
        int index;
        bool tick;
    } cases[] = {
        {"before the first point", true, false, "S11", 0, false},
        {"half-way", true, false, "S11", 50, true},
        {"first point", true, false, "S11", 1, true},
        {"after the last point", true, false, "S11", 101, false},
        {"channel not measured", true, false, "S21", 50, false},
        {"two-port measures every channel", false, true, "S21", 50, true},
        {"no calibration", false, false, "S11", 50, false},
    };
    for (const Case& c : cases) {
        DataTrace();
        S().calibration.CalS11 = c.calS11;
        S().calibration.Cal12Term = c.cal12;
        S().display.Channel[1].Parameter = c.param;
        // Both indices get the same value, so the case does not depend on which of them the
        // drawing reads.
        S().sweepControl.S11PointIndex = c.index;
        S().sweepControl.PointIndex = c.index;
        DrawTracesAndMarkers(S());
        // The trace polyline is drawn in every case; only the tick comes and goes.
        ASSERT_EQ(canvas.polylines.size(), 1u) << c.what;
        EXPECT_EQ(canvas.lines.size(), c.tick ? 1u : 0u) << c.what;
        if (c.tick && !canvas.lines.empty()) {
            const auto& l = canvas.lines[0];
            // The tick stands at the point's column. Its foot is at y 380, which is 300 - 4 x
            // (-20) for the -20 dB trace.
            const std::int32_t x = G().TracePixel(0, kSlotData, c.index, 0);
            EXPECT_EQ(l.x1, x) << c.what;
            EXPECT_EQ(l.y1, 380) << c.what;
            EXPECT_EQ(l.y2, 374) << c.what; // half the height of "I" (12 px) above the point
        }
    }
}

TEST_F(DrawTest, HiddenOrInvalidPanesDrawNothing) {
    // Two conditions each suppress the trace: an invalid slot, and an invisible pane axis.
    DataTrace();
    G().TraceProps[0][kSlotData].Valid = false;
    DrawTracesAndMarkers(S());
    EXPECT_TRUE(canvas.polylines.empty());
    // Valid is restored before Visible is cleared, so the second check tests the pane's visibility
    // alone.
    G().TraceProps[0][kSlotData].Valid = true;
    G().PaneAxes[0].Visible = false;
    DrawTracesAndMarkers(S());
    EXPECT_TRUE(canvas.polylines.empty());
}

// Given -1, SetMarker keeps a stored point that lies in 1..101 and otherwise falls back to 51,
// which is 1 + (101 - 1) / 2. A given point of 0 or beyond 101 also falls back to 51, while a
// valid given point (12) replaces the stored one.
TEST_F(DrawTest, SetMarkerFallsBackToTheMiddlePoint) {
    DataTrace();
    MarkerRec& m = G().Markers[0][2];
    struct Case {
        std::int16_t stored;
        int given;
        int want;
    } cases[] = {{0, -1, 51}, {500, -1, 51},   {30, -1, 30},
                 {30, 0, 51}, {30, 20000, 51}, {30, 12, 12}};
    for (const Case& c : cases) {
        m.Point = c.stored;
        SetMarker(S(), 0, kSlotData, c.given, kMarkerNormal, 2);
        EXPECT_EQ(m.Point, c.want) << c.stored << " " << c.given;
        // Marker slot 2 carries Number 3, one past its slot index. Its X and Value are taken from
        // the trace at the chosen point.
        EXPECT_EQ(m.Number, 3);
        EXPECT_EQ(m.X, G().TracePixel(0, kSlotData, c.want, 0));
        EXPECT_EQ(m.Value, -20);
    }
    m.Trace = kSlotMemory;
    // With a trace slot of -1, the marker keeps the slot it already had, here the memory trace.
    SetMarker(S(), 0, -1, -1, kMarkerNormal, 2);
    EXPECT_EQ(m.Trace, kSlotMemory);
    // The marker just set reads back as normal under arguments 1 and 3. The same number under 5
    // reads back as off.
    EXPECT_EQ(GetMarkerMode(G(), 1, 3), kMarkerNormal);
    EXPECT_EQ(GetMarkerMode(G(), 5, 3), kMarkerOff);
}

TEST_F(DrawTest, MarkerSymbolGoesBelowWhenThereIsNoRoomAbove) {
    // y = 300 - 4 x value on this pane; label " 1" is 12 x 12 pixels.
    struct Case {
        const char* what;
        double value; // puts the point at y
        int mode;
        std::int32_t tickEnd, labelY, numberY;
    } cases[] = {
        {"normal with room", 0, kMarkerNormal, 288, 283, 277},
        {"normal at y 110", 47.5, kMarkerNormal, 122, 128, 122},
        {"normal at y 125 fits", 43.75, kMarkerNormal, 113, 108, 102},
        {"delta at y 125 needs 2.5 heights", 43.75, kMarkerDelta, 135, 142, 136},
        {"reference with room", 0, kMarkerReference, 290, 284, 278},
    };
    for (const Case& c : cases) {
        // The value sets the point's y. For example, 47.5 gives 300 - 190 = 110, and 43.75 gives
        // 125.
        DataTrace(c.value);
        // Point 40 lies away from both pane sides, so only the vertical placement of the symbol
        // varies between cases.
        SetMarker(S(), 0, kSlotData, 40, c.mode, 0);
        DrawMarkerSymbol(S(), 0, 0);
        const std::int32_t x = G().TracePixel(0, kSlotData, 40, 0);
        ASSERT_FALSE(canvas.lines.empty()) << c.what;
        EXPECT_EQ(canvas.lines[0].x1, x) << c.what;
        // At y 300 the tick rises 12 px (6 px for the mode here set to reference), and the label
        // and number stand above it. At y 110 there is too little room, so the tick runs 12 px
        // down to 122 and the number sits below.
        EXPECT_EQ(canvas.lines[0].y2, c.tickEnd) << c.what;
        // A delta marker needs 2.5 label heights (30 px). At y 125 that would reach y 95, above
        // the pane top at 100, so a delta marker goes below where a normal one still fits above.
        EXPECT_EQ(G().Markers[0][0].LabelY, c.labelY) << c.what;
        const auto* number = canvas.FindText(" 1");
        ASSERT_NE(number, nullptr) << c.what;
        EXPECT_EQ(number->y, c.numberY) << c.what;
        // The marker number is drawn in the data colour, the colour of the trace the marker sits
        // on.
        EXPECT_EQ(number->colour, S().colourScheme.ColData) << c.what;
    }
    // Each DataTrace call cleared the canvas, so this count covers only the last case, the
    // reference marker.
    EXPECT_EQ(canvas.rects.size(), 1u); // the reference marker frames its number
}

TEST_F(DrawTest, FixedDeltaMarkerStaysWhileOthersFollowTheTrace) {
    DataTrace(-20);
    // Both markers are placed at point 10 while it still reads -20. After that the point alone is
    // changed to -30.
    SetMarker(S(), 0, kSlotData, 10, kMarkerDeltaFixed, 0);
    SetMarker(S(), 0, kSlotData, 10, kMarkerDelta, 1);
    SetTracePoint(G(), 10, 0, kSlotData, -30, 0);
    DrawMarkerSymbol(S(), 0, 0);
    DrawMarkerSymbol(S(), 0, 1);
    // The fixed-delta marker keeps the value and y it was given when set (-20, y 380). The delta
    // marker re-reads the changed point: -30 maps to 300 + 120 = 420.
    EXPECT_EQ(G().Markers[0][0].Value, -20);
    EXPECT_EQ(G().Markers[0][0].Y, 380);
    EXPECT_EQ(G().Markers[0][1].Value, -30);
    EXPECT_EQ(G().Markers[0][1].Y, 420);
}

TEST_F(DrawTest, LimitFailRingOnlyOnPanesOfTheLayout) {
    DataTrace();
    // All three limit flags are switched on. Clearing LimitFailed alone, further down, is enough
    // to drop the ring.
    S().limits.LimitsOn = S().limits.LimitsAlarm = S().limits.LimitFailed = true;
    // Channels 1 and 3 both report a failure at point 21. With layout "one-two", only channel 1's
    // ring is expected.
    for (int c : {1, 3}) {
        S().limits.LimitFailGraph[c] = true;
        S().limits.LimitFailPoint[c] = 21;
    }
    SetRectPane(2);
    // Pane 2 has no valid data, so its trace adds no polyline and the only polylines counted are
    // pane 0's trace and its ring.
    G().TraceProps[2][kSlotData].Valid = false;
    S().display.DisplayLayout = "one-two";
    DrawTracesAndMarkers(S());
    // The data trace and one ring (channel 1); channel 3 is outside the layout.
    ASSERT_EQ(canvas.polylines.size(), 2u);
    const auto& ring = canvas.polylines[1];
    EXPECT_EQ(ring.colour, ColourScheme::Rgb(255, 0, 0));
    // 58 coordinates make 29 vertices, stored as x, y pairs in xy.
    ASSERT_EQ(ring.xy.size(), 58u);
    // First vertex (-3.5, 7.5) quarter units: floor(-3.5 x 0.25 x 18), floor(7.5 x -0.25 x 12).
    const std::int32_t x = G().TracePixel(0, kSlotData, 21, 0);
    EXPECT_EQ(ring.xy[0], x - 16);
    EXPECT_EQ(ring.xy[1], 380 - 23);
    // After drawing the red ring, the foreground is back at the data colour.
    EXPECT_EQ(canvas.ForeColour(), S().colourScheme.ColData);

    canvas.Clear();
    S().limits.LimitFailed = false;
    DrawTracesAndMarkers(S());
    // With LimitFailed cleared, only the trace polyline remains, although LimitsOn and LimitsAlarm
    // are still set.
    EXPECT_EQ(canvas.polylines.size(), 1u);
}

// A band that fails whole is ringed at both its ends, a point failing alone
// once, and the test's last failing point (here that lone point) once.
TEST_F(DrawTest, EveryRunOfFailingPointsIsRingedAtItsEnds) {
    DataTrace();
    LimitSettings& lim = S().limits;
    for (int i = 1; i <= 101; ++i) {
        S().traces.DisplayData(1, i, 1) = -20;
        const bool fails = (i >= 30 && i <= 70) || i == 90;
        // The upper line at -25 lies below the -20 trace for points 30..70 and 90, so those points
        // fail. Elsewhere it sits at -10, above the trace, and the lower line at -40 is always
        // below.
        lim.LimitData(1, i, 1) = fails ? -25.0f : -10.0f; // an upper line below the trace
        lim.LimitData(1, i, 2) = -40.0f;
    }
    lim.LimitsOn = lim.LimitsAlarm = lim.LimitFailed = true;
    lim.LimitFailGraph[1] = true;
    lim.LimitFailPoint[1] = 90;
    S().display.DisplayLayout = "one";
    DrawTracesAndMarkers(S());
    std::vector<std::int32_t> ringed;
    // Polyline 0 is the trace itself; every later polyline is a ring.
    for (std::size_t k = 1; k < canvas.polylines.size(); ++k) {
        EXPECT_EQ(canvas.polylines[k].colour, ColourScheme::Rgb(255, 0, 0));
        ringed.push_back(canvas.polylines[k].xy[0] + 16); // the first vertex sits 16 left
    }
    // Sorting makes the check independent of the order in which the rings are drawn.
    std::sort(ringed.begin(), ringed.end());
    std::vector<std::int32_t> expected;
    for (int point : {30, 70, 90})
        expected.push_back(G().TracePixel(0, kSlotData, point, 0));
    EXPECT_EQ(ringed, expected);
}

// A marker at either side of its pane keeps its number (and the frame,
// triangle or bars around it) inside the pane; its tick stays on the point.
// Numbers at the sides used to be drawn half outside the pane.
TEST_F(DrawTest, MarkerNumbersAtThePanesSidesStayInside) {
    // All four marker modes are tried at both ends of the pane, where an unshifted label would
    // overhang by half its width.
    for (int mode : {kMarkerNormal, kMarkerReference, kMarkerDelta, kMarkerDeltaFixed})
        for (int point : {1, 101}) {
            SCOPED_TRACE(std::to_string(mode) + " at " + std::to_string(point));
            DataTrace();
            SetMarker(S(), 0, kSlotData, point, mode, 0);
            DrawMarkerSymbol(S(), 0, 0);
            const std::int32_t x = G().TracePixel(0, kSlotData, point, 0);
            EXPECT_EQ(x, point == 1 ? 100 : 600);
            ASSERT_FALSE(canvas.lines.empty());
            EXPECT_EQ(canvas.lines[0].x1, x); // the tick
            const auto* number = canvas.FindText(" 1");
            ASSERT_NE(number, nullptr);
            EXPECT_GE(number->x, 100);
            // The number's whole 12-pixel width must lie between the pane's sides at 100 and 600.
            // The tick alone stays on the side pixel itself.
            EXPECT_LE(number->x + 12, 600); // " 1" is 12 pixels wide
            for (const auto& l : canvas.lines) {
                EXPECT_GE(std::min(l.x1, l.x2), 100);
                EXPECT_LE(std::max(l.x1, l.x2), 600);
            }
            for (const auto& r : canvas.rects) {
                EXPECT_GE(r.l, 100);
                EXPECT_LE(r.r, 600);
            }
        }
    // In the middle of the pane the number stands where it always did.
    DataTrace();
    SetMarker(S(), 0, kSlotData, 51, kMarkerNormal, 0);
    DrawMarkerSymbol(S(), 0, 0);
    ASSERT_NE(canvas.FindText(" 1"), nullptr);
    // In the middle, at x 350, the number's left edge is 0.6 of its width left of the point: 350 -
    // 7.2 = 342.8, which rounds to 343.
    EXPECT_EQ(canvas.FindText(" 1")->x, RoundPixel(350 - 0.6 * 12));
}

// A ring round a failing point at the pane's side is kept to the pane, as
// the trace is: its edges and the row and column the trace runs on.
TEST_F(DrawTest, ALimitFailRingIsKeptToItsPane) {
    DataTrace();
    S().limits.LimitsOn = S().limits.LimitsAlarm = S().limits.LimitFailed = true;
    S().limits.LimitFailGraph[1] = true;
    // A failure at point 1 puts the ring on the pane's left edge at x 100.
    S().limits.LimitFailPoint[1] = 1;
    S().display.DisplayLayout = "one";
    DrawTracesAndMarkers(S());
    ASSERT_EQ(canvas.polylines.size(), 2u);
    const auto& ring = canvas.polylines[1];
    EXPECT_EQ(ring.colour, ColourScheme::Rgb(255, 0, 0));
    EXPECT_EQ(ring.xy[0], 100 - 16); // drawn whole, around the point
    // The clip reaches one pixel past Right and Bottom (601, 501), so the column and row a trace
    // runs on at the sides stay visible.
    EXPECT_EQ(ring.clip, (RecordingCanvas::Clip{100, 100, 601, 501}));
    EXPECT_FALSE(canvas.clipped); // and the clip taken off after it
}

TEST_F(DrawTest, ScaleAndReferenceLabelsRecordTheirHitPoints) {
    SetRectPane(0);
    DrawScaleLabel(S(), 0, 0, "10.0 dB/DIV");
    DrawRefLabel(S(), 0, 0, "-20.0 dB");
    const DisplayRecord& r = S().display.Channel[1];
    // The labels sit at the top row, y 88. The scale label is at the right (534) and the reference
    // label at the left (112).
    EXPECT_EQ(r.ScaleLabelX, 534);
    EXPECT_EQ(r.ScaleLabelY, 88);
    // Each hit point lies inside its label. The reference hit is 12 right and 6 down from its
    // label, at 124, 94.
    EXPECT_EQ(r.ScaleHitX, 550); // 550.5 to the even pixel
    EXPECT_EQ(r.ScaleHitY, 94);
    EXPECT_EQ(r.ScaleLabelText, "10.0 dB/DIV");
    EXPECT_EQ(r.RefLabelX, 112);
    EXPECT_EQ(r.RefLabelY, 88);
    EXPECT_EQ(r.RefHitX, 124);
    EXPECT_EQ(r.RefHitY, 94);
    EXPECT_EQ(r.RefLabelText, "-20.0 dB");
    const auto* scale = canvas.FindText("10.0 dB/DIV");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->x, 534);
    EXPECT_EQ(scale->colour, S().colourScheme.ColText);
    // Colour mode 1 erases in the background colour.
    DrawRefLabel(S(), 0, 1, "-20.0 dB");
    EXPECT_EQ(canvas.texts.back().colour, S().colourScheme.ColGraphBack);
}

TEST_F(DrawTest, YAxisArrowsFieldsAndValues) {
    SetRectPane(0);
    S().display.ShowAxisValues = false;
    // Reading the later asserts, the reference value of -20 sits 5 divisions below the top, one
    // division is 10, and the pane is 400 px high.
    DrawYAxis(S(), 0, 0, 5, 10, -20);
    const DisplayRecord& r = S().display.Channel[1];
    // The arrow points at the reference line: 4 px left of the pane at 96, and 5 divisions of 40
    // px below the top at 300.
    EXPECT_EQ(r.RefArrowX, 96);
    EXPECT_EQ(r.RefArrowY, 300);
    // 40 px is the pane's 400-pixel height over the 10 vertical divisions.
    EXPECT_EQ(r.DivisionHeight, 40);
    EXPECT_EQ(canvas.lines.size(), 6u); // two triangles
    EXPECT_TRUE(canvas.texts.empty());

    canvas.Clear();
    S().display.ShowAxisValues = true;
    DrawYAxis(S(), 0, 0, 5, 10, -20);
    // The nine grid lines carry the values 20, 10, 0, -10, -20, -30, -40, -50 and -60. The -20
    // line is the reference and gets no label, which leaves eight texts.
    ASSERT_EQ(canvas.texts.size(), 8u); // nine lines but the reference line
    EXPECT_EQ(canvas.CountText("-20"), 0);
    // "20" labels the first grid line at y 140, since -20 + 4 x 10 = 20. The text stands 4 px
    // above that line.
    const auto* top = canvas.FindText("20");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->x, 76); // column "-10." is 24 px wide
    EXPECT_EQ(top->y, 136);
    const auto* negative = canvas.FindText("-30");
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->x, 74); // 1.1 column widths for the sign
    EXPECT_EQ(negative->y, 336);
}

TEST_F(DrawTest, PolarTitleCarriesTheScaleLabel) {
    SetRectPane(0);
    // Widening the pane to 900 makes it 800 x 400. A square chart 400 wide is then centred at x
    // 500, with its circle's left side at 300.
    G().PaneAxes[0].Right = 900;
    DrawPaneTitle(S(), 0, 0, false, true, "S21 linear  0.2 U/div");
    const auto* lead = canvas.FindText("S21 linear  ");
    const auto* rest = canvas.FindText("0.2 U/div");
    ASSERT_NE(lead, nullptr);
    ASSERT_NE(rest, nullptr);
    // 300 - 800 / 10 = 220.
    EXPECT_EQ(lead->x, 220); // a tenth of the pane width left of the circle
    EXPECT_EQ(lead->y, 75);
    // The scale part starts right after the 12-character lead, which is 72 px at 6 px per
    // character: 220 + 72 = 292.
    EXPECT_EQ(rest->x, 292);
    const DisplayRecord& r = S().display.Channel[1];
    EXPECT_EQ(r.ScaleLabelText, "0.2 U/div");
    EXPECT_EQ(r.ScaleLabelX, 292);
    EXPECT_EQ(r.ScaleHitX, 306);
    EXPECT_EQ(r.ScaleHitY, 81);

    canvas.Clear();
    DrawPaneTitle(S(), 0, 0, false, false, "S21 LogMag");
    ASSERT_EQ(canvas.texts.size(), 1u);
    // A title that is not polar is a single text at the pane's left edge.
    EXPECT_EQ(canvas.texts[0].x, 100);
}

TEST_F(DrawTest, StartAndStopLabelsUnderThePane) {
    SetRectPane(0);
    DrawStartLabel(S(), 0, 0, false, false, "1.0000 MHz");
    DrawStopLabel(S(), 0, 0, false, false, "1300.0000 MHz");
    G().PaneAxes[0].Right = 900;
    DrawStartLabel(S(), 0, 0, true, false, "1.0000 MHz");
    DrawStopLabel(S(), 0, 0, true, false, "1300.0000 MHz");
    ASSERT_EQ(canvas.texts.size(), 4u);
    EXPECT_EQ(canvas.texts[0].x, 100);
    // The row under the pane's foot, which a trace run off the pane is drawn on, is left to it.
    EXPECT_EQ(canvas.texts[0].y, 501);
    // The stop label is right-aligned to the pane's right edge: 600 - 13 x 6 = 522.
    EXPECT_EQ(canvas.texts[1].x, 522);
    // With polar set on an 800-wide pane, the start label moves to the square's left side less a
    // tenth of the width, 300 - 80 = 220, as in the title.
    EXPECT_EQ(canvas.texts[2].x, 220); // under the chart's square
    EXPECT_EQ(canvas.texts[3].x, 702);
}

TEST_F(DrawTest, RectangularFrameAndGrid) {
    // The frame of the top-left quarter is checked with both 10 and 12 vertical divisions, because
    // the count of horizontal grid lines depends on it.
    for (int divisions : {10, 12}) {
        canvas.Clear();
        G().VertDivisions = static_cast<std::int16_t>(divisions);
        SetPaneAxis(G(), 0, false, true, 0, 1, 0, 10, 5, 101, "dB", false, false, false);
        DrawPaneFrame(S(), 0, kPaneTopLeft, false);
        const PaneAxis& a = G().PaneAxes[0];
        EXPECT_EQ(a.Left, 28);
        EXPECT_EQ(a.Bottom, 364);
        EXPECT_EQ(a.Position, kPaneTopLeft);
        ASSERT_EQ(canvas.rects.size(), 1u);
        EXPECT_EQ(canvas.rects[0].l, 28);
        EXPECT_EQ(canvas.rects[0].r, 472);
        const auto dotted = std::count_if(canvas.lines.begin(), canvas.lines.end(), [&](auto& l) {
            return l.style == kDrawDot && l.colour == S().colourScheme.ColGrid;
        });
        // There are 9 vertical dotted lines, plus one horizontal dotted line fewer than the number
        // of divisions, all in the grid colour.
        EXPECT_EQ(dotted, 9 + divisions - 1);
        // After the frame is drawn, the canvas is left at font size 6, foreground 0 and a solid
        // line style.
        EXPECT_EQ(canvas.FontSize(), 6);
        EXPECT_EQ(canvas.ForeColour(), 0);
        EXPECT_EQ(canvas.DrawStyle(), kDrawSolid);
        EXPECT_FALSE(G().MarkersBoxShown);
        EXPECT_EQ(canvas.FindText("MARKERS"), nullptr);
    }
}

TEST_F(DrawTest, MarkersBoxWithItsHeading) {
    SetPaneAxis(G(), 0, false, true, 0, 1, 0, 10, 5, 101, "dB", false, false, false);
    // Turning the markers box on for a full pane draws the box as a second rect and narrows the
    // pane's right side to 793.
    DrawPaneFrame(S(), 0, kPaneFull, true);
    EXPECT_TRUE(G().MarkersBoxShown);
    ASSERT_EQ(canvas.rects.size(), 2u);
    EXPECT_EQ(canvas.rects[0].l, 830);
    EXPECT_EQ(canvas.rects[0].r, 980);
    const auto* heading = canvas.FindText("MARKERS");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->x, 830);
    // The heading stands at the box's left side, 12 px above its top at 66.
    EXPECT_EQ(heading->y, 54);
    EXPECT_EQ(G().PaneAxes[0].Right, 793);
}

TEST_F(DrawTest, SmithChartGraticule) {
    // Smith wins over polar.
    SetPaneAxis(G(), 0, false, true, 0, 1, 0, 1, 5, 101, "U", true, false, true);
    DrawPaneFrame(S(), 0, kPaneFull, false);
    // Pane (37, 66)-(963, 764): centre (500, 415), radius 349.
    ASSERT_EQ(canvas.ellipses.size(), 6u);
    // The outer circle is the square of side 698 around the centre (500, 415).
    EXPECT_EQ(canvas.ellipses[0].l, 151);
    EXPECT_EQ(canvas.ellipses[0].t, 66);
    EXPECT_EQ(canvas.ellipses[0].r, 849);
    EXPECT_EQ(canvas.ellipses[0].b, 764);
    // The resistance-1 circle has half the outer radius, 174.5. It spans x 500 to 849 and y 240 to
    // 590.
    const auto& unit = canvas.ellipses[3]; // resistance 1: from the centre to the rim
    EXPECT_EQ(unit.l, 500);
    EXPECT_EQ(unit.t, 240);
    EXPECT_EQ(unit.r, 849);
    EXPECT_EQ(unit.b, 590);
    ASSERT_EQ(canvas.arcs.size(), 10u);
    const auto& capacitive1 = canvas.arcs[5]; // x = -1 ends at the bottom of the rim
    EXPECT_DOUBLE_EQ(capacitive1.cx, 849);
    EXPECT_DOUBLE_EQ(capacitive1.cy, 764);
    // The arc's end angle is compared exactly, so the drawing must pass 3.14159 and not the full
    // value of pi.
    EXPECT_DOUBLE_EQ(capacitive1.end, 3.14159);
    const auto* one = canvas.FindText("1");
    const auto* minusOne = canvas.FindText("-1");
    const auto* zero = canvas.FindText("0");
    ASSERT_TRUE(one && minusOne && zero);
    // The "1" label stands over the top of the rim at 54, 12 px above the circle's top at 66. The
    // "-1" label stands just under the bottom at 765.
    EXPECT_EQ(one->x, 500);
    EXPECT_EQ(one->y, 54);
    EXPECT_EQ(minusOne->x, 494);
    EXPECT_EQ(minusOne->y, 765);
    EXPECT_EQ(zero->x, 142);
    EXPECT_EQ(zero->y, 409);
    EXPECT_EQ(canvas.texts.size(), 11u);
}

TEST_F(DrawTest, PolarGraticule) {
    SetPaneAxis(G(), 0, false, true, 0, 1, 0, 0.1, 5, 101, "U", false, false, true);
    DrawPaneFrame(S(), 0, kPaneFull, false);
    EXPECT_EQ(canvas.ellipses.size(), 5u);
    // The circles run outward first. Ellipse 1 has 0.8 of the 349 radius, so its left side is 500
    // - 279.2, which rounds to 221.
    EXPECT_EQ(canvas.ellipses[1].l, RoundPixel(500 - 0.4 * 698));
    EXPECT_EQ(canvas.lines.size(), 4u); // two diameters and two diagonals
    // The angle labels sit outside the rim: "0" starts 3 px right of it (852), and "180" ends left
    // of 151.
    EXPECT_EQ(canvas.FindText("180")->x, 130);
    EXPECT_EQ(canvas.FindText("0")->x, 852);
    ASSERT_NE(canvas.FindText("90"), nullptr);
    ASSERT_NE(canvas.FindText("-90"), nullptr);
}

TEST_F(DrawTest, MarkersBoxTextsAreCentredInTheBox) {
    // The font size is set to 6 beforehand, to show that the heading's size-8 bold text does not
    // leave the canvas changed.
    canvas.SetFontSize(6);
    PrintMarkerHeading(S(), 2, "Marker  3", 0);
    // Size 8 at a screen factor of 1: "Marker  3" is 43.2 px wide, 9.6 high.
    const auto& t = canvas.texts.back();
    EXPECT_EQ(t.size, 8);
    EXPECT_TRUE(t.bold);
    // The text is centred across the box's 150 px from x 830. Rows step down 3.6 text heights for
    // each marker index, plus one text height.
    EXPECT_EQ(t.x, RoundPixel(830 + (150 - 43.2) / 2));
    EXPECT_EQ(t.y, RoundPixel(120 + 9.6 + 3.6 * 2 * 9.6));
    EXPECT_EQ(canvas.FontSize(), 6);
    EXPECT_FALSE(canvas.FontBold());

    canvas.SetForeColour(0x123456);
    PrintMarkersBoxCaption(S(), "Graph 1 S11", "Ref Plane", "0.00 mm");
    ASSERT_EQ(canvas.texts.size(), 3u);
    EXPECT_TRUE(canvas.texts[1].bold);
    // The third text joins the caption's last two arguments with a single space, in plain weight.
    EXPECT_EQ(canvas.texts[2].text, "Ref Plane 0.00 mm");
    EXPECT_FALSE(canvas.texts[2].bold);
    // The foreground colour set before the call is the one left after it.
    EXPECT_EQ(canvas.ForeColour(), 0x123456);
    EXPECT_EQ(canvas.FontSize(), 6);
}

TEST_F(DrawTest, ZoLabelTopRight) {
    S().zo.SysZo = 75;
    DrawZoLabel(S());
    const auto* t = canvas.FindText("[Zo= 75]");
    ASSERT_NE(t, nullptr);
    // "[Zo= 75]" is 8 characters, 48 px wide. It is placed 1.1 times its width left of the
    // 1000-pixel right edge, at y 1.
    EXPECT_EQ(t->x, RoundPixel(1000 - 1.1 * 48));
    EXPECT_EQ(t->y, 1);
}

} // namespace
} // namespace vesk::test
