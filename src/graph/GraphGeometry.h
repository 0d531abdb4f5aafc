#pragma once

#include "graph/GraphState.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesk {

// Nearest whole pixel, halves to the even neighbour. False when v is not a
// number or lies beyond the 32-bit range.
bool TryRoundPixel(double v, std::int32_t& out);
// The same, saturating at the 32-bit range (NaN gives 0): for positions that
// come from the picture's own size.
std::int32_t RoundPixel(double v);
// Saturating at the 16-bit range, for the hit-test fields of a display record.
std::int16_t RoundPixel16(double v);

// Font sizes in whole points from the vertical screen factor s. Each size is
// held to at most its limit, so large screens do not blow the labels up.
int QuarterPaneFontSize(float s);    // Int(6 s), at most 12
int HalfPaneFontSize(float s);       // Int(10 s), at most 14 (half and full panes)
int MarkersHeadingFontSize(float s); // Int(10 s s), at most 12
int MarkerBoxFontSize(float s);      // Int(8 s), no limit

// The height one line of the graph's text may take, as a share of the
// picture's height: what the layout's fractions leave it between its
// neighbours. The sizes above are chosen for a picture that grows with the
// screen; a picture that has given way to the window's buttons can be much
// lower than that (a third of the design's height on a small screen with a
// large desktop font), and a text whose line is higher than its room runs
// into the next pane's or the next row's (see FitFontSize).
//  - The labels and title of a pane at `position`: the title stands 2.1
//    lines above the pane in the top margin (0.08276); with the markers box,
//    an upper quarter pane's compact read-outs (at 0.485) and the lower
//    pane's title share the 0.077 between them (3.1 lines).
double PaneTextRoom(int position, bool showMarkersBox);
//  - The compact read-outs: in layout "all" as a quarter pane's labels; in
//    the halves a row just above the pane's foot (0.42 to 0.45516), or
//    a column of six entries 1.9 lines apart from 0.6 to 0.95516.
double CompactTextRoom(bool allLayout);
//  - The markers box's texts, `rows` blocks of 3.6 lines from 0.15 down to
//    the box's foot at 0.955; its caption's 2.7 lines from the box's top at
//    0.083 end above the first block's first line.
double MarkersBoxTextRoom(int rows);
//  - The "MARKERS" heading, standing on the box's top edge.
inline constexpr double kMarkersHeadingRoom = 0.083;

// The pane rectangle of a position within the whole area, and the font size
// of the layout it belongs to.
PixelRect ComputePaneRect(const PixelRect& area, int position, bool showMarkersBox, float s,
                          int& fontSize);

// The markers box at the right of the area.
PixelRect MarkersBoxRect(const PixelRect& area);

// Grid lines inside a rectangular pane: x of the 9 vertical lines and y of
// the vertDivisions - 1 horizontal lines.
std::vector<std::int32_t> GridVerticalLines(const PixelRect& pane);
std::vector<std::int32_t> GridHorizontalLines(const PixelRect& pane, int vertDivisions);

// Point mappings of a pane. They answer false, with x and y set to kNoPixel,
// for a point that cannot be placed: a zero scale, a rectangular pane of one
// point, a value that is not a number. Values beyond the pane are placed on
// its nearer edge. MapRectPoint raises a scale too small to divide by (below
// 1e-14 in size, but not 0) to 1e-14 in the pane record.
bool MapRectPoint(PaneAxis& pane, int vertDivisions, int point, double value, std::int32_t& x,
                  std::int32_t& y);
bool MapSmithPoint(const PaneAxis& pane, double re, double im, std::int32_t& x, std::int32_t& y);

// MapRectPoint for a run of points of one pane: what depends on the pane
// alone is worked out once. Made from the pane, it raises a scale too small
// to divide by as MapRectPoint does; Map then answers exactly as MapRectPoint
// would, as long as the pane is left as it is.
class RectPointMap {
public:
    RectPointMap(PaneAxis& pane, int vertDivisions);
    bool Map(int point, double value, std::int32_t& x, std::int32_t& y) const;

private:
    double left_, width_, spanPoints_, refValue_, refOffset_, height_, gridSpan_, bottom_;
    std::int32_t topPixel_, bottomPixel_;
    bool gridUsable_;
};
bool MapPolarPoint(const PaneAxis& pane, double re, double im, std::int32_t& x, std::int32_t& y);

// The Smith chart's reduced graticule: resistance circles (their fractions k
// = 1 / (1 + r) and c = r / (1 + r)) and the reactance arcs with their end
// angles in radians, as drawn.
struct SmithCircle {
    double R, K, C;
};
struct SmithArc {
    double X;                    // normalised reactance
    double PlusStart, PlusEnd;   // inductive arc
    double MinusStart, MinusEnd; // capacitive arc
};
inline constexpr std::array<SmithCircle, 5> kSmithCircles{{
    {5, 1.0 / 6, 5.0 / 6},
    {2, 1.0 / 3, 2.0 / 3},
    {1, 0.5, 0.5},
    {0.5, 1 / 1.5, 0.5 / 1.5},
    {0.2, 1 / 1.2, 0.2 / 1.2},
}};

// Where each reactance arc meets the rim and the circle of resistance 5 (the
// arcs of x = 5 run on to the open-circuit point), as single-precision
// constants rather than recomputed, so the chart is drawn the same everywhere.
inline constexpr std::array<SmithArc, 5> kSmithArcs{{
    {5, 1.9656, 4.71239, 1.5708, 4.3176},
    {2, 2.4981, 4.0689, 2.2143, 3.7851},
    {1, 3.15, 4.382, 1.9012, 3.14159},
    {0.5, 3.7851, 4.5461, 1.7371, 2.4981},
    {0.2, 4.3176, 4.6457, 1.6375, 1.9656},
}};

} // namespace vesk
