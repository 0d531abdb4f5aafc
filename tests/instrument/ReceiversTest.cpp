#include "instrument/Receivers.h"

#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace vesk::test {
namespace {

// Packs v into four bytes, least significant first, through its unsigned bit pattern so negatives
// keep two's complement: 262144 becomes {0, 0, 4, 0} and -1 becomes four 0xFF bytes.
std::string Word(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return ByteString({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                       static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24)});
}

// A raw block of 32 samples.
std::string Block(const std::array<std::int32_t, 32>& samples) {
    std::string b;
    for (auto s : samples)
        b += Word(s);
    return b;
}

// Index k pairs a text, a sample count and a rate in hertz that BandwidthIndexOfHz maps back to k;
// a rate not in the table gives -1.
TEST(BandwidthTable, TextsSamplesAndHz) {
    const char* texts[] = {"BW: 140kHz", "BW: 70kHz", "BW: 35kHz", "BW: 15kHz",
                           "BW: 10kHz",  "BW: 5kHz",  "BW: 1kHz",  "BW: 500Hz",
                           "BW: 100Hz",  "BW: 50Hz",  "BW: 10Hz"};
    const int samples[] = {1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};
    const int hz[] = {140000, 70000, 35000, 15000, 10000, 5000, 1000, 500, 100, 50, 10};
    for (int k = 0; k < kBandwidthCount; ++k) {
        EXPECT_STREQ(BandwidthOf(k).text, texts[k]);
        EXPECT_EQ(BandwidthOf(k).samples, samples[k]);
        EXPECT_EQ(BandwidthIndexOfHz(hz[k]), k);
    }
    EXPECT_EQ(BandwidthIndexOfHz(1234), -1);
    EXPECT_EQ(BandwidthOf(11).samples, 1); // never outside the table
}

TEST(DecodeReceiverIQ, ScalesByTheSamplesOfTheBandwidth) {
    struct Case {
        std::string word;
        int index;
        double value;
    };
    // One count is 3.125e-5 before the division by the sample count: {0, 0, 4, 0} is 262144
    // counts, so 8.192 at index 0 (one sample) and 8.192 / 12000 at index 10, while -262144 × 24
    // counts at index 5 (24 samples) come back to -8.192.
    const Case cases[] = {
        {ByteString({0, 0, 4, 0}), 0, 8.192},
        {ByteString({0, 0, 4, 0}), 10, 8.192 / 12000},
        {ByteString({0xFF, 0xFF, 0xFF, 0xFF}), 0, -3.125e-5},
        {Word(-262144 * 24), 5, -8.192},
    };
    for (const auto& c : cases) {
        double i = 0, q = 0;
        EXPECT_TRUE(DecodeReceiverIQ(c.word, Word(0), c.index, 1, i, q));
        EXPECT_NEAR(i, c.value, 1e-12) << c.index;
        EXPECT_EQ(q, 0);
        EXPECT_TRUE(DecodeReceiverIQ(Word(0), c.word, c.index, 1, i, q));
        EXPECT_NEAR(q, c.value, 1e-12) << c.index;
    }
}

TEST(DecodeReceiverIQ, AShortWordIsPaddedWithZerosAndReported) {
    double i = 1, q = 1;
    // Three bytes fill the low three bytes of the word, giving the same 262144 counts as the full
    // word; the empty Q word decodes as zero, and the false result reports the shortfall.
    EXPECT_FALSE(DecodeReceiverIQ(ByteString({0, 0, 4}), "", 0, 1, i, q));
    EXPECT_DOUBLE_EQ(i, 8.192);
    EXPECT_EQ(q, 0);
}

class RawSamplesTest : public ::testing::Test {
protected:
    RawSamplesTest() { InitFilterTables(filter); }
    ReceiverFilter filter;
};

// The coefficients must sum to one so a steady level passes at unit gain, mirror about index 8,
// and peak there.
TEST_F(RawSamplesTest, FilterIsSymmetricWithUnitSum) {
    EXPECT_TRUE(filter.Ready);
    const auto& h = filter.FIRCoeffs;
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-12);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(h[k], h[16 - k], 1e-8) << k; // 2 pi is taken to 8 digits
    EXPECT_GT(h[8], h[7]);
}

TEST_F(RawSamplesTest, AConstantCancels) {
    std::array<std::int32_t, 32> s;
    s.fill(123456);
    double i = 1, q = 1;
    EXPECT_TRUE(ProcessRawSamples(filter.FIRCoeffs, Block(s), 4, 0, i, q));
    EXPECT_NEAR(i, 0, 1e-12);
    EXPECT_NEAR(q, 0, 1e-12);
}

