// The trace-format table: every row reaches a route of its own in the
// routing of points to the graph, in the calibration and status files and in
// the automation library, so that a row added without one fails here; and
// what each row chooses (its band search, its marker read-out, its limit
// lines) is what the program does with it.
#include "AutomationFixture.h"
#include "TraceKeywords.h"

#include "app/AppServices.h"
#include "app/StateFiles.h"
#include "automation/ServerOps.h"
#include "core/Clock.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/MarkerSearch.h"
#include "graph/Readout.h"
#include "measure/MeasureState.h"
#include "measure/TraceChecks.h"
#include "measure/TraceFormat.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/DisplayPara.h"
#include "setup/MarkersSet.h"
#include "setup/SetupCommon.h"
#include "support/FakeHost.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace vesk::test {
namespace {

// The rows the automation library has no GetData keyword for.
const std::set<std::string_view> kWithoutKeyword{"Smith", "Polar linear"};
// The rows whose list entry the files' reader leaves as it was.
const std::set<std::string_view> kListLeftByFiles{"Polar linear"};

class CountingGraph : public GraphSink {
public:
    int points = 0;
    double last = 0; // the value of the last point shown
    void SetTracePoint(int, int pane, int trace, double value, double) override {
        if (pane == 0 && trace == 0) {
            ++points;
            last = value;
        }
    }
    void DrawTracesAndMarkers() override {}
};

struct DesktopSession {
    FakeHost host;
    ManualClock clock;
    AppServices services{host};
    std::unique_ptr<Session> s = std::make_unique<Session>(host, clock);
};

TEST(TraceFormatTable, NamesKeywordsAndListEntriesAreEachOnce) {
    std::set<std::string_view> names, lists, keywords;
    for (const TraceFormatRow& row : kTraceFormats) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_TRUE(lists.insert(row.listName).second);
        EXPECT_NE(row.kind, TraceFormatKind::Other);
        EXPECT_EQ(TraceFormatOf(row.name), row.kind);
        if (!row.keyword.empty()) {
            EXPECT_TRUE(keywords.insert(row.keyword).second);
        }
        if (row.defaultUnit[0] != '\0') {
            EXPECT_TRUE(AcceptsUnit(row, row.defaultUnit));
        }
    }
    // The exceptions name rows that exist.
    for (std::string_view name : kWithoutKeyword)
        EXPECT_TRUE(names.count(name)) << name;
    for (std::string_view name : kListLeftByFiles)
        EXPECT_TRUE(names.count(name)) << name;
    EXPECT_EQ(TraceFormatOf("Smith (S11, S22)"), TraceFormatKind::Other);
    EXPECT_EQ(TraceFormatOf("logmag"), TraceFormatKind::Other);
    EXPECT_EQ(FindTraceKeyword(""), nullptr);
}

// A sweep of a delayed reflection (and of a transmission) through the
// routing: every point of every format reaches the graph, the time domain's
// at the end of the sweep; a reflection-only format shows no transmission. A
// format with a value of its own shows its row's computation (the desktop's
// numbers), so a row whose value is left out shows nothing and fails here.
TEST(TraceFormatTable, EveryRowRoutesItsPointsToTheGraph) {
    DesktopSession d;
    Session& s = *d.s;
    CountingGraph graph;
    s.measure.Graph = &graph;
    SweepPlan& plan = s.sweepPlan;
    plan.NumPoints = 512;
    plan.StartFreq = plan.StepFreq = 6e9 / 512;
    TimeDomainSettings& tds = s.timeDomain;
    tds.TdSpan = 1e9 / plan.StepFreq * 1e-9 * 1e9; // 1 / step, in ns
    tds.TdStart = -2;
    tds.TdStep = 0.05;
    s.display.DisplayLayout = "one";
    for (const TraceFormatRow& row : kTraceFormats) {
        SCOPED_TRACE(std::string(row.name));
        for (const char* parameter : {"S11", "S21"}) {
            graph.points = 0;
            tds.TdReady = true;
            DisplayRecord& ch = s.display.Channel[1];
            ch.Parameter = parameter;
            ch.Format = std::string(row.name);
            ch.Units = row.defaultUnit[0] != '\0' ? row.defaultUnit : "U";
            double re = 0, im = 0;
            for (int p = 1; p <= plan.NumPoints; ++p) {
                const double turn = -2 * M_PI * p * plan.StepFreq * 3e-9;
                re = 0.5 * std::cos(turn);
                im = 0.5 * std::sin(turn);
                RouteToChannels(s, re, im, p, parameter, 0);
            }
            const bool shown = parameter == std::string("S11") || !row.reflectionOnly;
            EXPECT_EQ(graph.points, shown ? plan.NumPoints : 0) << parameter;
            if (row.value != nullptr && shown) {
                EXPECT_EQ(graph.last, row.value(re, im, NumericFlavour::Desktop)) << parameter;
            }
        }
    }
}

