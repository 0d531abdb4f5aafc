#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/FileItems.h"
#include "app/StateFiles.h"

#include "calibration/CalibrationStore.h"
#include "core/CalKitState.h"
#include "core/CalState.h"
#include "core/CalibrationWindowState.h"
#include "core/DisplayState.h"
#include "core/EnhanceState.h"
#include "core/Errors.h"
#include "core/FileReplace.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/SweepState.h"
#include "core/TextCheck.h"
#include "core/TraceState.h"
#include "core/WindowState.h"
#include "graph/ColourScheme.h"
#include "session/WindowStates.h"
#include "support/Digest.h"
#include "support/FileCalls.h"
#include "support/HandEdited.h"
#include "support/SaveMark.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {
namespace {

constexpr double kC = 299792458.0;

// Varied values: signs, magnitudes from 1e-9 to 1e6, and whole numbers. Each
// is a whole number of nine digits divided by an exact power of ten: one
// IEEE division, rounded alike by every compiler and library (a sin or pow
// may differ in the last bit, and the digests below would with it).
double Value(int i) {
    if (i % 11 == 0) return double(i % 97) - 40;
    static constexpr double kTens[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
    const double digits = double(h % 1000000000u);
    return (h >> 31 != 0 ? -digits : digits) / kTens[18 - i % 16];
}
float SingleValue(int i) {
    return float(Value(i + 5000));
}

void FillErrorTerms(ErrorTermSet& e, int n, int seed) {
    int i = seed;
    for (PlanArray<double>* a :
         {&e.EdfRe,   &e.EdfIm,     &e.ErfRe,    &e.ErfIm,   &e.EsfRe,   &e.EsfIm,   &e.ExfRe,
          &e.ExfIm,   &e.EtfRe,     &e.EtfIm,    &e.EdrRe,   &e.EdrIm,   &e.ErrRe,   &e.ErrIm,
          &e.EsrRe,   &e.EsrIm,     &e.ExrRe,    &e.ExrIm,   &e.EtrRe,   &e.EtrIm,   &e.ElfRe,
          &e.ElfIm,   &e.ElrRe,     &e.ElrIm,    &e.Exf0Re,  &e.Exf0Im,  &e.Exr0Re,  &e.Exr0Im,
          &e.ExfK1Re, &e.ExfK1Im,   &e.ExrK1Re,  &e.ExrK1Im, &e.ExfK2Re, &e.ExfK2Im, &e.ExrK2Re,
          &e.ExrK2Im, &e.UtTransRe, &e.UtTransIm})
        for (int k = 0; k < n; ++k)
            (*a)[k] = Value(i++);
    for (int b = 1; b <= 8; ++b)
        for (int k = 0; k < n; ++k) {
            e.UtBox1[b][k] = Value(i++);
            e.UtBox2[b][k] = Value(i++);
        }
}

void FillTable(std::array<StandardTableRow, kStandardTableRows>& t, int seed) {
    for (int r = 0; r < kStandardTableRows; ++r)
        t[r] = {1e6 * (0.3 + r * 29.9985), SingleValue(seed + 2 * r),
                SingleValue(seed + 2 * r + 1)};
}

// A state in which every saved item holds its own value, and which a load
// leaves as it is (smoothing off, delays matching offsets, impedance valid).
void FillState(Session& s, int n, int backupPoints, bool unknownThru) {
    SweepPlan& p = s.sweepPlan;
    p.NumPoints = n;
    p.FreqUnit = 1000;
    p.AverageCount = 16;
    p.StartFreq = 1.5e6;
    // Within what the synthesiser makes, however many points.
    p.StepFreq = n > 1000 ? 5e5 : 2.5e6;
    p.StopFreq = 1.5e6 + p.StepFreq * (n - 1);
    p.SweepLoaded = true;
    CalibrationState& c = s.calibration;
    c.CalDone = c.Cal12Term = true;
    c.CalS11 = c.CalS21 = c.CalS11S21 = false;
    c.CalUnknownThru = unknownThru;
    p.BandwidthIndex = 7;
    p.AverageWasReset = true;
    p.SmoothingOn = false;
    p.InstrumentTriggerMode = 1;
    p.TriggerMode = 4;
    p.CWMode = true;
    p.CWTime = 2.5;
    c.MeasMode = "All";
    s.timeDomain.TdComputed = true;
    p.SweepStatusText = "SWEEP ON";
    s.traces.MemoryStored = true;
    s.display.DisplayMode = "Memory+";
    s.display.MemoryMath = "Divide";
    p.Port1Level = -12.5;
    p.LevelSetting2 = 3;
    c.CalLevel = -12;
    c.CalAverages = 4;
    p.SmoothingPercent = 7;
    ReferencePlanes& r = s.refPlanes;
    r.RefPlaneUnit = "ps";
    r.RefPlaneDistance = SingleValue(1);
    r.RefPlaneDelay = SingleValue(2);
    r.RefPlaneS11 = Value(3);
    r.RefDelayS11 = Value(4);
    r.RefPlaneS21 = SingleValue(5);
    r.RefDelayS21 = SingleValue(6);
    r.RefPlaneS22 = Value(7);
    r.RefDelayS22 = Value(8);
    r.RefPlaneS12 = SingleValue(9);
    r.RefDelayS12 = SingleValue(10);
    s.display.DisplayLayout = "three-four";
    r.EffDielectric = 2.25f;
    p.ExtraSynthSettling = 17;
    s.zo.SysZo = 75;
    s.zo.ExternalZoMatch = true;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < n; ++k)
            s.traces.MemorySParams[i][k] = Value(100000 + i * n + k);
    TimeDomainSettings& t = s.timeDomain;
    t.TdWindow = "KaiserB";
    t.TdTermResistance = 33.3f;
    t.TdTermination = "Res";
    t.KaiserBeta = 7;
    t.TdStart = -2.5;
    t.TdStop = 40.125;
    FillErrorTerms(s.errorTerms, n, 200000);
    for (PlanArray<double>* a :
         {&s.measured.CorrS11Re, &s.measured.CorrS11Im, &s.measured.CorrS21Re,
          &s.measured.CorrS21Im, &s.measured.CorrS12Re, &s.measured.CorrS12Im,
          &s.measured.CorrS22Re, &s.measured.CorrS22Im})
        for (int k = 0; k < n; ++k)
            (*a)[k] = Value(300000 + k * 8 + int(a - &s.measured.CorrS11Re));
    const char* units[] = {"", "dB", "deg", "ns", "U"};
    const char* params[] = {"", "S11", "S21", "S12", "S22"};
    const char* formats[] = {"", "LogMag", "Smith", "Group Delay", "Polar linear"};
    for (int ch = 1; ch <= 4; ++ch) {
        DisplayRecord& d = s.display.Channel[ch];
        d.Units = units[ch];
        d.RefValue = Value(400 + ch);
        d.RefPos = std::int16_t(ch * 2);
        d.Scale = Value(410 + ch);
        d.Parameter = params[ch];
        d.Format = formats[ch];
        d.Active = ch != 3;
        d.MemValid = ch % 2 == 1;
        d.MemParam = params[5 - ch];
        d.LimitsOn = ch == 2;
        for (int k = 1; k <= n; ++k) {
            const int base = 500000 + (ch * 10002 + k) * 9;
            s.traces.DisplayData(ch, k, 1) = Value(base);
            s.traces.DisplayData(ch, k, 2) = Value(base + 1);
            s.traces.MemoryData(ch, k, 1) = Value(base + 2);
            s.traces.MemoryData(ch, k, 2) = Value(base + 3);
            s.limits.LimitData(ch, k, 1) = SingleValue(base + 4);
            s.limits.LimitData(ch, k, 2) = SingleValue(base + 5);
            s.traces.SmoothedData(ch, k, 1) = SingleValue(base + 6);
            s.traces.SmoothedData(ch, k, 2) = SingleValue(base + 7);
            s.traces.DisplayExtra(ch, k, 1) = SingleValue(base + 8);
        }
    }
    for (int m = 0; m < 8; ++m) {
        Marker& mk = s.markers.MarkerSettings[m];
        mk.Enabled = m % 2 == 0;
        mk.Delta = m % 3 == 0;
        mk.Reference = m == 5;
        mk.Point = std::int16_t(m * 7 + 1);
    }
    s.markers.ShowMarkerTable = true;
    s.limits.LimitsOn = true;
    for (int i = 3; i <= 16; ++i)
        s.windows.LimitsSet.Text[i] = Format(i * 12.125 - 90, "###0.0000");
    for (int i : {1, 3, 11, 28, 38, 37})
        s.windows.NewLimitsSet.Check.at(i) = i % 2;
    for (int i : {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19})
        s.windows.LimitsSet.Check.at(i) = i % 3;
    s.display.ActiveChannel = 3;
    ColourScheme& col = s.colourScheme;
    col.ColGraphBack = 0x102030;
    col.ColGrid = 0x405060;
    col.ColData = 0x708090;
    col.ColMemory = 0xA0B0C0;
    col.ColText = 1;
    col.ColOutline = 2;
    col.ColLimit = 3;
    col.ColBackground = ColourScheme::SystemColour(5);
    col.ColButton = 0x00C0FFEE;
    col.ColHighlight = 13872765;
    s.windows.LabelGraphics.Text1 = "DUT 7, after trim";
    s.windows.LabelGraphics.Check = {0, 1, 0, 2};
    s.display.LabelHistory = {"DUT 7, after trim", "first", " ", "x,y", "last one"};
    s.display.ShowAxisValues = true;
    c.CalInterpolated = true;
    c.BackupStart = 3e5;
    c.BackupStop = 6e9;
    c.BackupPoints = std::int16_t(backupPoints);
    c.BackupStep = (6e9 - 3e5) / std::max(1, backupPoints - 1);
    FillErrorTerms(s.backupTerms, backupPoints, 700000);
    for (int port = 1; port <= 2; ++port) {
        CalKitPortData& k = s.calKit.Port[port];
        k.KitName = port == 1 ? "SMA, female 3.5" : "N-type";
        k.KitMale = port == 1;
        // Offsets the file's seven digits carry exactly, since the load
        // derives the delays from them.
        k.ShortOffset = 0.0125f * float(port);
        k.ShortDelay = double(k.ShortOffset) / kC;
        k.OpenOffset = -3.5e-4f * float(port);
        k.OpenDelay = double(k.OpenOffset) / kC;
        k.C0 = 1.5e-15 * port;
        k.C1 = -2.75e-27;
        k.C2 = 3.125e-36;
        k.C3 = -4e-45;
        k.ShortL = 12.5e-12 * port;
        k.ShortLoss = 1.25 * port;
        k.OpenLoss = 0.5 * port;
        k.LoadDataAvail = true;
        k.LoadDataOn = port == 1;
        FillTable(k.LoadTable, 900000 + port * 1000);
    }
    s.calKit.ThruDataOn = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        s.calKit.ThruTable[r].Freq = 1e6 * (0.3 + r * 29.9985);
        for (int v = 0; v < 8; ++v)
            s.calKit.ThruTable[r].Values[v] = SingleValue(950000 + r * 8 + v);
    }
    c.IsolationMethod = 1;
}

