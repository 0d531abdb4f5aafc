/*
 * Tests the Touchstone reader, mostly through Load, which writes the given text to in.s2p and
 * calls LoadTouchstoneFile. A load parses the option line and the data rows and converts MA, DB or
 * RI values of S, Z, Y, H or G parameters to real-imaginary S-parameters at 50 ohm. It then
 * interpolates them onto the plan SetPlan sets and stores them in channel memory traces, or in the
 * live corrected arrays when DestinationOption is 2. Further tests feed the writer's output back,
 * refuse saves the reader could not read, and check how layout picks channels. Others check the
 * reports on damaged or unreadable files and compare threaded large loads with row-by-row and
 * channel-by-channel loads.
 */
#include "FilesTestSupport.h"

#include "files/MeasFileWriter.h"
#include "files/TouchstoneReader.h"

#include "core/Complex.h"
#include "core/FilesWindowNames.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileRead.h"
#include "support/PipeWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vesk::test {
namespace {

// Each rejected file's message starts with this text, then a blank and the reason.
const std::string kInvalid = "Invalid data. Check data is in Touchstone format.";

class TouchstoneReaderTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        // Layout "all" with channels showing S11, S21, S12 and S22, so a two-port file fills every
        // channel's memory.
        ShowParams("S11", "S21", "S12", "S22");
    }

    void ShowParams(const char* p1, const char* p2, const char* p3, const char* p4) {
        s->display.DisplayLayout = "all";
        const char* params[] = {p1, p2, p3, p4};
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Parameter = params[c - 1];
    }

    // Every text goes through a file named in.s2p, so the reader's two-port-extension checks apply
    // to each test text, one-port ones included.
    bool Load(const std::string& text) { return LoadTouchstoneFile(*s, WriteFile("in.s2p", text)); }

    // Memory value of channel c at plan point k, counted from 1; the last index picks the real (1)
    // or imaginary (2) part.
    double MemRe(int c, int k) const { return s->traces.MemoryData(c, k, 1); }
    double MemIm(int c, int k) const { return s->traces.MemoryData(c, k, 2); }
};

TEST_F(TouchstoneReaderTest, ReadsBackWhatTheWriterWrote) {
    // 21 points from 100 MHz in 50 MHz steps, one per truth row.
    SetPlan(100e6, 50e6, 21);
    MeasuredSParams& m = s->measured;
    std::vector<std::array<double, 8>> truth;
    for (int i = 0; i < 21; ++i) {
        const double t = i / 20.0;
        // Eight numbers per point, in the order of the arrays below: real then imaginary part of
        // S11, S21, S12 and S22.
        truth.push_back({0.5 - 0.3 * t, 0.2 * t - 0.1, 0.9 * std::cos(3 * t),
                         -0.9 * std::sin(3 * t), 0.01 + 0.002 * i, -0.003, -0.2, 0.4 * t});
        PlanArray<double>* arrays[] = {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
                                       &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im};
        for (int a = 0; a < 8; ++a)
            (*arrays[a])[i] = truth[i][a];
    }
    host.fileAnswers.push_back(PathOf("round.s2p"));
    WriteMeasFile(*s, {"d", "t"});
    // Clearing the measured arrays means the values checked can come only from the file.
    m = MeasuredSParams{};

    ASSERT_TRUE(LoadTouchstoneFile(*s, PathOf("round.s2p")));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(s->traces.MemoryStored);
    // One redraw per channel whose memory was loaded.
    EXPECT_EQ(host.redrawCount, 4);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_TRUE(s->display.Channel[c].MemValid);
        EXPECT_EQ(s->display.Channel[c].MemParam, s->display.Channel[c].Parameter);
        for (int k = 1; k <= 21; ++k) {
            const double re = truth[k - 1][2 * (c - 1)], im = truth[k - 1][2 * (c - 1) + 1];
            // Five decimals of magnitude (three significant for transmissions)
            // and two of angle.
            const double tol = 2e-3 * std::max(0.01, Magnitude(re, im)) + 1e-5;
            EXPECT_NEAR(MemRe(c, k), re, tol) << c << " " << k;
            EXPECT_NEAR(MemIm(c, k), im, tol) << c << " " << k;
        }
    }
}

