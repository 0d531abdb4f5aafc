// The amplifier tests' arithmetic on small fixtures (a device of known gain
// and compression, a known AM-to-PM slope), their result files, attenuation
// files and the refusals of their buttons.

#include "files/FilesTestSupport.h"

#include "amplifier/AmpTestCommon.h"
#include "amplifier/AmpmTest.h"
#include "amplifier/P1dBTest.h"

#include "core/NumberText.h"
#include "core/records/AmpTestState.h"
#include "core/records/CalState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/Levels.h"
#include "instrument/UsbLink.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

namespace vesk::test {
namespace {

// A compression table text whose records all hold offset o (dB) and scale s.
std::string CompressionTableText(double offsetDb, double scale, int records = 1750) {
    std::string text;
    for (int r = 0; r < records; ++r) {
        const auto o = static_cast<std::int16_t>(std::lround(offsetDb * 1000));
        const auto sc = static_cast<std::int16_t>(std::lround(scale * 10));
        for (std::int16_t v : {o, sc}) {
            text += static_cast<char>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
            text += static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF);
        }
    }
    return text;
}

int Lines(const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    return out;
}

// ---- Compression table ---------------------------------------------------------

TEST(CompressionTable, DecodesSignedFieldsAndRefusesWhatCannotBeUsed) {
    std::string text = CompressionTableText(-1.25, 321.5);
    // Record 1: offset +2.5 dB, scale 0 (a hole in the table).
    text[4] = 0x09, text[5] = char(0xC4), text[6] = 0, text[7] = 0;
    const auto table = DecodeCompressionTable(text);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 1750u);
    EXPECT_FLOAT_EQ((*table)[0].CompressionOffset, -1.25f);
    EXPECT_FLOAT_EQ((*table)[0].CompressionScale, 321.5f);
    EXPECT_FLOAT_EQ((*table)[1].CompressionOffset, 2.5f);

    EXPECT_FALSE(DecodeCompressionTable(text.substr(0, 6999)));
    EXPECT_FALSE(DecodeCompressionTable(""));

    // 300 kHz is record 1 (no scale), 6 GHz record 1749, 6.05 GHz past the table.
    EXPECT_FALSE(CompressionRecordAt(*table, 300e3));
    EXPECT_TRUE(CompressionRecordAt(*table, 6e9));
    EXPECT_FALSE(CompressionRecordAt(*table, 6.05e9));

    // Receiver magnitude 0.3215 (x 10000 = 3215) at scale 321.5 is 0 dB + offset.
    EXPECT_NEAR(AbsolutePowerDbm(3215, (*table)[0]), -1.25, 1e-9);
    EXPECT_NEAR(AbsolutePowerDbm(32150, (*table)[0]), 20 - 1.25, 1e-9);
    // The logarithm's floor: a silent receiver reads -220 dB, not -infinity.
    EXPECT_NEAR(AbsolutePowerDbm(0, (*table)[0]), -220 - 1.25, 1e-9);
}

TEST(AmpPlotLimits, RoundOutwardsAndAvoidZero) {
    struct Case {
        double v, lower, upper;
    };
    for (const Case& c : {Case{-0.4, -2, 0.5}, Case{0.4, -1, 1}, Case{1.5, -0.5, 2},
                          Case{-0.5, -2, 0.5}, Case{-12.3, -14, -12}, Case{7, 6, 8}}) {
        EXPECT_EQ(PlotLowerLimit(c.v), c.lower) << c.v;
        EXPECT_EQ(PlotUpperLimit(c.v), c.upper) << c.v;
    }
}

TEST(AmpTestPoint, NearestPlanPointHalfStepsUp) {
    SweepPlan plan;
    plan.StartFreq = 100e6;
    plan.StepFreq = 10e6;
    plan.NumPoints = 11;
    struct Case {
        double mhz;
        int point; // -1 outside
    };
    for (const Case& c :
         {Case{100, 0}, Case{104.9, 0}, Case{105, 1}, Case{200, 10}, Case{204.99, 10},
          Case{205, -1}, Case{94.99, -1}, Case{95, 0}, Case{0, -1}}) {
        const auto p = TestPointOf(c.mhz, plan);
        if (c.point < 0)
            EXPECT_FALSE(p) << c.mhz;
        else
            EXPECT_EQ(p.value_or(-1), c.point) << c.mhz;
    }
    EXPECT_EQ(PointFrequencyText(3, plan), "130.0000");
}