// A channel stored in the status file reads back as it was, and selects its
// entry in the display window's list (save the listed exceptions). The
// reader fills the list from channels 1 to 4 in turn, so channel 4's format
// is the one the list shows after it, or channel 3's where it selects none.
TEST(TraceFormatTable, EveryRowTravelsThroughTheStatusFile) {
    const int phaseEntry = NameIndex(kGraphTypeNames, "Phase");
    DesktopSession saved, loaded;
    saved.s->display.Channel[3].Format = "Phase";
    for (std::size_t i = 0; i < kTraceFormats.size(); ++i) {
        const TraceFormatRow& row = kTraceFormats[i];
        SCOPED_TRACE(std::string(row.name));
        saved.s->display.Channel[4].Format = std::string(row.name);
        const std::string text = StatusFileText(*saved.s);
        EXPECT_NE(text.find("\r\n\"" + std::string(row.name) + "\"\r\n"), std::string::npos);

        ASSERT_EQ(ReadCalStatusFile(*loaded.s, loaded.services, text), LoadOutcome::Loaded);
        EXPECT_EQ(loaded.s->display.Channel[4].Format, row.name);
        const int entry = loaded.s->windows.DisplayPara.ListGraphType;
        EXPECT_EQ(row.fileSelectsList, !kListLeftByFiles.count(row.name));
        if (row.fileSelectsList) {
            EXPECT_EQ(entry, static_cast<int>(i));
        } else {
            EXPECT_EQ(entry, phaseEntry);
        }
    }
}

// The markers window's peak search with its "-3 dB" box ticked, on a peak at
// point 51 whose values fall 1 dB per point either side, written as the
// row's band search reads them (dB or a linear ratio; a row without one gets
// the linear values, whose extreme a Smith chart's magnitude finds too): a
// row with a band search puts markers 2 and 3 three points either side, one
// without clears the box and puts marker 1 alone on the peak. A format
// shown in dB has its band searched in dB, so a new row in dB that forgets
// the band search fails here.
TEST(TraceFormatTable, EveryRowSearchesItsBandOrClearsTheBandBox) {
    constexpr int kPeakBox = 9; // "-3 dB" of the peak search
    DesktopSession d;
    Session& s = *d.s;
    s.sweepPlan.NumPoints = 101;
    s.sweepPlan.StartFreq = 300e3;
    s.sweepPlan.StepFreq = 60e6;
    for (int c = 1; c <= 4; ++c)
        s.display.Channel[c].Active = c == 1;
    for (const TraceFormatRow& row : kTraceFormats) {
        SCOPED_TRACE(std::string(row.name));
        if (std::string_view(row.defaultUnit) == "dB") {
            EXPECT_EQ(row.band, BandSearch::Decibels)
                << "a format shown in dB searches its band in dB: its row's `band` column";
        }
        for (Marker& m : s.markers.MarkerSettings)
            m = Marker{};
        s.display.Channel[1].Format = std::string(row.name);
        for (int p = 1; p <= 101; ++p) {
            const double db = -std::abs(p - 51);
            s.traces.DisplayData(1, p, 1) =
                row.band == BandSearch::Decibels ? db : std::pow(10.0, db / 20);
            s.traces.DisplayData(1, p, 2) = 0;
        }
        MarkersSetLoad(s);
        MarkerBandBox_Click(s, kPeakBox, 1);
        const MarkerSearchResult r = FindMarker(s, SearchKind::Peak);
        ASSERT_TRUE(r.placed);
        const auto& m = s.markers.MarkerSettings;
        EXPECT_EQ(m[0].Point, 51);
        const bool band = row.band != BandSearch::None;
        EXPECT_EQ(s.windows.MarkersSet.Check.at(kPeakBox), band ? 1 : 0);
        if (band) {
            EXPECT_EQ(m[1].Point, 48);
            EXPECT_EQ(m[2].Point, 54);
            EXPECT_TRUE(m[1].Delta);
            EXPECT_TRUE(m[2].Reference);
        } else {
            EXPECT_FALSE(m[1].Delta);
        }
    }
}