TEST_F(TouchstoneReaderTest, ExtremeValuesReadBackOrTheSaveIsRefused) {
    SetPlan(1e6, 1e6, 2);
    // Destination 2 loads into the measured arrays, so the arrays that were written are the ones
    // read back.
    s->files.LoadMeas.DestinationOption = 2;
    MeasuredSParams& m = s->measured;
    const float big = std::numeric_limits<float>::max();
    // Largest and smallest magnitudes a single holds, at every quadrant.
    const double values[8] = {0.5 * big, 0, 1e-30, 0, 0, 3.4e38, 1e-300, -1e-300};
    PlanArray<double>* arrays[8] = {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
                                    &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im};
    for (int a = 0; a < 8; ++a)
        (*arrays[a])[0] = (*arrays[a])[1] = values[a];
    host.fileAnswers.push_back(PathOf("extreme.s2p"));
    WriteMeasFile(*s, {"d", "t"});
    ASSERT_TRUE(host.messages.empty()) << host.MessageTexts().back();
    m = MeasuredSParams{};
    ASSERT_TRUE(LoadTouchstoneFile(*s, PathOf("extreme.s2p"))) << host.MessageTexts().back();
    for (int a = 0; a < 8; ++a) {
        // Within the printed digits of the parameter's magnitude.
        const double size = std::hypot(values[a & ~1], values[a | 1]);
        EXPECT_NEAR((*arrays[a])[1], values[a], size * 1e-6 + 1e-300) << a;
    }

    // What the reader could not read back is not written: the file already
    // there stays as it was, and no temporary file is left beside it. The
    // live values taken as a sweep's, so that the save asks nothing of
    // where they came from.
    s->files.LoadMeas.LiveLoads = {};
    struct Case {
        std::string name;
        int array;
        double value;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Each case puts into point 2 one value that the save refuses; the message names the
    // parameter, the point and the value as printed.
    for (const Case& c : std::vector<Case>{
             {"beyond single precision", 5, 1e39, "S12 at point 2 cannot be written: 1E+39"},
             {"rounded past single precision", 5, big,
              "S12 at point 2 cannot be written: 3.40282346638529E+38"},
             {"magnitude overflows", 2, std::numeric_limits<double>::max(),
              "S21 at point 2 cannot be written: Inf"},
             {"not a number", 0, std::nan(""), "S11 at point 2 cannot be written: NaN"},
             {"infinite", 7, -inf, "S22 at point 2 cannot be written: Inf"}}) {
        SCOPED_TRACE(c.name);
        const std::string kept = WriteFile("kept.s2p", "an earlier file");
        const double before = (*arrays[c.array])[1];
        (*arrays[c.array])[1] = c.value;
        host.messages.clear();
        host.fileAnswers.push_back(kept);
        WriteMeasFile(*s, {"d", "t"});
        (*arrays[c.array])[1] = before;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.text);
        EXPECT_EQ(host.messages[0].caption, "Save Measurements");
        EXPECT_EQ(ReadFile(kept), "an earlier file");
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(files, 2); // extreme.s2p and kept.s2p
    }
}

TEST_F(TouchstoneReaderTest, AFailedRenameLeavesNoTemporaryFile) {
    // A folder where the file should go: written in full, it cannot take the
    // folder's place.
    std::filesystem::create_directory(PathOf("taken.s2p"));
    host.fileAnswers.push_back(PathOf("taken.s2p"));
    s->files.SaveMeas.Tcomment = "never saved";
    WriteMeasFile(*s, {"d", "t"});
    // The failed save leaves the comment history alone: its head still holds the single blank it
    // started with.
    EXPECT_EQ(s->files.SaveMeas.CommentHistory[0], " ");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Save Measurements");
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("taken.s2p")));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // Only the folder remains, with no temporary file beside it.
    EXPECT_EQ(entries, 1);
}

TEST_F(TouchstoneReaderTest, AcceptsUnitsFormatsCommentsAndTabs) {
    struct Case {
        std::string name, text;
        double re, im; // expected S11 at the plan's first point (1 MHz)
    };
    // GHz RI: 0.001 GHz is the plan's 1 MHz. MHz MA: 0.5 at 180 degrees is -0.5. kHz DB: 0 dB at
    // 90 degrees is 1j. Hz MA: 2 at -90 degrees is -2j. The last case has no final line end.
    const std::vector<Case> cases = {
        {"GHz RI", "! made by hand\r\n# GHZ S RI R 50\r\n0.001 0.3 -0.4 \r\n0.002  0  0\r\n", 0.3,
         -0.4},
        {"MHz MA lower case", "# mhz s ma r 50\n1  0.5  180\n2  0.5  180\n", -0.5, 0},
        {"kHz DB", "# KHz S DB R 50\n!\n1000  0  90\n\n2000  0  90\n", 0, 1},
        {"Hz MA", "# HZ S MA R 50\n1E6  2  -90\n2000000  2  -90\n", 0, -2},
        {"tabs and comments", "!a\n!b\n# MHZ S RI R 50\n! between\n1\t0.1\t0.2\n2\t0.1\t0.2\n", 0.1,
         0.2},
        {"quoted header item", "\"a, #quoted\"\n# MHZ S RI R 50\n1  0.7  0\n2  0.7  0\n", 0.7, 0},
        {"every option left to its default (GHz, MA)", "#\n0.001  0.6  0\n0.002  0.6  0\n", 0.6, 0},
        {"single blanks between two ports' values",
         "# MHZ S RI R 50\n1 0.6 0.8 0 0 0 0 0 0\n2 0.6 0.8 0 0 0 0 0 0", 0.6, 0.8},
    };
    SetPlan(1e6, 1e6, 2);
    // Every channel shows S11, so one-parameter files reach channel 1's memory.
    ShowParams("S11", "S11", "S11", "S11");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker the load must overwrite, so a load that succeeds but leaves memory untouched
        // fails the check.
        s->traces.MemoryData(1, 1, 1) = 99;
        ASSERT_TRUE(Load(c.text)) << host.MessageTexts().back();
        EXPECT_NEAR(MemRe(1, 1), c.re, 1e-6);
        EXPECT_NEAR(MemIm(1, 1), c.im, 1e-6);
    }
}

