// The main window's placement: the design's scaled places when the captions
// fit, a row moved along behind a caption that needs more room, and the
// room of the menu bar and status bar given back from the client area.
#include "app/Form1Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace vesk {

void PrintTo(const ControlRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

namespace test {
namespace {

// The design's own status bar: at this chrome the client area is the
// design's window less its status bar, and the controls' vertical factor
// is the window's.
constexpr int kDesignChrome = kStatusBarHeight / kTwipsPerPixel;

ControlRect At(const Form1Placement& p, const char* name) {
    const std::size_t i = Form1ControlIndex(name);
    EXPECT_LT(i, kForm1ControlCount) << name;
    return p.controls[i];
}

// The control's left on the window.
int WindowLeft(const Form1Placement& p, const char* name) {
    const ControlDesign& c = kForm1Controls[Form1ControlIndex(name)];
    return At(p, name).left + (c.container ? At(p, c.container).left : 0);
}

int Px(double twips) {
    return int(std::lround(twips / kTwipsPerPixel));
}

TEST(Form1Geometry, CaptionsThatFitKeepTheScaledDesign) {
    const std::array<int, kForm1ControlCount> none{};
    for (double factor : {1.0, 1.25, 1.875}) {
        const Form1Placement p = PlaceForm1(factor, factor, Px(kStatusBarHeight * factor), none);
        EXPECT_TRUE(p.fits) << factor;
        EXPECT_EQ(p.windowWidth, Px(kForm1Width * factor));
        EXPECT_EQ(p.windowHeight, Px(kForm1Height * factor));
        for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
            const ControlDesign& c = kForm1Controls[i];
            const double size = c.scaled ? factor : 1.0;
            ControlRect design{Px(c.left * factor), Px(c.top * factor), Px(c.width * size),
                               Px(c.height * size)};
            // A label's rectangle ends before the button it runs under.
            if (std::string(c.kind) == "label") design.width = p.controls[i].width;
            EXPECT_EQ(p.controls[i], design) << c.name << " at " << factor;
        }
    }
    // START sits at 240, 480 twips in its frame.
    EXPECT_EQ(At(PlaceForm1(1, 1, kDesignChrome, none), "StartMeasurement"),
              (ControlRect{16, 32, 65, 41}));
}

TEST(Form1Geometry, TheMenuBarsRoomComesOffTheControlsHeights) {
    const std::array<int, kForm1ControlCount> none{};
    const Form1Placement p = PlaceForm1(1, 1, kDesignChrome + 20, none);
    EXPECT_EQ(p.windowHeight, Px(kForm1Height));
    EXPECT_EQ(p.clientHeight, Px(kForm1Height) - kDesignChrome - 20);
    int bottom = 0;
    for (const ControlRect& r : p.controls)
        bottom = std::max(bottom, r.Bottom());
    EXPECT_LE(bottom, p.clientHeight);
    EXPECT_GT(bottom, p.clientHeight - 10); // the design's small margin, no more
    EXPECT_TRUE(p.fits);
    // Widths and left positions are the design's.
    EXPECT_EQ(At(p, "PicGraph").width, Px(14055));
    EXPECT_EQ(At(p, "SetParameters").left, Px(8640));
}

TEST(Form1Geometry, AWideCaptionMovesItsRowAndTheFramesBeyond) {
    std::array<int, kForm1ControlCount> need{};
    const int extra = 20; // the window has room for it to the right
    need[Form1ControlIndex("DataMemButton")] = Px(975) + extra;
    const Form1Placement p = PlaceForm1(1, 1, kDesignChrome, need);
    EXPECT_TRUE(p.fits);
    EXPECT_EQ(At(p, "DataMemButton").width, Px(975) + extra);
    struct Moved {
        const char* name;
        int shift; // pixels to the right of the design's place on the window
    };
    const Moved moved[] = {// Before it in the row, and the frame to the left: in place.
                           {"DataButton", 0},
                           {"DisplaySetFrame", 0},
                           {"Measurement", 0},
                           {"StopMeasurement", 0},
                           // Behind it, with the design's gaps: along by what it grew.
                           {"MemMathButton", extra},
                           {"AverButton", extra},
                           {"SmoothButton", extra},
                           // The trigger row keeps its columns under the display row.
                           {"NegExtTrigButton", extra},
                           {"TrigButton", extra},
                           // The frame beyond, and the buttons drawn over it, move with it.
                           {"SetParameters", extra},
                           {"SetDisplay", extra},
                           {"SetCal", extra},
                           {"Cursors", extra},
                           {"LimiLines", extra}};
    for (const Moved& m : moved) {
        const ControlDesign& c = kForm1Controls[Form1ControlIndex(m.name)];
        const int designLeft =
            Px(c.left) +
            (c.container ? Px(kForm1Controls[Form1ControlIndex(c.container)].left) : 0);
        EXPECT_EQ(WindowLeft(p, m.name), designLeft + m.shift) << m.name;
    }
    // Both set-up frames grow alike and hold their rows.
    EXPECT_EQ(At(p, "DisplaySetFrame").width, At(p, "TriggerSetFrame").width);
    EXPECT_EQ(At(p, "DisplaySetFrame").width - At(p, "SmoothButton").Right(),
              Px(5535) - Px(4680 + 735));
}

TEST(Form1Geometry, ALabelsTextIsNotCoveredByTheButtonBesideIt) {
    std::array<int, kForm1ControlCount> need{};
    need[Form1ControlIndex("DisplayLabel")] = 60; // reaches past DataButton's place
    const Form1Placement p = PlaceForm1(1, 1, kDesignChrome, need);
    const ControlRect label = At(p, "DisplayLabel");
    EXPECT_GE(label.width, 60);
    EXPECT_GE(At(p, "DataButton").left, label.left + 60 + kForm1MinGap);
    EXPECT_LE(label.Right() + kForm1MinGap, At(p, "DataButton").left);
    EXPECT_EQ(WindowLeft(p, "AutoTrigButon"), WindowLeft(p, "DataButton"));
}

TEST(Form1Geometry, CaptionsTooWideForTheWindowWidenIt) {
    std::array<int, kForm1ControlCount> need{};
    need[Form1ControlIndex("SetCal")] = 400;
    const Form1Placement p = PlaceForm1(1, 1, kDesignChrome, need);
    EXPECT_FALSE(p.fits);
    EXPECT_GE(p.windowWidth, At(p, "SetParameters").Right() + kForm1MinGap);
    EXPECT_EQ(p.clientWidth, p.windowWidth);
    EXPECT_EQ(At(p, "SetCal").width, 400);
    EXPECT_GE(At(p, "Cursors").left, At(p, "SetCal").Right() - At(p, "SetParameters").left);
}

struct Room {
    int width, height;
};

// The controls on the window (not in a frame) apart from the graph.
bool BelowTheGraph(std::size_t i) {
    return !kForm1Controls[i].container && i != Form1ControlIndex("PicGraph");
}

// The main window in less room than its design: the graph gives way first,
// the rows below it wrapping under one another where the room is narrower
// than they are, so that every control stays in the room; only once the
// graph is at a third of its size each way does the client area need more
// than the room (and scroll). A room as large as the design keeps it.
TEST(Form1Geometry, InLessRoomTheGraphGivesWayFirst) {
    const std::array<int, kForm1ControlCount> none{};
    const Form1Placement design = PlaceForm1(1, 1, kDesignChrome, none);
    const ControlRect graph = At(design, "PicGraph");
    constexpr int kBar = 15;
    for (const Room room : {Room{design.clientWidth, design.clientHeight}, Room{1920, 1080}}) {
        const Form1Placement p = FitForm1(design, room.width, room.height, kBar);
        EXPECT_EQ(p.controls, design.controls);
        EXPECT_EQ(p.clientWidth, design.clientWidth);
        EXPECT_EQ(p.clientHeight, design.clientHeight);
    }
    const struct {
        Room room;
        bool wraps, fits;
    } cases[] = {
        {{design.clientWidth, design.clientHeight - 40}, false, true},
        {{design.clientWidth - 100, design.clientHeight}, true, true},
        {{680, 455}, true, true}, // 1024x768 in a font half as large again
        {{400, 300}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.room.width) + "x" + std::to_string(c.room.height));
        const Form1Placement p = FitForm1(design, c.room.width, c.room.height, kBar);
        const ControlRect g = At(p, "PicGraph");
        EXPECT_EQ(At(p, "SetParameters").top > At(p, "Measurement").top, c.wraps);
        EXPECT_GE(g.width, (graph.width + 2) / 3);
        EXPECT_GE(g.height, (graph.height + 2) / 3);
        EXPECT_LE(g.width, graph.width);
        EXPECT_LE(g.height, graph.height);
        EXPECT_EQ(p.clientWidth <= c.room.width && p.clientHeight <= c.room.height, c.fits);
        if (!c.fits) {
            EXPECT_EQ(g.height, (graph.height + 2) / 3);
        }
        for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
            if (!BelowTheGraph(i)) continue;
            const ControlRect& r = p.controls[i];
            const char* name = kForm1Controls[i].name;
            EXPECT_GE(r.top, g.Bottom()) << name;
            EXPECT_LE(r.Bottom(), p.clientHeight) << name;
            EXPECT_LE(r.Right() + kForm1MinGap, p.clientWidth) << name;
            EXPECT_EQ(r.width, design.controls[i].width) << name;
            EXPECT_EQ(r.height, design.controls[i].height) << name;
            // Controls the design keeps apart stay apart; those over a frame
            // stay on it.
            for (std::size_t j = 0; j < kForm1ControlCount; ++j) {
                if (j <= i || !BelowTheGraph(j)) continue;
                const ControlRect& a = design.controls[i];
                const ControlRect& b = design.controls[j];
                const auto overlap = [](const ControlRect& x, const ControlRect& y) {
                    return x.left < y.Right() && y.left < x.Right() && x.top < y.Bottom() &&
                           y.top < x.Bottom();
                };
                EXPECT_EQ(overlap(r, p.controls[j]), overlap(a, b))
                    << name << " / " << kForm1Controls[j].name;
            }
        }
        if (c.fits) {
            EXPECT_LE(g.Right() + kForm1MinGap, c.room.width);
        }
    }
}

