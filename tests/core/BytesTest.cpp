/*
 * Tests the byte packers, the unpackers and Delay. The packers write the most significant byte
 * first, reject out-of-range input with an Overflow RuntimeError before storing anything, and
 * round doubles half to even. The unpackers read the least significant byte first, from raw arrays
 * or from reply strings, and throw SubscriptOutOfRange when a string is too short or a pointer is
 * null. Delay is driven by a ManualClock, alone or wrapped to count how often the clock is
 * consulted.
 */
#include "core/Bytes.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Bytes = std::vector<int>;

// Runs a packer into bytes preset to 0xAA, so untouched bytes show.
Bytes Pack(double value, int count) {
    // Only counts 2 and 4 call a packer; the result keeps just the first count bytes.
    std::array<std::uint8_t, 4> b{0xAA, 0xAA, 0xAA, 0xAA};
    switch (count) {
    case 2:
        SplitDouble2(value, b[0], b[1]);
        break;
    case 4:
        SplitDouble4(value, b[0], b[1], b[2], b[3]);
        break;
    }
    return Bytes(b.begin(), b.begin() + count);
}

TEST(Packers, MostSignificantByteFirst) {
    std::uint8_t b1, b2, b3;
    // 1193046 is 0x123456, and 16777215 is the largest value three bytes can hold.
    SplitLong3(1193046, b1, b2, b3);
    EXPECT_EQ(Bytes({b1, b2, b3}), Bytes({0x12, 0x34, 0x56}));
    SplitLong3(16777215, b1, b2, b3);
    EXPECT_EQ(Bytes({b1, b2, b3}), Bytes({0xFF, 0xFF, 0xFF}));
    SplitLong3(0, b1, b2, b3);
    EXPECT_EQ(Bytes({b1, b2, b3}), Bytes({0, 0, 0}));
    // 258 is 0x0102, so the high byte comes out first.
    SplitInt2(258, b1, b2);
    EXPECT_EQ(Bytes({b1, b2}), Bytes({0x01, 0x02}));
    SplitInt2(65535, b1, b2);
    EXPECT_EQ(Bytes({b1, b2}), Bytes({0xFF, 0xFF}));
}

