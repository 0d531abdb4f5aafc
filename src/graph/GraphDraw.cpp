// Frames, graticules, labels, marker symbols, limit-fail rings and the
// background of the graph picture.
#include "core/DisplayChoices.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/Graph.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphState.h"
#include "graph/GraphTexts.h"
#include "measure/TraceChecks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

namespace {

// Panes are 0 to kPanes-1. The drawing functions below return without drawing for any other index.
bool ValidPane(int pane) {
    return pane >= 0 && pane < kPanes;
}

// The drawable area as a pixel rectangle. Its right and bottom edges are exclusive, as the
// canvas's rectangle rule has them.
PixelRect ScaleArea(GraphCanvas& c) {
    return {RoundPixel(c.ScaleLeft()), RoundPixel(c.ScaleTop()),
            RoundPixel(c.ScaleLeft() + c.ScaleWidth()), RoundPixel(c.ScaleTop() + c.ScaleHeight())};
}

PixelRect PaneRect(const PaneAxis& a) {
    return {a.Left, a.Top, a.Right, a.Bottom};
}

void SelectPen(GraphCanvas& c, const GraphPen& p) {
    c.SetForeColour(p.Colour);
    c.SetDrawStyle(p.Style);
    c.SetDrawWidth(p.Width);
}

void SelectTracePen(GraphCanvas& c, const TraceProp& p) {
    c.SetForeColour(p.PenColour);
    c.SetDrawStyle(p.PenStyle);
    c.SetDrawWidth(p.PenWidth);
}

// Each coordinate is rounded on its own, so a line given in fractional pixels lands on the nearest
// pixel ends.
void Line(GraphCanvas& c, double x1, double y1, double x2, double y2) {
    c.DrawLine(RoundPixel(x1), RoundPixel(y1), RoundPixel(x2), RoundPixel(y2));
}

// A closed outline through the given corners.
template <std::size_t N>
void Outline(GraphCanvas& c, const std::array<std::array<double, 2>, N>& pts) {
    for (std::size_t i = 0; i < N; ++i) {
        const auto& a = pts[i];
        // The modulo joins the last corner back to the first and closes the outline.
        const auto& b = pts[(i + 1) % N];
        Line(c, a[0], a[1], b[0], b[1]);
    }
}

void Print(GraphCanvas& c, double x, double y, const std::string& text) {
    c.PrintText(RoundPixel(x), RoundPixel(y), text);
}

void Ellipse(GraphCanvas& c, double l, double t, double r, double b) {
    c.DrawEllipse(RoundPixel(l), RoundPixel(t), RoundPixel(r), RoundPixel(b));
}

std::int32_t LabelColour(const Session& s, int colourMode) {
    // Mode 1 redraws a label in the graph background colour, which erases a label drawn earlier at
    // the same place.
    return colourMode == 1 ? s.colourScheme.ColGraphBack : s.colourScheme.ColText;
}

// Starts a pane label: working rectangle, colour and solid line.
PixelRect BeginPaneLabel(Session& s, int pane, int colourMode) {
    // Also leaves the pane rectangle in g.DrawRect, which later code may read.
    GraphCanvas& c = s.graph.Surface();
    s.graph.DrawRect = PaneRect(s.graph.PaneAxes[pane]);
    c.SetForeColour(LabelColour(s, colourMode));
    c.SetDrawStyle(kDrawSolid);
    return s.graph.DrawRect;
}

void DrawRectangularGrid(Session& s, const PixelRect& r) {
    GraphCanvas& c = s.graph.Surface();
    SelectPen(c, s.graph.GridPen);
    // Grid lines run the full width and height of the pane rectangle. Their positions come from
    // GridVerticalLines and GridHorizontalLines.
    for (std::int32_t x : GridVerticalLines(r))
        c.DrawLine(x, r.Top, x, r.Bottom);
    for (std::int32_t y : GridHorizontalLines(r, s.graph.VertDivisions))
        c.DrawLine(r.Left, y, r.Right, y);
}

void DrawPolarGrid(Session& s, const PixelRect& r, double cx, double cy) {
    GraphCanvas& c = s.graph.Surface();
    const double h = double(r.Bottom) - r.Top;
    const double rad = h / 2;
    // Rings at 0.8, 0.6, 0.4 and 0.2 of the outer radius (f times the height). They are drawn in
    // whatever pen is current on entry, which DrawPaneFrame makes the outline pen, because the
    // grid pen is selected only afterwards.
    for (double f : {0.4, 0.3, 0.2, 0.1})
        Ellipse(c, cx - f * h, cy - f * h, cx + f * h, cy + f * h);

    SelectPen(c, s.graph.GridPen);
    Line(c, cx - rad, cy, cx + rad, cy);
    Line(c, cx, cy - rad, cx, cy + rad);
    // 0.7071 is cos 45 degrees, so the two diagonals end on the outer circle.
    const double d = 0.7071 * rad;
    Line(c, cx - d, cy - d, cx + d, cy + d);
    Line(c, cx - d, cy + d, cx + d, cy - d);

    // Angle labels in the grid colour, which is still the foreground.
    const double up = 1.5708;
    Print(c, cx - rad - 3.5 * c.TextWidth("0"), cy - c.TextHeight("0") / 2, "180");
    Print(c, cx + rad + 0.5 * c.TextWidth("0"), cy - c.TextHeight("0") / 2, "0");
    Print(c, cx - c.TextWidth("1") + rad * std::cos(up),
          cy - c.TextHeight("1") - rad * std::sin(up), "90");
    Print(c, cx - c.TextWidth("-1") / 2 + rad * std::cos(up),
          cy + c.TextHeight("-1") / 10 + rad * std::sin(up), "-90");
}

void DrawSmithChart(Session& s, const PixelRect& r, double cx, double cy) {
    GraphCanvas& c = s.graph.Surface();
    const double h = double(r.Bottom) - r.Top;
    const double rad = h / 2;
    SelectPen(c, s.graph.GridPen);
    // The horizontal diameter is the real axis.
    Line(c, cx - rad, cy, cx + rad, cy);

    // Reactance values around the rim, where each arc meets it.
    auto tw = [&](const char* t) { return c.TextWidth(t); };
    auto th = [&](const char* t) { return c.TextHeight(t); };
    // Angles in radians from the positive x direction at which the rim labels sit. Each label
    // above the axis has its negative twin mirrored below it, and the right-hand labels are
    // mirrored to the left for ".5" and ".2".
    const double a5 = 0.3948, a2 = 0.9273, a1 = 1.5708;
    Print(c, cx - rad - 1.5 * tw("0"), cy - th("0") / 2, "0");
    Print(c, cx + rad * std::cos(a5) + 0.5 * tw("5"), cy - th("5") / 2 - rad * std::sin(a5), "5");
    Print(c, cx + rad * std::cos(a5) + 0.25 * tw("-5"), cy - th("-5") / 4 + rad * std::sin(a5),
          "-5");
    Print(c, cx + rad * std::cos(a2), cy - th("2") - rad * std::sin(a2), "2");
    Print(c, cx + rad * std::cos(a2), cy + rad * std::sin(a2), "-2");
    Print(c, cx + rad * std::cos(a1), cy - th("1") - rad * std::sin(a1), "1");
    Print(c, cx - tw("-1") / 2 + rad * std::cos(a1), cy + th("-1") / 10 + rad * std::sin(a1), "-1");
    Print(c, cx - tw(".5") - rad * std::cos(a2), cy - th(".5") - rad * std::sin(a2), ".5");
    Print(c, cx - tw("-.5") - rad * std::cos(a2), cy + th("-.5") / 6 + rad * std::sin(a2), "-.5");
    Print(c, cx - 1.5 * tw(".2") - rad * std::cos(a5), cy - th(".2") / 1.5 - rad * std::sin(a5),
          ".2");
    Print(c, cx - 1.3 * tw("-.2") - rad * std::cos(a5), cy - th("-.2") / 6 + rad * std::sin(a5),
          "-.2");

    // Resistance circles, all touching the rim at the open-circuit end.
    for (const SmithCircle& k : kSmithCircles)
        Ellipse(c, cx + (k.C - 0.5) * h, cy - k.K * h / 2, cx + h / 2, cy + k.K * h / 2);

    // Reactance arcs, centred on the vertical through the open-circuit end.
    for (const SmithArc& a : kSmithArcs) {
        // The radius is rad / X and the centres lie straight above and below the rim's right end.
        // For example, X 1 gives radius rad centred at (cx + rad, cy - rad) and (cx + rad, cy +
        // rad).
        const double ar = rad / a.X;
        c.DrawArc(cx + rad, cy - ar, ar, a.PlusStart, a.PlusEnd);
        c.DrawArc(cx + rad, cy + ar, ar, a.MinusStart, a.MinusEnd);
    }
}

} // namespace

