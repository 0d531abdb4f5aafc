// Marker read-out texts: every line kind and unit, delta blocks, compact
// values and where they are printed.
#include "graph/Readout.h"
#include "InteractionTestSupport.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include "core/NumberText.h"
#include "graph/TraceSink.h"
#include "measure/MeasureState.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {
namespace {

class ReadoutTest : public InteractionGraphTest {};

// ---- x line -------------------------------------------------------------------------

// The distance on a time axis is that along the line: a transmission
// (S21, S12) has gone the path once, a reflection's echo (S11, S22) there
// and back, so the reflection lies half as far (it used to read the round
// trip, 0.6602 m for a reflection 0.330 m away).
TEST_F(ReadoutTest, XLineByAxisAndMode) {
    struct Case {
        bool cw, timeDomain;
        const char* parameter;
        float effDielectric;
        const char* text;
        const char* line;
    } cases[] = {
        {false, false, "S11", 1, "100.0000", "100.0000 MHz"},
        {false, false, "S21", 1, "   0.3000", "   0.3000 MHz"},
        {false, true, "S21", 1, "10.0000", "10.0000 ns, 2.9979 m"},
        {false, true, "S12", 1, "10.0000", "10.0000 ns, 2.9979 m"},
        {false, true, "S11", 1, "10.0000", "10.0000 ns, 1.4990 m"},
        {false, true, "S22", 1, "10.0000", "10.0000 ns, 1.4990 m"},
        // c t / 2 = 299792458 x 2.2023e-9 / 2.
        {false, true, "S11", 1, "2.2023", "2.2023 ns, 0.3301 m"},
        {false, true, "S21", 1, "2.2023", "2.2023 ns, 0.6602 m"},
        // A wave travels slower in a dielectric: the distance shrinks by its root.
        {false, true, "S21", 4, "10.0000", "10.0000 ns, 1.4990 m"},
        {false, true, "S11", 4, "10.0000", "10.0000 ns, 0.7495 m"},
        {false, true, "S11", 1, "-2.5000", "-2.5000 ns, -0.3747 m"},
        {true, false, "S11", 1, "1500.0", "1.500 s"},
        {true, false, "S11", 1, "999.9", "999.9 ms"},
        {true, true, "S11", 1, "20.0", "20.0 ms"},
    };
    for (const Case& c : cases) {
        S().sweepPlan.CWMode = c.cw;
        S().refPlanes.EffDielectric = c.effDielectric;
        S().display.Channel[3].Parameter = c.parameter;
        EXPECT_EQ(MarkerXLine(S(), c.text, c.timeDomain, 2), c.line)
            << c.parameter << " " << c.text;
    }
}

TEST_F(ReadoutTest, XLineRecordsTheMarkerFrequencyExactly) {
    MarkerXLine(S(), "   2.6000", false, 0);
    EXPECT_DOUBLE_EQ(G().ReadoutFreqMHz, 2.6);
    MarkerXLine(S(), "   0.3000", false, 0);
    EXPECT_DOUBLE_EQ(G().ReadoutFreqMHz, 0.3);
    // In CW mode every point lies at the start frequency.
    S().sweepPlan.CWMode = true;
    S().sweepPlan.StartFreq = 433.92e6;
    MarkerXLine(S(), "20.0", false, 0);
    EXPECT_DOUBLE_EQ(G().ReadoutFreqMHz, 433.92);
}

// ---- y line -------------------------------------------------------------------------

TEST_F(ReadoutTest, YLineRectangularAndTimeDomainImpedance) {
    struct Case {
        const char* parameter;
        const char* format;
        bool delta;
        const char* value;
        const char* line;
    } cases[] = {
        {"S21", "LogMag", false, "-12.345", "-12.345 dB"},
        {"S11", "TD", false, "1.000", "1.000 dB,  99999950.0ohms"}, // open end
        {"S11", "TD", false, "0.000", "0.000 dB,  50.0ohms"},
        {"S22", "TD", false, "-1.000", "-1.000 dB,  0.0ohms"},
        {"S11", "TD", false, "0.333", "0.333 dB,  99.9ohms"},
        {"S21", "TD", false, "0.500", "0.500 dB"},
        {"S11", "TD", true, "0.500", "0.500 dB"},
    };
    for (const Case& c : cases) {
        S().display.Channel[2].Parameter = c.parameter;
        S().display.Channel[2].Format = c.format;
        EXPECT_EQ(MarkerYLine(S(), c.value, "0.000", "dB", false, false, c.delta, false, 1), c.line)
            << c.parameter << " " << c.format << " " << c.value;
    }
    S().zo.SysZo = 75;
    S().display.Channel[2] = DisplayRecord{};
    S().display.Channel[2].Format = "TD";
    EXPECT_EQ(MarkerYLine(S(), "0.000", "0.000", "U", false, false, false, false, 1),
              "0.000 U,  75.0ohms");
}

// A time-domain read-out's number is the reflection coefficient in the
// channel's unit: the same point reads the same line impedance in U and in
// mU (it used to take 168.424 mU as a coefficient of 168 and read -50.6 ohm).
TEST_F(ReadoutTest, TimeDomainImpedanceIsTheSameInEveryUnit) {
    struct Case {
        const char* units;
        const char* value;
        const char* line;
    } cases[] = {
        {"U", "0.168", "0.168 U,  70.2ohms"},
        {"mU", "168.000", "168.000 mU,  70.2ohms"},
        // Three more digits of the coefficient, a closer impedance.
        {"mU", "168.424", "168.424 mU,  70.3ohms"},
        {"U", "1.000", "1.000 U,  99999950.0ohms"},
        {"mU", "1000.000", "1000.000 mU,  99999950.0ohms"},
        {"mU", "0.000", "0.000 mU,  50.0ohms"},
        {"U", "-1.000", "-1.000 U,  0.0ohms"},
        {"mU", "-1000.000", "-1000.000 mU,  0.0ohms"},
        {"mU", "-333.000", "-333.000 mU,  25.0ohms"},
    };
    S().display.Channel[2].Parameter = "S22";
    S().display.Channel[2].Format = "TD";
    for (const Case& c : cases) {
        S().display.Channel[2].Units = c.units;
        EXPECT_EQ(MarkerYLine(S(), c.value, "0.000", c.units, false, false, false, false, 1),
                  c.line)
            << c.value << " " << c.units;
    }

    // As the markers box prints it: the pane's own unit.
    SetPaneAxis(G(), 1, true, true, -5, 0.25, 0, 100, 5, 101, "mU", false, true, false);
    PlaceMarker(1, 0, kMarkerNormal, 21, 168.424, 0);
    ShowMarkerReadout(S(), 1, 0, 0);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[1].text, "168.424 mU,  70.3ohms");
}

