#pragma once

#include "core/NumericFlavour.h"

namespace vesk {

// Offset-line models of the open and short calibration standards:
// a lossy offset line of 50 ohm nominal impedance, loss in Gohm/s, delay in s,
// following the published coaxial offset-line model.

// The round-trip amplitude factor of the offset line at f (Hz):
// exp(-(loss * 1e9 * delay / 50) * sqrt(f / 1 GHz)). Server: 10^(-dB / 20) of
// the same loss in dB with 4.3429 dB per neper (about the square root of the
// desktop factor).
double OffsetLossFactor(double f, double loss, double delay,
                        NumericFlavour flavour = NumericFlavour::Desktop);

// The reflection at the reference plane of the (already delayed and
// attenuated) reflection g behind the offset line's impedance step:
// g1 + g / (1 + g1 g), with g1 the reflection of Zc = (50 + X) - jX against
// 50 ohm and X = loss * 1e9 / (4 pi f) * sqrt(f / 1 GHz). There is no
// (1 - g1^2) factor on the second term; it is kept as the system has it.
// At f <= 0 the skin-effect model has no meaning (X grows as 1 / sqrt(f));
// there the impedance step is taken as absent, as at loss 0, and g is
// returned unchanged.
void OffsetStdGamma(double f, double loss, double gRe, double gIm, double& re, double& im,
                    NumericFlavour flavour = NumericFlavour::Desktop);

// The two settings behind ScaleLevelPair. The system never sets ScaleSlope and
// its defaults set ScaleParam to 36, so the factor is exactly 1.
struct LevelScale {
    double ScaleSlope = 0;
    double ScaleParam = 36;
};

// Multiplies a and b in place by 1 + ScaleSlope * (ScaleParam - 36).
void ScaleLevelPair(double& a, double& b, const LevelScale& scale = {});

} // namespace vesk
