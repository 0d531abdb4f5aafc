/*
 * Tests for the memory window. StoreData copies each selected channel's corrected S-parameter for
 * the plan's points into memory data and redraws once. The math option clicks set the memory math
 * and redraw, erase resets the display mode and the valid flags, and close clears the window's
 * button highlight. The fixture gives channel c the parameter S11, S21, S12 or S22 and fills its
 * corrected arrays with 0.1·c real and −0.1·c imaginary, so a stored value shows which parameter a
 * channel took.
 */
#include "setup/MemoryPara.h"

#include "SetupTestSupport.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/TraceState.h"
#include "session/WindowStates.h"
#include "setup/SetupState.h"

namespace vesk {
namespace {

class MemoryParaTest : public test::SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        MemoryParaLoad(*s);
        // Index 0 is empty, so kParams[c] is channel c's parameter.
        static const char* const kParams[] = {"", "S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Parameter = kParams[c];
        for (int i = 0; i < 101; ++i) {
            s->measured.CorrS11Re[i] = 0.1, s->measured.CorrS11Im[i] = -0.1;
            s->measured.CorrS21Re[i] = 0.2, s->measured.CorrS21Im[i] = -0.2;
            s->measured.CorrS12Re[i] = 0.3, s->measured.CorrS12Im[i] = -0.3;
            s->measured.CorrS22Re[i] = 0.4, s->measured.CorrS22Im[i] = -0.4;
        }
    }
    MemoryParaState& W() { return s->windows.MemoryPara; }
};

TEST_F(MemoryParaTest, StoreDataKeepsEachChannelsOwnParameter) {
    s->traces.MemoryData(2, 102, 1) = 9; // beyond the plan: kept
    // Channel option 5 stores all four channels, and math option 3 selects Divide.
    W().ChannelOption = 5;
    W().MathOption = 3;
    ASSERT_TRUE(StoreData(*s));
    const double re[] = {0, 0.1, 0.2, 0.3, 0.4};
    for (int c = 1; c <= 4; ++c) {
        EXPECT_TRUE(s->display.Channel[c].MemValid);
        EXPECT_EQ(s->display.Channel[c].MemParam, s->display.Channel[c].Parameter);
        EXPECT_EQ(s->traces.MemoryData(c, 1, 1), re[c]);
        EXPECT_EQ(s->traces.MemoryData(c, 101, 2), -re[c]);
    }
    EXPECT_EQ(s->traces.MemoryData(2, 102, 1), 9);
    EXPECT_TRUE(s->traces.MemoryStored);
    EXPECT_EQ(s->display.MemoryMath, "Divide");
    EXPECT_EQ(s->display.DisplayMode, "Data");
    EXPECT_EQ(host.redrawCount, 1);
}

// Right after the fixture's load no channel option is chosen, so the store is refused.
TEST_F(MemoryParaTest, StoreWithoutAChannelIsRefused) {
    EXPECT_FALSE(StoreData(*s));
    EXPECT_EQ(LastMessage(), "No Channel Selected.");
    EXPECT_FALSE(s->traces.MemoryStored);
    EXPECT_EQ(host.redrawCount, 0);
}

// The redraw count of 2 is one from the store and one from the math click.
TEST_F(MemoryParaTest, MathRedrawsAndEraseKeepsTheValues) {
    W().ChannelOption = 2;
    StoreData(*s);
    s->display.DisplayMode = "Memory+";
    MemoryMath_Click(*s, 1);
    EXPECT_EQ(s->display.MemoryMath, "Plus");
    EXPECT_EQ(host.redrawCount, 2);

    // Erasing clears the valid flags and the stored flag but keeps the memory parameter and the
    // values.
    SelectHold(*s, 1);
    EraseAllMemory(*s);
    EXPECT_FALSE(s->display.Channel[2].MemValid);
    EXPECT_FALSE(s->traces.MemoryStored);
    EXPECT_EQ(s->display.DisplayMode, "Data");
    EXPECT_TRUE(s->display.Holdoff);
    EXPECT_FALSE(s->display.Holdmax);
    EXPECT_EQ(s->display.Channel[2].MemParam, "S21");
    EXPECT_EQ(s->traces.MemoryData(2, 1, 1), 0.2);

    s->form1.ButtonHighlighted["SetMemory"] = true;
    // Timer1 is off before the close, and the close leaves it off.
    host.SetTimerEnabled(TimerId::Timer1, false);
    CloseMemoryPara(*s);
    EXPECT_FALSE(s->form1.ButtonHighlighted["SetMemory"]);
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer1));
}

} // namespace
} // namespace vesk
