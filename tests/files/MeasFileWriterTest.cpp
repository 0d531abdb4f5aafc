/*
 * Tests the measurement writer against exact output. SetUp builds a two-point plan and fills the
 * corrected S-parameters with values whose printed forms the tests check. Tick picks the
 * parameters to write. Save queues the host dialog's answer, calls WriteMeasFile and reads the
 * file back. The tests cover byte-exact Touchstone and table rows, the option and check-box clicks
 * that set ticks, memory math, time-domain blocks, and the comment history. They also cover how
 * cancel, failures and the server flavour change the window, the messages and the header.
 */
#include "FilesTestSupport.h"

#include "core/FilesWindowNames.h"
#include "core/NumericFlavour.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/FilesState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "files/MeasFileWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::test {
namespace {

// Fixed date and time passed to each write; the Touchstone header's first line shows them after
// the comment text, two blanks apart.
const DateTimeStamp kStamp{"13/12/2026", "14:00:00"};

class MeasFileWriterTest : public FilesFixture {
protected:
    // Builds a two-point plan at 1 and 2 MHz and gives chosen S-parameters values whose printed
    // forms the byte-exact tests compare; the expected rows show every array not set here as zero.
    void SetUp() override {
        FilesFixture::SetUp();
        SetPlan(1e6, 1e6, 2);
        MeasuredSParams& m = s->measured;
        // Point 1: one value in each quadrant's edge; point 2: mixed signs.
        m.CorrS11Re[0] = 0.5;
        m.CorrS21Im[0] = 0.1;
        m.CorrS12Re[0] = -0.01;
        // Prints as 0.12346 in the five-decimal S22 field, so the last digit must round up.
        m.CorrS22Re[0] = 0.123456;
        m.CorrS11Im[1] = -0.25;
        // With the imaginary part below, S21 at point 2 is -0.003 - 0.004j: magnitude 0.005 and
        // angle atan2(-0.004, -0.003) = -126.87 degrees, written 5.00E-3 on the desktop and 0.005
        // by the server.
        m.CorrS21Re[1] = -0.003;
        m.CorrS21Im[1] = -0.004;
        // A whole magnitude of 2 is written 2.00E0 on the desktop and 2.00 by the server.
        m.CorrS12Re[1] = 2;
        // Small enough to print as 0.00 in the S22 field at point 2.
        m.CorrS22Re[1] = 1e-7;
        // With an effective dielectric of 4, this distance shows as 5.000 mm in the desktop header
        // and 10.000 mm in the server header.
        s->refPlanes.RefPlaneDistance = 0.01;
        s->refPlanes.EffDielectric = 4;
    }

    // Boxes 1 to 4 select S11, S21, S12 and S22 in that order; slot 0 is not touched, and boxes 5
    // and 6 (memory math, uncorrected) are set only through their click handlers.
    void Tick(bool s11, bool s21, bool s12, bool s22) {
        auto& c = s->files.SaveMeas.Check;
        c.at(1) = s11;
        c.at(2) = s21;
        c.at(3) = s12;
        c.at(4) = s22;
    }

