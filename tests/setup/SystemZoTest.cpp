#include "setup/SystemZo.h"

#include "core/Clock.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr const char* kInvalidZo = "Invalid System Impedance (valid range is 10 < Zsys < 200)";
constexpr const char* kMissing =
    "Not all s-parameters are available, so default values will be used for missing data";

class SystemZoTest : public ::testing::Test {
protected:
    void SetUp() override {
        s = std::make_unique<Session>(host, clock);
        s->sweepPlan.NumPoints = 3;
        s->calibration.Cal12Term = true;
        // Two matched, isolated ports at 50 ohm: S = 0 everywhere.
        for (int p = 0; p < 3; ++p) {
            s->measured.CorrS11Re[p] = s->measured.CorrS11Im[p] = 0;
            s->measured.CorrS22Re[p] = s->measured.CorrS22Im[p] = 0;
        }
    }

    ZoStepResult Apply(bool c3, bool c4, const std::string& text) {
        auto& w = s->windows.EnhancePara;
        w.Check.at(3) = c3 ? 1 : 0;
        w.Check.at(4) = c4 ? 1 : 0;
        w.Text.at(1) = text;
        return ApplySystemZo(*s);
    }

    void ExpectZo(float sysZo, bool convert, bool external) {
        EXPECT_EQ(s->zo.SysZo, sysZo);
        EXPECT_EQ(s->zo.ConvertZoOn, convert);
        EXPECT_EQ(s->zo.ExternalZoMatch, external);
    }

    test::FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> s;
};

TEST_F(SystemZoTest, EntriesAndChecksSetTheRecord) {
    struct Case {
        bool c3, c4;
        const char* text;
        ZoStepResult result;
        float sysZo;
        bool convert, external;
        bool invalidShown;
        int check3After;
        const char* text1After;
    };
    const Case cases[] = {
        {true, false, "75.9", ZoStepResult::Continue, 75, true, false, false, 1, "75"},
        {true, false, "200.5", ZoStepResult::Continue, 200, true, false, false, 1, "200"},
        {true, false, "10", ZoStepResult::Continue, 10, true, false, false, 1, "10"},
        {true, false, "9.99", ZoStepResult::EndApply, 50, false, false, true, 0, "9.99"},
        {true, false, "abc", ZoStepResult::EndApply, 50, false, false, true, 0, "abc"},
        {true, false, "201", ZoStepResult::EndApply, 50, false, false, true, 0, "201"},
        {true, false, "50", ZoStepResult::Continue, 50, false, false, false, 0, "50"},
        {true, true, "75", ZoStepResult::Continue, 75, true, true, false, 1, "75"},
        {true, true, "5", ZoStepResult::EndApply, 50, false, false, true, 1, "5"},
        {true, true, "50", ZoStepResult::Continue, 50, false, false, false, 0, "50"},
        {false, true, "75", ZoStepResult::Continue, 50, false, false, false, 0, "75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.c3 ? " c3" : "") + (c.c4 ? " c4" : ""));
        SetUp();
        host.messages.clear();
        EXPECT_EQ(Apply(c.c3, c.c4, c.text), c.result);
        ExpectZo(c.sysZo, c.convert, c.external);
        EXPECT_EQ(s->windows.EnhancePara.Check.at(3), c.check3After);
        EXPECT_EQ(s->windows.EnhancePara.Text.at(1), c.text1After);
        if (c.invalidShown) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, kInvalidZo);
            EXPECT_EQ(host.messages[0].caption, "Enhancement Set");
            EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);
        } else {
            EXPECT_TRUE(host.messages.empty());
        }
        if (c.result == ZoStepResult::Continue && s->zo.SysZo == 50) {
            EXPECT_EQ(s->windows.EnhancePara.Check.at(4), 0);
        }
    }
}

