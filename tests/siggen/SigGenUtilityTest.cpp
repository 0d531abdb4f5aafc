// The signal generator utility against the virtual instrument: every list is
// checked by decoding what reached the instrument (plan records, list
// commands, plan memory), and the plan files by their readers.

#include "siggen/SigGenUtility.h"
#include "SigGenBench.h"

#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "siggen/SigGenUtilityState.h"
#include "sim/PlanDecoder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>

namespace vesk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A big-endian field of a command.
std::int32_t Field(const std::string& cmd, std::size_t at, int len) {
    // Builds the value one byte at a time, most significant byte first. For example, bytes 0x01
    // 0x12 give 1 × 256 + 18 = 274.
    std::int32_t v = 0;
    for (int k = 0; k < len; ++k)
        v = v * 256 + static_cast<std::uint8_t>(cmd[at + std::size_t(k)]);
    return v;
}

// A list start as the instrument received it.
struct ListCommand {
    // -1 marks a list command that was never found.
    std::int32_t address = -1, entries = -1, dwellCode = -1;
};

class UtilityTest : public ::testing::Test {
protected:
    UtilityTest() {
        b.InitialiseSynthesisers();
        // Plan files and user data go to the temporary folder.
        b.session.paths.UserDataDir = dir.str();
        // Clears the start-up commands, so that each test sees only its own commands.
        b.vi.ClearLogs();
    }
    // Cmd presses the window's numbered command button, and Opt clicks a numbered option.
    void Cmd(int n) { FreqGen2_Command(b.session, w, n); }
    void Opt(int n) { FreqGen2_Option(b.session, w, n); }

    // What the instrument has executed: commands without a reply wait for
    // the clock to move on.
    std::vector<std::string> Log() {
        // Five clock units let commands that get no reply finish before the log is read.
        b.clock.Advance(5);
        b.vi.Sync();
        return b.vi.CommandLog();
    }
    std::vector<std::string> Starting(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : Log())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // The last list command of a kind ("YB", "X", "YD"): address, entries, dwell code.
    ListCommand Last(const std::string& prefix) {
        const auto cmds = Starting(prefix);
        if (cmds.empty()) return {};
        const std::string& c = cmds.back();
        // After the prefix come a 3-byte address, a 2-byte entry count and a 2-byte dwell code.
        const std::size_t at = prefix.size();
        return {Field(c, at, 3), Field(c, at + 3, 2), Field(c, at + 5, 2)};
    }
    // Whether list mode was switched off after the last command starting with prefix.
    bool StoppedAfter(const std::string& prefix) {
        const auto log = Log();
        // Each command that matches the prefix resets stopped, so only a list-off command sent
        // after the last match counts.
        bool seen = false, stopped = false;
        for (const std::string& c : log) {
            if (c.rfind(prefix, 0) == 0) seen = true, stopped = false;
            if (seen && c == CmdSweepOption(0)) stopped = true;
        }
        return stopped;
    }
    // Each one-point plan written at `address` ("B"), realised as the
    // instrument programs a point selected on its own.
    std::vector<sim::RealisedPoint> PointsWrittenAt(std::int32_t first, std::int32_t spacing) {
        std::vector<sim::RealisedPoint> out;
        for (const std::string& c : Starting("B")) {
            const std::int32_t address = Field(c, 2, 3);
            if (address < first || (address - first) % spacing != 0) continue;
            if ((address - first) / spacing != static_cast<std::int32_t>(out.size())) continue;
            // The record starts after the 5-byte command header. It is applied to a fresh register
            // state with a full load and realised as the instrument would program it.
            const sim::PlanRecord rec =
                sim::ParseRecord(reinterpret_cast<const std::uint8_t*>(c.data() + 5));
            sim::RegisterState st;
            std::vector<std::string> faults;
            sim::ApplyRecord(st, rec, sim::LoadMode::Full, faults);
            out.push_back(sim::Realise(st, rec, b.vi.Hardware(), true));
        }
        return out;
    }
    sim::RealisedPoint CWOutput() {
        b.clock.Advance(1);
        b.vi.Sync();
        const auto current = b.vi.Status().current;
        // The current point must be the CW point, otherwise the test fails and an empty point is
        // returned.
        EXPECT_TRUE(current && current->address == std::uint32_t(kCWPointAddress));
        return current ? current->point : sim::RealisedPoint{};
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    SimBench b;
    TempDir dir;
    FreqGen2State w;
};

// --- Plan files --------------------------------------------------------------------

TEST(SigGenPlanFile, HeaderAndEntriesFollowTheFileRules) {
    // Entries may be separated by a space, a comma, a comma with spaces or a tab. Lines "5" and "6
    // 1 2" give no value, so only four values remain.
    const SigGenPlan p = ParseSigGenPlan(
        "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n200\r\n[PLAN]\r\n1 1000\r\n2,1500.5\r\n"
        "3,  1700\r\n4\t1800\r\n5\r\n6 1 2\r\n\r\n",
        SigGenPlanKind::Frequency, {});
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.level, -5);
    EXPECT_EQ(p.dwellUs, 200);
    // Entries are given in MHz and stored in Hz.
    EXPECT_THAT(p.values, ElementsAre(1000e6, 1500.5e6, 1700e6, 1800e6));

