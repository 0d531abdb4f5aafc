// Numbers that are not finite (and the largest double) through every
// numeric argument of the automation methods: each is refused the way the
// method refuses a value out of its range, and nothing changes.
#include "AutomationFixture.h"

#include "automation/ServerOps.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <cmath>
#include <limits>

namespace vesk::test {
namespace {

class NumericArguments : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        OpenWithPlan();
        // The amplifier tests check their frequency only with a calibration in force.
        State().session.calibration.CalS21 = true;
    }
    // The answer as text, or "#<number>" for a failed call.
    std::string Outcome(const std::string& method, const std::vector<Variant>& args) {
        try {
            return vna.Invoke(VeskVNA_2::SlotOf(method), args).ToText();
        } catch (const RuntimeError& e) {
            return "#" + std::to_string(ClientNumber(e.number));
        }
    }
};

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(NumericArguments, EveryMethodRefusesNumbersThatAreNotFinite) {
    struct Case {
        const char* method;
        std::vector<Variant> args; // valid, one of them replaced in turn
        int at;
        const char* refusal;           // for NaN, +inf and -inf
        const char* largest = nullptr; // for 1e308 when it differs
    };
    // "#6": an integer (or a Single) argument that cannot hold the value
    // fails the call with "Overflow", as any value beyond its type does.
    const std::vector<Variant> kit = {"kit", "MALE", 1, 1, 0,       0,  0,       0,
                                      0,     0,      0, 1, "False", "", "False", ""};
    const std::vector<Variant> zconv = {50, 75, 0.1, 0, 0.9, 0, 0.9, 0.0, 0.1, 0.0};
    std::vector<Case> cases = {
        {"SelectKit", {"none.kit", 1}, 1, "#6"},
        {"SaveKit", {"none.kit", 1}, 1, "#6"},
        {"SetSigGen", {"CW", 1000, 0}, 1, "Error"},
        {"SetSigGen", {"CW", 1000, 0}, 2, "Error", "#6"},
        {"SetCWmode", {1000, 11, 0, 1}, 0, "Invalid Frq parameter"},
        {"SetCWmode", {1000, 11, 0, 1}, 1, "#6"},
        {"SetCWmode", {1000, 11, 0, 1}, 2, "Invalid power parameter", "#6"},
        {"SetCWmode", {1000, 11, 0, 1}, 3, "Invalid time parameter", "#6"},
        {"SetEnhance", {"AVER", 4}, 1, "#6"},
        {"SetEnhance", {"EFFD", 2}, 1, "Error"},
        {"SetEnhance", {"SMOO", 2}, 1, "Error", "#6"},
        {"SetEnhance", {"BW", 15000}, 1, "#6"},
        {"SetEnhance", {"SYNDWELL", 2}, 1, "#6"},
        {"SetEnhance", {"POWR", 0}, 1, "Error", "#6"},
        {"GetData", {"S21", "LOGMAG", 3}, 2, "#6"},
        {"GetMem", {"S21", "LOGMAG", 3}, 2, "#6"},
        {"FndPt", {500, "S21", "LOGMAG", "NORMAL"}, 0, "Error", "#6"},
        {"SetRef", {"S21", 0.1}, 1, "Error"},
        {"SetSysZo", {75, false}, 0, "#6"},
        {"DoP1dBCal", {1, 1, 500}, 0, "Error", "#6"},
        {"DoP1dBCal", {1, 1, 500}, 1, "Error", "#6"},
        {"DoP1dBCal", {1, 1, 500}, 2, "Error (invalid freq)"},
        {"DoAMPMCal", {1, 1, 500}, 0, "Error", "#6"},
        {"DoAMPMCal", {1, 1, 500}, 1, "Error", "#6"},
        {"DoAMPMCal", {1, 1, 500}, 2, "Error"},
        {"DoAMPMMeas", {0}, 0, "Invalid level (AM to PM)", "#6"},
        {"SetLimits", {1, "S21", 100, 200, -20, -5}, 0, "#6"},
        {"TestLimits", {"S21", 100, 200, "LOGMAG"}, 1, "Error"},
        {"TestLimits", {"S21", 100, 200, "LOGMAG"}, 2, "Error"},
    };
    for (int at = 2; at <= 5; ++at)
        cases.push_back({"SetLimits", {1, "S21", 100, 200, -20, -5}, at, "Error"});
    for (int at = 0; at <= 4; ++at)
        cases.push_back({"SetFreqPlan", {50, 60, 51, -5, 15000}, at, "Error (invalid value)"});
    // The standards' values: the offsets and losses are Singles; the
    // capacitances and the inductance are doubles with no range, which
    // take 1e308 like any other finite value.
    for (int at = 2; at <= 10; ++at)
        cases.push_back({"SetKit", kit, at, "Error", at >= 4 && at <= 8 ? "OK" : nullptr});
    // The calculator answers nothing it cannot write as numbers; the
    // S-parameters have no range, and 1e308 gives eight numbers ("*").
    for (int at = 0; at <= 9; ++at)
        cases.push_back({"ZConversion", zconv, at, "Error", at >= 2 ? "*" : nullptr});

    const std::string plan = vna.GetData("S21", "LOGMAG", 0);
    for (const Case& c : cases) {
        for (double value : {kNan, kInf, -kInf, 1e308}) {
            SCOPED_TRACE(std::string(c.method) + " argument " + std::to_string(c.at) + " = " +
                         GeneralNumber(value));
            std::vector<Variant> args = c.args;
            args[c.at] = value;
            const std::string expected = value == 1e308 && c.largest ? c.largest : c.refusal;
            const std::string got = Outcome(c.method, args);
            if (expected == "*")
                EXPECT_EQ(ops::SplitCommas(got).size(), 8u) << got;
            else
                EXPECT_EQ(got, expected);
            // A failure text says why in the same words whatever the range
            // the argument has: the value is no finite number.
            if (std::isfinite(value) || expected[0] == '#') continue;
            const std::string named = VeskVNA_2::ArgumentName(VeskVNA_2::SlotOf(c.method), c.at) +
                                      " = " + Variant(value).ToText() + ": " + ops::kNotFinite;
            EXPECT_EQ(State().refusal.substr(0, named.size()), named);
        }
    }
    // Nothing was taken: the same plan, and the segment a refused value
    // named reset (so a test of it is of nothing, and says which refusal
    // reset it).
    EXPECT_EQ(vna.SetLimits(1, "S21", "?", 0, 0, 0), "0,0,-400,400");
    MarkMeasured(1);
    EXPECT_EQ(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass");
    EXPECT_EQ(State().refusal.rfind("no limit segment of S21 is set (SetLimits first); nothing "
                                    "was tested; segment 1 was reset by its refused SetLimits "
                                    "(max = 1E+308: ",
                                    0),
              0u)
        << State().refusal;
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", 0), plan);
}

// FreqLow far below the plan's start gives many points before the plan;
// each is tested with the first value of the trace at its own frequency,
// and the run costs what the plan does (it took minutes when each such point
// read the whole trace again).
TEST_F(NumericArguments, TestLimitsFarBelowThePlanCostsOnlyThePlan) {
    // Points a quarter step off 0 Hz, which the unset segments (0 to 0 Hz) cover.
    ASSERT_EQ(vna.SetFreqPlan(50.25, 0.5, 10001, -5, 15000), "OK");
    SweepPlan& plan = State().session.sweepPlan;
    MeasuredSParams& m = State().session.measured;
    for (int k = 0; k < plan.NumPoints; ++k) {
        m.CorrS21Re[k] = 0.5;
        m.CorrS21Im[k] = 0;
    }
    MarkMeasured(1);
    // A segment over two of the points before the plan, which every value breaks.
    ASSERT_EQ(vna.SetLimits(1, "S21", -16000, -15999, -400, -400), "OK");
    const std::string first = ops::SplitCommas(vna.GetData("S21", "LOGMAG", 1))[1];
    std::string expected;
    for (double hz : {-15999.75e6, -15999.25e6})
        expected += GeneralNumber(hz) + " MaxLimit =-400 Actual =" + first + " ";
    EXPECT_EQ(vna.TestLimits("S21", -16000, 100, "LOGMAG"), expected);
    // Below the lowest point number the run is refused, however far.
    EXPECT_EQ(vna.TestLimits("S21", -1e9, 100, "LOGMAG"), "Error");
}

} // namespace
} // namespace vesk::test
