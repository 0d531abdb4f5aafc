// The calibration-term and raw receiver dumps.

#include "service/DiagnosticDumps.h"
#include "service/Diagnostics.h"
#include "siggen/SigGenBench.h"

#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "siggen/SigGenState.h"
#include "sim/Dut.h"
#include "support/FullDisk.h"

#include <gmock/gmock.h>

#include <fstream>
#include <set>
#include <sstream>

namespace vesk::test {
namespace {

// Splits text at each CR LF and drops the terminators. A trailing fragment without CR LF is not
// returned, and it fails the check below. For example, "a\r\nb\r\n" gives {"a", "b"} and leaves
// from at 6, the text's size.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         from = at + 2, at = text.find("\r\n", from))
        lines.push_back(text.substr(from, at - from));
    // The variable from ends just past the last CR LF, so it equals the size only when the text
    // ends with one; an empty text passes and yields no lines.
    EXPECT_EQ(from, text.size()) << "text must end with CR LF";
    return lines;
}

// The point count passed to CalTermsText adds rows only when a calibration flag is set; the seven
// key lines always come first.
TEST(CalTermsDump, BlocksFollowTheCalibrationsInForce) {
    CalibrationState cal;
    ErrorTermSet terms;
    terms.ExfRe[1] = 0.5;
    terms.ExfIm[1] = -0.25;
    terms.EtfRe[1] = 1;

    auto lines = Lines(CalTermsText(cal, terms, 3));
    ASSERT_EQ(lines.size(), 7u); // no calibration: the key alone
    EXPECT_EQ(lines[0], "Key: Real and imaginary components, terms marked ' are reverse terms");
    EXPECT_EQ(lines[6], "EL = Forward load match");

    cal.CalS21 = true;
    // CalS21 adds a header and one row per point: 7 + 1 + 3 gives 11 lines. The row for point 1,
    // at lines[9], shows the terms set above.
    lines = Lines(CalTermsText(cal, terms, 3));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[7], "EXr  EXi  ETTr  ETTi");
    // Point 0 had no terms assigned, so its row prints zeros.
    EXPECT_EQ(lines[8], " 0  0          0  0 ");
    EXPECT_EQ(lines[9], " .5 -.25       1  0 "); // the second term at column 15

    cal.CalS21 = false;
    cal.Cal12Term = cal.CalUnknownThru = true;
    // Cal12Term with two points gives 7 + 1 + 2 lines, and the header starts with the ED columns
    // instead of EX.
    lines = Lines(CalTermsText(cal, terms, 2));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[7].substr(0, 12), "EDr EDi   ER");
    // Twelve terms of two zeros, each in its own 14-column zone.
    EXPECT_EQ(lines[8].size(), 11 * 14 + 6u);
}

// Each test gets a bench with its synthesisers initialised and a Diagnostic folder path inside a
// fresh temporary directory. That folder does not exist yet, so tests can check whether a dump
// creates it.
class DumpTest : public ::testing::Test {
protected:
    DumpTest() {
        b.InitialiseSynthesisers();
        b.session.paths.DiagnosticDir = dir.str() + "/Diagnostic";
        b.session.paths.DiagnosticPath = b.session.paths.DiagnosticDir + "/";
    }
    SimBench b;
    TempDir dir;
    DiagnosticsTestsState window;
};

TEST_F(DumpTest, CalTermsWritesTheChosenFileAndCreatesTheFolder) {
    b.session.calibration.CalS11 = true;
    b.session.sweepPlan.NumPoints = 101;
    const std::string path = dir.File("terms.dat");
    // The queued answer is taken by the first save dialog, so the second call below finds the
    // queue empty and sees a cancelled dialog.
    b.host.fileAnswers = {path};
    b.host.visible.insert(kDiagnosticsTests);
    DiagnosticsTests_CalTerms(b.session, window);
    // The dump creates the Diagnostic folder even though the chosen file lies outside it.
    EXPECT_TRUE(std::filesystem::is_directory(b.session.paths.DiagnosticDir));
    EXPECT_EQ(ReadAll(path), CalTermsText(b.session.calibration, b.session.errorTerms, 101));
    // The file holds 7 key lines, one header and one row for each of the 101 points.
    EXPECT_EQ(Lines(ReadAll(path)).size(), 7u + 1 + 101);
    EXPECT_TRUE(b.host.WindowVisible(kDiagnosticsTests));

    b.host.messages.clear();
    DiagnosticsTests_CalTerms(b.session, window); // dialog cancelled
    EXPECT_EQ(b.host.messages.size(), 1u);        // the question only
    EXPECT_FALSE(b.host.WindowVisible(kDiagnosticsTests));

    // A zero point count is reported as "No calibration!" even though CalS11 is still set.
    b.session.sweepPlan.NumPoints = 0;
    DiagnosticsTests_CalTerms(b.session, window);
    EXPECT_EQ(b.host.MessageTexts().back(), "No calibration!");
}