// Write, read into a fresh session, write again: the bytes must agree.
struct RoundTrip : AppFixture {
    AppFixture other;
    std::string first, second;
    LoadOutcome outcome{};

    void Run(AppFlavour flavour = AppFlavour::Desktop) {
        first = CalFileText(s, flavour);
        outcome = ReadCalStatusFile(other.s, other.services, first, flavour);
        second = CalFileText(other.s, flavour);
    }
};

// Every record a load may write, as text: a failed load must leave it as it
// was, to the last bit of every number (the file forms keep 15 digits, so the
// error terms are compared whole as well).
std::string RecordsDigest(const Session& s) {
    std::string d = CalFileText(s) + StatusFileText(s) + s.calStore.KitPathP1 + "|" +
                    s.calStore.KitPathP2 + "|" + s.windows.Calibration.Text.at(4) + "|" +
                    s.windows.CalKitForm.Text.at(1);
    const auto bytes = [&](const void* p, std::size_t n) {
        d.append(static_cast<const char*>(p), n);
    };
    for (const ErrorTermSet* e : {&s.errorTerms, &s.backupTerms})
        for (const PlanArray<double>* a : {&e->EdfRe, &e->ErfIm, &e->EtrRe, &e->UtTransIm})
            bytes(a->data(), a->size() * sizeof(double));
    return d;
}

int CalFileLines(int n, int b, bool unknownThru) {
    return 1 + 3 + 7 + 21 + 2 + (3 + 4 * n) + 7 + (1 + 22 * n) + (1 + 4 * (8 + 5 * n)) + 34 + 33 +
           22 + (3 + 18 * b) + 2 + 620 + 1 + (unknownThru ? 3 * (n + b) : 0);
}

// ---- The item syntax ----------------------------------------------------------

TEST(FileItems, ReaderTakesItemsAsTheWriterWritesThem) {
    const std::string text = "\"calfile04\"\r\n"
                             "\"a, b\",  12 , -1.5E-05 ,\"True\"\r\n"
                             "\n"
                             "\"x\"junk,last\rtrailing,\r\n"
                             "  \"unterminated\r\n";
    ItemReader in(text);
    const std::vector<std::string> expected = {
        "calfile04", "a, b", "12", "-1.5E-05", "True", "x", "last", "trailing", "", "unterminated"};
    for (const std::string& e : expected) {
        ASSERT_FALSE(in.AtEnd());
        EXPECT_EQ(in.NextRaw(), e);
    }
    EXPECT_TRUE(in.AtEnd());
    try {
        in.NextRaw();
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.description, "Input past end of file");
    }
}

TEST(FileItems, ConversionsAndTheirFailures) {
    struct Case {
        const char* item;
        bool flag; // expected flag, when valid
        bool flagValid;
        const char* int16Error; // "" when it converts
        int int16;
    };
    const Case cases[] = {
        {"True", true, true, "Type mismatch", 0},
        {"false", false, true, "Type mismatch", 0},
        {"TRUE", true, true, "Type mismatch", 0},
        {"0", false, true, "", 0},
        {"-1", true, true, "", -1},
        {"2.5", true, true, "", 2},
        {"3.5", true, true, "", 4},
        {"40000", true, true, "Overflow", 0},
        {"abc", false, false, "Type mismatch", 0},
        {"", false, false, "Type mismatch", 0},
        {"1E3", true, true, "", 1000},
        {"12abc", false, false, "Type mismatch", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        if (c.flagValid)
            EXPECT_EQ(ItemReader::FlagOf(c.item), c.flag);
        else
            EXPECT_THROW(ItemReader::FlagOf(c.item), RuntimeError);
        std::string text = std::string("\"") + c.item + "\"";
        ItemReader in(text);
        try {
            EXPECT_EQ(in.Int16(), c.int16);
            EXPECT_STREQ(c.int16Error, "");
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.description, c.int16Error);
        }
    }
}

TEST(FileItems, WriterForms) {
    std::string out;
    FileLineWriter w(out);
    w.Text("a, \"b\"").Flag(true).Flag(false).Int(-7).Single(0.1f).Double(0.1).EndLine();
    w.Double(1e-5).Double(6e9).Double(59997000).Double(-0.5).Single(1e12f).EndLine();
    // Beyond what the readers accept: the nearer limit.
    w.Single(1e20f).Double(-1e300).EndLine();
    w.Finish();
    EXPECT_EQ(out, "\"a, 'b'\",\"True\",\"False\",-7,0.1,0.1\r\n1E-05,6000000000,59997000,-0.5,"
                   "1E+12\r\n1E+15,-1E+30\r\n");
}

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
    EXPECT_EQ(lines[2].substr(0, 11), "0000030350,"); // the length, then the CRC-32
    EXPECT_EQ(lines[2].size(), 21u);
    EXPECT_EQ(lines[3], "\"[sweepplan]\"");
    EXPECT_EQ(lines[4], "101,1000000,1,300000,6000000000,59997000");
    EXPECT_EQ(lines[5], "\"False\"");
    EXPECT_EQ(lines.back(), "\"EOF\"");
    EXPECT_EQ(int(lines.size()), CalFileLines(101, 0, false));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

struct PlanCase {
    int n, b;
    bool unknownThru;
};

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
                                           PlanCase{10001, 201, true}));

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
              "Cannot read " + dir.File("Missing.cal") + ": File not found");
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

// ---- Reading rules ----------------------------------------------------------------

struct Edited : AppFixture {
    std::vector<std::string> lines;
    Edited() {
        AppFixture source;
        FillState(source.s, 5, 5, false);
        lines = Lines(WithoutTextCheck(CalFileText(source.s)));
    }
    int Find(const std::string& line, int from = 0) const {
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[i] == line) return i;
        return -1;
    }
    LoadOutcome Load() { return ReadCalStatusFile(s, services, JoinLines(lines)); }
};

TEST(CalFileReader, ValuesOutOfRangeAreLimited) {
    struct Limit {
        const char* section;
        int offset;
        const char* value;
        std::function<double(const Session&)> read;
        double expected;
    };
    const Limit cases[] = {
        {"\"[enhancement]\"", 20, "0.5", [](const Session& s) { return s.refPlanes.EffDielectric; },
         1},
        {"\"[enhancement]\"", 20, "75", [](const Session& s) { return s.refPlanes.EffDielectric; },
         50},
        {"\"[enhancement]\"", 20, "\"wide\"",
         [](const Session& s) { return s.refPlanes.EffDielectric; }, 1},
        {"\"[extrasynthsettling]\"", 1, "-3",
         [](const Session& s) { return s.sweepPlan.ExtraSynthSettling; }, 0},
        {"\"[extrasynthsettling]\"", 1, "300",
         [](const Session& s) { return s.sweepPlan.ExtraSynthSettling; }, 255},
        {"\"[systemimpedance]\"", 1, "75", [](const Session& s) { return s.zo.SysZo; }, 75},
        {"\"[systemimpedance]\"", 1, "75.5", [](const Session& s) { return s.zo.SysZo; }, 50},
        {"\"[systemimpedance]\"", 1, "5", [](const Session& s) { return s.zo.SysZo; }, 50},
        {"\"[systemimpedance]\"", 1, "250", [](const Session& s) { return s.zo.SysZo; }, 50},
    };
    for (const Limit& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.value);
        Edited e;
        e.lines[e.Find(c.section) + c.offset] = c.value;
        ASSERT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
        EXPECT_DOUBLE_EQ(c.read(e.s), c.expected);
        if (std::string(c.section) == "\"[systemimpedance]\"") {
            EXPECT_EQ(e.s.zo.ConvertZoOn, c.expected != 50);
            EXPECT_EQ(e.s.windows.EnhancePara.Check.at(3), c.expected != 50 ? 1 : 0);
            EXPECT_EQ(e.s.windows.EnhancePara.Text.at(1), Format(c.expected, "##0"));
        }
    }
}

TEST(CalFileReader, SmoothingIsOffAfterEveryLoadAndTheApertureIsShown) {
    struct Case {
        int percent, points;
        const char* aperture;
    };
    for (const Case& c :
         {Case{10, 101, "9"}, Case{5, 51, "2"}, Case{0, 101, "1"}, Case{10, 51, "5"}}) {
        AppFixture f;
        FillState(f.s, c.points, 0, false);
        f.s.sweepPlan.SmoothingOn = true;
        f.s.sweepPlan.SmoothingPercent = std::int16_t(c.percent);
        AppFixture g;
        ASSERT_EQ(ReadCalStatusFile(g.s, g.services, CalFileText(f.s)), LoadOutcome::Loaded);
        EXPECT_FALSE(g.s.sweepPlan.SmoothingOn);
        EXPECT_EQ(g.s.windows.EnhancePara.SmoothAper, c.aperture) << c.percent << "% " << c.points;
    }
}

TEST(CalFileReader, AveragingFollowsTheSavedCount) {
    for (int averages : {16, 1}) {
        AppFixture f;
        FillState(f.s, 5, 0, false);
        f.s.sweepPlan.AverageCount = averages;
        AppFixture g;
        ASSERT_EQ(ReadCalStatusFile(g.s, g.services, CalFileText(f.s)), LoadOutcome::Loaded);
        EXPECT_EQ(g.s.windows.EnhancePara.InputAverages, std::to_string(averages));
        EXPECT_EQ(g.s.sweepPlan.AverageRequest, averages);
        EXPECT_EQ(g.s.sweepControl.AverageOn, averages > 1);
        EXPECT_EQ(g.s.sweepControl.AverageOff, averages == 1);
        EXPECT_TRUE(g.s.sweepControl.AverageChangePending);
        EXPECT_TRUE(g.services.Called("ResetAveraging"));
    }
}

