// Trace queries, derived traces, point search, memory, limits, reference
// planes and impedance, and the settings methods.
#include "AutomationFixture.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <cmath>

namespace vesk::test {
namespace {

class TracesTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        ASSERT_EQ(vna.FND(), 1234);
    }
    MeasuredSParams& M() { return State().session.measured; }
    // Puts a trace into the corrected arrays of a parameter (0 S11 ... 3 S22).
    void Trace(int param, const std::function<cd(int)>& at) {
        PlanArray<double>* re[] = {&M().CorrS11Re, &M().CorrS21Re, &M().CorrS12Re, &M().CorrS22Re};
        PlanArray<double>* im[] = {&M().CorrS11Im, &M().CorrS21Im, &M().CorrS12Im, &M().CorrS22Im};
        for (int k = 0; k < State().session.sweepPlan.NumPoints; ++k) {
            (*re[param])[k] = at(k).real();
            (*im[param])[k] = at(k).imag();
        }
        MarkMeasured(static_cast<std::size_t>(param));
    }
    static cd Db(double db, double deg = 0) {
        return std::polar(std::pow(10, db / 20), deg * M_PI / 180);
    }
};

TEST_F(TracesTest, GetDataPointsAndFormats) {
    Trace(1, [](int k) { return Db(-3, 10 * k); });
    // Point 3 of the default plan: its start and two steps.
    EXPECT_EQ(vna.GetData("s21", "logmag", 3),
              GeneralNumber(kDefaultStartHz + 2 * kDefaultStepHz) + ",-3");
    EXPECT_EQ(Numbers(vna.GetData("S11", "REAL", 0)).size(), std::size_t(2 * kDefaultPoints));
    EXPECT_EQ(vna.GetData("S11", "REAL", -5), vna.GetData("S11", "REAL", 0));
    EXPECT_EQ(vna.GetData("S21", "PHASE", 2.5), vna.GetData("S21", "PHASE", 2));
    EXPECT_EQ(vna.GetData("S21", "PHASE", 3.5), vna.GetData("S21", "PHASE", 4));
    EXPECT_EQ(vna.GetData("S11", "REAL", kDefaultPoints + 1), "Error");
    EXPECT_THROW(vna.GetData("S11", "REAL", "x"), RuntimeError);
    EXPECT_THROW(vna.GetData("S11", "REAL", 40000), RuntimeError);
    // RAWDATA before any RAW measurement: x and sixteen zeros.
    EXPECT_EQ(vna.GetData("RAWDATA", "", 1),
              GeneralNumber(kDefaultStartHz) + ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");

    ASSERT_EQ(vna.SetFreqPlan(100, 1, 3, 0, 1000), "OK");
    Trace(0, [](int) { return cd(0, 0); });
    Trace(3, [](int) { return Db(20 * std::log10(0.9995)); });
    EXPECT_EQ(vna.GetData("S33", "REAL", 0), "Error,Error,Error");
    EXPECT_EQ(vna.GetData("S11", "XYZ", 1), "Error");
    const std::vector<std::pair<std::string, double>> formats = {
        {"LOGMAG", -200}, {"PHASE", 0}, {"SWR", 1}, {"LINMAG", 0}, {"REAL", 0}, {"IMAG", 0}};
    for (const auto& [f, want] : formats)
        EXPECT_DOUBLE_EQ(Numbers(vna.GetData("S11", f, 2))[1], want) << f;
    EXPECT_NEAR(Numbers(vna.GetData("S22", "SWR", 1))[1], 1999, 1e-9);
}

TEST_F(TracesTest, GroupDelayOfAFallingPhase) {
    ASSERT_EQ(vna.SetFreqPlan(1000, 1, 50, 0, 1000), "OK");
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    Vi().SetDut(sim::Thru(1e-7));
    ASSERT_EQ(vna.Measure("S21"), "OK");
    // 100 ns at 1 MHz steps: 36 degrees a point.
    const std::vector<double> gd = Numbers(vna.GetData("S21", "GD", 0));
    // A response calibration leaves a little mismatch ripple on the phase.
    for (std::size_t k = 1; k < gd.size(); k += 2)
        EXPECT_NEAR(gd[k], 1e-7, 3e-9) << k;
    // Memory maths changes the data; the group delay follows at once.
    ASSERT_EQ(vna.SaveToMem("S21"), "OK");
    ASSERT_EQ(vna.AppMemMath("S21", "/"), "OK");
    EXPECT_NEAR(Numbers(vna.GetData("S21", "GD", 5))[1], 0, 1e-9);
    EXPECT_NEAR(Numbers(vna.GetMem("S21", "GD", 5))[1], 1e-7, 1e-9);
}

TEST_F(TracesTest, SmoothingWeightsTheWindow) {
    ASSERT_EQ(vna.SetFreqPlan(100, 1, 101, 0, 1000), "OK");
    Trace(0, [](int k) { return cd(k % 2 == 0 ? 1.0 : 0.0, 0); });
    Trace(3, [](int) { return cd(0.5, 0); });
    ASSERT_EQ(vna.SetEnhance("SMOO", 2), "OK"); // 3 points, plain mean
    EXPECT_NEAR(Numbers(vna.GetData("S11", "REAL", 2))[1], 2.0 / 3, 1e-12);
    EXPECT_NEAR(Numbers(vna.GetData("S11", "REAL", 1))[1], 2.0 / 3, 1e-12); // centre moved to 2
    EXPECT_NEAR(Numbers(vna.GetData("S22", "REAL", 50))[1], 0.5, 1e-12);
    ASSERT_EQ(vna.SetEnhance("SMOO", 5), "OK"); // h = 2: weights 1, 0.2, -0.6
    const double w = 1 + 2 * 0.2f - 2 * 0.6f;
    EXPECT_NEAR(Numbers(vna.GetData("S11", "REAL", 3))[1], (1 - 1.2f) / w, 1e-6);
    EXPECT_EQ(vna.SetEnhance("SMOO", 11), "Error");
}

TEST_F(TracesTest, TimeDomainNeedsA1024PointPlanAndFollowsItsStep) {
    ASSERT_EQ(vna.SetFreqPlan(100, 1, 101, 0, 1000), "OK");
    EXPECT_EQ(vna.GetData("S11", "TD", 1), "Error");
    // A delayed short seen through a 1024-point plan: its step shows at the
    // delay whatever the plan's step (2 ns out and back at 5 and 2 MHz).
    for (double stepMHz : {5.0, 2.0}) {
        ASSERT_EQ(vna.SetFreqPlan(stepMHz, stepMHz, 1024, 0, 1000), "OK");
        ASSERT_EQ(vna.SetEnhance("TDTIME", "-1,10"), "OK");
        const double tau = 2e-9;
        Trace(0,
              [&](int k) { return -std::polar(1.0, -2 * M_PI * stepMHz * 1e6 * (k + 1) * tau); });
        State().traces.TdStale.fill(true);
        const std::vector<double> td = Numbers(vna.GetData("S11", "TD", 0));
        ASSERT_EQ(td.size(), 2048u);
        EXPECT_NEAR(td[0], -1, 1e-4);
        // Before the edge the step response is 0, after it -1.
        double before = 0, after = 0;
        for (std::size_t k = 0; k < td.size(); k += 2) {
            if (td[k] > 0 && td[k] < 1) before = std::max(before, std::abs(td[k + 1]));
            if (td[k] > 3 && td[k] < 9) after = std::max(after, std::abs(td[k + 1] + 1));
        }
        EXPECT_LT(before, 0.1) << stepMHz;
        EXPECT_LT(after, 0.1) << stepMHz;
    }
}

TEST_F(TracesTest, FindPointFunctions) {
    ASSERT_EQ(vna.SetFreqPlan(100, 1, 101, 0, 1000), "OK");
    // A -1 dB peak at point 50 falling 0.5 dB a point on both sides.
    Trace(1, [](int k) { return Db(-1 - 0.5 * std::abs(k + 1 - 50)); });
    Trace(0, [](int k) { return Db(k + 1 == 20 || k + 1 == 70 ? -30 : -10); });
    EXPECT_EQ(vna.FndPt(149, "S21", "LOGMAG", "PK"), "149000000,-1,50");
    EXPECT_EQ(vna.FndPt(149, "S11", "LOGMAG", "MIN"), "119000000,-30,20");
    EXPECT_EQ(vna.FndPt(149, "S21", "LOGMAG", "-3DB"), "149000000,-1,12000000,50");
    EXPECT_EQ(vna.FndPt(149, "S21", "PHASE", "-3DB"), "Error");
    EXPECT_EQ(vna.FndPt(0.2, "S21", "LOGMAG", "PK"), "Error");
    EXPECT_EQ(vna.FndPt(300, "S21", "LOGMAG", "PK"), "Error"); // beyond the plan
    EXPECT_EQ(vna.FndPt(102.4, "S21", "LOGMAG", "NORMAL"), vna.GetData("S21", "LOGMAG", 3) + ",3");
    EXPECT_EQ(vna.FndPt(102, "S21", "XYZ", "NORMAL"), "Error,3");
    EXPECT_EQ(vna.FndPt(102, "S21", "LOGMAG", "XYZ"), "Error");
}

TEST_F(TracesTest, MemoryAndMemoryMaths) {
    ASSERT_EQ(vna.SetFreqPlan(100, 1, 11, 0, 1000), "OK");
    EXPECT_EQ(vna.AppMemMath("S11", "+"), "No Memory");
    EXPECT_EQ(vna.SaveToMem("S13"), "Error");
    EXPECT_EQ(vna.AppMemMath("S11", "+"), "No Memory");
    EXPECT_EQ(vna.GetMem("S11", "REAL", 0), "Error");
    Trace(0, [](int) { return cd(0.25, 0.5); });
    ASSERT_EQ(vna.SaveToMem("S11"), "OK");
    EXPECT_EQ(vna.GetMem("S11", "REAL", 2), "101000000,0.25");
    EXPECT_EQ(vna.GetMem("S11", "TD", 2), "Error");
    // With no maths in force RESTORE has nothing to undo: the trace stays
    // as measured, not the zeros of the copy no combination saved.
    EXPECT_EQ(vna.AppMemMath("S11", "RESTORE"), "OK");
    EXPECT_EQ(vna.GetData("S11", "REAL", 1), "100000000,0.25");
    // One combination reads as it is.
    EXPECT_EQ(vna.AppMemMath("S11", "+"), "OK");
    EXPECT_EQ(vna.GetData("S11", "REAL", 1), "100000000,0.5");
    EXPECT_EQ(State().refusal, "");
    // A second applies the memory again, as asked, and it and every read
    // of the trace name what it holds.
    const std::string twice = "S11 holds its measured trace plus its memory, then plus it "
                              "(AppMemMath(\"S11\", \"+\"), then \"+\"): its memory is applied 2 "
                              "times (RESTORE undoes the last; the values read are of that "
                              "combination)";
    EXPECT_EQ(vna.AppMemMath("S11", "+"), "OK");
    EXPECT_EQ(State().refusal, twice);
    EXPECT_EQ(vna.GetData("S11", "REAL", 1), "100000000,0.75");
    EXPECT_EQ(State().refusal, twice);
    EXPECT_EQ(vna.FndPt(100, "S11", "REAL", "PK"), "100000000,0.75,1");
    EXPECT_EQ(State().refusal, twice);
    // RESTORE undoes the last combination, once: data plus one memory.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(vna.AppMemMath("S11", "RESTORE"), "OK");
        EXPECT_EQ(vna.GetData("S11", "REAL", 1), "100000000,0.5");
        EXPECT_EQ(State().refusal, "");
    }
    // Three, the last undone: two applied.
    for (const char* func : {"-", "/"})
        EXPECT_EQ(vna.AppMemMath("S11", func), "OK") << func;
    EXPECT_EQ(vna.AppMemMath("S11", "RESTORE"), "OK");
    EXPECT_EQ(State().refusal,
              "S11 holds its measured trace plus its memory, then minus it (AppMemMath(\"S11\", "
              "\"+\"), then \"-\"): its memory is applied 2 times (RESTORE undoes the last; the "
              "values read are of that combination)");
    EXPECT_EQ(vna.GetData("S11", "REAL", 1), "100000000,0.25");
    Trace(0, [](int) { return cd(0.5, 1); });
    EXPECT_EQ(vna.AppMemMath("S11", "/"), "OK");
    EXPECT_EQ(vna.GetData("S11", "REAL", 1), "100000000,2");
    EXPECT_EQ(vna.AppMemMath("S11", "*"), "Error");
    EXPECT_EQ(vna.AppMemMath("S13", "+"), "Error");
    // The S21 memory was never stored: nothing is divided by its zeros.
    Trace(1, [](int) { return cd(0.5, 0); });
    EXPECT_EQ(vna.AppMemMath("S21", "/"), "Error");
    EXPECT_EQ(State().refusal, "nothing was combined: no S21 trace is stored in memory "
                               "(SaveToMem(\"S21\") first; the store of another parameter "
                               "leaves it empty)");
    EXPECT_EQ(vna.GetData("S21", "REAL", 1), "100000000,0.5");
}