    struct Case {
        const char* text;
        SigGenPlanKind kind;
        bool valid;
    };
    // Tags are read case-insensitively and may share a line, separated by commas. A plan that
    // comes before its kind tag, a kind that differs from the one asked for, two kinds, or the
    // quoted complex tag are each refused.
    const Case cases[] = {
        {"[frequencysweep],[level],3\n[plan]\n1 1\n2 2\n", SigGenPlanKind::Frequency, true},
        {"[PLAN]\n[FREQUENCYSWEEP]\n1 1\n2 2\n", SigGenPlanKind::Frequency, false},
        {"[LEVELSWEEP]\n[PLAN]\n1 1\n2 2\n", SigGenPlanKind::Frequency, false},
        {"[FREQUENCYSWEEP]\n[LEVELSWEEP]\n[PLAN]\n1 1\n2 2\n", SigGenPlanKind::Frequency, false},
        {"\"[COMPLEXSWEEP]\"\n[PLAN]\n1 10 0\n2 -5 0\n", SigGenPlanKind::Complex, false},
        {"[COMPLEXSWEEP]\n[PLAN]\n1 10 0\n2 5 0\n", SigGenPlanKind::Complex, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSigGenPlan(c.text, c.kind, {}).valid, c.valid) << c.text;

    // Entry levels are held to what the source gives at the plan's frequency.
    const auto levels = [](const char* mhz) {
        return ParseSigGenPlan(std::string("[LEVELSWEEP]\n[FREQUENCY]\n") + mhz +
                                   "\n[PLAN]\n1 8\n2 -25\n",
                               SigGenPlanKind::Level, {})
            .values;
    };
    // At 2000 MHz, 8 dBm is kept and -25 is raised to -20. At 4000 MHz, 8 is held to 6.
    EXPECT_THAT(levels("2000"), ElementsAre(8, -20));
    EXPECT_THAT(levels("4000"), ElementsAre(6, -20));
    // A complex plan's 15 us dwell is raised to 20.
    EXPECT_EQ(ParseSigGenPlan("[COMPLEXSWEEP]\n[DWELL]\n15\n[PLAN]\n", SigGenPlanKind::Complex, {})
                  .dwellUs,
              20);
    // A run of spaces counts as one separator, but a leading space gives an empty first field.
    EXPECT_THAT(SplitPlanLine("1      2"), ElementsAre("1", "2"));
    EXPECT_THAT(SplitPlanLine(" 1 2"), ElementsAre("", "1", "2"));
}

TEST_F(UtilityTest, PlanReadersRefuseWithTheirBoxesAndKeepThePlanInUse) {
    auto plan = [](int entries) {
        std::string t = "[FREQUENCYSWEEP]\n[DWELL]\n100\n[PLAN]\n";
        for (int i = 1; i <= entries; ++i)
            t += std::to_string(i) + " " + std::to_string(100 + i % 5000) + "\n";
        return t;
    };
    ASSERT_TRUE(ReadFreqPlan(b.session, w, WriteFile("good.dat", plan(3))));
    // The plan in use, which every refused file below must leave alone.
    const std::vector<double> inUse = w.state.PlanFrequencies;

    struct Case {
        std::string path;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {WriteFile("one.dat", plan(1)), {"Too few sweep points."}},
        {WriteFile("many.dat", plan(10002)), {"Error reading freq sweep plan."}},
        {dir.File("missing.dat"),
         {"Error reading freq sweep plan.\nCannot read " + ShownFileName(dir.File("missing.dat")) +
          ": File not found"}},
        {dir.str(),
         {"Error reading freq sweep plan.\nCannot read " + ShownFileName(dir.str()) +
          ": it is a folder, not a plain file"}},
        {WriteFile("level.dat", "[LEVELSWEEP]\n[PLAN]\n1 1\n2 2\n3 3\n4 4\n"), {}},
        // Entries the synthesisers cannot make: a word reads as 0 Hz.
        {WriteFile("word.dat", "[FREQUENCYSWEEP]\n[DWELL]\n100\n[PLAN]\n1 100\n\n2 abc\n3 300\n"),
         {"Error reading freq sweep plan.\nLine 7: Sweep plan refused: RF frequency 0 Hz is "
          "outside the synthesiser range (300 kHz to 10 GHz)"}},
        {WriteFile("huge.dat", "[FREQUENCYSWEEP]\n[DWELL]\n100\n[PLAN]\n1 100\n2 1e300\n"),
         {"Error reading freq sweep plan.\nLine 6: Sweep plan refused: RF frequency 1e+306 Hz "
          "is outside the synthesiser range (300 kHz to 10 GHz)"}},
        {WriteFile("low.dat", "[FREQUENCYSWEEP]\n[DWELL]\n100\n[PLAN]\n1 0.2\n2 100\n"),
         {"Error reading freq sweep plan.\nLine 5: Sweep plan refused: RF frequency 200000 Hz "
          "is outside the synthesiser range (300 kHz to 10 GHz)"}},
    };
    for (const Case& c : cases) {
        b.host.messages.clear();
        EXPECT_FALSE(ReadFreqPlan(b.session, w, c.path)) << c.path;
        EXPECT_THAT(b.host.MessageTexts(), ElementsAreArray(c.boxes)) << c.path;
        EXPECT_EQ(w.state.PlanFrequencies, inUse) << c.path; // not scribbled over
        EXPECT_EQ(w.state.PlanPoints, 3);
    }
    // As many entries as a sweep plan has points are taken.
    EXPECT_TRUE(ReadFreqPlan(b.session, w, WriteFile("full.dat", plan(10001))));
    EXPECT_EQ(w.state.PlanPoints, 10001);

    // The check box: a cancelled dialog clears it and restores its boxes.
    b.host.messages.clear();
    // No file answer is queued, so the dialog comes back empty. The box is cleared, the plan is
    // dropped and the start box is set back to 1000.000.
    FreqGen2_Check(b.session, w, 1, true);
    EXPECT_FALSE(w.Check.at(1));
    EXPECT_FALSE(w.state.FreqPlanLoaded);
    EXPECT_EQ(w.Text.at(8), "1000.000");
    EXPECT_EQ(b.host.MessageTexts().front(), "Error reading freq sweep plan.");
}

// --- CW handlers -------------------------------------------------------------------

TEST_F(UtilityTest, CWHandlersCorrectTheirEntriesAndProgramTheCWPoint) {
    struct Case {
        int command;
        const char *freq, *level;
        const char *shownFreq, *shownLevel;
        double hz;
        float dbm;
        std::vector<std::string> boxes;
    };
    // Commands 1, 7, 8 and 9 set the CW point. Command 7 holds the frequency to 8192 MHz. Commands
    // 8 and 9 move the level by the step, and 5.8 + 0.5 = 6.3 is held to 6.0 at 1 GHz.
    const Case cases[] = {
        {1, "0.1", "0", "0.30000", "0.0", 300e3, 0, {"Value < 0.3MHz not allowed"}},
        {1, "7000", "0", "6010.00000", "0.0", 6.01e9, 0, {"Value > 6.01GHz not allowed"}},
        {1, "5000", "5", "5000.00000", "3.0", 5e9, 3, {"Maximum level is +3 dBm above 4GHz"}},
        {1, "4000", "5", "4000.00000", "5.0", 4e9, 5, {}},
        {1, "1000", "9", "1000.00000", "6.0", 1e9, 6, {}},
        {7, "9000", "0", "8192.00000", "0.0", 8.192e9, 0, {"Value > 8.192GHz not allowed"}},
        {8, "1000", "5.8", "1000.00000", "6.0", 1e9, 6, {}},     // level up 0.5
        {9, "2000", "-3", "2000.00000", "-3.5", 2e9, -3.5f, {}}, // level down 0.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.freq + " MHz " + c.level);
        w.Text.at(1) = c.freq;
        w.Text.at(5) = c.level;
        b.host.messages.clear();
        // Set before each command, so that the test can check the command puts it back.
        b.session.sweepPlan.Port1Level = -12;
        Cmd(c.command);
        EXPECT_THAT(b.host.MessageTexts(), ElementsAreArray(c.boxes));
        EXPECT_EQ(w.Text.at(1), c.shownFreq);
        EXPECT_EQ(w.Text.at(5), c.shownLevel);
        EXPECT_EQ(b.session.sweepPlan.Port1Level, -12); // put back after the exchange
        // 8192 MHz is beyond what the simulator synthesises, so only the boxes are checked.
        if (c.hz > 6.2e9) continue; // beyond what the instrument's model synthesises
        const sim::RealisedPoint p = CWOutput();
        EXPECT_NEAR(p.rfHz, c.hz, 1.0);
        EXPECT_TRUE(p.outputOn && p.rfLocked && p.loLocked);
        EXPECT_NEAR(p.levelDbm, PointLevel(c.dbm, c.hz), 0.25);
    }
    // A level step above 10 dB is held to 10.
    w.Text.at(1) = "1000";
    w.Text.at(5) = "-10";
    w.Text.at(6) = "25";
    Cmd(8);
    // The step of 25 is held to 10, so -10 moves up to 0.0.
    EXPECT_EQ(w.Text.at(6), "10.0");
    EXPECT_EQ(w.Text.at(5), "0.0");
    // Frequency steps on a 10 Hz grid.
    w.Text.at(1) = "1000.00";
    w.Text.at(2) = "10.00";
    Cmd(2);
    // Command 2 steps up by the 10 MHz in the step box: 1000 + 10 = 1010.
    EXPECT_EQ(w.Text.at(1), "1010.00000");
    w.Text.at(1) = "0.31";
    b.host.messages.clear();
    // Command 3 steps down from 0.31 MHz, which lands below 0.3 MHz and brings up the box.
    Cmd(3);
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Value < 0.3MHz not allowed"));
}

TEST_F(UtilityTest, PhaseWordsFollowTheOutputDividerAndTheStepsWrapRound) {
    struct Case {
        int command;
        const char *freq, *phase, *step;
        const char* shown;
        std::int32_t word;
    };
    // 90 degrees is 4096 of the 16384 words in a turn. At 1000 MHz, 4096 / 50 = 81.92 rounds to
    // 82. At 100 MHz, 350 + 20 wraps to 10 degrees: 10 / 360 × 16384 ≈ 455.1, which rounds to 455.
    // 10 - 20 wraps to 350 degrees, giving 15929. A step of 500 is held to 180, giving 8192.
    const Case cases[] = {
        {4, "1000", "90", "10", "90.00", 82},    // 4096 / 50
        {4, "100", "90", "10", "90.00", 4096},   // undivided at 125 MHz and below
        {4, "5000", "400", "10", "360.00", 82},  // 16384 / 200
        {5, "100", "350", "20", "10.00", 455},   // up past 360
        {6, "100", "10", "20", "350.00", 15929}, // down past 0
        {5, "100", "0", "500", "180.00", 8192},  // the step held to 180
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.freq) + " " + c.phase);
        w.Text.at(1) = c.freq;
        w.Text.at(3) = c.phase;
        w.Text.at(4) = c.step;
        Cmd(c.command);
        EXPECT_EQ(w.Text.at(3), c.shown);
        const auto sent = Starting("YQ");
        ASSERT_FALSE(sent.empty());
        // The phase word is the 2 bytes after the two-letter command.
        EXPECT_EQ(Field(sent.back(), 2, 2), c.word);
    }
}

