// Mouse and keyboard work on the graph and the marker adjustment window.
#include "InteractionTestSupport.h"

#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/ColourScheme.h"
#include "graph/GraphInputState.h"
#include "graph/GraphState.h"
#include "session/WindowStates.h"

#include <array>
#include <cmath>
#include <deque>
#include <functional>

namespace vesk::test {
namespace {

// A measured S11 with some shape, two markers on channel 1, layout "one".
class InteractionTest : public InteractionGraphTest {
protected:
    // 101 points from 1 MHz in 1 MHz steps. S11 turns on a circle of radius 0.5 by 0.1 rad per
    // point, and S21's real part rises from 0.1 to 0.9. Channel 1 shows S11 at 10 dB per division,
    // and markers sit at points 21 and 51.
    void SetUp() override {
        SweepPlan& plan = S().sweepPlan;
        plan.NumPoints = 101;
        plan.StartFreq = 1e6;
        plan.StepFreq = 1e6;
        plan.StopFreq = 101e6;
        for (int i = 0; i < 101; ++i) {
            S().measured.CorrS11Re[i] = 0.5 * std::cos(i * 0.1);
            S().measured.CorrS11Im[i] = 0.5 * std::sin(i * 0.1);
            S().measured.CorrS21Re[i] = 0.1 + 0.008 * i;
        }
        DisplaySettings& d = S().display;
        d.DisplayLayout = "one";
        for (int c = 1; c <= 4; ++c) {
            d.Channel[c].Parameter = c == 1 ? "S11" : "S21";
            d.Channel[c].Format = "LogMag";
            d.Channel[c].Scale = 10;
            d.Channel[c].RefValue = 0;
            d.Channel[c].RefPos = 1;
            d.Channel[c].Active = c == 1;
        }
        d.ActiveChannel = 1;
        S().markers.ShowMarkerTable = true;
        S().markers.MarkerSettings[0] = {true, false, false, 21};
        S().markers.MarkerSettings[1] = {true, false, false, 51};
        Redraw(false);
    }

    // keep defaults to true; SetUp passes false for its first draw.
    void Redraw(bool keep = true) { RedrawGraphs(S(), keep); }
    DisplayRecord& Ch(int c) { return S().display.Channel[c]; }
    // pane and marker are zero-based here, while the input state numbers them from 1.
    const MarkerRec& Mk(int pane, int marker) { return G().Markers[pane][marker]; }
    // x of a trace point on a rectangular pane.
    int XOf(int pane, int point) {
        const PaneAxis& a = G().PaneAxes[pane];
        return RoundPixel(a.Left + (point - 1) * double(a.Right - a.Left) / (a.Points - 1));
    }

