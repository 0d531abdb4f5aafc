// The virtual instrument's plan memory: the frequencies it realises from
// uploaded register words, the segment table, the level bytes and single
// points.

#include "sim/PlanDecoder.h"
#include "sim/SimTestKit.h"

#include <gmock/gmock.h>

namespace vesk::sim::test {
namespace {

using ::testing::IsEmpty;

struct BandCase {
    const char* name;
    double start, stop;
};

// Every RF band, its edges and the LO's own thresholds, with steps that are
// no multiple of the synthesisers' resolution.
const BandCase kBands[] = {
    {"band11", 300e3, 1e6},          {"band10", 1.000001e6, 3e6},     {"band9", 3.0001e6, 46.875e6},
    {"band8", 46.875001e6, 93.75e6}, {"band7", 93.750013e6, 187.5e6}, {"band6", 187.5e6 + 7, 375e6},
    {"band5", 375.000003e6, 750e6},  {"band4", 750.0000011e6, 1.5e9}, {"band3", 1.5e9 + 1, 3e9},
    {"band2", 3e9 + 3, 4.24e9 - 1},  {"band1", 4.24e9, 6.02e9},       {"whole", 300e3, 6e9},
};

TEST(SimPlan, FrequenciesRecoveredFromUploadedWordsInEveryBand) {
    for (const auto& c : kBands) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.ConfigureSynths();
        const auto f = Linear(c.start, c.stop, 41);
        b.UploadPlan(f);
        const auto points = b.vi.PlanPoints();
        ASSERT_EQ(points.size(), f.size());
        for (std::size_t k = 0; k < f.size(); ++k) {
            const auto& p = points[k].point;
            SCOPED_TRACE(k);
            EXPECT_NEAR(p.rfHz, f[k], 1.0);
            EXPECT_THAT(p.faults, IsEmpty());
            EXPECT_TRUE(p.rfLocked);
            EXPECT_TRUE(p.loLocked);
            EXPECT_TRUE(p.ifValid);
            EXPECT_FALSE(p.ifInverted);
            EXPECT_EQ(p.rawSamples, f[k] <= 900e3);
        }
        EXPECT_THAT(b.vi.Anomalies(), IsEmpty());
    }
}

TEST(SimPlan, LoShiftsNearSpurFrequenciesStayWithinTheIf) {
    Bench b;
    b.ConfigureSynths();
    const std::vector<double> f = {535000,  880000,  891700,  900000, 1190000,
                                   1337500, 1317500, 2675000, 2690000};
    b.UploadPlan(f);
    const auto points = b.vi.PlanPoints();
    for (std::size_t k = 0; k < f.size(); ++k) {
        EXPECT_NEAR(points[k].point.rfHz, f[k], 1.0);
        EXPECT_TRUE(points[k].point.ifValid) << f[k];
        EXPECT_LE(std::abs(points[k].point.ifHz - 1337500), 20000.5) << f[k];
    }
    // 900 kHz: the LO sits 11.7 kHz low.
    EXPECT_NEAR(points[3].point.ifHz, 1337500 - 11700, 1.0);
    EXPECT_NEAR(points[5].point.ifHz, 1337500 - 20000, 1.0);
    EXPECT_NEAR(points[6].point.ifHz, 1337500, 1.0);
}

// A fault in the words must show as a wrong frequency or a named fault.
TEST(SimPlan, FaultyWordsShowAsWrongFrequencies) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan(Linear(1.0e9, 1.2e9, 11));
    const auto good = b.vi.PlanFrequencies();

