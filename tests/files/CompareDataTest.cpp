/*
 * Tests the compare-with-reference utility. CompareRow formats one point's row and clears a pass
 * flag on failure. CompareWithReference checks its preconditions, then fills the per-parameter row
 * lists and the first page. ShowNextPage and ShowPrevPage move PageCursor through S11, S21, S12
 * and S22 rows counted as one run, and CompareReportText and SaveCompareResults write the report.
 * The fixture's live and memory traces agree and its instrument table has one reflection and one
 * transmission block, so every point passes unless a test changes something.
 */
#include "FilesTestSupport.h"

#include "files/CompareData.h"
#include "files/Uncertainty.h"

#include "core/FilesWindowNames.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "support/Digest.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vesk::test {
namespace {

// Polar value: magnitude and angle in degrees.
std::array<double, 2> Polar(double mag, double deg) {
    // Angles are given in degrees and turned to radians here, so Polar(1, 95) and Polar(1, -95)
    // lie 190 degrees apart for the wrap cases.
    const double rad = deg * 3.14159265358979 / 180;
    return {mag * std::cos(rad), mag * std::sin(rad)};
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class CompareDataTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        SetPlan(1e9, 1e8, 10);
        s->calibration.Cal12Term = true;
        // Channels are numbered 1 to 4, so slot 0 is padding and channel c shows params[c].
        const char* params[] = {"", "S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) {
            s->display.Channel[c].Parameter = params[c];
            s->display.Channel[c].MemValid = true;
            s->display.Channel[c].MemParam = params[c];
        }
        // Live and reference alike: every point passes.
        for (int p = 0; p < 10; ++p) {
            // Reflection is set to 0.1 and transmission to 0.9, matching the memory values below.
            // Memory points are numbered from 1, so live point p pairs with memory point p + 1.
            s->measured.CorrS11Re[p] = s->measured.CorrS22Re[p] = 0.1;
            s->measured.CorrS21Re[p] = s->measured.CorrS12Re[p] = 0.9;
            for (int c = 1; c <= 4; ++c)
                s->traces.MemoryData(c, p + 1, 1) = (c == 1 || c == 4) ? 0.1 : 0.9;
        }
        // Both blocks span -100 to 0 dB and 0 to 6000, giving 0.5 dB and 3 degrees for reflection
        // and 0.1 dB and 1 degree for transmission.
        ReadUncertaintyText("[REFLECTION]\n[RANGEDB]\n-100,0\n[FREQ]\n0,6000\n[MAGDB]\n0.5\n"
                            "[PHASE]\n3\n[TRANSMISSION]\n[RANGEDB]\n-100,0\n[FREQ]\n0,6000\n"
                            "[MAGDB]\n0.1\n[PHASE]\n1\n",
                            s->files.Uncertainty, UncertaintyKind::Instrument);
        CompareDataLoad(*s);
        // The flag is set after the load because CompareDataLoad clears it, as
        // LoadResetsTheWindowButKeepsTheTables shows.
        s->files.Uncertainty.InstTableLoaded = true;
    }
    CompareDataState& W() { return s->files.CompareData; }
};

TEST_F(CompareDataTest, RowIsByteExact) {
    bool passed = true;
    // Live 0.5 is -6.02 dB and reference 0.25 is -12.04 dB. The 6.02 dB difference exceeds the
    // 0.50 total, so the row fails.
    EXPECT_EQ(CompareRow(1e9, 0.5, 0, 0.25, 0, 0.5f, 2, 0, 0, false, passed),
              "1000.00\t\t-6.02\t0.00\t-12.04\t\t0.00\t\t*6.02\t*0.00\t0.50\t2.0\t\t0.00\t0.0\t\t"
              "0.50\t\t2.0\tFail\r\n");
    EXPECT_FALSE(passed);
    // Reset before the next row, so its result is that row's alone.
    passed = true;
    // Totals add as a root sum of squares: sqrt(0.3² + 0.4²) = 0.5 dB and sqrt(2² + 1.5²) = 2.5
    // degrees.
    const std::string s22 = CompareRow(1e9, 0.5, 0, 0.5, 0, 0.3f, 2, 0.4f, 1.5f, true, passed);
    EXPECT_TRUE(passed);
    // Reference phase uncertainty with two places in S22 rows; totals 0.5 and 2.5.
    EXPECT_NE(s22.find("\t\t0.40\t1.50\t\t0.50\t\t2.5\tPass\r\n"), std::string::npos) << s22;
}