    // Keys for an in-place edit, each handed over as the graph's key event
    // does: into the key fields, then one pass of the edit.
    void Keys(std::initializer_list<std::function<void()>> steps) {
        Keys(std::vector<std::function<void()>>(steps.begin(), steps.end()));
    }
    void Keys(const std::vector<std::function<void()>>& steps) {
        for (const auto& step : steps) {
            step();
            InPlaceEditStep(S());
        }
    }
    // Type and Ascii set LastKeyAscii (characters and the Enter and Backspace codes); Key sets
    // LastKeyCode, for the arrow and Delete keys.
    std::function<void()> Type(char ch) {
        return [this, ch] { S().form1.LastKeyAscii = ch; };
    }
    std::function<void()> Key(std::int16_t code) {
        return [this, code] { S().form1.LastKeyCode = code; };
    }
    std::function<void()> Ascii(std::int16_t code) {
        return [this, code] { S().form1.LastKeyAscii = code; };
    }
    std::function<void()> Enter() { return Ascii(kKeyEnter); }
};

// ---- Markers ------------------------------------------------------------------------

TEST_F(InteractionTest, PressingAMarkerNumberStartsADragButItsPointDoesNot) {
    // Mk(0, 1) is the second marker of the first pane. The input state records it as marker 2 in
    // pane 1, and 0 there means no drag.
    const MarkerRec& m = Mk(0, 1);
    ASSERT_EQ(m.Mode, kMarkerNormal);
    // The marker's own point is not a handle; only its number label is.
    GraphMouseDown(S(), dialogs, m.X, m.Y);
    EXPECT_EQ(S().graphInput.DragMarker, 0);
    // 9 pixels right of the marker and 9 above the label line is inside the number; 10 pixels
    // right on the label line itself is outside.
    GraphMouseDown(S(), dialogs, m.X + 9, m.LabelY - 9);
    EXPECT_EQ(S().graphInput.DragMarker, 2);
    EXPECT_EQ(S().graphInput.MarkerPane, 1);
    GraphMouseDown(S(), dialogs, m.X + 10, m.LabelY);
    EXPECT_EQ(S().graphInput.DragMarker, 0);
}

TEST_F(InteractionTest, FixedDeltaMarkersStayReferenceMarkersDrag) {
    // A fixed delta marker cannot be dragged; a marker in reference mode can.
    G().Markers[0][1].Mode = kMarkerDeltaFixed;
    GraphMouseDown(S(), dialogs, Mk(0, 1).X, Mk(0, 1).LabelY);
    EXPECT_EQ(S().graphInput.DragMarker, 0);
    G().Markers[0][1].Mode = kMarkerReference;
    GraphMouseDown(S(), dialogs, Mk(0, 1).X, Mk(0, 1).LabelY);
    EXPECT_EQ(S().graphInput.DragMarker, 2);
}

TEST_F(InteractionTest, DraggingAMarkerMovesThatMarkerInEveryPane) {
    // The same marker starts elsewhere in the other panes, so the drag shows that it moves in
    // every pane, not only in the one clicked.
    for (int p = 1; p < 4; ++p)
        G().Markers[p][1].Point = 5;
    GraphMouseDown(S(), dialogs, Mk(0, 1).X, Mk(0, 1).LabelY);
    const int clears = canvas.clsCount;
    // Moving to the x of point 71 sets marker 2 to 71 in all four panes and in the stored
    // settings. Marker 1 is left alone, the markers window is reloaded once, and the graph is
    // redrawn.
    GraphMouseMove(S(), dialogs, XOf(0, 71), 300);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(Mk(p, 1).Point, 71) << p;
    EXPECT_EQ(Mk(0, 0).Point, 21);
    EXPECT_EQ(S().markers.MarkerSettings[1].Point, 71);
    EXPECT_EQ(dialogs.markersSetLoads, 1);
    EXPECT_GT(canvas.clsCount, clears);
    // The drag ends at the trace's ends.
    GraphMouseMove(S(), dialogs, G().PaneAxes[0].Right + 200, 300);
    EXPECT_EQ(Mk(0, 1).Point, 101);
    GraphMouseMove(S(), dialogs, G().PaneAxes[0].Left - 200, 300);
    EXPECT_EQ(Mk(0, 1).Point, 1);

    // Release ends the drag and restores the displays once; later moves do nothing.
    GraphMouseUp(S(), dialogs);
    EXPECT_EQ(S().graphInput.DragMarker, 0);
    EXPECT_EQ(dialogs.restoreDisplays, 1);
    GraphMouseMove(S(), dialogs, XOf(0, 30), 300);
    EXPECT_EQ(Mk(0, 1).Point, 1); // no drag after the release
}

TEST_F(InteractionTest, ClickingAnotherChannelsMarkerMakesItActive) {
    // With two panes and a reference plane on S21, clicking channel 2's marker makes channel 2 the
    // active channel. The readout moves to its pane, and the enhancement and markers windows take
    // its reference plane and label.
    S().display.DisplayLayout = "one-two";
    S().refPlanes.RefPlaneS21 = 0.012;
    S().refPlanes.RefDelayS21 = 40e-12;
    S().refPlanes.EffDielectric = 4;
    Redraw(false);
    ASSERT_TRUE(G().PaneAxes[0].Readout);
    const MarkerRec m = Mk(1, 0);
    GraphMouseDown(S(), dialogs, m.X, m.LabelY);
    EXPECT_EQ(S().graphInput.DragMarker, 1);
    EXPECT_EQ(S().graphInput.MarkerPane, 2);
    EXPECT_FALSE(Ch(1).Active);
    EXPECT_TRUE(Ch(2).Active);
    EXPECT_EQ(S().display.ActiveChannel, 2);
    // ActChSel is zero-based, so channel 2 is 1.
    EXPECT_EQ(S().windows.DisplayPara.ActChSel, 1);
    EXPECT_TRUE(G().PaneAxes[1].Readout);
    EXPECT_FALSE(G().PaneAxes[0].Readout);
    const EnhanceParaState& e = S().windows.EnhancePara;
    EXPECT_EQ(e.ListRefPlaneInput, 1);
    EXPECT_EQ(e.TimeInput, "6"); // 12 mm in a dielectric of 4
    EXPECT_DOUBLE_EQ(S().refPlanes.RefPlaneDistance, 0.012);
    EXPECT_DOUBLE_EQ(S().refPlanes.RefPlaneDelay, 40e-12);
    EXPECT_EQ(e.Label4, "Ch 2, measuring S21");
    EXPECT_EQ(S().windows.MarkersSet.Label2, "Ch 2, measuring S21");
}

TEST_F(InteractionTest, NearestPointOnARectangularPane) {
    // The cases show rounding half to even: 105 is point 1.5 and gives 2, 115 is point 2.5 and
    // also gives 2, and 125 is point 3.5 and gives 4. Positions off the pane are not held to the
    // range: 40 gives 1 - 6 = -5, and 700 gives 61.
    SetRectPane(2, 51); // 100 to 600, 51 points: 10 pixels per point
    struct Case {
        int x, point;
    } cases[] = {{100, 1}, {104, 1}, {105, 2}, {115, 2}, {125, 4}, {600, 51}, {40, -5}, {700, 61}};
    for (const Case& c : cases)
        EXPECT_EQ(NearestPoint(S(), c.x, 0, 2, 0), c.point) << c.x;
    // A single point has nowhere else to go.
    G().PaneAxes[2].Points = 1;
    EXPECT_EQ(NearestPoint(S(), 400, 0, 2, 0), 1);
}

TEST_F(InteractionTest, NearestPointOnAChartSearchesAWindowAroundTheMarker) {
    // numPoints and markerPoint set up the search; low and high are the first and last points it
    // may return. The rows' half-widths are NumPoints / 20 in whole numbers (10 and 50), except
    // that 101 points would give 5, and the table widens that to 20. For 201 points with the
    // marker at 25, the ±10 window would begin at 15, and the row expects 1 instead.
    struct Case {
        int numPoints, markerPoint, low, high;
    } cases[] = {
        {101, 50, 30, 70},     // 5 is below 10: +-20
        {201, 100, 90, 110},   // +-10
        {1001, 500, 450, 550}, // +-50
        {201, 25, 1, 35},      // below 20 the window starts at point 1
        {11, 5, 1, 11},        // never past the last point
    };
    // Pane 3 becomes a chart, where the search uses each point's x and y pixels.
    SetChartPane(3, true);
    for (const Case& c : cases) {
        S().sweepPlan.NumPoints = c.numPoints;
        // Every point, including 30 past the last, is put far from the mouse at (1000 + p, 1000),
        // so only the points set next can be nearest.
        for (int p = 1; p <= c.numPoints + 30 && p < kTracePoints; ++p) {
            G().TracePixel(3, 0, p, 0) = 1000 + p;
            G().TracePixel(3, 0, p, 1) = 1000;
        }
        PlaceMarker(3, 0, kMarkerNormal, c.markerPoint);
        // Every point is far from the mouse except two just inside and just
        // outside the window, equally near.
        auto put = [&](int p) {
            if (p < 1 || p >= kTracePoints) return;
            G().TracePixel(3, 0, p, 0) = 10;
            G().TracePixel(3, 0, p, 1) = 10;
        };
        // The points just outside the window are as near as they can be, so a result of high
        // proves they were left out.
        put(c.low - 1);
        put(c.high + 1);
        put(c.high);
        EXPECT_EQ(NearestPoint(S(), 10, 10, 3, 0), c.high) << c.numPoints << " " << c.markerPoint;
        // low then ties with high, and the lower point must win.
        put(c.low);
        EXPECT_EQ(NearestPoint(S(), 10, 10, 3, 0), c.low) << "the lowest wins a tie";
    }
}

// ---- Reference arrow, scale and reference labels ---------------------------------------

TEST_F(InteractionTest, ReferenceArrowMovesByWholeDivisionsWithinTheGrid) {
    // The grid has 12 divisions, and the largest position these moves reach is 11.
    DisplayRecord& r = Ch(1);
    ASSERT_EQ(G().VertDivisions, 12);
    const int h = r.DivisionHeight;
    // r.RefArrowY is read again on each move and follows the redrawn arrow, so every offset is
    // measured from where the arrow is now: the final move of -4 h starts from position 11 and
    // gives 7.
    GraphMouseDown(S(), dialogs, r.RefArrowX, r.RefArrowY);
    ASSERT_EQ(S().graphInput.RefArrowPane, 1);
    // Half a division moves nothing; the position changes only in whole divisions.
    GraphMouseMove(S(), dialogs, r.RefArrowX, r.RefArrowY + h / 2);
    EXPECT_EQ(r.RefPos, 1); // less than a division: nothing
    GraphMouseMove(S(), dialogs, r.RefArrowX, r.RefArrowY + 2 * h);
    EXPECT_EQ(r.RefPos, 3);
    // 3 + 50 is held at 11, the last line.
    GraphMouseMove(S(), dialogs, r.RefArrowX, r.RefArrowY + 50 * h);
    EXPECT_EQ(r.RefPos, 11); // the last line
    // 11 - 20 would leave the grid, so the position stays where it is rather than going to the
    // top.
    GraphMouseMove(S(), dialogs, r.RefArrowX, r.RefArrowY - 20 * h);
    EXPECT_EQ(r.RefPos, 11); // more divisions up than there are: stays
    GraphMouseMove(S(), dialogs, r.RefArrowX, r.RefArrowY - 4 * h);
    EXPECT_EQ(r.RefPos, 7);
}

TEST_F(InteractionTest, ScaleLabelStepsWithMouseTravel) {
    // Each row starts from a scale, moves in one direction, and lists the scale after each further
    // move of ceil(0.2 x division height) pixels. The rows show that the step depends on the
    // value: from 10 it goes by 1 up to 20 and then by 5, from 0.15 it goes by 0.02 and then by
    // 0.1, and 0.01 and 100 are where it stops.
    struct Case {
        double start;
        int direction; // -1 up, +1 down
        std::vector<double> steps;
    } cases[] = {
        {10, -1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 30}},
        {0.15, -1, {0.17, 0.19, 0.21, 0.31, 0.41}},
        {0.02, +1, {0.01, 0.01}},
        {97, -1, {100, 100}},
        {2.5, +1, {2, 1.5, 1.4}},
    };
    for (const Case& c : cases) {
        DisplayRecord& r = Ch(1);
        r.Scale = c.start;
        Redraw();
        GraphMouseDown(S(), dialogs, r.ScaleHitX, r.ScaleHitY);
        ASSERT_EQ(S().graphInput.ScaleLabelPane, 1);
        const int h = r.DivisionHeight;
        // y is kept here rather than read from the record, since the label moves as the scale is
        // redrawn.
        int y = r.ScaleHitY;
        // A tenth of a division, h / 10 pixels, is less than one step.
        GraphMouseMove(S(), dialogs, r.ScaleHitX, y + c.direction * (h / 10));
        EXPECT_EQ(r.Scale, c.start) << "a tenth of a division is not a step";
        for (double expected : c.steps) {
            y += c.direction * static_cast<int>(std::ceil(0.2 * h));
            GraphMouseMove(S(), dialogs, r.ScaleHitX, y);
            EXPECT_DOUBLE_EQ(r.Scale, expected) << "from " << c.start;
        }
        GraphMouseUp(S(), dialogs);
    }
}

// The reference starts at 95 with 10 dB per division. One step up would give 105 and is held at
// 100; 25 steps down would reach -150 and are held at -100.
TEST_F(InteractionTest, ReferenceLabelStepsByOneDivisionWithinPlusMinus100) {
    DisplayRecord& r = Ch(1);
    r.RefValue = 95;
    Redraw();
    GraphMouseDown(S(), dialogs, r.RefHitX, r.RefHitY);
    ASSERT_EQ(S().graphInput.RefLabelPane, 1);
    const int step = static_cast<int>(std::ceil(0.2 * r.DivisionHeight));
    int y = r.RefHitY;
    GraphMouseMove(S(), dialogs, r.RefHitX, y -= step);
    EXPECT_EQ(r.RefValue, 100);
    for (int i = 0; i < 25; ++i)
        GraphMouseMove(S(), dialogs, r.RefHitX, y += step);
    EXPECT_EQ(r.RefValue, -100);
}

// A polar pane has a division height of 0, yet a few pixels of travel still change nothing; 40
// pixels give one step, from 0.2 to 0.3.
TEST_F(InteractionTest, PolarScaleNeedsMouseTravelToo) {
    DisplayRecord& r = Ch(1);
    r.Format = "Polar linear";
    r.Units = "U";
    r.Scale = 0.2;
    r.DivisionHeight = 0; // a polar pane has no axis of its own
    Redraw();
    GraphMouseDown(S(), dialogs, r.ScaleHitX, r.ScaleHitY);
    ASSERT_EQ(S().graphInput.ScaleLabelPane, 1);
    for (int dy = 1; dy <= 5; ++dy)
        GraphMouseMove(S(), dialogs, r.ScaleHitX, r.ScaleHitY - dy);
    EXPECT_DOUBLE_EQ(r.Scale, 0.2);
    GraphMouseMove(S(), dialogs, r.ScaleHitX, r.ScaleHitY - 40);
    EXPECT_DOUBLE_EQ(r.Scale, 0.3);
}

// ---- Typing a value in place --------------------------------------------------------

TEST_F(InteractionTest, InPlaceEditKeys) {
    // text is the label as shown, keys run before the closing Enter, and result is the edited
    // number. The caret starts on the first character, and typing overwrites: '5' on "10.0" gives
    // "50.0", and Left there stays put. Four Rights put the caret on the blank after the number,
    // where typing appends. At the first character, Delete removes the '1' and gives "0.0", while
    // Backspace does nothing. After typing '7', Backspace removes the 7. A seven-character number
    // is cut to six.
    struct Case {
        const char* text;
        std::vector<std::function<void()>> keys;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"10.0 dB/DIV", {}, "10.0"},
        {"-20.0 dB", {}, "-20.0"},
        {"10.0 dB/DIV", {Type('5')}, "50.0"},
        {"10.0 dB/DIV", {Type('2'), Type('5')}, "25.0"},
        // Typing at the blank before the unit extends the number.
        {"10.0 dB/DIV",
         {Key(kKeyRight), Key(kKeyRight), Key(kKeyRight), Key(kKeyRight), Type('5')},
         "10.05"},
        {"10.0 dB/DIV", {Key(kKeyLeft), Key(kKeyLeft), Type('3')}, "30.0"},
        {"10.0 dB/DIV", {Key(kKeyDelete)}, "0.0"},
        {"10.0 dB/DIV", {Type('7'), Ascii(kKeyBackspace)}, "0.0"},
        {"10.0 dB/DIV", {Ascii(kKeyBackspace)}, "10.0"},
        {"1.0 U", {Key(kKeyRight), Key(kKeyRight), Key(kKeyRight), Key(kKeyDelete)}, "1.0"},
        {"0.0 dB", {Type('1'), Type('5'), Type('0')}, "150"},
        {"1234567 x", {}, "123456"},
    };
    for (const Case& c : cases) {
        BeginInPlaceEdit(S(), 1, c.text, "Sensitivity");
        EXPECT_TRUE(S().graphInput.Edit.Open);
        std::vector<std::function<void()>> keys = c.keys;
        // Enter closes the edit and clears the sweep's text-entry state.
        keys.push_back(Enter());
        Keys(keys);
        EXPECT_EQ(S().graphInput.Edit.Typed, c.result) << c.text;
        EXPECT_FALSE(S().graphInput.Edit.Open);
        EXPECT_FALSE(S().sweepControl.TextEntryActive);
    }
}

