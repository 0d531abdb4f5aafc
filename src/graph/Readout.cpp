#include "graph/Readout.h"

#include "core/Complex.h"
#include "core/DisplayChoices.h"
#include "core/NumberText.h"
#include "core/SParams.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphGeometry.h"
#include "graph/GraphState.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr double kSpeedOfLight = 299792458; // m/s
// Smallest impedance quantity read out, so that its reciprocal stays finite.
constexpr double kImpedanceFloor = 1e-7;

bool ValidMarker(int pane, int marker) {
    return pane >= 0 && pane < kPanes && marker >= 0 && marker < kPaneMarkers;
}

int ClampPoint(int point) {
    return std::clamp(point, 0, kTracePoints - 1);
}

// What the channel's format reads out of an impedance; None for a format
// that has no such read-out.
ImpedanceReadout ReadoutOf(const std::string& format) {
    const TraceFormatRow* row = FindTraceFormat(format);
    return row ? row->readout : ImpedanceReadout::None;
}

// The channel asks for its reflection to be read out as an impedance.
bool ConvertedReadout(const Session& s, int pane) {
    return s.display.AltMarkerReadout[pane] != 0 &&
           ReadoutOf(s.display.Channel[pane + 1].Format) != ImpedanceReadout::None;
}

// A reflection this close to +1 is read out as an open. 0.999999 is the
// closest to +1 below it that a read-out shows (999.999 mU), so the open
// reads the largest impedance any shown reflection has.
constexpr double kOpenMargin = 1e-6;
constexpr double kOpenReflection = 1 - kOpenMargin;

// Z = SysZo (1 + G) / (1 - G). An open reads as the impedance of G =
// 0.999999, about 2,000,000 SysZo (99999950 ohm at 50 ohm), as large as the
// read-out shows, not as the short that a divide by nothing would give.
void ReflectionToImpedance(const Session& s, double gRe, double gIm, double& zRe, double& zIm) {
    double dRe = 1 - gRe, dIm = -gIm;
    if (Magnitude(dRe, dIm) < kOpenMargin) {
        gRe = kOpenReflection;
        gIm = 0;
        dRe = kOpenMargin; // exactly, where 1 - 0.999999 is not
        dIm = 0;
    }
    const double d = dRe * dRe + dIm * dIm;
    if (std::isfinite(d) && d > 0) {
        // Straight, not through CDiv: its floor on the divisor would cap the
        // impedance of a reflection within 3e-6 of an open below that of
        // the open itself.
        zRe = ((1 + gRe) * dRe + gIm * dIm) / d;
        zIm = (gIm * dRe - (1 + gRe) * dIm) / d;
    } else {
        CDiv(1 + gRe, gIm, dRe, dIm, zRe, zIm); // its stand-in for what is no number
    }
    zRe *= double(s.zo.SysZo);
    zIm *= double(s.zo.SysZo);
}

// |Z|, its real or its imaginary part (by the channel's format) from the
// complex reflection behind the trace at a point, floored in size.
double ImpedanceQuantity(const Session& s, int pane, int point) {
    const int channel = pane + 1;
    const int p = ClampPoint(point);
    double zRe = 0, zIm = 0;
    ReflectionToImpedance(s, s.traces.DisplayComplex(channel, p, 1),
                          s.traces.DisplayComplex(channel, p, 2), zRe, zIm);
    const ImpedanceReadout readout = ReadoutOf(s.display.Channel[channel].Format);
    double q = readout == ImpedanceReadout::Impedance    ? Magnitude(zRe, zIm)
               : readout == ImpedanceReadout::Resistance ? zRe
                                                         : zIm;
    if (std::fabs(q) < kImpedanceFloor) q = kImpedanceFloor;
    return q;
}

// x of a trace point: MHz on a frequency axis, ns on a time axis.
double PointX(const PaneAxis& a, int point) {
    if (a.TimeAxis) return (point - 1) * double(a.TimeStep) + double(a.TimeStart);
    return ((point - 1) * a.FreqStep + a.FreqStart) / 1e6;
}

