#include "setup/TdrOpts.h"

#include "SetupTestSupport.h"
#include "core/records/AppState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "session/WindowStates.h"

namespace vesk {
namespace {

class TdrOptsTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        TdrOptsLoad(*s);
        s->sweepPlan.NumPoints = 1024;
        s->timeDomain.TdSpan = 100;
    }
    TdrOptsState& W() { return s->windows.TDR_Opts; }
};

TEST_F(TdrOptsTest, LoadShowsItsDesignValuesWithFullAndAuto) {
    EXPECT_EQ(W().Text.at(1), "-5.000");
    EXPECT_EQ(W().Text.at(2), "125.000");
    EXPECT_EQ(W().Text.at(3), "50.00");
    EXPECT_EQ(W().Text.at(4), "5");
    EXPECT_EQ(W().RangeOption, 4);
    EXPECT_EQ(W().TerminationOption, 6);
    EXPECT_EQ(W().WindowOption, 0);
}

TEST_F(TdrOptsTest, TimeAxisEntries) {
    struct Case {
        const char *t1, *t2;
        float span;
        const char* message; // nullptr: applied
        double start, stop;
    };
    const Case cases[] = {
        {"-7.5", "20", 100, nullptr, -5, 20},
        {"0", "150", 100, nullptr, 0, 100},
        {"3", "2", 100, "T2 must greater than T1", -5, 50},
        {"abc", "40", 100, nullptr, 0, 40},
        // A span no plan has set is the transform's own 10 ns.
        {"-5", "30", 0, "Span cannot be >10ns", -5, 50},
        {"-5", "4", 0, nullptr, -5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.t1) + " " + c.t2);
        SetUp();
        s->timeDomain.TdStart = -5;
        s->timeDomain.TdStop = 50;
        s->timeDomain.TdSpan = c.span;
        TdrTimeText_Change(*s, 1, c.t1);
        TdrTimeText_Change(*s, 2, c.t2);
        EXPECT_EQ(W().RangeOption, 5);
        EXPECT_EQ(ApplyTdrOpts(*s), c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(LastMessage(), c.message);
            EXPECT_EQ(host.redrawCount, 0);
        }
        EXPECT_DOUBLE_EQ(s->timeDomain.TdStart, c.start);
        EXPECT_NEAR(s->timeDomain.TdStop, c.stop, 1e-5);
        if (!c.message) {
            EXPECT_NEAR(s->timeDomain.TdStep, (c.stop - c.start) / 1023, 1e-8);
        }
    }
}

TEST_F(TdrOptsTest, FullIsChosenOncePerApply) {
    // A span whose T2 rounds up in its third decimal: "Full" stores the
    // whole range and goes on with the options and the redraw.
    s->timeDomain.TdSpan = 16.6675f;
    W().WindowOption = 2;
    EXPECT_TRUE(ApplyTdrOpts(*s));
    EXPECT_EQ(W().RangeOption, 4);
    EXPECT_EQ(s->timeDomain.TdStart, -5);
    EXPECT_NEAR(s->timeDomain.TdStop, 11.6675, 1e-5);
    EXPECT_EQ(s->timeDomain.TdWindow, "RaisedCos");
    EXPECT_EQ(host.redrawCount, 1);
    EXPECT_TRUE(host.messages.empty());

    // With no span set "Full" gives the default range, not a step of 0.
    s->timeDomain.TdSpan = 0;
    EXPECT_TRUE(ApplyTdrOpts(*s));
    EXPECT_EQ(s->timeDomain.TdStop, 5);
    EXPECT_GT(s->timeDomain.TdStep, 0);

    // A time box written by someone else selects "Enter T1, T2".
    s->timeDomain.TdSpan = 100;
    W().Text.at(2) = "7";
    EXPECT_TRUE(ApplyTdrOpts(*s));
    EXPECT_EQ(W().RangeOption, 5);
    EXPECT_EQ(s->timeDomain.TdStop, 7);
}

