#pragma once

#include "core/Complex.h"
#include "core/NumericFlavour.h"
#include "core/PhaseTurn.h"

#include <algorithm>
#include <cmath>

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

// ---- The same two models in pieces -----------------------------------------
// For callers that model several standards at each frequency: the skin-effect
// root depends on the frequency alone and the impedance step on the frequency
// and the loss, so they are worked out once and shared. The pieces do the
// same operations in the same order as the functions above, which are built
// from them: the results agree to the bit.

// sqrt(f / 1 GHz), f in Hz.
inline double OffsetSkinRoot(double f) {
    return std::sqrt(f / 1e9);
}

// The line's round-trip attenuation at 1 GHz, as OffsetLossFactor takes it:
// nepers on the desktop, dB on the server.
inline double OffsetAttenuation(double loss, double delay, NumericFlavour flavour) {
    // 1e9 turns Gohm/s into ohm/s, 50 ohm is the offset impedance.
    if (flavour == NumericFlavour::Server) return loss * 1e9 * 4.3429 * delay / 50;
    return loss * 1e9 * delay / 50;
}

// OffsetLossFactor from the frequency's root and the line's attenuation.
inline double OffsetLossFactorOf(double root, double attenuation, NumericFlavour flavour) {
    if (flavour == NumericFlavour::Server) return std::pow(10.0, -attenuation * root / 20);
    return std::exp(-attenuation * root);
}

// The reflection g1 of the line's impedance step; absent at f <= 0.
struct OffsetStep {
    double re = 0, im = 0;
    bool present = false;
};
// X of the line's impedance Zc = (50 + X) - jX (ohm), f > 0.
inline double OffsetStepReactance(double f, double root, double loss) {
    return loss * 1e9 / (f * 12.5663706) * root; // 12.5663706 = 4 pi
}
inline OffsetStep OffsetStdStep(double f, double root, double loss, NumericFlavour flavour) {
    OffsetStep g1;
    if (!(f > 0)) return g1;
    const double x = OffsetStepReactance(f, root, loss); // ohm
    const double zcRe = 50 + x, zcIm = -x;
    CDiv(zcRe - 50, zcIm, zcRe + 50, zcIm, g1.re, g1.im, flavour);
    g1.present = true;
    return g1;
}

// The divisor 1 + g1 g of ApplyOffsetStep, as 1 - (-g1) g.
inline void OffsetStepDivisor(const OffsetStep& g1, double gRe, double gIm, double& re,
                              double& im) {
    double pRe, pIm;
    CMul(-g1.re, -g1.im, gRe, gIm, pRe, pIm);
    re = 1 - pRe;
    im = -pIm;
}

// OffsetStdGamma with the step worked out: g1 + g / (1 + g1 g).
inline void ApplyOffsetStep(const OffsetStep& g1, double gRe, double gIm, double& re, double& im,
                            NumericFlavour flavour) {
    if (!g1.present) {
        re = gRe;
        im = gIm;
        return;
    }
    double dRe, dIm;
    OffsetStepDivisor(g1, gRe, gIm, dRe, dIm);
    double qRe, qIm;
    CDiv(gRe, gIm, dRe, dIm, qRe, qIm, flavour);
    re = g1.re + qRe;
    im = g1.im + qIm;
}

// The value of magnitude m and phase phaseDeg (degrees, as PhaseDeg gives
// it) turned by the phase of a delay (s) at f (Hz): the rotation the
// reference planes and the offset lines use. The value is rebuilt from a
// sine and a square root; at exactly 90 degrees the second branch applies
// and the real part comes out as a tiny negative number.
inline void RotateByDelay(double m, double phaseDeg, double f, double delay, double& re,
                          double& im) {
    const TurnAngle a = AngleOfPhaseTurn(m, phaseDeg, 360 * f * delay);
    RebuildTurned(a, std::sin(a.angle), re, im);
}

// The two settings behind ScaleLevelPair. The system never sets ScaleSlope and
// its defaults set ScaleParam to 36, so the factor is exactly 1.
struct LevelScale {
    double ScaleSlope = 0;
    double ScaleParam = 36;
};

// Multiplies a and b in place by 1 + ScaleSlope * (ScaleParam - 36).
void ScaleLevelPair(double& a, double& b, const LevelScale& scale = {});

} // namespace vesk