TEST_F(TracesTest, LimitSegmentsAndTheTest) {
    EXPECT_EQ(vna.SetLimits(1, "S21", "?", 0, 0, 0), "0,0,0,0");
    EXPECT_EQ(vna.SetLimits(1, "S21", "reset", 0, 0, 0), "OK");
    EXPECT_EQ(vna.SetLimits(1, "S21", "?", 0, 0, 0), "0,0,-400,400");
    EXPECT_EQ(vna.SetLimits(9, "S21", 1, 2, 0, 0), "Error");
    EXPECT_EQ(vna.SetLimits(1, "S13", 1, 2, 0, 0), "Error");
    ASSERT_EQ(vna.SetFreqPlan(100, 10, 21, 0, 1000), "OK");
    Trace(0, [](int k) { return Db(k == 5 ? -2 : k == 7 ? -30 : -10); });
    // Without a segment every trace passes, with the reason that nothing
    // was tested.
    EXPECT_EQ(vna.TestLimits("S11", 0, 0, "LOGMAG"), "Pass");
    EXPECT_EQ(State().refusal,
              "no limit segment of S11 is set (SetLimits first); nothing was tested");
    ASSERT_EQ(vna.SetLimits(3, "s11", 100, 200, -20, -5), "OK");
    EXPECT_EQ(vna.SetLimits(3, "S11", "?", 0, 0, 0), "100000000,200000000,-20,-5");
    EXPECT_EQ(vna.TestLimits("S11", 0, 0, "LOGMAG"),
              "150000000 MaxLimit =-5 Actual =-2 170000000 MinLimit =-20 Actual =-30 ");
    EXPECT_EQ(vna.TestLimits("S11", 200, 100, "LOGMAG"), "Error");
    EXPECT_EQ(vna.TestLimits("S11", 100, 400, "LOGMAG"), "Error"); // beyond the plan
    EXPECT_EQ(vna.TestLimits("S13", 0, 0, "LOGMAG"), "Error");
}