// The phase word's band division from each band's lower edge, as the
// output divider of the CW frequency F (MHz) steps: 6.25 above 125 MHz, then
// 12.5, 25, 50, 100 and 200 from 250, 500, 1000, 2000 and 4000 MHz, each edge
// in the band above it. 90 degrees is 4096 of the 16384 of a turn, divided
// and rounded half up; at 125 MHz and below it is sent whole.
TEST(SigGenPhaseWord, EachBandStartsAtItsLowerEdge) {
    struct Band {
        double from; // MHz, the band's lower edge
        double divisor;
    };
    const Band bands[] = {{250, 12.5}, {500, 25}, {1000, 50}, {2000, 100}, {4000, 200}};
    // The divisor below each edge, updated as the loop moves up.
    double below = 6.25; // the divisor of the band under the first edge
    for (const Band& b : bands) {
        SCOPED_TRACE(b.from);
        // Each edge and the point just above it use the band's own divisor, while the point just
        // below uses the band beneath.
        EXPECT_EQ(SigGenPhaseWord(90, b.from), std::int32_t(std::floor(4096 / b.divisor + 0.5)));
        EXPECT_EQ(SigGenPhaseWord(90, b.from - 0.001),
                  std::int32_t(std::floor(4096 / below + 0.5)));
        EXPECT_EQ(SigGenPhaseWord(90, b.from + 0.001),
                  std::int32_t(std::floor(4096 / b.divisor + 0.5)));
        below = b.divisor;
    }
    // Up to 125 MHz the word is sent undivided.
    EXPECT_EQ(SigGenPhaseWord(90, 125), 4096);
    EXPECT_EQ(SigGenPhaseWord(90, 125.001), 655); // 4096 / 6.25 = 655.36
    EXPECT_EQ(SigGenPhaseWord(90, 6000), 20);     // 4096 / 200 = 20.48
}

TEST_F(UtilityTest, RestoringTheCWOutputKeepsTheSourcesLevelRange) {
    struct Case {
        const char *freq, *level;
        float dbm;
    };
    // The level is held to the source's range at the frequency: 10 becomes 6 at 1000 MHz, 5
    // becomes 3 at 5000 MHz and -30 becomes -20.
    for (const Case& c : {Case{"1000", "10", 6}, Case{"5000", "5", 3}, Case{"1000", "-30", -20}}) {
        w.Text.at(1) = c.freq;
        w.Text.at(5) = c.level;
        // Command 12 stops the sweep and returns to the CW output with the held level.
        Cmd(12); // a Stop returns to the CW output
        // The level box is reformatted with one decimal.
        EXPECT_EQ(w.Text.at(5), Format(c.dbm, "#0.0"));
        EXPECT_NEAR(CWOutput().levelDbm, c.dbm, 0.25) << c.freq << " " << c.level;
    }
    EXPECT_TRUE(b.host.messages.empty()); // silently
}

// --- Modulation --------------------------------------------------------------------

TEST(SigGenAM, PeriodLevelsFollowDepthAndTheCrestAndTroughLimits) {
    struct Case {
        float carrier, depth;
        double hz;
        int point;
        double dbm;
    };
    // With 72 points per period, point 18 is the crest and point 54 the trough. At 50 percent
    // depth, 20·log10(1.5) = 3.52 and 20·log10(0.5) = -6.02. An 8 dBm carrier is lowered to 2.48
    // so the crest sits at 6. A -20 dBm carrier at 90 percent depth is raised to 0 so the trough
    // sits at -20.
    const Case cases[] = {
        {0, 50, 1e9, 0, 0.0},   {0, 50, 1e9, 18, 3.52},  {0, 50, 1e9, 54, -6.02},
        {8, 50, 1e9, 0, 2.48},  {8, 50, 1e9, 18, 6.0},   {-20, 90, 1e9, 54, -20.0},
        {-20, 90, 1e9, 0, 0.0}, {12, 50, 4e9, 18, 10.0},
    };
    for (const Case& c : cases) {
        const auto levels = AMLevels(c.hz, c.carrier, c.depth, 72);
        EXPECT_NEAR(levels[std::size_t(c.point)], c.dbm, 0.02)
            << c.carrier << " dBm " << c.depth << " % point " << c.point;
    }
}

TEST_F(UtilityTest, AMListIsOnePlanPerPointAtTheCarrier) {
    w.Text.at(1) = "1000";
    w.Text.at(24) = "3";
    Opt(11);
    // A depth of 3 percent is raised to the 5 percent minimum, with a box.
    EXPECT_EQ(w.Text.at(24), "5.0");
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Minimum modulation depth is 5%. Value reset."));
    const auto points = PointsWrittenAt(kSigGenListAddress, kSigGenListSpacing);
    ASSERT_EQ(points.size(), 72u);
    const auto expected = AMLevels(1e9, 0, 5, 72);
    // Every ninth point is checked against the levels AMLevels gives at a 1 GHz carrier with 5
    // percent depth.
    for (std::size_t i = 0; i < points.size(); i += 9) {
        EXPECT_NEAR(points[i].rfHz, 1e9, 1.0);
        EXPECT_NEAR(points[i].levelDbm, expected[i], 0.3) << i;
    }
    const ListCommand x = Last("X");
    EXPECT_EQ(x.address, kSigGenListAddress);
    EXPECT_EQ(x.entries, 72);
    // This test checks the AM list's entry count and dwell code as they are: 72 and 9.
    EXPECT_EQ(x.dwellCode, 9);
    EXPECT_EQ(w.Panel1, "Status: AM 400Hz");
    EXPECT_TRUE(w.state.ModulationOn);
    EXPECT_FALSE(w.Option.at(1)); // FM Off unselected, nothing sent for it
    // The list is still running.
    EXPECT_FALSE(StoppedAfter("X"));
}

