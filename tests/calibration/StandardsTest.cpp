// The measuring steps against the virtual instrument (ideal hardware, so
// the raw ratios are the standards' own reflections and transmissions).

#include "calibration/Standards.h"

#include "SimCalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace vesk::test {
namespace {

using StandardsTest = SimCalTest;

// Load_CalIns with no sweep loaded shows exactly one message and sends nothing; the abort flag set
// beforehand ends false, so it is reset before the sweep is checked.
TEST_F(StandardsTest, WithoutALoadedPlanNothingIsSent) {
    S().sweepPlan.SweepLoaded = false;
    S().calStore.AbortCalRequested = true;
    Load_CalIns(S());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Sweep Not Set");
    EXPECT_EQ(host.messages[0].caption, "Load Cal");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(S().calStore.AbortCalRequested); // cleared at the start
    // An empty command log shows the sweep check comes before any traffic with the instrument.
    EXPECT_TRUE(vi.CommandLog().empty());
}

TEST_F(StandardsTest, CancelAtThePromptStoresNothing) {
    // A known value at point 3 shows whether the stored load was overwritten.
    S().calStore.Std.StdLoadP1.Re[3] = 0.5;
    // The first prompt is answered Cancel.
    host.msgAnswers = {MsgResult::Cancel};
    Load_CalIns(S());
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    EXPECT_EQ(host.messages[0].text, "Matched Load on Ports 1 & 2");
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::OKCancel);
    // The set-up "YE" and the "Q" exchange happen before the prompt, so both are sent even though
    // the step is cancelled there.
    EXPECT_TRUE(Sent("YE"));
    EXPECT_TRUE(Sent("Q"));
    // The cancelled step never reaches the "A" command that starts the measurement.
    EXPECT_FALSE(Sent("A"));
    EXPECT_EQ(S().calStore.Std.StdLoadP1.Re[3], 0.5);
}

TEST_F(StandardsTest, ReflectionStepsStoreTheirStandards) {
    // Each port is a load with its own reflection and there is no leakage between them, so the
    // short's S21 must read zero.
    const cd g1(0.3, -0.2), g2(-0.4, 0.1), leak(0, 0);
    vi.SetDut(sim::Connect(sim::KitLoad(g1), sim::KitLoad(g2)));
    // Port[1]'s offset of 0.01234 appears first in the prompt as 12.34, scaled by 1000 with two
    // decimals; the other port's, at its default here, appears as 0.00.
    S().calKit.Port[1].ShortOffset = 0.01234f;
    Short_Cal2(S());
    EXPECT_EQ(host.messages[0].text, "Short Circuit on Ports 1 and 2 (12.34 / 0.00mm)");
    const StandardData& d = S().calStore.Std;
    // The plan has 21 points, and every one is checked.
    for (int k = 0; k < 21; ++k) {
        EXPECT_NEAR(std::abs(Get(d.StdShortP1, k) - g1), 0, kWordTolerance) << k;
        EXPECT_NEAR(std::abs(Get(d.StdShortP2, k) - g2), 0, kWordTolerance) << k;
        EXPECT_NEAR(std::abs(Get(d.StdShortS21, k) - leak), 0, kWordTolerance) << k;
    }
    EXPECT_TRUE(Sent("A"));
    EXPECT_FALSE(S().calStore.AbortCalRequested);

    // The one-kit pair with the short on port 1 leaves the port-1 short alone.
    Set(S().calStore.Std.StdShortP1, 4, cd(9, 9));
    host.messages.clear();
    // With false, Match_Cal4 prompts with OK only, stores the port-2 load and leaves the port-1
    // short as it was.
    Match_Cal4(S(), false);
    EXPECT_EQ(host.messages[0].text, "Matched Load on Port 2 / Short on Port 1");
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::OK);
    EXPECT_EQ(Get(d.StdShortP1, 4), cd(9, 9));
    EXPECT_NEAR(std::abs(Get(d.StdLoadP2, 4) - g2), 0, kWordTolerance);
}