TEST_F(InteractionTest, InPlaceEditShowsABlinkingCaretAtTheLabel) {
    // The edit starts a 300 ms caret timer. While the blink is on, the character at the caret is
    // drawn as '_', so "-20.0 dB" shows as "_20.0 dB".
    DisplayRecord& r = Ch(1);
    canvas.texts.clear();
    BeginInPlaceEdit(S(), 1, "-20.0 dB", "Reference");
    EXPECT_EQ(host.intervals[TimerId::Timer5], 300);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer5));
    // After one Right the caret is on the '2', and '9' replaces it. "-90.0 dB" is drawn at the
    // reference label's place in the text colour, over a fill in the background colour that erases
    // the old text.
    Keys({[this] { S().form1.CursorBlink = 1; }, Key(kKeyRight),
          [this] { S().form1.CursorBlink = 0; }, Type('9')});
    EXPECT_NE(canvas.Find("_20.0 dB"), nullptr);
    const auto* shown = canvas.Find("-90.0 dB");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->x, r.RefLabelX);
    EXPECT_EQ(shown->y, r.RefLabelY);
    EXPECT_EQ(shown->colour, S().colourScheme.ColText);
    EXPECT_FALSE(canvas.fills.empty()); // the previous text is erased
    EXPECT_EQ(canvas.fills.back().colour, S().colourScheme.ColGraphBack);
    // Enter applies -90 to the reference and stops the timer.
    Keys({Enter()});
    EXPECT_EQ(r.RefValue, -90);
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer5));
}