// An open, and a step that the window's ringing takes beyond +1, read as an
// open: the impedance of 0.999999, the closest to +1 a read-out shows; below
// -1 as a short. Never a negative resistance (1.000021 used to read
// -4761954.8 ohm), and the value itself stays as it is.
TEST_F(ReadoutTest, ATimeDomainStepAtAndBeyondAnOpenReadsAsAnOpen) {
    struct Case {
        const char* units;
        const char* value;
        const char* line;
    } cases[] = {
        {"mU", "1000.021", "1000.021 mU,  99999950.0ohms"},
        {"U", "1.140", "1.140 U,  99999950.0ohms"},
        {"U", "2.000", "2.000 U,  99999950.0ohms"},
        {"mU", "1000.000", "1000.000 mU,  99999950.0ohms"},
        {"mU", "999.999", "999.999 mU,  99999950.0ohms"}, // as close below as is shown
        {"mU", "999.998", "999.998 mU,  49999950.0ohms"},
        {"U", "0.999", "0.999 U,  99950.0ohms"},
        {"U", "-1.000", "-1.000 U,  0.0ohms"},
        {"U", "-1.050", "-1.050 U,  0.0ohms"},
        {"mU", "-1100.000", "-1100.000 mU,  0.0ohms"},
    };
    S().display.Channel[1].Parameter = "S11";
    S().display.Channel[1].Format = "TD";
    for (const Case& c : cases)
        EXPECT_EQ(MarkerYLine(S(), c.value, "0.000", c.units, false, false, false, false, 0),
                  c.line)
            << c.value << " " << c.units;
}

