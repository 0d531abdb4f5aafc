/*
 * Tests for the marker settings window. Each test builds the window fields from the marker
 * settings with MarkersSetLoad, drives the window's click handlers and its position text, then
 * calls ApplyMarkers or FindMarker and checks the marker settings, the window fields and the
 * graph's own marker copy together. ApplyMarkers turns the typed position into a plan point and
 * writes it back in display units. FindMarker places markers on a trace and mirrors them into the
 * window.
 */
#include "setup/MarkersSet.h"

#include "SetupTestSupport.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/GraphState.h"
#include "session/WindowStates.h"

namespace vesk {
namespace {

class MarkersSetTest : public test::SetupFixture {
protected:
    // The marker table is switched on before the first load, so every test starts from a shown
    // table.
    void SetUp() override {
        SetupFixture::SetUp();
        s->markers.ShowMarkerTable = true;
        MarkersSetLoad(*s);
    }
    MarkersSetState& W() { return s->windows.MarkersSet; }
    const Marker& M(int m) { return s->markers.MarkerSettings[std::size_t(m - 1)]; }
};

// The typed text goes to the nearest plan point. With 101 points from 0.3 to 6000 MHz the step is
// 59.997 MHz, so point 2 is 60.297 MHz and the midpoint is 30.2985 MHz: "30.2" stays on point 1
// and "30.3" moves to point 2. Values outside the plan, and text that is not a number, clamp to an
// end.
TEST_F(MarkersSetTest, EntryToPoint) {
    struct Case {
        int points;
        double start, stop;
        bool time;
        const char* typed;
        int point;
        const char* shown;
    };
    const Case cases[] = {
        {101, 300e3, 6e9, false, "0.3", 1, "0.3000"},
        {101, 300e3, 6e9, false, "30.2", 1, "0.3000"},
        {101, 300e3, 6e9, false, "30.3", 2, "60.2970"},
        {101, 300e3, 6e9, false, "-500", 1, "0.3000"},
        {101, 300e3, 6e9, false, "words", 1, "0.3000"},
        {101, 300e3, 6e9, false, "9e9", 101, "6000.0000"},
        // The typed position is capped at point 9001 whatever the plan.
        {10001, 300e3, 6e9, false, "6000", 9001, "5400.0300"},
        {1024, 1e6, 1024e6, true, "-5", 1, "-5.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Resets the state and the host counters for each case, so the redraw count checked below
        // is one per case.
        SetUp();
        s->sweepPlan.NumPoints = c.points;
        s->sweepPlan.StartFreq = c.start;
        s->sweepPlan.StopFreq = c.stop;
        // Derived so the plan is consistent. With 10001 points the step is 599.97 kHz, and the cap
        // at point 9001 gives 0.3 + 9000 × 0.59997 = 5400.03 MHz.
        s->sweepPlan.StepFreq = (c.stop - c.start) / (c.points - 1);
        if (c.time) {
            s->display.Channel[1].Format = "TD";
            s->timeDomain.TdStart = -5;
            s->timeDomain.TdStep = 0.05;
        }
        // Loaded again after the plan and format change, so the unit option follows them: 14 when
        // channel 1 shows the time domain, 13 otherwise.
        MarkersSetLoad(*s);
        EXPECT_EQ(W().UnitOption, c.time ? 14 : 13);
        W().Text1 = c.typed;
        ApplyMarkers(*s);
        EXPECT_EQ(M(1).Point, c.point);
        EXPECT_TRUE(M(1).Reference);
        EXPECT_TRUE(M(1).Enabled);
        EXPECT_EQ(W().Text1, c.shown);
        // The graph placed the marker where the settings say.
        EXPECT_EQ(s->graph.Markers[0][0].Point, c.point);
        EXPECT_EQ(host.markerRedrawCount, 1);
    }
    // Apply again in time mode leaves the marker where it is.
    ApplyMarkers(*s);
    EXPECT_EQ(M(1).Point, 1);
}

// A tick in a Ref box clears the other Ref boxes, and the active marker's own Ref box is disabled.
// On apply, the active marker becomes the reference, and markers without a ticked display box stay
// disabled.
TEST_F(MarkersSetTest, RefBoxesAndActiveMarker) {
    MarkerRefBox_Click(*s, 2, 1);
    MarkerRefBox_Click(*s, 5, 1);
    EXPECT_EQ(W().RefBox[2], 0);
    EXPECT_EQ(W().RefBox[5], 1);

    MarkerOption_Click(*s, 5);
    EXPECT_FALSE(W().RefBoxEnabled[5]);
    EXPECT_TRUE(W().RefBoxEnabled[1]);
    MarkerDisplayBox_Click(*s, 3, 1);
    W().Text1 = "1000";
    ApplyMarkers(*s);
    EXPECT_TRUE(M(5).Reference);
    EXPECT_FALSE(M(5).Delta); // the active marker's Ref box is cleared
    EXPECT_EQ(W().RefBox[5], 0);
    EXPECT_TRUE(M(5).Enabled);
    EXPECT_TRUE(M(3).Enabled);
    EXPECT_FALSE(M(2).Enabled);

    // Display option 2 hides the marker table, and the apply that follows disables all eight
    // markers.
    MarkerDisplayOption_Click(*s, 2);
    ApplyMarkers(*s);
    EXPECT_FALSE(s->markers.ShowMarkerTable);
    for (int m = 1; m <= 8; ++m)
        EXPECT_FALSE(M(m).Enabled) << m;
}

// Boxes 9 and 10 belong to one group and clear each other. Box 11 belongs to another group and
// stays ticked alongside 10.
TEST_F(MarkersSetTest, BandBoxesExcludeEachOtherAndAreRememberedAcrossClose) {
    MarkerBandBox_Click(*s, 9, 1);
    MarkerBandBox_Click(*s, 10, 1);
    EXPECT_EQ(W().Check.at(9), 0);
    EXPECT_TRUE(W().PeakBand6);
    EXPECT_FALSE(W().PeakBand3);
    MarkerBandBox_Click(*s, 11, 1);

    // Close discards the window; building it again brings the boxes back.
    CloseMarkersSet(*s, false);
    MarkersSetLoad(*s);
    EXPECT_EQ(W().Check.at(10), 1);
    EXPECT_EQ(W().Check.at(11), 1);

    // A refresh of the window that exists clears them, and their memory.
    MarkersSetLoad(*s);
    EXPECT_EQ(W().Check.at(10), 0);
    EXPECT_FALSE(W().PeakBand6);
}

// Marker 3, held at index 2, becomes the active option, so the position text is that of its point
// 40. Marker 6 gets its Ref box, and display box 7 is cleared because marker 7's settings do not
// enable it.
TEST_F(MarkersSetTest, LoadFollowsTheMarkerSettings) {
    s->markers.MarkerSettings[2] = {true, false, true, 40};
    s->markers.MarkerSettings[5] = {true, true, false, 20};
    W().DisplayBox[7] = 1; // a marker a file switched off
    RedrawGraphs(*s, false);
    MarkersSetLoad(*s);
    EXPECT_EQ(W().ActiveOption, 3);
    EXPECT_EQ(W().DisplayBox[3], 1);
    EXPECT_EQ(W().RefBox[6], 1);
    EXPECT_EQ(W().DisplayBox[7], 0);
    EXPECT_EQ(W().DisplayOption, 1);
    EXPECT_EQ(W().Text1, MarkerPositionText(*s, 40, false));
}

// The trace falls 1 dB per point, so the 3 dB band edges lie 3 points either side of the peak at
// 51, at points 48 and 54. Marker 3 ends up active and shown in the text box.
TEST_F(MarkersSetTest, PeakSearchWithBandPlacesThreeMarkersAndTheControls) {
    s->display.Channel[1].Format = "LogMag";
    // A peak of 0 dB at point 51 falling 1 dB per point.
    for (int p = 1; p <= 101; ++p)
        s->traces.DisplayData(1, p, 1) = -std::abs(p - 51);
    MarkerBandBox_Click(*s, 9, 1);
    const MarkerSearchResult r = FindMarker(*s, SearchKind::Peak);
    ASSERT_TRUE(r.placed);
    EXPECT_EQ(M(1).Point, 51);
    EXPECT_EQ(M(2).Point, 48);
    EXPECT_EQ(M(3).Point, 54);
    EXPECT_TRUE(M(2).Delta);
    EXPECT_TRUE(M(3).Reference);
    EXPECT_EQ(W().ActiveOption, 3);
    EXPECT_EQ(W().RefBox[2], 1);
    EXPECT_EQ(W().DisplayOption, 1);
    EXPECT_EQ(W().Text1, MarkerPositionText(*s, 54, false));
    EXPECT_EQ(s->graph.Markers[0][2].Point, 54);

    // A format without a band clears the band boxes of the search's frame.
    s->display.Channel[1].Format = "Phase";
    // Box 11 belongs to the minimum search's group, so only that group is cleared. Box 9, from the
    // peak group, stays ticked.
    MarkerBandBox_Click(*s, 11, 1);
    FindMarker(*s, SearchKind::Minimum);
    EXPECT_EQ(W().Check.at(11), 0);
    EXPECT_FALSE(W().MinBand3);
    EXPECT_EQ(W().Check.at(9), 1);
}

} // namespace
} // namespace vesk
