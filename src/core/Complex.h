#pragma once

#include "core/NumericFlavour.h"

#include <cmath>

namespace vesk {

// Scalar complex operations and trace quantities. A complex value
// is a pair of separate Doubles; inputs are taken by value and results go to
// out-parameters, so a caller may name its inputs as the outputs and update a
// value in place. Their guards and fall-backs are part of the system's
// numbers (calibration terms and files depend on them), so they stay exactly
// as they are, odd as some are. They run for every point of every sweep and
// solve, so they are defined here where the compiler can inline them.

// a / b. The divisor's squared magnitude is floored at exactly 1e-11 (so a
// divisor of 0 gives 0). Desktop: an arithmetic error (a non-finite value on
// the way) writes 1e-6 + j1e-9 and returns normally. Server: it throws
// RuntimeError 6 (overflow), after storing re when only im failed.
inline void CDiv(double aRe, double aIm, double bRe, double bIm, double& re, double& im,
                 NumericFlavour flavour = NumericFlavour::Desktop);

// a * b.
inline void CMul(double aRe, double aIm, double bRe, double bIm, double& re, double& im);

// Both square roots of re + j im: r1 has a non-negative real part and an
// imaginary part with the sign of im (im = 0 counts as positive), floored in
// size at 1e-12; r2 = -r1.
void CSqrt(double re, double im, double& r1Re, double& r1Im, double& r2Re, double& r2Im);

// Phase in degrees, -180 to +180, as a Single. Below |re| = 1e-9 it is
// arctan(im / 1e-9) without quadrant correction (so -90 to +90).
inline float PhaseDeg(double re, double im, NumericFlavour flavour = NumericFlavour::Desktop);

// magnitude * (cos(angle) + j sin(angle)), angle in radians, each part a Single.
void PolarToRect(double magnitude, double angle, float& re, float& im);

// sqrt(re^2 + im^2).
inline double Magnitude(double re, double im) {
    return std::sqrt(re * re + im * im);
}

// SWR of a reflection coefficient, its magnitude held to at most 0.99 (so at most 199).
double SwrOf(double re, double im);

// 20 log10 |re + j im| through Log10Floor: never below -220 dB (-200 dB for the server).
inline double LogMagDb(double re, double im, NumericFlavour flavour = NumericFlavour::Desktop);

// log10(x) with x floored at 1e-11 (1e-10 for the server) first; the floor is
// written back to the caller's variable.
inline double Log10Floor(double& x, NumericFlavour flavour = NumericFlavour::Desktop);

// ---- Definitions -------------------------------------------------------------

namespace complex_detail {

// CDiv's arithmetic error: the desktop's stand-in result or the server's
// overflow error. Rare, so kept out of line.
[[gnu::cold]] void CDivFailed(double& re, double& im, NumericFlavour flavour);

// PhaseDeg the plain way, through the library's arctangent.
float PhaseDegLibm(double re, double im, NumericFlavour flavour);

inline constexpr double kPiDesktop = 3.14159265;
inline constexpr double kPiServer = 3.1415927;

// arctan(i / 16), i = 0 to 16, and pi / 2, correctly rounded.
inline constexpr double kAtanSixteenths[17] = {0.0,
                                               0.06241880999595735,
                                               0.12435499454676144,
                                               0.18534794999569476,
                                               0.24497866312686414,
                                               0.3028848683749714,
                                               0.35877067027057225,
                                               0.4124104415973873,
                                               0.4636476090008061,
                                               0.5123894603107377,
                                               0.5585993153435624,
                                               0.6022873461349642,
                                               0.6435011087932844,
                                               0.6823165548747481,
                                               0.7188299996216245,
                                               0.7531512809621944,
                                               0.7853981633974483};
inline constexpr double kHalfPi = 1.5707963267948966;

// arctan(x) for finite x, good to a few units in the last place: reduced to
// [0, 1] by 1/x, then to |t| <= 1/32 around the nearest sixteenth, where the
// odd series to t^11 leaves less than 1e-20.
inline double AtanNear(double x) {
    const double ax = std::fabs(x);
    const bool inverted = ax > 1;
    const double y = inverted ? 1 / ax : ax;
    const int i = static_cast<int>(y * 16 + 0.5);
    const double c = i * 0.0625;
    const double t = (y - c) / (1 + y * c);
    const double t2 = t * t;
    const double series =
        t +
        t * t2 * (-1.0 / 3 + t2 * (1.0 / 5 + t2 * (-1.0 / 7 + t2 * (1.0 / 9 + t2 * (-1.0 / 11)))));
    double r = kAtanSixteenths[i] + series;
    if (inverted) r = kHalfPi - r;
    return std::copysign(r, x);
}

} // namespace complex_detail

inline void CDiv(double aRe, double aIm, double bRe, double bIm, double& re, double& im,
                 NumericFlavour flavour) {
    double d = bRe * bRe + bIm * bIm;
    if (!std::isfinite(d)) return complex_detail::CDivFailed(re, im, flavour);
    // Exactly 1e-11, not the true value: a zero divisor gives a zero quotient
    // and a tiny one at most about 316,228 times the dividend.
    if (d < 1e-11) d = 1e-11;
    const double qRe = (aRe * bRe + aIm * bIm) / d;
    if (!std::isfinite(qRe)) return complex_detail::CDivFailed(re, im, flavour);
    re = qRe;
    const double qIm = (aIm * bRe - aRe * bIm) / d;
    if (!std::isfinite(qIm)) return complex_detail::CDivFailed(re, im, flavour);
    im = qIm;
}

inline void CMul(double aRe, double aIm, double bRe, double bIm, double& re, double& im) {
    const double pRe = aRe * bRe - aIm * bIm;
    const double pIm = aIm * bRe + aRe * bIm;
    re = pRe;
    im = pIm;
}

inline float PhaseDeg(double re, double im, NumericFlavour flavour) {
    using namespace complex_detail;
    const double pi = flavour == NumericFlavour::Server ? kPiServer : kPiDesktop;
    // The angle is held as a Single before it is scaled to degrees, so the
    // library's double arctangent only matters to the nearest Single. The
    // quick arctangent decides it whenever the Single is the same at both
    // ends of a band far wider than either arctangent's error (all but about
    // one value in a million); the rest, and non-finite ones, go the
    // library's way.
    const bool nearAxis = std::fabs(re) < 1e-9;
    const double q = nearAxis ? im / 1e-9 : im / re;
    if (std::fabs(q) <= 1e300) {
        const double a = AtanNear(q);
        const double band = std::fabs(a) * 0x1p-44;
        double lo = a - band, hi = a + band;
        // Near the imaginary axis the angle is taken as if re were +1e-9,
        // without the quadrant correction.
        if (!nearAxis && re < 0) {
            const double turn = im >= 0 ? pi : -pi;
            lo += turn;
            hi += turn;
        }
        const float aSingle = static_cast<float>(lo);
        if (aSingle == static_cast<float>(hi))
            return static_cast<float>(static_cast<double>(aSingle) * 180 / pi);
    }
    return PhaseDegLibm(re, im, flavour);
}

inline double Log10Floor(double& x, NumericFlavour flavour) {
    const double floor = flavour == NumericFlavour::Server ? 1e-10 : 1e-11;
    if (x < floor) x = floor;
    return std::log(x) / std::log(10.0);
}

inline double LogMagDb(double re, double im, NumericFlavour flavour) {
    double magnitude = std::sqrt(re * re + im * im); // a copy: the floor lands here
    return 20 * Log10Floor(magnitude, flavour);
}

} // namespace vesk