// Resistance and reactance of a reflection on a Smith chart, by the marker
// block, the compact value and the impedance read-out of "Real": an open
// reads as the largest impedance shown (it used to read 0 + j0, a short,
// through the divide by nothing), one just short of it a little less.
TEST_F(ReadoutTest, AnOpenOnASmithChartReadsAsAnOpen) {
    SetChartPane(0, true);
    SetRectPane(1);
    S().display.Channel[2].Format = "Real";
    S().display.AltMarkerReadout[1] = -1;
    struct Case {
        double re, im;
        const char *r, *x;
        const char *compactR, *compactX; // nullptr: not checked
    } cases[] = {
        {1, 0, "99999950.000", "0.000", " 100000k", " 0"},
        {1 - 5e-7, 0, "99999950.000", "0.000", " 100000k", " 0"},
        {1, 5e-7, "99999950.000", "0.000", " 100000k", " 0"},
        // Up to the open the impedance grows on: 50 (2 - 2^-19) / 2^-19.
        {1 - std::ldexp(1.0, -19), 0, "52428750.000", "0.000", nullptr, nullptr},
        {0.9, 0, "950.000", "0.000", " 950", " 0"},
        {0.99, 0.1, "49.010", "990.099", " 49.01", " 990.1"},
        {0, 1, "0.000", "50.000", " 0", " 50"},
        {0, 0, "50.000", "0.000", " 50", " 0"},
        {-1, 0, "0.000", "0.000", " 0", " 0"},
        // Outside the chart: the negative resistance of an active reflection.
        {1.01, 0, "-10050.000", "0.000", "-10.1k", " 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.re) + " + j" + std::to_string(c.im));
        PlaceMarker(0, 0, kMarkerNormal, 5, c.re, c.im);
        const ReadoutPair p = MarkerReadoutPair(S(), 0, 0);
        EXPECT_EQ(ReadoutValueText(p.A, false), c.r);
        EXPECT_EQ(ReadoutValueText(p.B, false), c.x);
        if (c.compactR) {
            const CompactReadout compact = CompactReadoutTexts(S(), 0, 0, 0);
            EXPECT_EQ(compact.Label, std::string("1: ") + c.compactR);
            EXPECT_EQ(compact.Text2, c.compactX);
        }
        // "Real" with "Convert marker readout": the resistance (floored at
        // 1e-7 for its reciprocal, so 0.000 for a short).
        PlaceMarker(1, 0, kMarkerNormal, 5);
        S().traces.DisplayComplex(2, 5, 1) = c.re;
        S().traces.DisplayComplex(2, 5, 2) = c.im;
        EXPECT_EQ(ReadoutValueText(MarkerReadoutPair(S(), 1, 0).A, false), c.r);
    }
}

TEST_F(ReadoutTest, YLineSmithAddsTheEquivalentElementAtTheMarkerFrequency) {
    struct Case {
        double freqMHz;
        const char* reactance;
        const char* line;
    } cases[] = {
        {100, "-31.830", "25.000,  -31.830 j,  50.00pF"},
        {10, "-31.830", "25.000,  -31.830 j,  500.02pF"},
        {1, "-31.830", "25.000,  -31.830 j,  5.00nF"},
        {1000, "62.830", "25.000,  62.830 j,  10.00nH"},
        {1, "-0.100", "25.000,  -0.100 j,  1.59uF"},
        {0.3, "5.000", "25.000,  5.000 j,  2.65uH"},
        {100, "0.000", "25.000,  0.000 j,  0.00pH"},
        // Exact frequencies: not rounded to whole MHz.
        {2.6, "-100.000", "25.000,  -100.000 j,  612.13pF"},
        {2.5, "-100.000", "25.000,  -100.000 j,  636.62pF"},
        // Below 300 kHz the element is computed at 300 kHz.
        {0.1, "-100.000", "25.000,  -100.000 j,  5.31nF"},
    };
    for (const Case& c : cases) {
        G().ReadoutFreqMHz = c.freqMHz;
        EXPECT_EQ(MarkerYLine(S(), "25.000", c.reactance, "U", true, false, false, false, 0),
                  c.line)
            << c.freqMHz << " MHz";
    }
    EXPECT_DOUBLE_EQ(G().ReadoutFreqMHz, 0.3); // the raised frequency is kept
    EXPECT_EQ(MarkerYLine(S(), "5.000", "-3.000", "U", true, false, true, false, 0),
              "5.000,  -3.000 j");
}

TEST_F(ReadoutTest, YLineAdmittanceAndPolar) {
    EXPECT_EQ(MarkerYLine(S(), "50.000", "0.020", "U", false, false, false, true, 0),
              "50.000R, 0.020mho");
    EXPECT_EQ(MarkerYLine(S(), "0.50", "45.00", "U", false, true, false, false, 0),
              "0.50U,  45.00\u00B0");
    EXPECT_EQ(MarkerYLine(S(), "0.50", "45.00", "mU", false, true, true, false, 0),
              "0.50mU,  45.00\u00B0");
}

// ---- values of a marker -----------------------------------------------------------------

TEST_F(ReadoutTest, ValuePairByChartAndConversion) {
    SetRectPane(0);
    DisplayRecord& r = S().display.Channel[1];
    r.Format = "Real";
    S().display.AltMarkerReadout[0] = -1;
    PlaceMarker(0, 0, kMarkerNormal, 5, -7.5, 0);
    // A short circuit: Z = 0, floored so that its reciprocal stays finite.
    S().traces.DisplayComplex(1, 5, 1) = -1;
    S().traces.DisplayComplex(1, 5, 2) = 0;
    ReadoutPair p = MarkerReadoutPair(S(), 0, 0);
    EXPECT_TRUE(p.Converted);
    EXPECT_EQ(ReadoutValueText(p.A, false), "0.000");
    EXPECT_EQ(ReadoutValueText(p.B, false), "10000000.000");

    // G = 0.2 + j0.4 -> Z = 50 (1 + G) / (1 - G) = 50 + j50.
    S().traces.DisplayComplex(1, 5, 1) = 0.2;
    S().traces.DisplayComplex(1, 5, 2) = 0.4;
    for (auto [format, a] : {std::pair{"Real", 50.0}, std::pair{"Imag", 50.0},
                             std::pair{"LinMag", std::hypot(50.0, 50.0)}}) {
        r.Format = format;
        p = MarkerReadoutPair(S(), 0, 0);
        EXPECT_NEAR(p.A, a, 1e-9) << format;
        EXPECT_NEAR(p.B, 1 / a, 1e-12) << format;
    }
    // The flag does nothing on other formats.
    r.Format = "Phase";
    p = MarkerReadoutPair(S(), 0, 0);
    EXPECT_FALSE(p.Converted);
    EXPECT_EQ(p.A, -7.5);

    SetChartPane(1, true);
    PlaceMarker(1, 0, kMarkerNormal, 5, 0, 0);
    p = MarkerReadoutPair(S(), 1, 0);
    EXPECT_NEAR(p.A, 50, 1e-9);
    EXPECT_NEAR(p.B, 0, 1e-9);
    SetChartPane(2, false);
    PlaceMarker(2, 0, kMarkerNormal, 5, 0, 0.5);
    p = MarkerReadoutPair(S(), 2, 0);
    EXPECT_FLOAT_EQ(float(p.A), 0.5f);
    EXPECT_FLOAT_EQ(float(p.B), 90.0f);
}

TEST_F(ReadoutTest, XTextByAxisAndMode) {
    SetRectPane(0);
    PlaceMarker(0, 0, kMarkerNormal, 101);
    EXPECT_EQ(MarkerXText(S(), 0, 0), "101.0000");
    // A time-domain pane reads ns, not divided by 1e6.
    SetPaneAxis(G(), 1, false, true, -5, 0.25, 0, 0.1, 5, 101, "U", false, true, false);
    PlaceMarker(1, 0, kMarkerNormal, 21);
    EXPECT_EQ(MarkerXText(S(), 1, 0), "0.0000");
    PlaceMarker(1, 0, kMarkerNormal, 61);
    EXPECT_EQ(MarkerXText(S(), 1, 0), "10.0000");
    S().sweepPlan.CWMode = true;
    S().sweepPlan.CWTime = 2;
    PlaceMarker(0, 0, kMarkerNormal, 11);
    EXPECT_EQ(MarkerXText(S(), 0, 0), "20.0");
    EXPECT_EQ(MarkerXText(S(), 1, 0), "120.0"); // CW wins over the time axis
}

TEST_F(ReadoutTest, CompactValueTexts) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.5, " .5"},   {12.3, " 12.3"},  {0, " 0"},        {0.004, " 0"},
        {-0.004, " 0"}, {-3.25, "-3.25"}, {-0.5, "-.5"},    {999.996, " 1000"},
        {1000, " 1k"},  {1500, " 1.5k"},  {-1500, "-1.5k"}, {123456, " 123.5k"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompactValueText(c.v), c.text) << c.v;
}

