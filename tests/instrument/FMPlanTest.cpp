#include "instrument/FMPlan.h"

#include "instrument/PlanState.h"
#include "instrument/SynthPlan.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// A state whose previous bands make no band rise for points in these bands.
SynthState Steady(std::int16_t rfBand, std::int16_t loBand) {
    SynthState s;
    s.RfBand = rfBand;
    s.LoBand = loBand;
    return s;
}

TEST(CalcFMRegisters, RfWordFollowsThePointInTheCentresBand) {
    SynthState s = Steady(2, 2);
    FMPointRecord r{};
    r[6] = 77; // level bytes are the caller's
    CalcFMRegisters(s, 2e9, 1.99e9, 1.99e9 + kPlanIfOffsetHz, 0, r);
    // 1.99 GHz x 0.1 = 199000000 = 0x0BDC7FC0
    EXPECT_EQ(r[1], 11);
    EXPECT_EQ(r[2], 220);
    EXPECT_EQ(r[3], 127);
    EXPECT_EQ(r[4], 192);
    EXPECT_EQ(r[5], 32);
    EXPECT_EQ(r[6], 77);
    // LO 1.9913375 GHz in the 1-2 GHz band: x 0.2 = 398267500 = 0x17BD146C.
    EXPECT_EQ(r[8], 0x17);
    EXPECT_EQ(r[9], 0xBD);
    EXPECT_EQ(r[10], 0x14);
    EXPECT_EQ(r[11], 0x6C);
    EXPECT_EQ(r[12], 48);
    EXPECT_EQ(s.RfBandPrev, 2);
    EXPECT_EQ(s.RfBand, 2);
}

TEST(CalcFMRegisters, BandTables) {
    struct Case {
        double hz;
        int code, band;
    };
    // RF rows by the centre frequency.
    for (const Case c :
         {Case{6e9, 0, 2}, Case{5.6e9, 0, 2}, Case{5.59e9, 16, 2}, Case{4e9, 16, 2},
          Case{3.9e9, 32, 2}, Case{1.5e9, 48, 2}, Case{999e6, 64, 2}, Case{250e6, 80, 2},
          Case{125e6, 96, 2}, Case{124.9e6, 128, 1}, Case{3e6, 128, 1}, Case{2.99e6, 160, 1},
          Case{1e6, 160, 1}, Case{999e3, 176, 1}, Case{300e3, 176, 1}}) {
        SynthState s = Steady(2, 2);
        FMPointRecord r{};
        CalcFMRegisters(s, c.hz, c.hz, 50e6, 0, r);
        EXPECT_EQ(r[5] & 0xF0, c.code) << c.hz;
        EXPECT_EQ(s.RfBand, c.band) << c.hz;
    }
    // LO rows by the LO frequency (RF point well away from 4.1 MHz).
    for (const Case c :
         {Case{5.6e9, 0, 2}, Case{1e9, 48, 2}, Case{125e6, 96, 2}, Case{62.5e6, 112, 2},
          Case{62.49e6, 128, 1}, Case{4.15e6, 128, 1}, Case{4.1e6, 144, 1}, Case{4.05e6, 144, 1},
          Case{4.04e6, 160, 0}, Case{1e6, 160, 0}, Case{999e3, 176, 0}, Case{300e3, 176, 0}}) {
        SynthState s = Steady(2, 2);
        FMPointRecord r{};
        CalcFMRegisters(s, 50e6, 50e6, c.hz, 0, r);
        EXPECT_EQ(r[12] & 0xF0, c.code) << c.hz;
        EXPECT_EQ(s.LoBand, c.band) << c.hz;
    }
}

