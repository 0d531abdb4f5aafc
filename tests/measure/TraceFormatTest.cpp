/*
 * Tests how a measured complex point is routed to the four display channels and formatted there.
 * RouteToChannels picks the receiving channels by the display layout and each channel's parameter,
 * formats the point by the channel's format and units, applies memory maths in Memory+ mode,
 * writes the display arrays and hands each finished value to the graph. The routes are kept from
 * point to point, and must follow any change to the layout, format, units, parameter or memory
 * settings. Group delay keeps a phase store for each channel, and smoothed formats reach the graph
 * only through smoothing.
 */
#include "measure/TraceFormat.h"

#include "MeasureFixture.h"
#include "core/PointArrays.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/TraceFormats.h"

#include <cmath>
#include <functional>
#include <set>
#include <string_view>

namespace vesk::test {
namespace {

// Channel sets up one channel, with units defaulting to dB; DD reads one display plane back as a
// double.
class TraceFormatTest : public MeasureTest {
protected:
    void Channel(int c, const std::string& param, const std::string& format,
                 const std::string& units = "dB") {
        DisplayRecord& ch = S().display.Channel[c];
        ch.Parameter = param;
        ch.Format = format;
        ch.Units = units;
    }
    double DD(int c, int p, int plane = 1) { return S().traces.DisplayData(c, p, plane); }
};

// The graph-type list entry of a channel's format: the files' reader takes a
// stored name of a row it selects, the display window a stored or list name
// of any row.
// Entries are named by the list's text, so a row goes anywhere in the table.
TEST(GraphTypeEntry, EachLookupTakesItsOwnNames) {
    // The entry whose list text is `text`; -1 for none (nullptr).
    const auto entry = [](const char* text) {
        // A null text stands for no entry, which maps to -1, the result expected from a lookup
        // that matches nothing.
        if (text == nullptr) return -1;
        for (std::size_t i = 0; i < kTraceFormats.size(); ++i)
            if (std::string_view(text) == kTraceFormats[i].listName) return static_cast<int>(i);
        // A text missing from the table fails the test and returns -2, which differs from both an
        // index and -1.
        ADD_FAILURE() << "no entry " << text;
        return -2;
    };
    // Stored names can differ from list texts: Smith is stored while the list reads Smith (S11,
    // S22). The file reader takes only the stored names of rows it selects, matching is
    // case-sensitive, and an empty text matches nothing.
    struct Case {
        const char* format;
        const char *fileReader, *displayWindow; // the entries' texts
    } cases[] = {
        {"LogMag", "LogMag", "LogMag"},
        {"Smith", "Smith (S11, S22)", "Smith (S11, S22)"},
        {"Smith (S11, S22)", nullptr, "Smith (S11, S22)"}, // the list name
        {"Group Delay", "Group Delay", "Group Delay"},
        {"TD", "TD", "TD"},
        {"Polar linear", nullptr, "Polar linear"}, // a row the reader does not select
        {"logmag", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GraphTypeEntry(c.format, GraphTypeLookup::FileReader), entry(c.fileReader));
        EXPECT_EQ(GraphTypeEntry(c.format, GraphTypeLookup::DisplayWindow), entry(c.displayWindow));
    }
}

// Only exact lowercase layout names route the point, while an empty, upper-case or unknown name
// leaves every channel at the -99 sentinel. With the Real format in U units, the stored value is
// the real part, 0.25.
TEST_F(TraceFormatTest, LayoutChoosesTheChannelsThatReceiveAPoint) {
    struct Case {
        std::string layout;
        std::set<int> channels;
    } cases[] = {{"one", {1}}, {"all", {1, 2, 3, 4}}, {"one-two", {1, 2}}, {"three-four", {3, 4}},
                 {"", {}},     {"ALL", {}},           {"bogus", {}}};
    for (const Case& c : cases) {
        for (int ch = 1; ch <= 4; ++ch) {
            Channel(ch, "S11", "Real", "U");
            S().traces.DisplayData(ch, 3, 1) = -99;
        }
        S().display.DisplayLayout = c.layout;
        RouteToChannels(S(), 0.25, 0, 3, "S11", 0);
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_EQ(DD(ch, 3), c.channels.count(ch) ? 0.25 : -99) << c.layout << " ch " << ch;
    }
}

// The routes are kept from point to point; whatever part of the display
// changes between two points, the second is routed by the new settings.
TEST_F(TraceFormatTest, AChangedDisplayRoutesTheNextPointByTheNewSettings) {
    struct Case {
        const char* what;
        std::function<void(DisplaySettings&)> change;
        // Indexed by channel, so entry 0 is unused.
        double expected[5]; // channels 1 to 4 at the second point; -99 untouched
    } cases[] = {
        {"nothing", [](DisplaySettings&) {}, {0, 0.25, 0.25, 0.25, 0.25}},
        {"units",
         [](DisplaySettings& d) { d.Channel[2].Units = "mU"; },
         {0, 0.25, 250, 0.25, 0.25}},
        {"format, same length",
         [](DisplaySettings& d) { d.Channel[3].Format[0] = 'I'; },
         {0, 0.25, 0.25, -99, 0.25}}, // "Ieal" is no format
        {"format",
         [](DisplaySettings& d) { d.Channel[3].Format = "Imag"; },
         {0, 0.25, 0.25, 0.5, 0.25}},
        {"parameter",
         [](DisplaySettings& d) { d.Channel[4].Parameter = "S21"; },
         {0, 0.25, 0.25, 0.25, -99}},
        {"layout",
         [](DisplaySettings& d) { d.DisplayLayout = "one-two"; },
         {0, 0.25, 0.25, -99, -99}},
        {"memory of a channel",
         [](DisplaySettings& d) {
             // Memory applies when MemValid is set in Memory+ mode; MemoryMath stays Subtract from
             // the reset, so 0.25 less the memory 0.1 gives 0.15.
             d.Channel[1].MemValid = true;
             d.DisplayMode = "Memory+";
         },
         {0, 0.15, 0.25, 0.25, 0.25}},
        {"memory maths",
         [](DisplaySettings& d) {
             // With Plus the same memory gives 0.25 + 0.1 = 0.35.
             d.Channel[1].MemValid = true;
             d.DisplayMode = "Memory+";
             d.MemoryMath = "Plus";
         },
         {0, 0.35, 0.25, 0.25, 0.25}},
    };
    for (const Case& c : cases) {
        // Every setting a case may change is reset here, because the session persists from one
        // case to the next.
        S().display.DisplayLayout = "all";
        S().display.DisplayMode = "Data";
        S().display.MemoryMath = "Subtract";
        for (int ch = 1; ch <= 4; ++ch) {
            Channel(ch, "S11", "Real", "U");
            S().display.Channel[ch].MemValid = false;
            S().traces.MemoryData(ch, 4, 1) = 0.1;
            S().traces.DisplayData(ch, 4, 1) = -99;
        }
        // Point 3 builds the kept routes under the reset settings, the change then falls between
        // two points, and point 4 shows whether routing followed it.
        RouteToChannels(S(), 0.25, 0.5, 3, "S11", 0);
        c.change(S().display);
        RouteToChannels(S(), 0.25, 0.5, 4, "S11", 0);
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_NEAR(DD(ch, 4), c.expected[ch], 1e-12) << c.what << ", channel " << ch;
    }
}

// A kept plan is dropped for a change of any single letter of the texts it
// was read from, wherever the letter sits.
TEST_F(TraceFormatTest, EveryLetterOfTheDisplayTextsCounts) {
    // Each letter of four texts is replaced by '#' in turn; the fourth text is channel 3's
    // parameter S21, whose length of 3 is written out.
    const std::string layout = "three-four", format = "Polar linear", units = "mU";
    const int lengths[] = {static_cast<int>(layout.size()), static_cast<int>(format.size()),
                           static_cast<int>(units.size()), 3};
    for (int text = 0; text < 4; ++text)
        for (int letter = 0; letter < lengths[text]; ++letter) {
            S().display.DisplayLayout = layout;
            Channel(3, "S21", format, units);
            Channel(4, "S21", "Real", "U");
            // The -99 sentinel shows a channel that point 4 never reached.
            S().traces.DisplayData(3, 4, 1) = S().traces.DisplayData(4, 4, 1) = -99;
            // Point 3 builds the kept plan from the unchanged texts.
            RouteToChannels(S(), 0.25, 0.5, 3, "S21", 0);
            std::string& changed = text == 0   ? S().display.DisplayLayout
                                   : text == 1 ? S().display.Channel[3].Format
                                   : text == 2 ? S().display.Channel[3].Units
                                               : S().display.Channel[3].Parameter;
            changed[letter] = '#';
            RouteToChannels(S(), 0.25, 0.5, 4, "S21", 0);
            // An unknown layout routes nothing, an unknown format or
            // parameter shows nothing, other units leave a transmission's
            // polar value as it is.
            const double ch3 = text == 2 ? 0.25 : -99;
            const double ch4 = text == 0 ? -99 : 0.25;
            // With mU units a transmission in Polar linear would show 250 here, so reading 0.25
            // after a units change proves the new units were read.
            EXPECT_EQ(DD(3, 4), ch3) << changed;
            EXPECT_EQ(DD(4, 4), ch4) << changed;
        }
}

TEST_F(TraceFormatTest, EveryChannelShowingTheParameterGetsItsOwnFormat) {
    // Only the S21 channels receive the point: 0 + 0.1j gives 20 log10 0.1 = -20 dB, and a phase
    // of 90 degrees.
    Channel(1, "S21", "LogMag");
    Channel(2, "S11", "LogMag");
    Channel(3, "S21", "Phase", "deg");
    Channel(4, "S12", "LogMag");
    RouteToChannels(S(), 0, 0.1, 7, "S21", 0);
    EXPECT_NEAR(DD(1, 7), -20, 1e-9);
    EXPECT_NEAR(DD(3, 7), 90, 1e-4);
    // Channels with other parameters keep their zero.
    EXPECT_EQ(DD(2, 7), 0);
    EXPECT_EQ(DD(4, 7), 0);
    // Each formatted value is handed to the graph: pane = channel - 1.
    ASSERT_EQ(graph.points.size(), 2u);
    EXPECT_EQ(graph.points[0].pane, 0);
    EXPECT_EQ(graph.points[1].pane, 2);
    EXPECT_EQ(graph.points[1].point, 7);
}

TEST_F(TraceFormatTest, FormatsAndUnits) {
    const double re = 0.3, im = 0.4; // magnitude 0.5, phase 53.13 degrees
    struct Case {
        std::string format, units;
        bool reflection;
        bool written;
        double plane1, plane2;
    } cases[] = {
        {"LogMag", "dB", true, true, 20 * std::log10(0.5), 0},
        {"LogMag", "mU", false, true, 20 * std::log10(0.5), 0}, // no units for dB
        {"Phase", "deg", false, true, 53.130102, 0},
        {"Smith", "U", true, true, re, im},
        {"Smith", "U", false, false, 0, 0},
        {"Polar linear", "mU", true, true, re, im},
        {"Polar linear", "mU", false, true, 1000 * re, 1000 * im},
        {"SWR", "U", true, true, 3, 0},
        {"SWR", "mU", true, true, 3000, 0},
        {"SWR", "U", false, false, 0, 0},
        {"LinMag", "U", true, true, 0.5, 0},
        {"LinMag", "mU", false, true, 500, 0},
        {"Real", "mU", true, true, 300, 0},
        {"Imag", "ns", false, true, 0.4, 0},
        {"Nonsense", "U", true, false, 0, 0},
    };
    // Both planes are cleared before each case, so a format that writes nothing reads zero.
    for (const Case& c : cases) {
        S().traces.DisplayData(1, 5, 1) = S().traces.DisplayData(1, 5, 2) = 0;
        S().display.Channel[1].Units = c.units;
        graph.points.clear();
        // Smith and SWR are written only for reflections. Polar linear scales to mU only for
        // transmissions, while LinMag, Real and SWR scale for either, LogMag ignores units, and ns
        // is not a scaling unit for Imag.
        if (c.reflection)
            FormatReflection(S(), re, im, 5, 1, c.format, 0);
        else
            FormatTransmission(S(), re, im, 5, 1, c.format, 0);
        const std::string what = c.format + " " + c.units + (c.reflection ? " refl" : " trans");
        EXPECT_NEAR(DD(1, 5, 1), c.plane1, 1e-4) << what;
        EXPECT_NEAR(DD(1, 5, 2), c.plane2, 1e-12) << what;
        // A format that writes nothing hands nothing to the graph, and value2 carries plane 2.
        EXPECT_EQ(graph.points.size(), c.written ? 1u : 0u) << what;
        if (c.written && !graph.points.empty()) {
            EXPECT_NEAR(graph.points[0].value2, c.plane2, 1e-12) << what;
        }
    }
}

TEST_F(TraceFormatTest, SwrIsHeldAt199AndComplexValuesKeptForReflections) {
    // A magnitude of 1.2 is above 1, and the formatter holds the SWR at 199.
    FormatReflection(S(), 1.2, 0, 2, 1, "SWR", 0);
    EXPECT_NEAR(DD(1, 2), 199, 1e-3);
    // The library's SWR holds |reflection| at 0.999: 1999 for a full one.
    EXPECT_NEAR(SwrValue(1.2, 0, NumericFlavour::Server), 1999, 1e-6);
    EXPECT_NEAR(SwrValue(0, -0.5, NumericFlavour::Server), 3, 1e-12);
    // A reflection also keeps the raw complex value in DisplayComplex; a transmission leaves it
    // untouched, so it still reads 0.1.
    FormatReflection(S(), 0.1, -0.2, 2, 1, "Real", 0);
    EXPECT_EQ(S().traces.DisplayComplex(1, 2, 1), 0.1);
    EXPECT_EQ(S().traces.DisplayComplex(1, 2, 2), -0.2);
    FormatTransmission(S(), 0.7, 0.7, 2, 1, "Real", 0);
    EXPECT_EQ(S().traces.DisplayComplex(1, 2, 1), 0.1);
}

TEST_F(TraceFormatTest, MemoryMathsInMemoryPlusMode) {
    Channel(1, "S11", "Real", "U");
    Channel(2, "S11", "Imag", "U");
    S().traces.MemoryData(1, 4, 1) = 0.1;
    S().traces.MemoryData(1, 4, 2) = 0.2;
    S().traces.MemoryData(2, 4, 1) = 0.5;
    S().traces.MemoryData(2, 4, 2) = -0.5;
    S().display.Channel[1].MemValid = S().display.Channel[2].MemValid = true;
    // Worked Divide case for channel 1: (0.3 + 0.7j) / (0.1 + 0.2j) = (0.3 + 0.7j)(0.1 - 0.2j) /
    // 0.05, whose real part is (0.03 + 0.14) / 0.05 = 3.4.
    struct Case {
        std::string mode, math;
        double ch1Real, ch2Imag;
    } cases[] = {
        {"Memory+", "Plus", 0.4, 0.2},
        {"Memory+", "Subtract", 0.2, 1.2},
        {"Memory+", "Divide", (0.3 * 0.1 + 0.7 * 0.2) / 0.05, (0.7 * 0.5 + 0.3 * 0.5) / 0.5},
        {"Memory+", "Other", 0.3, 0.7},
        {"Data+", "Plus", 0.3, 0.7},
    };
    // An unknown math name or Data+ mode leaves the value as routed.
    for (const Case& c : cases) {
        S().display.DisplayMode = c.mode;
        S().display.MemoryMath = c.math;
        // Both channels combine the routed value itself with their own memory.
        RouteToChannels(S(), 0.3, 0.7, 4, "S11", 0);
        EXPECT_NEAR(DD(1, 4), c.ch1Real, 1e-12) << c.mode << " " << c.math;
        EXPECT_NEAR(DD(2, 4), c.ch2Imag, 1e-12) << c.mode << " " << c.math;
    }
    // Subtracting the data itself floors the log magnitude.
    Channel(1, "S11", "LogMag");
    // A memory equal to the value makes the difference zero, and the log magnitude of zero is
    // floored at -220 dB.
    S().traces.MemoryData(1, 4, 1) = 0.3;
    S().traces.MemoryData(1, 4, 2) = 0.7;
    S().display.DisplayMode = "Memory+";
    S().display.MemoryMath = "Subtract";
    // RouteToChannel targets the single channel given as its last argument.
    RouteToChannel(S(), 0.3, 0.7, 4, "S11", 0, 1);
    EXPECT_NEAR(DD(1, 4), -220, 1e-9);
}

// A pure delay of tau seconds seen at points 1 MHz apart from 100 MHz.
void FeedDelay(Session& s, double tau, const std::string& param, int points) {
    // At 2 ns the phase changes by -360 × 1 MHz × 2 ns = -0.72 degrees from one point to the next.
    for (int p = 1; p <= points; ++p) {
        const double f = 100e6 + (p - 1) * 1e6;
        const cd v = std::polar(0.8, -2 * M_PI * f * tau);
        RouteToChannels(s, v.real(), v.imag(), p, param, 0);
    }
}

TEST_F(TraceFormatTest, GroupDelayOfAPureDelay) {
    // Group delay is taken from the phase change per StepFreq, so a 0.72 degree step over 1 MHz
    // reads as 2 ns.
    S().sweepPlan.StepFreq = 1e6;
    S().display.DisplayLayout = "all";
    Channel(1, "S21", "Group Delay", "ns");
    Channel(2, "S21", "Group Delay", "ps");
    Channel(3, "S11", "Group Delay", "us");
    Channel(4, "S12", "Group Delay", "ns");
    S().traces.DisplayData(1, 1, 1) = 77; // left from an earlier sweep
    FeedDelay(S(), 2e-9, "S21", 21);
    FeedDelay(S(), 5e-9, "S11", 21);
    FeedDelay(S(), 600e-9, "S12", 21); // 216 degrees per step, folded to -144
    // All 21 points end at the delay, point 1 too, even though there was no earlier phase in this
    // sweep when point 1 arrived.
    for (int p = 1; p <= 21; ++p) {
        EXPECT_NEAR(DD(1, p), 2, 1e-3) << p;
        EXPECT_NEAR(DD(2, p), 2000, 1) << p; // its own phase store, not channel 1's
        EXPECT_NEAR(DD(3, p), 0.005, 1e-6) << p;
        // At 600 ns the phase changes by -216 degrees per step, which folds to +144 and reads as
        // -144 / (360 × 1 MHz) = -400 ns.
        EXPECT_NEAR(DD(4, p), -400, 0.1) << p;
    }
    // The graph got the first point as it stood when it arrived.
    EXPECT_EQ(graph.points[0].point, 1);
    EXPECT_EQ(graph.points[0].value, 77);
}

TEST_F(TraceFormatTest, GroupDelayWithoutAFrequencyStepIsZero) {
    // With no frequency step the delay reads zero at every point.
    S().sweepPlan.StepFreq = 0;
    Channel(1, "S21", "Group Delay", "ns");
    S().display.DisplayLayout = "one";
    FeedDelay(S(), 2e-9, "S21", 5);
    for (int p = 1; p <= 5; ++p)
        EXPECT_EQ(DD(1, p), 0);
}

TEST_F(TraceFormatTest, SmoothedFormatsAreHandedOverOnlyBySmoothing) {
    // 10% of 101 gives a window of 9, so nothing reaches the graph until point 9 completes the
    // window for point 5.
    S().sweepPlan.NumPoints = 101;
    S().sweepPlan.SmoothingOn = true;
    S().sweepPlan.SmoothingPercent = 10; // window 9
    Channel(1, "S11", "LogMag");
    S().display.DisplayLayout = "one";
    for (int p = 1; p <= 8; ++p)
        RouteToChannels(S(), 0.5, 0, p, "S11", 0);
    EXPECT_TRUE(graph.points.empty());
    RouteToChannels(S(), 0.5, 0, 9, "S11", 0);
    EXPECT_EQ(graph.points.size(), 5u); // point 5, then 1 to 4
    // Smith is never smoothed.
    Channel(1, "S11", "Smith");
    graph.points.clear();
    // An unsmoothed format hands its point to the graph as soon as it arrives.
    RouteToChannels(S(), 0.5, 0, 3, "S11", 0);
    ASSERT_EQ(graph.points.size(), 1u);
    EXPECT_EQ(graph.points[0].point, 3);
}

TEST_F(TraceFormatTest, PointsOutsideTheChannelArraysAreIgnored) {
    Channel(1, "S11", "Real", "U");
    // Point 0 and points past kMaxPlanPoints, like channels 0 and 5 below, fall outside the
    // 1-based arrays, and nothing reaches the graph.
    RouteToChannel(S(), 1, 0, 0, "S11", 0, 1);
    RouteToChannel(S(), 1, 0, kMaxPlanPoints + 1, "S11", 0, 1);
    RouteToChannel(S(), 1, 0, 5, "S11", 0, 0);
    RouteToChannel(S(), 1, 0, 5, "S11", 0, 5);
    EXPECT_TRUE(graph.points.empty());
}

} // namespace
} // namespace vesk::test