TEST_F(InteractionTest, TheEditWaitsForKeysWithoutHoldingUpTheGraph) {
    DisplayRecord& r = Ch(1);
    // The right click starts the edit and returns at once, leaving it open with the text-entry
    // flag set, so the caller's loop keeps running.
    EditScaleOrReference(S(), r.ScaleHitX, r.ScaleHitY);
    // Back at once, the edit open: the sweep loop that called for events goes on.
    ASSERT_TRUE(S().graphInput.Edit.Open);
    EXPECT_TRUE(S().sweepControl.TextEntryActive);
    Keys({Type('3')});
    // A sweep's redraw wipes the typed text; the next caret tick shows it again.
    RefreshTraces(S());
    canvas.texts.clear();
    InPlaceEditStep(S());
    EXPECT_NE(canvas.Find("30.0 dB/DIV"), nullptr);
    EXPECT_EQ(r.Scale, 10); // nothing applied until the edit ends
    Keys({Enter()});
    EXPECT_EQ(r.Scale, 30);
}

TEST_F(InteractionTest, AClickEndsTheEditWithWhatWasTyped) {
    BeginInPlaceEdit(S(), 1, "10.0 dB/DIV", "Sensitivity");
    Keys({Type('4')});
    // A mouse press anywhere ends the edit and applies what was typed: '4' over "10.0" gives 40.
    GraphMouseDown(S(), dialogs, 0, 0);
    EXPECT_EQ(S().graphInput.Edit.Typed, "40.0");
    EXPECT_EQ(Ch(1).Scale, 40);
    // A right click elsewhere (the marker box's test) ends it too.
    BeginInPlaceEdit(S(), 1, "40.0 dB/DIV", "Sensitivity");
    Keys({Type('2')});
    // A right click on nothing returns 0 but still ends the edit, applying 20.
    EXPECT_EQ(MarkerBoxClick(S(), dialogs, 0, 0), 0);
    EXPECT_FALSE(S().graphInput.Edit.Open);
    EXPECT_EQ(Ch(1).Scale, 20);
}