// ---- The 1-dB point ----------------------------------------------------------------

// A device of 15 dB small-signal gain whose compression grows 0.5 dB per dB
// of drive above -5 dBm (1 dB at -3 dBm), seen by a receiver whose table
// record has scale `kScale` and offset `kOffset`.
constexpr double kGain = 15, kScale = 250, kOffset = 0.75;

double Compression(double level) {
    return std::max(0.0, 0.5 * (level + 5));
}
// Receiver magnitude x 10000 for an output power (dBm).
double ReceiverX10000(double dbm) {
    return std::pow(10.0, (dbm - kOffset) / 20) * kScale * 10;
}

struct LevelSweep {
    std::array<double, kP1dBLevels> gain{}, out{};
};
LevelSweep KnownDevice(const std::function<double(double)>& compression) {
    LevelSweep s;
    for (int k = 0; k < kP1dBLevels; ++k) {
        const double level = 3 - k;
        const double g = kGain - compression(level);
        s.gain[std::size_t(k)] = g;
        s.out[std::size_t(k)] = ReceiverX10000(level + g);
    }
    return s;
}

TEST(P1dBFitTest, KnownDeviceGivesItsCompressionPoint) {
    const LevelSweep d = KnownDevice(Compression);
    const P1dBFit fit = FitP1dB(d.gain, d.out);
    EXPECT_FLOAT_EQ(fit.Gss, 15.0f);
    EXPECT_EQ(fit.Best, 6); // -3 dBm
    EXPECT_FALSE(fit.Uncertain);
    CompressionRecord r;
    r.CompressionScale = kScale;
    r.CompressionOffset = kOffset;
    // The output power at 1 dB of compression: -3 dBm in, 14 dB of gain.
    EXPECT_NEAR(AbsolutePowerDbm(fit.V * 10, r), 11.0, 0.05);
}

TEST(P1dBFitTest, ChoiceOfTheBestLevel) {
    struct Case {
        const char* what;
        std::function<double(double)> compression;
        int best;
        bool uncertain;
    };
    const std::vector<Case> cases = {
        // Never compressed: the small-signal level itself, flagged.
        {"linear", [](double) { return 0.0; }, 23, true},
        // Compression 0.4 dB at the top: the top level, still flagged.
        {"slight", [](double l) { return l >= 3 ? 0.4 : 0.0; }, 0, true},
        // Compression 0.75 dB at -5 dBm and 1.25 dB at -4 dBm: a tie, and the
        // lower source level wins.
        {"tie", [](double l) { return l >= -4   ? 1.25
                                      : l >= -5 ? 0.75
                                                : 0.0; }, 8, false},
        // 1 dB exactly at +1 dBm, 2 dB at the top.
        {"exact", [](double l) { return std::max(0.0, 0.5 * (l + 1)); }, 2, false},
    };
    for (const Case& c : cases) {
        const LevelSweep d = KnownDevice(c.compression);
        const P1dBFit fit = FitP1dB(d.gain, d.out);
        EXPECT_EQ(fit.Best, c.best) << c.what;
        EXPECT_EQ(fit.Uncertain, c.uncertain) << c.what;
        EXPECT_TRUE(std::isfinite(fit.V)) << c.what;
    }
}

// ---- AM-to-PM ----------------------------------------------------------------------

// Output power falling 1 dB per level from +10 dBm, and a device phase
// rising `slope` degrees per dB of output power from `start` degrees.
struct AmpmFixture {
    std::array<double, kAmpmLevels> out{}, dut{}, thru{}, pin{};
    AmpmFixture(double slope, double start, double thruStart = 0) {
        for (int k = 0; k < kAmpmLevels; ++k) {
            const auto i = std::size_t(k);
            out[i] = 10.0 - k;
            pin[i] = out[i] - 12; // 12 dB of gain
            dut[i] = WrapDegrees(start + slope * out[i] + thruStart - 0.7 * k);
            thru[i] = WrapDegrees(thruStart - 0.7 * k);
        }
    }
};