// ---- Fonts --------------------------------------------------------------------

int FitFontSize(GraphCanvas& c, int size, double share) {
    // The font is set before the early return, so even a surface of no height is left at `size`.
    c.SetFontSize(size);
    const double room = share * c.ScaleHeight();
    // The negated test also catches a NaN room, not only zero or negative.
    if (!(room > 0)) return size;
    // Shrinks one point at a time until "M" fits, stopping at 1. For example, share 0.05 on a
    // 400-pixel picture allows 20 pixels.
    while (size > 1 && c.TextHeight("M") > room)
        c.SetFontSize(--size);
    return size;
}

int MarkersBoxTextSize(Session& s) {
    // A block per marker up to the last one enabled, and the delta block.
    int rows = 0;
    bool delta = false;
    for (int m = 0; m < kPaneMarkers; ++m) {
        const Marker& k = s.markers.MarkerSettings[m];
        if (!k.Enabled) continue;
        // rows is the number of the last enabled marker, not a count. With markers 1 and 5 enabled
        // it is 5, plus one row when any enabled marker is a delta.
        rows = m + 1;
        delta = delta || k.Delta;
    }
    return FitFontSize(s.graph.Surface(), MarkerBoxFontSize(s.form1.ScreenScale[0]),
                       MarkersBoxTextRoom(rows + (delta ? 1 : 0)));
}