TEST(Packers, DoublesRoundTheLowBytesHalfToEven) {
    struct Case {
        double value;
        Bytes bytes;
    };
    const Case cases[] = {
        {513, {0x02, 0x01}},   {256.5, {1, 0}}, // 256.5 rounds to 256
        {254.5, {0, 254}},     {255.5, {0, 0}}, // hi from floor, lo from 256
        {65535.6, {255, 0}},                    // the two roundings disagree
        {65535, {0xFF, 0xFF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pack(c.value, 2), c.bytes) << c.value;

    // 2.5 and 3.5 show half to even: they round to 2 and to 4.
    const Case cases4[] = {
        {4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {305419896, {0x12, 0x34, 0x56, 0x78}},
        {2.5, {0, 0, 0, 2}},
        {3.5, {0, 0, 0, 4}},
        {65535.5, {0, 0, 0, 0}}, // r rounds to 65536, whose remainder is 0
        {16777216, {1, 0, 0, 0}},
    };
    for (const auto& c : cases4)
        EXPECT_EQ(Pack(c.value, 4), c.bytes) << c.value;
}

TEST(Packers, OutOfRangeIsAnOverflowNotAWrap) {
    std::uint8_t b1 = 0xAA, b2 = 0xAA, b3 = 0xAA;
    // Each value is just outside the packer's range: 2^24, 2^16 and 2^32, a negative value or NaN.
    const std::function<void()> failing[] = {
        [&] { SplitLong3(16777216, b1, b2, b3); },
        [&] { SplitLong3(-1, b1, b2, b3); },
        [&] { SplitInt2(65536, b1, b2); },
        [&] { SplitInt2(-1, b1, b2); },
        [&] { SplitDouble2(65536, b1, b2); },
        [&] { SplitDouble2(-0.5, b1, b2); },
        [&] { SplitDouble2(NAN, b1, b2); },
        [&] { SplitDouble4(4294967296.0, b1, b2, b3, b3); },
        [&] { SplitDouble4(-1, b1, b2, b3, b3); },
    };
    // The bytes are never reset between cases, so a byte stored by any case also fails every later
    // case.
    for (std::size_t i = 0; i < std::size(failing); ++i) {
        try {
            failing[i]();
            // Without a throw, the byte check below still runs for this case.
            ADD_FAILURE() << "case " << i << " did not fail";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::Overflow) << "case " << i;
        }
        // The first byte is the one out of range: nothing was stored.
        EXPECT_EQ(Bytes({b1, b2, b3}), Bytes({0xAA, 0xAA, 0xAA})) << "case " << i;
    }
}

TEST(Unpackers, LeastSignificantByteFirst) {
    // Read back, these bytes are 0x12345678, which is 305419896.
    const std::uint8_t word[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(BytesToLong(word), 305419896);
    const std::uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Four 0xFF bytes give -1, so the result is signed; the two-byte form likewise reads 0xFFFE as
    // -2.
    EXPECT_EQ(BytesToLong(ones), -1);
    const std::uint8_t minusTwo[] = {0xFE, 0xFF};
    EXPECT_EQ(BytesToInt(minusTwo), -2);
    // Only the first two bytes are read, giving 0x5678.
    EXPECT_EQ(BytesToInt(word), 0x5678);
    const std::uint8_t ten[] = {0x00, 0x00, 0x20, 0x41};
    float f = 0;
    BytesToSingle(ten, f);
    EXPECT_EQ(f, 10.0f);
}

TEST(Unpackers, RepliesAsTextNeverReadPastTheirEnd) {
    // The string forms take the length from the string, so the fifth byte is never read.
    const std::string reply("\x78\x56\x34\x12\x99", 5); // extra bytes are ignored
    EXPECT_EQ(BytesToLong(reply), 305419896);
    EXPECT_EQ(BytesToInt(std::string("\xFE\xFF", 2)), -2);
    float f = 0;
    BytesToSingle(std::string("\x00\x00\x80\xBF", 4), f);
    EXPECT_EQ(f, -1.0f);

    // Three bytes for a long, one for an int, none for a single, and a null pointer all throw the
    // same error.
    const std::function<void()> tooShort[] = {
        [] { BytesToLong(std::string("\x01\x02\x03", 3)); },
        [] { BytesToInt(std::string("\x01", 1)); },
        [&] { BytesToSingle(std::string(), f); },
        [] { BytesToLong(static_cast<const std::uint8_t*>(nullptr)); },
    };
    for (std::size_t i = 0; i < std::size(tooShort); ++i) {
        try {
            tooShort[i]();
            ADD_FAILURE() << "case " << i << " did not fail";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::SubscriptOutOfRange) << "case " << i;
        }
    }
}

// Counts the clock's readings and waits.
class CountingClock : public Clock {
public:
    // Both reading the clock and waiting on it count as readings.
    std::int64_t NowMs() override {
        ++readings;
        return inner.NowMs();
    }
    void WaitUntilMs(std::int64_t ms) override {
        ++readings;
        inner.WaitUntilMs(ms);
    }
    ManualClock inner{1000};
    int readings = 0;
};

TEST(Delay, ReturnsOnceTheClockIsPastTheDeadline) {
    ManualClock clock(1000);
    // The deadline is now plus ms, and Delay returns only once the clock is strictly past it: 1000
    // + 0 gives 1001, and 1001 + 25 gives 1027.
    Delay(clock, 0); // the next millisecond
    EXPECT_EQ(clock.NowMs(), 1001);
    Delay(clock, 25);
    EXPECT_EQ(clock.NowMs(), 1027);
    Delay(clock, 32767);
    EXPECT_EQ(clock.NowMs(), 1027 + 32768);

    CountingClock counting;
    // With a negative delay, the first look at the clock is already past the deadline, so there is
    // no wait and the time stays at 1000.
    Delay(counting, -5);
    EXPECT_EQ(counting.inner.NowMs(), 1000);
    EXPECT_EQ(counting.readings, 2); // the deadline, then one look at the clock
}

TEST(Delay, NoWrapAtThe32BitMillisecondCount) {
    // A signed 32-bit tick count turns negative after about 24.9 days.
    const std::int64_t nearWrap = 2147483647 - 3;
    ManualClock clock(nearWrap);
    Delay(clock, 10);
    EXPECT_EQ(clock.NowMs(), nearWrap + 11);
}

} // namespace
} // namespace vesk