    // Clear the N flag of a point whose N changes: the synthesiser keeps the
    // previous N and the point lands a whole comparison frequency off.
    int victim = -1;
    for (int k = 1; k < 11 && victim < 0; ++k) {
        const auto rec = b.vi.PlanBytes(256 + 30 * k, 60);
        if (rec[56] & 0x08) victim = k;
    }
    ASSERT_GE(victim, 1);
    auto rec = b.vi.PlanBytes(256 + 30 * victim, 60);
    rec[56] &= ~0x08;
    b.Send("B" + Bytes({60}) + Be(256 + 30 * victim, 3) + std::string(rec.begin(), rec.end()));
    ASSERT_TRUE(b.Ack());
    const auto bad = b.vi.PlanPoints();
    EXPECT_GT(std::abs(bad[victim].point.rfHz - good[victim]), 1e6);
    EXPECT_THAT(bad[victim].point.faults,
                ::testing::Contains("RF N changed without its change flag"));

    // One count more in the fraction register moves the point by 2 Hz
    // (1 GHz: VCO at 2 GHz, 67.1 MHz / 2^24 per count, halved at the output).
    rec = b.vi.PlanBytes(256 + 30 * 3, 60);
    ASSERT_LT(rec[26], 255);
    rec[26] = static_cast<std::uint8_t>(rec[26] + 1); // word 7, lowest byte of the fraction
    b.Send("B" + Bytes({60}) + Be(256 + 30 * 3, 3) + std::string(rec.begin(), rec.end()));
    ASSERT_TRUE(b.Ack());
    EXPECT_NEAR(b.vi.PlanFrequencies()[3] - good[3], 67108864.0 / 16777216.0 / 2.0, 1e-6);
}

TEST(SimPlan, WrongSubbandUnlocksTheSynthesiser) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan({2e9});
    auto rec = b.vi.PlanBytes(256, 60);
    // Word 6: move the RF sub-band ten indices away.
    const std::uint32_t w6 = (rec[20] << 24) | (rec[21] << 16) | (rec[22] << 8) | rec[23];
    const int idx = SubbandIndex(w6);
    ASSERT_GE(idx, 0);
    const int moved = idx < 100 ? idx + 10 : idx - 10;
    const std::uint32_t nw =
        (static_cast<std::uint32_t>((moved / 32) * 16384 + (moved % 32) * 256) << 8) + 40;
    for (int i = 0; i < 4; ++i)
        rec[20 + i] = static_cast<std::uint8_t>(nw >> (24 - 8 * i));
    b.Send("B" + Bytes({60}) + Be(256, 3) + std::string(rec.begin(), rec.end()));
    ASSERT_TRUE(b.Ack());
    EXPECT_FALSE(b.vi.PlanPoints()[0].point.rfLocked);
    EXPECT_TRUE(b.vi.PlanPoints()[0].point.loLocked);
}

TEST(SimPlan, WithoutSynthConfigurationNothingLocks) {
    Bench b;
    b.UploadPlan({1e9});
    const auto p = b.vi.PlanPoints()[0].point;
    EXPECT_NEAR(p.rfHz, 1e9, 1.0);
    EXPECT_FALSE(p.rfLocked);
    EXPECT_THAT(p.faults, ::testing::Contains("synthesisers not configured"));
}

TEST(SimPlan, SegmentTableSetsPointsAndBandwidth) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan(Linear(10e6, 20e6, 5), 7);
    const auto segs = b.vi.Segments();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].address, 256u);
    EXPECT_EQ(segs[0].points, 5);
    EXPECT_EQ(segs[0].bandwidthIndex, 7);
    for (const auto& p : b.vi.PlanPoints())
        EXPECT_EQ(p.bandwidthIndex, 7);
    // An empty table: no plan, and a sweep says why nothing comes.
    b.Send("W" + Bytes({1}) + Be(0, 3) + Bytes({0}));
    ASSERT_TRUE(b.Ack());
    EXPECT_TRUE(b.vi.PlanPoints().empty());
    b.Send("F");
    EXPECT_EQ(b.Read(1), "");
    EXPECT_THAT(b.vi.Anomalies(), ::testing::Contains("sweep requested without a segment table"));
}