// Each row that holds says which way its value runs against the quantity its
// hold compares: two points of which the second has more of that quantity
// (a larger magnitude, and so SWR; a larger real or imaginary part; a
// larger phase), and the row's value of each. A row of return loss, minus
// the LogMag, that took LogMag's `runs` would fail here, and memory hold's
// "Max" would keep its worst match.
TEST(TraceFormatTable, EveryRowSaysWhichWayItsValueRuns) {
    const auto point = [](double magnitude, double degrees) {
        return std::polar(magnitude, degrees * M_PI / 180);
    };
    for (const TraceFormatRow& row : kTraceFormats) {
        if (row.value == nullptr || row.hold == HoldQuantity::None) continue;
        SCOPED_TRACE(std::string(row.name));
        std::complex<double> less, more;
        switch (row.hold) {
        case HoldQuantity::LogMag:
        case HoldQuantity::LinMag:
        case HoldQuantity::Swr:
            less = point(0.2, 40);
            more = point(0.7, 40);
            break;
        case HoldQuantity::Real:
            less = {0.1, 0.3};
            more = {0.6, 0.3};
            break;
        case HoldQuantity::Imag:
            less = {0.3, 0.1};
            more = {0.3, 0.6};
            break;
        case HoldQuantity::Phase:
            less = point(0.5, 10);
            more = point(0.5, 70);
            break;
        case HoldQuantity::None:
            break;
        }
        const double a = row.value(less.real(), less.imag(), NumericFlavour::Desktop);
        const double b = row.value(more.real(), more.imag(), NumericFlavour::Desktop);
        ASSERT_NE(a, b);
        EXPECT_EQ(row.runs, b > a ? ValueRuns::Up : ValueRuns::Down)
            << "its value goes from " << a << " to " << b
            << " as its hold's quantity grows: the row's `runs` column";
    }
}

// A format drawn against a value axis has a first scale for it (a line and a
// scale per division above 0); the Smith and polar charts, whose scale is
// their own, have none.
TEST(TraceFormatTable, EveryRowWithAValueAxisHasAFirstScale) {
    for (const TraceFormatRow& row : kTraceFormats) {
        SCOPED_TRACE(std::string(row.name));
        const bool ownScale =
            row.kind == TraceFormatKind::Smith || row.kind == TraceFormatKind::PolarLinear;
        EXPECT_EQ(row.start.line == StartLine::None, ownScale)
            << "the row's `start` column (measure/TraceFormats.h)";
        if (!ownScale) {
            EXPECT_GT(row.start.perDiv, 0);
        }
    }
}

// A marker on a reflection reads as the impedance of the line where the row
// says so, never on a transmission or a delta.
TEST(TraceFormatTable, EveryRowReadsOutTheLineImpedanceOrNot) {
    DesktopSession d;
    Session& s = *d.s;
    s.zo.SysZo = 50;
    DisplayRecord& ch = s.display.Channel[1];
    for (const TraceFormatRow& row : kTraceFormats) {
        SCOPED_TRACE(std::string(row.name));
        ch.Format = std::string(row.name);
        for (const char* parameter : {"S11", "S22", "S21", "S12"}) {
            ch.Parameter = parameter;
            const bool reflection = parameter[1] == parameter[2];
            const std::string line = MarkerYLine(s, "0.5", "0", "U", false, false, false, false, 0);
            EXPECT_EQ(line, row.lineImpedance && reflection ? "0.5 U,  150.0ohms" : "0.5 U")
                << parameter;
            EXPECT_EQ(MarkerYLine(s, "0.5", "0", "U", false, false, true, false, 0), "0.5 U");
        }
    }
}