TEST(AmpmArithmetic, KnownSlopeThroughEveryPhaseWrap) {
    struct Case {
        const char* what;
        double slope, start, thruStart;
    };
    for (const Case& c :
         {Case{"plain", 0.5, 0, 0}, Case{"dut crosses 180", 1.5, 170, 0},
          Case{"thru crosses 180", -0.8, 20, 178}, Case{"both cross -180", 2.0, -190, -175}}) {
        const AmpmFixture f(c.slope, c.start, c.thruStart);
        const auto slopes = AmpmSlopes(f.out, f.dut, f.thru);
        for (std::size_t k = 0; k < slopes.size(); ++k)
            EXPECT_NEAR(slopes[k], c.slope, 1e-9) << c.what << " level " << k;
        EXPECT_NEAR(AmpmReadoutAt(-6, f.pin, slopes), c.slope, 1e-9) << c.what;
    }
}

TEST(AmpmArithmetic, EqualOutputPowersAndTheLastLevels) {
    AmpmFixture f(0.5, 0);
    f.out[4] = f.out[6]; // no change over the step from level 6 to level 4
    f.dut[4] = f.dut[6] + 0.25;
    auto slopes = AmpmSlopes(f.out, f.dut, f.thru);
    EXPECT_NEAR(slopes[4], (0.25 - (f.thru[4] - f.thru[6])) * 1e6, 1e-3);
    EXPECT_EQ(slopes[19], slopes[18]);
    EXPECT_EQ(slopes[20], slopes[18]);
}

TEST(AmpmArithmetic, ReadoutNearestLevelAndFitWindow) {
    std::array<double, kAmpmLevels> pin{}, slope{};
    for (int k = 0; k < kAmpmLevels; ++k) {
        pin[std::size_t(k)] = -2.0 - k;
        slope[std::size_t(k)] = 0.1 * k * k; // a quadratic in the input power
    }
    // Any window of the quadratic reproduces it, between and beyond the levels.
    for (double x : {-10.0, -10.5, -2.0, 5.0, -30.0}) {
        const double k = -2.0 - x;
        EXPECT_NEAR(AmpmReadoutAt(x, pin, slope), 0.1 * k * k, 1e-6) << x;
    }
    // Half way between levels 14 and 15 the lower drive (15) is nearest: its
    // window 13 to 17 misses a kink at level 12, which level 14's would hold.
    slope[12] += 10;
    EXPECT_NEAR(AmpmReadoutAt(-16.5, pin, slope), 0.1 * 14.5 * 14.5, 1e-6);
    EXPECT_GT(std::fabs(AmpmReadoutAt(-16.4, pin, slope) - 0.1 * 14.4 * 14.4), 0.1);
}

// ---- Windows' procedures without an instrument -------------------------------------

class AmpWindowTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        SetPlan(100e6, 10e6, 11);
        s->calibration.CalS21 = true;
        s->sweepPlan.SweepLoaded = true;
        s->factoryTables.CompressionCalData = CompressionTableText(kOffset, kScale);
        P1dBForm_Load(*s);
        AMtoPM_Load(*s);
    }
    P1dBState& P() { return s->files.P1dB; }
    AmToPmState& A() { return s->files.Ampm; }
};

TEST_F(AmpWindowTest, LoadDefaults) {
    EXPECT_EQ(P().Text.at(1), "160.0000"); // point Int(11 / 2 + 0.5) = 6
    EXPECT_EQ(P().Text.at(2), "0.0");
    EXPECT_EQ(P().Text.at(4), "-99.00");
    EXPECT_EQ(P().Text.at(6), "-99.00");
    EXPECT_EQ(P().Text.at(7), "P1dB Test");
    EXPECT_EQ(P().Thru(23, 0)[0], 1.0f);
    EXPECT_EQ(A().Text.at(1), "160.0000");
    EXPECT_EQ(A().Text.at(6), "-6.00");
    EXPECT_EQ(A().Text.at(4), "0.00");
    EXPECT_EQ(A().Text.at(7), "AM-PM Test");
    EXPECT_EQ(A().CalPoint, -1);
    P1dBCheck1_Click(*s, true);
    EXPECT_FALSE(P().TextEnabled.at(1));
}