TEST_F(UtilityTest, FMListCarriesBothSynthesisersAndTheHeldLevel) {
    w.Text.at(1) = "4500";
    w.Text.at(5) = "5";
    w.Text.at(7) = "300";
    Opt(3);
    // A deviation of 300 is held to 200.000, and the 5 dBm level is held to 3 because 4500 MHz is
    // above 4 GHz.
    EXPECT_EQ(w.Text.at(7), "200.000");
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Maximum level is +3 dBm above 4GHz"));
    const auto records = Starting("W");
    // One "W" record for each of the 36 FM points.
    ASSERT_EQ(records.size(), 36u);
    const double theta = 6.2832 / 36;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        EXPECT_EQ(Field(r, 1, 1), 30);
        // Records are written 14 address units apart.
        EXPECT_EQ(Field(r, 2, 3), kSigGenListAddress + 14 * std::int32_t(i));
        // RF word: frequency x 0.05 in the band from 4 GHz; LO one IF above.
        const double fi = std::sin(double(i) * theta) * 200e3 + 4.5e9;
        EXPECT_NEAR(Field(r, 5, 4) / 0.05, fi, 20.0) << i;
        EXPECT_NEAR(Field(r, 12, 4) / 0.05, fi + 1337500, 20.0) << i;
        // The level word is the DAC value for the held 3 dBm at each point's frequency.
        EXPECT_EQ(Field(r, 10, 2), LevelToDAC(b.session, fi, 3) & 0xFFFF) << i;
        // What the instrument holds is what was sent.
        const auto memory = b.vi.PlanBytes(std::uint32_t(Field(r, 2, 3)), 28);
        EXPECT_EQ(std::string(memory.begin(), memory.end()), r.substr(5, 28));
    }
    const ListCommand x = Last("X");
    EXPECT_EQ(x.entries, 36);
    EXPECT_EQ(x.dwellCode, 3);
    // The trigger stays at free run.
    EXPECT_EQ(b.vi.Status().triggerMode, 0);
    EXPECT_EQ(w.Panel1, "Status: FM 1kHz");
}

TEST_F(UtilityTest, StartingFMFromAMKeepsTheNewListRunning) {
    w.Text.at(1) = "1000";
    Opt(11);                         // AM 400 Hz
    Opt(2);                          // then FM 400 Hz
    // AM shows Off, but the FM list that was just started keeps running.
    EXPECT_TRUE(w.Option.at(10));    // AM shows Off ...
    EXPECT_FALSE(StoppedAfter("X")); // ... without stopping the FM list
    // FM at 400 Hz also uses 72 entries.
    EXPECT_EQ(Last("X").entries, 72);
    EXPECT_TRUE(w.state.ModulationOn);
    EXPECT_EQ(w.Panel1, "Status: FM 400Hz");
    // FM Off stops it.
    Opt(1);
    EXPECT_TRUE(StoppedAfter("X"));
    EXPECT_FALSE(w.state.ModulationOn);
    EXPECT_EQ(w.Panel1, "Status: CW");
}

// --- Frequency sweep and hop -------------------------------------------------------

