/*
 * Checks the graph's trace store: per-pane axis settings, point writes that keep each point's two
 * values and its two pixel coordinates, and the rescale, hide and draw calls that decide what
 * reaches the recording canvas. Writes alone never draw and never mark a trace valid; RescaleTrace
 * sets its point count, marks it valid and draws it, while HideTrace only clears the valid flag
 * and keeps the data. The expected pixels follow the pane SetRectPane prepares: point p lands at x
 * = 100 + 5 × (p - 1) and a value v at y = 300 - 4 × (v - reference) with the default scale, both
 * worked out in the cases below.
 */
#include "GraphTestSupport.h"
#include "graph/ColourScheme.h"
#include "graph/GraphState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

namespace vesk::test {
namespace {

using TraceStoreTest = GraphTest;

TEST_F(TraceStoreTest, PaneAxisKeepsTheOtherXAxisPair) {
    // Only the pair the call addresses changes: after the third call writes 3e6 to the frequency
    // pair, the time pair still holds -5 and 0.25 from the second, while units follow the latest
    // call.
    SetPaneAxis(G(), 2, true, true, 1e6, 2e6, -3, 0.5, 4, 201, "deg", false, false, false);
    SetPaneAxis(G(), 2, false, true, -5, 0.25, -3, 0.5, 4, 201, "U", false, true, false);
    const PaneAxis& a = G().PaneAxes[2];
    EXPECT_TRUE(a.TimeAxis);
    EXPECT_EQ(a.FreqStart, 1e6);
    EXPECT_EQ(a.FreqStep, 2e6);
    EXPECT_FLOAT_EQ(a.TimeStart, -5);
    EXPECT_FLOAT_EQ(a.TimeStep, 0.25f);
    SetPaneAxis(G(), 2, false, true, 3e6, 1e6, 0, 1, 5, 101, "dB", false, false, false);
    EXPECT_EQ(a.FreqStart, 3e6);
    EXPECT_EQ(a.FreqStep, 1e6);
    EXPECT_FLOAT_EQ(a.TimeStart, -5); // time pair untouched
    EXPECT_FLOAT_EQ(a.TimeStep, 0.25f);
    EXPECT_EQ(a.Units, "dB");
}

TEST_F(TraceStoreTest, SetTracePointStoresValuesAndPixelsWithoutDrawing) {
    SetRectPane(0);
    // Point 51 gives x = 100 + 5 × 50 = 350, and -20 dB below a reference of 0 gives y = 300 + 4 ×
    // 20 = 380.
    SetTracePoint(G(), 51, 0, kSlotData, -20, 7);
    EXPECT_EQ(G().TraceValue(0, kSlotData, 51, 0), -20);
    EXPECT_EQ(G().TraceValue(0, kSlotData, 51, 1), 7); // kept, though a rectangular pane ignores it
    EXPECT_EQ(G().TracePixel(0, kSlotData, 51, 0), 350);
    EXPECT_EQ(G().TracePixel(0, kSlotData, 51, 1), 380);
    // The trace stays invalid and the canvas empty: only a rescale validates and draws.
    EXPECT_FALSE(G().TraceProps[0][kSlotData].Valid);
    EXPECT_TRUE(canvas.lines.empty());
    EXPECT_TRUE(canvas.polylines.empty());
}

// Everything the store's writes can change: each trace's values, pixels and
// pen, the last mapping and the last rescale's count, and what was drawn.
struct StoreContents {
    std::vector<double> values;
    std::vector<std::int32_t> pixels;
    std::vector<std::tuple<std::int32_t, std::int16_t, std::int16_t, std::int32_t, bool>> props;
    std::int32_t mapX, mapY;
    float pointCount;
    std::size_t lines, polylines;
    bool operator==(const StoreContents&) const = default;
};
// Walks every pane, slot, point and both planes in a fixed order, so two snapshots line up entry
// by entry.
StoreContents Contents(const GraphState& g, const RecordingCanvas& canvas) {
    StoreContents c{{},
                    {},
                    {},
                    g.MapX,
                    g.MapY,
                    g.TracePointCount,
                    canvas.lines.size(),
                    canvas.polylines.size()};
    for (int pane = 0; pane < kPanes; ++pane)
        for (int slot = 0; slot < kTraceSlots; ++slot) {
            const TraceProp& p = g.TraceProps[pane][slot];
            c.props.emplace_back(p.Points, p.PenWidth, p.PenStyle, p.PenColour, p.Valid);
            for (int point = 0; point < kTracePoints; ++point)
                for (int plane = 0; plane < 2; ++plane) {
                    c.values.push_back(g.TraceValue(pane, slot, point, plane));
                    c.pixels.push_back(g.TracePixel(pane, slot, point, plane));
                }
        }
    return c;
}

// A write with a pane, slot or point outside the store changes nothing of
// it, a drawn trace included; one at the store's last point does.
TEST_F(TraceStoreTest, OutOfRangeIndexesAreIgnored) {
    SetRectPane(0);
    // A valid, drawn trace is built first, so a stray write that cleared the flag, redrew or moved
    // a pixel would show in the snapshot.
    for (int i = 1; i <= 10; ++i)
        SetTracePoint(G(), i, 0, kSlotData, -i, 0);
    RescaleTrace(G(), 0, kSlotData, 10, true);
    const StoreContents before = Contents(G(), canvas);
    ASSERT_TRUE(G().TraceProps[0][kSlotData].Valid);

    // kTracePoints, kPanes and kTraceSlots are one past the last index, and -1 is one below the
    // first; each call goes out of range in just one dimension.
    SetTracePoint(G(), kTracePoints, 0, kSlotData, 1, 0);
    SetTracePoint(G(), -1, 0, kSlotData, 1, 0);
    SetTracePoint(G(), 5, kPanes, kSlotData, 1, 0);
    SetTracePoint(G(), 5, -1, kSlotData, 1, 0);
    SetTracePoint(G(), 5, 0, -1, 1, 0);
    SetTracePoint(G(), 5, 0, kTraceSlots, 1, 0);
    RescaleTrace(G(), -1, kSlotData, 10, true);
    RescaleTrace(G(), 0, kTraceSlots, 10, false);
    HideTrace(G(), 0, kTraceSlots);
    HideTrace(G(), kPanes, kSlotData);
    EXPECT_TRUE(Contents(G(), canvas) == before);

    // The last index in every dimension must still be written, so the bound is not one short.
    SetTracePoint(G(), kTracePoints - 1, kPanes - 1, kTraceSlots - 1, 1, 0);
    EXPECT_EQ(G().TraceValue(kPanes - 1, kTraceSlots - 1, kTracePoints - 1, 0), 1);
    EXPECT_FALSE(Contents(G(), canvas) == before);
}

TEST_F(TraceStoreTest, RescaleWithoutKeepingFlattensOnTheReferenceLine) {
    SetRectPane(0);
    G().PaneAxes[0].RefValue = -10;
    for (int i = 1; i <= 101; ++i)
        SetTracePoint(G(), i, 0, kSlotData, -i, 3);
    // Without keeping, every first-plane value becomes the reference, -10, and every point is
    // placed on the reference line at y 300, while the second-plane value 3 stays.
    RescaleTrace(G(), 0, kSlotData, 101, false);
    const TraceProp& p = G().TraceProps[0][kSlotData];
    EXPECT_TRUE(p.Valid);
    EXPECT_EQ(p.Points, 101);
    EXPECT_FLOAT_EQ(G().TracePointCount, 101);
    for (int i : {1, 50, 101}) {
        EXPECT_EQ(G().TraceValue(0, kSlotData, i, 0), -10);
        EXPECT_EQ(G().TraceValue(0, kSlotData, i, 1), 3); // second plane untouched
        EXPECT_EQ(G().TracePixel(0, kSlotData, i, 1), 300);
    }
    ASSERT_EQ(canvas.polylines.size(), 1u);
    const auto& xy = canvas.polylines[0].xy;
    // One polyline of 101 x, y pairs: xy[0] is point 1 at x 100 and xy[200] is point 101 at 100 +
    // 5 × 100 = 600.
    ASSERT_EQ(xy.size(), 2u * 101);
    EXPECT_EQ(xy[0], 100);
    EXPECT_EQ(xy[200], 600);
    EXPECT_EQ(canvas.polylines[0].colour, S().colourScheme.ColData);
}

TEST_F(TraceStoreTest, RescaleKeepingValuesRemapsToTheNewScale) {
    SetRectPane(0);
    for (int i = 1; i <= 101; ++i)
        SetTracePoint(G(), i, 0, kSlotData, -20, 0);
    EXPECT_EQ(G().TracePixel(0, kSlotData, 1, 1), 380);
    G().PaneAxes[0].PerDiv = 5; // 5 dB per division: -20 dB is four divisions down
    RescaleTrace(G(), 0, kSlotData, 101, true);
    // At 5 per division the spacing is 80 pixels per division, so -20 moves from 300 + 80 = 380 to
    // 300 + 4 × 80 = 460; the stored value stays -20.
    EXPECT_EQ(G().TracePixel(0, kSlotData, 1, 1), 460);
    EXPECT_EQ(G().TraceValue(0, kSlotData, 1, 0), -20);
}

TEST_F(TraceStoreTest, RescaleOnAChartClearsToTheCentre) {
    SetRectPane(1);
    G().PaneAxes[1].Smith = true;
    SetTracePoint(G(), 1, 1, kSlotMemory, 0.5, 0.5);
    // On a Smith pane a rescale without keeping zeroes both values and puts the point at the
    // chart's centre, 350 by 300.
    RescaleTrace(G(), 1, kSlotMemory, 101, false);
    EXPECT_EQ(G().TraceValue(1, kSlotMemory, 1, 0), 0);
    EXPECT_EQ(G().TraceValue(1, kSlotMemory, 1, 1), 0);
    EXPECT_EQ(G().TracePixel(1, kSlotMemory, 1, 0), 350);
    EXPECT_EQ(G().TracePixel(1, kSlotMemory, 1, 1), 300);
    // Keeping values on a chart leaves values and pixels as they were.
    SetTracePoint(G(), 2, 1, kSlotMemory, 1, 0);
    RescaleTrace(G(), 1, kSlotMemory, 101, true);
    // Point 2's x of 550 comes from its write, and the kept rescale leaves it as it was.
    EXPECT_EQ(G().TracePixel(1, kSlotMemory, 2, 0), 550);
}

TEST_F(TraceStoreTest, HiddenTraceKeepsItsData) {
    SetRectPane(0);
    SetTracePoint(G(), 3, 0, kSlotMemory, -30, 0);
    RescaleTrace(G(), 0, kSlotMemory, 101, true);
    // Hiding clears only the valid flag; -30 stays at y 300 + 4 × 30 = 420, and a kept rescale
    // makes the trace valid again with that same pixel.
    HideTrace(G(), 0, kSlotMemory);
    EXPECT_FALSE(G().TraceProps[0][kSlotMemory].Valid);
    EXPECT_EQ(G().TraceValue(0, kSlotMemory, 3, 0), -30);
    EXPECT_EQ(G().TracePixel(0, kSlotMemory, 3, 1), 420);
    RescaleTrace(G(), 0, kSlotMemory, 101, true);
    EXPECT_TRUE(G().TraceProps[0][kSlotMemory].Valid);
    EXPECT_EQ(G().TracePixel(0, kSlotMemory, 3, 1), 420);
}

TEST_F(TraceStoreTest, UnplacedPointsAreLeftOutOfTheLine) {
    SetRectPane(0);
    for (int i = 1; i <= 10; ++i)
        SetTracePoint(G(), i, 0, kSlotData, i == 5 ? std::nan("") : -10, 0);
    EXPECT_EQ(G().TracePixel(0, kSlotData, 5, 0), kNoPixel);
    // The pane, flag and count are set by hand so that DrawTracesAndMarkers draws the trace
    // without a rescale overwriting the NaN point.
    G().PaneAxes[0].Visible = true;
    G().TraceProps[0][kSlotData].Valid = true;
    G().TraceProps[0][kSlotData].Points = 10;
    DrawTracesAndMarkers(S());
    // Two runs: points 1-4 and 6-10; nothing is drawn through point 5.
    ASSERT_EQ(canvas.polylines.size(), 2u);
    // Four points give eight coordinates and five give ten, one x and one y each.
    EXPECT_EQ(canvas.polylines[0].xy.size(), 8u);
    EXPECT_EQ(canvas.polylines[1].xy.size(), 10u);
    for (const auto& pl : canvas.polylines)
        for (std::int32_t v : pl.xy)
            EXPECT_NE(v, kNoPixel);
}

TEST_F(TraceStoreTest, MemoryAndLimitTracesDrawOnlyWhenValidAndVisible) {
    SetRectPane(0);
    SetRectPane(1);
    // Of the four traces only pane 0's memory trace is both valid and on a visible pane: pane 1 is
    // hidden and pane 0's upper limit is hidden next.
    G().PaneAxes[1].Visible = false;
    for (int pane : {0, 1})
        for (int slot : {kSlotMemory, kSlotUpperLimit})
            RescaleTrace(G(), pane, slot, 11, false);
    HideTrace(G(), 0, kSlotUpperLimit);
    canvas.Clear();
    DrawMemoryAndLimitTraces(G());
    ASSERT_EQ(canvas.polylines.size(), 1u);
    EXPECT_EQ(canvas.polylines[0].colour, S().colourScheme.ColMemory);
    EXPECT_EQ(canvas.ForeColour(), S().colourScheme.ColData); // the data pen is selected again
}

} // namespace
} // namespace vesk::test
