#pragma once

#include "core/records/CalKitState.h"

#include <optional>

namespace vesk {

// Values derived from measured kit data, computed the same way by every
// reader of kit tables.

// The one-way offset length (m) of a standard from the phase step between
// two rows of its table (rows counted from 0): the phase fall in degrees,
// wrapped into -180 to 180 (exactly +/-180 kept), over the frequency step,
// as a two-way delay. None when the two rows share a frequency.
std::optional<float> OffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& table,
                                     int lowerRow, int upperRow);
// The short's offset from its top two rows (about 6 GHz on the 30 MHz grid)
// and the open's from its middle two (about 3 GHz).
std::optional<float>
ShortOffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& table);
std::optional<float>
OpenOffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& table);
// The thru's electrical length (mm, never negative) from the phase of its
// S12 between its last two rows. None when they share a frequency.
std::optional<double> ThruElectricalLengthMm(const CalKitPort& kit);

} // namespace vesk