// After a sweep of every mode that measures S11, a failing S11 channel fails
// and is named in the status bar where its row has limit lines, and passes
// untested where it has none (the bar then shows the calibration).
TEST(TraceFormatTable, EveryRowTestsItsLimitLinesOrNot) {
    DesktopSession d;
    Session& s = *d.s;
    s.sweepPlan.NumPoints = 11;
    DisplayRecord& ch = s.display.Channel[1];
    ch.Parameter = "S11";
    ch.LimitsOn = true;
    for (int p = 1; p <= 11; ++p) {
        s.limits.LimitData(1, p, 1) = 1;
        s.limits.LimitData(1, p, 2) = -1;
        s.traces.DisplayData(1, p, 1) = p == 6 ? 2 : 0;
    }
    for (const TraceFormatRow& row : kTraceFormats) {
        SCOPED_TRACE(std::string(row.name));
        ch.Format = std::string(row.name);
        for (const char* mode : {"ALL", "S11", "S121"}) {
            LimitTest(s, mode);
            EXPECT_EQ(s.limits.LimitFailGraph[1], row.limitLines) << mode;
            EXPECT_EQ(s.limits.LimitFailed, row.limitLines) << mode;
            EXPECT_EQ(d.host.panels[3], row.limitLines ? "S11 fail, Ch  1" : CalStatusText(s))
                << mode;
        }
    }
}

// Every keyword answers a value of its own through GetData and GetMem, its
// row's computation (the library's numbers) where the row has one; a row
// without a keyword is a listed exception.
class TraceFormatKeywords : public AutomationTest {};

TEST_F(TraceFormatKeywords, EveryRowWithAKeywordAnswersAValue) {
    ASSERT_EQ(vna.FND(), 1234);
    ASSERT_EQ(vna.SetFreqPlan(10, 1, 1024, 0, 1000), "OK"); // the time domain's size
    MeasuredSParams& m = State().session.measured;
    for (int k = 0; k < 1024; ++k) {
        m.CorrS11Re[k] = 0.5 * std::cos(0.1 * k);
        m.CorrS11Im[k] = -0.5 * std::sin(0.1 * k);
    }
    MarkMeasured(0);
    ASSERT_EQ(vna.SaveToMem("S11"), "OK");
    for (const TraceFormatRow& row : kTraceFormats) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(row.keyword.empty(), kWithoutKeyword.count(row.name) == 1);
        if (row.keyword.empty()) continue;
        const std::string keyword(row.keyword);
        const std::vector<double> data = Numbers(vna.GetData("S11", keyword, 5));
        ASSERT_EQ(data.size(), 2u) << vna.GetData("S11", keyword, 5);
        EXPECT_TRUE(std::isfinite(data[1]));
        if (row.value != nullptr) {
            const double v = row.value(m.CorrS11Re[4], m.CorrS11Im[4], NumericFlavour::Server);
            EXPECT_NEAR(data[1], v, 1e-12 + 1e-9 * std::fabs(v));
        }
        if (row.kind != TraceFormatKind::Td) { // the memory has no time domain
            EXPECT_EQ(Numbers(vna.GetMem("S11", keyword, 5)).size(), 2u);
        }
    }
}

// The magnitude of a real reflection at which the row's value is `target`,
// whatever its formula: the interval of magnitudes from -180 dB (above the
// library's -200 dB floor) to `top` halved, in dB, until it can be halved
// no more. nullopt where the value does not reach `target` there.
std::optional<double> MagnitudeFor(PointValue value, double target, double top) {
    const auto at = [value](double log) {
        return value(std::pow(10.0, log), 0, NumericFlavour::Server);
    };
    double lo = -9, hi = std::log10(top);
    const bool rises = at(hi) > at(lo);
    for (double mid = (lo + hi) / 2; lo < mid && mid < hi; mid = (lo + hi) / 2)
        ((at(mid) < target) == rises ? lo : hi) = mid;
    if (!(std::fabs(at(lo) - target) <= 1e-6)) return std::nullopt;
    return std::pow(10.0, lo);
}

