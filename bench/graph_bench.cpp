// Graph drawing speed: a full redraw of four panes of 10,001 points into an
// offscreen picture should take well under one frame (16 ms), and the redraw
// a running sweep asks for every 300 ms far less than that period.
#include "core/Clock.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/Graph.h"
#include "graph/GraphState.h"
#include "graph/TraceSink.h"
#include "graph/ui/QtGraphCanvas.h"
#include "measure/MeasureState.h"
#include "session/Session.h"

#include "NullHost.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace vesk;

// One application for the whole run, never destroyed (tearing Qt down from
// static destructors at exit races with Qt's own clean-up).
void EnsureApp() {
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_graph";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Four panes of 10,001 points on a 1400 x 900 picture, a measured sweep in
// store and markers shown.
struct Bench {
    vesk::bench::NullHost host;
    ManualClock clock;
    std::unique_ptr<Session> s = std::make_unique<Session>(host, clock);
    QtGraphCanvas canvas{QSize(1400, 900)};
    TraceSink sink{*s};

    Bench() {
        EnsureApp();
        s->graph.Canvas = &canvas;
        s->measure.Graph = &sink;
        SweepPlan& p = s->sweepPlan;
        p.NumPoints = 10001;
        p.StartFreq = 1e6;
        p.StepFreq = 0.6e6;
        p.StopFreq = 6001e6;
        const char* params[] = {"S11", "S21", "S11", "S21"};
        const char* formats[] = {"LogMag", "Phase", "Smith", "LogMag"};
        for (int c = 1; c <= 4; ++c) {
            DisplayRecord& r = s->display.Channel[c];
            r.Parameter = params[c - 1];
            r.Format = formats[c - 1];
            r.Scale = c == 2 ? 45 : 10;
            r.RefPos = 5;
        }
        s->display.Channel[1].Active = true;
        s->display.DisplayLayout = "all";
        s->display.ShowAxisValues = true;
        s->markers.ShowMarkerTable = true;
        for (int m = 0; m < 4; ++m)
            s->markers.MarkerSettings[m] = {true, false, m == 1, 0};
        for (int i = 0; i < 10001; ++i) {
            const double a = -2 * std::numbers::pi * i / 500;
            const double mag = 0.5 + 0.4 * std::sin(i / 700.0);
            s->measured.CorrS11Re[i] = mag * std::cos(a);
            s->measured.CorrS11Im[i] = mag * std::sin(a);
            s->measured.CorrS21Re[i] = 0.1 * mag * std::cos(3 * a);
            s->measured.CorrS21Im[i] = 0.1 * mag * std::sin(3 * a);
        }
        RedrawGraphs(*s, false);
        s->calibration.Cal12Term = true;
        s->sweepControl.PointIndex = 5000;
    }
};

void BM_FullRedrawFourPanes10001Points(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        RedrawGraphs(*b.s, true);
        benchmark::DoNotOptimize(b.canvas.Image().constBits());
    }
}
BENCHMARK(BM_FullRedrawFourPanes10001Points)->Unit(benchmark::kMillisecond);

void BM_SweepRedrawFourPanes10001Points(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        RefreshTraces(*b.s);
        benchmark::DoNotOptimize(b.canvas.Image().constBits());
    }
}
BENCHMARK(BM_SweepRedrawFourPanes10001Points)->Unit(benchmark::kMillisecond);

void BM_SetTracePointFourChannels(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        for (int i = 1; i <= 10001; ++i)
            for (int pane = 0; pane < 4; ++pane)
                SetTracePoint(b.s->graph, i, pane, kSlotData, -20.0 + i * 1e-3, 0.1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetTracePointFourChannels)->Unit(benchmark::kMicrosecond);

// A trace of noise (a memory-maths difference, a group delay) of 401 points
// across a 900 x 450 pane at scale 2, in the one-pixel pen that scale draws
// with: a redraw holds the window's events for its whole time, so it should
// stay within a few tens of milliseconds (filled as one outline it took 1.3 s).
void BM_NoiseTraceWidePenScale2(benchmark::State& state) {
    EnsureApp();
    QImage image(1800, 900, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    std::vector<QPointF> trace;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 401; ++i) {
        seed = seed * 1664525u + 1013904223u;
        trace.emplace_back(900.0 * i / 400 + 0.5, 450.0 * (seed >> 8) / double(1 << 24));
    }
    QPen pen(Qt::yellow);
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        StrokePolyline(p, trace.data(), int(trace.size()));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_NoiseTraceWidePenScale2)->Unit(benchmark::kMillisecond);

} // namespace