// With the Server link flavour, the dump writes the ED header even though only CalS21 is set, and
// it leaves the Diagnostic folder uncreated.
TEST_F(DumpTest, TheAutomationCopyAlwaysWritesTheTwelveTermLayout) {
    b.session.usbLink.flavour = LinkFlavour::Server;
    b.session.calibration.CalS21 = true;
    b.session.sweepPlan.NumPoints = 4;
    const std::string path = dir.File("server.dat");
    b.host.fileAnswers = {path};
    DiagnosticsTests_CalTerms(b.session, window);
    EXPECT_EQ(
        b.host.MessageTexts().front(),
        "This will save a copy of the current calibration terms to your hard disk. Continue?");
    const auto lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), 7u + 1 + 4);
    EXPECT_EQ(lines[7].substr(0, 3), "EDr");
    EXPECT_FALSE(std::filesystem::exists(b.session.paths.DiagnosticDir)); // not created
}

// A thru with five points from 300.3 MHz in 100 MHz steps gives 15 leading lines and two records
// per point, 25 lines in all. lines[15] is the first point's first record, and lines[17] is the
// next point at 400.3 MHz.
TEST_F(DumpTest, ReceiverDataWritesBothRecordsOfEverySweptPoint) {
    b.vi.SetDut(sim::Thru());
    auto& p = b.session.sweepPlan;
    p.StartFreq = 300.3e6;
    p.StepFreq = 100e6;
    p.NumPoints = 5;
    ASSERT_TRUE(LoadFreqSweep(b.session));
    const std::string path = dir.File("rx.dat");
    b.host.fileAnswers = {path};
    DiagnosticsTests_ReceiverData(b.session, window);
    // The sweep prompt is the last message shown, so it comes after the question and before the
    // file is written.
    EXPECT_EQ(b.host.MessageTexts().back(), "Click to perform sweep and capture results");

    const auto lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), 15u + 2 * 5);
    EXPECT_EQ(lines[3], "a3 = Forward port2 refernce");
    EXPECT_EQ(lines[14], " ");
    EXPECT_EQ(lines[15].substr(0, 14), " 300.3        ");
    // The values start in column 15 with their sign place.
    EXPECT_TRUE(lines[15][14] == ' ' || lines[15][14] == '-');
    EXPECT_NE(lines[15][15], ' ');
    EXPECT_EQ(lines[17].substr(0, 7), " 400.3 ");

    // Through a thru, b3 forward carries the stimulus, b0 forward little.
    std::istringstream forward(lines[15]);
    double mhz, a0r, a0i, b0r, b0i, a3r, a3i, b3r, b3i;
    // Each record reads as the frequency in MHz followed by the real and imaginary parts of a0,
    // b0, a3 and b3.
    forward >> mhz >> a0r >> a0i >> b0r >> b0i >> a3r >> a3i >> b3r >> b3i;
    const double a0 = std::hypot(a0r, a0i), b0 = std::hypot(b0r, b0i), b3 = std::hypot(b3r, b3i);
    EXPECT_GT(a0, 0.01);
    // Through a thru, b3 should be within 0.5 of a0 in magnitude, while the reflected b0 should
    // stay under 0.3 of a0.
    EXPECT_NEAR(b3 / a0, 1.0, 0.5);
    EXPECT_LT(b0 / a0, 0.3);
}

TEST_F(DumpTest, ReceiverDataAbortsOnCancelSilenceAndInDemoMode) {
    auto& p = b.session.sweepPlan;
    p.StartFreq = 10e6;
    p.StepFreq = 1e6;
    p.NumPoints = 3;
    ASSERT_TRUE(LoadFreqSweep(b.session));

    // No file answer is queued, so the dialog counts as cancelled and gives the same abort message
    // as a silent instrument.
    DiagnosticsTests_ReceiverData(b.session, window); // dialog cancelled
    EXPECT_EQ(b.host.MessageTexts().back(), "Unexpected error. Aborting.");

    b.vi.InjectSilence();
    b.host.fileAnswers = {dir.File("silent.dat")};
    DiagnosticsTests_ReceiverData(b.session, window);
    EXPECT_EQ(b.host.MessageTexts().back(), "Unexpected error. Aborting.");

    // Demo mode is checked with the file queue already empty, and it gives its own message.
    b.session.usbLink.DemoModeOn = true;
    DiagnosticsTests_ReceiverData(b.session, window);
    EXPECT_EQ(b.host.MessageTexts().back(), "This function is not available in demo mode.");
}

