/*
 * Tests for loading Touchstone networks onto the two ports for de-embedding. NetworkBox_Click
 * takes a path from the host's file dialog, parses the file and resamples it onto the sweep plan's
 * points into Port1Network or Port2Network, then ticks the port's box. In these tests, array 0 is
 * S11 real, 1 is S11 imaginary and 2 is S21 real. Every refusal shows exactly one "Load Data"
 * message, unticks the box and leaves the arrays as they were. The fixture's plan of 11 points
 * puts point 6 at 150 MHz, midway between 100 and 200 MHz.
 */
#include "setup/NetworkLoader.h"

#include "SetupTestSupport.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "session/WindowStates.h"
#include "siggen/SigGenBench.h"
#include "support/MultiPortFiles.h"

#include <fstream>

namespace vesk {
namespace {

// Each refusal message starts with this text, then a space and the reason.
constexpr const char* kInvalidNetwork = "Invalid data. Check data is in Touchstone format.";

// A plan of 11 points from 100 to 200 MHz.
class NetworkLoaderTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        s->sweepPlan.NumPoints = 11;
        s->sweepPlan.StartFreq = 100e6;
        s->sweepPlan.StepFreq = 10e6;
        s->sweepPlan.StopFreq = 200e6;
    }
    // Written in binary so CR LF pairs and NUL bytes reach the file unchanged. The temporary
    // stream is closed before the path is returned.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Ticks the port's box with `path` chosen in the file dialog.
    void Tick(int port, const std::string& path) {
        host.fileAnswers.push_back(path);
        NetworkBox_Click(*s, port, 1);
    }
    // Points are 1-based and the arrays 0-based.
    double P1(int array, int point) {
        return s->embedding.Port1Network[std::size_t(array)][point - 1];
    }
    double P2(int array, int point) {
        return s->embedding.Port2Network[std::size_t(array)][point - 1];
    }

    test::TempDir dir;
};

