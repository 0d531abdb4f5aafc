// Renders the graph into an image on the offscreen platform and checks the
// pixels that the layout fixes.
#include "GraphTestSupport.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/GraphState.h"
#include "graph/ui/GraphWidget.h"
#include "graph/ui/QtGraphCanvas.h"
#include "measure/MeasureState.h"
#include "support/Inked.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QPaintDevice>
#include <QPaintEngine>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// The system's font configuration keeps a few bytes to the end of the
// process; the leak checker of sanitizer builds is told to let them be.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace vesk::test {
namespace {

QRgb Rgb(std::int32_t colour) {
    return ColourToQColor(colour).rgb();
}

// A pixel an antialiased line in `colour` covers at least half of, over
// `background`.
bool Covers(QRgb pixel, std::int32_t colour, std::int32_t background) {
    return Inked(pixel, Rgb(background), Rgb(colour), 0.5);
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

TEST_F(CanvasTest, LinesStopShortAndShapesCoverLToRMinus1) {
    QtGraphCanvas c(QSize(100, 100));
    c.SetForeColour(0);
    c.DrawLine(10, 10, 20, 10);
    c.DrawRectangle(30, 30, 40, 50);
    const QImage& img = c.Image();
    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(19, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(20, 10), qRgb(255, 255, 255)); // the end point stays clear
    EXPECT_EQ(img.pixel(30, 30), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(39, 49), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(40, 49), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(39, 50), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(35, 40), qRgb(255, 255, 255)); // outline only
}

TEST_F(CanvasTest, ClsReturnsToTheFrozenPicture) {
    QtGraphCanvas c(QSize(50, 50));
    c.FillRectangle(0, 0, 50, 50, ColourScheme::Rgb(0, 0, 255));
    c.Freeze();
    c.SetForeColour(0);
    c.DrawLine(0, 5, 40, 5);
    EXPECT_EQ(c.Image().pixel(3, 5), qRgb(0, 0, 0));
    c.Cls();
    EXPECT_EQ(c.Image().pixel(3, 5), qRgb(0, 0, 255));
    EXPECT_EQ(c.Image().pixel(49, 49), qRgb(0, 0, 255));
}

// Counts the polylines a painter hands its engine.
class PolylineCounter final : public QPaintDevice {
public:
    int polylines = 0;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(PolylineCounter& owner) : owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode mode) override {
            if (mode == PolylineMode) ++owner_.polylines;
        }
        Type type() const override { return User; }

    private:
        PolylineCounter& owner_;
    };
    mutable Engine engine_{*this};
};

// A trace of noise: every point a fresh height across the pane.
std::vector<QPointF> NoiseTrace(int points, double width, double height) {
    std::vector<QPointF> trace;
    std::uint32_t seed = 12345;
    for (int i = 0; i < points; ++i) {
        seed = seed * 1664525u + 1013904223u;
        trace.emplace_back(width * i / (points - 1) + 0.5, height * (seed >> 8) / double(1 << 24));
    }
    return trace;
}