// ---- Frame ------------------------------------------------------------------

void DrawPaneFrame(Session& s, int pane, int position, bool showMarkersBox) {
    if (!ValidPane(pane)) return;
    GraphState& g = s.graph;
    GraphCanvas& c = g.Surface();
    const float scale = s.form1.ScreenScale[0];
    SelectPen(c, g.OutlinePen);
    // The heading font is fitted here so that the "MARKERS" heading below is printed in it.
    FitFontSize(c, MarkersHeadingFontSize(scale), kMarkersHeadingRoom);
    g.DrawRect = ScaleArea(c);

    // Reset first so that a frame drawn without the box leaves the flag false.
    g.MarkersBoxShown = false;
    if (showMarkersBox) {
        g.MarkersBoxShown = true;
        const PixelRect box = MarkersBoxRect(g.DrawRect);
        c.DrawRectangle(box.Left, box.Top, box.Right, box.Bottom);
        const double w = double(g.DrawRect.Right) - g.DrawRect.Left;
        const double h = double(g.DrawRect.Bottom) - g.DrawRect.Top;
        c.SetForeColour(s.colourScheme.ColText);
        // The heading stands on the box's top edge.
        Print(c, g.DrawRect.Left + 0.83 * w, g.DrawRect.Top + 0.083 * h - c.TextHeight("MARKERS"),
              "MARKERS");
        SelectPen(c, g.OutlinePen);
    }

    int fontSize = 0;
    // ComputePaneRect returns the pane rectangle and fills fontSize. That size is then fitted to
    // the room the position allows.
    g.DrawRect = ComputePaneRect(g.DrawRect, position, showMarkersBox, scale, fontSize);
    FitFontSize(c, fontSize, PaneTextRoom(position, showMarkersBox));

    // The stored rectangle is what the labels, trace mapping, markers and ring clipping read
    // afterwards.
    PaneAxis& a = g.PaneAxes[pane];
    a.Left = g.DrawRect.Left;
    a.Top = g.DrawRect.Top;
    a.Right = g.DrawRect.Right;
    a.Bottom = g.DrawRect.Bottom;
    a.Position = static_cast<std::int16_t>(position);

    const PixelRect r = g.DrawRect;
    const double w = double(r.Right) - r.Left;
    const double h = double(r.Bottom) - r.Top;
    const double cx = r.Left + w / 2;
    const double cy = r.Top + h / 2;
    // A circle chart is as high as the pane and centred in it, whatever its width.
    if (a.Smith || a.Polar) {
        SelectPen(c, g.OutlinePen);
        // The chart is a circle of diameter h, the same outer ring for Smith and polar.
        Ellipse(c, cx - h / 2, cy - h / 2, cx + h / 2, cy + h / 2);
        if (a.Smith)
            DrawSmithChart(s, r, cx, cy);
        else
            DrawPolarGrid(s, r, cx, cy);
    } else {
        SelectPen(c, g.OutlinePen);
        // The outline pen's style and width stay, but the colour is forced to ColOutline whatever
        // the pen holds.
        c.SetForeColour(s.colourScheme.ColOutline);
        c.DrawRectangle(r.Left, r.Top, r.Right, r.Bottom);
        DrawRectangularGrid(s, r);
    }
    // True for Smith and rectangular panes, false only for polar. A polar pane leaves the grid pen
    // current.
    if (a.Smith || !a.Polar) {
        c.SetForeColour(0);
        c.SetDrawStyle(kDrawSolid);
    }
}

// ---- Pane labels ------------------------------------------------------------

