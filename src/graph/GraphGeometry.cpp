/*
 * Turns a drawing area into pixel rectangles for graph panes and the markers box, picks font sizes
 * from a scale factor, and maps samples to pixels on rectangular, Smith and polar panes. Every
 * coordinate goes through a round-half-to-even helper that either clamps to the 32-bit range or
 * rejects what falls outside it. A failed placement writes kNoPixel to both outputs and returns
 * false. RectPointMap works out a pane's scale once so that Map can run for each point of a trace,
 * while MapRectPoint builds a fresh one for a single point.
 */
#include "graph/GraphGeometry.h"
#include "graph/GraphState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());

// Nearest whole number, halves to even: the default floating-point rounding
// mode, which this program never changes. Adding and taking away 2^52 rounds
// in that mode exactly as nearbyint does, without a call into the maths
// library for every point of a trace; larger magnitudes are whole already,
// and NaN and infinities pass through unchanged.
inline double RoundHalfEvenValue(double v) {
    constexpr double kTwo52 = 4503599627370496.0;
    const double a = std::fabs(v);
    // The negated less-than also sends NaN back here, because every comparison with NaN is false.
    if (!(a < kTwo52)) return v;
    // Working on the magnitude and restoring the sign keeps negatives right, so -0.3 gives -0.0;
    // for 2.5 the sum 2^52+2.5 rounds to 2^52+2, which yields 2.
    return std::copysign((a + kTwo52) - kTwo52, v);
}

inline bool TryRound(double v, std::int32_t& out) {
    if (!std::isfinite(v)) return false;
    const double r = RoundHalfEvenValue(v);
    // The range test comes after rounding, so 2147483647.4 passes as 2147483647 but 2147483647.6
    // becomes 2147483648 and fails.
    if (r < kInt32Min || r > kInt32Max) return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

// Whole points from a single-precision product: the largest integer not above it.
int IntOf(float v) {
    return static_cast<int>(std::floor(v));
}

} // namespace

bool TryRoundPixel(double v, std::int32_t& out) {
    return TryRound(v, out);
}

std::int32_t RoundPixel(double v) {
    // Unlike TryRoundPixel this never fails: NaN gives 0 and infinities or huge values saturate at
    // the 32-bit limits.
    if (std::isnan(v)) return 0;
    const double r = RoundHalfEvenValue(std::clamp(v, kInt32Min, kInt32Max));
    return static_cast<std::int32_t>(std::clamp(r, kInt32Min, kInt32Max));
}

std::int16_t RoundPixel16(double v) {
    const std::int32_t r = RoundPixel(v);
    // Saturates to the 16-bit range rather than wrapping, so 40000 gives 32767.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(r, -32768, 32767));
}

// For s=1.5, 6*1.5=9 gives 9; for s=2.5, 15 is capped at 12.
int QuarterPaneFontSize(float s) {
    return std::min(IntOf(6.0f * s), 12);
}
int HalfPaneFontSize(float s) {
    return std::min(IntOf(10.0f * s), 14);
}
int MarkersHeadingFontSize(float s) {
    // The scale is applied twice, so s=1.2 gives about 14.4, floored to 14 and then capped at 12.
    return std::min(IntOf(10.0f * s * s), 12);
}
int MarkerBoxFontSize(float s) {
    return IntOf(8.0f * s);
}

double PaneTextRoom(int position, bool showMarkersBox) {
    const bool quarter = position == kPaneTopLeft || position == kPaneTopRight ||
                         position == kPaneBottomLeft || position == kPaneBottomRight;
    if (quarter && showMarkersBox) return CompactTextRoom(true);
    // This is the 0.08276 top-margin fraction that ComputePaneRect uses, divided by 2.1, about
    // 0.0394.
    return 0.08276 / 2.1;
}

double CompactTextRoom(bool allLayout) {
    if (allLayout) return (0.56202 - 0.485) / 3.1;
    // The second term is 0.35516/10.5, about 0.0338, which is below 0.03516 and so wins.
    return std::min(0.45516 - 0.42, (0.95516 - 0.6) / (1.9 * 5 + 1));
}

double MarkersBoxTextRoom(int rows) {
    // One row or none gives 0.805/4; the cap 0.067/1.7 (about 0.0394) wins until six rows, where
    // 0.805/22 is about 0.0366.
    const double blocks = (0.955 - 0.15) / (4 + 3.6 * std::max(rows - 1, 0));
    return std::min(blocks, (0.15 - 0.083) / 1.7);
}