TEST(CalFileReader, ApplyPhaseFillsTheDialogs) {
    Edited e;
    ASSERT_EQ(e.Load(), LoadOutcome::Loaded);
    const WindowStates& w = e.s.windows;
    EXPECT_EQ(w.TDR_Opts.WindowOption, 3);
    EXPECT_EQ(w.TDR_Opts.Text.at(4), "7");
    EXPECT_EQ(w.TDR_Opts.TerminationOption, 6); // "Res" selects no option
    EXPECT_EQ(w.TDR_Opts.Text.at(1), "-2.5");
    EXPECT_EQ(w.Calibration.Text.at(1), "1500.0"); // kHz entry
    EXPECT_EQ(w.Calibration.Text.at(3), "2500.0");
    EXPECT_EQ(w.Calibration.PntsCombo, -1); // 5 points are not in the list
    EXPECT_EQ(w.Calibration.Text.at(4), "SMA, female 3.5");
    EXPECT_EQ(w.Calibration.Text.at(6), "-12.5");
    EXPECT_EQ(w.Calibration.Check.at(3), 1); // enhanced isolation
    EXPECT_FALSE(w.Calibration.IsoCalEnabled);
    EXPECT_EQ(w.CalKitForm.Port1SexOption, 2);
    EXPECT_EQ(w.CalKitForm.Port2SexOption, 3);
    EXPECT_EQ(w.CalKitForm.Text.at(4), "1.50");   // C0 in 1e-15
    EXPECT_EQ(w.CalKitForm.Text.at(13), "12.50"); // L in pH
    EXPECT_EQ(w.CalKitForm.Text.at(19), "1.25");  // short loss
    EXPECT_EQ(w.CalKitForm.Check.at(1), 1);
    EXPECT_EQ(w.CalKitForm.Check.at(2), 0); // port 2's load data not in use
    EXPECT_EQ(w.EnhancePara.ListDwell, 7);
    EXPECT_EQ(w.EnhancePara.ListRefPlaneInput, 3);
    EXPECT_EQ(w.EnhancePara.Text.at(4), "2.25");
    EXPECT_EQ(w.DisplayPara.ActChSel, 2);
    // The display dialog shows channel 4 last.
    EXPECT_EQ(w.DisplayPara.ListUnits, 3); // "U"
    EXPECT_EQ(w.DisplayPara.ListGraphType,
              4); // channel 3's "Group Delay"; "Polar linear" leaves it
    EXPECT_EQ(w.DisplayPara.ListRefPos, 8);
    EXPECT_EQ(w.DisplayPara.LayoutOption, 4); // "three-four"
    EXPECT_EQ(w.DisplayPara.Check.at(1), 1);
    EXPECT_EQ(w.LabelGraphics.LabList.size(), 5u);
    EXPECT_EQ(w.LabelGraphics.LabListIndex, 0);
    EXPECT_EQ(w.LimitsSet.Text[3], "-53.6250");
    EXPECT_EQ(e.s.sweepPlan.BandwidthRequest, 7);
    EXPECT_DOUBLE_EQ(e.s.sweepPlan.SpanFreq, 10e6);
    EXPECT_DOUBLE_EQ(e.s.sweepPlan.CentreFreq, 6.5e6);
    EXPECT_TRUE(e.services.Called("SetBandwidth"));
    EXPECT_TRUE(e.services.Called("SetCWMode:1:2.5"));
    EXPECT_TRUE(e.services.Called("LimitsReLoad"));
    EXPECT_TRUE(e.services.Called("UpdateActiveChannelLabels"));
    EXPECT_TRUE(e.services.Called("RestoreDisplay"));
}

TEST(CalFileReader, AFileOfOneSectionLoadsItAndRunsTheApplyPhase) {
    AppFixture f;
    InitialiseDefaults(f.s, f.services);
    const std::string text = "\"calfile04\"\r\n\"stray\",12\r\n\"[unknown]\"\r\n1,2,3\r\n"
                             "\"[calibration]\"\r\n\"True\"\r\n\"False\"\r\n\"True\"\r\n"
                             "\"False\"\r\n\"False\"\r\n\"False\"\r\n\"EOF\"\r\n";
    ASSERT_EQ(ReadCalStatusFile(f.s, f.services, text), LoadOutcome::Loaded);
    EXPECT_TRUE(f.s.calibration.CalDone);
    EXPECT_TRUE(f.s.calibration.CalS21);
    EXPECT_TRUE(f.s.calibration.ThruCalDone);
    EXPECT_TRUE(f.services.Called("SetBandwidth"));
    EXPECT_EQ(f.host.panels[7], "Pts: 101");
    EXPECT_TRUE(f.host.messages.empty());
}

// Whether the back-up is the calibration in force, not interpolated: its
// plan, and its terms at every point of it.
bool IsOwnBackup(const Session& s) {
    const CalibrationState& c = s.calibration;
    const SweepPlan& p = s.sweepPlan;
    if (c.CalInterpolated || c.BackupStart != p.StartFreq || c.BackupStop != p.StopFreq ||
        c.BackupStep != p.StepFreq || c.BackupPoints != p.NumPoints)
        return false;
    const auto own = TermArrays(s.errorTerms);
    const auto backup = TermArrays(s.backupTerms);
    for (std::size_t a = 0; a < own.size(); ++a)
        if (!std::equal(own[a]->begin(), own[a]->begin() + p.NumPoints, backup[a]->begin()))
            return false;
    return true;
}

TEST(CalFileReader, OldDisplaySectionWithoutWindowColours) {
    Edited e;
    const int display = e.Find("\"[display]\"");
    // Drop the three window colours: "[interpolation]" follows the axis flag.
    e.lines.erase(e.lines.begin() + display + 19, e.lines.begin() + display + 22);
    const ColourScheme before = e.s.colourScheme;
    // A back-up of another calibration in force.
    e.s.calibration.CalInterpolated = true;
    e.s.calibration.BackupPoints = 3;
    FillErrorTerms(e.s.backupTerms, 3, 800000);
    ASSERT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
    EXPECT_EQ(e.s.colourScheme.ColBackground, before.ColBackground);
    EXPECT_EQ(e.s.colourScheme.ColButton, before.ColButton);
    EXPECT_EQ(e.s.colourScheme.ColHighlight, before.ColHighlight);
    EXPECT_EQ(e.s.colourScheme.ColGrid, 0x405060);
    // The header was used up: the calibration is its own back-up, the kits are read.
    EXPECT_TRUE(IsOwnBackup(e.s));
    EXPECT_EQ(e.s.calKit.Port[2].KitName, "N-type");
}