TEST_F(CanvasTest, ANoisyTraceInAWidePenIsDrawnInRunsInkingWhatTheWholeLineInks) {
    // Filled as one outline, such a line took over a second a redraw at
    // scale 2 and held the window's events (a screen reader's questions
    // among them) that long.
    const std::vector<QPointF> noise = NoiseTrace(401, 900, 450);
    std::vector<QPointF> smooth;
    for (int i = 0; i < 401; ++i)
        smooth.emplace_back(900.0 * i / 400, 225 + 200 * std::sin(i / 40.0));
    QPen wide(Qt::yellow);
    wide.setWidthF(1.0);
    wide.setCapStyle(Qt::FlatCap);
    wide.setJoinStyle(Qt::MiterJoin);
    QPen cosmetic = wide;
    cosmetic.setWidth(0);
    QPen dashed = wide;
    dashed.setStyle(Qt::DashLine);
    struct Case {
        const char* what;
        const std::vector<QPointF>& trace;
        QPen pen;
        bool inRuns;
    };
    for (const Case& c :
         {Case{"noise, wide pen", noise, wide, true}, Case{"smooth, wide pen", smooth, wide, false},
          Case{"noise, cosmetic pen", noise, cosmetic, false},
          Case{"noise, dashed wide pen", noise, dashed, false}}) {
        PolylineCounter counter;
        QPainter p(&counter);
        p.setPen(c.pen);
        StrokePolyline(p, c.trace.data(), int(c.trace.size()));
        p.end();
        if (c.inRuns)
            EXPECT_GT(counter.polylines, 1) << c.what;
        else
            EXPECT_EQ(counter.polylines, 1) << c.what;
    }

    // The runs ink the pixels the whole line inks, at scale 2, on a pane
    // small enough for the whole line to be drawn in good time.
    const std::vector<QPointF> small = NoiseTrace(101, 200, 100);
    auto draw = [&](bool whole) {
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(wide);
        if (whole)
            p.drawPolyline(small.data(), int(small.size()));
        else
            StrokePolyline(p, small.data(), int(small.size()));
        return image;
    };
    const QImage whole = draw(true), runs = draw(false);
    int inked = 0, differ = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const bool a = Inked(whole.pixel(x, y), qRgb(0, 0, 0), qRgb(255, 255, 0), 0.5);
            const bool b = Inked(runs.pixel(x, y), qRgb(0, 0, 0), qRgb(255, 255, 0), 0.5);
            inked += a;
            differ += a != b;
        }
    ASSERT_GT(inked, 1000);
    // Only where runs meet is an edge pixel blended twice.
    EXPECT_LT(differ, inked / 100) << differ << " of " << inked << " pixels";
}

TEST_F(CanvasTest, TextMeasuresGrowWithTheFontSize) {
    QtGraphCanvas c(QSize(200, 100));
    c.SetFontSize(10);
    const double w10 = c.TextWidth("MARKERS"), h10 = c.TextHeight("MARKERS");
    c.SetFontSize(20);
    EXPECT_GT(c.TextWidth("MARKERS"), 1.5 * w10);
    EXPECT_GT(c.TextHeight("MARKERS"), 1.5 * h10);
    EXPECT_GT(h10, 8);
    c.SetForeColour(0);
    c.PrintText(5, 5, "MARKERS");
    int dark = 0;
    const QImage& img = c.Image();
    for (int y = 5; y < 5 + int(c.TextHeight("M")); ++y)
        for (int x = 5; x < 5 + int(c.TextWidth("MARKERS")); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

// A session drawing on a 1000 x 800 image, with measured data that gives
// every kind of pane a visible trace.
class RenderTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    std::unique_ptr<QtGraphCanvas> canvas;
    std::unique_ptr<TraceSink> sink;

    void SetUp() override {
        App();
        canvas = std::make_unique<QtGraphCanvas>(QSize(1000, 800));
        sink = std::make_unique<TraceSink>(*session);
        Session& s = *session;
        s.graph.Canvas = canvas.get();
        s.measure.Graph = sink.get();
        s.sweepPlan.NumPoints = 201;
        s.sweepPlan.StartFreq = 1e6;
        s.sweepPlan.StepFreq = 1e6;
        s.sweepPlan.StopFreq = 201e6;
        Set(1, "S21", "LogMag", 10, 0, 1, "dB");
        Set(2, "S21", "Polar linear", 0.02, 0, 5, "U");
        Set(3, "S11", "Smith", 1, 0, 5, "U");
        Set(4, "S11", "TD", 0.1, 0, 5, "U");
        s.display.Channel[1].Active = true;
        s.timeDomain.TdStart = 0;
        s.timeDomain.TdStep = 0.25;
        s.timeDomain.TdStop = 50;
        for (int i = 0; i < 201; ++i) {
            // S21 falls from 0 to -40 dB; S11 turns half a circle at |0.5|.
            const double mag = std::pow(10.0, -2.0 * i / 200);
            const double a = -std::numbers::pi * i / 200;
            s.measured.CorrS21Re[i] = mag * std::cos(a);
            s.measured.CorrS21Im[i] = mag * std::sin(a);
            s.measured.CorrS11Re[i] = 0.5 * std::cos(a);
            s.measured.CorrS11Im[i] = 0.5 * std::sin(a);
        }
    }
    void Set(int c, const char* param, const char* format, double scale, double ref, int refPos,
             const char* units) {
        DisplayRecord& r = session->display.Channel[c];
        r.Parameter = param;
        r.Format = format;
        r.Scale = scale;
        r.RefValue = ref;
        r.RefPos = static_cast<std::int16_t>(refPos);
        r.Units = units;
    }
    QRgb Pixel(int x, int y) { return canvas->Image().pixel(x, y); }
    // The colour, antialiased over the graph's background, at or next to (x, y).
    bool Near(int x, int y, std::int32_t colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Covers(Pixel(x + dx, y + dy), colour, session->colourScheme.ColGraphBack))
                    return true;
        return false;
    }
};