TEST_F(ReadoutTest, CompactReadoutsByChart) {
    SetRectPane(0);
    SetChartPane(1, true);
    SetChartPane(2, false);
    for (int m = 0; m < 8; ++m) {
        PlaceMarker(0, m, kMarkerNormal, 5, -12.345, 3);
        PlaceMarker(1, m, kMarkerNormal, 5, 0, 0);
        PlaceMarker(2, m, kMarkerNormal, 5, 0, -0.25);
    }
    CompactReadout r = CompactReadoutTexts(S(), 0, 2, 2);
    EXPECT_TRUE(r.Shown);
    EXPECT_EQ(r.Label, "3: -12.35");
    EXPECT_EQ(r.Text2, " 3");
    r = CompactReadoutTexts(S(), 1, 0, 0);
    EXPECT_EQ(r.Label, "1:  50");
    EXPECT_EQ(r.Text2, " 0");
    r = CompactReadoutTexts(S(), 2, 5, 5);
    EXPECT_EQ(r.Label, "6:  .25");
    EXPECT_EQ(r.Text2, "-90");
    // Charts have room for six markers beside the circle; rectangles for eight.
    for (int m : {6, 7}) {
        EXPECT_TRUE(CompactReadoutTexts(S(), 0, m, m).Shown);
        EXPECT_FALSE(CompactReadoutTexts(S(), 1, m, m).Shown);
        EXPECT_FALSE(CompactReadoutTexts(S(), 2, m, m).Shown);
    }
}