// A calibration file that gives its terms without their back-up, loaded
// over a calibration with a back-up of its own (interpolated, on another
// plan), is backed up by its own plan and terms: never the back-up of the
// calibration in force before, which a later plan would interpolate. A file
// with its back-up loads that; a status file, which carries no calibration,
// leaves the back-up in force as it was.
TEST(CalFileReader, ACalibrationWithoutItsBackupIsItsOwnBackup) {
    struct Case {
        const char* what;
        std::function<void(Edited&)> edit;
        bool own;
    };
    const Case cases[] = {
        {"the section taken out",
         [](Edited& e) {
             e.lines.erase(e.lines.begin() + e.Find("\"[interpolation]\""),
                           e.lines.begin() + e.Find("\"[calkit]\""));
         },
         true},
        // Written before the highlight colour existed: "[display]" uses the
        // header up in its place.
        {"the header used up in place of the highlight colour",
         [](Edited& e) { e.lines.erase(e.lines.begin() + e.Find("\"[display]\"") + 21); }, true},
        {"the section in place", [](Edited&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edited e;
        FillState(e.s, 7, 3, false);
        c.edit(e);
        ASSERT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
        EXPECT_EQ(e.s.sweepPlan.NumPoints, 5);
        EXPECT_EQ(IsOwnBackup(e.s), c.own);
        EXPECT_EQ(e.s.calKit.Port[2].KitName, "N-type");
        if (!c.own) {
            // The file's own back-up: five points from 300 kHz.
            EXPECT_TRUE(e.s.calibration.CalInterpolated);
            EXPECT_EQ(e.s.calibration.BackupPoints, 5);
            EXPECT_EQ(e.s.calibration.BackupStart, 3e5);
        }
    }

    AppFixture source, target;
    FillState(source.s, 5, 5, false);
    FillState(target.s, 5, 3, false);
    const CalibrationState before = target.s.calibration;
    ASSERT_EQ(ReadCalStatusFile(target.s, target.services, StatusFileText(source.s)),
              LoadOutcome::Loaded);
    EXPECT_TRUE(target.s.calibration.CalInterpolated);
    EXPECT_EQ(target.s.calibration.BackupPoints, before.BackupPoints);
    EXPECT_EQ(target.s.calibration.BackupStart, before.BackupStart);
}

// Every calibration file that loads saves into one that loads to the same
// state, also where its plan is odd: where the file holds no back-up, its
// plan becomes one, and is refused where a back-up read from a file would
// be (points closer than 1 Hz), at its exact boundary.
TEST(CalFileReader, OddPlansLoadedSaveIntoFilesThatLoadTheSame) {
    struct Case {
        const char* what;
        int points;
        double start, stop, step; // Hz
        bool loadsAsItsOwnBackup;
    };
    const Case cases[] = {
        {"stop below start, no step", 3, 1e6, 30e3, 0, false},
        {"start 100 Hz, no stop, no step", 3, 100, 0, 0, false},
        {"points 0.999 Hz apart", 5, 1e6, 2e6, 0.999, false},
        {"points 1 Hz apart", 5, 1e6, 2e6, 1, true},
        {"stop below start, a step", 3, 1e6, 30e3, 2.5e6, true},
        {"a step the span does not give", 5, 1, 2, 3, true},
        {"two points, a step past the stop", 2, 6e9, 300e3, 6e9, true},
    };
    for (const AppFlavour flavour : {AppFlavour::Desktop, AppFlavour::Server})
        for (const Case& c : cases)
            for (const bool withBackup : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (withBackup ? ", its back-up kept" : "") +
                             (flavour == AppFlavour::Server ? ", library" : ""));
                AppFixture source;
                FillState(source.s, c.points, 3, false);
                SweepPlan& p = source.s.sweepPlan;
                p.StartFreq = c.start;
                p.StopFreq = c.stop;
                p.StepFreq = c.step;
                std::vector<std::string> lines =
                    Lines(WithoutTextCheck(CalFileText(source.s, flavour)));
                const auto find = [&](const std::string& line) {
                    return std::find(lines.begin(), lines.end(), line);
                };
                if (!withBackup) lines.erase(find("\"[interpolation]\""), find("\"[calkit]\""));
                AppFixture first, second;
                const LoadOutcome loaded =
                    ReadCalStatusFile(first.s, first.services, JoinLines(lines), flavour);
                if (!withBackup && !c.loadsAsItsOwnBackup) {
                    EXPECT_NE(loaded, LoadOutcome::Loaded);
                    if (flavour == AppFlavour::Desktop) {
                        EXPECT_EQ(first.LastMessage(), "Not a Valid Cal File (the points of its "
                                                       "plan are less than 1 Hz apart)");
                    }
                    continue;
                }
                ASSERT_EQ(loaded, LoadOutcome::Loaded) << first.LastMessage();
                const std::string saved = CalFileText(first.s, flavour);
                ASSERT_EQ(ReadCalStatusFile(second.s, second.services, saved, flavour),
                          LoadOutcome::Loaded)
                    << second.LastMessage();
                EXPECT_EQ(RecordsDigest(second.s), RecordsDigest(first.s));
                EXPECT_EQ(FirstDifference(CalFileText(second.s, flavour), saved), "");
            }
}

TEST(CalFileReader, Port1ShortOpenItemEofKeepsPort2Flags) {
    Edited e;
    e.s.calKit.Port[2].ShortOpenDataOn = e.s.calKit.Port[2].ShortOpenDataAvail = true;
    e.s.calKit.Port[1].ShortOpenDataOn = true;
    e.s.windows.CalKitForm.Check.at(5) = 1;
    ASSERT_EQ(e.lines.back(), "\"EOF\"");
    ASSERT_EQ(e.Load(), LoadOutcome::Loaded);
    EXPECT_FALSE(e.s.calKit.Port[1].ShortOpenDataOn);
    EXPECT_TRUE(e.s.calKit.Port[2].ShortOpenDataOn);
    EXPECT_TRUE(e.s.calKit.Port[2].ShortOpenDataAvail);
    EXPECT_EQ(e.s.windows.CalKitForm.Check.at(5), 1);
}

TEST(CalFileReader, NoSpanIsRefusedBeforeTheApplyPhase) {
    Edited e;
    e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,2000000,2000000,0";
    const std::string before = RecordsDigest(e.s);
    EXPECT_EQ(e.Load(), LoadOutcome::Failed);
    EXPECT_EQ(e.LastMessage(), "Not a Valid Cal File (Division by zero)");
    EXPECT_EQ(e.host.messages.back().caption, "Load Cal");
    EXPECT_EQ(RecordsDigest(e.s), before);
    EXPECT_TRUE(e.services.calls.empty());
}

// ---- Damaged files --------------------------------------------------------------

TEST(CalFileReader, WrongHeaderChangesNothing) {
    for (const char* header : {"\"calfile03\"", "\"CALFILE04\"", "", "calfile04x"}) {
        Edited e;
        e.lines[0] = header;
        EXPECT_EQ(e.Load(), LoadOutcome::InvalidHeader);
        EXPECT_EQ(e.LastMessage(), "Not a Valid Cal File (invalid header)");
        EXPECT_EQ(e.host.messages.back().caption, "Load Cal");
        EXPECT_EQ(e.host.messages.back().icon, MsgIcon::Exclamation);
        EXPECT_EQ(e.s.sweepPlan.NumPoints, 101);
        EXPECT_TRUE(e.services.calls.empty());
    }
}

// A file that ends before its last line "EOF" has been cut short (a copy
// interrupted, a disk full): cut at the start of any of its section lines,
// down to its header alone, of lines between, or inside its last line, it is
// refused whole before anything of it
// is taken, whether the cut falls between sections or inside one. Earlier
// such a file cut between two sections loaded the sections it held and kept
// the rest from before.
TEST(CalFileReader, AFileCutShortIsRefusedWhole) {
    const std::string cutShort = std::string("Not a Valid Cal File (") + kCutShortFile + ")";
    AppFixture source;
    FillState(source.s, 5, 5, false);
    for (const std::string& text : {CalFileText(source.s), StatusFileText(source.s)}) {
        const std::vector<std::string> lines = Lines(text);
        // Before every section line and "EOF", and every 37th line between.
        std::vector<std::string> heads;
        for (std::size_t cut = 1; cut < lines.size(); ++cut)
            if (lines[cut].rfind("\"[", 0) == 0 || lines[cut] == "\"EOF\"" || cut % 37 == 0)
                heads.push_back(JoinLines({lines.begin(), lines.begin() + std::ptrdiff_t(cut)}));
        heads.push_back(text.substr(0, text.size() - 4)); // "\"EO"
        for (const std::string& head : heads) {
            SCOPED_TRACE(head.substr(head.size() > 40 ? head.size() - 40 : 0));
            AppFixture f;
            FillState(f.s, 5, 0, false);
            const std::string before = RecordsDigest(f.s);
            EXPECT_EQ(ReadCalStatusFile(f.s, f.services, head), LoadOutcome::Failed);
            EXPECT_EQ(f.LastMessage(), cutShort);
            EXPECT_EQ(f.host.messages.size(), 1u);
            EXPECT_EQ(RecordsDigest(f.s), before);
            EXPECT_TRUE(f.services.calls.empty());
        }
    }
}

// The last line may be written as a person writes it: "EOF" without quotes,
// blanks or blank lines after it, no line end, and an editor's end-of-file
// byte (0x1A) after it. A line holding more than the one item is no last
// line, nor is a line cut inside "EOF", an end-of-file byte alone or zeros
// after "EOF" (a save in place cut short).
TEST(CalFileReader, TheLastLineAsAPersonWritesIt) {
    const std::string head = "\"calfile04\"\r\n\"[calibration]\"\r\n\"True\"\r\n\"False\"\r\n"
                             "\"True\"\r\n\"False\"\r\n\"False\"\r\n\"False\"\r\n";
    const std::pair<std::string, LoadOutcome> cases[] = {
        {"\"EOF\"", LoadOutcome::Loaded},
        {"EOF\r\n", LoadOutcome::Loaded},
        {"  \"EOF\"  \r\n\r\n \t\n", LoadOutcome::Loaded},
        {"EOF\n\n", LoadOutcome::Loaded},
        {"\"EOF\"\r\n\x1A", LoadOutcome::Loaded},
        {"EOF\x1A", LoadOutcome::Loaded},
        {"\"EOF\"\x1A", LoadOutcome::Loaded},
        {"\"EOF\"\r\n\x1A\r\n\r\n", LoadOutcome::Loaded},
        {"\"EO", LoadOutcome::Failed},
        {"EO\x1A", LoadOutcome::Failed},
        {"\x1A", LoadOutcome::Failed},
        {"\"EOF\x1A\"\r\n", LoadOutcome::Failed},
        {std::string("\"EOF\"\r\n\0\0", 9), LoadOutcome::Failed},
        {"\"EOF\",1\r\n", LoadOutcome::Failed},
        {"\"EOF\",\r\n", LoadOutcome::Failed},
        {"\"eof\"\r\n", LoadOutcome::Failed},
        {"\"EOF\"\r\n\"[calibration]\"\r\n", LoadOutcome::Failed},
    };
    for (const auto& [last, outcome] : cases) {
        SCOPED_TRACE(last);
        AppFixture f;
        InitialiseDefaults(f.s, f.services);
        f.host.messages.clear();
        EXPECT_EQ(ReadCalStatusFile(f.s, f.services, head + last), outcome);
        EXPECT_EQ(f.s.calibration.CalDone, outcome == LoadOutcome::Loaded);
        EXPECT_EQ(f.host.messages.empty(), outcome == LoadOutcome::Loaded);
    }
}

// No file the program writes holds a zero byte: a calibration or status file
// that does (copied while a save in place cleared it, or left so by a
// machine that stopped then) is refused whole by the desktop and by the
// library, saying where the zeros begin, also with "EOF" last: the first
// line and zeros up to a page boundary, the header, zeros and "EOF" alone,
// one zero in a section.
TEST(CalFileReader, ATextHoldingZeroBytesIsRefusedWhereverTheyAre) {
    AppFixture source;
    FillState(source.s, 101, 21, true);
    const std::string cal = CalFileText(source.s), status = StatusFileText(source.s);
    ASSERT_GT(cal.size(), 32768u);
    // Zeros from the first line's end (13 bytes) to `end`.
    auto zeroed = [](const std::string& text, std::size_t end) {
        const std::size_t first = text.find('\n') + 1;
        return text.substr(0, first) + std::string(end - first, '\0') + text.substr(end);
    };
    struct Case {
        const char* what;
        std::string text;
        std::string reason;
    };
    const std::size_t sections = cal.find("\"[calibration]\"");
    const std::string inside = "the file holds a zero byte at byte ";
    const std::string toTheEnd = "the file holds zero bytes from byte ";
    const Case cases[] = {
        {"zeros to 4,096", zeroed(cal, 4096), inside + "14 and is damaged"},
        {"zeros to 32,768", zeroed(cal, 32768), inside + "14 and is damaged"},
        {"a status file, zeros to 8,192", zeroed(status, 8192), inside + "17 and is damaged"},
        {"the header, zeros and EOF", "\"calfile04\"\r\n" + std::string(4000, '\0') + "\"EOF\"\r\n",
         inside + "14 and is damaged"},
        {"one zero in a section", cal.substr(0, sections) + '\0' + cal.substr(sections + 1),
         inside + std::to_string(sections + 1) + " and is damaged"},
        {"zeros from a section on", cal.substr(0, sections) + std::string(5000, '\0'),
         toTheEnd + std::to_string(sections + 1) + " on and may have been cut short"},
        {"one zero last", cal + '\0',
         toTheEnd + std::to_string(cal.size() + 1) + " on and may have been cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture desktop;
        FillState(desktop.s, 5, 0, false);
        const std::string before = RecordsDigest(desktop.s);
        EXPECT_EQ(ReadCalStatusFile(desktop.s, desktop.services, c.text), LoadOutcome::Failed);
        EXPECT_EQ(desktop.LastMessage(), "Not a Valid Cal File (" + c.reason + ")");
        EXPECT_EQ(RecordsDigest(desktop.s), before);
        if (c.text.find("statusfile04") != std::string::npos) continue; // no library file
        AppFixture library;
        bool errFlag = false;
        CalFileExtraValues extra{};
        EXPECT_EQ(ServerReadCalText(library.s, library.services, c.text, errFlag, extra), "OK");
        EXPECT_TRUE(errFlag);
    }
}

// A copy of a calibration or status file taken, without the save's turn,
// while a save in place replaced one text with another holds the start of
// one and the rest of the other, with no zero between: the desktop refuses
// it whole, saying so and naming the copy the save kept, and the library
// refuses it as damaged. Each text whole but without its check (a file of
// an earlier version, or edited by hand) loads.
TEST(CalFileReader, TheStartOfOneSaveAndTheRestOfAnotherAreRefused) {
    TempDir dir;
    AppFixture older, newer;
    FillState(older.s, 101, 21, true);
    FillState(newer.s, 101, 21, true);
    newer.s.calKit.Port[1].KitName = "a kit of a longer name";
    newer.s.sweepPlan.AverageCount = 7; // on the third line
    newer.s.errorTerms.EdfRe[60] = 0.125;
    newer.s.limits.LimitData(2, 40, 1) = -3.5f;
    newer.s.sweepPlan.AverageWasReset =
        !older.s.sweepPlan.AverageWasReset; // early in a status file
    const std::string oldCalText = CalFileText(older.s);
    const std::string path = dir.File("bench.cal");
    WriteText(path, oldCalText);
    WriteText(path + ".before-save", oldCalText);
    // A copy of the user's own by that name is no save's; the copy a save in
    // place under way made carries its mark, as the file does.
    EXPECT_EQ(BeforeSaveNote(path), "");
    ASSERT_TRUE(MarkAsSavesCopy(path, path + ".before-save"));
    ASSERT_NE(BeforeSaveNote(path), "");
    const auto mix = [](const std::string& start, const std::string& rest, std::size_t at) {
        // Cut at a line's start, so that every line reads.
        at = start.find("\r\n", at) + 2;
        return start.substr(0, at) + rest.substr(at);
    };
    const std::string& oldCal = oldCalText;
    const std::string newCal = CalFileText(newer.s);
    const std::string oldStatus = StatusFileText(older.s), newStatus = StatusFileText(newer.s);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a calibration's header, the other's terms", mix(oldCal, newCal, 2000)},
        {"a calibration's terms, the other's kit", mix(oldCal, newCal, oldCal.size() - 20000)},
        {"the newer start, the older rest", mix(newCal, oldCal, newCal.size() / 2)},
        {"a status file's start, the other's limits", mix(oldStatus, newStatus, 40)},
    };
    for (const std::string* text : {&oldCal, &newCal, &oldStatus, &newStatus}) {
        AppFixture earlier;
        EXPECT_EQ(ReadCalStatusFile(earlier.s, earlier.services, WithoutTextCheck(*text)),
                  LoadOutcome::Loaded)
            << earlier.LastMessage();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = TextCheckFailure(c.text);
        ASSERT_NE(reason, "");
        EXPECT_EQ(reason.rfind("the file's text does not match the check saved with it (", 0), 0u);
        AppFixture desktop;
        FillState(desktop.s, 5, 0, false);
        const std::string before = RecordsDigest(desktop.s);
        EXPECT_EQ(
            ReadCalStatusFile(desktop.s, desktop.services, c.text, AppFlavour::Desktop, {}, path),
            LoadOutcome::Failed);
        EXPECT_EQ(desktop.LastMessage(),
                  "Not a Valid Cal File (" + reason + BeforeSaveNote(path) + ")");
        EXPECT_EQ(RecordsDigest(desktop.s), before);
        if (c.text.find("statusfile04") != std::string::npos) continue; // no library file
        AppFixture library;
        bool errFlag = false;
        CalFileExtraValues extra{};
        std::string why;
        EXPECT_EQ(ServerReadCalText(library.s, library.services, c.text, errFlag, extra, {}, &why),
                  "OK");
        EXPECT_TRUE(errFlag);
        EXPECT_EQ(why, reason);
    }
}

// What editors and tools leave is read as the text without it, by the
// desktop and by the library: a byte order mark before the header, line
// ends a second conversion doubled ("\r\r\n") or turned round ("\n\r"),
// both at once. Each loads the state of the text as written, its check
// holding. Edited as well, a text is refused as one that does not match its
// check; with its check's header damaged (unquoted, in capitals, a letter
// changed), as a damaged check, never taken for a file without one.
TEST(CalFileReader, AByteOrderMarkAndDoubledLineEndsReadAsTheTextWithout) {
    AppFixture source;
    FillState(source.s, 21, 21, true);
    const std::string mark = "\xEF\xBB\xBF";
    for (const std::string& text : {CalFileText(source.s), StatusFileText(source.s)}) {
        const bool cal = text.starts_with("\"calfile04\"");
        SCOPED_TRACE(cal ? "calibration" : "status");
        // Each reader at the plan of the file (a status file holds no point count).
        AppFixture plain;
        FillState(plain.s, 21, 0, false);
        ASSERT_EQ(ReadCalStatusFile(plain.s, plain.services, text), LoadOutcome::Loaded);
        const std::string loaded = RecordsDigest(plain.s);
        for (const std::string& variant :
             {mark + text, WithLineEnds(text, "\r\r\n"), WithLineEnds(text, "\n\r"),
              mark + WithLineEnds(text, "\r\r\n")}) {
            SCOPED_TRACE(variant.substr(0, 20));
            AppFixture desktop;
            FillState(desktop.s, 21, 0, false);
            EXPECT_EQ(ReadCalStatusFile(desktop.s, desktop.services, variant), LoadOutcome::Loaded)
                << desktop.LastMessage();
            EXPECT_EQ(RecordsDigest(desktop.s), loaded);
            if (!cal) continue; // the library reads calibration files only
            AppFixture library;
            FillState(library.s, 21, 0, false);
            bool errFlag = false;
            CalFileExtraValues extra{};
            EXPECT_EQ(ServerReadCalText(library.s, library.services, variant, errFlag, extra),
                      "OK");
            EXPECT_FALSE(errFlag);
        }
        std::string edited = WithLineEnds(text, "\r\r\n");
        edited.replace(edited.find("\"[TDR]\""), 7, "\"[tdr]\"");
        const std::size_t header = text.find("\"[textcheck]\"");
        ASSERT_EQ(header, text.find("\r\n") + 2); // the second line
        const auto withHeader = [&](const std::string& line) {
            return WithLineEnds(text.substr(0, header) + line + text.substr(header + 13), "\n");
        };
        const std::pair<std::string, std::string> refused[] = {
            {edited, "the file's text does not match the check saved with it ("},
            {withHeader("[textcheck]"), "the check saved with the file is damaged: "},
            {mark + withHeader("\"[TEXTCHECK]\""), "the check saved with the file is damaged: "},
            {withHeader("\"[textcheik]\""), "the check saved with the file is damaged: "},
        };
        for (const auto& [variant, reason] : refused) {
            SCOPED_TRACE(variant.substr(0, 40));
            AppFixture desktop;
            FillState(desktop.s, 21, 0, false);
            const std::string before = RecordsDigest(desktop.s);
            EXPECT_EQ(ReadCalStatusFile(desktop.s, desktop.services, variant), LoadOutcome::Failed);
            EXPECT_EQ(desktop.LastMessage(),
                      "Not a Valid Cal File (" + TextCheckFailure(variant) + ")");
            EXPECT_EQ(TextCheckFailure(variant).rfind(reason, 0), 0u) << TextCheckFailure(variant);
            EXPECT_EQ(RecordsDigest(desktop.s), before);
        }
    }
}

// A calibration saved in place (its file has a second name) and killed just
// before any one of the save's writes, cuts, flushes and reservations (of
// the pages of a long write, a sample: `KillPoints`) is afterwards the old
// calibration or the new one, loaded whole by the desktop and by the
// library, or refused by both as cut short: never the new text's start over
// the old one's end taken for whole. The desktop's refusal names the copy of
// the old calibration, whole. A longer and a shorter text.
TEST(CalFileReader, ASaveInPlaceKilledAtAnyCallIsNeverLoadedAsAMix) {
    TempDir dir;
    const std::string path = dir.File("DefCal.cal"), other = dir.File("bench.cal");
    AppFixture small, large;
    FillState(small.s, 21, 5, false);
    FillState(large.s, 41, 21, true);
    const std::string smallText = CalFileText(small.s), largeText = CalFileText(large.s);
    ASSERT_GT(largeText.size(), 8 * test::kFileCallPiece);
    for (const auto& [older, newer] :
         {std::pair{&smallText, &largeText}, std::pair{&largeText, &smallText}}) {
        SCOPED_TRACE(newer->size() > older->size() ? "a longer text" : "a shorter text");
        const auto twoNames = [&] {
            WriteText(path, *older);
            std::filesystem::remove(other);
            std::filesystem::create_hard_link(path, other);
        };
        // The calls of a whole save, the kill points sampled from them.
        twoNames();
        test::KillAtFileCall(1L << 40);
        ASSERT_TRUE(WriteFileReplacing(path, *newer).empty());
        ASSERT_LT(test::FileCallsMade(), 4096) << "more calls than are seen";
        const std::vector<long> points = test::KillPoints(test::FileCallsSeen());
        test::KillAtFileCall(0);
        int cut = 0;
        for (const long call : points) {
            SCOPED_TRACE("killed before call " + std::to_string(call));
            twoNames();
            const pid_t child = test::ForkTied();
            if (child == 0) {
                test::KillAtFileCall(call);
                const bool saved = WriteFileReplacing(path, *newer).empty();
                test::KillAtFileCall(0);
                ::_exit(saved ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const std::string now = ReadText(other);
            const bool whole = now == *older || now == *newer;
            AppFixture desktop;
            FillState(desktop.s, 5, 0, false);
            const LoadOutcome outcome =
                ReadCalStatusFile(desktop.s, desktop.services, now, AppFlavour::Desktop, {}, other);
            EXPECT_EQ(outcome, whole ? LoadOutcome::Loaded : LoadOutcome::Failed);
            // Refused as cut short, naming the copy of the old calibration.
            if (!whole) {
                const std::string copy = BeforeSaveCopy(other);
                EXPECT_EQ(copy, path + ".before-save");
                EXPECT_TRUE(ReadText(copy) == *older);
                EXPECT_EQ(desktop.LastMessage(), "Not a Valid Cal File (" + ZeroBytesReason(now) +
                                                     "; the text before the save is in " + copy +
                                                     ")");
            }
            // The library refuses by the same last line, with its error flag.
            EXPECT_EQ(EndsWithLastLine(now), whole);
            AppFixture library;
            bool errFlag = false;
            EXPECT_EQ(ServerReadCalFile(library.s, library.services, other, errFlag), "OK");
            EXPECT_EQ(errFlag, !whole);
            if (!whole) ++cut;
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_TRUE(now == *newer);
                EXPECT_EQ(BeforeSaveCopy(path), "");
                break;
            }
            ASSERT_LT(call, points.back()) << "the save never ended";
        }
        EXPECT_GE(cut, 3);
    }
}

TEST(CalFileReader, DamagedItemsGiveTheReadersMessages) {
    struct Case {
        const char* section;
        int offset;
        const char* line;
        const char* message;
    };
    const std::string invalid = "Not a Valid Cal File (Invalid property value)";
    const Case cases[] = {
        {"\"[sweepplan]\"", 1, "abc,1000,16,1,2,3", "Not a Valid Cal File (Type mismatch)"},
        {"\"[sweepplan]\"", 1, "0,1000,16,1,2,3", "Not a Valid Cal File (Subscript out of range)"},
        {"\"[sweepplan]\"", 1, "10002,1000,16,1,2,3",
         "Not a Valid Cal File (Subscript out of range)"},
        {"\"[sweepplan]\"", 1, "5,1000,0,1,2,3", "Not a Valid Cal File (Invalid property value)"},
        {"\"[sweepplan]\"", 1, "5,1000,40000,1,2,3", "Not a Valid Cal File (Overflow)"},
        {"\"[sweepplan]\"", 2, "\"Maybe\"", "Not a Valid Cal File (Type mismatch)"},
        {"\"[enhancement]\"", 1, "11", "Not a Valid Cal File (Invalid property value)"},
        {"\"[enhancement]\"", 1, "-1", "Not a Valid Cal File (Invalid property value)"},
        {"\"[enhancement]\"", 4, "0,3", "Not a Valid Cal File (Invalid property value)"},
        {"\"[displaydata]\"", 2, "1,10,1", "Not a Valid Cal File (Invalid property value)"},
        {"\"[markers]\"", 4, "20000", "Not a Valid Cal File (Subscript out of range)"},
        {"\"[limits]\"", 16, "3", "Not a Valid Cal File (Invalid property value)"},
        {"\"[display]\"", 1, "5", "Not a Valid Cal File (Invalid property value)"},
        {"\"[display]\"", 1, "0", "Not a Valid Cal File (Invalid property value)"},
        {"\"[display]\"", 3, "\"grey\"", "Not a Valid Cal File (Type mismatch)"},
        {"\"[display]\"", 10, "7", "Not a Valid Cal File (Invalid property value)"},
        {"\"[interpolation]\"", 2, "1,2,10002,3", "Not a Valid Cal File (Subscript out of range)"},
        {"\"[calkit]\"", 3, "x,0,0,0,0,0,0,0", "Not a Valid Cal File (Type mismatch)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.line);
        Edited e;
        const int at = e.Find(c.section);
        ASSERT_GE(at, 0);
        e.lines[at + c.offset] = c.line;
        const int pointsBefore = e.s.sweepPlan.NumPoints;
        const LoadOutcome outcome = e.Load();
        // An item that is no value of its type is named by its line.
        std::string message = c.message;
        if (message.ends_with("(Type mismatch)") || message.ends_with("(Overflow)"))
            message.insert(message.size() - 1, ", line " + std::to_string(at + c.offset + 1));
        EXPECT_EQ(e.LastMessage(), message);
        EXPECT_EQ(e.host.messages.size(), 1u);
        EXPECT_NE(outcome, LoadOutcome::Loaded);
        // Nothing out of range reaches the state.
        EXPECT_GE(e.s.sweepPlan.NumPoints, 1);
        EXPECT_LE(e.s.sweepPlan.NumPoints, kMaxPlanPoints);
        EXPECT_GE(e.s.display.ActiveChannel, 1);
        EXPECT_LE(e.s.display.ActiveChannel, 4);
        EXPECT_LE(e.s.sweepPlan.BandwidthIndex, 10);
        EXPECT_LE(e.s.calibration.BackupPoints, kMaxPlanPoints);
        if (std::string(c.message).find("Subscript") != std::string::npos &&
            std::string(c.section) == "\"[sweepplan]\"") {
            EXPECT_EQ(e.s.sweepPlan.NumPoints, pointsBefore);
        }
        EXPECT_FALSE(e.services.Called("SetBandwidth"));
    }
}

// Numbers that read as numbers but mean nothing: each is refused with the
// reader's usual message, before anything is applied, and changes nothing.
TEST(CalFileReader, ValuesBeyondWhatTheyMeanAreRefusedAndChangeNothing) {
    // The first item of a line replaced, the rest kept.
    const auto setFirst = [](std::string& line, const std::string& value) {
        const std::size_t comma = line.find(',');
        line = value + (comma == std::string::npos ? "" : line.substr(comma));
    };
    struct Case {
        const char* what;
        std::function<void(Edited&)> edit;
        std::string reason = "Invalid property value";
    };
    const Case cases[] = {
        {"a start frequency of 1e303 Hz",
         [](Edited& e) { e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,1E+303,2,3"; }},
        {"a stop frequency beyond the synthesiser",
         [](Edited& e) { e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,1000000,2E+10,3"; }},
        {"a negative step",
         [](Edited& e) { e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,1000000,2E+9,-3"; }},
        {"an error term at the largest double",
         [&](Edited& e) {
             setFirst(e.lines[e.Find("\"[errorterms]\"") + 1], "1.79769313486231E+308");
         }},
        {"an error term of 1e31",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[errorterms]\"") + 9], "-1E+31"); }},
        {"a reference value of 1e300",
         [](Edited& e) { e.lines[e.Find("\"[displaydata]\"") + 2] = "1E+300,1,1"; }},
        {"a back-up plan whose points are 1e-300 Hz apart",
         [](Edited& e) {
             e.lines[e.Find("\"[interpolation]\"") + 2] = "300000,6000000000,5,1E-300";
         },
         "the points of its calibration's plan are less than 1 Hz apart"},
        {"a back-up term of 1e200",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[interpolation]\"") + 3], "1E+200"); }},
        {"a kit capacitance of 1e300",
         [](Edited& e) { e.lines[e.Find("\"[calkit]\"") + 3] = "0,0,0,0,1E+300,0,0,0"; }},
        {"a load row at 1e303 MHz",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[calkit]\"") + 9], "1E+303"); }},
        {"two load rows 1e-300 MHz apart",
         [&](Edited& e) {
             const int first = e.Find("\"[calkit]\"") + 8;
             setFirst(e.lines[first], "0");
             setFirst(e.lines[first + 1], "1E-300");
         }},
        {"a load row below the one before",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[calkit]\"") + 20], "0.1"); }},
        // Port 1: 7 lines and 201 rows, port 2 the same, the thru flag.
        {"a thru row below the one before",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[calkit]\"") + 2 * 208 + 3], "0.1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edited e;
        FillState(e.s, 7, 3, true); // a state of its own, unlike the file's
        const std::string before = RecordsDigest(e.s);
        const auto lines = e.lines;
        c.edit(e);
        ASSERT_NE(e.lines, lines);
        EXPECT_EQ(e.Load(), LoadOutcome::Failed);
        EXPECT_EQ(e.host.messages.size(), 1u);
        EXPECT_EQ(e.LastMessage(), "Not a Valid Cal File (" + c.reason + ")");
        EXPECT_EQ(e.host.messages.back().caption, "Load Cal");
        EXPECT_EQ(RecordsDigest(e.s), before);
        EXPECT_TRUE(e.services.calls.empty());
    }
    // The same file unedited loads.
    Edited e;
    EXPECT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
}

