#include "GraphTestSupport.h"
#include "core/SParams.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/GraphState.h"
#include "measure/MeasureState.h"
#include "measure/TraceFormats.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

class RedrawTest : public GraphTest {
protected:
    RedrawTest() {
        SweepPlan& p = S().sweepPlan;
        p.NumPoints = 101;
        p.StartFreq = 1e6;
        p.StepFreq = 1e6;
        p.StopFreq = 101e6;
        Channel(1, "S11", "LogMag", 10, 0, 1, "dB");
        Channel(2, "S21", "LogMag", 10, 0, 1, "dB");
        Channel(3, "S11", "Smith", 1, 0, 5, "U");
        Channel(4, "S21", "Polar linear", 0.2, 0, 5, "U");
        S().display.Channel[1].Active = true;
        S().display.DisplayLayout = "all";
        MeasuredSParams& m = S().measured;
        for (int i = 0; i < 101; ++i) {
            m.CorrS11Re[i] = 0.5;
            m.CorrS21Re[i] = 0.1; // -20 dB
            m.CorrS21Im[i] = 0;
        }
    }
    void Channel(int c, const char* param, const char* format, double scale, double ref, int refPos,
                 const char* units) {
        DisplayRecord& r = S().display.Channel[c];
        r.Parameter = param;
        r.Format = format;
        r.Scale = scale;
        r.RefValue = ref;
        r.RefPos = static_cast<std::int16_t>(refPos);
        r.Units = units;
    }
    void StoreMemory(int c, double re, double im, const char* param) {
        for (int i = 1; i <= 101; ++i) {
            S().traces.MemoryData(c, i, 1) = re;
            S().traces.MemoryData(c, i, 2) = im;
        }
        S().display.Channel[c].MemValid = true;
        S().display.Channel[c].MemParam = param;
    }
};

