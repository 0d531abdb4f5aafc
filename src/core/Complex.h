#pragma once

#include "core/NumericFlavour.h"

namespace vesk {

// Scalar complex operations and trace quantities. A complex value
// is a pair of separate Doubles; inputs are taken by value and results go to
// out-parameters, so a caller may name its inputs as the outputs and update a
// value in place. Their guards and fall-backs are part of the system's
// numbers (calibration terms and files depend on them), so they stay exactly
// as they are, odd as some are.

// a / b. The divisor's squared magnitude is floored at exactly 1e-11 (so a
// divisor of 0 gives 0). Desktop: an arithmetic error (a non-finite value on
// the way) writes 1e-6 + j1e-9 and returns normally. Server: it throws
// RuntimeError 6 (overflow), after storing re when only im failed.
void CDiv(double aRe, double aIm, double bRe, double bIm, double& re, double& im,
          NumericFlavour flavour = NumericFlavour::Desktop);

// a * b.
void CMul(double aRe, double aIm, double bRe, double bIm, double& re, double& im);

// Both square roots of re + j im: r1 has a non-negative real part and an
// imaginary part with the sign of im (im = 0 counts as positive), floored in
// size at 1e-12; r2 = -r1.
void CSqrt(double re, double im, double& r1Re, double& r1Im, double& r2Re, double& r2Im);

// Phase in degrees, -180 to +180, as a Single. Below |re| = 1e-9 it is
// arctan(im / 1e-9) without quadrant correction (so -90 to +90).
float PhaseDeg(double re, double im, NumericFlavour flavour = NumericFlavour::Desktop);

// magnitude * (cos(angle) + j sin(angle)), angle in radians, each part a Single.
void PolarToRect(double magnitude, double angle, float& re, float& im);

// sqrt(re^2 + im^2).
double Magnitude(double re, double im);

// SWR of a reflection coefficient, its magnitude held to at most 0.99 (so at most 199).
double SwrOf(double re, double im);

// 20 log10 |re + j im| through Log10Floor: never below -220 dB (-200 dB for the server).
double LogMagDb(double re, double im, NumericFlavour flavour = NumericFlavour::Desktop);

// log10(x) with x floored at 1e-11 (1e-10 for the server) first; the floor is
// written back to the caller's variable.
double Log10Floor(double& x, NumericFlavour flavour = NumericFlavour::Desktop);

} // namespace vesk
