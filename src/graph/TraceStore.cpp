// The trace store: pane axes, mapped points, and the drawing of the stored
// traces with their marks.
#include "core/SParams.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/Graph.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphState.h"
#include "graph/GraphTexts.h"
#include "graph/Readout.h"

#include <algorithm>

namespace vesk {

namespace {

bool ValidStorePane(int pane) {
    return pane >= 0 && pane < kPanes;
}
bool ValidSlot(int slot) {
    return slot >= 0 && slot < kTraceSlots;
}
bool ValidPoint(int point) {
    return point >= 0 && point < kTracePoints;
}

void SelectStoredTracePen(GraphCanvas& c, const TraceProp& p) {
    c.SetForeColour(p.PenColour);
    c.SetDrawStyle(p.PenStyle);
    c.SetDrawWidth(p.PenWidth);
}

// Draws points 1 to n of a trace as polylines in the current pen, broken
// around points that could not be placed.
void DrawTraceLine(GraphCanvas& c, const GraphState& g, int pane, int slot, std::int32_t n) {
    n = std::clamp<std::int32_t>(n, 0, kTracePoints - 1);
    // Points are placed within the pane, its right and bottom edges
    // included; what the pen draws around them stays there too.
    const PaneAxis& a = g.PaneAxes[pane];
    c.ClipTo(a.Left, a.Top, a.Right + 1, a.Bottom + 1);
    int runStart = 0; // first point of the current run of placed points, 0 for none
    auto flush = [&](int endExclusive) {
        if (runStart > 0 && endExclusive - runStart >= 2)
            c.DrawPolyline(g.TracePixelRow(pane, slot, runStart), endExclusive - runStart);
        runStart = 0;
    };
    for (int i = 1; i <= n; ++i) {
        if (g.TracePixel(pane, slot, i, 0) == kNoPixel) {
            flush(i);
        } else if (runStart == 0) {
            runStart = i;
        }
    }
    flush(n + 1);
    c.ClipOff();
}

// The point the running sweep loop is reading in this pane, or 0 when the
// pane's channel is not being measured.
int RunningPoint(const Session& s, int pane) {
    const std::optional<SParam> param = SParamOf(s.display.Channel[pane + 1].Parameter);
    const CalibrationState& cal = s.calibration;
    const SweepControl& sc = s.sweepControl;
    int pos = 1;
    bool measuring = false;
    if (cal.CalS21) {
        measuring = measuring || param == SParam::S21;
        pos = sc.S21PointIndex;
    }
    if (cal.CalS11) {
        measuring = measuring || param == SParam::S11;
        pos = sc.S11PointIndex;
    }
    if (cal.CalS11S21) {
        measuring = measuring || param == SParam::S11 || param == SParam::S21;
        pos = sc.PointIndex;
    }
    if (cal.Cal12Term) {
        measuring = true;
        pos = sc.PointIndex;
    }
    return measuring ? pos : 0;
}

} // namespace

void SetPaneAxis(GraphState& g, int pane, bool readout, bool visible, double xStart, double xStep,
                 double refValue, double perDiv, int refPos, std::int32_t points,
                 const std::string& units, bool smith, bool timeAxis, bool polar) {
    if (!ValidStorePane(pane)) return;
    PaneAxis& a = g.PaneAxes[pane];
    a.Readout = readout;
    a.Visible = visible;
    a.Smith = smith;
    a.Polar = polar;
    a.TimeAxis = timeAxis;
    a.PerDiv = static_cast<float>(perDiv);
    a.RefValue = refValue;
    a.RefPos = static_cast<std::int16_t>(refPos);
    if (timeAxis) {
        a.TimeStart = static_cast<float>(xStart);
        a.TimeStep = static_cast<float>(xStep);
    } else {
        a.FreqStart = xStart;
        a.FreqStep = xStep;
    }
    a.Points = points;
    a.Units = units;
}

void HideTrace(GraphState& g, int pane, int slot) {
    if (!ValidStorePane(pane) || !ValidSlot(slot)) return;
    g.TraceProps[pane][slot].Valid = false;
}

namespace {

void MapPoint(GraphState& g, int pane, int point, double value, double im) {
    PaneAxis& a = g.PaneAxes[pane];
    if (a.Smith)
        MapSmithPoint(a, value, im, g.MapX, g.MapY);
    else if (a.Polar)
        MapPolarPoint(a, value, im, g.MapX, g.MapY);
    else
        MapRectPoint(a, g.VertDivisions, point, value, g.MapX, g.MapY);
}

} // namespace

void SetTracePoint(GraphState& g, int point, int pane, int slot, double value, double im) {
    if (!ValidStorePane(pane) || !ValidSlot(slot) || !ValidPoint(point)) return;
    MapPoint(g, pane, point, value, im);
    g.TraceValue(pane, slot, point, 0) = value;
    g.TraceValue(pane, slot, point, 1) = im;
    g.TracePixel(pane, slot, point, 0) = g.MapX;
    g.TracePixel(pane, slot, point, 1) = g.MapY;
}

void RemapTrace(GraphState& g, int pane, int slot, std::int32_t n, bool keepValues) {
    if (!ValidStorePane(pane) || !ValidSlot(slot)) return;
    n = std::clamp<std::int32_t>(n, 0, kTracePoints - 1);
    g.TracePointCount = static_cast<float>(n);
    TraceProp& prop = g.TraceProps[pane][slot];
    prop.Valid = true;
    prop.Points = n;
    PaneAxis& a = g.PaneAxes[pane];
    const bool chart = a.Smith || a.Polar;
    if (!chart && n >= 1) {
        // The rectangular pane's mapping, worked out once for the whole trace.
        const RectPointMap map(a, g.VertDivisions);
        for (int i = 1; i <= n; ++i) {
            if (!keepValues) g.TraceValue(pane, slot, i, 0) = a.RefValue;
            map.Map(i, g.TraceValue(pane, slot, i, 0), g.MapX, g.MapY);
            g.TracePixel(pane, slot, i, 0) = g.MapX;
            g.TracePixel(pane, slot, i, 1) = g.MapY;
        }
        return;
    }
    for (int i = 1; i <= n; ++i) {
        double value = g.TraceValue(pane, slot, i, 0);
        double im = g.TraceValue(pane, slot, i, 1);
        if (chart) {
            if (keepValues) continue; // values and pixels stay as they are
            value = im = 0;
            g.TraceValue(pane, slot, i, 0) = 0;
            g.TraceValue(pane, slot, i, 1) = 0;
        } else if (!keepValues) {
            value = a.RefValue;
            g.TraceValue(pane, slot, i, 0) = value;
        }
        MapPoint(g, pane, i, value, im);
        g.TracePixel(pane, slot, i, 0) = g.MapX;
        g.TracePixel(pane, slot, i, 1) = g.MapY;
    }
}

void RescaleTrace(GraphState& g, int pane, int slot, std::int32_t n, bool keepValues) {
    if (!ValidStorePane(pane) || !ValidSlot(slot)) return;
    RemapTrace(g, pane, slot, n, keepValues);
    GraphCanvas& c = g.Surface();
    SelectStoredTracePen(c, g.TraceProps[pane][slot]);
    DrawTraceLine(c, g, pane, slot, g.TraceProps[pane][slot].Points);
}

void DrawMemoryAndLimitTraces(GraphState& g) {
    GraphCanvas& c = g.Surface();
    c.BeginBatch();
    for (int pane = 0; pane < kPanes; ++pane) {
        if (!g.PaneAxes[pane].Visible) continue;
        for (int slot = kSlotMemory; slot <= kSlotLowerLimit; ++slot) {
            const TraceProp& p = g.TraceProps[pane][slot];
            if (!p.Valid) continue;
            SelectStoredTracePen(c, p);
            DrawTraceLine(c, g, pane, slot, p.Points);
        }
    }
    c.EndBatch();
    SelectStoredTracePen(c, g.TraceProps[0][kSlotData]);
}

void DrawTracesAndMarkers(Session& s) {
    GraphState& g = s.graph;
    GraphCanvas& c = g.Surface();
    SelectStoredTracePen(c, g.TraceProps[0][kSlotData]);

    // Data traces, each with a tick over the point the sweep is reading.
    c.BeginBatch();
    for (int pane = 0; pane < kPanes; ++pane) {
        if (!g.PaneAxes[pane].Visible || !g.TraceProps[pane][kSlotData].Valid) continue;
        DrawTraceLine(c, g, pane, kSlotData, g.TraceProps[pane][kSlotData].Points);
        const int pos = RunningPoint(s, pane);
        // Before the first point of a sweep there is nothing to mark, and at
        // the last point the sweep is complete.
        if (pos >= 1 && pos < s.sweepPlan.NumPoints && pos < kTracePoints) {
            const std::int32_t x = g.TracePixel(pane, kSlotData, pos, 0);
            const std::int32_t y = g.TracePixel(pane, kSlotData, pos, 1);
            if (x != kNoPixel) c.DrawLine(x, y, x, y - RoundPixel(c.TextHeight("I") / 2));
        }
    }
    c.EndBatch();

    // Marker symbols; remember the delta and reference markers for the
    // delta read-out.
    int deltaMarker = -1, refMarker = -1;
    for (int pane = 0; pane < kPanes; ++pane) {
        if (!g.PaneAxes[pane].Visible) continue;
        for (int m = 0; m < kPaneMarkers; ++m) {
            const int mode = g.Markers[pane][m].Mode;
            if (mode <= kMarkerOff) continue;
            DrawMarkerSymbol(s, pane, m);
            if (mode > kMarkerReference) deltaMarker = m;
            if (mode == kMarkerReference) refMarker = m;
        }
    }

    // Read-outs: blocks in the markers box for the active channel's pane,
    // compact values beside every pane.
    int line = 0;
    for (int pane = 0; pane < kPanes; ++pane) {
        const PaneAxis& a = g.PaneAxes[pane];
        if (!a.Visible) continue;
        if (a.Readout) {
            if (deltaMarker >= 0) {
                ++line;
                ShowDeltaReadout(s, pane, deltaMarker, std::max(refMarker, 0));
            }
            bool captioned = false;
            for (int m = 0; m < kPaneMarkers; ++m) {
                if (g.Markers[pane][m].Mode <= kMarkerOff) continue;
                ShowMarkerReadout(s, pane, m, line + m);
                ShowCompactMarkerValue(s, pane, m, m);
                if (!captioned) {
                    const int channel = pane + 1;
                    PrintMarkersBoxCaption(
                        s, MarkersBoxCaptionText(channel, s.display.Channel[channel].Parameter),
                        "Ref Plane",
                        RefPlaneValueText(s.refPlanes.RefPlaneDistance, s.refPlanes.EffDielectric));
                    captioned = true;
                }
            }
        } else {
            for (int m = 0; m < kPaneMarkers; ++m)
                if (g.Markers[pane][m].Mode > kMarkerOff) ShowCompactMarkerValue(s, pane, m, m);
        }
    }

    // Rings where the last limit test failed.
    DrawLimitFailRings(s);
}

void RefreshTraces(Session& s) {
    GraphCanvas& c = s.graph.Surface();
    c.Cls();
    DrawTracesAndMarkers(s);
    c.Refresh();
}

} // namespace vesk