TEST_F(StandardsTest, AveragingTakesTheMeanOfTheSweeps) {
    S().sweepPlan.AverageCount = 3;
    // A different load in each sweep: 0.1, 0.2 and 0.6, mean 0.3. The
    // instrument asks for the reflection as it measures each point.
    const double gammas[] = {0.1, 0.2, 0.6};
    // The reflection for each sweep comes from the number of "F" commands sent so far, clamped to
    // 1..3, so sweep n sees gammas[n-1]; the mean is (0.1 + 0.2 + 0.6) / 3 = 0.3.
    vi.SetDut(sim::Connect(sim::OnePortFromFunction(
        [&](double) { return cd(gammas[std::clamp(Count("F"), 1, 3) - 1], 0); })));
    std::vector<std::string> panel9;
    // At every yield, records panel 9's text whenever it is non-empty and differs from the last
    // one kept, so each sweep's progress line is captured once.
    host.onDoEvents = [&] {
        if (!host.panels[9].empty() && (panel9.empty() || panel9.back() != host.panels[9]))
            panel9.push_back(host.panels[9]);
    };
    Load_CalS11(S());
    EXPECT_EQ(Count("F"), 3);
    EXPECT_EQ(S().calibration.CalAverages, 3);
    for (int k = 0; k < 21; ++k)
        EXPECT_NEAR(std::abs(Get(S().calStore.Std.StdLoadP1, k) - 0.3), 0, kWordTolerance) << k;
    // The forward transmission holds the last sweep only.
    EXPECT_EQ(panel9, (std::vector<std::string>{"Averages: 1", "Averages: 2", "Averages: 3"}));
}

TEST_F(StandardsTest, AbortDuringTheSweepsStopsTheInstrumentAndKeepsTheOldStandard) {
    S().sweepPlan.AverageCount = 2;
    vi.SetDut(sim::Connect(sim::KitLoad(0.25)));
    // An earlier measurement of the load: points read before the abort must
    // not be mixed into it.
    for (int k = 0; k < 21; ++k)
        Set(S().calStore.Std.StdLoadP1, k, cd(7, k));
    int points = 0;
    host.onDoEvents = [&] {
        // The yields of the sweep, after those of the set-up's settling.
        if (Sent("F") && ++points == 10) S().calStore.AbortCalRequested = true; // "Abort Cal"
    };
    Load_CalS11S21(S());
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    EXPECT_TRUE(Sent("O"));
    // A single "F" shows that the second of the two sweeps never started.
    EXPECT_EQ(Count("F"), 1);
    for (int k : {0, 5, 8, 15, 20})
        EXPECT_EQ(Get(S().calStore.Std.StdLoadP1, k), cd(7, k)) << k;
    // The aborted step does not set LoadLeakMeasured.
    EXPECT_FALSE(S().calStore.LoadLeakMeasured);
}