// ---- delta -------------------------------------------------------------------------------

TEST_F(ReadoutTest, DeltaIsReferenceMinusDelta) {
    SetRectPane(0);
    PlaceMarker(0, 1, kMarkerDelta, 11, -20, 7);
    PlaceMarker(0, 0, kMarkerReference, 31, -3.5, 4);
    DeltaReadout d = DeltaReadoutTexts(S(), 0, 1, 0);
    EXPECT_EQ(d.XText, "20.0000"); // MHz
    EXPECT_EQ(d.AText, "16.500");
    EXPECT_EQ(d.BText, "4.000"); // the reference marker's second value
    EXPECT_FALSE(d.Converted);

    S().sweepPlan.CWMode = true;
    S().sweepPlan.CWTime = 2;
    PlaceMarker(0, 0, kMarkerReference, 21, -3.5, 4);
    EXPECT_EQ(DeltaReadoutTexts(S(), 0, 1, 0).XText, "20.0000"); // ms, 10 points apart
    S().sweepPlan.CWMode = false;

    // Impedance read-out: Q(r) - Q(m), and its reciprocal.
    S().display.Channel[1].Format = "Real";
    S().display.AltMarkerReadout[0] = -1;
    S().traces.DisplayComplex(1, 11, 1) = 0;   // 50 ohm
    S().traces.DisplayComplex(1, 21, 1) = 0.2; // 75 ohm
    d = DeltaReadoutTexts(S(), 0, 1, 0);
    EXPECT_TRUE(d.Converted);
    EXPECT_EQ(d.AText, "25.000");
    EXPECT_EQ(d.BText, "0.040");
    S().traces.DisplayComplex(1, 21, 1) = 0; // equal: floored
    d = DeltaReadoutTexts(S(), 0, 1, 0);
    EXPECT_EQ(d.AText, "0.000");
    EXPECT_EQ(d.BText, "10000000.000");
}

TEST_F(ReadoutTest, DeltaOnChartsAndTimeAxis) {
    SetChartPane(0, true);
    PlaceMarker(0, 1, kMarkerDelta, 1, 0, 0);              // 50 + j0
    PlaceMarker(0, 0, kMarkerReference, 1, -1.0 / 3, 0.0); // 25 + j0
    DeltaReadout d = DeltaReadoutTexts(S(), 0, 1, 0);
    EXPECT_EQ(d.AText, "-25.000");
    EXPECT_EQ(d.BText, "0.000");
    PlaceMarker(0, 0, kMarkerReference, 1, 0.2, 0.4); // 50 + j50
    d = DeltaReadoutTexts(S(), 0, 1, 0);
    EXPECT_EQ(d.AText, "0.000");
    EXPECT_EQ(d.BText, "50.000");

    // Polar: differences of magnitude and angle, the angle within +-180.
    SetChartPane(1, false);
    PlaceMarker(1, 1, kMarkerDelta, 1, 0, -0.5);        // 0.5 at -90
    PlaceMarker(1, 0, kMarkerReference, 1, -0.8, 0.01); // 0.8 at about +179.3
    d = DeltaReadoutTexts(S(), 1, 1, 0);
    EXPECT_EQ(d.AText, "0.30");
    EXPECT_EQ(d.BText, "-90.72");

    SetPaneAxis(G(), 2, false, true, -5, 0.25, 0, 0.1, 5, 101, "U", false, true, false);
    PlaceMarker(2, 1, kMarkerDelta, 21);
    PlaceMarker(2, 0, kMarkerReference, 61);
    EXPECT_EQ(DeltaReadoutTexts(S(), 2, 1, 0).XText, "10.0000"); // ns
}

// ---- on the graph ------------------------------------------------------------------------------

// The markers box as a redraw prints it from a measurement, layout "one"
// with channel 1 alone.
class GraphReadoutTest : public ReadoutTest {
protected:
    TraceSink sink{S()};
    GraphReadoutTest() { S().measure.Graph = &sink; }