TEST_F(InteractionTest, RightClickEditsScaleAndReference) {
    DisplayRecord& r = Ch(1);
    // Coordinates 0.4 pixels off the hit point still hit the label. '2' then Enter sets 20 and
    // redraws the label text.
    EditScaleOrReference(S(), r.ScaleHitX + 0.4f, r.ScaleHitY - 0.4f);
    Keys({Type('2'), Enter()});
    EXPECT_EQ(r.Scale, 20);
    EXPECT_EQ(r.ScaleLabelText, "20.0 dB/DIV"); // redrawn

    // A negative or zero scale cannot be drawn: 0.001 per division.
    for (char first : {'-', '0'}) {
        r.Scale = 10;
        Redraw();
        EditScaleOrReference(S(), r.ScaleHitX, r.ScaleHitY);
        Keys({Type(first), Enter()});
        EXPECT_EQ(r.Scale, 0.001) << first;
    }

    // A typed reference has no limit.
    EditScaleOrReference(S(), r.RefHitX, r.RefHitY);
    Keys({Type('1'), Type('5'), Type('0'), Enter()});
    EXPECT_EQ(r.RefValue, 150);

    // Not on a Smith chart.
    r.Format = "Smith";
    Redraw();
    r.ScaleHitX = 500;
    r.ScaleHitY = 20;
    EditScaleOrReference(S(), 500, 20);
    EXPECT_FALSE(S().graphInput.Edit.Open);
    EXPECT_FALSE(S().sweepControl.TextEntryActive);
}