// "Abort Cal" while the receivers' set-up settles (500 ms) ends the step at
// once, as a Cancel at its prompt does: no prompt, no sweep, "Q" sent and
// its answer read, the standard as it was. Unstopped, the set-up settles its
// whole 500 ms before the prompt.
TEST_F(StandardsTest, AnAbortWhileTheSetUpSettlesEndsTheStepAtOnce) {
    // Each step is paired with the set-up command it sends before its 500 ms wait: "Ye" for
    // Load_CalS11 and "YE" for the others.
    const struct {
        const char* name;
        const char* setup;
        std::function<void()> step;
    } steps[] = {
        {"Load_CalS11", "Ye", [&] { Load_CalS11(S()); }},
        {"Load_CalIns", "YE", [&] { Load_CalIns(S()); }},
        {"Match_Cal5", "YE", [&] { Match_Cal5(S(), true); }},
        {"ThruCal5", "YE", [&] { ThruCal5(S()); }},
        {"IsoCal2Port", "YE", [&] { IsoCal2Port(S()); }},
    };
    vi.SetDut(sim::Connect(sim::KitLoad(0.25), sim::KitShort()));
    S().calStore.Std.StdLoadP1.Re[3] = 0.5;
    for (const auto& st : steps) {
        SCOPED_TRACE(st.name);
        // The abort is raised at the 1st, 2nd or 30th yield, and each of these still falls inside
        // the settling wait.
        for (const int abortAt : {1, 2, 30}) {
            SCOPED_TRACE(abortAt);
            vi.ClearLogs();
            host.messages.clear();
            // setUp holds the clock time at the first yield after the set-up command was sent; -1
            // means it has not been seen yet.
            std::int64_t setUp = -1;
            int yields = 0;
            host.onDoEvents = [&] {
                if (setUp < 0 && Sent(st.setup)) setUp = clock.NowMs();
                if (++yields == abortAt) S().calStore.AbortCalRequested = true; // "Abort Cal"
            };
            st.step();
            const std::int64_t ended = clock.NowMs();
            EXPECT_TRUE(S().calStore.AbortCalRequested);
            // No prompt is shown once the abort is raised during the wait.
            EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
            EXPECT_TRUE(Sent("Q"));
            EXPECT_FALSE(Sent("A") || Sent("F"));
            ASSERT_GE(setUp, 0);
            // The step ended less than 500 ms after the set-up, so the wait was cut short.
            EXPECT_LT(ended - setUp, 500);
            EXPECT_EQ(S().calStore.Std.StdLoadP1.Re[3], 0.5);
        }
        // Unstopped: the prompt (answered Cancel) comes once the whole wait
        // has passed.
        vi.ClearLogs();
        host.messages.clear();
        std::int64_t setUp = -1;
        host.onDoEvents = [&] {
            if (setUp < 0 && Sent(st.setup)) setUp = clock.NowMs();
        };
        // The prompt is answered Cancel, so the unstopped run ends there without a sweep.
        host.msgAnswers = {MsgResult::Cancel};
        st.step();
        ASSERT_GE(setUp, 0);
        // Without an abort, the whole 500 ms passes before the prompt.
        EXPECT_GT(clock.NowMs() - setUp, 500);
        EXPECT_EQ(host.messages.size(), 1u);
    }
    // Clears the callback, whose captures include locals of the loop.
    host.onDoEvents = {};
}

TEST_F(StandardsTest, APairStepCanBeRetriedAfterAnAbandonedOne) {
    // An abort asked of the previous pair is cleared when the next begins.
    vi.SetDut(sim::Connect(sim::KitLoad(0.25), sim::KitShort()));
    // An abort left over from an earlier pair step.
    S().calStore.AbortCalRequested = true;
    Match_Cal5(S(), true);
    EXPECT_FALSE(S().calStore.AbortCalRequested);
    // Exactly one "A" and no "O" show that the pair was measured through to the end.
    EXPECT_EQ(Count("A"), 1);
    EXPECT_FALSE(Sent("O"));
    for (int k : {0, 1, 20})
        EXPECT_NEAR(std::abs(Get(S().calStore.Std.StdLoadP1, k) - 0.25), 0, kWordTolerance) << k;
}

TEST_F(StandardsTest, OneKitOpenOnOnePort) {
    vi.SetDut(sim::Connect(sim::KitLoad(0.5), sim::KitLoad(-0.5)));
    StandardData& d = S().calStore.Std;
    Set(d.StdOpenP2, 3, cd(7, 7));
    S().sweepPlan.AverageCount = 2;
    // The "x" shows whether a step writes panel 9.
    host.panels[9] = "x";
    // With true, Open_Cal4 measures the port-1 open only; the marked port-2 value stays as it was.
    Open_Cal4(S(), true);
    EXPECT_EQ(host.messages[0].text, "Open Circuit on Port 1  (0.00mm)");
    EXPECT_NEAR(std::abs(Get(d.StdOpenP1, 3) - 0.5), 0, kWordTolerance);
    EXPECT_EQ(Get(d.StdOpenP2, 3), cd(7, 7));
    EXPECT_EQ(host.panels[9], "x"); // the port-1 open writes no panel
    Open_Cal4(S(), false);
    // With false, Open_Cal4 stores port 2's -0.5 and writes the averaging count to panel 9.
    EXPECT_NEAR(std::abs(Get(d.StdOpenP2, 3) + 0.5), 0, kWordTolerance);
    EXPECT_EQ(host.panels[9], "Averages: 2");
}