// Files in the styles of the usual writers. Each holds, at 1, 2 and 3 GHz,
// S11 = 0.5, S21 = 2j, S12 = -0.1 and S22 = -0.25j (one-port files: S11).
TEST_F(TouchstoneReaderTest, LoadsFilesInTheStylesOfTheUsualWriters) {
    struct Case {
        std::string name, text;
        bool twoPort;
    };
    // Magnitude-angle form of S11 = 0.5, S21 = 2j, S12 = -0.1 and S22 = -0.25j; the dB case gives
    // the same with -6.0206, 6.0206, -20 and -12.0412 dB.
    const std::string maRow = " 0.5 0 2 90 0.1 180 0.25 -90";
    const std::vector<Case> cases = {
        {"field solver: comments around the data, port impedances after it",
         "! Generated by a field solver\n! 2-port S-parameters\n# GHZ S MA R 50\n"
         "! freq magS11 angS11 magS21 angS21 magS12 angS12 magS22 angS22\n"
         "1" +
             maRow + "\n2" + maRow + "\n3" + maRow +
             "\n"
             "! Port Impedance 50 50\n! Gamma 0 0\n",
         true},
        {"circuit simulator: signs, exponents, CR LF and no final line end",
         "! SPICE-like output\r\n# HZ S RI R 50\r\n"
         "+1.000000E+09 +5.000000E-01 +0.000000E+00 +0.000000E+00 +2.000000E+00 "
         "-1.000000E-01 +0.000000E+00 +0.000000E+00 -2.500000E-01\r\n"
         "+2.000000E+09 +5.000000E-01 +0.000000E+00 +0.000000E+00 +2.000000E+00 "
         "-1.000000E-01 +0.000000E+00 +0.000000E+00 -2.500000E-01\r\n"
         "+3.000000E+09 +5.000000E-01 +0.000000E+00 +0.000000E+00 +2.000000E+00 "
         "-1.000000E-01 +0.000000E+00 +0.000000E+00 -2.500000E-01",
         true},
        {"Python library: its header and column comment",
         "! Created with a Python RF library\n# Hz S RI R 50.0 \n"
         "!freq ReS11 ImS11 ReS21 ImS21 ReS12 ImS12 ReS22 ImS22\n"
         "1000000000.0 0.5 0.0 0.0 2.0 -0.1 0.0 0.0 -0.25\n"
         "2000000000.0 0.5 0.0 0.0 2.0 -0.1 0.0 0.0 -0.25\n"
         "3000000000.0 0.5 0.0 0.0 2.0 -0.1 0.0 0.0 -0.25\n",
         true},
        {"network analyser: instrument header, dB, MHz, tabs",
         "!Analyser Model X,SN123,Rev A.01\n!Date: Monday\n!Correction: S11(Full 2 Port(1,2))\n"
         "!S2P File: Measurements: S11, S21, S12, S22:\n# MHz S dB R 50\n"
         "1000\t-6.020600\t0.000000\t6.020600\t90.000000\t-20.000000\t180.000000\t-12.041200\t-90."
         "000000\n"
         "2000\t-6.020600\t0.000000\t6.020600\t90.000000\t-20.000000\t180.000000\t-12.041200\t-90."
         "000000\n"
         "3000\t-6.020600\t0.000000\t6.020600\t90.000000\t-20.000000\t180.000000\t-12.041200\t-90."
         "000000\n",
         true},
        {"option keywords reordered, runs of blanks, a noise block after the data",
         "\n\n!  comment before the options\n#   MA   R 50   S   GHz  \n\n"
         "1.0" +
             maRow + "   ! first point\n2.0" + maRow + "\n\n3.0" + maRow +
             "\n"
             "! noise parameters\n1.0 1.5 0.3 45 0.2\n2.0 1.6 0.3 50 0.2\n",
         true},
        {"one-port: CR line ends, lower case options, blank lines",
         "! one port\r# khz ri r 50\r\r1000000  .5  -0\r2e6\t+.5\t0.\r3000000\t5E-1\t0\r", false},
        {"one-port: bare \"# GHz\", magnitude and angle by default",
         "# GHz\n1  0.5  0\n2  0.5  360\n3  0.5  -360\n", false},
        {"Windows editor: a UTF-8 byte order mark before the option line",
         "\xEF\xBB\xBF# GHz S RI R 50\r\n1\t0.5\t0\r\n2\t0.5\t0\r\n3\t0.5\t0\r\n", false},
        {"Windows editor: a UTF-8 byte order mark before a comment",
         "\xEF\xBB\xBF! saved by an editor\r\n# GHz S RI R 50\r\n1  0.5  0\r\n2  0.5  0\r\n"
         "3  0.5  0\r\n",
         false},
    };
    // Expected parts indexed by parameter 1 to 4 (S11, S21, S12, S22); index 0 is unused, as in
    // the arrays below.
    const double re[5] = {0, 0.5, 0, -0.1, 0}, im[5] = {0, 0, 2, 0, -0.25};
    // Three points at 1, 2 and 3 GHz, exactly the files' frequencies.
    SetPlan(1e9, 1e9, 3);
    s->files.LoadMeas.DestinationOption = 2;
    const MeasuredSParams& m = s->measured;
    const PlanArray<double>* arrays[5][2] = {{nullptr, nullptr},
                                             {&m.CorrS11Re, &m.CorrS11Im},
                                             {&m.CorrS21Re, &m.CorrS21Im},
                                             {&m.CorrS12Re, &m.CorrS12Im},
                                             {&m.CorrS22Re, &m.CorrS22Im}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case so that one-port files can be seen to leave S21 at zero.
        s->measured = MeasuredSParams{};
        ASSERT_TRUE(Load(c.text)) << host.MessageTexts().back();
        for (int p = 1; p <= (c.twoPort ? 4 : 1); ++p)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR((*arrays[p][0])[k], re[p], 2e-6) << p << " " << k;
                EXPECT_NEAR((*arrays[p][1])[k], im[p], 2e-6) << p << " " << k;
            }
        if (!c.twoPort) {
            EXPECT_EQ(m.CorrS21Re[0], 0); // one-port files leave S21 alone
        }
    }
}