TEST_F(CompareDataTest, PassFailEdges) {
    struct Case {
        const char* name;
        std::array<double, 2> live, ref;
        float uiMag, uiPh;
        bool pass;
        std::string dPh;
    };
    // The bounds are strict. A 20 dB difference fails against a 20 dB total and passes against
    // 20.01. A wrapped -170 degrees passes under 171 and fails at 170. A 1e-9 reference is -180
    // dB, and that difference stays under the 200 given.
    const std::vector<Case> cases = {
        {"phase +190 wraps to -170", Polar(1, 95), Polar(1, -95), 1, 171, true,
         Format(-170.0f, "*0.00")},
        {"phase -190 wraps to 170", Polar(1, -95), Polar(1, 95), 1, 171, true,
         Format(170.0f, "*0.00")},
        {"wrapped phase at the bound fails", Polar(1, 95), Polar(1, -95), 1, 170, false,
         Format(-170.0f, "*0.00")},
        {"magnitude equal to the total fails", {1, 0}, {0.1, 0}, 20, 360, false, "*0.00"},
        {"just inside passes", {1, 0}, {0.1, 0}, 20.01f, 360, true, "*0.00"},
        {"outside every block", {1, 0}, {1e-9, 0}, 200, 360, true, "*0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool passed = true;
        const std::string row = CompareRow(1e9, c.live[0], c.live[1], c.ref[0], c.ref[1], c.uiMag,
                                           c.uiPh, 0, 0, false, passed);
        EXPECT_EQ(passed, c.pass) << row;
        EXPECT_NE(row.find("\t" + c.dPh + "\t"), std::string::npos) << row;
    }
}

TEST_F(CompareDataTest, RefusalsComeInOrderAndChangeNothing) {
    struct Case {
        std::function<void()> breakIt;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[&] { s->calibration.Cal12Term = false; },
         "This utility requires a full s-parameter calibration. Aborting."},
        {[&] { s->files.Uncertainty.InstTableLoaded = false; },
         "No uncerrtainty data has been loaded. Aborting."},
        // Reference uncertainty asked for, but no reference table loaded.
        {[&] { CompareCheck1_Click(*s, false); },
         "No reference uncertainty data has been loaded. Aborting."},
        {[&] { s->display.Channel[3].MemParam = "S21"; },
         "Reference measurement (all 4 s-parameter) not loaded into memory or display not set "
         "as expected. Aborting."},
    };
    // Each later refusal is reached once the earlier conditions hold again.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
        it->breakIt();
    // Each call must refuse with the earliest condition still broken. The repairs below then make
    // the next case's refusal the first one reached. The memory-parameter case is repaired only
    // after the loop.
    for (const Case& c : cases) {
        host.messages.clear();
        CompareWithReference(*s);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.text);
        EXPECT_EQ(host.messages[0].caption, "");
        EXPECT_EQ(W().Text1, "- no data -\r\n");
        EXPECT_FALSE(W().Command5Enabled);
        if (c.text.find("calibration") != std::string::npos) s->calibration.Cal12Term = true;
        if (c.text.find("uncerrtainty") != std::string::npos)
            s->files.Uncertainty.InstTableLoaded = true;
        if (c.text.find("reference uncertainty") != std::string::npos)
            CompareCheck1_Click(*s, true);
    }
    s->display.Channel[3].MemParam = "S12";
    // With 12-term off but unknown-thru on, the comparison still runs with no message.
    s->calibration.Cal12Term = false;
    s->calibration.CalUnknownThru = true;
    host.messages.clear();
    CompareWithReference(*s);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(W().ComparePassed);
}