// What the item writer writes, the item reader reads back to the value the
// text stands for, and that value written again gives the same text: the
// largest double, the smallest normal and subnormal, negative zero, values
// that round up to the next decade. Beyond the file limits the nearer limit
// is written.
TEST(FileItems, ExtremeValuesReadBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min(),
                              -std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min(),
                              -0.0,
                              0.0,
                              1e30,
                              9.999999999999999e29,
                              9.9999999999999995e-5,
                              0.99999999999999995,
                              -999999999999999.9,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN()};
    for (double v : doubles) {
        SCOPED_TRACE(v);
        std::string text;
        {
            FileLineWriter w(text);
            w.Double(v).Single(float(v)).EndLine();
        }
        ItemReader in(text);
        const double d = in.Double();
        const float f = in.Single();
        EXPECT_TRUE(in.AtEnd());
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_TRUE(std::isfinite(f));
        if (std::fabs(v) <= 1e30) {
            EXPECT_EQ(d, *ParseNumber(GeneralNumber(v)));
            EXPECT_NEAR(d, v, std::fabs(v) * 1e-14);
        } else if (!std::isnan(v)) {
            EXPECT_EQ(d, std::copysign(1e30, v));
        }
        std::string again;
        {
            FileLineWriter w(again);
            w.Double(d).Single(f).EndLine();
        }
        EXPECT_EQ(again, text);
    }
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
    EXPECT_EQ(CountLines(first), 550 + 2); // and the check's two lines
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

