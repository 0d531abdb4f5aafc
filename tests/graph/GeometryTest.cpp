/*
 * Tests the pixel geometry helpers: rounding doubles to pixels with ties to even and with range
 * checks, and mapping a point index and value into rectangular, Smith and polar panes. They also
 * cover pane and markers-box rectangles on a screen area, grid line positions, and font sizes by
 * screen factor. Two tests compare against independent references: std::nearbyint for rounding,
 * and the local FormerMapRectPoint for RectPointMap. Both draw thousands of inputs from a
 * fixed-seed shift-and-xor sequence, so a failure repeats on every run.
 */
#include "graph/GraphGeometry.h"
#include "graph/GraphState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vesk {
namespace {

// Exact halves go to the even neighbour, so 18.5 and 19.5 give 18 and 20, and -2.5 gives -2.
TEST(GraphGeometry, PixelsRoundHalvesToEven) {
    struct Case {
        double v;
        std::int32_t want;
    } cases[] = {{18.5, 18}, {19.5, 20}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {7.6, 8}};
    for (const Case& c : cases) {
        std::int32_t out = 0;
        ASSERT_TRUE(TryRoundPixel(c.v, out)) << c.v;
        EXPECT_EQ(out, c.want) << c.v;
    }
    // On failure TryRoundPixel must leave out untouched, so the 7 set here survives three failing
    // calls.
    std::int32_t out = 7;
    EXPECT_FALSE(TryRoundPixel(std::nan(""), out));
    EXPECT_FALSE(TryRoundPixel(3e9, out));
    EXPECT_FALSE(TryRoundPixel(std::numeric_limits<double>::infinity(), out));
    EXPECT_EQ(out, 7);
    // RoundPixel16 saturates an out-of-range value to the int16 maximum instead of failing.
    EXPECT_EQ(RoundPixel16(1e9), 32767);
}

// The rounding without the maths library agrees with nearbyint everywhere a
// pixel can come from: halves, the largest double below a half, values next
// to 2^52 where doubles become whole, the ends of the 32-bit range.
TEST(GraphGeometry, PixelRoundingAgreesWithNearbyint) {
    // This is the largest double below 0.5. Adding 0.5 to it rounds to exactly 1.0 in double
    // arithmetic, so an add-half-and-floor rounding would wrongly give 1 instead of 0.
    const double below = std::nextafter(0.5, 0.0);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  -1.5,
                                  below,
                                  -below,
                                  2.5000000001,
                                  1e-310,
                                  -1e-310,
                                  4503599627370495.5,
                                  4503599627370497.0,
                                  2147483647.4,
                                  2147483647.5,
                                  -2147483648.5,
                                  -2147483648.4,
                                  1e300,
                                  -1e300};
    // The seed is fixed, so the 40000 generated values are the same on every run.
    std::uint64_t state = 0x2545F4914F6CDD1DULL; // a fixed sequence of pseudo-random values
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Shifting right by 11 keeps 53 bits; dividing by 2^53 gives a double in [0, 1) with no
        // rounding.
        const double unit = double(state >> 11) / 9007199254740992.0; // [0, 1)
        // Odd steps spread values over about ±2500, the pixel range. Even steps spread them over
        // ±3e9, past the int32 limits, to reach the failing path.
        values.push_back((unit - 0.5) * (i % 2 ? 5000.0 : 6e9));
        // Each random value is followed by the half lying between its floor and the next integer,
        // so ties are tested throughout both ranges.
        values.push_back(std::floor(values.back()) + 0.5);
    }
    for (double v : values) {
        const double r = std::nearbyint(v);
        std::int32_t out = 0;
        // The range is judged on the rounded value. 2147483647.5 rounds to the even 2147483648 and
        // is out of range, while -2147483648.5 rounds to the even -2147483648 and stays in.
        const bool inRange = r >= -2147483648.0 && r <= 2147483647.0;
        EXPECT_EQ(TryRoundPixel(v, out), inRange) << v;
        if (inRange) {
            EXPECT_EQ(out, static_cast<std::int32_t>(r)) << v;
            EXPECT_EQ(RoundPixel(v), static_cast<std::int32_t>(r)) << v;
        }
    }
}

