/*
 * Checks CalcSynthRegisters, which turns an RF frequency f and an LO frequency g into register
 * words for two synthesisers. Words 1 to 7 serve one synthesiser and words 8 to 14 the other, with
 * a band code, change mask and flags in words 15 and 16. Each call updates tables.synth, the band
 * and register memory that the next point's mask is compared with. Points must therefore be
 * computed in plan order, starting with notFirst 0 after ResetSynthState. The tests work a known
 * point, walk every band and boundary, and decode the words back to frequencies with
 * DecodeSynthHz; they also check the helpers for charge-pump current, VCO sub-band search and
 * calibration entries.
 */
#include "instrument/SynthPlan.h"

#include "instrument/PlanState.h"
#include "instrument/PlanTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

using test::DecodeSynthHz;
using test::SubBandIndex;

class SynthPlanTest : public ::testing::Test {
protected:
    // Each test starts from the support code's VCO tables and a reset synthesiser state.
    SynthPlanTest() {
        tables.vco = test::MakeVCOTables();
        ResetSynthState(tables.synth);
    }
    // notFirst defaults to 1, so a call without it is compared against the previous point; pass 0
    // to start a plan.
    PlanWords Point(double f, double g, int notFirst = 1) {
        PlanWords w{};
        CalcSynthRegisters(tables, f, g, notFirst, w);
        return w;
    }
    // Bits 8 to 11 of word 15: 0x01 band changed, 0x02 charge-pump word, 0x04 R word, 0x08 N word,
    // as the sweep test checks.
    static int Mask(const PlanWords& w) { return (static_cast<int>(w[15]) >> 8) & 0x0F; }
    // Bits 12 to 15 of word 15, kept as a multiple of 16: 16 × (RF band − 1).
    static int BandCode(const PlanWords& w) { return (static_cast<int>(w[15]) >> 8) & 0xF0; }

    SynthesiserTables tables;
};

