#include "FilesTestSupport.h"

#include "files/MeasFileWriter.h"
#include "files/TouchstoneReader.h"

#include "core/Complex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk::test {
namespace {

const std::string kInvalid = "Invalid data. Check data is in Touchstone format.";

class TouchstoneReaderTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        ShowParams("S11", "S21", "S12", "S22");
    }

    void ShowParams(const char* p1, const char* p2, const char* p3, const char* p4) {
        s->display.DisplayLayout = "all";
        const char* params[] = {p1, p2, p3, p4};
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Parameter = params[c - 1];
    }

    bool Load(const std::string& text) { return LoadTouchstoneFile(*s, WriteFile("in.s2p", text)); }

    double MemRe(int c, int k) const { return s->traces.MemoryData(c, k, 1); }
    double MemIm(int c, int k) const { return s->traces.MemoryData(c, k, 2); }
};

TEST_F(TouchstoneReaderTest, ReadsBackWhatTheWriterWrote) {
    SetPlan(100e6, 50e6, 21);
    MeasuredSParams& m = s->measured;
    std::vector<std::array<double, 8>> truth;
    for (int i = 0; i < 21; ++i) {
        const double t = i / 20.0;
        truth.push_back({0.5 - 0.3 * t, 0.2 * t - 0.1, 0.9 * std::cos(3 * t),
                         -0.9 * std::sin(3 * t), 0.01 + 0.002 * i, -0.003, -0.2, 0.4 * t});
        PlanArray<double>* arrays[] = {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
                                       &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im};
        for (int a = 0; a < 8; ++a)
            (*arrays[a])[i] = truth[i][a];
    }
    host.fileAnswers.push_back(PathOf("round.s2p"));
    WriteMeasFile(*s, {"d", "t"});
    m = MeasuredSParams{};

    ASSERT_TRUE(LoadTouchstoneFile(*s, PathOf("round.s2p")));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(s->traces.MemoryStored);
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

TEST_F(TouchstoneReaderTest, AcceptsUnitsFormatsCommentsAndTabs) {
    struct Case {
        std::string name, text;
        double re, im; // expected S11 at the plan's first point (1 MHz)
    };
    const std::vector<Case> cases = {
        {"GHz RI", "! made by hand\r\n# GHZ S RI R 50\r\n0.001 0.3 -0.4 \r\n0.002  0  0\r\n", 0.3,
         -0.4},
        {"MHz MA lower case", "# mhz s ma r 50\n1  0.5  180\n2  0.5  180\n", -0.5, 0},
        {"kHz DB", "# KHz S DB R 50\n!\n1000  0  90\n\n2000  0  90\n", 0, 1},
        {"Hz MA", "# HZ S MA R 50\n1E6  2  -90\n2000000  2  -90\n", 0, -2},
        {"tabs and comments", "!a\n!b\n# MHZ S RI R 50\n! between\n1\t0.1\t0.2\n2\t0.1\t0.2\n", 0.1,
         0.2},
        {"quoted header item", "\"a, #quoted\"\n# MHZ S RI R 50\n1  0.7  0\n2  0.7  0\n", 0.7, 0},
        {"unit missing", "# S MA R 50\n1000000  0.6  0.8\n2000000  0.6  0.8\n", 0.6, 0.8},
    };
    SetPlan(1e6, 1e6, 2);
    ShowParams("S11", "S11", "S11", "S11");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->traces.MemoryData(1, 1, 1) = 99;
        ASSERT_TRUE(Load(c.text)) << host.MessageTexts().back();
        EXPECT_NEAR(MemRe(1, 1), c.re, 1e-6);
        EXPECT_NEAR(MemIm(1, 1), c.im, 1e-6);
    }
}