    void Plan(int points, double startHz, double stepHz) {
        SweepPlan& plan = S().sweepPlan;
        plan.NumPoints = points;
        plan.StartFreq = startHz;
        plan.StepFreq = stepHz;
        plan.StopFreq = startHz + (points - 1) * stepHz;
    }
    void Channel1(const char* parameter, const char* format, const char* units) {
        DisplaySettings& d = S().display;
        d.DisplayLayout = "one";
        for (int c = 1; c <= 4; ++c) {
            d.Channel[c].Parameter = parameter;
            d.Channel[c].Format = format;
            d.Channel[c].Units = units;
            d.Channel[c].Scale = 0.1;
            d.Channel[c].Active = c == 1;
        }
        d.ActiveChannel = 1;
        S().markers.ShowMarkerTable = true;
    }
    // The texts of the markers box that contain `part`.
    std::vector<std::string> Printed(const std::string& part) const {
        std::vector<std::string> out;
        for (const TextCanvas::Text& t : canvas.texts)
            if (t.text.find(part) != std::string::npos) out.push_back(t.text);
        return out;
    }
};

// An ideal open on the live trace, and a trace divided by its own memory:
// both are a reflection of exactly 1 at every point, and the Smith chart's
// marker reads an open (it read "0.000,  0.000 j,  0.00pH", a short).
TEST_F(GraphReadoutTest, AnOpenOnTheSmithChartReadsAsAnOpen) {
    Plan(101, 1e6, 1e6);
    Channel1("S11", "Smith", "U");
    S().markers.MarkerSettings[0] = {true, false, false, 21};
    for (int i = 0; i < 101; ++i) {
        S().measured.CorrS11Re[i] = 1;
        S().measured.CorrS11Im[i] = 0;
    }
    RedrawGraphs(S(), false);
    EXPECT_EQ(Printed(" j"), std::vector<std::string>{"99999950.000,  0.000 j,  0.00pH"});

    // A reflection with some shape shown as data / memory of itself.
    for (int i = 0; i < 101; ++i) {
        S().measured.CorrS11Re[i] = 0.5 * std::cos(0.1 * i);
        S().measured.CorrS11Im[i] = 0.5 * std::sin(0.1 * i);
        S().traces.MemoryData(1, i + 1, 1) = S().measured.CorrS11Re[i];
        S().traces.MemoryData(1, i + 1, 2) = S().measured.CorrS11Im[i];
    }
    S().display.Channel[1].MemValid = true;
    S().display.DisplayMode = "Memory+";
    S().display.MemoryMath = "Divide";
    RedrawGraphs(S(), false);
    EXPECT_EQ(Printed(" j"), std::vector<std::string>{"99999950.000,  0.000 j,  0.00pH"});
}

// A 0.330 m air line ending in an open, S11 on the transform's 1024-point
// harmonic plan with no taper: the step reaches the marker at the edge
// 2 x 0.330 m / c = 2.2015 ns after the reference plane, which the read-out
// puts 0.330 m away, and the rectangular window's overshoot beyond 1 reads
// as an open.
TEST_F(GraphReadoutTest, ATimeDomainMarkerReadsTheDistanceAndTheOvershootAsAnOpen) {
    constexpr double kLength = 0.330;                  // m
    constexpr double kDelay = 2 * kLength / 299792458; // s, there and back
    const double step = 5.859375e6;                    // Hz
    Plan(1024, step, step);
    Channel1("S11", "TD", "U");
    for (int i = 0; i < 1024; ++i) {
        const double phase = -2 * std::numbers::pi * (i + 1) * step * kDelay;
        S().measured.CorrS11Re[i] = std::cos(phase);
        S().measured.CorrS11Im[i] = std::sin(phase);
    }
    TimeDomainSettings& td = S().timeDomain;
    td.TdStart = 0;
    td.TdStep = 0.005; // ns
    td.TdSpan = float(1023 / (1024 * step - step) / 1e-9);
    td.TdWindow = "Rect";
    td.TdTermination = "Open";
    td.TdReady = true;
    RedrawGraphs(S(), false);

    // The first point at half the step, and the overshoot's peak after it.
    const auto value = [this](int point) { return S().traces.DisplayData(1, point, 1); };
    int edge = 1;
    while (edge < 1024 && value(edge) < 0.5)
        ++edge;
    int peak = edge;
    for (int i = edge; i <= edge + 100; ++i)
        if (value(i) > value(peak)) peak = i;
    ASSERT_NEAR((edge - 1) * 0.005, kDelay / 1e-9, 0.05);
    ASSERT_GT(value(peak), 1.01);

    S().markers.MarkerSettings[0] = {true, false, false, std::int16_t(edge)};
    S().markers.MarkerSettings[1] = {true, false, false, std::int16_t(peak)};
    RedrawGraphs(S(), false);
    // The edge's half-way point lies within one sample of the transform
    // (1 / 12 GHz, 83 ps, 12.5 mm of reflection in air) of the delay; the
    // distance is c t / 2 of the time shown.
    const std::vector<std::string> x = Printed(" ns, ");
    ASSERT_EQ(x.size(), 2u);
    const double ns = Val(x[0]);
    const double metres = Val(x[0].substr(x[0].find(", ") + 2));
    EXPECT_NEAR(ns, kDelay / 1e-9, 0.0834) << x[0];
    EXPECT_NEAR(metres, ns * 1e-9 * 299792458 / 2, 6e-5) << x[0];
    EXPECT_NEAR(metres, kLength, 0.0125) << x[0];
    const std::vector<std::string> y = Printed("ohms");
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[1], Format(value(peak), "#0.000") + " U,  99999950.0ohms");

    // The same delay in transmission is the length of the path: twice as far.
    Channel1("S21", "TD", "U");
    for (int i = 0; i < 1024; ++i) {
        S().measured.CorrS21Re[i] = S().measured.CorrS11Re[i];
        S().measured.CorrS21Im[i] = S().measured.CorrS11Im[i];
    }
    td.TdTermination = "Auto";
    td.TdReady = true;
    RedrawGraphs(S(), false);
    const std::vector<std::string> through = Printed(" ns, ");
    ASSERT_EQ(through.size(), 2u);
    EXPECT_EQ(through[0], x[0].substr(0, x[0].find(", ") + 2) +
                              Format(ns * 1e-9 * 299792458, "#0.0000") + " m");
    EXPECT_TRUE(Printed("ohms").empty());
}