TEST_F(SynthPlanTest, WorkedPointAtOneGigahertz) {
    // At 1 GHz the RF lands in band 4, giving band code 0x30; words 8 to 12 repeat words 1 to 5
    // while words 7 and 14 differ.
    PlanWords w = Point(1e9, 1e9 + kPlanIfOffsetHz, 0);
    EXPECT_EQ(w[1], 1296);
    EXPECT_EQ(w[2], 7448);
    EXPECT_EQ(w[3], 1231374920); // 0x49654A48
    EXPECT_EQ(w[4], 563240);
    EXPECT_EQ(w[5], 4263976);
    EXPECT_EQ(w[7], 3445948448.0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(w[i + 7], w[i]) << "LO word " << i + 7;
    EXPECT_EQ(w[14], 3617148448.0);
    EXPECT_EQ(w[15], 0x3F00); // band code 0x30 with the whole change mask
    EXPECT_EQ(w[16], 0);

    // At 1 MHz (band 11) the VCO mixes: 8 x (reference - f).
    w = Point(1e6, 1e6 + kPlanIfOffsetHz, 0);
    EXPECT_EQ(tables.synth.RfBand, 11);
    EXPECT_EQ(w[2], 39 * 256 + 24);
    EXPECT_EQ(w[7], 14777216.0 * 256 + 32);
    EXPECT_EQ(w[3], 1201552456);
}

// One boundary point: f and g in hertz and the band each synthesiser must land in.
struct BandCase {
    double f, g; // Hz
    int rfBand, loBand;
};

// Every band of both synthesisers, and the boundaries where a frequency falls
// to the lower band (the LO's band-2 and band-8 edges one IF above the RF's).
const BandCase kBandCases[] = {
    {6e9, 6e9 + kPlanIfOffsetHz, 1, 1},
    {4.24e9, 4.24e9 + kPlanIfOffsetHz, 1, 1},
    {4.2399e9, 4.2399e9 + kPlanIfOffsetHz, 2, 1},
    {3.5e9, 3.5e9 + kPlanIfOffsetHz, 2, 2},
    {3e9 + 1, 3e9 + 1 + kPlanIfOffsetHz, 2, 2},
    {3e9, 3e9 + kPlanIfOffsetHz, 3, 3},
    {2e9, 2e9 + kPlanIfOffsetHz, 3, 3},
    {1.5e9, 1.5e9 + kPlanIfOffsetHz, 4, 3},
    {1e9, 1e9 + kPlanIfOffsetHz, 4, 4},
    {500e6, 500e6 + kPlanIfOffsetHz, 5, 5},
    {300e6, 300e6 + kPlanIfOffsetHz, 6, 6},
    {150e6, 150e6 + kPlanIfOffsetHz, 7, 7},
    {60e6, 60e6 + kPlanIfOffsetHz, 8, 8},
    {47e6, 47e6 + kPlanIfOffsetHz, 8, 8},
    {46.875e6, 48.2125e6, 9, 9},
    {46.8e6, 46.8e6 + kPlanIfOffsetHz, 9, 9},
    {20e6, 20e6 + kPlanIfOffsetHz, 9, 9},
    {2e6, 2e6 + kPlanIfOffsetHz, 10, 9},
    {1.000001e6, 1.000001e6 + kPlanIfOffsetHz, 10, 10},
    {1e6, 1e6 + kPlanIfOffsetHz, 11, 10},
    {700e3, 800e3, 11, 11},
    {300e3, 300e3 + kPlanIfOffsetHz, 11, 10},
};

// Words 1/8 and 4/11 take one value in the upper bands and another below, words 5/12 follow
// per-band tables that differ only in bands 6 and 9 to 11, and both decoded frequencies must match
// to a millihertz.
TEST_F(SynthPlanTest, BandTablesOfBothSynthesisers) {
    constexpr double kRfOutput[] = {0,      14716968, 14716968, 10522664, 4263976, 2232360,
                                    266280, 528424,   1052712,  266280,   266280,  266280};
    constexpr double kLoOutput[] = {0,       14716968, 14716968, 10522664, 4263976, 2232360,
                                    2363432, 528424,   1052712,  2363432,  2363432, 2363432};
    for (const BandCase& c : kBandCases) {
        SCOPED_TRACE(testing::Message() << "f = " << c.f << " Hz, g = " << c.g << " Hz");
        PlanWords w = Point(c.f, c.g, 0);
        ASSERT_EQ(tables.synth.RfBand, c.rfBand);
        ASSERT_EQ(tables.synth.LoBand, c.loBand);
        EXPECT_EQ(BandCode(w), 16 * (c.rfBand - 1));
        EXPECT_EQ(w[1], (c.rfBand <= 3 ? 8 : 5) * 256 + 16);
        EXPECT_EQ(w[8], (c.loBand <= 3 ? 8 : 5) * 256 + 16);
        EXPECT_EQ(w[4], c.rfBand <= 2 ? 6184 : 563240);
        EXPECT_EQ(w[11], c.loBand <= 2 ? 6184 : 563240);
        EXPECT_EQ(w[5], kRfOutput[c.rfBand]);
        EXPECT_EQ(w[12], kLoOutput[c.loBand]);
        // The words lock both loops exactly where they should be.
        EXPECT_NEAR(DecodeSynthHz(w, 1, c.rfBand), c.f, 1e-3);
        EXPECT_NEAR(DecodeSynthHz(w, 8, c.loBand), ShiftedLoFrequency(c.f, c.g), 1e-3);
    }
}

TEST_F(SynthPlanTest, SubBandComesFromTheTableOfTheSynthesiserAndDivider) {
    // Only the searched table holds real entries; a search of an all-zero
    // table ends on index 64.
    struct Case {
        double f;
        bool r5;
    };
    // At 2 GHz the search must use the RF8 and LO8 tables, at 1 GHz the RF5 and LO5 tables.
    for (const Case c : {Case{2e9, false}, Case{1e9, true}}) {
        for (int which = 0; which < 4; ++which) {
            tables.vco = VCOCalTables{};
            const VCOCalTables full = test::MakeVCOTables();
            if (which == 0) tables.vco.VCOCalRF8 = full.VCOCalRF8;
            if (which == 1) tables.vco.VCOCalRF5 = full.VCOCalRF5;
            if (which == 2) tables.vco.VCOCalLO8 = full.VCOCalLO8;
            if (which == 3) tables.vco.VCOCalLO5 = full.VCOCalLO5;
            PlanWords w = Point(c.f, c.f + kPlanIfOffsetHz, 0);
            const bool rfSearched = which == (c.r5 ? 1 : 0);
            const bool loSearched = which == (c.r5 ? 3 : 2);
            EXPECT_EQ(SubBandIndex((w[6] - 40) / 256) != 64, rfSearched) << which;
            EXPECT_EQ(SubBandIndex((w[13] - 40) / 256) != 64, loSearched) << which;
        }
    }
}

TEST_F(SynthPlanTest, ChangeMaskAndFlagsFollowThePreviousPoint) {
    // First point: the whole mask, whatever the cache says.
    PlanWords w = Point(1e9, 1e9 + kPlanIfOffsetHz, 0);
    EXPECT_EQ(Mask(w), 0x0F);
    // The same point again changes nothing.
    w = Point(1e9, 1e9 + kPlanIfOffsetHz);
    EXPECT_EQ(Mask(w), 0);
    // With an empty mask, word 15 holds only the band code 0x30.
    EXPECT_EQ(w[15], 0x3000);
    // Only the LO's N moves (80 MHz more VCO is more than one 67 MHz step).
    w = Point(1e9, 1e9 + kPlanIfOffsetHz + 40e6);
    EXPECT_EQ(Mask(w), 0x08);
    // A first point is a first point even when nothing differs.
    w = Point(1e9, 1e9 + kPlanIfOffsetHz + 40e6, 0);
    EXPECT_EQ(Mask(w), 0x0F);

    // Entering RF band 2 from band 3 asks for extra settling; staying does not.
    Point(3e9, 3e9 + kPlanIfOffsetHz);
    w = Point(3e9 + 1, 3e9 + 1 + kPlanIfOffsetHz);
    EXPECT_EQ(w[16], 4);
    EXPECT_EQ(BandCode(w), 0x10);
    EXPECT_EQ(Mask(w) & 0x01, 0x01);
    w = Point(3.2e9, 3.2e9 + kPlanIfOffsetHz);
    EXPECT_EQ(w[16], 0);
    // A plan that starts in band 2 flags its first point too.
    ResetSynthState(tables.synth);
    w = Point(3.5e9, 3.5e9 + kPlanIfOffsetHz, 0);
    EXPECT_EQ(w[16], 4);

    // Low-frequency flags: below 2.7 MHz, and at or below 900 kHz.
    EXPECT_EQ(Point(2.7e6, 2.7e6 + kPlanIfOffsetHz)[16], 0);
    EXPECT_EQ(Point(2.699e6, 2.699e6 + kPlanIfOffsetHz)[16], 1);
    EXPECT_EQ(Point(900.001e3, 900.001e3 + kPlanIfOffsetHz)[16], 1);
    EXPECT_EQ(Point(900e3, 900e3 + kPlanIfOffsetHz)[16], 3);
}

TEST_F(SynthPlanTest, SweepAcrossEveryBandKeepsMasksAndWordsTrue) {
    // A plan of 10,001 points from 300 kHz to 6 GHz, checked point by point
    // against the bands, dividers and registers of its neighbour.
    const int points = 10001;
    const double start = 300e3, step = (6e9 - 300e3) / (points - 1);
    ResetSynthState(tables.synth);
    PlanWords prev{};
    SynthState before = tables.synth;
    int bandChanges = 0;
    for (int k = 0; k < points; ++k) {
        const double f = start + k * step;
        const double g = f + kPlanIfOffsetHz;
        PlanWords w = Point(f, g, k == 0 ? 0 : 1);
        const SynthState& s = tables.synth;
        SCOPED_TRACE(testing::Message() << "point " << k << ", f = " << f);
        const int mask = Mask(w);
        if (k == 0) {
            ASSERT_EQ(mask, 0x0F);
        } else {
            // Each mask bit must be set exactly when its word pair differs from the previous
            // point's, and the band bit when either band changes.
            const bool band = s.RfBand != before.RfBand || s.LoBand != before.LoBand;
            const bool r = w[1] != prev[1] || w[8] != prev[8];
            const bool n = w[2] != prev[2] || w[9] != prev[9];
            const bool cp = w[3] != prev[3] || w[10] != prev[10];
            ASSERT_EQ((mask & 0x01) != 0, band);
            ASSERT_EQ((mask & 0x04) != 0, r);
            ASSERT_EQ((mask & 0x08) != 0, n);
            ASSERT_EQ((mask & 0x02) != 0, cp);
            bandChanges += band;
        }
        const int flags = static_cast<int>(w[16]);
        ASSERT_EQ((flags & 1) != 0, f < 2.7e6);
        ASSERT_EQ((flags & 2) != 0, f <= 900e3);
        ASSERT_EQ((flags & 4) != 0, s.RfBand == 2 && before.RfBand != 2);
        ASSERT_NEAR(DecodeSynthHz(w, 1, s.RfBand), f, 1e-3);
        ASSERT_NEAR(DecodeSynthHz(w, 8, s.LoBand), ShiftedLoFrequency(f, g), 1e-3);
        prev = w;
        before = s;
    }
    // At least ten band changes show the sweep really crossed the bands.
    EXPECT_GE(bandChanges, 10);
}

// The shift is how far ShiftedLoFrequency moves the LO from f plus the IF, up to 20 kHz either way
// near the listed frequencies and zero elsewhere; the LO words must lock at the shifted frequency.
TEST_F(SynthPlanTest, LoSidestepsTheLowFrequencySpurs) {
    struct Case {
        double f, shift; // Hz: LO minus its nominal f + IF
    };
    const Case cases[] = {
        {900e3, -11700}, // 8.3 kHz above 891.7 kHz
        {891.7e3, -20000}, {1337500, -20000}, {1317500, 0},     {1317501, 1},
        {1190e3, -20000},  {535e3, -20000},   {530e3, 15000},   {554999, -1},
        {555e3, 0},        {515001, 1},       {2675e3, -20000}, {2690e3, -5000},
        {2660e3, 5000},    {2694999, -1},     {2.7e6, 0},       {1e6, 0},
    };
    for (const Case& c : cases) {
        const double g = c.f + kPlanIfOffsetHz;
        EXPECT_DOUBLE_EQ(ShiftedLoFrequency(c.f, g) - g, c.shift) << c.f;
        PlanWords w = Point(c.f, g, 0);
        EXPECT_NEAR(DecodeSynthHz(w, 8, tables.synth.LoBand), g + c.shift, 1e-3) << c.f;
    }
}

// Moving 0.3 Hz off the grid adds 0.15 × 256 to word 7, so the word keeps a fraction instead of
// being rounded.
TEST_F(SynthPlanTest, OffGridFrequencyLeavesAFractionInTheWord) {
    PlanWords w = Point(1e9 + 0.3, 1e9 + 0.3 + kPlanIfOffsetHz, 0);
    EXPECT_NE(std::floor(w[7]), w[7]);
    EXPECT_NEAR(w[7], 3445948448.0 + 0.15 * 256, 1e-3);
}

// w is filled with 7 so any write before the throw shows; each rejected pair must leave words 1 to
// 16 and the stored previous band and charge pump as they were.
TEST_F(SynthPlanTest, RefusesFrequenciesWithoutABand) {
    PlanWords w{};
    w.fill(7);
    Point(1e9, 1e9 + kPlanIfOffsetHz, 0);
    const SynthState before = tables.synth;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] = {
        {299999.9, 299999.9 + kPlanIfOffsetHz}, // RF below 300 kHz
        {1e9, 299e3},                           // LO below 300 kHz
        {0, kPlanIfOffsetHz},
        {-1e6, 1e6},
        {nan, 1e9},
        {20e9, 20e9},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(CalcSynthRegisters(tables, c[0], c[1], 1, w), SynthRangeError) << c[0];
        for (int i = 1; i <= 16; ++i)
            ASSERT_EQ(w[i], 7);
        EXPECT_EQ(tables.synth.RfBandPrev, before.RfBandPrev);
        EXPECT_EQ(tables.synth.RfChargePumpPrev, before.RfChargePumpPrev);
    }
    EXPECT_THROW(RfBandFor(299999), SynthRangeError);
    // 300 kHz itself is the lower edge of band 11.
    EXPECT_EQ(RfBandFor(300e3).band, 11);
}

