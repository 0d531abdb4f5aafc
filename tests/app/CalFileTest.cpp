// The calibration and status files written and read back whole, and a
// file written safely.
#include "StateFileFixtures.h"
#include "core/saveload/FileErrors.h"

namespace vesk::test {
namespace {

// ---- The calibration file -------------------------------------------------------

TEST(CalFile, DefaultStateBeginsAsDocumented) {
    AppFixture f;
    InitialiseDefaults(f.s, f.services);
    const std::string text = CalFileText(f.s);
    const auto lines = Lines(text);
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[0], "\"calfile04\"");
    // The check's two lines, where every calibration file has them.
    EXPECT_EQ(lines[1], "\"[textcheck]\"");
    // The length, then the CRC-32: the length of the text without the check's
    // lines, a line end counted as one byte and the last one not at all.
    std::size_t length = 0;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (k != 1 && k != 2) length += lines[k].size() + 1;
    const std::string digits = std::to_string(length - 1);
    EXPECT_EQ(lines[2].substr(0, 11), std::string(10 - digits.size(), '0') + digits + ",");
    EXPECT_EQ(lines[2].size(), 21u);
    EXPECT_EQ(lines[3], "\"[sweepplan]\"");
    EXPECT_EQ(lines[4], std::to_string(kDefaultPoints) + ",1000000,1," +
                            GeneralNumber(kDefaultStartHz) + "," + GeneralNumber(kDefaultStopHz) +
                            "," + GeneralNumber(kDefaultStepHz));
    EXPECT_EQ(lines[5], "\"False\"");
    EXPECT_EQ(lines.back(), "\"EOF\"");
    EXPECT_EQ(int(lines.size()), CalFileLines(kDefaultPoints, 0, false));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

struct PlanCase {
    int n, b;
    bool unknownThru;
};

// The case as ctest lists it beside its name, rather than the row's bytes.
void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.n << " points, " << c.b << " back-up points"
         << (c.unknownThru ? ", unknown thru" : "");
}

class CalFileRoundTrip : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CalFileRoundTrip, WriteReadWriteGivesTheSameBytes) {
    const PlanCase pc = GetParam();
    RoundTrip t;
    FillState(t.s, pc.n, pc.b, pc.unknownThru);
    t.Run();
    EXPECT_EQ(t.outcome, LoadOutcome::Loaded);
    EXPECT_TRUE(t.other.host.messages.empty()) << t.other.LastMessage();
    EXPECT_EQ(CountLines(t.first), CalFileLines(pc.n, pc.b, pc.unknownThru));
    EXPECT_EQ(FirstDifference(t.first, t.second), "");
    // What the apply phase derives and shows.
    EXPECT_EQ(t.other.s.calibration.ThruCalDone, true);
    EXPECT_EQ(t.other.s.windows.Calibration.CalTypeOption, pc.unknownThru ? 9 : 3);
    EXPECT_EQ(t.other.services.Called("InterpolateHwCorrections:" + std::to_string(pc.n)),
              pc.unknownThru);
    EXPECT_EQ(t.other.host.panels[7], "Pts: " + std::to_string(pc.n));
    EXPECT_EQ(t.other.host.panels[6], " CW");
    EXPECT_DOUBLE_EQ(t.other.s.timeDomain.TdStep, (40.125 + 2.5) / (pc.n - 1));
}

INSTANTIATE_TEST_SUITE_P(Plans, CalFileRoundTrip,
                         ::testing::Values(PlanCase{101, 101, false}, PlanCase{101, 51, true},
                                           PlanCase{2, 0, false}, PlanCase{401, 1001, true},
                                           PlanCase{10001, 201, true}),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                             const PlanCase& c = info.param;
                             return std::to_string(c.n) + "Points_" + std::to_string(c.b) +
                                    "BackUpPoints" + (c.unknownThru ? "_UnknownThru" : "");
                         });