// ---- The automation library's flavour -----------------------------------------

TEST(ServerFlavour, WritesNoDisplaySectionsAndRefusesStatusFiles) {
    TempDir dir;
    AppFixture f;
    FillState(f.s, 21, 21, true);
    ASSERT_EQ(ServerWriteCalFile(f.s, dir.File("server.cal")), "OK");
    const std::string text = ReadText(dir.File("server.cal"));
    for (const char* section : {"[displaydata]", "[markers]", "[limits]", "[display]"})
        EXPECT_EQ(text.find(section), std::string::npos) << section;
    // Without the display sections, with the library's two-line section.
    EXPECT_EQ(CountLines(text),
              CalFileLines(21, 21, true) - (1 + 4 * (8 + 5 * 21)) - 34 - 33 - 22 + 2);

    AppFixture g;
    bool errFlag = false;
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("server.cal"), errFlag), "OK");
    EXPECT_FALSE(errFlag);
    EXPECT_TRUE(g.host.messages.empty());
    EXPECT_EQ(g.s.sweepPlan.NumPoints, 21);
    EXPECT_TRUE(g.services.Called("SetBandwidthIndex:7"));
    EXPECT_EQ(CalFileText(g.s, AppFlavour::Server), text);

    WriteText(dir.File("status.sta"), StatusFileText(f.s));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("status.sta"), errFlag),
              "Error (type)statusfile04");
    EXPECT_FALSE(errFlag);

    WriteText(dir.File("cut.cal"), text.substr(0, text.size() / 2));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("cut.cal"), errFlag), "OK");
    EXPECT_TRUE(errFlag);
    EXPECT_EQ(g.LastMessage(), "Error reading last status data. Using default settings.");
    EXPECT_EQ(g.s.calibration.IsolationMethod, 1); // the library's defaults
}