// A limit test that covers no point passes, as every trace does with no
// segment set, with the reason naming what was not tested; one that covers
// some point tests those alone, without a reason.
TEST_F(TracesTest, ALimitTestOfNoPointPassesSayingWhy) {
    ASSERT_EQ(vna.SetFreqPlan(100, 10, 21, 0, 1000), "OK"); // 100 to 300 MHz
    Trace(1, [](int k) { return Db(k == 2 ? -2 : -10); });  // -2 dB at 120 MHz
    constexpr const char* kNoSegment = "no limit segment of S21 is set (SetLimits first); "
                                       "nothing was tested";
    auto none = [](const std::string& segments, const std::string& range) {
        return "none of the limit segments of S21 (" + segments + ") covers a point tested, from " +
               range + " MHz; nothing was tested";
    };
    const std::string violation = "120000000 MaxLimit =-5 Actual =-2 ";
    struct Segment {
        const char* para;
        std::int16_t number;
        double low, high; // MHz
    };
    const struct {
        const char* what;
        std::vector<Segment> segments;
        double low, high; // the range tested, MHz
        std::string answer, reason;
    } cases[] = {
        {"no segment", {}, 0, 0, "Pass", kNoSegment},
        {"a segment on S11 only", {{"S11", 1, 100, 300}}, 0, 0, "Pass", kNoSegment},
        {"wholly above the plan",
         {{"S21", 1, 400, 500}},
         0,
         0,
         "Pass",
         none("1: 400 to 500 MHz", "100 to 300")},
        {"below and above the plan",
         {{"S21", 2, 1, 99}, {"S21", 8, 301, 6000}},
         0,
         0,
         "Pass",
         none("2: 1 to 99 MHz, 8: 301 to 6000 MHz", "100 to 300")},
        {"outside the range tested",
         {{"S21", 1, 100, 150}},
         200,
         300,
         "Pass",
         none("1: 100 to 150 MHz", "200 to 300")},
        {"between two points",
         {{"S21", 1, 101, 109}},
         0,
         0,
         "Pass",
         none("1: 101 to 109 MHz", "100 to 300")},
        // A segment with one end at 0 is set: only both ends at 0 (a
        // reset segment) are none.
        {"from 0 below the plan",
         {{"S21", 1, 0, 50}},
         0,
         0,
         "Pass",
         none("1: 0 to 50 MHz", "100 to 300")},
        {"reversed down to 0",
         {{"S21", 4, 50, 0}},
         0,
         0,
         "Pass",
         none("4: 50 to 0 MHz, its ends reversed", "100 to 300")},
        {"ends reversed",
         {{"S21", 1, 300, 100}},
         0,
         0,
         "Pass",
         none("1: 300 to 100 MHz, its ends reversed", "100 to 300")},
        // What a real limit set is: partly outside the plan, one frequency.
        {"partly below the plan", {{"S21", 1, 50, 120}}, 0, 0, violation, ""},
        {"partly above the plan", {{"S21", 1, 200, 900}}, 0, 0, "Pass", ""},
        {"one point", {{"S21", 1, 120, 120}}, 0, 0, violation, ""},
        {"one point of the range", {{"S21", 1, 120, 120}}, 110, 130, violation, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::int16_t seg = 1; seg <= 8; ++seg)
            for (const char* para : {"S11", "S21"})
                ASSERT_EQ(vna.SetLimits(seg, para, "RESET", 0, 0, 0), "OK");
        for (const Segment& seg : c.segments)
            ASSERT_EQ(vna.SetLimits(seg.number, seg.para, seg.low, seg.high, -20, -5), "OK");
        EXPECT_EQ(vna.TestLimits("S21", c.low, c.high, "LOGMAG"), c.answer);
        EXPECT_EQ(State().refusal, c.reason);
    }
}