TEST_F(InteractionTest, ActiveChannelLabels) {
    // Both windows' labels follow the active channel and its parameter.
    S().display.ActiveChannel = 3;
    Ch(3).Parameter = "S12";
    UpdateActiveChannelLabels(S());
    EXPECT_EQ(S().windows.EnhancePara.Label4, "Ch 3, measuring S12");
    EXPECT_EQ(S().windows.MarkersSet.Label2, "Ch 3, measuring S12");
}

// ---- Marker adjustment ---------------------------------------------------------------------

TEST_F(InteractionTest, RightClickOnAMarkerNumberFillsAndOpensTheWindow) {
    // Markers 3 and 4 are switched on. Then marker 4 is made a fixed delta marker and marker 1 is
    // put on the memory trace, so the window shows each state.
    S().markers.MarkerSettings[2] = {true, true, false, 61};
    S().markers.MarkerSettings[3] = {true, true, false, 81};
    Redraw(false);
    G().Markers[0][3].Mode = kMarkerDeltaFixed;
    G().Markers[0][0].Trace = kSlotMemory;
    const MarkerRec m = Mk(0, 1);
    // 9.5 pixels right of the marker and 9.5 above the label line is on marker 2's number. The
    // click returns 1, binds the window to pane 1 and shows it once.
    EXPECT_EQ(MarkerBoxClick(S(), dialogs, m.X + 9.5f, m.LabelY - 9.5f), 1);
    EXPECT_EQ(S().graphInput.ClickedMarker, 2);
    EXPECT_EQ(S().graphInput.AdjMarkersPane, 1);
    EXPECT_EQ(dialogs.adjShows, 1);
    const AdjMarkersState& w = S().windows.AdjMarkers;
    // MkVal is indexed by marker number from 1. With point p at p MHz, marker 1 at point 21 shows
    // "21.00000". Marker 5 is off, so its box is empty and disabled.
    EXPECT_EQ(w.MkVal[1], "21.00000");
    EXPECT_EQ(w.MkVal[2], "51.00000");
    EXPECT_EQ(w.MkVal[3], "61.00000");
    EXPECT_EQ(w.MkVal[5], "");
    EXPECT_FALSE(w.MkValEnabled[5]);
    EXPECT_FALSE(w.MkTraceEnabled[5]);
    EXPECT_TRUE(w.MkValEnabled[2]);
    // Marker 2, a normal marker, has its button disabled, while marker 3's is enabled; marker 4,
    // already fixed, offers "UnFix".
    EXPECT_FALSE(w.FixMkEnabled[2]);
    EXPECT_TRUE(w.FixMkEnabled[3]);
    EXPECT_EQ(w.FixMkCaption[3], "Fix");
    EXPECT_EQ(w.FixMkCaption[4], "UnFix");
    EXPECT_EQ(w.MkTraceCaption[1], "Memory");
    EXPECT_EQ(w.MkTraceCaption[2], "Data");

    // Open already: the fields follow the click, the pane stays bound.
    S().graphInput.AdjMarkersPane = 3;
    EXPECT_EQ(MarkerBoxClick(S(), dialogs, m.X, m.LabelY), 1);
    EXPECT_EQ(S().graphInput.AdjMarkersPane, 3);
    EXPECT_EQ(dialogs.adjShows, 1);
    // Not on a number: nothing.
    EXPECT_EQ(MarkerBoxClick(S(), dialogs, m.X + 10, m.LabelY), 0);
}

