#pragma once

#include "instrument/PlanState.h"

#include <array>
#include <cstdint>

namespace vesk {

// One FM point as the instrument takes it, elements 1 to 14 (element 0 is
// unused), each a byte value: 1-4 RF frequency word (most significant first),
// 5 RF band code and flags, 6-7 RF level, 8-11 LO frequency word, 12 LO band
// code and flags, 13-14 LO level. The level bytes are the caller's.
using FMPointRecord = std::array<std::int16_t, 15>;

// How close (Hz) an FM point may come to a known spur before its LO is moved:
// the desktop program's window, and the automation library's wider one.
inline constexpr double kFMSpurWindowHz = 2000;
inline constexpr double kFMSpurWindowServerHz = 3000;

// Fills the synthesiser elements (1-5, 8-12) of one FM point. The RF band
// follows the modulation's centre so that a whole period stays in one band;
// the words follow the point's own RF frequency and the LO frequency. Keeps
// the FM band numbers (0 to 2) of this and the previous point in `state`.
// Throws SynthRangeError, changing nothing, when the centre or LO frequency
// is below 300 kHz (or above 10 GHz) or a frequency word would not fit in
// 31 bits.
void CalcFMRegisters(SynthState& state, double centreHz, double pointHz, double loHz, double unused,
                     FMPointRecord& record);

// Moves the LO 7 kHz away (down when the point is above the spur, up at or
// below it) when the point lies within windowHz of one of ten known spurs;
// the first spur in the list that matches wins. Callers apply it to points
// below 70 MHz.
void FMSpurAvoid(double pointHz, double& loHz, double windowHz = kFMSpurWindowHz);

} // namespace vesk