// Phase difference brought into -180 to +180 degrees.
double PhaseDifference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// The reflection coefficient that one of a read-out's units stands for: a
// thousandth in mU, the coefficient itself in U (and in any other unit, read
// as the number it shows).
double ReflectionPerUnit(const std::string& units) {
    return UnitsOf(units) == UnitsKind::MilliU ? 1e-3 : 1.0;
}

PixelRect ReadoutScaleArea(GraphCanvas& c) {
    return {RoundPixel(c.ScaleLeft()), RoundPixel(c.ScaleTop()),
            RoundPixel(c.ScaleLeft() + c.ScaleWidth()), RoundPixel(c.ScaleTop() + c.ScaleHeight())};
}

int FloorSize(double size) {
    return static_cast<int>(std::floor(size));
}

// Prints on line k of block `row` of the markers box, centred in the box.
void PrintInMarkersBox(GraphCanvas& c, const PixelRect& a, int row, int line,
                       const std::string& text) {
    const double w = double(a.Right) - a.Left;
    const double h = double(a.Bottom) - a.Top;
    const double th = c.TextHeight(text);
    const double y = a.Top + 0.15 * h + line * th + 3.6 * row * th;
    // A line wider than the box (a time-domain impedance of millions of
    // ohms, a Smith read-out with its element) is printed smaller on its
    // place in the row, so that it stays within the box's sides (a pixel
    // each).
    const int size = c.FontSize();
    for (int smaller = size; smaller > 1 && c.TextWidth(text) > 0.15 * w - 2;)
        c.SetFontSize(--smaller);
    const double x = a.Left + 0.83 * w + (0.15 * w - c.TextWidth(text)) / 2;
    c.PrintText(RoundPixel(x), RoundPixel(y), text);
    c.SetFontSize(size);
}

} // namespace

// ---- Values of a marker ---------------------------------------------------------

ReadoutPair MarkerReadoutPair(const Session& s, int pane, int marker) {
    ReadoutPair p;
    if (!ValidMarker(pane, marker)) return p;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    const MarkerRec& m = s.graph.Markers[pane][marker];
    p.A = m.Value;
    p.B = m.ValueIm;
    if (ConvertedReadout(s, pane)) {
        p.A = ImpedanceQuantity(s, pane, m.Point);
        p.B = 1 / p.A;
        p.Converted = true;
    }
    if (a.Smith) ReflectionToImpedance(s, m.Value, m.ValueIm, p.A, p.B);
    if (a.Polar) {
        p.A = static_cast<float>(Magnitude(m.Value, m.ValueIm));
        p.B = PhaseDeg(m.Value, m.ValueIm);
    }
    return p;
}

std::string MarkerXText(const Session& s, int pane, int marker) {
    if (!ValidMarker(pane, marker)) return {};
    const PaneAxis& a = s.graph.PaneAxes[pane];
    const int p = s.graph.Markers[pane][marker].Point;
    if (s.sweepPlan.CWMode) {
        // Elapsed time since the start of the sweep, ms (single precision).
        const float t = static_cast<float>(p - 1) * static_cast<float>(s.sweepPlan.CWTime);
        return Format(t, "###0.0");
    }
    return Format(PointX(a, p), "###0.0000");
}

std::string ReadoutValueText(double v, bool polar) {
    return Format(v, polar ? "#0.00" : "#0.000");
}

std::string CompactValueText(double v) {
    // The formatted text read back and written plainly: " .5", " 12.3", " 0".
    if (std::fabs(v) >= 1000) return StrNumber(Val(Format(v / 1000, "#0.0"))) + "k";
    return StrNumber(Val(Format(v, "#0.00")));
}

CompactReadout CompactReadoutTexts(const Session& s, int pane, int marker, int number) {
    CompactReadout out;
    if (!ValidMarker(pane, marker)) return out;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    const MarkerRec& m = s.graph.Markers[pane][marker];
    double va = m.Value, vb = m.ValueIm;
    if (a.Smith) {
        ReflectionToImpedance(s, m.Value, m.ValueIm, va, vb);
    } else if (a.Polar) {
        va = static_cast<float>(Magnitude(m.Value, m.ValueIm));
        vb = PhaseDeg(m.Value, m.ValueIm);
    }
    // A chart's column beside the circle has room for six markers.
    if ((a.Smith || a.Polar) && marker >= 6) return out;
    out.Shown = true;
    out.Label = Format(number + 1, "0") + ": " + CompactValueText(va);
    out.Text2 = CompactValueText(vb);
    return out;
}