TEST(SimPlan, LevelBytesSetThePortPower) {
    Bench b;
    b.ConfigureSynths();
    const auto f = Linear(100e6, 5e9, 6);
    b.UploadPlan(f, 0, 300, 0);
    const auto& lm = b.vi.Hardware().level;
    for (const auto& p : b.vi.PlanPoints()) {
        EXPECT_EQ(p.point.dac, 300);
        EXPECT_EQ(p.point.attCode, 0);
        EXPECT_NEAR(p.point.levelDbm, lm.RawDbm(p.point.rfHz, 300, 0), 1e-9);
    }
    // "N": new level bytes for every point, the flags of the records kept.
    std::string n = "N" + Bytes({1});
    for (std::size_t k = 0; k < f.size(); ++k)
        n += Bytes({(5 ^ 31) * 2}) + Be(400 * 16, 2);
    b.Send(n);
    b.Settle();
    for (const auto& p : b.vi.PlanPoints()) {
        EXPECT_EQ(p.point.dac, 400);
        // The attenuator byte changed but the records' change flags did not:
        // within the sweep only the first point switches the attenuator.
        EXPECT_EQ(p.point.attCode, 5);
    }
    EXPECT_EQ(b.vi.PlanBytes(256, 60)[59] & 0x0F, 0x08); // flags of the first record kept
    // "YK" for point 3 only.
    b.Send("YK" + Bytes({1}) + Be(3, 2) + Bytes({62}) + Be(250 * 16, 2));
    b.Settle();
    const auto pts = b.vi.PlanPoints();
    EXPECT_EQ(pts[2].point.dac, 250);
    EXPECT_EQ(pts[1].point.dac, 400);
    // DAC 1001 switches the output off.
    b.Send("YK" + Bytes({1}) + Be(1, 2) + Bytes({0}) + Be(1001 * 16, 2));
    b.Settle();
    EXPECT_FALSE(b.vi.PlanPoints()[0].point.outputOn);
}

TEST(SimPlan, SinglePointsAreProgrammedInFull) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan(Linear(1e9, 2e9, 11));
    // The signal generator's CW point, its LO parked at 6.02 GHz.
    b.UploadPoint(130064, 2.5e9, 6.02e9 - 2.5e9, 200);
    b.Send("YI" + Be(130064, 3));
    b.Settle();
    auto st = b.vi.Status();
    ASSERT_TRUE(st.current.has_value());
    EXPECT_NEAR(st.current->point.rfHz, 2.5e9, 1.0);
    EXPECT_NEAR(st.current->point.loHz, 6.02e9, 1.0);
    EXPECT_TRUE(st.current->point.rfLocked);
    // "YN" to a plan point after another point: everything is rewritten.
    b.Send("YN" + Be(7, 2));
    b.Settle();
    st = b.vi.Status();
    EXPECT_NEAR(st.current->point.rfHz, 1.6e9, 1.0);
    EXPECT_THAT(st.current->point.faults, IsEmpty());
    // A point outside the plan is refused.
    b.Send("YN" + Be(12, 2));
    b.Settle();
    EXPECT_NEAR(b.vi.Status().current->point.rfHz, 1.6e9, 1.0);
    EXPECT_FALSE(b.vi.Anomalies().empty());
}

TEST(SimPlan, SweepEndsOnTheLastPointOrReturnsToTheStart) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan(Linear(1e9, 2e9, 3));
    b.Send("F");
    EXPECT_EQ(b.Read(96).size(), 96u);
    EXPECT_NEAR(b.vi.Status().current->point.rfHz, 2e9, 1.0);
    b.Send("YA" + Bytes({0}) + "Y9" + Bytes({1}));
    EXPECT_TRUE(b.Ack());
    EXPECT_TRUE(b.vi.Status().returnToStart);
    b.Send("F");
    EXPECT_EQ(b.Read(96).size(), 96u);
    EXPECT_NEAR(b.vi.Status().current->point.rfHz, 1e9, 1.0);
}

} // namespace
} // namespace vesk::sim::test
