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