TEST_F(UtilityTest, FrequencySweepListsEveryStepAndItsBandChanges) {
    struct Case {
        const char *start, *stop, *step, *dwell;
        std::int32_t points;
        const char *shownStop, *shownDwell;
    };
    // Points = round(span / step) + 1. 1000 / 3 = 333.3 gives 334 points, ending at 1999. 1000 / 6
    // = 166.7 gives 168 points, ending at 2002. A dwell of 10 is raised to 26, and 70000 is held
    // to 65500.
    const Case cases[] = {
        {"1000", "2000", "3", "100", 334, "1999.00000", "100"},
        {"1000", "2000", "6", "10", 168, "2002.00000", "26"},
        {"1500", "2500", "10", "70000", 101, "2500.00000", "65500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.stop);
        b.vi.ClearLogs();
        w.Text.at(8) = c.start;
        w.Text.at(9) = c.stop;
        w.Text.at(10) = c.step;
        w.Text.at(11) = c.dwell;
        Cmd(11);
        EXPECT_EQ(w.Text.at(9), c.shownStop);
        EXPECT_EQ(w.Text.at(11), c.shownDwell);
        const ListCommand yb = Last("YB");
        EXPECT_EQ(yb.address, kSigGenListAddress);
        EXPECT_EQ(yb.entries, c.points);
        // The dwell code is the shown dwell less 26.
        EXPECT_EQ(yb.dwellCode, std::stoi(c.shownDwell) - 26);
        // The list as the instrument holds it, one plan point after another.
        const double startHz = std::stod(c.start) * 1e6, stepHz = std::stod(c.step) * 1e6;
        for (std::int32_t i : {0, c.points / 2, c.points - 1}) {
            // List points sit 30 address units apart. The first, middle and last are decoded.
            const auto p = b.vi.DecodePoint(std::uint32_t(kSigGenListAddress + 30 * i)).point;
            EXPECT_NEAR(p.rfHz, startHz + i * stepHz, 1.0) << i;
            EXPECT_TRUE(p.outputOn);
        }
        EXPECT_EQ(w.Panel1, "Status: Freq sweep");
        EXPECT_TRUE(w.StopBold.at(12));
        EXPECT_TRUE(w.state.ListRunning);
    }
    // 1500 to 2500 MHz changes band once, at the first entry from 2 GHz.
    // Records two words apart: the first entry, then the first from 2 GHz.
    const auto bands = b.vi.PlanBytes(kBandChangeAddress, 8);
    // Two records, each one word wide: entry 0, then entry 50, where (2000 - 1500) / 10 = 50 is
    // the first entry at 2 GHz.
    EXPECT_THAT(bands, ElementsAre(0, 0, 255, 255, 0, 50, 255, 255));
}

TEST_F(UtilityTest, FrequencySweepAndHopRefuseWhatCannotRun) {
    struct Case {
        int command;
        const char *a, *b, *step, *dwell;
        const char* box;
    };
    // Commands 11 and 13 use different boxes: 8, 9 and 11 for the sweep, and 12, 13 and 14 for the
    // hop. The step box 10 is shared. 1 to 8000 MHz in steps of 0.5 MHz would need 15999 points.
    const Case cases[] = {
        {11, "1000", "1000", "1", "100", "Invalid stop frequency.Check and try again."},
        {11, "1000", "2000", "0.000005", "100",
         "Frequency step must be 10Hz or greater. Check and try again."},
        {11, "1000", "1005", "10", "100",
         "Step size too large for start/stop values given. Check and try again."},
        {11, "1", "8000", "0.5", "100",
         "Step size too small resulting in more than 10001 sweep points. Check and try again."},
        {13, "1000", "1000", "", "100", "Invalid Frequency 2 value."},
        {13, "0.2", "1000", "", "100", "Invalid Frequency 1 value."},
        {13, "1000", "1010", "", "25", "Dwell time must be between 26 and 65500 us."},
    };
    for (const Case& c : cases) {
        b.vi.ClearLogs();
        b.host.messages.clear();
        w.Text.at(c.command == 11 ? 8 : 12) = c.a;
        w.Text.at(c.command == 11 ? 9 : 13) = c.b;
        w.Text.at(10) = c.step;
        w.Text.at(c.command == 11 ? 11 : 14) = c.dwell;
        Cmd(c.command);
        EXPECT_THAT(b.host.MessageTexts(), ElementsAre(c.box));
        // A refusal sends neither the list command nor any plan points.
        EXPECT_TRUE(Starting("YB").empty());
        EXPECT_TRUE(Starting("B").empty());
    }
    // A start beyond the range is held without a box.
    w.Text.at(8) = "9000";
    w.Text.at(9) = "9500";
    b.host.messages.clear();
    Cmd(11);
    // A start of 9000 MHz is held to 8190 MHz without a box.
    EXPECT_EQ(w.Text.at(8), "8190.00000");
}

TEST_F(UtilityTest, SweepsOfMoreThanNineThousandPointsAndTheHighBandLevel) {
    w.Text.at(8) = "100";
    w.Text.at(9) = "5100";
    w.Text.at(10) = "0.5";
    w.Text.at(5) = "5";
    Cmd(11);
    // (5100 - 100) / 0.5 + 1 = 10001 entries.
    EXPECT_EQ(Last("YB").entries, 10001);
    EXPECT_EQ(w.state.PlanPoints, 10001);
    // The list ends above 4 GHz: the level is held to +3 dBm there.
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Maximum level is +3 dBm above 4GHz"));
    EXPECT_EQ(w.Text.at(5), "3.0");
    // The last point is at index 10000, which is 30 × 10000 units past the list address.
    const auto last = b.vi.DecodePoint(std::uint32_t(kSigGenListAddress + 30 * 10000)).point;
    EXPECT_NEAR(last.rfHz, 5.1e9, 1.0);
    EXPECT_NEAR(last.levelDbm, 3, 0.25);
}

TEST_F(UtilityTest, FrequencyHopFromThePlanAndBackToCW) {
    w.Text.at(12) = "1000";
    w.Text.at(13) = "2500";
    w.Text.at(14) = "300";
    w.Text.at(1) = "1200";
    w.Text.at(5) = "-4";
    // Set before the hop, so that the test can check the hop puts it back.
    b.session.sweepPlan.Port1Level = 1;
    Cmd(13);
    const ListCommand yb = Last("YB");
    EXPECT_EQ(yb.entries, 2);
    // 300 us less 26 gives 274.
    EXPECT_EQ(yb.dwellCode, 274);
    EXPECT_NEAR(b.vi.DecodePoint(kSigGenListAddress).point.rfHz, 1e9, 1.0);
    EXPECT_NEAR(b.vi.DecodePoint(kSigGenListAddress + 30).point.rfHz, 2.5e9, 1.0);
    // The hop points use the CW level box's -4 dBm, not Port1Level.
    EXPECT_NEAR(b.vi.DecodePoint(kSigGenListAddress + 30).point.levelDbm, -4, 0.25);
    EXPECT_EQ(b.session.sweepPlan.Port1Level, 1);
    EXPECT_EQ(w.Panel1, "Status: Freq hop");
    EXPECT_TRUE(w.StopBold.at(14));

    // Command 14 stops the hop, and the output returns to the CW point at 1200 MHz.
    Cmd(14);
    EXPECT_TRUE(StoppedAfter("YB"));
    EXPECT_NEAR(CWOutput().rfHz, 1.2e9, 1.0);
    EXPECT_EQ(w.Panel1, "Status: CW");
    EXPECT_FALSE(w.StopBold.at(14));
}

TEST_F(UtilityTest, FrequencySweepFromAPlanFileUsesItsLevelAndDwell) {
    const std::string path = WriteFile(
        "sweep.dat",
        "[FREQUENCYSWEEP]\n[LEVEL]\n-5\n[DWELL]\n200\n[PLAN]\n1 1000\n2 1500.5\n3 2100\n");
    b.host.fileAnswers = {path};
    FreqGen2_Check(b.session, w, 1, true);
    ASSERT_TRUE(w.state.FreqPlanLoaded);
    EXPECT_EQ(w.Text.at(8), "1000.000");
    EXPECT_EQ(w.Text.at(9), "2100.000");
    // With a plan loaded, the step box reads "-" and the start box is disabled.
    EXPECT_EQ(w.Text.at(10), "-");
    EXPECT_EQ(w.Text.at(5), "-5");
    EXPECT_EQ(w.Text.at(11), " 200");
    EXPECT_FALSE(w.TextEnabled.at(8));
    Cmd(11);
    const auto points = PointsWrittenAt(kSigGenListAddress, kSigGenListSpacing);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[1].rfHz, 1500.5e6, 1.0);
    EXPECT_NEAR(points[2].levelDbm, -5, 0.25);
    EXPECT_EQ(Last("YB").entries, 3);
    // The file's 200 us dwell less 26 gives 174. The band changes at entry 2, 2100 MHz, which is
    // the first entry at 2 GHz or above.
    EXPECT_EQ(Last("YB").dwellCode, 174);
    EXPECT_THAT(b.vi.PlanBytes(kBandChangeAddress, 8), ElementsAre(0, 0, 255, 255, 0, 2, 255, 255));

    // Clearing the box drops the plan and stops the sweep.
    FreqGen2_Check(b.session, w, 1, false);
    EXPECT_FALSE(w.state.FreqPlanLoaded);
    EXPECT_TRUE(w.TextEnabled.at(8));
    EXPECT_TRUE(StoppedAfter("YB"));
}

TEST_F(UtilityTest, FrequencyAndLevelPlansWithoutHeaderValuesKeepTheValuesHeld) {
    // Loads a file through the given check box. No box may appear.
    const auto check = [&](int box, const std::string& name, const std::string& text) {
        b.host.messages.clear();
        b.host.fileAnswers = {WriteFile(name, text)};
        FreqGen2_Check(b.session, w, box, true);
        EXPECT_THAT(b.host.MessageTexts(), IsEmpty()) << name;
    };
    // Nothing held yet: the dwell box shows 0 and the start takes the
    // shortest dwell the list has.
    check(1, "nodwell.dat", "[FREQUENCYSWEEP]\n[LEVEL]\n0\n[PLAN]\n1 1000\n2 2000\n");
    ASSERT_TRUE(w.state.FreqPlanLoaded);
    // Neither this file nor any earlier one gave a dwell, so the box shows 0. Start raises it to
    // 26, which is dwell code 0.
    EXPECT_EQ(w.Text.at(11), " 0");
    Cmd(11);
    EXPECT_EQ(w.Text.at(11), "26");
    EXPECT_EQ(Last("YB").dwellCode, 0);
    Cmd(12);

    // A later file without them keeps what an earlier one gave.
    check(1, "dwell.dat", "[FREQUENCYSWEEP]\n[LEVEL]\n-5\n[DWELL]\n200\n[PLAN]\n1 1000\n2 2000\n");
    // The bare file gives only entries, so the 200 us dwell and -5 dBm from dwell.dat stay in
    // place.
    check(1, "bare.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1 1100\n2 2100\n");
    EXPECT_TRUE(w.state.FreqPlanLoaded);
    EXPECT_EQ(w.state.PlanDwell, 200);
    EXPECT_EQ(w.state.PlanLevel, -5);
    EXPECT_EQ(w.Text.at(8), "1100.000");
    EXPECT_EQ(w.Text.at(11), " 200");

    // The level start refuses the dwell box's 0 with its own box.
    check(2, "level.dat", "[LEVELSWEEP]\n[FREQUENCY]\n1500\n[PLAN]\n1 0\n2 -5\n");
    ASSERT_TRUE(w.state.LevelPlanLoaded);
    EXPECT_EQ(w.Text.at(23), " 0");
    // Unlike the frequency start, the level start refuses a dwell of 0 instead of raising it.
    Cmd(19);
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Dwell time must be between 26 and 65500 us."));
    EXPECT_TRUE(Starting("X").empty());
    w.Text.at(23) = "60";
    Cmd(19);
    // 60 less 26 gives 34.
    EXPECT_EQ(Last("X").dwellCode, 34);

    // The library's sweep on such a plan sends the shortest dwell, not a
    // negative one.
    FreqGen2State fresh;
    b.host.fileAnswers = {WriteFile("nodwell.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1 1000\n2 2000\n")};
    EXPECT_EQ(GoSigGenFreqSweep(b.session, fresh, "ON"), "OK");
    EXPECT_EQ(fresh.Text.at(11), "26");
    EXPECT_EQ(Last("YB").dwellCode, 0);
}

