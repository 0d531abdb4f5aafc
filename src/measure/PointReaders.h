#pragma once

#include <array>
#include <cstdint>

namespace vesk {

struct Session;

// Point readers: each takes one point's receiver record(s) off the link (8
// words of 4 bytes per direction, or 4 raw sample blocks of 128 bytes at a
// point at or below 900 kHz), decodes the receivers a0, a3, b0, b3 and forms
// the raw ratios. A record that comes short (the instrument fell silent in
// the middle of a point) is never decoded: the reader stops reading, writes
// nothing and answers false. On the desktop a measured receiver beyond its
// limit shows "Port 1 Overload!" or "Port 2 Overload!" in status panel 3;
// the point's data are kept all the same.

// Forward record: S11m = b0 / a0, S21m = b3 / a0; overload when |b3| > 4.99.
bool ReadPointForward(Session& session, double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                      std::int32_t bandwidthIndex, std::int32_t lowFreq);
// Reverse record: S22m = b3 / a3, S12m = b0 / a3; overload when |b0| > 4.99.
bool ReadPointReverse(Session& session, double& s22Re, double& s22Im, double& s12Re, double& s12Im,
                      std::int32_t bandwidthIndex, std::int32_t lowFreq);
// Both records, combined into the four S-parameters free of the switch
// terms; overload when |re| + |im| of the forward b3 or b0 exceeds 4.5.
bool ReadPointFull(Session& session, double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                   double& s12Re, double& s12Im, double& s22Re, double& s22Im,
                   std::int32_t bandwidthIndex, std::int32_t lowFreq);
// Both records' receivers unchanged: forward a0, b0, a3, b3, then reverse
// a0, b0, a3, b3, each real then imaginary.
bool ReadPointRaw(Session& session, std::array<double, 16>& receivers, std::int32_t bandwidthIndex,
                  std::int32_t lowFreq);

} // namespace vesk
