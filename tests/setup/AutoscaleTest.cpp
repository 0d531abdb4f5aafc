#include "setup/Autoscale.h"

#include "core/Clock.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/GraphState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesk {
namespace {

class AutoscaleTest : public ::testing::Test {
protected:
    void SetUp() override { s = std::make_unique<Session>(host, clock); }

    // Channel 2 showing min, mid and max in `units`.
    void Show(const std::string& units, double lo, double hi, int divisions) {
        s->display.Channel[2].Units = units;
        s->graph.VertDivisions = static_cast<std::int16_t>(divisions);
        s->sweepPlan.NumPoints = 3;
        s->traces.DisplayData(2, 1, 1) = hi;
        s->traces.DisplayData(2, 2, 1) = lo;
        s->traces.DisplayData(2, 3, 1) = (lo + hi) / 2;
        s->traces.DisplayData(1, 1, 1) = 1e6; // another channel's values are ignored
        auto& dlg = s->windows.DisplayPara;
        dlg.ListUnits = 6;
        dlg.ListRefPos = 0;
        dlg.SensInput = "old";
        dlg.REFinput = "old";
        s->display.Channel[2].RefPos = 0;
    }

    test::FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> s;
};

TEST_F(AutoscaleTest, ProposesScaleReferenceAndUnit) {
    struct Case {
        const char* units;
        double lo, hi;
        int divisions;
        const char* sens;
        const char* ref;
        int refPos, listUnits;
    };
    const Case cases[] = {
        // range 20: 2.4 per division, rounded to 2 above 2; centre -20.
        {"dB", -30, -10, 10, "2.00", "-20.00", 5, 6},
        {"dB", -30, -10, 12, "2.00", "-20.00", 6, 6},
        // The same trace as return loss (a format running the other way)
        // shows 10 to 30 dB: the same scale about +20 dB.
        {"dB", 10, 30, 10, "2.00", "20.00", 5, 6},
        // 0.0024 -> 0.002 U, stepped to mU.
        {"U", 0.01, 0.03, 10, "2.00", "20.00", 5, 4},
        // 0.006 us, centre 1.025 -> ns.
        {"us", 1.00, 1.05, 10, "6.00", "1025.00", 5, 1},
        // Scale rounds to 0: us -> ns -> ps, then the 0.01 minimum.
        {"us", 1.0, 1.0001, 10, "0.01", "1000000.00", 5, 0},
        // 0.006 dB raised to 0.01; dB never steps. Centre -0.975 half to even.
        {"dB", -1.0, -0.95, 10, "0.01", "-0.98", 5, 6},
        {"ps", 0, 10000, 10, "1.20", "5.00", 5, 1},
        {"ps", 0, 1e7, 10, "1.20", "5.00", 5, 2},
        {"mU", 0, 10000, 10, "1.20", "5.00", 5, 3},
        // mU below 0.1 and U above 999 stay.
        {"mU", 0.01, 0.03, 10, "0.01", "0.02", 5, 6},
        {"U", 0, 10000, 10, "1200.00", "5000.00", 5, 6},
        // centre above 10 rounded to 0 decimals when the range is coarse.
        {"deg", 10.5, 21.6, 10, "1.30", "16.00", 5, 6},
        // ... and to 1 decimal when it is fine: -20.25 half to even.
        {"dB", -20.5, -20.0, 10, "0.06", "-20.20", 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.lo) + ".." +
                     std::to_string(c.hi));
        Show(c.units, c.lo, c.hi, c.divisions);
        SelectAutoscale(*s, 2);
        const auto& dlg = s->windows.DisplayPara;
        EXPECT_EQ(dlg.SensInput, c.sens);
        EXPECT_EQ(dlg.REFinput, c.ref);
        EXPECT_EQ(dlg.ListRefPos, c.refPos);
        EXPECT_EQ(s->display.Channel[2].RefPos, c.refPos);
        EXPECT_EQ(dlg.ListUnits, c.listUnits);
        EXPECT_EQ(s->display.Channel[2].Units, c.units); // the record keeps its unit
        EXPECT_EQ(host.redrawCount, 0);
    }
}

TEST_F(AutoscaleTest, FlatTraceChangesNothing) {
    Show("dB", -5, -5, 10);
    SelectAutoscale(*s, 2);
    EXPECT_EQ(s->windows.DisplayPara.SensInput, "old");
    EXPECT_EQ(s->windows.DisplayPara.ListRefPos, 0);
    EXPECT_EQ(s->display.Channel[2].RefPos, 0);
}

} // namespace
} // namespace vesk
