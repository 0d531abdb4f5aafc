// The graph picture, pixel for pixel: scenes of every kind of pane, drawn on
// the offscreen platform, hashed and compared with the digests of pictures
// drawn before the drawing was made faster. Any change to what lands on the
// screen (a trace pixel blended differently, a label moved by one pixel)
// changes a digest.
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/Graph.h"
#include "graph/GraphState.h"
#include "graph/TraceSink.h"
#include "graph/ui/GraphDisplayList.h"
#include "graph/ui/QtGraphCanvas.h"
#include "measure/MeasureState.h"
#include "support/Digest.h"
#include "support/FakeHost.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QPainter>
#include <QtGlobal>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

namespace vesk::test {
namespace {

std::uint64_t PictureDigest(const QImage& img) {
    Digest d;
    d.Value(img.width());
    d.Value(img.height());
    for (int y = 0; y < img.height(); ++y)
        d.Bytes(img.constScanLine(y), std::size_t(img.width()) * 4);
    return d.Result();
}

struct Scene {
    FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> s = std::make_unique<Session>(host, clock);
    QtGraphCanvas canvas;
    TraceSink sink{*s};

    explicit Scene(QSize size) : canvas(size) {
        s->graph.Canvas = &canvas;
        s->measure.Graph = &sink;
    }
    void Plan(int points) {
        SweepPlan& p = s->sweepPlan;
        p.NumPoints = points;
        p.StartFreq = 1e6;
        p.StepFreq = 6000e6 / (points - 1);
        p.StopFreq = 6001e6;
    }
    void Channel(int c, const char* param, const char* format, double scale, double ref,
                 int refPos) {
        DisplayRecord& r = s->display.Channel[c];
        r.Parameter = param;
        r.Format = format;
        r.Scale = scale;
        r.RefValue = ref;
        r.RefPos = static_cast<std::int16_t>(refPos);
    }
    // The redraw's bench data: S11 circling twenty times, S21 sixty times at
    // a tenth of the size, both breathing slowly in magnitude.
    void Measure(int points, double turns) {
        for (int i = 0; i < points; ++i) {
            const double a = -2 * std::numbers::pi * turns * i / points;
            const double mag = 0.5 + 0.4 * std::sin(i / (0.07 * points));
            s->measured.CorrS11Re[i] = mag * std::cos(a);
            s->measured.CorrS11Im[i] = mag * std::sin(a);
            s->measured.CorrS21Re[i] = 0.1 * mag * std::cos(3 * a);
            s->measured.CorrS21Im[i] = 0.1 * mag * std::sin(3 * a);
        }
    }
    // Four markers spread over the sweep, the second the reference.
    void Markers(bool delta) {
        s->markers.ShowMarkerTable = true;
        for (int m = 0; m < 4; ++m)
            s->markers.MarkerSettings[m] = {
                true, delta && m == 3, m == 1,
                static_cast<std::int16_t>((m + 1) * s->sweepPlan.NumPoints / 5)};
    }
};

struct Case {
    const char* name;
    QSize size;
    std::function<void(Scene&)> setup;
    // Digests of the picture after the full redraw, after a sweep's redraw
    // with the running point moved, and after a sweep's redraw in a wider
    // dashed pen (whose half beyond a pane's edge, where a trace runs off
    // its pane, is cut at the edge).
    std::uint64_t full, sweep, pen;
};

void BenchScene(Scene& sc) {
    Session& s = *sc.s;
    sc.Plan(10001);
    sc.Channel(1, "S11", "LogMag", 10, 0, 5);
    sc.Channel(2, "S21", "Phase", 45, 0, 5);
    sc.Channel(3, "S11", "Smith", 10, 0, 5);
    sc.Channel(4, "S21", "LogMag", 10, 0, 5);
    s.display.Channel[1].Active = true;
    s.display.DisplayLayout = "all";
    s.display.ShowAxisValues = true;
    sc.Markers(false);
    sc.Measure(10001, 20);
}

void ChartsScene(Scene& sc) {
    Session& s = *sc.s;
    sc.Plan(3001);
    sc.Channel(1, "S21", "Polar linear", 0.02, 0, 5);
    sc.Channel(2, "S11", "Smith", 1, 0, 5);
    sc.Channel(3, "S11", "Phase", 90, 0, 5);
    sc.Channel(4, "S21", "LogMag", 10, -10, 3);
    s.display.Channel[2].Active = true;
    s.display.DisplayLayout = "all";
    sc.Markers(true);
    sc.Measure(3001, 3);
    // A stretch that cannot be placed breaks every trace in two.
    for (int i = 1400; i < 1410; ++i) {
        s.measured.CorrS11Re[i] = std::numeric_limits<double>::quiet_NaN();
        s.measured.CorrS21Re[i] = std::numeric_limits<double>::quiet_NaN();
    }
    s.limits.LimitsOn = true;
    s.limits.LimitsAlarm = true;
    s.limits.LimitFailed = true;
    s.display.Channel[4].LimitsOn = true;
    for (int i = 1; i <= 3001; ++i) {
        s.limits.LimitData(4, i, 1) = -15;
        s.limits.LimitData(4, i, 2) = i < 1500 ? -40.0f : -30.0f;
    }
    s.limits.LimitFailGraph[4] = true;
    s.limits.LimitFailPoint[4] = 2000;
    s.limits.LimitFailGraph[3] = true;
    s.limits.LimitFailPoint[3] = 500;
}

void OnePaneScene(Scene& sc) {
    Session& s = *sc.s;
    sc.Plan(201);
    sc.Channel(1, "S21", "LogMag", 5, -20, 4);
    s.display.Channel[1].Active = true;
    s.display.DisplayLayout = "one";
    s.display.ShowAxisValues = true;
    sc.Markers(true);
    sc.Measure(201, 0.5);
    // A memory trace of the same parameter, shown in "Data+".
    s.display.DisplayMode = "Data+";
    s.display.Channel[1].MemParam = "S21";
    s.display.Channel[1].MemValid = true;
    for (int i = 1; i <= 201; ++i) {
        s.traces.MemoryData(1, i, 1) = 0.05 + 0.0002 * i;
        s.traces.MemoryData(1, i, 2) = 0.01;
    }
    s.limits.LimitsOn = true;
    s.display.Channel[1].LimitsOn = true;
    for (int i = 1; i <= 201; ++i) {
        s.limits.LimitData(1, i, 1) = -18;
        s.limits.LimitData(1, i, 2) = -36;
    }
}

void HalvesScene(Scene& sc) {
    Session& s = *sc.s;
    sc.Plan(10001);
    sc.Channel(1, "S11", "Smith", 1, 0, 5);
    sc.Channel(2, "S21", "LogMag", 10, 0, 5);
    s.display.Channel[2].Active = true;
    s.display.DisplayLayout = "one-two";
    sc.Markers(false);
    sc.Measure(10001, 7);
    sc.canvas.SetDevicePixelRatio(2);
}

const Case kCases[] = {
    {"four panes, 10,001 points", QSize(1400, 900), BenchScene, 0xa20f15f17d447aa9ULL,
     0x1214466b5e00b5a0ULL, 0xe85bdb8bac56791fULL},
    // Channel 4's failing runs are ringed at their ends besides the last
    // failing point.
    {"polar, Smith, phase, limits, broken traces", QSize(1000, 800), ChartsScene,
     0xd61179184321ae55ULL, 0xed40a7d6bd2f19e0ULL, 0x8fc6687b0cf1b44dULL},
    {"one pane, memory, limits, delta marker", QSize(1000, 800), OnePaneScene,
     0x78493a8b1bc74b5aULL, 0x98480351540ba56bULL, 0x5d94da1560cdb2ecULL},
    {"two panes at twice the pixels", QSize(700, 500), HalvesScene, 0x6e526b3216a2704eULL,
     0xc3372934946b34dbULL, 0xf0428e496b4f765fULL},
};

// The recorded digests hold this machine's text rendering: Qt 6.4.2 drawing
// with DejaVu Sans (fonts-dejavu-core). Another Qt or font draws other
// glyphs, so there the comparison says nothing and is skipped.
bool RecordedRenderingApplies() {
    return std::string_view(qVersion()) == "6.4.2" &&
           QFontInfo(QFont()).family() == QStringLiteral("DejaVu Sans");
}

TEST(PictureDigestTest, PicturesAreThoseDrawnBefore) {
    App();
    if (!RecordedRenderingApplies())
        GTEST_SKIP() << "digests recorded with Qt 6.4.2 and DejaVu Sans";
    for (const Case& c : kCases) {
        Scene sc(c.size);
        c.setup(sc);
        Session& s = *sc.s;
        RedrawGraphs(s, false);
        s.calibration.Cal12Term = true;
        s.sweepControl.PointIndex = s.sweepPlan.NumPoints / 2;
        RedrawGraphs(s, true);
        const std::uint64_t full = PictureDigest(sc.canvas.Image());

        s.sweepControl.PointIndex = s.sweepPlan.NumPoints * 3 / 4;
        RefreshTraces(s);
        const std::uint64_t sweep = PictureDigest(sc.canvas.Image());

        TraceProp& pen = s.graph.TraceProps[0][kSlotData];
        pen.PenWidth = 2;
        pen.PenStyle = kDrawDash;
        RefreshTraces(s);
        const std::uint64_t wide = PictureDigest(sc.canvas.Image());

        EXPECT_EQ(full, c.full) << c.name;
        EXPECT_EQ(sweep, c.sweep) << c.name;
        EXPECT_EQ(wide, c.pen) << c.name;
    }
}

// The printer's path: the graph kept as a list of drawing operations and
// painted at twice the size, texts of every size and weight included.
TEST(PictureDigestTest, ListPaintedForThePrinterIsThatPaintedBefore) {
    App();
    if (!RecordedRenderingApplies())
        GTEST_SKIP() << "digests recorded with Qt 6.4.2 and DejaVu Sans";
    Scene sc(QSize(1000, 800));
    ChartsScene(sc);
    GraphDisplayList list(1000, 800);
    Session* s = sc.s.get();
    s->graph.Canvas = &list;
    s->display.ShowAxisValues = true;
    RedrawGraphs(*s, false);
    QImage page(2000, 1600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.scale(2, 2);
    list.Paint(p, [](std::int32_t colour) { return ColourToQColor(colour); });
    p.end();
    EXPECT_EQ(PictureDigest(page), 0xcda7185ba2ca0f4bULL);
}

// Strokes far apart, strokes crossing each other in other colours, a tick
// over a trace, a wide dashed pen and a rectangle in the middle of a batch:
// the batched picture is the picture of the same drawing done one by one.
TEST(PictureDigestTest, BatchedStrokesPaintAsDrawnOneByOne) {
    App();
    auto draw = [](QtGraphCanvas& c, bool batch) {
        c.FillRectangle(0, 0, 800, 600, ColourScheme::Rgb(250, 250, 240));
        if (batch) c.BeginBatch();
        std::vector<std::int32_t> xy;
        for (int k = 0; k < 6; ++k) {
            // Zigzags: the first three far apart, the others across them.
            xy.clear();
            for (int i = 0; i < 1500; ++i) {
                const int x0 = k < 3 ? 20 + 260 * k : 20 + 90 * k;
                xy.push_back(x0 + i % 200 + (k >= 3 ? i / 40 : 0));
                xy.push_back(50 + 60 * k + (i * 7 + k * 11) % 90);
            }
            c.SetForeColour(ColourScheme::Rgb(40 * k, 255 - 40 * k, 100));
            c.SetDrawWidth(k == 4 ? 3 : 1);
            c.SetDrawStyle(k == 4 ? kDrawDash : kDrawSolid);
            c.DrawPolyline(xy.data(), 1500);
            c.DrawLine(xy[0], xy[1], xy[0], xy[1] - 30);
            if (k == 2) c.DrawRectangle(250, 200, 400, 300);
        }
        if (batch) c.EndBatch();
        c.DrawLine(0, 590, 799, 590);
        return c.Image().copy();
    };
    for (double ratio : {1.0, 2.0}) {
        QtGraphCanvas one(QSize(800, 600)), batched(QSize(800, 600));
        one.SetDevicePixelRatio(ratio);
        batched.SetDevicePixelRatio(ratio);
        EXPECT_TRUE(draw(one, false) == draw(batched, true)) << ratio;
    }
}

// A wide pen's zigzag and a line across, clipped to a rectangle as a trace
// is to its pane: nothing of them beyond it, on the screen's picture
// (stroke by stroke and batched, at 1, 1.5 and 2 device pixels a pixel) and
// on the printer's list painted at twice the size.
TEST(PictureDigestTest, ClippedStrokesStayInTheirRectangle) {
    App();
    const QRectF clip(20, 20, 100, 60);
    const std::int32_t zigzag[] = {10, 95, 40, 5, 70, 95, 100, 5, 130, 95};
    auto draw = [&](GraphCanvas& c) {
        c.SetDrawWidth(3);
        c.ClipTo(20, 20, 120, 80);
        c.DrawPolyline(zigzag, 5);
        c.DrawLine(0, 50, 149, 50);
        c.ClipOff();
    };
    // Ink only inside the rectangle (device pixels by their centres), and
    // some there.
    auto inkedInside = [&](const QImage& image, double scale) {
        int outside = 0, inside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 250)
                    ++(clip.contains(QPointF(x + 0.5, y + 0.5) / scale) ? inside : outside);
        return outside == 0 && inside > 0;
    };
    for (double ratio : {1.0, 1.5, 2.0})
        for (bool batch : {false, true}) {
            QtGraphCanvas c(QSize(150, 100));
            c.SetDevicePixelRatio(ratio);
            if (batch) c.BeginBatch();
            draw(c);
            if (batch) c.EndBatch();
            EXPECT_TRUE(inkedInside(c.Image(), ratio)) << ratio << (batch ? " batched" : "");
        }
    GraphDisplayList list(150, 100);
    draw(list);
    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.scale(2, 2);
    p.setClipRect(QRectF(0, 0, 150, 100));
    list.Paint(p, [](std::int32_t colour) { return ColourToQColor(colour); });
    p.end();
    EXPECT_TRUE(inkedInside(page, 2)) << "printed";
}

} // namespace
} // namespace vesk::test