PixelRect ComputePaneRect(const PixelRect& area, int position, bool showMarkersBox, float s,
                          int& fontSize) {
    const double w = double(area.Right) - area.Left;
    const double h = double(area.Bottom) - area.Top;
    // The 0.3724 height serves the quarter and half panes; the full pane overrides it.
    double left = 0, top = 0, pw = 0, ph = 0.3724 * h;
    const double my = 0.08276 * h;
    // A number that is no position's draws the full graph.
    const PanePosition pane = position >= kPaneFull && position <= kPaneBottomRight
                                  ? static_cast<PanePosition>(position)
                                  : kPaneFull;
    switch (pane) {
    case kPaneTopLeft:
    case kPaneTopRight:
    case kPaneBottomLeft:
    case kPaneBottomRight: {
        fontSize = QuarterPaneFontSize(s);
        const double mx = (showMarkersBox ? 0.0241 : 0.0278) * w;
        const double g = (showMarkersBox ? 0.0241 : 0.04483) * h;
        pw = (showMarkersBox ? 0.3667 : 0.4444) * w;
        const bool leftColumn = position == kPaneTopLeft || position == kPaneBottomLeft;
        const bool upperRow = position == kPaneTopLeft || position == kPaneTopRight;
        // With w=1000 and no box, mx=27.8 and pw=444.4, so the right column starts at
        // 83.4+444.4=527.8 and ends at 972.2.
        left = leftColumn ? area.Left + mx : area.Left + 3 * mx + pw;
        // With h=1000 the lower row starts at 2*82.76+44.83+372.4=582.75.
        top = upperRow ? area.Top + my : area.Top + 2 * my + g + ph;
        break;
    }
    case kPaneUpperHalf:
    case kPaneLowerHalf: {
        fontSize = HalfPaneFontSize(s);
        const double mx = 0.037 * w;
        const double g = 0.04483 * h;
        pw = (showMarkersBox ? 0.7556 : 0.9259) * w;
        left = area.Left + mx;
        top = position == kPaneUpperHalf ? area.Top + my : area.Top + 2 * my + g + ph;
        break;
    }
    case kPaneFull:
        fontSize = HalfPaneFontSize(s);
        pw = (showMarkersBox ? 0.7556 : 0.9259) * w;
        ph = 0.8724 * h;
        left = area.Left + 0.037 * w;
        top = area.Top + my;
        break;
    }
    PixelRect r;
    r.Left = RoundPixel(left);
    r.Top = RoundPixel(top);
    // Right and Bottom are measured from the already rounded Left and Top, so a pane's size does
    // not change with the fraction of its offset.
    r.Right = RoundPixel(r.Left + pw);
    r.Bottom = RoundPixel(r.Top + ph);
    return r;
}

PixelRect MarkersBoxRect(const PixelRect& area) {
    const double w = double(area.Right) - area.Left;
    const double h = double(area.Bottom) - area.Top;
    return {RoundPixel(area.Left + 0.83 * w), RoundPixel(area.Top + 0.083 * h),
            RoundPixel(area.Right - 0.02 * w), RoundPixel(area.Bottom - 0.045 * h)};
}

std::vector<std::int32_t> GridVerticalLines(const PixelRect& pane) {
    const double w = double(pane.Right) - pane.Left;
    std::vector<std::int32_t> xs;
    for (int i = 1; i <= 9; ++i)
        xs.push_back(RoundPixel(pane.Left + w * i / 10));
    return xs;
}

std::vector<std::int32_t> GridHorizontalLines(const PixelRect& pane, int vertDivisions) {
    const double h = double(pane.Bottom) - pane.Top;
    std::vector<std::int32_t> ys;
    // vertDivisions of 1 or less gives no lines, and the loop never reaches the division by zero.
    for (int i = 1; i <= vertDivisions - 1; ++i)
        ys.push_back(RoundPixel(pane.Top + i * h / vertDivisions));
    return ys;
}

namespace {

bool Unplaced(std::int32_t& x, std::int32_t& y) {
    x = kNoPixel;
    y = kNoPixel;
    return false;
}

// Rounds v after holding it within [lo, hi]; false for NaN. Held within
// two 32-bit values, the rounded value is one too.
inline bool ClampRound(double v, std::int32_t lo, std::int32_t hi, std::int32_t& out) {
    if (std::isnan(v)) return false;
    out = static_cast<std::int32_t>(RoundHalfEvenValue(std::clamp(v, double(lo), double(hi))));
    return true;
}

} // namespace