// Resistor networks described by each kind of parameter the format allows.
TEST_F(TouchstoneReaderTest, ZYHAndGParametersBecomeSParametersAt50Ohm) {
    struct Case {
        std::string name, options, row;
        double s11, s21; // S22 = S11, S12 = S21
        bool twoPort = true;
    };
    // Values are normalised to the R given, 50 by default. A Z matrix of all ones is a shunt 50
    // ohm resistor: S11 = -1/3, S21 = 2/3. The 100 ohm load is z = 2, so S11 = (2 - 1)/(2 + 1) =
    // 1/3. z = 1 in a 75 ohm file is 75 ohm: (75 - 50)/(75 + 50) = 0.2. 6.0206 dB of admittance is
    // y = 2, which is 25 ohm: (25 - 50)/75 = -1/3.
    const std::vector<Case> cases = {
        {"Z of a shunt resistor", "Z RI R 50", "1 0 1 0 1 0 1 0", -1.0 / 3, 2.0 / 3},
        {"Y of a series resistor", "Y RI R 50", "1 0 -1 0 -1 0 1 0", 1.0 / 3, 2.0 / 3},
        {"H of a series resistor", "H RI R 50", "1 0 -1 0 1 0 0 0", 1.0 / 3, 2.0 / 3},
        {"G of a shunt resistor", "G RI R 50", "1 0 1 0 -1 0 0 0", -1.0 / 3, 2.0 / 3},
        // A T of 50, 100 and 50 ohm given against 100 ohm.
        {"Z of a T network, renormalised", "Z MA R 100", "1.5 0 1 0 1 0 1.5 0", 1.0 / 3, 1.0 / 3},
        {"Z of a 100 ohm load", "Z MA R 50", "2 0", 1.0 / 3, 0, false},
        {"Z of a 75 ohm load in a 75 ohm file", "RI R 75 Z", "1 0", 0.2, 0, false},
        {"Y of a 25 ohm load", "Y DB", "6.0206 0", -1.0 / 3, 0, false},
    };
    SetPlan(1e6, 1e6, 2);
    s->files.LoadMeas.DestinationOption = 2;
    const MeasuredSParams& m = s->measured;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->measured = MeasuredSParams{};
        // The same row at 1 and 2 MHz, so point 2 is compared at a file point.
        ASSERT_TRUE(Load("# MHz " + c.options + "\n1  " + c.row + "\n2  " + c.row + "\n"))
            << host.MessageTexts().back();
        const double tol = 2e-5;
        EXPECT_NEAR(m.CorrS11Re[1], c.s11, tol);
        EXPECT_NEAR(m.CorrS11Im[1], 0, tol);
        if (!c.twoPort) continue;
        EXPECT_NEAR(m.CorrS21Re[1], c.s21, tol);
        EXPECT_NEAR(m.CorrS12Re[1], c.s21, tol);
        EXPECT_NEAR(m.CorrS22Re[1], c.s11, tol);
        EXPECT_NEAR(m.CorrS21Im[1] + m.CorrS12Im[1] + m.CorrS22Im[1], 0, tol);
    }
    // A short given as an admittance of -1 (normalised) has no S-parameters.
    host.messages.clear();
    // y = -1 makes 1 + y zero, which the S-parameter conversion divides by; with no unit given the
    // frequency is in GHz, hence 1e+09 Hz in the message.
    EXPECT_FALSE(Load("# Y RI\n1  -1  0\n2  -1  0\n"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kInvalid + " The row at 1e+09 Hz has no S-parameters");
}

TEST_F(TouchstoneReaderTest, PolarConversionsAreExactOnTheAxes) {
    struct Case {
        float m, a, re, im;
    };
    for (const Case& c : std::vector<Case>{{1, 0, 1, 0},
                                           {1, 180, -1, 0},
                                           {1, -180, -1, 0},
                                           {2, 90, 0, 2},
                                           {2, -90, 0, -2},
                                           {1, 135, -0.70710678f, 0.70710678f},
                                           {1, -45, 0.70710678f, -0.70710678f},
                                           {1, -135, -0.70710678f, -0.70710678f}}) {
        float re, im;
        // Each axis angle, and one angle off the axes in three quadrants, checks the signs and
        // exact zeros of the result.
        MAtoRI(c.m, c.a, re, im);
        EXPECT_NEAR(re, c.re, 1e-6) << c.a;
        EXPECT_NEAR(im, c.im, 1e-6) << c.a;
    }
    float re, im;
    DBtoRI(0, 0, re, im);
    EXPECT_EQ(re, 1.0f);
    EXPECT_EQ(im, 0.0f);
    DBtoRI(0, 180, re, im);
    EXPECT_EQ(re, -1.0f);
    EXPECT_EQ(im, 0.0f);
    // -6 dB is a magnitude of 10^(-6/20) = 0.5012; times cos 45 = sin 45 = 0.7071, that gives
    // 0.3544 for each part.
    DBtoRI(-6, 45, re, im);
    EXPECT_NEAR(re, 0.3544, 1e-4);
    EXPECT_NEAR(im, 0.3544, 1e-4);
}

TEST_F(TouchstoneReaderTest, InterpolatesOntoThePlanAndExtrapolatesAtTheEnds) {
    // Straight lines: the natural spline reproduces them exactly, between the
    // file's points and beyond its range alike.
    std::string text = "# MHZ S RI R 50\n";
    // Five rows at 10 to 50 MHz with S11 = 0.01 f + (1 - 0.02 f) j, f in MHz.
    for (int f = 10; f <= 50; f += 10)
        text += std::to_string(f) + "  " + std::to_string(0.01 * f) + "  " +
                std::to_string(1 - 0.02 * f) + "\n";
    SetPlan(5e6, 5e6, 12); // 5 to 60 MHz
    // Destination 2: the live arrays, not the memories, receive the values.
    s->files.LoadMeas.DestinationOption = 2;
    ShowParams("S11", "S21", "S12", "S22");
    ASSERT_TRUE(Load(text));
    // 5 MHz lies below the file's rows and 55 and 60 MHz above them, so both ends are
    // extrapolated.
    for (int k = 1; k <= 12; ++k) {
        const double f = 5.0 * k;
        EXPECT_NEAR(s->measured.CorrS11Re[k - 1], 0.01 * f, 1e-5) << f;
        EXPECT_NEAR(s->measured.CorrS11Im[k - 1], 1 - 0.02 * f, 1e-5) << f;
    }
    // The live trace is loaded; memories stay as they were.
    EXPECT_FALSE(s->display.Channel[1].MemValid);
    EXPECT_FALSE(s->traces.MemoryStored);
}

