#include "core/OffsetStandard.h"

namespace vesk {

double OffsetLossFactor(double f, double loss, double delay, NumericFlavour flavour) {
    // The server's copy works in dB (4.3429 dB per neper) and divides by 20
    // once more, which makes it about the square root of the desktop's
    // factor; kept, since the server's calibrations are made with it.
    return OffsetLossFactorOf(OffsetSkinRoot(f), OffsetAttenuation(loss, delay, flavour), flavour);
}

void OffsetStdGamma(double f, double loss, double gRe, double gIm, double& re, double& im,
                    NumericFlavour flavour) {
    // X = loss * 1e9 / (4 pi f) * sqrt(f / 1e9) divides by zero at DC. The
    // skin-effect loss vanishes there (OffsetLossFactor is 1 at f = 0), so
    // the impedance step it causes is taken as absent too: g1 = 0.
    ApplyOffsetStep(OffsetStdStep(f, OffsetSkinRoot(f), loss, flavour), gRe, gIm, re, im, flavour);
}

void ScaleLevelPair(double& a, double& b, const LevelScale& scale) {
    const double factor = 1 + scale.ScaleSlope * (scale.ScaleParam - 36);
    a *= factor;
    b *= factor;
}

} // namespace vesk