DeltaReadout DeltaReadoutTexts(const Session& s, int pane, int deltaMarker, int refMarker) {
    DeltaReadout out;
    if (!ValidMarker(pane, deltaMarker) || !ValidMarker(pane, refMarker)) return out;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    const MarkerRec& m = s.graph.Markers[pane][deltaMarker];
    const MarkerRec& r = s.graph.Markers[pane][refMarker];
    const bool convert = ConvertedReadout(s, pane);

    double am = m.Value, bm = 0;
    if (convert) {
        am = ImpedanceQuantity(s, pane, m.Point);
        bm = 1 / am;
    }
    if (a.Smith) ReflectionToImpedance(s, m.Value, m.ValueIm, am, bm);

    double va = 0, vb = 0;
    if (convert) {
        va = ImpedanceQuantity(s, pane, r.Point) - am;
        if (std::fabs(va) < kImpedanceFloor) va = kImpedanceFloor;
        vb = 1 / va;
    } else if (a.Smith) {
        double rr = 0, rx = 0;
        ReflectionToImpedance(s, r.Value, r.ValueIm, rr, rx);
        va = rr - am;
        vb = rx - bm;
    } else if (a.Polar) {
        // A polar chart reads magnitude and angle, so its delta is the
        // difference of the magnitudes and of the angles.
        va = double(static_cast<float>(Magnitude(r.Value, r.ValueIm))) -
             double(static_cast<float>(Magnitude(m.Value, m.ValueIm)));
        vb = PhaseDifference(PhaseDeg(r.Value, r.ValueIm), PhaseDeg(m.Value, m.ValueIm));
    } else {
        va = r.Value - am;
        vb = r.ValueIm;
    }

    double dx = PointX(a, r.Point) - PointX(a, m.Point);
    if (s.sweepPlan.CWMode)
        dx = static_cast<float>(r.Point - m.Point) * static_cast<float>(s.sweepPlan.CWTime);
    out.XText = Format(dx, "###0.0000");
    out.AText = ReadoutValueText(va, a.Polar);
    out.BText = ReadoutValueText(vb, a.Polar);
    out.Converted = convert;
    return out;
}

// ---- Lines as printed -----------------------------------------------------------

std::string MarkerXLine(Session& s, const std::string& text, bool isTimeDomain, int pane) {
    if (s.sweepPlan.CWMode) {
        // Every point of a CW sweep lies at the start frequency.
        s.graph.ReadoutFreqMHz = s.sweepPlan.StartFreq / 1e6;
        const double ms = Val(text);
        if (ms > 1000) return Format(ms / 1000, "#0.000") + " s";
        return text + " ms";
    }
    if (isTimeDomain) {
        // The distance the wave has come: it travels slower in a
        // dielectric, by the square root of its effective dielectric
        // constant. A reflection's echo has gone there and back, so the
        // reflection lies half that far; a transmission has gone the path
        // once.
        const std::string t = text + " ns" + ", ";
        double metres =
            Val(t) * 1e-9 * kSpeedOfLight / std::sqrt(double(s.refPlanes.EffDielectric));
        if (IsReflection(s.display.Channel[std::clamp(pane, 0, kPanes - 1) + 1].Parameter))
            metres /= 2;
        return t + Format(metres, "#0.0000") + " m";
    }
    const std::string line = text + " MHz";
    s.graph.ReadoutFreqMHz = Val(line);
    return line;
}

