#pragma once

// How far a number read from a file may go. The file readers refuse a file
// holding anything beyond these, so that no value they accept can turn into
// an infinity in the arithmetic that follows (and then be saved again as a
// file the next start refuses).
//
// - A double quantity (error term, trace value, kit coefficient, time) is at
//   most 1e30 in magnitude: a product of ten of them is still a double.
// - A single quantity (table values, levels, offsets) is at most 1e15: the
//   product of two is still a single.
// - A standard table's frequencies lie within 0 to 1 THz (far above any
//   instrument, far below an overflow) and, once the table holds data (any
//   row with a frequency), rise from row to row by at least 1 Hz: the
//   interpolation between rows divides by their spacing.

#include "core/records/CalKitState.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

inline constexpr double kFileDoubleLimit = 1e30;
inline constexpr double kFileSingleLimit = 1e15;
inline constexpr double kMaxTableHz = 1e12;
inline constexpr double kMinTableStepHz = 1;

inline bool SaneDouble(double v) {
    return std::fabs(v) <= kFileDoubleLimit; // false for NaN too
}
inline bool SaneSingle(float v) {
    return std::fabs(double(v)) <= kFileSingleLimit;
}

bool SaneTable(const std::array<StandardTableRow, kStandardTableRows>& table);
bool SaneTable(const std::array<ThruTableRow, kStandardTableRows>& table);

// What a writer puts in a file for v, so that its reader takes the file
// back: v itself within the limits above, else the nearer limit; NaN, which
// no file can hold, as 0.
inline double FileDouble(double v) {
    return std::isnan(v) ? 0 : std::clamp(v, -kFileDoubleLimit, kFileDoubleLimit);
}
inline float FileSingle(float v) {
    constexpr float limit = float(kFileSingleLimit);
    return std::isnan(v) ? 0 : std::clamp(v, -limit, limit);
}

// A port's kit: every coefficient, offset and loss, and its three tables.
bool SaneKitPort(const CalKitPortData& port);

} // namespace vesk