TEST_F(TouchstoneReaderTest, OptionLineFields) {
    struct Case {
        std::string line;
        double scale;
        std::string format;
        double impedance;
    };
    for (const Case& c : std::vector<Case>{{"# GHz S RI R 75", 1e9, "RI", 75},
                                           {"#   kHz   S   DB   R   50", 1e3, "DB", 50},
                                           {"# MHZ S MA", 1e6, "MA", 0},
                                           {"# S MA R 50", 1, "", 0},
                                           {"# Hz S RI R 50 extra", 1, "RI", 50}}) {
        SCOPED_TRACE(c.line);
        const TouchstoneOptions o = ParseOptionLine(c.line);
        EXPECT_EQ(o.scale, c.scale);
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(o.impedance, c.impedance);
    }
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
    DBtoRI(-6, 45, re, im);
    EXPECT_NEAR(re, 0.3544, 1e-4);
    EXPECT_NEAR(im, 0.3544, 1e-4);
}

TEST_F(TouchstoneReaderTest, InterpolatesOntoThePlanAndExtrapolatesAtTheEnds) {
    // Straight lines: the natural spline reproduces them exactly, between the
    // file's points and beyond its range alike.
    std::string text = "# MHZ S RI R 50\n";
    for (int f = 10; f <= 50; f += 10)
        text += std::to_string(f) + "  " + std::to_string(0.01 * f) + "  " +
                std::to_string(1 - 0.02 * f) + "\n";
    SetPlan(5e6, 5e6, 12); // 5 to 60 MHz
    s->files.LoadMeas.DestinationOption = 2;
    ShowParams("S11", "S21", "S12", "S22");
    ASSERT_TRUE(Load(text));
    for (int k = 1; k <= 12; ++k) {
        const double f = 5.0 * k;
        EXPECT_NEAR(s->measured.CorrS11Re[k - 1], 0.01 * f, 1e-5) << f;
        EXPECT_NEAR(s->measured.CorrS11Im[k - 1], 1 - 0.02 * f, 1e-5) << f;
    }
    // The live trace is loaded; memories stay as they were.
    EXPECT_FALSE(s->display.Channel[1].MemValid);
    EXPECT_FALSE(s->traces.MemoryStored);
}

TEST_F(TouchstoneReaderTest, RenormalisesOnlyImpedancesFrom10To200Ohm) {
    SetPlan(1e6, 1e6, 2);
    ShowParams("S11", "S21", "S12", "S22");
    struct Case {
        std::string r;
        double s11;
    };
    // A matched 75 ohm load reflects 0.2 in a 50 ohm system.
    for (const Case& c :
         std::vector<Case>{{"R 75", 0.2}, {"R 50", 0}, {"R 5", 0}, {"R 300", 0}, {"", 0}}) {
        SCOPED_TRACE(c.r);
        ASSERT_TRUE(Load("# MHZ S RI " + c.r + "\n1  0  0\n2  0  0\n"));
        EXPECT_NEAR(MemRe(1, 1), c.s11, 1e-5);
        EXPECT_NEAR(MemIm(1, 1), 0, 1e-6);
    }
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
    // Layout "one" with channel 1 showing S21 and an S11-only file: nothing, silently.
    ShowParams("S21", "S11", "S11", "S11");
    s->display.DisplayLayout = "one";
    ASSERT_TRUE(Load(s11Only));
    EXPECT_TRUE(host.messages.empty());
    for (int c = 1; c <= 4; ++c)
        EXPECT_FALSE(s->display.Channel[c].MemValid) << c;
    EXPECT_FALSE(s->traces.MemoryStored);

    s->display.DisplayLayout = "three-four";
    ASSERT_TRUE(Load(s11Only));
    EXPECT_FALSE(s->display.Channel[2].MemValid);
    EXPECT_TRUE(s->display.Channel[3].MemValid);
    EXPECT_TRUE(s->display.Channel[4].MemValid);
    EXPECT_NEAR(MemRe(4, 2), 0.1, 1e-6);
}

