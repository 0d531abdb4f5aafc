/*
 * Derives lengths from the phase fall between two neighbouring table rows. PhaseStep takes the
 * difference of the two phases and wraps it once; the callers divide it by the frequency step and
 * scale it by c.
 */
#include "calibration/KitValues.h"

#include "calibration/CalibrationStore.h"
#include "core/Complex.h"
#include "core/records/CalKitState.h"

#include <cmath>

namespace vesk {

namespace {

constexpr double kLightSpeed = 299792458; // m/s

// The phase fall (degrees) between two readings, wrapped once each way.
double PhaseStep(double reA, double imA, double reB, double imB) {
    double d = double(PhaseDeg(reA, imA)) - double(PhaseDeg(reB, imB));
    // A difference of 200 degrees becomes -160.
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

} // namespace

std::optional<float> OffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& table,
                                     int lowerRow, int upperRow) {
    const StandardTableRow& a = table.at(static_cast<std::size_t>(lowerRow));
    const StandardTableRow& b = table.at(static_cast<std::size_t>(upperRow));
    if (b.Freq == a.Freq) return std::nullopt;
    const double d = PhaseStep(a.Re, a.Im, b.Re, b.Im) * 3.1415927 / 180; // rad
    // The path is two-way, so the phase is divided by 4 pi: a 3.6 degree fall (0.0628 rad) over 30
    // MHz gives 0.0628 / 3e7 / 12.566 * c, about 50 mm.
    return static_cast<float>(d / (b.Freq - a.Freq) / 12.5663708 * kLightSpeed);
}

std::optional<float>
ShortOffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& table) {
    return OffsetFromTable(table, 199, 200);
}

std::optional<float>
OpenOffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& table) {
    return OffsetFromTable(table, 99, 100);
}

std::optional<double> ThruElectricalLengthMm(const CalKitPort& kit) {
    const ThruTableRow& a = kit.ThruTable[199];
    const ThruTableRow& b = kit.ThruTable[200];
    if (b.Freq == a.Freq) return std::nullopt;
    const double d = PhaseStep(a.Values[4], a.Values[5], b.Values[4], b.Values[5]); // degrees
    // The path is one-way, so the phase is divided by 2 pi: the same 3.6 degrees over 30 MHz gives
    // about 99.9 mm.
    return std::abs(d * 3.1415927 / 180 / (b.Freq - a.Freq) / 6.2831854 * kLightSpeed) * 1000;
}

} // namespace vesk