TEST_F(AmpWindowTest, ButtonRefusalsComeWithTheirTextsAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<void(Session&)> click;
        std::string text, caption;
    };
    auto p1dBCal = [](Session& x) { P1dBCalibrate_Click(x); };
    auto p1dBStart = [](Session& x) { P1dBStart_Click(x); };
    auto ampmCal = [](Session& x) { AmpmCalibrate_Click(x); };
    auto ampmStart = [](Session& x) { AmpmStart_Click(x); };
    const std::vector<Case> cases = {
        {"demo", [&] { s->usbLink.DemoModeOn = true; }, p1dBCal,
         "This function is not available in demo mode.", ""},
        {"demo", [&] { s->usbLink.DemoModeOn = true; }, ampmStart,
         "This function is not available in demo mode.", ""},
        {"unknown thru", [&] { s->calibration.CalUnknownThru = true; }, p1dBCal,
         "This utility cannot run with the current calibration (Unknown-Thru). Please carry out a "
         "valid S21 or full calibration (not Unknown Thru). Aborting.",
         ""},
        {"no S21", [&] { s->calibration.CalS21 = false; }, p1dBCal,
         "This utility requires valid S21 or full calibration (not Unknown-Thru). Aborting.", ""},
        {"points", [&] { P1dBCheck1_Click(*s, true), SetPlan(100e6, 1e6, 202); }, p1dBCal,
         "This utility only supports up to 201 measurement points. Change your sweep plan.", ""},
        {"bandwidth", [&] { P1dBCheck1_Click(*s, true), s->sweepPlan.BandwidthIndex = 7; }, p1dBCal,
         "This utility only supports bandwidths of 1kHz or higher. Adjust the measurement "
         "bandwidth.",
         ""},
        {"calibrate high", [&] { P().Text.at(1) = "6020.01"; }, p1dBCal, "Max Freq exceeded",
         "P1dB Test"},
        {"calibrate outside", [&] { P().Text.at(1) = "6020"; }, p1dBCal,
         "Test Frequency Outisde Cal Range", "P1dB Calibrate"},
        {"start high", [&] { P().Text.at(1) = "6010.5"; }, p1dBStart, "Max Freq is 6010 MHz",
         "P1dB Test"},
        {"start outside", [&] { P().Text.at(1) = "94"; }, p1dBStart,
         "Test Frequency Outisde Cal Range", "P1dB Test"},
        {"no plan", [&] { s->sweepPlan.SweepLoaded = false; }, p1dBCal, "Sweep Not Set",
         "Port1 Level Set"},
        {"ampm calibrate high", [&] { A().Text.at(1) = "6021"; }, ampmCal, "Max Freq exceeded",
         "AM to PM Calibration"},
        {"ampm start high", [&] { A().Text.at(1) = "6021"; }, ampmStart, "Max Freq exceeded",
         "AM to PM Test"},
        {"ampm outside", [&] { A().Text.at(1) = "94.9"; }, ampmCal,
         "Test Frequency Outisde Cal Range", "AM to PM Test"},
    };
    for (const Case& c : cases) {
        SetUp();
        A().CalMade = true; // Start asks nothing before its frequency check
        A().CalPoint = 6;
        c.set();
        host.messages.clear();
        c.click(*s);
        ASSERT_FALSE(host.messages.empty()) << c.what;
        // "No plan" is refused once, not once per level.
        EXPECT_EQ(host.messages.size(), 1u) << c.what;
        EXPECT_EQ(host.messages[0].text, c.text) << c.what;
        EXPECT_EQ(host.messages[0].caption, c.caption) << c.what;
        EXPECT_FALSE(P().CalMade) << c.what;
        EXPECT_EQ(P().Command5Caption, "Calibrate") << c.what;
        EXPECT_EQ(A().CalPoint, 6) << c.what;
        if (!s->usbLink.DemoModeOn) {
            EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1)) << c.what;
        }
        TearDown();
    }
    SetUp();
}