void DrawYAxis(Session& s, int pane, int colourMode, int refPos, double scale, double refValue) {
    if (!ValidPane(pane)) return;
    GraphCanvas& c = s.graph.Surface();
    const PixelRect r = BeginPaneLabel(s, pane, colourMode);
    const int divisions = s.graph.VertDivisions;
    const double tw = c.TextWidth("R");
    const double th = c.TextHeight("R");
    const double l = r.Left, t = r.Top;
    const double h = double(r.Bottom) - r.Top;

    // Small triangle in front of the reference label.
    Outline<3>(c, {{{l, t - 0.8 * th}, {l, t - 0.2 * th}, {l + tw, t - 0.5 * th}}});
    // Arrow left of the frame, pointing at the reference line.
    const double y0 = t + refPos * h / divisions;
    Outline<3>(
        c, {{{l - 1.1 * tw, y0 - 0.3 * th}, {l - 1.1 * tw, y0 + 0.3 * th}, {l - 0.3 * tw, y0}}});

    // Display records are indexed by channel, that is pane + 1. The arrow place and the division
    // height are stored even when no values are shown.
    DisplayRecord& rec = s.display.Channel[pane + 1];
    rec.RefArrowX = RoundPixel16(l - 0.7 * tw);
    rec.RefArrowY = RoundPixel16(y0);
    rec.DivisionHeight = RoundPixel16(h / divisions);

    // The arrows and the record are always updated; the values are printed only when
    // ShowAxisValues is set.
    if (!s.display.ShowAxisValues) return;
    const AxisValueTexts values = AxisValues(divisions, refPos, scale, refValue);
    // The width of ColumnText sets a common left edge for every value. Negative values start a
    // further tenth of that width to the left.
    const double lw = c.TextWidth(values.ColumnText);
    c.SetFontBold(false);
    for (const AxisValueLabel& label : values.Labels) {
        // Each value is raised 0.3 text heights so that it sits across its grid line.
        const double y = t - 0.3 * th + h * label.Line / divisions;
        const double x = label.Negative ? l - 1.1 * lw : l - lw;
        Print(c, x, y, label.Text);
    }
}

void DrawScaleLabel(Session& s, int pane, int colourMode, const std::string& text) {
    if (!ValidPane(pane)) return;
    GraphCanvas& c = s.graph.Surface();
    const PixelRect r = BeginPaneLabel(s, pane, colourMode);
    const double tw = c.TextWidth(text), th = c.TextHeight(text);
    // Right-aligned to the pane's right edge, just above its top.
    Print(c, r.Right - tw, r.Top - th, text);
    DisplayRecord& rec = s.display.Channel[pane + 1];
    rec.ScaleLabelX = RoundPixel16(r.Right - tw);
    rec.ScaleLabelY = RoundPixel16(r.Top - th);
    // The hit point lies a quarter of the text width into the label and half its height down.
    rec.ScaleHitX = RoundPixel16(r.Right - 0.75 * tw);
    rec.ScaleHitY = RoundPixel16(r.Top - 0.5 * th);
    rec.ScaleLabelText = text;
}

void DrawRefLabel(Session& s, int pane, int colourMode, const std::string& text) {
    if (!ValidPane(pane)) return;
    GraphCanvas& c = s.graph.Surface();
    const PixelRect r = BeginPaneLabel(s, pane, colourMode);
    // The gap of width "Re" leaves room for the triangle that DrawYAxis puts in front of the
    // reference label.
    const double gap = c.TextWidth("Re");
    const double tw = c.TextWidth(text), th = c.TextHeight(text);
    Print(c, r.Left + gap, r.Top - th, text);
    DisplayRecord& rec = s.display.Channel[pane + 1];
    rec.RefLabelX = RoundPixel16(r.Left + gap);
    rec.RefLabelY = RoundPixel16(r.Top - th);
    rec.RefHitX = RoundPixel16(r.Left + gap + 0.25 * tw);
    rec.RefHitY = RoundPixel16(r.Top - 0.5 * th);
    rec.RefLabelText = text;
}

namespace {

// Left edge of a circle chart's labels: a tenth of the pane width left of the circle.
double ChartLabelLeft(const PixelRect& r) {
    const double w = double(r.Right) - r.Left, h = double(r.Bottom) - r.Top;
    // A circle of diameter h centred in the pane starts at Left + 0.5w - 0.5h, so this is 0.1w
    // further left. For example, w 600 and h 400 give Left + 40, against the circle's Left + 100.
    return r.Left + 0.4 * w - 0.5 * h;
}

// Top of the labels under a pane: the row below its bottom edge, which a
// trace run off the pane's foot is drawn on (a picture of more device
// pixels than points draws that row a pixel and a half high).
double UnderPane(const PixelRect& r) {
    return double(r.Bottom) + 1;
}

} // namespace

void DrawPaneTitle(Session& s, int pane, int colourMode, bool isSmith, bool isPolar,
                   const std::string& text) {
    if (!ValidPane(pane)) return;
    GraphCanvas& c = s.graph.Surface();
    const PixelRect r = BeginPaneLabel(s, pane, colourMode);
    const double x0 = (isSmith || isPolar) ? ChartLabelLeft(r) : r.Left;
    if (!isPolar) {
        Print(c, x0, r.Top - 2.1 * c.TextHeight(text), text);
        return;
    }
    // A polar title carries the scale: "S21 linear  " then "0.2 U/div", the
    // latter being the pane's scale label.
    const std::size_t lastR = text.rfind('r');
    // The title is split two characters after its last 'r'. For example, "S21 linear  0.2 U/div"
    // gives the lead "S21 linear  " and the rest "0.2 U/div". With no 'r' the lead is the first
    // three characters.
    const std::size_t u = lastR == std::string::npos ? 1 : lastR + 1;
    const std::string lead = text.substr(0, std::min(u + 2, text.size()));
    const std::string rest = text.substr(lead.size());
    const double leadW = c.TextWidth(lead), leadH = c.TextHeight(lead);
    const double y = r.Top - 2.1 * leadH;
    Print(c, x0, y, lead);
    Print(c, x0 + leadW, y, rest);
    DisplayRecord& rec = s.display.Channel[pane + 1];
    rec.ScaleLabelX = RoundPixel16(x0 + leadW);
    rec.ScaleLabelY = RoundPixel16(y);
    rec.ScaleHitX = RoundPixel16(rec.ScaleLabelX + 0.2 * leadW);
    rec.ScaleHitY = RoundPixel16(rec.ScaleLabelY + 0.5 * leadH);
    // For a polar pane, the scale label that the display record holds is this second part of the
    // title.
    rec.ScaleLabelText = rest;
}