std::string MarkerYLine(Session& s, const std::string& value1, const std::string& value2,
                        const std::string& units, bool isSmith, bool isPolar, bool isDelta,
                        bool isAdmittance, int pane) {
    if (!isSmith && !isPolar && !isAdmittance) {
        std::string line = value1 + " " + units;
        const DisplayRecord& r = s.display.Channel[std::clamp(pane, 0, kPanes - 1) + 1];
        const TraceFormatRow* row = FindTraceFormat(r.Format);
        if (IsReflection(r.Parameter) && row && row->lineImpedance && !isDelta) {
            // A time-domain reflection read as the impedance of the line
            // there; a value in mU is a thousandth of the coefficient.
            // The window's ringing can take the step beyond +1 or -1, where
            // no passive line is: beyond an open still reads as an open,
            // beyond a short as a short, never as a negative resistance. The
            // value itself is shown as it is.
            const double g =
                std::clamp(Val(value1) * ReflectionPerUnit(units), -1.0, kOpenReflection);
            const double z = double(s.zo.SysZo) * (1 + g) / (1 - g);
            line += ",  " + Format(z, "#0.0") + "ohms";
        }
        return line;
    }
    if (isSmith) {
        std::string line = value1 + ",  " + value2 + " j";
        if (isDelta) return line;
        // The capacitance or inductance with that reactance at the marker
        // frequency (MHz, at least 0.3).
        double& f = s.graph.ReadoutFreqMHz;
        if (f < 0.3) f = 0.3;
        const double x = Val(value2);
        const bool capacitive = x < 0;
        const double q =
            capacitive ? -1 / (1e6 * x * f * 6.28319) : x / (f * 6.28319 * 1e6); // F or H
        double scaled = 0;
        const char* prefix = "";
        if (q < 1e-9) {
            scaled = q / 1e-12;
            prefix = "p";
        } else if (q >= 1e-6) {
            scaled = q / 1e-6;
            prefix = "u";
        } else {
            scaled = q / 1e-9;
            prefix = "n";
        }
        return line + ",  " + Format(scaled, "#0.00") + prefix + (capacitive ? "F" : "H");
    }
    if (isAdmittance) return value1 + "R, " + value2 + "mho";
    return value1 + units + ",  " + value2 + "\u00B0";
}

std::string CompactLine(const std::string& text, const std::string& text2, const std::string& units,
                        bool isSmith, bool isPolar) {
    if (isSmith) return text + ", " + text2 + "j";
    if (isPolar) return text + units + ", " + text2 + "\u00B0";
    return text;
}

// ---- Printing on the graph --------------------------------------------------------

void PrintMarkerXValue(Session& s, int row, const std::string& text, bool isTimeDomain, int pane) {
    GraphCanvas& c = s.graph.Surface();
    const int saved = c.FontSize();
    MarkersBoxTextSize(s);
    s.graph.DrawRect = ReadoutScaleArea(c);
    PrintInMarkersBox(c, s.graph.DrawRect, row, 2, MarkerXLine(s, text, isTimeDomain, pane));
    c.SetFontSize(saved);
}

void PrintMarkerYValue(Session& s, int row, const std::string& value1, const std::string& value2,
                       const std::string& units, bool isSmith, bool isPolar, bool isDelta,
                       bool isAdmittance, int pane) {
    GraphCanvas& c = s.graph.Surface();
    const int saved = c.FontSize();
    MarkersBoxTextSize(s);
    s.graph.DrawRect = ReadoutScaleArea(c);
    PrintInMarkersBox(
        c, s.graph.DrawRect, row, 3,
        MarkerYLine(s, value1, value2, units, isSmith, isPolar, isDelta, isAdmittance, pane));
    c.SetFontSize(saved);
}