// ---- printing -------------------------------------------------------------------------------

TEST_F(ReadoutTest, BlocksAreCentredInTheMarkersBox) {
    SetRectPane(0);
    S().display.Channel[1].Units = "dB";
    PlaceMarker(0, 2, kMarkerNormal, 51, -6.02, 0);
    canvas.SetFontSize(14);
    ShowMarkerReadout(S(), 0, 2, 3);
    ASSERT_EQ(canvas.texts.size(), 2u);
    const auto& x = canvas.texts[0];
    const auto& y = canvas.texts[1];
    EXPECT_EQ(x.text, "51.0000 MHz");
    EXPECT_EQ(y.text, "-6.020 dB");
    // 8 points: text 9.6 high; box centre column from 830 to 980 of 1000.
    EXPECT_EQ(x.size, 8);
    EXPECT_EQ(x.x, RoundPixel(830 + (150 - 4.8 * 11) / 2));
    EXPECT_EQ(x.y, RoundPixel(0.15 * 800 + 2 * 9.6 + 3.6 * 3 * 9.6));
    EXPECT_EQ(y.y, RoundPixel(0.15 * 800 + 3 * 9.6 + 3.6 * 3 * 9.6));
    EXPECT_EQ(canvas.FontSize(), 14); // the caller's size comes back
    EXPECT_DOUBLE_EQ(G().ReadoutFreqMHz, 51);
}

TEST_F(ReadoutTest, DeltaBlockIsBlockZeroWithoutExtras) {
    SetChartPane(0, true);
    PlaceMarker(0, 1, kMarkerDelta, 1, 0, 0);
    PlaceMarker(0, 0, kMarkerReference, 3, 0.2, 0.4);
    ShowDeltaReadout(S(), 0, 1, 0);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].text, "2.0000 MHz");
    EXPECT_EQ(canvas.texts[1].text, "0.000,  50.000 j");
    EXPECT_EQ(canvas.texts[0].y, RoundPixel(0.15 * 800 + 2 * 9.6));
}