TEST_F(NetworkLoaderTest, FilesOfTheUsualWritersLoad) {
    struct Case {
        const char* name;
        const char* text;
        double s11Re, s11Im, s21Re; // at 150 MHz
    };
    const Case cases[] = {
        {"own writer, runs of blanks, MHz MA",
         "! VeskVNA2\r\n# MHZ S MA R 50\r\n"
         "100    0.5   0     0.9   0     0.9   0   0.1   0\r\n"
         "200    0.5   0     0.9   0     0.9   0   0.1   0\r\n",
         0.5, 0, 0.9},
        {"bare GHz: magnitude and angle by default", "# GHz\n0.1 0.5 90\n0.2 0.5 90\n", 0, 0.5, 1},
        {"Hz and dB", "# Hz S DB R 50\n1e8 -6.0206 0\n2e8 -6.0206 0\n", 0.5, 0, 1},
        {"tabs and comments after the values",
         "!header\n#\tMHz\tS\tRI\tR\t50\n100\t0.1\t0.2 ! first\n\n200\t0.3\t0.4\t! last\n", 0.2,
         0.3, 1},
        {"scikit-rf two-port",
         "! Created with skrf (http://scikit-rf.org).\n# GHz S RI R 50.0 \n"
         "!freq ReS11 ImS11 ReS21 ImS21 ReS12 ImS12 ReS22 ImS22\n"
         "1.000000000000000e-01 1.000000000000000e-01 0.000000000000000e+00 "
         "8.000000000000000e-01 0.000000000000000e+00 8.000000000000000e-01 "
         "0.000000000000000e+00 1.000000000000000e-01 0.000000000000000e+00\n"
         "2.000000000000000e-01 3.000000000000000e-01 0.000000000000000e+00 "
         "6.000000000000000e-01 0.000000000000000e+00 6.000000000000000e-01 "
         "0.000000000000000e+00 3.000000000000000e-01 0.000000000000000e+00\n",
         0.2, 0, 0.7},
        {"75 ohm one-port renormalised to 50 ohm", "# MHz S RI R 75\n100 0 0\n200 0 0\n", 0.2, 0,
         1},
        {"two-port followed by noise parameters",
         "# MHz S RI R 50\n100 0.1 0 1 0 1 0 0 0\n200 0.1 0 1 0 1 0 0 0\n"
         "100 1.5 0.5 45 0.3\n150 1.6 0.5 46 0.3\n",
         0.1, 0, 1},
        {"a UTF-8 byte order mark before the option line",
         "\xEF\xBB\xBF# MHz S RI R 50\r\n100 0.1 0.2\r\n200 0.3 0.4\r\n", 0.2, 0.3, 1},
        {"scikit-rf one-port",
         "!Created with skrf (http://scikit-rf.org).\n# Hz S RI R 50.0 \n!freq ReS11 ImS11\n"
         "100000000.0 0.1 0.2\n200000000.0 0.3 0.4\n",
         0.2, 0.3, 1},
        {"one-port rows with CR LF and a lower-case option line",
         "! S11\r\n# mhz s ri r 50\r\n100 0.1 0.2\r\n200 0.3 0.4\r\n", 0.2, 0.3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Tick(0, File("net.s2p", c.text));
        EXPECT_TRUE(host.messages.empty()) << LastMessage();
        EXPECT_TRUE(s->embedding.Port1NetworkLoaded);
        // Box 1 belongs to port index 0 and box 2 to port index 1.
        EXPECT_EQ(s->windows.EnhancePara.Check.at(1), 1);
        EXPECT_NEAR(P1(0, 6), c.s11Re, 1e-6);
        EXPECT_NEAR(P1(1, 6), c.s11Im, 1e-6);
        EXPECT_NEAR(P1(2, 6), c.s21Re, 1e-6);
    }
}

// Port 2 is marked as loaded first, so a refusal on port 1 must leave de-embedding on. In the
// cut-short case the rows take bytes 1 to 31 and the "3" byte 32, so the zeros start at byte 33,
// counting from 1.
TEST_F(NetworkLoaderTest, RefusalsShowOneMessageAndUntickTheBox) {
    struct Case {
        const char* name;
        std::string text;
        const char* part; // of the description
    };
    const Case cases[] = {
        {"no option line", "100 0.1 0\n200 0.1 0\n", ""},
        {"equal frequencies", "# MHz S RI\n100 0.1 0\n100 0.2 0\n200 0.1 0\n", ""},
        {"falling frequencies", "# MHz S RI\n100 0.1 0\n200 0.2 0\n150 0.1 0\n", ""},
        {"one row", "# MHz S RI\n100 0.1 0\n", "two frequencies"},
        // One frequency, whatever else is wrong with the rows.
        {"two rows at one frequency", "# MHz S RI\n100 0.1 0\n100 0.2 0\n",
         "two frequencies are needed"},
        {"two rows at one frequency, of other counts", "# MHz S RI\n100 0.1 0\n100 0.2 0 1 0\n",
         "two frequencies are needed"},
        {"one row of ten values", "# MHz S RI\n100 0 0 1 0 1 0 0 0 5 5\n",
         "two frequencies are needed"},
        {"ten values a row", "# MHz S RI\n100 0 0 1 0 1 0 0 0 5 5\n200 0 0 1 0 1 0 0 0 5 5\n",
         "2 has more than eight values"},
        {"a falling second row", "# MHz S RI\n200 0.1 0\n100 0.2 0\n",
         "Frequency \"100\" does not rise above the row before (line 3)"},
        {"zeros where a save was cut short",
         "# MHz S RI\n100 0.1 0\n200 0.2 0\n3" + std::string(100, '\0'),
         "The file holds zero bytes from byte 33 on and may have been cut short"},
        {"three values a row", "# MHz S RI\n100 0.1 0 1\n200 0.1 0 1\n", "values per row"},
        {"75 ohm without all four parameters", "# MHz S RI R 75\n100 0.1 0 1 0\n200 0.1 0 1 0\n",
         "reference impedance"},
        {"Z-parameters", "# MHz Z RI R 50\n100 50 0\n200 50 0\n", "S-parameters"},
        {"UTF-16 text", std::string("\xFE\xFF\0#\0 \0M\0H\0z", 12), "The file is UTF-16 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s->embedding.Port2NetworkLoaded = true;
        s->embedding.DeembedOn = true;
        Tick(0, File("bad.s1p", c.text));
        ASSERT_EQ(host.messages.size(), 1u);
        // The opening, a space, and what failed.
        EXPECT_EQ(host.messages[0].text.rfind(std::string(kInvalidNetwork) + " ", 0), 0u)
            << host.messages[0].text;
        EXPECT_NE(host.messages[0].text.find(c.part), std::string::npos) << host.messages[0].text;
        EXPECT_EQ(host.messages[0].caption, "Load Data");
        EXPECT_FALSE(s->embedding.Port1NetworkLoaded);
        EXPECT_EQ(s->windows.EnhancePara.Check.at(1), 0);
        EXPECT_EQ(P1(0, 1), 0); // the arrays are left as they were
        EXPECT_EQ(P1(2, 1), 1);
        EXPECT_TRUE(s->embedding.DeembedOn); // port 2 still loaded
    }
    // A missing file, and a cancel (no message), switch de-embedding off
    // when no network is left.
    SetUp();
    Tick(1, dir.File("missing.s2p"));
    EXPECT_EQ(host.messages.size(), 1u);
    host.messages.clear();
    s->embedding.DeembedOn = true;
    Tick(1, "");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(s->windows.EnhancePara.Check.at(2), 0);
    EXPECT_FALSE(s->embedding.DeembedOn);
    EXPECT_EQ(s->windows.EnhancePara.DeembedOption, 2);
}

// A network of more than two ports, by its file's ".sNp" name or, named
// otherwise, by its rows, and a Touchstone 2 file, are refused naming their
// ports or version; the port's arrays stay as they were and its box is
// unticked. A network of more ports at one frequency is named so too.
TEST_F(NetworkLoaderTest, NetworksOfMorePortsAndTouchstone2AreRefusedNamingThem) {
    const std::string loadable = "; only files of one or two ports (.s1p, .s2p) can be loaded";
    // The rows hold eight values, as a two-port does, but the ".s4p" name alone refuses the file.
    const std::pair<std::string, std::string> pair = {
        "two.s4p", "# GHz S RI\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n"};
    struct Case {
        std::string file, text, reason;
    };
    // Without such a name the port count comes from the values per frequency: 2·4·4 = 32 for four
    // ports and 2·3·3 = 18 for three.
    const Case cases[] = {
        {pair.first, pair.second, "The file is named as one of 4 ports (\".s4p\")" + loadable},
        {"coupler.s4p", test::MultiPortTouchstone(4, 205),
         "The file is named as one of 4 ports (\".s4p\")" + loadable},
        {"coupler.txt", test::MultiPortTouchstone(4, 205),
         "The file holds 4 ports (32 values for each frequency, from line 3)" + loadable},
        {"splitter.net", test::MultiPortTouchstone(3, 1),
         "The file holds 3 ports (18 values for each frequency, from line 3)" + loadable},
        {"v2.s2p", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 2\n",
         "The file is Touchstone 2.0 (\"[Version] 2.0\", line 1); only Touchstone 1 files of one "
         "or two ports (.s1p, .s2p) can be loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        Tick(0, File(c.file, c.text));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, std::string(kInvalidNetwork) + " " + c.reason);
        EXPECT_FALSE(s->embedding.Port1NetworkLoaded);
        EXPECT_EQ(s->windows.EnhancePara.Check.at(1), 0);
        EXPECT_EQ(P1(0, 1), 0); // the arrays are left as they were
        EXPECT_EQ(P1(2, 1), 1);
    }
}

// Outside the file's 120 to 180 MHz, S11 is 0. Arrays 2 and 4 hold 1 and array 6 holds 0, as for a
// thru, which replaces the earlier file's 0.5 and 0.2. Inside the range S21 is 1 as well, because
// the file is a one-port.
TEST_F(NetworkLoaderTest, PointsTheFileDoesNotCoverAreAnIdealThru) {
    // An earlier two-port network on port 2 ...
    Tick(1,
         File("a.s2p", "# MHz S RI\n100 0.1 0 0.5 0 0.5 0 0.2 0\n200 0.1 0 0.5 0 0.5 0 0.2 0\n"));
    EXPECT_EQ(P2(6, 5), 0.2);
    // ... then a one-port file over 120 to 180 MHz only.
    Tick(1, File("b.s1p", "# MHz S RI\n120 0.3 0\n180 0.3 0\n"));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_NEAR(P2(0, 5), 0.3, 1e-9); // 140 MHz
    EXPECT_EQ(P2(0, 1), 0);           // 100 MHz: below the file
    EXPECT_EQ(P2(0, 11), 0);          // 200 MHz: above it
    for (int point : {1, 5, 11}) {
        EXPECT_EQ(P2(2, point), 1); // S21 of the thru, not the earlier file's 0.5
        EXPECT_EQ(P2(4, point), 1);
        EXPECT_EQ(P2(6, point), 0);
    }
}

// Point 2 at 110 MHz interpolates to 0.11. The new plan runs 150, 200, 250 and 300 MHz, and the
// 0.3 at 300 MHz lies beyond the old plan's 200 MHz, so resampling has to read the file's own rows
// rather than the old samples.
TEST_F(NetworkLoaderTest, ANewPlanResamplesTheNetwork) {
    Tick(0, File("line.s1p", "# MHz S RI\n100 0.1 0\n200 0.2 0\n300 0.3 0\n"));
    EXPECT_NEAR(P1(0, 2), 0.11, 1e-9);
    s->sweepPlan.StartFreq = 150e6;
    s->sweepPlan.StepFreq = 50e6;
    s->sweepPlan.NumPoints = 4;
    NetworksFollowPlan(*s);
    EXPECT_NEAR(P1(0, 1), 0.15, 1e-9);
    EXPECT_NEAR(P1(0, 4), 0.3, 1e-9);
    EXPECT_TRUE(s->embedding.Port1NetworkLoaded);
}

// 2 at 90° is 0+2j, and 20 dB is a magnitude of 10, which at 180° is −10. The real part comes back
// as a double and the imaginary part as a float.
TEST(NetworkConverters, MagnitudeAndDbPairs) {
    double re = 0;
    float im = 0;
    MagAngleToRI(2, 90, re, im);
    EXPECT_NEAR(re, 0, 1e-6);
    EXPECT_NEAR(im, 2, 1e-6);
    DbAngleToRI(20, 180, re, im);
    EXPECT_NEAR(re, -10, 1e-5);
    EXPECT_NEAR(im, 0, 1e-5);
}

} // namespace
} // namespace vesk
