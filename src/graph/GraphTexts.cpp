/*
 * Builds the strings drawn around the graph's panes and in the markers box from plain values and
 * display records. Each function only formats what it is given and keeps no state, so callers may
 * use them in any order. The trace-format kind decides the titles and the ends of the x axis, and
 * AxisValues works out every grid-line label of a rectangular pane.
 */
#include "graph/GraphTexts.h"

#include "core/NumberText.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"

#include <cmath>

namespace vesk {

std::string ScaleLabelText(double scale, const std::string& units) {
    // Small scales get an extra decimal place in the pattern: 0.05 is below 0.1, so it takes
    // "#0.00#".
    return Format(scale, scale >= 0.1 ? "#0.0#" : "#0.00#") + " " + units + "/DIV";
}

std::string RefLabelText(double refValue, const std::string& units) {
    return Format(refValue, "#0.0#") + " " + units;
}

std::string PaneTitleText(const DisplayRecord& r, const TimeDomainSettings& td) {
    const TraceFormatKind kind = TraceFormatOf(r.Format);
    if (kind == TraceFormatKind::Smith) return r.Parameter + " " + "Reflection Z";
    if (kind == TraceFormatKind::PolarLinear)
        return r.Parameter + " " + "linear  " + Format(r.Scale, "#0.0#") + " " + r.Units + "/div";
    // Any TdWindow other than "Rect" or "KaiserB" is titled Hann, and the parameter runs straight
    // into "TD" with no space.
    if (kind == TraceFormatKind::Td) {
        std::string window;
        if (td.TdWindow == "Rect")
            window = "Rect";
        else if (td.TdWindow == "KaiserB")
            window = "KB " + StrNumber(td.KaiserBeta);
        else
            window = "Hann";
        return r.Parameter + "TD (" + window + ")";
    }
    return r.Parameter + " " + r.Format;
}

std::string StartLabelText(const DisplayRecord& r, const SweepPlan& plan,
                           const TimeDomainSettings& td) {
    if (TraceFormatOf(r.Format) == TraceFormatKind::Td)
        return Format(td.TdStart, "###0.0000") + " ns";
    return Format(plan.StartFreq / 1e6, "###0.0000") + " MHz";
}

std::string StopLabelText(const DisplayRecord& r, const SweepPlan& plan,
                          const TimeDomainSettings& td) {
    if (TraceFormatOf(r.Format) == TraceFormatKind::Td)
        return Format(td.TdStop, "###0.0000") + " ns";
    // In CW mode the stop label shows the time per point instead of a frequency, while the start
    // label keeps the start frequency.
    if (plan.CWMode) return Format(plan.CWTime, "###0.0") + " ms/pt";
    return Format(plan.StopFreq / 1e6, "###0.0000") + " MHz";
}

AxisValueTexts AxisValues(int vertDivisions, int refPos, double scale, double refValue) {
    AxisValueTexts out;
    // The column is as wide as the longest value written to two places.
    for (int i = 1; i <= vertDivisions - 1; ++i) {
        std::string t = Format(refValue + scale * (refPos - i), "#0.##");
        if (t.size() > out.ColumnText.size()) out.ColumnText = t;
    }
    // A fractional scale widens the column to leave room for its decimals.
    if (scale < 1) out.ColumnText += ".0";

    const char* pattern = "#0.00";
    if (scale >= 1)
        pattern = (scale == std::floor(scale) && refValue == std::floor(refValue)) ? "#0" : "#0.0";
    for (int i = 1; i <= vertDivisions - 1; ++i) {
        if (i == refPos) continue; // the reference value has a label of its own
        const double v = refValue + scale * (refPos - i);
        AxisValueLabel label;
        label.Line = i;
        label.Text = Format(v, pattern);
        // With 12 divisions every line below the reference counts as negative.
        label.Negative = vertDivisions == 10 ? v < 0 : i > refPos;
        out.Labels.push_back(std::move(label));
    }
    return out;
}

std::string DeltaHeadingText(int refMarker, int deltaMarker) {
    return "delta (" + StrNumber(refMarker) + "-" + StrNumber(deltaMarker) + ")";
}

std::string MarkerHeadingText(int marker) {
    return "Marker " + StrNumber(marker);
}

std::string MarkersBoxCaptionText(int channel, const std::string& parameter) {
    return "Graph " + GeneralNumber(channel) + " " + parameter;
}

std::string RefPlaneValueText(double distanceM, float effDielectric) {
    // Metres become millimetres and are divided by the square root of the dielectric constant:
    // 0.025 m with 4 gives 25 / 2, "12.50 mm".
    return Format(distanceM * 1000 / std::sqrt(double(effDielectric)), "###0.00") + " mm";
}

std::string MarkerNumberText(int number) {
    return StrNumber(number);
}

std::string ZoLabelText(float sysZo) {
    return "[Zo=" + StrNumber(Val(Format(sysZo, "##0"))) + "]";
}

} // namespace vesk
