// The full redraw: background, panes of the layout, memory and limit traces,
// data traces, markers, and the replot of the stored measurement.
#include "core/DisplayChoices.h"
#include "core/SParams.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/Graph.h"
#include "graph/GraphTexts.h"
#include "measure/TraceFormat.h"
#include "measure/TraceFormats.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk {

namespace {

struct PanePlace {
    int Channel;
    int Position;
};

// Displayed channels of a layout with their positions; empty for a text that
// is none of the four layouts.
std::vector<PanePlace> LayoutPanes(std::optional<LayoutKind> layout) {
    if (!layout) return {};
    switch (*layout) {
    case LayoutKind::One:
        return {{1, kPaneFull}};
    case LayoutKind::All:
        return {{1, kPaneTopLeft}, {2, kPaneTopRight}, {3, kPaneBottomLeft}, {4, kPaneBottomRight}};
    case LayoutKind::OneTwo:
        return {{1, kPaneUpperHalf}, {2, kPaneLowerHalf}};
    case LayoutKind::ThreeFour:
        return {{3, kPaneUpperHalf}, {4, kPaneLowerHalf}};
    }
    return {};
}

int PlanPoints(const Session& s) {
    return std::clamp(s.sweepPlan.NumPoints, 0, kTracePoints - 1);
}

// The corrected measurement of an S-parameter at plan index i, or false for
// a parameter text that names none.
bool CorrectedPoint(const MeasuredSParams& m, const std::string& param, int i, double& re,
                    double& im) {
    const std::optional<SParam> p = SParamOf(param);
    if (!p) return false;
    const auto arrays = m.Corrected(*p);
    re = (*arrays.re)[i];
    im = (*arrays.im)[i];
    return true;
}

// Reloads a channel's memory trace through the formatting, taking in the
// current sweep first where a maximum or minimum hold is on.
void PlotMemoryTrace(Session& s, int channel) {
    DisplayRecord& r = s.display.Channel[channel];
    const int pane = channel - 1;
    const int n = PlanPoints(s);
    RemapTrace(s.graph, pane, kSlotMemory, n, false);
    const bool hold = TraceFormatOf(r.Format) != TraceFormatKind::Td && !s.display.Holdoff;
    for (int i = 1; i <= n; ++i) {
        if (hold && HoldCompare(s, i, r.Parameter, r.Format, s.traces.MemoryData(channel, i, 1),
                                s.traces.MemoryData(channel, i, 2))) {
            double re = 0, im = 0;
            if (CorrectedPoint(s.measured, r.Parameter, i - 1, re, im)) {
                s.traces.MemoryData(channel, i, 1) = re;
                s.traces.MemoryData(channel, i, 2) = im;
            }
        }
        RouteToChannel(s, s.traces.MemoryData(channel, i, 1), s.traces.MemoryData(channel, i, 2), i,
                       r.Parameter, kSlotMemory, channel);
    }
    s.graph.Surface().Cls();
    DrawMemoryAndLimitTraces(s.graph);
}

void PlotLimitLines(Session& s, int channel) {
    const int pane = channel - 1;
    const int n = PlanPoints(s);
    GraphState& g = s.graph;
    RemapTrace(g, pane, kSlotUpperLimit, n, false);
    RemapTrace(g, pane, kSlotLowerLimit, n, false);
    for (int i = 1; i <= n; ++i) {
        SetTracePoint(g, i, pane, kSlotUpperLimit, s.limits.LimitData(channel, i, 1), 0);
        SetTracePoint(g, i, pane, kSlotLowerLimit, s.limits.LimitData(channel, i, 2), 0);
    }
    g.Surface().Cls();
    DrawMemoryAndLimitTraces(g);
}

// Hands every stored corrected point back to the routing, so that each
// displayed channel shows the last measurement in its current format. Each
// channel selects S11 (else S21) for the first pass and S22 (else S12) for
// the second; a parameter selected by several channels is routed once, since
// routing it again would only format the same points again. The routing works
// on copies, so the corrected arrays stay as measured.
void ReplotMeasurement(Session& s) {
    const int n = PlanPoints(s);
    const MeasuredSParams& m = s.measured;
    auto replot = [&](SParam first, SParam second) {
        bool routed[2] = {false, false};
        for (int channel = 1; channel <= 4; ++channel) {
            const int which = SParamOf(s.display.Channel[channel].Parameter) == first ? 0 : 1;
            if (routed[which]) continue;
            routed[which] = true;
            const SParam param = which == 0 ? first : second;
            const auto arrays = m.Corrected(param);
            // One plan for the pass: nothing in it changes the display.
            const RoutePlan plan = CurrentRoutePlan(s, s.measure.Routes);
            const RoutedParam p = RoutedParamOf(SParamName(param));
            for (int i = 1; i <= n; ++i)
                RouteByPlan(s, plan, (*arrays.re)[i - 1], (*arrays.im)[i - 1], i, p, kSlotData);
        }
    };
    s.timeDomain.TdComputed = false;
    replot(SParam::S11, SParam::S21);
    s.timeDomain.TdComputed = true;
    replot(SParam::S22, SParam::S12);
}

} // namespace