TEST_F(TouchstoneReaderTest, RenormalisesEveryReferenceImpedanceTo50Ohm) {
    SetPlan(1e6, 1e6, 2);
    ShowParams("S11", "S21", "S12", "S22");
    struct Case {
        std::string r;
        double s11;
    };
    // A load matched to the file's reference Z reflects (Z - 50) / (Z + 50)
    // in a 50 ohm system; no R means 50 ohm.
    for (const Case& c : std::vector<Case>{
             {"R 75", 0.2}, {"R 50", 0}, {"R 5", -45.0 / 55}, {"R 300", 250.0 / 350}, {"", 0}}) {
        SCOPED_TRACE(c.r);
        // A zero reflection at reference R is a load of R ohm: R 5 gives (5 - 50)/(5 + 50) =
        // -45/55, and R 300 gives 250/350.
        ASSERT_TRUE(Load("# MHZ S RI " + c.r + "\n1  0  0\n2  0  0\n"));
        EXPECT_NEAR(MemRe(1, 1), c.s11, 1e-5);
        EXPECT_NEAR(MemIm(1, 1), 0, 1e-6);
    }
    // Networks without an impedance matrix keep their nature: a thru stays a
    // thru and an open an open, whatever the reference.
    ASSERT_TRUE(Load("# MHZ S RI R 75\n1  0 0  1 0  1 0  0 0\n2  0 0  1 0  1 0  0 0\n"));
    // S21 = S12 = 1 with zero reflections must come out unchanged in all four channels.
    for (int c = 1; c <= 4; ++c) {
        EXPECT_NEAR(MemRe(c, 1), (c == 1 || c == 4) ? 0 : 1, 1e-6) << c;
        EXPECT_NEAR(MemIm(c, 1), 0, 1e-6) << c;
    }
    // An open (S11 = 1) stays 1 even at a 300 ohm reference.
    ASSERT_TRUE(Load("# MHZ S MA R 300\n1  1 0\n2  1 0\n"));
    EXPECT_NEAR(MemRe(1, 1), 1, 1e-6);
    EXPECT_NEAR(MemIm(1, 1), 0, 1e-6);
    // A matched 6 dB pad of 75 ohm, seen from 50 ohm (through Z = 75 (I + S) (I - S)^-1):
    // S11 = S22 = 5/33 and S21 = S12 = 16/33.
    ASSERT_TRUE(Load("# MHZ S RI R 75\n1  0 0  .5 0  .5 0  0 0\n2  0 0  .5 0  .5 0  0 0\n"));
    for (int c = 1; c <= 4; ++c) {
        EXPECT_NEAR(MemRe(c, 1), (c == 1 || c == 4) ? 5.0 / 33 : 16.0 / 33, 1e-6) << c;
        EXPECT_NEAR(MemIm(c, 1), 0, 1e-6) << c;
    }
}

TEST_F(TouchstoneReaderTest, WhichParametersLoadFollowsTheValueCountAndLayout) {
    SetPlan(1e6, 1e6, 2);
    // Four values after the frequency make two parameters, S11 and S21, which reach channels 1 and
    // 2 only.
    const std::string onePortPair = "# MHZ S RI R 50\n1  0.1 0  0.2 0\n2  0.1 0  0.2 0\n";
    ASSERT_TRUE(Load(onePortPair));
    EXPECT_TRUE(s->display.Channel[1].MemValid);
    EXPECT_TRUE(s->display.Channel[2].MemValid);
    EXPECT_NEAR(MemRe(2, 1), 0.2, 1e-6);
    EXPECT_FALSE(s->display.Channel[3].MemValid);
    EXPECT_FALSE(s->display.Channel[4].MemValid);
}

TEST_F(TouchstoneReaderTest, LayoutChoosesTheChannels) {
    SetPlan(1e6, 1e6, 2);
    const std::string s11Only = "# MHZ S RI R 50\n1  0.1 0\n2  0.1 0\n";
    // Layout "one" with channel 1 showing S21 and an S11-only file: nothing
    // is loaded and nothing fails; the box says why.
    ShowParams("S21", "S11", "S11", "S11");
    s->display.DisplayLayout = "one";
    ASSERT_TRUE(Load(s11Only));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "The file holds S11 only: channel 1 (S21) kept its memory trace.\nThe file's S11 "
              "was not loaded: no channel shows it.");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);
    for (int c = 1; c <= 4; ++c)
        EXPECT_FALSE(s->display.Channel[c].MemValid) << c;
    EXPECT_FALSE(s->traces.MemoryStored);

    // Layout three-four uses channels 3 and 4, both showing S11, so both get the file's S11 while
    // channel 2 stays empty.
    s->display.DisplayLayout = "three-four";
    ASSERT_TRUE(Load(s11Only));
    EXPECT_FALSE(s->display.Channel[2].MemValid);
    EXPECT_TRUE(s->display.Channel[3].MemValid);
    EXPECT_TRUE(s->display.Channel[4].MemValid);
    EXPECT_NEAR(MemRe(4, 2), 0.1, 1e-6);
}

