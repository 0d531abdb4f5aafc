/*
 * Checks the formatters that turn display, sweep and time-domain records into the graph's texts:
 * scale and reference labels, pane titles, start and stop labels, the axis value column and the
 * marker box's headings and notes. Each formatter takes plain records or numbers and returns
 * strings, so each test is a table of inputs against exact expected text. Records are built here
 * field by field, so every other field keeps its default.
 */
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/GraphTexts.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Sets only the four fields the formatters read here; scale 10 and units dB are the defaults, so a
// bare Channel("S21", "LogMag") is a 10 dB per division channel.
DisplayRecord Channel(const std::string& param, const std::string& format, double scale = 10,
                      const std::string& units = "dB") {
    DisplayRecord r;
    r.Parameter = param;
    r.Format = format;
    r.Scale = scale;
    r.Units = units;
    return r;
}

// The cases pin the decimals: at least one place ("10.0", "2.0"), two for 0.05, three for 0.005,
// and 12.345 rounds to two places as "12.35"; the reference label follows the same pattern, so
// 3.125 gives "3.13".
TEST(GraphTexts, ScaleAndReferenceLabels) {
    struct Case {
        double scale;
        const char* units;
        const char* want;
    } cases[] = {
        {10, "dB", "10.0 dB/DIV"},      {0.5, "dB", "0.5 dB/DIV"},   {2, "deg", "2.0 deg/DIV"},
        {0.1, "U", "0.1 U/DIV"},        {0.05, "dB", "0.05 dB/DIV"}, {0.005, "dB", "0.005 dB/DIV"},
        {12.345, "ns", "12.35 ns/DIV"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleLabelText(c.scale, c.units), c.want);
    EXPECT_EQ(RefLabelText(-20, "dB"), "-20.0 dB");
    EXPECT_EQ(RefLabelText(0.25, "U"), "0.25 U");
    EXPECT_EQ(RefLabelText(3.125, "deg"), "3.13 deg");
}

// The title is parameter then format, except that Smith shows as "Reflection Z", polar linear adds
// its own scale in lower-case "div", and TD joins directly to the parameter with the window name
// in parentheses, KaiserB shown as "KB  6" and RaisedCos as "Hann".
TEST(GraphTexts, PaneTitles) {
    TimeDomainSettings td;
    struct Case {
        DisplayRecord r;
        const char* window;
        const char* want;
    } cases[] = {
        {Channel("S21", "LogMag"), "Rect", "S21 LogMag"},
        {Channel("S11", "Group Delay"), "Rect", "S11 Group Delay"},
        {Channel("S11", "Smith"), "Rect", "S11 Reflection Z"},
        {Channel("S21", "Polar linear", 0.2, "U"), "Rect", "S21 linear  0.2 U/div"},
        {Channel("S11", "TD"), "Rect", "S11TD (Rect)"},
        {Channel("S11", "TD"), "KaiserB", "S11TD (KB  6)"},
        {Channel("S22", "TD"), "RaisedCos", "S22TD (Hann)"},
    };
    for (const Case& c : cases) {
        td.TdWindow = c.window;
        // One settings object is reused and only its window changes, so non-TD rows also show that
        // the window name is ignored for them.
        EXPECT_EQ(PaneTitleText(c.r, td), c.want);
    }
}

// Frequencies are in hertz and shown in MHz to four places, e.g. 1300e6 gives "1300.0000 MHz"; a
// TD channel takes its start and stop from the time-domain settings, in ns, instead of the sweep
// plan.
TEST(GraphTexts, StartAndStopLabels) {
    SweepPlan plan;
    plan.StartFreq = 1e6;
    plan.StopFreq = 1300e6;
    plan.CWTime = 2;
    TimeDomainSettings td;
    td.TdStart = -5;
    td.TdStop = 50;
    const DisplayRecord mag = Channel("S21", "LogMag"), time = Channel("S11", "TD");
    EXPECT_EQ(StartLabelText(mag, plan, td), "1.0000 MHz");
    EXPECT_EQ(StopLabelText(mag, plan, td), "1300.0000 MHz");
    EXPECT_EQ(StartLabelText(time, plan, td), "-5.0000 ns");
    EXPECT_EQ(StopLabelText(time, plan, td), "50.0000 ns");
    // CW mode: the start stays a frequency, the stop becomes the time per point.
    plan.CWMode = true;
    EXPECT_EQ(StartLabelText(mag, plan, td), "1.0000 MHz");
    EXPECT_EQ(StopLabelText(mag, plan, td), "2.0 ms/pt");
    EXPECT_EQ(StopLabelText(time, plan, td), "50.0000 ns");
}

// Keeps only each label's text, so whole label lists can be compared in one expectation.
std::vector<std::string> LabelTexts(const AxisValueTexts& v) {
    std::vector<std::string> out;
    for (const auto& l : v.Labels)
        out.push_back(l.Text);
    return out;
}

TEST(GraphTexts, AxisValuesOfFineScale) {
    // 0.05 dB per division, -20 dB at position 5: every value is negative.
    const AxisValueTexts v = AxisValues(10, 5, 0.05, -20);
    EXPECT_EQ(LabelTexts(v), (std::vector<std::string>{"-19.80", "-19.85", "-19.90", "-19.95",
                                                       "-20.05", "-20.10", "-20.15", "-20.20"}));
    for (const auto& l : v.Labels)
        EXPECT_TRUE(l.Negative) << l.Text;
    EXPECT_EQ(v.ColumnText, "-19.85.0"); // longest at two places, ".0" added below a scale of 1
}

TEST(GraphTexts, AxisValuesPatternFollowsScaleAndReference) {
    const AxisValueTexts whole = AxisValues(10, 1, 10, 0);
    EXPECT_EQ(LabelTexts(whole),
              (std::vector<std::string>{"-10", "-20", "-30", "-40", "-50", "-60", "-70", "-80"}));
    EXPECT_EQ(AxisValues(10, 1, 10, 0.5).Labels.front().Text, "-9.5");
    EXPECT_EQ(AxisValues(10, 1, 2.5, 0).Labels.front().Text, "-2.5");
}

TEST(GraphTexts, AxisValuesNegativeColumnByDivisions) {
    // Reference +30 at the top line, 1 per division: with ten divisions only
    // values below 0 count as negative; with twelve every line below the
    // reference does.
    const AxisValueTexts ten = AxisValues(10, 0, 1, 30);
    for (const auto& l : ten.Labels)
        EXPECT_FALSE(l.Negative) << l.Text;
    const AxisValueTexts twelve = AxisValues(12, 0, 1, 30);
    ASSERT_EQ(twelve.Labels.size(), 11u);
    for (const auto& l : twelve.Labels)
        EXPECT_TRUE(l.Negative) << l.Text;
    const AxisValueTexts below = AxisValues(10, 0, 1, -3);
    for (const auto& l : below.Labels)
        EXPECT_TRUE(l.Negative) << l.Text;
}

TEST(GraphTexts, MarkersBoxAndNotes) {
    EXPECT_EQ(DeltaHeadingText(0, 3), "delta ( 0- 3)");
    EXPECT_EQ(DeltaHeadingText(2, 5), "delta ( 2- 5)");
    EXPECT_EQ(MarkerHeadingText(1), "Marker  1");
    EXPECT_EQ(MarkersBoxCaptionText(2, "S21"), "Graph 2 S21");
    EXPECT_EQ(RefPlaneValueText(0.0125, 1), "12.50 mm");
    EXPECT_EQ(RefPlaneValueText(0.0125, 4), "6.25 mm");
    EXPECT_EQ(MarkerNumberText(7), " 7");
    EXPECT_EQ(ZoLabelText(50), "[Zo= 50]");
    EXPECT_EQ(ZoLabelText(75), "[Zo= 75]");
    EXPECT_EQ(ZoLabelText(12.6f), "[Zo= 13]");
}

} // namespace
} // namespace vesk