    // Saves through the dialog into `file` and returns what was written.
    std::string Save(const std::string& file, NumericFlavour flavour = NumericFlavour::Desktop) {
        // The host's file dialog answers from this queue; with nothing queued the write counts as
        // cancelled and nothing is written.
        host.fileAnswers.push_back(PathOf(file));
        WriteMeasFile(*s, kStamp, flavour);
        return ReadFile(PathOf(file));
    }
};

TEST_F(MeasFileWriterTest, TwoPortTouchstoneIsByteExact) {
    s->files.SaveMeas.Tcomment = "my dut";
    // Reflections use fixed decimals and transmissions mantissa-exponent form on the desktop: S21
    // = 0.1j becomes 1.00E-1 at 90.00 degrees and S12 = -0.01 becomes 1.00E-2 at 180.00.
    const std::string expected =
        "! my dut  13/12/2026  14:00:00\r\n"
        "! Ref Plane: 5.000 mm\r\n"
        "# MHZ S MA R  50\r\n"
        "!\r\n" +
        Row("1.0000", "0.50", "0.00", "1.00E-1", "90.00", "1.00E-2", "180.00", "0.12346", "0.00") +
        Row("2.0000", "0.25", "-90.00", "5.00E-3", "-126.87", "2.00E0", "0.00", "0.00", "0.00");
    EXPECT_EQ(Save("a.s2p"), expected);
    EXPECT_TRUE(host.messages.empty());
    // A successful save puts the comment at the head of the history.
    EXPECT_EQ(s->files.SaveMeas.CommentHistory[0], "my dut");
}

TEST_F(MeasFileWriterTest, OnePortButtonWritesS11AndS21AndUncorrectedData) {
    // Option 5 ticks S11 and S21 only and enables box 6, which the next line ticks so that the Raw
    // arrays are written.
    SaveMeasOption_Click(*s, 5);
    SaveMeasCheck6_Click(*s, true);
    s->measured.RawS11Re[0] = 0.2;
    s->measured.RawS21Re[1] = -1;
    // The desktop header carries the system impedance, so R 75 appears below.
    s->zo.SysZo = 75;
    const std::string text = Save("b.s1p");
    const std::string expected = "! Ref Plane: 0.000 mm\r\n"
                                 "# MHZ S MA R  75\r\n"
                                 "!\r\n" +
                                 Row("1.0000", "0.20", "0.00", "0.00E0", "0.00") +
                                 Row("2.0000", "0.00", "0.00", "1.00E0", "180.00");
    // The stamp line is cut off before comparing; with raw data the header reports a 0.000 mm
    // reference plane although SetUp set a distance.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2), expected);
}

TEST_F(MeasFileWriterTest, TablesAreByteExact) {
    struct Case {
        int option;
        std::array<bool, 4> ticks;
        std::string expected;
    };
    // Option 4 writes dB and angle: 20·log10(0.5) = -6.0206 and 20·log10(0.005) = -46.02, written
    // -4.602E1. Option 1 writes magnitude and angle, here for S22 alone. Option 2 writes real and
    // imaginary parts in exponent form. With nothing ticked, a row holds only its frequency in
    // MHz.
    const std::vector<Case> cases = {
        {4,
         {true, true, false, false},
         Row(" 1", "-6.0206", "0.00", "-2.00E1", "90.00") +
             Row(" 2", "-12.0412", "-90.00", "-4.602E1", "-126.87")},
        {1, {false, false, false, true}, Row(" 1", "0.12346", "0.00") + Row(" 2", "0.00", "0.00")},
        {2,
         {true, false, false, false},
         Row(" 1", "5.0000E-01", "0.0000E00") + Row(" 2", "0.0000E00", "-2.5000E-01")},
        {2, {false, false, false, false}, Row(" 1") + Row(" 2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        SaveMeasOption_Click(*s, c.option);
        // Tick overrides whatever ticks the option click chose, and each case overwrites the same
        // file.
        Tick(c.ticks[0], c.ticks[1], c.ticks[2], c.ticks[3]);
        EXPECT_EQ(Save("t.dat"), c.expected);
    }
}

TEST_F(MeasFileWriterTest, LongPlainNumberPushesLaterFieldsOneZone) {
    // A start of 1/3 MHz prints as a 17-character field, which overruns its zone, so the dB value
    // starts at offset 28.
    SetPlan(1e6 / 3, 1e6, 1);
    SaveMeasOption_Click(*s, 4);
    Tick(true, false, false, false);
    const std::string text = Save("long.dat");
    EXPECT_EQ(text, Row(" .333333333333333", "-6.0206", "0.00"));
    EXPECT_EQ(text.find("-6.0206"), 28u);
}

TEST_F(MeasFileWriterTest, DefaultPlanFileHasFourHeaderLinesAndFixedWidthRows) {
    // 101 equal steps from 300 kHz to 6 GHz; four header lines plus 101 rows give 105 lines, split
    // here on CR LF.
    SetPlan(300e3, (6e9 - 300e3) / 100, 101);
    std::vector<std::string> lines;
    const std::string text = Save("default.s2p");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 105u);
    EXPECT_EQ(lines[4].substr(0, 6), "0.3000");
    EXPECT_EQ(lines[104].substr(0, 9), "6000.0000");
    // Every data row of the full two-port file has the same width, 127 characters.
    for (std::size_t i = 4; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 127u) << i;
}

TEST_F(MeasFileWriterTest, MemoryMathFollowsTheHighestMatchingChannel) {
    // Memory math acts only in the Memory+ mode with box 5 ticked.
    s->display.DisplayMode = "Memory+";
    SaveMeasCheck5_Click(*s, true);
    for (int c : {1, 3}) {
        s->display.Channel[c].Parameter = "S11";
        s->display.Channel[c].MemValid = true;
    }
    // When several channels show S11 with valid memory, the highest-numbered one supplies the
    // memory value.
    s->traces.MemoryData(1, 1, 1) = 100; // overruled by channel 3
    s->traces.MemoryData(3, 1, 1) = 0.25;
    s->traces.MemoryData(3, 1, 2) = 1;
    struct Case {
        std::string math;
        double re, im;
    };
    // Memory at point 1 is 0.25 + 1j and the point is 0.5. Plus gives 0.75 + 1j and Subtract gives
    // 0.25 - 1j. Divide gives 0.5 (0.25 - 1j) / (0.25² + 1²), whose denominator is 1.0625. An
    // unknown math name leaves the point alone.
    for (const Case& c : std::vector<Case>{{"Plus", 0.75, 1},
                                           {"Subtract", 0.25, -1},
                                           {"Divide", 0.5 * 0.25 / 1.0625, -0.5 / 1.0625},
                                           {"Other", 0.5, 0}}) {
        SCOPED_TRACE(c.math);
        s->display.MemoryMath = c.math;
        double re = 0.5, im = 0;
        ApplyMemMath(*s, "S11", 1, re, im);
        EXPECT_DOUBLE_EQ(re, c.re);
        EXPECT_DOUBLE_EQ(im, c.im);
    }
    // A memory of 0 + j0 divides to 0 + j0 rather than failing.
    s->display.MemoryMath = "Divide";
    double re = 0.5, im = 0.5;
    // Point 2 has no memory set, so its memory is 0 + j0.
    ApplyMemMath(*s, "S11", 2, re, im);
    EXPECT_EQ(re, 0);
    EXPECT_EQ(im, 0);
    // Without the tick, or outside "Memory+", the point stays as it is.
    SaveMeasCheck6_Click(*s, true);
    EXPECT_FALSE(s->files.SaveMeas.Check.at(5));
    re = 0.5;
    ApplyMemMath(*s, "S11", 1, re, im);
    EXPECT_EQ(re, 0.5);
}

TEST_F(MeasFileWriterTest, TimeDomainWritesOneBlockPerTickedTdChannel) {
    // Option 6 (time domain) disables the uncorrected box.
    SaveMeasOption_Click(*s, 6);
    EXPECT_FALSE(s->files.SaveMeas.Check6Enabled);
    // The time at point k is TdStart + (k - 1)·TdStep: -5 and -4.5 here.
    s->timeDomain.TdStart = -5;
    s->timeDomain.TdStep = 0.5;
    auto& ch = s->display.Channel;
    ch[1].Format = "TD";
    ch[1].Parameter = "S11";
    ch[2].Format = "TD";
    ch[2].Parameter = "S21"; // not ticked
    ch[3].Format = "TD";
    ch[3].Parameter = "S11";
    // This channel shows the ticked S11 but not in TD format, so it adds no block.
    ch[4].Format = "LogMag";
    ch[4].Parameter = "S11";
    Tick(true, false, false, false);
    s->traces.DisplayData(1, 1, 1) = 0.5;
    s->traces.DisplayData(1, 2, 1) = -1.25;
    s->traces.DisplayData(3, 1, 1) = 2;
    s->traces.DisplayData(3, 2, 1) = 0.123456;
    // One block per TD channel showing a ticked parameter, in channel order (1, then 3), each
    // restarting at TdStart.
    EXPECT_EQ(Save("td.dat"), Row("-5", "0.50") + Row("-4.5", "-1.25") + Row("-5", "2.00") +
                                  Row("-4.5", "0.12346"));
    EXPECT_TRUE(host.messages.empty());

    // With only S22 ticked, no TD channel matches: a message with an empty caption and no icon,
    // and no file.
    Tick(false, false, false, true);
    Save("none.dat");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "No data to save. No TD displayed.");
    EXPECT_EQ(host.messages[0].caption, "");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::None);
    EXPECT_FALSE(std::filesystem::exists(PathOf("none.dat"))); // nothing written
}