TEST_F(TouchstoneReaderTest, ANoiseBlockEndsTheData) {
    SetPlan(1e6, 1e6, 2);
    // After the 2 MHz row, a 1 MHz row of five values starts the noise block; it ends the data
    // instead of failing the rising-frequency check.
    ASSERT_TRUE(Load("# MHZ S RI R 50\n1  0.1 0 0 0 0 0 0 0\n2  0.3 0 0 0 0 0 0 0\n"
                     "1  2 0.5 40 0.3\n1.5  2 0.5 40 0.3\n"));
    EXPECT_NEAR(MemRe(1, 2), 0.3, 1e-6);
}

TEST_F(TouchstoneReaderTest, RowLimitIsTheLargestPlan) {
    SetPlan(1e6, 1e6, 2);
    // Rows at 1, 2, ... Hz of 0.5 + 0j; kRows rows (10001) load, and one more fails.
    auto rows = [](int count) {
        std::string text = "# HZ S RI R 50\n";
        for (int i = 0; i < count; ++i)
            text += std::to_string(i + 1) + "  0.5  0\n";
        return text;
    };
    EXPECT_TRUE(Load(rows(LoadMeasState::kRows)));
    EXPECT_EQ(s->files.LoadMeas.LoadedData.size(), std::size_t(LoadMeasState::kRows));
    host.messages.clear(); // what the load left out and where the plan lies beyond it
    EXPECT_FALSE(Load(rows(LoadMeasState::kRows + 1)));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              kInvalid + " The file has more than 10001 data rows; at most 10001 can be loaded");
}

TEST_F(TouchstoneReaderTest, DamagedFilesAreReportedAndLoadNothing) {
    SetPlan(1e6, 1e6, 2);
    struct Case {
        std::string name, text, description;
    };
    // Byte positions count from 1: the 16-character option line puts the NUL at byte 18, just
    // after the 1. In the cut-short case the text before the zeros takes 17 + 11 + 11 + 4 = 43
    // bytes, so the first zero is byte 44. The escape character is shown as ?.
    const std::vector<Case> cases = {
        {"no option line", "! only a comment\n1 0.5 0\n",
         "No option line (\"#\") before the end of the file"},
        {"empty file", "", "No option line (\"#\") before the end of the file"},
        {"unknown option", "!x\n#MHZ S MA X\n1  0.5  0\n", "Unknown option \"X\" (line 2)"},
        {"H-parameters of one port", "# MHZ H RI\n1  1  0\n",
         "H-parameter rows of 2 values cannot be loaded"},
        {"text in a number", "# MHZ S RI R 50\n1  0.5  0\n2  0.5  O\n",
         "\"O\" is not a number (line 3)"},
        {"an escape sequence in a number", "# MHZ S RI R 50\n1  0.5  \x1b[2J\n",
         "\"?[2J\" is not a number (line 2)"},
        // Zeros are what a save cut short, or a copy taken while one wrote,
        // leaves; no Touchstone text holds one.
        {"a NUL in a frequency", std::string("# MHZ S RI R 50\n1") + '\0' + "0  0.5  0\n",
         "The file holds a zero byte at byte 18 and is damaged"},
        {"zeros where a save was cut short in a row",
         "# MHZ S RI R 50\r\n1  0.5  0\r\n2  0.5  0\r\n3  0" + std::string(300, '\0'),
         "The file holds zero bytes from byte 44 on and may have been cut short"},
        {"zeros from the start", std::string(4096, '\0'),
         "The file holds zero bytes from byte 1 on and may have been cut short"},
        {"wrong value count", "# MHZ S RI R 50\n1  0.5  0\n2  0.5  0  0.1  0\n",
         "4 values where the first row has 2 (line 3)"},
        {"falling frequency", "# MHZ S RI R 50\n2  0.5  0\n1  0.5  0\n",
         "Frequency \"1\" does not rise above the row before (line 3)"},
        // Touchstone 1 keeps a two-port row on one line.
        {"two-port rows over two lines",
         "# GHZ S RI R 50\n1  0.9  -0.1  0.01  0.02\n0.01  0.02  0.9  -0.1\n"
         "2  0.8  -0.2  0.02  0.03\n0.02  0.03  0.8  -0.2\n",
         "Line 2 has 5 numbers, its row going on over the next line: a two-port row holds its "
         "frequency and eight numbers on one line"},
        {"a two-port row's frequency alone on its line",
         "# GHZ S RI R 50\n1\n0.9  -0.1  0.01  0.02  0  0.02  0.9  -0.1\n",
         "Line 2 holds its frequency alone, its row going on over the next line: a two-port row "
         "holds its frequency and eight numbers on one line"},
        // A two-port file's rows hold four pairs: one of three items apart
        // by single blanks is no row of it.
        {"three items apart by single blanks in a .s2p file",
         "# MHZ S RI R 50\n1  0.5  0\n2 0.5 0\n",
         "\"2 0.5 0\": a row of three items or fewer apart by single blanks, which a two-port "
         "(.s2p) file does not hold (line 3)"},
        {"odd value count", "# MHZ S RI R 50\n1  0.5  0  0.1\n",
         "Unsupported number of values in a data row"},
        {"no data rows", "# MHZ S RI R 50\n! nothing\n", "No data rows"},
        {"UTF-16 text",
         std::string("\xFF\xFE#\0 \0G\0H\0z\0\n\0"
                     "1\0 \0"
                     "0\0 \0"
                     "0\0",
                     24),
         "The file is UTF-16 text"},
        {"UTF-16 text without a mark",
         std::string("#\0 \0G\0H\0z\0\n\0"
                     "1\0 \0"
                     "0\0 \0"
                     "0\0",
                     22),
         "The file is UTF-16 text"},
    };
    // The table an earlier load left stays as it was.
    auto& table = s->files.LoadMeas.LoadedData;
    // Rows of nine 7s, frequency plus eight values; every failing case must leave this table
    // unchanged.
    table.assign(3, {7, 7, 7, 7, 7, 7, 7, 7, 7});
    const auto before = table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        // Each rejected file gives one exclamation message under Load Data, and nothing reaches
        // the channels.
        EXPECT_FALSE(Load(c.text));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, kInvalid + " " + c.description);
        EXPECT_EQ(host.messages[0].caption, "Load Data");
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
        // Nothing reaches a channel, not even one showing S11.
        EXPECT_EQ(table, before);
        EXPECT_FALSE(s->display.Channel[1].MemValid);
        EXPECT_FALSE(s->traces.MemoryStored);
    }
    // A file that cannot be opened, or read (a folder, a pipe nobody writes,
    // the endless zero device, a file over the size limit), is named with
    // what stopped it in the reader's own words after the opening and a
    // space; the pipe at once, not waited on.
    std::filesystem::create_directory(PathOf("folder.s2p"));
    // A named pipe with no writer; opening it for reading would block until a writer opens it.
    ASSERT_EQ(::mkfifo(PathOf("pipe.s2p").c_str(), 0600), 0);
    const std::string large = WriteFile("large.s2p", "# MHZ S RI R 50\n1 0.5 0\n");
    std::filesystem::resize_file(large, (std::uintmax_t(256) << 20) + 1); // sparse, 256 MiB + 1
    const std::pair<std::string, std::string> unreadable[] = {
        {PathOf("missing.s2p"), "File not found"},
        {PathOf("folder.s2p"), "it is a folder, not a plain file"},
        {PathOf("pipe.s2p"), "it is a named pipe, not a plain file"},
        {"/dev/zero", "it is a device, not a plain file"},
        {large, "it is larger than 256 MB"}};
    for (const auto& [path, failure] : unreadable) {
        SCOPED_TRACE(path);
        host.messages.clear();
        // WaitedOnPipe from the test support wraps each load; its result must be false for every
        // path, the pipe included.
        EXPECT_FALSE(
            WaitedOnPipe(PathOf("pipe.s2p"), [&] { EXPECT_FALSE(LoadTouchstoneFile(*s, path)); }));
        ASSERT_EQ(host.messages.size(), 1u);
        std::string ignored;
        // Reads the path again with the same 256 << 20 byte limit, so the expected text comes from
        // the shared failure description.
        const FileReadOutcome read = ReadFileContents(path, ignored, std::size_t(256) << 20);
        ASSERT_NE(read.error, 0);
        EXPECT_EQ(host.messages[0].text, kInvalid + " " + DescribeReadFailure(path, read));
        EXPECT_NE(host.messages[0].text.find(": " + failure), std::string::npos)
            << host.messages[0].text;
    }
    EXPECT_EQ(table, before);
}