TEST_F(RenderTest, EveryLayoutDrawsFramesGridsTracesAndCharts) {
    const char* layouts[] = {"one", "one-two", "three-four", "all"};
    const ColourScheme& cs = session->colourScheme;
    for (const char* layout : layouts) {
        session->display.DisplayLayout = layout;
        RedrawGraphs(*session, true);
        const GraphState& g = session->graph;
        int panes = 0;
        for (int pane = 0; pane < kPanes; ++pane) {
            const PaneAxis& a = g.PaneAxes[pane];
            if (!a.Visible) continue;
            ++panes;
            const std::string where = std::string(layout) + " pane " + std::to_string(pane);
            if (!a.Smith && !a.Polar) {
                // Outline covers Left..Right-1 and Top..Bottom-1.
                EXPECT_EQ(Pixel(a.Left, a.Top), Rgb(cs.ColOutline)) << where;
                EXPECT_EQ(Pixel(a.Right - 1, a.Bottom - 1), Rgb(cs.ColOutline)) << where;
                EXPECT_EQ(Pixel(a.Right, a.Bottom), Rgb(cs.ColGraphBack)) << where;
                // The dotted middle vertical grid line.
                const int x = RoundPixel(a.Left + (a.Right - a.Left) * 5 / 10.0);
                int grid = 0, span = 0;
                for (int y = a.Top + 2; y < a.Bottom - 2; ++y, ++span)
                    grid += Pixel(x, y) == Rgb(cs.ColGrid);
                EXPECT_GT(grid, span / 4) << where;
                EXPECT_LT(grid, span) << where; // dotted, not solid
            } else {
                // The chart's outer circle, at 225 degrees where no arc meets it.
                const double h = a.Bottom - a.Top;
                const double cx = a.Left + (a.Right - a.Left) / 2.0, cy = a.Top + h / 2;
                const double d = h / 2 * std::sqrt(0.5);
                EXPECT_TRUE(Near(RoundPixel(cx - d), RoundPixel(cy + d), cs.ColOutline)) << where;
                // The circle is as high as the pane: the rim reaches the top edge.
                EXPECT_TRUE(Near(RoundPixel(cx), a.Top + 1, cs.ColOutline) ||
                            Near(RoundPixel(cx), a.Top, cs.ColOutline))
                    << where;
                // Nothing of the chart outside its square in a wide pane.
                if (a.Right - a.Left > h + 20) {
                    EXPECT_EQ(Pixel(a.Left + 2, RoundPixel(cy)), Rgb(cs.ColGraphBack)) << where;
                }
            }
            // A data point, drawn over the grid.
            const int k = 60;
            const std::int32_t px = g.TracePixel(pane, kSlotData, k, 0);
            const std::int32_t py = g.TracePixel(pane, kSlotData, k, 1);
            ASSERT_NE(px, kNoPixel) << where;
            EXPECT_TRUE(Covers(Pixel(px, py), cs.ColData, cs.ColGraphBack)) << where;
        }
        const int want = std::string(layout) == "one" ? 1 : std::string(layout) == "all" ? 4 : 2;
        EXPECT_EQ(panes, want) << layout;
    }
}

