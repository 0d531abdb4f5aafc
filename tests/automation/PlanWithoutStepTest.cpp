// Every method before FND, while the default plan has no step yet
// (DefaultPlanInfo(0)): those that find a frequency's point refuse
// the plan and say why, and none divides by the step. A group delay has no
// phase slope to come from: it reads 0 for every point.
#include "AutomationFixture.h"

#include "automation/ServerOps.h"

#include <optional>
#include <ostream>

namespace vesk::test {
namespace {

// Each field owns its text: the answers are worked out (the default plan's
// texts) while the table is built, and a pointer into one would outlive it.
struct StepRow {
    std::string method;
    std::vector<Variant> args;
    std::string answer;
    // The reason the call leaves; none where it is not this test's concern.
    std::optional<std::string> reason = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const StepRow& r) {
    return out << r.method << " with " << r.args.size() << " arguments";
}

// A trace read before any Measure answers its values with this.
constexpr const char* kNothingYet = "nothing measured yet: Measure first (the values read are "
                                    "not of a measurement; an unmeasured trace reads -200 dB)";

// A limit test with no segment of its parameter set answers "Pass" with this.
constexpr const char* kNoSegment =
    "no limit segment of S21 is set (SetLimits first); nothing was tested";

std::string NoStep(const std::string& argument) {
    return argument + ": " + ops::kNoPlanStep;
}

// `item` n times, joined by ",".
std::string Repeated(const std::string& item, int n) {
    std::string out = item;
    for (int k = 1; k < n; ++k)
        out += "," + item;
    return out;
}

// The default plan's first point with a value: "<start>,<value>".
std::string AtStart(const std::string& value) {
    return GeneralNumber(kDefaultStartHz) + "," + value;
}

const std::vector<StepRow>& StepRows() {
    const std::string freq = NoStep("Freq = 1000");
    const std::string freqLow = NoStep("FreqLow = 100");
    const std::string gd = AtStart("0");
    // Nothing is measured: nothing to store.
    const std::string storedNothing = std::string("nothing was stored: ") + kNothingYet;
    static const std::vector<StepRow> rows = {
        {"DLLVer", {}, "V1.5 Feb 2019"},
        {"FNDSN", {"99"}, "0"},
        {"CloseVNA", {}, "Error"},
        {"InsDiag", {}, "Tests not performed"},
        {"ResetErr", {}, "OK"},
        {"InitVar", {}, "OK"},
        {"SelectKit", {"@missing.kit", 1}, "Error"},
        {"SelectSigGen", {}, ""},
        {"SetSigGen", {"CW", 1000, 0}, "Error"},
        {"SetKit", {"k", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "False", "", "False", ""}, "OK"},
        {"SelectCal", {"@missing.cal"}, "Error"},
        {"SetCWmode", {1000, 101, 0, 1}, "Error", "no instrument is open (FND first)"},
        {"SetFreqPlan", {1000, 1, 101, 0, 1000}, "Error (invalid value)"},
        {"SetTrig", {"Free"}, "No Response"},
        {"GetInfo", {"FREQPLAN"}, DefaultPlanInfo(0)},
        {"SetEnhance", {"AVER", 4}, "Error"},
        // No Measure has given the group delay a trace to compute from.
        {"GetData", {"S21", "GD", 2}, gd, kNothingYet},
        {"GetData", {"S21", "GD", 0}, Repeated(gd, kDefaultPoints), kNothingYet},
        {"GetData", {"S21", "LOGMAG", 1}, AtStart("-200")},
        {"GetMem", {"S21", "GD", 2}, gd, ops::kEmptyMemoryRead},
        // The point of a frequency is its distance from the start in steps.
        {"FndPt", {1000, "S21", "LOGMAG", "NORMAL"}, "Error", freq},
        {"FndPt", {1000, "S21", "LOGMAG", "PK"}, "Error", freq},
        {"AppMemMath", {"S21", "/"}, "No Memory"},
        {"SaveToMem", {"S21"}, "Error", storedNothing},
        {"Measure", {"S21"}, "Error"},
        {"SaveCal", {"@before.cal"}, "OK"},
        {"LoadCal", {"@missing.cal"}, "Error"},
        {"MeasCal", {"S21", "THRU"}, "Error"},
        {"AppCal", {"S21"}, "Error (incomplete cal)"},
        {"SelectP1dB", {}, ""},
        {"SelectAMPM", {}, ""},
        {"SelectSaveMeas", {}, ""},
        {"SaveKit", {"@saved.kit", 1}, "OK"},
        {"SetRef", {"S21", "AUTO"}, "No Cal"},
        {"SetRef", {"S21", 0.1}, "0"},
        // Each amplifier test's answer as without a calibration; what is
        // missing first is the instrument, whose FND sets a plan with a step.
        {"DoP1dBCal", {0, 0, 0.3}, "Error", "no instrument is open (FND first)"},
        {"DoP1dBMeas", {}, "No cal", "no instrument is open (FND first)"},
        {"DoAMPMCal", {0, 0, 0.3}, "Error", "no instrument is open (FND first)"},
        {"DoAMPMMeas", {-10}, "No calibration (AM to PM)", "no instrument is open (FND first)"},
        {"SetRXQ", {}, "No Response", "no instrument is open (FND first)"},
        {"SetSysZo", {50, false}, "OK"},
        {"SetLimits", {1, "S21", 100, 200, -3, 3}, "OK"},
        {"ZConversion", {50, 75, 0, 0, 1, 0, 1, 0, 0, 0}, "0,0,1,0,1,0,0,0"},
        {"TestLimits", {"S21", 100, 200, "LOGMAG"}, "Error", freqLow},
        // No segment set: every trace passes, nothing tested.
        {"TestLimits", {"S21", 0, 0, "GD"}, "Pass", kNoSegment},
    };
    return rows;
}

class PlanWithoutStep : public AutomationTest, public ::testing::WithParamInterface<StepRow> {};

TEST_P(PlanWithoutStep, MethodAnswersWithoutDividingByTheStep) {
    const StepRow& r = GetParam();
    std::vector<Variant> args = r.args;
    for (Variant& a : args) // "@name": that file in the test's own folder
        if (a.IsText() && a.ToText().rfind('@', 0) == 0) a = home.File(a.ToText().substr(1));
    ASSERT_EQ(vna.GetInfo("FREQPLAN"), DefaultPlanInfo(0));
    EXPECT_EQ(vna.Invoke(VeskVNA_2::SlotOf(r.method), args).ToText(), r.answer);
    if (r.reason) {
        EXPECT_EQ(State().refusal, *r.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlanWithoutStep, ::testing::ValuesIn(StepRows()),
                         [](const ::testing::TestParamInfo<StepRow>& info) {
                             return CallRowName(StepRows(), info.index);
                         });

// The reason's way out, taken: SetFreqPlan needs the instrument that FND
// opens, and after FND every call refused for the plan's step answers.
TEST_F(AutomationTest, ThePlanWithoutAStepIsLeftByTheCallsItsReasonNames) {
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 101, 0, 1000), "Error (invalid value)");
    ASSERT_EQ(vna.FND(), 1234);
    int taken = 0;
    for (const StepRow& r : StepRows()) {
        if (!r.reason || r.reason->find(ops::kNoPlanStep) == std::string::npos) continue;
        SCOPED_TRACE(r.method);
        vna.Invoke(VeskVNA_2::SlotOf(r.method), r.args);
        EXPECT_EQ(State().refusal.find(ops::kNoPlanStep), std::string::npos) << State().refusal;
        ++taken;
    }
    EXPECT_GT(taken, 0);
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 101, 0, 1000), "OK");
}

