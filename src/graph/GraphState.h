#pragma once

#include "graph/GraphCanvas.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vesk {

// Panes 0 to 3 show display channels 1 to 4; each holds four traces.
inline constexpr int kPanes = 4;
inline constexpr int kTraceSlots = 4;
inline constexpr int kPaneMarkers = 8;
// Trace points are numbered from 1 (trace point k holds plan point k - 1);
// index 0 exists and is never written.
inline constexpr int kTracePoints = 10002;

// Trace slots of a pane.
enum TraceSlot : int { kSlotData = 0, kSlotMemory = 1, kSlotUpperLimit = 2, kSlotLowerLimit = 3 };

// Marker modes.
enum MarkerMode : std::int16_t {
    kMarkerOff = 0,
    kMarkerNormal = 1,
    kMarkerReference = 2,
    kMarkerDelta = 3,
    kMarkerDeltaFixed = 4,
};

// Where a pane lies in the picture.
enum PanePosition : std::int16_t {
    kPaneFull = 0,
    kPaneTopLeft = 1,
    kPaneUpperHalf = 2,
    kPaneTopRight = 3,
    kPaneBottomLeft = 4,
    kPaneLowerHalf = 5,
    kPaneBottomRight = 6,
};

// The pixel stored for a point that could not be mapped (a zero scale, a
// single-point x axis, a value that is not a number): such a point is not
// drawn, and lines around it are broken.
inline constexpr std::int32_t kNoPixel = std::numeric_limits<std::int32_t>::min();

// A rectangle in pixels.
struct PixelRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One pane: its rectangle in the picture and its axes.
struct PaneAxis {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::int16_t Position = kPaneFull;
    bool Readout = false; // marker read-outs go to the markers box (the active channel)
    bool Visible = false; // part of the current layout
    bool Smith = false;
    bool Polar = false;
    bool TimeAxis = false;              // x axis in ns (TimeStart/TimeStep) instead of Hz
    float PerDiv = 0;                   // value per vertical division, or per ring of a polar chart
    double RefValue = 0;                // value of the reference line
    std::int16_t RefPos = 0;            // reference line, divisions below the top edge
    double FreqStart = 0, FreqStep = 0; // Hz
    float TimeStart = 0, TimeStep = 0;  // ns
    std::int32_t Points = 0;
    std::string Units;
};

// Pen and extent of one trace of a pane.
struct TraceProp {
    std::int32_t Points = 0; // the polyline runs over points 1 to Points
    std::int16_t PenWidth = 0;
    std::int16_t PenStyle = 0;
    std::int32_t PenColour = 0;
    bool Valid = false; // holds data and is drawn
};

// One marker of one pane.
struct MarkerRec {
    std::int16_t Number = 0; // 1 to 8
    std::int16_t Mode = kMarkerOff;
    std::int16_t Trace = kSlotData; // data or memory trace followed
    std::int16_t Point = 0;
    double Value = 0, ValueIm = 0; // trace values at the marker
    std::int32_t X = 0, Y = 0;     // pixel of the marker's point
    std::int32_t LabelY = 0;       // y of the centre of the number label as last drawn
};

struct GraphPen {
    std::int32_t Colour = 0, Style = kDrawSolid, Width = 1;
};

// The graph's own record of what it has drawn: panes, traces with their
// plotted values and pixels, markers and drawing state.
struct GraphState {
    GraphState()
        : traceValues_(std::size_t(kPanes) * kTraceSlots * kTracePoints * 2, 0.0),
          tracePixels_(std::size_t(kPanes) * kTraceSlots * kTracePoints * 2, 0) {}
    GraphState(const GraphState&) = delete;
    GraphState& operator=(const GraphState&) = delete;

    std::array<PaneAxis, kPanes> PaneAxes{};
    std::array<std::array<TraceProp, kTraceSlots>, kPanes> TraceProps{};
    std::array<std::array<MarkerRec, kPaneMarkers>, kPanes> Markers{};

    // Plotted values: plane 0 the value (real part on charts), plane 1 the
    // second value (imaginary part on charts).
    double& TraceValue(int pane, int slot, int point, int plane) {
        return traceValues_[Index(pane, slot, point, plane)];
    }
    double TraceValue(int pane, int slot, int point, int plane) const {
        return traceValues_[Index(pane, slot, point, plane)];
    }
    // Pixel of a point: axis 0 x, 1 y.
    std::int32_t& TracePixel(int pane, int slot, int point, int axis) {
        return tracePixels_[Index(pane, slot, point, axis)];
    }
    std::int32_t TracePixel(int pane, int slot, int point, int axis) const {
        return tracePixels_[Index(pane, slot, point, axis)];
    }
    // The x, y pairs of a trace from point `point` on, for polylines.
    const std::int32_t* TracePixelRow(int pane, int slot, int point) const {
        return &tracePixels_[Index(pane, slot, point, 0)];
    }

    std::int32_t MapX = 0, MapY = 0; // outputs of the point mappings
    float TracePointCount = 0;       // point count of the last trace rescaled
    bool DataTracesStored = false;   // the data traces hold values worth keeping
    PixelRect DrawRect;              // working rectangle of the frame and label drawing
    bool MarkersBoxShown = false;
    GraphPen GridPen, OutlinePen;
    double ReadoutFreqMHz = 0;       // frequency of the marker being read out
    std::int16_t VertDivisions = 10; // 12 in layout "one", else 10

    // The picture drawn on; null while none is attached.
    GraphCanvas* Canvas = nullptr;

    // The attached picture, or one that draws nothing.
    GraphCanvas& Surface() { return Canvas ? *Canvas : nullCanvas_; }

private:
    static std::size_t Index(int pane, int slot, int point, int plane) {
        return ((std::size_t(pane) * kTraceSlots + std::size_t(slot)) * kTracePoints +
                std::size_t(point)) *
                   2 +
               std::size_t(plane);
    }
    std::vector<double> traceValues_;
    std::vector<std::int32_t> tracePixels_;
    NullGraphCanvas nullCanvas_;
};

} // namespace vesk