TEST_F(AmpWindowTest, ZeroCompressionScaleIsReportedNotDividedBy) {
    // Point 0 of a plan at 6.05 GHz lies past the table's last record.
    SetPlan(6.05e9, 1e6, 3);
    A().TestPoint = 0;
    for (int k = 0; k < kAmpmLevels; ++k)
        A().OutputPower[std::size_t(k)] = 1000;
    const auto failure = EvaluateAmpm(*s, -6);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "Test Frequency Outisde Cal Range");
    EXPECT_EQ(A().OutputPower[0], 1000); // untouched
    s->factoryTables.CompressionCalData.resize(100);
    SetPlan(1e9, 1e6, 3);
    EXPECT_EQ(EvaluateAmpm(*s, -6).value_or(""), "I/O File Error");
}

TEST_F(AmpWindowTest, AttenuationFiles) {
    SetPlan(100e6, 10e6, 3);
    const std::string good = WriteFile("att.dat", " 100          -60.00        0.00          \r\n"
                                                  " 110          -60.01        0.00          \r\n"
                                                  " 120,         12.5,         3\r\n");
    const std::string shortFile = WriteFile("short.dat", " 100  -3  0\r\n 110  -4  0\r\n");
    P().InputAttenuationTable[1] = 7;

    host.fileAnswers = {good};
    P1dBReadFromFile_Click(*s, 2, true);
    EXPECT_EQ(host.MessageTexts(),
              (std::vector<std::string>{
                  "Note: data file must match (number of points and frequency) sweep plan "
                  "exactly.",
                  "Suspect attenuation value (>60 dB). Check file data."}));
    EXPECT_EQ(P().InputAttenuationTable[0], 60.0f);
    EXPECT_EQ(P().InputAttenuationTable[1], 7.0f); // suspect: kept
    EXPECT_EQ(P().InputAttenuationTable[2], 12.5f);
    EXPECT_TRUE(P().Check.at(2));
    EXPECT_FALSE(P().TextEnabled.at(2));

    // Too few records: the error's description, the box cleared, entries read stay.
    host.messages.clear();
    host.fileAnswers = {shortFile};
    P1dBReadFromFile_Click(*s, 3, true);
    ASSERT_EQ(host.messages.size(), 1u); // the note is not shown again
    EXPECT_EQ(host.messages[0].caption, "Read AttIn");
    EXPECT_EQ(host.messages[0].text, "Input past end of file");
    EXPECT_FALSE(P().Check.at(3));
    EXPECT_TRUE(P().TextEnabled.at(3));
    EXPECT_EQ(P().OutputAttenuationTable[1], 4.0f);

    // Cancel clears the box silently; clearing enables the text box again.
    host.messages.clear();
    P1dBReadFromFile_Click(*s, 3, true);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(P().Check.at(3));
    P1dBReadFromFile_Click(*s, 2, false);
    EXPECT_TRUE(P().TextEnabled.at(2));
}

TEST_F(AmpWindowTest, P1dBResultFileLayouts) {
    const DateTimeStamp stamp{"13/12/2026", "18:00:00"};
    // Single point: a known sweep already turned into dBm.
    for (int k = 0; k < kP1dBLevels; ++k) {
        P().GainDb[std::size_t(k)] = 14.5;
        P().OutputPower[std::size_t(k)] = 3.0 - k + 14.5;
    }
    P().InputAttenuation = 1;
    P().OutputAttenuation = 2;
    P().LastP1dB = 12.345;
    P().P1dBUncertain = true;
    P().Text.at(1) = "150";
    const auto single = SplitLines(P1dBResultText(*s, stamp));
    ASSERT_EQ(single.size(), 31u);
    EXPECT_EQ(single[0], "P1dB Test");
    EXPECT_EQ(single[1], "13/12/2026    18:00:00");
    EXPECT_EQ(single[2], "\r");
    EXPECT_EQ(single[3], "Test Frequency (MHz)=150.0000");
    EXPECT_EQ(single[4], "Measured P1dB (dBm)=12.35 ?");
    EXPECT_EQ(single[5], "");
    EXPECT_EQ(single[6], "  Pin(dBm)   Gain(dB)    Pout(dBm)");
    // -20 dBm first: Pin = Pout - gain - input attenuation.
    EXPECT_EQ(single[7], "-21.00        17.50         -3.50");
    EXPECT_EQ(single[30], "2.00          17.50         19.50");

    P1dBCheck1_Click(*s, true);
    SetPlan(300e3, 999.7e6, 3);
    P().PointGain[0] = 10.04, P().PointP1dB[0] = 9.96;
    P().PointGain[1] = -99, P().PointP1dB[1] = 100;
    const std::string swept = P1dBResultText(*s, stamp);
    const auto rows = SplitLines(swept);
    ASSERT_EQ(rows.size(), 4u + 3u);
    EXPECT_EQ(rows[3], "Frequency(MHz)  Gain(dB)   P1dB(dBm)");
    EXPECT_EQ(rows[4], " .3              13.0       10.0");
    EXPECT_EQ(rows[5], " 1000            -96.0      100.0");
    EXPECT_EQ(Lines(swept), 7);
}