TEST_F(StandardsTest, AShortRecordIsACommsError) {
    vi.SetDut(sim::Connect(sim::KitLoad(0.25)));
    // The next reply from the instrument is cut to 100 bytes.
    vi.CutNextReply(100); // three points and a bit of the fourth
    Open_CalS11(S());
    EXPECT_TRUE(S().calStore.AbortCalRequested);
    const auto texts = host.MessageTexts();
    // Two messages are expected: the prompt, then the comms error.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Comms error, repeat cal step");
    EXPECT_EQ(host.messages[1].caption, "Open Cal");
    // The step that failed still sends "O" to the instrument.
    EXPECT_TRUE(Sent("O"));
}

TEST_F(StandardsTest, ThruAndIsolationAreRecordedInTheStoreOnly) {
    CalibrationState& cal = S().calibration;
    const CalibrationState calBefore = cal;
    CalibrationStore& st = S().calStore;
    vi.SetDut(sim::Thru());
    ThruCalIns(S());
    EXPECT_TRUE(st.ThruMeasured);
    const StandardData& d = st.Std;
    // For an ideal thru, the transmission is 1 in both directions; point 10 is sampled.
    EXPECT_NEAR(std::abs(Get(d.StdThruS21, 10) - 1.0), 0, kWordTolerance);
    EXPECT_NEAR(std::abs(Get(d.StdThruS12, 10) - 1.0), 0, kWordTolerance);
    ThruCal5(S());
    // The last message ThruCal5 shows carries the caption "Unknown through calibration".
    EXPECT_EQ(host.messages.back().caption, "Unknown through calibration");

    // Enhanced two-port isolation: the short/open leakage is kept as well.
    const cd g1(-1, 0), g2(1, 0);
    vi.SetDut(sim::Connect(sim::KitLoad(g1), sim::KitLoad(g2)));
    // A set Check[3] selects enhanced isolation: the prompt asks for a short and an open, and the
    // short/open leakage arrays equal the isolation arrays bit for bit.
    S().windows.Calibration.Check.at(3) = 1;
    host.messages.clear();
    IsoCal2Port(S());
    EXPECT_EQ(host.messages[0].text, "Short on Port 1, Open on Port 2 ");
    EXPECT_TRUE(st.IsoMeasured && st.IsoEnhanced);
    for (int k = 0; k < 21; ++k) {
        EXPECT_EQ(Get(d.StdShortOpenS21, k), Get(d.StdIsoS21, k));
        EXPECT_EQ(Get(d.StdShortOpenS12, k), Get(d.StdIsoS12, k));
    }
    // Plain, cancelled: nothing of the calibration in force changes, and the
    // earlier enhanced measurement stands.
    S().windows.Calibration.Check.at(3) = 0;
    host.messages.clear();
    host.msgAnswers = {MsgResult::Cancel};
    IsoCal2Port(S());
    // Clearing Check[3] switches the prompt to the plain termination text.
    EXPECT_EQ(host.messages[0].text, "Termination or DUT on Port 1, Termination or DUT on Port 2 ");
    EXPECT_TRUE(st.AbortCalRequested);
    // IsoEnhanced keeps the value of the earlier enhanced run even though the plain run was
    // cancelled.
    EXPECT_TRUE(st.IsoEnhanced);
    EXPECT_EQ(cal.IsolationMethod, calBefore.IsolationMethod);
    EXPECT_EQ(cal.IsolationStepLatest, calBefore.IsolationStepLatest);
    EXPECT_EQ(cal.ThruCalDone, calBefore.ThruCalDone);
}