// MapRectPoint as it was before the pane's part was worked out once per run
// of points, kept to check the two against each other.
bool FormerMapRectPoint(PaneAxis& pane, int vertDivisions, int point, double value, std::int32_t& x,
                        std::int32_t& y) {
    // A nonzero scale smaller than 1e-14 in magnitude is raised to 1e-14 with its sign. It is
    // written back into the pane, so the caller sees the change.
    if (pane.PerDiv != 0.0f && std::fabs(pane.PerDiv) < 1e-14f)
        pane.PerDiv = std::copysign(1e-14f, pane.PerDiv);
    const double l = pane.Left, t = pane.Top, r = pane.Right, b = pane.Bottom;
    const double spanPoints = double(pane.Points) - 1;
    // Both outputs are set to kNoPixel first, so every failing return leaves them unplaced.
    x = y = kNoPixel;
    // A single point gives no span between the first and last points, so x cannot be placed.
    if (spanPoints == 0) return false;
    std::int32_t px = 0;
    // x is linear from Left at point 1 to Right at point Points. For 101 points on 100..600, point
    // 51 gives 50 x 500 / 100 + 100 = 350.
    const double xv = (point - 1) * (r - l) / spanPoints + l;
    if (!std::isfinite(xv) || std::nearbyint(xv) < -2147483648.0 ||
        std::nearbyint(xv) > 2147483647.0)
        return false;
    px = static_cast<std::int32_t>(std::nearbyint(xv));
    const float divisions = static_cast<float>(vertDivisions);
    // refOffset is how far the top of the grid lies above RefValue. With 10 divisions, RefPos 5
    // and PerDiv 10, that is 50, and gridSpan is 100.
    const float refOffset = (divisions - static_cast<float>(pane.RefPos)) * pane.PerDiv;
    const float gridSpan = divisions * pane.PerDiv;
    if (gridSpan == 0.0f || !std::isfinite(gridSpan)) return false;
    // Continuing that example on a pane from y 100 to 500, value 0 gives (50 + 0) x (-400) / 100 +
    // 500 = 300.
    const double yv =
        (double(refOffset) + (value - pane.RefValue)) * (t - b) / double(gridSpan) + b;
    if (std::isnan(yv)) return false;
    x = px;
    // y is clamped to the pane's Top..Bottom before rounding, so infinite or huge values land on
    // an edge. x is not clamped.
    y = static_cast<std::int32_t>(std::nearbyint(std::clamp(yv, t, b)));
    return true;
}

