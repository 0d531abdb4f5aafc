// What the methods answer for arguments they refuse, and the description
// that names the argument, through the late-bound call a script makes; and
// what they do with the values they take as they stand.
#include "AutomationFixture.h"

#include "automation/ServerOps.h"
#include "core/TraceState.h"

#include <ostream>

namespace vesk::test {
namespace {

struct Row {
    const char* method;
    std::vector<Variant> args;
    const char* answer;
    const char* description;
    bool open = true; // FND and a plan of 51 points from 50 MHz in 60 MHz steps first
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    out << r.method << "(";
    for (std::size_t k = 0; k < r.args.size(); ++k)
        out << (k ? ", " : "") << (r.args[k].IsText() ? "\"" : "") << r.args[k].ToText()
            << (r.args[k].IsText() ? "\"" : "");
    return out << ")";
}

class ArgumentAnswers : public AutomationTest, public ::testing::WithParamInterface<Row> {};

const std::vector<Row> kRows = {
    // SetFreqPlan (Fstart, Fstep, i, P, b): the first rule broken is named.
    {"SetFreqPlan",
     {1000, 1, 101, 0, 5},
     "Error (invalid value)",
     "b = 5: outside 10 to 140000 Hz"},
    {"SetFreqPlan",
     {1000, 1, 101, 0, 140001},
     "Error (invalid value)",
     "b = 140001: outside 10 to 140000 Hz"},
    {"SetFreqPlan", {1000, 1, 1, 0, 1000}, "Error (invalid value)", "i = 1: not 2 to 10001 points"},
    // 10001.5 points round to 10002.
    {"SetFreqPlan",
     {1, 0.0001, 10001.5, 0, 1000},
     "Error (invalid value)",
     "i = 10001.5: not 2 to 10001 points"},
    {"SetFreqPlan",
     {1000, 1, "abc", 0, 1000},
     "Error (invalid value)",
     "i = \"abc\": Type mismatch"},
    {"SetFreqPlan", {1000, 1, 40000, 0, 1000}, "Error (invalid value)", "i = 40000: Overflow"},
    {"SetFreqPlan",
     {1000, -1, 101, 0, 1000},
     "Error (invalid value)",
     "Fstep = -1: from 1000 MHz in steps of -1 MHz, the stop frequency would be 900 MHz, below "
     "the start"},
    {"SetFreqPlan", {0.2, 1, 101, 0, 1000}, "Error (invalid value)", "Fstart = 0.2: below 0.3 MHz"},
    {"SetFreqPlan",
     {5000, 20, 101, 0, 1000},
     "Error (invalid value)",
     "i = 101: from 5000 MHz in steps of 20 MHz, the stop frequency would be 7000 MHz, above "
     "6010 MHz"},
    // Rounded up, the count's last point would sweep above the range.
    {"SetFreqPlan",
     {4, 29.95, 201.5, 0, 1000},
     "Error (invalid value)",
     "i = 201.5: rounded to 202 points, the last point would be 6023.95 MHz, above 6010 MHz"},
    {"SetFreqPlan",
     {1000, 1e-6, 101, 0, 1000},
     "Error (invalid value)",
     "Fstep = 1E-06: below 10 Hz (0.00001 MHz)"},
    {"SetFreqPlan",
     {1000, 1, 101, 7, 1000},
     "Error (invalid value)",
     "P = 7: outside -20 to 6 dBm"},
    {"SetFreqPlan",
     {1000, 1, 101, 0, 1000},
     "Error (invalid value)",
     "no instrument is open (FND first)",
     false},
    // GetData (para, MeasType, Pnt) and GetMem.
    {"GetData", {"S21", "LOGMAG", 52}, "Error", "Pnt = 52: beyond the plan's 51 points"},
    {"GetData", {"S33", "REAL", 1}, "Error", "para = \"S33\": not S11, S21, S12, S22 or RAWDATA"},
    {"GetData",
     {"S21", "XYZ", 2},
     "Error",
     "MeasType = \"XYZ\": not REAL, IMAG, LOGMAG, LINMAG, PHASE, SWR, GD or TD"},
    {"GetData",
     {"S11", "TD", 1},
     "Error",
     "MeasType = \"TD\": the time domain needs a plan of 1024 points, not 51"},
    {"GetMem",
     {"S11", "REAL", 0},
     "Error",
     "Pnt = 0: a memory trace is read one point at a time, 1 to 51"},
    {"GetMem", {"S13", "REAL", 1}, "Error", "para = \"S13\": not S11, S21, S12 or S22"},
    {"GetMem",
     {"S11", "TD", 1},
     "Error",
     "MeasType = \"TD\": not REAL, IMAG, LOGMAG, LINMAG, PHASE, SWR or GD"},
    // FndPt (Freq, para, MeasType, Func): the frequency is checked for every function.
    {"FndPt", {0, "S21", "LOGMAG", "PK"}, "Error", "Freq = 0: outside 0.3 to 6080 MHz"},
    {"FndPt", {6081, "S21", "LOGMAG", "NORMAL"}, "Error", "Freq = 6081: outside 0.3 to 6080 MHz"},
    {"FndPt",
     {4000, "S21", "LOGMAG", "MIN"},
     "Error",
     "Freq = 4000: outside the plan, 50 to 3050 MHz"},
    {"FndPt",
     {500, "S21", "LOGMAG", "XYZ"},
     "Error",
     "Func = \"XYZ\": not NORMAL, PK, MIN, -3DB, -6DB, +3DB or +6DB"},
    {"FndPt",
     {500, "S21", "PHASE", "-3DB"},
     "Error",
     "MeasType = \"PHASE\": -3DB measures LOGMAG traces only"},
    {"FndPt",
     {500, "S33", "LOGMAG", "PK"},
     "Error",
     "para = \"S33\": not S11, S21, S12, S22 or RAWDATA"},
    {"FndPt",
     {500, "S21", "TD", "+6DB"},
     "Error",
     "MeasType = \"TD\": +6DB measures LOGMAG traces only"},
    {"FndPt",
     {500, "S21", "TD", "MIN"},
     "Error",
     "MeasType = \"TD\": the time domain needs a plan of 1024 points, not 51"},
    {"FndPt",
     {500, "RAWDATA", "LOGMAG", "PK"},
     "Error",
     "para = \"RAWDATA\": searched by NORMAL only"},
    // "NORMAL" answers the item of the point of Freq, whatever it is.
    {"FndPt",
     {500, "S33", "LOGMAG", "NORMAL"},
     "Error,9",
     "para = \"S33\": not S11, S21, S12, S22 or RAWDATA"},
    // SetLimits (Segment, para, FreqLow, FreqHigh, min, max).
    {"SetLimits", {9, "S21", 100, 200, -20, -5}, "Error", "Segment = 9: not 1 to 8"},
    {"SetLimits", {0, "S21", 100, 200, -20, -5}, "Error", "Segment = 0: not 1 to 8"},
    {"SetLimits",
     {1, "S13", 100, 200, -20, -5},
     "Error",
     "para = \"S13\": not S11, S21, S12 or S22"},
    {"SetLimits", {1, "S21", 100, "abc", -20, -5}, "Error", "FreqHigh = \"abc\": Type mismatch"},
    {"SetLimits", {1, "S21", 100, 200, "-20dB", -5}, "Error", "min = \"-20dB\": Type mismatch"},
    {"SetLimits", {1, "S21", 100, 200, -20, 1e39}, "Error", "max = 1E+39: Overflow"},
    // TestLimits (para, FreqLow, FreqHigh, MeasType).
    {"TestLimits",
     {"S21", 200, 100, "LOGMAG"},
     "Error",
     "FreqLow = 200: not below FreqHigh (100 MHz); 0 tests the whole plan"},
    {"TestLimits", {"S13", 0, 0, "LOGMAG"}, "Error", "para = \"S13\": not S11, S21, S12 or S22"},
    {"TestLimits",
     {"S21", 100, 4000, "LOGMAG"},
     "Error",
     "FreqHigh = 4000: beyond the plan's last point, 3050 MHz"},
    {"TestLimits",
     {"S21", 0, 0, "XYZ"},
     "Error",
     "MeasType = \"XYZ\": not REAL, IMAG, LOGMAG, LINMAG, PHASE, SWR, GD or TD"},
    {"TestLimits",
     {"S21", 0, 0, "TD"},
     "Error",
     "MeasType = \"TD\": the time domain needs a plan of 1024 points, not 51"},
    {"TestLimits", {"S21", "abc", 100, "LOGMAG"}, "Error", "FreqLow = \"abc\": Type mismatch"},
    {"TestLimits",
     {"S21", -1e9, 100, "LOGMAG"},
     "Error",
     "FreqLow = -1000000000: its point number overflows (Overflow)"},
};

// Each row on a state of its own: the description is the one its call left.
TEST_P(ArgumentAnswers, RefusalNamesTheArgument) {
    const Row& r = GetParam();
    if (r.open) OpenWithPlan();
    ASSERT_EQ(State().refusal, "");
    EXPECT_EQ(vna.Invoke(VeskVNA_2::SlotOf(r.method), r.args).ToText(), r.answer);
    EXPECT_EQ(State().refusal, r.description);
}

INSTANTIATE_TEST_SUITE_P(Rows, ArgumentAnswers, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.method) + "_" +
                                    std::to_string(info.index);
                         });