// A disk that fills up during "Save results" leaves the results saved before
// whole, says so, and leaves no partial file behind.
TEST_F(AmpWindowTest, ResultSavesOnAFullDiskKeepTheOldFile) {
    const DateTimeStamp stamp{"13/12/2026", "18:00:00"};
    struct Case {
        const char* caption;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"Save P1dB", [&] { P1dBSave_Click(*s, stamp); }},
        {"Save AM to PM", [&] { AmpmSave_Click(*s, stamp); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const std::string path = WriteFile("results.dat", "results saved before\r\n");
        host.messages.clear();
        host.fileAnswers = {path};
        {
            FullDisk disk;
            c.save();
            EXPECT_TRUE(disk.Hit());
        }
        EXPECT_EQ(ReadFile(path), "results saved before\r\n");
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "Cannot write " + ShownFileName(path) + ": Disk full");
        EXPECT_EQ(host.messages[0].caption, c.caption);
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.str()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1);
    }
}

TEST_F(AmpWindowTest, AmpmResultFileAndSave) {
    const DateTimeStamp stamp{"13/12/2026", "18:00:00"};
    // A fresh window: every row 0.00 in both columns, the readout as loaded.
    auto lines = SplitLines(AmpmResultText(*s, stamp));
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], "AM-PM Test");
    EXPECT_EQ(lines[3], "Test Frequency (MHz)=160.0000");
    EXPECT_EQ(lines[4], "Measured AM to PM (deg/dB)=0.00 at Pin= -6.00 dBm");
    EXPECT_EQ(lines[6], "  Pin(dBm)   AM to PM (deg/dB)");
    EXPECT_EQ(lines[7], "0.00          0.00");

    A().Text.at(7) = "amp \"A\", lot 3";
    A().AmpmReadout = 1.234;
    A().ReadoutFlagged = true;
    A().AmpmSlope[20] = -0.5;
    A().OutputPower[20] = -3;
    A().GainDb[20] = 12;
    lines = SplitLines(AmpmResultText(*s, stamp));
    EXPECT_EQ(lines[0], "amp \"A\", lot 3");
    EXPECT_EQ(lines[4], "Measured AM to PM (deg/dB)=1.23 ? at Pin= -6.00 dBm");
    EXPECT_EQ(lines[7], "-15.00        -0.50");

    host.fileAnswers = {PathOf("ampm.dat")};
    AmpmSave_Click(*s, stamp);
    EXPECT_EQ(ReadFile(PathOf("ampm.dat")), AmpmResultText(*s, stamp));
    // A folder that is not there: the error, with the window's caption.
    host.fileAnswers = {PathOf("missing/ampm.dat")};
    AmpmSave_Click(*s, stamp);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().caption, "Save AM to PM");
    s->usbLink.DemoModeOn = true;
    host.messages.clear();
    P1dBSave_Click(*s, stamp);
    EXPECT_EQ(host.MessageTexts(),
              std::vector<std::string>{"This function is not available in demo mode."});
}

} // namespace
} // namespace vesk::test