TEST_F(MeasFileWriterTest, CommentHistoryMovesRepeatsUpAndDropsTheOldest) {
    SaveMeasState& w = s->files.SaveMeas;
    for (const char* t : {"a", "b", "c", "d", "e"}) {
        w.Tcomment = t;
        UpdateCommentHistory(w);
    }
    // Five slots, newest first.
    EXPECT_EQ(w.CommentHistory, (std::array<std::string, 5>{"e", "d", "c", "b", "a"}));
    w.Tcomment = "c";
    UpdateCommentHistory(w);
    // A repeat moves to the front; the entries above its old place shift down and nothing is
    // dropped.
    EXPECT_EQ(w.CommentHistory, (std::array<std::string, 5>{"c", "e", "d", "b", "a"}));
    w.Tcomment = "f";
    UpdateCommentHistory(w);
    // A new text pushes all entries down one place and drops the oldest, a.
    EXPECT_EQ(w.CommentHistory, (std::array<std::string, 5>{"f", "c", "e", "d", "b"}));
    // A repeated text: its last occurrence is the one removed.
    w.CommentHistory = {"x", "y", "x", "z", "x"};
    w.Tcomment = "x";
    UpdateCommentHistory(w);
    // The new x goes in front, the last x goes out, and z shifts into the last slot.
    EXPECT_EQ(w.CommentHistory, (std::array<std::string, 5>{"x", "x", "y", "x", "z"}));
}