void DrawStartLabel(Session& s, int pane, int colourMode, bool isSmith, bool isPolar,
                    const std::string& text) {
    if (!ValidPane(pane)) return;
    GraphCanvas& c = s.graph.Surface();
    const PixelRect r = BeginPaneLabel(s, pane, colourMode);
    Print(c, (isSmith || isPolar) ? ChartLabelLeft(r) : r.Left, UnderPane(r), text);
}

void DrawStopLabel(Session& s, int pane, int colourMode, bool isSmith, bool isPolar,
                   const std::string& text) {
    if (!ValidPane(pane)) return;
    GraphCanvas& c = s.graph.Surface();
    const PixelRect r = BeginPaneLabel(s, pane, colourMode);
    const double w = double(r.Right) - r.Left, h = double(r.Bottom) - r.Top;
    const double tw = c.TextWidth(text);
    // For a chart the text ends 0.1w right of the circle's right edge (Left + 0.5w + 0.5h),
    // mirroring ChartLabelLeft.
    const double x = (isSmith || isPolar) ? r.Right - tw - 0.4 * w + 0.5 * h : r.Right - tw;
    Print(c, x, UnderPane(r), text);
}

// ---- Markers box texts ----------------------------------------------------------

namespace {

// x that centres a text of width tw in the markers box column.
double BoxCentredX(const PixelRect& a, double tw) {
    const double w = double(a.Right) - a.Left;
    // The box column starts at 0.83 of the width and is 0.15 wide; the text is centred in it.
    return a.Left + 0.83 * w + (0.15 * w - tw) / 2;
}

} // namespace

void PrintMarkerHeading(Session& s, int row, const std::string& text, int colourMode) {
    GraphCanvas& c = s.graph.Surface();
    // MarkersBoxTextSize changes the canvas font, so the size is saved here and restored at the
    // end. Bold is left off.
    const int savedSize = c.FontSize();
    MarkersBoxTextSize(s);
    c.SetFontBold(true);
    c.SetForeColour(LabelColour(s, colourMode));
    s.graph.DrawRect = ScaleArea(c);
    const PixelRect a = s.graph.DrawRect;
    const double h = double(a.Bottom) - a.Top;
    const double th = c.TextHeight(text);
    // Row 0 sits at 0.15h plus one text height, and each further row is 3.6 text heights lower.
    Print(c, BoxCentredX(a, c.TextWidth(text)), a.Top + 0.15 * h + th + 3.6 * row * th, text);
    c.SetFontSize(savedSize);
    c.SetFontBold(false);
}

void PrintMarkersBoxCaption(Session& s, const std::string& caption, const std::string& label,
                            const std::string& valueText) {
    GraphCanvas& c = s.graph.Surface();
    const int savedSize = c.FontSize();
    // Unlike PrintMarkerHeading, this also puts the foreground colour back.
    const std::int32_t savedColour = c.ForeColour();
    MarkersBoxTextSize(s);
    c.SetForeColour(s.colourScheme.ColText);
    s.graph.DrawRect = ScaleArea(c);
    const PixelRect a = s.graph.DrawRect;
    const double h = double(a.Bottom) - a.Top;

    c.SetFontBold(true);
    Print(c, BoxCentredX(a, c.TextWidth(caption)), a.Top + 0.083 * h + 0.7 * c.TextHeight(caption),
          caption);
    c.SetFontBold(false);
    const std::string line = label + " " + valueText;
    // The value line sits one text height under the caption (1.7 against 0.7).
    Print(c, BoxCentredX(a, c.TextWidth(line)), a.Top + 0.083 * h + 1.7 * c.TextHeight(label),
          line);

    c.SetForeColour(savedColour);
    c.SetFontSize(savedSize);
}

// ---- Markers ------------------------------------------------------------------