// FndPt's band functions search a row whose band is in dB, and refuse every
// other keyword naming those that have one. The trace's magnitude is made so
// that the row's own value (its `value` column) peaks at point 501 and falls
// 1 dB per point either side, whatever its formula: a peak of the magnitude
// for a format that rises with it (log magnitude, mismatch loss), a dip for
// one that falls (return loss).
TEST_F(TraceFormatKeywords, BandFunctionsSearchTheRowsWhoseBandIsInDecibels) {
    ASSERT_EQ(vna.FND(), 1234);
    ASSERT_EQ(vna.SetFreqPlan(10, 1, 1024, 0, 1000), "OK");
    MeasuredSParams& m = State().session.measured;
    const std::string bandKeywords = TableKeywords(DecibelBandRow);
    for (const TraceFormatRow& row : kTraceFormats) {
        if (row.keyword.empty()) continue;
        SCOPED_TRACE(std::string(row.name));
        const bool decibels = row.band == BandSearch::Decibels;
        if (decibels) {
            ASSERT_NE(row.value, nullptr) << "the band is searched on the row's values";
        }
        // The peak of the row's value at point 501, 1 dB a point down to 40 dB
        // below it. A row that rises with the magnitude peaks just short of a
        // full reflection (where a loss of it is infinite), one that falls
        // (lower is better) at a magnitude of -100 dB. Another row's trace
        // only needs to be there: the magnitude is the same shape.
        const bool rises = decibels && row.value(1, 0, NumericFlavour::Server) >
                                           row.value(0.5, 0, NumericFlavour::Server);
        const double peakMagnitude = rises ? 1 - 1e-6 : 1e-5;
        const double peak = decibels ? row.value(peakMagnitude, 0, NumericFlavour::Server) : 0;
        bool reached = true;
        for (int k = 0; k < 1024 && reached; ++k) {
            const double below = std::min(std::abs(k - 500), 40);
            std::optional<double> magnitude = std::pow(10.0, -below / 20.0);
            if (decibels) magnitude = MagnitudeFor(row.value, peak - below, 1 - 1e-6);
            reached = magnitude.has_value();
            m.CorrS11Re[k] = magnitude.value_or(0);
            m.CorrS11Im[k] = 0;
        }
        ASSERT_TRUE(reached) << "the row's value does not fall 40 dB from " << peak
                             << " between magnitudes of -180 and 0 dB";
        const std::string answer = vna.FndPt(20, "S11", std::string(row.keyword), "-3DB");
        if (decibels) {
            // The peak at point 501 (510 MHz), the band 6 points wide.
            EXPECT_EQ(Numbers(answer).size(), 4u) << answer;
            EXPECT_EQ(answer.rfind("510000000,", 0), 0u) << answer;
            EXPECT_EQ(Numbers(answer)[2], 6e6) << answer;
        } else {
            EXPECT_EQ(answer, "Error");
            EXPECT_NE(State().refusal.find("measures " + bandKeywords + " traces only"),
                      std::string::npos)
                << State().refusal;
        }
    }
}

// An unknown keyword's refusal names every keyword the query takes: each
// row's (a memory trace has no time domain), and the trace's "COMPLEX".
TEST_F(TraceFormatKeywords, AnUnknownKeywordsRefusalNamesEveryRowsKeyword) {
    ASSERT_EQ(vna.FND(), 1234);
    MarkMeasured(0);
    ASSERT_EQ(vna.SaveToMem("S11"), "OK");
    std::set<std::string> all, memory;
    for (const TraceFormatRow& row : kTraceFormats) {
        if (row.keyword.empty()) continue;
        all.emplace(row.keyword);
        if (row.kind != TraceFormatKind::Td) memory.emplace(row.keyword);
    }
    // The upper-case words after "not ".
    auto named = [](const std::string& refusal) {
        std::set<std::string> words;
        const std::string rest = refusal.substr(std::min(refusal.find("not "), refusal.size()));
        static const std::regex word("\\b[A-Z]+\\b");
        for (std::sregex_iterator i(rest.begin(), rest.end(), word), end; i != end; ++i)
            words.insert(i->str());
        return words;
    };
    auto with = [](std::set<std::string> words, const char* more) {
        words.emplace(more);
        return words;
    };
    EXPECT_EQ(vna.GetData("S11", "XYZ", 5), "Error");
    EXPECT_EQ(named(State().refusal), all) << State().refusal;
    EXPECT_EQ(vna.GetMem("S11", "XYZ", 5), "Error");
    EXPECT_EQ(named(State().refusal), memory) << State().refusal;
    EXPECT_EQ(named(ops::TraceRefusal("S11", "XYZ", false)), with(all, "COMPLEX"));
    EXPECT_EQ(named(ops::TraceRefusal("S11", "XYZ", true)), with(memory, "COMPLEX"));
}