TEST_F(CompareDataTest, PagesHoldTwentySevenLinesAndRepeatTheHeading) {
    W().Text2 = "Batch 7";
    CompareWithReference(*s);
    EXPECT_TRUE(W().Command5Enabled);
    EXPECT_TRUE(W().Command7Enabled);
    const std::string page1 = W().Text1;
    EXPECT_EQ(page1.substr(0, 23), "Batch 7 [Test passed]\r\n");
    EXPECT_EQ(Count(page1, "S11 Measurement\r\n"), 1);
    EXPECT_EQ(Count(page1, "S21 Measurement\r\n"), 1);
    EXPECT_EQ(Count(page1, "Pass\r\n"), 16); // S11 rows 1-10, S21 rows 1-6
    EXPECT_NE(page1.find(W().S11Rows[9] + "\r\n\r\nS21 Measurement"), std::string::npos);
    EXPECT_NE(page1.find(W().S21Rows[5]), std::string::npos);
    // The cursor points to the 17th row of the 40 in the run, the first not yet shown.
    EXPECT_EQ(W().PageCursor, 17);
    EXPECT_EQ(W().PageRows, 15);
    EXPECT_NE(page1.find("Freq (MHz)\tS11 Mg\tS11 ph\tRef S11 Mg\tRef S11 ph\tDelta Mg\tDelta "
                         "ph\tU(Mg)\tU(ph)\t         Ref U(Mg)\tRef U(ph)\t          Total "
                         "U(Mg)\t         Total U(ph)\t Pass/Fail\r\n" +
                         std::string(322, '-') + "\r\n"),
              std::string::npos);

    ShowNextPage(*s);
    const std::string page2 = W().Text1;
    EXPECT_EQ(page2.find("Batch 7 [Test passed]\r\n\r\nS21 Measurement\r\n"), 0u);
    // The dash line is 322 characters plus CR LF, so the first row starts 324 characters after it.
    EXPECT_EQ(page2.find(W().S21Rows[6]),
              page2.find(std::string(322, '-') + "\r\n") + 324); // first row after the heading

    // Page up right after the comparison's page shows the first page again.
    CompareWithReference(*s);
    ShowPrevPage(*s);
    EXPECT_EQ(W().Text1.find("S11 Measurement"), page1.find("S11 Measurement"));
    EXPECT_EQ(Count(W().Text1, "Pass\r\n"), 16);

    // Page down past the end changes nothing.
    while (W().PageCursor <= 40)
        ShowNextPage(*s);
    const std::string last = W().Text1;
    const int cursor = W().PageCursor;
    ShowNextPage(*s);
    EXPECT_EQ(W().Text1, last);
    EXPECT_EQ(W().PageCursor, cursor);
    EXPECT_NE(last.find("S22 Measurement"), std::string::npos);

    // Paging back from the end lands in S12; that view spaces the later
    // sections' total columns its own way.
    ShowPrevPage(*s);
    const std::string back = W().Text1;
    EXPECT_EQ(back.find("Batch 7 [Test passed]\r\n\r\nS12 Measurement\r\n"), 0u);
    EXPECT_EQ(Count(back, "\t            Total U(Mg)\t       Total U(ph)\t Pass/Fail\r\n"), 2);
    EXPECT_EQ(Count(back, "         Ref U(Mg)\t\tRef U(ph)"), 1); // the S22 heading
}

TEST_F(CompareDataTest, ReferenceUncertaintyIgnoredOrUsed) {
    CompareWithReference(*s);
    // Ignored: reference columns 0.00 and 0.0 (0.00 for S22); totals = instrument.
    EXPECT_NE(W().S11Rows[0].find("\t0.50\t3.0\t\t0.00\t0.0\t\t0.50\t\t3.0\tPass"),
              std::string::npos)
        << W().S11Rows[0];
    EXPECT_NE(W().S22Rows[0].find("\t\t0.00\t0.00\t\t0.50"), std::string::npos);

    // A false argument is what asks for reference uncertainty, as the refusal test shows.
    CompareCheck1_Click(*s, false);
    EXPECT_TRUE(W().Command2Enabled);
    ReadUncertaintyText("[REFLECTION]\n[RANGEDB]\n-100,0\n[FREQ]\n0,6000\n[MAGDB]\n1.2\n"
                        "[PHASE]\n4\n",
                        s->files.Uncertainty, UncertaintyKind::Reference);
    CompareWithReference(*s);
    // sqrt(0.5² + 1.2²) = 1.3 dB and sqrt(3² + 4²) = 5 degrees.
    EXPECT_NE(W().S11Rows[0].find("\t0.50\t3.0\t\t1.20\t4.0\t\t1.30\t\t5.0\tPass"),
              std::string::npos)
        << W().S11Rows[0];
    // No reference transmission block: 200 dB and 360 degrees.
    EXPECT_NE(W().S21Rows[0].find("\t\t200.00\t360.0\t\t200.00\t\t360.0\tPass"), std::string::npos)
        << W().S21Rows[0];
}