TEST_F(InteractionTest, RightClickOpensNothingWithoutTheBoxOrOnAnotherChannel) {
    // Without the marker table a click opens nothing, yet it still clears the text-entry flag.
    S().sweepControl.TextEntryActive = true;
    S().markers.ShowMarkerTable = false;
    Redraw(false);
    G().Markers[0][0].Mode = kMarkerNormal; // even with a marker there
    EXPECT_EQ(MarkerBoxClick(S(), dialogs, Mk(0, 0).X, Mk(0, 0).LabelY), 0);
    EXPECT_FALSE(S().sweepControl.TextEntryActive);

    S().markers.ShowMarkerTable = true;
    // In the two-pane layout, a marker of a channel other than the active one opens no window.
    S().display.DisplayLayout = "one-two";
    Redraw(false);
    const MarkerRec m = Mk(1, 0);
    EXPECT_EQ(MarkerBoxClick(S(), dialogs, m.X, m.LabelY), 0);
    EXPECT_EQ(dialogs.adjShows, 0);
}

TEST_F(InteractionTest, EitherFixButtonTogglesEveryDeltaMarker) {
    // Markers 3 and 5 are delta markers in panes 1 and 3. One click fixes every delta marker in
    // every pane, leaves the normal markers alone, sets those captions to "UnFix" and redraws; a
    // second click frees them again.
    for (int p : {0, 2}) {
        PlaceMarker(p, 2, kMarkerDelta, 30);
        PlaceMarker(p, 4, kMarkerDelta, 40);
    }
    const int clears = canvas.clsCount;
    AdjMarkers_FixClick(S());
    for (int p : {0, 2})
        for (int m : {2, 4})
            EXPECT_EQ(Mk(p, m).Mode, kMarkerDeltaFixed);
    EXPECT_EQ(Mk(0, 0).Mode, kMarkerNormal);
    EXPECT_EQ(S().windows.AdjMarkers.FixMkCaption[3], "UnFix");
    EXPECT_EQ(S().windows.AdjMarkers.FixMkCaption[5], "UnFix");
    EXPECT_GT(canvas.clsCount, clears);
    AdjMarkers_FixClick(S());
    EXPECT_EQ(Mk(2, 4).Mode, kMarkerDelta);
    EXPECT_EQ(S().windows.AdjMarkers.FixMkCaption[5], "Fix");
}