void PrintCompactMarkerValue(Session& s, int pane, int marker, const std::string& text,
                             const std::string& text2, const std::string& units, bool isSmith,
                             bool isPolar) {
    GraphCanvas& c = s.graph.Surface();
    const int saved = c.FontSize();
    const std::optional<LayoutKind> layout = LayoutOf(s.display.DisplayLayout);
    const float scale = s.form1.ScreenScale[0];
    const bool all = layout == LayoutKind::All;
    const bool halves = layout == LayoutKind::OneTwo || layout == LayoutKind::ThreeFour;
    if (all)
        FitFontSize(c, FloorSize(6.0 * scale), CompactTextRoom(true));
    else if (halves)
        FitFontSize(c, FloorSize(8.0 * scale), CompactTextRoom(false));
    s.graph.DrawRect = ReadoutScaleArea(c);
    const PixelRect a = s.graph.DrawRect;
    const double w = double(a.Right) - a.Left;
    const double h = double(a.Bottom) - a.Top;

    const std::string line = CompactLine(text, text2, units, isSmith, isPolar);
    // Sample entries fix the spacing along a row, whatever the values.
    const char* sample = (isSmith || isPolar) ? "2:-100.00,-10.00j" : "2:-120.00";
    const bool row = all || (halves && !isSmith && !isPolar);
    if (row) {
        // The row runs from its start to the next pane's row, the markers box
        // or the picture's edge; where the pane's markers take more than that
        // (six on a chart beside the markers box), it is printed smaller
        // rather than over them.
        const double start = a.Left + (all && pane % 2 == 1 ? 0.44 : all ? 0.025 : 0.05) * w;
        const double end = all && pane % 2 == 0      ? a.Left + 0.44 * w
                           : s.graph.MarkersBoxShown ? MarkersBoxRect(a).Left
                                                     : a.Right;
        int entries = 0;
        for (int m = 0; m < kPaneMarkers; ++m)
            if (s.graph.Markers[std::clamp(pane, 0, kPanes - 1)][m].Mode > kMarkerOff)
                entries = m + 1;
        if (isSmith || isPolar) entries = std::min(entries, 6);
        entries = std::max(entries, marker + 1);
        for (int size = c.FontSize();
             size > 1 && 1.2 * c.TextWidth(sample) * entries > end - start;)
            c.SetFontSize(--size);
    }
    const double entry = c.TextWidth(sample);
    const double o = 1.2 * entry * marker;
    const double th = c.TextHeight(line);
    const bool upper = pane % 2 == 0;
    double x = 0, y = 0;
    bool print = true;
    if (all) {
        x = a.Left + (pane % 2 == 0 ? 0.025 : 0.44) * w + o;
        y = a.Top + (pane < 2 ? 0.485 : 0.96) * h;
    } else if (halves && !isSmith && !isPolar) {
        x = a.Left + 0.05 * w + o;
        y = a.Top + (upper ? 0.42 : 0.92) * h;
    } else if (halves) {
        // Circle charts get a column beside the chart.
        x = a.Left + (upper ? 0.05 : 0.23) * w;
        y = a.Top + (upper ? 0.05 : 0.6) * h + 1.9 * th * marker;
    } else {
        print = false; // a single pane shows its values in the markers box only
    }
    if (print) c.PrintText(RoundPixel(x), RoundPixel(y), line);
    c.SetFontSize(saved);
}

void ShowMarkerReadout(Session& s, int pane, int marker, int row) {
    if (!ValidMarker(pane, marker)) return;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    const ReadoutPair p = MarkerReadoutPair(s, pane, marker);
    PrintMarkerXValue(s, row, MarkerXText(s, pane, marker), a.TimeAxis, pane);
    PrintMarkerYValue(s, row, ReadoutValueText(p.A, a.Polar), ReadoutValueText(p.B, a.Polar),
                      a.Units, a.Smith, a.Polar, false, p.Converted, pane);
}

void ShowCompactMarkerValue(Session& s, int pane, int marker, int number) {
    if (!ValidMarker(pane, marker)) return;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    const CompactReadout r = CompactReadoutTexts(s, pane, marker, number);
    if (!r.Shown) return;
    PrintCompactMarkerValue(s, pane, number, r.Label, r.Text2, a.Units, a.Smith, a.Polar);
}

void ShowDeltaReadout(Session& s, int pane, int deltaMarker, int refMarker) {
    if (!ValidMarker(pane, deltaMarker) || !ValidMarker(pane, refMarker)) return;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    const DeltaReadout d = DeltaReadoutTexts(s, pane, deltaMarker, refMarker);
    PrintMarkerXValue(s, 0, d.XText, a.TimeAxis, pane);
    PrintMarkerYValue(s, 0, d.AText, d.BText, a.Units, a.Smith, a.Polar, true, d.Converted, pane);
}

} // namespace vesk