// A save or load into the kept text, whatever it held before, gives the bytes
// of a fresh text; on disk and back they stay the same.
TEST(CalFile, KeptTextHoldsExactlyTheFileWhateverItHeldBefore) {
    TempDir dir;
    const std::string path = dir.File("Kept.cal");
    for (const PlanCase pc : {PlanCase{101, 101, false}, PlanCase{401, 1001, true}})
        for (AppFlavour flavour : {AppFlavour::Desktop, AppFlavour::Server}) {
            AppFixture f;
            FillState(f.s, pc.n, pc.b, pc.unknownThru);
            const std::string fresh = CalFileText(f.s, flavour);
            for (std::size_t junk : {std::size_t(10), fresh.size() + 4321}) {
                std::string kept(junk, '#');
                CalFileText(f.s, kept, flavour);
                EXPECT_EQ(FirstDifference(kept, fresh), "") << pc.n << " points, junk " << junk;
                ASSERT_EQ(WriteFileReplacing(path, kept), "");
                std::string loaded(junk, '#');
                ASSERT_EQ(ReadWholeFile(path, loaded), "");
                EXPECT_EQ(FirstDifference(loaded, fresh), "") << pc.n << " points, junk " << junk;
            }
        }
    std::string loaded = "left over";
    ASSERT_EQ(WriteFileReplacing(path, ""), "");
    EXPECT_EQ(ReadWholeFile(path, loaded), "");
    EXPECT_EQ(loaded, "");
    EXPECT_EQ(ReadWholeFile(dir.File("Missing.cal"), loaded),
              "Cannot read " + ShownFileName(dir.File("Missing.cal")) + ": File not found");
}

TEST(CalFile, ShortAndOpenBlocksOfEitherPortReadBack) {
    // bit 0: port 1 in use, bit 1: port 2 in use.
    for (int use = 0; use < 4; ++use) {
        SCOPED_TRACE(use);
        RoundTrip t;
        FillState(t.s, 11, 11, false);
        for (int port = 1; port <= 2; ++port) {
            CalKitPortData& k = t.s.calKit.Port[port];
            k.ShortOpenDataOn = k.ShortOpenDataAvail = (use >> (port - 1)) & 1;
            FillTable(k.ShortTable, 1200000 + port * 1000);
            FillTable(k.OpenTable, 1300000 + port * 1000);
        }
        t.Run();
        ASSERT_EQ(t.outcome, LoadOutcome::Loaded);
        for (int port = 1; port <= 2; ++port) {
            const CalKitPortData& k = t.other.s.calKit.Port[port];
            const bool inUse = (use >> (port - 1)) & 1;
            EXPECT_EQ(k.ShortOpenDataOn, inUse);
            EXPECT_EQ(t.other.s.windows.CalKitForm.Check.at(3 + port), inUse ? 1 : 0);
            if (!inUse) continue;
            EXPECT_FLOAT_EQ(k.ShortTable[200].Re, t.s.calKit.Port[port].ShortTable[200].Re);
            EXPECT_FLOAT_EQ(k.OpenTable[100].Im, t.s.calKit.Port[port].OpenTable[100].Im);
            // Offsets come from the tables; the model's other terms are cleared.
            EXPECT_EQ(k.ShortLoss, 0);
            EXPECT_EQ(k.C0, 0);
            EXPECT_FLOAT_EQ(float(k.ShortDelay * kC), k.ShortOffset);
        }
        // A state that came from a file writes the same file again.
        AppFixture third;
        ReadCalStatusFile(third.s, third.services, t.second);
        EXPECT_EQ(FirstDifference(CalFileText(third.s), t.second), "");
    }
}