TEST_F(SystemZoTest, OnePortCalibrationUsesDefaultsForMissingParameters) {
    s->calibration.Cal12Term = false;
    s->calibration.CalS11 = true;
    s->measured.CorrS22Re[0] = 0.5; // not measured: replaced by 1e-6
    Apply(true, false, "75");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kMissing);
    EXPECT_EQ(host.messages[0].caption, "System Zo Conversion");
    // 50 ohm load seen from 75 ohm: (50 - 75) / (50 + 75).
    EXPECT_NEAR(s->measured.CorrS11Re[0], -0.2, 1e-9);
    EXPECT_NEAR(s->measured.CorrS22Re[0], -0.2, 1e-5);
    EXPECT_NEAR(s->measured.CorrS21Re[0], 0.0, 1e-5);
    EXPECT_NEAR(s->measured.CorrS12Re[0], 0.0, 1e-5);
}

TEST_F(SystemZoTest, SecondConversionStartsFromTheCurrentImpedance) {
    Apply(true, false, "75");
    Apply(true, false, "100");
    // 50 ohm seen from 100 ohm: -50 / 150.
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(s->measured.CorrS11Re[p], -1.0 / 3, 1e-9);
    ExpectZo(100, true, false);
}

// A second change of impedance gives what one change from 50 ohm gives, as
// a sweep under it would: the parameters a calibration does not measure
// enter as 1e-6 once, not again from what the first change made of them.
TEST_F(SystemZoTest, SecondConversionMatchesOneFromFiftyOhm) {
    const struct {
        const char* calibration;
        bool CalibrationState::* flag;
    } cases[] = {{"S11", &CalibrationState::CalS11},
                 {"S21", &CalibrationState::CalS21},
                 {"S11+S21", &CalibrationState::CalS11S21},
                 {"12-term", &CalibrationState::Cal12Term}};
    auto corrected = [this] {
        const MeasuredSParams& m = s->measured;
        std::vector<double> v;
        for (int p = 0; p < 3; ++p)
            for (const auto* a : {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
                                  &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
                v.push_back((*a)[std::size_t(p)]);
        return v;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calibration);
        std::vector<double> once;
        for (int twice = 0; twice < 2; ++twice) {
            SetUp();
            s->calibration.Cal12Term = false;
            s->calibration.*c.flag = true;
            // An attenuator of a little mismatch, measured at 50 ohm.
            for (int p = 0; p < 3; ++p) {
                s->measured.CorrS11Re[std::size_t(p)] = 0.1 * p;
                s->measured.CorrS21Re[std::size_t(p)] = 0.5;
                s->measured.CorrS21Im[std::size_t(p)] = 0.2;
                s->measured.CorrS12Re[std::size_t(p)] = 0.5;
                s->measured.CorrS22Re[std::size_t(p)] = 0.05;
            }
            if (twice) Apply(true, false, "75");
            Apply(true, false, "100");
            ExpectZo(100, true, false);
            if (!twice) {
                once = corrected();
                continue;
            }
            const std::vector<double> got = corrected();
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], once[i], 1e-9) << "value " << i;
        }
    }
}