// The library answers a file of another kind with "Error (type)" and the
// start of its first item: a header is a dozen characters, so a first line
// of megabytes is looked at no further than a header could reach and the
// answer carries at most 32 printable bytes of it. A header with blanks past
// what is looked at is still read whole.
TEST(ServerFlavour, ARefusedFirstItemIsAnsweredByItsPrintableStart) {
    AppFixture source;
    FillState(source.s, 5, 5, false);
    const std::string body = WithoutTextCheck(CalFileText(source.s, AppFlavour::Server)).substr(13);
    const std::string x32(32, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {std::string(8 << 20, 'x'), "Error (type)" + x32},
        {std::string(8 << 20, 'x') + "\r\n" + body, "Error (type)" + x32},
        {"\"" + std::string(31, 'y') + "\"\r\n", "Error (type)" + std::string(31, 'y')},
        {std::string(33, 'y') + "\r\n", "Error (type)" + std::string(32, 'y')},
        {"\x01\x7f\xc3\xa9"
         "ab\tc\r\n",
         "Error (type)????ab?c"},
        {"\"statusfile04\"\r\n", "Error (type)statusfile04"},
        {"calfile04" + std::string(60, ' ') + "x\r\n",
         "Error (type)calfile04" + std::string(23, ' ')},
        // The header, its blanks ending at and past the 64 bytes looked at.
        {"calfile04" + std::string(55, ' ') + "\r\n" + body, "OK"},
        {"calfile04" + std::string(56, ' ') + "\r\n" + body, "OK"},
        {"\r\n\r\n" + std::string(100, ' ') + "\"calfile04\"\r\n" + body, "OK"},
    };
    for (const auto& [text, answer] : cases) {
        SCOPED_TRACE(answer);
        AppFixture f;
        bool errFlag = false;
        CalFileExtraValues extra{};
        EXPECT_EQ(ServerReadCalText(f.s, f.services, text, errFlag, extra), answer);
        EXPECT_FALSE(errFlag);
    }
}

// A stop asked for while the section loop passes over a long file ends the
// load with nothing of it taken: a stop check that answers true gives
// "Error", one that throws (the library's error 18) passes it on. Out of
// memory is no damaged file: the library passes it on (its answer is error
// 7), the desktop says so, and nothing is taken either way.
TEST(ServerFlavour, AStopOrOutOfMemoryEndsTheLoadWithNothingTaken) {
    AppFixture source;
    FillState(source.s, 5, 5, false);
    std::string text = WithoutTextCheck(CalFileText(source.s, AppFlavour::Server));
    std::string filler;
    for (int i = 0; i < (3 << 20) / 8; ++i)
        filler += "1,2,3\r\n";
    text.insert(text.find("\"[calkit]\""), filler);
    struct Case {
        const char* what;
        FileReadStop stop;
        std::string answer; // "" when an exception passes
    };
    int asked = 0;
    const Case cases[] = {
        {"a stop answering true", [&] { return ++asked == 2; }, "Error"},
        {"a stop throwing",
         [&]() -> bool {
             throw RuntimeError(ErrorNumber::UserInterrupt, "VeskControl2",
                                "User interrupt occurred");
         },
         ""},
        {"none", {}, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        const std::string before = RecordsDigest(f.s);
        bool errFlag = false;
        CalFileExtraValues extra{};
        std::string answer;
        try {
            answer = ServerReadCalText(f.s, f.services, text, errFlag, extra, c.stop);
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::UserInterrupt);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(errFlag);
        if (c.answer != "OK") {
            EXPECT_EQ(RecordsDigest(f.s), before);
            EXPECT_TRUE(f.host.messages.empty());
        }
    }
    EXPECT_EQ(asked, 2);

    struct OutOfMemory : FakeServices {
        using FakeServices::FakeServices;
        void SetBandwidthIndex(std::int32_t) override { throw std::bad_alloc(); }
        void SetBandwidth() override { throw std::bad_alloc(); }
    };
    for (AppFlavour flavour : {AppFlavour::Server, AppFlavour::Desktop}) {
        AppFixture f;
        OutOfMemory services(f.host);
        const std::string before = RecordsDigest(f.s);
        const std::string file = CalFileText(source.s, flavour);
        if (flavour == AppFlavour::Server) {
            EXPECT_THROW(ReadCalStatusFile(f.s, services, file, flavour), std::bad_alloc);
            EXPECT_TRUE(f.host.messages.empty());
        } else {
            EXPECT_EQ(ReadCalStatusFile(f.s, services, file, flavour), LoadOutcome::Failed);
            EXPECT_EQ(f.LastMessage(), "Not a Valid Cal File (Out of memory)");
        }
        EXPECT_EQ(RecordsDigest(f.s), before);
    }
}

TEST(ServerFlavour, TheLibrarysIntegersRoundTripAndTheDesktopStillReadsItsFiles) {
    TempDir dir;
    AppFixture f;
    FillState(f.s, 21, 21, true);
    const CalFileExtraValues written{2147483647, -123456};
    ASSERT_EQ(ServerWriteCalFile(f.s, dir.File("server.cal"), written), "OK");
    const std::string text = ReadText(dir.File("server.cal"));
    EXPECT_NE(text.find("\"[calfileextra]\"\r\n2147483647,-123456\r\n\"[calkit]\""),
              std::string::npos);

    AppFixture g;
    bool errFlag = false;
    CalFileExtraValues read{1, 2};
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("server.cal"), errFlag, read), "OK");
    EXPECT_FALSE(errFlag);
    EXPECT_EQ(read, written);
    EXPECT_EQ(g.s.calKit.Port[2].KitName, f.s.calKit.Port[2].KitName);

    // A file without the section (the desktop's) leaves them as they were;
    // a damaged one too.
    WriteText(dir.File("desktop.cal"), CalFileText(f.s));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("desktop.cal"), errFlag, read), "OK");
    EXPECT_EQ(read, written);
    CalFileExtraValues kept{5, 6};
    WriteText(dir.File("cut.cal"), text.substr(0, text.find("[calkit]") + 20));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("cut.cal"), errFlag, kept), "OK");
    EXPECT_TRUE(errFlag);
    EXPECT_EQ(kept, (CalFileExtraValues{5, 6}));

    // The desktop passes the section over and reads everything else.
    AppFixture d;
    ASSERT_EQ(ReadCalStatusFile(d.s, d.services, text), LoadOutcome::Loaded);
    EXPECT_TRUE(d.host.messages.empty());
    EXPECT_EQ(d.s.sweepPlan.NumPoints, 21);
    EXPECT_EQ(d.s.calKit.Port[2].KitName, f.s.calKit.Port[2].KitName);
    EXPECT_EQ(d.s.calKit.Port[1].LoadTable[200].Re, f.s.calKit.Port[1].LoadTable[200].Re);
    EXPECT_EQ(d.s.calibration.IsolationMethod, f.s.calibration.IsolationMethod);
    EXPECT_EQ(CalFileText(d.s, AppFlavour::Server), CalFileText(f.s, AppFlavour::Server));
}

TEST(ServerFlavour, WriteFailureAnswersErrorReadingData) {
    TempDir dir;
    AppFixture f;
    EXPECT_EQ(ServerWriteCalFile(f.s, dir.File("missing/folder.cal")), "Error reading data");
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
              "Cannot write " + dir.File("none/DefCal.cal") + ": Path not found");
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.str())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);
    EXPECT_EQ(ReadText(path), "new state");
}

// ---- The same bytes and values as the one-line-at-a-time writer and reader ----
//
// The digests below were taken from the writer and reader that formatted and
// read every line in turn on one thread; large files are now written and read
// in parts on several threads, and must give exactly what they gave.
// They were taken again from the threaded writer and reader when the
// fixture's values became exact decimal ones.

// The digests below were recorded from this start, not from FNV's own
// offset basis (14695981039346656037).
constexpr std::uint64_t kRecordedStart = 1469598103934665603ULL;

// Both term sets, bit for bit.
void DigestTerms(const Session& s, Digest& d) {
    for (const ErrorTermSet* e : {&s.errorTerms, &s.backupTerms})
        for (const PlanArray<double>* a : TermArrays(*e))
            d.Bytes(a->data(), a->size() * sizeof(double));
}

std::uint64_t TextDigest(std::string_view text) {
    Digest d(kRecordedStart);
    d.Text(text);
    return d.Result();
}

// Every per-point value a load writes, bit for bit, and the text of the rest.
std::uint64_t ValuesDigest(const Session& s) {
    Digest d(kRecordedStart);
    d.Text(WithoutTextCheck(CalFileText(s)));
    DigestTerms(s, d);
    const auto array = [&](const PlanArray<double>& a) {
        d.Bytes(a.data(), a.size() * sizeof(double));
    };
    const MeasuredSParams& m = s.measured;
    for (const PlanArray<double>* a : {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
                                       &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
        array(*a);
    for (const PlanArray<double>& a : s.traces.MemorySParams)
        array(a);
    const TraceData& t = s.traces;
    for (int c = 1; c <= 4; ++c)
        for (int k = 1; k <= kMaxPlanPoints; ++k)
            for (int i = 1; i <= 2; ++i) {
                d.Value(t.DisplayData(c, k, i));
                d.Value(t.MemoryData(c, k, i));
                d.Value(t.SmoothedData(c, k, i));
                d.Value(t.DisplayExtra(c, k, i));
                d.Value(s.limits.LimitData(c, k, i));
            }
    return d.Result();
}

std::string Hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(v));
    return buf;
}

// Every element of the large arrays a load writes, bit for bit (the file
// holds only the plan's points, and some of the arrays not at all), and the
// rest of their records as FillLargeArrays sets it.
std::uint64_t LargeArraysDigest(const Session& s) {
    Digest d(kRecordedStart);
    DigestTerms(s, d);
    const auto array = [&](const PlanArray<double>& a) {
        d.Bytes(a.data(), a.size() * sizeof(double));
    };
    const MeasuredSParams& m = s.measured;
    for (const PlanArray<double>* a :
         {&m.RawS11Re, &m.RawS11Im, &m.RawS21Re, &m.RawS21Im, &m.RawS12Re, &m.RawS12Im, &m.RawS22Re,
          &m.RawS22Im, &m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
          &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
        array(*a);
    const TraceData& t = s.traces;
    for (const PlanArray<double>& a : t.MemorySParams)
        array(a);
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k <= kMaxPlanPoints; ++k)
            for (int p = 0; p < 3; ++p) {
                d.Value(t.DisplayData(c, k, p));
                d.Value(t.DisplayComplex(c, k, p));
                d.Value(t.MemoryData(c, k, p));
                d.Value(t.SmoothedData(c, k, p));
                d.Value(t.DisplayExtra(c, k, p));
                d.Value(s.limits.LimitData(c, k, p));
            }
    d.Text(std::string(t.MemoryStored ? "stored|" : "none|") +
           std::to_string(s.limits.Segments[3][5].Upper) + "|" + s.limits.LimitFailText[2] + "|" +
           std::to_string(s.limits.LimitFailPoint[4]));
    return d.Result();
}

// Every element of the large arrays set to a value of its own.
void FillLargeArrays(Session& s, int seed) {
    int i = seed;
    FillErrorTerms(s.errorTerms, kMaxPlanPoints, i);
    FillErrorTerms(s.backupTerms, kMaxPlanPoints, i + 1000000);
    MeasuredSParams& m = s.measured;
    for (PlanArray<double>* a : {&m.RawS11Re, &m.RawS22Im, &m.CorrS12Re, &m.CorrS22Im})
        for (double& v : *a)
            v = Value(i++);
    for (PlanArray<double>& a : s.traces.MemorySParams)
        for (double& v : a)
            v = Value(i++);
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k <= kMaxPlanPoints; ++k)
            for (int p = 0; p < 3; ++p) {
                s.traces.DisplayData(c, k, p) = Value(i++);
                s.traces.DisplayComplex(c, k, p) = Value(i++);
                s.traces.MemoryData(c, k, p) = Value(i++);
                s.traces.SmoothedData(c, k, p) = SingleValue(i++);
                s.traces.DisplayExtra(c, k, p) = SingleValue(i++);
                s.limits.LimitData(c, k, p) = SingleValue(i++);
            }
    s.traces.MemoryStored = seed % 2 == 0;
    s.limits.Segments[3][5].Upper = Value(i++);
    s.limits.LimitFailText[2] = "failed at " + std::to_string(seed);
    s.limits.LimitFailPoint[4] = seed;
}