void SetMarker(Session& s, int pane, int trace, int point, int mode, int marker) {
    if (!ValidPane(pane) || marker < 0 || marker >= kPaneMarkers) return;
    GraphState& g = s.graph;
    MarkerRec& rec = g.Markers[pane][marker];
    // -1 keeps the record's trace. Any trace out of range, including a bad stored one, falls to
    // the data slot.
    if (trace == -1) trace = rec.Trace;
    if (trace < 0 || trace >= kTraceSlots) trace = kSlotData;
    // The middle of the plan, clamped to the store. For example, 201 points give 101, and 0 points
    // give 1.
    const int middle = std::clamp(s.sweepPlan.NumPoints, 0, kTracePoints - 1) / 2 + 1;
    // A kept point must lie within the plan. A passed point is only checked against the store, so
    // a point past the plan but inside the store stays where it is.
    if (point == -1) {
        point = rec.Point;
        if (point > s.sweepPlan.NumPoints || point <= 0) point = middle;
    } else if (point <= 0 || point >= kTracePoints) {
        // No point chosen yet (or one beyond the store): the middle of the trace.
        point = middle;
    }
    // A final clamp keeps the point within 1 to kTracePoints-1 whatever the branches above
    // produced.
    point = std::clamp(point, 1, kTracePoints - 1);
    rec.Mode = static_cast<std::int16_t>(mode);
    rec.Number = static_cast<std::int16_t>(marker + 1);
    rec.Trace = static_cast<std::int16_t>(trace);
    rec.Point = static_cast<std::int16_t>(point);
    // Position and value are read from the trace store at that point. The pixel may be kNoPixel,
    // which DrawMarkerSymbol checks.
    rec.X = g.TracePixel(pane, trace, point, 0);
    rec.Y = g.TracePixel(pane, trace, point, 1);
    rec.Value = g.TraceValue(pane, trace, point, 0);
    rec.ValueIm = g.TraceValue(pane, trace, point, 1);
}

int GetMarkerMode(const GraphState& g, int pane, int marker) {
    // Pane and marker are 1-based here, unlike GetMarkerPoint. Out of range gives kMarkerOff.
    if (pane < 1 || pane > kPanes || marker < 1 || marker > kPaneMarkers) return kMarkerOff;
    return g.Markers[pane - 1][marker - 1].Mode;
}

int GetMarkerPoint(const GraphState& g, int pane, int marker) {
    if (!ValidPane(pane) || marker < 0 || marker >= kPaneMarkers) return 0;
    return g.Markers[pane][marker].Point;
}

void SaveMarkerPoints(Session& s) {
    // From the first pane the layout shows: "three-four" draws neither pane
    // 1 nor 2, whose markers keep the places they had before.
    const int pane = LayoutOf(s.display.DisplayLayout) == LayoutKind::ThreeFour ? 2 : 0;
    for (int m = 0; m < kPaneMarkers; ++m)
        s.markers.MarkerSettings[m].Point = s.graph.Markers[pane][m].Point;
}

void ResetMarkerTraces(GraphState& g) {
    for (auto& pane : g.Markers)
        for (MarkerRec& m : pane)
            m.Trace = kSlotData;
}