TEST_F(TdrOptsTest, WindowAndTermination) {
    struct Case {
        int window;
        const char* order;
        int termination;
        const char* resistance;
        bool applied;
        const char* tdWindow;
        int beta;
        const char* orderShown;
        const char* tdTermination;
        float ohm;
    };
    const Case cases[] = {
        {3, "0", 6, "", true, "KaiserB", 1, "1", "Auto", 0},
        {3, "0.4", 7, "", true, "KaiserB", 1, "1", "Open", 0},
        {3, "word", 8, "", true, "KaiserB", 1, "1", "Short", 0},
        {3, "3.9", 9, "75", true, "KaiserB", 3, "3", "Res", 75},
        {3, "-7", 9, "0", true, "KaiserB", 7, "7", "Res", 0},
        {3, "25", 6, "", true, "KaiserB", 10, "10", "Auto", 0},
        {1, "25", 6, "", true, "Rect", 6, "25", "Auto", 0},
        {0, "2", 6, "", true, "Rect", 6, "2", "Auto", 0}, // no option: kept
        {2, "2", 9, "-50", false, "Rect", 6, "2", "Auto", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + c.resistance);
        SetUp();
        s->timeDomain.TdTermResistance = 0;
        W().WindowOption = c.window;
        W().Text.at(4) = c.order;
        W().TerminationOption = c.termination;
        W().Text.at(3) = c.resistance;
        EXPECT_EQ(ApplyTdrOpts(*s), c.applied);
        EXPECT_EQ(s->timeDomain.TdWindow, c.tdWindow);
        EXPECT_EQ(s->timeDomain.KaiserBeta, c.beta);
        EXPECT_EQ(W().Text.at(4), c.orderShown);
        EXPECT_EQ(s->timeDomain.TdTermination, c.tdTermination);
        EXPECT_EQ(s->timeDomain.TdTermResistance, c.ohm);
    }
}

// Opened, the window shows the settings in force, whoever set them last (a
// file, a plan, an Apply), and an Apply with nothing changed then stores
// them again unchanged, or refuses a range the plan's span cannot show.
TEST_F(TdrOptsTest, OpensShowingTheSettingsInForce) {
    struct Case {
        double start, stop;
        float span;
        const char *window, *termination;
        int range;
        const char *t1, *t2;
        int windowOption, terminationOption;
        const char* refusal; // nullptr: applied
    };
    const Case cases[] = {
        {-1, 6, 200, "Rect", "Auto", 5, "-1", "6", 1, 6, nullptr},
        {-5, 195, 200, "RaisedCos", "Open", 4, "-5.000", "195.000", 2, 7, nullptr},
        // The whole span as a file gives it back, the stop not yet in
        // single precision.
        {-5, 11.6675, 16.6675f, "Rect", "Short", 4, "-5.000", "11.667", 1, 8, nullptr},
        {-5, 50, 200, "KaiserB", "Res", 5, "-5", "50", 3, 9, nullptr},
        {2.5, 40, 200, "Rect", "Auto", 5, "2.5", "40", 1, 6, nullptr},
        // No plan has set the span: the axis is longer than the transform's
        // 10 ns, and Apply says so rather than cut it.
        {-5, 50, 0, "Rect", "Auto", 5, "-5", "50", 1, 6, "Span cannot be >10ns"},
        {-5, 5, 0, "Hann", "Matched", 4, "-5.000", "5.000", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop) + ", " + c.window +
                     ", " + c.termination);
        SetUp();
        TimeDomainSettings& t = s->timeDomain;
        t.TdStart = c.start;
        t.TdStop = c.stop;
        t.TdStep = (c.stop - c.start) / 1023;
        t.TdSpan = c.span;
        t.TdWindow = c.window;
        t.KaiserBeta = 7;
        t.TdTermination = c.termination;
        t.TdTermResistance = 75;
        // What the user left in the window without applying it.
        TdrTimeText_Change(*s, 1, "3");
        W().WindowOption = 2;
        W().TerminationOption = 7;
        W().Text.at(3) = "12";
        W().Text.at(4) = "2";

        ShowTdrOptsInForce(*s);
        EXPECT_EQ(W().RangeOption, c.range);
        EXPECT_EQ(W().Text.at(1), c.t1);
        EXPECT_EQ(W().Text.at(2), c.t2);
        EXPECT_EQ(W().WindowOption, c.windowOption);
        EXPECT_EQ(W().TerminationOption, c.terminationOption);
        if (c.windowOption == 3) {
            EXPECT_EQ(W().Text.at(4), "7");
        }
        if (c.terminationOption == 9) {
            EXPECT_EQ(W().Text.at(3), "75");
        }

        const TimeDomainSettings before = t;
        EXPECT_EQ(ApplyTdrOpts(*s), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(LastMessage(), c.refusal);
        }
        EXPECT_EQ(t.TdStart, before.TdStart);
        EXPECT_FLOAT_EQ(static_cast<float>(t.TdStop), static_cast<float>(before.TdStop));
        EXPECT_NEAR(t.TdStep, before.TdStep, 1e-9);
        EXPECT_EQ(t.TdWindow, before.TdWindow);
        EXPECT_EQ(t.KaiserBeta, before.KaiserBeta);
        EXPECT_EQ(t.TdTermination, before.TdTermination);
        EXPECT_EQ(t.TdTermResistance, before.TdTermResistance);
    }
}

TEST_F(TdrOptsTest, OnlyTheCloseBoxRestartsTimer1) {
    host.SetTimerEnabled(TimerId::Timer1, false);
    CloseTdrOpts(*s, false);
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer1));
    CloseTdrOpts(*s, true);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
    EXPECT_FALSE(s->form1.ButtonHighlighted["SetDomain"]);
}

} // namespace
} // namespace vesk