void RedrawGraphs(Session& s, bool keepMarkers) {
    GraphState& g = s.graph;
    GraphCanvas& c = g.Surface();

    ClearGraphBackground(s, false);
    c.Cls();
    ResetGraphPens(s);
    if (s.zo.ConvertZoOn) DrawZoLabel(s);

    std::string& layout = s.display.DisplayLayout;
    if (layout.empty()) layout = "all";
    const std::optional<LayoutKind> shown = LayoutOf(layout);
    g.VertDivisions = shown == LayoutKind::One ? 12 : 10;
    const std::vector<PanePlace> panes = LayoutPanes(shown);
    const SweepPlan& plan = s.sweepPlan;

    // Panes outside the layout are not drawn; "all" shows every pane anyway.
    // A layout text that is none of the four (a damaged file) shows none.
    if (shown != LayoutKind::All)
        for (int pane = 0; pane < kPanes; ++pane)
            SetPaneAxis(g, pane, false, false, plan.StartFreq, plan.StepFreq, 0, 1, 5,
                        plan.NumPoints, "dB", false, false, false);

    if (!panes.empty()) {
        for (const PanePlace& p : panes) {
            SetupDisplayFrame(s, p.Channel, p.Position);
            PlaceMarkers(s, p.Channel, keepMarkers);
        }
        ClearGraphBackground(s, true);

        for (const PanePlace& p : panes)
            for (int slot = kSlotMemory; slot <= kSlotLowerLimit; ++slot)
                HideTrace(g, p.Channel - 1, slot);

        if (DisplayModeOf(s.display.DisplayMode) == DisplayModeKind::DataPlus) {
            for (const PanePlace& p : panes) {
                const DisplayRecord& r = s.display.Channel[p.Channel];
                if (r.Parameter == r.MemParam && r.MemValid) PlotMemoryTrace(s, p.Channel);
            }
        }
        ClearGraphBackground(s, true);
        c.Cls();

        if (s.limits.LimitsOn) {
            for (const PanePlace& p : panes) {
                const DisplayRecord& r = s.display.Channel[p.Channel];
                if (HasLimitLines(r.Format) && r.LimitsOn) PlotLimitLines(s, p.Channel);
            }
        }
        ClearGraphBackground(s, true);
        c.Cls();

        // The data traces at the new scale. The first redraw has no
        // measurement to keep: flat traces until the replot below fills them.
        // They are drawn once the replot is done (nothing is shown between).
        for (const PanePlace& p : panes)
            RemapTrace(g, p.Channel - 1, kSlotData, PlanPoints(s), g.DataTracesStored);
        g.DataTracesStored = true;
    }

    ReplotMeasurement(s);
    c.Cls();
    DrawTracesAndMarkers(s);
    c.Refresh();
}