RectPointMap::RectPointMap(PaneAxis& pane, int vertDivisions) {
    // A scale too small to divide by is raised to 1e-14 and kept so.
    if (pane.PerDiv != 0.0f && std::fabs(pane.PerDiv) < 1e-14f)
        pane.PerDiv = std::copysign(1e-14f, pane.PerDiv);

    const double l = pane.Left, t = pane.Top, r = pane.Right, b = pane.Bottom;
    left_ = l;
    width_ = r - l;
    // A one-point trace gives 0 here, and Map then refuses every point.
    spanPoints_ = double(pane.Points) - 1;
    // Single-precision products, as the pane's scale is a Single.
    const float divisions = static_cast<float>(vertDivisions);
    const float refOffset = (divisions - static_cast<float>(pane.RefPos)) * pane.PerDiv;
    const float gridSpan = divisions * pane.PerDiv;
    // A zero PerDiv makes gridSpan zero, which marks the grid unusable rather than dividing by it.
    gridUsable_ = gridSpan != 0.0f && std::isfinite(gridSpan);
    refValue_ = pane.RefValue;
    refOffset_ = double(refOffset);
    // Negative, so larger values move up the pane. For example, with 10 divisions, RefPos 5,
    // PerDiv 10, RefValue 0, top 0 and bottom 400, a value of 0 maps to 50*-400/100+400=200 and a
    // value of 50 maps to 0.
    height_ = t - b;
    gridSpan_ = double(gridSpan);
    bottom_ = b;
    topPixel_ = pane.Top;
    bottomPixel_ = pane.Bottom;
}

bool RectPointMap::Map(int point, double value, std::int32_t& x, std::int32_t& y) const {
    if (spanPoints_ == 0) return Unplaced(x, y);
    std::int32_t px = 0;
    // Points are 1-based: point 1 lands on left_ and the last point lands on left_+width_. x is
    // rejected when it falls out of range, never clamped.
    if (!TryRound((point - 1) * width_ / spanPoints_ + left_, px)) return Unplaced(x, y);
    if (!gridUsable_) return Unplaced(x, y);
    const double yv = (refOffset_ + (value - refValue_)) * height_ / gridSpan_ + bottom_;
    std::int32_t py = 0;
    // y is held between the pane's top and bottom, so off-scale values pin to an edge; only NaN
    // fails.
    if (!ClampRound(yv, topPixel_, bottomPixel_, py)) return Unplaced(x, y);
    x = px;
    y = py;
    return true;
}

bool MapRectPoint(PaneAxis& pane, int vertDivisions, int point, double value, std::int32_t& x,
                  std::int32_t& y) {
    // Builds the map on every call, so the constructor's adjustment of a tiny PerDiv happens here
    // too.
    return RectPointMap(pane, vertDivisions).Map(point, value, x, y);
}

namespace {

bool MapChartPoint(const PaneAxis& pane, double re, double im, double divisor, std::int32_t& x,
                   std::int32_t& y) {
    // A zero or non-finite divisor, such as a polar pane with PerDiv 0, places nothing.
    if (divisor == 0 || !std::isfinite(divisor)) return Unplaced(x, y);
    const double h = double(pane.Bottom) - pane.Top;
    const std::int32_t cx = RoundPixel((double(pane.Right) - pane.Left) / 2 + pane.Left);
    const std::int32_t cy = RoundPixel(h / 2 + pane.Top);
    std::int32_t px = 0, py = 0;
    // Both axes scale by the pane height, keeping the chart round. With a divisor of 2, re=1 lands
    // half a height right of the centre.
    if (!ClampRound(cx + h * re / divisor, pane.Left, pane.Right, px)) return Unplaced(x, y);
    // Subtracted because pixel y grows downward while positive im is drawn upward.
    if (!ClampRound(cy - h * im / divisor, pane.Top, pane.Bottom, py)) return Unplaced(x, y);
    x = px;
    y = py;
    return true;
}

} // namespace

bool MapSmithPoint(const PaneAxis& pane, double re, double im, std::int32_t& x, std::int32_t& y) {
    // The unit circle's radius is half the pane height.
    return MapChartPoint(pane, re, im, 2.0, x, y);
}

bool MapPolarPoint(const PaneAxis& pane, double re, double im, std::int32_t& x, std::int32_t& y) {
    // Five rings PerDiv apart fill half the pane height.
    return MapChartPoint(pane, re, im, double(10.0f * pane.PerDiv), x, y);
}

} // namespace vesk