TEST(CalcFMRegisters, LowBandAndSpurFlags) {
    // RF band 1 with LO band 2: 0x01 into the RF code, 0x02 into the LO code.
    SynthState s = Steady(1, 2);
    FMPointRecord r{};
    CalcFMRegisters(s, 100e6, 100e6, 101.3375e6, 0, r);
    EXPECT_EQ(r[5], 128 | 0x01);
    EXPECT_EQ(r[12], 112 | 0x02);
    EXPECT_EQ(s.RfBand, 1);
    EXPECT_EQ(s.LoBand, 2);

    // At 4.1 MHz the LO takes code 144 whatever its frequency, with flag 4.
    s = Steady(1, 1);
    CalcFMRegisters(s, 4.1e6, 4.1e6, 5.4375e6, 0, r);
    EXPECT_EQ(r[5], 128 | 4 | 0x01);
    EXPECT_EQ(r[12], 144 | 0x01);
    EXPECT_EQ(s.LoBand, 1);

    // The spur windows are open at both ends.
    struct Case {
        double u;
        bool flag;
    };
    for (const Case c :
         {Case{2e6, false}, Case{2.05e6, true}, Case{2.1e6, false}, Case{3.9e6, false},
          Case{3.95e6, true}, Case{4.29e6, true}, Case{4.3e6, false}, Case{8e6, false},
          Case{8.2e6, true}, Case{8.4e6, false}}) {
        s = Steady(1, 1);
        CalcFMRegisters(s, 10e6, c.u, 20e6, 0, r);
        EXPECT_EQ((r[5] & 0x0C) == 4, c.flag) << c.u;
    }
}

TEST(CalcFMRegisters, BandRiseAgainstThePreviousPoint) {
    SynthState s = Steady(1, 1);
    FMPointRecord r{};
    CalcFMRegisters(s, 200e6, 200e6, 201e6, 0, r); // both bands rise to 2
    EXPECT_EQ(r[5], 96 | 12);
    CalcFMRegisters(s, 200e6, 200e6, 201e6, 0, r); // steady
    EXPECT_EQ(r[5], 96);
    CalcFMRegisters(s, 10e6, 10e6, 11e6, 0, r); // falling: no flag
    EXPECT_EQ(r[5], 128 | 0x01);
    CalcFMRegisters(s, 10e6, 10e6, 201e6, 0, r); // only the LO rises
    EXPECT_EQ(r[5], 128 | 12 | 0x01);
}

TEST(CalcFMRegisters, RefusesFrequenciesWithoutABand) {
    SynthState s = Steady(2, 1);
    FMPointRecord r{};
    r.fill(9);
    EXPECT_THROW(CalcFMRegisters(s, 299e3, 299e3, 2e6, 0, r), SynthRangeError);
    EXPECT_THROW(CalcFMRegisters(s, 10e6, 10e6, 299e3, 0, r), SynthRangeError);
    // A point word that would not fit in 31 bits (x10 in the low bands).
    EXPECT_THROW(CalcFMRegisters(s, 10e6, 300e6, 20e6, 0, r), SynthRangeError);
    EXPECT_THROW(CalcFMRegisters(s, 10e6, -1, 20e6, 0, r), SynthRangeError);
    for (int i = 1; i <= 14; ++i)
        EXPECT_EQ(r[i], 9);
    EXPECT_EQ(s.RfBand, 2);
    EXPECT_EQ(s.LoBand, 1);
    EXPECT_EQ(s.RfBandPrev, -1);
}

TEST(FMSpurAvoid, MovesTheLoSevenKilohertzAwayFromTheFirstSpurInReach) {
    struct Case {
        double point, window, shift;
    };
    for (const Case c :
         {Case{1027200, kFMSpurWindowHz, -7000}, Case{1027201, kFMSpurWindowHz, 0},
          Case{1025200, kFMSpurWindowHz, 7000}, Case{1023200, kFMSpurWindowHz, 7000},
          Case{62303000, kFMSpurWindowHz, 7000}, Case{30325000, kFMSpurWindowHz, -7000},
          Case{1028200, kFMSpurWindowServerHz, -7000}, Case{1028201, kFMSpurWindowServerHz, 0},
          Case{50e6, kFMSpurWindowHz, 0}}) {
        double lo = 2e6;
        FMSpurAvoid(c.point, lo, c.window);
        EXPECT_EQ(lo - 2e6, c.shift) << c.point;
    }
    double lo = 5e6;
    FMSpurAvoid(1366800, lo); // the desktop window by default
    EXPECT_EQ(lo, 5e6 + 7000);
}

} // namespace
} // namespace vesk