// Covers 8 scales, 5 point counts and 2 division counts, with 400 points each: 32000 comparisons.
TEST(GraphGeometry, RectPointMapAnswersAsTheFormerMapping) {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / 9007199254740992.0; // [0, 1)
    };
    // The scales include a zero, two scales smaller than 1e-14 (one negative) and a huge one, to
    // reach the failing and raising branches.
    const float scales[] = {10, 45, 0.02f, 1e-15f, -1e-20f, 0, 3.3f, 1e30f};
    const std::int32_t points[] = {10001, 201, 2, 1, 0};
    const double odd[] = {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300,
                          -0.0};
    int compared = 0;
    for (float scale : scales)
        for (std::int32_t n : points)
            for (int divisions : {10, 12}) {
                PaneAxis pane;
                pane.Left = 28 + int(next() * 50);
                pane.Top = 66 + int(next() * 50);
                pane.Right = pane.Left + 100 + int(next() * 900);
                pane.Bottom = pane.Top + 100 + int(next() * 600);
                pane.PerDiv = scale;
                pane.RefValue = (next() - 0.5) * 100;
                pane.RefPos = static_cast<std::int16_t>(next() * 10);
                pane.Points = n;
                // Each side gets its own copy of the pane, so a scale raised by one cannot affect
                // the other. The two PerDiv values are compared at the end.
                PaneAxis former = pane;
                const RectPointMap map(pane, divisions);
                // The first points, then the middle and quarters, where x
                // lands on a half pixel, then points at random.
                const int spots[] = {
                    -1, 0, 1, 2, 3, 1 + (n - 1) / 2, 1 + (n - 1) / 4, 1 + 3 * (n - 1) / 4, n};
                for (int i = 0; i < 400; ++i) {
                    // The first nine spots include the out-of-range indices -1 and 0. std::max(n,
                    // 1) keeps the random range nonzero when n is 0.
                    const int point = i < 9 ? spots[i] : 1 + int(next() * std::max(n, 1));
                    // The first five values are NaN, infinity, ±1e300 and -0.0, and they are
                    // paired with the first five spots.
                    const double value =
                        i < 5 ? odd[i] : pane.RefValue + (next() - 0.5) * 30 * scale;
                    // The outputs start at different values for the two calls, so they can only
                    // match if both functions write them on every path.
                    std::int32_t x0 = 1, y0 = 1, x1 = 2, y1 = 2;
                    const bool a = FormerMapRectPoint(former, divisions, point, value, x0, y0);
                    const bool b = map.Map(point, value, x1, y1);
                    ASSERT_EQ(a, b) << scale << " " << n << " " << point << " " << value;
                    ASSERT_EQ(x0, x1) << scale << " " << n << " " << point << " " << value;
                    ASSERT_EQ(y0, y1) << scale << " " << n << " " << point << " " << value;
                    ++compared;
                }
                EXPECT_EQ(pane.PerDiv, former.PerDiv) << scale; // raised alike
            }
    EXPECT_EQ(compared, 8 * 5 * 2 * 400);
}

struct PaneCase {
    int position;
    bool box;
    PixelRect want;
};

// The area is 1000 x 800 at screen factor 1.
TEST(GraphGeometry, PaneRectanglesOfEveryPositionOn1000By800) {
    const PixelRect area{0, 0, 1000, 800};
    const PaneCase cases[] = {
        {kPaneTopLeft, false, {28, 66, 472, 364}},
        {kPaneTopRight, false, {528, 66, 972, 364}},
        {kPaneBottomLeft, false, {28, 466, 472, 764}},
        {kPaneBottomRight, false, {528, 466, 972, 764}},
        // With the markers box the quarters narrow and the row gap shrinks.
        {kPaneTopLeft, true, {24, 66, 391, 364}},
        {kPaneBottomRight, true, {439, 450, 806, 748}},
        {kPaneUpperHalf, false, {37, 66, 963, 364}},
        {kPaneLowerHalf, false, {37, 466, 963, 764}},
        {kPaneLowerHalf, true, {37, 466, 793, 764}},
        {kPaneFull, false, {37, 66, 963, 764}},
        {kPaneFull, true, {37, 66, 793, 764}},
    };
    for (const PaneCase& c : cases) {
        int font = 0;
        // ComputePaneRect also writes a font size for the position through font, which is checked
        // in FontSizesFollowTheScreenFactorUpToTheirLimits.
        const PixelRect r = ComputePaneRect(area, c.position, c.box, 1.0f, font);
        EXPECT_EQ(r.Left, c.want.Left) << c.position << " box " << c.box;
        EXPECT_EQ(r.Top, c.want.Top) << c.position << " box " << c.box;
        EXPECT_EQ(r.Right, c.want.Right) << c.position << " box " << c.box;
        EXPECT_EQ(r.Bottom, c.want.Bottom) << c.position << " box " << c.box;
    }
}

TEST(GraphGeometry, RightAndBottomAreRoundedFromTheRoundedCorner) {
    // 0.037 x 500 = 18.5 rounds to 18; the width 0.9259 x 500 = 462.95 is
    // then added to 18, not to 18.5.
    int font = 0;
    const PixelRect r = ComputePaneRect({0, 0, 500, 400}, kPaneFull, false, 1.0f, font);
    EXPECT_EQ(r.Left, 18);
    EXPECT_EQ(r.Right, 481);
}