// The table drives every method of the class but FND, which sets a plan
// with a step: a new method wants a row here, and a row of a method the
// class lacks is named.
TEST(PlanWithoutStepTable, CoversEveryMethod) {
    EXPECT_EQ(MethodRowsMismatch(StepRows(),
                                 "StepRows() (tests/automation/PlanWithoutStepTest.cpp)",
                                 "what it answers on a plan without a step (" + DefaultPlanInfo(0) +
                                     ") and the reason where it refuses it",
                                 {"FND"}),
              "");
}

// A plan without a step has no phase slope: its group delay reads 0 at
// every point, for GetData, GetMem and trace(), whatever changed the trace
// before FND (a calibration file loaded, the system impedance, a memory
// stored, a trace to compute from as a Measure leaves).
TEST_F(PlanWithoutStep, GroupDelayReadsZeroWhateverChangedTheTrace) {
    ASSERT_EQ(vna.SaveCal(home.File("before.cal")), "OK");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"LoadCal", [&] { EXPECT_EQ(vna.LoadCal(home.File("before.cal")), "OK"); }},
        {"SetSysZo", [&] { EXPECT_EQ(vna.SetSysZo(75, false), "OK"); }},
        {"SaveToMem",
         [&] {
             MarkMeasured(1);
             EXPECT_EQ(vna.SaveToMem("S21"), "OK");
         }},
        {"a new trace", [&] { ops::MarkDerivedStale(State()); }},
    };
    const std::string everyGd = Repeated(AtStart("0"), kDefaultPoints);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_EQ(vna.GetData("S21", "GD", 2), AtStart("0"));
        EXPECT_EQ(vna.GetData("S21", "GD", 0), everyGd);
        EXPECT_EQ(vna.GetMem("S21", "GD", 2), AtStart("0"));
        // Until SaveToMem the memory read is said to be no stored trace.
        EXPECT_EQ(State().refusal,
                  State().session.traces.MemoryStored ? "" : ops::kEmptyMemoryRead);
        for (const bool memory : {false, true}) {
            std::vector<double> x, y, y2;
            vna.TraceNumbers("S21", "GD", memory, x, y, y2);
            EXPECT_EQ(y, std::vector<double>(kDefaultPoints, 0.0))
                << (memory ? "memory" : "corrected");
        }
    }
    // The other formats stand.
    std::vector<double> x, y, y2;
    vna.TraceNumbers("S21", "LOGMAG", false, x, y, y2);
    EXPECT_EQ(x.size(), std::size_t(kDefaultPoints));
}

// A calibration in force on a plan without a step, as a calibration file
// saved before FND and loaded over it leaves: the amplifier tests find no
// test point and the frequency searches refuse the plan; the group delay
// reads 0.
TEST_F(PlanWithoutStep, CalibratedPlanWithoutStepIsRefused) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU"}), "OK");
    State().session.sweepPlan.StepFreq = 0;
    EXPECT_EQ(vna.DoP1dBCal(0, 0, 1000), "Error (freq outside current cal span)");
    EXPECT_EQ(State().refusal, NoStep("Ftest = 1000"));
    // At the plan's start the point would be 0 / 0.
    EXPECT_EQ(vna.DoAMPMCal(0, 0, 50), "Error");
    EXPECT_EQ(State().refusal, NoStep("Ftest = 50"));
    EXPECT_EQ(vna.GetData("S21", "GD", 2), "50000000,0");
    EXPECT_EQ(vna.FndPt(50, "S21", "LOGMAG", "-3DB"), "Error");
    EXPECT_EQ(State().refusal, NoStep("Freq = 50"));
    // The whole plan's P1dB test finds no point and so still runs.
    EXPECT_EQ(vna.DoP1dBCal(0, 0, 0), "OK");
}

} // namespace
} // namespace vesk::test