void SetupDisplayFrame(Session& s, int channel, int position) {
    if (channel < 1 || channel > kPanes) return;
    GraphState& g = s.graph;
    const DisplayRecord& r = s.display.Channel[channel];
    const int pane = channel - 1;
    const TraceFormatKind kind = TraceFormatOf(r.Format);
    const bool smith = kind == TraceFormatKind::Smith;
    const bool polar = kind == TraceFormatKind::PolarLinear;
    const bool time = kind == TraceFormatKind::Td;
    const SweepPlan& plan = s.sweepPlan;
    SetPaneAxis(g, pane, r.Active, true, time ? s.timeDomain.TdStart : plan.StartFreq,
                time ? s.timeDomain.TdStep : plan.StepFreq, r.RefValue, r.Scale, r.RefPos,
                plan.NumPoints, r.Units, smith, time, polar);
    DrawPaneFrame(s, pane, position, s.markers.ShowMarkerTable);

    if (!smith && !polar) {
        DrawYAxis(s, pane, 0, r.RefPos, r.Scale, r.RefValue);
        DrawScaleLabel(s, pane, 0, ScaleLabelText(r.Scale, r.Units));
        DrawRefLabel(s, pane, 0, RefLabelText(r.RefValue, r.Units));
    }
    DrawPaneTitle(s, pane, 0, smith, polar, PaneTitleText(r, s.timeDomain));
    DrawStartLabel(s, pane, 0, smith, polar, StartLabelText(r, plan, s.timeDomain));
    DrawStopLabel(s, pane, 0, smith, polar, StopLabelText(r, plan, s.timeDomain));

    // Marker headings in the markers box.
    const auto& settings = s.markers.MarkerSettings;
    if (!s.markers.ShowMarkerTable) {
        for (int m = 0; m < kPaneMarkers; ++m)
            SetMarker(s, pane, kSlotData, -1, kMarkerOff, m);
        return;
    }
    int ref = 0;
    for (int k = 1; k <= kPaneMarkers; ++k) {
        if (!settings[k - 1].Enabled || !settings[k - 1].Delta) continue;
        for (int j = 1; j <= kPaneMarkers; ++j)
            if (settings[j - 1].Reference) ref = j;
        if (r.Active) PrintMarkerHeading(s, 0, DeltaHeadingText(ref, k), 0);
    }
    for (int k = 1; k <= kPaneMarkers; ++k) {
        if (!settings[k - 1].Enabled) {
            SetMarker(s, pane, kSlotData, -1, kMarkerOff, k - 1);
            continue;
        }
        const int offset = ref > 0 ? 1 : 0;
        if (r.Active) PrintMarkerHeading(s, offset + k - 1, MarkerHeadingText(k), 0);
    }
}

void PlaceMarkers(Session& s, int channel, bool keepMarkers) {
    if (channel < 1 || channel > kPanes) return;
    const int pane = channel - 1;
    for (int k = 1; k <= kPaneMarkers; ++k) {
        const Marker& setting = s.markers.MarkerSettings[k - 1];
        if (!setting.Enabled || !s.markers.ShowMarkerTable) {
            // A marker that is not shown still stands where it was placed
            // (typed while the markers were switched off, say), so that it
            // shows there once it is switched on and the marker window reads
            // that place back.
            if (!keepMarkers && setting.Point >= 1)
                SetMarker(s, pane, kSlotData, setting.Point, kMarkerOff, k - 1);
            continue;
        }
        int mode = kMarkerNormal;
        if (setting.Delta)
            mode = GetMarkerMode(s.graph, channel, k) == kMarkerDeltaFixed ? kMarkerDeltaFixed
                                                                           : kMarkerDelta;
        else if (setting.Reference)
            mode = kMarkerReference;
        if (keepMarkers)
            SetMarker(s, pane, -1, -1, mode, k - 1);
        else
            SetMarker(s, pane, kSlotData, setting.Point, mode, k - 1);
    }
}

} // namespace vesk