// --- Level, phase and complex lists ------------------------------------------------

TEST_F(UtilityTest, LevelSweepStepsThroughItsLevels) {
    struct Case {
        const char *start, *stop, *step;
        std::vector<float> levels;
        const char* box;
    };
    // The stop of 9 is held to +6 dBm at 1000 MHz. A stop of 0.04 counts as equal to a start of 0.
    // A stop of -0.3 with a step of 1 leaves too few points.
    const Case cases[] = {
        {"0", "-10", "1", {0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10}, nullptr},
        {"0", "-10", "3", {0, -3, -6, -9}, nullptr},
        {"0", "9", "1", {0, 1, 2, 3, 4, 5, 6}, nullptr}, // the stop held to +6 dBm
        {"0", "0.04", "1", {}, "Stop and start levels cannot be the same."},
        {"0", "-0.3", "1", {}, "Too few sweep points. Check values."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.stop + " by " + c.step);
        b.vi.ClearLogs();
        b.host.messages.clear();
        w.Text.at(1) = "1000";
        w.Text.at(20) = c.start;
        w.Text.at(21) = c.stop;
        w.Text.at(22) = c.step;
        w.Text.at(23) = "500";
        Cmd(19);
        const auto points = PointsWrittenAt(kSigGenListAddress, kSigGenListSpacing);
        // Refused cases write no points either: their list of expected levels is empty.
        ASSERT_EQ(points.size(), c.levels.size());
        if (c.box) {
            EXPECT_THAT(b.host.MessageTexts(), ElementsAre(c.box));
            EXPECT_TRUE(Starting("X").empty());
            continue;
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].rfHz, 1e9, 1.0);
            EXPECT_NEAR(points[i].levelDbm, c.levels[i], 0.25) << i;
        }
        // The last "YA" sets sweep option 15 for the level list.
        EXPECT_EQ(Starting("YA").back(), CmdSweepOption(15));
        const ListCommand x = Last("X");
        EXPECT_EQ(x.entries, std::int32_t(c.levels.size()));
        // 500 us less 26 gives 474.
        EXPECT_EQ(x.dwellCode, 474);
        EXPECT_EQ(w.Panel1, "Status: Level sweep");
    }
}

TEST_F(UtilityTest, LevelHopHoldsItsLevelsAndPutsPort1LevelBack) {
    w.Text.at(1) = "5000";
    w.Text.at(17) = "5";
    w.Text.at(18) = "5";
    w.Text.at(19) = "100";
    b.session.sweepPlan.Port1Level = -7;
    Cmd(17);
    // At 5000 MHz both hop levels are held to +3 dBm, with one box for each.
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Maximum level is +3 dBm above 4GHz",
                                                   "Maximum level is +3 dBm above 4GHz"));
    EXPECT_EQ(w.Text.at(17), "3.0");
    EXPECT_EQ(w.Text.at(18), "3.0");
    const auto points = PointsWrittenAt(kSigGenListAddress, kSigGenListSpacing);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[1].levelDbm, 3, 0.25);
    EXPECT_EQ(Last("X").entries, 2);
    // The hop puts back the Port1Level it found.
    EXPECT_EQ(b.session.sweepPlan.Port1Level, -7);
    EXPECT_TRUE(w.StopBold.at(18));

    b.host.messages.clear();
    w.Text.at(1) = "9000";
    Cmd(17);
    // 9000 MHz is refused as a set frequency.
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Invalid set frequency value."));
}

TEST_F(UtilityTest, PhaseHopSendsBothWordsAndItsDwell) {
    struct Case {
        const char *phase, *step, *dwell;
        const char *shownStep, *shownDwell;
        std::int32_t w1, w2, dwellCode;
    };
    // Word 1 is the phase and word 2 the step. A step of 0 is raised to 0.10: 0.1 / 360 × 16384 ≈
    // 4.55, which rounds to 5. A phase of 400 is held to 360, giving 16384, and a step of 400 is
    // held to 350, giving 15929. The dwell is held between 25 and 65000, and the code is the dwell
    // less 7.
    const Case cases[] = {
        {"90", "0", "100", "0.10", "100", 4096, 5, 93},
        {"0", "45", "70000", "45.00", "65000", 0, 2048, 64993},
        {"400", "400", "5", "350.00", "25", 16384, 15929, 18},
    };
    for (const Case& c : cases) {
        w.Text.at(3) = c.phase;
        w.Text.at(15) = c.step;
        w.Text.at(16) = c.dwell;
        Cmd(15);
        EXPECT_EQ(w.Text.at(15), c.shownStep);
        EXPECT_EQ(w.Text.at(16), c.shownDwell);
        const std::string yr = Starting("YR").back();
        EXPECT_EQ(Field(yr, 2, 2), c.w1);
        EXPECT_EQ(Field(yr, 4, 2), c.w2);
        EXPECT_EQ(Field(yr, 6, 2), c.dwellCode);
        EXPECT_EQ(w.Panel1, "Status: Phase hop");
    }
    // Command 16 stops the hop, and the last command sent is the ready command.
    Cmd(16);
    EXPECT_EQ(Log().back(), CmdReady());
    EXPECT_EQ(w.Panel1, "Status: CW");
}