// Every CW point is measured at the CW frequency, whatever its number: a
// segment there tests them all, one at a later point's upload frequency
// (10 Hz apart) none. Each violation is written at its point's upload
// frequency, so the points read apart.
TEST_F(TracesTest, ALimitTestInCWModeTestsEachPointAtTheFrequencyItWrites) {
    ASSERT_EQ(vna.SetCWmode(1000, 11, 0, 2).ToText(), "OK");
    // -2 dB at points 6 and 9.
    Trace(1, [](int k) { return Db(k == 5 || k == 8 ? -2 : -10); });
    const std::string twoPoints =
        "1000000050 MaxLimit =-5 Actual =-2 1000000080 MaxLimit =-5 Actual =-2 ";
    // Point k is tested, and written, at f + (k - 1) x 10 Hz: a
    // segment of one frequency covers one point, which is said.
    const auto partly = [](const std::string& segment) {
        return "the CW plan's 11 points tested lie 10 Hz apart, 1000 to 1000.0001 MHz, each "
               "tested at its own frequency: S21 segment 1 (" +
               segment + " MHz) covers 1 of them (a segment that spans them all tests every point)";
    };
    const struct {
        double low, high; // the segment, MHz
        std::string answer, reason;
    } cases[] = {
        {1000, 1000, "Pass", partly("1000 to 1000")},
        {999, 1001, twoPoints, ""},
        {1000.00005, 1000.00005, "1000000050 MaxLimit =-5 Actual =-2 ",
         partly("1000.00005 to 1000.00005")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        ASSERT_EQ(vna.SetLimits(1, "S21", c.low, c.high, -20, -5), "OK");
        EXPECT_EQ(vna.TestLimits("S21", 0, 0, "LOGMAG"), c.answer);
        EXPECT_EQ(State().refusal, c.reason);
    }
}

// A segment whose low end lies above its high end covers no point: it is
// stored as given, "OK" with the reason. A value refused resets the
// segment, so no limit before it stays in force unseen: the refusal says
// so, and every test of the parameter names it until the segment is set
// again.
TEST_F(TracesTest, SetLimitsStoresReversedEndsAndResetsASegmentItRefuses) {
    ASSERT_EQ(vna.SetFreqPlan(100, 10, 21, 0, 1000), "OK"); // 100 to 300 MHz
    Trace(2, [](int k) { return Db(k == 2 ? -2 : -10); });  // S12: -2 dB at 120 MHz
    ASSERT_EQ(vna.SetLimits(4, "S12", 100, 200, -20, -5), "OK");
    EXPECT_EQ(vna.SetLimits(4, "S12", 200.5, 200, -20, -5), "OK");
    EXPECT_EQ(State().refusal, "FreqLow = 200.5: above FreqHigh (200 MHz): the ends are reversed, "
                               "so the segment covers no point and TestLimits tests nothing "
                               "against it");
    EXPECT_EQ(vna.SetLimits(4, "S12", "?", 0, 0, 0), "200500000,200000000,-20,-5");
    // Equal ends are one frequency, and a minimum above the maximum fails
    // every point it covers: both are taken.
    EXPECT_EQ(vna.SetLimits(4, "S12", 150, 150, 5, -5), "OK");
    EXPECT_EQ(State().refusal, "");
    EXPECT_EQ(vna.SetLimits(4, "S12", "?", 0, 0, 0), "150000000,150000000,5,-5");
    ASSERT_EQ(vna.SetLimits(1, "S12", 100, 300, -20, -5), "OK");
    ASSERT_EQ(vna.SetLimits(4, "S12", 100, 150, -20, -5), "OK");
    const std::string violation = "120000000 MaxLimit =-5 Actual =-2 ";
    EXPECT_EQ(vna.TestLimits("S12", 0, 0, "LOGMAG"), violation + violation);
    const struct {
        const char* what;
        Variant low, high, min, max;
        std::string why;
    } refused[] = {
        {"a limit not a number", 100, 150, -20, "x", "max = \"x\": not a number (Type mismatch)"},
        {"a limit not finite", 100, 150, std::nan(""), -5, "min = NaN: not a finite number"},
        {"an end beyond the frequencies", 100, 1e305, -20, -5,
         "FreqHigh = 1E+305: beyond the range of frequencies"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(vna.SetLimits(4, "S12", 100, 150, -20, -5), "OK");
        EXPECT_EQ(vna.SetLimits(4, "S12", c.low, c.high, c.min, c.max), "Error");
        EXPECT_EQ(State().refusal, c.why +
                                       "; segment 4 of S12 is reset, no limit before it left in "
                                       "force (TestLimits of S12 names it until it is set again)");
        EXPECT_EQ(vna.SetLimits(4, "S12", "?", 0, 0, 0), "0,0,-400,400");
        // Segment 1 still tests; the answer names the one reset.
        EXPECT_EQ(vna.TestLimits("S12", 0, 0, "LOGMAG"), violation);
        EXPECT_EQ(State().refusal, "S12 limit segment 4 was reset by its refused SetLimits (" +
                                       c.why + "), and tests nothing");
    }
    // Alone, the test is of nothing: "Pass", naming both.
    ASSERT_EQ(vna.SetLimits(1, "S12", "RESET", 0, 0, 0), "OK");
    EXPECT_EQ(vna.TestLimits("S12", 0, 0, "LOGMAG"), "Pass");
    EXPECT_EQ(State().refusal, "no limit segment of S12 is set (SetLimits first); nothing was "
                               "tested; segment 4 was reset by its refused SetLimits (FreqHigh = "
                               "1E+305: beyond the range of frequencies)");
    // Set again, the segment tests without a word of the refusal.
    ASSERT_EQ(vna.SetLimits(4, "S12", 100, 150, -20, -5), "OK");
    EXPECT_EQ(vna.TestLimits("S12", 0, 0, "LOGMAG"), violation);
    EXPECT_EQ(State().refusal, "");
    // A segment or parameter that is none names no segment: nothing changes.
    EXPECT_EQ(vna.SetLimits(9, "S12", 100, 150, -20, "x"), "Error");
    EXPECT_EQ(vna.SetLimits(4, "S13", 100, 150, -20, "x"), "Error");
    EXPECT_EQ(vna.SetLimits(4, "S12", "?", 0, 0, 0), "100000000,150000000,-20,-5");
}

TEST_F(TracesTest, ReferencePlanes) {
    ASSERT_EQ(vna.SetEnhance("EFFD", 2.25), "OK");
    EXPECT_EQ(vna.SetRef("S11", 0.1), "0");
    EXPECT_NEAR(State().session.refPlanes.RefPlaneS11, 0.15, 1e-7);
    EXPECT_NEAR(State().session.refPlanes.RefDelayS11, 0.15 / 299792458, 1e-15);
    EXPECT_NEAR(Val(vna.SetRef("S11", "?")), 0.1, 1e-7);
    for (double v : {10.0, -10.0})
        EXPECT_EQ(vna.SetRef("S21", v), "Error");
    EXPECT_EQ(vna.SetRef("S33", 0), "Error");
    EXPECT_EQ(vna.SetRef("S22", "auto"), "No Cal");
    EXPECT_EQ(vna.SetRef("S22", "x"), "Error");
    EXPECT_EQ(vna.SetEnhance("EFFD", "abc"), "Error");
    // The plane of the last automatic computation, none here.
    EXPECT_EQ(vna.GetInfo("REFP"), " 0,  1");
}

// A 100 ps line behind each port: "AUTO" stores the plane that removes its
// slope, 0.03 m of air-equivalent length, whatever the medium the script
// gives lengths in and whatever plane was in force, so the next Measure
// reads the line flat (group delay about 0, phase that of the bare standard).
TEST_F(TracesTest, AutoPlaneLeavesNoSlopeInAnyMediumFromAnyPlane) {
    constexpr double kLine = 100e-12;                        // s, one way
    constexpr double kLength = kLine * 299792458;            // m of air, 0.0299792458
    ASSERT_EQ(vna.SetFreqPlan(50, 40, 51, -5, 15000), "OK"); // 2 GHz of span
    ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU"}), "OK");
    const sim::DutPtr line = sim::Thru(kLine);
    const sim::OnePortPtr shortOnLine = sim::OnePortFromFunction([](double hz) {
        return -std::exp(cd(0, -2 * M_PI * hz * 2 * kLine)); // out and back
    });
    const sim::DutPtr shorts = sim::Connect(shortOnLine, shortOnLine);
    // The parameters with the device that shows the line in them and what
    // that device is without the line.
    const struct {
        const char* param;
        sim::DutPtr dut;
        cd bare;
    } params[] = {{"S21", line, 1}, {"S12", line, 1}, {"S11", shorts, -1}, {"S22", shorts, -1}};
    const struct {
        double effd;
        double planeInForce; // m in the medium, as SetRef takes it
    } cases[] = {{1, 0}, {2, 0}, {4, 0}, {1, 0.05}, {2, 0.05}, {4, -0.02}};
    for (const auto& c : cases) {
        for (const auto& p : params) {
            SCOPED_TRACE(testing::Message()
                         << p.param << " EFFD " << c.effd << " from " << c.planeInForce << " m");
            ASSERT_EQ(vna.SetEnhance("EFFD", c.effd), "OK");
            ASSERT_EQ(vna.SetRef(p.param, c.planeInForce), "0");
            Vi().SetDut(p.dut);
            ASSERT_EQ(vna.Measure("ALL"), "OK");
            const std::string answer = vna.SetRef(p.param, "AUTO");
            EXPECT_NEAR(Val(answer), kLength, 3e-4);
            const ReferencePlanes& r = State().session.refPlanes;
            const double stored = p.param[1] == p.param[2]
                                      ? (p.param[1] == '1' ? r.RefPlaneS11 : r.RefPlaneS22)
                                      : (p.param[1] == '2' ? r.RefPlaneS21 : r.RefPlaneS12);
            EXPECT_EQ(answer, GeneralNumber(static_cast<float>(stored))); // the plane it stores
            EXPECT_NEAR(Val(vna.SetRef(p.param, "?")), Val(answer) / std::sqrt(c.effd), 1e-7);

            ASSERT_EQ(vna.Measure("ALL"), "OK");
            const std::vector<double> gd = Numbers(vna.GetData(p.param, "GD", 0));
            const std::vector<double> re = Numbers(vna.GetData(p.param, "REAL", 0));
            const std::vector<double> im = Numbers(vna.GetData(p.param, "IMAG", 0));
            double meanGd = 0, worstDeg = 0;
            for (std::size_t k = 1; k < gd.size(); k += 2) {
                meanGd += gd[k] / double(gd.size() / 2);
                worstDeg =
                    std::max(worstDeg, std::fabs(std::arg(cd(re[k], im[k]) / p.bare)) * 180 / M_PI);
            }
            EXPECT_NEAR(meanGd, 0, 1e-12);
            EXPECT_LT(worstDeg, 1.0);
        }
    }
}

TEST_F(TracesTest, SystemImpedanceConvertsTheStoredData) {
    ASSERT_EQ(vna.SetFreqPlan(100, 1, 11, 0, 1000), "OK");
    EXPECT_EQ(vna.SetSysZo(10, false), "Error");
    EXPECT_EQ(vna.SetSysZo(200, false), "Error");
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    Vi().SetDut(sim::Connect(sim::Resistor(75)));
    ASSERT_EQ(vna.Measure("S11"), "OK");
    ASSERT_EQ(vna.SetSysZo(75, false), "OK");
    EXPECT_NEAR(Numbers(vna.GetData("S11", "LINMAG", 1))[1], 0, 2e-3); // matched in 75 ohm
    EXPECT_EQ(vna.GetInfo("SYSZO"), "75");
    ASSERT_EQ(vna.SetSysZo(50, false), "OK");
    EXPECT_NEAR(Numbers(vna.GetData("S11", "REAL", 1))[1], 0.2, 2e-3);
    // External match: recorded, no conversion.
    ASSERT_EQ(vna.SetSysZo(75, true), "OK");
    EXPECT_NEAR(Numbers(vna.GetData("S11", "REAL", 1))[1], 0.2, 2e-3);
    EXPECT_EQ(vna.GetInfo("EXMATCH"), "1");
}

TEST_F(TracesTest, ZConversionRenormalisesInTheSDomain) {
    // Equal impedances give the input back; a matched 50 ohm two-port in 75 ohm.
    EXPECT_EQ(vna.ZConversion(50, 50, 0.1, -0.3, 0.7, 0.2, 0.6, -0.4, -0.2, 0.05),
              "0.1,-0.3,0.7,0.2,0.6,-0.4,-0.2,0.05");
    EXPECT_EQ(vna.ZConversion(50, 75, 0, 0, 0, 0, 0, 0, 0, 0), "-0.2,0,0,0,0,0,-0.2,0");
    // An ideal thru has no Z matrix; it stays a thru in any impedance.
    EXPECT_EQ(vna.ZConversion(50, 75, 0, 0, 1, 0, 1, 0, 0, 0), "0,0,1,0,1,0,0,0");
    // An ideal open stays an open.
    EXPECT_EQ(vna.ZConversion(50, 75, 1, 0, 0, 0, 0, 0, 1, 0), "1,0,0,0,0,0,1,0");
    EXPECT_EQ(vna.ZConversion("x", 75, 0, 0, 0, 0, 0, 0, 0, 0), "Error");
}

TEST_F(TracesTest, SettingsAndTheirRefusals) {
    const std::vector<std::tuple<std::string, Variant, std::string>> cases = {
        {"AVER", 4, "OK"},
        {"AVER", 255, "Error"},
        {"bw", 35000, "OK"},
        {"BW", 1234, "Invalid parameter"},
        {"SYNDWELL", 10, "OK"},
        {"SYNDWELL", 256, "Invalid parameter"},
        {"POWR", 8, "Error"}, // no plan loaded yet
        {"TDP", "Auto,Rect", "Error"},
        {"TDP", "res,50,kaiserb,5", "OK"},
        {"TDP", "open,xyz,1", "Error"},
        {"TDTIME", "10,5", "Error"},
        {"APPLYDEM", "on", "OK"},
        {"XYZ", 1, "Error"},
    };
    for (const auto& [key, value, want] : cases)
        EXPECT_EQ(vna.SetEnhance(key, value), want) << key << " " << value.ToText();
    EXPECT_EQ(vna.GetInfo("BWSET"), "35000");
    EXPECT_EQ(vna.GetInfo("TDP"), "-5,57.5,0.0610948191593353,Res,50,KaiserB,5");
    EXPECT_THROW(vna.SetEnhance("AVER", "four"), RuntimeError);
    ASSERT_EQ(vna.SetFreqPlan(1000, 1, 101, 0, 1000), "OK");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "1000000000,1100000000,1000000,101,0");
    EXPECT_EQ(vna.GetInfo("BWSET"), "1000");
    EXPECT_EQ(vna.SetEnhance("POWR", 8), "OK");
    ASSERT_EQ(vna.SetFreqPlan(3500, 1, 101, 0, 1234), "OK");
    EXPECT_EQ(vna.GetInfo("BWSET"), "1000");
    EXPECT_EQ(vna.SetEnhance("POWR", 8), "Error");
    EXPECT_EQ(vna.SetTrig("free"), "Invalid argument");
    EXPECT_EQ(vna.SetTrig("Positive"), "OK");
    EXPECT_EQ(vna.GetInfo("TRIG"), "1");
    EXPECT_EQ(Vi().Status().triggerMode, 1);
}

TEST_F(TracesTest, FreqPlanLimits) {
    const std::vector<std::tuple<double, double, double, std::string>> cases = {
        {5999.999, 0.001, 11, "OK"}, // stop 6.00000900 GHz
        {6000.000001, 0.001, 2, "Error (invalid value)"},
        {0.2, 1, 101, "Error (invalid value)"},
        {1000, 0.000001, 101, "Error (invalid value)"}, // step below 10 Hz
        {1000, 1, 1, "Error (invalid value)"},
        {1000, 1, 40000, "Error (invalid value)"},
        {5900, 1, 111, "OK"}, // stop exactly 6.01 GHz
    };
    for (const auto& [start, step, n, want] : cases)
        EXPECT_EQ(vna.SetFreqPlan(start, step, n, 0, 1000), want) << start << " " << n;
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 101, 7, 1000), "Error (invalid value)");
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 101, 0, 9), "Error (invalid value)");
}

TEST_F(TracesTest, CwModePlan) {
    EXPECT_EQ(vna.SetCWmode(1000, 201, 0, 0.4).ToText(), "Invalid time parameter");
    EXPECT_EQ(vna.SetCWmode(0.2, 201, 0, 2).ToText(), "Invalid Frq parameter");
    EXPECT_EQ(vna.SetCWmode(1000, 1, 0, 2).ToText(), "Invalid steps parameter");
    EXPECT_EQ(vna.SetCWmode(1000, 201, 7, 2).ToText(), "Invalid power parameter");
    EXPECT_EQ(vna.SetCWmode(1000, 201, 0, 2).ToText(), "OK");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "1000000000,201,0,2");
    EXPECT_EQ(vna.GetInfo("CWMODE"), "True");
    EXPECT_EQ(Numbers(vna.GetData("S11", "REAL", 3))[0], 0.004);
    EXPECT_EQ(Numbers(vna.GetMem("S11", "REAL", 3))[0], 1000000020);
}

} // namespace
} // namespace vesk::test