// The wave repeats every 8 samples, four high then four low, so the block holds four whole
// periods; in phase with the reference it lands in I, with Q below one ten-millionth of it.
TEST_F(RawSamplesTest, ASquareWaveInPhaseGivesIOnly) {
    std::array<std::int32_t, 32> s;
    for (int n = 0; n < 32; ++n)
        s[n] = (n % 8) < 4 ? 262144 : -262144;
    double i = 0, q = 0;
    EXPECT_TRUE(ProcessRawSamples(filter.FIRCoeffs, Block(s), 2, 0, i, q));
    EXPECT_NE(i, 0);
    EXPECT_NEAR(q, 0, 1e-7 * std::fabs(i));
}

// Indices 0 and 1 give the index-2 result, and index 3 gives exactly half of it, matching its 8
// samples against the 4 of index 2.
TEST_F(RawSamplesTest, IndicesBelowTwoScaleAsIndexTwo) {
    std::array<std::int32_t, 32> s;
    for (int n = 0; n < 32; ++n)
        s[n] = (n % 8) < 4 ? 1000 * (n + 1) : -700 * n;
    double i2 = 0, q2 = 0, i0 = 0, q0 = 0, i1 = 0, q1 = 0, i3 = 0, q3 = 0;
    ProcessRawSamples(filter.FIRCoeffs, Block(s), 2, 0, i2, q2);
    ProcessRawSamples(filter.FIRCoeffs, Block(s), 0, 0, i0, q0);
    ProcessRawSamples(filter.FIRCoeffs, Block(s), 1, 0, i1, q1);
    ProcessRawSamples(filter.FIRCoeffs, Block(s), 3, 0, i3, q3);
    EXPECT_EQ(i0, i2);
    EXPECT_EQ(q1, q2);
    EXPECT_NEAR(i3, i2 / 2, 1e-12 * std::fabs(i2));
}

// 70 bytes hold 17 whole words and two stray bytes; the missing samples count as zero, so the
// result differs from the full block yet stays finite, an empty block gives zero, and both calls
// return false.
TEST_F(RawSamplesTest, AShortBlockIsPaddedAndReported) {
    std::array<std::int32_t, 32> s;
    s.fill(5000);
    const std::string full = Block(s);
    double i = 0, q = 0, iShort = 0, qShort = 0;
    ProcessRawSamples(filter.FIRCoeffs, full, 2, 0, i, q);
    EXPECT_FALSE(ProcessRawSamples(filter.FIRCoeffs, full.substr(0, 70), 2, 0, iShort, qShort));
    EXPECT_TRUE(std::isfinite(iShort));
    EXPECT_NE(iShort, i); // the missing samples count as zeros
    EXPECT_FALSE(ProcessRawSamples(filter.FIRCoeffs, "", 2, 0, iShort, qShort));
    EXPECT_EQ(iShort, 0);
}

using ReadRawBlockTest = LinkFixture;

// 128 bytes arrive in four reads of 32 without a single time-out.
TEST_F(ReadRawBlockTest, FourReadsOfThirtyTwo) {
    OpenLink();
    driver.Queue(std::string(128, 'r'));
    EXPECT_EQ(ReadRawBlock(session), std::string(128, 'r'));
    EXPECT_EQ(driver.timeouts, 0);
}

TEST_F(ReadRawBlockTest, AShortBlockGetsOneMoreReadForTheRest) {
    OpenLink();
    driver.Queue(std::string(100, 'r'));
    driver.lateBytes = {std::string(28, 't')};
    // 32, 32, 32, then 4 and a time-out; the extra read takes the 28 late bytes.
    EXPECT_EQ(ReadRawBlock(session), std::string(100, 'r') + std::string(28, 't'));
    // The late bytes arrive on the extra read, so the port is never cycled.
    EXPECT_EQ(driver.Count("CyclePort"), 0);
}

// With no late bytes the block keeps its 100 bytes, and the one recovery shows as a single
// CyclePort call.
TEST_F(ReadRawBlockTest, ABlockCutShortStaysShort) {
    OpenLink();
    driver.Queue(std::string(100, 'r'));
    // The extra read for 28 finds silence, recovers, finds silence again.
    EXPECT_EQ(ReadRawBlock(session), std::string(100, 'r'));
    EXPECT_EQ(driver.Count("CyclePort"), 1);
}

} // namespace
} // namespace vesk::test