TEST_F(ReadoutTest, CompactEntriesByLayout) {
    struct Case {
        const char* layout;
        int pane;
        bool chart;
        int marker;
        double x, y; // expected, before rounding (TH = text height)
        int size;
    };
    // Text sizes: 6 points in "all" (3.6 px per character), 8 in halves (4.8).
    const double wRect6 = 3.6 * 9, wChart6 = 3.6 * 17, wRect8 = 4.8 * 9;
    const Case cases[] = {
        {"all", 0, false, 0, 25, 388, 6},
        {"all", 1, false, 2, 440 + 1.2 * wRect6 * 2, 388, 6},
        {"all", 2, true, 1, 25 + 1.2 * wChart6, 768, 6},
        {"all", 3, false, 0, 440, 768, 6},
        {"one-two", 0, false, 3, 50 + 1.2 * wRect8 * 3, 336, 8},
        {"three-four", 3, false, 1, 50 + 1.2 * wRect8, 736, 8},
        {"one-two", 0, true, 2, 50, 40 + 1.9 * 9.6 * 2, 8},
        {"three-four", 3, true, 4, 230, 480 + 1.9 * 9.6 * 4, 8},
    };
    for (const Case& c : cases) {
        canvas.texts.clear();
        S().display.DisplayLayout = c.layout;
        PrintCompactMarkerValue(S(), c.pane, c.marker, "1: 2", " 3", "U", c.chart, false);
        ASSERT_EQ(canvas.texts.size(), 1u) << c.layout << c.pane;
        EXPECT_EQ(canvas.texts[0].x, RoundPixel(c.x)) << c.layout << c.pane;
        EXPECT_EQ(canvas.texts[0].y, RoundPixel(c.y)) << c.layout << c.pane;
        EXPECT_EQ(canvas.texts[0].size, c.size);
        EXPECT_EQ(canvas.texts[0].text, c.chart ? "1: 2,  3j" : "1: 2");
    }
    canvas.texts.clear();
    S().display.DisplayLayout = "one";
    PrintCompactMarkerValue(S(), 0, 0, "1: 2", " 3", "U", false, false);
    EXPECT_TRUE(canvas.texts.empty()); // a single pane reads out in the box only
    EXPECT_EQ(CompactLine("1: .5", " 45", "U", false, true), "1: .5U,  45\u00B0");
}

// Six entries beside a chart in layout "all" take more than the room from
// the right-hand pane's row to the markers box: they are printed smaller,
// all in one size, the last ending before the box (they used to run over
// the box's lines). Without the box the row may run to the picture's edge.
TEST_F(ReadoutTest, ACompactRowThatOverrunsItsRoomIsPrintedSmaller) {
    S().display.DisplayLayout = "all";
    for (int m = 0; m < 8; ++m)
        PlaceMarker(1, m, kMarkerNormal, 1 + 10 * m);
    struct Case {
        bool box;
        int size; // 6 points fit 1.2 x 6 samples of 61.2 pixels in 560, not in 390
    } cases[] = {{true, 5}, {false, 6}};
    for (const Case& c : cases) {
        G().MarkersBoxShown = c.box;
        canvas.texts.clear();
        for (int m = 0; m < 6; ++m)
            PrintCompactMarkerValue(S(), 1, m, std::to_string(m + 1) + ": -100.5", " -31.83", "U",
                                    true, false);
        ASSERT_EQ(canvas.texts.size(), 6u);
        for (const TextCanvas::Text& t : canvas.texts) {
            SCOPED_TRACE(t.text);
            EXPECT_EQ(t.size, c.size);
            EXPECT_GE(t.x, 440);
            EXPECT_LE(t.x + 0.6 * t.size * double(t.text.size()), c.box ? 830 : 1000);
        }
        EXPECT_EQ(canvas.texts[5].x, RoundPixel(440 + 1.2 * 0.6 * c.size * 17 * 5));
    }
    // A rectangular pane's row of eight has room at its size.
    G().MarkersBoxShown = true;
    canvas.texts.clear();
    PrintCompactMarkerValue(S(), 1, 7, "8: -6.02", "", "dB", false, false);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].size, 6);
}

// A block's line wider than the markers box (a time-domain impedance of an
// open, a hundred million ohms) is printed smaller in its place, within the box's
// sides; it used to cross the box's border.
TEST_F(ReadoutTest, ABlockLineWiderThanTheBoxIsPrintedSmallerInside) {
    S().form1.ScreenScale[0] = 2; // 16 points: 23 characters take 221 of the box's 150 pixels
    S().display.Channel[1].Parameter = "S11";
    S().display.Channel[1].Format = "TD";
    canvas.SetFontSize(9);
    PrintMarkerYValue(S(), 1, "1.001", "0.000", "U", false, false, false, false, 0);
    ASSERT_EQ(canvas.texts.size(), 1u);
    const TextCanvas::Text& t = canvas.texts[0];
    EXPECT_EQ(t.text, "1.001 U,  99999950.0ohms");
    EXPECT_EQ(t.size, 10);
    EXPECT_EQ(t.x, RoundPixel(830 + (150 - 6.0 * 24) / 2));
    // On the row's line as the box's font places it: line 3 of block 1.
    EXPECT_EQ(t.y, RoundPixel(0.15 * 800 + 3 * 19.2 + 3.6 * 19.2));
    EXPECT_EQ(canvas.FontSize(), 9); // the caller's size comes back

    canvas.texts.clear();
    S().display.Channel[1].Parameter = "S21"; // "0.500 U": no impedance
    PrintMarkerYValue(S(), 1, "0.500", "0.000", "U", false, false, false, false, 0);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].size, 16); // a line that fits keeps the box's size
}

} // namespace
} // namespace vesk::test