TEST(GraphGeometry, FontSizesFollowTheScreenFactorUpToTheirLimits) {
    struct Case {
        float s;
        int quarter, half, heading, box;
    } cases[] = {
        {1.0f, 6, 10, 10, 8},
        {0.8f, 4, 8, 6, 6}, // small screens go below the design sizes
        {1.5f, 9, 14, 12, 12},
        {2.0f, 12, 14, 12, 16}, // the markers-box text has no limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuarterPaneFontSize(c.s), c.quarter) << c.s;
        EXPECT_EQ(HalfPaneFontSize(c.s), c.half) << c.s;
        EXPECT_EQ(MarkersHeadingFontSize(c.s), c.heading) << c.s;
        EXPECT_EQ(MarkerBoxFontSize(c.s), c.box) << c.s;
    }
    int font = 0;
    // The font written for a quarter pane matches QuarterPaneFontSize(1) = 6, and for a half pane
    // HalfPaneFontSize(1) = 10.
    ComputePaneRect({0, 0, 1000, 800}, kPaneTopLeft, false, 1.0f, font);
    EXPECT_EQ(font, 6);
    ComputePaneRect({0, 0, 1000, 800}, kPaneLowerHalf, false, 1.0f, font);
    EXPECT_EQ(font, 10);
}

TEST(GraphGeometry, MarkersBoxAndGridLines) {
    // The markers box spans x 830 to 980 and keeps the panes' vertical extent, 66 to 764.
    const PixelRect box = MarkersBoxRect({0, 0, 1000, 800});
    EXPECT_EQ(box.Left, 830);
    EXPECT_EQ(box.Top, 66);
    EXPECT_EQ(box.Right, 980);
    EXPECT_EQ(box.Bottom, 764);

    const PixelRect pane{100, 100, 600, 500};
    // The vertical lines split the 500-pixel width into tenths, one every 50 px.
    EXPECT_EQ(GridVerticalLines(pane),
              (std::vector<std::int32_t>{150, 200, 250, 300, 350, 400, 450, 500, 550}));
    // With 10 divisions, the horizontal lines fall every 40 px down the 400-pixel height.
    EXPECT_EQ(GridHorizontalLines(pane, 10),
              (std::vector<std::int32_t>{140, 180, 220, 260, 300, 340, 380, 420, 460}));
    // Twelve divisions in layout "one": eleven lines, thirds rounded.
    const auto twelve = GridHorizontalLines(pane, 12);
    ASSERT_EQ(twelve.size(), 11u);
    // 400 / 12 = 33.33 px per division, so the lines fall at 133.33, 166.67 and 200, which round
    // to 133, 167 and 200.
    EXPECT_EQ(twelve[0], 133);
    EXPECT_EQ(twelve[1], 167);
    EXPECT_EQ(twelve[2], 200);
}

// Builds a rectangular pane from x 100 to 600 and y 100 to 500, with the reference value 0 five
// divisions below the top and 10 units per division by default.
PaneAxis RectPane(std::int32_t points = 101, float perDiv = 10) {
    PaneAxis a;
    a.Left = 100;
    a.Top = 100;
    a.Right = 600;
    a.Bottom = 500;
    a.Points = points;
    a.PerDiv = perDiv;
    a.RefValue = 0;
    a.RefPos = 5;
    return a;
}