// The held data are converted from the impedance they were converted to, not
// from a setting a loaded file made since: data measured through an external
// match were never converted, and data converted to 75 ohm stay so under an
// external match loaded afterwards.
TEST_F(SystemZoTest, HeldDataConvertFromTheImpedanceTheyHold) {
    const struct {
        const char* what;
        bool externalBefore, externalLoaded;
        bool c3, c4;
        const char* zo;
        double s11; // of the 50 ohm loads after the change
    } cases[] = {
        {"external match, then a file without it, then 100 ohm", true, false, true, false, "100",
         -1.0 / 3},
        {"75 ohm, then a file with an external match, then off", false, true, false, false, "75",
         0},
        {"75 ohm, then a file with an external match, then 100 ohm", false, true, true, false,
         "100", -1.0 / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Apply(true, c.externalBefore, "75");
        // What a loaded file sets, the held data untouched.
        s->zo.ExternalZoMatch = c.externalLoaded;
        Apply(c.c3, c.c4, c.zo);
        for (int p = 0; p < 3; ++p)
            EXPECT_NEAR(s->measured.CorrS11Re[std::size_t(p)], c.s11, 1e-9) << p;
    }
}

TEST_F(SystemZoTest, UncheckingConvertsDataAndMemoryBack) {
    auto& ch1 = s->display.Channel[1];
    ch1.MemValid = true;
    ch1.Parameter = "S22";
    s->traces.MemoryData(2, 1, 1) = 0.7; // channel 2 holds no memory trace
    for (int p = 1; p <= 3; ++p)
        s->traces.MemoryData(1, p, 1) = 0.2; // 75 ohm at 50

    Apply(true, false, "75");
    EXPECT_NEAR(s->traces.MemoryData(1, 2, 1), 0.0, 1e-9);
    EXPECT_NEAR(s->traces.MemorySParams[6][1], 0.0, 1e-9); // S22 entry of the memory set
    EXPECT_NEAR(s->measured.CorrS11Re[1], -0.2, 1e-9);

    Apply(false, false, "75");
    ExpectZo(50, false, false);
    EXPECT_NEAR(s->traces.MemoryData(1, 2, 1), 0.2, 1e-9);
    EXPECT_NEAR(s->measured.CorrS11Re[1], 0.0, 1e-9);
    EXPECT_NEAR(s->traces.MemorySParams[6][1], 0.0, 1e-9); // kept from the conversion
    EXPECT_EQ(s->traces.MemoryData(2, 1, 1), 0.7);
}

TEST_F(SystemZoTest, ExternalMatchKeepsDataAtFiftyOhm) {
    Apply(true, false, "75");
    Apply(true, true, "75");
    ExpectZo(75, true, true);
    EXPECT_NEAR(s->measured.CorrS11Re[0], 0.0, 1e-9);

    // The data are at 50 ohm now, whatever SysZo records.
    Apply(true, false, "100");
    EXPECT_NEAR(s->measured.CorrS11Re[0], -1.0 / 3, 1e-9);
    ExpectZo(100, true, false);
}

TEST_F(SystemZoTest, SameImpedanceAgainConvertsNothingButStillWarns) {
    s->calibration.Cal12Term = false;
    Apply(true, false, "75");
    host.messages.clear();
    Apply(true, false, "75");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kMissing);
    EXPECT_NEAR(s->measured.CorrS11Re[0], -0.2, 1e-9);
}

TEST_F(SystemZoTest, TypingFiftyAlsoConvertsBack) {
    Apply(true, false, "75");
    EXPECT_EQ(Apply(true, false, "50"), ZoStepResult::Continue);
    ExpectZo(50, false, false);
    EXPECT_NEAR(s->measured.CorrS11Re[0], 0.0, 1e-9);
}

// Two channels with memory traces of the same parameter each keep their own
// trace through a conversion, and a memory S-parameter no channel shows is
// neither converted nor rebuilt from the missing-parameter default.
TEST_F(SystemZoTest, MemoryTracesAreConvertedChannelByChannel) {
    for (int c : {1, 2}) {
        s->display.Channel[c].MemValid = true;
        s->display.Channel[c].Parameter = "S11";
    }
    for (int p = 1; p <= 3; ++p) {
        s->traces.MemoryData(1, p, 1) = 0.2;     // 75 ohm seen from 50 ohm
        s->traces.MemoryData(2, p, 1) = 0.6;     // 200 ohm
        s->traces.MemorySParams[6][p - 1] = 0.9; // S22 of the memory set, not shown
    }
    Apply(true, false, "75");
    EXPECT_NEAR(s->traces.MemoryData(1, 2, 1), 0.0, 1e-9);
    EXPECT_NEAR(s->traces.MemoryData(2, 2, 1), 125.0 / 275, 1e-9);
    EXPECT_EQ(s->traces.MemorySParams[6][1], 0.9);

    Apply(false, false, "75");
    EXPECT_NEAR(s->traces.MemoryData(1, 2, 1), 0.2, 1e-9);
    EXPECT_NEAR(s->traces.MemoryData(2, 2, 1), 0.6, 1e-9);
    EXPECT_EQ(s->traces.MemorySParams[6][1], 0.9);
}

} // namespace
} // namespace vesk