// The text of a file of the source tree or of the build tree.
std::string TextOf(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// The help as the build writes it from the table: the installed header's
// method list, the same text as the Python package's docstrings.
const std::string kBuiltHeader =
    std::string(VESK_BUILD_DIR) + "/src/automation/include/VeskControl2.h";

// The quoted keywords of a text.
std::set<std::string> QuotedKeywords(const std::string& text) {
    std::set<std::string> words;
    static const std::regex quoted("\"([A-Z]+)\"");
    for (std::sregex_iterator i(text.begin(), text.end(), quoted), end; i != end; ++i)
        words.insert((*i)[1]);
    return words;
}

// The guide names the GetData keywords by hand, and the help as the build
// writes it from the table: each of their lists holds the table's keywords,
// no more and no fewer.
TEST(TraceFormatTable, TheGuideAndTheHelpListTheTablesKeywords) {
    std::set<std::string> table;
    for (const TraceFormatRow& row : kTraceFormats)
        if (!row.keyword.empty()) table.emplace(row.keyword);
    auto shown = [](const std::set<std::string>& words) {
        std::string text;
        for (const std::string& w : words)
            text += " " + w;
        return text;
    };
    const std::string tableText = shown(table);

    // The guide: every parenthesised list of quoted keywords that names LOGMAG.
    const std::string guide = TextOf(std::string(VESK_SOURCE_DIR) + "/docs/Python.md");
    static const std::regex list("\\((\"[A-Z]+\"(,?\\s+(or\\s+)?\"[A-Z]+\")*)\\)");
    int lists = 0;
    for (std::sregex_iterator i(guide.begin(), guide.end(), list), end; i != end; ++i) {
        const std::set<std::string> words = QuotedKeywords((*i)[1]);
        if (!words.count("LOGMAG")) continue;
        ++lists;
        EXPECT_EQ(words, table) << "docs/Python.md lists" << shown(words) << "; the keywords of "
                                << "kTraceFormats (src/measure/TraceFormats.h) are" << tableText;
    }
    EXPECT_GT(lists, 0) << "docs/Python.md: no list of the GetData keywords found";

    // The help: GetData's MeasType argument (its text runs to the next argument).
    const std::string help = TextOf(kBuiltHeader);
    const std::size_t from = help.find("MeasType  text: format:");
    ASSERT_NE(from, std::string::npos) << kBuiltHeader << ": GetData's MeasType not found";
    const std::set<std::string> words =
        QuotedKeywords(help.substr(from, help.find("Pnt", from) - from));
    EXPECT_EQ(words, table) << kBuiltHeader << ": GetData's MeasType lists" << shown(words)
                            << "; the keywords of kTraceFormats (src/measure/TraceFormats.h) are"
                            << tableText;
}

// Which formats FndPt's bandwidth functions search, as its help and the
// guide say: the rows whose `band` column is Decibels.
TEST(TraceFormatTable, TheGuideAndTheHelpNameTheFormatsWhoseBandIsSearched) {
    std::set<std::string> band;
    for (const TraceFormatRow& row : kTraceFormats)
        if (!row.keyword.empty() && row.band == BandSearch::Decibels) band.emplace(row.keyword);
    // The quoted keywords in `text` from `from` to `to`.
    auto quotedBetween = [](const std::string& text, const char* from, const char* to) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) return std::set<std::string>{};
        return QuotedKeywords(text.substr(at, text.find(to, at) - at));
    };
    EXPECT_EQ(quotedBetween(TextOf(kBuiltHeader), "\"+6DB\" (the", ")"), band)
        << kBuiltHeader << ": FndPt's Func help, \"the last four with\": the keywords of the "
        << "rows of kTraceFormats (src/measure/TraceFormats.h) whose band is "
           "BandSearch::Decibels";
    EXPECT_EQ(quotedBetween(TextOf(std::string(VESK_SOURCE_DIR) + "/docs/Python.md"),
                            "for the bandwidth functions", ";"),
              band)
        << "docs/Python.md: FndPt's bandwidth functions \"with a `MeasType` other than\": the "
           "keywords of the rows of kTraceFormats whose band is BandSearch::Decibels";
}

} // namespace
} // namespace vesk::test