void DrawMarkerSymbol(Session& s, int pane, int marker) {
    if (!ValidPane(pane) || marker < 0 || marker >= kPaneMarkers) return;
    GraphState& g = s.graph;
    GraphCanvas& c = g.Surface();
    MarkerRec& rec = g.Markers[pane][marker];
    const int mode = rec.Mode;
    // Only modes from normal to fixed delta are drawn; off and any other value return.
    if (mode < kMarkerNormal || mode > kMarkerDeltaFixed) return;
    // The stored indices are clamped so that a bad record cannot index outside the trace store.
    const int trace = std::clamp<int>(rec.Trace, 0, kTraceSlots - 1);
    const int point = std::clamp<int>(rec.Point, 0, kTracePoints - 1);
    // A fixed delta marker stays where it was fixed; the others follow their trace.
    if (mode != kMarkerDeltaFixed) {
        rec.X = g.TracePixel(pane, trace, point, 0);
        rec.Y = g.TracePixel(pane, trace, point, 1);
        rec.Value = g.TraceValue(pane, trace, point, 0);
        rec.ValueIm = g.TraceValue(pane, trace, point, 1);
    }
    if (rec.X == kNoPixel || rec.Y == kNoPixel) return; // its point could not be placed

    const TraceProp& pen = g.TraceProps[pane][trace];
    c.SetForeColour(pen.PenColour);
    c.SetDrawStyle(pen.PenStyle);
    // The symbol is always one pixel wide, whatever the trace pen's width.
    c.SetDrawWidth(1);
    const std::string label = MarkerNumberText(rec.Number);
    const double tw = c.TextWidth(label), th = c.TextHeight(label);
    const double x = rec.X, y = rec.Y;
    const PaneAxis& frame = g.PaneAxes[pane];
    // Delta symbols reach 2.5 label heights from the point, the others 2.
    const double room = (mode <= kMarkerReference) ? 2.0 : 2.5;
    // Drawn above when the symbol still fits inside the frame's top, else below the point.
    const bool above = y - room * th > frame.Top;
    // The number and its frame reach 0.7 label widths left of the point and
    // 0.8 right of it: at a pane's side they move in, so that they stay
    // inside the pane; the tick stays on the point.
    double sx = x;
    // Clamped only when the pane is wider than 0.7 + 0.8 label widths. Otherwise std::clamp would
    // get a lower bound above its upper one.
    if (double(frame.Right) - frame.Left > 1.5 * tw)
        sx = std::clamp(x, frame.Left + 0.7 * tw, frame.Right - 0.8 * tw);
    // Offsets in label widths across and label heights down; above the point
    // they are mirrored.
    auto X = [&](double u) { return sx + u * tw; };
    auto Y = [&](double v) { return y + v * th; };
    double numX = -0.6, numY = 0, labelY = 0;
    switch (static_cast<MarkerMode>(mode)) {
    case kMarkerNormal:
        Line(c, x, y, x, Y(above ? -1 : 1));
        numY = above ? -1.9 : 1;
        labelY = above ? -1.4 : 1.5;
        break;
    case kMarkerReference:
        Line(c, x, y, x, Y(above ? -0.8 : 0.8));
        if (above)
            c.DrawRectangle(RoundPixel(X(-0.5)), RoundPixel(Y(-1.9)), RoundPixel(X(0.8)),
                            RoundPixel(Y(-0.75)));
        else
            c.DrawRectangle(RoundPixel(X(-0.6)), RoundPixel(Y(0.9)), RoundPixel(X(0.7)),
                            RoundPixel(Y(1.8)));
        numY = above ? -1.8 : 0.8;
        labelY = above ? -1.3 : 1.3;
        break;
    case kMarkerDelta:
        Line(c, x, y, x, Y(above ? -0.8 : 0.8));
        if (above)
            Outline<3>(c, {{{X(0.5), Y(-1.9)}, {X(-0.5), Y(-1.9)}, {sx, Y(-2.5)}}});
        else
            Outline<3>(c, {{{X(0.5), Y(2.5)}, {X(-0.5), Y(2.5)}, {sx, Y(1.9)}}});
        numX = above ? -0.6 : -0.7;
        numY = above ? -1.8 : 0.9;
        labelY = above ? -1.3 : 1.4;
        break;
    // kMarkerOff falls through to the fixed-delta case but is never reached, because the mode
    // check above already returned.
    case kMarkerOff:        // not drawn: returned above
    case kMarkerDeltaFixed: // two bars
        Line(c, x, y, x, Y(above ? -0.8 : 0.8));
        for (double v : above ? std::array<double, 2>{-1.9, -2.1} : std::array<double, 2>{2.2, 2.0})
            Line(c, X(0.5), Y(v), X(-0.5), Y(v));
        numX = above ? -0.6 : -0.7;
        numY = above ? -1.8 : 0.9;
        labelY = above ? -1.3 : 1.4;
        break;
    }
    Print(c, X(numX), Y(numY), label);
    // The row for the marker's readout is kept in the record.
    rec.LabelY = RoundPixel(Y(labelY));
    // Leaves the pen of pane 0's data trace current, not this pane's.
    SelectTracePen(c, g.TraceProps[0][kSlotData]);
}

namespace {

bool PaneInLayout(const std::string& layout, int pane) {
    const std::optional<LayoutKind> shown = LayoutOf(layout);
    // An unrecognised layout shows no pane, so no ring is drawn.
    if (!shown) return false;
    const LayoutSpan span = LayoutChannels(*shown);
    return pane + 1 >= span.first && pane + 1 <= span.last;
}

// A hand-drawn loop in quarter units (x in thirds of an "F" width times 4,
// y in quarter text heights, upwards positive).
constexpr std::array<std::array<double, 2>, 29> kFailRing{{
    {-3.5, 7.5},  {-2, 6.7},     {-0.8, 5.6},  {0, 4.3},   {0.7, 3.3},   {1, 2.3},
    {1.3, 1},     {1.5, 0},      {1.4, -1},    {1.3, -2},  {1, -2.9},    {0.5, -3.7},
    {0, -4},      {-1, -4.5},    {-1.5, -4.6}, {-2, -4.5}, {-2.5, -4.2}, {-3, -3.3},
    {-3.1, -2.8}, {-3.05, -1.8}, {-3, -1},     {-2.6, 0},  {-2.3, 1},    {-1.9, 2},
    {-1.4, 3},    {-0.9, 4},     {0, 5.3},     {1, 6.9},   {1.9, 8},
}};

} // namespace