TEST_F(UtilityTest, ComplexSweepWritesPhaseAndLevelRecords) {
    // Without a loaded plan, Start only brings up a box and nothing is sent.
    Cmd(21);
    EXPECT_THAT(b.host.MessageTexts(),
                ElementsAre("Please load plan by clicking on 'Get plan from file'"));
    EXPECT_TRUE(Log().empty());

    b.host.fileAnswers = {WriteFile("cplx.dat", "[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[DWELL]\n"
                                                "50\n[PLAN]\n1 90 0\n2 180 -10\n3 0 -25\n")};
    FreqGen2_Check(b.session, w, 3, true);
    ASSERT_TRUE(w.state.ComplexPlanLoaded);
    Cmd(21);
    EXPECT_EQ(w.Text.at(1), "1000.0000");
    EXPECT_NEAR(CWOutput().rfHz, 1e9, 1.0);
    // -25 dBm is raised to -20.
    const float levels[] = {0, -10, -20};
    // At 1000 MHz the divisor is 50: 90 degrees gives 4096 / 50 = 81.92, rounded to 82, and 180
    // degrees gives 8192 / 50 = 163.84, rounded to 164.
    const std::int32_t words[] = {82, 164, 0};
    for (int i = 0; i < 3; ++i) {
        // Each record is 4 bytes: a 2-byte phase word, then the 2-byte level DAC value.
        const auto rec = b.vi.PlanBytes(std::uint32_t(kSigGenListAddress + 4 * i), 4);
        EXPECT_EQ(rec[0] * 256 + rec[1], words[i]) << i;
        EXPECT_EQ(rec[2] * 256 + rec[3], LevelToDAC(b.session, 1e9, levels[i]) & 0xFFFF) << i;
    }
    const ListCommand yd = Last("YD");
    EXPECT_EQ(yd.address, kSigGenListAddress);
    EXPECT_EQ(yd.entries, 3);
    // 50 us less 15 gives 35.
    EXPECT_EQ(yd.dwellCode, 35);
    EXPECT_EQ(w.Panel1, "Status: CPLX");
    // Command 22 stops the list and turns Timer1 back on.
    Cmd(22);
    EXPECT_TRUE(StoppedAfter("YD"));
    EXPECT_TRUE(b.host.TimerEnabled(TimerId::Timer1));
}