// Values the methods take as they stand: rounded, read as every point, or
// stored in either order. None of them is refused.
TEST_F(ArgumentAnswers, ValuesTakenAsTheyStand) {
    OpenWithPlan();
    // A bandwidth that is none of the eleven keeps the one in force.
    ASSERT_EQ(vna.SetEnhance("BW", 15000), "OK");
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 101, 0, 12345), "OK");
    EXPECT_EQ(vna.GetInfo("BWSET"), "15000");
    // The count is rounded, halves to even; the stop is that of the count given.
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 201.5, 0, 1000), "OK");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "1000000000,1200500000,1000000,202,0");
    EXPECT_EQ(vna.GetInfo("BWSET"), "1000");
    // A point of 0 or below is every point; halves go to the even point.
    MeasuredSParams& m = State().session.measured;
    for (int k = 0; k < 202; ++k)
        m.CorrS21Re[k] = k < 2 ? 1 : 0.5; // 0 dB, then -6 dB
    const std::string all = vna.GetData("S21", "LOGMAG", 0);
    EXPECT_EQ(ops::SplitCommas(all).size(), 2u * 202);
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", -1), all);
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", -32768), all);
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", 2.5), vna.GetData("S21", "LOGMAG", 2));
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", 3.5), vna.GetData("S21", "LOGMAG", 4));
    // A minimum above the maximum is stored as given and fails every point
    // it covers (both limits where the value lies between them); a low end
    // above the high one covers none.
    EXPECT_EQ(vna.SetLimits(1, "S21", 1000, 1001, 10, -10), "OK");
    EXPECT_EQ(vna.SetLimits(1, "S21", "?", 0, 0, 0), "1000000000,1001000000,10,-10");
    auto both = [&](int point) {
        const std::string f = GeneralNumber(1e9 + (point - 1) * 1e6);
        return f + " MaxLimit =-10 Actual =0 " + f + " MinLimit =10 Actual =0 ";
    };
    EXPECT_EQ(vna.TestLimits("S21", 0, 0, "LOGMAG"), both(1) + both(2));
    EXPECT_EQ(vna.SetLimits(1, "S21", 1001, 1000, 10, -10), "OK");
    EXPECT_EQ(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass");
    EXPECT_EQ(State().refusal, "");
}

// The numeric trace of a format the plan cannot give says so, and does not
// blame the format's name as it does for one that is none.
TEST_F(ArgumentAnswers, TimeDomainTraceNeedsItsPlan) {
    OpenWithPlan();
    std::vector<double> x, y, y2;
    try {
        vna.TraceNumbers("S11", "TD", false, x, y, y2);
        ADD_FAILURE() << "TD on 51 points gave a trace";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, 5);
        EXPECT_EQ(e.description, "The time domain needs a plan of 1024 points, not 51");
    }
    EXPECT_EQ(ErrorNumberOf([&] { vna.TraceNumbers("S11", "XYZ", false, x, y, y2); }),
              kTypeMismatchError);
    ASSERT_EQ(vna.SetFreqPlan(50, 2, 1024, -5, 15000), "OK");
    vna.TraceNumbers("S11", "TD", false, x, y, y2);
    EXPECT_EQ(y.size(), 1024u);
}

} // namespace
} // namespace vesk::test