TEST_F(StandardsTest, AnAbandonedThruIsNotRecorded) {
    vi.SetDut(sim::Thru());
    host.onDoEvents = [&] {
        // The abort is raised at the first yield after "A" is sent, so the thru is abandoned
        // mid-measurement.
        if (Sent("A")) S().calStore.AbortCalRequested = true;
    };
    ThruCal5(S());
    EXPECT_FALSE(S().calStore.ThruMeasured);
    EXPECT_TRUE(Sent("O"));
}

// Every array of a term set, for comparisons bit for bit.
std::vector<const PlanArray<double>*> AllTerms(const ErrorTermSet& e) {
    // Copies the arrays into a vector of pointers so that two term sets can be compared array by
    // array, by position.
    const auto all = TermArrays(e);
    return {all.begin(), all.end()};
}

TEST_F(StandardsTest, NoStepTouchesTheCalibrationInForce) {
    // A calibration in force with a value in every term and flag.
    ErrorTermSet& e = S().errorTerms;
    {
        // Each array is filled with its own value (0.51, 0.52, and so on), so an array copied over
        // another would also show up as a change.
        double v = 0.5;
        for (const PlanArray<double>* a : AllTerms(e))
            std::fill(const_cast<PlanArray<double>*>(a)->begin(),
                      const_cast<PlanArray<double>*>(a)->end(), v += 0.01);
    }
    CalibrationState& cal = S().calibration;
    cal.CalDone = cal.Cal12Term = cal.ThruCalDone = cal.IsolationStepLatest = true;
    cal.IsolationMethod = 1;
    const ErrorTermSet before = e;
    const CalibrationState calBefore = cal;
    // Plain isolation is selected for IsoCal2Port.
    S().windows.Calibration.Check.at(3) = 0;
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"ThruCalS21", [&] { ThruCalS21(S()); }},
        {"ThruCalS11S21", [&] { ThruCalS11S21(S()); }},
        {"ThruCalIns", [&] { ThruCalIns(S()); }},
        {"ThruCal4", [&] { ThruCal4(S()); }},
        {"ThruCal5", [&] { ThruCal5(S()); }},
        {"IsoCalS21", [&] { IsoCalS21(S()); }},
        {"IsoCalS11S21", [&] { IsoCalS11S21(S()); }},
        {"IsoCal2Port", [&] { IsoCal2Port(S()); }},
        {"Load_CalS11S21", [&] { Load_CalS11S21(S()); }},
        {"Load_CalIns", [&] { Load_CalIns(S()); }},
        {"Match_Cal5", [&] { Match_Cal5(S(), true); }},
    };
    vi.SetDut(sim::Thru());
    for (bool abort : {true, false})
        for (const auto& st : steps) {
            int points = 0;
            host.onDoEvents = [&] {
                // The abort comes only in the first pass, at the fifth yield after "F" or "A" was
                // sent.
                if (abort && (Sent("F") || Sent("A")) && ++points == 5)
                    S().calStore.AbortCalRequested = true;
            };
            st.step();
            // In the second pass the flag, left set by the first, must end false, so every step
            // clears it when it starts.
            EXPECT_EQ(S().calStore.AbortCalRequested, abort) << st.name;
            const auto now = AllTerms(e), was = AllTerms(before);
            for (std::size_t a = 0; a < now.size(); ++a)
                ASSERT_TRUE(*now[a] == *was[a]) << st.name << " array " << a << " abort " << abort;
            EXPECT_EQ(cal.IsolationMethod, calBefore.IsolationMethod) << st.name;
            EXPECT_EQ(cal.IsolationStepLatest, calBefore.IsolationStepLatest) << st.name;
            EXPECT_EQ(cal.ThruCalDone, calBefore.ThruCalDone) << st.name;
        }
}

TEST_F(StandardsTest, ASilentInstrumentFailsTheReadyCheck) {
    // The instrument gives no replies.
    vi.InjectSilence();
    IsoCalS11S21(S());
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages[0].text, "No Response");
    EXPECT_EQ(host.messages[0].caption, "Iso Cal");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Critical);
    // The ready check fails before any prompt, so only the error message appears.
    EXPECT_EQ(host.messages.size(), 1u); // no prompt
}

} // namespace
} // namespace vesk::test