TEST_F(MeasFileWriterTest, OptionClicksSetTicksAndTheUncorrectedBox) {
    SaveMeasState& w = s->files.SaveMeas;
    SaveMeasOption_Click(*s, 6);
    EXPECT_FALSE(w.Check6Enabled);
    // Option 5 re-enables the uncorrected box and ticks S11 and S21 only.
    SaveMeasOption_Click(*s, 5);
    EXPECT_TRUE(w.Check6Enabled);
    EXPECT_EQ(w.Check.values, (std::array<bool, 7>{false, true, true, false, false, false, false}));
    // Option 3 ticks all four parameters and selects Touchstone output.
    SaveMeasOption_Click(*s, 3);
    EXPECT_EQ(SaveFormatOption(w), SaveKind::Touchstone);
    EXPECT_EQ(w.Check.values, (std::array<bool, 7>{false, true, true, true, true, false, false}));
    // Boxes 5 and 6 exclude each other: ticking either clears the other.
    SaveMeasCheck5_Click(*s, true);
    SaveMeasCheck6_Click(*s, true);
    EXPECT_FALSE(w.Check.at(5));
    SaveMeasCheck5_Click(*s, true);
    EXPECT_FALSE(w.Check.at(6));
}

TEST_F(MeasFileWriterTest, CancelHidesTheWindowAndAFailureKeepsItOpen) {
    host.ShowWindow(kSaveMeas);
    EXPECT_TRUE(host.WindowVisible(kSaveMeas));
    // With nothing queued, the window is hidden and no message is shown.
    WriteMeasFile(*s, kStamp); // no file chosen: cancel
    EXPECT_FALSE(host.WindowVisible(kSaveMeas));
    EXPECT_TRUE(host.messages.empty());

    host.ShowWindow(kSaveMeas);
    // A path inside a missing folder cannot be opened; the error names the file as shown, and the
    // window stays open for another try.
    host.fileAnswers.push_back(PathOf("missing/x.s2p"));
    WriteMeasFile(*s, kStamp);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Cannot write " + ShownFileName(PathOf("missing/x.s2p")) + ": Path not found");
    EXPECT_EQ(host.messages[0].caption, "Save Measurements");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(host.WindowVisible(kSaveMeas));

    // A successful save leaves the window open.
    host.ShowWindow(kSaveMeas);
    Save("ok.s2p");
    EXPECT_TRUE(host.WindowVisible(kSaveMeas));

    // With no answer queued, a missing user data folder gives a path-not-found message instead of
    // the silent cancel above, and the window stays visible.
    s->paths.UserDataDir = PathOf("gone");
    WriteMeasFile(*s, kStamp);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "Path not found: " + ShownFileName(PathOf("gone")));
    EXPECT_TRUE(host.WindowVisible(kSaveMeas));
}

TEST_F(MeasFileWriterTest, ServerWindowWritesCorrectedDataWithItsOwnHeader) {
    // The server's initial state ticks S11 only.
    s->files.SaveMeas = InitialSaveMeasState(NumericFlavour::Server);
    EXPECT_EQ(s->files.SaveMeas.Check.values,
              (std::array<bool, 7>{false, true, false, false, false, false, false}));
    s->zo.SysZo = 75;
    Tick(true, true, true, false);
    const std::string text = Save("srv.s2p", NumericFlavour::Server);
    // The server header keeps R 50 despite SysZo 75 and writes transmissions as plain decimals:
    // 0.10, 0.005, 2.00.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2),
              "! Ref Plane: 10.000 mm\r\n"
              "# MHZ S MA R  50\r\n"
              "!\r\n" +
                  Row("1.0000", "0.50", "0.00", "0.10", "90.00", "0.01", "180.00") +
                  Row("2.0000", "0.25", "-90.00", "0.005", "-126.87", "2.00", "0.00"));
    // The server's buttons only select the kind; its S12 dB field has four places.
    SaveMeasOption_Click(*s, 4, NumericFlavour::Server);
    EXPECT_EQ(s->files.SaveMeas.Check.at(4), false);
    s->measured.CorrS12Re[0] = 0.3;
    Tick(false, false, true, false);
    // 20·log10(0.3) = -10.4576, written in the zone after the frequency field.
    EXPECT_EQ(Save("srv.dat", NumericFlavour::Server).substr(0, 28), Z(" 1") + Z("-10.4576"));
}

} // namespace
} // namespace vesk::test