// 1.2 up to 1.5 GHz, 2.0 from 3 GHz upward, and a value in between such as 1.7715 at 2.5 GHz;
// ChargePumpWord turns a current into the register word seen in the worked point.
TEST(ChargePump, CurrentAndWord) {
    EXPECT_FLOAT_EQ(ChargePumpCurrent(1e9), 1.2f);
    EXPECT_FLOAT_EQ(ChargePumpCurrent(1.5e9), 1.2f);
    EXPECT_FLOAT_EQ(ChargePumpCurrent(2.5e9), 1.7715f);
    EXPECT_FLOAT_EQ(ChargePumpCurrent(3e9), 2.0f);
    EXPECT_FLOAT_EQ(ChargePumpCurrent(12e9), 2.0f);
    EXPECT_EQ(ChargePumpWord(ChargePumpCurrent(2e9)), 1231374920);
    EXPECT_EQ(ChargePumpWord(1.2f), 1201552456);
}

// An all-zero table returns 32768 for RF and LO alike; on real tables every result, including for
// the name "xx", must be an even index from 2 to 126.
TEST(SelectVCOBand, ProbesOnlyEvenInnerIndicesAndFindsExactEntries) {
    VCOCalTables zeros;
    EXPECT_EQ(SelectVCOBand(zeros, 2.5e9, false, "RF"), 32768);
    EXPECT_EQ(SelectVCOBand(zeros, 2.5e9, true, "LO"), 32768);

    const VCOCalTables t = test::MakeVCOTables();
    for (double v = 1e9; v <= 4e9; v += 7.3e6) {
        for (const char* synth : {"RF", "LO", "xx"}) {
            const int i = SubBandIndex(SelectVCOBand(t, v, v > 2e9, synth));
            ASSERT_EQ(i % 2, 0) << v;
            ASSERT_GE(i, 2);
            ASSERT_LE(i, 126);
        }
    }
    // Entries on the search path are found exactly: 64, 2 (all the way up),
    // 126 (all the way down) and 10 (64, 32, 16, 8, 12, 10).
    for (int i : {64, 2, 126, 10}) {
        EXPECT_EQ(SubBandIndex(SelectVCOBand(t, t.VCOCalRF5[i], true, "RF")), i);
        EXPECT_EQ(SubBandIndex(SelectVCOBand(t, t.VCOCalLO8[i], false, "LO")), i);
    }
    // RF8 results are checked as whole words, 10 × 256 for index 10 and 3 × 16384 + 30 × 256 for
    // index 126, not through SubBandIndex.
    EXPECT_EQ(SelectVCOBand(t, t.VCOCalRF8[10], false, "RF"), 10 * 256);
    EXPECT_EQ(SelectVCOBand(t, t.VCOCalRF8[126], false, "RF"), 3 * 16384 + 30 * 256);
}