TEST_F(UtilityTest, ComplexPlansTheInstrumentCannotRunAreRefusedAndStartSendsNothing) {
    struct Case {
        const char* what;
        const char* text;
        const char* box;
    };
    // Before any file set them the frequency and dwell held are 0: a file
    // must give its own.
    const Case cases[] = {
        {"no dwell", "[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n1 90 0\n2 180 -10\n",
         "Error reading complex sweep plan.\nNo [DWELL] value before [PLAN]."},
        {"no frequency", "[COMPLEXSWEEP]\n[DWELL]\n50\n[PLAN]\n1 90 0\n2 180 -10\n",
         "Error reading complex sweep plan.\nNo [FREQUENCY] value before [PLAN]."},
        {"dwell after the plan",
         "[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n1 90 0\n[DWELL]\n50\n2 1 0\n",
         "Error reading complex sweep plan.\nNo [DWELL] value before [PLAN]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.host.messages.clear();
        b.host.fileAnswers = {WriteFile("cplx.dat", c.text)};
        FreqGen2_Check(b.session, w, 3, true);
        EXPECT_FALSE(w.state.ComplexPlanLoaded);
        EXPECT_FALSE(w.Check.at(3));
        EXPECT_THAT(b.host.MessageTexts(), ElementsAre(c.box));
        b.host.messages.clear();
        Cmd(21);
        EXPECT_THAT(b.host.MessageTexts(),
                    ElementsAre("Please load plan by clicking on 'Get plan from file'"));
        EXPECT_TRUE(Log().empty());
    }

    // A plan held at a frequency no synthesiser makes never reaches the
    // instrument, nor does its list command.
    w.state.ComplexPlanLoaded = true;
    w.state.ComplexPhases = {90, 180};
    w.state.ComplexLevels = {0, -10};
    w.state.ComplexPlanPoints = 2;
    w.state.ComplexPlanDwell = 50;
    w.state.ComplexPlanFrequency = 0;
    b.host.messages.clear();
    Cmd(21);
    EXPECT_THAT(b.host.MessageTexts(),
                ElementsAre("Sweep plan refused: RF frequency 0 Hz is outside the synthesiser "
                            "range (300 kHz to 10 GHz)"));
    EXPECT_TRUE(Log().empty());
    // The status stays CW because nothing started.
    EXPECT_EQ(w.Panel1, "Status: CW");
}

// Once a file set them, a complex plan without its own frequency or dwell
// runs at those the earlier file left.
TEST_F(UtilityTest, AComplexPlanWithoutItsOwnHeaderTakesTheValuesAnEarlierFileSet) {
    struct Case {
        const char* what;
        const char* text;
        const char* shownMHz;
        std::int32_t dwellCode; // the dwell less 15 us
    };
    const Case cases[] = {
        {"no dwell", "[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n1 90 0\n2 180 -10\n", "1000.0000",
         80 - 15},
        {"no frequency", "[COMPLEXSWEEP]\n[DWELL]\n50\n[PLAN]\n1 90 0\n2 180 -10\n", "2000.0000",
         50 - 15},
        {"neither", "[COMPLEXSWEEP]\n[PLAN]\n1 90 0\n2 180 -10\n", "2000.0000", 80 - 15},
        {"dwell after the plan",
         "[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n1 90 0\n[DWELL]\n50\n2 1 0\n", "1000.0000",
         80 - 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case first loads a whole file at 2000 MHz with an 80 us dwell, then clears it, so
        // that these become the values the next file falls back on.
        b.host.fileAnswers = {WriteFile("whole.dat", "[COMPLEXSWEEP]\n[FREQUENCY]\n2000\n[DWELL]\n"
                                                     "80\n[PLAN]\n1 10 0\n2 20 0\n")};
        FreqGen2_Check(b.session, w, 3, true);
        ASSERT_TRUE(w.state.ComplexPlanLoaded);
        FreqGen2_Check(b.session, w, 3, false);
        b.host.messages.clear();
        b.host.fileAnswers = {WriteFile("cplx.dat", c.text)};
        FreqGen2_Check(b.session, w, 3, true);
        EXPECT_TRUE(w.state.ComplexPlanLoaded);
        EXPECT_TRUE(w.Check.at(3));
        EXPECT_TRUE(b.host.MessageTexts().empty());
        EXPECT_EQ(w.state.ComplexPlanPoints, 2);
        Cmd(21);
        EXPECT_EQ(w.Text.at(1), c.shownMHz);
        const ListCommand yd = Last("YD");
        EXPECT_EQ(yd.entries, 2);
        EXPECT_EQ(yd.dwellCode, c.dwellCode);
        EXPECT_EQ(w.Panel1, "Status: CPLX");
        Cmd(22);
    }
}

TEST_F(UtilityTest, AFrequencySweepWithAnEntryTheSynthesisersCannotMakeSendsNothing) {
    // Sets the plan directly with an entry of 0 Hz.
    w.state.FreqPlanLoaded = w.Check.at(1) = true;
    w.state.PlanFrequencies = {100e6, 0, 300e6};
    w.state.PlanPoints = 3;
    Cmd(11);
    EXPECT_THAT(b.host.MessageTexts(),
                ElementsAre("Sweep plan refused: RF frequency 0 Hz is outside the synthesiser "
                            "range (300 kHz to 10 GHz)"));
    // The entry is refused before any point record, FM record or list command is sent.
    EXPECT_TRUE(Starting("B").empty());
    EXPECT_TRUE(Starting("W").empty());
    EXPECT_TRUE(Starting("YB").empty());
    EXPECT_FALSE(w.state.ListRunning);
}

// --- Triggers and close ------------------------------------------------------------

TEST_F(UtilityTest, TriggerOptionsMirrorEachOtherAndSetTheInstrument) {
    Opt(5);
    // Options 5 and 8 mirror each other, as do 6 and 9, and 4 and 7. Trigger modes 1, 2 and 0
    // follow them.
    EXPECT_TRUE(w.Option.at(5) && w.Option.at(8));
    EXPECT_EQ(w.Panel2, "Trig: Ext +edge");
    EXPECT_EQ(b.vi.Status().triggerMode, 1);
    EXPECT_EQ(Starting("YT").size(), 2u); // once per frame
    Opt(9);
    EXPECT_TRUE(w.Option.at(6) && w.Option.at(9));
    EXPECT_EQ(w.Panel2, "Trig: Ext -edge");
    EXPECT_EQ(b.vi.Status().triggerMode, 2);
    Opt(4);
    EXPECT_TRUE(w.Option.at(4) && w.Option.at(7));
    EXPECT_EQ(w.Panel2, "Trig: Free run");
    EXPECT_EQ(b.vi.Status().triggerMode, 0);
}

TEST_F(UtilityTest, CloseAfterAListReprogramsTheMainPlan) {
    ASSERT_TRUE(b.LoadPlan(10e6, 10e6, 201));
    const auto before = b.vi.PlanFrequencies();
    FreqGen2_Load(b.session, w);
    w.Text.at(8) = "1000";
    w.Text.at(9) = "1100";
    w.Text.at(10) = "1";
    Cmd(11);
    // The list is written over the main plan's points.
    EXPECT_NE(b.vi.PlanFrequencies(), before); // the list lies over the plan
    // Marked visible, so that hiding the window on close can be seen.
    b.host.visible.insert(kFreqGen2);
    // Command 10 is Close. It reloads the main plan, so the frequencies match the ones taken
    // before.
    Cmd(10);
    EXPECT_TRUE(b.session.sweepPlan.SweepLoaded);
    EXPECT_EQ(b.vi.PlanFrequencies(), before);
    EXPECT_FALSE(b.session.sweepControl.SigGenActive);
    EXPECT_FALSE(w.state.ListRunning);
    EXPECT_FALSE(b.host.WindowVisible(kFreqGen2));
    EXPECT_TRUE(b.host.TimerEnabled(TimerId::Timer1));
    EXPECT_THAT(b.vi.Anomalies(), IsEmpty());
}

// --- The automation library's operations -------------------------------------------

TEST_F(UtilityTest, TheLibrarysOperationsAnswerAsTheyShould) {
    b.session.usbLink.flavour = LinkFlavour::Server;
    b.session.usbLink.UsbOpen = true;
    b.session.sweepPlan.Port1Level = -3;
    auto& s = b.session;
    // This call returns an empty string but still sends a 2-entry hop.
    EXPECT_EQ(GoSigGenFHop(s, w, 1000, 1010, 0, 100, "on"), "");
    EXPECT_EQ(Last("YB").entries, 2);
    EXPECT_NEAR(b.vi.DecodePoint(kSigGenListAddress + 30).point.rfHz, 1010e6, 1.0);
    EXPECT_EQ(GoSigGenFHop(s, w, 1000, 1000, 0, 100, "ON"), "Error. Invalid frequency value.");
    EXPECT_EQ(GoSigGenFHop(s, w, 1000, 1010, 7, 100, "ON"), "Error. Invalid Level value.");
    // At 5000 MHz, 5 dBm is refused rather than held, and a refused call leaves Port1Level alone.
    EXPECT_EQ(GoSigGenFHop(s, w, 1000, 5000, 5, 100, "ON"), "Error. Invalid Level value.");
    EXPECT_EQ(s.sweepPlan.Port1Level, -3);
    EXPECT_EQ(GoSigGenPhHop(s, w, 45, 45, 100, "ON"), "Error. Phase values cannot be the same.");
    EXPECT_EQ(GoSigGenPhHop(s, w, 400, 10, 100, "ON"), "Error. Incorret phasae value.");
    EXPECT_EQ(GoSigGenPhHop(s, w, 10, 45, 70000, "ON"), "Error. Incorrect Dwell time.");
    EXPECT_EQ(GoSigGenPhHop(s, w, 10, 45, 100, "On"), "OK");
    // The second phase, 45 degrees, gives word 2048.
    EXPECT_EQ(Field(Starting("YR").back(), 4, 2), 2048);
    EXPECT_EQ(GoSigGenLevelHop(s, w, 7000, 0, -10, 100, "ON"), "Error. Invalid frequency value.");
    b.host.messages.clear();
    // A dwell of 20 brings up a box, but the call still returns "OK".
    EXPECT_EQ(GoSigGenLevelHop(s, w, 1000, 0, -10, 20, "ON"), "OK");
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Dwell time must be between 26 and 65500 us."));
    b.host.messages.clear();
    // At 3500 MHz, 9 dBm is held to 6.0 with a box.
    EXPECT_EQ(GoSigGenLevelHop(s, w, 3500, 0, 9, 100, "on"), "OK");
    EXPECT_THAT(b.host.MessageTexts(), ElementsAre("Maximum level is +6 dBm above 3GHz"));
    EXPECT_EQ(w.Text.at(18), "6.0");
    // Lower-case "on" stops the sweep, so the last command sent is the ready command.
    EXPECT_EQ(GoSigGenFreqSweep(s, w, "on"), "OK"); // lower case stops
    EXPECT_EQ(Log().back(), CmdReady());
    EXPECT_EQ(GoSigGenLevSweep(s, w, "ON"), "Error. Incorrect freq value.");
    EXPECT_EQ(GoSigGenCplxSweep(s, w, "ON"), "Error. No plan.");
    EXPECT_EQ(GoSigGenLevSweep(s, w, "off"), "True");

    // A level plan read by the library's own reader runs.
    ASSERT_TRUE(ReadLevelPlanFile(
        s, w,
        WriteFile("lev.dat", "[LEVELSWEEP]\n[FREQUENCY]\n7000\n[DWELL]\n40\n[PLAN]\n1 0\n2 -6\n")));
    // The library reader holds 7000 MHz to 6080 MHz, and its 40 us dwell gives code 14, that is 40
    // less 26.
    EXPECT_EQ(w.state.LevelPlanFrequency, 6080e6); // held to the library's range
    EXPECT_EQ(GoSigGenLevSweep(s, w, "on"), "True");
    EXPECT_EQ(Last("X").entries, 2);
    EXPECT_EQ(Last("X").dwellCode, 14);

    // ReadFreqPlan2 takes "[FREQUENCY]" as its tag and refuses entries out of range.
    EXPECT_TRUE(ReadFreqPlan2(s, w, WriteFile("f2.dat", "[FREQUENCY]\n[PLAN]\n1 100\n2 200\n")));
    EXPECT_EQ(w.state.PlanPoints, 2);
    EXPECT_FALSE(ReadFreqPlan2(s, w, WriteFile("f3.dat", "[FREQUENCY]\n[PLAN]\n1 100\n2 7000\n")));
    EXPECT_FALSE(ReadFreqPlan2(s, w, dir.File("none.dat")));
    // Neither refused read changed the plan that the first file set.
    EXPECT_EQ(w.state.PlanFrequencies, (std::vector<double>{100e6, 200e6}));
}

} // namespace
} // namespace vesk::test