// A receiver dump to a file that cannot be written says so, naming the file,
// before it sends a command or sweeps a point; the window stays open.
TEST_F(DumpTest, ReceiverDataFindsAnUnwritableFileBeforeItSweeps) {
    ASSERT_TRUE(b.LoadPlan(10e6, 1e6, 3));
    // A folder named like the target file, and a plain file used as a parent folder, each make the
    // write fail before it starts.
    std::filesystem::create_directory(dir.File("taken.dat"));
    std::ofstream(dir.File("plain")) << "a file, not a folder";
    const struct {
        std::string path, says;
    } cases[] = {
        {dir.File("missing/rx.dat"),
         "Cannot write " + ShownFileName(dir.File("missing/rx.dat")) + ": Path not found"},
        {dir.File("taken.dat"), "Cannot save " + ShownFileName(dir.File("taken.dat")) +
                                    ": it is a folder, not a plain file"},
        {dir.File("plain/rx.dat"),
         "Cannot write " + ShownFileName(dir.File("plain/rx.dat")) + ": Path not found"},
    };
    b.host.visible.insert(kDiagnosticsTests);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        b.vi.ClearLogs();
        b.host.messages.clear();
        b.host.fileAnswers = {c.path};
        DiagnosticsTests_ReceiverData(b.session, window);
        // Exactly two messages mean the failure was found right after the question, with no sweep
        // prompt between them.
        ASSERT_EQ(b.host.messages.size(), 2u); // the question, then the failure
        EXPECT_EQ(b.host.messages.back().text, c.says);
        EXPECT_EQ(b.host.messages.back().caption, kReceiverDataCaption);
        // An empty prefix counts every command since ClearLogs, so zero means nothing was sent to
        // the instrument.
        EXPECT_EQ(b.CommandsStartingWith(""), 0);
        EXPECT_TRUE(b.host.WindowVisible(kDiagnosticsTests));
    }
    // The missing parent folder is reported, not created.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));

    // What only the writing finds, after the sweep, names the file too.
    const std::string rx = dir.File("rx.dat");
    b.host.fileAnswers = {rx};
    {
        // While the FullDisk object lives, the write fails with Disk full, which is found only
        // after the sweep has run.
        FullDisk disk;
        DiagnosticsTests_ReceiverData(b.session, window);
        EXPECT_TRUE(disk.Hit());
    }
    EXPECT_EQ(b.host.messages.back().text, "Cannot write " + ShownFileName(rx) + ": Disk full");
    // The failed write leaves no partial rx.dat behind.
    EXPECT_FALSE(std::filesystem::exists(rx));
}

// A dump that fails part way, on a full disk or a point that never comes,
// leaves the file saved before as it was.
TEST_F(DumpTest, DumpsThatFailPartWayKeepTheFileBefore) {
    b.session.calibration.CalS11 = true;
    auto& p = b.session.sweepPlan;
    p.StartFreq = 10e6;
    p.StepFreq = 1e6;
    p.NumPoints = 3;
    ASSERT_TRUE(LoadFreqSweep(b.session));
    const std::string terms = dir.File("terms.dat"), rx = dir.File("rx.dat");
    // These contents must survive each failed dump below unchanged.
    std::ofstream(terms) << "terms saved before";
    std::ofstream(rx) << "receivers saved before";
    b.host.fileAnswers = {terms};
    {
        FullDisk disk;
        DiagnosticsTests_CalTerms(b.session, window);
        EXPECT_TRUE(disk.Hit());
    }
    EXPECT_EQ(b.host.messages.back().text, "Cannot write " + ShownFileName(terms) + ": Disk full");
    // The calibration-terms dump reports under its own caption, not the receiver one.
    EXPECT_EQ(b.host.messages.back().caption, kSaveCalTermsCaption);
    EXPECT_EQ(ReadAll(terms), "terms saved before");

    // Silence makes the sweep fail before any receiver data reaches the file.
    b.vi.InjectSilence();
    b.host.fileAnswers = {rx};
    DiagnosticsTests_ReceiverData(b.session, window);
    EXPECT_EQ(b.host.MessageTexts().back(), "Unexpected error. Aborting.");
    EXPECT_EQ(ReadAll(rx), "receivers saved before");
    // Only the Diagnostic folder created by the terms dump and the two earlier files may remain.
    std::set<std::string> names; // and no temporary file left
    for (const auto& e : std::filesystem::directory_iterator(dir.str()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Diagnostic", "rx.dat", "terms.dat"}));
}

} // namespace
} // namespace vesk::test