TEST_F(RedrawTest, LayoutsSetDivisionsAndVisiblePanes) {
    struct Case {
        const char* layout;
        int divisions;
        bool visible[4];
        std::int16_t positions[4];
    } cases[] = {
        {"", 10, {true, true, true, true}, {1, 3, 4, 6}}, // empty means "all"
        {"one", 12, {true, false, false, false}, {0, 0, 0, 0}},
        {"one-two", 10, {true, true, false, false}, {2, 5, 0, 0}},
        {"three-four", 10, {false, false, true, true}, {0, 0, 2, 5}},
        {"all", 10, {true, true, true, true}, {1, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        S().display.DisplayLayout = c.layout;
        RedrawGraphs(S(), true);
        EXPECT_EQ(G().VertDivisions, c.divisions) << c.layout;
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(G().PaneAxes[p].Visible, c.visible[p]) << c.layout << " pane " << p;
            if (c.visible[p]) {
                EXPECT_EQ(G().PaneAxes[p].Position, c.positions[p]) << c.layout;
            }
        }
    }
    EXPECT_EQ(S().display.DisplayLayout, "all");
}

TEST_F(RedrawTest, UnknownLayoutDrawsOnlyTheBackground) {
    RedrawGraphs(S(), true); // panes of "all" exist from before
    S().display.DisplayLayout = "two";
    S().timeDomain.TdComputed = false;
    canvas.freezeCount = 0;
    RedrawGraphs(S(), true);
    for (const PaneAxis& a : G().PaneAxes)
        EXPECT_FALSE(a.Visible);
    EXPECT_TRUE(canvas.polylines.empty());
    EXPECT_TRUE(S().timeDomain.TdComputed); // the replot still ran
    EXPECT_EQ(canvas.freezeCount, 1);       // the painted background only
}

TEST_F(RedrawTest, ReplotFillsTheDataTracesFromTheCorrectedMeasurement) {
    RedrawGraphs(S(), true);
    EXPECT_TRUE(G().DataTracesStored);
    for (int i : {1, 50, 101}) {
        EXPECT_NEAR(G().TraceValue(0, kSlotData, i, 0), 20 * std::log10(0.5), 1e-9);
        EXPECT_NEAR(G().TraceValue(1, kSlotData, i, 0), -20, 1e-9);
        EXPECT_DOUBLE_EQ(G().TraceValue(2, kSlotData, i, 0), 0.5); // Smith: real part
        EXPECT_DOUBLE_EQ(G().TraceValue(3, kSlotData, i, 0), 0.1);
    }
    // -20 dB, 10 dB per division, 0 dB one division below the top.
    const PaneAxis& a = G().PaneAxes[1];
    const double div = (a.Bottom - a.Top) / 10.0;
    EXPECT_EQ(G().TracePixel(1, kSlotData, 1, 1), RoundPixel(a.Top + 3 * div));
    // Smith point 0.5 + j0 lies half a radius right of the chart centre.
    const PaneAxis& sm = G().PaneAxes[2];
    const std::int32_t cx = RoundPixel((sm.Right - sm.Left) / 2.0 + sm.Left);
    EXPECT_EQ(G().TracePixel(2, kSlotData, 1, 0), RoundPixel(cx + (sm.Bottom - sm.Top) * 0.25));
}

TEST_F(RedrawTest, OnlyTheDynamicInkIsLeftAfterTheLastClear) {
    RedrawGraphs(S(), true);
    EXPECT_GE(canvas.freezeCount, 4);
    EXPECT_EQ(canvas.refreshCount, 1);
    // Everything static was frozen; what the last clear left are the four data traces.
    EXPECT_EQ(canvas.polylines.size(), 4u);
    EXPECT_TRUE(canvas.texts.empty());
    EXPECT_TRUE(canvas.rects.empty());
    EXPECT_TRUE(canvas.ellipses.empty());
}

TEST_F(RedrawTest, TheDrawingReadsOutTheMarkers) {
    MarkerSetting& ms = S().markers;
    ms.ShowMarkerTable = true;
    ms.MarkerSettings[0] = {true, false, false, 10};
    RedrawGraphs(S(), false);
    // Marker 1 at 10 MHz: its block in the markers box for the active
    // channel (S11 of 0.5), compact values beside the rectangular panes (S11,
    // and S21 of 0.1).
    EXPECT_EQ(canvas.CountText("10.0000 MHz"), 1);
    EXPECT_EQ(canvas.CountText("-6.021 dB"), 1);
    EXPECT_EQ(canvas.CountText("1: -6.02"), 1);
    EXPECT_EQ(canvas.CountText("1: -20"), 1);
    // The sweep's refresh draws them again over the frozen background.
    RefreshTraces(S());
    EXPECT_EQ(canvas.CountText("-6.021 dB"), 1);
}

TEST_F(RedrawTest, RoutingWorksOnCopiesOfTheCorrectedArrays) {
    S().display.DisplayMode = "Memory+";
    S().display.MemoryMath = "Subtract";
    S().measured.CorrS21Im[4] = 0.25;
    StoreMemory(2, 0.05, 0.05, "S21");
    RedrawGraphs(S(), true);
    EXPECT_EQ(S().measured.CorrS21Re[4], 0.1);
    EXPECT_EQ(S().measured.CorrS21Im[4], 0.25);
    // Channel 2 shows data minus memory: 0.05 - j0.05.
    EXPECT_NEAR(G().TraceValue(1, kSlotData, 1, 0), 20 * std::log10(std::hypot(0.05, 0.05)), 1e-9);
}

TEST_F(RedrawTest, MemoryTraceOnlyForItsOwnParameterInDataPlus) {
    S().display.DisplayMode = "Data+";
    StoreMemory(2, 0.05, 0, "S21");
    StoreMemory(1, 0.05, 0, "S21"); // memory of another parameter than channel 1 shows
    RedrawGraphs(S(), true);
    EXPECT_TRUE(G().TraceProps[1][kSlotMemory].Valid);
    EXPECT_FALSE(G().TraceProps[0][kSlotMemory].Valid);
    EXPECT_NEAR(G().TraceValue(1, kSlotMemory, 7, 0), 20 * std::log10(0.05), 1e-9);
    EXPECT_EQ(G().TraceProps[1][kSlotMemory].PenColour, S().colourScheme.ColMemory);

    S().display.DisplayMode = "Data";
    RedrawGraphs(S(), true);
    EXPECT_FALSE(G().TraceProps[1][kSlotMemory].Valid);
}

TEST_F(RedrawTest, HoldTakesInTheSweepByItsRule) {
    S().display.DisplayMode = "Data+";
    struct Case {
        bool max;
        double memory;
        double want;
    } cases[] = {
        {true, 0.05, 0.1},   // data above memory: maximum hold takes it
        {false, 0.05, 0.05}, // minimum hold keeps the lower memory
        {false, 0.2, 0.1},
        {true, 0.1, 0.1}, // equal values are replaced by themselves
    };
    for (const Case& c : cases) {
        StoreMemory(2, c.memory, 0, "S21");
        S().display.Holdoff = false;
        S().display.Holdmax = c.max;
        S().display.Holdmin = !c.max;
        RedrawGraphs(S(), true);
        EXPECT_DOUBLE_EQ(S().traces.MemoryData(2, 50, 1), c.want) << c.max << " " << c.memory;
    }
    // Off, and time-domain channels, leave the memory as stored.
    StoreMemory(2, 0.05, 0, "S21");
    S().display.Holdoff = true;
    S().display.Holdmax = false;
    RedrawGraphs(S(), true);
    EXPECT_DOUBLE_EQ(S().traces.MemoryData(2, 50, 1), 0.05);
    S().display.Holdoff = false;
    S().display.Holdmax = true;
    S().display.Channel[2].Format = "TD";
    RedrawGraphs(S(), true);
    EXPECT_DOUBLE_EQ(S().traces.MemoryData(2, 50, 1), 0.05);
}

TEST_F(RedrawTest, HoldCompareRules) {
    MeasuredSParams& m = S().measured;
    m.CorrS11Re[9] = 0;
    m.CorrS11Im[9] = 0.5;
    m.CorrS21Re[9] = 0.1;
    m.CorrS21Im[9] = 0;
    struct Case {
        const char* param;
        const char* format;
        double memRe, memIm;
        bool max, want;
    } cases[] = {
        {"S21", "LogMag", 0.05, 0, true, true},
        {"S21", "LogMag", 0.05, 0, false, false},
        {"S21", "LogMag", 0.1, 0, false, true}, // equal: replaced
        {"S21", "LinMag", 0.2, 0, true, false},
        {"S11", "Smith", 0.2, 0, true, true},  // held on the SWR
        {"S21", "Smith", 0.0, 0, true, false}, // never for transmission
        {"S11", "Phase", 1, 0, true, true},    // 90 degrees against 0
        {"S11", "Real", 0.1, 0, false, true},
        {"S11", "Imag", 0, 0.7, true, false},
        {"S11", "SWR", 0, 0, true, false},
        {"S21", "Group Delay", 0, 0, true, false},
        {"S21", "Polar linear", 0, 0, true, false},
        {"S21", "TD", 0, 0, true, false},
        {"S33", "LogMag", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        S().display.Holdmax = c.max;
        S().display.Holdmin = !c.max;
        EXPECT_EQ(HoldCompare(S(), 10, c.param, c.format, c.memRe, c.memIm), c.want)
            << c.param << " " << c.format << " max " << c.max;
    }
}

// Return loss as a format row would hold it: the LogMag row turned over, its
// value minus the LogMag, running down as the reflection grows.
double ReturnLossValue(double re, double im, NumericFlavour flavour) {
    return -LogMagValue(re, im, flavour);
}
constexpr TraceFormatRow ReturnLossRow() {
    TraceFormatRow row = *FindTraceFormat("LogMag");
    row.name = "Return Loss";
    row.listName = "Return Loss";
    row.value = ReturnLossValue;
    row.runs = ValueRuns::Down;
    return row;
}

// "Max" hold keeps the largest value the channel shows and "Min" the
// smallest, whichever way the format's value runs against the quantity the
// hold compares: for every row of the table that holds and shows a value of
// its point (through the channel's own rule, HoldCompare), and for a return
// loss row, whose "Max" keeps the best match (the smallest reflection). The
// points differ in magnitude and phase, both parts' signs, and no two show
// the same value.
TEST_F(RedrawTest, HoldKeepsTheExtremeOfTheValueShownWhicheverWayItRuns) {
    std::vector<std::complex<double>> points;
    for (double magnitude : {0.03, 0.2, 0.55, 0.9})
        for (double degrees : {-150.0, -60.0, 20.0, 100.0})
            points.push_back(std::polar(magnitude, degrees * M_PI / 180));
    MeasuredSParams& m = S().measured;
    auto check = [&](const TraceFormatRow& row, bool throughTheChannel) {
        SCOPED_TRACE(std::string(row.name));
        for (const std::complex<double>& data : points)
            for (const std::complex<double>& mem : points) {
                const double shown = row.value(data.real(), data.imag(), NumericFlavour::Desktop);
                const double held = row.value(mem.real(), mem.imag(), NumericFlavour::Desktop);
                if (std::fabs(shown - held) < 1e-6 * (1 + std::fabs(held))) continue;
                for (bool max : {true, false}) {
                    bool replaced = false;
                    if (throughTheChannel) {
                        m.CorrS11Re[9] = data.real();
                        m.CorrS11Im[9] = data.imag();
                        S().display.Holdmax = max;
                        S().display.Holdmin = !max;
                        replaced = HoldCompare(S(), 10, "S11", std::string(row.name), mem.real(),
                                               mem.imag());
                    } else {
                        replaced = HoldReplaces(row, SParam::S11, max, data.real(), data.imag(),
                                                mem.real(), mem.imag());
                    }
                    EXPECT_EQ(replaced, max ? shown > held : shown < held)
                        << (max ? "Max" : "Min") << ": data " << data << " shows " << shown
                        << ", memory " << mem << " " << held
                        << "; the row's `runs` (measure/TraceFormats.h) says which way its "
                           "value runs against its hold";
                }
            }
    };
    int rows = 0;
    for (const TraceFormatRow& row : kTraceFormats)
        if (row.value != nullptr && row.hold != HoldQuantity::None) {
            check(row, true);
            ++rows;
        }
    EXPECT_GE(rows, 5); // LogMag, Phase, LinMag, Real, Imag
    check(ReturnLossRow(), false);
    // The best match is held: 26 dB of return loss against 6 dB.
    EXPECT_TRUE(HoldReplaces(ReturnLossRow(), SParam::S11, true, 0.05, 0, 0.5, 0));
    EXPECT_FALSE(HoldReplaces(ReturnLossRow(), SParam::S11, false, 0.05, 0, 0.5, 0));
}

TEST_F(RedrawTest, LimitLinesNeverOnASmithChart) {
    S().limits.LimitsOn = true;
    for (int c = 1; c <= 4; ++c)
        S().display.Channel[c].LimitsOn = true;
    for (int i = 1; i <= 101; ++i) {
        S().limits.LimitData(2, i, 1) = -10;
        S().limits.LimitData(2, i, 2) = -30;
    }
    RedrawGraphs(S(), true);
    EXPECT_TRUE(G().TraceProps[1][kSlotUpperLimit].Valid);
    EXPECT_TRUE(G().TraceProps[1][kSlotLowerLimit].Valid);
    EXPECT_FALSE(G().TraceProps[2][kSlotUpperLimit].Valid); // Smith
    EXPECT_TRUE(G().TraceProps[3][kSlotUpperLimit].Valid);  // polar: drawn as circles
    EXPECT_EQ(G().TraceValue(1, kSlotUpperLimit, 40, 0), -10);
    EXPECT_EQ(G().TraceValue(1, kSlotLowerLimit, 40, 0), -30);

    S().limits.LimitsOn = false;
    RedrawGraphs(S(), true);
    EXPECT_FALSE(G().TraceProps[1][kSlotUpperLimit].Valid);
}

TEST_F(RedrawTest, MarkersArePlacedFromTheSettingsOrKept) {
    MarkerSetting& ms = S().markers;
    ms.ShowMarkerTable = true;
    ms.MarkerSettings[0] = {true, false, false, 10};
    ms.MarkerSettings[1] = {true, false, true, 20};
    ms.MarkerSettings[2] = {true, true, false, 0};
    RedrawGraphs(S(), false);
    for (int pane = 0; pane < 4; ++pane) {
        EXPECT_EQ(G().Markers[pane][0].Mode, kMarkerNormal);
        EXPECT_EQ(G().Markers[pane][1].Mode, kMarkerReference);
        EXPECT_EQ(G().Markers[pane][2].Mode, kMarkerDelta);
        EXPECT_EQ(G().Markers[pane][2].Point, 51); // no point yet: the middle
        EXPECT_EQ(G().Markers[pane][3].Mode, kMarkerOff);
    }
    // A marker on the memory trace stays there while markers are kept, and
    // goes back to the data trace when they are placed afresh.
    G().Markers[1][0].Trace = kSlotMemory;
    G().Markers[1][0].Point = 33;
    G().Markers[1][2].Mode = kMarkerDeltaFixed;
    RedrawGraphs(S(), true);
    EXPECT_EQ(G().Markers[1][0].Trace, kSlotMemory);
    EXPECT_EQ(G().Markers[1][0].Point, 33);
    EXPECT_EQ(G().Markers[1][2].Mode, kMarkerDeltaFixed); // a fixed delta stays fixed
    RedrawGraphs(S(), false);
    EXPECT_EQ(G().Markers[1][0].Trace, kSlotData);
    EXPECT_EQ(G().Markers[1][0].Point, 10);

    SaveMarkerPoints(S());
    EXPECT_EQ(ms.MarkerSettings[2].Point, 51);

    ms.ShowMarkerTable = false;
    RedrawGraphs(S(), true);
    for (int pane = 0; pane < 4; ++pane)
        for (int m = 0; m < 8; ++m)
            EXPECT_EQ(G().Markers[pane][m].Mode, kMarkerOff);
}

TEST_F(RedrawTest, MarkerHeadingsOfTheActiveChannel) {
    MarkerSetting& ms = S().markers;
    ms.ShowMarkerTable = true;
    ms.MarkerSettings[0] = {true, false, false, 10};
    ms.MarkerSettings[2] = {true, true, false, 30};
    // The headings are static: record what is drawn before the first freeze.
    struct FreezeSpy : RecordingCanvas {
        std::vector<Text> headings;
        void Freeze() override {
            for (const Text& t : texts)
                if (t.bold) headings.push_back(t);
            texts.clear();
            RecordingCanvas::Freeze();
        }
    } spy;
    G().Canvas = &spy;
    spy.Clear();
    RedrawGraphs(S(), true);
    // No reference marker: the delta heading names 0 and stands at row 0, and
    // the marker headings start at row 0 too.
    ASSERT_EQ(spy.headings.size(), 3u);
    EXPECT_EQ(spy.headings[0].text, "delta ( 0- 3)");
    EXPECT_EQ(spy.headings[1].text, "Marker  1");
    EXPECT_EQ(spy.headings[2].text, "Marker  3");
    EXPECT_EQ(spy.headings[0].y, spy.headings[1].y);

    // With a reference marker the marker rows move down by one.
    ms.MarkerSettings[1] = {true, false, true, 20};
    spy.headings.clear();
    spy.Clear(); // the markers-box caption of the last drawing
    RedrawGraphs(S(), true);
    ASSERT_EQ(spy.headings.size(), 4u);
    EXPECT_EQ(spy.headings[0].text, "delta ( 2- 3)");
    EXPECT_LT(spy.headings[0].y, spy.headings[1].y);
    G().Canvas = &canvas;
}

TEST_F(RedrawTest, ImpedanceNoteWhenConverting) {
    struct FreezeSpy : RecordingCanvas {
        int notes = 0;
        void Freeze() override {
            notes += CountText("[Zo= 50]");
            RecordingCanvas::Freeze();
        }
    } spy;
    G().Canvas = &spy;
    RedrawGraphs(S(), true);
    EXPECT_EQ(spy.notes, 0);
    S().zo.ConvertZoOn = true;
    RedrawGraphs(S(), true);
    EXPECT_GT(spy.notes, 0);
    G().Canvas = &canvas;
}

TEST_F(RedrawTest, WorksWithoutAPicture) {
    G().Canvas = nullptr;
    RedrawGraphs(S(), true);
    RefreshTraces(S());
    EXPECT_TRUE(G().PaneAxes[3].Visible);
    G().Canvas = &canvas;
}

} // namespace
} // namespace vesk::test