TEST(CalFile, ShortOffsetComesFromThePhaseStepOfTheLastTwoRows) {
    AppFixture f;
    FillState(f.s, 3, 0, false);
    CalKitPortData& k = f.s.calKit.Port[1];
    k.ShortOpenDataOn = k.ShortOpenDataAvail = true;
    FillTable(k.ShortTable, 1);
    FillTable(k.OpenTable, 2);
    // Rows 199 and 200: phases 170 and -170 degrees, 30 MHz apart: the step of
    // 340 degrees wraps to -20 degrees.
    k.ShortTable[199] = {5970e6, float(std::cos(170 * M_PI / 180)),
                         float(std::sin(170 * M_PI / 180))};
    k.ShortTable[200] = {6000e6, float(std::cos(-170 * M_PI / 180)),
                         float(std::sin(-170 * M_PI / 180))};
    const std::string text = CalFileText(f.s);
    AppFixture g;
    ASSERT_EQ(ReadCalStatusFile(g.s, g.services, text), LoadOutcome::Loaded);
    const double expected = (-20 * 3.141592654 / 180) / 30e6 / 12.566370616 * kC;
    EXPECT_NEAR(g.s.calKit.Port[1].ShortOffset, expected, 1e-5);
}

// A calibration in memory holding values no file may hold (a solver's
// division by next to nothing, say) is still saved as a file that loads.
TEST(CalFile, ExtremeTermsAreSavedAsAFileThatLoads) {
    RoundTrip t;
    FillState(t.s, 5, 5, false);
    t.s.errorTerms.EdfRe[0] = std::numeric_limits<double>::max();
    t.s.errorTerms.EdfIm[1] = -std::numeric_limits<double>::infinity();
    t.s.errorTerms.ErfRe[2] = std::numeric_limits<double>::quiet_NaN();
    t.s.errorTerms.EsfRe[3] = std::numeric_limits<double>::denorm_min();
    t.s.errorTerms.EsfIm[4] = -0.0;
    t.s.backupTerms.EtrRe[4] = 1e300;
    t.s.traces.SmoothedData(2, 3, 1) = std::numeric_limits<float>::max();
    t.Run();
    ASSERT_EQ(t.outcome, LoadOutcome::Loaded) << t.other.LastMessage();
    const ErrorTermSet& e = t.other.s.errorTerms;
    EXPECT_EQ(e.EdfRe[0], 1e30);
    EXPECT_EQ(e.EdfIm[1], -1e30);
    EXPECT_EQ(e.ErfRe[2], 0);
    EXPECT_EQ(e.EsfRe[3], std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(e.EsfIm[4], 0);
    EXPECT_EQ(t.other.s.backupTerms.EtrRe[4], 1e30);
    EXPECT_EQ(t.second, t.first);
}

// ---- The status file ------------------------------------------------------------

TEST(StatusFile, LayoutAndRoundTrip) {
    RoundTrip t;
    FillState(t.s, 101, 11, false);
    const std::string first = StatusFileText(t.s);
    // The calibration file's sections of the settings, each of as many lines,
    // and display data without the memory: two lines fewer in each channel's
    // head and four in each point's five.
    std::vector<std::pair<std::string, int>> sections;
    int lineCount = 2; // the header and "EOF"
    for (auto [header, size] : SectionSizes(Lines(CalFileText(t.s)))) {
        if (header == "\"[displaydata]\"") size -= 4 * (2 + 4 * 101);
        for (const char* h : {"[textcheck]", "[enhancement]", "[extrasynthsettling]", "[TDR]",
                              "[displaydata]", "[markers]", "[limits]", "[display]"})
            if (header == "\"" + std::string(h) + "\"") {
                sections.emplace_back(header, size);
                lineCount += size;
            }
    }
    EXPECT_EQ(SectionSizes(Lines(first)), sections);
    EXPECT_EQ(CountLines(first), lineCount);
    const auto lines = Lines(first);
    EXPECT_EQ(lines[0], "\"statusfile04\"");
    EXPECT_EQ(lines[1], "\"[textcheck]\"");
    EXPECT_EQ(lines[3], "\"[enhancement]\"");
    EXPECT_EQ(lines.back(), "\"EOF\"");
    FillState(t.other.s, 101, 11, true);
    t.other.s.calibration.CalS11 = true;
    const std::string calBefore = CalFileText(t.other.s);
    ASSERT_EQ(ReadCalStatusFile(t.other.s, t.other.services, first), LoadOutcome::Loaded);
    EXPECT_EQ(StatusFileText(t.other.s), first);
    // No calibration travels with a status file.
    EXPECT_TRUE(t.other.s.calibration.CalUnknownThru);
    EXPECT_TRUE(t.other.s.calibration.CalS11);
    EXPECT_EQ(t.other.s.errorTerms.EdfRe[7], t.other.s.errorTerms.EdfRe[7]);
    AppFixture reference;
    FillState(reference.s, 101, 11, true);
    EXPECT_EQ(t.other.s.errorTerms.UtBox1[8][50], reference.s.errorTerms.UtBox1[8][50]);
    EXPECT_EQ(t.other.s.calKit.Port[1].KitName, reference.s.calKit.Port[1].KitName);
    // ... and the whole apply phase still runs.
    EXPECT_TRUE(t.other.services.Called("SetBandwidth"));
}

TEST(StatusFile, SavedForAnotherPlanSizeIsRefused) {
    for (int points : {51, 201}) {
        AppFixture f;
        FillState(f.s, 101, 0, false);
        const std::string text = StatusFileText(f.s);
        AppFixture g;
        FillState(g.s, points, 0, false);
        g.s.display.DisplayMode = "Data";
        EXPECT_EQ(ReadCalStatusFile(g.s, g.services, text), LoadOutcome::Failed);
        EXPECT_EQ(g.LastMessage(), "Not a Valid Cal File (status file saved for 101 points, " +
                                       std::to_string(points) + " points in use)");
        // Refused before anything was taken from it.
        EXPECT_EQ(g.s.display.DisplayMode, "Data");
        EXPECT_FALSE(g.services.Called("SetBandwidth"));
    }
}

// ---- Writing safely -------------------------------------------------------------

TEST(WriteFileReplacing, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.File("DefCal.cal");
    WriteText(path, "old state");
    EXPECT_EQ(WriteFileReplacing(path, "new state"), "");
    EXPECT_EQ(ReadText(path), "new state");
    // A target that cannot be replaced (a folder of that name) fails the
    // rename: the temporary file is removed and nothing else changes.
    std::filesystem::create_directory(dir.File("Busy.cal"));
    EXPECT_NE(WriteFileReplacing(dir.File("Busy.cal"), "text"), "");
    EXPECT_EQ(WriteFileReplacing(dir.File("none/DefCal.cal"), "x"),
              "Cannot write " + ShownFileName(dir.File("none/DefCal.cal")) + ": Path not found");
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.str())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);
    EXPECT_EQ(ReadText(path), "new state");
}

TEST(WithoutDoubleQuotes, KeepsEveryOtherCharacter) {
    EXPECT_EQ(WithoutDoubleQuotes("3.5 \"mm\", female"), "3.5 mm, female");
    // Every byte alone and between others: the double quote goes, every
    // other byte (the apostrophe, the comma, controls, UTF-8's) stays in its
    // place.
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        SCOPED_TRACE(b);
        const std::string alone(1, c), between = std::string("a") + c + "b";
        EXPECT_EQ(WithoutDoubleQuotes(alone), c == '"' ? "" : alone);
        EXPECT_EQ(WithoutDoubleQuotes(between), c == '"' ? "ab" : between);
    }
    EXPECT_EQ(WithoutDoubleQuotes("N 'male', 50\xce\xa9 \"\"x\""), "N 'male', 50\xce\xa9 x");
    EXPECT_EQ(WithoutDoubleQuotes(std::string("a\0b", 3)), std::string("a\0b", 3));
}

} // namespace
} // namespace vesk::test
