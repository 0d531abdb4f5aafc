// What differs between the settings a trace was measured under and those in
// force: one row per setting, each changed alone, and some together.
#include "automation/MeasureConditions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

// An S21 calibration on 1000 to 2000 MHz, 101 points, in force as measured.
MeasureConditions Measured() {
    MeasureConditions c;
    c.plan = {1000e6, 10e6, 101, false};
    c.calibration = 3;
    c.calType = "S21";
    c.calPlan = c.plan;
    c.level = -5;
    return c;
}

struct ConditionRow {
    const char* name;
    std::function<void(MeasureConditions&)> change;
    // What differs for a corrected trace, and for the receivers.
    std::vector<std::string> corrected, receivers;
};

TEST(MeasureConditions, NamesEachSettingThatDiffers) {
    const std::vector<ConditionRow> rows = {
        {"nothing", [](MeasureConditions&) {}, {}, {}},
        {"a CW plan at the calibration's last frequency",
         [](MeasureConditions& c) { c.plan = {2000e6, 10, 11, true}; },
         {"the plan (1000 to 2000 MHz, 101 points then; CW at 2000 MHz, 11 points now)"},
         {"the plan (1000 to 2000 MHz, 101 points then; CW at 2000 MHz, 11 points now)"}},
        {"fewer points on the same span",
         [](MeasureConditions& c) { c.plan = {1000e6, 20e6, 51, false}; },
         {"the plan (1000 to 2000 MHz, 101 points then; 1000 to 2000 MHz, 51 points now)"},
         {"the plan (1000 to 2000 MHz, 101 points then; 1000 to 2000 MHz, 51 points now)"}},
        {"another level",
         [](MeasureConditions& c) { c.level = 5; },
         {"the port-1 level (-5 dBm then; 5 dBm now)"},
         {"the port-1 level (-5 dBm then; 5 dBm now)"}},
        {"the same calibration applied again",
         [](MeasureConditions& c) { c.calibration = 4; },
         {"the calibration (another S21 made on 1000 to 2000 MHz, 101 points now)"},
         {}},
        {"no calibration",
         [](MeasureConditions& c) {
             c.calibration = 4;
             c.calType = "UnCal";
         },
         {"the calibration (S21 made on 1000 to 2000 MHz, 101 points then; none now)"},
         {}},
        {"a calibration of another plan",
         [](MeasureConditions& c) {
             c.calibration = 4;
             c.calPlan = {1500e6, 5e6, 101, false};
         },
         {"the calibration (S21 made on 1000 to 2000 MHz, 101 points then; S21 made on 1500 "
          "to 2000 MHz, 101 points now)"},
         {}},
        {"an S22 reference plane",
         [](MeasureConditions& c) { c.planes[3] = 0.03; },
         {"the S22 reference plane (0 m then; 0.03 m now)"},
         {}},
        {"another system impedance",
         [](MeasureConditions& c) { c.zo = 75; },
         {"the system impedance (50 ohm then; 75 ohm now)"},
         {}},
        {"embedding switched on",
         [](MeasureConditions& c) { c.deembedOn = true; },
         {"the embedding networks (off then; on now)"},
         {}},
        // Networks loaded while embedding is off do not enter a measurement.
        {"networks loaded, embedding off", [](MeasureConditions& c) { c.networks = 1; }, {}, {}},
        {"the external match switched on",
         [](MeasureConditions& c) {
             c.zo = 75;
             c.externalMatch = true;
         },
         {"the system impedance (50 ohm then; 75 ohm by an external match now)"},
         {}},
        // The receivers' waves are averaged as complex numbers; a corrected
        // ratio keeps its value.
        {"more sweeps averaged",
         [](MeasureConditions& c) { c.averages = 4; },
         {},
         {"the sweeps averaged (AVER 1 then; AVER 4 now)"}},
        // A swept plan's x is the frequency.
        {"another CW dwell on a swept plan", [](MeasureConditions& c) { c.cwTime = 5; }, {}, {}},
        {"level and plane together",
         [](MeasureConditions& c) {
             c.level = 0;
             c.planes[1] = -0.01;
         },
         {"the port-1 level (-5 dBm then; 0 dBm now)",
          "the S21 reference plane (0 m then; -0.01 m now)"},
         {"the port-1 level (-5 dBm then; 0 dBm now)"}},
    };
    for (const ConditionRow& row : rows) {
        SCOPED_TRACE(row.name);
        MeasureConditions now = Measured();
        row.change(now);
        EXPECT_EQ(DifferingConditions(Measured(), now), row.corrected);
        EXPECT_EQ(DifferingConditions(Measured(), now, MeasuredValues::Receivers), row.receivers);
    }
}

// On a CW plan the dwell is the x of every read, corrected or not; a new
// plan is named as such, its dwell with it.
TEST(MeasureConditions, TheDwellCountsOnTheCWPlanMeasured) {
    MeasureConditions then = Measured();
    then.plan = {1500e6, 10, 11, true};
    then.cwTime = 2;
    MeasureConditions now = then;
    now.cwTime = 5;
    const std::vector<std::string> dwell = {"the CW dwell time (2 ms then; 5 ms now)"};
    EXPECT_EQ(DifferingConditions(then, now), dwell);
    EXPECT_EQ(DifferingConditions(then, now, MeasuredValues::Receivers), dwell);
    now.plan.start = 1600e6;
    EXPECT_EQ(DifferingConditions(then, now),
              std::vector<std::string>{
                  "the plan (CW at 1500 MHz, 11 points then; CW at 1600 MHz, 11 points now)"});
}

TEST(MeasureConditions, SerialsCountOnlyWhereTheyEnter) {
    // Other networks while embedding is on.
    MeasureConditions then = Measured(), now = Measured();
    then.deembedOn = now.deembedOn = true;
    now.networks = 2;
    EXPECT_EQ(DifferingConditions(then, now),
              std::vector<std::string>{"the embedding networks (others loaded since)"});
    // A reset between two states without a calibration corrects nothing.
    then = now = Measured();
    then.calType = now.calType = "UnCal";
    now.calibration = 9;
    EXPECT_TRUE(DifferingConditions(then, now).empty());
    EXPECT_EQ(JoinConditions({"a", "b"}), "a, b");
}

} // namespace
} // namespace vesk::test