// The top nibble is ignored, bit 3 of the first byte is the sign and the other 19 bits the
// magnitude, moved around 12800 before scaling by pfd / 256, so zero gives 50 × pfd; {0x08, 0x00,
// 0x01} gives 12799 and {0xFF, 0x00, 0x10} gives 12800 − 0x70010.
TEST(DecodeVCOEntry, SignMagnitudeAroundFifty) {
    const double pfd = 41943040;
    EXPECT_DOUBLE_EQ(DecodeVCOEntry(test::Bytes({0x00, 0x00, 0x00}), pfd), 12800 * pfd / 256);
    EXPECT_DOUBLE_EQ(DecodeVCOEntry(test::Bytes({0x08, 0x00, 0x01}), pfd), 12799 * pfd / 256);
    EXPECT_DOUBLE_EQ(DecodeVCOEntry(test::Bytes({0xF0, 0x00, 0x00}), pfd), 12800 * pfd / 256);
    EXPECT_DOUBLE_EQ(DecodeVCOEntry(test::Bytes({0x07, 0x12, 0x34}), pfd),
                     (12800 + 0x71234) * pfd / 256);
    EXPECT_DOUBLE_EQ(DecodeVCOEntry(test::Bytes({0xFF, 0x00, 0x10}), kVCOCalLO5Pfd),
                     (12800 - (0x70000 + 0x10)) * kVCOCalLO5Pfd / 256);
    // A short entry never reads past what arrived.
    EXPECT_DOUBLE_EQ(DecodeVCOEntry(test::Bytes({0x00, 0x01}), pfd), 13056 * pfd / 256);
    EXPECT_DOUBLE_EQ(DecodeVCOEntry("", pfd), 12800 * pfd / 256);
}

} // namespace
} // namespace vesk
