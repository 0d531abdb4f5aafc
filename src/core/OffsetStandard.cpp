#include "core/OffsetStandard.h"

#include "core/Complex.h"

#include <cmath>

namespace vesk {

double OffsetLossFactor(double f, double loss, double delay, NumericFlavour flavour) {
    const double s = std::sqrt(f / 1e9);
    if (flavour == NumericFlavour::Server) {
        // The server's copy works in dB (4.3429 dB per neper) and divides by
        // 20 once more, which makes it about the square root of the desktop's
        // factor; kept, since the server's calibrations are made with it.
        return std::pow(10.0, -(loss * 1e9 * 4.3429 * delay / 50) * s / 20);
    }
    // Round-trip attenuation at 1 GHz in nepers: 1e9 turns Gohm/s into ohm/s,
    // 50 ohm is the offset impedance.
    const double x = loss * 1e9 * delay / 50;
    return std::exp(-x * s);
}

void OffsetStdGamma(double f, double loss, double gRe, double gIm, double& re, double& im,
                    NumericFlavour flavour) {
    if (!(f > 0)) {
        // X = loss * 1e9 / (4 pi f) * sqrt(f / 1e9) divides by zero at DC. The
        // skin-effect loss vanishes there (OffsetLossFactor is 1 at f = 0), so
        // the impedance step it causes is taken as absent too: g1 = 0.
        re = gRe;
        im = gIm;
        return;
    }
    const double s = std::sqrt(f / 1e9);
    const double x = loss * 1e9 / (f * 12.5663706) * s; // 12.5663706 = 4 pi
    const double zcRe = 50 + x, zcIm = -x;
    double g1Re, g1Im;
    CDiv(zcRe - 50, zcIm, zcRe + 50, zcIm, g1Re, g1Im, flavour);
    double pRe, pIm;
    CMul(-g1Re, -g1Im, gRe, gIm, pRe, pIm);
    double qRe, qIm;
    CDiv(gRe, gIm, 1 - pRe, -pIm, qRe, qIm, flavour);
    re = g1Re + qRe;
    im = g1Im + qIm;
}

void ScaleLevelPair(double& a, double& b, const LevelScale& scale) {
    const double factor = 1 + scale.ScaleSlope * (scale.ScaleParam - 36);
    a *= factor;
    b *= factor;
}

} // namespace vesk