TEST_F(TouchstoneReaderTest, ASingleRowHoldsItsValueAcrossThePlan) {
    SetPlan(1e6, 1e6, 3);
    // One row at 5 MHz, above the 1 to 3 MHz plan; with nothing to interpolate between, its value
    // fills every point.
    ASSERT_TRUE(Load("# MHZ S RI R 50\n5  0.25  -0.5\n"));
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(MemRe(1, k), 0.25, 1e-7);
        EXPECT_NEAR(MemIm(1, k), -0.5, 1e-7);
    }
}

// A large file is converted and interpolated with several threads: every
// value must be the one the row-by-row conversion and the one-channel-at-a-
// time load give, in every format and to either destination.
TEST_F(TouchstoneReaderTest, LargeLoadsGiveTheValuesOfTheOneByOneLoad) {
    const struct {
        const char* format;
        int destination; // 1 memory, 2 live
        int pairs;       // value pairs a row
        std::array<const char*, 4> params;
    } cases[] = {{"MA", 2, 4, {"S11", "S21", "S12", "S22"}},
                 {"DB", 1, 4, {"S11", "S21", "S12", "S22"}},
                 {"RI", 2, 4, {"S11", "S21", "S12", "S22"}},
                 {"MA", 1, 4, {"S22", "S21", "S22", "S11"}},
                 // Three channels (S12 is not in the file): groups of unequal size.
                 {"RI", 1, 3, {"S21", "S11", "S12", "S21"}}};
    constexpr int kRows = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " to " + (c.destination == 1 ? "memory" : "live") +
                     ", " + c.params[0] + " " + c.params[1] + " " + c.params[2] + " " +
                     c.params[3]);
        std::string text = std::string("# MHZ S ") + c.format + " R 50\n";
        for (int i = 0; i < kRows; ++i) {
            text += std::to_string(1 + i);
            for (int v = 0; v < c.pairs; ++v)
                text += " " + std::to_string(0.9 * std::sin(0.01 * i + v)) + " " +
                        std::to_string(170.0 * std::cos(0.003 * i * (v + 1)));
            text += "\n";
        }
        // 8001 points from 0.5 MHz in 0.37 MHz steps reach 2960.5 MHz, within the file's 1 to 3000
        // MHz rows.
        SetPlan(0.5e6, 0.37e6, 8001);
        ShowParams(c.params[0], c.params[1], c.params[2], c.params[3]);
        s->files.LoadMeas.DestinationOption = c.destination;
        ASSERT_TRUE(Load(text));

        // The conversion, row by row.
        LoadMeasState raw;
        // Parses the same text again without the load; read.last is the index of the last row
        // counted from 0, here 2999.
        const TouchstoneRead read = ReadTouchstoneText(text, raw);
        ASSERT_EQ(read.last, kRows - 1);
        bool sameRows = true;
        for (int i = 0; i <= read.last; ++i) {
            auto row = raw.LoadedData[std::size_t(i)];
            // RI rows are compared as read; MA and DB pairs are converted here with MAtoRI or
            // DBtoRI and must equal the loaded table exactly.
            for (int col = 1; col < 2 * c.pairs + 1 && std::string(c.format) != "RI"; col += 2) {
                float re = 0, im = 0;
                (std::string(c.format) == "MA" ? MAtoRI : DBtoRI)(
                    row[std::size_t(col)], row[std::size_t(col + 1)], re, im);
                row[std::size_t(col)] = re;
                row[std::size_t(col + 1)] = im;
            }
            const auto& loadedRow = s->files.LoadMeas.LoadedData[std::size_t(i)];
            // Only the frequency and the 2·pairs values of each row are compared.
            sameRows = sameRows &&
                       std::equal(row.begin(), row.begin() + 2 * c.pairs + 1, loadedRow.begin());
        }
        EXPECT_TRUE(sameRows);

        // The channels, one at a time from the same rows.
        auto channelValues = [&] {
            std::vector<double> v;
            for (int ch = 1; ch <= 4; ++ch)
                for (int k = 1; k <= s->sweepPlan.NumPoints; ++k) {
                    if (c.destination == 1) {
                        v.push_back(MemRe(ch, k));
                        v.push_back(MemIm(ch, k));
                    }
                }
            if (c.destination == 2)
                for (const auto* a :
                     {&s->measured.CorrS11Re, &s->measured.CorrS11Im, &s->measured.CorrS21Re,
                      &s->measured.CorrS21Im, &s->measured.CorrS12Re, &s->measured.CorrS12Im,
                      &s->measured.CorrS22Re, &s->measured.CorrS22Im})
                    v.insert(v.end(), a->begin(), a->begin() + s->sweepPlan.NumPoints);
            return v;
        };
        // Values after the threaded load; the loop below reloads each channel on its own from the
        // stored table, and the two sets must match exactly.
        const std::vector<double> loaded = channelValues();
        for (int ch = 1; ch <= 4; ++ch)
            if (ch != 3 || c.pairs == 4)
                LoadParamToChannel(*s, ch, s->display.Channel[ch].Parameter, read.last,
                                   c.destination == 1);
        EXPECT_TRUE(loaded == channelValues());
    }
}