TEST_F(InteractionTest, ApplyFreqMovesMarkersToTypedFrequencies) {
    // The window's pane runs from 1 MHz in 1 MHz steps over 2001 points, so a value typed in MHz
    // lands on the point with the same number.
    PaneAxis& a = G().PaneAxes[0];
    a.FreqStart = 1e6;
    a.FreqStep = 1e6;
    a.Points = 2001;
    S().graphInput.AdjMarkersPane = 1;
    for (int p = 0; p < 4; ++p)
        for (int m = 0; m < 6; ++m)
            PlaceMarker(p, m, kMarkerNormal, 7);
    // Marker 5 is fixed in the second pane, and marker 6 is off in the third.
    G().Markers[1][4].Mode = kMarkerDeltaFixed;
    G().Markers[2][5].Mode = kMarkerOff;
    AdjMarkersState& w = S().windows.AdjMarkers;
    // The boxes are indexed from 1: marker 1 gets "", marker 2 "0", marker 3 "1000", marker 4
    // "5000", marker 5 "10" and marker 6 "abc".
    w.MkVal = {"", "", "0", "1000", "5000", "10", "abc", "", ""};
    AdjMarkers_ApplyFreqClick(S());
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(Mk(p, 0).Point, 7);               // empty
        EXPECT_EQ(Mk(p, 1).Point, 7);               // 0
        EXPECT_EQ(Mk(p, 2).Point, 1000);            // 1000 MHz
        EXPECT_EQ(Mk(p, 3).Point, 2001);            // beyond the stop
        EXPECT_EQ(Mk(p, 4).Point, p == 1 ? 7 : 10); // a fixed marker stays
        EXPECT_EQ(Mk(p, 5).Point, 7);               // not a number
    }
    EXPECT_EQ(S().markers.MarkerSettings[2].Point, 1000);
    // The boxes show where the window's pane's markers went; a box whose
    // text moved nothing keeps it.
    const std::array<std::string, 9> shown = {
        "", "", "0", "1000.00000", "2001.00000", "10.00000", "abc", "", ""};
    // The boxes are rewritten from pane 1's markers, with five decimals. "0", "abc" and the empty
    // boxes moved nothing and keep their text.
    EXPECT_EQ(w.MkVal, shown);
    PaneAxis& b = G().PaneAxes[1];
    b.FreqStart = a.FreqStart;
    b.FreqStep = a.FreqStep;
    b.Points = a.Points;
    S().graphInput.AdjMarkersPane = 2; // fixed there: its box shows where it stayed
    // 1500.4 MHz moves marker 5 to the nearest point, 1500, in the panes where it is not fixed.
    w.MkVal[5] = "1500.4";
    // 0.2 MHz lies below the first point, so marker 3 goes to point 1.
    w.MkVal[3] = "0.2"; // below the start: the first point
    AdjMarkers_ApplyFreqClick(S());
    EXPECT_EQ(w.MkVal[5], "7.00000");
    EXPECT_EQ(Mk(0, 4).Point, 1500);
    EXPECT_EQ(w.MkVal[3], "1.00000");
    // Marker 3 is put back at 1000 through pane 1 before the next case.
    S().graphInput.AdjMarkersPane = 1;
    w.MkVal[3] = "1000";
    AdjMarkers_ApplyFreqClick(S());

    // Every point at one frequency: the markers stay, and the box shows it.
    a.FreqStep = 0;
    w.MkVal[3] = "500";
    AdjMarkers_ApplyFreqClick(S());
    EXPECT_EQ(Mk(0, 2).Point, 1000);
    EXPECT_EQ(w.MkVal[3], "1.00000");
    // Closed: bound to no pane.
    AdjMarkers_CloseClick(S(), dialogs);
    EXPECT_EQ(S().graphInput.AdjMarkersPane, 0);
    a.FreqStep = 1e6;
    AdjMarkers_ApplyFreqClick(S());
    EXPECT_EQ(Mk(0, 2).Point, 1000);
}

TEST_F(InteractionTest, TraceButtonSwitchesOnlyWithAMemoryTraceShown) {
    // The window is bound to pane 2, so the button acts on that pane's marker 3, Mk(1, 2).
    S().graphInput.AdjMarkersPane = 2;
    AdjMarkersState& w = S().windows.AdjMarkers;
    // In the default display mode, and in "Data+" without a valid memory trace on the channel, the
    // button leaves the marker on data.
    AdjMarkers_TraceClick(S(), 3);
    EXPECT_EQ(Mk(1, 2).Trace, kSlotData); // "Data" mode
    S().display.DisplayMode = "Data+";
    AdjMarkers_TraceClick(S(), 3);
    EXPECT_EQ(Mk(1, 2).Trace, kSlotData); // no memory trace
    // With channel 2's memory valid, each click switches between memory and data and updates the
    // caption.
    Ch(2).MemValid = true;
    AdjMarkers_TraceClick(S(), 3);
    EXPECT_EQ(Mk(1, 2).Trace, kSlotMemory);
    EXPECT_EQ(w.MkTraceCaption[3], "Memory");
    EXPECT_EQ(Mk(0, 2).Trace, kSlotData); // only the window's pane
    AdjMarkers_TraceClick(S(), 3);
    EXPECT_EQ(Mk(1, 2).Trace, kSlotData);
    EXPECT_EQ(w.MkTraceCaption[3], "Data");

    AdjMarkers_TraceClick(S(), 3);
    // ResetMarkerTraces puts the marker back on data and sets every caption, 1 to 8, to "Data".
    ResetMarkerTraces(S());
    EXPECT_EQ(Mk(1, 2).Trace, kSlotData);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(w.MkTraceCaption[n], "Data");
}

} // namespace
} // namespace vesk::test