// The copies that undo a failed load are kept from one load to the next:
// whatever the loads before held, a damaged file leaves every element of the
// state in use as it was, the arrays' points beyond the plan's and the
// arrays the file does not hold among them.
TEST(CalFileReader, DamagedFilesAfterLoadsLeaveEveryArrayAsItWas) {
    const std::vector<std::string> lines = Edited().lines;
    const auto find = [&](const char* line) {
        return int(std::find(lines.begin(), lines.end(), line) - lines.begin());
    };
    const auto edited = [&](int at, const char* line) {
        std::vector<std::string> copy = lines;
        copy[std::size_t(at)] = line;
        return JoinLines(copy);
    };
    const std::string good = JoinLines(lines);
    // Fails in the last section, after every array is read.
    const std::string late = edited(find("\"[calkit]\"") + 3, "x,0,0,0,0,0,0,0");
    // Fails once all is read, in the checks.
    const std::string checked = edited(find("\"[calkit]\"") + 3, "0,0,0,0,1E+300,0,0,0");
    // Ends in the error terms.
    const std::string early = JoinLines(
        std::vector<std::string>(lines.begin(), lines.begin() + find("\"[errorterms]\"") + 5));

    AppFixture f;
    int seed = 1;
    struct Step {
        const char* what;
        std::string text;
        bool loads;
    };
    const Step steps[] = {{"damaged late, first load", late, false},
                          {"damaged in the checks", checked, false},
                          {"good", good, true},
                          {"damaged early, after a load", early, false},
                          {"damaged late, after a load", late, false},
                          {"good again", good, true},
                          {"damaged in the checks, after loads", checked, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        FillLargeArrays(f.s, seed++);
        const std::uint64_t before = LargeArraysDigest(f.s);
        const std::string records = RecordsDigest(f.s);
        const LoadOutcome outcome = ReadCalStatusFile(f.s, f.services, step.text);
        if (step.loads) {
            EXPECT_EQ(outcome, LoadOutcome::Loaded) << f.LastMessage();
            EXPECT_NE(LargeArraysDigest(f.s), before);
            continue;
        }
        EXPECT_EQ(outcome, LoadOutcome::Failed);
        EXPECT_EQ(LargeArraysDigest(f.s), before);
        EXPECT_EQ(RecordsDigest(f.s), records);
    }
}

TEST(CalFileSameResults, WrittenBytesAreThoseOfTheOneThreadWriter) {
    struct Case {
        const char* what;
        int n, b;
        bool unknownThru;
        std::function<std::string(const Session&)> text;
        std::size_t size;
        std::uint64_t digest;
    };
    const auto desktop = [](const Session& s) { return CalFileText(s); };
    const auto server = [](const Session& s) { return CalFileText(s, AppFlavour::Server); };
    const auto status = [](const Session& s) { return StatusFileText(s); };
    const Case cases[] = {
        {"largest, unknown thru", 10001, 10001, true, desktop, 20378510, 0x730E33D32F259B62},
        {"largest, short back-up", 10001, 201, false, desktop, 11239083, 0xB2BC0EB53748FFDE},
        {"library's, unknown thru", 10001, 10001, true, server, 16021807, 0xCECE3D9C36D93E0B},
        {"status file", 10001, 0, false, status, 904106, 0x5849D2FAC769D1E3},
        {"small", 101, 51, true, desktop, 204810, 0x27B1E93AE1EDF2F9},
        {"two points", 2, 0, false, desktop, 36281, 0x1A611E0B4F4F451E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        FillState(f.s, c.n, c.b, c.unknownThru);
        // The bytes of the one-thread writer, and the check of them.
        const std::string written = c.text(f.s);
        const std::string text = WithoutTextCheck(written);
        EXPECT_EQ(text.size(), c.size);
        EXPECT_EQ(Hex(TextDigest(text)), Hex(c.digest));
        EXPECT_GT(written.size(), text.size());
        EXPECT_EQ(TextCheckFailure(written), "");
    }
}

// The lines of the largest file as the writer gives them, and where its
// per-point lines are.
struct LargestFileLines {
    std::vector<std::string> lines;
    LargestFileLines() {
        AppFixture source;
        FillState(source.s, 10001, 10001, true);
        lines = Lines(WithoutTextCheck(CalFileText(source.s)));
    }
    int Find(const std::string& line) const {
        for (int i = 0; i < int(lines.size()); ++i)
            if (lines[i] == line) return i;
        return -1;
    }
    // The first line of point k (from 0) of the error terms' first group.
    int TermsLine(int k) const { return Find("\"[errorterms]\"") + 1 + 9 * k; }
    // Line `line` (0 display, 1 memory, 2 limits, 3 smoothed, 4 extra) of
    // point k (from 1) of a channel.
    int DisplayLine(int channel, int k, int line) const {
        return Find("\"[displaydata]\"") + 1 + (channel - 1) * (8 + 5 * 10001) + 8 + 5 * (k - 1) +
               line;
    }
    int BackupLine(int k) const { return Find("\"[interpolation]\"") + 3 + 18 * k; }
};

TEST(CalFileSameResults, ValuesReadAreThoseOfTheOneThreadReader) {
    const LargestFileLines whole;
    const std::uint64_t asWritten = 0x9164A724A332F022;
    struct Case {
        const char* what;
        std::function<std::string(LargestFileLines&)> text;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"as written", [](LargestFileLines& f) { return JoinLines(f.lines); }, asWritten},
        {"lines ended by LF alone",
         [](LargestFileLines& f) {
             std::string text;
             for (const std::string& l : f.lines)
                 text += l + "\n";
             return text;
         },
         asWritten},
        {"a pair split over two lines and two lines joined further on",
         [](LargestFileLines& f) {
             std::string& split = f.lines[f.TermsLine(2000)];
             split.replace(split.find(','), 1, "\r\n");
             const int joined = f.TermsLine(7000);
             f.lines[joined] += "," + f.lines[joined + 1];
             f.lines.erase(f.lines.begin() + joined + 1);
             return JoinLines(f.lines);
         },
         asWritten},
        {"numbers in quotes and blanks around them",
         [](LargestFileLines& f) {
             for (int k : {10, 5000, 9999}) {
                 std::string& l = f.lines[f.BackupLine(k)];
                 l = "\"" + l.substr(0, l.find(',')) + "\" , " + l.substr(l.find(',') + 1) + " ";
             }
             return JoinLines(f.lines);
         },
         asWritten},
        // Every later item of the back-up terms moves up one place.
        {"one item too many late in the back-up terms",
         [](LargestFileLines& f) {
             f.lines[f.BackupLine(9999)] = "1,2,3";
             return JoinLines(f.lines);
         },
         0xC8102C57065D0A70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LargestFileLines edited = whole;
        const std::string text = c.text(edited);
        AppFixture f;
        ASSERT_EQ(ReadCalStatusFile(f.s, f.services, text), LoadOutcome::Loaded) << f.LastMessage();
        EXPECT_EQ(Hex(ValuesDigest(f.s)), Hex(c.digest));
    }
}

TEST(CalFileSameResults, TheFirstDamagedItemInFileOrderIsReported) {
    const LargestFileLines whole;
    struct Edit {
        int line;
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        const char* error;
        int line; // of the item reported, as the list counts them from 0
    };
    const Case cases[] = {
        {"a word late in the terms, an overflow early in the display data",
         {{whole.TermsLine(9000), "x,1"}, {whole.DisplayLine(1, 10, 2), "1E+39,0"}},
         "Type mismatch",
         whole.TermsLine(9000)},
        {"an overflowing single before a word in the same channel",
         {{whole.DisplayLine(2, 5000, 2), "1E+39,0"}, {whole.DisplayLine(2, 9000, 0), "abc,1"}},
         "Overflow",
         whole.DisplayLine(2, 5000, 2)},
        {"a word before an overflowing single in another channel",
         {{whole.DisplayLine(3, 9990, 1), "1,abc"}, {whole.DisplayLine(4, 3, 4), "-1E+39"}},
         "Type mismatch",
         whole.DisplayLine(3, 9990, 1)},
        // Every later item moves up one place, until a text is read as a
        // number: the next section's header.
        {"one item too few early in the terms",
         {{whole.TermsLine(1), "1"}},
         "Type mismatch",
         whole.Find("\"[displaydata]\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = whole.lines;
        for (const Edit& e : c.edits)
            lines[std::size_t(e.line)] = e.text;
        AppFixture f;
        FillState(f.s, 7, 3, true);
        const std::uint64_t before = ValuesDigest(f.s);
        EXPECT_EQ(ReadCalStatusFile(f.s, f.services, JoinLines(lines)), LoadOutcome::Failed);
        EXPECT_EQ(f.LastMessage(), "Not a Valid Cal File (" + std::string(c.error) + ", line " +
                                       std::to_string(c.line + 1) + ")")
            << lines[std::size_t(c.line)];
        EXPECT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(ValuesDigest(f.s), before);
        EXPECT_TRUE(f.services.calls.empty());
    }
}

TEST(WithoutDoubleQuotes, KeepsEveryOtherCharacter) {
    EXPECT_EQ(WithoutDoubleQuotes("3.5 \"mm\", female"), "3.5 mm, female");
}

} // namespace
} // namespace vesk::test