// A load works in room its thread kept from the loads before it: a smaller
// file after a larger one (fewer rows, fewer channels, a shorter plan) gives
// exactly what its load on a thread that has loaded nothing gives.
TEST_F(TouchstoneReaderTest, ALoadAfterALargerOneGivesWhatAFirstLoadGives) {
    // Rows at 1, 2, ... MHz of magnitude-angle pairs; the phase shifts the magnitudes so that the
    // two files differ.
    auto file = [](int rows, int pairs, double phase) {
        std::string text = "# MHZ S MA R 50\n";
        for (int i = 0; i < rows; ++i) {
            text += std::to_string(1 + i);
            for (int v = 0; v < pairs; ++v)
                text += "  " + std::to_string(0.9 * std::sin(0.01 * i + v + phase)) + "  " +
                        std::to_string(170.0 * std::cos(0.003 * i * (v + 1)));
            text += "\n";
        }
        return text;
    };
    const std::string larger = WriteFile("larger.s2p", file(3000, 4, 0.0));
    const std::string smaller = WriteFile("smaller.s2p", file(2100, 1, 0.5));
    auto loadSmaller = [&] {
        // 5001 points from 0.5 MHz in 0.4 MHz steps, a shorter plan than the larger load's 8001.
        SetPlan(0.5e6, 0.4e6, 5001);
        ShowParams("S11", "S11", "S21", "S11"); // a one-port file: S21 loads nothing
        s->files.LoadMeas.DestinationOption = 1;
        for (int ch = 1; ch <= 4; ++ch)
            for (int k = 1; k <= s->sweepPlan.NumPoints; ++k)
                s->traces.MemoryData(ch, k, 1) = s->traces.MemoryData(ch, k, 2) = -7;
        EXPECT_TRUE(LoadTouchstoneFile(*s, smaller));
        std::vector<double> v;
        for (int ch = 1; ch <= 4; ++ch)
            for (int k = 1; k <= s->sweepPlan.NumPoints; ++k) {
                v.push_back(MemRe(ch, k));
                v.push_back(MemIm(ch, k));
            }
        return v;
    };
    std::vector<double> first;
    // The first load runs on a new thread that has loaded nothing before.
    std::thread([&] { first = loadSmaller(); }).join();

    // The larger load runs on this thread: 3000 two-port rows onto 8001 points, all four channels.
    SetPlan(0.5e6, 0.37e6, 8001);
    ShowParams("S11", "S21", "S12", "S22");
    ASSERT_TRUE(LoadTouchstoneFile(*s, larger));
    // The smaller load after it on the same thread must give exactly the fresh thread's values.
    EXPECT_TRUE(loadSmaller() == first);
}

TEST_F(TouchstoneReaderTest, DialogAndClose) {
    ReadTouchstoneFile(*s); // cancelled: nothing happens
    EXPECT_TRUE(host.messages.empty());
    SetPlan(1e6, 1e6, 2);
    // The dialog answers with a one-port file, which loads into channel 1's memory.
    host.fileAnswers.push_back(WriteFile("d.s1p", "# MHZ S RI R 50\n1  0.5 0\n2  0.5 0\n"));
    ReadTouchstoneFile(*s);
    EXPECT_TRUE(s->display.Channel[1].MemValid);

    host.ShowWindow(kLoadMeas);
    // The close button hides the load window.
    LoadMeasClose_Click(*s);
    EXPECT_FALSE(host.WindowVisible(kLoadMeas));
}

} // namespace
} // namespace vesk::test