// Every page down and up and the report of one comparison, byte for byte, as
// digests recorded from the program: the points differ per parameter, some
// fail, and the reference uncertainty is used.
TEST_F(CompareDataTest, EveryPageAndTheReportKeepTheirBytes) {
    // Live and reference drift apart with the point number, so later points fail. For S12 the
    // phases 170 - 9p and -175 - 9p differ by 345 degrees, which wraps to -15.
    for (int p = 0; p < 10; ++p) {
        const std::array<std::array<double, 2>, 4> live{
            Polar(0.1 + 0.02 * p, 15.0 * p), Polar(0.9 - 0.05 * p, -20.0 * p),
            Polar(0.85 - 0.04 * p, 170.0 - 9 * p), Polar(0.3 - 0.02 * p, 100.0 + 11 * p)};
        const std::array<std::array<double, 2>, 4> ref{
            Polar(0.1 + 0.021 * p, 15.0 * p + p), Polar(0.9 - 0.051 * p, -20.0 * p - 0.3 * p),
            Polar(0.85 - 0.04 * p, -175.0 - 9 * p), Polar(0.31 - 0.02 * p, 100.0 + 12 * p)};
        s->measured.CorrS11Re[p] = live[0][0], s->measured.CorrS11Im[p] = live[0][1];
        s->measured.CorrS21Re[p] = live[1][0], s->measured.CorrS21Im[p] = live[1][1];
        s->measured.CorrS12Re[p] = live[2][0], s->measured.CorrS12Im[p] = live[2][1];
        s->measured.CorrS22Re[p] = live[3][0], s->measured.CorrS22Im[p] = live[3][1];
        for (int c = 1; c <= 4; ++c) {
            s->traces.MemoryData(c, p + 1, 1) = ref[std::size_t(c - 1)][0];
            s->traces.MemoryData(c, p + 1, 2) = ref[std::size_t(c - 1)][1];
        }
    }
    CompareCheck1_Click(*s, false);
    ReadUncertaintyText("[REFLECTION]\n[RANGEDB]\n-100,0\n[FREQ]\n0,6000\n[MAGDB]\n0.25\n"
                        "[PHASE]\n1.5\n[TRANSMISSION]\n[RANGEDB]\n-100,0\n[FREQ]\n0,6000\n"
                        "[MAGDB]\n0.05\n[PHASE]\n0.75\n",
                        s->files.Uncertainty, UncertaintyKind::Reference);
    W().Text2 = "Lot 9";
    CompareWithReference(*s);
    EXPECT_FALSE(W().ComparePassed);

    // Every page forward until the cursor passes row 40, then five pages back, go into one text so
    // the digest covers both directions.
    std::string pages = W().Text1;
    while (W().PageCursor <= 40) {
        ShowNextPage(*s);
        pages += W().Text1;
    }
    for (int i = 0; i < 5; ++i) {
        ShowPrevPage(*s);
        pages += W().Text1;
    }
    // A fixed date and time keep the report's bytes, and so its digest, the same on every run.
    const std::string report = CompareReportText(*s, {"13/12/2026", "15:00:00"});
    const auto digest = [](const std::string& text) {
        Digest d;
        d.Text(text);
        return d.Result();
    };
    EXPECT_EQ(digest(pages), 0x3c67eaf7ad4b67c5ULL) << pages;
    EXPECT_EQ(digest(report), 0x725e6b8b4433e06bULL) << report;
}

