// The limits of the numbers the program writes in its files, and the rise
// of the frequencies of its tables.
#include "core/FileValues.h"
#include "core/records/CalKitState.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace vesk {
namespace {

// Checks that FileDouble and FileSingle bring any value into what SaneDouble and SaneSingle
// accept, and that SaneTable accepts only frequencies rising by at least one hertz. Values past
// the limit, including infinity, clamp to the signed limit, and NaN becomes zero. Finite values
// within the limit, subnormals and negative zero among them, pass unchanged.
TEST(FileValues, WritersKeepNumbersWithinWhatReadersAccept) {
    const double dmax = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FileDouble(dmax), kFileDoubleLimit);
    EXPECT_EQ(FileDouble(-inf), -kFileDoubleLimit);
    EXPECT_EQ(FileDouble(nan), 0);
    for (double v : {0.0, -0.0, DBL_MIN, 4.9e-324, -1e30, 123.5})
        EXPECT_EQ(FileDouble(v), v);
    // EXPECT_EQ holds -0.0 equal to 0.0, so only this check shows that the sign survives.
    EXPECT_TRUE(std::signbit(FileDouble(-0.0)));
    EXPECT_EQ(FileSingle(FLT_MAX), float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(-std::numeric_limits<float>::infinity()), -float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    for (float v : {0.0f, FLT_MIN, 1.4e-45f, -2.5f})
        EXPECT_EQ(FileSingle(v), v);
    EXPECT_TRUE(SaneDouble(FileDouble(dmax)));
    EXPECT_TRUE(SaneSingle(FileSingle(FLT_MAX)));
    EXPECT_FALSE(SaneDouble(nan));
    EXPECT_FALSE(SaneSingle(std::numeric_limits<float>::quiet_NaN()));
}

TEST(FileValues, TablesRiseByAtLeastOneHertzOnceTheyHoldData) {
    using Table = std::array<StandardTableRow, kStandardTableRows>;
    Table good{};
    // Rows start at 300 kHz and are 30 MHz apart, so row 7 is at 210.3 MHz.
    for (int r = 0; r < kStandardTableRows; ++r)
        good[r] = {300e3 + 30e6 * r, 0.5f, -0.5f};
    EXPECT_TRUE(SaneTable(good));
    // An all-zero table counts as never filled and is accepted.
    EXPECT_TRUE(SaneTable(Table{})); // never filled
    struct Case {
        const char* what;
        int row;
        double freq;
        float re;
    };
    const Case cases[] = {
        {"equal rows", 7, good[6].Freq, 0.5f},
        {"falling rows", 7, good[6].Freq - 1, 0.5f},
        {"half a hertz apart", 7, good[6].Freq + 0.5, 0.5f},
        {"1e303 MHz in hertz", 200, std::numeric_limits<double>::infinity(), 0.5f},
        {"1e293 MHz", 200, 1e299, 0.5f},
        {"beyond 1 THz", 200, 1.1e12, 0.5f},
        {"a negative frequency", 0, -1, 0.5f},
        {"a value beyond the single limit", 3, good[3].Freq, 1e20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes only one row of a good table, so that row alone makes it fail.
        Table t = good;
        t[c.row].Freq = c.freq;
        t[c.row].Re = c.re;
        EXPECT_FALSE(SaneTable(t));
    }
    Table nearZero = good;
    nearZero[0].Freq = 0;
    // The rows rise, but by less than one hertz, so the table is rejected.
    nearZero[1].Freq = 1e-300; // two rows 1e-300 Hz apart
    EXPECT_FALSE(SaneTable(nearZero));
    std::array<ThruTableRow, kStandardTableRows> thru{};
    EXPECT_TRUE(SaneTable(thru));
    thru[0].Freq = 1e6;
    // Row 0 at 1 MHz is followed by row 1 at zero.
    EXPECT_FALSE(SaneTable(thru)); // data in the first row only: the next rows fall
}

} // namespace
} // namespace vesk