void DrawLimitFailRing(Session& s, int pane, int point) {
    if (!ValidPane(pane) || !PaneInLayout(s.display.DisplayLayout, pane)) return;
    if (point < 0 || point >= kTracePoints) return;
    GraphState& g = s.graph;
    GraphCanvas& c = g.Surface();
    const std::int32_t x = g.TracePixel(pane, kSlotData, point, 0);
    const std::int32_t y = g.TracePixel(pane, kSlotData, point, 1);
    // Only x is tested for kNoPixel.
    if (x == kNoPixel) return;
    const double w = 3 * c.TextWidth("F"), h = c.TextHeight("F");
    std::array<std::int32_t, 2 * kFailRing.size()> xy{};
    for (std::size_t i = 0; i < kFailRing.size(); ++i) {
        // x offsets are quarters of three "F" widths, and y is negated so that the table's upward
        // values go up on screen. floor rounds negative offsets away from the point.
        xy[2 * i] = x + static_cast<std::int32_t>(std::floor(kFailRing[i][0] * 0.25 * w));
        xy[2 * i + 1] = y + static_cast<std::int32_t>(std::floor(kFailRing[i][1] * -0.25 * h));
    }
    // The ring is always pure red, not a scheme colour.
    c.SetForeColour(ColourScheme::Rgb(255, 0, 0));
    c.SetDrawStyle(g.TraceProps[pane][kSlotData].PenStyle);
    c.SetDrawWidth(1);
    // Around a point at the pane's edge the ring is cut at the edge, as the
    // trace is, rather than drawn over the labels beside the pane.
    const PaneAxis& a = g.PaneAxes[pane];
    // The extra pixel keeps the frame's right and bottom edge rows, which a trace at the edge is
    // drawn on.
    c.ClipTo(a.Left, a.Top, a.Right + 1, a.Bottom + 1);
    c.DrawPolyline(xy.data(), static_cast<int>(kFailRing.size()));
    c.ClipOff();
    SelectTracePen(c, g.TraceProps[0][kSlotData]);
}

void DrawLimitFailRings(Session& s) {
    const LimitSettings& lim = s.limits;
    // Rings are drawn only when limits are on, the alarm is set and the last test failed.
    if (!lim.LimitsOn || !lim.LimitsAlarm || !lim.LimitFailed) return;
    const bool smoothed = LimitTestReadsSmoothed(s);
    const int points = std::clamp(s.sweepPlan.NumPoints, 0, kTracePoints - 1);
    for (int channel = 1; channel <= 4; ++channel) {
        if (!lim.LimitFailGraph[channel]) continue;
        // The test's last failing point is ringed whatever the trace holds
        // now; the runs of the trace add their ends.
        const int last = lim.LimitFailPoint[channel];
        DrawLimitFailRing(s, channel - 1, last);
        for (int j = 1; j <= points; ++j) {
            if (!LimitPointFails(s, smoothed, channel, j)) continue;
            const int first = j;
            // j moves to the run's end, and the loop's ++j then steps past the passing point after
            // it. For example, failures at 3, 4 and 5 with last 9 ring 9, 3 and 5; a lone failing
            // point 7 is ringed once.
            while (j < points && LimitPointFails(s, smoothed, channel, j + 1))
                ++j;
            if (first != last) DrawLimitFailRing(s, channel - 1, first);
            if (j != first && j != last) DrawLimitFailRing(s, channel - 1, j);
        }
    }
}

// ---- Background, pens, impedance note ---------------------------------------------

void ClearGraphBackground(Session& s, bool freezeOnly) {
    GraphCanvas& c = s.graph.Surface();
    if (!freezeOnly)
        c.FillRectangle(0, 0, RoundPixel(c.ScaleLeft() + c.ScaleWidth()),
                        RoundPixel(c.ScaleTop() + c.ScaleHeight()), s.colourScheme.ColGraphBack);
    // Freezes even with freezeOnly, so everything drawn so far becomes the background that Cls
    // returns to.
    c.Freeze();
}

void ResetGraphPens(Session& s) {
    GraphState& g = s.graph;
    const ColourScheme& cs = s.colourScheme;
    for (auto& pane : g.TraceProps) {
        for (int slot = 0; slot < kTraceSlots; ++slot) {
            TraceProp& p = pane[slot];
            p.PenWidth = 1;
            p.PenStyle = kDrawSolid;
            // Data slots take ColData, memory slots ColMemory, and every other slot ColLimit.
            p.PenColour = slot == kSlotData     ? cs.ColData
                          : slot == kSlotMemory ? cs.ColMemory
                                                : cs.ColLimit;
        }
    }
    // The grid is dotted and the outline solid, both one pixel wide.
    g.GridPen = {cs.ColGrid, kDrawDot, 1};
    g.OutlinePen = {cs.ColOutline, kDrawSolid, 1};
}

void DrawZoLabel(Session& s) {
    GraphCanvas& c = s.graph.Surface();
    s.graph.DrawRect = ScaleArea(c);
    const std::string text = ZoLabelText(s.zo.SysZo);
    c.SetForeColour(s.colourScheme.ColText);
    // Right-aligned with a tenth of the text's width as margin, just under the top of the drawable
    // area.
    Print(c, s.graph.DrawRect.Right - 1.1 * c.TextWidth(text),
          s.graph.DrawRect.Top + 0.1 * c.TextHeight(text), text);
}

} // namespace vesk