TEST_F(TouchstoneReaderTest, StopsAtAFallingFrequency) {
    SetPlan(1e6, 1e6, 2);
    // A noise-parameter block after the S-parameters: five values a row.
    ASSERT_TRUE(Load("# MHZ S RI R 50\n1  0.1 0\n2  0.3 0\n1  2 0.5 40 0.3\n"));
    EXPECT_NEAR(MemRe(1, 2), 0.3, 1e-6);
    // Equal frequencies are accepted.
    const TouchstoneRead r =
        ReadTouchstoneText("# MHZ S RI\n1 0 0 0 0\n1 0 0 0 0\n0.5 1 1\n", s->files.LoadMeas);
    EXPECT_EQ(r.last, 1);
    EXPECT_EQ(r.n, 4);
}

TEST_F(TouchstoneReaderTest, RowLimitIs1001) {
    SetPlan(1e6, 1e6, 2);
    auto rows = [](int count) {
        std::string text = "# HZ S RI R 50\n";
        for (int i = 0; i < count; ++i)
            text += std::to_string(i + 1) + "  0.5  0\n";
        return text;
    };
    ASSERT_TRUE(Load(rows(1000) + "1  0  0\n"));
    EXPECT_TRUE(Load(rows(1001)));
    EXPECT_FALSE(Load(rows(1001) + "1  0  0\n")); // the falling row is the 1002nd
    EXPECT_FALSE(Load(rows(1002)));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, kInvalid + "Subscript out of range");
}

TEST_F(TouchstoneReaderTest, DamagedFilesAreReportedAndLoadNothing) {
    SetPlan(1e6, 1e6, 2);
    struct Case {
        std::string name, text, description;
    };
    const std::vector<Case> cases = {
        {"no option line", "! only a comment\n1 0.5 0\n", "Input past end of file"},
        {"empty file", "", "Input past end of file"},
        {"no blank after the unit", "!x\n#MHZ\n1  0.5  0\n", "Invalid procedure call or argument"},
        {"three single-blank pieces", "# MHZ S RI R 50\n1 0.5 0\n2 0.5 0\n",
         "Unsupported number of values in a data row"},
        {"odd value count", "# MHZ S RI R 50\n1  0.5  0  0.1\n",
         "Unsupported number of values in a data row"},
        {"no data rows", "# MHZ S RI R 50\n! nothing\n",
         "Unsupported number of values in a data row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        EXPECT_FALSE(Load(c.text));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, kInvalid + c.description);
        EXPECT_EQ(host.messages[0].caption, "Load Data");
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
        // Nothing reaches a channel, not even one showing S11.
        EXPECT_FALSE(s->display.Channel[1].MemValid);
        EXPECT_FALSE(s->traces.MemoryStored);
    }
    host.messages.clear();
    EXPECT_FALSE(LoadTouchstoneFile(*s, PathOf("missing.s2p")));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kInvalid + "File not found");
}

TEST_F(TouchstoneReaderTest, ASingleRowHoldsItsValueAcrossThePlan) {
    SetPlan(1e6, 1e6, 3);
    ASSERT_TRUE(Load("# MHZ S RI R 50\n5  0.25  -0.5\n"));
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(MemRe(1, k), 0.25, 1e-7);
        EXPECT_NEAR(MemIm(1, k), -0.5, 1e-7);
    }
}

TEST_F(TouchstoneReaderTest, DialogAndClose) {
    ReadTouchstoneFile(*s); // cancelled: nothing happens
    EXPECT_TRUE(host.messages.empty());
    SetPlan(1e6, 1e6, 2);
    host.fileAnswers.push_back(WriteFile("d.s1p", "# MHZ S RI R 50\n1  0.5 0\n2  0.5 0\n"));
    ReadTouchstoneFile(*s);
    EXPECT_TRUE(s->display.Channel[1].MemValid);

    host.ShowWindow("LoadMeas");
    LoadMeasClose_Click(*s);
    EXPECT_FALSE(host.WindowVisible("LoadMeas"));
}

} // namespace
} // namespace vesk::test
