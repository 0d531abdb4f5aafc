// Offsets and thru length derived from measured kit tables.

#include "calibration/KitValues.h"
#include "calibration/CalibrationStore.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace vesk {
namespace {

void Row(StandardTableRow& r, double hz, double degrees) {
    r.Freq = hz;
    r.Re = float(std::cos(degrees * std::numbers::pi / 180));
    r.Im = float(std::sin(degrees * std::numbers::pi / 180));
}

TEST(KitValues, OffsetsFromThePhaseStepOfTwoRows) {
    std::array<StandardTableRow, kStandardTableRows> t{};
    const struct {
        double lowerDeg, upperDeg, metres;
    } cases[] = {
        {-40, -43, 0.04164},  // a fall of 3 degrees over 30 MHz
        {175, -170, -0.2082}, // 345 degrees wrapped to -15
        {90, -90, 2.4983},    // exactly 180 is not wrapped
    };
    for (const auto& c : cases) {
        Row(t[199], 5.97e9, c.lowerDeg);
        Row(t[200], 6.0e9, c.upperDeg);
        Row(t[99], 2.97e9, c.lowerDeg);
        Row(t[100], 3.0e9, c.upperDeg);
        ASSERT_TRUE(ShortOffsetFromTable(t).has_value());
        EXPECT_NEAR(*ShortOffsetFromTable(t), c.metres, 2e-4) << c.lowerDeg;
        EXPECT_NEAR(*OpenOffsetFromTable(t), c.metres, 2e-4) << c.lowerDeg;
    }
    t[100].Freq = t[99].Freq; // equal frequencies: no offset
    EXPECT_FALSE(OpenOffsetFromTable(t).has_value());
}

TEST(KitValues, ThruLengthFromItsS12) {
    CalKitPort kit;
    const auto put = [&](int row, double hz, double degrees) {
        kit.ThruTable[row].Freq = hz;
        kit.ThruTable[row].Values[4] = float(std::cos(degrees * std::numbers::pi / 180));
        kit.ThruTable[row].Values[5] = float(std::sin(degrees * std::numbers::pi / 180));
    };
    // 100 ps one way: -36 degrees per GHz, so 1.08 degrees over 30 MHz.
    put(199, 5.97e9, -20);
    put(200, 6.0e9, -21.08);
    ASSERT_TRUE(ThruElectricalLengthMm(kit).has_value());
    EXPECT_NEAR(*ThruElectricalLengthMm(kit), 29.98, 0.05);
    put(200, 5.97e9, -21.08);
    EXPECT_FALSE(ThruElectricalLengthMm(kit).has_value());
}

} // namespace
} // namespace vesk