TEST_F(RenderTest, AtTwiceTheDevicePixelsTheGraphIsDrawnSharpNotDoubled) {
    session->display.DisplayLayout = "all";
    RedrawGraphs(*session, true);
    const QImage one = canvas->Image().copy();
    canvas->SetDevicePixelRatio(2);
    RedrawGraphs(*session, true);
    const QImage& two = canvas->Image();
    // Twice the pixels each way; the layout is the same in picture pixels.
    EXPECT_EQ(two.size(), 2 * one.size());
    EXPECT_EQ(canvas->Size(), QSize(1000, 800));
    const PaneAxis& a = session->graph.PaneAxes[0];
    const ColourScheme& cs = session->colourScheme;

    // Over pane 1's trace: the falling S21 line is antialiased (blended
    // pixels between the data colour and the background) and finer than a
    // doubled picture: many 2 x 2 blocks are not one colour.
    int blended = 0, mixedBlocks = 0;
    for (int y = 2 * a.Top + 2; y < 2 * a.Bottom - 2; y += 2)
        for (int x = 2 * a.Left + 2; x < 2 * a.Right - 2; x += 2) {
            const QRgb p = two.pixel(x, y);
            if (p != Rgb(cs.ColData) && p != Rgb(cs.ColGraphBack) &&
                Inked(p, Rgb(cs.ColGraphBack), Rgb(cs.ColData), 0.1))
                ++blended;
            if (two.pixel(x + 1, y) != p || two.pixel(x, y + 1) != p ||
                two.pixel(x + 1, y + 1) != p)
                ++mixedBlocks;
        }
    EXPECT_GT(blended, 50);
    EXPECT_GT(mixedBlocks, 200);

    // A data point lands at twice its picture pixel.
    const std::int32_t px = session->graph.TracePixel(0, kSlotData, 60, 0);
    const std::int32_t py = session->graph.TracePixel(0, kSlotData, 60, 1);
    bool near = false;
    for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx)
            near = near || Covers(two.pixel(2 * px + dx, 2 * py + dy), cs.ColData, cs.ColGraphBack);
    EXPECT_TRUE(near);
}

TEST_F(RenderTest, RectangularTraceLandsWhereTheScaleSaysAndTicksFollowTheSweep) {
    session->display.DisplayLayout = "one";
    RedrawGraphs(*session, true);
    const PaneAxis& a = session->graph.PaneAxes[0];
    // Point 101 is -20 dB: 0 dB sits one of twelve divisions below the top,
    // -20 dB two divisions further down.
    const double div = (a.Bottom - a.Top) / 12.0;
    EXPECT_EQ(session->graph.TracePixel(0, kSlotData, 101, 1), RoundPixel(a.Top + 3 * div));
    EXPECT_TRUE(
        Covers(Pixel(RoundPixel(a.Left + (a.Right - a.Left) * 0.5), RoundPixel(a.Top + 3 * div)),
               session->colourScheme.ColData, session->colourScheme.ColGraphBack));

    // A sweep half-way: the tick rises over point 100.
    session->calibration.Cal12Term = true;
    session->sweepControl.PointIndex = 100;
    RefreshTraces(*session);
    const std::int32_t x = session->graph.TracePixel(0, kSlotData, 100, 0);
    const std::int32_t y = session->graph.TracePixel(0, kSlotData, 100, 1);
    EXPECT_EQ(Pixel(x, y - 3), Rgb(session->colourScheme.ColData));
    // Before the first point nothing is drawn at the top-left corner.
    session->sweepControl.PointIndex = 0;
    RefreshTraces(*session);
    EXPECT_EQ(Pixel(0, 0), Rgb(session->colourScheme.ColGraphBack));
    EXPECT_EQ(Pixel(0, 1), Rgb(session->colourScheme.ColGraphBack));
}

TEST_F(RenderTest, ColoursFollowTheScheme) {
    session->colourScheme.ColGraphBack = ColourScheme::Rgb(0, 0, 0);
    session->colourScheme.ColOutline = ColourScheme::Rgb(255, 255, 0);
    session->display.DisplayLayout = "one";
    RedrawGraphs(*session, true);
    const PaneAxis& a = session->graph.PaneAxes[0];
    EXPECT_EQ(Pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(Pixel(a.Left, a.Top), qRgb(255, 255, 0));
}

TEST_F(RenderTest, WidgetIsThePictureWhileItLives) {
    {
        GraphWidget w(*session);
        EXPECT_EQ(w.objectName(), "PicGraph");
        EXPECT_EQ(session->graph.Canvas, &w.Canvas());
        EXPECT_NE(session->measure.Graph, sink.get());
        session->display.DisplayLayout = "one-two";
        w.resize(800, 600);
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.Canvas().Size(), QSize(800, 600));
        EXPECT_TRUE(session->graph.PaneAxes[1].Visible); // the resize redrew the graph
        EXPECT_EQ(session->graph.PaneAxes[1].Right,
                  RoundPixel(0.037 * 800) + RoundPixel(0.9259 * 800));
    }
    EXPECT_EQ(session->graph.Canvas, nullptr);
    EXPECT_EQ(session->measure.Graph, nullptr);
}

} // namespace
} // namespace vesk::test