// The status panels at the edge of the room they have: whole where it holds
// them (to the pixel), else cut in the design's order, the link first, the
// serial number next and the calibration state last, each no further than
// its least.
TEST(Form1Geometry, StatusPanelsAreCutInTheirOrderOnlyWhereTheyDoNotFit) {
    const StatusPanelArray need{90, 100, 110, 120, 80, 95, 70, 75, 85};
    const StatusPanelArray least{30, 30, 30, 30, 30, 30, 30, 30, 30};
    int all = 0;
    for (const int n : need)
        all += n;
    const auto cut = [&](std::initializer_list<std::pair<int, int>> panelWidths) {
        StatusPanelArray w = need;
        for (const auto& [panel, width] : panelWidths)
            w[std::size_t(panel - 1)] = width;
        return w;
    };
    const struct {
        int room;
        StatusPanelArray widths;
    } cases[] = {
        {all + 50, need},
        {all, need},
        {all - 1, cut({{2, 99}})},
        {all - 70, cut({{2, 30}})},
        {all - 71, cut({{2, 30}, {1, 89}})},
        // Link and serial at their least, then the level before the
        // sweep's state (which tells whether the instrument sweeps), then
        // the step, averages, bandwidth and points; the calibration state
        // last.
        {all - 60 - 70 - 1, cut({{1, 30}, {2, 30}, {4, 119}})},
        {all - 60 - 70 - 90 - 1, cut({{1, 30}, {2, 30}, {4, 30}, {5, 79}})},
        {all - 60 - 70 - 50 - 90, cut({{1, 30}, {2, 30}, {5, 30}, {4, 30}})},
        {all - 60 - 70 - 50 - 90 - 65 - 55 - 45 - 40,
         cut({{1, 30}, {2, 30}, {5, 30}, {4, 30}, {6, 30}, {9, 30}, {8, 30}, {7, 30}})},
        {all - 60 - 70 - 50 - 90 - 65 - 55 - 45 - 40 - 1,
         cut({{1, 30}, {2, 30}, {5, 30}, {4, 30}, {6, 30}, {9, 30}, {8, 30}, {7, 30}, {3, 109}})},
        // No room at all: every panel at its least, none below.
        {0, least},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(StatusPanelWidths(need, least, c.room), c.widths);
    }
    // A panel whose text is narrower than its least gives nothing.
    StatusPanelArray shortText = need;
    shortText[0] = 20;
    EXPECT_EQ(StatusPanelWidths(shortText, least, 0)[0], 20);
}

} // namespace
} // namespace test
} // namespace vesk