TEST_F(CompareDataTest, ReportBeforeAndAfterAComparison) {
    const DateTimeStamp stamp{"13/12/2026", "15:00:00"};
    // Before any comparison the report says the test failed and lists no rows. Its sections come
    // in the order S11, S22, S21, S12.
    const std::string empty = CompareReportText(*s, stamp);
    EXPECT_EQ(empty.substr(0, 40), "\r\nTest failed. 13/12/2026 15:00:00\r\n \r\nF");
    EXPECT_EQ(Count(empty, std::string(158, '-') + "\r\n"), 4);
    EXPECT_EQ(Count(empty, "Pass"), 0);
    EXPECT_LT(empty.find("S11 Results"), empty.find("S22 Results"));
    EXPECT_LT(empty.find("S22 Results"), empty.find("S21 Results"));
    EXPECT_LT(empty.find("S21 Results"), empty.find("S12 Results"));

    W().Text2 = "Lot 3";
    CompareWithReference(*s);
    s->paths.DiagnosticDir = dir.str();
    host.fileAnswers.push_back(PathOf("report.txt"));
    SaveCompareResults(*s, stamp);
    const std::string report = ReadFile(PathOf("report.txt"));
    EXPECT_EQ(report.substr(0, 20), "Lot 3\r\nTest passed. ");
    // Four parameters of ten points each give 40 passing rows, and the last is S12's tenth, as the
    // report's order has it.
    EXPECT_EQ(Count(report, "Pass\r\n"), 40);
    EXPECT_TRUE(report.ends_with(W().S12Rows[9]));

    // Cancel is silent; a failure names the folder in its caption.
    SaveCompareResults(*s, stamp);
    EXPECT_TRUE(host.messages.empty());
    host.fileAnswers.push_back(PathOf("no/such/report.txt"));
    SaveCompareResults(*s, stamp);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, " " + ShownFileName(dir.str()) + " directory not found.");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
    // However the folder is named, the caption shows it printably.
    host.messages.clear();
    // The escape and newline come out as '?' in the caption, keeping the name's length.
    s->paths.DiagnosticDir = dir.str() + "/esc\x1b[31m\n";
    host.fileAnswers.push_back(PathOf("no/such/report.txt"));
    SaveCompareResults(*s, stamp);
    ASSERT_EQ(host.messages.size(), 1u);
    // A printable name of the same length: a long one is cut where it is.
    EXPECT_EQ(host.messages[0].caption,
              " " + ShownFileName(dir.str() + "/esc?[31m?") + " directory not found.");
    s->paths.DiagnosticDir = dir.str();

    // A disk that fills up during the save leaves the report saved before whole.
    host.messages.clear();
    host.fileAnswers.push_back(PathOf("report.txt"));
    {
        // The full disk lasts only for this scope, so the message and file checks after it run on
        // a working disk.
        FullDisk disk;
        SaveCompareResults(*s, stamp);
        EXPECT_TRUE(disk.Hit());
    }
    // The earlier report survives whole; the failed save replaced none of it.
    EXPECT_EQ(ReadFile(PathOf("report.txt")), report);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Cannot write " + ShownFileName(PathOf("report.txt")) + ": Disk full");
}

TEST_F(CompareDataTest, LoadResetsTheWindowButKeepsTheTables) {
    CompareWithReference(*s);
    CompareDataUnload(*s);
    CompareDataLoad(*s);
    // A new load needs the instrument file again; blocks and results stay.
    EXPECT_FALSE(s->files.Uncertainty.InstTableLoaded);
    EXPECT_EQ(s->files.Uncertainty.InstReflCount, 1);
    EXPECT_EQ(W().Text1, "- no data -\r\n");
    EXPECT_FALSE(W().Command5Enabled);
    EXPECT_EQ(W().PageCursor, 1);
    EXPECT_EQ(W().PageRows, 42);
    EXPECT_FALSE(W().S11Rows[0].empty());
    // The window is shown first so that closing it can be seen to hide it.
    host.ShowWindow(kCompareDataForm);
    CompareClose_Click(*s);
    EXPECT_FALSE(host.WindowVisible(kCompareDataForm));
}

TEST_F(CompareDataTest, LargestPlanPagesPastSixteenBitRowNumbers) {
    // Four parameters of 10001 points make 40004 rows, beyond 32767. The cap of 2000 pages ends
    // the loop if the cursor ever stops moving.
    SetPlan(1e6, 1e5, 10001);
    CompareWithReference(*s);
    for (int i = 0; i < 2000 && W().PageCursor <= 40004; ++i)
        ShowNextPage(*s);
    EXPECT_GT(W().PageCursor, 40004);
    EXPECT_NE(W().Text1.find(W().S22Rows[10000]), std::string::npos);
}

} // namespace
} // namespace vesk::test