TEST(GraphGeometry, RectangularMapping) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int point;
        double value;
        std::int32_t x, y;
    } cases[] = {
        {1, 0, 100, 300},    // the reference value lies RefPos divisions below the top
        {101, 10, 600, 260}, // one division up, last point on the right edge
        {51, -20, 350, 380},   {1, 500, 100, 100}, // beyond the grid: on the nearer edge
        {1, -1e300, 100, 500},                     // far beyond the 32-bit range: still on the edge
        {1, inf, 100, 100},    {111, 0, 650, 300}, // x is not clamped
    };
    for (const Case& c : cases) {
        PaneAxis a = RectPane();
        std::int32_t x = 0, y = 0;
        ASSERT_TRUE(MapRectPoint(a, 10, c.point, c.value, x, y)) << c.value;
        EXPECT_EQ(x, c.x) << c.point << " " << c.value;
        EXPECT_EQ(y, c.y) << c.point << " " << c.value;
    }
    // Twelve divisions, reference at the top line.
    PaneAxis a = RectPane();
    // With RefPos 0 and 12 divisions, refOffset equals the whole grid span, so the reference value
    // maps to the top, y 100.
    a.RefPos = 0;
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(MapRectPoint(a, 12, 1, 0, x, y));
    EXPECT_EQ(y, 100);
}

TEST(GraphGeometry, PointsThatCannotBeMappedAreNotPlaced) {
    struct Case {
        const char* what;
        std::int32_t points;
        float perDiv;
        double value;
    } cases[] = {
        {"one point", 1, 10, 0},
        {"zero scale", 101, 0, 0},
        {"not a number", 101, 10, std::nan("")},
    };
    for (const Case& c : cases) {
        PaneAxis a = RectPane(c.points, c.perDiv);
        std::int32_t x = 123, y = 456;
        // A single point, a zero scale and a NaN value each fail, and each replaces the preset 123
        // and 456 with kNoPixel.
        EXPECT_FALSE(MapRectPoint(a, 10, 1, c.value, x, y)) << c.what;
        EXPECT_EQ(x, kNoPixel) << c.what;
        EXPECT_EQ(y, kNoPixel) << c.what;
    }
}

TEST(GraphGeometry, TinyScaleIsRaisedAndKept) {
    for (float tiny : {1e-20f, -1e-20f}) {
        PaneAxis a = RectPane(101, tiny);
        std::int32_t x = 0, y = 0;
        EXPECT_TRUE(MapRectPoint(a, 10, 1, 0, x, y));
        // The raised scale keeps the sign of the tiny one and stays in the pane after the call.
        EXPECT_FLOAT_EQ(a.PerDiv, std::copysign(1e-14f, tiny));
    }
}

TEST(GraphGeometry, SmithAndPolarMapping) {
    struct Case {
        bool smith;
        float perDiv;
        double re, im;
        std::int32_t x, y;
    } cases[] = {
        {true, 0, 1, 0, 550, 300},  // open circuit: right end of the horizontal diameter
        {true, 0, 0, 1, 350, 100},  // top of the circle
        {true, 0, -1, 0, 150, 300}, // short circuit
        {true, 0, 2, 0, 600, 300},  // outside the circle: clamped to the pane, not the rim
        {true, 0, 0, -2, 350, 500},
        {false, 0.1f, 0.5, 0, 550, 300}, // magnitude 5 x PerDiv on the outer circle
        {false, 0.1f, 0, 0.5, 350, 100},
        {false, 0.2f, 0.5, 0, 450, 300},
    };
    for (const Case& c : cases) {
        PaneAxis a = RectPane(101, c.perDiv);
        a.Smith = c.smith;
        a.Polar = !c.smith;
        std::int32_t x = 0, y = 0;
        ASSERT_TRUE(c.smith ? MapSmithPoint(a, c.re, c.im, x, y)
                            : MapPolarPoint(a, c.re, c.im, x, y));
        EXPECT_EQ(x, c.x) << c.re << " " << c.im;
        EXPECT_EQ(y, c.y) << c.re << " " << c.im;
    }
    PaneAxis a = RectPane(101, 0);
    std::int32_t x = 0, y = 0;
    // A polar map needs a nonzero PerDiv; a Smith chart here maps with PerDiv 0 but fails on a NaN
    // part. Both failures leave kNoPixel.
    EXPECT_FALSE(MapPolarPoint(a, 0.5, 0, x, y)); // a polar chart without a scale
    EXPECT_FALSE(MapSmithPoint(a, std::nan(""), 0, x, y));
    EXPECT_EQ(x, kNoPixel);
}

} // namespace
} // namespace vesk
